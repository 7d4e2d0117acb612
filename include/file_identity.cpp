#include "file_identity.h"

#include "system_owners.h"

#include <winternl.h>

#include <atomic>
#include <map>
#include <vector>

namespace quenby {
namespace {

using file_identity_detail::kSettledAfter;

struct BasicInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change;
    ULONG attributes;
};
struct StandardInformation {
    LARGE_INTEGER allocation, endOfFile;
    ULONG links;
    BOOLEAN deletePending, directory;
};
struct NetworkOpenInformation {
    LARGE_INTEGER creation, lastAccess, lastWrite, change, allocation, endOfFile;
    ULONG attributes;
};
struct IdInformation {
    ULONGLONG volume;
    BYTE file[16];
};
constexpr int kFileBasicInformation = 4;
constexpr int kFileStandardInformation = 5;
constexpr int kFileInternalInformation = 6;
constexpr int kFileIdInformation = 59;
using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);
using QueryFullAttributesFile = NTSTATUS(NTAPI*)(POBJECT_ATTRIBUTES, NetworkOpenInformation*);

// The native calls by themselves: the kernel32 forms of these ask for the volume too, or
// turn the path into its native form at every call.
struct NtCalls {
    QueryInformationFile query = nullptr;
    QueryFullAttributesFile attributes = nullptr;
    NtCalls() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return;
        query = reinterpret_cast<QueryInformationFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
        attributes = reinterpret_cast<QueryFullAttributesFile>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryFullAttributesFile")));
    }
    template <class T>
    bool Ask(HANDLE file, int kind, T& out) const {
        IO_STATUS_BLOCK io = {};
        return query(file, &io, &out, sizeof(out), kind) >= 0;
    }
};

const NtCalls& Nt() {
    static const NtCalls nt;
    return nt;
}

LONGLONG Now() {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
}

// Never destroyed: a look from a thread that outlives static destruction still finds them;
// made at the first look, whichever module's initializer asks first.
CriticalSection& Guard() {
    static CriticalSection& lock = *new CriticalSection();
    return lock;
}
std::atomic<unsigned long long> g_openedLooks{0};

// The serial number of the volume that holds the path, asked of the file open there once per
// volume (asked of the volume itself, the platform complains on standard error).
std::optional<DWORD> VolumeSerial(const std::wstring& path, HANDLE file) {
    wchar_t root[MAX_PATH + 1];
    if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return std::nullopt;
    static auto& serials = *new std::map<std::wstring, DWORD>();
    {
        Lock guard(Guard());
        auto it = serials.find(root);
        if (it != serials.end()) return it->second;
    }
    IdInformation id = {};
    if (!Nt().Ask(file, kFileIdInformation, id)) return std::nullopt;
    const DWORD serial = static_cast<DWORD>(id.volume);
    Lock guard(Guard());
    serials.emplace(root, serial);
    return serial;
}

