// The engine on its own, fed the fixture type libraries.
#include "encoder_test_support.h"
#include "method_encoder.h"
#include "wine_test.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::test::enc;
using quenby::encoder::MethodEncoder;

namespace {

// Each call through BySlot or ByName gets a new stream, so Bytes shows the last call alone. The
// outputs start at 77, a value no test expects from a successful call, which lets a test tell an
// untouched output from a written one. Members are destroyed in reverse order, so com_, declared
// first, outlasts the stream.
class MethodEncoderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }

    HRESULT BySlot(const wchar_t* lib, const wchar_t* iid, LONG slot) {
        stream_ = NewStream();
        // The temporary from LoadFixture lives until the whole statement ends, so the library
        // stays loaded throughout the call.
        return engine_.EncodeBySlot(LoadFixture(lib).Get(), Guid(kAnyClsid), Guid(iid), slot,
                                    &stackSize_, stream_.Get());
    }
    HRESULT ByName(const wchar_t* lib, const wchar_t* iid, const wchar_t* name) {
        stream_ = NewStream();
        return engine_.EncodeByName(LoadFixture(lib).Get(), Guid(kAnyClsid), Guid(iid), name,
                                    &slot_, &stackSize_, stream_.Get());
    }
    std::string Bytes() { return StreamBytes(stream_.Get()); }

    ComInit com_;
    MethodEncoder engine_;
    ComPtr<IStream> stream_;
    LONG stackSize_ = 77;
    LONG slot_ = 77;
};

// The expected output when no method is described: the offset stays zero and nothing follows the
// interface name. The explicit 15 is needed because the literal contains zero bytes.
std::string HeaderAndInterface(const std::string& name) {
    return std::string("WyndTose\x01\x00\x00\x00\x00\x00\x01", 15) + name + std::string(1, '\0');
}

TEST_F(MethodEncoderTest, DescribesTheIFooExampleByteForByte) {
    ASSERT_EQ(S_OK, BySlot(L"encoder_ifoo.tlb", kIFoo, 3));
    EXPECT_EQ(Hex(IFooAddBytes()), Hex(Bytes()));
    // The hidden object pointer takes 4 bytes, a 4, the double b 8 and the pointer c 4, which
    // makes 20.
    EXPECT_EQ(20, stackSize_);
    // The engine has to hand the stream back rewound, so that a reader can start at once.
    EXPECT_EQ(0u, StreamPosition(stream_.Get()));
    EXPECT_EQ(28u, Parse(Bytes()).parameterListOffset);
}

// Slots 0 to 2 are inherited from IUnknown, 3 is the only method of its own, and the rest lie past
// the end or are negative. None of these is an error: the result is S_OK, with a stack of 4 bytes
// for the object pointer alone.
TEST_F(MethodEncoderTest, SlotsOutsideTheOwnMethodsGiveOnlyTheInterfaceRecord) {
    for (LONG slot : std::initializer_list<LONG>{0, 1, 2, 4, 100, -1, LONG_MIN}) {
        SCOPED_TRACE(slot);
        // Reset in each round, or the 4 written by the previous slot would pass for this one's.
        stackSize_ = 77;
        ASSERT_EQ(S_OK, BySlot(L"encoder_ifoo.tlb", kIFoo, slot));
        EXPECT_EQ(Hex(HeaderAndInterface("IFoo")), Hex(Bytes()));
        EXPECT_EQ(4, stackSize_);
    }
}

TEST_F(MethodEncoderTest, DualInterfaceIsEncodedFromItsDispatchView) {
    // Slot 7 is the first after three IUnknown and four IDispatch methods.
    ASSERT_EQ(S_OK, BySlot(L"encoder_dual.tlb", kIDualThing, 7));
    Description d = Parse(Bytes());
    ASSERT_EQ("", d.error) << Hex(Bytes());
    EXPECT_EQ("IDualThing", d.interfaceName);
    // The recorded number here is the full slot, whereas the plain interface in the shapes test
    // records the slot less 3.
    EXPECT_EQ(7, d.methodNumber);
    EXPECT_EQ("Method", d.methodName);
    ASSERT_EQ(2u, d.parameters.size());
    EXPECT_EQ("\x14", d.parameters[0].type);
    EXPECT_EQ("\x32", d.parameters[1].type);
    EXPECT_EQ("s", d.parameters[1].name);
    // 4 bytes for the object pointer and 4 for each of the two parameters.
    EXPECT_EQ(12, stackSize_);

    ASSERT_EQ(S_OK, ByName(L"encoder_dual.tlb", kIDualThing, L"SECOND"));
    EXPECT_EQ(8, slot_);
    EXPECT_EQ(8, Parse(Bytes()).methodNumber);
}

