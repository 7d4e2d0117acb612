// Object and interface surrogates: identity, reference counts, the catalog's say, the
// interfaces that are refused, and calls the encoder cannot describe.
#include "debug_output.h"
#include "scripted_server.h"
#include "surrogate_fixture.h"
#include "com_owners.h"

#include <optional>

using namespace quenby;
using namespace quenby::test;

extern "C" void ProbeCall(const void* fn, const uint32_t* cells, uint32_t count, void* out);

namespace {

// Must stay above kEndpoint, which is built from it: constants in one source file are initialised
// in the order they are written.
const unsigned short kPort = TestPort(0);
const std::wstring kEndpoint = LocalAddress(kPort) + L"/Fixture";
const CLSID kMany = {0x6D1C9A10, 0x5B2E, 0x4F61, {0x9C, 0x1A, 0x0B, 0x7E, 0x3A, 0x00, 0x00, 0xC1}};
// Varies only the last byte, so Fixture(0x11) ends in 11 where kMany ends in C1. An argument above
// 0xFF would be cut to its low byte.
IID Fixture(unsigned last) {
    return {0x6D1C9A10,
            0x5B2E,
            0x4F61,
            {0x9C, 0x1A, 0x0B, 0x7E, 0x3A, 0x00, 0x00, static_cast<unsigned char>(last)}};
}
const IID kOdd = Fixture(0x01), kWide = Fixture(0x02), kWidest = Fixture(0x03);

// Filled by ProbeCall through a void pointer, so the order and width of the fields are a contract
// between the two. The field removed is the number of argument bytes the callee took off the
// stack, and eax carries the HRESULT.
struct ProbeResult {
    uint32_t eax;
    int32_t removed;
    uint32_t ebx, esi, edi, ebp;
};

class SurrogateObject : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_Calculator, IID_ICalculator, LocalAddress(kPort) + L"/Calc");
        Catalogue(CLSID_Calculator, IID_IStatistics, LocalAddress(kPort) + L"/Calc");
    }
    // Each call asks COM for a new object, so a test that needs one identity must keep the pointer
    // and reuse it.
    ComPtr<ISoapControl> Control() {
        ComPtr<ISoapControl> c;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISoapControl, c.PutVoid()));
        return c;
    }
    HRESULT Create(ISoapControl* c, REFCLSID clsid, REFIID iid, ComPtr<IUnknown>& out) {
        GUID cl = clsid, ii = iid;
        return c->CreateInstance(&cl, &ii, out.Put());
    }
    // Asks the copy of the DLL that COM has loaded and takes no reference of its own, which would
    // keep it in memory. E_FAIL means that the export was not found, so it cannot be mistaken for
    // either real answer.
    static HRESULT CanUnloadNow() {
        auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(
            GetProcAddress(GetModuleHandleW(L"Callward.dll"), "DllCanUnloadNow"));
        return fn ? fn() : E_FAIL;
    }
    // The odd, wide and widest interfaces are entered whatever the count. The extra ones run from
    // 0x11, so a count of 9 adds 0x11 to 0x19 and a count of 0 adds none.
    void CatalogueFixture(unsigned count) {
        const std::wstring tlb = BinPath(L"surrogate_fixture.tlb");
        Catalogue(kMany, kOdd, kEndpoint, true, tlb);
        Catalogue(kMany, kWide, kEndpoint, true, tlb);
        Catalogue(kMany, kWidest, kEndpoint, true, tlb);
        for (unsigned i = 1; i <= count; ++i)
            Catalogue(kMany, Fixture(0x10 + i), kEndpoint, true, tlb);
    }
};

