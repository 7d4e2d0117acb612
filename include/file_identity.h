// What tells one state of a file from another without reading it: the volume, the file
// index, the size, the last write time and the change time. A save that writes a new file
// and moves it into place gives a new file index (and change time) even when size and last
// write time come out the same.
//
// Opening the file and asking its handle costs 0.3-0.9 ms under this platform (the volume
// query goes to the mount manager); the same facts come from the folder's directory entry,
// through a handle of the folder kept open, in about 20 us. The entry is checked against
// the path's own attributes, so a folder moved away from under a kept handle is seen.
#pragma once

#include "raii.h"

#include <winternl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenby {

struct FileIdentity {
    DWORD volume = 0;
    LONGLONG index = 0;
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
    // it, a folder) or the entry does not agree with the path.
    static std::optional<FileIdentity> Of(const std::wstring& path);
};

namespace file_identity_detail {

using QueryDirectoryFile = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID,
                                            ULONG, FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                            BOOLEAN);

// Handles of one folder, each lent to one look at a time, and the folder's volume.
struct Folder {
    DWORD volume = 0;
    std::vector<Handle> idle;
};

// Folder handles kept per folder path. Never destroyed: handles go with the process.
struct Folders {
    CriticalSection lock;
    std::map<std::wstring, Folder> open;
};
inline Folders& KeptFolders() {
    static Folders& folders = *new Folders();
    return folders;
}

// Enough for every thread of a busy web server to look at once.
constexpr std::size_t kMostIdleHandles = 32;

inline LONGLONG Whole(const FILETIME& t) {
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
    std::wstring folder = path.substr(0, slash == 2 ? 3 : slash);
    std::wstring name = path.substr(slash + 1);
    if (name.find_first_of(L"*?<>\"") != std::wstring::npos) return std::nullopt;

    WIN32_FILE_ATTRIBUTE_DATA seen = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &seen) ||
        (seen.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;

    static const auto query = reinterpret_cast<QueryDirectoryFile>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
    if (!query) return std::nullopt;
    Folders& folders = KeptFolders();
    Handle handle;
    std::optional<DWORD> volume;
    {
        Lock guard(folders.lock);
        auto it = folders.open.find(folder);
        if (it != folders.open.end()) {
            volume = it->second.volume;
            if (!it->second.idle.empty()) {
                handle = std::move(it->second.idle.back());
                it->second.idle.pop_back();
            }
        }
    }
    if (!handle) {
        handle.Reset(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle) return std::nullopt;
    }
    if (!volume) {
        DWORD serial = 0;
        if (!GetVolumeInformationByHandleW(handle.Get(), nullptr, 0, &serial, nullptr, nullptr,
                                           nullptr, 0))
            return std::nullopt;
        volume = serial;
    }
    alignas(8) BYTE entry[sizeof(FILE_ID_BOTH_DIR_INFORMATION) + MAX_PATH * sizeof(wchar_t)];
    IO_STATUS_BLOCK io = {};
    UNICODE_STRING mask;
    mask.Buffer = &name[0];
    mask.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    mask.MaximumLength = mask.Length;
    const NTSTATUS status = query(handle.Get(), nullptr, nullptr, nullptr, &io, entry, sizeof entry,
                                  FileIdBothDirectoryInformation, TRUE, &mask, TRUE);
    const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(entry);
    const LONGLONG seenSize = static_cast<LONGLONG>(
        (static_cast<ULONGLONG>(seen.nFileSizeHigh) << 32) | seen.nFileSizeLow);
    // Folder handles that no longer show what the path shows (the folder was moved, or the
    // file changed in between) are let go; this time counts as unknown.
    if (status < 0 || e->EndOfFile.QuadPart != seenSize ||
        e->LastWriteTime.QuadPart != Whole(seen.ftLastWriteTime)) {
        Lock guard(folders.lock);
        folders.open.erase(folder);
        return std::nullopt;
    }
    {
        Lock guard(folders.lock);
        Folder& kept = folders.open[folder];
        kept.volume = *volume;
        if (kept.idle.size() < kMostIdleHandles) kept.idle.push_back(std::move(handle));
    }
    FileIdentity id;
    id.volume = *volume;
    id.index = e->FileId.QuadPart;
    id.size = e->EndOfFile.QuadPart;
    id.lastWrite = e->LastWriteTime.QuadPart;
    id.change = e->ChangeTime.QuadPart;
    return id;
}

}  // namespace quenby
