#include "file_identity.h"

#include "system_owners.h"

#include <winternl.h>

#include <atomic>
#include <map>
#include <memory>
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

// A path of the form X:\name\...\name as native names: the whole in `native`, and where the
// name of each level ends in it, the drive's root first. Nothing for any other form, where the
// native name could differ from what opening the path opens (dots, a name the platform trims,
// an empty one).
struct NativeLevels {
    std::wstring native;
    std::vector<std::size_t> ends;
};

constexpr std::size_t kNativePrefix = 4;  // "\??\"

std::optional<NativeLevels> LevelsOf(const std::wstring& path) {
    const bool drive = path.size() > 3 && path[1] == L':' &&
                       ((path[0] | 0x20) >= L'a' && (path[0] | 0x20) <= L'z') &&
                       (path[2] == L'\\' || path[2] == L'/');
    if (!drive) return std::nullopt;
    NativeLevels levels;
    levels.native = L"\\??\\" + path;
    std::wstring& native = levels.native;
    // A native name's length is counted in 16 bits.
    if (native.size() * sizeof(wchar_t) > 0xFFFF) return std::nullopt;
    levels.ends.push_back(kNativePrefix + 3);
    std::size_t start = kNativePrefix + 3;
    for (std::size_t i = start; i <= native.size(); ++i) {
        if (i < native.size() && native[i] != L'\\' && native[i] != L'/') continue;
        const std::size_t length = i - start;
        if (length == 0) return std::nullopt;
        const wchar_t last = native[i - 1];
        if (last == L'.' || last == L' ') return std::nullopt;
        if (i < native.size()) native[i] = L'\\';
        levels.ends.push_back(i);
        start = i + 1;
    }
    return levels;
}

// The stamps of one level; false for one missing, or for a folder or file
// below the root that is a link, which leads somewhere the levels do not cover.
bool LevelStamps(const NativeLevels& levels, std::size_t level, Stamps& out) {
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t*>(levels.native.data());
    name.Length = name.MaximumLength = static_cast<USHORT>(levels.ends[level] * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    NetworkOpenInformation info = {};
    if (Nt().attributes(&attributes, &info) < 0) return false;
    // The root may be a link: a drive letter is one here, and what it names is the
    // machine's setting, as the volumes are, not watched by any look.
    if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && level != 0) return false;
    out = {info.lastWrite.QuadPart, info.change.QuadPart, info.endOfFile.QuadPart, info.attributes};
    return true;
}

// How many entries of the folder a level lies in answer to its name, in any case or as a
// short name: more than one when a name of another case could take the level's place
// unchanged, as the platform looks names up without case.
std::size_t NamesakesOf(const std::wstring& path, const NativeLevels& levels, std::size_t level) {
    const std::size_t from = levels.ends[level - 1] + (level == 1 ? 0 : 1) - kNativePrefix;
    const std::size_t to = levels.ends[level] - kNativePrefix;
    const std::wstring name = path.substr(from, to - from);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((path.substr(0, from) + L"*").c_str(), FindExInfoStandard,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::size_t same = 0;
    auto is = [&name](const wchar_t* other) {
        return *other && CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), other,
                                              -1, TRUE) == CSTR_EQUAL;
    };
    do {
        if (is(found.cFileName) || is(found.cAlternateFileName)) ++same;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return same;
}

// The levels a later look asks, from the file up. A level that took another's place moved
// its own change time (made or renamed into place then) and its folder's (an entry made,
// removed or renamed there), and nothing below it changes: so a look that asks every other
// level, the file first, sees any level that another took the place of, from the first one
// below the root on, by the stamps of that level or its folder's. Only a level that could
// change its file unseen without moving its own stamps has its folder asked too: one whose
// folder holds another entry answering to its name, which takes its place when it goes.
std::vector<std::size_t> LevelsToAsk(const std::wstring& path, const NativeLevels& levels) {
    const std::size_t count = levels.ends.size();
    std::vector<bool> asked(count, false);
    for (std::size_t level = count; level-- > 0;) {
        const bool childAsked = level + 1 < count && asked[level + 1];
        if (level + 1 == count || !childAsked) asked[level] = true;
    }
    // Each level asked by itself alone stands for its folder's entries only while no other
    // entry there answers to its name.
    for (std::size_t level = count - 1; level >= 1; --level)
        if (asked[level] && !asked[level - 1] && NamesakesOf(path, levels, level) != 1)
            asked[level - 1] = true;
    std::vector<std::size_t> ask;
    for (std::size_t level = count; level-- > 0;)
        if (asked[level]) ask.push_back(level);
    return ask;
}

struct KeptPath {
    NativeLevels levels;
    std::vector<std::size_t> asked;  // the levels a look asks, the file first
    std::vector<Stamps> stamps;      // theirs when the identity was taken
    FileIdentity identity;
};

// Enough for every file the modules read; past it the paths are looked at anew. A look takes
// its path's entry out under the lock and asks its levels outside it.
constexpr std::size_t kMostKept = 256;
std::map<std::wstring, std::shared_ptr<const KeptPath>>& KeptPaths() {
    static auto& kept = *new std::map<std::wstring, std::shared_ptr<const KeptPath>>();
    return kept;
}

// Whether every level the kept path asks shows the stamps it had.
bool Unchanged(const KeptPath& kept) {
    Stamps now;
    for (std::size_t i = 0; i < kept.asked.size(); ++i)
        if (!LevelStamps(kept.levels, kept.asked[i], now) || !(now == kept.stamps[i])) return false;
    return true;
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

    std::shared_ptr<const KeptPath> kept;
    {
        Lock guard(Guard());
        auto it = KeptPaths().find(path);
        if (it != KeptPaths().end()) kept = it->second;
    }
    if (kept && Unchanged(*kept)) return kept->identity;

    // Taken before the look: a change after it is stamped no earlier than this.
    const LONGLONG lookedAt = Now();
    std::optional<NativeLevels> levels = Nt().attributes ? LevelsOf(path) : std::nullopt;
    std::vector<Stamps> stamps;
    if (levels) {
        stamps.resize(levels->ends.size());
        for (std::size_t level = 0; level < stamps.size() && levels; ++level)
            if (!LevelStamps(*levels, level, stamps[level])) levels.reset();
    }
    const std::optional<FileIdentity> id = Opened(path, lookedAt);
    // Kept only when the stamps were read as settled before the open and the file open is
    // the one whose stamps were read: a change of any level since then moves a change time
    // past every one kept.
    if (!levels || !id) return id;
    for (const Stamps& level : stamps)
        if (lookedAt - level.change < kSettledAfter) return id;
    const Stamps& file = stamps.back();
    if (file.size != id->size || file.lastWrite != id->lastWrite || file.change != id->change)
        return id;
    try {
        auto next = std::make_shared<KeptPath>();
        next->asked = LevelsToAsk(path, *levels);
        for (std::size_t level : next->asked) next->stamps.push_back(stamps[level]);
        next->levels = std::move(*levels);
        next->identity = *id;
        Lock guard(Guard());
        if (KeptPaths().size() >= kMostKept) KeptPaths().clear();
        KeptPaths()[path] = std::move(next);
    } catch (...) {
        // Not kept: the next look opens the file again.
    }
    return id;
}

unsigned long long FileIdentity::OpenedLooks() { return g_openedLooks.load(); }

}  // namespace quenby