// Slot 3 is what the caller gets back, although the record in the stream numbers the same method
// 0.
TEST_F(MethodEncoderTest, ByNameIgnoresCaseAndReportsTheVtableSlot) {
    ASSERT_EQ(S_OK, ByName(L"encoder_ifoo.tlb", kIFoo, L"add"));
    EXPECT_EQ(3, slot_);
    EXPECT_EQ(20, stackSize_);
    EXPECT_EQ(Hex(IFooAddBytes()), Hex(Bytes()));
    EXPECT_EQ(0u, StreamPosition(stream_.Get()));

    // The slot output may be left out.
    stream_ = NewStream();
    EXPECT_EQ(S_OK, engine_.EncodeByName(LoadFixture(L"encoder_ifoo.tlb").Get(), Guid(kAnyClsid),
                                         Guid(kIFoo), L"ADD", nullptr, &stackSize_, stream_.Get()));
    EXPECT_EQ(Hex(IFooAddBytes()), Hex(Bytes()));
}

// A name must match in full, so neither a prefix such as "Ad" nor an empty name finds Add. Both
// outputs have to keep their 77.
TEST_F(MethodEncoderTest, UnknownNameOrInterfaceWritesNothingAndLeavesTheOutputs) {
    struct Case {
        const wchar_t* iid;
        const wchar_t* name;
    } cases[] = {{kIFoo, L"Subtract"}, {kIFoo, L"Ad"}, {kIFoo, L""}, {kAbsent, L"Add"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << WideToAnsi(c.name));
        slot_ = 77;
        stackSize_ = 77;
        EXPECT_EQ(S_FALSE, ByName(L"encoder_ifoo.tlb", c.iid, c.name));
        EXPECT_EQ("", Bytes());
        EXPECT_EQ(77, slot_);
        EXPECT_EQ(77, stackSize_);
    }
}

// Unlike the lookup by name, the lookup by slot sets the stack size to 4 even though it returns
// S_FALSE.
TEST_F(MethodEncoderTest, AbsentInterfaceGivesSFalseAndAnEmptyStream) {
    EXPECT_EQ(S_FALSE, BySlot(L"encoder_ifoo.tlb", kAbsent, 3));
    EXPECT_EQ("", Bytes());
    EXPECT_EQ(4, stackSize_);
    EXPECT_EQ(S_FALSE, engine_.CheckEncodable(LoadFixture(L"encoder_ifoo.tlb").Get(),
                                              Guid(kAnyClsid), Guid(kAbsent)));
}

// The three vectors run in parallel, one entry per parameter, and the loop below uses one index
// for all of them.
struct ShapeCase {
    LONG slot;
    const char* method;
    LONG stack;
    std::string returnType;
    std::vector<std::string> types;
    std::vector<int> directions;
    std::vector<std::string> names;
};

TEST_F(MethodEncoderTest, EncodesEveryShapeWithItsStackSize) {
    // Stack sizes start at 4 for the object pointer. TakeDouble adds 8 to reach 12, TakeDoublePtr
    // only 4 to reach 8, and the twelve parameters of AllTypes add 4 each to reach 52.
    // ReturnDouble has no parameters and still reports 8, four more than NoParams.
    const ShapeCase cases[] = {
        {3, "NoParams", 4, "\x38", {}, {}, {}},
        {4, "TakeDouble", 12, "\x38", {"\x30"}, {0x04}, {"d"}},
        {5, "TakeDoublePtr", 8, "\x38", {"\x42\x30"}, {0x10}, {"pd"}},
        {6, "ReturnDouble", 8, "\x30", {}, {}, {}},
        {7, "ReturnDoublePtr", 8, "\x42\x30", {"\x14"}, {0x04}, {"x"}},
        {8, "PointerPointer", 8, "\x38", {"\x42\x42\x14"}, {0x08}, {"pp"}},
        {9, "Value", 8, "\x38", {"\x14"}, {0x04}, {"rhs"}},
        {10,
         "AllTypes",
         52,
         "\x38",
         {"\x12", "\x14", "\x28", "\x32", "\x34", "\x18", "\x20", "\x22", "\x24", "\x38",
          "\x42\x40", "\x42\x32"},
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8},
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_EQ(S_OK, BySlot(L"encoder_shapes.tlb", kIShapes, c.slot));
        const std::string bytes = Bytes();
        Description d = Parse(bytes);
        ASSERT_EQ("", d.error) << Hex(bytes);
        // Recorded numbers count from the interface's first own method, so slot 3 is 0 and slot 10
        // is 7.
        EXPECT_EQ(c.slot - 3, d.methodNumber);
        EXPECT_EQ(c.method, d.methodName);
        EXPECT_EQ(Hex(c.returnType), Hex(d.returnType));
        EXPECT_EQ(c.stack, stackSize_);
        // Fatal, because the loop below indexes the parsed parameters by the expected count.
        ASSERT_EQ(c.types.size(), d.parameters.size());
        EXPECT_EQ(static_cast<int>(c.types.size()), d.parameterCount);
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(Hex(c.types[i]), Hex(d.parameters[i].type)) << i;
            EXPECT_EQ(c.directions[i], d.parameters[i].direction) << i;
            EXPECT_EQ(c.names[i], d.parameters[i].name) << i;
        }
        if (c.types.empty()) {
            // Without parameters the offset names the end tag.
            EXPECT_EQ(bytes.size() - 1, d.parameterListOffset);
        }
    }
}

