// A catalog file of its own for each test, and catalog objects that use it.
#pragma once

#include "com_owners.h"
#include "soap_catalog.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenby::test {

inline const wchar_t kSoapKey[] = L"Software\\Quenby\\SOAP";
inline const wchar_t kCatalogKey[] = L"Software\\Quenby\\SOAP\\CatalogFile";
// The first catalog file: a root element and nothing else; the catalog never makes one.
inline const char kEmptyCatalog[] = "<Catalog/>";

inline Variant Dir(bool remote) { return Variant::FromBool(remote); }

class CatalogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new catalog object on this test's file (the path is read when it is created).
    ComPtr<ISOAPCatalog> Open();
    // Creation's result, for tests of a missing or odd path setting.
    HRESULT TryOpen(ComPtr<ISOAPCatalog>& out);

    void WriteCatalog(const std::string& text) { WriteFileBytes(file_, text); }
    std::string CatalogText() const { return ReadFileBytes(file_).value_or("<missing>"); }

    ComInit com_;
    TempDir dir_;
    std::wstring file_;

  private:
    std::optional<std::wstring> savedPath_;
};

}  // namespace quenby::test
