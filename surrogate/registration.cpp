#include "registration.h"

#include "com_server.h"
#include "module_state.h"

#include <string>
#include <vector>

namespace quenby::surrogate {

namespace {

struct Row {
    const char* key;
    const char* value;  // null: the module path
};

const Row kRows[] = {
    {"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}", "Callward Class"},
    {"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\InprocServer32", nullptr},
    {"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\ProgID", "Pellbrook.ObjectSurrogate.1"},
    {"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\VersionIndependentProgID",
     "Pellbrook.ObjectSurrogate"},
    {"Pellbrook.ObjectSurrogate.1", "ObjectSurrogate"},
    {"Pellbrook.ObjectSurrogate.1\\CLSID", "{E9B4DC73-DF35-11d3-B29B-0000E8409B63}"},
    {"Pellbrook.ObjectSurrogate", "ObjectSurrogate"},
    {"Pellbrook.ObjectSurrogate\\CLSID", "{E9B4DC73-DF35-11d3-B29B-0000E8409B63}"},
    {"Pellbrook.ObjectSurrogate\\CurVer", "Pellbrook.ObjectSurrogate.1"},
};
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);
const char kInprocKey[] = "CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\InprocServer32";

// Every call opens these; their defaults (dump files, no time-out) are for the user to set,
// and unregistering leaves them.
const wchar_t* const kSettingKeys[] = {L"HttpRequestFile", L"HttpResponseFile", L"Settings"};

LONG SetText(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1));
}

}  // namespace

HRESULT RegisterModule() {
    int written = 0;
    for (; written < kRowCount; ++written) {
        const Row& row = kRows[written];
        HKEY key = nullptr;
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, row.key, &key) != ERROR_SUCCESS) break;
        LONG r = SetText(key, nullptr, row.value ? row.value : g_modulePath);
        if (r == ERROR_SUCCESS && lstrcmpiA(row.key, kInprocKey) == 0)
            r = SetText(key, "ThreadingModel", "Both");
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) {
            ++written;  // this key was created: it goes as well
            for (int i = written - 1; i >= 0; --i) RegDeleteKeyA(HKEY_CLASSES_ROOT, kRows[i].key);
            return E_FAIL;
        }
    }
    bool settings = written == kRowCount;
    for (const wchar_t* name : kSettingKeys)
        if (settings && FAILED(com::CreateSettingKey(name))) settings = false;
    if (!settings) {
        for (int i = written - 1; i >= 0; --i) RegDeleteKeyA(HKEY_CLASSES_ROOT, kRows[i].key);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT UnregisterModule() {
    bool all = true;
    for (int i = kRowCount - 1; i >= 0; --i)
        if (RegDeleteKeyA(HKEY_CLASSES_ROOT, kRows[i].key) != ERROR_SUCCESS) all = false;
    return all ? S_OK : S_FALSE;
}

}  // namespace quenby::surrogate
