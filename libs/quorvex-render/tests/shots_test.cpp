// Cinematic shots: timing, easing, anchors, looks and key curves read at the normalised time.
#include <gtest/gtest.h>

#include "vec_near.hpp"

#include <cmath>
#include <map>
#include <optional>

#include <glm/geometric.hpp>

#include "quorvex_render/cinematic/shots.hpp"

namespace {

using namespace quorvex_render::cinematic;
using glm::vec3;

constexpr float EPS = 1e-4f;

void expect_near(vec3 a, vec3 b, float eps = EPS) { vec_near::expect_near(a, b, eps); }

// The rail is 10 units along x, so a fraction f of the way along it is simply x = 10 * f.
CinematicShot shot(float secs, float cross = 0.0f) {
    CinematicShot s;
    s.secs = secs;
    s.cross = cross;
    s.rail = CurvePath::make({{0, 0, 0}, {10, 0, 0}}, false);
    return s;
}

// A hand-fed pose lookup.
struct Poses {
    std::map<uint64_t, AnchorPose> poses;
    // The lookup reads the map through this object, so a pose changed later is seen without asking
    // for a new lookup. The object must outlive it; a temporary lasts only to the end of the full
    // expression.
    PoseLookup lookup() {
        return [this](engine::Entity e) -> std::optional<AnchorPose> {
            auto it = poses.find(e.to_bits());
            // An entity without a pose gives an empty result, which is how the tests stand for one
            // that has disappeared or never existed.
            if (it == poses.end()) return std::nullopt;
            return it->second;
        };
    }
};

engine::Entity entity(uint32_t index) { return engine::Entity{index, 0}; }

TEST(CinematicTiming, StartsTotalsAndCrossFades) {
    Cinematic flight = Cinematic::make({shot(4), shot(3, 1)});
    EXPECT_EQ(flight.states.size(), 2u);
    // A cross-fade overlaps the two shots, so the second starts at 4 - 1 = 3 and the total is 3 +
    // 3 = 6, not 7.
    EXPECT_EQ(flight.shot_starts(), (std::vector<float>{0, 3}));
    EXPECT_FLOAT_EQ(flight.total_secs(), 6.0f);
    struct Case {
        const char* name;
        float time;
        std::size_t current;
        float local;
        bool cross;
        float previous_local, weight;
    } cases[] = {
        {"first shot", 1.0f, 0, 1.0f, false, 0, 0},
        {"cross-fade", 3.5f, 1, 0.5f, true, 3.5f, 0.5f},
        {"after the fade", 4.5f, 1, 1.5f, false, 0, 0},
        {"before 0", -2.0f, 0, 0.0f, false, 0, 0},
        {"past the end", 9.0f, 1, 3.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At 3.5 the second shot is 0.5 into its 1 s fade, hence the weight of 0.5, while the
        // first still runs at its own 3.5. Times outside the flight are clamped: -2 reads as 0,
        // and 9 as 6, the last shot's local 3.
        auto at = flight.shot_at(c.time);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->current, c.current);
        EXPECT_NEAR(at->local, c.local, EPS);
        ASSERT_EQ(at->cross.has_value(), c.cross);
        if (c.cross) {
            EXPECT_EQ(at->cross->previous, 0u);
            EXPECT_NEAR(at->cross->previous_local, c.previous_local, EPS);
            EXPECT_NEAR(at->cross->weight, c.weight, EPS);
        }
    }
    // A cross longer than either neighbour is clamped to the shorter one.
    Cinematic clamped = Cinematic::make({shot(4), shot(2, 10)});
    // The fade of 10 is cut to 2, the shorter of 4 and 2. The second shot then starts at 4 - 2 = 2
    // and the total is 2 + 2 = 4.
    EXPECT_EQ(clamped.shot_starts(), (std::vector<float>{0, 2}));
    EXPECT_FLOAT_EQ(clamped.total_secs(), 4.0f);
    Cinematic none = Cinematic::make({});
    // With no shots there is nothing to be at, so the result is empty even at time 0.
    EXPECT_FALSE(none.shot_at(0.0f));
    EXPECT_EQ(none.total_secs(), 0.0f);
    EXPECT_TRUE(none.hand_back);
    EXPECT_EQ(none.saved, Saved::NotYet);
}

TEST(ShotEase, MapsTheHalfway) {
    struct Case {
        ShotEase::Kind kind;
        float expected;
    } cases[] = {{ShotEase::Kind::Linear, 0.5f},
                 {ShotEase::Kind::In, 0.125f},
                 {ShotEase::Kind::Out, 0.875f},
                 {ShotEase::Kind::InOut, 0.5f},
                 {ShotEase::Kind::Keys, 0.5f}};
    // In is cubic, 0.5 cubed being 0.125, and Out mirrors it as 1 - 0.125. Keys without any keys
    // behaves as linear.
    for (const auto& c : cases) EXPECT_NEAR((ShotEase{c.kind, {}}).apply(0.5f), c.expected, EPS);
    // The first half of InOut is 4 * t cubed: 4 * 0.015625 = 0.0625. The halfway point alone could
    // not tell it from linear.
    EXPECT_NEAR((ShotEase{ShotEase::Kind::InOut, {}}).apply(0.25f), 0.0625f, EPS);
    // The curve climbs to 3 and is already past 1 at 0.9, so the result has to be limited to the
    // end of the rail.
    ShotEase keyed{ShotEase::Kind::Keys, KeyCurve{{{0, 0}, {1, 3}}}};
    EXPECT_EQ(keyed.apply(0.9f), 1.0f);  // clamped
}

TEST(ShotPose, AnchorSmoothingFollowsOrFreezes) {
    Poses world;
    const engine::Entity runner = entity(7);
    world.poses[runner.to_bits()] = {{0, 0, 0}, glm::quat(1, 0, 0, 0)};
    auto lookup = world.lookup();
    struct Case {
        const char* name;
        float lag;
        float expected_x;  // anchor x after one second at x = 10
    } cases[] = {{"lag 0 freezes the first anchor", 0.0f, 0.0f},
                 {"lag 1 trails with time constant 1 s", 1.0f, 10.0f * (1.0f - std::exp(-1.0f))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the runner at x = 10, so it is put back before the first pose is
        // taken.
        world.poses[runner.to_bits()].position = {0, 0, 0};
        CinematicShot s = shot(2);
        // A rail of one point keeps the eye at a fixed offset of 5 above the anchor, so every
        // movement seen comes from the anchor.
        s.rail = CurvePath::make({{0, 5, 0}}, false);
        s.follow = runner;
        s.lag = c.lag;
        s.look = ShotLook{ShotLook::Point{{0, 0, 0}}};
        // The smoothed anchor is kept in the state between calls. Reusing a state would start a
        // case from the last one's anchor.
        ShotState state;
        // The first call takes the anchor as it is, with no smoothing, even though no time has
        // passed.
        ShotPose first = s.pose_at(state, 0.0f, 0.0f, lookup);
        expect_near(first.eye, {0, 5, 0});
        world.poses[runner.to_bits()].position = {10, 0, 0};
        ShotPose later = s.pose_at(state, 1.0f, 1.0f, lookup);
        expect_near(later.eye, {c.expected_x, 5, 0});
        // The look point is relative to the same smoothed anchor, so eye and look trail together:
        // x is about 6.32 with a lag of 1.
        expect_near(later.look, {c.expected_x, 0, 0});
    }
}

TEST(ShotPose, HeadingTurnsTheRailOnlyWithTurnWithFollow) {
    Poses world;
    const engine::Entity runner = entity(3);
    // Facing +x: a quarter turn about y (forward -z goes to -x for +90 degrees; use -90).
    const glm::quat facing_x = glm::angleAxis(-glm::half_pi<float>(), vec3(0, 1, 0));
    world.poses[runner.to_bits()] = anchor_pose({1, 0, 1}, facing_x);
    auto lookup = world.lookup();
    for (bool turn : {false, true}) {
        SCOPED_TRACE(turn ? "turning" : "position only");
        CinematicShot s = shot(1);
        s.rail = CurvePath::make({{0, 0, 2}}, false);  // behind the anchor
        s.follow = runner;
        s.turn_with_follow = turn;
        s.look = ShotLook{ShotLook::Point{{0, 0, -1}}};
        ShotState state;
        ShotPose p = s.pose_at(state, 0.0f, 0.1f, lookup);
        // Turning to face +x carries the point 2 behind from +z to -x, so the eye goes from (1, 0,
        // 3) to (1 - 2, 0, 1). The look point, 1 ahead, goes to (2, 0, 1) in the same way.
        expect_near(p.eye, turn ? vec3(-1, 0, 1) : vec3(1, 0, 3));
        expect_near(p.look, turn ? vec3(2, 0, 1) : vec3(1, 0, 0));
    }
    // The heading keeps only the yaw of a tilted rotation.
    AnchorPose tilted = anchor_pose({0, 0, 0}, facing_x * glm::angleAxis(0.7f, vec3(1, 0, 0)));
    // The pitch of 0.7 is dropped, so forward stays level along +x and a tilted figure does not
    // tip the rail.
    expect_near(tilted.heading * vec3(0, 0, -1), {1, 0, 0});
}

TEST(ShotPose, HeadingTurnsAtHalfTheRate) {
    Poses world;
    const engine::Entity runner = entity(4);
    world.poses[runner.to_bits()] = anchor_pose({0, 0, 0}, glm::quat(1, 0, 0, 0));
    auto lookup = world.lookup();
    CinematicShot s = shot(5);
    s.follow = runner;
    s.lag = 1.0f;
    s.turn_with_follow = true;
    ShotState state;
    // This call only records the starting heading in the state; the next one is measured against
    // it.
    s.pose_at(state, 0.0f, 0.0f, lookup);
    world.poses[runner.to_bits()] = anchor_pose({0, 0, 0}, glm::angleAxis(1.0f, vec3(0, 1, 0)));
    s.pose_at(state, 1.0f, 1.0f, lookup);
    const float k = 1.0f - std::exp(-1.0f);
    // In one second at lag 1 a position would cover k = 0.632 of the way. The heading covers half
    // of that, about 0.316 of the 1 radian turn.
    EXPECT_NEAR(glm::angle(state.anchor_rotation), 1.0f * k / 2.0f, 1e-3f);
}

TEST(ShotPose, TargetLooksKeepOrFallBack) {
    Poses world;
    const engine::Entity figure = entity(9);
    world.poses[figure.to_bits()] = {{4, 0, -4}, glm::quat(1, 0, 0, 0)};
    auto lookup = world.lookup();
    CinematicShot s = shot(2);
    // The offset of 1 up is added to the entity's position, which is why the look is at y = 1.
    s.look = ShotLook{ShotLook::Target{figure, {0, 1, 0}, 0.0f}};
    ShotState state;
    expect_near(s.pose_at(state, 0.0f, 0.1f, lookup).look, {4, 1, -4});
    // From here the lookup finds nothing, and the look has to come from the last point kept in the
    // state.
    world.poses.erase(figure.to_bits());  // it disappears
    expect_near(s.pose_at(state, 1.0f, 0.1f, lookup).look, {4, 1, -4});

    // Never existed: along the rail, also on later frames while the camera moves on.
    CinematicShot ghost = shot(2);
    ghost.look = ShotLook{ShotLook::Target{entity(55), {}, 0.5f}};
    ShotState fresh;
    // The same state is used for all three frames. The fallback must not be stored as a fixed
    // point, or the direction would change as the eye moves along the rail.
    for (float tau : {0.0f, 1.0f, 1.5f}) {
        ShotPose p = ghost.pose_at(fresh, tau, 0.1f, lookup);
        expect_near(p.look - p.eye, {1, 0, 0});
    }
    // A look lag smooths towards the entity.
    world.poses[figure.to_bits()] = {{0, 0, 0}, glm::quat(1, 0, 0, 0)};
    CinematicShot lagged = shot(2);
    lagged.look = ShotLook{ShotLook::Target{figure, {}, 1.0f}};
    ShotState ls;
    lagged.pose_at(ls, 0.0f, 0.0f, lookup);
    world.poses[figure.to_bits()].position = {2, 0, 0};
    // The look covers 1 - 1/e of the 2 units in one time constant, about 1.264.
    EXPECT_NEAR(lagged.pose_at(ls, 1.0f, 1.0f, lookup).look.x, 2.0f * (1.0f - std::exp(-1.0f)), EPS);
}

TEST(ShotPose, AlongLooksAlongTheRail) {
    struct Case {
        const char* name;
        std::vector<vec3> rail;
        vec3 direction;
    } cases[] = {
        {"vertical rail looks straight up", {{0, 0, 0}, {0, 10, 0}}, {0, 1, 0}},
        {"single point looks to -z", {{3, 3, 3}}, {0, 0, -1}},
        {"a climb is flattened", {{0, 0, 0}, {10, 10, 0}}, glm::normalize(vec3(1, 0.35f, 0))},
    };
    Poses world;
    const engine::Entity runner = entity(2);
    world.poses[runner.to_bits()] = anchor_pose({0, 0, 0}, glm::angleAxis(1.0f, vec3(0, 1, 0)));
    // A single point has no direction of its own and falls back to -z. The climb rises as much as
    // it advances, and its vertical part is limited to 0.35 before normalising. A purely vertical
    // rail is not limited this way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicShot s = shot(1);
        s.rail = CurvePath::make(c.rail, false);
        s.follow = runner;
        s.turn_with_follow = true;  // the anchor's heading does not turn the direction
        s.look = ShotLook{ShotLook::Along{}};
        ShotState state;
        ShotPose p = s.pose_at(state, 0.3f, 0.1f, world.lookup());
        expect_near(p.look - p.eye, c.direction);
    }
}

TEST(ShotPose, FovAndRollReadTheNormalisedTime) {
    CinematicShot s = shot(4);
    // The easing applies to the position along the rail but not to the curves. At 2 s of 4 the
    // curves read 0.5, while the rail is at 0.5 cubed = 0.125.
    s.ease = ShotEase{ShotEase::Kind::In, {}};
    s.fov = KeyCurve{{{0, 1.0f}, {1, 2.0f}}};
    s.roll = KeyCurve{{{0, 0.0f}, {1, 0.4f}}};
    s.look = ShotLook{ShotLook::Rail{CurvePath::make({{0, 0, -5}, {10, 0, -5}}, false)}};
    ShotState state;
    ShotPose p = s.pose_at(state, 2.0f, 0.1f, Poses{}.lookup());
    ASSERT_TRUE(p.fov);
    // The middle of 1 to 2. Reading the curve at the eased fraction would give 1.125 instead.
    EXPECT_NEAR(*p.fov, 1.5f, EPS);
    EXPECT_NEAR(p.roll, 0.2f, EPS);
    expect_near(p.eye, {1.25f, 0, 0}, 1e-2f);  // the rail at the eased fraction 0.125
    expect_near(p.look, {1.25f, 0, -5}, 1e-2f);
    CinematicShot plain = shot(1);
    ShotState ps;
    ShotPose q = plain.pose_at(ps, 0.5f, 0.1f, Poses{}.lookup());
    // Without a curve the field of view is left empty rather than given a number, while the roll
    // is a plain 0.
    EXPECT_FALSE(q.fov);
    EXPECT_EQ(q.roll, 0.0f);
}

TEST(FadeOpacity, RisesAndFalls) {
    CinematicShot s = shot(4);
    s.fade_in = 1.0f;
    s.fade_out = 1.0f;
    // Opacity is 1 at both ends of the shot and 0 between the fades. The fade out takes the last
    // second, from 3 to 4, so 3.5 is halfway.
    EXPECT_FLOAT_EQ(fade_opacity(s, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(fade_opacity(s, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(fade_opacity(s, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(fade_opacity(s, 3.5f), 0.5f);
    EXPECT_FLOAT_EQ(fade_opacity(s, 4.0f), 1.0f);
    // With no fade times the result is 0 right from the start, not the 1 that a fade in begins
    // with.
    EXPECT_FLOAT_EQ(fade_opacity(shot(4), 0.0f), 0.0f);
}

}  // namespace