TEST_F(SurrogateObject, IdentityAndReferenceCounts) {
    auto control = Control();
    ComPtr<IUnknown> calc, again, stats, unknown, soap;
    ASSERT_EQ(S_OK, Create(control.Get(), CLSID_Calculator, IID_ICalculator, calc));
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_IUnknown, unknown.PutVoid()));
    // COM identity requires the same IUnknown pointer from every interface of an object, and here
    // that pointer is the control's own.
    EXPECT_EQ(static_cast<IUnknown*>(control.Get()), unknown.Get());
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_ISoapControl, soap.PutVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(control.Get()), soap.Get());
    // Another catalogued interface only through the identity.
    EXPECT_EQ(E_NOINTERFACE, calc->QueryInterface(IID_IStatistics, stats.PutVoid()));
    EXPECT_EQ(nullptr, stats.Get());
    EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IStatistics, stats.PutVoid()));
    // The same IID again: the same surrogate, one more reference.
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_ICalculator, again.PutVoid()));
    EXPECT_EQ(calc.Get(), again.Get());
    // The pointers calc and again hold one reference each, so this one makes three. References to
    // the control or to IStatistics do not show in this count, which belongs to the one interface.
    EXPECT_EQ(3u, calc->AddRef());
    EXPECT_EQ(2u, calc->Release());
    // The control's own CreateInstance for ISoapControl gives the object itself.
    ComPtr<IUnknown> self;
    ASSERT_EQ(S_OK, Create(control.Get(), CLSID_Calculator, IID_ISoapControl, self));
    EXPECT_EQ(static_cast<IUnknown*>(control.Get()), self.Get());
    DebugOutputCapture capture;
    // The control is left out on purpose: its reference alone must keep the object alive until the
    // Reset below.
    for (auto* p : {&calc, &again, &stats, &unknown, &soap, &self}) p->Reset();
    EXPECT_FALSE(capture.Contains("A SOAP Surrogate just died\n"));
    control.Reset();
    EXPECT_TRUE(capture.Contains("A SOAP Surrogate just died\n"));
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(SurrogateObject, EveryObjectGoesWithItsLastReferenceWhateverTheOrder) {
    DebugOutputCapture capture;
    std::vector<ComPtr<ISoapControl>> controls;
    // Sized in advance so that each interface can be stored, and later released, by its index.
    std::vector<ComPtr<IUnknown>> calcs(3);
    for (int i = 0; i < 3; ++i) {
        controls.push_back(Control());
        ASSERT_EQ(S_OK, Create(controls.back().Get(), CLSID_Calculator, IID_ICalculator, calcs[i]));
    }
    controls.clear();  // the interfaces keep their objects
    EXPECT_FALSE(capture.Contains("A SOAP Surrogate just died\n"));
    // Releasing the middle object first checks that none depends on the order of creation. The
    // captured lines add up, so the count is 1 after object 1, 2 after object 0 and 3 after object
    // 2.
    for (int i : {1, 0, 2}) {
        calcs[i].Reset();
        auto lines = capture.Lines();
        EXPECT_EQ(i == 1   ? 1
                  : i == 0 ? 2
                           : 3,
                  std::count(lines.begin(), lines.end(), "A SOAP Surrogate just died\n"));
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(SurrogateObject, EndpointAndNamespaceComeWithTheFirstInterface) {
    auto control = Control();
    Bstr url, ns;
    ASSERT_EQ(S_OK, control->GetEndpointURL(url.Put()));
    // Before any interface exists the answer is an allocated empty string, not a null one, and Str
    // alone would not be relied on to tell them apart.
    ASSERT_NE(nullptr, url.Get());
    EXPECT_EQ(L"", url.Str());
    EXPECT_EQ(E_POINTER, control->GetNamespace(nullptr));
    ComPtr<IUnknown> calc;
    ASSERT_EQ(S_OK, Create(control.Get(), CLSID_Calculator, IID_ICalculator, calc));
    ASSERT_EQ(S_OK, control->GetEndpointURL(url.Put()));
    EXPECT_EQ(LocalAddress(kPort) + L"/Calc", url.Str());
    ASSERT_EQ(S_OK, control->GetNamespace(ns.Put()));
    EXPECT_EQ(L"m::Sample-Calc", ns.Str());
}

TEST_F(SurrogateObject, InterfacesItCannotServeAreRefused) {
    CatalogueFixture(0);
    // The catalog entry is in order here, but the named type library does not describe the
    // interface, so the refusal must come from the later step.
    Catalogue(kMany, IID_IGreeter, kEndpoint, true, BinPath(L"surrogate_fixture.tlb"));
    Catalogue(CLSID_Calculator, IID_IGreeter, kEndpoint, false);  // served only
    struct Case {
        const char* name;
        CLSID clsid;
        IID iid;
        HRESULT hr;
    };
    // The reasons differ but the caller sees one answer, E_NOINTERFACE. Fixture(0x11) counts as
    // not catalogued because CatalogueFixture(0) enters none of the extra interfaces.
    const Case cases[] = {
        {"not catalogued", CLSID_Calculator, Fixture(0x11), E_NOINTERFACE},
        {"served only", CLSID_Calculator, IID_IGreeter, E_NOINTERFACE},
        {"missing from the type library", kMany, IID_IGreeter, E_NOINTERFACE},
        {"beyond slot 1023", kMany, kWidest, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // A fresh object for each case keeps an earlier refusal from influencing the next.
        auto control = Control();
        ComPtr<IUnknown> out;
        DebugOutputCapture capture;
        EXPECT_EQ(c.hr, Create(control.Get(), c.clsid, c.iid, out)) << c.name;
        EXPECT_EQ(nullptr, out.Get()) << c.name;
        // A refusal is reported twice, by the inner query and then by CreateInstance, both with
        // 0x80004002, which is E_NOINTERFACE.
        EXPECT_TRUE(capture.Contains("COM error in object QueryInterface 0x80004002\n")) << c.name;
        EXPECT_TRUE(capture.Contains("COM error in ISoapControl::CreateInstance 0x80004002\n"));
    }
    auto control = Control();
    EXPECT_EQ(E_POINTER, control->CreateInstance(nullptr, nullptr, nullptr));
}

// The library is registered where nothing is; a registration that is there, whatever it
// names, is another product's and stays as it was.
TEST_F(SurrogateObject, ItsTypeLibraryIsRegisteredOnlyWhereNoneIs) {
    CatalogueFixture(0);
    const std::wstring library = L"TypeLib\\{6D1C9A10-5B2E-4F61-9C1A-0B7E3A0000FF}";
    const std::wstring win32 = library + L"\\1.0\\0\\win32";
    const std::wstring tlb = BinPath(L"surrogate_fixture.tlb");
    struct Case {
        const char* name;
        // Empty means that no registration exists before the object is made; otherwise this is the
        // path already in the registry.
        std::optional<std::wstring> before;
        std::wstring after;
    };
    const Case cases[] = {
        {"not registered", std::nullopt, tlb},
        {"registered elsewhere", L"C:\\elsewhere\\fixture.dll\\2",
         L"C:\\elsewhere\\fixture.dll\\2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves a registration behind, so each case starts by removing whatever is
        // there.
        DeleteRegistryTree(HKEY_CLASSES_ROOT, library);
        if (c.before) SetRegistryDefault(HKEY_CLASSES_ROOT, win32, *c.before);
        auto control = Control();
        ComPtr<IUnknown> odd;
        // Creating the first interface is what brings the library into use, so the registry is
        // read only after this.
        ASSERT_EQ(S_OK, Create(control.Get(), kMany, kOdd, odd));
        EXPECT_EQ(c.after, ReadRegistryDefault(HKEY_CLASSES_ROOT, win32));
    }
    // Removes the made-up path as well, so that later tests do not find it.
    DeleteRegistryTree(HKEY_CLASSES_ROOT, library);
}

TEST_F(SurrogateObject, NinthInterfaceOfOneObjectIsUnexpected) {
    CatalogueFixture(9);
    auto control = Control();
    std::vector<ComPtr<IUnknown>> held;
    for (unsigned i = 1; i <= 8; ++i) {
        held.emplace_back();
        ASSERT_EQ(S_OK, Create(control.Get(), kMany, Fixture(0x10 + i), held.back())) << i;
    }
    ComPtr<IUnknown> ninth;
    DebugOutputCapture capture;
    // Fixture(0x19) is catalogued and described, so the refusal comes from the full table of eight
    // and differs from the E_NOINTERFACE of an unknown interface.
    EXPECT_EQ(E_UNEXPECTED, Create(control.Get(), kMany, Fixture(0x19), ninth));
    EXPECT_TRUE(capture.Contains("Unexpected application error in object QueryInterface\n"));
    // One released frees its slot for another.
    held[0].Reset();
    EXPECT_EQ(S_OK, Create(control.Get(), kMany, Fixture(0x19), ninth));
}

TEST_F(SurrogateObject, CallsTheEncoderCannotDescribeStillCleanTheStack) {
    CatalogueFixture(0);
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        // The method is recognised by the fragment in the request head, and the reply is named
        // after it: "#TakesDouble" is answered with TakesDoubleResponse. Anything else is taken
        // for TakesLong.
        const std::string method = r.head.find("#TakesDouble") != std::string::npos ? "TakesDouble"
                                   : r.head.find("#TakesVariant") != std::string::npos
                                       ? "TakesVariant"
                                       : "TakesLong";
        return ScriptedAnswer{LengthResponse(200, SoapResponse(method, "<return>0</return>"))};
    });
    auto control = Control();
    ComPtr<IUnknown> odd;
    ASSERT_EQ(S_OK, Create(control.Get(), kMany, kOdd, odd));
    // A COM interface pointer leads to a pointer to its method table. Slots 0 to 2 belong to
    // IUnknown, so the interface's own methods start at slot 3.
    void* const* vtbl = *reinterpret_cast<void* const* const*>(odd.Get());
    // Arguments travel as 32-bit cells, so the pointer has to fit in one, as it does in a 32-bit
    // process.
    const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(odd.Get()));
    struct Case {
        const char* name;
        int slot;
        std::vector<uint32_t> cells;  // interface pointer first
        int32_t removed;
        bool success;
    };
    // The bytes removed are four times the cells: six cells for the variant call make 24. A
    // VARIANT passed by value fills four of them, with the type in the first and 5 in the third.
    // The double 2.5 is 0x4004000000000000 and goes low half first, as 0 and then 0x40040000.
    const Case cases[] = {
        {"variant argument", 3, {self, VT_I4, 0, 5, 0, 7}, 24, true},
        {"double argument", 4, {self, 0, 0x40040000, 7}, 16, true},
        {"double result", 5, {self, 7}, 8, false},
        {"long arguments", 6, {self, 1, 7}, 12, true},
    };
    for (const auto& c : cases) {
        ProbeResult r{};
        ProbeCall(vtbl[c.slot], c.cells.data(), static_cast<uint32_t>(c.cells.size()), &r);
        // Under stdcall the callee removes its arguments, so a wrong count would leave the
        // caller's stack displaced even when the call itself fails.
        EXPECT_EQ(c.removed, r.removed) << c.name;
        EXPECT_EQ(c.success, SUCCEEDED(static_cast<HRESULT>(r.eax))) << c.name << std::hex << r.eax;
        // The callee must preserve ebx and ebp, so both have to come back with the known patterns.
        EXPECT_EQ(0x11111111u, r.ebx);
        EXPECT_EQ(0x44444444u, r.ebp);
    }
    // The double result (no HRESULT a response gives) did not leave: the bridge does not
    // carry it, and says so before sending. The variant went whole, its 16 bytes read.
    auto got = server.Requests();
    // Four calls but three requests, kept in the order of the cases: index 0 is the variant, 1 the
    // double and 2 the long arguments.
    ASSERT_EQ(3u, got.size());
    EXPECT_NE(std::string::npos, got[0].body.find("<v xsi:type=\"xsd:int\">5</v>")) << got[0].body;
    EXPECT_NE(std::string::npos, got[0].body.find("<n>7</n>")) << got[0].body;
    EXPECT_NE(std::string::npos, got[1].body.find("<d>2.5</d>")) << got[1].body;
}

}  // namespace

