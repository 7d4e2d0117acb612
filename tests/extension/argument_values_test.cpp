// Accessor text to argument values, values to stack slots, and values back to response text.
#include "argument_record.h"
#include "response_text.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quenby;
using namespace quenby::extension;

namespace {

// Kind, direction and passing mode are set before ResetValue, so the reset works on a record that
// is already described. Tests that pass text in call DecodeText afterwards, while an Out record is
// used just as the reset leaves it.
ArgumentRecord Record(ArgumentKind kind, Direction direction, bool byReference) {
    ArgumentRecord r;
    r.kind = kind;
    r.direction = direction;
    r.byReference = byReference;
    r.ResetValue();
    return r;
}

}  // namespace

// Leading blanks and one sign are accepted, then digits are read up to the first character that is
// not one. "0x10" therefore stops at the x and gives 0, "3.9" gives 3, and text with no leading
// number gives 0 rather than an error.
TEST(ArgumentValues, IntegersFollowAtoi) {
    struct Case {
        const wchar_t* text;
        std::int32_t value;
    } cases[] = {{L"12abc", 12}, {L"abc", 0},      {L"-7", -7},  {L"  42", 42},
                 {L"+5", 5},     {L"", 0},         {L"0x10", 0}, {L"2147483647", 2147483647},
                 {L"3.9", 3},    {L"\t-0012", -12}};
    for (const Case& c : cases) EXPECT_EQ(c.value, TextToInteger(c.text)) << c.text;
}

// Text outside the 16-bit range wraps instead of being clamped or refused: 70000 is 65536 + 4464,
// so 4464 remains, and 32768 is 0x8000, which reads as -32768.
TEST(ArgumentValues, ShortsKeepTheLow16Bits) {
    struct Case {
        const wchar_t* text;
        std::int16_t value;
    } cases[] = {{L"70000", 4464}, {L"-1", -1}, {L"32768", -32768}, {L"65535", -1}, {L"12", 12}};
    for (const Case& c : cases) EXPECT_EQ(c.value, TextToShort(c.text)) << c.text;
}

// Exact comparison is sound here because each expected number has an exact float representation,
// 1e10 included. Trailing text is ignored and text without a number gives 0.
TEST(ArgumentValues, FloatsFollowAtof) {
    EXPECT_EQ(2.5f, TextToFloat(L"2.5"));
    EXPECT_EQ(-0.125f, TextToFloat(L"-0.125xyz"));
    EXPECT_EQ(0.0f, TextToFloat(L"x"));
    EXPECT_EQ(1.0e10f, TextToFloat(L"1e10"));
}

TEST(ArgumentValues, ValuesByValueFillTheirSlot) {
    ArgumentRecord s = Record(ArgumentKind::Short, Direction::In, false);
    s.DecodeText(L"-2");
    // The short is zero-extended: -2 is 0xFFFE in 16 bits and the upper half of the slot stays
    // clear.
    EXPECT_EQ(0x0000FFFEu, s.StackSlot());

    ArgumentRecord l = Record(ArgumentKind::Long, Direction::In, false);
    l.DecodeText(L"-7");
    // A long fills the whole slot, so -7 appears as 2^32 - 7.
    EXPECT_EQ(0xFFFFFFF9u, l.StackSlot());

    ArgumentRecord f = Record(ArgumentKind::Float, Direction::In, false);
    f.DecodeText(L"2.5");
    // The slot carries the float's bit pattern, not a number converted to an integer, so the bits
    // are copied back into a float before comparing.
    float back;
    std::uint32_t bits = f.StackSlot();
    std::memcpy(&back, &bits, 4);
    EXPECT_EQ(2.5f, back);

    ArgumentRecord b = Record(ArgumentKind::String, Direction::In, false);
    b.DecodeText(L"hello");
    // A by-value string puts the BSTR pointer itself in the slot. The slot is 32 bits wide, so the
    // pointer survives the round trip only where addresses fit in 32 bits.
    auto text = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(b.StackSlot()));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(L"hello", text);

    ArgumentRecord empty = Record(ArgumentKind::String, Direction::In, false);
    empty.DecodeText(L"");
    auto none = reinterpret_cast<BSTR>(static_cast<std::uintptr_t>(empty.StackSlot()));
    ASSERT_NE(nullptr, none) << "callees get an empty string, not a null one";
    // SysStringLen also returns 0 for a null BSTR, so the null check above is what tells an empty
    // string from a missing one.
    EXPECT_EQ(0u, SysStringLen(none));
}

TEST(ArgumentValues, ReferencesPointAtTheCellTheCallWrites) {
    ArgumentRecord l = Record(ArgumentKind::Long, Direction::InOut, true);
    l.DecodeText(L"41");
    // The slot holds the address of the record's own cell. The test plays the callee by writing
    // through it, and ValueText sees 42 with no step that copies the result back.
    auto p = reinterpret_cast<LONG*>(static_cast<std::uintptr_t>(l.StackSlot()));
    EXPECT_EQ(41, *p);
    *p = 42;
    EXPECT_EQ("42", ValueText(l));

    ArgumentRecord s = Record(ArgumentKind::String, Direction::Out, true);
    auto ps = reinterpret_cast<BSTR*>(static_cast<std::uintptr_t>(s.StackSlot()));
    // An output string starts as a null BSTR, so the callee can store its own allocation without
    // overwriting an earlier one.
    EXPECT_EQ(nullptr, *ps);
    *ps = SysAllocString(L"a<b&c>d");
    EXPECT_EQ("a&lt;b&amp;c&gt;d", ValueText(s));
}

