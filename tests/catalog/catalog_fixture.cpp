/*
 * Registers the module once for the suite, then gives every test an empty catalog in its own
 * directory. SetUp remembers the machine-wide path value, and TearDown puts it back or deletes the
 * key. Open sets that path before creating an object, because creation reads it.
 */
#include "catalog_fixture.h"

#include "com_owners.h"
#include "errors.h"

namespace quenby::test {

void CatalogTest::SetUpTestSuite() { ASSERT_EQ(0u, RegisterServer(BinPath(L"Tallbook.dll"))); }

void CatalogTest::SetUp() {
    ASSERT_HRESULT_SUCCEEDED(com_.hr());
    savedPath_ = ReadRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey);
    file_ = dir_.File(L"catalog.xml");
    WriteCatalog(kEmptyCatalog);
}

void CatalogTest::TearDown() {
    if (savedPath_)
        SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, *savedPath_);
    else
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogKey);
}

HRESULT CatalogTest::TryOpen(ComPtr<ISOAPCatalog>& out) {
    return out.CreateInstance(CLSID_SOAPCat);
}

ComPtr<ISOAPCatalog> CatalogTest::Open() {
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, file_);
    ComPtr<ISOAPCatalog> catalog;
    HRESULT hr = TryOpen(catalog);
    EXPECT_HRESULT_SUCCEEDED(hr);
    if (FAILED(hr)) throw HResultError(hr);
    return catalog;
}

}  // namespace quenby::test