namespace {

// An interface wider than the default table: every slot has its thunk, each call goes out
// as its own method and leaves the caller's stack as the method would.
TEST_F(SurrogateObject, InterfacesWiderThanTheDefaultTableAreCalledAtEverySlot) {
    CatalogueFixture(0);
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        const size_t hash = r.head.find('#');
        // Method names in this interface are three characters long, so "#M29" in the head gives
        // "M29" for the reply.
        const std::string method = r.head.substr(hash + 1, 3);
        return ScriptedAnswer{LengthResponse(200, SoapResponse(method, "<return>0</return>"))};
    });
    auto control = Control();
    ComPtr<IUnknown> wide;
    ASSERT_EQ(S_OK, Create(control.Get(), kMany, kWide, wide));
    void* const* vtbl = *reinterpret_cast<void* const* const*>(wide.Get());
    const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wide.Get()));
    // Slot 3 holds M01, so slot n holds the method numbered n - 2: slot 31 is M29 and slot 32 is
    // M30.
    for (int slot : {3, 31, 32}) {
        SCOPED_TRACE(slot);
        ProbeResult r{};
        // The methods take nothing but the interface pointer, so one cell goes in and four bytes
        // must be removed.
        const uint32_t cells[] = {self};
        ProbeCall(vtbl[slot], cells, 1, &r);
        EXPECT_EQ(4, r.removed);
        EXPECT_EQ(static_cast<uint32_t>(S_OK), r.eax) << std::hex << r.eax;
        EXPECT_EQ(0x11111111u, r.ebx);
        EXPECT_EQ(0x44444444u, r.ebp);
    }
    auto got = server.Requests();
    ASSERT_EQ(3u, got.size());
    // Listed in the order of the slots called above, because the requests are compared with it by
    // index.
    const char* methods[] = {"#M01", "#M29", "#M30"};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NE(std::string::npos, got[i].head.find(methods[i])) << got[i].head;
}

}  // namespace
