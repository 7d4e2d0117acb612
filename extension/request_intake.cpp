#include "request_intake.h"

#include "raii.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace quenby::extension {
namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\"");
    if (b == std::string::npos) return std::string();
    std::size_t e = s.find_last_not_of(" \t\"");
    return s.substr(b, e - b + 1);
}

// %XX escapes and '+' (a blank, in a form's query) as the characters they stand for.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned value = 0;
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::sscanf(s.c_str() + i + 1, "%2x", &value) == 1) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

}  // namespace

bool ReadRequestBody(EXTENSION_CONTROL_BLOCK* ecb, std::string& body) {
    body.clear();
    DWORD available = std::min(ecb->cbAvailable, ecb->cbTotalBytes);
    if (ecb->lpbData && available)
        body.assign(reinterpret_cast<const char*>(ecb->lpbData), available);
    char chunk[16384];
    while (body.size() < ecb->cbTotalBytes) {
        DWORD want = static_cast<DWORD>(
            std::min<std::size_t>(sizeof(chunk), ecb->cbTotalBytes - body.size()));
        DWORD got = want;
        if (!ecb->ReadClient || !ecb->ReadClient(ecb->ConnID, chunk, &got) || got == 0)
            return false;
        body.append(chunk, std::min(got, want));
    }
    return true;
}

UINT BodyCodePage(const char* contentType) {
    if (!contentType) return CP_UTF8;
    std::string type = Lower(contentType);
    std::size_t at = type.find("charset=");
    while (at != std::string::npos && at > 0 && type[at - 1] != ';' && type[at - 1] != ' ' &&
           type[at - 1] != '\t')
        at = type.find("charset=", at + 1);
    if (at == std::string::npos) return CP_UTF8;
    std::string name = type.substr(at + 8);
    name = Trimmed(name.substr(0, name.find(';')));

    struct Named {
        const char* name;
        UINT codePage;
    };
    static const Named kNames[] = {
        {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},      {"us-ascii", 20127},   {"ascii", 20127},
        {"iso-8859-1", 28591},  {"latin1", 28591},      {"iso_8859-1", 28591}, {"utf-16", kUtf16Le},
        {"utf-16le", kUtf16Le}, {"utf-16be", kUtf16Be}, {"shift_jis", 932},    {"gb2312", 936},
        {"big5", 950},          {"euc-kr", 949},        {"koi8-r", 20866},
    };
    for (const Named& n : kNames)
        if (name == n.name) return n.codePage;
    unsigned number = 0;
    char tail = 0;
    UINT codePage = 0;
    if (std::sscanf(name.c_str(), "iso-8859-%u%c", &number, &tail) == 1 && number >= 2 &&
        number <= 15)
        codePage = 28590 + number;
    else if (std::sscanf(name.c_str(), "windows-%u%c", &number, &tail) == 1)
        codePage = number;
    return codePage && IsValidCodePage(codePage) ? codePage : 0;
}

bool DecodeBody(const std::string& body, UINT codePage, std::wstring& text) {
    text.clear();
    if (codePage == 0) return false;
    if (codePage == kUtf16Le || codePage == kUtf16Be) {
        if (body.size() % 2) return false;
        text.resize(body.size() / 2);
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto b0 = static_cast<unsigned char>(body[2 * i]);
            auto b1 = static_cast<unsigned char>(body[2 * i + 1]);
            text[i] = static_cast<wchar_t>(codePage == kUtf16Le ? (b1 << 8 | b0) : (b0 << 8 | b1));
        }
        if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
        return true;
    }
    std::size_t length = body.find('\0');
    if (length == std::string::npos) length = body.size();
    if (length == 0) return true;
    int n = MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(length), nullptr, 0);
    if (n <= 0) return false;
    text.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(length), &text[0], n);
    if (text[0] == 0xFEFF) text.erase(0, 1);
    return true;
}

bool SplitSoapAction(const std::string& quoted, std::wstring& iidText, std::wstring& methodName) {
    // SOAP 1.1 clients put the value in quotation marks; the surrogate sends it bare.
    const bool inQuotes = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    const std::string value = inQuotes ? quoted.substr(1, quoted.size() - 2) : quoted;
    std::size_t hash = value.find('#');
    if (hash == std::string::npos) return false;
    iidText = AnsiToWide(value.substr(0, hash));
    methodName = AnsiToWide(value.substr(hash + 1));
    return true;
}

std::optional<std::wstring> QueryParameter(const std::string& query, const std::string& name) {
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(at, end - at);
        const std::size_t equals = item.find('=');
        if (Lower(PercentDecoded(item.substr(0, equals))) == name)
            return AnsiToWide(equals == std::string::npos ? std::string()
                                                          : PercentDecoded(item.substr(equals + 1)),
                              CP_UTF8);
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace quenby::extension
