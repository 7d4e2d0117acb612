#include "type_library_lookup.h"

#include "system_owners.h"

#include <cwchar>

namespace quenby::config {

void ParseTypeLibVersion(const std::wstring& text, unsigned& major, unsigned& minor) {
    // wcstoul stops at the dot, so "1.a" gives major 1 here and minor 10 below.
    major = static_cast<unsigned>(wcstoul(text.c_str(), nullptr, 16));
    minor = 0;
    const size_t dot = text.rfind(L'.');
    if (dot != std::wstring::npos)
        minor = static_cast<unsigned>(wcstoul(text.c_str() + dot + 1, nullptr, 16));
}

std::optional<std::wstring> InterfaceTypeLibraryPath(const std::wstring& iidKey) {
    RegKey lib;
    if (lib.Open(HKEY_CLASSES_ROOT, (L"Interface\\" + iidKey + L"\\TypeLib").c_str()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::wstring libid, version;
    if (lib.GetString(L"", libid) != ERROR_SUCCESS || libid.size() >= 64) return std::nullopt;
    if (lib.GetString(L"Version", version) != ERROR_SUCCESS || version.size() >= 16)
        return std::nullopt;
    unsigned major = 0, minor = 0;
    ParseTypeLibVersion(version, major, minor);
    wchar_t ver[32];
    // Printing the numbers again normalises the key name: "2" becomes "2.0" and "1.0A" becomes
    // "1.a".
    swprintf(ver, 32, L"%x.%x", major, minor);
    RegKey file;
    if (file.Open(HKEY_CLASSES_ROOT,
                  (L"TypeLib\\" + libid + L"\\" + ver + L"\\0\\Win32").c_str()) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring path;
    if (file.GetString(L"", path) != ERROR_SUCCESS || path.size() >= 261) return std::nullopt;
    return path;
}

}  // namespace quenby::config
