#include "texts.h"

#include "machine_settings.h"
#include "system_owners.h"
#include "resource_ids.h"

#include <cwchar>

namespace quenby::config {
namespace {

std::wstring CatalogFileSetting() {
    RegKey key;
    std::wstring path;
    // The path is the key's default value; a failure leaves it empty, and the message then shows
    // no path.
    if (key.Open(HKEY_LOCAL_MACHINE, kCatalogFileKey) != ERROR_SUCCESS ||
        key.GetString(L"", path) != ERROR_SUCCESS)
        path.clear();
    return path;
}

// What a code means when this program meets it; empty when it has nothing to add.
std::wstring Meaning(HRESULT code, UINT operationId) {
    switch (code) {
        case E_UNEXPECTED:  // what the catalog answers when its file does not load
            // The same code from another operation says nothing about the catalog's file, so it
            // gets no meaning here.
            if (operationId == IDS_OP_ADD || operationId == IDS_OP_UPDATE ||
                operationId == IDS_OP_REMOVE || operationId == IDS_OP_READ_CATALOG)
                return FillText(LoadText(IDS_MEANS_CATALOG_FILE), {CatalogFileSetting()});
            return std::wstring();
        case STG_E_INVALIDHANDLE:
            return LoadText(IDS_MEANS_NO_SELECTION);
        case MEM_E_INVALID_LINK:
            return LoadText(IDS_MEANS_NO_ITEM_DATA);
        case E_NOINTERFACE:
            return LoadText(IDS_MEANS_NOT_ENCODABLE);
        case REGDB_E_CLASSNOTREG:
            return LoadText(IDS_MEANS_NOT_REGISTERED);
        case CO_E_CLASSSTRING:
            return LoadText(IDS_MEANS_NOT_A_GUID);
        case DISP_E_TYPEMISMATCH:
            return LoadText(IDS_MEANS_WRONG_TYPE);
        case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
            // The catalog class reads its file's path from a key that may be missing.
            if (operationId == IDS_OP_CATALOG) return LoadText(IDS_MEANS_CATALOG_SETTING);
            return std::wstring();
        default:
            return std::wstring();
    }
}

}  // namespace

std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    // With a zero length the call hands out a pointer into the resource itself.
    int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    // Resource strings are counted, not terminated, so the length has to bound the copy.
    return n > 0 && text ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
}

std::wstring FillText(const std::wstring& format, std::initializer_list<std::wstring> values) {
    std::wstring text = format;
    wchar_t mark[4] = L"%1";
    for (const std::wstring& v : values) {
        // Marks are searched by number, not by position: "%2: %1" with "a" and "b" becomes "%2:
        // a", then "b: a". A value whose mark is not in the format is dropped.
        const size_t at = text.find(mark);
        if (at != std::wstring::npos) text.replace(at, 2, v);
        ++mark[1];
    }
    return text;
}

std::wstring PlatformText(HRESULT code) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer, which LocalFree must release. No arguments are passed, so
    // inserts have to be ignored.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&buf), 0,
        nullptr);
    std::wstring text;
    if (n && buf) text.assign(buf, n);
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

std::wstring SystemMessage(HRESULT code) {
    const std::wstring text = PlatformText(code);
    return text.empty() ? L"Error " + CodeText(code) : text;
}

std::wstring CodeText(HRESULT code) {
    wchar_t num[16];
    swprintf(num, 16, L"0x%08X", static_cast<unsigned>(code));
    return num;
}

std::wstring ErrorText(HRESULT code, UINT operationId) {
    const std::wstring system = PlatformText(code);
    std::wstring meaning = Meaning(code, operationId);
    // A known meaning wins over the system's text, and the unknown-code text is used only when
    // both are empty.
    if (meaning.empty() && !system.empty()) return system;
    if (meaning.empty()) meaning = LoadText(IDS_MEANS_UNKNOWN);
    std::wstring number = CodeText(code);
    if (!system.empty()) {
        number += L": " + system;
        // The system's sentence becomes part of a longer one here, so its full stop goes.
        if (number.back() == L'.') number.pop_back();
    }
    return FillText(LoadText(IDS_FAILED_FORMAT), {LoadText(operationId), meaning, number});
}

}  // namespace quenby::config
