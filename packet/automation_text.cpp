#include "automation_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quenby {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without blanks around it, as an element's value may carry them.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

// An optional sign, digits, optionally a point and more digits; at least one digit.
bool SplitDecimal(const std::string& text, bool& negative, std::string& whole,
                  std::string& fraction) {
    const std::string t = Trimmed(text);
    std::size_t i = 0;
    negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    const std::size_t w = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    whole = t.substr(w, i - w);
    fraction.clear();
    if (i < t.size() && t[i] == '.') {
        const std::size_t f = ++i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        fraction = t.substr(f, i - f);
    }
    return i == t.size() && !(whole.empty() && fraction.empty());
}

// The 96-bit magnitude as three 32-bit limbs, least significant first.
struct Magnitude {
    std::uint32_t limb[3] = {};
    bool IsZero() const { return !limb[0] && !limb[1] && !limb[2]; }
    // Divides by 10 and gives the remainder.
    unsigned DivideBy10() {
        std::uint64_t rest = 0;
        for (int i = 2; i >= 0; --i) {
            const std::uint64_t cur = (rest << 32) | limb[i];
            limb[i] = static_cast<std::uint32_t>(cur / 10);
            rest = cur % 10;
        }
        return static_cast<unsigned>(rest);
    }
    // Multiplies by 10 and adds the digit; false on overflow of 96 bits.
    bool MultiplyAdd(unsigned digit) {
        std::uint64_t carry = digit;
        for (std::uint32_t& l : limb) {
            const std::uint64_t cur = static_cast<std::uint64_t>(l) * 10 + carry;
            l = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
        return carry == 0;
    }
};

std::string Digits(Magnitude m) {
    std::string digits;
    do digits.insert(digits.begin(), static_cast<char>('0' + m.DivideBy10()));
    while (!m.IsZero());
    return digits;
}

}  // namespace

std::string BoolText(bool value) { return value ? "true" : "false"; }

bool TextToBool(const std::string& text) {
    const std::string t = Trimmed(text);
    if (t == "true") return true;
    if (t == "false") return false;
    return TextToUInt64Bits(t) != 0;
}

std::string UInt64Text(std::uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

std::string Int64Text(std::int64_t value) {
    if (value >= 0) return UInt64Text(static_cast<std::uint64_t>(value));
    return "-" + UInt64Text(~static_cast<std::uint64_t>(value) + 1);
}

std::uint64_t TextToUInt64Bits(const std::string& text) {
    const std::string t = Trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    std::uint64_t v = 0;
    while (i < t.size() && IsDigit(t[i])) v = v * 10 + static_cast<unsigned>(t[i++] - '0');
    return negative ? ~v + 1 : v;
}

std::string CurrencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // The magnitude of the most negative value needs the unsigned range.
    const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(tenThousandths) + 1
                                             : static_cast<std::uint64_t>(tenThousandths);
    std::string text = UInt64Text(magnitude / 10000);
    char fraction[8];
    std::snprintf(fraction, sizeof(fraction), "%04u", static_cast<unsigned>(magnitude % 10000));
    std::string f = fraction;
    while (!f.empty() && f.back() == '0') f.pop_back();
    if (!f.empty()) text += "." + f;
    return negative ? "-" + text : text;
}

bool TextToCurrency(const std::string& text, std::int64_t& tenThousandths) {
    bool negative;
    std::string whole, fraction;
    if (!SplitDecimal(text, negative, whole, fraction)) return false;
    while (fraction.size() > 4 && fraction.back() == '0') fraction.pop_back();
    if (fraction.size() > 4) return false;
    fraction.append(4 - fraction.size(), '0');
    std::uint64_t magnitude = 0;
    for (char c : whole + fraction) {
        const unsigned d = static_cast<unsigned>(c - '0');
        if (magnitude > (UINT64_MAX - d) / 10) return false;
        magnitude = magnitude * 10 + d;
    }
    const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    if (magnitude > limit) return false;
    tenThousandths =
        negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::string DecimalText(const DecimalValue& value) {
    Magnitude m;
    m.limb[0] = static_cast<std::uint32_t>(value.low);
    m.limb[1] = static_cast<std::uint32_t>(value.low >> 32);
    m.limb[2] = value.high;
    std::string digits = Digits(m);
    if (digits.size() <= value.scale) digits.insert(0, value.scale + 1 - digits.size(), '0');
    if (value.scale > 0) digits.insert(digits.size() - value.scale, ".");
    return value.negative ? "-" + digits : digits;
}

bool TextToDecimal(const std::string& text, DecimalValue& value) {
    bool negative;
    std::string whole, fraction;
    if (!SplitDecimal(text, negative, whole, fraction) || fraction.size() > 28) return false;
    Magnitude m;
    for (char c : whole + fraction)
        if (!m.MultiplyAdd(static_cast<unsigned>(c - '0'))) return false;
    value.negative = negative;
    value.scale = static_cast<std::uint8_t>(fraction.size());
    value.low = m.limb[0] | static_cast<std::uint64_t>(m.limb[1]) << 32;
    value.high = m.limb[2];
    return true;
}

}  // namespace quenby
