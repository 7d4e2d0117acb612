// A client machine for the surrogate: the encoder, the catalog, the surrogate and the
// sample objects registered, a catalog file of the test's own with the sample interfaces
// catalogued for remote use, and the transport's registry keys.
#pragma once

#include "com_owners.h"
#include "sample_objects.h"
#include "soap_catalog.h"
#include "soap_control.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <string>

namespace quenby::test {

inline const wchar_t kSoapKey[] = L"Software\\Quenby\\SOAP";

std::wstring Text(REFGUID g);

class SurrogateTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Catalogues the interface of the class for remote use (or, with remote false, as
    // served) with the endpoint and the namespace "m::<ns>".
    void Catalogue(REFCLSID clsid, REFIID iid, const std::wstring& endpoint, bool remote = true,
                   const std::wstring& tlb = std::wstring());
    // A surrogate by delegation: the surrogate's own class and CreateInstance.
    template <class T>
    HRESULT Delegate(REFCLSID clsid, ComPtr<T>& out) {
        ComPtr<ISoapControl> control;
        HRESULT hr = CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ISoapControl, control.PutVoid());
        if (FAILED(hr)) return hr;
        GUID c = clsid, i = __uuidof(T);
        return control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(out.Put()));
    }
    ComPtr<ISOAPCatalog> Catalog();
    void SetTimeout(DWORD ms);
    void SetDumpFiles(const std::wstring& request, const std::wstring& response);

    ComInit com_{COINIT_APARTMENTTHREADED};
    TempDir dir_;
    std::wstring catalogFile_;
};

// The SOAP response the server side writes for a method: "return" and the accessors given.
std::string SoapResponse(const std::string& method, const std::string& children,
                         const std::string& prefix = "m");
std::string SoapFault(const std::string& code, const std::string& detail);

}  // namespace quenby::test
