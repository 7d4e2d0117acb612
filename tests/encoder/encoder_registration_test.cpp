// Quillery.dll's self-registration, its type library and its version resource.
#include "encode_tlb.h"
#include "encoder_test_support.h"
#include "wine_test.h"
#include "com_owners.h"
#include "text_conversion.h"
#include "type_description.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Both paths are relative to HKEY_CLASSES_ROOT. The type library path stops above the version
// number, so finding it gone rules out each version below it too.
const std::wstring kClassKey = L"CLSID\\{3E0DFF2E-E2E1-11D3-87C0-90610CC1FFFF}";
const std::wstring kTypeLibKey = L"TypeLib\\{3E0DFF21-E2E1-11D3-87C0-90610CC1FFFF}";

// Works on its own copy, by length rather than by terminator. Windows paths ignore case, so two
// spellings of the DLL's path compare equal after this.
std::wstring Lower(std::wstring s) {
    CharLowerBuffW(&s[0], static_cast<DWORD>(s.size()));
    return s;
}

// The order carries the test: the keys are first seen present after registration, so their absence
// after unregistration means they were removed.
TEST(EncoderRegistration, WritesTheClassKeysAndRemovesThemAgain) {
    ComInit com;
    const std::wstring dll = BinPath(L"Quillery.dll");
    // The type library names ITypeLib; the system's registration of it must survive us.
    const std::wstring typeLibInterface = L"Interface\\{00020402-0000-0000-C000-000000000046}";
    // Read before registration, so that the comparison near the end covers both registering and
    // unregistering.
    const auto systemTypeLib =
        ReadRegistryDefault(HKEY_CLASSES_ROOT, typeLibInterface + L"\\ProxyStubClsid32");
    // Two missing values would also compare equal at the end, so the value has to exist now.
    ASSERT_TRUE(systemTypeLib.has_value());
    ASSERT_EQ(0u, RegisterServer(dll));

    struct Value {
        std::wstring key;
        const wchar_t* name;  // nullptr: the default value
        std::wstring value;
    } values[] = {
        {L"Quillery.Encode.1", nullptr, L"Quillery Class"},
        {L"Quillery.Encode.1\\CLSID", nullptr, L"{3E0DFF2E-E2E1-11D3-87C0-90610CC1FFFF}"},
        {L"Quillery.Encode", nullptr, L"Quillery Class"},
        {L"Quillery.Encode\\CLSID", nullptr, L"{3E0DFF2E-E2E1-11D3-87C0-90610CC1FFFF}"},
        {L"Quillery.Encode\\CurVer", nullptr, L"Quillery.Encode.1"},
        {kClassKey, nullptr, L"Quillery Class"},
        {kClassKey + L"\\ProgID", nullptr, L"Quillery.Encode.1"},
        {kClassKey + L"\\VersionIndependentProgID", nullptr, L"Quillery.Encode"},
        {kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
        {kClassKey + L"\\TypeLib", nullptr, L"{3E0DFF21-E2E1-11D3-87C0-90610CC1FFFF}"},
        {kTypeLibKey + L"\\1.0", nullptr, L"Quillery 1.0 Type Library"},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(WideToAnsi(v.key));
        auto got = v.name ? ReadRegistryString(HKEY_CLASSES_ROOT, v.key, v.name)
                          : ReadRegistryDefault(HKEY_CLASSES_ROOT, v.key);
        // Ends the test before an empty optional could be dereferenced below.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(WideToAnsi(v.value), WideToAnsi(*got));
    }
    // This path depends on where the build put the DLL, so it is checked apart from the table and
    // without regard to case.
    auto server = ReadRegistryDefault(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32");
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(Lower(dll), Lower(*server));

    // What the keys promise works: the ProgID leads to the class, the class is created.
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Quillery.Encode", &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_Quillery, clsid));
    {
        // The inner scope releases the object before CoFreeUnusedLibraries runs, since COM unloads
        // only a DLL that reports nothing in use.
        ComPtr<IEncodeTLB> enc;
        EXPECT_EQ(S_OK, enc.CreateInstance(CLSID_Quillery));
    }
    CoFreeUnusedLibraries();

    ASSERT_EQ(0u, UnregisterServer(dll));
    // A registry subkey cannot outlive its parent, so a missing class key also accounts for
    // ProgID, InprocServer32 and the others below it.
    for (const std::wstring& key : {std::wstring(L"Quillery.Encode.1"),
                                    std::wstring(L"Quillery.Encode"), kClassKey, kTypeLibKey}) {
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << WideToAnsi(key);
    }
    // Catches an unregistration that deletes one level too high and takes the other classes with
    // it.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    EXPECT_FALSE(
        RegistryKeyExists(HKEY_CLASSES_ROOT, L"Interface\\{3E0DFF2D-E2E1-11D3-87C0-90610CC1FFFF}"));
    // Compares two optionals, so a deleted value fails just as a changed one does.
    EXPECT_EQ(systemTypeLib,
              ReadRegistryDefault(HKEY_CLASSES_ROOT, typeLibInterface + L"\\ProxyStubClsid32"));
    ComPtr<IEncodeTLB> gone;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, gone.CreateInstance(CLSID_Quillery));
}

