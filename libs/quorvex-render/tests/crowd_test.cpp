/*
 * Checks how overlapping bodies are pushed apart on the ground plane. The first two tests call
 * separate() directly with a member list and a collision store, and read one optional per member
 * in input order: empty means the body stays, otherwise the vec2 holds the new world x and z. The
 * last test runs separate_crowd inside an app, where bodies are entities and the result lands in
 * their transforms.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "fixtures.hpp"
#include "quorvex_render/crowd.hpp"

using namespace quorvex_render;
using namespace quorvex_render::crowd;

TEST(Crowd, SeparationCases) {
    struct Case {
        const char* name;
        std::vector<CrowdMember> members;
        std::vector<std::vector<collision::CollisionTriangle>> walls;
        std::vector<std::optional<glm::vec2>> expected;
    };
    const std::optional<glm::vec2> stays;
    // Two radii of 0.5 at 0.6 apart overlap by 0.4, which two movable bodies halve to 0.2 each.
    // With a 0 as the fourth value a body does not move, so its partner is given the whole 0.4,
    // cut to 0.25. A wall that blocks one body does not hand its share to the other, which still
    // moves 0.2.
    const Case cases[] = {
        {"two bodies 0.6 apart each move 0.2",
         {{1, {10, 0, 10}, 0.5f, 1}, {2, {10.6f, 0, 10}, 0.5f, 1}},
         {},
         {glm::vec2(9.8f, 10), glm::vec2(10.8f, 10)}},
        {"a puppet stays, the other takes the whole overlap up to the limit",
         {{1, {10, 0, 10}, 0.5f, 0}, {2, {10.6f, 0, 10}, 0.5f, 1}},
         {},
         {stays, glm::vec2(10.85f, 10)}},
        {"two puppets stay", {{1, {10, 0, 10}, 0.5f, 0}, {2, {10.6f, 0, 10}, 0.5f, 0}}, {}, {stays, stays}},
        {"pressed against a wall", {{1, {10, 0, 10}, 0.5f, 1}, {2, {10.6f, 0, 10}, 0.5f, 1}},
         {fixtures::wall_x(9.75f, 0, 20, -1, 4)},
         {stays, glm::vec2(10.8f, 10)}},
        {"bridge over a body", {{1, {10, 2, 10}, 0.5f, 1}, {2, {10.6f, 0, 10}, 0.5f, 1}}, {}, {stays, stays}},
        {"a push is at most 0.25",
         {{1, {10, 0, 10}, 0.8f, 1}, {2, {10.4f, 0, 10}, 0.8f, 0}},
         {},
         {glm::vec2(9.75f, 10), stays}},
        {"apart bodies stay", {{1, {10, 0, 10}, 0.5f, 1}, {2, {11.2f, 0, 10}, 0.5f, 1}}, {}, {stays, stays}},
        {"bodies far out, in the last cells, stay beside a pair that separates",
         {{1, {INFINITY, 0, -INFINITY}, 0.5f, 1},
          {2, {3e38f, 0, -3e38f}, 0.5f, 1},
          {3, {10, 0, 10}, 0.5f, 1},
          {4, {10.6f, 0, 10}, 0.5f, 1}},
         {},
         {stays, stays, glm::vec2(9.8f, 10), glm::vec2(10.8f, 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collision::StoreHandle store;
        uint64_t id = 100;
        for (const auto& w : c.walls) collision::register_triangles(store, id++, w);
        const auto moved = separate(c.members, store.get());
        ASSERT_EQ(moved.size(), c.expected.size());
        for (std::size_t k = 0; k < moved.size(); ++k) {
            // Presence is compared first, so the dereferences below touch only filled optionals on
            // both sides.
            ASSERT_EQ(moved[k].has_value(), c.expected[k].has_value()) << k;
            if (moved[k]) {
                EXPECT_NEAR(moved[k]->x, c.expected[k]->x, 1e-5f) << k;
                EXPECT_NEAR(moved[k]->y, c.expected[k]->y, 1e-5f) << k;
            }
        }
    }
}

TEST(Crowd, SameSpotSplitsByIds) {
    const collision::StoreHandle store;
    const std::vector<CrowdMember> members{{7, {10, 0, 10}, 0.5f, 1}, {9, {10, 0, 10}, 0.5f, 1}};
    const auto first = separate(members, store.get());
    const auto again = separate(members, store.get());
    ASSERT_TRUE(first[0] && first[1]);
    EXPECT_EQ(*first[0], *again[0]);
    // Coinciding centres give no direction, so the ids supply an angle. The product 18581050327
    // needs 64 bits, and floats of that size lie 2048 apart, so the expected angle must go through
    // the same float cast to match.
    const float a = static_cast<float>((7ull * 2654435761ull) ^ 9ull);
    EXPECT_NEAR(first[0]->x - 10.0f, std::cos(a) * 0.25f, 1e-5f);  // overlap 1 halved, limited to 0.25
    EXPECT_NEAR(first[0]->y - 10.0f, std::sin(a) * 0.25f, 1e-5f);
    EXPECT_NEAR(first[1]->x - 10.0f, -std::cos(a) * 0.25f, 1e-5f);
}

TEST(Crowd, SystemWritesOnlyGroundPlane) {
    engine::App app;
    app.add_systems(engine::POST_UPDATE, engine::sys<&separate_crowd>());
    const auto a = app.world().spawn(Body{0.5f, 1}, engine::Transform::from_translation({10, 0.3f, 10}));
    // The Puppet component keeps this body in place although its Body value is 5, so the other one
    // has to clear the whole 0.4.
    const auto b = app.world().spawn(Body{0.5f, 5}, engine::Transform::from_translation({10.6f, 0, 10}), units::Puppet{});
    const auto far = app.world().spawn(Body{0.5f, 1}, engine::Transform::from_translation({30, 0, 30}));
    app.update();
    // The first frame moves 0.25 of the 0.4, the second the remaining 0.15.
    EXPECT_NEAR(app.world().get<engine::Transform>(a)->translation.x, 9.75f, 1e-5f);
    app.update();  // the rest of the 0.4 overlap in the next frame
    EXPECT_NEAR(app.world().get<engine::Transform>(a)->translation.x, 9.6f, 1e-5f);
    EXPECT_EQ(app.world().get<engine::Transform>(a)->translation.y, 0.3f);
    EXPECT_EQ(app.world().get<engine::Transform>(b)->translation, glm::vec3(10.6f, 0, 10));
    EXPECT_EQ(app.world().get<engine::Transform>(far)->translation, glm::vec3(30, 0, 30));
}
