// The texts of the Automation kinds beyond 16- and 32-bit numbers and strings, the same on
// both sides of a call, each in its XML Schema form and read back to the last bit.
#pragma once

#include <cstdint>
#include <string>

namespace quenby {

// xsd:boolean: "true" or "false"; read: "true" and "1" are true, "false" and "0" false, and
// any other integer text true when it is not 0 (a VARIANT_BOOL's -1 included).
std::string BoolText(bool value);
bool TextToBool(const std::string& text);

// xsd:long and xsd:unsignedLong; read keeping the low 64 bits of the number, like the
// 32-bit reading (C strtoll rules for the sign and the digits, without clamping).
std::string Int64Text(std::int64_t value);
std::string UInt64Text(std::uint64_t value);
std::uint64_t TextToUInt64Bits(const std::string& text);

// A currency value (an integer count of ten-thousandths) as xsd:decimal: its digits with
// the point before the last four, trailing zeros of the fraction left out. Read: false for a
// text that is not a decimal or whose value a currency does not hold exactly.
std::string CurrencyText(std::int64_t tenThousandths);
bool TextToCurrency(const std::string& text, std::int64_t& tenThousandths);

// A DECIMAL: a 96-bit magnitude, a scale of 0 to 28 and a sign. Written as xsd:decimal with
// exactly `scale` digits after the point (so 1.50 stays apart from 1.5) and a "-" whenever
// the sign is set (negative zero included). Read: false for any other text.
struct DecimalValue {
    bool negative = false;
    std::uint8_t scale = 0;
    std::uint32_t high = 0;  // bits 64 to 95
    std::uint64_t low = 0;   // bits 0 to 63
};
std::string DecimalText(const DecimalValue& value);
bool TextToDecimal(const std::string& text, DecimalValue& value);

}  // namespace quenby
