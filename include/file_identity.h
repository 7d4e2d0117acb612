// What tells one state of a file from another without reading it: the volume and the file
// index, which tell any two files apart (a folder holding another file of the same size and
// stamps moved into the path's place included), and the size, the last write time and the
// change time, which tell one file's states apart. An edit, a SetFileTime and a new file
// moved into place each move the change time, even when size and last write time come out
// the same.
//
// Everything but the volume comes from one handle, opened for its attributes only and
// sharing reading, writing and deletion, so that writers and renamers of the file go on
// undisturbed: about 100 us under this platform, nearly all of it the open. The volume's
// serial number costs about 500 us to ask there, so it is asked once per volume and kept
// (the volume a path lies on is found anew each time, about 20 us).
// A time stamp only tells two states apart when they lie further apart than the file
// system's clock steps; so a file changed shortly before it is looked at has no identity
// yet, and what is read from it is not kept.
#pragma once

#include "system_owners.h"

#include <windows.h>
#include <winternl.h>

#include <map>
#include <optional>
#include <string>

namespace quenby {

struct FileIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    LONGLONG size = 0;
    LONGLONG lastWrite = 0;
    LONGLONG change = 0;

    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && index == o.index && size == o.size &&
               lastWrite == o.lastWrite && change == o.change;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }

    // The file's identity now; nothing when the path is not a full path of a plain file
    // (a relative name the loader would search for, a library with a resource number after
    // it, a folder), when the file cannot be opened for its attributes, or when it changed
    // too recently to be told apart from its next change.
    static std::optional<FileIdentity> Of(const std::wstring& path);
};

namespace file_identity_detail {

// Two seconds is the coarsest clock step of the file systems in use (FAT's write time);
// a change this long before a look cannot share its time stamp with a change after it.
constexpr LONGLONG kSettledAfter = 2 * 10'000'000;

struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;
    ULONG attributes;
};
struct StandardInformation {
    LARGE_INTEGER allocation, endOfFile;
    ULONG links;
    BOOLEAN deletePending, directory;
};
constexpr int kFileBasicInformation = 4;
constexpr int kFileStandardInformation = 5;
constexpr int kFileInternalInformation = 6;
using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

// The handle queries by themselves: the kernel32 forms of these ask for the volume too.
struct NtCalls {
    QueryInformationFile query = nullptr;
    NtCalls() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return;
        query = reinterpret_cast<QueryInformationFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    }
    template <class T>
    bool Ask(HANDLE file, int kind, T& out) const {
        IO_STATUS_BLOCK io = {};
        return query(file, &io, &out, sizeof(out), kind) >= 0;
    }
};

inline LONGLONG Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
}

struct IdInformation {
    ULONGLONG volume;
    BYTE file[16];
};
constexpr int kFileIdInformation = 59;

// The serial number of the volume that holds the path, asked of the file open there once per
// volume (asked of the volume itself, the platform complains on standard error).
inline std::optional<DWORD> VolumeSerial(const NtCalls& nt, const std::wstring& path, HANDLE file) {
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return std::nullopt;
    // Never destroyed: a look from a thread that outlives static destruction still finds them.
    static CriticalSection& lock = *new CriticalSection();
    static auto& serials = *new std::map<std::wstring, DWORD>();
    {
        Lock guard(lock);
        auto it = serials.find(root);
        if (it != serials.end()) return it->second;
    }
    IdInformation id = {};
    if (!nt.Ask(file, kFileIdInformation, id)) return std::nullopt;
    const DWORD serial = static_cast<DWORD>(id.volume);
    Lock guard(lock);
    serials.emplace(root, serial);
    return serial;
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
    if (!nt.query) return std::nullopt;
    // Taken before the look: a change after it is stamped no earlier than this.
    const LONGLONG lookedAt = Now();
    // Without backup semantics a folder does not open.
    const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    BasicInformation basic = {};
    StandardInformation standard = {};
    ULONGLONG index = 0;
    if (!nt.Ask(file.Get(), kFileBasicInformation, basic) ||
        !nt.Ask(file.Get(), kFileStandardInformation, standard) ||
        !nt.Ask(file.Get(), kFileInternalInformation, index))
        return std::nullopt;
    if (standard.directory || (basic.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        basic.change.QuadPart == 0)
        return std::nullopt;
    if (lookedAt - basic.change.QuadPart < kSettledAfter) return std::nullopt;
    const std::optional<DWORD> volume = VolumeSerial(nt, path, file.Get());
    if (!volume) return std::nullopt;
    FileIdentity id;
    id.volume = *volume;
    id.index = index;
    id.size = standard.endOfFile.QuadPart;
    id.lastWrite = basic.lastWrite.QuadPart;
    id.change = basic.change.QuadPart;
    return id;
}

}  // namespace quenby
