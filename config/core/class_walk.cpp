#include "class_walk.h"

#include "machine_settings.h"
#include "system_owners.h"

#include <objbase.h>

#include <cwchar>

namespace quenby::config {
namespace {

// Room for a braced GUID, which has 38 characters, with its terminator; class names and ProgIDs
// are held to the same limit.
const size_t kNameChars = 64;

bool KeyExists(const std::wstring& name) {
    RegKey k;
    return k.Open(HKEY_CLASSES_ROOT, name.c_str()) == ERROR_SUCCESS;
}

bool SubkeyExists(const RegKey& parent, const wchar_t* name) {
    RegKey k;
    return k.Open(parent.Get(), name) == ERROR_SUCCESS;
}

// False covers a missing subkey, an unreadable value and a text of chars characters or more. In
// the last case out still holds the text, so callers that keep it must clear it.
bool ReadDefault(const RegKey& parent, const wchar_t* sub, size_t chars, std::wstring& out) {
    RegKey k;
    if (k.Open(parent.Get(), sub) != ERROR_SUCCESS) return false;
    return k.GetString(L"", out) == ERROR_SUCCESS && out.size() < chars;
}

// Compares the whole value without regard to case, so only a bare file name matches, not one with
// a directory.
bool OneOf(const std::wstring& file, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* n : names)
        if (_wcsicmp(file.c_str(), n) == 0) return true;
    return false;
}

// A type library GUID named by the class, registered with at least one version.
bool HasRegisteredTypeLib(const RegKey& cls) {
    std::wstring libid;
    if (!ReadDefault(cls, L"TypeLib", kMaxPathChars, libid)) return false;
    RegKey lib;
    if (lib.Open(HKEY_CLASSES_ROOT, (L"TypeLib\\" + libid).c_str()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    return RegQueryInfoKeyW(lib.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

}  // namespace

// The texts are indexed by the enum's value and must stay in its order, as must the images below;
// kCategoryCount itself is not a valid argument.
const wchar_t* CategoryText(Category c) {
    static const wchar_t* const texts[kCategoryCount] = {
        L"OLE Document Objects", L"OLE Controls", L"Unclassified Objects", L"OLE 1.0 Objects",
        L"Internal OLE Objects"};
    return texts[c];
}

int CategoryImage(Category c) {
    static const int images[kCategoryCount] = {2, 3, 1, 6, 0};
    return images[c];
}

// Codes 1 and 8, the narrow and wide starting values of ClassCode, have no case of their own and
// end as unclassified.
Category CategoryOfCode(int code) {
    switch (code) {
        case 0:
        case 7:
            return kInternalObjects;
        case 2:
        case 9:
            return kDocumentObjects;
        case 3:
        case 10:
            return kControls;
        case 6:
        case 12:
            return kOle1Objects;
        default:
            return kUnclassified;
    }
}

// False only for a class whose key opens but has no registered type library. The code starts as 1,
// or 8 with a 32-bit server or handler subkey; a known system file changes it to 7 or 0, and the
// marks tested last override both. A class with InprocServer32 and Control goes from 8 to 10, a
// control.
bool ClassCode(const std::wstring& clsidKey, int& code, std::wstring& progId) {
    code = 1;
    progId.clear();
    const std::wstring clsPath = L"CLSID\\" + clsidKey;
    RegKey cls;
    if (cls.Open(HKEY_CLASSES_ROOT, clsPath.c_str()) != ERROR_SUCCESS) return true;
    if (!HasRegisteredTypeLib(cls)) return false;

    const bool wide = SubkeyExists(cls, L"InprocServer32") ||
                      SubkeyExists(cls, L"InprocHandler32") || SubkeyExists(cls, L"LocalServer32");
    code = wide ? 8 : 1;

    std::wstring server;
    // The older InprocServer value is consulted only when InprocServer32 gives no usable path.
    if (ReadDefault(cls, L"InprocServer32", kMaxPathChars, server)) {
        if (OneOf(server, {L"ole32.dll", L"oleprx32.dll", L"ole2pr32.dll", L"olecnv32.dll",
                           L"oleaut32.dll"}))
            code = 7;
    } else if (ReadDefault(cls, L"InprocServer", kMaxPathChars, server)) {
        if (OneOf(server, {L"ole2prox.dll", L"ole2.dll", L"ole2disp.dll"})) code = 0;
    }

    const auto pick = [wide](int narrowCode, int wideCode) { return wide ? wideCode : narrowCode; };
    // The first mark found wins, so Ole1Class outranks Control, and Control outranks Insertable.
    // The ProgID is read only when all three are absent, and progId stays empty otherwise.
    if (KeyExists(clsPath + L"\\Ole1Class")) {
        code = pick(6, 12);
    } else if (KeyExists(clsPath + L"\\Control")) {
        code = pick(3, 10);
    } else if (KeyExists(clsPath + L"\\Insertable")) {
        code = pick(2, 9);
    } else if (ReadDefault(cls, L"ProgID", kNameChars, progId)) {
        // Under the ProgID, NotInsertable is tested before Insertable and wins over it. With
        // neither, the earlier code stands: a class served by "ole32.dll" keeps 7.
        std::wstring ole1;
        if (ReadDefault(cls, L"Ole1Class", kMaxPathChars, ole1))
            code = pick(6, 12);
        else if (KeyExists(progId + L"\\NotInsertable"))
            code = pick(1, 8);
        else if (KeyExists(progId + L"\\Insertable"))
            code = pick(2, 9);
    } else {
        // A ProgID that was read but is too long is still in the string.
        progId.clear();
    }
    return true;
}

std::vector<ClassEntry> WalkClasses(Category category) {
    std::vector<ClassEntry> found;
    RegKey root;
    if (root.Open(HKEY_CLASSES_ROOT, L"CLSID") != ERROR_SUCCESS) return found;
    for (DWORD index = 0;; ++index) {
        wchar_t keyName[kNameChars];
        // Set anew for each key, since the call replaces it with the length of the name it
        // returned.
        DWORD len = kNameChars;
        LONG r =
            RegEnumKeyExW(root.Get(), index, keyName, &len, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) continue;  // a name too long for a class key: not a class
        if (r != ERROR_SUCCESS) break;

        ClassEntry entry;
        // A class whose default value is unreadable or too long is passed over, while an empty one
        // is listed under a placeholder name.
        if (!ReadDefault(root, keyName, kNameChars, entry.name)) continue;
        if (entry.name.empty()) entry.name = L"(Unnamed Object)";
        entry.clsid = GUID_NULL;
        CLSIDFromString(keyName, &entry.clsid);
        if (!ClassCode(keyName, entry.code, entry.progId)) continue;
        if (CategoryOfCode(entry.code) != category) continue;

        RegKey cls;
        // ToolboxBitmap32 is preferred and ToolboxBitmap is the fallback. When both fail, the
        // field is cleared because an overlong value may remain in it.
        if (cls.Open(root.Get(), keyName) == ERROR_SUCCESS &&
            !ReadDefault(cls, L"ToolboxBitmap32", kMaxPathChars, entry.toolboxBitmap) &&
            !ReadDefault(cls, L"ToolboxBitmap", kMaxPathChars, entry.toolboxBitmap))
            entry.toolboxBitmap.clear();
        found.push_back(std::move(entry));
    }
    return found;
}

// Splits at the first comma, drops anything from a second one on, and strips the quotes:
// "C:\x.ocx",101,5 with its path quoted gives the file C:\x.ocx and the resource 101. A value
// without a comma is refused and leaves picture unchanged.
bool ParseToolboxBitmap(const std::wstring& value, ToolboxPicture& picture) {
    const size_t comma = value.find(L',');
    if (comma == std::wstring::npos) return false;
    std::wstring file = value.substr(0, comma);
    std::wstring number = value.substr(comma + 1);
    const size_t more = number.find(L',');
    if (more != std::wstring::npos) number.resize(more);
    if (!file.empty() && file.front() == L'"') file.erase(0, 1);
    const size_t quote = file.rfind(L'"');
    if (quote != std::wstring::npos) file.resize(quote);
    picture.file = file;
    // wcstol skips leading blanks, so " 101" is read as 101; a text that is no number gives
    // resource 0.
    picture.resource = static_cast<int>(wcstol(number.c_str(), nullptr, 10));
    return !picture.file.empty();
}

}  // namespace quenby::config
