// Add: the type library path comes from the class's registration under HKEY_CLASSES_ROOT.
#include "catalog_fixture.h"
#include "com_owners.h"
#include "errors.h"

using namespace quenby;
using namespace quenby::test;

namespace {

const wchar_t kClass[] = L"{0C0C0C0C-0000-0000-0000-0000000000AD}";
const wchar_t kLibid[] = L"{0D0D0D0D-0000-0000-0000-0000000000AD}";
const wchar_t kIface[] = L"{1A1A1A1A-0000-0000-0000-000000000001}";

// Keys of a fake registered class, removed again when the test ends.
class AddTest : public CatalogTest {
  protected:
    void TearDown() override {
        DeleteRegistryTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClass);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibid);
        CatalogTest::TearDown();
    }
    // First half of the lookup: class to library id. RegisterVersion writes the second half,
    // library id and version to path, so a test can leave out either one.
    void RegisterClassLib() {
        SetRegistryDefault(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClass + L"\\TypeLib",
                           kLibid);
    }
    // The version is used as the key's name just as given: "1.10" puts the path in the default
    // value of TypeLib\<kLibid>\1.10\0\win32, where 0 is the neutral locale.
    void RegisterVersion(const std::wstring& version, const std::wstring& path) {
        SetRegistryDefault(HKEY_CLASSES_ROOT,
                           std::wstring(L"TypeLib\\") + kLibid + L"\\" + version + L"\\0\\win32",
                           path);
    }
    std::wstring TlbOf(ISOAPCatalog* cat, const wchar_t* clsid) {
        Bstr tlb;
        EXPECT_EQ(S_OK, cat->GetTLBFile(Bstr(clsid).Get(), tlb.Put()));
        return tlb.Str();
    }
};

}  // namespace

// Minor version 10 could be spelled "10" or, in hexadecimal, "a". Both keys exist with different
// paths, so the path stored in the catalog tells which one Add took.
TEST_F(AddTest, VersionKeysAreDecimalNumbers) {
    RegisterClassLib();
    RegisterVersion(L"1.10", L"C:\\decimal.tlb");
    RegisterVersion(L"1.a", L"C:\\hex.tlb");
    auto cat = Open();
    ASSERT_EQ(S_OK, cat->Add(Bstr(kClass).Get(), Bstr(kIface).Get(), 1, 10, *Dir(true).Get()));
    EXPECT_EQ(L"C:\\decimal.tlb", TlbOf(cat.Get(), kClass));
    EXPECT_EQ(S_OK,
              cat->IsRegisteredInterface(Bstr(kClass).Get(), Bstr(kIface).Get(), *Dir(true).Get()));
}

// Here the system's own RegisterTypeLib writes the version key, not RegisterVersion, so the test
// assumes nothing about how that key is spelled.
TEST_F(AddTest, FindsALibraryOfVersionOneTenAsTypeLibraryRegistrationFilesIt) {
    const std::wstring tlbPath = BinPath(L"versioned_lib.tlb");
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE loads the library without registering it, which leaves the explicit call below
    // as the one registration to undo.
    ASSERT_HRESULT_SUCCEEDED(LoadTypeLibEx(tlbPath.c_str(), REGKIND_NONE, lib.Put()));
    std::wstring path = tlbPath;
    ASSERT_HRESULT_SUCCEEDED(RegisterTypeLib(lib.Get(), &path[0], nullptr));
    const wchar_t versionedLibid[] = L"{5E5E5E5E-0000-0000-0000-000000000110}";
    const wchar_t versionedClass[] = L"{5E5E5E5E-0000-0000-0000-000000000112}";
    SetRegistryDefault(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + versionedClass + L"\\TypeLib",
                       versionedLibid);

    auto cat = Open();
    EXPECT_EQ(S_OK,
              cat->Add(Bstr(versionedClass).Get(), Bstr(kIface).Get(), 1, 10, *Dir(false).Get()));
    EXPECT_EQ(tlbPath, TlbOf(cat.Get(), versionedClass));

    // TearDown removes just kClass and kLibid, so this test clears its own ids. The checks on Add
    // are EXPECTs, so a mismatch there still reaches this clean-up.
    DeleteRegistryTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + versionedClass);
    GUID libid;
    ASSERT_HRESULT_SUCCEEDED(IIDFromString(versionedLibid, &libid));
    EXPECT_HRESULT_SUCCEEDED(UnRegisterTypeLib(libid, 1, 10, 0, SYS_WIN32));
}

// Add is asked for 1.10 each time, and every case breaks the lookup at a different point. "1.1" is
// there because 1.10 and 1.1 are equal as fractions but are different versions, minor 10 and minor
// 1.
TEST_F(AddTest, RegistryGapsGiveTheRegistryErrorAndChangeNothing) {
    const HRESULT notFound = HResultFromWin32(ERROR_FILE_NOT_FOUND);
    struct Case {
        const char* name;
        bool classLib;
        const wchar_t* version;  // registered version key, or null
        HRESULT expected;
    } cases[] = {{"class not registered", false, nullptr, notFound},
                 {"library not registered", true, nullptr, notFound},
                 {"other version registered", true, L"1.1", notFound},
                 {"other major registered", true, L"2.0", notFound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case registered; otherwise the "1.1" key would still be there
        // when "2.0" is tried.
        DeleteRegistryTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClass);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibid);
        if (c.classLib) RegisterClassLib();
        if (c.version) RegisterVersion(c.version, L"C:\\some.tlb");
        auto cat = Open();
        EXPECT_EQ(c.expected,
                  cat->Add(Bstr(kClass).Get(), Bstr(kIface).Get(), 1, 10, *Dir(true).Get()));
        EXPECT_EQ(kEmptyCatalog, CatalogText());
    }
}

// The class and version 1.0 are fully registered, so the failure can't come from a registry gap.
// The exact code is left open, but the failed Add must not create the file anew.
TEST_F(AddTest, AMissingFileFailsAfterTheRegistryIsRead) {
    RegisterClassLib();
    RegisterVersion(L"1.0", L"C:\\one.tlb");
    DeleteFileW(file_.c_str());
    auto cat = Open();
    HRESULT hr = cat->Add(Bstr(kClass).Get(), Bstr(kIface).Get(), 1, 0, *Dir(true).Get());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(FileExists(file_));
}
