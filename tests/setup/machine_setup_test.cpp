// What registering the catalog and the surrogate leaves on a machine: the settings they read,
// a catalog to start from, and nothing of the user's changed.
#include "soap_catalog.h"
#include "wine_test.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>
#include <shlobj.h>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kSoapKey = L"Software\\Quenby\\SOAP";
// Built from kSoapKey during start-up, so it has to stay below it: objects in one source file are
// initialized in the order they are written.
const std::wstring kCatalogKey = kSoapKey + L"\\CatalogFile";
const wchar_t* const kTransportKeys[] = {L"HttpRequestFile", L"HttpResponseFile", L"Settings"};

// Where the README says a new machine's catalog goes.
std::wstring DefaultCatalog() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\Quenby\\SOAP\\catalog.xml";
}

// Each test starts and ends without the SOAP key and without a catalog at the default place. Both
// are shared by the whole machine, so these tests cannot run beside others that use them.
class MachineSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleared here as well as in TearDown, because a run that was cut short may have left its
        // settings behind.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSoapKey);
        DeleteFileW(DefaultCatalog().c_str());
    }
    void TearDown() override {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSoapKey);
        DeleteFileW(DefaultCatalog().c_str());
    }
    static void RegisterBoth() {
        ASSERT_EQ(0u, RegisterServer(BinPath(L"Tallbook.dll")));
        ASSERT_EQ(0u, RegisterServer(BinPath(L"Callward.dll")));
    }
    // A null value name asks for the key's default value, and without buffers the query only tells
    // whether it exists. A key that cannot be opened also gives false, so callers check for the
    // key itself separately.
    static bool HasDefault(const std::wstring& key) {
        RegKey k;
        return k.Open(HKEY_LOCAL_MACHINE, key.c_str()) == ERROR_SUCCESS &&
               RegQueryValueExW(k.Get(), nullptr, nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_SUCCESS;
    }

    ComInit com_{COINIT_APARTMENTTHREADED};
    TempDir dir_;
};

}  // namespace

TEST_F(MachineSetup, RegistrationMakesTheSettingsAndAnEmptyCatalog) {
    RegisterBoth();
    for (const wchar_t* name : kTransportKeys) {
        SCOPED_TRACE(WideToAnsi(name));
        // The key must exist and yet have no default value; the second check alone would also pass
        // if the key were missing.
        EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kSoapKey + L"\\" + name));
        EXPECT_FALSE(HasDefault(kSoapKey + L"\\" + name));  // no dump file
    }
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, kSoapKey + L"\\Settings",
                                    L"ResponseTimeout"));  // no time-out
    EXPECT_EQ(DefaultCatalog(), ReadRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey));
    // The compare is byte for byte, line end included, and "(none)" makes a missing file plain in
    // the failure message.
    EXPECT_EQ("<Catalog/>\r\n", ReadFileBytes(DefaultCatalog()).value_or("(none)"));

    // The catalog takes its first entry from that file.
    ComPtr<ISOAPCatalog> catalog;
    ASSERT_EQ(S_OK, catalog.CreateInstance(CLSID_SOAPCat));
    Bstr clsid(L"{8F5C33CB-7935-411D-8B70-B104DDD372AF}"),
        iid(L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}"), tlb(L"C:\\x.dll");
    Variant served = Variant::FromBool(false);
    // S_FALSE is a success code that means "not registered", so the exact value is compared.
    // Asking first shows that the entry found below comes from Add2.
    EXPECT_EQ(S_FALSE, catalog->IsRegisteredObject(clsid.Get()));
    EXPECT_EQ(S_OK, catalog->Add2(clsid.Get(), iid.Get(), tlb.Get(), *served.Get()));
    EXPECT_EQ(S_OK, catalog->IsRegisteredInterface(clsid.Get(), iid.Get(), *served.Get()));
}

TEST_F(MachineSetup, RegistrationKeepsWhatIsThereAndUnregistrationLeavesIt) {
    const std::wstring mine = dir_.File(L"mine.xml");
    // The root element differs from the default catalog's, so a file that was replaced or written
    // anew would show in the comparison.
    const std::string mineText = "<Mine><Object CLSID=\"{A}\"><TLB>a</TLB></Object></Mine>";
    WriteFileBytes(mine, mineText);
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey, mine);
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kSoapKey + L"\\HttpRequestFile", L"C:\\req.txt");
    SetRegistryDefault(HKEY_LOCAL_MACHINE, kSoapKey + L"\\HttpResponseFile", L"C:\\resp.txt");
    SetRegistryDword(HKEY_LOCAL_MACHINE, kSoapKey + L"\\Settings", L"ResponseTimeout", 1234);

    // Both rounds end in the same checks: the first registers over existing settings, the second
    // registers once more and then unregisters both in reverse order.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "registered" : "registered again, then unregistered");
        RegisterBoth();
        if (round == 1) {
            EXPECT_EQ(0u, UnregisterServer(BinPath(L"Callward.dll")));
            EXPECT_EQ(0u, UnregisterServer(BinPath(L"Tallbook.dll")));
        }
        EXPECT_EQ(mine, ReadRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey));
        EXPECT_EQ(mineText, ReadFileBytes(mine).value_or(""));
        // As the key already names a catalog, no second one may appear at the default place.
        EXPECT_FALSE(FileExists(DefaultCatalog()));
        EXPECT_EQ(L"C:\\req.txt",
                  ReadRegistryDefault(HKEY_LOCAL_MACHINE, kSoapKey + L"\\HttpRequestFile"));
        EXPECT_EQ(L"C:\\resp.txt",
                  ReadRegistryDefault(HKEY_LOCAL_MACHINE, kSoapKey + L"\\HttpResponseFile"));
        // Starts at 0 so that a read that fails cannot pass for the stored 1234.
        DWORD timeout = 0;
        RegKey settings;
        ASSERT_EQ(ERROR_SUCCESS,
                  settings.Open(HKEY_LOCAL_MACHINE, (kSoapKey + L"\\Settings").c_str()));
        EXPECT_EQ(ERROR_SUCCESS, settings.GetDword(L"ResponseTimeout", timeout));
        EXPECT_EQ(1234u, timeout);
    }
}

TEST_F(MachineSetup, AFileAtTheDefaultPlaceIsTakenAsItIs) {
    RegisterBoth();  // makes the folder
    // A catalog left by an earlier installation, and the key without its value.
    const std::string earlier = "<Catalog><Object CLSID=\"{B}\"><TLB>b</TLB></Object></Catalog>";
    WriteFileBytes(DefaultCatalog(), earlier);
    // The first registration wrote the default value, so the key is deleted and made again empty.
    // That leaves a key with no value beside a file that is already there.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kCatalogKey);
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_LOCAL_MACHINE, kCatalogKey.c_str()));
    key.Close();

    // This registration has to fill in the missing value while leaving the file's contents alone.
    RegisterBoth();
    EXPECT_EQ(DefaultCatalog(), ReadRegistryDefault(HKEY_LOCAL_MACHINE, kCatalogKey));
    EXPECT_EQ(earlier, ReadFileBytes(DefaultCatalog()).value_or(""));
}
