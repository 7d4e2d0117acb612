// The Quillery class as its callers meet it: registered, created by CLSID, called through
// IEncodeTLB.
#include "encode_tlb.h"
#include "encoder_test_support.h"
#include "quillery_object.h"
#include "wine_test.h"
#include "com_owners.h"
#include "errors.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::test::enc;

namespace {

// Calls the encoder as a client would, through COM and BSTR arguments, and compares result codes,
// output values and stream contents. The DLL is registered once for the group, and each test then
// creates its own object. Table-driven tests set their outputs to odd values first and hand over a
// stream that already holds this prefix, so both a forgotten output and a damaged stream show.
// Later tests cover threads, module lifetime, aggregation and a failing allocator.
const std::string kPrefix = "already there";

class EncoderClassTest : public ::testing::Test {
  protected:
    // Registration is shared by all tests of the group and has to come first, as creating the
    // object by CLSID depends on it.
    static void SetUpTestSuite() { ASSERT_EQ(0u, RegisterServer(BinPath(L"Quillery.dll"))); }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.hr()));
        ASSERT_EQ(S_OK, encoder_.CreateInstance(CLSID_Quillery));
    }
    // A caller's stream that holds data already and is positioned after it.
    static ComPtr<IStream> CallerStream() {
        ComPtr<IStream> s = NewStream();
        // Writing leaves the position behind the prefix, and that is where the encoder has to go
        // on.
        Check(s->Write(kPrefix.data(), static_cast<ULONG>(kPrefix.size()), nullptr));
        return s;
    }

    ComInit com_;
    // Declared after com_ and so destroyed before it, which releases the object while COM is still
    // initialised.
    ComPtr<IEncodeTLB> encoder_;
};

// BSTR arguments of one call.
struct Args {
    // Holds the strings for as long as the calls that use them. The IID comes first because it is
    // what varies; the CLSID can usually keep its default.
    explicit Args(const wchar_t* iid, const wchar_t* clsid = kAnyClsid) : clsid(clsid), iid(iid) {}
    Bstr clsid, iid;
};

// Asks the platform for the code it gives to a bad text, so the tables need not fix a value that
// may differ between systems.
HRESULT ConversionError(const wchar_t* text) {
    IID iid;
    return IIDFromString(text, &iid);
}

// Kept apart from the IID form, since the platform converts the two with different functions that
// may give different codes.
HRESULT ClsidConversionError(const wchar_t* text) {
    CLSID clsid;
    return CLSIDFromString(text, &clsid);
}

std::string InterfaceRecordOnly(const std::string& name) {
    // The length is given because the record contains zero bytes, at which a plain string would
    // end. For "IFoo" that makes 15 + 4 + 1 = 20 bytes.
    return std::string("WyndTose\x01\x00\x00\x00\x00\x00\x01", 15) + name + std::string(1, '\0');
}

TEST_F(EncoderClassTest, EncodeMethodAppendsTheDescriptionAfterTheCallersData) {
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<IStream> s = CallerStream();
    Args a(kIFoo);
    LONG stack = 0;
    ASSERT_EQ(S_OK,
              encoder_->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), 3, &stack, s.Get()));
    EXPECT_EQ(20, stack);
    EXPECT_EQ(Hex(kPrefix + IFooAddBytes()), Hex(StreamBytes(s.Get())));
    // The position must have moved along with the data, so that whatever the caller writes next
    // follows the description.
    EXPECT_EQ(kPrefix.size() + IFooAddBytes().size(), StreamPosition(s.Get()));

    // Without a stream only the stack size comes back.
    stack = 0;
    // A null stream is a valid request for the size alone, not an error.
    EXPECT_EQ(S_OK,
              encoder_->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), 3, &stack, nullptr));
    EXPECT_EQ(20, stack);
}

