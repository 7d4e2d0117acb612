#include "catalog_file.h"

#include "com_owners.h"
#include "errors.h"
#include "machine_settings.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <optional>

namespace quenby::catalog {

namespace {

// How long a save waits for a reader that holds the file open without delete sharing.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceRetryMs = 20;

std::string ReadRegisteredPath() {
    HKEY raw = nullptr;
    LONG r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCatalogFileKeyA, 0, KEY_READ, &raw);
    if (r != ERROR_SUCCESS) throw HResultError(HResultFromWin32(r));
    RegKey key;
    *key.Put() = raw;
    char buf[kMaxPathChars + 1] = {};
    DWORD type = 0, size = kMaxPathChars;
    r = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    if (r != ERROR_SUCCESS) throw HResultError(HResultFromWin32(r));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw HResultError(HResultFromWin32(ERROR_INVALID_DATA));
    return std::string(buf, strnlen(buf, size));
}

// The path as last read, good while nothing below HKLM\Software changed since. The watch is
// that high because the platform does not signal a watched key's own deletion, only the
// change in its parent.
struct PathWatch {
    CriticalSection lock;
    Handle changed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    RegKey software;
    // The path read after the watch was last set, and how many times it was set.
    std::optional<std::string> path;
    unsigned long long armings = 0;

    std::string Read() {
        std::optional<std::string> kept;
        unsigned long long seen = 0;
        {
            Lock guard(lock);
            kept = path;
            seen = armings;
        }
        // Looked at outside the lock; the path holds only if nobody set the watch anew meanwhile.
        if (kept && WaitForSingleObject(changed.Get(), 0) == WAIT_TIMEOUT) {
            Lock guard(lock);
            if (armings == seen) return *kept;
        }
        Lock guard(lock);
        path.reset();
        const bool armed = Arm();
        ++armings;
        std::string read = ReadRegisteredPath();
        if (armed) path = read;
        return read;
    }
    bool Arm() {
        if (!changed) return false;
        ResetEvent(changed.Get());
        if (!software &&
            software.Open(HKEY_LOCAL_MACHINE, L"Software", KEY_NOTIFY) != ERROR_SUCCESS)
            return false;
        return RegNotifyChangeKeyValue(software.Get(), TRUE,
                                       REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                       changed.Get(), TRUE) == ERROR_SUCCESS;
    }
};

}  // namespace

std::string ReadCatalogPath() {
    // Never destroyed: it holds nothing another module owns, and goes with the process.
    static PathWatch& watch = *new PathWatch();
    return watch.Read();
}

CatalogFile::CatalogFile(const std::string& ansiPath) : path_(AnsiToWide(ansiPath)) {}

ComPtr<IXMLDOMDocument> CatalogFile::Load() {
    if (!doc_) doc_ = xml::NewDocument();
    if (!xml::LoadFile(doc_.Get(), path_)) throw HResultError(E_UNEXPECTED);
    return doc_;
}

void CatalogFile::Save(IXMLDOMDocument* doc) const {
    // One name per catalog: savers are serialised, and a save cut short leaves at most this
    // one stale file, which the next save overwrites.
    const std::wstring next = path_ + L".saving";
    try {
        xml::SaveFile(doc, next);
    } catch (...) {
        DeleteFileW(next.c_str());
        throw;
    }
    DWORD err = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(next.c_str(), path_.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        err = GetLastError();
        if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) break;
        Sleep(kReplaceRetryMs);
    }
    DeleteFileW(next.c_str());
    throw HResultError(HResultFromWin32(err));
}

}  // namespace quenby::catalog
