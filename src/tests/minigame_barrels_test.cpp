/*
 * Checks a course of rolling barrels: the rows made from a seed and level, where a barrel is at a
 * given clock, how it is drawn, and what a step does about hits, finishes and bots. Pure functions
 * are called directly, while the rest goes through Course, a small world on which step() runs
 * run_barrels once. A test sets the phase, timer, rows and pawns first, then steps and reads the
 * shared minigame, arcade and barrel resources. Rows put in by hand go in before the first step,
 * which is expected to keep them; otherwise they are there after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "minigame/barrels/barrels.hpp"
#include "minigame/control.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"

namespace vakle::minigame::barrels {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 0.1f;
// The height is not zero, so a result that forgets the floor's height shows up.
const glm::vec3 MIDDLE{0.0f, 10.0f, 0.0f};

// An independent SplitMix64 step for the expected jitter.
std::uint64_t splitmix(std::uint64_t x) {
    // x is a copy, so the caller's value does not advance. The sums and products are meant to wrap
    // at 64 bits.
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Course {
    engine::World world;
    explicit Course(std::uint8_t phase = PHASE_PLAY, std::uint64_t seed = 11, float dt = DT) {
        world.insert_resource(engine::Time{frame(dt), {}});
        Minigame mg;
        mg.kind = MgKind::Faesser;
        mg.phase = phase;
        mg.seed = seed;
        // Separate from the seed: the seed shapes the course and the barrels' jitter, while this
        // state is advanced by the bots' draws.
        mg.rng = 5;
        mg.level = 1;
        mg.middle = MIDDLE;
        mg.floor = MIDDLE.y;
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Barrels{});
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Barrels& b() { return *world.resource_ptr<Barrels>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    // The seat is the index under which the tests later find this pawn in score, knocked,
    // seat_lock, jump_request and bot_steering.
    engine::Entity pawn(std::size_t seat, glm::vec3 at) {
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        return world.spawn(world::Pawn{seat}, unit, engine::Transform::from_translation(at));
    }
    // Where barrel k of row r is at clock t, for placing pawns against it. It reads the current
    // rows, so they must be set first; with no terrain given, the height is that of MIDDLE.
    glm::vec3 barrel(std::size_t r, std::uint64_t k, float t) {
        return barrel_position(b().rows, r, k, mg().seed, t, start_point(MIDDLE), FORWARD, ACROSS, nullptr, MIDDLE.y);
    }
    // A failed ASSERT leaves only this function; the test that called it runs on.
    void step() { ASSERT_TRUE(engine::run_once(world, run_barrels).ok()); }
    std::size_t kits(std::uint32_t kit) { return vakle::minigame::testing::sound_gestures(mg().outbox, kit); }
};

TEST(MinigameBarrels, CourseFromTheSeedAndLevel) {
    struct Case {
        std::uint8_t level;
        std::set<std::uint64_t> counts;
    };
    // Counts of barrels in a row expected over all 40 seeds. The sets are compared whole, so level
    // 2 must produce both 5 and 6 and nothing else, and level 9 gives 4 just as level 1 does.
    const Case cases[] = {{0, {3}}, {1, {4}}, {2, {5, 6}}, {9, {4}}};
    for (const Case& c : cases) {
        std::set<std::uint64_t> seen;
        for (std::uint64_t seed = 0; seed < 40; ++seed) {
            const auto rows = course_rows(seed, c.level);
            EXPECT_EQ(rows, course_rows(seed, c.level));
            ASSERT_FALSE(rows.empty());
            ASSERT_LE(rows.size(), 16u);
            EXPECT_FLOAT_EQ(rows[0].distance, 3.9f);
            EXPECT_FLOAT_EQ(rows[0].tilt, 0.0f);
            float last_far = 0.0f;
            for (const BarrelRow& row : rows) {
                seen.insert(row.count);
                // How far a row reaches before and behind its distance: a tilted row swings by 13
                // * tan(tilt) at its ends, plus 0.9. Straight rows take 0.9, so the first covers
                // 3.0 to 4.8; a tilt of 0.42 takes about 6.7.
                const float margin = 13.0f * std::tan(std::abs(row.tilt)) + 0.9f;
                EXPECT_LE(row.distance + margin, 47.5f);
                // Bands may touch exactly, so a little slack absorbs float rounding. For the first
                // row last_far is 0, which keeps it clear of the start.
                EXPECT_GE(row.distance - margin, last_far - 1e-4f) << "bands do not overlap";
                last_far = row.distance + margin;
                EXPECT_TRUE(row.tilt == 0.0f || (std::abs(row.tilt) >= 0.22f && std::abs(row.tilt) <= 0.42f));
                EXPECT_TRUE(row.direction == 1.0f || row.direction == -1.0f);
            }
        }
        EXPECT_EQ(seen, c.counts) << int(c.level);
    }
    EXPECT_NE(course_rows(1, 1), course_rows(2, 1));
}

TEST(MinigameBarrels, PositionAtClockZeroFollowsTheRowFormula) {
    // One row is tilted and rolls backwards, the other is straight with an offset so large that
    // its later barrels wrap: 0.9 * 26 = 23.4, and one gap of 8.67 more passes 26.
    const std::vector<BarrelRow> rows{{4, 10.0f, 0.3f, 5.0f, -1.0f, 0.25f}, {3, 20.0f, 0.0f, 4.0f, 1.0f, 0.9f}};
    const std::uint64_t seed = 0xABCDEF;
    const glm::vec3 o = start_point(MIDDLE);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::uint64_t a = 0; a < rows[r].count; ++a) {
            const BarrelRow& row = rows[r];
            const float c = std::cos(row.tilt), sn = std::sin(row.tilt);
            // A tilted row must be longer to cover the same width: at 0.3 rad half is 13 / 0.955 =
            // 13.6, the span 27.2 and the gap between four barrels 6.8.
            const float half = 13.0f / c, span = 2.0f * half, gap = span / static_cast<float>(row.count);
            // The 8 * r keeps the keys of neighbouring rows apart for up to 8 barrels a row.
            const std::uint64_t h = splitmix(((a + 8 * r) * 0x9E3779B97F4A7C15ull + 1000 * 0x9E3779B97F4A7C15ull) ^ seed);
            // The low 16 bits become -0.5 to 0.5, so a barrel shifts by at most 0.15 of a gap and
            // neighbours stay at least 0.7 of a gap apart.
            const float jitter = (static_cast<float>(h & 0xFFFF) / 65535.0f - 0.5f) * 0.3f * gap;
            // Wrapped into one span, then moved so that 0 is the row's middle; the direction
            // mirrors the result last.
            const float along = (std::fmod(row.offset * span + gap * static_cast<float>(a) + jitter, span) - half) *
                                row.direction;
            const glm::vec3 expected = o + row.distance * FORWARD + along * (ACROSS * c + FORWARD * sn);
            const glm::vec3 got = barrel_position(rows, r, a, seed, 0.0f, o, FORWARD, ACROSS, nullptr, 7.0f);
            EXPECT_NEAR(got.x, expected.x, 1e-4f);
            EXPECT_NEAR(got.z, expected.z, 1e-4f);
            EXPECT_FLOAT_EQ(got.y, 7.0f) << "no terrain: the fallback";
        }
}

TEST(MinigameBarrels, SameCourseAndBarrelsOnEveryGame) {
    Course leader, follower;
    follower.mg().follower = true;
    for (Course* c : {&leader, &follower}) {
        c->mg().timer = 3.5f;
        c->step();
    }
    ASSERT_EQ(leader.b().rows, follower.b().rows);
    ASSERT_EQ(leader.b().models.size(), follower.b().models.size());
    for (std::size_t j = 0; j < leader.b().models.size(); ++j) {
        const auto* a = leader.world.get<engine::Transform>(leader.b().models[j]);
        const auto* b = follower.world.get<engine::Transform>(follower.b().models[j]);
        ASSERT_TRUE(a && b);
        // Compared exactly: both games work from the same seed and clock, so not even rounding may
        // differ.
        EXPECT_EQ(a->translation, b->translation);
    }
    EXPECT_EQ(leader.arcade().spawned.size(), 1u + leader.b().models.size()) << "the goal marker and the barrels";
    ASSERT_TRUE(leader.arcade().box_walls);
    EXPECT_FLOAT_EQ(leader.arcade().box_walls->half_width, 11.5f);
}

TEST(MinigameBarrels, ResultsDrawTheBarrelsAtClockZero) {
    Course course(PHASE_PLAY);
    course.mg().timer = 6.0f;
    course.step();
    course.step();
    const engine::Entity first = course.b().models.at(0);
    const glm::vec3 rolling = course.world.get<engine::Transform>(first)->translation;
    course.mg().phase = PHASE_RESULTS;
    course.step();
    const auto& row = course.b().rows[0];
    // The timer still stands at 6, so this matches only if the results phase ignores it and draws
    // with clock 0.
    const engine::Transform expected =
        barrel_transform(row, barrel_roll(row, 0, 0, course.mg().seed, 0.0f), course.barrel(0, 0, 0.0f));
    const glm::vec3 now = course.world.get<engine::Transform>(first)->translation;
    EXPECT_NEAR(glm::distance(now, expected.translation), 0.0f, 1e-4f);
    // Guards the check above: it would prove nothing if the barrel had been at its clock 0 place
    // all along.
    EXPECT_NE(now, rolling);
}

TEST(MinigameBarrels, BarrelSizeGrowsFromTheRowEnds) {
    const BarrelRow row{4, 10.0f, 0.0f, 5.0f, 1.0f, 0.0f};
    struct Case {
        float q;
        float size;
    };
    // Size grows over the first 1.2 of the roll and shrinks over the last 1.2 of 26, up to 1.3: at
    // 0.6 it is half, 0.65, and at 25.7 it is 0.3 / 1.2 * 1.3 = 0.325.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.6f, 0.65f}, Case{1.2f, 1.3f}, Case{13.0f, 1.3f}, Case{25.7f, 0.325f}}) {
        const engine::Transform t = barrel_transform(row, Roll{c.q, c.q, c.q - 13.0f}, glm::vec3(0.0f));
        EXPECT_NEAR(t.scale.x, c.size, 1e-4f) << c.q;
        // The model's middle lies 0.495 up its own long axis, so the translation alone is not the
        // barrel's middle and the rotation has to be applied to the offset.
        const glm::vec3 middle = t.translation + t.rotation * glm::vec3(0.0f, 0.495f * c.size, 0.0f);
        EXPECT_NEAR(middle.y, 0.46f * c.size, 1e-4f) << "the barrel's middle over the ground point";
        const glm::vec3 long_axis = t.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(std::abs(glm::dot(long_axis, ACROSS)), 0.0f, 1e-4f) << "lies across the row";
        EXPECT_NEAR(long_axis.y, 0.0f, 1e-4f);
    }
}

TEST(MinigameBarrels, HitsAndJumps) {
    struct Case {
        const char* name;
        float above;
        bool held;
        bool hit;
    };
    const Case cases[] = {
        {"on the ground", 0.0f, false, true},
        {"0.99 above", 0.99f, false, true},
        {"1.0 above passes", 1.0f, false, false},
        {"held: frozen, not thrown", 0.0f, true, true},
    };
    for (const Case& c : cases) {
        Course course;
        course.b().rows = {{4, 10.0f, 0.0f, 5.0f, 1.0f, 0.0f}};
        course.mg().timer = 2.0f;
        // The barrel at the very end of its row: drawn at size 0, hitting all the same.
        const BarrelRow& row = course.b().rows[0];
        const Roll roll0 = barrel_roll(row, 0, 0, course.mg().seed, 0.0f);
        // The time to roll the rest of the 26, plus a hair, puts the barrel just past the wrap: q
        // is about 5 * 0.0001 = 0.0005, which gives a size near 0.0005.
        course.mg().timer = (26.0f - roll0.q) / row.speed + 1e-4f;
        const glm::vec3 c0 = course.barrel(0, 0, course.mg().timer);
        const engine::Entity e = course.pawn(1, c0 + glm::vec3(0.0f, c.above, 0.0f));
        if (c.held) course.world.get_mut<units::Unit>(e)->mode = units::UnitMode::held();
        course.step();
        EXPECT_EQ(course.b().knocked[1] > 0.0f, c.hit) << c.name;
        EXPECT_EQ(course.kits(HIT_KIT), c.hit ? 1u : 0u) << c.name;
        const units::Unit& unit = *course.world.get<units::Unit>(e);
        EXPECT_EQ(unit.airborne, c.hit && !c.held) << c.name;
        if (c.hit && !c.held) {
            // A horizontal throw of speed 8, split as 8 * sin(0.5) and 8 * cos(0.5).
            EXPECT_NEAR(unit.air_velocity.x, -3.835405f, 1e-5f);
            EXPECT_NEAR(unit.air_velocity.z, -7.020660f, 1e-5f);
            EXPECT_GE(unit.vertical_speed, 4.0f);
            EXPECT_FLOAT_EQ(unit.air_lock, 0.6f);
        }
        course.step();
        // Read after a second step, with knocked already set by the first. A held pawn is locked
        // as well, though it was not thrown.
        EXPECT_EQ(course.arcade().seat_lock[1], c.hit) << c.name;
        const float size = course.world.get<engine::Transform>(course.b().models.at(0))->scale.x;
        EXPECT_LT(size, 0.01f) << c.name;
    }
}

TEST(MinigameBarrels, EveryTouchingBarrelCounts) {
    Course course;
    // With 20 barrels over 26 the gap is 1.3 and the jitter at most 0.195 each, so the point
    // midway between two neighbours is at most 0.85 from both.
    course.b().rows = {{20, 10.0f, 0.0f, 5.0f, 1.0f, 0.0f}};  // 1.3 apart
    const glm::vec3 a = course.barrel(0, 3, 0.0f), b = course.barrel(0, 4, 0.0f);
    course.mg().timer = 0.0f;
    course.pawn(0, (a + b) * 0.5f);
    course.step();
    EXPECT_EQ(course.kits(HIT_KIT), 2u);
}

TEST(MinigameBarrels, FinishOrderAndTheEndTimer) {
    Course course(PHASE_PLAY, 11, 0.25f);
    const glm::vec3 s = start_point(MIDDLE);
    // Both pawns are over the line in the same step; seat 0, the further one, gets 990 and seat 1
    // gets 980. Seat 2 has not finished and seat 3 has no pawn, so both stay at 0.
    const engine::Entity first = course.pawn(0, s + 50.2f * FORWARD + 3.0f * ACROSS);
    course.pawn(1, s + 50.1f * FORWARD - 3.0f * ACROSS);
    course.pawn(2, s - 2.0f * FORWARD);
    // The row lies far from all three pawns, so no hit can disturb the finish.
    course.b().rows = {{3, 30.0f, 0.0f, 5.0f, 1.0f, 0.0f}};
    course.step();
    EXPECT_EQ(course.mg().score, (std::array<float, 4>{990, 980, 0, 0}));
    EXPECT_EQ(course.kits(FINISH_KIT), 2u);
    EXPECT_EQ(course.world.get<units::Unit>(first)->anims, (std::vector<std::uint16_t>{FINISH_ANIM}));
    EXPECT_EQ(course.arcade().bot_steering[0], glm::vec3(0.0f));
    // The flag is read before each step, so it must still be off after 19 steps (4.75 s) and on
    // after the 20th (5 s). Steps of 0.25 add up exactly in floating point.
    for (int f = 1; f < 20; ++f) {
        EXPECT_FALSE(course.mg().end_request) << f;
        course.step();
    }
    EXPECT_TRUE(course.mg().end_request) << "5 s after the first finish";
    EXPECT_TRUE(course.arcade().seat_lock[0]) << "a finished seat stays put";
}

TEST(MinigameBarrels, BotsJumpArrivingBarrelsAndWaitForPassingOnes) {
    for (const float skill : {0.0f, 1.0f}) {
        Course course;
        course.mg().bot_horizon.fill(skill);
        course.b().rows = {{1, 10.0f, 0.0f, 5.0f, 1.0f, 0.0f}};
        const glm::vec3 s = start_point(MIDDLE);
        // The barrel's signed place along the row at clock 0. It rolls towards ACROSS at 5 a
        // second, so a pawn on the plus side is about to be reached and one on the minus side has
        // been passed.
        const float barrel_s = barrel_roll(course.b().rows[0], 0, 0, course.mg().seed, 0.0f).s;
        // Seat 0: the barrel 0.2 s (1 yard) before it, the row 1 ahead; seat 1: the barrel 0.2 s past,
        // the row 0.85 ahead; seat 2 far from any row.
        course.pawn(0, s + 9.0f * FORWARD + (barrel_s + 1.0f) * ACROSS);
        course.pawn(1, s + 9.15f * FORWARD + (barrel_s - 1.0f) * ACROSS);
        course.pawn(2, s + 30.0f * FORWARD);
        const std::uint64_t before = course.mg().rng;
        course.step();
        // The state must match a copy advanced exactly once, so seats 1 and 2 may not draw at all.
        EXPECT_EQ(course.mg().rng, [&] {
            std::uint64_t r = before;
            draw(r);
            return r;
        }()) << "one draw, for seat 0";
        // Checked for full skill only, since with skill 0 the outcome depends on the draw.
        if (skill == 1.0f) {
            EXPECT_TRUE(course.arcade().jump_request[0]) << "miss -10: always jumps";
        }
        EXPECT_FALSE(course.arcade().jump_request[1]);
        EXPECT_EQ(course.arcade().bot_steering[1], glm::vec3(0.0f)) << "waits for the barrel to pass";
        // The walking speed rises with skill and is capped: 0.82 for skill 0, and 1.22 cut to 1
        // for skill 1.
        EXPECT_NEAR(glm::length(course.arcade().bot_steering[2]), std::min(0.4f * skill + 0.82f, 1.0f), 1e-5f);
    }
}

}  // namespace
}  // namespace vakle::minigame::barrels
