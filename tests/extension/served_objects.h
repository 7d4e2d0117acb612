// A machine set up to serve: encoder, catalog and the test classes registered in this
// prefix, an empty catalog file named in the registry, and entries added through the
// catalog class.
#pragma once

#include "wine_test.h"

#include <string>

namespace quenby::test {

class ServedObjects {
  public:
    ServedObjects();
    ServedObjects(const ServedObjects&) = delete;
    ServedObjects& operator=(const ServedObjects&) = delete;
    ~ServedObjects();

    // An entry for the interface of the class; isRemote false is "Serve object remotely".
    HRESULT Catalogue(const std::wstring& clsid, const std::wstring& iid,
                      const std::wstring& typeLibrary, bool isRemote = false);
    // The lifetime (ServedPerRequest or ServedPerObject) of the interface's served entry.
    static HRESULT SetLifetime(const std::wstring& clsid, const std::wstring& iid, long lifetime);
    // The sample calculator's server registered and its ICalculator catalogued as served.
    HRESULT ServeSampleCalculator();
    const std::wstring& CatalogFile() const { return catalogFile_; }

  private:
    TempDir dir_;
    std::wstring catalogFile_;
};

// Windows path of the fixture class's type library.
std::wstring FixtureTypeLibrary();

}  // namespace quenby::test
