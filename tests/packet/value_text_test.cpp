// Value texts: what both sides of a call write and read.
#include "bit_patterns.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace quenby;

using quenby::test::BitsOf;
using quenby::test::FromBits;

// Checks the functions that turn numbers and strings into the text of a message and back. Numbers
// are tested both ways: written and read back to the same bits, written with the fewest digits
// that allow this, and read from forms other writers use. A NaN's text cannot hold its bits, so a
// second string carries them beside it. The last tests cover escaping, CDATA sections and the
// characters XML admits. Float and double have separate functions, and each width is checked with
// its own.
TEST(ValueText, DoublesReadBackToTheSameBits) {
    quenby::test::PatternGenerator g;
    for (int i = 0; i < 50000; ++i) {
        const unsigned long long p = g.Next();
        const double v = FromBits<double>(p);
        // Only NaN is left out, since its text does not tell one NaN from another; infinities go
        // through the round trip like numbers.
        if (std::isnan(v)) continue;
        const std::string text = DoubleText(v);
        // Bits are compared, not values, because -0.0 == 0.0 would hide a lost sign.
        ASSERT_EQ(p, BitsOf<unsigned long long>(TextToDouble(text)))
            << std::hex << p << " " << text;
    }
}

TEST(ValueText, FloatsReadBackToTheSameBits) {
    // Every 65521st pattern of the whole range, subnormals and both zeros included.
    for (unsigned long long p = 0; p <= 0xFFFFFFFFull; p += 65521) {
        // The counter is wider than the pattern, so the last step goes past 0xFFFFFFFF and ends
        // the loop; a 32-bit counter would wrap round and never stop.
        const float v = FromBits<float>(static_cast<unsigned>(p));
        if (std::isnan(v)) continue;
        const std::string text = FloatText(v);
        ASSERT_EQ(static_cast<unsigned>(p), BitsOf<unsigned>(TextToFloat(text)))
            << std::hex << p << " " << text;
    }
}

