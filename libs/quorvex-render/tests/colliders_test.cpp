// The collider and building-water systems in an app without a renderer: registration and its
// exclusions, removal through the marker, moving colliders carrying units and forgotten when
// they go, the water of spawned map objects and the plugin places of these systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app_helpers.hpp"
#include "engine/plugins.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/building_water.hpp"
#include "quorvex_render/colliders.hpp"
#include "quorvex_render/culling.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/static_batches.hpp"

namespace quorvex_render::collision {
namespace {

// Runs the collider and water systems through whole app updates and reads the outcome from the
// collision store and the water levels. Within one update removals are forgotten first, then the
// global transforms are propagated, and after that colliders are entered or moved, so a moving
// collider's new Transform shows in its triangles after the same update. A collider is entered
// once and gets ColliderRegistered; taking that marker off makes it leave and enter again. A
// moving collider also needs an update after its entry in which its place is remembered, and it
// carries units only from the next move on.
struct ColliderApp {
    engine::App app;
    ColliderApp() {
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        app.add_plugins(QuorvexRenderPlugin{});
        app.insert_resource(engine::Time{});
    }
    engine::World& world() { return app.world(); }
    // Ask for it again after an update: the store is copy-on-write, so a change may leave an older
    // reference at a store that is no longer the current one.
    const CollisionStore& store() { return world().resource<WorldCollision>()->store.get(); }
    // The entity's registered world triangles, or null.
    const std::vector<CollisionTriangle>* triangles(engine::Entity e) {
        auto it = store().triangles.find(e.to_bits());
        return it == store().triangles.end() ? nullptr : it->second.get();
    }
    // Changes the local transform only. The store sees the new place when an update has propagated
    // it, and for a plain collider not even then.
    void place(engine::Entity e, engine::Transform t) { *world().get_mut<engine::Transform>(e) = t; }
};

// A 10 x 10 floor at y = 0 around the origin, two triangles.
TriangleList floor_square() {
    // Both triangles wind so that their normals point up. The first corner, (-5, 0, -5), is the
    // one the tests read back to see where the floor lies.
    return std::make_shared<const std::vector<CollisionTriangle>>(std::vector<CollisionTriangle>{
        {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}}, {{-5, 0, -5}, {5, 0, 5}, {5, 0, -5}}});
}

engine::Entity spawn_unit(ColliderApp& a, glm::vec3 at, bool airborne = false) {
    units::Unit unit;
    unit.airborne = airborne;
    return a.world().spawn(std::move(unit), engine::Transform::from_translation(at));
}

TEST(Colliders, RegisteredOnceAtTheirPlace) {
    ColliderApp a;
    const engine::Entity e =
        a.world().spawn(Collider{floor_square()}, engine::Transform::from_xyz(100, 2, 0));
    a.app.update();
    ASSERT_TRUE(a.world().get<ColliderRegistered>(e));
    const auto* tris = a.triangles(e);
    ASSERT_NE(tris, nullptr);
    ASSERT_EQ(tris->size(), 2u);
    EXPECT_EQ((*tris)[0].a, glm::vec3(95, 2, -5));
    EXPECT_EQ(a.store().triangle_total, 2u);
    // A plain collider stays where it was registered.
    a.place(e, engine::Transform::from_xyz(0, 0, 0));
    a.app.update();
    // Following a move takes MovingCollider or a new registration.
    EXPECT_EQ((*a.triangles(e))[0].a, glm::vec3(95, 2, -5));
}

TEST(Colliders, TwoTrianglesInOneCellGiveTwoEntries) {
    ColliderApp a;
    // Both triangles lie within 0 to 4 in x and z, which is one store cell, so the cell has to
    // list each of them and not the entity once.
    auto small = std::make_shared<const std::vector<CollisionTriangle>>(std::vector<CollisionTriangle>{
        {{0.5f, 0, 0.5f}, {1, 0, 1}, {1.5f, 0, 0.5f}}, {{2, 0, 2}, {3, 0, 3}, {3, 0, 2}}});
    const engine::Entity e = a.world().spawn(Collider{small}, engine::Transform{});
    a.app.update();
    const auto& refs = a.store().cells.at(CellKey{0, 0});
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], (TriangleRef{e.to_bits(), 0}));
    EXPECT_EQ(refs[1], (TriangleRef{e.to_bits(), 1}));
}