// A slot that is inherited or past the end still counts as success and leaves the interface record
// with a stack size of 4. An absent interface gives S_FALSE and the same 4, but no bytes. Real
// errors give 0 and leave the stream untouched.
TEST_F(EncoderClassTest, EncodeMethodFollowsTheFailureTable) {
    ComPtr<ITypeLib> ifoo = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<ITypeLib> bad = LoadFixture(L"encoder_unsupported.tlb");
    struct Case {
        const char* what;
        // A plain pointer, valid because ifoo and bad hold the libraries until the test ends.
        ITypeLib* tl;
        const wchar_t* clsid;
        const wchar_t* iid;
        LONG slot;
        HRESULT hr;
        LONG stack;
        std::string appended;
    } cases[] = {
        {"absent interface", ifoo.Get(), kAnyClsid, kAbsent, 3, S_FALSE, 4, ""},
        {"inherited slot", ifoo.Get(), kAnyClsid, kIFoo, 1, S_OK, 4, InterfaceRecordOnly("IFoo")},
        {"slot past the end", ifoo.Get(), kAnyClsid, kIFoo, 9, S_OK, 4,
         InterfaceRecordOnly("IFoo")},
        {"unsupported type", bad.Get(), kAnyClsid, kIUnsupported, 3, E_INVALIDARG, 0, ""},
        {"IID without braces", ifoo.Get(), kAnyClsid, L"5C7A0E01-4D2B-4C1A-9E11-000000000002", 3,
         ConversionError(L"5C7A0E01-4D2B-4C1A-9E11-000000000002"), 0, ""},
        {"CLSID that does not parse", ifoo.Get(), L"{not a clsid}", kIFoo, 3,
         ClsidConversionError(L"{not a clsid}"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> s = CallerStream();
        Args a(c.iid, c.clsid);
        // No row expects this value, so the check shows that the output is written on failure as
        // well.
        LONG stack = 12345;
        EXPECT_EQ(c.hr, encoder_->EncodeMethod(c.tl, a.clsid.Get(), a.iid.Get(), c.slot, &stack,
                                               s.Get()));
        EXPECT_EQ(c.stack, stack);
        EXPECT_EQ(Hex(kPrefix + c.appended), Hex(StreamBytes(s.Get())));
    }
    Args a(kIFoo);
    LONG stack = 0;
    // The stream is null in both calls, which is allowed, so E_POINTER can only be due to the
    // library here and to the stack size below.
    EXPECT_EQ(E_POINTER,
              encoder_->EncodeMethod(nullptr, a.clsid.Get(), a.iid.Get(), 3, &stack, nullptr));
    EXPECT_EQ(E_POINTER,
              encoder_->EncodeMethod(ifoo.Get(), a.clsid.Get(), a.iid.Get(), 3, nullptr, nullptr));
}

// Asking by name reports a miss differently from asking by slot: S_FALSE with -1 in both outputs,
// and no interface record even when the interface exists. An error gives slot -1 and stack size 0.
TEST_F(EncoderClassTest, EncodeMethod2FollowsTheFailureTable) {
    ComPtr<ITypeLib> ifoo = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<ITypeLib> bad = LoadFixture(L"encoder_unsupported.tlb");
    struct Case {
        const char* what;
        ITypeLib* tl;
        const wchar_t* iid;
        const wchar_t* name;
        HRESULT hr;
        LONG slot;
        LONG stack;
        std::string appended;
    } cases[] = {
        {"found in any case", ifoo.Get(), kIFoo, L"add", S_OK, 3, 20, IFooAddBytes()},
        {"absent interface", ifoo.Get(), kAbsent, L"Add", S_FALSE, -1, -1, ""},
        {"no such method", ifoo.Get(), kIFoo, L"Sub", S_FALSE, -1, -1, ""},
        {"unsupported type", bad.Get(), kIUnsupported, L"VariantArg", E_INVALIDARG, -1, 0, ""},
        {"IID without braces", ifoo.Get(), L"5C7A0E01-4D2B-4C1A-9E11-000000000002", L"Add",
         ConversionError(L"5C7A0E01-4D2B-4C1A-9E11-000000000002"), -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStream> s = CallerStream();
        Args a(c.iid);
        Bstr name(c.name);
        LONG slot = 12345, stack = 12345;
        EXPECT_EQ(c.hr, encoder_->EncodeMethod2(c.tl, a.clsid.Get(), a.iid.Get(), name.Get(), &slot,
                                                &stack, s.Get()));
        EXPECT_EQ(c.slot, slot);
        EXPECT_EQ(c.stack, stack);
        EXPECT_EQ(Hex(kPrefix + c.appended), Hex(StreamBytes(s.Get())));
    }
    Args a(kIFoo);
    Bstr name(L"Add");
    LONG n = 0;
    // One variable serves for both outputs, as only the null checks matter in these three calls.
    EXPECT_EQ(E_POINTER, encoder_->EncodeMethod2(nullptr, a.clsid.Get(), a.iid.Get(), name.Get(),
                                                 &n, &n, nullptr));
    EXPECT_EQ(E_POINTER, encoder_->EncodeMethod2(ifoo.Get(), a.clsid.Get(), a.iid.Get(), name.Get(),
                                                 nullptr, &n, nullptr));
    EXPECT_EQ(E_POINTER, encoder_->EncodeMethod2(ifoo.Get(), a.clsid.Get(), a.iid.Get(), name.Get(),
                                                 &n, nullptr, nullptr));
}

// An interface that cannot be encoded is an answer, S_FALSE, and not an error. The judgement is
// made for each interface: two from the same library get different answers.
TEST_F(EncoderClassTest, IsEncodableInterfaceFollowsTheFailureTable) {
    ComPtr<ITypeLib> ifoo = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<ITypeLib> bad = LoadFixture(L"encoder_unsupported.tlb");
    struct Case {
        ITypeLib* tl;
        const wchar_t* iid;
        HRESULT hr;
    } cases[] = {
        {ifoo.Get(), kIFoo, S_OK},
        {ifoo.Get(), kAbsent, S_FALSE},
        {bad.Get(), kIVariantArg, S_FALSE},
        {bad.Get(), kIVariantPtrArg, S_OK},
        {ifoo.Get(), L"5C7A0E01-4D2B-4C1A-9E11-000000000002",
         ConversionError(L"5C7A0E01-4D2B-4C1A-9E11-000000000002")},
        {nullptr, kIFoo, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.iid));
        Args a(c.iid);
        EXPECT_EQ(c.hr, encoder_->IsEncodableInterface(c.tl, a.clsid.Get(), a.iid.Get()));
    }
}

TEST_F(EncoderClassTest, ACallersStreamThatRefusesTheCopyGivesItsResult) {
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    // Lives on the stack with its own count, so the encoder must neither keep it nor release it
    // once too often.
    RefusingStream s(0);
    Args a(kIFoo);
    LONG stack = 12345;
    EXPECT_EQ(STG_E_MEDIUMFULL,
              encoder_->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), 3, &stack, &s));
    // The method itself can be encoded, yet a failed copy must not leave a size that looks valid.
    EXPECT_EQ(0, stack);
    // Whatever references were taken during the call have been given back.
    EXPECT_EQ(1, s.refs_);
}

