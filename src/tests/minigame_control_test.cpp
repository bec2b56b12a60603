/*
 * Tests how pawns are controlled: where a seat's input comes from, how bots steer, and what kicks,
 * walls and falls do to a pawn. Most tests call one rule with a table of rows placed just on
 * either side of a limit. The rest check the parts together: decide_seats turns local input,
 * remote records and bots into one SeatControl per seat, and move_pawns applies such controls to
 * units in an engine world. The Pawns helper runs that second half with controls written by hand.
 * Cooldowns, guards and random seeds live outside the calls and carry over from frame to frame.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "minigame/control.hpp"
#include "minigame/control_system.hpp"
#include "frame_step.hpp"

namespace vakle::minigame {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace units = quorvex_render::units;


// A record is fresh while it is younger than 1500 ms; at exactly 1500 ms it is stale. A time stamp
// ahead of now counts as fresh, and a seat that has received nothing is stale. Passing now in
// keeps the result independent of how long the test takes.
TEST(MinigameControl, RemoteRecordFreshness) {
    const Clock::time_point now = Clock::now();
    struct Row {
        std::optional<Clock::time_point> received;
        bool fresh;
    };
    const Row rows[] = {
        {now, true}, {now - 1490ms, true}, {now - 1500ms, false}, {now + 5s, true}, {std::nullopt, false},
    };
    for (const Row& r : rows) EXPECT_EQ(input_fresh(r.received, now), r.fresh);
}

// A remote player sends running totals of presses, not single events, so a press is seen as a
// total that differs from the one last used. Entry 0 is the action and entry 1 the jump.
TEST(MinigameControl, RemoteCountersCountOnce) {
    struct Row {
        std::uint8_t kind;
        bool control;
        bool act, jump;
    };
    const Row rows[] = {
        {0, false, true, true},    // the brawl kicks and jumps
        {2, false, false, true},   // other kinds only jump
        {10, true, false, true},   // the footrace's control flag: jumps only
        {11, true, false, false},  // the control flag elsewhere: nothing
    };
    for (const Row& r : rows) {
        SeatControl seat;
        // Both counters are one ahead of the used values, 4 against 3 and 6 against 5, so a press
        // of each waits to be counted.
        std::array<std::uint32_t, 4> used{3, 5, 0, 0};
        const std::array<std::uint32_t, 4> presses{4, 6, 1, 1};
        remote_source(seat, {0.5f, 0.0f, 0.0f}, presses, used, r.kind, r.control);
        EXPECT_TRUE(seat.has_input);
        EXPECT_EQ(seat.steer, glm::vec3(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(seat.act, r.act) << int(r.kind);
        EXPECT_EQ(seat.jump, r.jump) << int(r.kind);
        // A second frame with the same counters presses nothing.
        SeatControl again;
        // The first call has to have written the totals back to used; otherwise one press would
        // act again in each following frame.
        remote_source(again, {}, presses, used, r.kind, r.control);
        EXPECT_FALSE(again.act);
        EXPECT_FALSE(again.jump);
    }
}

engine::Gamepad pad(glm::vec2 stick) {
    engine::Gamepad p;
    p.axes[engine::GamepadAxis::LeftStickX] = stick.x;
    p.axes[engine::GamepadAxis::LeftStickY] = stick.y;
    return p;
}

// W and the right arrow belong to different key sets and still add up to one diagonal. A stick
// replaces the keys once it is past its dead zone, which lies between 0.19 and 0.21; a weaker
// deflection counts as no stick at all.
TEST(MinigameControl, OwnSeatKeysAndSticks) {
    engine::ButtonInput<engine::KeyCode> keys;
    keys.press(engine::KeyCode::KeyW);
    keys.press(engine::KeyCode::ArrowRight);
    const glm::vec2 key_xy = key_axes(keys);
    EXPECT_EQ(key_xy, glm::vec2(1.0f, 1.0f));
    const engine::Gamepad weak = pad({0.19f, 0.0f}), strong = pad({0.0f, -0.21f}), other = pad({-0.5f, 0.0f});
    struct Row {
        std::vector<const engine::Gamepad*> pads;
        glm::vec2 axes;
    };
    const Row rows[] = {
        {{}, key_xy},
        {{&weak}, key_xy},
        {{&strong}, {0.0f, -0.21f}},
        {{&strong, &other}, {-0.5f, 0.0f}},  // the last deflected pad wins
        {{&other, &weak}, {-0.5f, 0.0f}},
    };
    for (const Row& r : rows) EXPECT_EQ(stick_or_keys(key_xy, r.pads), r.axes);
    // Camera-relative and cut to length 1: a camera looking along +x.
    const glm::vec3 steer = own_steer(key_xy, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(glm::length(steer), 1.0f, 1e-5f);
    EXPECT_NEAR(steer.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(steer.z, std::sqrt(0.5f), 1e-5f);
}

// Seat 0 stands at the origin and seat 1 at the given distance along +x. Seats 2 and 3 are parked
// far off, so they don't come into play as targets.
SeatControls facing_pair(float distance, glm::vec3 forward) {
    SeatControls seats{};
    seats[0].position = {0.0f, 0.0f, 0.0f};
    seats[0].forward = forward;
    seats[1].position = {distance, 0.0f, 0.0f};
    seats[2].position = seats[3].position = {40.0f, 0.0f, 40.0f};
    return seats;
}

// A bot kicks when its target is close enough, it faces the target and its timer has run out. The
// closer it is, the slower it walks: full speed at 2.3, 0.25 at 2.0 and 0.02 at 1.6. It still
// heads towards the target at the lowest speed.
TEST(MinigameControl, BrawlBotDistancesAndFacing) {
    const std::array<bool, 4> alive{true, true, false, false};
    const std::array<int, 4> team{0, 1, 2, 3};
    struct Row {
        float distance;
        glm::vec3 forward;
        float timer;
        float speed;
        bool kicks;
    };
    const Row rows[] = {
        {2.0f, {1, 0, 0}, 0.0f, 0.25f, true},
        {1.6f, {1, 0, 0}, 0.0f, 0.02f, true},
        {2.0f, {0, 0, -1}, 0.0f, 0.25f, false},  // not facing it
        {2.0f, {1, 0, 0}, 0.5f, 0.25f, false},   // timer still running
        {2.3f, {1, 0, 0}, 0.0f, 1.0f, false},    // too far: runs to it
    };
    for (const Row& r : rows) {
        float timer = r.timer;
        std::uint64_t rng = 5;
        const BrawlBot bot = brawl_bot(0, facing_pair(r.distance, r.forward), alive, team, 12.5f,
                                       {0.0f, 0.0f, 0.0f}, timer, rng);
        EXPECT_NEAR(glm::length(bot.steer), r.speed, 1e-4f) << r.distance;
        EXPECT_GT(bot.steer.x, 0.0f);
        EXPECT_EQ(bot.act, r.kicks);
        if (r.kicks) {
            // A kick draws a new pause between 1.2 and 2.19 s, so that the bot doesn't kick again
            // at once.
            EXPECT_GE(timer, 1.2f);
            EXPECT_LE(timer, 2.19f + 1e-5f);
        }
    }
    // Near the edge it heads back inside, whatever the target.
    float timer = 0.0f;
    std::uint64_t rng = 1;
    // Seat 0 is 1.5 from the edge of the 12.5 arena, and its target stands 1 further out, in front
    // of it. Keeping inside comes before the chase and before the kick, although the timer would
    // allow one.
    SeatControls edge = facing_pair(2.0f, {1, 0, 0});
    edge[0].position = {11.0f, 0.0f, 0.0f};
    edge[1].position = {12.0f, 0.0f, 0.0f};
    const BrawlBot back = brawl_bot(0, edge, alive, team, 12.5f, {}, timer, rng);
    EXPECT_LT(back.steer.x, -0.99f);
    EXPECT_FALSE(back.act);
}

// The cost is the distance plus 7 if another seat is already chasing that prey. Seat 1 at x = 1 is
// 4 from prey 7, which then costs 11, and 9 from prey 9. The choice depends on chased, so the
// caller has to record each pick before asking for the next seat.
TEST(MinigameControl, MurlocBotsPreferDifferentPrey) {
    const std::vector<PreyRecord> prey{{engine::Entity{}, 7, {5.0f, 0.0f, 0.0f}}, {engine::Entity{}, 9, {10.0f, 0.0f, 0.0f}}};
    const std::array<glm::vec3, 4> positions{glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f)};
    std::array<std::optional<std::uint32_t>, 4> chased{};
    const auto first = pick_prey(prey, 0, positions, chased);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 7u);
    chased[0] = first->id;
    const auto second = pick_prey(prey, 1, positions, chased);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 9u);  // 4 + 7 is more than 9
    EXPECT_FLOAT_EQ(second->cost, 9.0f);
    // With no prey there is nothing to pick, and chase_prey answers a null prey by standing still.
    EXPECT_FALSE(pick_prey({}, 0, positions, chased));
    const glm::vec3 chase = chase_prey(&prey[1], positions[1], 0.5f);
    // The prey lies straight along +x and gives 0.84; the third argument of 0.5 adds 0.175 on that
    // axis, 1.015 in all.
    EXPECT_NEAR(chase.x, 0.5f * 0.35f + 0.84f, 1e-5f);
    EXPECT_EQ(chase_prey(nullptr, positions[1], 0.5f), glm::vec3(0.0f));
}

// Times the three phases of a bot that pushes against a wall: it pushes for 0.7 s, rests for 0.5 s
// and then tries again. The control is built anew each frame, while smooth, stuck and rng live
// outside the loop because the filter keeps its memory in them.
TEST(MinigameControl, BotAgainstAWallRestsThenTriesAgain) {
    StuckRecord stuck{};
    glm::vec3 smooth{0.0f};
    std::uint64_t rng = 3;
    std::optional<float> pushing, rest, resumed;
    float t = 0.0f;
    // The frame limit ends the loop even if the bot doesn't start again; the assertion below then
    // fails instead of the test hanging.
    for (int f = 0; f < 150 && !resumed; ++f, t += DT) {
        SeatControl seat;
        seat.position = {3.0f, 0.0f, 0.0f};  // it never moves
        seat.steer = {1.0f, 0.0f, 0.0f};
        bot_filter(seat, 0, 0, false, DT, t, smooth, stuck, rng);
        // The steering is smoothed, so it rises and fades over several frames. The threshold of
        // 0.2 decides when that counts as moving.
        const bool moving = glm::length(seat.steer) >= 0.2f;
        if (moving && !pushing) pushing = t;
        if (!moving && pushing && !rest) rest = t;
        if (moving && rest && !resumed) resumed = t;
    }
    ASSERT_TRUE(pushing && rest && resumed);
    // Two frames of tolerance, because a phase can only be seen to change at a frame's end.
    EXPECT_NEAR(*rest - *pushing, 0.7f, 2.0f * DT);
    EXPECT_NEAR(*resumed - *rest, 0.5f, 2.0f * DT);
}

// A hop has a chance of 26 in 10000 per frame, which is 0.156 per second at 60 frames, or about
// 312 hops in the 2000 s played. The fixed seed makes the count repeatable. Kind 0 must give no
// hops at all.
TEST(MinigameControl, HopsAboutSixteenPercentPerSecond) {
    std::uint64_t rng = 0xC0FFEE;
    for (const std::uint8_t kind : {std::uint8_t{2}, std::uint8_t{0}}) {
        glm::vec3 smooth{1.0f, 0.0f, 0.0f};
        int hops = 0;
        const int frames = 60 * 2000;
        for (int f = 0; f < frames; ++f) {
            SeatControl seat;
            seat.position = {static_cast<float>(f), 0.0f, 0.0f};  // it runs freely
            seat.steer = {1.0f, 0.0f, 0.0f};
            // A new record at the seat's current place each frame keeps the wall rest from
            // stopping the bot and distorting the count.
            StuckRecord stuck{seat.position, 0.0f, 0.0f};
            bot_filter(seat, 1, kind, false, DT, static_cast<float>(f) * DT, smooth, stuck, rng);
            hops += seat.jump;
        }
        const float per_second = static_cast<float>(hops) / 2000.0f;
        if (kind == 2) {
            EXPECT_NEAR(per_second, 60.0f * 26.0f / 10000.0f, 0.02f);
        } else {
            EXPECT_EQ(hops, 0);
        }
    }
}

// Normal steering closes the gap to the wanted direction exponentially, with a time constant of
// 0.07 s, so the share per frame follows from DT. The direct flag skips this: the wanted steering
// goes through unchanged in the same frame.
TEST(MinigameControl, SmoothingAndDirectSteering) {
    std::uint64_t rng = 1;
    glm::vec3 smooth{0.0f};
    StuckRecord stuck{};
    SeatControl seat;
    seat.steer = {0.0f, 0.0f, 1.0f};
    bot_filter(seat, 2, 1, false, DT, 0.0f, smooth, stuck, rng);
    EXPECT_NEAR(smooth.z, 1.0f - std::exp(-DT / 0.07f), 1e-5f);
    SeatControl direct;
    direct.steer = {0.3f, 0.0f, 0.4f};
    bot_filter(direct, 2, 9, true, DT, 0.0f, smooth, stuck, rng);
    // The smoothed value left by the first call is overwritten, not blended, so no old direction
    // leaks into later frames.
    EXPECT_EQ(smooth, direct.steer);
    EXPECT_EQ(direct.steer, glm::vec3(0.3f, 0.0f, 0.4f));
}

// The order of the rules matters. A lock wins over everything, even over the given direction (0,
// 0, 1). Without a lock that direction replaces the seat's own steering, and the jump survives in
// kind 10 but not in kind 11.
TEST(MinigameControl, ArcadeRules) {
    SeatControl locked;
    locked.steer = {1, 0, 0};
    locked.jump = true;
    arcade_rules(locked, 10, true, glm::vec3(0, 0, 1), 5.0f, {});
    EXPECT_EQ(locked.steer, glm::vec3(0.0f));
    EXPECT_FALSE(locked.jump);
    for (const std::uint8_t kind : {std::uint8_t{10}, std::uint8_t{11}}) {
        SeatControl over;
        over.jump = true;
        arcade_rules(over, kind, false, glm::vec3(0, 0, 1), std::nullopt, {});
        EXPECT_EQ(over.steer, glm::vec3(0, 0, 1));
        EXPECT_EQ(over.jump, kind == 10);
    }
    // A bot 1 yard inside a ring of 10: pulled back by (1.5 - 1) · 0.6.
    SeatControl near;
    near.position = {9.0f, 0.0f, 0.0f};
    arcade_rules(near, 6, false, std::nullopt, 10.0f, {});
    EXPECT_NEAR(near.steer.x, -0.3f, 1e-5f);
    // The copy keeps the place near the ring. With has_input set the pull inwards is left out,
    // because the ring correction is meant for bots and a player steers alone.
    SeatControl human = near;
    human.steer = glm::vec3(0.0f);
    human.has_input = true;
    arcade_rules(human, 6, false, std::nullopt, 10.0f, {});
    EXPECT_EQ(human.steer, glm::vec3(0.0f));
}

// While sheep_time is above 0 the seat follows the wander direction at 0.42 and can't jump, even
// if a player steers it. Afterwards a bot outside 17 is drawn back to the middle, with 0.6 at 18
// and the cap of 1 at 30, while a player at 18 is left alone.
TEST(MinigameControl, SheepRules) {
    struct Row {
        float sheep_time;
        glm::vec3 at;
        bool human;
        glm::vec3 steer;
    };
    const glm::vec3 wander{0.0f, 0.0f, 1.0f};
    const Row rows[] = {
        {1.0f, {0.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 0.42f}},     // a sheep wanders, whoever steers it
        {0.0f, {18.0f, 0.0f, 0.0f}, false, {-0.6f, 0.0f, 0.0f}},   // a bot beyond 17 is pulled back
        {0.0f, {30.0f, 0.0f, 0.0f}, false, {-1.0f, 0.0f, 0.0f}},   // at most 1
        {0.0f, {18.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& r : rows) {
        SeatControl seat;
        seat.position = r.at;
        seat.has_input = r.human;
        seat.jump = true;
        sheep_rules(seat, r.sheep_time, wander, {});
        EXPECT_NEAR(glm::distance(seat.steer, r.steer), 0.0f, 1e-5f) << r.at.x;
        EXPECT_EQ(seat.jump, r.sheep_time <= 0.0f);
    }
}

// A kick reaches targets strictly closer than 2.6, and the angle limit lies between 70 and 76
// degrees from the kicker's forward direction. Seat 1 is placed on a circle around seat 0 to vary
// both separately. Seats 2 and 3 are not alive and must not appear among the hits.
TEST(MinigameControl, KickReachAndAngle) {
    const std::array<bool, 4> alive{true, true, false, false};
    const std::array<int, 4> team{0, 1, 2, 3};
    const std::array<float, 4> open{};
    struct Row {
        float distance, degrees;
        bool hit;
    };
    const Row rows[] = {{2.5f, 70.0f, true}, {2.5f, 76.0f, false}, {2.6f, 0.0f, false}, {2.59f, 0.0f, true}};
    for (const Row& r : rows) {
        SeatControls seats{};
        seats[0].act = true;
        seats[0].forward = {1.0f, 0.0f, 0.0f};
        const float a = glm::radians(r.degrees);
        seats[1].position = {r.distance * std::cos(a), 0.0f, r.distance * std::sin(a)};
        std::array<float, 4> cooldown{};
        std::vector<Hit> hits;
        const auto kicked = resolve_kicks(seats, alive, team, cooldown, open, hits);
        // A kick that misses is reported as well and starts the same cooldown of 0.7 s, so kicking
        // at the air has its cost.
        EXPECT_EQ(kicked, std::vector<std::size_t>{0});
        EXPECT_FLOAT_EQ(cooldown[0], 0.7f);
        EXPECT_EQ(hits.size(), r.hit ? 1u : 0u) << r.distance << " " << r.degrees;
    }
}

// From 0 to 30 damage the strength rises from 6 to 8.7 and the lift from 4 to 4.9. The two factors
// multiply the strength: 0.55 * 1.2 * 6 = 3.96.
TEST(MinigameControl, KnockbackGrowsWithDamage) {
    const Knockback fresh = kick_knockback(0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(fresh.strength, 6.0f);
    EXPECT_FLOAT_EQ(fresh.up, 4.0f);
    const Knockback worn = kick_knockback(30.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(worn.strength, 8.7f);
    EXPECT_FLOAT_EQ(worn.up, 4.9f);
    EXPECT_FLOAT_EQ(kick_knockback(0.0f, 0.55f, 1.2f).strength, 0.55f * 1.2f * 6.0f);

    units::Unit unit;
    unit.vertical_speed = 1.0f;
    launch_unit(unit, {0.0f, 0.0f, 1.0f}, fresh);
    EXPECT_TRUE(unit.airborne);
    // The lift takes the place of the old vertical speed of 1 and isn't added to it, which would
    // give 5.
    EXPECT_FLOAT_EQ(unit.vertical_speed, 4.0f);
    EXPECT_EQ(unit.air_velocity, glm::vec3(0.0f, 0.0f, 6.0f));
    EXPECT_FLOAT_EQ(unit.air_lock, 0.6f);
    units::Unit held;
    // A held unit ignores the launch altogether and stays on the ground.
    held.mode = units::UnitMode::held();
    launch_unit(held, {0.0f, 0.0f, 1.0f}, fresh);
    EXPECT_FALSE(held.airborne);
}

// Two pawns on one spot have no direction between them, so push_apart has to supply one or they
// would stay stuck together. They must be at least 0.95 apart after a single frame.
TEST(MinigameControl, PawnsOnOneSpotPartInOneFrame) {
    for (const bool airborne : {true, false}) {
        std::vector<PawnPlace> pawns{{{2.0f, 0.0f, 2.0f}, true, airborne, false}, {{2.0f, 0.0f, 2.0f}, true, airborne, false}};
        push_apart(pawns, DT);
        // Pawns on the ground get a softer push on top of the hard separation. The minimum caps
        // its share at 1 for long frames; airborne pawns get none of it.
        const float gentle = airborne ? 0.0f : 2.0f * 0.15f * std::min(12.0f * DT, 1.0f);
        EXPECT_NEAR(flat_distance(pawns[0].position, pawns[1].position), 0.95f + gentle, 1e-4f);
    }
    // One pawn stands 2 above the other. Their flat distance is 0, but the height difference means
    // that they don't touch, so neither is moved.
    std::vector<PawnPlace> stacked{{{0, 0, 0}, true, false, false}, {{0, 2.0f, 0}, true, false, false}};
    push_apart(stacked, DT);
    EXPECT_EQ(stacked[0].position, glm::vec3(0.0f));
}

TEST(MinigameControl, WallsHoldThePawns) {
    // The middle is off the origin, so a wall measured from the origin by mistake would show up in
    // the results.
    const glm::vec3 middle{5.0f, 0.0f, 5.0f};
    const arcade::BoxWalls lane{{0.0f, 0.0f, 1.0f}, 8.4f};
    struct Row {
        std::uint8_t kind;
        std::optional<float> ring;
        std::optional<arcade::BoxWalls> box;
        glm::vec3 at, held;
    };
    // The held places are counted from the middle at 5: the ring of 12 ends at 17, the ring of 14
    // at -9 and the side wall of 8.4 at -3.4. The height of 1 in the first row is kept. Kind 7 has
    // no walls, so its pawn stays where it is.
    const Row rows[] = {
        {2, std::nullopt, std::nullopt, {25.0f, 1.0f, 5.0f}, {17.0f, 1.0f, 5.0f}},  // the sand ring of 12
        {4, std::nullopt, std::nullopt, {25.0f, 0.0f, 5.0f}, {22.0f, 0.0f, 5.0f}},  // 17 in the sheep game
        {6, 14.0f, std::nullopt, {5.0f, 0.0f, -20.0f}, {5.0f, 0.0f, -9.0f}},
        {9, std::nullopt, lane, {-10.0f, 0.0f, 5.0f}, {-3.4f, 0.0f, 5.0f}},  // side wall
        {9, std::nullopt, lane, {5.0f, 0.0f, -30.0f}, {5.0f, 0.0f, -17.0f}},  // end wall 22 back
        {13, std::nullopt, lane, {5.0f, 0.0f, -30.0f}, {5.0f, 0.0f, -24.0f}},  // 29 back
        {7, std::nullopt, std::nullopt, {90.0f, 0.0f, 90.0f}, {90.0f, 0.0f, 90.0f}},
    };
    for (const Row& r : rows) {
        const glm::vec3 held = hold_inside(r.at, middle, walls_for(r.kind, 12.0f, r.ring, r.box), r.kind);
        EXPECT_NEAR(glm::distance(held, r.held), 0.0f, 1e-4f) << int(r.kind);
    }
}

// The floor is at 10, so a height of 5 is a clear fall in these rows, while 7.5 counts just for a
// standing pawn in kind 1. Depending on the kind, a fall puts the pawn out or sends it back to its
// start.
TEST(MinigameControl, FallsPerKind) {
    const glm::vec3 middle{0.0f, 10.0f, 0.0f}, start{3.0f, 10.0f, 0.0f};
    const float floor = 10.0f;
    struct Row {
        std::uint8_t kind;
        glm::vec3 at;
        bool airborne;
        float t;
        Fall fall;
    };
    // The grace applies near the start point early in the match: at 0.5 from it a fall is forgiven
    // at 1.5 s but not at 2.5 s. In kind 5 the limit is a square tested per axis: the corner (19,
    // 19) is 26.9 from the middle and still inside, while 19.1 on one axis is out, though not
    // before the pawn has landed.
    const Row rows[] = {
        {2, {8.0f, 5.0f, 0.0f}, true, 20.0f, Fall::BackToStart},
        {0, {8.0f, 5.0f, 0.0f}, true, 20.0f, Fall::Out},
        {0, {3.5f, 5.0f, 0.0f}, true, 1.5f, Fall::BackToStart},  // the grace on the start point
        {0, {3.5f, 5.0f, 0.0f}, true, 2.5f, Fall::Out},
        {5, {3.5f, 5.0f, 0.0f}, true, 1.5f, Fall::Out},          // no grace in kind 5
        {1, {8.0f, 7.5f, 0.0f}, false, 20.0f, Fall::Out},        // 2 below, standing
        {1, {8.0f, 7.5f, 0.0f}, true, 20.0f, Fall::None},
        {0, {8.0f, 7.5f, 0.0f}, false, 20.0f, Fall::None},
        {5, {19.1f, 10.0f, 0.0f}, false, 20.0f, Fall::Out},      // outside the square
        {5, {19.1f, 10.0f, 0.0f}, true, 20.0f, Fall::None},
        {5, {19.0f, 10.0f, 19.0f}, false, 20.0f, Fall::None},
        {14, {8.0f, 5.0f, 0.0f}, false, 20.0f, Fall::Out},
        {9, {8.0f, 5.0f, 0.0f}, false, 20.0f, Fall::BackToStart},
        {2, {8.0f, 7.5f, 0.0f}, false, 20.0f, Fall::None},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fall_verdict(r.kind, r.at, start, middle, floor, r.airborne, r.t), r.fall)
            << int(r.kind) << " " << r.at.x << " " << r.t;
}

// The system's work on fake pawns: units of the units library, no renderer.
struct Pawns {
    engine::World world;
    std::vector<engine::Entity> pawns;

    explicit Pawns(Minigame mg) { world.insert_resource(std::move(mg)); }
    // Spawns a pawn with the components that the query in frame asks for; without one of them it
    // would be passed over.
    engine::Entity add(std::size_t seat, glm::vec3 at) {
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        unit.run_speed = 6.0f;
        unit.jump_speed = 7.0f;
        const engine::Entity e = world.spawn(world::Pawn{seat}, unit, engine::Transform::from_translation(at),
                                             engine::Visibility::Inherited);
        pawns.push_back(e);
        return e;
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    // Runs move_pawns once with controls given by the test, so decide_seats plays no part here.
    // The seats' positions are separate from the pawns' transforms, and a test has to set both
    // where a kick depends on distance.
    void frame(const SeatControls& seats, std::vector<BallHit> struck = {}) {
        ASSERT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> m, ControlPawns q) {
                        // The views hold pointers into the world's components, so they are
                        // gathered anew in each run and not kept between frames.
                        std::vector<PawnView> views;
                        for (auto [entity, pawn, unit, transform, visibility] : q)
                            views.push_back({entity, static_cast<Seat>(pawn.seat), &*unit, &*transform, &*visibility});
                        FrameInputs in;
                        in.dt = DT;
                        move_pawns(commands, *m, in, seats, struck, views);
                    }).ok());
    }
};

// Four teams of one seat each, so anyone may kick anyone. The timer of 10 s is past the early
// grace on the start point, and a fall counts at once.
Minigame brawl() {
    Minigame mg;
    mg.kind = MgKind::Kloppe;
    mg.phase = PHASE_PLAY;
    mg.timer = 10.0f;
    mg.teams = {{0}, {1}, {2}, {3}};
    return mg;
}

// The guard belongs to the kicked seat and the cooldown to the kicker. The first kick does 6 to 10
// damage and sets a guard of 0.9 s, which has to stop the second one.
TEST(MinigameControl, KickedTwiceWithinTheGuardTakesOne) {
    Pawns p(brawl());
    p.add(0, {0.0f, 0.0f, 0.0f});
    const engine::Entity kicked = p.add(1, {2.0f, 0.0f, 0.0f});
    SeatControls seats{};
    seats[0].act = true;
    seats[0].forward = {1.0f, 0.0f, 0.0f};
    seats[1].position = {2.0f, 0.0f, 0.0f};
    p.frame(seats);
    const float damage = p.mg().score[1];
    EXPECT_GE(damage, 6.0f);
    EXPECT_LE(damage, 10.0f);
    EXPECT_FLOAT_EQ(p.mg().invulnerable[1], 0.9f);
    EXPECT_TRUE(p.world.get<units::Unit>(kicked)->airborne);
    EXPECT_EQ(p.mg().outbox.size(), 1u);
    // Cooled down again, but the kicked seat is still guarded.
    p.mg().cooldown[0] = 0.0f;
    p.mg().invulnerable[1] = 0.4f;
    p.frame(seats);
    EXPECT_FLOAT_EQ(p.mg().score[1], damage);
}

// A fallen seat is marked as not alive, its time of leaving is taken from the match timer, and its
// pawn is hidden rather than removed. One gesture goes out to tell the others.
TEST(MinigameControl, FallOutHidesThePawn) {
    Pawns p(brawl());
    const engine::Entity fallen = p.add(2, {0.0f, -5.0f, 0.0f});
    SeatControls seats{};
    seats[2].position = {0.0f, -5.0f, 0.0f};
    p.frame(seats);
    EXPECT_FALSE(p.mg().alive[2]);
    EXPECT_FLOAT_EQ(p.mg().out_time[2], 10.0f);
    EXPECT_EQ(*p.world.get<engine::Visibility>(fallen), engine::Visibility::Hidden);
    ASSERT_EQ(p.mg().outbox.size(), 1u);
    const auto* gesture = std::get_if<net::msg::Gesture>(&p.mg().outbox[0].value);
    ASSERT_NE(gesture, nullptr);
    EXPECT_EQ(gesture->id, 847u);
}

}  // namespace
}  // namespace vakle::minigame

namespace vakle::minigame {
namespace {

// A seat of another player: its record steers it while fresh, the bot otherwise.
TEST(MinigameControl, SeatSourcesThroughTheMatch) {
    const Clock::time_point now = Clock::now();
    struct Row {
        Clock::duration age;
        bool human;
    };
    const Row rows[] = {{0ms, true}, {1500ms, false}, {-3s, true}};
    for (const Row& r : rows) {
        Minigame mg = brawl();
        mg.own_seat = 0;
        mg.safe_radius = 12.5f;
        net::Match match;
        match.leading = true;
        match.me = 1;
        // Seat 0 belongs to player 1, which is this machine, and seat 1 to player 7. Seats 2 and 3
        // have no player and are left to bots.
        match.seats = {1u, 7u, std::nullopt, std::nullopt};
        match.inputs[1].received_at = now - r.age;
        match.inputs[1].steer = {0.0f, 0.0f, 1.0f};
        // One action press is waiting, 2 against the used value of 1.
        match.inputs[1].presses = {2, 0, 0, 0};
        std::array<std::uint32_t, 4> used{1, 0, 0, 0};
        FrameInputs in;
        in.dt = DT;
        in.now = now;
        in.match = &match;
        in.used[1] = &used;
        in.local.axes = {0.0f, 1.0f};
        SeatControls seats{};
        seats[0].position = {0.0f, 0.0f, 0.0f};
        seats[1].position = {-5.0f, 0.0f, 0.0f};
        const SeatControls out = decide_seats(mg, in, seats, {});
        EXPECT_TRUE(out[0].has_input);
        EXPECT_EQ(out[0].steer, glm::vec3(0.0f, 0.0f, -1.0f));  // W along the camera's forward
        EXPECT_EQ(out[1].has_input, r.human);
        if (r.human) {
            EXPECT_EQ(out[1].steer, glm::vec3(0.0f, 0.0f, 1.0f));
            EXPECT_TRUE(out[1].act);
            EXPECT_EQ(used[0], 2u);
        } else {
            EXPECT_GT(out[1].steer.x, 0.0f);  // its bot runs toward seat 0
            // While the record is stale its counters are left alone, so the press isn't used up by
            // a frame in which the bot steers.
            EXPECT_EQ(used[0], 1u);
        }
        EXPECT_FALSE(out[2].has_input);
    }
}

}  // namespace
}  // namespace vakle::minigame

namespace vakle::minigame {
namespace {

// One versus three: the lone seat takes 0.55 of a kick and deals 1.2.
TEST(MinigameControl, LoneSeatKicks) {
    // The same factor scales both push and damage: 0.55 when the lone seat is hit, giving 3.3, and
    // 1.2 when it hits, giving 7.2. The lone seat is also guarded longer, 1.4 s instead of 0.9 s.
    struct Row {
        Seat kicker, kicked;
        float strength, guard;
    };
    const Row rows[] = {{1, 0, 0.55f * 6.0f, 1.4f}, {0, 1, 1.2f * 6.0f, 0.9f}};
    for (const Row& r : rows) {
        Minigame mg = brawl();
        mg.mode = TeamMode::OneVsThree;
        mg.teams = {{0}, {1, 2, 3}};
        Pawns p(std::move(mg));
        p.add(r.kicker, {0.0f, 0.0f, 0.0f});
        const engine::Entity kicked = p.add(r.kicked, {2.0f, 0.0f, 0.0f});
        SeatControls seats{};
        seats[r.kicker].act = true;
        seats[r.kicker].forward = {1.0f, 0.0f, 0.0f};
        seats[r.kicked].position = {2.0f, 0.0f, 0.0f};
        p.frame(seats);
        const auto* unit = p.world.get<units::Unit>(kicked);
        // The base strength of 6 is that of an undamaged seat, so the push is worked out from the
        // score before this kick's damage is added.
        EXPECT_NEAR(glm::length(unit->air_velocity), r.strength, 1e-4f);
        EXPECT_FLOAT_EQ(p.mg().invulnerable[r.kicked], r.guard);
        const float factor = r.kicked == 0 ? 0.55f : 1.2f;
        // Dividing the factor out again must give back the whole number from 6 to 10 that was
        // drawn; the tolerances allow for float rounding.
        const float damage = p.mg().score[r.kicked] / factor;
        EXPECT_NEAR(damage, std::round(damage), 1e-4f);
        EXPECT_GE(damage, 6.0f - 1e-4f);
        EXPECT_LE(damage, 10.0f + 1e-4f);
    }
}

}  // namespace
}  // namespace vakle::minigame
