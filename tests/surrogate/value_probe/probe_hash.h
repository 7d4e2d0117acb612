// The hash the value probe reports of a string: 32-bit FNV-1a over its UTF-16 units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenby::test {

inline std::int32_t ProbeHash(const wchar_t* units, std::size_t length) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) {
        h ^= static_cast<std::uint16_t>(units[i]);
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

}  // namespace quenby::test