TEST_F(EncoderClassTest, TwoThreadsOnOneObjectEachGetTheirOwnMethod) {
    struct Job {
        const wchar_t* lib;
        const wchar_t* iid;
        LONG slot;
        std::string expected;
        LONG stack = 0;
        int wrong = 0;
    } jobs[2] = {{L"encoder_ifoo.tlb", kIFoo, 3, {}}, {L"encoder_shapes.tlb", kIShapes, 10, {}}};
    // The expected results are made on one thread first, by the same object, so that the threads
    // have something reliable to be measured against.
    for (Job& j : jobs) {
        ComPtr<IStream> s = NewStream();
        Args a(j.iid);
        ASSERT_EQ(S_OK, encoder_->EncodeMethod(LoadFixture(j.lib).Get(), a.clsid.Get(), a.iid.Get(),
                                               j.slot, &j.stack, s.Get()));
        j.expected = StreamBytes(s.Get());
    }
    // If both methods gave the same bytes, a mix-up between the threads would go unnoticed.
    ASSERT_NE(jobs[0].expected, jobs[1].expected);

    IEncodeTLB* shared = encoder_.Get();
    std::atomic<int> ready{0};
    auto run = [&](Job& j) {
        // COM is initialised per thread, so the test's own initialisation does not cover this one.
        ComInit com;
        ComPtr<ITypeLib> tl = LoadFixture(j.lib);
        Args a(j.iid);
        ++ready;
        // Waits until both threads have finished their preparations, so that their calls overlap
        // instead of running one after the other.
        while (ready < 2) {
        }
        for (int i = 0; i < 300; ++i) {
            ComPtr<IStream> s = NewStream();
            LONG stack = 0;
            HRESULT hr =
                shared->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), j.slot, &stack, s.Get());
            // Mismatches are counted and judged later on the main thread. Each counter belongs to
            // one thread, so it needs no lock.
            if (hr != S_OK || stack != j.stack || StreamBytes(s.Get()) != j.expected) ++j.wrong;
        }
    };
    // std::thread copies its arguments; without std::ref the count would end up in a copy.
    std::thread t0(run, std::ref(jobs[0]));
    std::thread t1(run, std::ref(jobs[1]));
    // Both threads must have ended before the counters are read and before the object they share
    // can be released.
    t0.join();
    t1.join();
    EXPECT_EQ(0, jobs[0].wrong);
    EXPECT_EQ(0, jobs[1].wrong);
}

// Streams and class objects play a part in how the encoder is made and works, but must not be
// reachable from the object itself.
TEST_F(EncoderClassTest, AnswersOnlyForItsOwnInterfaces) {
    ComPtr<IUnknown> unk;
    EXPECT_EQ(S_OK, encoder_.As(unk));
    ComPtr<IDispatch> disp;
    EXPECT_EQ(E_NOINTERFACE, encoder_.As(disp));
    ComPtr<IStream> stream;
    EXPECT_EQ(E_NOINTERFACE, encoder_.As(stream));
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(E_NOINTERFACE, encoder_.As(factory));
}

using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

CanUnloadNow ModuleCanUnloadNow() {
    // Finds the module only if it is already loaded and takes no reference to it, so an object has
    // to exist before this is called.
    HMODULE module = GetModuleHandleW(L"Quillery.dll");
    if (!module) return nullptr;
    return reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
}

