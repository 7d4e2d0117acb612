// IEncodeVtable through COM: methods as the vtable holds them, bases included, in the second
// revision of the description.
#include "encode_tlb.h"
#include "encode_vtable.h"
#include "encoded_method.h"
#include "encoder_test_support.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::test::enc;

namespace {

constexpr wchar_t kIDerived[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000054}";
constexpr wchar_t kIDualValue[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000055}";
constexpr wchar_t kINothingCarried[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000056}";

class VtableEncoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, RegisterServer(BinPath(L"Quillery.dll"))); }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.hr()));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IEncodeVtable, encoder_.PutVoid()));
        library_ = LoadFixture(L"encoder_vtable.tlb");
        ASSERT_TRUE(library_);
    }
    HRESULT Slot(const wchar_t* iid, long slot, std::string& bytes, long& stack) {
        ComPtr<IStream> s = NewStream();
        Bstr i(iid);
        stack = -1;
        const HRESULT hr = encoder_->EncodeSlot(library_.Get(), i.Get(), slot, &stack, s.Get());
        bytes = StreamBytes(s.Get());
        return hr;
    }

    ComInit com_;
    ComPtr<IEncodeVtable> encoder_;
    ComPtr<ITypeLib> library_;
};

// The bytes of a second-revision entry list: direction, type codes, name, option.
std::string Entry(std::uint8_t direction, const std::string& type, const std::string& name,
                  const std::string& option = std::string(1, '\0')) {
    return std::string(1, static_cast<char>(direction)) + type + name + std::string(1, '\0') +
           option;
}

TEST_F(VtableEncoderTest, EverySlotOfADerivedInterfaceIsItsOwnMethodOrABasesOrUnreached) {
    struct Case {
        long slot;
        HRESULT result;
        const char* operation;  // the method name in the record
        long stack;
    } cases[] = {
        {0, S_FALSE, "", 0},  // IUnknown's three are never reached
        {1, S_FALSE, "", 0},        {2, S_FALSE, "", 0},
        {3, S_OK, "First", 12},  // the base's method at its slot
        {4, S_OK, "Second", 12},    {5, S_OK, "get_Level", 8},
        {6, S_OK, "put_Level", 8},  {7, S_OK, "putref_Level", 8},
        {8, S_OK, "Colour", 12},    {9, QUENBY_E_NOT_CARRIED, "", 0},  // an interface pointer
        {10, S_OK, "Defaults", 16}, {11, S_FALSE, "", 0},              // past the vtable
        {-1, S_FALSE, "", 0},
    };
    for (const Case& c : cases) {
        std::string bytes;
        long stack = -1;
        EXPECT_EQ(c.result, Slot(kIDerived, c.slot, bytes, stack)) << c.slot;
        EXPECT_EQ(c.stack, stack) << c.slot;
        if (c.result != S_OK) {
            EXPECT_EQ("", bytes) << c.slot << " writes nothing";
            continue;
        }
        ASSERT_GT(bytes.size(), 20u);
        EXPECT_EQ(0, bytes.compare(0, 10, std::string("WyndTose\x02\x00", 10))) << c.slot;
        const std::string head = std::string("\x01IDerived\0\x02", 11);
        ASSERT_EQ(0, bytes.compare(14, head.size(), head)) << c.slot;
        EXPECT_EQ(c.slot, static_cast<unsigned char>(bytes[25])) << "the slot is the number";
        EXPECT_EQ(c.operation, std::string(bytes.c_str() + 28)) << c.slot;
    }
}

TEST_F(VtableEncoderTest, DescribesEachParameterWithItsDirectionTypeNameAndOption) {
    const std::string nul(1, '\0');
    std::string vtI4Seven(16, '\0');
    vtI4Seven[0] = VT_I4;
    vtI4Seven[8] = 7;
    struct Case {
        long slot;
        char parameters;
        std::string returnAndName;
        std::string entries;
    } cases[] = {
        {3, 2,
         "\x38"
         "First" +
             nul,
         Entry(0x04, "\x14", "a") + Entry(0x08, "\x42\x14", "b")},
        {4, 1,
         "\x38"
         "Second" +
             nul,
         Entry(0x04, "\x30", "d")},
        // the getter's [out, retval] is a parameter, as the vtable has it
        {5, 1,
         "\x38"
         "get_Level" +
             nul,
         Entry(0x08, "\x42\x14", "v")},
        {6, 1,
         "\x38"
         "put_Level" +
             nul,
         Entry(0x04, "\x14", "v")},
        {7, 1,
         "\x38"
         "putref_Level" +
             nul,
         Entry(0x04, "\x32", "v")},
        // an enumeration travels as a long, an alias as what it names
        {8, 2,
         "\x38"
         "Colour" +
             nul,
         Entry(0x04, "\x14", "h") + Entry(0x04, "\x12", "c")},
        {10, 3,
         "\x38"
         "Defaults" +
             nul,
         Entry(0x04, "\x14", "n", "\x02" + vtI4Seven) +
             Entry(0x04, "\x32", "s", std::string("\x03\x01\0\0\0x\0", 7)) +
             Entry(0x04, "\x14", "o", "\x01")},
    };
    for (const Case& c : cases) {
        std::string bytes;
        long stack = 0;
        ASSERT_EQ(S_OK, Slot(kIDerived, c.slot, bytes, stack)) << c.slot;
        const std::string methodHead =
            std::string(1, '\x02') + static_cast<char>(c.slot) + c.parameters;
        const std::string expectedTail = methodHead + c.returnAndName + c.entries + "\xFF";
        ASSERT_EQ(Hex(expectedTail), Hex(bytes.substr(24))) << c.slot;
        std::uint32_t offset = 0;
        std::memcpy(&offset, bytes.data() + 10, 4);
        EXPECT_EQ(24 + methodHead.size() + c.returnAndName.size(), offset) << c.slot;
    }
}

