#include "value_text.h"

#include "xml_escape.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>

namespace quenby {

namespace {

// The C runtime's gdtoa conversions: correctly rounded both ways, whatever the platform's
// msvcrt does.
template <class T>
T ReadNumber(const char* text, char** end);
template <>
float ReadNumber<float>(const char* text, char** end) {
    return __mingw_strtof(text, end);
}
template <>
double ReadNumber<double>(const char* text, char** end) {
    return __mingw_strtod(text, end);
}

// Compares representations, not values: 0.0 and -0.0 are equal under == but differ here, so the
// sign of zero survives the round trip.
template <class T>
bool SameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Leaves the text it tried in buf whether or not it reads back; ShortestText returns that buffer.
// Widening a float to double is exact, so the printed digits are those of the original value.
template <class T>
bool ReadsBack(T value, int digits, char (&buf)[64]) {
    __mingw_snprintf(buf, sizeof(buf), "%.*g", digits, static_cast<double>(value));
    return SameBits(ReadNumber<T>(buf, nullptr), value);
}

// The significant digits of the shortest decimal that reads back to the value.
template <class T>
int ShortestDigits(T value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = buf; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    return digits;
}

// A value whose significand bits are all 0 lies nearer its neighbour below than above.
bool IsOnAPowerOfTwo(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0x7FFFFFu) == 0;
}
bool IsOnAPowerOfTwo(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0xFFFFFFFFFFFFFull) == 0;
}

// maxDigits always reads back. Every text of n digits is one of n + 1 digits too, so once a
// count reads back every larger one does: the fewest is found by halving. Where the decimals
// that read back lie evenly around the value, the shortest decimal's count is that fewest,
// and the correctly rounded text of that count is among them; on a power of two the halving
// decides, as the platform's reading may take a shorter text than the shortest decimal.
template <class T>
std::string ShortestText(T value, int maxDigits) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buf[64];
    const int shortest = IsOnAPowerOfTwo(value) ? 0 : ShortestDigits(value);
    if (shortest >= 1 && shortest <= maxDigits) {
        // The form of printf's %.*g, correctly rounded.
        const auto r =
            std::to_chars(buf, buf + sizeof(buf) - 1, value, std::chars_format::general, shortest);
        *r.ptr = '\0';
        return buf;
    }
    int low = 1, high = maxDigits;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (ReadsBack(value, middle, buf))
            high = middle;
        else
            low = middle + 1;
    }
    if (!ReadsBack(value, low, buf)) ReadsBack(value, maxDigits, buf);
    return buf;
}

// Only text is lowered, so word must be given in lower case. A text shorter than word stops at its
// terminating null, which matches no letter.
bool StartsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
    return true;
}

template <class T>
T ParseText(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // A second pointer steps over the sign for the "1.#" test, while p keeps it for the ordinary
    // conversion.
    const char* digits = p;
    const bool negative = *digits == '-';
    if (*digits == '-' || *digits == '+') ++digits;
    // "1.#INF", "1.#QNAN", "1.#IND": the old runtime's forms, which strtod does not read.
    if (std::strncmp(digits, "1.#", 3) == 0) {
        const T magnitude = StartsWithNoCase(digits + 3, "inf")
                                ? std::numeric_limits<T>::infinity()
                                : std::numeric_limits<T>::quiet_NaN();
        return negative ? -magnitude : magnitude;
    }
    // strtod reads "INF", "inf", "infinity" and "NaN" in any case.
    return ReadNumber<T>(p, nullptr);
}

// Bits of the width of T: a NaN has every exponent bit and some significand bit set.
template <class T, class Bits>
struct NanForm {
    static constexpr int kMantissaBits = std::numeric_limits<T>::digits - 1;
    static constexpr Bits kExponent = ((Bits{1} << (sizeof(Bits) * 8 - 1 - kMantissaBits)) - 1)
                                      << kMantissaBits;
    static constexpr Bits kMantissa = (Bits{1} << kMantissaBits) - 1;
    static bool IsNan(Bits b) { return (b & kExponent) == kExponent && (b & kMantissa) != 0; }
};

template <class T, class Bits>
Bits PlainNanBits() {
    static const Bits bits = [] {
        const T plain = ParseText<T>("NaN");
        Bits b;
        std::memcpy(&b, &plain, sizeof(b));
        return b;
    }();
    return bits;
}

template <class T, class Bits>
std::string NanBits(const T* value) {
    Bits b;
    std::memcpy(&b, value, sizeof(b));
    if (!NanForm<T, Bits>::IsNan(b) || b == PlainNanBits<T, Bits>()) return std::string();
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%0*llX", static_cast<int>(sizeof(Bits) * 2),
                  static_cast<unsigned long long>(b));
    return buf;
}

template <class T, class Bits>
void RestoreNanBits(const std::string& hex, T* value) {
    Bits current;
    std::memcpy(&current, value, sizeof(current));
    if (hex.size() != sizeof(Bits) * 2 || !NanForm<T, Bits>::IsNan(current)) return;
    Bits b = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), b, 16);
    if (r.ec != std::errc() || r.ptr != hex.data() + hex.size() || !NanForm<T, Bits>::IsNan(b))
        return;
    std::memcpy(value, &b, sizeof(b));
}

}  // namespace

bool IsXmlText(const wchar_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The length test comes first, so a high surrogate in the last position is rejected
            // without reading beyond the range.
            if (i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return false;
        }
        // A low surrogate seen here has no high one before it, because a whole pair was skipped
        // together above.
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
    }
    return true;
}

std::string EscapeCharacterData(const std::string& utf8) {
    return EscapeXml(utf8, XmlPlace::CharacterData);
}

// The result starts and ends inside a section, so the caller supplies the outer markers. "a]]>b"
// becomes "a]]]]><![CDATA[>b".
std::string CdataContents(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            out += "]]>&#13;<![CDATA[";
        } else if (utf8.compare(i, 3, "]]>") == 0) {
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// Nine significant digits are enough to identify any float, and 17 any double.
std::string FloatText(float value) { return ShortestText(value, 9); }

std::string DoubleText(double value) { return ShortestText(value, 17); }

float TextToFloat(const std::string& text) { return ParseText<float>(text); }

double TextToDouble(const std::string& text) { return ParseText<double>(text); }

std::string FloatNanBits(const float* value) { return NanBits<float, std::uint32_t>(value); }

std::string DoubleNanBits(const double* value) { return NanBits<double, std::uint64_t>(value); }

void RestoreFloatNanBits(const std::string& hex, float* value) {
    RestoreNanBits<float, std::uint32_t>(hex, value);
}

void RestoreDoubleNanBits(const std::string& hex, double* value) {
    RestoreNanBits<double, std::uint64_t>(hex, value);
}

// Reading 64 bits first matters because long is 32 bits on Windows, where strtol would stop at
// 2147483647. Here "2147483648" gives -2147483648.
std::int32_t TextToInt32(const std::string& text) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

}  // namespace quenby
