/*
 * Checks unit orders and the movement step on worlds built by hand. An order such as steer, jump,
 * path or apply_intent changes a Unit's mode and flags, and move_entity then turns that state into
 * a new transform, one frame per call. Ground holds terrain and colliders for the direct tests,
 * run feeds frames to one unit, and walker gives the shared starting unit. The last two tests put
 * the same data into an app and drive it through the move_units system instead.
 */
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/tasks.hpp"
#include "fixtures.hpp"
#include "quorvex_render/units.hpp"

using namespace quorvex_render;
using namespace quorvex_render::units;
using fixtures::ceiling_quad;
using fixtures::floor_quad;
using fixtures::wall_x;
using fixtures::wall_z;

namespace {

// As acceleration and air_control, this makes the ordered speed apply at once, so expected
// distances are plain speed times time: 4 x 1 s = 4.
constexpr float INF = std::numeric_limits<float>::infinity();

// The walk, run, fly and back speeds all differ, so the distance covered shows which one was used.
// Tests override single fields when they need finite acceleration, a slower turn or a unit that
// cannot jump.
Unit walker() {
    Unit u;
    u.walk_speed = 2.0f;
    u.run_speed = 4.0f;
    u.fly_speed = 8.0f;
    u.back_speed = 1.5f;
    u.acceleration = INF;
    u.air_control = INF;
    u.step_height = 0.6f;
    u.probe_height = 0.5f;
    u.head_height = 1.8f;
    u.max_fall_speed = 30.0f;
    u.jump_speed = 6.0f;
    u.turn_rate = 6.0f;
    return u;
}

// Flat terrain at height 0 over x, z in [0, 100) and hand-placed colliders.
struct Ground {
    terrain::TerrainHeights terrain;
    collision::StoreHandle collision;
    // Key for register_triangles, raised on each add so that every batch in one Ground has its
    // own.
    uint64_t next = 1;

    Ground() { fixtures::flat_terrain(terrain, 1, 0, 0, 100, 100, 0.0f); }
    void add(const std::vector<collision::CollisionTriangle>& tris) { collision::register_triangles(collision, next++, tris); }
    // Asked for anew by each run call, so a collider added between two runs counts in the second.
    GroundWorld world() const { return {terrain, collision.get()}; }
};

// Runs `frames` frames of dt on one unit that follows the ground.
void run(Unit& u, engine::Transform& t, const Ground& g, int frames, float dt = 1.0f / 30.0f) {
    const GroundWorld w = g.world();
    for (int i = 0; i < frames; ++i) move_entity(&u, true, t, dt, w);
}

// Stricter than a tolerance or ==: the smallest rounding difference fails, and so does 0.0 against
// -0.0.
bool same_bits(const engine::Transform& a, const engine::Transform& b) {
    return std::memcmp(&a, &b, sizeof(engine::Transform)) == 0;
}

}  // namespace

// Input longer than 1 is cut to unit length, so {3, 0, 4} with length 5 becomes {0.6, 0, 0.8},
// while {0.5, 0, 0} keeps its half strength. A unit that does not fly loses the y part first, so
// straight up leaves nothing and gives Idle. For a flier, a length of about 0.0007 also counts as
// no direction.
TEST(UnitOrders, SteerScalesAndDropsHeight) {
    struct Case {
        glm::vec3 in;
        bool flies;
        UnitMode::Tag tag;
        glm::vec3 direction;
    };
    const Case cases[] = {
        {{0.5f, 0, 0}, false, UnitMode::Tag::Steer, {0.5f, 0, 0}},
        {{3, 0, 4}, false, UnitMode::Tag::Steer, {0.6f, 0, 0.8f}},
        {{0, 1, 0}, false, UnitMode::Tag::Idle, {}},
        {{0.5f, 0, 0}, true, UnitMode::Tag::Steer, {0.5f, 0, 0}},
        {{3, 0, 4}, true, UnitMode::Tag::Steer, {0.6f, 0, 0.8f}},
        {{0, 1, 0}, true, UnitMode::Tag::Steer, {0, 1, 0}},
        {{0, 0.0005f, 0.0005f}, true, UnitMode::Tag::Idle, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z << " flies " << c.flies);
        Unit u = walker();
        u.flies = c.flies;
        // Filled in advance to show that steer drops an old path, even when the result is Idle.
        u.path = {{1, 0, 1}, {2, 0, 2}};
        u.steer(c.in, GAIT_RUN);
        EXPECT_EQ(u.mode.tag(), c.tag);
        EXPECT_TRUE(u.path.empty());
        if (c.tag == UnitMode::Tag::Steer) {
            const auto& s = std::get<UnitMode::Steer>(u.mode.value);
            EXPECT_EQ(s.gait, GAIT_RUN);
            EXPECT_NEAR(glm::length(s.direction - c.direction), 0.0f, 1e-6f);
        }
    }
}

