// The machine the utility's tests run on: catalog, encoder and sample objects registered, an
// empty catalog file, the fixture class registered with its type library, and a surrogate path.
#pragma once

#include "wine_test.h"

#include <string>

namespace quenby::config::test {

inline const wchar_t kFixtureClsid[] = L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A0C0}";
inline const wchar_t kCounterIid[] = L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A001}";
inline const wchar_t kOpaqueIid[] = L"{6C1D2A01-5E4B-4C3A-9A10-C0F1C0F1A002}";
inline const wchar_t kFixtureName[] = L"Steerage Fixture Class";
inline const wchar_t kSurrogatePath[] = L"C:\\quenby\\Callward.dll";

// Sets the machine up once per test program; ResetCatalog empties the catalog file and
// puts the fixture class's own registration back.
void PrepareMachine();
void ResetCatalog();
std::wstring FixtureServerPath();
std::wstring CatalogPath();
std::wstring FixtureTypeLibPath();
std::string CatalogText();

}  // namespace quenby::config::test
