// The module itself, loaded by hand: class objects and their table, the lock count,
// self-registration, and the lines it writes on load and unload.
#include "debug_output.h"
#include "scripted_server.h"
#include "surrogate_fixture.h"
#include "com_owners.h"

using namespace quenby;
using namespace quenby::test;

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(WINAPI*)();

// Only the first field varies, so Numbered(1) begins 2B7F0C01 and Numbered(9) begins 2B7F0C09,
// which gives distinct class ids for filling the table.
GUID Numbered(unsigned n) {
    return {0x2B7F0C00 + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
}

// Owns one LoadLibrary reference to the DLL, apart from any that COM holds. Interface pointers
// obtained through it must be released before it goes, because their code goes with it.
class Module {
  public:
    Module() : h_(LoadLibraryW(BinPath(L"Callward.dll").c_str())) {}
    ~Module() { Unload(); }
    void Unload() {
        // The handle is cleared as it is freed, so an explicit Unload followed by the destructor
        // gives back the reference only once.
        if (h_) FreeLibrary(std::exchange(h_, nullptr));
    }
    bool Loaded() const { return h_ != nullptr; }
    HRESULT GetClassObject(REFCLSID c, REFIID i, void** p) const {
        // The step through void* keeps compilers from warning about a cast between unlike function
        // types. The module must be loaded for this call.
        return reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(h_, "DllGetClassObject")))(c, i, p);
    }
    HRESULT Call(const char* name) const {
        return reinterpret_cast<PlainFn>(reinterpret_cast<void*>(GetProcAddress(h_, name)))();
    }

  private:
    HMODULE h_;
};

class SurrogateModule : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        // Nine catalogued classes are one more than the table has slots, so a refusal of the later
        // ones comes from the table and not from the catalog.
        for (unsigned i = 1; i <= 9; ++i)
            Catalogue(Numbered(i), IID_ICalculator, LocalAddress(TestPort(0)) + L"/Calc");
    }
};

TEST_F(SurrogateModule, KeptConnectionsCloseWhenItUnloads) {
    Catalogue(CLSID_Calculator, IID_ICalculator, LocalAddress(TestPort(0)) + L"/Calc");
    ScriptedServer server(TestPort(0), [](const ReceivedRequest&) {
        return ScriptedAnswer{
            LengthResponse(200, SoapResponse("Add", "<return>0</return><sum>3</sum>"))};
    });
    {
        // Declared first in the block so that it is destroyed last, after every interface pointer
        // taken from it.
        Module m;
        ComPtr<IClassFactory> f;
        ASSERT_EQ(S_OK, m.GetClassObject(CLSID_Callward, IID_IClassFactory, f.PutVoid()));
        ComPtr<ISoapControl> control;
        ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_ISoapControl, control.PutVoid()));
        f.Reset();
        GUID c = CLSID_Calculator, i = IID_ICalculator;
        ComPtr<ICalculator> calc;
        ASSERT_EQ(S_OK, control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(calc.Put())));
        control.Reset();
        LONG sum = 0;
        ASSERT_EQ(S_OK, calc->Add(1, 2, &sum));
        calc.Reset();
        // Gives a close time to reach the server, so that the zero below means the connection
        // outlived the last object and not merely that the news was late.
        Sleep(100);
        EXPECT_EQ(0, server.ClosedByClient());
    }
    // A null handle shows that no other reference kept the DLL loaded, so the close awaited below
    // belongs to a real unload.
    EXPECT_EQ(nullptr, GetModuleHandleW(L"Callward.dll"));
    // Waits up to 250 times 20 ms, five seconds in all, and stops as soon as the close is seen.
    for (int i = 0; i < 250 && server.ClosedByClient() == 0; ++i) Sleep(20);
    EXPECT_EQ(1, server.ClosedByClient());
}

TEST_F(SurrogateModule, LoadAndUnloadLines) {
    // Capturing must begin before the module is loaded, or the first line would be missed.
    DebugOutputCapture capture;
    {
        Module m;
        ASSERT_TRUE(m.Loaded());
        EXPECT_EQ(S_OK, m.Call("DllCanUnloadNow"));
    }
    EXPECT_TRUE(capture.Contains("Callward.dll just loaded\n"));
    EXPECT_TRUE(capture.Contains("Callward.dll just unloaded\n"));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"Callward.dll"));
}