// Held blocks the orders but not gravity. From height 3 at 19.29 per second squared the fall takes
// about 0.56 s, so the 30 frames, one second in all, are enough to land.
TEST(UnitOrders, HeldIgnoresOrdersButStillFalls) {
    Unit u = walker();
    u.mode = UnitMode::held();
    u.airborne = true;
    u.vertical_speed = 0.0f;
    const Unit before = u;
    u.play_anim(7);
    u.set_anims({1, 2});
    u.steer({1, 0, 0}, GAIT_RUN);
    u.jump();
    UnitIntent in;
    in.direction = {1, 0, 0};
    u.apply_intent(in);
    EXPECT_TRUE(u.mode.is(UnitMode::Tag::Held));
    EXPECT_FALSE(u.stand_anim);
    EXPECT_FALSE(u.pending_anims);
    EXPECT_TRUE(u.anims.empty());
    EXPECT_EQ(u.vertical_speed, before.vertical_speed);
    EXPECT_TRUE(u.airborne);

    Ground g;
    engine::Transform t = engine::Transform::from_translation({10, 3, 10});
    run(u, t, g, 30);
    EXPECT_FALSE(u.airborne);
    EXPECT_TRUE(u.landed);
    // Exact equality holds because landing puts the unit on the ground height itself, and the
    // ignored orders add nothing in x or z.
    EXPECT_EQ(t.translation, glm::vec3(10, 0, 10));
}

TEST(UnitOrders, PlayAnimAndSetAnims) {
    Unit u = walker();
    u.mode = UnitMode::steer(GAIT_RUN, {1, 0, 0});
    // An older list is waiting here, so the check shows that set_anims replaces it and does not
    // append. It also leaves the mode alone, whereas play_anim ends the steering.
    u.pending_anims = std::vector<uint16_t>{9};
    u.set_anims({4, 5});
    EXPECT_EQ(u.pending_anims, (std::vector<uint16_t>{4, 5}));
    EXPECT_TRUE(u.mode.is(UnitMode::Tag::Steer));
    u.play_anim(11);
    EXPECT_TRUE(u.mode.is(UnitMode::Tag::Idle));
    EXPECT_EQ(u.stand_anim, uint16_t{11});
    EXPECT_EQ(u.anims, std::vector<uint16_t>{11});
}

