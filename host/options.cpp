#include "options.h"

#include "text_conversion.h"

#include <cwchar>

namespace quenby::host {

namespace {
bool ParseNumber(const wchar_t* text, unsigned long long max, unsigned long long& out) {
    if (!text || !*text) return false;
    unsigned long long v = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9') return false;
        v = v * 10 + static_cast<unsigned long long>(*p - L'0');
        // Checked after each digit, so v never grows far enough to overflow: with max 65535,
        // "70000" fails at its fifth digit.
        if (v > max) return false;
    }
    out = v;
    return true;
}
}  // namespace

const char* Usage() {
    return "usage: ExtensionHost <extension.dll> [--address A] [--port P] [--threads N]\n"
           "       [--max-calls N] [--max-connections N] [--max-body BYTES] [--idle-timeout MS]\n"
           "       [--read-timeout MS] [--root DIR]\n";
}

bool ParseOptions(int argc, wchar_t** argv, Options& o, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a.rfind(L"--", 0) != 0) {
            if (!o.extension.empty()) {
                error = "more than one extension named";
                return false;
            }
            o.extension = a;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + WideToAnsi(a);
            return false;
        }
        const wchar_t* v = argv[++i];
        unsigned long long n = 0;
        if (a == L"--address") {
            o.address = WideToAnsi(v);
        } else if (a == L"--root") {
            o.root = WideToAnsi(v);
        } else if (a == L"--port" && ParseNumber(v, 65535, n) && n > 0) {
            o.port = static_cast<unsigned short>(n);
        } else if (a == L"--threads" && ParseNumber(v, 1024, n) && n > 0) {
            o.threads = static_cast<unsigned>(n);
        } else if (a == L"--max-calls" && ParseNumber(v, 2000, n) && n > 0) {
            o.maxCalls = static_cast<unsigned>(n);
        } else if (a == L"--max-connections" && ParseNumber(v, 1000000, n) && n > 0) {
            o.maxConnections = static_cast<unsigned>(n);
        } else if (a == L"--serving-process") {
            o.servingHandles = WideToAnsi(v);
        } else if (a == L"--max-body" && ParseNumber(v, 1ull << 40, n)) {
            o.maxBody = n;
        } else if (a == L"--idle-timeout" && ParseNumber(v, 86400000, n) && n > 0) {
            o.idleTimeoutMs = static_cast<DWORD>(n);
        } else if (a == L"--read-timeout" && ParseNumber(v, 86400000, n) && n > 0) {
            o.readTimeoutMs = static_cast<DWORD>(n);
        } else {
            error = "bad option " + WideToAnsi(a) + " " + WideToAnsi(v);
            return false;
        }
    }
    if (o.extension.empty()) {
        error = "no extension named";
        return false;
    }
    if (o.root.empty()) {
        char dir[MAX_PATH];
        DWORD n = GetCurrentDirectoryA(MAX_PATH, dir);
        o.root.assign(dir, n < MAX_PATH ? n : 0);
    }
    while (!o.root.empty() && (o.root.back() == '\\' || o.root.back() == '/')) o.root.pop_back();
    return true;
}

}  // namespace quenby::host
