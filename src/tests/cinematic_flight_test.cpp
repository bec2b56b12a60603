/*
 * Checks how `build_flight` turns the shots of a fly-over file into the renderer's shots. Target
 * words are resolved against a small set of pawns, spaces and moons, then the rail, look, easing
 * and fades are carried over and each shot is logged. The fixtures supply those targets, and the
 * lift fixture adds a wall for rails to run into. Shot files use other axes than the engine: a
 * file point (x, y, z) becomes (-y, z, -x), so the expected points look unlike the written ones.
 * Log texts are compared as well, so their wording and order are part of what is checked.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cinematic/flight.hpp"
#include "cinematic_fixture.hpp"
#include "engine/world.hpp"
#include "common/numbers.hpp"
#include "quorvex_render/cinematic/flight.hpp"

namespace vakle::cinematic {
namespace {

namespace qcin = quorvex_render::cinematic;
using files::shot::ShotSpec;
using vakle::testing::CaptureLog;

class CinematicFlight : public testing::CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        // Only seats 0 and 1 get a pawn, which makes "seat:2" a well-formed word with nothing
        // behind it. Space i lies at (10 i, i, 0), so a result shows at once which space was
        // taken.
        for (std::size_t seat = 0; seat < 2; ++seat) targets_.pawns.emplace_back(world_.spawn(), seat);
        targets_.spaces = {{0, 0, 0}, {10, 1, 0}, {20, 2, 0}, {30, 3, 0}};
        // This is an index into the spaces, so "start" means the point (20, 2, 0).
        targets_.start = 2;
    }
    engine::Entity pawn(std::size_t seat) const { return targets_.pawns.at(seat).first; }
    BuiltFlight build(const std::vector<ShotSpec>& shots) { return build_flight(shots, targets_, flight_world_); }

    engine::World world_;
    TargetWorld targets_;
    FlightWorld flight_world_;
};

TEST_F(CinematicFlight, TargetWords) {
    const engine::Entity moon_a = world_.spawn(), moon_b = world_.spawn();
    struct Case {
        const char* word;
        std::optional<rules::Seat> turn;
        bool moons;
        Target expected;
        bool warns;
    };
    const glm::vec3 origin(0.0f);
    // A word that cannot be read is logged and gives the origin; one that is well formed but finds
    // nothing gives the origin without a log line. With four spaces "space:4" is such a case,
    // while "space:-3" and "space:1x" are unreadable. Without a turn, "turn" falls back to seat 0.
    // Of the two moons, the one with marker {0, 1} is expected although it is listed second.
    const Case cases[] = {
        {"space:3", std::nullopt, false, glm::vec3(30, 3, 0), false},
        {"space:+3", std::nullopt, false, glm::vec3(30, 3, 0), false},
        {"space:4", std::nullopt, false, origin, false},
        {"space:-3", std::nullopt, false, origin, true},
        {"space:", std::nullopt, false, origin, true},
        {"space:1x", std::nullopt, false, origin, true},
        {"start", std::nullopt, false, glm::vec3(20, 2, 0), false},
        {"seat:1", std::nullopt, false, pawn(1), false},
        {"seat:2", std::nullopt, false, origin, false},
        {"turn", 1u, false, pawn(1), false},
        {"turn", std::nullopt, false, pawn(0), false},
        {"turn", 3u, false, origin, false},
        {"moon", std::nullopt, true, moon_b, false},
        {"moon", std::nullopt, false, origin, false},
        {"Start", std::nullopt, false, origin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Each row works on its own copy, so the turn and moons of one row do not reach the next.
        TargetWorld targets = targets_;
        targets.turn = c.turn;
        if (c.moons) targets.moons = {{moon_a, world::MoonMarker{1, 0}}, {moon_b, world::MoonMarker{0, 1}}};
        CaptureLog log;
        EXPECT_EQ(resolve_target(c.word, targets), c.expected);
        EXPECT_EQ(log.text(), c.warns ? "cinematic: unknown target '" + std::string(c.word) + "'\n" : "");
    }
}

TEST_F(CinematicFlight, TheFirstLookRuleThatAppliesWins) {
    // The common base has only a rail and the follow settings, so with nothing added the look goes
    // along the rail.
    auto written = [] {
        ShotSpec s;
        s.secs = 2.0f;
        s.rail = {{0, 0, 5}, {10, 0, 5}};
        s.follow_height = 2.0f;
        s.lag = 0.5f;
        return s;
    };
    // This shot has every look source at once. The ones after it each lose or change the source
    // that won before, which brings out the order: a followed pawn, a followed point, the look
    // rail, the look point, the around point, and last the direction of travel.
    ShotSpec all = written();
    all.follow = "seat:1";
    all.look = files::shot::Point{1, 2, 3};
    all.look_rail = {{0, 0, 1}, {1, 0, 1}};
    all.around = "space:1";
    ShotSpec follow_point = all;
    follow_point.follow = "space:2";
    ShotSpec rail = all;
    rail.follow.reset();
    ShotSpec look = rail;
    look.look_rail.clear();
    ShotSpec around = look;
    around.look.reset();
    ShotSpec along = written();

    // The last shot has no around point and could therefore be lifted. The switch turns lifting
    // off, so the rails stay as written.
    env_.set("VAKLE_CINEMATIC_NO_LIFT", "1");
    const BuiltFlight built = build({all, follow_point, rail, look, around, along});
    ASSERT_EQ(built.shots.size(), 6u);
    const glm::vec3 space1(10, 1, 0);

    const auto* target = std::get_if<qcin::ShotLook::Target>(&built.shots[0].look.value);
    // A pawn moves, so the look keeps the entity itself, with the follow height as an offset and
    // the written lag.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entity, pawn(1));
    EXPECT_EQ(target->offset, glm::vec3(0, 2, 0));
    EXPECT_EQ(target->lag, 0.5f);

    const auto* point = std::get_if<qcin::ShotLook::Point>(&built.shots[1].look.value);
    ASSERT_TRUE(point);
    // A space does not move, so it becomes a fixed point with the follow height added: (20, 2, 0)
    // and 2 give (20, 4, 0).
    EXPECT_EQ(point->point, glm::vec3(20, 4, 0));

    const auto* curve = std::get_if<qcin::ShotLook::Rail>(&built.shots[2].look.value);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->curve.points, (std::vector<glm::vec3>{space1 + glm::vec3(0, 1, 0), space1 + glm::vec3(0, 1, -1)}));

    point = std::get_if<qcin::ShotLook::Point>(&built.shots[3].look.value);
    ASSERT_TRUE(point);
    // The file point (1, 2, 3) turns into (-2, 3, -1) and is then shifted by the around point,
    // which gives (8, 4, -1).
    EXPECT_EQ(point->point, space1 + glm::vec3(-2, 3, -1));

    point = std::get_if<qcin::ShotLook::Point>(&built.shots[4].look.value);
    ASSERT_TRUE(point);
    // With nothing else to look at, the camera looks at the around point itself, raised by the
    // follow height.
    EXPECT_EQ(point->point, space1 + glm::vec3(0, 2, 0));

    EXPECT_TRUE(std::holds_alternative<qcin::ShotLook::Along>(built.shots[5].look.value));
    // A point around shifts the rail; the eye curve is built over it.
    EXPECT_EQ(built.shots[4].rail.points, (std::vector<glm::vec3>{space1 + glm::vec3(0, 5, 0), space1 + glm::vec3(0, 5, -10)}));
    EXPECT_FALSE(built.shots[4].follow);
}

TEST_F(CinematicFlight, FieldsAreHandedOnAndLogged) {
    ShotSpec s;
    s.secs = 3.3f;
    s.rail = {{0, 0, 5}, {0, -12, 5}};
    s.tempo = {{0, 0}, {1, 1}};
    s.fov = {{0, 90}};
    s.roll = {{0.5f, -45}};
    s.track = 0.7f;
    s.cross = 0.4f;
    s.fade_in = 0.2f;
    s.fade_out = 0.3f;
    s.facing = true;
    ShotSpec eased = s;
    eased.tempo.clear();
    // An ease name counts only without tempo keys, so they are cleared first. The unknown name
    // falls back to easing in and out and is logged.
    eased.ease = "bouncy";
    ShotSpec named = eased;
    named.ease = "out";
    CaptureLog log;
    env_.set("VAKLE_CINEMATIC_NO_LIFT", "");
    const BuiltFlight built = build({s, eased, named});
    const qcin::CinematicShot& shot = built.shots[0];
    EXPECT_EQ(shot.ease.kind, qcin::ShotEase::Kind::Keys);
    EXPECT_EQ(shot.ease.keys.keys, (std::vector<std::pair<float, float>>{{0, 0}, {1, 1}}));
    ASSERT_EQ(shot.fov.keys.size(), 1u);
    // Angles are written in degrees and handed on in radians, 90 becoming half of pi. The time of
    // each key is left alone.
    EXPECT_FLOAT_EQ(shot.fov.keys[0].second, PI / 2.0f);
    ASSERT_EQ(shot.roll.keys.size(), 1u);
    EXPECT_EQ(shot.roll.keys[0].first, 0.5f);
    EXPECT_FLOAT_EQ(shot.roll.keys[0].second, -PI / 4.0f);
    EXPECT_EQ(shot.secs, 3.3f);
    // The shot's own lag comes from `track`. The field called `lag` in the file goes to the look
    // target instead.
    EXPECT_EQ(shot.lag, 0.7f);
    EXPECT_EQ(shot.cross, 0.4f);
    EXPECT_EQ(shot.fade_in, 0.2f);
    EXPECT_EQ(shot.fade_out, 0.3f);
    EXPECT_TRUE(shot.turn_with_follow);
    EXPECT_EQ(built.shots[1].ease.kind, qcin::ShotEase::Kind::InOut);
    EXPECT_EQ(built.shots[2].ease.kind, qcin::ShotEase::Kind::Out);
    // Shots are handled one after the other, so the ease warning stands between the lines of shot
    // 0 and shot 1. The rail goes from y 0 to y -12, hence 12 yards.
    EXPECT_EQ(log.text(),
              "cinematic: shot 0: 3.3 s, rail 12 yd over 2 points\n"
              "cinematic: unknown ease 'bouncy'\n"
              "cinematic: shot 1: 3.3 s, rail 12 yd over 2 points\n"
              "cinematic: shot 2: 3.3 s, rail 12 yd over 2 points\n");
}

TEST_F(CinematicFlight, MissingAroundAndEmptyRailAreReported) {
    ShotSpec s;
    s.secs = 1.0f;
    s.around = "seat:2";
    ShotSpec placed;
    placed.secs = 1.0f;
    placed.around = "space:2";
    CaptureLog log;
    const BuiltFlight built = build({s, placed});
    // A missing rail is replaced by a single point, which is why length 0 over 1 point is logged.
    // An around target that is not found is reported and the shot is still built.
    EXPECT_EQ(log.text(),
              "cinematic: shot 0 has no rail\n"
              "cinematic: shot 0: 'seat:2' not found\n"
              "cinematic: shot 0: 1.0 s, rail 0 yd over 1 points\n"
              "cinematic: shot 1 has no rail\n"
              "cinematic: shot 1: 1.0 s, rail 0 yd over 1 points\n");
    EXPECT_EQ(built.shots[1].rail.points, (std::vector<glm::vec3>{{20, 2, 0}}));
}

TEST_F(CinematicFlight, TurnShotsKeepTheirOwnRail) {
    ShotSpec around;
    around.secs = 1.0f;
    around.around = "turn";
    around.rail = {{1, 2, 3}};
    around.follow_height = 1.6f;
    around.closed = true;
    ShotSpec street = around;
    street.street = files::shot::Street{{0, 0, 0}, {0, -4, 0}, 3.0f, 6.0f};
    ShotSpec follow;
    follow.secs = 1.0f;
    follow.around = "space:3";
    follow.follow = "turn";
    follow.rail = {{1, 0, 0}};
    ShotSpec plain = follow;
    plain.follow = "seat:0";
    env_.set("VAKLE_CINEMATIC_NO_LIFT", "");
    const BuiltFlight built = build({around, street, plain, follow});
    // Four shots give three entries, since `plain` follows a fixed seat and does not depend on
    // whose turn it is. `shot` is the index among the built shots, so the last entry says 3 and
    // not 2.
    ASSERT_EQ(built.turn_shots.size(), 3u);
    const TurnShot& a = built.turn_shots[0];
    // The rail is kept in engine axes but without any shift, (1, 2, 3) becoming (-2, 3, -1).
    EXPECT_EQ(a.rail, (std::vector<glm::vec3>{{-2, 3, -1}}));
    EXPECT_EQ(a.shot, 0u);
    EXPECT_EQ(a.follow_height, 1.6f);
    EXPECT_TRUE(a.around_is_turn);
    EXPECT_FALSE(a.follow_is_turn);
    EXPECT_TRUE(a.closed);
    // A shot with a street keeps no written rail here, although one was given.
    EXPECT_TRUE(built.turn_shots[1].rail.empty());
    const TurnShot& f = built.turn_shots[2];
    EXPECT_EQ(f.shot, 3u);
    EXPECT_EQ(f.rail, (std::vector<glm::vec3>{{0, 0, -1}}));  // not offset by the around point
    EXPECT_FALSE(f.around_is_turn);
    EXPECT_TRUE(f.follow_is_turn);
    // No turn is set, so "turn" stands for seat 0. An around target that is a pawn is carried as
    // the entity to follow.
    EXPECT_EQ(built.shots[0].follow, pawn(0));
}

// A rail through a wall that stands across it: x from -20 to 20 at z = 0, up to 6 yd.
class CinematicLift : public CinematicFlight {
protected:
    void SetUp() override {
        CinematicFlight::SetUp();
        collision_ = testing::collision_of(testing::wall_quad({-20, 0}, {20, 0}, -1.0f, 6.0f));
        // The flight world only points into `collision_`. Whoever replaces that member has to set
        // this pointer again, as the test with the tall wall does.
        flight_world_.collision = &collision_.store.get();
    }
    static ShotSpec through_wall() {
        ShotSpec s;
        s.secs = 2.0f;
        s.rail = {{10, 0, 5}, {0, 0, 5}, {-10, 0, 5}};  // engine z from -10 to 10 at height 5
        return s;
    }
    // Probes a curve the way the test expects the builder to do it: about one step per half yard,
    // so some 40 steps for a 20 yard rail, and at least one for a rail without length. Terrain and
    // view walls are default-built, which leaves the wall as the obstacle.
    std::vector<qcin::FlightBlocker> blockers(const qcin::CurvePath& curve, float radius) const {
        const auto n = static_cast<std::uint32_t>(std::max(std::ceil(2.0f * curve.total_length()), 1.0f));
        const qcin::FlightProbe probe{n, &curve, &terrain_, radius, &collision_.store.get(), &walls_};
        return qcin::collect_blockers(probe, 0, n);
    }
    quorvex_render::collision::WorldCollision collision_;
    quorvex_render::terrain::TerrainHeights terrain_;
    quorvex_render::sight::ViewWalls walls_;
};

TEST_F(CinematicLift, ABlockedRailIsLiftedClear) {
    const qcin::CurvePath before = qcin::CurvePath::make({{0, 5, -10}, {0, 5, 0}, {0, 5, 10}}, false);
    const auto found = blockers(before, RAIL_PROBE_RADIUS);
    ASSERT_FALSE(found.empty());
    CaptureLog log;
    const BuiltFlight built = build({through_wall()});
    // The percentage and the number of spots are taken from the helper's own probe, so the message
    // matches only if the builder samples the rail equally finely and with the same radius.
    const std::string runs_into = fmt::format("cinematic: shot 0 runs into {} at {:.0f} % ({} spots): lifted\n",
                                              found.front().reason, found.front().fraction * 100.0f, found.size());
    EXPECT_EQ(std::string(found.front().reason), "something solid");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the log begins with the message.
    EXPECT_EQ(log.text().rfind(runs_into, 0), 0u) << log.text();
    EXPECT_EQ(log.text().find("still runs into"), std::string::npos) << log.text();
    const qcin::CurvePath& lifted = built.shots[0].rail;
    // The log alone would not prove the lift worked, so the finished rail is probed again. The
    // middle point was at height 5 and the wall ends at 6.
    EXPECT_TRUE(blockers(lifted, RAIL_PROBE_RADIUS).empty());
    EXPECT_GT(lifted.points[1].y, 6.0f);  // over the wall's top
}

TEST_F(CinematicLift, ARailStillBlockedAfterTheLimitIsReported) {
    // A wall 60 yards high is beyond what lifting may reach. The rail is still reported as lifted,
    // and the second message follows directly after it.
    collision_ = testing::collision_of(testing::wall_quad({-20, 0}, {20, 0}, -1.0f, 60.0f));
    flight_world_.collision = &collision_.store.get();
    CaptureLog log;
    build({through_wall()});
    EXPECT_NE(log.text().find(": lifted\ncinematic: shot 0 still runs into something at "), std::string::npos)
        << log.text();
}

TEST_F(CinematicLift, AnchoredOrSwitchedOffShotsAreNotLifted) {
    ShotSpec anchored = through_wall();
    // A rail around a pawn is relative to that pawn, so its points say nothing about where the
    // wall is. They also stay unshifted, which is why all three rows expect the same points.
    anchored.around = "seat:0";
    struct Case {
        const char* name;
        ShotSpec shot;
        std::optional<std::string> no_lift;
    };
    const Case cases[] = {{"anchored", anchored, std::nullopt},
                          {"switched off by an empty value", through_wall(), ""},
                          {"switched off", through_wall(), "yes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable outlives a row, so a row without a value has to remove it. An empty value
        // counts as set and switches lifting off too.
        if (c.no_lift) env_.set("VAKLE_CINEMATIC_NO_LIFT", *c.no_lift);
        else env_.unset("VAKLE_CINEMATIC_NO_LIFT");
        CaptureLog log;
        const BuiltFlight built = build({c.shot});
        EXPECT_EQ(log.text().find("runs into"), std::string::npos) << log.text();
        EXPECT_EQ(built.shots[0].rail.points,
                  (std::vector<glm::vec3>{{0, 5, -10}, {0, 5, 0}, {0, 5, 10}}));
    }
}

}  // namespace
}  // namespace vakle::cinematic
