#include "catalog_file.h"

#include "machine_settings.h"

namespace quenby::catalog {

namespace {

// How long a save waits for a reader that holds the file open without delete sharing.
constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceRetryMs = 20;

}  // namespace

std::string ReadCatalogPath() {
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
