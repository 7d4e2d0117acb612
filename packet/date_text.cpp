#include "date_text.h"

#include <float.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace quenby {

namespace {

// 1899-12-30, the day 0 of a DATE, counted from 1970-01-01.
constexpr std::int64_t kDateEpoch = -25569;
constexpr double kMostDays = 1e13;

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// The reading computes with the x87 unit's 64-bit mantissa, whatever precision the thread
// was left at, and puts the thread's setting back.
class ExtendedPrecision {
  public:
    ExtendedPrecision() : old_(_controlfp(0, 0)) { _controlfp(_PC_64, _MCW_PC); }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;
    ~ExtendedPrecision() { _controlfp(old_, _MCW_PC); }

  private:
    unsigned old_;
};

// An unsigned integer of up to 1,152 bits: the exact fraction of a second is one of them
// over a power of two.
struct Big {
    std::array<std::uint32_t, 36> limb{};
    void MultiplyBy10() {
        std::uint64_t carry = 0;
        for (std::uint32_t& l : limb) {
            const std::uint64_t cur = static_cast<std::uint64_t>(l) * 10 + carry;
            l = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
    }
    // The bits from `bit` up, taken off (they are fewer than 32 here).
    unsigned TakeFrom(int bit) {
        unsigned value = 0;
        for (int b = static_cast<int>(limb.size()) * 32 - 1; b >= bit; --b) {
            const unsigned set = (limb[b / 32] >> (b % 32)) & 1u;
            value = (value << 1) | set;
            limb[b / 32] &= ~(1u << (b % 32));
        }
        return value;
    }
};

// The day's date, the whole seconds of its time and the digits of the second's fraction.
std::string TimeText(std::int64_t days, std::uint64_t seconds, const std::string& digits) {
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(days + kDateEpoch, year, month, day);
    std::string yearText = std::to_string(year < 0 ? -year : year);
    if (yearText.size() < 4) yearText.insert(0, 4 - yearText.size(), '0');
    char head[32];
    std::snprintf(head, sizeof(head), "-%02u-%02uT%02u:%02u:%02u", month, day,
                  static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
                  static_cast<unsigned>(seconds % 60));
    std::string text = (year < 0 ? "-" : "") + yearText + head;
    if (!digits.empty()) text += "." + digits;
    return text;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

bool Digits(const std::string& t, std::size_t& i, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t n = 0; n < count; ++n, ++i) {
        if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(t[i] - '0');
    }
    return true;
}

}  // namespace

bool TextToDate(const std::string& text, double& date) {
    const char* blanks = " \t\r\n";
    const std::size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos) return false;
    const std::string t = text.substr(b, text.find_last_not_of(blanks) - b + 1);
    std::size_t i = 0;
    const bool bce = i < t.size() && t[i] == '-';
    if (bce) ++i;
    std::int64_t year = 0;
    std::size_t yearDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && yearDigits < 15) {
        year = year * 10 + (t[i++] - '0');
        ++yearDigits;
    }
    if (yearDigits < 4) return false;
    if (bce) year = -year;
    unsigned month, day, hour, minute, second;
    if (i >= t.size() || t[i++] != '-' || !Digits(t, i, 2, month) || i >= t.size() ||
        t[i++] != '-' || !Digits(t, i, 2, day) || i >= t.size() || t[i++] != 'T' ||
        !Digits(t, i, 2, hour) || i >= t.size() || t[i++] != ':' || !Digits(t, i, 2, minute) ||
        i >= t.size() || t[i++] != ':' || !Digits(t, i, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    ExtendedPrecision precision;
    long double mantissa = 0, scale = 1;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t first = i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            mantissa = mantissa * 10 + (t[i] - '0');
            scale *= 10;
        }
        if (i == first) return false;
    }
    if (i < t.size() && t[i] == 'Z') ++i;
    if (i != t.size()) return false;
    const std::int64_t days = DaysFromCivil(year, month, day) - kDateEpoch;
    const long double seconds =
        static_cast<long double>(hour * 3600 + minute * 60 + second) + mantissa / scale;
    const long double fraction = seconds / 86400.0L;
    const long double whole = static_cast<long double>(days);
    const long double value = days >= 0 ? whole + fraction : whole - fraction;
    date = static_cast<double>(value);
    return std::fabs(date) <= kMostDays;
}

bool DateText(double date, std::string& text) {
    if (!std::isfinite(date) || std::fabs(date) > kMostDays) return false;
    const double wholeDays = std::trunc(date);
    const double fraction = std::fabs(date - wholeDays);  // exact
    const auto days = static_cast<std::int64_t>(wholeDays);
    const double wanted = days == 0 ? std::fabs(date) : date;

    // fraction = f / 2^k exactly, so its seconds are f * 675 / 2^(k - 7).
    int exponent = 0;
    const double m = std::frexp(fraction, &exponent);
    const auto f = static_cast<std::uint64_t>(std::ldexp(m, 53));
    const int shift = 53 - exponent - 7;
    const std::uint64_t n = f * 675;
    Big rest;
    std::uint64_t seconds = 0;
    if (f == 0 || shift <= 0) {
        seconds = f == 0 ? 0 : n << -shift;
    } else {
        seconds = shift >= 64 ? 0 : n >> shift;
        const std::uint64_t low = shift >= 64 ? n : n & ((std::uint64_t{1} << shift) - 1);
        rest.limb[0] = static_cast<std::uint32_t>(low);
        rest.limb[1] = static_cast<std::uint32_t>(low >> 32);
    }
    if (seconds >= 86400) return false;

    double back = 0;
    std::string digits;  // the fraction of the second, truncated
    for (int length = 0; length <= 1100; ++length) {
        if (length > 0) {
            if (shift <= 0) break;
            rest.MultiplyBy10();
            digits += static_cast<char>('0' + rest.TakeFrom(shift));
        }
        // The truncated digits, and the same rounded up by one in their last place.
        text = TimeText(days, seconds, digits);
        if (TextToDate(text, back) && SameBits(back, wanted)) return true;
        std::string up = digits;
        std::size_t i = up.size();
        while (i > 0 && up[i - 1] == '9') up[--i] = '0';
        if (i > 0) {
            ++up[i - 1];
            text = TimeText(days, seconds, up);
        } else if (seconds + 1 < 86400) {
            text = TimeText(days, seconds + 1, std::string());
        } else {
            continue;
        }
        if (TextToDate(text, back) && SameBits(back, wanted)) return true;
    }
    return false;
}

}  // namespace quenby
