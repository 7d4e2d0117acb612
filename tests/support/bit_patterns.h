// Values as their bit patterns, and a fixed generator of patterns, so that tests of
// floating-point values compare bits and every run sees the same values.
#pragma once

#include <cstring>

namespace quenby::test {

template <class Bits, class T>
Bits BitsOf(T v) {
    static_assert(sizeof(Bits) == sizeof(T), "a pattern as wide as the value");
    Bits b;
    std::memcpy(&b, &v, sizeof(T));
    return b;
}

template <class T, class Bits>
T FromBits(Bits b) {
    static_assert(sizeof(Bits) == sizeof(T), "a pattern as wide as the value");
    T v;
    std::memcpy(&v, &b, sizeof(T));
    return v;
}

// xorshift64: cheap, and the same sequence everywhere.
struct PatternGenerator {
    unsigned long long state = 0x9E3779B97F4A7C15ull;
    unsigned long long Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

}  // namespace quenby::test