TEST(Colliders, UnitsTheirChildrenAndNoCollisionStayOut) {
    ColliderApp a;
    const engine::Entity unit = spawn_unit(a, {0, 0, 0});
    a.world().insert(unit, Collider{floor_square()});
    // The exclusion also looks at the parents, so this child and under_marked stay out with no
    // marker of their own.
    const engine::Entity child = a.world().spawn(Collider{floor_square()}, engine::Transform{});
    a.world().set_parent(child, unit);
    const engine::Entity marked = a.world().spawn(Collider{floor_square()}, engine::Transform{}, NoCollision{});
    const engine::Entity under_marked = a.world().spawn(Collider{floor_square()}, engine::Transform{});
    a.world().set_parent(under_marked, marked);
    for (int i = 0; i < 3; ++i) a.app.update();
    for (engine::Entity e : {unit, child, marked, under_marked}) {
        EXPECT_FALSE(a.world().get<ColliderRegistered>(e));
        EXPECT_EQ(a.triangles(e), nullptr);
    }
    // Looked at every frame: without the marker it enters the next run.
    a.world().remove<NoCollision>(marked);
    a.app.update();
    EXPECT_TRUE(a.world().get<ColliderRegistered>(marked));
    EXPECT_NE(a.triangles(marked), nullptr);
    // Its exclusion came from the parent alone, so it enters in the same update.
    EXPECT_NE(a.triangles(under_marked), nullptr);
}

TEST(Colliders, LeaveAndReturnThroughTheMarker) {
    ColliderApp a;
    const engine::Entity e = a.world().spawn(Collider{floor_square()}, engine::Transform{});
    a.app.update();
    ASSERT_NE(a.triangles(e), nullptr);
    a.world().remove<ColliderRegistered>(e);
    // Moved in the same frame as the marker goes: the new entry must use this place, and the two
    // old triangles must be gone first, or the total below would be 4.
    a.place(e, engine::Transform::from_xyz(0, 7, 0));
    a.app.update();  // forgotten in the update, entered again after propagation at the new place
    ASSERT_NE(a.triangles(e), nullptr);
    EXPECT_EQ((*a.triangles(e))[0].a.y, 7.0f);
    EXPECT_EQ(a.store().triangle_total, 2u);
    // A despawn takes the marker along and so leaves the store the same way.
    a.world().despawn(e);
    a.app.update();
    EXPECT_EQ(a.triangles(e), nullptr);
    EXPECT_EQ(a.store().triangle_total, 0u);
    EXPECT_TRUE(a.store().cells.empty() ||
                std::all_of(a.store().cells.begin(), a.store().cells.end(), [](const auto& c) { return c.second.empty(); }));
}