TEST_F(SurrogateModule, ClassObjectsOfCataloguedClasses) {
    Module m;
    ComPtr<IClassFactory> f;
    EXPECT_EQ(E_POINTER, m.GetClassObject(CLSID_Calculator, IID_IClassFactory, nullptr));
    // Not catalogued: no class object, and no slot taken (eight still fit below).
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              m.GetClassObject(CLSID_Greeter, IID_IClassFactory, f.PutVoid()));
    EXPECT_EQ(nullptr, f.Get());
    // One class asked for many times keeps one record.
    ComPtr<IClassFactory> first;
    // Takes the first slot. The twenty requests that follow must return this same pointer and use
    // no further slot.
    ASSERT_EQ(S_OK, m.GetClassObject(Numbered(1), IID_IClassFactory, first.PutVoid()));
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(S_OK, m.GetClassObject(Numbered(1), IID_IClassFactory, f.PutVoid())) << i;
        EXPECT_EQ(first.Get(), f.Get());
    }
    // Eight distinct classes, the surrogate's own among them; a ninth finds no slot.
    ASSERT_EQ(S_OK, m.GetClassObject(CLSID_Callward, IID_IClassFactory, f.PutVoid()));
    // Numbered(1), the surrogate's own class and these six make eight, so Numbered(8) is the ninth
    // although it is catalogued.
    for (unsigned i = 2; i <= 7; ++i)
        ASSERT_EQ(S_OK, m.GetClassObject(Numbered(i), IID_IUnknown, f.PutVoid())) << i;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              m.GetClassObject(Numbered(8), IID_IClassFactory, f.PutVoid()));
    // A class that already has its record is still answered when the table is full.
    EXPECT_EQ(S_OK, m.GetClassObject(Numbered(3), IID_IClassFactory, f.PutVoid()));
    f.Reset();
    first.Reset();
    // The eight records remain in the table here, so they do not count as locks; only outstanding
    // references do.
    EXPECT_EQ(S_OK, m.Call("DllCanUnloadNow"));
    // After unload and load the table is empty again.
    m.Unload();
    Module again;
    EXPECT_EQ(S_OK, again.GetClassObject(Numbered(8), IID_IClassFactory, f.PutVoid()));
    EXPECT_EQ(S_OK, again.GetClassObject(Numbered(9), IID_IClassFactory, f.PutVoid()));
    f.Reset();  // before its module goes
}

TEST_F(SurrogateModule, ClassFactoryAnswers) {
    Module m;
    ComPtr<IClassFactory> f;
    ASSERT_EQ(S_OK, m.GetClassObject(Numbered(1), IID_IClassFactory, f.PutVoid()));
    // An outstanding class object is enough to keep the module in memory, even with no surrogate
    // created.
    EXPECT_EQ(S_FALSE, m.Call("DllCanUnloadNow"));
    ComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IStream, other.PutVoid()));
    EXPECT_EQ(nullptr, other.Get());
    EXPECT_EQ(E_POINTER, f->QueryInterface(IID_IUnknown, nullptr));
    ComPtr<IUnknown> obj;
    // Any non-null outer object will do to ask for aggregation, so the factory passes itself.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, f->CreateInstance(f.Get(), IID_IUnknown, obj.PutVoid()));
    EXPECT_EQ(nullptr, obj.Get());
    EXPECT_EQ(E_POINTER, f->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // A failed query destroys the new object again.
    DebugOutputCapture capture;
    // IGreeter is not catalogued for this class, so the object is created first and only then
    // fails the query.
    EXPECT_EQ(E_NOINTERFACE, f->CreateInstance(nullptr, IID_IGreeter, obj.PutVoid()));
    f.Reset();
    EXPECT_TRUE(capture.Contains("A SOAP Surrogate just died\n"));
    EXPECT_EQ(S_OK, m.Call("DllCanUnloadNow"));
    ASSERT_EQ(S_OK, m.GetClassObject(Numbered(1), IID_IClassFactory, f.PutVoid()));
    // The lock must outlast the factory that set it. A second factory lifts it below, which shows
    // that the count belongs to the module and not to one class object.
    EXPECT_EQ(S_OK, f->LockServer(TRUE));
    f.Reset();
    EXPECT_EQ(S_FALSE, m.Call("DllCanUnloadNow"));
    ASSERT_EQ(S_OK, m.GetClassObject(Numbered(1), IID_IClassFactory, f.PutVoid()));
    EXPECT_EQ(S_OK, f->LockServer(FALSE));
    f.Reset();
    EXPECT_EQ(S_OK, m.Call("DllCanUnloadNow"));
}

