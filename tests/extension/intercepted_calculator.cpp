#include "intercepted_calculator.h"

#include "com_server.h"
#include "system_owners.h"
#include "soap_catalog.h"
#include "soap_control.h"
#include "wine_test.h"

#include <string>

namespace quenby::test {
namespace {

// The entry's endpoint and namespace for remote use at Portico's port, under `path`.
bool PutRemoteEndpoint(const std::wstring& clsid, const std::wstring& iid, unsigned short port,
                       const std::wstring& path) {
    ComPtr<ISOAPCatalog> c;
    if (FAILED(CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, c.PutVoid())))
        return false;
    Bstr cl(clsid), ii(iid), ns(L"m::" + path);
    Bstr url(L"http://127.0.0.1:" + std::to_wstring(port) + L"/" + path);
    Variant remote = Variant::FromBool(true);
    return SUCCEEDED(c->PutEndpointURL(cl.Get(), ii.Get(), *remote.Get(), url.Get())) &&
           SUCCEEDED(c->PutNamespace(cl.Get(), ii.Get(), *remote.Get(), ns.Get()));
}

bool CatalogueCalculator(ServedObjects& served, unsigned short port) {
    const std::wstring clsid = com::GuidText(CLSID_Calculator),
                       iid = com::GuidText(IID_ICalculator);
    return served.ServeSampleCalculator() == S_OK &&
           served.Catalogue(clsid, iid, BinPath(L"SampleObjects.dll"), true) == S_OK &&
           PutRemoteEndpoint(clsid, iid, port, L"Calc");
}

void SurrogateSettings() {
    const std::wstring soap = L"Software\\Quenby\\SOAP";
    for (const wchar_t* k : {L"\\HttpRequestFile", L"\\HttpResponseFile", L"\\Settings"}) {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + k);
        RegKey key;
        key.Create(HKEY_LOCAL_MACHINE, (soap + k).c_str());
    }
    SetRegistryDword(HKEY_LOCAL_MACHINE, soap + L"\\Settings", L"ResponseTimeout", 30000);
}

}  // namespace

bool InterceptCalculatorAt(ServedObjects& served, unsigned short porticoPort) {
    if (RegisterServer(BinPath(L"Callward.dll")) != 0 || !CatalogueCalculator(served, porticoPort))
        return false;
    SurrogateSettings();
    return true;
}

bool InterceptSampleAt(ServedObjects& served, unsigned short port, REFCLSID sampleClass,
                       REFIID sampleInterface, const std::wstring& typeLibrary,
                       const wchar_t* path) {
    const std::wstring clsid = com::GuidText(sampleClass), iid = com::GuidText(sampleInterface);
    return served.Catalogue(clsid, iid, typeLibrary) == S_OK &&
           served.Catalogue(clsid, iid, typeLibrary, true) == S_OK &&
           PutRemoteEndpoint(clsid, iid, port, path);
}

ComPtr<ICalculator> InterceptedCalculator() {
    ComPtr<ICalculator> calc;
    ComPtr<ISoapControl> control;
    if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                control.PutVoid())))
        return calc;
    GUID c = CLSID_Calculator, i = IID_ICalculator;
    if (FAILED(control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(calc.Put()))))
        calc.Reset();
    return calc;
}

}  // namespace quenby::test
