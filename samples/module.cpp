// Exports and self-registration of the sample objects' server.
#include "calculator.h"
#include "greeter.h"
#include "ledger.h"
#include "tabulator.h"

using namespace quenby;
using namespace quenby::samples;

namespace {
// What registration writes for one class. The members point at constants that live as long as the
// module; nothing here is owned.
struct ClassInfo {
    const CLSID* clsid;
    const wchar_t* name;
    const wchar_t* progId;
    const wchar_t* versionedProgId;
};

// The version of the type library, as sample_objects.idl declares it.
const wchar_t kLibraryVersion[] = L"1.0";

const ClassInfo kClasses[] = {
    {&CLSID_Calculator, L"Quenby sample calculator", L"Quenby.Calculator", L"Quenby.Calculator.1"},
    {&CLSID_Greeter, L"Quenby sample greeter", L"Quenby.Greeter", L"Quenby.Greeter.1"},
    {&CLSID_Ledger, L"Quenby sample ledger", L"Quenby.Ledger", L"Quenby.Ledger.1"},
    {&CLSID_Tabulator, L"Quenby sample tabulator", L"Quenby.Tabulator", L"Quenby.Tabulator.1"},
};
}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Runs under the loader lock, so whatever is called from here must not load libraries or wait
    // for other threads.
    if (reason == DLL_PROCESS_ATTACH) com::ProcessAttached(instance);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (rclsid == CLSID_Greeter)
        return com::GetClassObject<GreeterObject>(CLSID_Greeter, rclsid, riid, ppv);
    if (rclsid == CLSID_Ledger)
        return com::GetClassObject<LedgerObject>(CLSID_Ledger, rclsid, riid, ppv);
    if (rclsid == CLSID_Tabulator)
        return com::GetClassObject<TabulatorObject>(CLSID_Tabulator, rclsid, riid, ppv);
    return com::GetClassObject<CalculatorObject>(CLSID_Calculator, rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return com::CanUnloadNow(); }

// Each step runs only while hr is still a success, so the first failure skips the rest of its
// class and is returned at once. Keys written before it stay in place. The type library comes
// last, after all classes are registered.
STDAPI DllRegisterServer() {
    for (const ClassInfo& c : kClasses) {
        HRESULT hr = com::RegisterInprocClass(*c.clsid, c.name);
        const std::wstring key = L"CLSID\\" + com::GuidText(*c.clsid);
        // The class's ProgID key names the versioned form; the plain form goes under
        // VersionIndependentProgID.
        if (SUCCEEDED(hr)) hr = com::SetClassesValue(key + L"\\ProgID", L"", c.versionedProgId);
        if (SUCCEEDED(hr))
            hr = com::SetClassesValue(key + L"\\VersionIndependentProgID", L"", c.progId);
        if (SUCCEEDED(hr)) hr = com::RegisterProgId(c.versionedProgId, c.name, *c.clsid);
        if (SUCCEEDED(hr)) hr = com::RegisterProgId(c.progId, c.name, *c.clsid, c.versionedProgId);
        // Browsers find a class's interfaces through the library it names.
        if (SUCCEEDED(hr))
            hr = com::SetClassesValue(key + L"\\TypeLib", L"", com::GuidText(LIBID_QuenbySamples));
        if (SUCCEEDED(hr)) hr = com::SetClassesValue(key + L"\\Version", L"", kLibraryVersion);
        if (FAILED(hr)) return hr;
    }
    return com::RegisterEmbeddedTypeLib();
}

STDAPI DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const ClassInfo& c : kClasses) {
        // The braces evaluate all three deletions, in order, before the loop body first runs, so a
        // failure of one does not keep the others from being tried.
        for (HRESULT hr : {com::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + com::GuidText(*c.clsid)),
                           com::DeleteTree(HKEY_CLASSES_ROOT, c.progId),
                           com::DeleteTree(HKEY_CLASSES_ROOT, c.versionedProgId)}) {
            // Keeps the first failure and carries on, so one bad key does not leave the remaining
            // classes registered.
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
    }
    HRESULT hr = com::UnregisterEmbeddedTypeLib();
    // A type library that was never registered is no failure of unregistration.
    if (FAILED(hr) && hr != TYPE_E_REGISTRYACCESS && hr != TYPE_E_LIBNOTREGISTERED &&
        SUCCEEDED(result))
        result = hr;
    return result;
}
