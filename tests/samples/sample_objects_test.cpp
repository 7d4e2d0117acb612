// The sample objects as their local clients see them: the calls, the dispatch view, the
// registration, and the type library that remote callers are described from.
#include "sample_objects.h"
#include "wine_test.h"
#include "com_owners.h"
#include "text_conversion.h"
#include "type_description.h"

#include <gtest/gtest.h>

#include <set>

using namespace quenby;
using namespace quenby::test;

namespace {

// Tests the sample COM server from the outside: through its client program, through direct calls
// on its interfaces, through IDispatch, through the registry and through its type library. The DLL
// is registered once before the first test, which CreateInstance, the ProgID lookups and the
// client rely on. COM is initialised for each test by a fixture member, so it outlives the
// interface pointers that a test body holds as locals. The last test loads the DLL by hand and
// calls its exports without going through COM.
class SampleObjects : public ::testing::Test {
  protected:
    // The tests use the freshly built DLL, as registering it writes this path into the registry.
    static void SetUpTestSuite() { ASSERT_EQ(0u, RegisterServer(BinPath(L"SampleObjects.dll"))); }
    // The classes are registered as "Both", so in this multithreaded apartment the tests get
    // direct pointers, not proxies.
    ComInit com_{COINIT_MULTITHREADED};
};

TEST_F(SampleObjects, ClientPrintsTheExpectedResults) {
    std::string out;
    ASSERT_EQ(0u, RunProgram(L"\"" + BinPath(L"SampleClient.exe") + L"\"", &out));
    // If the file cannot be read, "?" takes its place and the comparison fails instead of passing
    // on two empty texts.
    std::string expected =
        ReadFileBytes(SourcePath(L"tests\\samples\\expected_client_output.txt")).value_or("?");
    // The console may end lines with CR LF.
    std::string got;
    for (char c : out)
        if (c != '\r') got += c;
    EXPECT_EQ(expected, got);
}

TEST_F(SampleObjects, CalculatorNumbersByValueAndByReference) {
    ComPtr<ICalculator> calc;
    ASSERT_EQ(S_OK, calc.CreateInstance(CLSID_Calculator));
    LONG l = 0, l2 = 0;
    SHORT s = 0, s2 = 0;
    INT i = 0;
    FLOAT f = 0;
    // The sum wraps to LONG_MIN and the call still succeeds.
    EXPECT_EQ(S_OK, calc->Add(LONG_MAX, 1, &l));
    EXPECT_EQ(LONG_MIN, l);
    EXPECT_EQ(S_OK, calc->AddShort(-5, 3, &s));
    EXPECT_EQ(-2, s);
    EXPECT_EQ(S_OK, calc->AddInt(-40, -2, &i));
    EXPECT_EQ(-42, i);
    EXPECT_EQ(S_OK, calc->Multiply(0.5f, 0.25f, &f));
    EXPECT_FLOAT_EQ(0.125f, f);
    // Gives quotient and remainder, rounding toward zero: -17 = 5 * -3 - 2, so the remainder takes
    // the sign of the dividend.
    EXPECT_EQ(S_OK, calc->Divide(-17, 5, &l, &l2));
    EXPECT_EQ(-3, l);
    EXPECT_EQ(-2, l2);
    // The quotient would be 2147483648, one more than a LONG holds, and the processor's divide
    // instruction would trap on it; the method has to answer with an error before dividing.
    EXPECT_EQ(DISP_E_OVERFLOW, calc->Divide(LONG_MIN, -1, &l, &l2));
    l2 = LONG_MIN;
    EXPECT_EQ(S_OK, calc->Negate(&l2, &l));
    EXPECT_EQ(LONG_MIN, l);  // wraps rather than trapping
    l = -1;
    EXPECT_EQ(S_OK, calc->Increment(&l));
    EXPECT_EQ(0, l);
    s = -7;
    s2 = 9;
    EXPECT_EQ(S_OK, calc->Swap(&s, &s2));
    EXPECT_EQ(9, s);
    EXPECT_EQ(-7, s2);
    f = -2.0f;
    EXPECT_EQ(S_OK, calc->Scale(&f, 0.5f));
    EXPECT_FLOAT_EQ(-1.0f, f);
    // The value stands between the two out parameters. -1 is 0xFFFFFFFF, and each 16-bit half must
    // arrive as 65535, not sign-extended to -1.
    EXPECT_EQ(S_OK, calc->Split(&l, -1, &l2));
    EXPECT_EQ(0xFFFF, l);
    EXPECT_EQ(0xFFFF, l2);
    // Here the out parameter comes before the input, so a caller that takes the last parameter for
    // the result would fail.
    EXPECT_EQ(S_OK, calc->Twice(&i, -21));
    EXPECT_EQ(-42, i);
    EXPECT_EQ(E_POINTER, calc->Add(1, 2, nullptr));
    // One null pointer among several out parameters is enough for E_POINTER.
    EXPECT_EQ(E_POINTER, calc->Divide(1, 2, &l, nullptr));
}

TEST_F(SampleObjects, CalculatorReturnsWhatItIsToldAndSleeps) {
    ComPtr<ICalculator> calc;
    ASSERT_EQ(S_OK, calc.CreateInstance(CLSID_Calculator));
    // Fail hands back the HRESULT it is given, success codes included: S_FALSE must not turn into
    // S_OK, and a code of the interface's own, 0x80040201, must come through unchanged.
    for (HRESULT hr : {S_OK, S_FALSE, E_FAIL, E_OUTOFMEMORY, static_cast<HRESULT>(0x80040201)})
        EXPECT_EQ(hr, calc->Fail(hr));
    EXPECT_EQ(S_OK, calc->Sleep(0));
    EXPECT_EQ(E_INVALIDARG, calc->Sleep(-1));
    // The longest sleep is at most 60000, so this is just past the range.
    EXPECT_EQ(E_INVALIDARG, calc->Sleep(60001));
}

TEST_F(SampleObjects, CalculatorStrings) {
    ComPtr<ICalculator> calc;
    ASSERT_EQ(S_OK, calc.CreateInstance(CLSID_Calculator));
    struct Case {
        std::wstring a, b;
    };
    // The pairs hold what is easily lost on the way: empty text, markup with a CDATA end, letters
    // outside ASCII, and a NUL inside the text. The last is given its length of 10, since a
    // constructor without it would stop after "nul".
    const Case cases[] = {
        {L"", L""},
        {L"<x a=\"1\">&lt;</x>", L"]]>"},
        {L"\u00e9t\u00e9", L" \u00fcber"},
        {std::wstring(L"nul\0inside", 10), L"!"},
    };
    for (const Case& k : cases) {
        Bstr out;
        ASSERT_EQ(S_OK, calc->Echo(Bstr(k.a).Get(), out.Put()));
        EXPECT_EQ(k.a, out.Str());
        ASSERT_EQ(S_OK, calc->Concat(Bstr(k.a).Get(), Bstr(k.b).Get(), out.Put()));
        EXPECT_EQ(k.a + k.b, out.Str());
        // Append may free the string and put another in its place, so the wrapper gives up
        // ownership first, and Own takes over whatever pointer comes back. Keeping the old wrapper
        // would risk freeing the string twice.
        BSTR inout = Bstr(k.a).Detach();
        ASSERT_EQ(S_OK, calc->Append(&inout, Bstr(k.b).Get()));
        Bstr appended = Bstr::Own(inout);
        EXPECT_EQ(k.a + k.b, appended.Str());
        LONG len = -1;
        // Length takes the address of a BSTR. The copy of the pointer only lends the string;
        // appended still owns it.
        BSTR p = appended.Get();
        ASSERT_EQ(S_OK, calc->Length(&p, &len));
        // The length counts UTF-16 units, an inner NUL among them: 10 + 1 = 11 for the last pair.
        EXPECT_EQ(static_cast<LONG>(k.a.size() + k.b.size()), len);
    }
    Bstr out;
    ASSERT_EQ(S_OK, calc->Echo(nullptr, out.Put()));  // a null BSTR is the empty text
    EXPECT_EQ(L"", out.Str());
    ASSERT_EQ(S_OK, calc->Describe(-3, 70000, -1.5f, out.Put()));
    EXPECT_EQ(L"short -3, int 70000, float -1.5", out.Str());
}

TEST_F(SampleObjects, InterfacesOfEachClass) {
    ComPtr<IUnknown> calc;
    ASSERT_EQ(S_OK, calc.CreateInstance(CLSID_Calculator));
    ComPtr<IStatistics> stats;
    ASSERT_EQ(S_OK, calc.As(stats));
    FLOAT mean = 0;
    // The sum, 4294967294, does not fit a LONG; the mean comes out right only if it is formed in a
    // wider type.
    EXPECT_EQ(S_OK, stats->Average(LONG_MAX, LONG_MAX, &mean));
    EXPECT_FLOAT_EQ(static_cast<float>(LONG_MAX), mean);
    SHORT big = 0;
    EXPECT_EQ(S_OK, stats->Maximum(-1, -9, &big));
    EXPECT_EQ(-1, big);
    Bstr name;
    EXPECT_EQ(S_OK, stats->Name(name.Put()));
    EXPECT_EQ(L"Quenby sample calculator", name.Str());
    ComPtr<ICalculator> back;
    // COM requires that an interface reached from another leads back to it.
    EXPECT_EQ(S_OK, stats.As(back));
    ComPtr<IGreeter> wrong;
    EXPECT_EQ(E_NOINTERFACE, calc.As(wrong));
    ComPtr<IDispatch> noDispatch;
    // The calculator offers its custom interfaces only, so script clients that need IDispatch
    // cannot use it.
    EXPECT_EQ(E_NOINTERFACE, calc.As(noDispatch));

    ComPtr<IGreeter> greeter;
    ASSERT_EQ(S_OK, greeter.CreateInstance(CLSID_Greeter));
    EXPECT_EQ(S_OK, greeter->Greet(Bstr(L"Ada").Get(), name.Put()));
    EXPECT_EQ(L"Hello, Ada!", name.Str());
    EXPECT_EQ(S_OK, greeter->Repeat(Bstr(L"ab").Get(), 3, name.Put()));
    EXPECT_EQ(L"ababab", name.Str());
    EXPECT_EQ(E_INVALIDARG, greeter->Repeat(Bstr(L"ab").Get(), -1, name.Put()));
    LONG sq = 0;
    EXPECT_EQ(S_OK, greeter->Square(-12, &sq));
    EXPECT_EQ(144, sq);
    ComPtr<ICalculator> notCalc;
    EXPECT_EQ(E_NOINTERFACE, greeter.As(notCalc));
}

TEST_F(SampleObjects, GreeterAnswersThroughIDispatchByName) {
    ComPtr<IDispatch> disp;
    ASSERT_EQ(S_OK, disp.CreateInstance(CLSID_Greeter));
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"repeat")};  // names match without case
    DISPID id = 0;
    ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    // Repeat(text, count, [out] repeated): arguments go last first.
    Bstr out;
    // So args[0] is the result, args[1] the count and args[2] the text.
    VARIANT args[3];
    args[0].vt = VT_BYREF | VT_BSTR;
    // By reference: Invoke stores the new string straight into out, which then owns it.
    args[0].pbstrVal = out.Put();
    args[1].vt = VT_I2;
    args[1].iVal = 3;
    Bstr text(L"xy");
    args[2].vt = VT_BSTR;
    // The variant only borrows the string that text frees at the end; clearing the variants as
    // well would free it twice.
    args[2].bstrVal = text.Get();
    DISPPARAMS params{args, nullptr, 3, 0};
    ASSERT_EQ(S_OK, disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(L"xyxyxy", out.Str());

    names[0] = const_cast<LPOLESTR>(L"Square");
    ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    LONG squared = 0;
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &squared;
    args[1].vt = VT_I4;
    args[1].lVal = 11;
    // params still points at the same array; a count of 2 keeps the old text in args[2] out of the
    // call.
    params.cArgs = 2;
    ASSERT_EQ(S_OK, disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(121, squared);

    names[0] = const_cast<LPOLESTR>(L"NoSuchMethod");
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
}

TEST_F(SampleObjects, RegistrationNamesBothClasses) {
    struct Case {
        const wchar_t* progId;
        REFCLSID clsid;
    };
    // Each class is found by a ProgID without a version and by one with it, and both lead to the
    // same CLSID.
    const Case cases[] = {{L"Quenby.Calculator", CLSID_Calculator},
                          {L"Quenby.Calculator.1", CLSID_Calculator},
                          {L"Quenby.Greeter", CLSID_Greeter},
                          {L"Quenby.Greeter.1", CLSID_Greeter}};
    for (const Case& k : cases) {
        CLSID found{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(k.progId, &found)) << WideToAnsi(k.progId);
        EXPECT_TRUE(IsEqualCLSID(k.clsid, found)) << WideToAnsi(k.progId);
        wchar_t clsidText[40];
        // A GUID in braces takes 38 characters and the terminator, so 40 is enough.
        StringFromGUID2(k.clsid, clsidText, 40);
        std::wstring key = std::wstring(L"CLSID\\") + clsidText + L"\\InprocServer32";
        EXPECT_EQ(L"Both", ReadRegistryString(HKEY_CLASSES_ROOT, key, L"ThreadingModel"));
        auto server = ReadRegistryDefault(HKEY_CLASSES_ROOT, key);
        ASSERT_TRUE(server.has_value());
        // Only the file name is looked for, as the folder depends on where the build lies.
        EXPECT_NE(std::wstring::npos, server->find(L"SampleObjects.dll"));
    }
    ComPtr<ITypeLib> lib;
    EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_QuenbySamples, 1, 0, 0, lib.Put()));
}