TEST(MovingColliders, CarryUnitsNearTheOldSurface) {
    struct Case {
        const char* name;
        float height;
        bool airborne;
        bool carried;
    };
    // 0.3 is in reach above and below the surface, 0.4 above is not. The last case is right on the
    // surface, so only airborne keeps it back.
    const Case cases[] = {
        {"0.3 above", 0.3f, false, true},
        {"0.3 below", -0.3f, false, true},
        {"0.4 above", 0.4f, false, false},
        {"mid-jump", 0.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColliderApp a;
        // Registered as a plain collider at y = 0, then made moving after a move to y = 1.
        const engine::Entity platform = a.world().spawn(Collider{floor_square()}, engine::Transform{});
        const engine::Entity unit = spawn_unit(a, {1, c.height, 2}, c.airborne);
        a.app.update();
        a.place(platform, engine::Transform::from_xyz(0, 1, 0));
        a.world().insert(platform, MovingCollider{});
        a.app.update();  // first sight: only remembered
        EXPECT_EQ(a.world().get<engine::Transform>(unit)->translation, glm::vec3(1, c.height, 2));
        EXPECT_EQ((*a.triangles(platform))[0].a.y, 0.0f);  // still where it was registered
        // Turned a quarter about y and lifted to 2: D takes (1, h, 2) to (2, 1 + h, -1). The unit
        // is measured against the triangles as registered (y = 0).
        a.place(platform, engine::Transform::from_xyz(0, 2, 0).with_rotation(
                              glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))));
        // The motion is taken from the remembered place at y = 1, so the unit rises by 1 and not
        // by the 2 that the triangles move. In the quarter turn the new x is the old z and the new
        // z is minus the old x: (1, 2) becomes (2, -1).
        a.app.update();
        const engine::Transform& t = *a.world().get<engine::Transform>(unit);
        if (c.carried) {
            EXPECT_NEAR(t.translation.x, 2.0f, 1e-4f);
            EXPECT_NEAR(t.translation.y, 1.0f + c.height, 1e-4f);
            EXPECT_NEAR(t.translation.z, -1.0f, 1e-4f);
        } else {
            EXPECT_EQ(t.translation, glm::vec3(1, c.height, 2));
        }
        EXPECT_EQ(t.rotation, glm::quat(1, 0, 0, 0));  // rotation kept
        EXPECT_NEAR((*a.triangles(platform))[0].a.y, 2.0f, 1e-5f);  // re-entered at the new place
    }
}

TEST(MovingColliders, NoCarryMovesOnlyTheTriangles) {
    // NoCarry counts on the platform itself and on a parent of it.
    for (bool on_parent : {false, true}) {
        SCOPED_TRACE(on_parent);
        ColliderApp a;
        const engine::Entity platform =
            a.world().spawn(Collider{floor_square()}, engine::Transform{}, MovingCollider{});
        if (on_parent) {
            const engine::Entity holder = a.world().spawn(engine::Transform{}, NoCarry{});
            a.world().set_parent(platform, holder);
        } else {
            a.world().insert(platform, NoCarry{});
        }
        // 0.1 above the floor is within reach, so without NoCarry this unit would be taken along
        // by 3.
        const engine::Entity unit = spawn_unit(a, {1, 0.1f, 2});
        a.app.update();
        // The second update is the one that remembers the place; without it the move would be a
        // first sight and carry nobody in any case.
        a.app.update();
        a.place(platform, engine::Transform::from_xyz(3, 0, 0));
        a.app.update();
        EXPECT_EQ(a.world().get<engine::Transform>(unit)->translation, glm::vec3(1, 0.1f, 2));
        EXPECT_EQ((*a.triangles(platform))[0].a, glm::vec3(-2, 0, -5));
    }
}

// A moving collider that went and came back at another place is seen anew: the place it had
// before it went does not carry the units standing on it where it came back.
TEST(MovingColliders, ForgottenWhenTheyGo) {
    ColliderApp a;
    const engine::Entity platform = a.world().spawn(Collider{floor_square()}, engine::Transform{}, MovingCollider{});
    a.app.update();
    a.app.update();  // seen at y = 0
    // Leaving also drops the remembered place at y = 0. If it stayed, the way from 0 to 5 would
    // lift the unit spawned below from 5.1 to 10.1.
    a.world().remove<ColliderRegistered>(platform);
    a.place(platform, engine::Transform::from_xyz(0, 5, 0));
    const engine::Entity unit = spawn_unit(a, {1, 5.1f, 2});
    for (int i = 0; i < 3; ++i) a.app.update();
    ASSERT_NE(a.triangles(platform), nullptr);
    EXPECT_NEAR((*a.triangles(platform))[0].a.y, 5.0f, 1e-5f);
    EXPECT_EQ(a.world().get<engine::Transform>(unit)->translation, glm::vec3(1, 5.1f, 2));
    // Once back, it carries again.
    a.place(platform, engine::Transform::from_xyz(0, 6, 0));
    a.app.update();
    EXPECT_NEAR(a.world().get<engine::Transform>(unit)->translation.y, 6.1f, 1e-4f);
}