// The take-off velocity has three possible sources, each given its own axis or size so the result
// tells them apart: velocity {1, 0, 0}, ground_velocity {0, 0, 2}, and the order, direction {0, 0,
// 1} x run speed 4 = {0, 0, 4}.
TEST(UnitOrders, JumpOnlyFromTheGround) {
    struct Case {
        const char* name;
        bool airborne;
        float jump_speed;
        float acceleration;
        bool jumps;
        glm::vec3 take_off;
    };
    const Case cases[] = {
        {"finite acceleration takes the velocity", false, 6.0f, 10.0f, true, {1, 0, 0}},
        {"instant acceleration in Steer takes the order", false, 6.0f, INF, true, {0, 0, 4}},
        {"airborne", true, 6.0f, 10.0f, false, {}},
        {"cannot jump", false, 0.0f, 10.0f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Unit u = walker();
        u.airborne = c.airborne;
        u.jump_speed = c.jump_speed;
        u.acceleration = c.acceleration;
        u.velocity = {1, 0, 0};
        u.ground_velocity = {0, 0, 2};
        u.mode = UnitMode::steer(GAIT_RUN, {0, 0, 1});
        u.jump();
        EXPECT_EQ(u.jumped, c.jumps);
        if (c.jumps) {
            EXPECT_TRUE(u.airborne);
            EXPECT_EQ(u.vertical_speed, c.jump_speed);
            EXPECT_EQ(u.air_velocity, c.take_off);
        } else {
            EXPECT_EQ(u.vertical_speed, 0.0f);
        }
    }
    // With infinite acceleration but no Steer order to read, the jump falls back on
    // ground_velocity.
    Unit idle = walker();
    idle.ground_velocity = {0, 0, 2};
    idle.jump();
    EXPECT_EQ(idle.air_velocity, glm::vec3(0, 0, 2));
}

TEST(UnitOrders, IntentOfOneUnitDrivesAnother) {
    Ground g;
    Unit a = walker();
    a.mode = UnitMode::path(GAIT_RUN, {20, 0, 10});
    engine::Transform ta = engine::Transform::from_translation({10, 0, 10});
    // A turn of -90 degrees about y takes the forward axis -Z to +X, so the path follower need not
    // turn before it walks.
    ta.rotation = glm::angleAxis(-1.5707964f, glm::vec3(0, 1, 0));  // facing the goal
    run(a, ta, g, 1);
    const UnitIntent in = a.intent();
    EXPECT_NEAR(in.direction.x, 1.0f, 1e-5f);
    EXPECT_EQ(in.gait, GAIT_RUN);

    Unit b = walker();
    // Set so that the intent of a unit on the ground has something to end: applying it clears
    // airborne and reports a landing.
    b.airborne = true;
    b.apply_intent(in);
    EXPECT_TRUE(b.landed);
    EXPECT_FALSE(b.airborne);
    ASSERT_TRUE(b.mode.is(UnitMode::Tag::Steer));
    engine::Transform tb = engine::Transform::from_translation({10, 0, 30});
    tb.rotation = ta.rotation;
    run(b, tb, g, 15);
    EXPECT_NEAR(tb.translation.x - 10.0f, 2.0f, 1e-3f);  // run speed for half a second
    EXPECT_NEAR(tb.translation.z, 30.0f, 1e-3f);

    // An empty intent means stop, and a default unit yields exactly that intent, so idleness
    // survives being passed from one unit to another.
    b.apply_intent(UnitIntent{});
    EXPECT_TRUE(b.mode.is(UnitMode::Tag::Idle));
    EXPECT_EQ(Unit{}.intent(), UnitIntent{});
}

// The expected counts fit steps of at most 1/120 s with a minimum of one: 0.25 s gives 30, and
// both 1/144 s and 0 give 1. At 1/30 s rounding must not add a fifth step.
TEST(Movement, SubSteps) {
    struct Case {
        float dt;
        uint32_t n;
    };
    for (const Case c : {Case{1.0f / 30.0f, 4}, Case{1.0f / 144.0f, 1}, Case{1.0f / 120.0f, 1}, Case{0.0f, 1},
                         Case{0.25f, 30}}) {
        EXPECT_EQ(sub_steps(c.dt), c.n) << c.dt;
    }
    // A paused frame moves and recomputes nothing.
    Ground g;
    Unit u = walker();
    u.steer({1, 0, 0}, GAIT_RUN);
    // Deliberately unrelated to the transform, so any recomputation in the paused frame would
    // overwrite it. The unit also hangs 5 above the terrain, where a frame that did run would
    // change its height or its airborne flag.
    u.last_position = glm::vec3(1, 2, 3);
    engine::Transform t = engine::Transform::from_translation({10, 5, 10});
    const engine::Transform before = t;
    move_entity(&u, true, t, 0.0f, g.world());
    EXPECT_TRUE(same_bits(t, before));
    EXPECT_EQ(u.last_position, glm::vec3(1, 2, 3));
    EXPECT_FALSE(u.airborne);
}

TEST(Movement, CasesOnHandMadeWorlds) {
    struct Case {
        const char* name;
        std::vector<std::vector<collision::CollisionTriangle>> parts;
        glm::vec3 start;
        glm::vec3 direction;
        int frames;
        glm::vec3 lo, hi;  // where the unit ends
        bool airborne;
        bool landed;
    };
    // Thirty frames are one second, so a free run covers 4 units. The identity rotation faces -Z,
    // hence steering along +Z uses the back speed: 10 + 1.5 = 11.5. At the slanted wall x is
    // blocked but z goes on, 30 - 4 x 0.707 = about 27.2. At x = 200 there is no terrain, and the
    // unit neither falls nor becomes airborne.
    const Case cases[] = {
        {"flat run", {}, {10, 0, 10}, {1, 0, 0}, 30, {13.99f, 0, 9.99f}, {14.01f, 0, 10.01f}, false, false},
        {"off a 0.7 ledge stays on the ground", {floor_quad(0, 0, 11, 20, 0.7f)}, {10.5f, 0.7f, 10}, {1, 0, 0}, 2,
         {10.7f, 0, 9.99f}, {11.2f, 0.7f, 10.01f}, false, false},
        {"off a 0.9 ledge falls and lands", {floor_quad(0, 0, 11, 20, 0.9f)}, {10.5f, 0.9f, 10}, {1, 0, 0}, 30,
         {12, 0, 9.99f}, {15, 0, 10.01f}, false, true},
        {"head-on into a wall stops", {wall_x(12, 0, 20, -1, 4)}, {10, 0, 10}, {1, 0, 0}, 30, {11.4f, 0, 9.99f},
         {12, 0, 10.01f}, false, false},
        {"at a slant slides along it", {wall_x(12, 0, 40, -1, 4)}, {10, 0, 30}, {0.7071068f, 0, -0.7071068f}, 30,
         {11.4f, 0, 26}, {12, 0, 28.5f}, false, false},
        {"in a corner stops", {wall_x(12, 8, 12, -1, 4), wall_z(8, 8, 12, -1, 4)}, {10, 0, 10},
         {0.7071068f, 0, -0.7071068f}, 30, {11, 0, 8}, {12, 0, 9}, false, false},
        {"backwards at back speed", {}, {10, 0, 10}, {0, 0, 1}, 30, {9.99f, 0, 11.49f}, {10.01f, 0, 11.51f}, false,
         false},
        {"over no ground keeps its height", {}, {200, 5, 200}, {1, 0, 0}, 30, {203.99f, 5, 199.99f},
         {204.01f, 5, 200.01f}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ground g;
        for (const auto& p : c.parts) g.add(p);
        Unit u = walker();
        u.steer(c.direction, GAIT_RUN);
        engine::Transform t = engine::Transform::from_translation(c.start);
        run(u, t, g, c.frames);
        // Where lo and hi share the same y, as in the flat cases, the height must match exactly.
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(t.translation[k], c.lo[k]) << k;
            EXPECT_LE(t.translation[k], c.hi[k]) << k;
        }
        EXPECT_EQ(u.airborne, c.airborne);
        // The flag outlasts the landing frame: off the 0.9 ledge the unit is down after roughly
        // 0.45 s, and landed is still set at the end of the second.
        EXPECT_EQ(u.landed, c.landed);
    }
}

// Exact equality after five more frames rules out creeping or jitter between the two walls while
// the order is still active.
TEST(Movement, CornerStopsForGood) {
    Ground g;
    g.add(wall_x(12, 8, 12, -1, 4));
    g.add(wall_z(8, 8, 12, -1, 4));
    Unit u = walker();
    u.steer({0.7071068f, 0, -0.7071068f}, GAIT_RUN);
    engine::Transform t = engine::Transform::from_translation({10, 0, 10});
    run(u, t, g, 30);
    const glm::vec3 stuck = t.translation;
    run(u, t, g, 5);
    EXPECT_EQ(t.translation, stuck);
}

// The ceiling at 1.88 leaves 0.08 above a head at 1.8, but one free frame rises nearly 6 / 30 =
// 0.2. The bump must therefore end the jump and bring the unit back to the ground within that same
// frame.
TEST(Movement, JumpUnderALowCeiling) {
    for (const bool ceiling : {false, true}) {
        SCOPED_TRACE(ceiling);
        Ground g;
        if (ceiling) g.add(ceiling_quad(0, 0, 20, 20, 1.88f));
        Unit u = walker();
        engine::Transform t = engine::Transform::from_translation({10, 0, 10});
        u.jump();
        run(u, t, g, 1);
        if (ceiling) {
            EXPECT_FALSE(u.airborne);
            EXPECT_TRUE(u.landed);
            EXPECT_EQ(t.translation.y, 0.0f);
        } else {
            EXPECT_TRUE(u.airborne);
            EXPECT_GT(u.vertical_speed, 0.0f);
            EXPECT_GT(t.translation.y, 0.1f);
        }
    }
}

TEST(Movement, FallTakesGroundVelocityAndGravity) {
    Ground g;
    g.add(floor_quad(0, 0, 11, 20, 3.0f));
    Unit u = walker();
    u.steer({1, 0, 0}, GAIT_RUN);
    engine::Transform t = engine::Transform::from_translation({10.7f, 3.0f, 10});
    float top = t.translation.y;
    bool fell = false;
    for (int i = 0; i < 60 && !fell; ++i) {
        // A frame of 1/120 s is a single sub-step, so stopping at the first airborne frame catches
        // exactly one step of gravity, 19.29 / 120 = about 0.161. At 4 / 120 per frame the edge
        // 0.3 away is reached in about ten frames.
        run(u, t, g, 1, 1.0f / 120.0f);
        fell = u.airborne;
        // Height after the latest frame, not a maximum.
        top = t.translation.y;
    }
    ASSERT_TRUE(fell);
    EXPECT_FALSE(u.jumped);
    EXPECT_NEAR(u.air_velocity.x, 4.0f, 1e-3f);
    EXPECT_NEAR(u.vertical_speed, -19.29f / 120.0f, 1e-5f);
    EXPECT_LT(top, 3.0f);
}

TEST(Movement, PathWalksStraightAndStopsAtTheGoal) {
    Ground g;
    Unit u = walker();
    u.mode = UnitMode::path(GAIT_WALK, {10, 0, 14});
    engine::Transform t = engine::Transform::from_translation({10, 0, 10});
    // Four units at walk speed 2 take 2 s. The 3 s run leaves room for the half turn, about 0.52 s
    // at 6 radians per second.
    run(u, t, g, 90);
    EXPECT_TRUE(u.mode.is(UnitMode::Tag::Idle));
    EXPECT_LT(glm::length(t.translation - glm::vec3(10, 0, 14)), 0.2f);
    // It turned round on its way: the rotated -Z axis points toward the goal.
    EXPECT_GT(glm::dot(t.forward(), glm::vec3(0, 0, 1)), 0.95f);
}

TEST(Movement, PathTurnIsRateLimited) {
    Ground g;
    Unit u = walker();
    u.turn_rate = 3.0f;
    u.mode = UnitMode::path(GAIT_WALK, {20, 0, 10});  // a quarter turn to the right
    engine::Transform t = engine::Transform::from_translation({10, 0, 10});
    run(u, t, g, 1, 0.1f);
    // The w of a unit quaternion is the cosine of half the angle. fabs is needed because q and -q
    // are the same rotation, and min keeps rounding above 1 from making acos return NaN. Expected:
    // 3 radians per second x 0.1 s = 0.3.
    const float turned = 2.0f * std::acos(std::min(std::fabs(t.rotation.w), 1.0f));
    EXPECT_NEAR(turned, 0.3f, 1e-3f);
}

TEST(Movement, OnlyFollowingTheGround) {
    Ground g;
    g.add(floor_quad(0, 0, 20, 20, 0.9f));
    engine::Transform t = engine::Transform::from_translation({10, 0.5f, 10});
    // Without a unit only the height is adjusted. From 0.5 the reach is 1.5, so the floor at 0.9
    // is taken; from -0.5 it is 0.5, so the terrain at 0 wins.
    move_entity(nullptr, true, t, 1.0f / 60.0f, g.world());
    EXPECT_EQ(t.translation, glm::vec3(10, 0.9f, 10));
    // Nothing above top y + 1.0 is climbed.
    engine::Transform low = engine::Transform::from_translation({10, -0.5f, 10});
    move_entity(nullptr, true, low, 1.0f / 60.0f, g.world());
    EXPECT_EQ(low.translation, glm::vec3(10, 0, 10));
}

// A unit at rest keeps a ground_cache, which must not hide a change of the ground beneath it. Both
// sources of ground are raised to 0.3 in turn, and the unit has to follow in the very next frame.
TEST(Movement, RestShortcutAndGroundChanges) {
    for (const bool by_collider : {true, false}) {
        SCOPED_TRACE(by_collider ? "collider" : "terrain tile");
        Ground g;
        Unit u = walker();
        u.acceleration = 8.0f;
        engine::Transform t = engine::Transform::from_translation({10, 0, 10});
        run(u, t, g, 1);
        ASSERT_TRUE(u.ground_cache);
        const engine::Transform still = t;
        for (int i = 0; i < 5; ++i) {
            run(u, t, g, 1);
            EXPECT_TRUE(same_bits(t, still));
            EXPECT_TRUE(u.ground_cache);
        }
        if (by_collider) g.add(floor_quad(5, 5, 15, 15, 0.3f));
        else fixtures::flat_terrain(g.terrain, 1, 0, 0, 100, 100, 0.3f);
        run(u, t, g, 1);
        EXPECT_NEAR(t.translation.y, 0.3f, 1e-5f);
        EXPECT_FALSE(u.ground_cache);  // the position changed in this frame
        run(u, t, g, 1);
        EXPECT_TRUE(u.ground_cache);
    }
}

TEST(Movement, OutsideDisplacementIsGroundVelocity) {
    Ground g;
    Unit u = walker();
    engine::Transform t = engine::Transform::from_translation({10, 0, 10});
    // These frames give the unit a previous position to measure from. The push then counts as
    // displacement over frame time, 0.5 / 0.1 = 5.
    run(u, t, g, 2, 0.1f);
    t.translation.x += 0.5f;  // a push from outside
    run(u, t, g, 1, 0.1f);
    EXPECT_NEAR(u.ground_velocity.x, 5.0f, 1e-3f);
    EXPECT_EQ(u.ground_velocity.y, 0.0f);
}

// Each unit is moved once by the system and once by a direct move_entity call on a copy, and the
// transforms must agree bit for bit. That holds only if a unit's result does not depend on batch
// or order, and if the system's frame time equals 1.0f / 30.0f after its trip through
// engine::Duration.
TEST(MoveUnits, BatchesGiveTheSequentialResult) {
    Ground g;
    for (int k = 0; k < 6; ++k) g.add(wall_x(20.0f + 10.0f * static_cast<float>(k), 0, 100, -1, 4));
    g.add(floor_quad(0, 0, 50, 50, 0.5f));
    engine::App app;
    engine::Time time;
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(1.0f / 30.0f));
    app.insert_resource(time);
    app.insert_resource(g.terrain);
    app.insert_resource(collision::WorldCollision{g.collision});
    app.add_systems(engine::UPDATE, engine::sys<&move_units>());

    std::vector<std::pair<engine::Entity, std::pair<Unit, engine::Transform>>> expected;
    for (int i = 0; i < 500; ++i) {
        Unit u = walker();
        const float a = static_cast<float>(i) * 0.37f;
        // Headings spread round the circle and the gait alternates, while every seventh unit
        // starts with a jump, so batches mix walking, sliding and airborne units.
        u.steer({std::cos(a), 0, std::sin(a)}, static_cast<uint8_t>(i % 2));
        if (i % 7 == 0) u.jump();
        // A grid of 25 columns by 20 rows; the integer division i / 25 picks the row. It spans x 5
        // to 93.8 and z 5 to 90.5, so ten frames of running, at most 1.34 units, keep everyone
        // over the terrain.
        const engine::Transform t =
            engine::Transform::from_translation({5.0f + static_cast<float>(i % 25) * 3.7f, 0.5f,
                                                 5.0f + static_cast<float>(i / 25) * 4.5f});
        const engine::Entity e = app.world().spawn(u, t, FollowGround{});
        expected.push_back({e, {u, t}});
    }
    Unit placed = walker();
    placed.steer({1, 0, 0}, GAIT_RUN);
    // Has a steer order and hangs in the air, yet must stay exactly in place: it carries Puppet
    // and no FollowGround.
    const engine::Entity puppet = app.world().spawn(placed, engine::Transform::from_translation({10, 9, 10}), Puppet{});
    for (int f = 0; f < 10; ++f) {
        app.update();
        for (auto& [e, state] : expected) move_entity(&state.first, true, state.second, 1.0f / 30.0f, g.world());
    }
    for (const auto& [e, state] : expected) {
        const auto* t = app.world().get<engine::Transform>(e);
        ASSERT_TRUE(t);
        EXPECT_TRUE(same_bits(*t, state.second));
        EXPECT_EQ(app.world().get<Unit>(e)->airborne, state.first.airborne);
    }
    EXPECT_EQ(app.world().get<engine::Transform>(puppet)->translation, glm::vec3(10, 9, 10));
}

