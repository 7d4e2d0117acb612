// Self-registration keys, the type library and the module's resources. Runs in a prefix of
// its own, since it unregisters the class.
#include "com_owners.h"
#include "text_conversion.h"
#include "type_description.h"
#include "soap_catalog.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Relative to HKEY_CLASSES_ROOT, so every read below passes that root. The same GUID text stands
// in the table below as the value of both CLSID keys, and CLSID_SOAPCat must agree with it too.
const std::wstring kClassKey = L"CLSID\\{CD12406E-E92A-11D3-87C0-20610CC1FFFF}";

std::wstring Dll() { return BinPath(L"Tallbook.dll"); }

std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT len = 0;
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &len) || !value) return L"<none>";
    return static_cast<const wchar_t*>(value);
}

}  // namespace

TEST(CatalogRegistration, WritesTheClassKeysAndTheTypeLibrary) {
    // Asserted, since every check after it reads what this registration wrote.
    ASSERT_EQ(0u, RegisterServer(Dll()));
    struct Case {
        std::wstring key;
        const wchar_t* value;
    } cases[] = {
        {L"Tallbook.SOAPCat.1", L"SOAPCat Class"},
        {L"Tallbook.SOAPCat.1\\CLSID", L"{CD12406E-E92A-11D3-87C0-20610CC1FFFF}"},
        {L"Tallbook.SOAPCat", L"SOAPCat Class"},
        {L"Tallbook.SOAPCat\\CLSID", L"{CD12406E-E92A-11D3-87C0-20610CC1FFFF}"},
        {L"Tallbook.SOAPCat\\CurVer", L"Tallbook.SOAPCat.1"},
        {kClassKey, L"SOAPCat Class"},
        {kClassKey + L"\\ProgID", L"Tallbook.SOAPCat.1"},
        {kClassKey + L"\\VersionIndependentProgID", L"Tallbook.SOAPCat"},
        {kClassKey + L"\\TypeLib", L"{CD124061-E92A-11D3-87C0-20610CC1FFFF}"},
    };
    // The reader's result can be empty, so a missing key fails the comparison and is named by the
    // streamed key, and the loop goes on to the remaining ones.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, ReadRegistryDefault(HKEY_CLASSES_ROOT, c.key)) << WideToAnsi(c.key);
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Programmable"));
    auto server = ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32");
    ASSERT_TRUE(server);
    // Case is ignored because Windows paths may differ in case and still name the same file.
    EXPECT_EQ(0, lstrcmpiW(Dll().c_str(), server->c_str())) << WideToAnsi(*server);
    EXPECT_EQ(L"Both", ReadRegistryString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32",
                                          L"ThreadingModel"));

    // Declared ahead of the interface pointers so that it is destroyed after they have released
    // their objects.
    ComInit com;
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Tallbook.SOAPCat", &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_SOAPCat, clsid));
    ComPtr<ITypeLib> lib;
    ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_TALLBOOKLib, 1, 0, 0, lib.Put()));
    Bstr name, doc;
    // Index -1 asks for the name and description of the library itself, not of one of its types.
    ASSERT_EQ(S_OK, lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr));
    EXPECT_EQ(L"TALLBOOKLib", name.Str());
    EXPECT_EQ(L"Tallbook 1.0 Type Library", doc.Str());
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(__uuidof(ISOAPCatalog), info.Put()));
    TypeAttr attr;
    ASSERT_EQ(S_OK, attr.Fetch(info.Get()));
    // For a dual interface the lookup by GUID gives the dispatch half, and this flag marks that a
    // vtable half exists to be fetched below.
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // Emptied before the same holder is filled again from the vtable half's type info.
    attr.Reset();
    // The vtable half of the dual interface.
    HREFTYPE vtableRef = 0;
    // Index -1 is the type library convention for reaching the other half of a dual interface;
    // ordinary implemented types count from 0.
    ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef));
    ComPtr<ITypeInfo> vtable;
    ASSERT_EQ(S_OK, info->GetRefTypeInfo(vtableRef, vtable.Put()));
    ASSERT_EQ(S_OK, attr.Fetch(vtable.Get()));
    EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
    // The size is in bytes and a slot here takes four, so 17 slots are 68 bytes. The inherited
    // seven are three from IUnknown and four from IDispatch; adding an operation to the interface
    // changes this number.
    EXPECT_EQ(17, attr->cbSizeVft / 4);  // seven inherited slots and the ten operations
}

// Registers first so that there is something to remove whatever ran before, and registers again at
// the end so that the class is not left missing.
TEST(CatalogRegistration, UnregisteringRemovesItsKeysOnly) {
    ASSERT_EQ(0u, RegisterServer(Dll()));
    ASSERT_EQ(0u, UnregisterServer(Dll()));
    for (const std::wstring& key :
         {kClassKey, std::wstring(L"Tallbook.SOAPCat"), std::wstring(L"Tallbook.SOAPCat.1")})
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << WideToAnsi(key);
    // The parent key is shared with every other class, so removal must stop at the class's own
    // subkey.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    {
        // The inner scope releases COM before the module is registered again.
        ComInit com;
        ComPtr<ITypeLib> lib;
        EXPECT_TRUE(FAILED(LoadRegTypeLib(LIBID_TALLBOOKLib, 1, 0, 0, lib.Put())));
    }
    EXPECT_EQ(0u, RegisterServer(Dll()));
}

TEST(CatalogRegistration, CarriesItsVersionAndXmlNames) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(Dll().c_str(), &ignored);
    // Zero is how the size query reports failure, and the buffer below is sized from it.
    ASSERT_NE(0u, size);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(Dll().c_str(), 0, size, info.data()));
    EXPECT_EQ(L"Tallbook Module", VersionString(info, L"FileDescription"));
    EXPECT_EQ(L"Tallbook", VersionString(info, L"InternalName"));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root block "\\" holds the fixed, language-neutral version data; fixed points into info
    // and is valid only as long as that buffer.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // MAKELONG takes the low word first, so the major number is the second argument.
    EXPECT_EQ(MAKELONG(1, 1), fixed->dwFileVersionMS);  // 1.1
    EXPECT_EQ(MAKELONG(1, 0), fixed->dwFileVersionLS);  // .0.1

    // Mapped as data, the module's entry point does not run, yet its string resources can be read.
    HMODULE module = LoadLibraryExW(Dll().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    // The order follows the resource ids: 101 is names[0], "TLB", and 107 is names[6],
    // "isOutgoing". A new string needs both a name here and a higher loop bound.
    const wchar_t* names[] = {L"TLB", L"EndpointURL", L"Namespace", L"Interface",
                              L"IID", L"CLSID",       L"isOutgoing"};
    for (UINT id = 101; id <= 107; ++id) {
        // Zeroed so that an id without a string compares as empty text.
        wchar_t buf[64] = {};
        LoadStringW(module, id, buf, 64);
        EXPECT_STREQ(names[id - 101], buf) << id;
    }
    FreeLibrary(module);
}