TEST_F(VtableEncoderTest, FindsAnOperationByItsNameWhateverItsCase) {
    struct Case {
        const wchar_t* operation;
        HRESULT result;
        long slot;
    } cases[] = {
        {L"First", S_OK, 3},
        {L"get_level", S_OK, 5},
        {L"PUT_Level", S_OK, 6},
        {L"putref_Level", S_OK, 7},
        {L"Level", S_OK, 5},  // the property's name: its getter
        {L"Takes", QUENBY_E_NOT_CARRIED, -1},
        {L"QueryInterface", S_FALSE, -1},
        {L"Release", S_FALSE, -1},
        {L"get_First", S_FALSE, -1},
        {L"", S_FALSE, -1},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> s = NewStream();
        Bstr iid(kIDerived), name(c.operation);
        long slot = -2, stack = -2;
        EXPECT_EQ(c.result, encoder_->EncodeOperation(library_.Get(), iid.Get(), name.Get(), &slot,
                                                      &stack, s.Get()))
            << WideToAnsi(c.operation);
        EXPECT_EQ(c.slot, slot) << WideToAnsi(c.operation);
        EXPECT_EQ(c.result == S_OK, !StreamBytes(s.Get()).empty()) << WideToAnsi(c.operation);
    }
}

TEST_F(VtableEncoderTest, ADualInterfaceIsDescribedByItsVtableWithItsRetvalParameter) {
    std::string bytes;
    long stack = 0;
    ASSERT_EQ(S_OK, Slot(kIDualValue, 7, bytes, stack));
    EXPECT_EQ(12, stack);
    const std::string tail = std::string("\x02\x07\x02\x38Value\0", 10) + Entry(0x04, "\x14", "a") +
                             Entry(0x08, "\x42\x14", "r") + "\xFF";
    EXPECT_EQ(Hex(tail), Hex(bytes.substr(26)));
    for (long dispatchSlot : {3L, 4L, 5L, 6L}) {
        EXPECT_EQ(S_FALSE, Slot(kIDualValue, dispatchSlot, bytes, stack)) << dispatchSlot;
    }
}

TEST_F(VtableEncoderTest, AnInterfaceIsCarriedWhenOneOfItsMethodsIs) {
    struct Case {
        const wchar_t* iid;
        HRESULT result;
    } cases[] = {
        {kIDerived, S_OK}, {kIDualValue, S_OK}, {kINothingCarried, S_FALSE}, {kAbsent, S_FALSE}};
    for (const Case& c : cases) {
        Bstr iid(c.iid);
        EXPECT_EQ(c.result, encoder_->IsCarriedInterface(library_.Get(), iid.Get()))
            << WideToAnsi(c.iid);
    }
    Bstr iid(kIDerived);
    long stack = 0, slot = 0;
    EXPECT_EQ(E_POINTER, encoder_->IsCarriedInterface(nullptr, iid.Get()));
    EXPECT_EQ(E_POINTER, encoder_->EncodeSlot(library_.Get(), iid.Get(), 3, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, encoder_->EncodeOperation(library_.Get(), iid.Get(), iid.Get(), nullptr,
                                                   &stack, nullptr));
    Bstr noGuid(L"IDerived");
    EXPECT_TRUE(FAILED(encoder_->EncodeOperation(library_.Get(), noGuid.Get(), noGuid.Get(), &slot,
                                                 &stack, nullptr)));
}

// The first revision's answers for the same library stay what they were: the interface's own
// functions from index 0, no base.
TEST_F(VtableEncoderTest, IEncodeTlbStillDescribesOnlyTheInterfacesOwnFunctions) {
    ComPtr<IEncodeTLB> old;
    ASSERT_EQ(S_OK, encoder_->QueryInterface(IID_IEncodeTLB, old.PutVoid()));
    Bstr clsid(kAnyClsid), iid(kIDerived), first(L"First");
    long slot = 0, stack = 0;
    EXPECT_EQ(S_FALSE, old->EncodeMethod2(library_.Get(), clsid.Get(), iid.Get(), first.Get(),
                                          &slot, &stack, nullptr));
    EXPECT_EQ(S_FALSE, old->IsEncodableInterface(library_.Get(), clsid.Get(), iid.Get()))
        << "Takes's interface pointer";
}

}  // namespace