TEST(MovingColliders, ZeroScaleCarriesNobody) {
    // A zero matrix has no inverse, so there is no way back from the old place to model space. A
    // matrix with a NaN in it is refused as well.
    EXPECT_FALSE(carry_map(glm::mat4(0.0f), glm::mat4(1.0f)).has_value());
    glm::mat4 nan(1.0f);
    nan[0][0] = NAN;
    EXPECT_FALSE(carry_map(nan, glm::mat4(1.0f)).has_value());
    const glm::mat4 before = engine::Transform::from_xyz(1, 2, 3).with_scale(glm::vec3(2)).to_matrix();
    const glm::mat4 after = engine::Transform::from_xyz(-1, 0, 0).to_matrix();
    // The map goes from the old world place to model space and on to the new place, which is after
    // times the inverse of before.
    const auto d = carry_map(before, after);
    ASSERT_TRUE(d);
    // (3, 2, 3) sat at model point (1, 0, 0), which is now at (0, 0, 0).
    const glm::vec3 p = glm::vec3(*d * glm::vec4(3, 2, 3, 1));
    EXPECT_NEAR(glm::length(p), 0.0f, 1e-5f);

    // In the app: a platform scaled to nothing and back leaves its unit alone and finite.
    ColliderApp a;
    const engine::Entity platform = a.world().spawn(Collider{floor_square()}, engine::Transform{}, MovingCollider{});
    a.app.update();
    a.place(platform, engine::Transform{}.with_scale(glm::vec3(0.0f)));
    a.app.update();  // first sight at scale 0
    // The stored floor is still the full-size one from y = 0, so the unit is in reach. It stays
    // because no map can be made from the remembered scale 0.
    const engine::Entity unit = spawn_unit(a, {1, 0, 2});
    a.place(platform, engine::Transform::from_xyz(0, 5, 0));
    a.app.update();
    EXPECT_EQ(a.world().get<engine::Transform>(unit)->translation, glm::vec3(1, 0, 2));
    // The triangles are moved all the same, from the model and the present transform.
    EXPECT_NEAR((*a.triangles(platform))[0].a.y, 5.0f, 1e-5f);
}

TEST(BuildingWater, RegisteredOnceAfterItsTransformAndRemovedWithItsMarkers) {
    ColliderApp a;
    wmo::LoadedWmo w;
    quorvex_formats::wmo::WmoGroup g;
    quorvex_formats::wmo::WmoLiquid l;
    l.x_verts = l.y_verts = 2;
    l.x_tiles = l.y_tiles = 1;
    l.base = {0, 0, 3};
    l.heights = {3, 3, 3, 3};
    l.tiles = {0};
    g.liquid = l;
    // The second group is absent, and registration has to pass over it.
    w.groups = {g, std::nullopt};
    auto record = std::make_shared<const wmo::LoadedWmo>(std::move(w));
    // No transform yet: it waits.
    const engine::Entity building = a.world().spawn(wmo::WmoSpawned{engine::Entity{}, record});
    a.app.update();
    EXPECT_FALSE(a.world().get<water::WaterRegistered>(building));
    a.world().insert(building, engine::Transform::from_xyz(0, 10, 0));
    a.app.update();
    EXPECT_TRUE(a.world().get<water::WaterRegistered>(building));
    const auto& levels = *a.world().resource<water::WaterLevels>();
    // Liquid height 3 plus the building's y of 10.
    ASSERT_EQ(levels.level_at(-2, -2), std::optional<float>(13.0f));
    const std::size_t cells = levels.table->by_entity.at(building.to_bits()).size();
    a.app.update();  // once only
    EXPECT_EQ(a.world().resource<water::WaterLevels>()->table->by_entity.at(building.to_bits()).size(), cells);
    // Only the spawn record goes while the entity lives on, and that is enough to take its water
    // away.
    a.world().remove<wmo::WmoSpawned>(building);
    a.app.update();
    EXPECT_FALSE(a.world().resource<water::WaterLevels>()->level_at(-2, -2).has_value());

    // A tile's water goes with its TerrainSpawned.
    const engine::Entity tile = a.world().spawn(terrain::TerrainSpawned{});
    // Entered by hand under the tile's own id, as no terrain is loaded; the removal finds it
    // through that id.
    a.world().resource_mut<water::WaterLevels>()->add_rect(tile.to_bits(), 0, 0, 4, 4, 1.0f);
    ASSERT_TRUE(a.world().resource<water::WaterLevels>()->level_at(1, 1).has_value());
    a.world().despawn(tile);
    a.app.update();
    EXPECT_FALSE(a.world().resource<water::WaterLevels>()->level_at(1, 1).has_value());
}

