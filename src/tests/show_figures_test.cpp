/*
 * Checks the figure and ride systems by the Stage and pawn state they leave behind. The system
 * tests write board, stage and clock state by hand, run one system for a frame, then read back
 * targets, unit modes, transforms, visibility and spawned effects. The geometry helpers are called
 * directly with plain points. Many limits are pinned by two rows lying just on either side of
 * them. The theft and swap tests depend on the order of their runs, because stage.theft and
 * stage.swap carry clock and phase from one run to the next.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "show/figures.hpp"
#include "show/ride_paths.hpp"
#include "show_figures_fixture.hpp"
#include "vec_expect.hpp"

namespace vakle::show {
namespace {

namespace collision = quorvex_render::collision;
namespace units = quorvex_render::units;
using vakle::show::testing::FigureRig;

using vakle::testing::expect_near;

// A wall along x at z = z (both faces), from x0 to x1, 4 high from y = -1.
std::vector<collision::CollisionTriangle> wall_z(float z, float x0, float x1) {
    // The two triangles share the diagonal from (x0, -1) to (x1, 3). Reaching from below y = 0 to
    // well above it, the wall cuts any level line between points on the ground plane used by these
    // tests.
    return {{{x0, -1, z}, {x1, -1, z}, {x1, 3, z}}, {{x0, -1, z}, {x1, 3, z}, {x0, 3, z}}};
}
// A wall along z at x = x.
std::vector<collision::CollisionTriangle> wall_x(float x, float z0, float z1) {
    return {{{x, -1, z0}, {x, -1, z1}, {x, 3, z1}}, {{x, -1, z0}, {x, 3, z1}, {x, 3, z0}}};
}

// Takes the walls by value because each triangle list is moved into the store. Every wall gets its
// own id, counted from 1, and an empty list yields a store with no triangles, which stands for
// open ground.
collision::CollisionStore store_of(std::vector<std::vector<collision::CollisionTriangle>> walls) {
    collision::StoreHandle store;
    std::uint64_t id = 1;
    for (auto& w : walls) collision::register_triangles(store, id++, std::move(w));
    return store.get();
}

// A pawn closer than about 0.95 to another pawn's way is sent to 1.55 from that way, on the side
// it already stands on, or across if a wall blocks that side. With no free side there is no answer
// and the pawn stays.
TEST(PawnArrangement, StepsAsideFromAnotherPawnsWay) {
    // Seat 1 walks from the origin to (4, 0, 0); seat 0 may stand in its way.
    const std::vector<PawnWay> ways{{1, {0, 0, 0}, true, {4, 0, 0}}};
    struct Row {
        const char* name;
        Point at;
        std::vector<std::vector<collision::CollisionTriangle>> walls;
        std::vector<PawnWay> ways;
        std::optional<Point> want;
    };
    // The limit along the way is separate from the sideways one: 0.31 past the end with z = 0.5 is
    // only 0.59 from the end point, well under 0.95, yet gives nothing. Just before the start, at
    // x = -0.29, the pawn is pushed straight away from the start point instead of square to the
    // way.
    const std::vector<Row> rows = {
        {"on the way: the n side", {2, 0, 0}, {}, ways, Point{2, 0, 1.55f}},
        {"on the way, n side walled: the other side", {2, 0, 0}, {wall_z(1, 0, 4)}, ways, Point{2, 0, -1.55f}},
        {"walled on both sides", {2, 0, 0}, {wall_z(1, 0, 4), wall_z(-1, 0, 4)}, ways, std::nullopt},
        {"0.94 from the way", {2, 0, 0.94f}, {}, ways, Point{2, 0, 1.55f}},
        {"0.96 from the way", {2, 0, 0.96f}, {}, ways, std::nullopt},
        {"0.94 on the far side", {2, 0, -0.94f}, {}, ways, Point{2, 0, -1.55f}},
        {"0.29 before the start", {-0.29f, 0, 0.5f}, {}, ways, 1.55f * glm::normalize(Point{-0.29f, 0, 0.5f})},
        {"0.31 before the start", {-0.31f, 0, 0.5f}, {}, ways, std::nullopt},
        {"0.31 past the end", {4.31f, 0, 0.5f}, {}, ways, std::nullopt},
        {"a way shorter than 0.2", {0.1f, 0, 0}, {}, {{1, {0, 0, 0}, true, {0.19f, 0, 0}}}, std::nullopt},
        {"its own way", {2, 0, 0}, {}, {{0, {0, 0, 0}, true, {4, 0, 0}}}, std::nullopt},
        {"a walking pawn without a target", {2, 0, 0}, {}, {{1, {0, 0, 0}, false, {0, 0, 0}}}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Seat 0 is the one asking, so a way that belongs to seat 0 must not move it; the "its own
        // way" row covers that.
        const auto got = step_aside(store_of(r.walls), r.at, 0, r.ways);
        // Stops the row on a mismatch, so the next line can dereference want whenever got holds a
        // value.
        ASSERT_EQ(got.has_value(), r.want.has_value());
        if (got) expect_near(*got, *r.want);
    }
}

// A pawn further than about 0.3 from its spot heads back, unless another pawn is near that spot
// and closer to it than to this pawn. The target's second member chooses running, taken from
// whether a walk is in progress.
TEST(PawnArrangement, ReturnsToItsSpotUnlessTaken) {
    const Point spot{10, 0, 0};
    struct Row {
        const char* name;
        Point at;
        std::vector<PawnWay> ways;
        bool walking;
        std::optional<PawnTarget> want;
    };
    // In the fourth row the other pawn is 0.5 from the spot and 1.5 from this one, so the spot
    // counts as taken. In the fifth the distances are 1.5 and 0.5, so it does not. In the last,
    // 1.6 from the spot against about 3.4 from this pawn still leaves it free, so there is a limit
    // on range too.
    const std::vector<Row> rows = {
        {"in place", {10.29f, 0, 0}, {}, false, std::nullopt},
        {"away: walks", {12, 0, 0}, {}, false, PawnTarget{spot, false}},
        {"away during a walk: runs", {12, 0, 0}, {}, true, PawnTarget{spot, true}},
        {"another pawn at the spot, nearer to it", {12, 0, 0}, {{1, {10.5f, 0, 0}, true, {20, 0, 0}}}, false,
         std::nullopt},
        {"another pawn near the spot but nearer to this one", {12, 0, 0}, {{1, {11.5f, 0, 0}, true, {20, 0, 0}}},
         false, PawnTarget{spot, false}},
        {"another pawn 1.6 from the spot", {13, 0, 0}, {{1, {10, 0, 1.6f}, true, {20, 0, 0}}}, false,
         PawnTarget{spot, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(spot_target(r.at, spot, 0, r.ways, r.walking), r.want);
    }
}

// The rig spawns the pawns at (50, 0, 50), so each one that may be given a target needs one. The
// walking seat and the jailed seat are the two that must get none.
TEST(PawnArrangement, SystemGivesIdlePawnsTheirSpots) {
    FigureRig rig;
    rig.set_dt(0.016f);
    // Seat 2 sits in the stockade; seat 0 walks; the others stand far from their spots.
    rig.game().shown.jailed[2] = true;
    // An active walk does two things here: its seat is left to the walk itself, and the other idle
    // pawns run home instead of walking.
    rig.stage().walk = Walk{};
    rig.stage().walk->seat = 0;
    rig.run(&stage_figures);
    EXPECT_FALSE(rig.stage().targets[0]);
    EXPECT_FALSE(rig.stage().targets[2]);
    for (std::size_t s : {1u, 3u}) {
        ASSERT_TRUE(rig.stage().targets[s]);
        expect_near(rig.stage().targets[s]->point, rig.spot(s));
        EXPECT_TRUE(rig.stage().targets[s]->run);
    }
    // The spots leave the jailed seat out: three pawns on the start space take their own slots.
    const world::SeatSpaces without_2{rig.game().shown.pos[0], rig.game().shown.pos[1], std::nullopt,
                                      rig.game().shown.pos[3]};
    // Builds the seat list by hand, with an empty entry for seat 2, so the expected point does not
    // rest on the same free_seats call that the rig's spot() uses.
    expect_near(rig.stage().targets[1]->point, world::seat_spot(rig.board(), rig.game().shown.pos[1], 1, without_2));

    // Once the walk is over, returning pawns walk.
    rig.stage().walk.reset();
    // Drops the running targets of the first run so that the second run has to choose anew. Seat 0
    // is no longer the walker and now gets a target as well.
    rig.stage().targets = {};
    rig.run(&stage_figures);
    EXPECT_FALSE(rig.stage().targets[0]->run);
}

// Pawns left at (50, 0, 50) would all be given targets, as the test above shows, so an empty list
// here proves that the condition held the system back. A new rig for each row keeps one condition
// from leaking into the next.
TEST(PawnArrangement, StandsAsideForTheftMinigameAndTheWaitAtStart) {
    struct Row {
        const char* name;
        void (*set)(FigureRig&);
    };
    const Row rows[] = {
        {"minigame", [](FigureRig& r) { r.world.insert_resource(minigame::Minigame{}); }},
        {"begin wait", [](FigureRig& r) { r.stage().begin_wait.first = true; }},
        {"theft", [](FigureRig& r) { r.stage().theft = Theft{0, 1, 0.0f, 2, false}; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FigureRig rig;
        rig.set_dt(0.016f);
        r.set(rig);
        rig.run(&stage_figures);
        for (std::size_t s = 0; s < 4; ++s) EXPECT_FALSE(rig.stage().targets[s]) << s;
    }
}

// Arrival is measured on the ground plane, so a target 5 straight above counts as reached. A
// walking target is done at about 0.12 and a running one at about 0.5, but the walking pawn's own
// running target is not cleared at that distance.
TEST(PawnSteering, GaitSpeedAndArrival) {
    struct Row {
        const char* name;
        float distance;   // along +x
        float height;     // of the target above the pawn
        bool run;
        bool walking;     // the pawn is the walking pawn
        bool held;
        bool cleared;
        // A negative value means the unit's mode must be left as the test set it. For a walk the
        // length is the distance capped at 1, so 0.13 away steers at 0.13 and slows the pawn
        // before it stops; a run keeps length 1 even at 0.6.
        float length;     // of the steering direction; 0: stopped
    };
    const Row rows[] = {
        {"walking target at 0.11", 0.11f, 0, false, false, false, true, 0.0f},
        {"walking target at 0.13", 0.13f, 0, false, false, false, false, 0.13f},
        {"walking target at 3", 3.0f, 0, false, false, false, false, 1.0f},
        {"running target at 0.49", 0.49f, 0, true, false, false, true, 0.0f},
        {"the walking pawn's running target at 0.49", 0.49f, 0, true, true, false, false, -1.0f},
        {"running target at 0.6", 0.6f, 0, true, false, false, false, 1.0f},
        {"target straight above", 0.0f, 5.0f, false, false, false, true, 0.0f},
        {"held unit arriving", 0.05f, 0, false, false, true, true, -1.0f},
        {"held unit away", 3.0f, 0, false, false, true, false, -1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FigureRig rig;
        rig.set_dt(0.016f);
        rig.transform(0).translation = {0, 0, 0};
        // The starting direction is +z while the targets lie along +x, so a mode that was left
        // alone cannot be mistaken for one newly steered.
        rig.unit(0).mode = r.held ? units::UnitMode::held() : units::UnitMode::steer(0, {0, 0, 1});
        rig.stage().targets[0] = PawnTarget{{r.distance, r.height, 0}, r.run};
        if (r.walking) {
            rig.stage().walk = Walk{};
            rig.stage().walk->seat = 0;
        }
        rig.run(&steer_pawns);
        // Arrival clears the target even for a held unit, whose mode stays held.
        EXPECT_EQ(!rig.stage().targets[0], r.cleared);
        const units::UnitMode& mode = rig.unit(0).mode;
        if (r.held) {
            EXPECT_TRUE(mode.is(units::UnitMode::Tag::Held));
        } else if (r.length < 0.0f) {
            EXPECT_EQ(mode, units::UnitMode::steer(0, {0, 0, 1}));  // untouched
        } else if (r.length == 0.0f) {
            EXPECT_TRUE(mode.is(units::UnitMode::Tag::Idle));
        } else {
            const auto* steer = std::get_if<units::UnitMode::Steer>(&mode.value);
            ASSERT_TRUE(steer);
            EXPECT_NEAR(glm::length(steer->direction), r.length, 1e-5f);
            EXPECT_EQ(steer->gait, r.run ? units::GAIT_RUN : units::GAIT_WALK);
        }
    }
}

// The turn covers the share 1 - e^(-12 dt) of the remaining angle. With dt = 0.05 that is 0.451 of
// a quarter turn, about 0.709 radians. Both passes expect the same angle, so neither pace nor
// fast-forward may scale the time used for turning.
TEST(PawnSteering, TurnsAtRateTwelveWhateverThePace) {
    for (std::size_t pace : {0u, 2u}) {
        FigureRig rig;
        rig.settings().pace = pace;
        if (pace > 0) {  // fast-forward held too
            // The key resource exists only in the fast pass; the first pass also shows that the
            // system runs without one.
            engine::ButtonInput<engine::KeyCode> keys;
            keys.press(engine::KeyCode::ShiftLeft);
            rig.world.insert_resource(std::move(keys));
        }
        rig.set_dt(0.05f);
        rig.transform(0).translation = {0, 0, 0};
        rig.unit(0).mode = units::UnitMode::held();  // turned, not steered
        rig.stage().targets[0] = PawnTarget{{-5, 0, 0}, false};
        rig.run(&steer_pawns);
        // From facing -z toward -x: a quarter turn, of which 1 - e^-0.6 is made.
        const float turned = glm::angle(rig.transform(0).rotation);
        EXPECT_NEAR(turned, (1.0f - std::exp(-0.6f)) * 1.5707964f, 1e-4f);
        // The target is 5 away, so turning alone must not clear it.
        EXPECT_TRUE(rig.stage().targets[0]);
    }
}

// At 0.05 the target is inside the walking arrival distance and would normally be cleared in this
// frame. Its survival shows that the system did nothing.
TEST(PawnSteering, NothingDuringAMinigame) {
    FigureRig rig;
    rig.set_dt(0.016f);
    rig.world.insert_resource(minigame::Minigame{});
    rig.transform(0).translation = {0, 0, 0};
    rig.stage().targets[0] = PawnTarget{{0.05f, 0, 0}, false};
    rig.run(&steer_pawns);
    EXPECT_TRUE(rig.stage().targets[0]);
}

// Candidate spots lie 1.5 from the victim, in order of preference. With no horizontal camera
// direction there are four, from behind the victim to in front; otherwise a fan of eight on the
// side away from the camera goes before them.
TEST(TheftSpots, AppearBesideTheVictim) {
    const Point victim{0, 0, 0};
    const Point facing{0, 0, -1};  // looks along -z; its back is +z
    // Camera straight above: the four directions round the victim, unfiltered.
    const std::vector<Point> above = appear_spots(victim, facing, seat_direction({0, 30, 0}, victim));
    ASSERT_EQ(above.size(), 4u);
    expect_near(above[0], {0, 0, 1.5f});
    expect_near(above[3], {0, 0, -1.5f});
    // Camera to the south (-z): the fan comes first and nothing lies toward the camera.
    const Point v = seat_direction({0, 5, -10}, victim);
    // The direction runs from the camera to the victim along the ground: the camera's height of 5
    // drops out and (0, 0, 10) becomes (0, 0, 1).
    expect_near(v, {0, 0, 1});
    const std::vector<Point> seen = appear_spots(victim, facing, v);
    EXPECT_EQ(seen.size(), 8u + 4u - 1u);  // the front direction faces the camera
    // Dividing by 1.5 gives a unit vector, so the product is the cosine of the angle to v. The
    // limit of -0.3 keeps spots up to about 107 degrees away: the two sides, at 0, stay, and the
    // front, at -1, goes.
    for (const Point& p : seen) EXPECT_GT(glm::dot(p / 1.5f, v), -0.3f);
    // u lies on the side of the victim's back: here both are +z, so u = (-v.z, 0, v.x).
    expect_near(seen[0], 1.5f * glm::normalize(Point{-0.75f, 0, 1}));

    const collision::CollisionStore open = store_of({});
    // An occupied first spot is skipped; when every spot is occupied the first open one is used.
    EXPECT_EQ(appear_spot(open, victim, facing, v, std::vector<Point>{seen[0]}), seen[1]);
    // Occupied spots are a second choice, not forbidden ones, so the result is still the first of
    // the list.
    EXPECT_EQ(appear_spot(open, victim, facing, v, seen), seen[0]);
    // Walled in on all sides: 1.5 behind the victim.
    const collision::CollisionStore box = store_of({wall_x(1, -3, 3), wall_x(-1, -3, 3), wall_z(1, -3, 3), wall_z(-1, -3, 3)});
    // Every spot is beyond a wall: the walls are 1 away, and even a diagonal spot at 1.5 is 1.06
    // out on both axes. The fallback behind the victim is returned without regard to the walls.
    expect_near(appear_spot(box, victim, facing, v, {}), {0, 0, 1.5f});
}

// Coins fly from 1.2 above the first point to 1.3 above the second, by way of a point over the
// middle. Its height is the mean, 1.25, plus h, and its sideways offset is 2.6 a, which gives coin
// 0 the offset -1.3.
TEST(TheftSpots, TwentyTwoCoins) {
    const std::vector<StolenCoin> coins = stolen_coins({0, 0, 0}, {2, 0, 0});
    ASSERT_EQ(coins.size(), 22u);
    expect_near(coins[0].from, {0, 1.2f, 0});
    expect_near(coins[0].to, {2, 1.3f, 0});
    // Coin 0: a = -0.5, h = 1.5; the side normal is +z.
    expect_near(coins[0].via, {1, 1.25f + 1.5f, -1.3f});
    expect_near(coins[0].spin, {3.5f, 3, 11});
    EXPECT_FLOAT_EQ(coins[0].age, 0.0f);
    // Coin 1: a = 7/22 - 0.5, h = 5/22 * 1.6 + 1.5, 0.9/22 later.
    const float a = 7.0f / 22.0f - 0.5f;
    expect_near(coins[1].via, {1, 1.25f + 5.0f / 22.0f * 1.6f + 1.5f, 2.6f * a});
    // A negative age is a delay before the flight. The delays grow evenly by 0.9/22, about 0.041,
    // up to about 0.859 for the last coin.
    EXPECT_FLOAT_EQ(coins[1].age, -0.9f / 22.0f);
    EXPECT_NEAR(coins[21].age, -0.9f * 21.0f / 22.0f, 1e-6f);
}

// A theft from seat 1 by seat 0, stepped by 0.045 show seconds a frame.
struct TheftRun {
    FigureRig rig;
    engine::Entity camera;

    // The positions must be set before place_all, and place_all must run before the camera is
    // spawned, because the camera is placed relative to the victim's pawn. The far flag also goes
    // into the Theft itself, so distance and flag are chosen together.
    explicit TheftRun(bool far, bool coins) {
        rig.set_dt(0.045f);
        rig.game().shown.pos[0] = 0;
        rig.game().shown.pos[1] = far ? 3 : 1;
        rig.place_all();
        rig.transform(1).rotation = facing_yaw({0, 0, -1});
        camera = rig.world.spawn(quorvex_render::camera::OrbitCamera{},
                                 engine::Transform::from_translation(rig.at(1) + Point{0, 8, -12}));
        // Coins are spawned only when this resource exists; the far test leaves it out and expects
        // none.
        if (coins) rig.world.insert_resource(dice::CoinLook{});
        rig.stage().theft = Theft{0, 1, 0.0f, 0, far};
    }
    std::size_t coins() {
        std::size_t n = 0;
        rig.run([&](engine::Query<const StolenCoin> q) { n = q.count(); });
        return n;
    }
};

TEST(TheftChoreography, NearTimeline) {
    TheftRun run(false, true);
    Stage& stage = run.rig.stage();
    const Point home = run.rig.spot(0);
    run.rig.run(&stage_figures);
    // The first frame: the thief vanishes.
    EXPECT_EQ(stage.theft->phase, 1);
    EXPECT_EQ(run.rig.visibility(0), engine::Visibility::Hidden);
    EXPECT_EQ(stage.focus, std::optional<Seat>{1});
    EXPECT_FLOAT_EQ(stage.close_up, 3.45f);
    EXPECT_FALSE(stage.cut_to);
    EXPECT_EQ(stage.sounds, std::vector<std::uint32_t>{POOF_KIT});
    EXPECT_EQ(run.rig.effects(VANISH_MODEL), 1u);
    struct Mark {
        float t;
        int phase;  // -1: cleared
    };
    const Mark marks[] = {{0.81f, 1}, {0.855f, 2}, {1.17f, 2}, {1.215f, 3}, {2.97f, 3}, {3.015f, 4}, {3.42f, 4},
                          {3.465f, -1}};
    // The inner loop runs frames until the theft clock reaches the mark. The margin of 0.001
    // absorbs the rounding of the summed steps, which could otherwise cost an extra frame, and the
    // test of stage.theft ends the loop once the theft is cleared.
    for (const Mark& m : marks) {
        while (stage.theft && stage.theft->t < m.t - 0.001f) run.rig.run(&stage_figures);
        SCOPED_TRACE(m.t);
        EXPECT_EQ(stage.theft ? stage.theft->phase : -1, m.phase);
        if (m.phase == 2) {
            EXPECT_EQ(run.rig.visibility(0), engine::Visibility::Visible);
            EXPECT_NEAR(glm::distance(run.rig.at(0), run.rig.at(1)), 1.5f, 1e-3f);
        }
        if (m.phase == 3) {
            // Checked at both marks of the phase, 1.215 and 2.97, so the coins must be spawned
            // once on entry and not again each frame.
            EXPECT_EQ(run.coins(), 22u);
        }
        if (m.phase == 4) {
            EXPECT_EQ(run.rig.visibility(0), engine::Visibility::Hidden);
        }
    }
    EXPECT_EQ(run.rig.visibility(0), engine::Visibility::Visible);
    expect_near(run.rig.at(0), home);
    EXPECT_EQ(run.rig.effects(ARRIVAL_MODEL), 2u);
    EXPECT_EQ(stage.sounds.size(), 2u);
    // The victim has turned toward the camera.
    const Point to_camera = glm::normalize(Point{0, 0, -12});
    // A product above 0.9 means the pawn's -z axis is within about 26 degrees of the camera's
    // direction; the turn need not be complete.
    EXPECT_GT(glm::dot(run.rig.transform(1).rotation * Point{0, 0, -1}, to_camera), 0.9f);
}

// A far theft wraps the four near phases in two more, and the numbers do not follow time: the
// order is 5, 1, 2, 3, 4, 6.
TEST(TheftChoreography, FarTimelineWithCameraCuts) {
    TheftRun run(true, false);
    Stage& stage = run.rig.stage();
    run.rig.run(&stage_figures);
    EXPECT_EQ(stage.theft->phase, 5);
    EXPECT_FLOAT_EQ(stage.close_up, 1.25f);
    EXPECT_EQ(run.rig.unit(0).pending_anims, (std::vector<std::uint16_t>{70, 68}));
    struct Mark {
        float t;
        int phase;
    };
    const Mark marks[] = {{0.945f, 5}, {0.99f, 1}, {1.89f, 1}, {1.935f, 2}, {2.205f, 2}, {2.25f, 3},
                          {3.825f, 3}, {3.87f, 4}, {4.635f, 4}, {4.68f, 6}, {5.715f, 6}, {5.76f, -1}};
    for (const Mark& m : marks) {
        while (stage.theft && stage.theft->t < m.t - 0.001f) run.rig.run(&stage_figures);
        SCOPED_TRACE(m.t);
        EXPECT_EQ(stage.theft ? stage.theft->phase : -1, m.phase);
        if (m.phase == 1) {
            EXPECT_EQ(stage.cut_to, std::optional<Seat>{1});
            // The same value, 3.26, is expected at 0.99 and at 1.89, so it is set once on entering
            // the phase, from the clock of that frame, and not counted down here.
            EXPECT_NEAR(stage.close_up, 4.25f - 0.99f, 1e-3f);
        }
        if (m.phase == 3) {  // no coin look
            EXPECT_EQ(run.coins(), 0u);
        }
        if (m.phase == 4) {
            EXPECT_EQ(stage.cut_to, std::optional<Seat>{0});
            EXPECT_EQ(stage.focus, std::optional<Seat>{0});
            // Set on the frame of 3.87 and held through the phase: 0.78 + 1.1 = 1.88. The cut and
            // the focus return to the thief together.
            EXPECT_NEAR(stage.close_up, 4.65f - 3.87f + 1.1f, 1e-3f);
        }
        if (m.phase == 6) {
            // The closing list holds the opening pair in reverse order and nothing else, so it
            // replaces the earlier list instead of being added to it.
            EXPECT_EQ(run.rig.unit(0).pending_anims, (std::vector<std::uint16_t>{68, 70}));
        }
    }
    EXPECT_FALSE(stage.cut_to);
}

// Jailed seats take cells in seat order, so seat 1 gets cell 0 and seat 3 gets cell 1. Later
// changes must not shuffle a pawn that is already close to its cell.
TEST(StockadePawns, CellsFollowTheJailedSeats) {
    FigureRig rig;
    const Point origin{0, 300, 0};
    // Cells are only 0.5 apart, so a pawn in cell 1 is also near cell 0 and has no reason to move
    // when it becomes the first jailed seat.
    auto cell = [&](std::size_t k) { return origin + Point{0.5f * static_cast<float>(k), 0, 0}; };
    const Point facing{1, 0, 0};
    auto frame = [&] {
        rig.run([&](engine::Commands commands, engine::Res<BoardGame> game, engine::ResMut<Stage> stage,
                    engine::Res<world::Board> board, Figures pawns) {
            keep_jailed(commands, *game, *stage, *board, pawns, origin, facing, true, cell);
        });
    };
    rig.place_all();
    rig.game().shown.jailed[1] = rig.game().shown.jailed[3] = true;
    rig.stage().targets[1] = PawnTarget{{1, 0, 1}, false};
    frame();
    // A leftover walking target would pull the pawn out of its cell, so jailing drops it.
    EXPECT_FALSE(rig.stage().targets[1]);
    expect_near(rig.at(1), cell(0));
    expect_near(rig.at(3), cell(1));
    EXPECT_TRUE(rig.puppet(1) && rig.puppet(3));
    EXPECT_NEAR(glm::length(rig.transform(1).rotation * Point{0, 0, 1} - facing), 0.0f, 1e-5f);

    // Seat 1 is freed: its pawn comes home once; seat 3 keeps cell 1, within 3 of cell 0.
    rig.game().shown.jailed[1] = false;
    frame();
    expect_near(rig.at(1), rig.spot(1));
    EXPECT_FALSE(rig.puppet(1));
    expect_near(rig.at(3), cell(1));
    EXPECT_EQ(rig.stage().sounds, std::vector<std::uint32_t>{POOF_KIT});
    EXPECT_EQ(rig.effects(ARRIVAL_MODEL), 1u);
    // A second frame with the same state must add neither sound nor effect: the return is a single
    // event, not something repeated while the seat is free.
    frame();
    EXPECT_EQ(rig.stage().sounds.size(), 1u);
    EXPECT_EQ(rig.effects(ARRIVAL_MODEL), 1u);

    // A stockade not ready yet hides the jailed pawn.
    rig.run([&](engine::Commands commands, engine::Res<BoardGame> game, engine::ResMut<Stage> stage,
                engine::Res<world::Board> board, Figures pawns) {
        keep_jailed(commands, *game, *stage, *board, pawns, origin, facing, false, cell);
    });
    EXPECT_EQ(rig.visibility(3), engine::Visibility::Hidden);
}

// While a final ranking exists the system leaves jailed pawns alone, target and all. Once it is
// reset, and with no stockade set up by the rig, the pawn is hidden and its target dropped.
TEST(StockadePawns, SystemHidesJailedPawnsUntilTheGameIsOver) {
    FigureRig rig;
    rig.game().shown.jailed[2] = true;
    rig.stage().targets[2] = PawnTarget{{1, 0, 1}, false};
    rig.stage().final_ranking = std::vector<Seat>{0, 1, 2, 3};
    rig.run(&keep_jailed_pawns);
    EXPECT_TRUE(rig.stage().targets[2]);
    EXPECT_EQ(rig.visibility(2), engine::Visibility::Visible);
    rig.stage().final_ranking.reset();
    rig.run(&keep_jailed_pawns);
    EXPECT_FALSE(rig.stage().targets[2]);
    EXPECT_EQ(rig.visibility(2), engine::Visibility::Hidden);
}

// The peak is at least 3 and stops growing at 14, since 56 and 80 apart give the same height. The
// second pawn flies 1.5 higher, which keeps the two apart where their paths cross halfway.
TEST(SwapFlight, ArcsAndLanding) {
    struct Row {
        const char* name;
        Point from_a, to_a, from_b, to_b;
        float arc_a, arc_b;
    };
    const Row rows[] = {
        {"same space", {0, 0, 0}, {0.05f, 0, 0}, {0.05f, 0, 0}, {0, 0, 0}, 3.0f, 4.5f},
        {"56 apart", {0, 0, 0}, {56, 0, 0}, {56, 0, 0}, {0, 0, 0}, 14.0f, 15.5f},
        {"80 apart", {0, 0, 0}, {80, 0, 0}, {80, 0, 0}, {0, 0, 0}, 14.0f, 15.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FigureRig rig;
        const glm::quat turned = glm::angleAxis(1.0f, Point{0, 1, 0});
        rig.transform(0).rotation = rig.transform(1).rotation = turned;
        rig.stage().swap = SwapFlight{0, 1, r.from_a, r.from_b, r.to_a, r.to_b, 0.0f, 0};
        rig.set_dt(0.3f);
        rig.run(&fly_swapped_pawns);
        EXPECT_EQ(rig.stage().swap->phase, 1);
        EXPECT_EQ(rig.unit(0).pending_anims, std::vector<std::uint16_t>{swap::ANIM});
        // At 0.3 the take-off animation is queued, but the pawns are not yet moved by the flight,
        // so they are not puppets.
        EXPECT_FALSE(rig.puppet(0));
        rig.set_dt(0.9f);  // t = 1.2: half way
        rig.run(&fly_swapped_pawns);
        EXPECT_TRUE(rig.puppet(0) && rig.puppet(1));
        EXPECT_NEAR(rig.at(0).y, r.arc_a, 1e-3f);
        EXPECT_NEAR(rig.at(1).y, r.arc_b, 1e-3f);
        // A hop of 0.05 has no useful direction to face, so the rotation must stay exactly as it
        // was; the longer flights turn the pawn.
        const bool turns = glm::distance(r.from_a, r.to_a) > 0.1f;
        EXPECT_EQ(rig.transform(0).rotation == turned, !turns);
        rig.set_dt(0.8f);  // t = 2.0: landed
        rig.run(&fly_swapped_pawns);
        expect_near(rig.at(0), r.to_a);
        expect_near(rig.at(1), r.to_b);
        EXPECT_FALSE(rig.puppet(0) || rig.puppet(1));
        EXPECT_EQ(rig.stage().swap->phase, 3);
        // One effect at take-off and one at landing for each of the two pawns.
        EXPECT_EQ(rig.effects(VANISH_MODEL), 4u);
        rig.set_dt(0.3f);
        rig.run(&fly_swapped_pawns);
        EXPECT_FALSE(rig.stage().swap);
    }
}

// A single step of 2.0 jumps from phase 0 to phase 3. The skipped phases must still leave their
// effects, the final position and a pawn that is no puppet, and the despawned partner must not
// stop the other pawn's flight.
TEST(SwapFlight, OneFramePastTheLandingAndAMissingPawn) {
    FigureRig rig;
    rig.world.despawn(rig.pawns[1]);
    rig.stage().swap = SwapFlight{0, 1, {0, 0, 0}, {6, 0, 0}, {6, 0, 0}, {0, 0, 0}, 0.0f, 0};
    rig.set_dt(2.0f);
    rig.run(&fly_swapped_pawns);
    expect_near(rig.at(0), {6, 0, 0});
    EXPECT_FALSE(rig.puppet(0));
    EXPECT_EQ(rig.stage().swap->phase, 3);
    EXPECT_EQ(rig.effects(VANISH_MODEL), 2u);  // seat 0's take-off and landing only
}

// Three arrows for a fork with two choices, so one arrow is always spare. The ring itself has no
// branch, which is why the prompt is written straight into the rules.
struct ArrowRig {
    FigureRig rig;
    std::array<engine::Entity, 3> arrows{};
    ArrowRig() {
        for (std::size_t i = 0; i < 3; ++i)
            arrows[i] = rig.world.spawn(world::ChoiceArrow{i}, engine::Transform{}, engine::Visibility::Hidden);
        rig.game().rules.prompt = rules::prompt::Fork{0, {2, 4}};
        // Queued events keep the arrows hidden, so the queue has to be empty before any arrow can
        // show.
        rig.game().events.clear();
    }
    engine::Visibility shown(std::size_t i) { return *rig.world.get<engine::Visibility>(arrows[i]); }
    const engine::Transform& transform(std::size_t i) { return *rig.world.get<engine::Transform>(arrows[i]); }
};

// Three conditions must hold together: a local seat exists, the fork belongs to it, and no events
// are waiting. Each later row breaks one of them.
TEST(ForkArrows, ShownForTheLocalSeatsForkOnly) {
    struct Row {
        const char* name;
        void (*set)(ArrowRig&);
        bool shown;
    };
    const Row rows[] = {
        {"local seat", [](ArrowRig&) {}, true},
        {"bot seat", [](ArrowRig& a) { a.rig.game().local_seat.reset(); }, false},
        {"another seat", [](ArrowRig& a) { a.rig.game().rules.prompt = rules::prompt::Fork{1, {2, 4}}; }, false},
        {"events queued", [](ArrowRig& a) { a.rig.game().events.push_back(rules::Event{}); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ArrowRig a;
        r.set(a);
        a.rig.run(&show_fork_arrows);
        EXPECT_EQ(a.shown(0) == engine::Visibility::Visible, r.shown);
        EXPECT_EQ(a.shown(1) == engine::Visibility::Visible, r.shown);
        // Arrow 2 has no matching choice and stays hidden in every row.
        EXPECT_EQ(a.shown(2), engine::Visibility::Hidden);
    }
}

// Arrow i stands over the i-th choice, 2.6 up and enlarged when selected, otherwise 2.2 up and
// reduced. A single run after the selection changes must give the full new heights, with no easing
// between them.
TEST(ForkArrows, HighlightMovesInOneFrameAndBobs) {
    ArrowRig a;
    const Point space2 = a.rig.board().positions[2];
    const Point space4 = a.rig.board().positions[4];
    a.rig.run(&show_fork_arrows);
    expect_near(a.transform(0).translation, space2 + Point{0, 2.6f, 0});
    expect_near(a.transform(1).translation, space4 + Point{0, 2.2f, 0});
    EXPECT_FLOAT_EQ(a.transform(0).scale.x, 1.35f);
    EXPECT_FLOAT_EQ(a.transform(1).scale.x, 0.8f);
    // Turned upside down.
    expect_near(a.transform(0).rotation * Point{0, 1, 0}, {0, -1, 0});

    a.rig.stage().selection = 1;
    a.rig.run(&show_fork_arrows);
    expect_near(a.transform(0).translation, space2 + Point{0, 2.2f, 0});
    expect_near(a.transform(1).translation, space4 + Point{0, 2.6f, 0});

    // Samples two seconds in steps of 0.01 and keeps the extremes of the selected arrow, which
    // swings 0.25 either way around 2.6. The elapsed time is set outright for each sample, so no
    // rounding builds up.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 200; ++i) {
        a.rig.world.resource_ptr<engine::Time>()->elapsed = vakle::show::testing::seconds(static_cast<float>(i) * 0.01f);
        a.rig.run(&show_fork_arrows);
        low = std::min(low, a.transform(1).translation.y - space4.y);
        high = std::max(high, a.transform(1).translation.y - space4.y);
    }
    EXPECT_NEAR(low, 2.35f, 1e-3f);
    EXPECT_NEAR(high, 2.85f, 1e-3f);
}

}  // namespace
}  // namespace vakle::show
