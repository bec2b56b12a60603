// SplitMix64: the one random generator of the board game.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace vakle::rules::rng {

inline constexpr std::uint64_t GOLDEN_GAMMA = 0x9E3779B97F4A7C15ULL;
inline constexpr std::uint64_t MIX_1 = 0xBF58476D1CE4E5B9ULL;
inline constexpr std::uint64_t MIX_2 = 0x94D049BB133111EBULL;
// XORed into the match seed to seed the generator of the space layout.
inline constexpr std::uint64_t LAYOUT_SEED = 0x1A70B0A2D5EED000ULL;

struct Rng {
    std::uint64_t state = 0;

    bool operator==(const Rng&) const = default;
};

// Advances the state and returns the next 64-bit value.
constexpr std::uint64_t next(Rng& rng) {
    rng.state += GOLDEN_GAMMA;
    std::uint64_t z = rng.state;
    z = (z ^ (z >> 30)) * MIX_1;
    z = (z ^ (z >> 27)) * MIX_2;
    return z ^ (z >> 31);
}

// One draw reduced modulo n (n >= 1; 0 is taken as 1).
constexpr std::uint32_t below(Rng& rng, std::uint32_t n) {
    const std::uint64_t v = next(rng);
    return static_cast<std::uint32_t>(v % (n == 0 ? 1 : n));
}

// Fisher-Yates from the end; a slice of length L costs L-1 draws.
template <class T>
void shuffle(Rng& rng, std::span<T> items) {
    if (items.size() < 2) return;
    for (std::size_t i = items.size(); i >= 2; --i) {
        const std::size_t j = below(rng, static_cast<std::uint32_t>(i));
        using std::swap;
        swap(items[i - 1], items[j]);
    }
}

}  // namespace vakle::rules::rng