// A class names its type library and version, as browsers of registered classes look for.
TEST_F(SampleObjects, EachClassNamesItsTypeLibrary) {
    wchar_t libid[40];
    StringFromGUID2(LIBID_QuenbySamples, libid, 40);
    for (REFCLSID clsid : {CLSID_Calculator, CLSID_Greeter}) {
        wchar_t clsidText[40];
        StringFromGUID2(clsid, clsidText, 40);
        const std::wstring key = std::wstring(L"CLSID\\") + clsidText;
        SCOPED_TRACE(WideToAnsi(key));
        EXPECT_EQ(std::wstring(libid), ReadRegistryDefault(HKEY_CLASSES_ROOT, key + L"\\TypeLib"));
        EXPECT_EQ(L"1.0", ReadRegistryDefault(HKEY_CLASSES_ROOT, key + L"\\Version"));
        EXPECT_TRUE(
            RegistryKeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + libid + L"\\1.0"));
    }
}

// Every method must be callable remotely: parameters of the served kinds only, by value or
// through one pointer, out parameters through a pointer, slots below 32.
TEST_F(SampleObjects, TypeLibraryDescribesOnlyRemotelyCallableMethods) {
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE reads the library from the DLL itself without registering it, so the test does
    // not depend on what the registry holds.
    ASSERT_EQ(S_OK, LoadTypeLibEx(BinPath(L"SampleObjects.dll").c_str(), REGKIND_NONE, lib.Put()));
    const std::set<VARTYPE> served = {VT_I2, VT_INT, VT_I4, VT_R4, VT_BSTR};
    struct Case {
        REFIID iid;
        TYPEKIND kind;
        int firstSlot;
        UINT methods;
    };
    // A custom interface starts after the 3 slots of IUnknown, a dispatch one after 3 + 4 for
    // IDispatch as well. The dispatch view also lists those 7 inherited methods, so 10 for
    // IGreeter means 3 of its own.
    const Case cases[] = {{IID_ICalculator, TKIND_INTERFACE, 3, 18},
                          {IID_IStatistics, TKIND_INTERFACE, 3, 3},
                          {IID_IGreeter, TKIND_DISPATCH, 7, 10}};
    std::set<VARTYPE> seen;
    for (const Case& k : cases) {
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(k.iid, info.Put()));
        TypeAttr attr;
        ASSERT_EQ(S_OK, attr.Fetch(info.Get()));
        EXPECT_EQ(k.kind, attr->typekind);
        EXPECT_EQ(k.methods, attr->cFuncs);
        // Copied because Reset gives the attributes back, after which attr must not be read.
        UINT funcs = attr->cFuncs;
        attr.Reset();
        // Skips the inherited methods of the dispatch view, whose parameters are not of the served
        // kinds.
        for (UINT f = k.kind == TKIND_DISPATCH ? 7 : 0; f < funcs; ++f) {
            FuncDesc fd;
            ASSERT_EQ(S_OK, fd.Fetch(info.Get(), f));
            // oVft is a byte offset and a pointer here has 4 bytes. The last method of
            // ICalculator, number 17, lies at offset 80, which is slot 20.
            EXPECT_LT(fd->oVft / 4, 32);
            if (k.kind == TKIND_INTERFACE) {
                EXPECT_EQ(k.firstSlot + static_cast<int>(f), fd->oVft / 4);
            }
            // A dispatch view shows the HRESULT as no result; no retval moves a parameter
            // into the result, so the view matches the vtable.
            EXPECT_EQ(k.kind == TKIND_DISPATCH ? VT_VOID : VT_HRESULT, fd->elemdescFunc.tdesc.vt)
                << "function " << f;
            for (SHORT p = 0; p < fd->cParams; ++p) {
                const ELEMDESC& e = fd->lprgelemdescParam[p];
                const TYPEDESC* t = &e.tdesc;
                // One pointer is taken off. With two, the type below is VT_PTR again, which is not
                // in served, and the check fails.
                bool byRef = t->vt == VT_PTR;
                if (byRef) t = t->lptdesc;
                EXPECT_TRUE(served.count(t->vt)) << "function " << f << " parameter " << p;
                seen.insert(t->vt);
                if (e.paramdesc.wParamFlags & PARAMFLAG_FOUT) {
                    EXPECT_TRUE(byRef);
                }
            }
        }
    }
    EXPECT_EQ(served, seen);  // every served kind is exercised
}

