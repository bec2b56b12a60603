// Distance culling: the distance rule, the signed largest scale, which models get a distance, the
// visibility written from the orbit camera's position, and the timed refresh of world meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/culling.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/spawn/shared_model.hpp"
#include "quorvex_render/tile.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::culling {
namespace {

// The rows follow 60 + 40 * scale * radius: radius 1 at scale 2.5 gives 160, and radius 20 gives
// 860, cut to the limit of 600. A NaN limit leaves the 860 uncut, and a limit below the base, such
// as 50, still wins.
TEST(CullDistance, BasePlusScaledRadiusCappedByTheLimit) {
    struct Case {
        float limit, scale, radius, want;
    };
    const Case cases[] = {
        {600.0f, 1.0f, 1.0f, 100.0f}, {600.0f, 1.0f, 20.0f, 600.0f}, {NAN, 1.0f, 20.0f, 860.0f},
        {600.0f, 2.5f, 1.0f, 160.0f}, {600.0f, 1.0f, 0.0f, 60.0f},   {50.0f, 1.0f, 1.0f, 50.0f},
    };
    for (const Case& c : cases) {
        // Everything but the limit keeps its default, so the expected numbers depend on the
        // default base and radius factor.
        DrawDistance draw;
        draw.limit = c.limit;
        EXPECT_FLOAT_EQ(cull_distance(draw, c.scale, c.radius), c.want) << c.limit << " " << c.radius;
    }
}

// A mirrored matrix does not tell which axis was flipped, so the sign goes to x whatever the
// source was. Scale (-4, 1, 1) therefore yields 1, the largest of -4, 1 and 1, and not 4.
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
    // The rotated row needs a tolerance, since its axis lengths are computed from rounded sines
    // and cosines.
    for (const auto& [m, want] : cases) EXPECT_NEAR(largest_scale(m), want, 1e-5f);
}

// A small app with just the transform propagation and the two model culling systems, enough to
// build hierarchies and run them frame by frame.
struct CullApp {
    engine::App app;
    CullApp() {
        app.add_plugins(engine::TransformPlugin{});
        app.init_resource<DrawDistance>();
        // Both systems run after propagation, so a transform changed before update() already
        // counts in the same frame.
        app.add_systems(engine::POST_UPDATE,
                        engine::group(engine::sys<&assign_cull_distances>(), engine::sys<&cull_models>())
                            .after(engine::TRANSFORM_PROPAGATE));
    }
    engine::World& world() { return app.world(); }
    // Spawns a model that carries nothing but a bounding radius, the one model value the distance
    // needs. The transform defaults to identity, which leaves the scale at 1.
    engine::Entity model(float radius, engine::Entity parent, engine::Transform at = {}) {
        auto loaded = std::make_shared<model::LoadedModel>();
        loaded->m2.bounding_radius = radius;
        const engine::Entity e = world().spawn(spawn::M2Model{loaded}, at, engine::Visibility::Inherited);
        world().set_parent(e, parent);
        return e;
    }
    // Adds a plain node below the parent. Models hung under it have the tile or map object as
    // grandparent or higher, which is what earns them a distance.
    engine::Entity child_of(engine::Entity parent) {
        const engine::Entity e = world().spawn(engine::Transform{});
        world().set_parent(e, parent);
        return e;
    }
};

// A model gets a distance when a tile or map object is found above its direct parent, at whatever
// depth these cases use. Being the immediate child is not enough, and neither is a hierarchy
// without such a root.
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
    // An absent Cullable becomes nullopt, which keeps "was given no distance" apart from a
    // distance of 0.
    auto distance = [&](engine::Entity e) -> std::optional<float> {
        const auto* c = a.world().get<Cullable>(e);
        return c ? std::optional<float>(c->distance) : std::nullopt;
    };
    EXPECT_EQ(distance(under_tile), 100.0f);
    // Radius 20 gives 60 + 800 = 860, cut to the default limit of 600. The tile models stay below
    // it: 60 + 40 = 100 and, at scale 2.5, 60 + 100 = 160.
    EXPECT_EQ(distance(deep), 600.0f);
    EXPECT_EQ(distance(big), 160.0f);
    EXPECT_FALSE(distance(direct));
    EXPECT_FALSE(distance(game));
    // Inserted once: a later change of the settings leaves it.
    a.world().resource_mut<DrawDistance>()->base = 0.0f;
    a.app.update();
    // Computed anew with a base of 0, the distance would be 40.
    EXPECT_EQ(distance(under_tile), 100.0f);
}