using app_helpers::order_of;
using app_helpers::position;

TEST(MapObjectSystems, PlacesInTheFrame) {
    engine::App app;
    app.add_plugins(QuorvexRenderPlugin{});
    // TransformPlugin is not added here, so an empty system in the propagation set marks that
    // point for the comparisons on POST_UPDATE.
    app.add_systems(engine::POST_UPDATE, engine::sys("test::propagate", [] {}).in_set(engine::TRANSFORM_PROPAGATE));
    EXPECT_TRUE(app.world().resource<culling::DrawDistance>());
    const auto update = order_of(app, engine::UPDATE);
    const std::string tiles_gone = "quorvex_render::terrain::forget_removed_tiles";
    // The chain wanted here is tiles gone, colliders forgotten, terrain tiles, map object
    // requests, model updates. Water only has to come after the first.
    EXPECT_LT(position(update, tiles_gone), position(update, "quorvex_render::water::remove_water"));
    EXPECT_LT(position(update, tiles_gone), position(update, "quorvex_render::collision::forget_colliders"));
    EXPECT_LT(position(update, "quorvex_render::collision::forget_colliders"),
              position(update, "quorvex_render::terrain::terrain_tiles"));
    EXPECT_LT(position(update, "quorvex_render::terrain::terrain_tiles"),
              position(update, "quorvex_render::wmo::wmo_requests"));
    EXPECT_LT(position(update, "quorvex_render::wmo::wmo_requests"),
              position(update, "quorvex_render::loading::update_models"));
    const char* chain[] = {"quorvex_render::batching::gather_static_batches", "quorvex_render::batching::drop_removed_members",
                           "quorvex_render::batching::update_static_batches", "quorvex_render::batching::cull_static_groups"};
    // Comparing neighbours is enough for the whole chain; i + 1 keeps the last step inside the
    // array.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) EXPECT_LT(position(update, chain[i]), position(update, chain[i + 1]));
    EXPECT_TRUE(app.world().resource<batching::StaticBatches>());
    position(update, "quorvex_render::sight::forget_removed_walls");
    position(update, "quorvex_render::sight::forget_removed_crowns");
    const auto post = order_of(app, engine::POST_UPDATE);
    // Ahead of propagation these would see the global transforms of the frame before, and a
    // collider moved in this frame would be entered at its old place.
    for (const char* name : {"quorvex_render::collision::register_colliders", "quorvex_render::collision::move_colliders",
                             "quorvex_render::water::register_building_water",
                             "quorvex_render::culling::assign_cull_distances", "quorvex_render::culling::cull_models",
                             "quorvex_render::sight::register_view_walls", "quorvex_render::sight::register_crowns"})
        EXPECT_LT(position(post, "test::propagate"), position(post, name)) << name;
}

}  // namespace
}  // namespace quorvex_render::collision