// Unsigned kinds render as the signed number of the same bits, so 65535 as UShort becomes -1.
// Floats use digits that suit their own precision: -0.1 would show extra digits if it were printed
// as a widened double. A carriage return is written as a character reference because an XML parser
// would otherwise turn CR LF into a single LF.
TEST(ArgumentValues, OutputsRenderAsTheResponseWritesThem) {
    struct Case {
        ArgumentKind kind;
        const wchar_t* text;
        const char* rendered;
    } cases[] = {{ArgumentKind::Float, L"2.5", "2.5"},
                 {ArgumentKind::Float, L"-0.1", "-0.1"},
                 {ArgumentKind::Short, L"-1", "-1"},
                 {ArgumentKind::Short, L"70000", "4464"},
                 {ArgumentKind::Int, L"-2147483648", "-2147483648"},
                 {ArgumentKind::Long, L"5", "5"},
                 {ArgumentKind::Float, L"1.25e-7", "1.25e-07"},
                 {ArgumentKind::Float, L"-0", "-0"},
                 {ArgumentKind::Double, L"0.1", "0.1"},
                 {ArgumentKind::Double, L"4.9406564584124654e-324", "5e-324"},
                 {ArgumentKind::Double, L"INF", "INF"},
                 {ArgumentKind::UShort, L"65535", "-1"},
                 {ArgumentKind::ULong, L"4294967295", "-1"},
                 {ArgumentKind::UInt, L"-2147483648", "-2147483648"},
                 {ArgumentKind::String, L"", ""},
                 {ArgumentKind::String, L"  a\r\nb  ", "  a&#13;\nb  "},
                 {ArgumentKind::String, L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"}};
    for (const Case& c : cases) {
        ArgumentRecord r = Record(c.kind, Direction::InOut, true);
        r.DecodeText(c.text);
        EXPECT_EQ(c.rendered, ValueText(r)) << c.text;
    }
    // A string the callee never set renders like an empty one, so the response text does not tell
    // the two apart.
    ArgumentRecord null = Record(ArgumentKind::String, Direction::Out, true);
    EXPECT_EQ("", ValueText(null));
}

TEST(ArgumentValues, AStringXmlCannotCarryIsNoReply) {
    // U+0001 is outside the characters XML 1.0 allows, and a surrogate without its partner encodes
    // no character. DecodeText stands outside the EXPECT_THROW, so the record must accept such
    // text and the failure must come from rendering.
    for (const wchar_t* t : {L"\x01", L"a\xD800", L"\xDC00"}) {
        ArgumentRecord r = Record(ArgumentKind::String, Direction::InOut, true);
        r.DecodeText(t);
        EXPECT_THROW(ValueText(r), HResultError);
    }
}

TEST(ArgumentValues, ADoubleByValueTakesTwoSlots) {
    std::vector<ArgumentRecord> records;
    records.push_back(Record(ArgumentKind::Double, Direction::In, false));
    records.push_back(Record(ArgumentKind::Long, Direction::In, false));
    records[0].DecodeText(L"-2.5");
    records[1].DecodeText(L"7");
    int object = 0;
    auto slots = BuildArgumentSlots(&object, records);
    // One slot for the interface pointer, two for the double and one for the long. The double
    // occupies slots 1 and 2, which moves the long to slot 3.
    ASSERT_EQ(4u, slots.size());
    double back;
    std::memcpy(&back, &slots[1], 8);
    EXPECT_EQ(-2.5, back);
    EXPECT_EQ(7u, slots[3]);
}

TEST(ArgumentValues, HResultsAreSignedDecimal) {
    EXPECT_EQ("0", HResultText(S_OK));
    EXPECT_EQ("1", HResultText(S_FALSE));
    // E_FAIL is 0x80004005, or 2147500037 unsigned; less 2^32 that is -2147467259.
    EXPECT_EQ("-2147467259", HResultText(E_FAIL));
}

TEST(ArgumentValues, SlotsStartWithTheInterfacePointer) {
    std::vector<ArgumentRecord> records;
    records.push_back(Record(ArgumentKind::Long, Direction::In, false));
    records.push_back(Record(ArgumentKind::Long, Direction::Out, true));
    records[0].DecodeText(L"9");
    int object = 0;
    auto slots = BuildArgumentSlots(&object, records);
    ASSERT_EQ(3u, slots.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&object), slots[0]);
    EXPECT_EQ(9u, slots[1]);
    // The by-reference slot points into the record, so the records must outlive every use of the
    // slots.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&records[1].value->lVal), slots[2]);
}
