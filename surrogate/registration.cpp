#include "registration.h"

#include "com_server.h"
#include "machine_settings.h"
#include "module_state.h"
#include "text_conversion.h"

#include <string>
#include <vector>

namespace quenby::surrogate {

namespace {

// The class's keys and values carry the CLSID as its first registration wrote it, with the
// lower-case group "11d3" (GuidText would write "11D3"); its ProgID keys are not named after
// the class, so these rows stay apart from com::ClassRows.
const wchar_t kClsidText[] = L"{E9B4DC73-DF35-11d3-B29B-0000E8409B63}";
const wchar_t kProgId[] = L"Pellbrook.ObjectSurrogate.1";
const wchar_t kIndependentProgId[] = L"Pellbrook.ObjectSurrogate";
const wchar_t kProgIdName[] = L"ObjectSurrogate";

std::vector<com::KeyRow> Rows() {
    const std::wstring key = std::wstring(L"CLSID\\") + kClsidText;
    const std::wstring independent = kIndependentProgId;
    return {{key, L"Callward Class"},
            {key + L"\\InprocServer32", AnsiToWide(g_modulePath), L"Both"},
            {key + L"\\ProgID", kProgId},
            {key + L"\\VersionIndependentProgID", kIndependentProgId},
            {kProgId, kProgIdName},
            {std::wstring(kProgId) + L"\\CLSID", kClsidText},
            {independent, kProgIdName},
            {independent + L"\\CLSID", kClsidText},
            {independent + L"\\CurVer", kProgId}};
}

// Every call opens these; their defaults (dump files, no time-out) are for the user to set,
// and unregistering leaves them.
const wchar_t* const kSettingKeys[] = {kRequestFileKey, kResponseFileKey, kSettingsKey};

}  // namespace

HRESULT RegisterModule() {
    const std::vector<com::KeyRow> rows = Rows();
    HRESULT hr = com::WriteKeyRows(rows);
    for (const wchar_t* name : kSettingKeys)
        if (SUCCEEDED(hr)) hr = com::CreateSettingKey(name);
    if (FAILED(hr)) com::DeleteKeyRows(rows);
    // Whatever failed, the surrogate answers E_FAIL.
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT UnregisterModule() { return com::DeleteKeyRows(Rows()) ? S_OK : S_FALSE; }

}  // namespace quenby::surrogate