TEST_F(EncoderClassTest, CanUnloadNowFollowsObjectsAndLocks) {
    CanUnloadNow canUnload = ModuleCanUnloadNow();
    ASSERT_NE(nullptr, canUnload);
    // Keeps the module mapped whatever COM decides.
    HMODULE pin = LoadLibraryW(BinPath(L"Quillery.dll").c_str());
    ASSERT_NE(nullptr, pin);

    // The object made in SetUp is still alive and holds the module.
    EXPECT_EQ(S_FALSE, canUnload());
    ComPtr<IEncodeTLB> second;
    ASSERT_EQ(S_OK, second.CreateInstance(CLSID_Quillery));
    // One of two objects goes, so the module must count them and not merely note that one was
    // released.
    encoder_.Reset();
    EXPECT_EQ(S_FALSE, canUnload());
    second.Reset();
    EXPECT_EQ(S_OK, canUnload());

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_Quillery, CLSCTX_INPROC_SERVER, nullptr,
                                     IID_IClassFactory, factory.PutVoid()));
    EXPECT_EQ(S_OK, canUnload());  // the class object alone keeps nothing
    // A lock has to hold the module with no object alive, and the matching unlock has to free it
    // again.
    ASSERT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_FALSE, canUnload());
    ASSERT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(S_OK, canUnload());
    // The class object's code is in the DLL, so it is released before the pin is given up.
    factory.Reset();
    FreeLibrary(pin);
}

// An outer object that only counts its references.
class Outer : public IUnknown {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Other interfaces come from the inner object, through the IUnknown it handed over when it
        // was created.
        if (inner) return inner->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
    // Only counts and never deletes, because the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
    LONG refs = 1;
    IUnknown* inner = nullptr;
};

TEST_F(EncoderClassTest, CanBeAggregated) {
    Outer outer;
    IEncodeTLB* direct = nullptr;
    // COM lets an outer object ask for nothing but IUnknown at creation, so this request has to be
    // refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              CoCreateInstance(CLSID_Quillery, &outer, CLSCTX_INPROC_SERVER, IID_IEncodeTLB,
                               reinterpret_cast<void**>(&direct)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Quillery, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    // The inner object must not hold a reference to its outer one, or the two would keep each
    // other alive.
    EXPECT_EQ(1, outer.refs);

    IEncodeTLB* enc = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IEncodeTLB, reinterpret_cast<void**>(&enc)));
    EXPECT_EQ(2, outer.refs);  // the inner object's interfaces count on the outer one
    IUnknown* back = nullptr;
    ASSERT_EQ(S_OK, enc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
    // Asking an inner interface for IUnknown has to lead to the outer object: to a client the two
    // are one object with one identity.
    EXPECT_EQ(static_cast<IUnknown*>(&outer), back);
    back->Release();

    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    Args a(kIFoo);
    LONG stack = 0;
    EXPECT_EQ(S_OK, enc->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), 3, &stack, nullptr));
    EXPECT_EQ(20, stack);
    enc->Release();
    EXPECT_EQ(1, outer.refs);
    // This pointer counts on the inner object alone, so releasing it destroys that object. It
    // comes last, after the interface that belongs to it has been given back.
    EXPECT_EQ(0u, outer.inner->Release());
}

// Stands in for GlobalAlloc, with the same parameters, and fails each time.
HGLOBAL WINAPI NoMemory(UINT, SIZE_T) { return nullptr; }

TEST(EncoderPrivateStream, NoMemoryForThePrivateStreamIsOutOfMemory) {
    ComInit com;
    // Made directly, since creation by CLSID offers no way to pass the allocator in.
    auto* obj = new encoder::QuilleryObject(nullptr, &NoMemory);
    ComPtr<IEncodeTLB> enc(obj, false);
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<IStream> s = NewStream();
    Args a(kIFoo);
    Bstr name(L"Add");
    LONG slot = 12345, stack = 12345;
    EXPECT_EQ(E_OUTOFMEMORY,
              enc->EncodeMethod(tl.Get(), a.clsid.Get(), a.iid.Get(), 3, &stack, s.Get()));
    EXPECT_EQ(0, stack);
    EXPECT_EQ(E_OUTOFMEMORY, enc->EncodeMethod2(tl.Get(), a.clsid.Get(), a.iid.Get(), name.Get(),
                                                &slot, &stack, s.Get()));
    // Running out of memory follows the table for other errors: slot -1, size 0, and nothing in
    // the caller's stream.
    EXPECT_EQ(-1, slot);
    EXPECT_EQ(0, stack);
    EXPECT_EQ("", StreamBytes(s.Get()));
    // Judging an interface needs no private stream.
    EXPECT_EQ(S_OK, enc->IsEncodableInterface(tl.Get(), a.clsid.Get(), a.iid.Get()));
}

}  // namespace