TEST(MoveUnits, PathOrderSearchedAndWalkedAroundAWall) {
    Ground g;
    g.add(wall_x(10, 5, 15, -1, 4));
    engine::App app;
    engine::Time time;
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(1.0f / 30.0f));
    app.insert_resource(time);
    app.insert_resource(g.terrain);
    app.insert_resource(collision::WorldCollision{g.collision});
    app.init_resource<pathfinding::NavGrid>();
    // The chain makes update_path_tasks run before move_units in each update, so a request is
    // picked up before the unit moves.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&update_path_tasks>(), engine::sys<&move_units>()).chain());
    Unit u = walker();
    // The straight line from (5, 10) to (15, 10) crosses the wall at x = 10, which spans z 5 to
    // 15, so the goal can only be reached by a detour round one end.
    u.mode = UnitMode::path(GAIT_RUN, {15, 0, 10});
    u.path_requested = true;
    const engine::Entity e = app.world().spawn(u, engine::Transform::from_translation({5, 0, 10}), FollowGround{});
    app.update();
    EXPECT_FALSE(app.world().get<Unit>(e)->path_requested);
    EXPECT_TRUE(app.world().get<PathTask>(e));
    for (int i = 0; i < 2000 && !app.world().get<Unit>(e)->mode.is(UnitMode::Tag::Idle); ++i) {
        app.update();
        // The search needs real time, while each update advances the unit by a fixed 1/30 s.
        // Without the sleep the 2000 updates could be used up before a result arrives.
        if (app.world().get<PathTask>(e)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const glm::vec3 end = app.world().get<engine::Transform>(e)->translation;
    EXPECT_TRUE(app.world().get<Unit>(e)->mode.is(UnitMode::Tag::Idle));
    EXPECT_LT(glm::length(end - glm::vec3(15, 0, 10)), 0.2f);
    EXPECT_FALSE(app.world().get<PathTask>(e));
}