TEST(ValueText, NumbersAreWrittenWithTheFewestDigits) {
    EXPECT_EQ("0.1", DoubleText(0.1));
    // Widened to double, 0.1f is about 0.10000000149, so "0.1" comes out only if the digits are
    // chosen for the width of a float.
    EXPECT_EQ("0.1", FloatText(0.1f));
    EXPECT_EQ("2.5", FloatText(2.5f));
    EXPECT_EQ("1.25e-07", DoubleText(1.25e-7));
    EXPECT_EQ("-0", DoubleText(-0.0));
    EXPECT_EQ("0", FloatText(0.0f));
    // The value is nearer 4.94e-324, but the single digit 5 is enough, as no other double lies
    // closer to 5e-324.
    EXPECT_EQ("5e-324", DoubleText(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ("1e-45", FloatText(std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ("1.7976931348623157e+308", DoubleText(std::numeric_limits<double>::max()));
    EXPECT_EQ("3.4028235e+38", FloatText(std::numeric_limits<float>::max()));
    EXPECT_EQ("123456789", DoubleText(123456789.0));
}

// The text is the %g form of as many significant digits as it has, and one digit fewer
// would not read back.
template <class T>
void ExpectFewestDigits(T v, const std::string& text) {
    // Cuts off the exponent so that its digits are not counted. For "1.25e-07" the mantissa "1.25"
    // gives 3 digits; "%.3g" must then give the same text, and the two-digit form must read back
    // as another number.
    const std::string mantissa = text.substr(0, text.find('e'));
    // Leading zeros are not significant: in "0.1" counting starts at the 1. Trailing zeros do
    // count, so "100" would be three digits and fail, since the two-digit form "1e+02" reads back
    // as 100 too.
    const std::size_t first = mantissa.find_first_of("123456789");
    int digits = 0;
    for (std::size_t k = first == std::string::npos ? mantissa.size() : first; k < mantissa.size();
         ++k)
        if (mantissa[k] >= '0' && mantissa[k] <= '9') ++digits;
    if (digits == 0) digits = 1;  // a zero
    char form[64];
    // The MinGW function writes exponents with at least two digits, as C99 has it, where older
    // Microsoft runtimes write three and the texts would differ.
    __mingw_snprintf(form, sizeof(form), "%.*g", digits, static_cast<double>(v));
    ASSERT_EQ(std::string(form), text);
    // One digit is the least there is; "%.0g" is treated as "%.1g" and would give the same text
    // again.
    if (digits == 1) return;
    __mingw_snprintf(form, sizeof(form), "%.*g", digits - 1, static_cast<double>(v));
    const T fewer =
        sizeof(T) == 4 ? static_cast<T>(TextToFloat(form)) : static_cast<T>(TextToDouble(form));
    ASSERT_NE(0, std::memcmp(&v, &fewer, sizeof(T))) << text;
}

// Over many bit patterns, and every power of two, whose neighbours lie unevenly about it.
TEST(ValueText, EveryNumberTakesTheFewestDigitsThatReadBack) {
    quenby::test::PatternGenerator g;
    for (int i = 0; i < 50000; ++i) {
        const double v = FromBits<double>(g.Next());
        // INF and NaN have no digits to count.
        if (!std::isfinite(v)) continue;
        SCOPED_TRACE(i);
        ExpectFewestDigits(v, DoubleText(v));
    }
    // From the smallest subnormal, 2^-1074, to the largest power of two a double holds. Below a
    // power of two the doubles lie half as far apart as above it, so a search that assumes even
    // spacing goes wrong here.
    for (int e = -1074; e <= 1023; ++e) {
        SCOPED_TRACE(e);
        ExpectFewestDigits(std::ldexp(1.0, e), DoubleText(std::ldexp(1.0, e)));
    }
    for (unsigned long long p = 0; p <= 0xFFFFFFFFull; p += 65521) {
        const float v = FromBits<float>(static_cast<unsigned>(p));
        if (!std::isfinite(v)) continue;
        SCOPED_TRACE(p);
        ExpectFewestDigits(v, FloatText(v));
    }
    // The same for float, whose smallest subnormal is 2^-149.
    for (int e = -149; e <= 127; ++e) {
        SCOPED_TRACE(e);
        ExpectFewestDigits(std::ldexp(1.0f, e), FloatText(std::ldexp(1.0f, e)));
    }
}

TEST(ValueText, InfinitiesAndNaNHaveTheirSchemaNames) {
    EXPECT_EQ("INF", DoubleText(std::numeric_limits<double>::infinity()));
    EXPECT_EQ("-INF", FloatText(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ("NaN", DoubleText(std::numeric_limits<double>::quiet_NaN()));
    // The sign of a NaN is dropped from the text.
    EXPECT_EQ("NaN", FloatText(-std::numeric_limits<float>::quiet_NaN()));
}

// What a NaN carries beside its text, and what a reader does with it: the bits of plain
// "NaN" carry nothing, every other NaN its own bits, and digits that name no NaN of the
// width, or a value that is no NaN, change nothing.
TEST(ValueText, ANaNsBitsTravelBesideItsTextUnlessPlainNaNGivesThemBack) {
    // carried is the expected hex string: empty when the text alone gives the bits back, else 16
    // digits for a double.
    const struct {
        unsigned long long bits;
        const char* carried;
    } doubles[] = {
        {0x7FF8000000000000ull, ""},
        {0xFFF8000000000000ull, "FFF8000000000000"},
        {0x7FF0000000000001ull, "7FF0000000000001"},
        {0x7FFFFFFFFFFFFFFFull, "7FFFFFFFFFFFFFFF"},
        {0x7FF0000000000000ull, ""},  // INF
        {0x3FF0000000000000ull, ""},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.carried);
        double v;
        // The bits are copied and later handed over by address, because loading a signalling NaN
        // into an x87 register can set its quiet bit and turn 7FF0000000000001 into
        // 7FF8000000000001.
        std::memcpy(&v, &c.bits, sizeof(v));
        EXPECT_EQ(c.carried, DoubleNanBits(&v));
        double read = TextToDouble(DoubleText(v));
        // Follows a receiver's order: first the text gives a value, then the carried bits replace
        // it if it is a NaN. For INF and 1.0 nothing is carried and the text does it all.
        RestoreDoubleNanBits(DoubleNanBits(&v), &read);
        unsigned long long got;
        std::memcpy(&got, &read, sizeof(got));
        EXPECT_EQ(c.bits, got);
    }
    const struct {
        std::uint32_t bits;
        const char* carried;
    } floats[] = {{0x7FC00000u, ""}, {0xFFC00000u, "FFC00000"}, {0x7F800001u, "7F800001"}};
    for (const auto& c : floats) {
        SCOPED_TRACE(c.carried);
        float v;
        std::memcpy(&v, &c.bits, sizeof(v));
        EXPECT_EQ(c.carried, FloatNanBits(&v));
        float read = TextToFloat("NaN");
        RestoreFloatNanBits(FloatNanBits(&v), &read);
        std::uint32_t got;
        std::memcpy(&got, &read, sizeof(got));
        EXPECT_EQ(c.bits, got);
    }
    // In order: the bits of 1.0, the bits of infinity, 15 digits, 17 digits, a sign within 16
    // characters, a character that is not hex, and nothing.
    const char* ignored[] = {"3FF0000000000000",
                             "7FF0000000000000",
                             "7FF000000000001",
                             "7FF00000000000011",
                             "+7FF000000000001",
                             "7FF000000000000G",
                             ""};
    for (const char* hex : ignored) {
        SCOPED_TRACE(hex);
        double plain = TextToDouble("NaN");
        RestoreDoubleNanBits(hex, &plain);
        // An empty result means the value is still the plain NaN.
        EXPECT_EQ(std::string(), DoubleNanBits(&plain));
    }
    double one = 1.0;
    RestoreDoubleNanBits("7FF0000000000001", &one);
    EXPECT_EQ(1.0, one);
    float plainFloat = TextToFloat("NaN");
    // Sixteen digits do not fit a float, which takes eight, so the NaN stays as it was.
    RestoreFloatNanBits("7FF0000000000001", &plainFloat);
    EXPECT_EQ(std::string(), FloatNanBits(&plainFloat));
}

TEST(ValueText, ReadsEveryFormAWriterMayGive) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"2.500000", 2.5},       // printf %f
        {"1.25e-007", 1.25e-7},  // _gcvt with a three-digit exponent
        {"1.e+020", 1e20},       // _gcvt's trailing point
        {"1.25E-7", 1.25e-7},    // xsd:double
        {"+.5", 0.5},           {"5.", 5.0}, {"  -7.5xyz", -7.5},
        {"abc", 0.0},           {"", 0.0},   {"-0", -0.0},
    };
    // Each text goes through both readers. Leading spaces are skipped and reading stops at the
    // first character that does not fit, so "  -7.5xyz" gives -7.5 and "abc" gives 0.
    for (const Case& c : cases) {
        EXPECT_EQ(BitsOf<unsigned long long>(c.value),
                  BitsOf<unsigned long long>(TextToDouble(c.text)))
            << c.text;
        EXPECT_EQ(BitsOf<unsigned>(static_cast<float>(c.value)),
                  BitsOf<unsigned>(TextToFloat(c.text)))
            << c.text;
    }
    const double inf = std::numeric_limits<double>::infinity();
    // "1.#INF" here, and "-1.#IND" and "1.#QNAN" below, are what older Microsoft runtimes print
    // for these values.
    for (const char* text : {"INF", "inf", "+INF", "Infinity", "1.#INF", " 1.#INF"})
        EXPECT_EQ(inf, TextToDouble(text)) << text;
    for (const char* text : {"-INF", "-inf", "-1.#INF"}) {
        EXPECT_EQ(-inf, TextToDouble(text)) << text;
        EXPECT_EQ(-std::numeric_limits<float>::infinity(), TextToFloat(text)) << text;
    }
    for (const char* text : {"NaN", "nan", "-1.#IND", "1.#QNAN", "-nan"}) {
        EXPECT_TRUE(std::isnan(TextToDouble(text))) << text;
        EXPECT_TRUE(std::isnan(TextToFloat(text))) << text;
    }
    // Correct rounding: the float nearest the decimal, not the float nearest its double.
    EXPECT_EQ(0x3F800001u, BitsOf<unsigned>(TextToFloat("1.00000005960464477539062501")));
}

// Values above INT32_MAX wrap: 4294967295 is 0xFFFFFFFF and reads as -1, 2147483648 is 0x80000000
// and reads as INT32_MIN. Text after the digits is ignored, and text without digits gives 0.
TEST(ValueText, IntegersKeepTheirLow32Bits) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {{"-2147483648", INT32_MIN},
                 {"2147483647", INT32_MAX},
                 {"4294967295", -1},
                 {"2147483648", INT32_MIN},
                 {"-1", -1},
                 {"12abc", 12},
                 {" +5", 5},
                 {"x", 0},
                 {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(c.value, TextToInt32(c.text)) << c.text;
}

TEST(ValueText, CharacterDataEscapesMarkupAndCarriageReturns) {
    EXPECT_EQ("a&amp;b&lt;c&gt;d", EscapeCharacterData("a&b<c>d"));
    // An XML parser turns a literal CR LF, or a CR alone, into LF; only the reference &#13; brings
    // the CR through.
    EXPECT_EQ("a&#13;\nb&#13;", EscapeCharacterData("a\r\nb\r"));
    EXPECT_EQ(" \t ", EscapeCharacterData(" \t "));
    EXPECT_EQ("\xe4\xb8\xad", EscapeCharacterData("\xe4\xb8\xad"));
}

// "]]>" would end the section, so it is divided between two sections after "]]". A reference means
// nothing inside CDATA, so for a CR the section is closed, &#13; written outside, and a new one
// opened.
TEST(ValueText, CdataSectionsSplitTheirEndAndLetCarriageReturnsOut) {
    EXPECT_EQ("plain <b>&amp;", CdataContents("plain <b>&amp;"));
    EXPECT_EQ("a]]]]><![CDATA[>b", CdataContents("a]]>b"));
    EXPECT_EQ("]]]]><![CDATA[>]]]]><![CDATA[>", CdataContents("]]>]]>"));
    EXPECT_EQ("a]]>&#13;<![CDATA[\nb", CdataContents("a\r\nb"));
    EXPECT_EQ("", CdataContents(""));
}

// The text is UTF-16: a high surrogate must be followed by a low one, as in D83D DE00, and either
// alone is refused. The length is passed along, so a NUL is seen as a character; the case builds
// it with a count because a plain literal would end there and be empty.
TEST(ValueText, TellsWhatXmlCanCarry) {
    struct Case {
        std::wstring text;
        bool carried;
    } cases[] = {
        {L"", true},
        {L"\t\n\r plain", true},
        {L"\u4E2D\xD83D\xDE00\xDBFF\xDFFF", true},
        {L"\xFFFD\xE000\xD7FF", true},
        {std::wstring(1, L'\0'), false},
        {L"\x01", false},
        {L"a\x1F", false},
        {L"\xD800", false},
        {L"\xD800x", false},
        {L"\xDC00\xD800", false},
        {L"\xFFFE", false},
        {L"\xFFFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.carried, IsXmlText(c.text.data(), c.text.size())) << c.text.size();
}
