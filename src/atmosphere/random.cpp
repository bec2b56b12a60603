/*
 * Steps a caller-owned 64-bit state and shapes each draw into a fraction, an index or a time.
 */
#include "atmosphere/random.hpp"

#include <algorithm>
#include <cmath>

namespace vakle::atmosphere {

float next_unit(std::uint64_t& state) {
    state = (state + 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
    const std::uint64_t z = state ^ (state >> 31);
    // The top 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and rounding cannot
    // reach 1.
    return static_cast<float>((z * 0x94D049BB133111EBULL) >> 40) * (1.0f / 16777216.0f);
}

std::size_t pick_index(std::uint64_t& state, std::size_t n) {
    const float scaled = static_cast<float>(n) * next_unit(state);
    const std::size_t i = scaled > 0.0f ? static_cast<std::size_t>(std::floor(scaled)) : 0;
    // For a large n the float product can round up to n itself; the minimum keeps the index valid.
    // With n = 0, n - 1 would wrap.
    return std::min(i, n - 1);
}

float draw_within(std::uint64_t& state, float now, std::array<float, 2> pair) {
    return now + pair[0] + next_unit(state) * std::max(pair[1] - pair[0], 0.0f);
}

}  // namespace vakle::atmosphere
