/*
 * Measures processes from outside by two routes. Handle figures start from one snapshot of the
 * system's handle list, filtered by process id, and the type names come from duplicating each
 * listed handle into this process. Memory figures are read as text from the Linux /proc tree,
 * which is reached through drive Z:. Child processes and threads are found in Toolhelp snapshots.
 * Failures come back as 0, an empty result or "?", so a caller cannot tell a failed reading from a
 * real zero.
 */
#include "process_gauge.h"

#include "system_owners.h"
#include "text_conversion.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenby::test {
namespace {

// SystemHandleInformation (16): a count, then one entry per handle in the system.
struct HandleEntry {
    // The fields must keep the order and sizes of the system's own record, since the returned
    // buffer is read as an array of these. In a 64-bit build the pointer falls at offset 8 and an
    // entry takes 24 bytes.
    ULONG processId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Gives an empty string when the file cannot be opened, for instance because the process ended
// after its directory was listed.
std::string ReadSmallFile(const std::wstring& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string text;
    char buf[4096];
    DWORD read = 0;
    // Reads until nothing more comes instead of asking for the size first, because files under
    // /proc report a size of 0.
    while (ReadFile(file.Get(), buf, sizeof(buf), &read, nullptr) && read > 0)
        text.append(buf, read);
    return text;
}

using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// The type name of another process's handle, through a duplicate of it.
std::string TypeName(HANDLE process, USHORT handle) {
    auto query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    HANDLE copy = nullptr;
    // A handle value means something only in the process that owns it, so the query needs a copy
    // that is valid here.
    if (!query ||
        !DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handle)),
                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return "?";
    // Closes the copy on each return below. Otherwise every handle looked at would stay open in
    // this process and raise its own count.
    Handle owned(copy);
    alignas(8) char info[1024] = {};
    ULONG size = 0;
    // ObjectTypeInformation (2) starts with the type name as a UNICODE_STRING.
    if (query(copy, 2, info, sizeof(info), &size) != 0) return "?";
    // The length is in bytes and does not count a terminator: "Event" has length 10, which gives 5
    // characters. The text pointer follows at the next pointer boundary and is copied out with
    // memcpy.
    USHORT length;
    std::memcpy(&length, info, sizeof(length));
    const wchar_t* text;
    std::memcpy(&text, info + sizeof(void*), sizeof(text));
    return text ? WideToAnsi(std::wstring(text, length / sizeof(wchar_t))) : "?";
}

}  // namespace

std::map<std::string, unsigned long> HandlesByType(HANDLE process) {
    std::map<std::string, unsigned long> types;
    // The list is complete before the first duplicate is made, so the copies do not count even
    // when a process measures itself. A handle closed in the meantime is counted under "?".
    for (USHORT h : Handles(GetProcessId(process))) ++types[TypeName(process, h)];
    return types;
}

unsigned long HandleCount(DWORD processId) {
    return static_cast<unsigned long>(Handles(processId).size());
}

std::vector<USHORT> Handles(DWORD processId) {
    std::vector<USHORT> mine;
    auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return mine;
    // The four attempts use 1, 4, 16 and 64 MiB. A failing status of whatever kind leads to the
    // next size, and after the last one the result is empty.
    std::vector<char> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            ULONG count;
            std::memcpy(&count, buffer.data(), sizeof(count));
            // The count is padded to the size of a pointer, so the entries start at offset 8 in a
            // 64-bit build.
            auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + sizeof(void*));
            for (ULONG i = 0; i < count; ++i)
                if (entries[i].processId == processId) mine.push_back(entries[i].handle);
            return mine;
        }
        buffer.resize(buffer.size() * 4);
    }
    return mine;
}

namespace {
unsigned long long PrivateBytesIn(const std::wstring& procDir) {
    std::string status = ReadSmallFile(procDir + L"\\status");
    std::size_t at = status.find("RssAnon:");
    if (at == std::string::npos) return 0;
    // Skips the 8 characters of "RssAnon:". strtoull passes over the blanks and stops at the unit,
    // so "RssAnon: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
    return std::strtoull(status.c_str() + at + 8, nullptr, 10) * 1024;
}
}  // namespace

unsigned long long PrivateBytes(const std::string& commandText, const std::string& alsoText) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned long long bytes = 0;
    do {
        const std::wstring dir = std::wstring(L"Z:\\proc\\") + found.cFileName;
        // Process directories are named by their number; other entries such as "self" are skipped.
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        std::string command = ReadSmallFile(dir + L"\\cmdline");
        // The kernel separates the arguments with NUL characters. As blanks they let a search text
        // span several arguments, such as "memory_holder.exe 48".
        for (char& c : command)
            if (c == '\0') c = ' ';
        // An empty alsoText is found in any string, so leaving it out adds no condition.
        if (command.find(commandText) == std::string::npos ||
            command.find(alsoText) == std::string::npos)
            continue;
        bytes = PrivateBytesIn(dir);
        // A match without a figure does not end the search, since that process may just have
        // ended.
        if (bytes) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return bytes;
}

unsigned long long OwnPrivateBytes() { return PrivateBytesIn(L"Z:\\proc\\self"); }

DWORD ChildProcessId(DWORD parentId, const wchar_t* exeName) {
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the size is set beforehand.
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snap.Get(), &e); more; more = Process32NextW(snap.Get(), &e))
        if (e.th32ParentProcessID == parentId && lstrcmpiW(e.szExeFile, exeName) == 0)
            return e.th32ProcessID;
    return 0;
}

unsigned long ThreadCount(DWORD processId) {
    // A thread snapshot covers the whole system whatever process id is passed, hence the
    // comparison with the owner below.
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return 0;
    THREADENTRY32 t = {};
    t.dwSize = sizeof t;
    unsigned long n = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &t); more;
         more = Thread32Next(snapshot.Get(), &t))
        if (t.th32OwnerProcessID == processId) ++n;
    return n;
}

}  // namespace quenby::test
