#include "process_gauge.h"

#include "raii.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenby::test {
namespace {

// SystemHandleInformation (16): a count, then one entry per handle in the system.
struct HandleEntry {
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

std::string ReadSmallFile(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string text;
    char buf[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), buf, sizeof(buf), &read, nullptr) && read > 0)
        text.append(buf, read);
    return text;
}

}  // namespace

unsigned long HandleCount(DWORD processId) {
    auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<char> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            ULONG count;
            std::memcpy(&count, buffer.data(), sizeof(count));
            auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(void*));
            unsigned long mine = 0;
            for (ULONG i = 0; i < count; ++i)
                if (entries[i].processId == processId) ++mine;
            return mine;
        }
        buffer.resize(buffer.size() * 4);
    }
    return 0;
}

unsigned long long PrivateBytes(const std::string& commandText) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned long long bytes = 0;
    do {
        const std::wstring dir = std::wstring(L"Z:\\proc\\") + found.cFileName;
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        std::string command = ReadSmallFile(dir + L"\\cmdline");
        for (char& c : command)
            if (c == '\0') c = ' ';
        if (command.find(commandText) == std::string::npos) continue;
        std::string status = ReadSmallFile(dir + L"\\status");
        std::size_t at = status.find("RssAnon:");
        if (at == std::string::npos) continue;
        bytes = std::strtoull(status.c_str() + at + 8, nullptr, 10) * 1024;
        break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return bytes;
}

}  // namespace quenby::test