// The identity from a handle of the file: exact whatever happened to the path before.
std::optional<FileIdentity> Opened(const std::wstring& path, LONGLONG lookedAt) {
    ++g_openedLooks;
    // Without backup semantics a folder does not open.
    const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    BasicInformation basic = {};
    StandardInformation standard = {};
    ULONGLONG index = 0;
    if (!Nt().Ask(file.Get(), kFileBasicInformation, basic) ||
        !Nt().Ask(file.Get(), kFileStandardInformation, standard) ||
        !Nt().Ask(file.Get(), kFileInternalInformation, index))
        return std::nullopt;
    if (standard.directory || (basic.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        basic.change.QuadPart == 0)
        return std::nullopt;
    if (lookedAt - basic.change.QuadPart < kSettledAfter) return std::nullopt;
    const std::optional<DWORD> volume = VolumeSerial(path, file.Get());
    if (!volume) return std::nullopt;
    FileIdentity id;
    id.volume = *volume;
    id.index = index;
    id.size = standard.endOfFile.QuadPart;
    id.lastWrite = basic.lastWrite.QuadPart;
    id.change = basic.change.QuadPart;
    return id;
}

struct Stamps {
    LONGLONG lastWrite, change, size;
    ULONG attributes;
    bool operator==(const Stamps& o) const {
        return lastWrite == o.lastWrite && change == o.change && size == o.size &&
               attributes == o.attributes;
    }
};

// The stamps of each level of a path of the form X:\name\...\name, the drive's root first;
// false for any other form, where the native name could differ from what opening the path
// opens (dots, a name the platform trims, an empty one), for a folder or file below the root
// that is a link, or one missing.
bool PathStamps(const std::wstring& path, std::vector<Stamps>& levels) {
    if (!Nt().attributes) return false;
    const bool drive = path.size() > 3 && path[1] == L':' &&
                       ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') &&
                       (path[2] == L'\\' || path[2] == L'/');
    if (!drive) return false;
    std::wstring native = L"\\??\\" + path;
    // A native name's length is counted in 16 bits.
    if (native.size() * sizeof(wchar_t) > 0xFFFF) return false;
    const std::size_t prefix = 4;
    std::vector<std::size_t> ends{prefix + 3};
    std::size_t start = prefix + 3;
    for (std::size_t i = start; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != L'\\' && native[i] != L'/') continue;
        const std::size_t length = i - start;
        if (length == 0) return false;
        const wchar_t last = native[i - 1];
        if (last == L'.' || last == L' ') return false;
        if (i < native.size()) native[i] = L'\\';
        ends.push_back(i);
        start = i + 1;
    }
    levels.clear();
    levels.reserve(ends.size());
    for (std::size_t end : ends) {
        UNICODE_STRING name;
        name.Buffer = &native[0];
        name.Length = name.MaximumLength = static_cast<USHORT>(end * sizeof(wchar_t));
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
        NetworkOpenInformation info = {};
        if (Nt().attributes(&attributes, &info) < 0) return false;
        // The root may be a link: a drive letter is one here, and what it names is the
        // machine's setting, as the volumes are, not watched by any look.
        if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && end != ends.front()) return false;
        levels.push_back({info.lastWrite.QuadPart, info.change.QuadPart, info.endOfFile.QuadPart,
                          info.attributes});
    }
    return true;
}

struct KeptPath {
    std::vector<Stamps> levels;
    FileIdentity identity;
};

// Enough for every file the modules read; past it the paths are looked at anew.
constexpr std::size_t kMostKept = 256;
std::map<std::wstring, KeptPath>& KeptPaths() {
    static auto& kept = *new std::map<std::wstring, KeptPath>();
    return kept;
}

}  // namespace

std::optional<FileIdentity> FileIdentity::Of(const std::wstring& path) {
    const bool full =
        (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
        (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\');
    const std::size_t slash = path.find_last_of(L"\\/");
    if (!full || slash == std::wstring::npos || slash + 1 >= path.size()) return std::nullopt;
    if (path.find_first_of(L"*?<>\"", slash + 1) != std::wstring::npos) return std::nullopt;
    if (!Nt().query) return std::nullopt;

    // Taken before the look: a change after it is stamped no earlier than this.
    const LONGLONG lookedAt = Now();
    std::vector<Stamps> levels;
    const bool stamped = PathStamps(path, levels);
    if (stamped) {
        Lock guard(Guard());
        auto kept = KeptPaths().find(path);
        if (kept != KeptPaths().end() && kept->second.levels == levels)
            return kept->second.identity;
    }
    const std::optional<FileIdentity> id = Opened(path, lookedAt);
    // Kept only when the stamps were read as settled before the open and the file open is
    // the one whose stamps were read: a change of any level since then moves a change time
    // past every one kept.
    if (!stamped || !id) return id;
    for (const Stamps& level : levels)
        if (lookedAt - level.change < kSettledAfter) return id;
    const Stamps& file = levels.back();
    if (file.size != id->size || file.lastWrite != id->lastWrite || file.change != id->change)
        return id;
    try {
        Lock guard(Guard());
        if (KeptPaths().size() >= kMostKept) KeptPaths().clear();
        KeptPaths()[path] = {std::move(levels), *id};
    } catch (...) {
        // Not kept: the next look opens the file again.
    }
    return id;
}

unsigned long long FileIdentity::OpenedLooks() { return g_openedLooks.load(); }

}  // namespace quenby
