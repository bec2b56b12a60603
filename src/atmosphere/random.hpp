// The atmosphere's own random numbers: a 64-bit state stepped once per draw, not kept in step
// between the games of a match.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vakle::atmosphere {

// Steps the state and gives a value in [0, 1) with 24 random bits.
float next_unit(std::uint64_t& state);
// An index below n (n > 0): min(floor(n u), n - 1), one step.
std::size_t pick_index(std::uint64_t& state, std::size_t n);
// now + min + u max(max - min, 0), one step.
float draw_within(std::uint64_t& state, float now, std::array<float, 2> pair);

}  // namespace vakle::atmosphere
