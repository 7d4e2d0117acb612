#include "typelib_path.h"

#include "machine_settings.h"
#include "errors.h"
#include "system_owners.h"

#include <cstdio>

namespace quenby::catalog {

namespace {

constexpr DWORD kMaxLibidBytes = 64;

RegKey OpenKey(HKEY root, const std::string& sub) {
    RegKey key;
    LONG r = RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, key.Put());
    if (r != ERROR_SUCCESS) throw HResultError(HResultFromWin32(r));
    return key;
}

// The buffer has one byte more than the registry is told of, so the text stays terminated even
// when the stored value is not. A value longer than maxBytes fails the query and throws.
std::string ReadDefault(const RegKey& key, DWORD maxBytes) {
    std::string buf(maxBytes + 1, '\0');
    DWORD type = 0, size = maxBytes;
    LONG r = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]),
                              &size);
    if (r != ERROR_SUCCESS) throw HResultError(HResultFromWin32(r));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw HResultError(HResultFromWin32(ERROR_INVALID_DATA));
    buf.resize(strnlen(buf.c_str(), size));
    return buf;
}

// For 1 and 10, "%ld.%ld" gives "1.10\0\Win32" and "%lx.%lx" gives "1.a\0\Win32"; the 0 is a
// subkey name, not a terminator.
std::string VersionKey(const char* format, long major, long minor) {
    char buf[64];
    snprintf(buf, sizeof buf, format, major, minor);
    return std::string(buf) + "\\0\\Win32";
}

}  // namespace

std::string RegisteredTypeLibPath(const std::string& clsid, long major, long minor) {
    RegKey classKey = OpenKey(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\TypeLib");
    const std::string libid = ReadDefault(classKey, kMaxLibidBytes);
    RegKey libKey = OpenKey(HKEY_CLASSES_ROOT, "TypeLib\\" + libid);

    const std::string decimal = VersionKey("%ld.%ld", major, minor);
    RegKey versionKey;
    LONG r = RegOpenKeyExA(libKey.Get(), decimal.c_str(), 0, KEY_READ, versionKey.Put());
    const std::string hex = VersionKey("%lx.%lx", major, minor);
    // Only an absent key leads to the second form; other errors are thrown as they are. Numbers
    // below 10 read the same in both forms and are not tried twice.
    if (r == ERROR_FILE_NOT_FOUND && hex != decimal)
        r = RegOpenKeyExA(libKey.Get(), hex.c_str(), 0, KEY_READ, versionKey.Put());
    if (r != ERROR_SUCCESS) throw HResultError(HResultFromWin32(r));
    return ReadDefault(versionKey, kMaxPathChars);
}

}  // namespace quenby::catalog
