// The texts of the Automation kinds beyond 16- and 32-bit numbers and strings.
#include "automation_text.h"
#include "bit_patterns.h"
#include "date_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace quenby;

TEST(AutomationText, DatesAreTheirCalendarInstantsAndReadBackToTheSameBits) {
    struct Case {
        double date;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30T00:00:00"},         {1.0, "1899-12-31T00:00:00"},
        {-1.25, "1899-12-29T06:00:00"},       {36526.5, "2000-01-01T12:00:00"},
        {-657434.0, "0100-01-01T00:00:00"},   {2958465.0, "9999-12-31T00:00:00"},
        {60.0, "1900-02-28T00:00:00"},        {61.0, "1900-03-01T00:00:00"},
        {1.0 / 86400, "1899-12-30T00:00:01"},
    };
    // The whole part counts days from 1899-12-30 and the fraction adds time forward even when the
    // date is negative: -1.25 is one day back, then 0.25 of a day on, 06:00 on the 29th. Day 60 is
    // 28 February and 61 is 1 March, as 1900 had no leap day.
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(DateText(c.date, text)) << c.text;
        EXPECT_EQ(c.text, text);
        double back = 7;
        ASSERT_TRUE(TextToDate(text, back)) << text;
        // Comparing bytes also catches a lost sign of zero, which == would let through.
        EXPECT_EQ(0, std::memcmp(&back, &c.date, sizeof(back))) << text;
    }
    // Any pattern of the calendar's range, with its fraction of a second, comes back whole.
    quenby::test::PatternGenerator g;
    for (int i = 0; i < 20000; ++i) {
        double v = quenby::test::FromBits<double>(g.Next());
        // Dates between -1 and 0 are left out because they share their text with the positive date
        // of the same magnitude, so they cannot come back to the same bits.
        if (!std::isfinite(v) || std::fabs(v) > 3e6 || (v < 0 && v > -1)) continue;
        std::string text;
        ASSERT_TRUE(DateText(v, text)) << v;
        double back = 0;
        ASSERT_TRUE(TextToDate(text, back)) << text;
        ASSERT_EQ(0, std::memcmp(&back, &v, sizeof(v))) << text;
    }
    // Between -1 and 0 the instant is that of the magnitude.
    std::string text;
    ASSERT_TRUE(DateText(-0.25, text));
    EXPECT_EQ("1899-12-30T06:00:00", text);
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e14})
        EXPECT_FALSE(DateText(bad, text)) << bad;
    double ignored = 0;
    // Refused are a month or day the calendar lacks, a missing time, hour 24, an offset, a
    // two-digit year and a point with no digits after it. Outer spaces and a final Z are accepted
    // below.
    for (const char* bad :
         {"", "2000-13-01T00:00:00", "2000-02-30T00:00:00", "1999-01-01", "2000-01-01T24:00:00",
          "2000-01-01T00:00:00+01:00", "99-01-01T00:00:00", "2000-01-01T00:00:00."})
        EXPECT_FALSE(TextToDate(bad, ignored)) << bad;
    EXPECT_TRUE(TextToDate(" 2000-01-01T12:00:00Z ", ignored));
    EXPECT_EQ(36526.5, ignored);
}

TEST(AutomationText, CurrencyAndDecimalKeepEveryDigit) {
    struct Money {
        std::int64_t value;
        const char* text;
    } money[] = {{INT64_MIN, "-922337203685477.5808"},
                 {INT64_MAX, "922337203685477.5807"},
                 {0, "0"},
                 {-1, "-0.0001"},
                 {50000, "5"},
                 {12345, "1.2345"},
                 {-1234500, "-123.45"}};
    // The integer counts ten-thousandths, and zeros at the end of the fraction are dropped: 12345
    // is "1.2345", 50000 is "5". INT64_MIN needs care because its magnitude does not fit in an
    // int64_t.
    for (const Money& m : money) {
        EXPECT_EQ(m.text, CurrencyText(m.value));
        std::int64_t back = 7;
        ASSERT_TRUE(TextToCurrency(m.text, back)) << m.text;
        EXPECT_EQ(m.value, back) << m.text;
    }
    std::int64_t ignored = 0;
    // The two long numbers lie one ten-thousandth past either end of the range, so the limits
    // themselves must pass and their neighbours fail.
    for (const char* bad :
         {"", "1.23456", "922337203685477.5808", "-922337203685477.5809", "1e3", "abc", "."})
        EXPECT_FALSE(TextToCurrency(bad, ignored)) << bad;
    EXPECT_TRUE(TextToCurrency("1.500000", ignored)) << "zeros past four digits are no digits";
    EXPECT_EQ(15000, ignored);

    struct Exact {
        DecimalValue value;
        const char* text;
    } exact[] = {{{false, 0, 0xFFFFFFFF, ~0ULL}, "79228162514264337593543950335"},
                 {{true, 28, 0xFFFFFFFF, ~0ULL}, "-7.9228162514264337593543950335"},
                 {{true, 0, 0, 0}, "-0"},
                 {{false, 2, 0, 150}, "1.50"},
                 {{false, 28, 0, 1}, "0.0000000000000000000000000001"},
                 {{false, 3, 0, 0}, "0.000"}};
    // The digits are a 96-bit integer, high above low, divided by ten to the scale: 150 with scale
    // 2 is "1.50". Unlike currency, zeros at the end stay, because they carry the scale, and the
    // sign is kept even for zero. Each field is compared, since equal amounts may differ in scale.
    for (const Exact& e : exact) {
        EXPECT_EQ(e.text, DecimalText(e.value));
        DecimalValue back;
        ASSERT_TRUE(TextToDecimal(e.text, back)) << e.text;
        EXPECT_EQ(e.value.negative, back.negative) << e.text;
        EXPECT_EQ(e.value.scale, back.scale) << e.text;
        EXPECT_EQ(e.value.high, back.high) << e.text;
        EXPECT_EQ(e.value.low, back.low) << e.text;
    }
    DecimalValue d;
    EXPECT_FALSE(TextToDecimal("79228162514264337593543950336", d)) << "beyond 96 bits";
    EXPECT_FALSE(TextToDecimal("0.00000000000000000000000000001", d)) << "29 fraction digits";
}

TEST(AutomationText, BooleansAndWideIntegers) {
    EXPECT_EQ("true", BoolText(true));
    EXPECT_EQ("false", BoolText(false));
    for (const char* t : {"true", "1", "-1", " true "}) EXPECT_TRUE(TextToBool(t)) << t;
    for (const char* t : {"false", "0", ""}) EXPECT_FALSE(TextToBool(t)) << t;
    EXPECT_EQ("-9223372036854775808", Int64Text(INT64_MIN));
    EXPECT_EQ("18446744073709551615", UInt64Text(UINT64_MAX));
    EXPECT_EQ(UINT64_MAX, TextToUInt64Bits("18446744073709551615"));
    // A negative text gives its two's complement bits, so "-1" sets all 64 and matches UINT64_MAX,
    // while the lowest signed value sets just the top bit.
    EXPECT_EQ(UINT64_MAX, TextToUInt64Bits("-1"));
    EXPECT_EQ(0x8000000000000000ULL, TextToUInt64Bits("-9223372036854775808"));
}
