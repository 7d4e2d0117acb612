// IEncodeDispatch through COM: the members of a dispinterface without a vtable of its own,
// each described with its DISPID and invoke kind, and IEncodeVtable's answers for it kept.
#include "encode_tlb.h"
#include "encode_vtable.h"
#include "encoded_method_reader.h"
#include "encoder_test_support.h"
#include "text_conversion.h"
#include "wine_test.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;
using namespace quenby::test::enc;

namespace {

constexpr wchar_t kDMeter[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000057}";
constexpr wchar_t kIDerived[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000054}";
constexpr wchar_t kIDualValue[] = L"{5C7A0E01-4D2B-4C1A-9E11-000000000055}";

class DispatchEncoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, RegisterServer(BinPath(L"Quillery.dll"))); }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.hr()));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IEncodeDispatch, encoder_.PutVoid()));
        library_ = LoadFixture(L"encoder_vtable.tlb");
        ASSERT_TRUE(library_);
    }
    HRESULT Member(const wchar_t* iid, const wchar_t* operation, std::string& bytes) {
        ComPtr<IStream> s = NewStream();
        Bstr i(iid), o(operation);
        const HRESULT hr = encoder_->EncodeMember(library_.Get(), i.Get(), o.Get(), s.Get());
        bytes = StreamBytes(s.Get());
        return hr;
    }
    HRESULT Dispid(long id, long kind, std::string& bytes) {
        ComPtr<IStream> s = NewStream();
        Bstr i(kDMeter);
        const HRESULT hr = encoder_->EncodeDispid(library_.Get(), i.Get(), id, kind, s.Get());
        bytes = StreamBytes(s.Get());
        return hr;
    }

    ComInit com_;
    ComPtr<IEncodeDispatch> encoder_;
    ComPtr<ITypeLib> library_;
};

std::string Entry(char direction, const std::string& type, const std::string& name) {
    return std::string(1, direction) + type + name + std::string(2, '\0');
}

TEST_F(DispatchEncoderTest, AMethodIsDescribedWithItsDispidKindAndResultAsTheLastEntry) {
    std::string bytes;
    ASSERT_EQ(S_OK, Member(kDMeter, L"add", bytes));
    const std::string nul(1, '\0');
    const std::string expected =
        std::string("WyndTose\x02\x01", 10) + std::string("\x25\0\0\0", 4) +
        "\x01"
        "DMeter" +
        nul + std::string("\x02\0\x03\x38", 4) + "Add" + nul +
        std::string("\x03\x04\0\0\0\x01\x01", 7) + Entry('\x04', "\x14", "a") +
        Entry('\x10', "\x42\x12", "b") + Entry('\x08', "\x42\x14", "retval") + "\xFF";
    EXPECT_EQ(expected, bytes);
}

TEST_F(DispatchEncoderTest, EveryMemberIsReachedByItsOperationNameAndNoOtherName) {
    struct Case {
        const wchar_t* operation;
        HRESULT result;
        const char* name = "";  // in the description
        long memberId = 0;
        unsigned kind = 0;
        bool resultLast = false;
        unsigned parameters = 0;
        const char* lastName = "";
    } cases[] = {
        {L"get_Level", S_OK, "get_Level", 1, INVOKE_PROPERTYGET, true, 1, "retval"},
        {L"put_Level", S_OK, "put_Level", 1, INVOKE_PROPERTYPUT, false, 1, "rhs"},
        {L"Level", S_OK, "get_Level", 1, INVOKE_PROPERTYGET, true, 1, "retval"},
        {L"get_Label", S_OK, "get_Label", 2, INVOKE_PROPERTYGET, true, 1, "retval"},
        {L"put_Label", S_FALSE},  // read-only
        {L"get_Owner", QUENBY_E_NOT_CARRIED},
        {L"Reset", S_OK, "Reset", 5, INVOKE_FUNC, false, 0, ""},
        // a declared [out, retval] is Invoke's result
        {L"Ratio", S_OK, "Ratio", 6, INVOKE_FUNC, true, 2, "r"},
        {L"get_Colour", S_OK, "get_Colour", 7, INVOKE_PROPERTYGET, true, 1, "retval"},
        // the type library keeps no name for a put's value
        {L"put_Colour", S_OK, "put_Colour", 7, INVOKE_PROPERTYPUT, false, 1, "rhs"},
        // the result's name is one no parameter has
        {L"Clash", S_OK, "Clash", 8, INVOKE_FUNC, true, 2, "retval_"},
        {L"Missing", S_FALSE},
        {L"Invoke", S_FALSE},  // IDispatch's own are never reached
        {L"QueryInterface", S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.operation));
        std::string bytes;
        ASSERT_EQ(c.result, Member(kDMeter, c.operation, bytes));
        if (c.result != S_OK) {
            EXPECT_EQ("", bytes) << "writes nothing";
            continue;
        }
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
        encoded::Reader reader(b, bytes.size());
        encoded::MethodHead head;
        ASSERT_TRUE(reader.Head(head));
        EXPECT_TRUE(head.dispatch);
        EXPECT_EQ(c.name, head.methodName);
        EXPECT_EQ(c.memberId, head.memberId);
        EXPECT_EQ(c.kind, head.invokeKind);
        EXPECT_EQ(c.resultLast, head.resultLast);
        EXPECT_EQ(c.parameters, head.parameterCount);
        EXPECT_EQ(encoded::kTypeHResult, head.returnType);
        EXPECT_TRUE(reader.AtParameterList(head));
        std::string last;
        for (unsigned p = 0; p < head.parameterCount; ++p) {
            std::uint8_t direction = 0, code = 0;
            unsigned indirection = 0;
            ASSERT_TRUE(reader.Direction(direction) && reader.Type(indirection, code) &&
                        reader.Name(last) && reader.EntryEnd());
            if (c.resultLast && p + 1 == head.parameterCount) {
                EXPECT_EQ(encoded::kDirectionOut, direction);
                EXPECT_EQ(1u, indirection);
            }
        }
        EXPECT_EQ(c.lastName, last);
        std::uint8_t end = 0;
        EXPECT_TRUE(reader.Byte(end) && end == encoded::kEndTag && reader.AtEnd());
    }
}

