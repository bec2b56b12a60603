/*
 * Checks exact draws together with the state left after them, because the state shows how many
 * draws a call used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "rules/rng.hpp"

namespace vakle::rules::rng {
namespace {

TEST(RulesRng, FirstDrawsFromStateZero) {
    Rng r{0};
    EXPECT_EQ(next(r), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(next(r), 0x6E789E6AA1B965F4ULL);
    // Each draw adds GOLDEN_GAMMA to the state.
    EXPECT_EQ(r.state, 2 * GOLDEN_GAMMA);
}

TEST(RulesRng, BelowIsTheRemainderOfOneDraw) {
    for (std::uint32_t n : {1u, 2u, 6u, 10u, 4294967295u}) {
        Rng a{42}, b{42};
        const std::uint32_t v = below(a, n);
        EXPECT_EQ(v, next(b) % n) << n;
        EXPECT_EQ(a, b) << "one draw per call";
        EXPECT_LT(v, n);
    }
    Rng r{7};
    // A bound of 1 leaves only 0 to return, yet the draw is still spent.
    EXPECT_EQ(below(r, 1), 0u);
    EXPECT_EQ(r.state, 7 + GOLDEN_GAMMA);
}

TEST(RulesRng, ShuffleIsFisherYatesFromTheEnd) {
    std::array<int, 10> deck{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Rng r{123};
    Rng expect_rng{123};
    std::array<int, 10> expect = deck;
    // The expected deck is built by hand: i runs from 10 down to 2, each time swapping the last
    // open place with one drawn from the first i, itself included.
    for (std::size_t i = expect.size(); i >= 2; --i) std::swap(expect[i - 1], expect[next(expect_rng) % i]);
    shuffle(r, std::span<int>(deck));
    EXPECT_EQ(deck, expect);
    EXPECT_EQ(r, expect_rng) << "a deck of ten costs nine draws";
    std::array<int, 10> sorted = deck;
    std::sort(sorted.begin(), sorted.end());
    const std::array<int, 10> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(sorted, all);
}

TEST(RulesRng, ShuffleOfFewerThanTwoDrawsNothing) {
    Rng r{5};
    std::vector<int> none;
    shuffle(r, std::span<int>(none));
    std::vector<int> one{9};
    shuffle(r, std::span<int>(one));
    EXPECT_EQ(r.state, 5u);
    EXPECT_EQ(one, std::vector<int>{9});
}

}  // namespace
}  // namespace vakle::rules::rng
