// Distance culling: the distance rule, the signed largest scale, which models get a distance, and
// the visibility written from the orbit camera's position.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/plugins.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/culling.hpp"

namespace quorvex_render::culling {
namespace {

TEST(CullDistance, BasePlusScaledRadiusCappedByTheLimit) {
    struct Case {
        float limit, scale, radius, want;
    };
    const Case cases[] = {
        {600.0f, 1.0f, 1.0f, 100.0f}, {600.0f, 1.0f, 20.0f, 600.0f}, {NAN, 1.0f, 20.0f, 860.0f},
        {600.0f, 2.5f, 1.0f, 160.0f}, {600.0f, 1.0f, 0.0f, 60.0f},   {50.0f, 1.0f, 1.0f, 50.0f},
    };
    for (const Case& c : cases) {
        DrawDistance draw;
        draw.limit = c.limit;
        EXPECT_FLOAT_EQ(cull_distance(draw, c.scale, c.radius), c.want) << c.limit << " " << c.radius;
    }
}

TEST(CullDistance, LargestScaleSignsTheFirstAxis) {
    auto scaled = [](glm::vec3 s) { return engine::Transform{}.with_scale(s).to_matrix(); };
    const std::pair<glm::mat4, float> cases[] = {
        {glm::mat4(1.0f), 1.0f},
        {scaled({2, 3, 1}), 3.0f},
        {scaled({-4, 1, 1}), 1.0f},  // mirrored: the first axis counts as -4
        {scaled({1, -4, 1}), 4.0f},  // mirrored through y: x -1, y 4
        {engine::Transform{}.with_rotation(glm::angleAxis(1.0f, glm::vec3(0, 1, 0))).with_scale(glm::vec3(2)).to_matrix(),
         2.0f},
    };
    for (const auto& [m, want] : cases) EXPECT_NEAR(largest_scale(m), want, 1e-5f);
}

struct CullApp {
    engine::App app;
    CullApp() {
        app.add_plugins(engine::TransformPlugin{});
        app.init_resource<DrawDistance>();
        app.add_systems(engine::POST_UPDATE,
                        engine::group(engine::sys<&assign_cull_distances>(), engine::sys<&cull_models>())
                            .after(engine::TRANSFORM_PROPAGATE));
    }
    engine::World& world() { return app.world(); }
    engine::Entity model(float radius, engine::Entity parent, engine::Transform at = {}) {
        auto loaded = std::make_shared<model::LoadedModel>();
        loaded->m2.bounding_radius = radius;
        const engine::Entity e = world().spawn(spawn::M2Model{loaded}, at, engine::Visibility::Inherited);
        world().set_parent(e, parent);
        return e;
    }
    engine::Entity child_of(engine::Entity parent) {
        const engine::Entity e = world().spawn(engine::Transform{});
        world().set_parent(e, parent);
        return e;
    }
};

TEST(AssignCullDistances, OnlyModelsBelowATileOrMapObject) {
    CullApp a;
    const engine::Entity tile = a.world().spawn(terrain::TerrainSpawned{}, engine::Transform{});
    const engine::Entity building = a.world().spawn(wmo::WmoSpawned{}, engine::Transform{});
    const engine::Entity free = a.world().spawn(engine::Transform{});
    const engine::Entity under_tile = a.model(1.0f, a.child_of(tile));
    const engine::Entity deep = a.model(20.0f, a.child_of(a.child_of(building)));
    const engine::Entity big = a.model(1.0f, a.child_of(tile), engine::Transform{}.with_scale(glm::vec3(2.5f)));
    const engine::Entity direct = a.model(1.0f, building);  // the map object is its parent only
    const engine::Entity game = a.model(1.0f, a.child_of(free));
    a.app.update();
    auto distance = [&](engine::Entity e) -> std::optional<float> {
        const auto* c = a.world().get<Cullable>(e);
        return c ? std::optional<float>(c->distance) : std::nullopt;
    };
    EXPECT_EQ(distance(under_tile), 100.0f);
    EXPECT_EQ(distance(deep), 600.0f);
    EXPECT_EQ(distance(big), 160.0f);
    EXPECT_FALSE(distance(direct));
    EXPECT_FALSE(distance(game));
    // Inserted once: a later change of the settings leaves it.
    a.world().resource_mut<DrawDistance>()->base = 0.0f;
    a.app.update();
    EXPECT_EQ(distance(under_tile), 100.0f);
}

TEST(CullModels, HiddenBeyondTheDistanceFromTheOrbitCamera) {
    CullApp a;
    auto culled = [&](float x, engine::Visibility start) {
        return a.world().spawn(Cullable{100.0f}, engine::Transform::from_xyz(x, 0, 0), start);
    };
    const engine::Entity near = culled(50.0f, engine::Visibility::Visible);
    const engine::Entity at = culled(100.0f, engine::Visibility::Hidden);
    const engine::Entity beyond = culled(100.5f, engine::Visibility::Inherited);
    const engine::Entity far = culled(600.0f, engine::Visibility::Inherited);
    a.app.update();
    // No orbit camera (a plain camera does not count): nothing written.
    a.world().spawn(engine::render::Camera{}, engine::Transform{});
    a.app.update();
    EXPECT_EQ(*a.world().get<engine::Visibility>(near), engine::Visibility::Visible);
    EXPECT_EQ(*a.world().get<engine::Visibility>(at), engine::Visibility::Hidden);
    EXPECT_EQ(*a.world().get<engine::Visibility>(beyond), engine::Visibility::Inherited);

    const engine::Entity viewer =
        a.world().spawn(engine::render::Camera{}, camera::OrbitCamera{}, engine::Transform{});
    a.app.update();
    const std::pair<engine::Entity, engine::Visibility> want[] = {{near, engine::Visibility::Inherited},
                                                                  {at, engine::Visibility::Inherited},
                                                                  {beyond, engine::Visibility::Hidden},
                                                                  {far, engine::Visibility::Hidden}};
    for (const auto& [e, v] : want) EXPECT_EQ(*a.world().get<engine::Visibility>(e), v);
    // The viewer moves next to the far one.
    *a.world().get_mut<engine::Transform>(viewer) = engine::Transform::from_xyz(550, 0, 0);
    a.app.update();
    EXPECT_EQ(*a.world().get<engine::Visibility>(far), engine::Visibility::Inherited);
    EXPECT_EQ(*a.world().get<engine::Visibility>(near), engine::Visibility::Hidden);
}

}  // namespace
}  // namespace quorvex_render::culling