// Each entity starts with a visibility that differs from the one expected at the end, so a system
// that wrote nothing could not pass by luck.
TEST(CullModels, HiddenBeyondTheDistanceFromTheOrbitCamera) {
    CullApp a;
    // Cullable is put on by hand, which tests the visibility step without a model or a tile above
    // it.
    auto culled = [&](float x, engine::Visibility start) {
        return a.world().spawn(Cullable{100.0f}, engine::Transform::from_xyz(x, 0, 0), start);
    };
    const engine::Entity near = culled(50.0f, engine::Visibility::Visible);
    // Exactly at the distance still counts as in reach; 100.5 is the first position here that is
    // hidden.
    const engine::Entity at = culled(100.0f, engine::Visibility::Hidden);
    const engine::Entity beyond = culled(100.5f, engine::Visibility::Inherited);
    const engine::Entity far = culled(600.0f, engine::Visibility::Inherited);
    // This update runs with no camera at all, the next one with a camera that lacks OrbitCamera.
    a.app.update();
    // No orbit camera (a plain camera does not count): nothing written.
    a.world().spawn(engine::render::Camera{}, engine::Transform{});
    a.app.update();
    EXPECT_EQ(*a.world().get<engine::Visibility>(near), engine::Visibility::Visible);
    EXPECT_EQ(*a.world().get<engine::Visibility>(at), engine::Visibility::Hidden);
    EXPECT_EQ(*a.world().get<engine::Visibility>(beyond), engine::Visibility::Inherited);

    // The orbit camera stands at the origin, so the entities' x values are their distances from
    // it.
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
    // From x 550 the far entity is 50 away and the near one 500, so both results flip. Visibility
    // is rewritten in both directions, not just switched off.
    EXPECT_EQ(*a.world().get<engine::Visibility>(far), engine::Visibility::Inherited);
    EXPECT_EQ(*a.world().get<engine::Visibility>(near), engine::Visibility::Hidden);
}

// A mesh is hidden once the distance to its world-space centre, less the radius of its box,
// exceeds the limit. At x 105 with radius 5 that is exactly 100, which is still in reach.
TEST(WorldMeshCulling, TheSphereBeyondTheDistanceIsHidden) {
    using V = engine::Visibility;
    // The radius is half the diagonal of the box: sqrt(3 * 3 + 4 * 4) = 5.
    const engine::render::Aabb centred{{-3.0f, -4.0f, 0.0f}, {3.0f, 4.0f, 0.0f}};  // radius 5
    const engine::render::Aabb off{{19.0f, -4.0f, 0.0f}, {25.0f, 4.0f, 0.0f}};     // centre x 22, radius 5
    struct Case {
        const char* name;
        engine::render::Aabb box;
        engine::Transform at;
        V want;
    };
    // In the third row scale 5 moves the centre from 22 to 110, and 110 - 5 = 105 is out of reach;
    // with a scaled radius of 25 it would be 85 and visible. In the last row 106 - 5 = 101 is
    // hidden, while a radius scaled to 50 would leave 56.
    const Case cases[] = {
        {"touching the distance", centred, engine::Transform::from_xyz(105, 0, 0), V::Inherited},
        {"just beyond", centred, engine::Transform::from_xyz(105.01f, 0, 0), V::Hidden},
        {"the centre is scaled", off, engine::Transform{}.with_scale(glm::vec3(5.0f)), V::Hidden},
        {"the radius is not", centred, engine::Transform::from_xyz(0, 0, 106).with_scale(glm::vec3(10.0f)), V::Hidden},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world_mesh_visibility({0, 0, 0}, engine::GlobalTransform{c.at.to_matrix()}, c.box, 100.0f), c.want)
            << c.name;
}