TEST_F(SurrogateModule, CatalogThatCannotBeCreated) {
    // Done after SetUp, which itself needs the catalog to enter the nine classes.
    ASSERT_EQ(0u, UnregisterServer(BinPath(L"Tallbook.dll")));
    Module m;
    ComPtr<IClassFactory> f;
    DebugOutputCapture capture;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              m.GetClassObject(Numbered(1), IID_IClassFactory, f.PutVoid()));
    // 0x80040154 is REGDB_E_CLASSNOTREG, the answer COM gives for a class that is not registered.
    EXPECT_TRUE(capture.Contains("COM error obtaining class factory0x80040154\n"));
    // The surrogate's own class needs no catalog.
    EXPECT_EQ(S_OK, m.GetClassObject(CLSID_Callward, IID_IClassFactory, f.PutVoid()));
    f.Reset();
    // The DLLs are registered once for the suite, so leaving this one out would break the tests
    // that run afterwards.
    ASSERT_EQ(0u, RegisterServer(BinPath(L"Tallbook.dll")));
}

TEST_F(SurrogateModule, RegistrationWritesTheNineKeysAndUnregistrationRemovesThem) {
    const std::wstring clsidKey = L"CLSID\\{E9B4DC73-DF35-11d3-B29B-0000E8409B63}";
    struct Key {
        std::wstring path;
        std::wstring value;
    };
    const Key keys[] = {
        {clsidKey, L"Callward Class"},
        {clsidKey + L"\\InprocServer32", BinPath(L"Callward.dll")},
        {clsidKey + L"\\ProgID", L"Pellbrook.ObjectSurrogate.1"},
        {clsidKey + L"\\VersionIndependentProgID", L"Pellbrook.ObjectSurrogate"},
        {L"Pellbrook.ObjectSurrogate.1", L"ObjectSurrogate"},
        {L"Pellbrook.ObjectSurrogate.1\\CLSID", L"{E9B4DC73-DF35-11d3-B29B-0000E8409B63}"},
        {L"Pellbrook.ObjectSurrogate", L"ObjectSurrogate"},
        {L"Pellbrook.ObjectSurrogate\\CLSID", L"{E9B4DC73-DF35-11d3-B29B-0000E8409B63}"},
        {L"Pellbrook.ObjectSurrogate\\CurVer", L"Pellbrook.ObjectSurrogate.1"},
    };
    Module m;
    // The suite step has already registered the DLL, so the first removal finds the keys and gives
    // S_OK; the second finds nothing and gives S_FALSE.
    EXPECT_EQ(S_OK, m.Call("DllUnregisterServer"));
    for (const auto& k : keys) EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, k.path)) << k.path;
    EXPECT_EQ(S_FALSE, m.Call("DllUnregisterServer"));
    // Besides being tested, this puts the registration back for the tests that follow.
    EXPECT_EQ(S_OK, m.Call("DllRegisterServer"));
    for (const auto& k : keys)
        EXPECT_EQ(k.value, ReadRegistryDefault(HKEY_CLASSES_ROOT, k.path)) << k.path;
    // The threading model is a named value beside the default one, on the InprocServer32 key at
    // index 1 of the table.
    EXPECT_EQ(L"Both", ReadRegistryString(HKEY_CLASSES_ROOT, keys[1].path, L"ThreadingModel"));
}

}  // namespace