TEST_F(MethodEncoderTest, LongNamesCarryTheParameterListPastOneByte) {
    ASSERT_EQ(S_OK, BySlot(L"encoder_long_names.tlb", kILongNames, 3));
    Description d = Parse(Bytes());
    ASSERT_EQ("", d.error) << Hex(Bytes());
    EXPECT_EQ(140u, d.interfaceName.size());
    EXPECT_EQ(130u, d.methodName.size());
    // Header and tag, the interface name with its terminator, then method tag, number and count,
    // one return type byte, and the method name with its terminator. The sum is 291, or 0x123, so
    // the offset needs its second byte.
    EXPECT_EQ(15u + 141 + 3 + 1 + 131, d.parameterListOffset);
    EXPECT_EQ(8, stackSize_);
}

// All nine slots must fail with the stack size untouched. The lookup by name must agree and leave
// the slot output alone as well.
TEST_F(MethodEncoderTest, UnsupportedTypesAnywhereMakeTheMethodUnencodable) {
    for (LONG slot = 3; slot <= 11; ++slot) {
        SCOPED_TRACE(slot);
        stackSize_ = 77;
        EXPECT_EQ(E_INVALIDARG, BySlot(L"encoder_unsupported.tlb", kIUnsupported, slot));
        EXPECT_EQ(77, stackSize_);
    }
    const wchar_t* names[] = {L"VariantPtr", L"ReturnVariant", L"LaterBad"};
    for (const wchar_t* name : names) {
        slot_ = 77;
        EXPECT_EQ(E_INVALIDARG, ByName(L"encoder_unsupported.tlb", kIUnsupported, name));
        EXPECT_EQ(77, slot_);
    }
}

// The check is shallower than encoding: a library may pass here and still hold a method that is
// refused later. An absent interface and an unencodable one both give S_FALSE, so the result does
// not tell them apart.
TEST_F(MethodEncoderTest, CheckEncodableLooksAtEachParametersOwnType) {
    struct Case {
        const wchar_t* lib;
        const wchar_t* iid;
        HRESULT expected;
    } cases[] = {
        {L"encoder_ifoo.tlb", kIFoo, S_OK},
        {L"encoder_shapes.tlb", kIShapes, S_OK},
        {L"encoder_unsupported.tlb", kIUnsupported, S_FALSE},
        {L"encoder_unsupported.tlb", kIVariantArg, S_FALSE},
        {L"encoder_unsupported.tlb", kIVariantPtrArg, S_OK},
        {L"encoder_unsupported.tlb", kIFirstBad, S_FALSE},
        {L"encoder_unsupported.tlb", kILastBad, S_FALSE},
        {L"encoder_unsupported.tlb", kIBadReturn, S_OK},
        {L"encoder_unsupported.tlb", kIEmpty, S_OK},
        {L"encoder_unsupported.tlb", kAbsent, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.iid));
        EXPECT_EQ(c.expected,
                  engine_.CheckEncodable(LoadFixture(c.lib).Get(), Guid(kAnyClsid), Guid(c.iid)));
    }
    // Passing the check does not promise that every method encodes.
    EXPECT_EQ(E_INVALIDARG, BySlot(L"encoder_unsupported.tlb", kIVariantPtrArg, 3));
    EXPECT_EQ(E_INVALIDARG, BySlot(L"encoder_unsupported.tlb", kIBadReturn, 3));
}