// An app with a renderer, so that meshes and materials are real assets, and with a clock that the
// tests advance by hand.
struct WorldCullApp {
    engine::App app;
    WorldCullApp() {
        app.add_plugins(engine::TransformPlugin{});
        engine::render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.init_resource<DrawDistance>();
        // Set after init_resource, since the resource has to exist before it can be changed. The
        // limit of 100 keeps the positions in the tests easy to compare.
        app.world().resource_mut<DrawDistance>()->world_limit = 100.0f;
        app.insert_resource(engine::Time{});
        app.add_systems(engine::POST_UPDATE, engine::sys<&refresh_distance_culling>().after(engine::TRANSFORM_PROPAGATE));
    }
    engine::World& world() { return app.world(); }
    engine::render::Renderer& renderer() { return engine::render::renderer(world()); }
    // The material's extension decides whether the timed refresh handles the mesh. A null
    // extension gives a plain standard material. Without own bounds the entity falls back to the
    // box of its mesh.
    engine::Entity mesh(std::shared_ptr<engine::render::MaterialExtension> ext, float x, bool own_bounds = true) {
        auto material = renderer().materials().add(engine::render::Material(engine::render::StandardMaterial{}, std::move(ext)));
        auto mesh = renderer().meshes().add(engine::render::cube_mesh(1.0f));  // radius sqrt(3)
        const engine::Entity e = world().spawn(engine::render::Mesh3d{mesh}, engine::render::MeshMaterial3d{material},
                                               engine::Transform::from_xyz(x, 0, 0), engine::Visibility::Inherited);
        if (own_bounds) world().insert(e, engine::render::EntityBounds{{{-3, -4, 0}, {3, 4, 0}}});  // radius 5
        return e;
    }
    // The delta is written before the update, because the refresh counts its interval down by the
    // delta it finds during that update.
    void frame(float seconds) {
        world().resource_mut<engine::Time>()->delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app.update();
    }
    engine::Visibility at(engine::Entity e) { return *world().get<engine::Visibility>(e); }
    // Changes the local transform only; the world position that culling measures follows in the
    // next frame's propagation.
    void move(engine::Entity e, float x) { world().get_mut<engine::Transform>(e)->translation.x = x; }
};

// The countdown restarts at 0.2 s after each attempt, including one that finds no orbit camera. A
// changed world_limit does not wait for it.
TEST(WorldMeshCulling, RefreshesEveryFifthOfASecondAndOnADrawDistanceChange) {
    using V = engine::Visibility;
    WorldCullApp a;
    // With radius 5 the terrain's near side is at 99, inside the limit of 100, and the building's
    // is at 105, outside it.
    const engine::Entity terrain = a.mesh(std::make_shared<terrain::TerrainExtension>(), 104.0f);
    const engine::Entity building = a.mesh(std::make_shared<wmo::WmoExtension>(), 110.0f);
    // The cube's radius of about 1.73 puts the near side at 100.77, just out of reach. Bounds of
    // radius 5 would give 97.5 and keep it visible, so the result shows which box was used.
    const engine::Entity water = a.mesh(std::make_shared<liquid::LiquidExtension>(), 102.5f, false);  // mesh box
    // The model batch and the plain mesh stand far beyond the limit but must stay untouched: the
    // refresh is for terrain, map object and liquid materials.
    const engine::Entity batch = a.mesh(std::make_shared<material::M2Extension>(), 500.0f);
    const engine::Entity dome = a.mesh(nullptr, 500.0f);
    a.frame(0.05f);  // no orbit camera yet: nothing written, the countdown set again
    EXPECT_EQ(a.at(building), V::Inherited);
    a.world().spawn(engine::render::Camera{}, camera::OrbitCamera{}, engine::Transform{});
    a.frame(0.1f);
    EXPECT_EQ(a.at(building), V::Inherited);  // 0.1 s after the last attempt
    // Together with the 0.1 s before, 0.25 s have passed since the last attempt, which is over the
    // interval.
    a.frame(0.15f);
    const std::pair<engine::Entity, V> first[] = {
        {terrain, V::Inherited}, {building, V::Hidden}, {water, V::Hidden}, {batch, V::Inherited}, {dome, V::Inherited}};
    for (auto [e, v] : first) EXPECT_EQ(a.at(e), v);
    a.move(terrain, 200.0f);
    // Just 0.1 s since the refresh, so the terrain keeps its old result although its near side is
    // now at 195.
    a.frame(0.1f);
    EXPECT_EQ(a.at(terrain), V::Inherited);  // not yet
    a.world().resource_mut<DrawDistance>()->world_limit = 400.0f;
    // Far too short for the timer; the changed limit alone triggers this refresh.
    a.frame(0.01f);
    EXPECT_EQ(a.at(terrain), V::Inherited);
    EXPECT_EQ(a.at(building), V::Inherited);  // back in reach: inherited, not visible
    a.world().resource_mut<DrawDistance>()->world_limit = 100.0f;
    // Lowering the limit also refreshes at once, and only now does the terrain's move to 200 show.
    a.frame(0.01f);
    EXPECT_EQ(a.at(terrain), V::Hidden);
    // Frames longer than the interval refresh every time.
    for (float x : {50.0f, 300.0f, 60.0f}) {
        // The positions alternate between in reach and out of reach, so a skipped refresh would
        // leave the wrong value behind at each step.
        a.move(water, x);
        a.frame(0.25f);
        EXPECT_EQ(a.at(water), x > 100.0f ? V::Hidden : V::Inherited) << x;
    }
    EXPECT_EQ(a.at(batch), V::Inherited);
    EXPECT_EQ(a.at(dome), V::Inherited);
}