TEST(EncoderRegistration, CarriesItsTypeLibrary) {
    ComInit com;
    ComPtr<ITypeLib> tl;
    // REGKIND_NONE loads the library out of the DLL without registering it, so this test does not
    // depend on the one above.
    ASSERT_EQ(S_OK, LoadTypeLibEx(BinPath(L"Quillery.dll").c_str(), REGKIND_NONE, tl.Put()));
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(S_OK, tl->GetLibAttr(&attr));
    EXPECT_TRUE(IsEqualGUID(LIBID_QUILLERYLib, attr->guid));
    EXPECT_EQ(1, attr->wMajorVerNum);
    EXPECT_EQ(0, attr->wMinorVerNum);
    // The attribute block belongs to the library and must go back through it; attr is not to be
    // read after this.
    tl->ReleaseTLibAttr(attr);
    Bstr name, doc;
    // Index -1 asks for the documentation of the library itself instead of one of its types.
    ASSERT_EQ(S_OK, tl->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, nullptr));
    EXPECT_EQ(L"QUILLERYLib", name.Str());
    EXPECT_EQ(L"Quillery 1.0 Type Library", doc.Str());

    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(CLSID_Quillery, coclass.Put()));
    ASSERT_EQ(S_OK,
              coclass->GetDocumentation(MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr));
    EXPECT_EQ(L"Quillery", name.Str());
    EXPECT_EQ(L"Quillery Class", doc.Str());

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, tl->GetTypeInfoOfGuid(IID_IEncodeTLB, info.Put()));
    TypeAttr ta;
    ASSERT_EQ(S_OK, ta.Fetch(info.Get()));
    EXPECT_EQ(TKIND_INTERFACE, ta->typekind);
    EXPECT_EQ(0, ta->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
    // Counts only the methods the interface declares itself; the three inherited from IUnknown are
    // not included.
    EXPECT_EQ(3, ta->cFuncs);
    ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, nullptr, doc.Put(), nullptr, nullptr));
    EXPECT_EQ(L"IEncodeTLB Interface", doc.Str());

    HREFTYPE ref = 0;
    // For an interface, implemented type 0 is its base. The call yields a handle, which
    // GetRefTypeInfo then resolves to a type description.
    ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(0, &ref));
    ComPtr<ITypeInfo> base;
    ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, base.Put()));
    ASSERT_EQ(S_OK, base->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr));
    EXPECT_EQ(L"IUnknown", name.Str());

    const USHORT in = PARAMFLAG_FIN, out = PARAMFLAG_FOUT;
    // The first entry of names is the method and the rest are its parameters, the order GetNames
    // returns. Flags has one entry per parameter, so it is one shorter: EncodeMethod has 7 names
    // and 6 flags.
    struct Method {
        const wchar_t* help;
        std::vector<std::wstring> names;
        std::vector<USHORT> flags;
    } methods[] = {
        {L"Encodes a method based upon it's vtable offset",
         {L"EncodeMethod", L"lpItlb", L"bstrCLSID", L"bstrIID", L"iMethod", L"piStackSize",
          L"pRemStream"},
         {in, in, in, in, out, out}},
        {L"Encodes a method based upon it's name",
         {L"EncodeMethod2", L"lpItlb", L"bstrCLSID", L"bstrIID", L"bstrMethodName", L"piMethodNum",
          L"piStackSize", L"pRemStream"},
         {in, in, in, in, out, out, out}},
        {L"Determines if an interface is encodable (S_FALSE if not)",
         {L"IsEncodableInterface", L"lpItlb", L"bstrCLSID", L"bstrIID"},
         {in, in, in}},
    };
    for (UINT i = 0; i < 3; ++i) {
        const Method& m = methods[i];
        SCOPED_TRACE(WideToAnsi(m.names[0]));
        FuncDesc fd;
        ASSERT_EQ(S_OK, fd.Fetch(info.Get(), i));
        EXPECT_EQ(static_cast<SHORT>(m.flags.size()), fd->cParams);
        EXPECT_EQ(VT_HRESULT, fd->elemdescFunc.tdesc.vt);
        // Three IUnknown slots come first and a slot is 4 bytes wide, so the offsets are 12, 16
        // and 20. This holds for a 32-bit library only.
        EXPECT_EQ(static_cast<SHORT>((3 + i) * 4), fd->oVft);
        // A wrong parameter count does not end the test above, so the loop stops at the shorter of
        // the two lists. Flags other than in and out are masked off.
        for (SHORT p = 0; p < fd->cParams && p < static_cast<SHORT>(m.flags.size()); ++p)
            EXPECT_EQ(m.flags[p], fd->lprgelemdescParam[p].paramdesc.wParamFlags &
                                      (PARAMFLAG_FIN | PARAMFLAG_FOUT))
                << p;
        // Ten entries leave room for the longest list expected here, the eight names of
        // EncodeMethod2.
        BSTR names[10] = {};
        UINT count = 0;
        EXPECT_EQ(S_OK, info->GetNames(fd->memid, names, 10, &count));
        // Must be fatal: the loop below indexes the expected names by this count.
        ASSERT_EQ(m.names.size(), count);
        for (UINT n = 0; n < count; ++n) {
            EXPECT_EQ(m.names[n], names[n]);
            // The caller owns each returned string. The comparison before it is not fatal, so a
            // mismatch still lets the rest be freed.
            SysFreeString(names[n]);
        }
        ASSERT_EQ(S_OK, info->GetDocumentation(fd->memid, nullptr, doc.Put(), nullptr, nullptr));
        EXPECT_EQ(m.help, doc.Str());
    }
}

// Looks only in the 040904B0 string table; a name not found there gives "(none)", which then shows
// up in the failed comparison. The pointer found lies inside the block, and returning a
// std::wstring copies the text out of it.
std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
    void* p = nullptr;
    UINT len = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &p, &len) || !p) return L"(none)";
    return static_cast<const wchar_t*>(p);
}

TEST(EncoderRegistration, DescribesItselfInItsVersionResource) {
    const std::wstring dll = BinPath(L"Quillery.dll");
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &handle);
    // Zero means that no version data was found, and there would be nothing to load into the
    // buffer.
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, block.data()));
    EXPECT_EQ(L"Quillery Module", VersionString(block, L"FileDescription"));
    EXPECT_EQ(L"Quillery", VersionString(block, L"InternalName"));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The root path "\\" yields the fixed binary part. The pointer lies inside block, so it needs
    // no release and is valid only as long as block is.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    // MAKELONG takes the low word first, so (0, 1) is 0x00010000, or 1.0. With (1, 0) for the
    // lower half, the full version is 1.0.0.1.
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(1, 0), fixed->dwFileVersionLS);
}

}  // namespace