// One pointer is missing in each call while the others are valid, so the refusal can only come
// from that one. The slot output of EncodeByName is not among them because it is optional. All
// calls share one stream, so the final check covers them together.
TEST_F(MethodEncoderTest, MissingPointersAreRefusedBeforeAnythingIsWritten) {
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    ComPtr<IStream> s = NewStream();
    LONG n = 0;
    const GUID clsid = Guid(kAnyClsid), iid = Guid(kIFoo);
    EXPECT_EQ(E_POINTER, engine_.EncodeBySlot(nullptr, clsid, iid, 3, &n, s.Get()));
    EXPECT_EQ(E_POINTER, engine_.EncodeBySlot(tl.Get(), clsid, iid, 3, nullptr, s.Get()));
    EXPECT_EQ(E_POINTER, engine_.EncodeBySlot(tl.Get(), clsid, iid, 3, &n, nullptr));
    EXPECT_EQ(E_POINTER, engine_.EncodeByName(nullptr, clsid, iid, L"Add", &n, &n, s.Get()));
    EXPECT_EQ(E_POINTER, engine_.EncodeByName(tl.Get(), clsid, iid, L"Add", &n, nullptr, s.Get()));
    EXPECT_EQ(E_POINTER, engine_.EncodeByName(tl.Get(), clsid, iid, L"Add", &n, &n, nullptr));
    EXPECT_EQ(E_POINTER, engine_.CheckEncodable(nullptr, clsid, iid));
    EXPECT_EQ("", StreamBytes(s.Get()));
}

TEST_F(MethodEncoderTest, ReleasesTheTypeLibraryAndStreamOnEveryPath) {
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_unsupported.tlb");
    ComPtr<IStream> s = NewStream();
    // Release returns the count that remains, so an AddRef and Release pair reads the current
    // count without changing it.
    auto refs = [](IUnknown* p) {
        p->AddRef();
        return p->Release();
    };
    // Read before the calls, as only the difference matters; the absolute counts depend on how the
    // objects are built.
    const ULONG libRefs = refs(tl.Get()), streamRefs = refs(s.Get());
    LONG n = 0;
    const GUID clsid = Guid(kAnyClsid);
    EXPECT_EQ(E_INVALIDARG,
              engine_.EncodeBySlot(tl.Get(), clsid, Guid(kIUnsupported), 3, &n, s.Get()));
    EXPECT_EQ(S_FALSE, engine_.EncodeBySlot(tl.Get(), clsid, Guid(kAbsent), 3, &n, s.Get()));
    EXPECT_EQ(S_FALSE, engine_.EncodeByName(tl.Get(), clsid, Guid(kIEmpty), L"x", &n, &n, s.Get()));
    EXPECT_EQ(S_FALSE, engine_.CheckEncodable(tl.Get(), clsid, Guid(kIUnsupported)));
    EXPECT_EQ(libRefs, refs(tl.Get()));
    EXPECT_EQ(streamRefs, refs(s.Get()));
}

TEST_F(MethodEncoderTest, AWriteTheStreamRefusesEndsTheOperationWithItsResult) {
    ComPtr<ITypeLib> tl = LoadFixture(L"encoder_ifoo.tlb");
    // The whole description is 42 bytes, so with the 4 patched ones the engine writes 46 in total.
    const size_t whole = IFooAddBytes().size();
    // The offset placeholder is written twice: once in passing, once patched.
    const ULONG total = static_cast<ULONG>(whole + 4);
    // Each allowance is below 46, so some write must be refused. 41 is one byte short of the
    // description itself, and 45 is one short of the total including the patch.
    for (ULONG allowed : {0ul, 9ul, 14ul, 20ul, 30ul, total - 5, total - 1}) {
        SCOPED_TRACE(allowed);
        RefusingStream s(allowed);
        LONG n = 77;
        EXPECT_EQ(STG_E_MEDIUMFULL,
                  engine_.EncodeBySlot(tl.Get(), Guid(kAnyClsid), Guid(kIFoo), 3, &n, &s));
        EXPECT_EQ(77, n);
        // The stream starts with one reference and its Release never deletes it, so it can live on
        // the stack. Back at 1 means the engine gave up every reference it took, even after a
        // failed write.
        EXPECT_EQ(1, s.refs_);
    }
    // Exactly 46 bytes must be enough, which shows that the engine writes no more than the total
    // assumed above.
    RefusingStream enough(total);
    LONG n = 0;
    EXPECT_EQ(S_OK, engine_.EncodeBySlot(tl.Get(), Guid(kAnyClsid), Guid(kIFoo), 3, &n, &enough));
}

}  // namespace