TEST_F(DispatchEncoderTest, ADispidAndKindGiveTheSameDescriptionAsTheOperationName) {
    struct Case {
        long id;
        long kind;
        const wchar_t* operation;  // null: nothing there
    } cases[] = {
        {4, INVOKE_FUNC, L"Add"},
        {1, INVOKE_PROPERTYGET, L"get_Level"},
        {1, INVOKE_PROPERTYPUT, L"put_Level"},
        {7, INVOKE_PROPERTYPUT, L"put_Colour"},
        {2, INVOKE_PROPERTYPUT, nullptr},
        {4, INVOKE_PROPERTYGET, nullptr},
        {99, INVOKE_FUNC, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string byId, byName;
        if (!c.operation) {
            EXPECT_EQ(S_FALSE, Dispid(c.id, c.kind, byId));
            EXPECT_EQ("", byId);
            continue;
        }
        ASSERT_EQ(S_OK, Dispid(c.id, c.kind, byId));
        ASSERT_EQ(S_OK, Member(kDMeter, c.operation, byName));
        EXPECT_EQ(byName, byId);
    }
}

TEST_F(DispatchEncoderTest, OnlyADispinterfaceWithoutAVtableIsCarriedThisWay) {
    ComPtr<IEncodeVtable> vtable;
    ASSERT_EQ(S_OK, encoder_->QueryInterface(IID_IEncodeVtable, vtable.PutVoid()));
    struct Case {
        const wchar_t* iid;
        HRESULT dispatch;  // IsCarriedDispinterface
        HRESULT vtable;    // IsCarriedInterface, as it always answered
    } cases[] = {
        {kDMeter, S_OK, S_FALSE},
        {kIDerived, S_FALSE, S_OK},
        {kIDualValue, S_FALSE, S_OK},
        {L"{5C7A0E01-4D2B-4C1A-9E11-0000000000FF}", S_FALSE, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.iid));
        Bstr iid(c.iid);
        EXPECT_EQ(c.dispatch, encoder_->IsCarriedDispinterface(library_.Get(), iid.Get()));
        EXPECT_EQ(c.vtable, vtable->IsCarriedInterface(library_.Get(), iid.Get()));
    }
    // A vtable interface's methods are not members here, and the dispinterface's are not in
    // any vtable.
    std::string bytes;
    EXPECT_EQ(S_FALSE, Member(kIDerived, L"Second", bytes));
    Bstr iid(kDMeter), add(L"Add");
    long slot = 0, stack = 0;
    EXPECT_EQ(S_FALSE, vtable->EncodeOperation(library_.Get(), iid.Get(), add.Get(), &slot, &stack,
                                               nullptr));
    EXPECT_EQ(-1, slot);
    EXPECT_EQ(E_POINTER, encoder_->IsCarriedDispinterface(nullptr, iid.Get()));
    EXPECT_EQ(E_POINTER, encoder_->EncodeMember(nullptr, iid.Get(), add.Get(), nullptr));
}

}  // namespace
