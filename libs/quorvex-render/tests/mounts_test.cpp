// Mounts: the mount model under its rider, the seat height, and the removal.
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "quorvex_render/mounts.hpp"
#include "spell_fixture.hpp"

namespace quorvex_render::units {
namespace {

namespace m2 = quorvex_formats::m2;

struct MountApp {
    engine::App app;
    engine::World& w = app.world();
    engine::Entity rider_model, rider;

    // A rider standing at height 1 whose own model sits 0.25 up.
    MountApp() {
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&update_mounts>(), engine::sys<&seat_riders>()).chain());
        rider_model = w.spawn(engine::Transform::from_xyz(0, 0.25f, 0));
        rider = w.spawn(Unit{}, loading::ModelSpawned{rider_model}, engine::Transform::from_xyz(0, 1, 0),
                        engine::GlobalTransform{glm::translate(glm::mat4(1.0f), {0, 1, 0})},
                        Mount{loading::ModelRequest::creature(42), std::nullopt});
    }
    engine::Entity mount_entity() { return *w.get<Mount>(rider)->spawned; }
    float rider_height() { return w.get<engine::Transform>(rider_model)->translation.y; }
    // The mount model's model has spawned, its root standing at height 1.
    void mount_spawned(const spell_test::HandModel& h) {
        const engine::Entity m = spell_test::spawned_figure(w, h, {glm::mat4x3(1.0f)},
                                                            glm::translate(glm::mat4(1.0f), {0, 1, 0}));
        w.insert(mount_entity(), *w.get<loading::ModelSpawned>(m));
    }
};

TEST(Mounts, MountModelUnderTheRider) {
    MountApp m;
    m.app.update();
    ASSERT_TRUE(m.w.get<Mount>(m.rider)->spawned);
    const engine::Entity mount = m.mount_entity();
    EXPECT_EQ(m.w.get<engine::ChildOf>(mount)->parent, m.rider);
    EXPECT_EQ(std::get<loading::ModelRequest::Creature>(m.w.get<loading::ModelRequest>(mount)->value).display_id, 42u);
    EXPECT_EQ(*m.w.get<engine::Transform>(mount), engine::Transform{});
    EXPECT_EQ(*m.w.get<engine::Visibility>(mount), engine::Visibility::Inherited);
    EXPECT_TRUE(m.w.has<collision::NoCollision>(mount));
    EXPECT_EQ(m.w.get<MountModel>(mount)->rider, m.rider);
    // Not loaded yet: the rider keeps its own height.
    m.app.update();
    EXPECT_FLOAT_EQ(m.rider_height(), 0.25f);
    EXPECT_EQ(m.mount_entity(), mount);  // spawned once
}

TEST(Mounts, SeatHeight) {
    struct Case {
        const char* what;
        spell_test::HandModel model;
        float seat;
    };
    const std::vector<Case> cases = {
        // Point 0 at 2.5 client z on a root at height 1: 3.5 in the world, 2.5 over the rider.
        {"attachment point 0", {{{0, 0, 0}}, {m2::Attachment{0, 0, {0, 0, 2.5f}}}, {}, 4.0f}, 2.5f},
        {"no point 0: 0.9 x the bounding radius", {{{0, 0, 0}}, {m2::Attachment{1, 0, {0, 0, 2.5f}}}, {}, 2.0f}, 1.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MountApp m;
        m.app.update();
        m.mount_spawned(c.model);
        m.app.update();
        EXPECT_NEAR(m.rider_height(), c.seat, 1e-5f);
    }
}

TEST(Mounts, RemovalDespawnsTheMountAndLowersTheRider) {
    MountApp m;
    m.app.update();
    m.mount_spawned({{{0, 0, 0}}, {}, {}, 2.0f});
    m.app.update();
    const engine::Entity mount = m.mount_entity();
    ASSERT_NEAR(m.rider_height(), 1.8f, 1e-5f);
    m.w.remove<Mount>(m.rider);
    m.app.update();
    EXPECT_FALSE(m.w.contains(mount));
    EXPECT_EQ(m.rider_height(), 0.0f);
    EXPECT_TRUE(m.w.contains(m.rider));
}

}  // namespace
}  // namespace quorvex_render::units
