#include "config_machine.h"

#include "com_owners.h"

#include <gtest/gtest.h>

namespace quenby::config::test {
namespace {

const std::wstring kClassKey = std::wstring(L"CLSID\\") + kFixtureClsid;

}  // namespace

std::wstring CatalogPath() { return quenby::test::BinPath(L"config_tests_catalog.xml"); }
std::wstring FixtureServerPath() { return quenby::test::BinPath(L"config_fixture.dll"); }
std::wstring FixtureTypeLibPath() { return quenby::test::BinPath(L"config_fixture.tlb"); }

void PrepareMachine() {
    static bool done = false;
    if (done) return;
    // Set before the first ASSERT, which returns from this function on failure, so a failed setup
    // is not repeated by later calls.
    done = true;
    ASSERT_EQ(0u, quenby::test::RegisterServer(quenby::test::BinPath(L"Tallbook.dll")));
    ASSERT_EQ(0u, quenby::test::RegisterServer(quenby::test::BinPath(L"Quillery.dll")));
    ASSERT_EQ(0u, quenby::test::RegisterServer(quenby::test::BinPath(L"SampleObjects.dll")));
    quenby::test::SetRegistryDefault(HKEY_LOCAL_MACHINE, L"Software\\Quenby\\SOAP\\CatalogFile",
                                     CatalogPath());
    quenby::test::SetRegistryDefault(
        HKEY_CLASSES_ROOT, L"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}\\InprocServer32",
        kSurrogatePath);
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(S_OK, LoadTypeLibEx(FixtureTypeLibPath().c_str(), REGKIND_REGISTER, lib.Put()));
    ResetCatalog();
}

void ResetCatalog() {
    quenby::test::WriteFileBytes(CatalogPath(), "<Catalog/>");
    // The whole key goes first, so subkeys a test left behind, such as OldInprocServer32, do not
    // reach the next test.
    quenby::test::DeleteRegistryTree(HKEY_CLASSES_ROOT, kClassKey);
    quenby::test::SetRegistryDefault(HKEY_CLASSES_ROOT, kClassKey, kFixtureName);
    quenby::test::SetRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32",
                                     FixtureServerPath());
    quenby::test::SetRegistryString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32",
                                    L"ThreadingModel", L"Both");
    quenby::test::SetRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\TypeLib",
                                     L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0F0}");
}

std::string CatalogText() { return quenby::test::ReadFileBytes(CatalogPath()).value_or(""); }

}  // namespace quenby::config::test