TEST_F(SampleObjects, ModuleUnloadsOnceObjectsAreGone) {
    // This reference keeps the DLL mapped while its exports are called by address.
    HMODULE m = LoadLibraryW(BinPath(L"SampleObjects.dll").c_str());
    ASSERT_TRUE(m);
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadFn = HRESULT(WINAPI*)();
    auto getClass = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnloadFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    ASSERT_TRUE(getClass && canUnload);
    {
        // The inner block makes the pointers release the factory before FreeLibrary, as a release
        // after it could run code that is no longer mapped.
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClass(CLSID_Greeter, IID_IClassFactory, factory.PutVoid()));
        ComPtr<IGreeter> g;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IGreeter, g.PutVoid()));
        EXPECT_EQ(S_FALSE, canUnload());
        g.Reset();
        // The factory is still held here, yet the module may unload: a factory pointer alone does
        // not keep it loaded, which is what LockServer is for.
        EXPECT_EQ(S_OK, canUnload());
        factory->LockServer(TRUE);
        EXPECT_EQ(S_FALSE, canUnload());
        factory->LockServer(FALSE);
        EXPECT_EQ(S_OK, canUnload());
        ComPtr<IClassFactory> none;
        // An interface ID stands in for the CLSID, a valid GUID that names no class of this
        // module.
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  getClass(IID_ICalculator, IID_IClassFactory, none.PutVoid()));
    }
    FreeLibrary(m);
}

}  // namespace
