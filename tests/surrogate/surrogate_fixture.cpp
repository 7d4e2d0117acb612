/*
 * Puts the registry and a catalog file into a known state for each test, and builds the SOAP text
 * that scripted servers answer with. The suite step registers the four DLLs once; SetUp then
 * clears what an earlier test may have left, and Catalogue adds entries through a catalog object.
 * The settings sit in HKEY_LOCAL_MACHINE, shared by the whole machine, so these tests must run one
 * at a time.
 */
#include "surrogate_fixture.h"

#include "com_owners.h"
#include "system_owners.h"

namespace quenby::test {

// A GUID in braces takes 38 characters and a terminating null, so a buffer of 40 holds it.
std::wstring Text(REFGUID g) {
    wchar_t buf[40];
    StringFromGUID2(g, buf, 40);
    return buf;
}

void SurrogateTest::SetUpTestSuite() {
    for (const wchar_t* dll :
         {L"Quillery.dll", L"Tallbook.dll", L"Callward.dll", L"SampleObjects.dll"})
        ASSERT_EQ(0u, RegisterServer(BinPath(dll))) << dll;
}

void SurrogateTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(com_.hr()));
    catalogFile_ = dir_.File(L"catalog.xml");
    WriteFileBytes(catalogFile_, "<Catalog/>");
    const std::wstring soap = kSoapKey;
    SetRegistryDefault(HKEY_LOCAL_MACHINE, soap + L"\\CatalogFile", catalogFile_);
    // Deleting before creating drops values set by an earlier test, such as the timeout or the
    // dump files, and still leaves the keys present.
    for (const wchar_t* k : {L"\\HttpRequestFile", L"\\HttpResponseFile", L"\\Settings"}) {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + k);
        RegKey key;
        key.Create(HKEY_LOCAL_MACHINE, (soap + k).c_str());
    }
}

// Runs while com_ still holds the apartment open, since members are destroyed only after TearDown.
void SurrogateTest::TearDown() { CoFreeUnusedLibraries(); }

ComPtr<ISOAPCatalog> SurrogateTest::Catalog() {
    ComPtr<ISOAPCatalog> c;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; callers must
    // test the result for null.
    EXPECT_EQ(S_OK,
              CoCreateInstance(CLSID_SOAPCat, nullptr, CLSCTX_ALL, IID_ISOAPCatalog, c.PutVoid()));
    return c;
}

void SurrogateTest::Catalogue(REFCLSID clsid, REFIID iid, const std::wstring& endpoint, bool remote,
                              const std::wstring& tlb) {
    auto c = Catalog();
    ASSERT_TRUE(c);
    Bstr cl(Text(clsid)), ii(Text(iid));
    Bstr file(tlb.empty() ? BinPath(L"SampleObjects.dll") : tlb);
    Variant dir = Variant::FromBool(remote);
    ASSERT_EQ(S_OK, c->Add2(cl.Get(), ii.Get(), file.Get(), *dir.Get()));
    Bstr url(endpoint), ns(L"m::Sample-Calc");
    ASSERT_EQ(S_OK, c->PutEndpointURL(cl.Get(), ii.Get(), *dir.Get(), url.Get()));
    ASSERT_EQ(S_OK, c->PutNamespace(cl.Get(), ii.Get(), *dir.Get(), ns.Get()));
}

void SurrogateTest::SetTimeout(DWORD ms) {
    SetRegistryDword(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\Settings", L"ResponseTimeout",
                     ms);
}

void SurrogateTest::SetDumpFiles(const std::wstring& request, const std::wstring& response) {
    SetRegistryDefault(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\HttpRequestFile", request);
    SetRegistryDefault(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\HttpResponseFile",
                       response);
}

// For "Add" and "m" the body element is m:AddResponse. The children go in unescaped, so they must
// already be markup.
std::string SoapResponse(const std::string& method, const std::string& children,
                         const std::string& prefix) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><" +
           prefix + ":" + method + "Response xmlns:" + prefix + "=\"urn:x\">" + children + "</" +
           prefix + ":" + method + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string SoapFault(const std::string& code, const std::string& detail) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>" +
           code + "</faultcode><faultstring>x</faultstring>" + detail +
           "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace quenby::test
