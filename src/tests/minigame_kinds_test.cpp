/*
 * Pins down the rules shared by the fifteen minigame kinds: the seeded order of rounds, the table
 * of ids and text keys, the grouping into families, labels, bot horizons and sound kits. Where a
 * value comes from the random generator, the test repeats the SplitMix64 arithmetic itself, so a
 * change in the order of draws or in a constant shows up as a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/app.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "minigame/kinds.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::minigame {
namespace {

TEST(MinigameKinds, EachCycleIsAPermutationAndNeverRepeatsAcrossTheBoundary) {
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        // Multiplying by an odd constant spreads the small loop numbers over all 64 bits. Overflow
        // wraps, as unsigned arithmetic does, and distinct inputs stay distinct.
        const std::uint64_t s = seed * 0x2545F4914F6CDD1DULL + 7;
        // Rounds count from 1 and a cycle lasts 15 of them, so these are the first rounds of
        // cycles 0, 1 and 2.
        for (std::uint32_t first : {1u, 16u, 31u}) {
            std::set<std::uint8_t> seen;
            for (std::uint32_t r = first; r < first + 15; ++r) seen.insert(kind_byte(kind_for_round(s, r)));
            EXPECT_EQ(seen.size(), 15u) << "seed " << s << " from round " << first;
            // Fifteen different bytes whose largest is 14 can only be 0 to 14, so the cycle holds
            // each kind once.
            EXPECT_EQ(*seen.rbegin(), 14);
        }
        EXPECT_NE(kind_for_round(s, 16), kind_for_round(s, 15)) << s;
        EXPECT_NE(kind_for_round(s, 31), kind_for_round(s, 30)) << s;
        // Round 0 reads like round 1 and doesn't wrap below zero.
        EXPECT_EQ(kind_for_round(s, 0), kind_for_round(s, 1));
    }
}

TEST(MinigameKinds, TheShuffleFollowsTheSeededGenerator) {
    // Two calls agree, and the sequence depends on the seed and on the cycle.
    EXPECT_EQ(shuffled_kinds(42, 3), shuffled_kinds(42, 3));
    EXPECT_NE(shuffled_kinds(42, 3), shuffled_kinds(43, 3));
    EXPECT_NE(shuffled_kinds(42, 3), shuffled_kinds(42, 4));
    // Within a cycle the rounds read the cycle's list in order.
    const auto list = shuffled_kinds(42, 0);
    for (std::uint32_t r = 1; r <= 15; ++r) EXPECT_EQ(kind_for_round(42, r), list[r - 1]);
    // The first draw of seed 0, cycle 0: state 0x9A3E5EED, j = next mod 15 swaps entry 14.
    std::uint64_t state = 0x9A3E5EEDULL + 0x9E3779B97F4A7C15ULL;
    // One SplitMix64 step: add the increment, then mix with two shift-and-multiply rounds and a
    // last shift.
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // j may be 14 itself, in which case the swap leaves the entry where it was.
    const std::size_t j = z % 15;
    std::array<std::uint8_t, 15> expect{};
    for (std::uint8_t i = 0; i < 15; ++i) expect[i] = i;
    std::swap(expect[14], expect[j]);
    const auto seed0 = shuffled_kinds(0, 0);
    // Later draws only touch entries 0..13, so entry 14 is settled by the first one.
    EXPECT_EQ(kind_byte(seed0[14]), expect[14]);
}

TEST(MinigameKinds, TableIdsComeFromTheLaunchOptions) {
    for (std::uint8_t b = 0; b < 15; ++b) {
        const auto kind = static_cast<MgKind>(b);
        EXPECT_EQ(kind_id(kind), MINIGAME_IDS[b]);
        // Going from kind to id and back must return the same byte.
        EXPECT_EQ(minigame_kind(kind_id(kind)), b);
    }
    EXPECT_EQ(kind_info(MgKind::Sprint).variant, "Sprint");
    EXPECT_EQ(kind_info(MgKind::Riese).middle, glm::vec3(643.85f, 397.0f, 5420.35f));
    EXPECT_EQ(controls_key(MgKind::Feuerball, TeamMode::OneVsThree), "mg-feuerball-shooters-controls");
    EXPECT_EQ(controls_key(MgKind::Feuerball, TeamMode::TwoVsTwo), "mg-run-jump-controls");
    EXPECT_EQ(how_to_key(MgKind::Feuerball, TeamMode::OneVsThree), "mg-feuerball-shooters-text");
    EXPECT_EQ(how_to_key(MgKind::Schnee, TeamMode::FreeForAll), "mg-schnee-text");
}

TEST(MinigameKinds, ScoreRaceAndSurvivalFamilies) {
    std::string families;
    for (std::uint8_t b = 0; b < 15; ++b) {
        const auto k = static_cast<MgKind>(b);
        // The race test comes first because a race kind also belongs to one of the other two
        // families, as the next check demands. In the expected string the position is the kind's
        // byte, so the races are 9, 10 and 13.
        families += is_race_kind(k) ? 'r' : is_score_kind(k) ? 's' : 'v';
        EXPECT_NE(is_score_kind(k), is_survival_kind(k));
    }
    EXPECT_EQ(families, "vvsssvvvsrrssrs");
    // Byte 15 is one past the last kind and must not count as a score kind.
    EXPECT_FALSE(is_score_kind(static_cast<MgKind>(15)));
}

TEST(MinigameKinds, LabelsAndShortNames) {
    // Labels are translated, so the language is fixed before they are compared.
    i18n::set_language(i18n::Language::German);
    EXPECT_EQ(kind_label(MgKind::Murloc), "Murloc-Fang");
    EXPECT_EQ(kind_label(static_cast<MgKind>(200)), kind_label(MgKind::Kloppe));
    struct Case {
        std::string_view name, expect;
    };
    // The name is cut at the first space followed by a bracket. A bracket without the space stays,
    // and a name that starts with the pair becomes empty.
    for (const Case c : {Case{"Thrognar (Bot)", "Thrognar"}, Case{"Lyrissa", "Lyrissa"},
                         Case{"Kazzik (a) (b)", "Kazzik"}, Case{"Pip(py)", "Pip(py)"}, Case{" (x)", ""}})
        EXPECT_EQ(short_seat_name(c.name), c.expect) << c.name;
}

TEST(MinigameKinds, BotHorizonsByLevel) {
    const auto normal = bot_horizons(99, 1);
    const auto easy = bot_horizons(99, 0);
    const auto hard = bot_horizons(99, 2);
    std::uint64_t state = 99 ^ 0xA1E7;
    for (std::size_t k = 0; k < 4; ++k) {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // The remainder is 0 to 27, giving 0.15 to 0.42. Easy scales that to at most 0.231, and
        // hard raises it to at most 0.70, so the 0.9 cap isn't reached here.
        const float v = static_cast<float>(z % 28) / 100.0f + 0.15f;
        EXPECT_FLOAT_EQ(normal[k], v);
        EXPECT_FLOAT_EQ(easy[k], v * 0.55f);
        EXPECT_FLOAT_EQ(hard[k], std::min(v + 0.28f, 0.9f));
        EXPECT_GE(normal[k], 0.15f);
        EXPECT_LE(normal[k], 0.42f);
    }
    // A level above 2 reads as hard.
    EXPECT_EQ(bot_horizons(99, 7), hard);
}

TEST(MinigameKinds, SoundKitPlaysHereAndQueuesItsGesture) {
    engine::App app;
    Minigame mg;
    {
        engine::CommandQueue queue;
        engine::Commands commands(app.world(), queue);
        // One call has two effects: a local sound entity, made through the commands, and a gesture
        // put in the outbox for the other players.
        mg.play_sound_kit(commands, 850);
        app.world().apply_commands(queue);
    }
    ASSERT_EQ(mg.outbox.size(), 1u);
    EXPECT_EQ(mg.outbox[0], (net::Msg{net::msg::Gesture{0, 7, 850}}));
    std::size_t sounds = 0;
    for (const auto e : app.world().entities()) {
        const auto* s = app.world().get<quorvex_render::audio::PlaySound>(e);
        if (!s) continue;
        ++sounds;
        EXPECT_EQ(s->kit, 850u);
        EXPECT_FALSE(s->spatial);
        EXPECT_TRUE(app.world().has<quorvex_render::audio::DespawnWhenDone>(e));
    }
    // Exactly one, so the kit isn't also started a second time.
    EXPECT_EQ(sounds, 1u);
}

}  // namespace
}  // namespace vakle::minigame
