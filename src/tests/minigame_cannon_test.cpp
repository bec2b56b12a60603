/*
 * Exercises the cannon minigame, mostly by running its system one frame at a time on a small world
 * and reading the resources back. Shots are entered as balls already in flight, as key presses or
 * as remote input; the system then moves them, scores the landing, sends the target under and
 * leaves sounds, splashes and ripples behind. Helpers such as the nearest-target search, the
 * flight curve and the zone rule are also called on their own with exact numbers. Phase, frame
 * length and random seed are fixed per test, so results repeat.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/render/assets.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/control.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"

namespace vakle::minigame::cannon {
namespace {

namespace units = quorvex_render::units;
constexpr float FLOOR = 10.0f;
const glm::vec3 MIDDLE{0.0f, FLOOR, 0.0f};
constexpr float PI = 3.14159265f;

// A point on the water straight ahead of the middle at the rest yaw, 1.4 below the floor, which is
// the height where targets swim.
glm::vec3 in_zone(float dist) { return glm::vec3(0.0f, FLOOR - 1.4f, 0.0f) + dist * yaw_direction(REST_YAW); }

// A world holding just the resources the cannon system needs, with the scene marked as built so
// that no assets are required. Each target starts with a wait of 100 seconds, so none comes up
// unless a test activates it or shortens its wait. There is no net::Match here; a test for remote
// input inserts one itself.
struct Raft {
    engine::World world;
    explicit Raft(std::uint8_t phase = PHASE_PLAY, float dt = 0.1f) {
        world.insert_resource(engine::Time{frame(dt), {}});
        world.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        world.insert_resource(engine::ButtonInput<engine::MouseButton>{});
        world.insert_resource(engine::render::GizmoBuffer{});
        Minigame mg;
        mg.kind = MgKind::Kanone;
        mg.phase = phase;
        mg.middle = MIDDLE;
        mg.floor = FLOOR;
        mg.rng = 21;
        mg.own_seat = Seat{0};
        mg.aim_yaw.fill(REST_YAW);
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        Cannon c;
        c.built = true;
        c.range.fill(START_RANGE);
        for (Target& t : c.targets) t.wait = 100.0f;
        world.insert_resource(std::move(c));
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Cannon& cannon() { return *world.resource_ptr<Cannon>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    engine::ButtonInput<engine::KeyCode>& keys() { return *world.resource_ptr<engine::ButtonInput<engine::KeyCode>>(); }
    engine::render::Gizmos& gizmos() { return world.resource_ptr<engine::render::GizmoBuffer>()->gizmos; }
    // A wait of zero or less means the target is up and can be hit; a positive wait means it is
    // under water. Velocity is zero, so the target begins at rest.
    void activate(std::size_t i, glm::vec3 at) { cannon().targets[i] = {at, glm::vec3(0.0f), 0.0f}; }
    // Runs one frame of the fixed length given to the constructor. Gizmos are cleared first so
    // that afterwards they hold this frame's lines only. Input is cleared last so that a press
    // made before the call does not count as a fresh press in the next frame.
    void step() {
        gizmos().clear();
        ASSERT_TRUE(engine::run_once(world, run_cannon).ok());
        keys().clear();
    }
    std::size_t count_live() {
        std::size_t n = 0;
        for (const Ball& b : cannon().balls) n += b.live ? 1 : 0;
        return n;
    }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
    // Splash entities are recognised by their Timed component, so a test that spawns something
    // else with Timed would throw this count off.
    std::size_t splashes() {
        std::size_t n = 0;
        for (const engine::Entity e : world.entities()) n += world.has<arcade::Timed>(e) ? 1 : 0;
        return n;
    }
};

TEST(MinigameCannon, LandingScoresByDistance) {
    struct Case {
        const char* name;
        std::uint64_t seat;
        float offset;
        bool waiting;
        float points;
        std::uint32_t own_kit;  // 0: no sound
    };
    // A landing scores 3 below 1.8 yards, 1 from there up to but not including 3.8, and nothing
    // beyond. Both limits are tested exactly, which is why the rows use 1.79, 1.8 and 3.8.
    const Case cases[] = {
        {"near the centre", 1, 1.79f, false, 3.0f, 0},
        {"1.8 yards scores 1", 1, 1.8f, false, 1.0f, 0},
        {"3.8 yards misses", 1, 3.8f, false, 0.0f, 0},
        {"a waiting target right there", 1, 0.0f, true, 0.0f, 0},
        {"the own hit sounds", 0, 1.0f, false, 3.0f, HIT_KIT},
        {"the own miss sounds", 0, 5.0f, false, 0.0f, MISS_KIT},
    };
    for (const Case& c : cases) {
        Raft raft;
        const glm::vec3 at{0.0f, FLOOR - 1.4f, 0.0f};  // exact distances; outside the zone, turned but not moved yet
        raft.activate(2, at);
        if (c.waiting) raft.cannon().targets[2].wait = 5.0f;
        // The ball is at 0.95 of a one-second flight, so the 0.1-second step takes it past 1 and
        // it lands in this very frame.
        raft.cannon().balls[0] = {c.seat, at, at + glm::vec3(c.offset, 0.0f, 0.0f), 0.95f, 1.0f, true};
        raft.step();
        EXPECT_FALSE(raft.cannon().balls[0].live) << c.name;
        EXPECT_FLOAT_EQ(raft.mg().score[c.seat], c.points) << c.name;
        if (c.points > 0.0f) {
            // A hit sends the target back under. At the end of the 0.1-second frame 0.9 seconds of
            // its wait are left.
            EXPECT_FLOAT_EQ(raft.cannon().targets[2].wait, 0.9f) << c.name;
        }
        // Only seat 0, the own seat, makes a landing sound. An own_kit of 0 matches neither kit,
        // so those rows demand silence from both.
        for (const std::uint32_t kit : {HIT_KIT, MISS_KIT})
            EXPECT_EQ(raft.sounds(kit), kit == c.own_kit ? 1u : 0u) << c.name << " " << kit;
    }
}

TEST(MinigameCannon, NearestActiveTargetWithTheLowerIndexOnTies) {
    std::array<Target, TARGETS> targets{};
    for (Target& t : targets) t.wait = 1.0f;
    // Targets 1 and 3 are both exactly 2 yards away. The higher index is written first to show
    // that the order of the array decides, not the order of assignment.
    targets[3] = {{2.0f, 0.0f, 0.0f}, {}, 0.0f};
    targets[1] = {{-2.0f, 0.0f, 0.0f}, {}, 0.0f};
    Landing l = nearest_target(glm::vec3(0.0f), targets);
    ASSERT_TRUE(l.target);
    EXPECT_EQ(*l.target, 1u);
    EXPECT_FLOAT_EQ(l.distance, 2.0f);
    // Target 4 is 50 yards up but only 1.5 away on the ground plane, so it beats the two at 2
    // yards.
    targets[4] = {{0.0f, 50.0f, 1.5f}, {}, -0.2f};  // height does not count; a negative wait is active
    l = nearest_target(glm::vec3(0.0f), targets);
    EXPECT_EQ(l.target, std::optional<std::size_t>(4));
    // With each target waiting there is nothing to land on, and the result has an empty target
    // that callers must check before using it.
    for (Target& t : targets) t.wait = 0.5f;
    EXPECT_FALSE(nearest_target(glm::vec3(0.0f), targets).target);
}

TEST(MinigameCannon, FlightTimeAndBump) {
    struct Case {
        float range, arc, bump;
    };
    // Flight time is 0.038 seconds per yard, and the curve rises ten times that number above the
    // straight line at half way. For 14 yards this gives 0.532 seconds and 5.32 yards.
    for (const Case c : {Case{14.0f, 0.532f, 5.32f}, Case{46.0f, 1.748f, 17.48f}}) {
        const glm::vec3 p = pivot(MIDDLE, FLOOR, 2);
        Ball b = fired_ball(2, p, FLOOR, REST_YAW, c.range);
        EXPECT_NEAR(b.arc, c.arc, 1e-5f);
        EXPECT_NEAR(b.from.y, FLOOR + 2.3f, 1e-5f);
        EXPECT_NEAR(glm::distance(glm::vec2(b.to.x, b.to.z), glm::vec2(p.x, p.z)), c.range, 1e-4f);
        b.t = 0.5f;
        EXPECT_NEAR(ball_point(b).y - (b.from.y + b.to.y) / 2.0f, c.bump, 1e-4f);
        // A negative progress yields the starting point instead of running the curve backwards.
        // Followers rely on this for the balls they receive.
        b.t = -1.0f;
        EXPECT_EQ(ball_point(b), b.from);

        Raft raft(PHASE_PLAY, 0.01f);
        raft.cannon().balls[0] = fired_ball(1, p, FLOOR, REST_YAW, c.range);
        int frames = 0;
        // The frame cap ends the loop if the ball does not land. At 0.01 seconds per frame the
        // landing can be noticed up to one frame late, which the 0.011 tolerance allows for.
        while (raft.cannon().balls[0].live && frames < 1000) {
            raft.step();
            ++frames;
        }
        EXPECT_NEAR(frames * 0.01f, c.arc, 0.011f) << c.range;
    }
}

TEST(MinigameCannon, OwnYawStopsAtTheLimitButABotsDoesNot) {
    Raft raft(PHASE_PLAY, 0.05f);
    const glm::vec3 p1 = pivot(MIDDLE, FLOOR, 1);
    // The target lies 30 yards from cannon 1 at yaw 2.4, so the bot in seat 1 has to keep turning
    // well past 2.0 to face it.
    raft.activate(0, glm::vec3(p1.x, FLOOR - 1.4f, p1.z) + 30.0f * yaw_direction(2.4f));
    raft.cannon().bot_target[1] = 0;
    // The key is pressed anew for each of the 40 frames, two seconds in all, long enough for the
    // own yaw to run into its limit and rest there.
    for (int f = 0; f < 40; ++f) {
        raft.keys().press(engine::KeyCode::KeyA);
        raft.step();
    }
    EXPECT_NEAR(raft.mg().aim_yaw[0], REST_YAW + YAW_LIMIT, 1e-5f);
    EXPECT_GT(raft.mg().aim_yaw[1], 2.0f);
}

TEST(MinigameCannon, OwnFireDuringReloadIsLost) {
    Raft raft;
    raft.cannon().reload[0] = 1.0f;
    raft.keys().press(engine::KeyCode::Space);
    raft.step();
    EXPECT_EQ(raft.count_live(), 0u);
    // Twelve more frames bring the total to 1.3 seconds, past the one-second reload. A remembered
    // press would have fired by now.
    for (int f = 0; f < 12; ++f) raft.step();
    EXPECT_EQ(raft.count_live(), 0u) << "the press was not kept";
    raft.keys().release_all();
    raft.keys().press(engine::KeyCode::KeyF);
    raft.step();
    ASSERT_EQ(raft.count_live(), 1u);
    EXPECT_EQ(raft.cannon().balls[0].seat, 0u);
    // The full reload time is still there after the frame of the shot, so counting down starts
    // with the next frame.
    EXPECT_FLOAT_EQ(raft.cannon().reload[0], RELOAD);
    EXPECT_EQ(raft.sounds(FIRE_KIT), 1u);
    EXPECT_NE(raft.cannon().bot_error[0], glm::vec3(0.0f)) << "every shot draws a new aim error";
    const auto* g = std::get_if<net::msg::Gesture>(&raft.mg().outbox.back().value);
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (net::msg::Gesture{0, 2, 0}));
}

TEST(MinigameCannon, RemoteActionAndJumpFireOnce) {
    Raft raft;
    net::Match match;
    match.me = 1;
    match.leading = true;
    match.seats = {1, 2, 3, 4};
    // The input is stamped with the current time so that it counts as recent.
    match.inputs[1].received_at = std::chrono::steady_clock::now();
    match.inputs[1].presses[PRESS_ACTION] = 1;
    match.inputs[1].presses[PRESS_JUMP] = 1;
    match.inputs[1].steer = {1.0f, 0.0f, 1.0f};
    raft.world.insert_resource(std::move(match));
    units::Unit unit;
    unit.mode = units::UnitMode::idle();
    const engine::Entity pawn = raft.world.spawn(world::Pawn{1}, unit, engine::Transform{});
    raft.step();
    ASSERT_EQ(raft.count_live(), 1u);
    EXPECT_EQ(raft.cannon().balls[0].seat, 1u);
    const net::Match& m = *raft.world.resource_ptr<net::Match>();
    // Both counters are taken even though one ball was fired, so the second press is not left over
    // to fire again later.
    EXPECT_EQ(m.inputs[1].used[PRESS_ACTION], 1u);
    EXPECT_EQ(m.inputs[1].used[PRESS_JUMP], 1u);
    // A full stick for 0.1 seconds turns the cannon by 0.12, a rate of 1.2 radians per second, and
    // moves the range by 1.8 yards, a rate of 18 per second.
    EXPECT_NEAR(raft.mg().aim_yaw[1], REST_YAW - 0.12f, 1e-5f) << "the raw stick turns it";
    EXPECT_NEAR(raft.cannon().range[1], START_RANGE + 1.8f, 1e-4f);
    EXPECT_EQ(raft.world.get<units::Unit>(pawn)->pending_anims, FIRE_ANIMS);
}

TEST(MinigameCannon, BotAimErrorByHorizon) {
    struct Case {
        float horizon, reach;
    };
    // The rows fit a reach of 8.7 - 16 * horizon with a floor of 1.5. A horizon of 0.23 gives 8.7
    // - 3.68 = 5.02, while 0.7 would go negative and is held at 1.5.
    for (const Case c : {Case{0.43f, 1.82f}, Case{0.7f, 1.5f}, Case{0.23f, 5.02f}, Case{0.08f, 7.42f}}) {
        std::uint64_t rng = 3;
        float widest = 0.0f;
        for (int i = 0; i < 2000; ++i) {
            const glm::vec3 e = aim_error(c.horizon, rng);
            EXPECT_EQ(e.y, 0.0f);
            widest = std::max(widest, glm::length(e));
        }
        EXPECT_LE(widest, c.reach + 1e-4f) << c.horizon;
        // Among 2000 draws the widest must come within 3 percent of the reach, so an error that is
        // merely too small fails as well.
        EXPECT_GT(widest, 0.97f * c.reach) << c.horizon;
    }
}

TEST(MinigameCannon, TargetsTurnBackIntoTheZone) {
    // f points outward along the rest yaw and rr to its right. Together they describe places and
    // velocities relative to the zone.
    const glm::vec3 f = yaw_direction(REST_YAW), rr = yaw_direction(REST_YAW - PI / 2.0f);
    struct Case {
        const char* name;
        glm::vec3 at;
        glm::vec3 vel;
    };
    const glm::vec3 kept{0.3f, 0.0f, 0.2f};
    // A target outside gets a new diagonal velocity: sideways toward the centre line, inward when
    // too far out, and outward in the other rows. 0.8485281 is 1.2 divided by the square root of
    // 2, so the total speed is 1.2. At the middle itself the side is zero and is handled like the
    // right side.
    const Case cases[] = {
        {"inside", 30.0f * f, kept},
        {"too far, right side", 45.0f * f + 3.0f * rr, 0.8485281f * (-rr - f)},
        {"too near, left side", 10.0f * f - 1.0f * rr, 0.8485281f * (rr + f)},
        {"outside the cone", 20.0f * f + 20.0f * rr, 0.8485281f * (-rr + f)},
        {"at the middle", glm::vec3(0.0f), 0.8485281f * (-rr + f)},
    };
    for (const Case& c : cases) {
        Target t{c.at, kept, 0.0f};
        keep_in_zone(t, glm::vec3(0.0f));
        EXPECT_NEAR(glm::distance(t.vel, c.vel), 0.0f, 1e-5f) << c.name;
    }
}

TEST(MinigameCannon, TargetsComeUpInTheirFifth) {
    Raft raft;
    // Waits of 0.05 run out within the 0.1-second step, so all targets surface in the same frame.
    for (std::size_t i = 0; i < TARGETS; ++i) raft.cannon().targets[i].wait = 0.05f;
    raft.step();
    for (std::size_t i = 0; i < TARGETS; ++i) {
        const Target& t = raft.cannon().targets[i];
        const glm::vec3 d = t.pos - glm::vec3(0.0f, t.pos.y, 0.0f);
        const float dist = std::hypot(d.x, d.z);
        EXPECT_GE(dist, 18.0f - 1e-3f);
        EXPECT_LE(dist, 42.0f + 1e-3f);
        // The angle of the target relative to the rest yaw. The cone from -0.75 to 0.75 is cut
        // into slices of 0.3, one per index, so target 2 comes up between -0.15 and 0.15 and two
        // targets cannot start in the same slice.
        const float a = std::atan2(-d.x, -d.z) - REST_YAW;
        EXPECT_GE(a, -0.75f + 0.3f * static_cast<float>(i) - 1e-4f) << i;
        EXPECT_LT(a, -0.75f + 0.3f * static_cast<float>(i + 1)) << i;
        EXPECT_FLOAT_EQ(t.pos.y, FLOOR - 1.4f);
        EXPECT_NEAR(glm::length(t.vel), 1.2f, 1e-5f);
    }
}

TEST(MinigameCannon, FollowerTakesOverExactlyFiftySixValues) {
    Raft leader;
    leader.activate(1, in_zone(25.0f));
    leader.cannon().balls[3] = fired_ball(2, pivot(MIDDLE, FLOOR, 2), FLOOR, 0.5f, 20.0f);
    leader.cannon().range[2] = 33.0f;
    const std::vector<float> extra = extra_state(leader.cannon());
    ASSERT_EQ(extra.size(), EXTRA_SIZE);

    Raft follower;
    follower.mg().follower = true;
    follower.arcade().extra = extra;
    follower.step();
    EXPECT_EQ(follower.cannon().targets[1].pos, leader.cannon().targets[1].pos);
    EXPECT_FLOAT_EQ(follower.cannon().targets[1].wait, 0.0f);
    EXPECT_TRUE(follower.cannon().balls[3].live);
    // The follower gets a ball's present position, not its flight. It stores that position as the
    // start and sets the progress to -1, which makes ball_point return exactly that place.
    EXPECT_FLOAT_EQ(follower.cannon().balls[3].t, -1.0f);
    EXPECT_EQ(follower.cannon().balls[3].from, ball_point(leader.cannon().balls[3]));
    EXPECT_FLOAT_EQ(follower.cannon().range[2], 33.0f);
    EXPECT_EQ(follower.mg().rng, 21u) << "a follower draws nothing";

    // One value short of a full state. The whole list is ignored, not read in part, so the range
    // stays 33 and the ball stays live.
    follower.arcade().extra.assign(55, 7.0f);
    follower.step();
    EXPECT_FLOAT_EQ(follower.cannon().range[2], 33.0f) << "another length keeps the state";
    EXPECT_TRUE(follower.cannon().balls[3].live);
}

TEST(MinigameCannon, SplashesOnlyWhenATargetSinksInPlay) {
    Raft raft(PHASE_COUNTDOWN);
    // This frame lets the system record the starting waits; otherwise targets that begin under
    // water could look as if they had just sunk.
    raft.step();
    EXPECT_EQ(raft.splashes(), 0u) << "the first waits are already seen";
    raft.mg().phase = PHASE_PLAY;
    raft.cannon().targets[0].wait = 0.05f;  // comes up this frame
    raft.step();
    EXPECT_EQ(raft.splashes(), 0u);
    // The position is read after the target has surfaced, since its place is drawn at random then.
    // It drifts about 0.12 yards in the next frame, well inside the hit distance.
    const glm::vec3 at = raft.cannon().targets[0].pos;
    raft.cannon().balls[0] = {1, at, at, 0.99f, 1.0f, true};
    raft.step();
    EXPECT_EQ(raft.splashes(), 1u);
    for (const engine::Entity e : raft.world.entities())
        if (raft.world.has<arcade::Timed>(e)) {
            EXPECT_NEAR(raft.world.get<engine::Transform>(e)->translation.y, at.y + 1.0f, 1e-4f);
        }
}

// The centre of the vertices of `lines` gizmo lines starting at line `first`.
glm::vec3 centre_of(const engine::render::Gizmos& g, std::size_t first, std::size_t lines) {
    // Each line owns two vertices, so line n starts at vertex 2n. Averaging a closed ring or a
    // sphere made of rings gives its centre.
    const auto& v = g.groups().at(0).vertices;
    glm::vec3 sum(0.0f);
    for (std::size_t i = 2 * first; i < 2 * (first + lines); ++i) sum += v.at(i).position;
    return sum / static_cast<float>(2 * lines);
}

TEST(MinigameCannon, AimArcThroughTheGizmos) {
    for (const bool loaded : {true, false}) {
        Raft raft(PHASE_COUNTDOWN);
        raft.cannon().reload[0] = loaded ? 0.0f : 1.0f;
        raft.step();
        const engine::render::Gizmos& g = raft.gizmos();
        // The arc is 23 spheres of 96 lines followed by a landing ring of 32, which makes 2240
        // lines. The indices below depend on that order.
        ASSERT_EQ(g.line_count(), 23u * 96u + 32u);
        const glm::vec3 p = pivot(MIDDLE, FLOOR, 0);
        const float y = REST_YAW, r = START_RANGE;
        // l0 is the muzzle, 2.8 yards ahead of the pivot, and l1 is the landing point on the water
        // at the current range.
        const glm::vec3 l0{p.x - 2.8f * std::sin(y), FLOOR + 2.3f, p.z - 2.8f * std::cos(y)};
        const glm::vec3 l1{p.x - r * std::sin(y), FLOOR - 1.3f, p.z - r * std::cos(y)};
        // Spheres sit at t = 1/24 to 23/24, so index 11 is the half-way one. With the start range
        // of 28 it is raised by 28 * 0.038 * 10 = 10.64 yards above the straight line.
        const glm::vec3 middle_sphere = centre_of(g, 11 * 96, 96);  // t = 12 / 24
        EXPECT_NEAR(glm::distance(middle_sphere, (l0 + l1) * 0.5f + glm::vec3(0.0f, r * 0.038f * 10.0f, 0.0f)), 0.0f,
                    1e-3f);
        EXPECT_NEAR(glm::distance(centre_of(g, 23 * 96, 32), l1), 0.0f, 1e-3f);
        const auto& ring_vertex = g.groups().at(0).vertices.at(2 * 23 * 96);
        // The ring's radius equals the distance at which a landing stops scoring, so it shows the
        // whole area that earns points.
        EXPECT_NEAR(glm::distance(ring_vertex.position, l1), 3.8f, 1e-3f);
        const glm::vec4 gold = engine::ui::Color::srgba(1.0f, 0.7764706f, 0.227451f).linear;
        // Gold marks a cannon that is ready. With a reload of 1.0 there is still 0.9 left after
        // the step, and the ring must have some other colour.
        EXPECT_EQ(ring_vertex.color == gold, loaded);
    }
    Raft results(PHASE_RESULTS);
    results.step();
    EXPECT_EQ(results.gizmos().line_count(), 0u);
}

TEST(MinigameCannon, RipplesSpreadAndFade) {
    engine::render::Gizmos g;
    // The second value is the lifetime left. After 0.35 of 0.7 seconds the ring is half way
    // through, with a radius of 1.7 and an alpha of 0.5.
    std::vector<Ripple> ripples{{{1.0f, 2.0f, 3.0f}, 0.7f}};
    draw_ripples(g, ripples, 0.35f);
    ASSERT_EQ(g.line_count(), 32u);
    const auto& first = g.groups().at(0).vertices.at(0);
    EXPECT_NEAR(glm::distance(first.position, glm::vec3(1.0f, 2.0f, 3.0f)), 1.7f, 1e-4f);
    EXPECT_NEAR(first.position.y, 2.0f, 1e-5f) << "flat on the water";
    EXPECT_NEAR(first.color.a, 0.5f, 1e-5f);
    ASSERT_EQ(ripples.size(), 1u);
    g.clear();
    draw_ripples(g, ripples, 0.35f);
    EXPECT_EQ(g.line_count(), 32u) << "drawn once more in its last frame";
    EXPECT_NEAR(glm::distance(g.groups().at(0).vertices.at(0).position, glm::vec3(1.0f, 2.0f, 3.0f)), 3.0f, 1e-4f);
    EXPECT_TRUE(ripples.empty());

    // A landing ball leaves a ripple at its last shown place on the water line.
    Raft raft(PHASE_PLAY, 0.1f);
    const glm::vec3 from = in_zone(20.0f);
    // Progress goes 0.65, 0.75, 0.85, 0.95 and then past 1, so the ball lands in the fifth step.
    // The model has to exist because the ripple is placed where that model was last shown.
    raft.cannon().balls[0] = {1, from, from, 0.55f, 1.0f, true};
    raft.cannon().ball_models.push_back(raft.world.spawn(CannonPart{}, engine::Transform{}, engine::Visibility::Hidden));
    raft.step();
    raft.step();
    raft.step();
    raft.step();
    raft.step();
    ASSERT_EQ(raft.cannon().ripples.size(), 1u);
    EXPECT_EQ(*raft.world.get<engine::Visibility>(raft.cannon().ball_models[0]), engine::Visibility::Hidden);
    // The ball flew at 1.4 below the floor, yet the ripple is put at 1.3 below, so its height
    // comes from the water line and not from the ball.
    EXPECT_NEAR(raft.cannon().ripples[0].pos.y, FLOOR - 1.3f, 1e-5f);
    EXPECT_NEAR(raft.cannon().ripples[0].pos.x, from.x, 1e-4f);
}

TEST(MinigameCannon, SceneBuild) {
    Raft raft(PHASE_LOADING);
    Cannon& c = raft.cannon();
    // Resets the resource, because the fixture marks it as built and fills in waits and ranges
    // that the build is supposed to set.
    c = Cannon{};
    engine::render::Assets<engine::render::Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Image> images;
    engine::CommandQueue queue;
    engine::Commands commands(raft.world, queue);
    build_scene(commands, raft.mg(), raft.arcade(), c, quorvex_render::loading::OpenedInstall{},
                Stores{meshes, materials, images});
    // Spawns are only queued until here, so the entities cannot be read before the queue is
    // applied.
    raft.world.apply_commands(queue);
    EXPECT_TRUE(c.built);
    EXPECT_TRUE(raft.arcade().control);
    // Cleanup despawns what is in this list, so anything the build spawns has to be entered in it.
    // The first entry is the piece with the collider.
    EXPECT_EQ(raft.arcade().spawned.size(), 1u + 4u + 8u + 5u);
    const auto* collider = raft.world.get<quorvex_render::collision::Collider>(raft.arcade().spawned[0]);
    ASSERT_TRUE(collider && collider->triangles);
    ASSERT_EQ(collider->triangles->size(), 2u);
    for (const auto& t : *collider->triangles) EXPECT_EQ(t.a.y + t.b.y + t.c.y, 0.0f) << "the top face";
    ASSERT_EQ(c.cannon_models.size(), 4u);
    const auto* first = raft.world.get<engine::Transform>(c.cannon_models[0]);
    // Pivot 0 is at x -7.96601 and z 7.29538. The second numbers are the model's own offset of
    // (0.184, 0, -0.44) turned by the rest yaw.
    EXPECT_NEAR(first->translation.x, -7.96601f - 0.1697557f, 1e-4f);
    EXPECT_NEAR(first->translation.z, 7.29538f - 0.4456894f, 1e-4f);
    // First waits are staggered from 0.2 seconds in steps of 0.2, so the targets do not all
    // surface at once when play begins.
    for (std::size_t i = 0; i < TARGETS; ++i) EXPECT_NEAR(c.targets[i].wait, 0.2f * i + 0.2f, 1e-6f);
    EXPECT_EQ(c.range, (std::array<float, 4>{28, 28, 28, 28}));
    EXPECT_EQ(*raft.world.get<engine::Visibility>(c.ball_models[0]), engine::Visibility::Hidden);
}

TEST(MinigameCannon, CannonsTurnAboutTheirPivots) {
    Raft raft(PHASE_INTRO);
    Cannon& c = raft.cannon();
    c.cannon_models.push_back(raft.world.spawn(CannonPart{}, engine::Transform{}, engine::Visibility::Inherited));
    for (const float y : {REST_YAW, 1.5f}) {
        raft.mg().aim_yaw[0] = y;
        raft.step();
        const auto* t = raft.world.get<engine::Transform>(c.cannon_models[0]);
        const glm::vec3 p = pivot(MIDDLE, FLOOR, 0);
        // The model's origin is about 0.477 yards from the pivot, so a turn must move the
        // translation too. Keeping that distance the same for both yaws shows that the cannon
        // swings about the pivot and not about its origin.
        EXPECT_NEAR(glm::distance(t->translation, p), glm::length(glm::vec3(0.184f, 0.0f, -0.44f)), 1e-4f) << y;
        if (y == REST_YAW) {
            EXPECT_NEAR(t->translation.x, p.x - 0.1697557f, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace vakle::minigame::cannon
