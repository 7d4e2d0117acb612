// The catalog file's path setting, read when a catalog object is created.
#include "catalog_fixture.h"
#include "com_owners.h"
#include "errors.h"
#include "system_owners.h"

using namespace quenby;
using namespace quenby::test;

namespace {

// A key that cannot be opened or a value that is absent is passed over, so it can be called after
// the case that wrote no value.
void DeleteNamedValue(const wchar_t* key, const wchar_t* name) {
    RegKey k;
    if (k.Open(HKEY_LOCAL_MACHINE, key, KEY_SET_VALUE) == ERROR_SUCCESS)
        RegDeleteValueW(k.Get(), name);
}

}  // namespace

TEST_F(CatalogTest, CreationFailsWithoutTheCatalogFileKey) {
    struct Case {
        const char* name;
        bool namedValue;  // "CatalogFile" as a value of the SOAP key instead of a key
    } cases[] = {{"no setting", false}, {"named value instead of key", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case so that both start without the key, whatever the set-up or the
        // previous case left.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogKey);
        // Same name and a usable path, but stored as a value of the parent key; it must not be
        // taken for the setting.
        if (c.namedValue) SetRegistryString(HKEY_LOCAL_MACHINE, kSoapKey, L"CatalogFile", file_);
        ComPtr<ISOAPCatalog> cat;
        EXPECT_EQ(HResultFromWin32(ERROR_FILE_NOT_FOUND), TryOpen(cat));
        EXPECT_FALSE(cat);
        DeleteNamedValue(kSoapKey, L"CatalogFile");
    }
}

TEST_F(CatalogTest, CreationFailsWhenThePathIsLongerThanAPath) {
    // Three characters plus 300 make 303, beyond the 260 of MAX_PATH. The error expected is the
    // one the registry gives when data does not fit the caller's buffer.
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, L"C:\\" + std::wstring(300, L'a'));
    ComPtr<ISOAPCatalog> cat;
    EXPECT_EQ(HResultFromWin32(ERROR_MORE_DATA), TryOpen(cat));
    // A key without a default value is no setting either.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogKey);
    // Writing some other value brings the key back into being while its default value stays unset.
    SetRegistryString(HKEY_LOCAL_MACHINE, kCatalogKey, L"Other", L"x");
    EXPECT_EQ(HResultFromWin32(ERROR_FILE_NOT_FOUND), TryOpen(cat));
}

TEST_F(CatalogTest, ThePathIsReadOnceWhenTheObjectIsCreated) {
    // Has to be created before the setting changes, since the test is about which path this object
    // keeps.
    auto first = Open();
    const std::wstring other = dir_.File(L"other.xml");
    WriteFileBytes(other, kEmptyCatalog);
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, other);
    // The add must land in the file named at creation: other.xml keeps its bytes, while the first
    // catalog no longer reads as empty.
    ASSERT_EQ(S_OK,
              first->Add2(Bstr(L"{A}").Get(), Bstr(L"{00000000-0000-0000-0000-00000000000A}").Get(),
                          Bstr(L"C:\\a.tlb").Get(), *Dir(true).Get()));
    EXPECT_EQ(kEmptyCatalog, ReadFileBytes(other));
    EXPECT_NE(kEmptyCatalog, CatalogText());
}