// What a tile builds is culled and hidden like any other world mesh: the distance culling reaches
// its chunks and liquid surfaces, and hiding the tile's root hides them all.
TEST(WorldMeshCulling, TileChunksAndLiquidsFollowTheDistanceAndTheirRoot) {
    WorldCullApp a;
    // Carries a hidden root's state down to its children, which the last check depends on.
    a.app.add_plugins(engine::VisibilityPlugin{});
    a.world().spawn(engine::render::Camera{}, camera::OrbitCamera{}, engine::Transform{});
    engine::render::Renderer& r = a.renderer();

    terrain::LoadedTile tile;
    tile.map = "testmap";
    // Chunk 0 is next to the camera; chunk 1's corner lies 2000 away (client X is the engine's -z).
    tile.root.chunks = {tile_test::chunk_at(0, 0, 0), tile_test::chunk_at(-2000, 0, 0, 0.0f, 0, 1)};
    // One texture entry for each of the two chunks above, matched by position.
    tile.tex.chunks = {{tile_test::layer(0)}, {tile_test::layer(0)}};
    spawn::SharedModelAssets shared;
    engine::CommandQueue queue;
    // Commands are only recorded in the queue; the tile and its surfaces do not exist in the world
    // until queue.apply() below.
    engine::Commands cmds(a.world(), queue);
    const terrain::BuiltTile built = terrain::build_tile(cmds, r.meshes(), r.materials(), r.images(), shared, tile, false);
    // Builds one small triangle of water at the given z and attaches it to the tile's root. The
    // returned entity id can be kept although the spawn itself is still queued.
    auto surface = [&](float z) {
        engine::render::Mesh mesh;
        const std::vector<glm::vec3> corners{{0, 0, z}, {4, 0, z}, {0, 0, z + 4}};
        mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(corners));
        mesh.set_indices(std::vector<uint32_t>{0, 1, 2});
        auto water = r.materials().add(
            engine::render::Material(engine::render::StandardMaterial{}, std::make_shared<liquid::LiquidExtension>()));
        return liquid::spawn_liquid(cmds, r.meshes(), std::move(mesh), water, built.root);
    };
    const engine::Entity near_water = surface(10.0f);
    surface(2000.0f);
    // A command that fails while being applied is reported as a test failure with its name instead
    // of passing unnoticed.
    queue.apply(a.world(), [](const auto& e, std::string_view name) { ADD_FAILURE() << name << e.to_string(); });
    const auto* kids = a.world().get<engine::Children>(built.root);
    // Two chunks and two surfaces. Checking the count first keeps the index below in range.
    ASSERT_TRUE(kids && kids->list.size() == 4u);
    const engine::Entity near_chunk = kids->list[0];  // then the far chunk and the two surfaces

    // Collects what the renderer would take for a frame. A set makes the comparison independent of
    // the extraction order.
    auto drawn = [&] {
        engine::render::RenderScene scene;
        std::vector<engine::Entity> items;
        engine::render::extract_scene(a.world(), scene, items);
        return std::set<engine::Entity>(items.begin(), items.end());
    };
    // The chunk and the surface 2000 away drop out, while their near neighbours under the same
    // root stay.
    a.frame(0.25f);
    EXPECT_EQ(drawn(), (std::set<engine::Entity>{near_chunk, near_water}));
    // Chunks keep their world positions: no transform of their own.
    EXPECT_EQ(a.world().get<engine::Transform>(near_chunk), nullptr);

    // Meshes in reach are written as Inherited rather than Visible, so the root's Hidden reaches
    // them even though the refresh runs again in this frame.
    a.world().insert(built.root, engine::Visibility::Hidden);
    a.frame(0.25f);
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace quorvex_render::culling
