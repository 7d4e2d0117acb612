// What tells one state of a file from another without reading it: the size, the last write
// time and the change time of the path's own attributes. An edit, a SetFileTime and a new
// file moved into place each move the change time, even when size and last write time come
// out the same.
//
// The attributes come from one in-process query of the path (no handle, no wineserver round
// trip: about 9 us, and threads do not queue for it). A time stamp only tells two states
// apart when they lie further apart than the file system's clock steps; so a file changed
// shortly before it is looked at has no identity yet, and what is read from it is not kept.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string>

namespace quenby {

struct FileIdentity {
    LONGLONG size = 0;
    LONGLONG lastWrite = 0;
    LONGLONG change = 0;

    bool operator==(const FileIdentity& o) const {
        return size == o.size && lastWrite == o.lastWrite && change == o.change;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }

    // The file's identity now; nothing when the path is not a full path of a plain file
    // (a relative name the loader would search for, a library with a resource number after
    // it, a folder), when its attributes cannot be read, or when it changed too recently to
    // be told apart from its next change.
    static std::optional<FileIdentity> Of(const std::wstring& path);
};

namespace file_identity_detail {

// Two seconds is the coarsest clock step of the file systems in use (FAT's write time);
// a change this long before a look cannot share its time stamp with a change after it.
constexpr LONGLONG kSettledAfter = 2 * 10'000'000;

struct NetworkOpenInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change, allocation, endOfFile;
    ULONG attributes;
};
using QueryFullAttributesFile = NTSTATUS(NTAPI*)(const OBJECT_ATTRIBUTES*, NetworkOpenInformation*);
using DosPathNameToNtPathName = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PWSTR*, PVOID);
using FreeUnicodeString = VOID(NTAPI*)(PUNICODE_STRING);

struct NtCalls {
    QueryFullAttributesFile query = nullptr;
    DosPathNameToNtPathName toNtPath = nullptr;
    FreeUnicodeString freeString = nullptr;
    NtCalls() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return;
        query = reinterpret_cast<QueryFullAttributesFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryFullAttributesFile")));
        toNtPath = reinterpret_cast<DosPathNameToNtPathName>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDosPathNameToNtPathName_U")));
        freeString = reinterpret_cast<FreeUnicodeString>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    }
    bool Present() const { return query && toNtPath && freeString; }
};

inline LONGLONG Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
}

}  // namespace file_identity_detail

inline std::optional<FileIdentity> FileIdentity::Of(const std::wstring& path) {
    using namespace file_identity_detail;
    const bool full =
        (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
        (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\');
    const std::size_t slash = path.find_last_of(L"\\/");
    if (!full || slash == std::wstring::npos || slash + 1 >= path.size()) return std::nullopt;
    if (path.find_first_of(L"*?<>\"", slash + 1) != std::wstring::npos) return std::nullopt;

    static const NtCalls nt;
    if (!nt.Present()) return std::nullopt;
    // Taken before the look: a change after it is stamped no earlier than this.
    const LONGLONG lookedAt = Now();
    UNICODE_STRING ntPath = {};
    if (!nt.toNtPath(path.c_str(), &ntPath, nullptr, nullptr)) return std::nullopt;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &ntPath, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    NetworkOpenInformation seen = {};
    const NTSTATUS status = nt.query(&attributes, &seen);
    nt.freeString(&ntPath);
    if (status < 0 || (seen.attributes & FILE_ATTRIBUTE_DIRECTORY) || seen.change.QuadPart == 0)
        return std::nullopt;
    if (lookedAt - seen.change.QuadPart < kSettledAfter) return std::nullopt;
    FileIdentity id;
    id.size = seen.endOfFile.QuadPart;
    id.lastWrite = seen.lastWrite.QuadPart;
    id.change = seen.change.QuadPart;
    return id;
}

}  // namespace quenby
