// Terrain tiles in an app with the renderer (lavapipe): requests to built tiles or failures, the
// tables they fill and empty, the plugin's registrations, the sparkle animation and a drawn tile
// with water over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app_helpers.hpp"
#include "engine/name.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/streaming.hpp"
#include "quorvex_render/tile.hpp"
#include "quorvex_render/wmo.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::terrain {
namespace {

using namespace tile_test;
namespace render = engine::render;

// An app that steps real tiles through the whole plugin, with the renderer running. Passing null
// data leaves OpenedInstall out, so a test can look at the app before an install exists and insert
// one later.
struct TileApp {
    engine::App app;
    explicit TileApp(std::shared_ptr<quorvex_data::GameData> data) {
        app.add_plugins(engine::TaskPoolPlugin{})
            .add_plugins(engine::TransformPlugin{})
            .add_plugins(engine::VisibilityPlugin{});
        render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.add_plugins(QuorvexRenderPlugin{});
        // Tests move this clock by hand: the sparkle test sets elapsed to exact seconds before an
        // update and expects the frame of just that time.
        app.insert_resource(engine::Time{});
        if (data) app.insert_resource(loading::OpenedInstall{std::move(data), std::nullopt});
    }
    engine::World& world() { return app.world(); }
    render::Renderer& renderer() { return render::renderer(app.world()); }
    // Updates until `done` holds (tiles load on other threads); false after 20 s.
    template <class F>
    bool run_until(F done) {
        return app_helpers::run_until(app, done);
    }
    std::vector<engine::Entity> children(engine::Entity e) { return app_helpers::children(world(), e); }
};

// Two flat chunks side by side in the first row. first_ix also decides where they stand: starting
// at 0 they cover x from 0 to 66.67, starting at 4 they cover 133.33 to 200, so two tiles built
// this way do not overlap.
std::vector<uint8_t> tile_root(uint32_t first_ix, const std::vector<sw::LiquidSpec>& liquids) {
    return sw::adt_root({flat_mcnk(first_ix, 0), flat_mcnk(first_ix + 1, 0)}, liquids);
}

// Two doodads and one map object. Their name_id values are expected back as the file ids of the
// spawned requests (7001, 7002, 8001), and the doodad set 2 as the request's only set.
std::vector<uint8_t> placements() {
    sw::DoodadSpec a;
    a.name_id = 7001;
    a.flags = 0x40;
    sw::DoodadSpec b = a;
    b.name_id = 7002;
    sw::MapObjectSpec m;
    m.name_id = 8001;
    m.flags = 0x08;
    m.doodad_set = 2;
    return sw::adt_obj({}, {a, b}, {}, {m});
}

// A level surface, since the lowest and highest heights are equal. The chunk is a flat index, row
// * 16 + column, so 17 is chunk (1, 1). Liquid type 1 must also be registered in the test's
// TileWorld, or the tile has no type to build the surface from.
sw::LiquidSpec water_over(uint32_t chunk, float level) {
    sw::LiquidSpec s;
    s.chunk = chunk;
    s.liquid_type = 1;
    s.min_height = s.max_height = level;
    return s;
}

// Three requests in one app cover the three outcomes: a tile without objects, a tile with no
// files, and a tile with objects. The steps depend on each other: the stamps read while both tiles
// stand are compared with those after the first is despawned.
TEST(TerrainTiles, RequestsBuildFailAndAreForgotten) {
    TileWorld w;
    w.liquid_type(1, "", 1, 0, 0);
    w.wdt("app", 0, {});
    w.file(5001, solid_blp(4, 4, 90, 120, 30));
    const auto tex = sw::adt_tex({5001}, {}, {}, {{sw::LayerSpec{}}, {sw::LayerSpec{}}});
    tile_files(w, "app", 0, 0, 100, tile_root(0, {water_over(0, 5.0f)}), tex, placements());
    tile_files(w, "app", 2, 0, 200, tile_root(4, {}), tex, placements());
    auto data = w.open();
    TileApp t(nullptr);
    engine::World& world = t.world();
    support::data::LogCapture log("quorvex_render::terrain");

    const engine::Entity ground = world.spawn(TerrainRequest{"app", 0, 0, false});
    t.app.update();
    t.app.update();
    EXPECT_FALSE(world.has<TerrainTask>(ground)) << "nothing starts without the install";

    // The first request was spawned before the install and is still waiting. It must be picked up
    // now without being spawned again.
    t.app.insert_resource(loading::OpenedInstall{data, std::nullopt});
    const engine::Entity missing = world.spawn(TerrainRequest{"app", 1, 0, true});
    const engine::Entity objects = world.spawn(TerrainRequest{"app", 2, 0, true});
    // Tiles load on other threads and may finish in any order, so the wait covers all three
    // results before anything is compared.
    ASSERT_TRUE(t.run_until([&] {
        return world.has<TerrainSpawned>(ground) && world.has<TerrainSpawned>(objects) &&
               world.has<loading::ModelFailed>(missing);
    }));
    // The entity keeps the bare error, which names the path twice: once as the file being loaded
    // and once inside the lookup's own message. The log line puts the tile's name in front of the
    // same text.
    const std::string path = "world/maps/app/app_1_0.adt";
    const std::string error = path + ": path not in listfile: " + path;
    EXPECT_EQ(world.get<loading::ModelFailed>(missing)->text, error);
    EXPECT_EQ(log.count_prefix("error terrain app_1_0: " + error), 1u) << log.joined();
    // The counts are the file's, also when objects are not built.
    EXPECT_EQ(log.count_prefix("info terrain app_0_0 ready: 2 doodads, 1 WMOs"), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("info terrain app_2_0 ready: 2 doodads, 1 WMOs"), 1u) << log.joined();

    // A failed tile is not tried again.
    for (int i = 0; i < 5; ++i) t.app.update();
    EXPECT_FALSE(world.has<TerrainTask>(missing));
    EXPECT_EQ(log.count_prefix("error terrain app_1_0"), 1u);

    // The built tile: root under the request, two chunks and the water surface, no placements.
    const TerrainSpawned spawned = *world.get<TerrainSpawned>(ground);
    EXPECT_EQ(world.get<engine::ChildOf>(spawned.root)->parent, ground);
    EXPECT_EQ(world.get<engine::Name>(spawned.root)->text, "terrain app_0_0");
    // The centre is the mean of the chunk centres: (16.67 + 50) / 2 = 33.33 in x, and 16.67 in z
    // for both chunks.
    EXPECT_NEAR(spawned.center.x, 33.333332f, 1e-3f);
    EXPECT_NEAR(spawned.center.z, 16.666666f, 1e-3f);
    std::size_t chunks = 0, liquids = 0;
    for (engine::Entity e : t.children(spawned.root)) {
        EXPECT_FALSE(world.has<loading::ModelRequest>(e));
        // The water is also a mesh, so it has to be recognised by NotShadowCaster first; testing
        // Mesh3d first would count it as a third chunk.
        if (world.has<render::NotShadowCaster>(e)) ++liquids;
        else if (world.has<render::Mesh3d>(e)) ++chunks;
    }
    EXPECT_EQ(chunks, 2u);
    EXPECT_EQ(liquids, 1u);
    const auto& looks = *world.resource<liquid::LiquidLooks>();
    // Looks are kept by liquid type id, so one surface of type 1 leaves exactly one material,
    // under key 1.
    EXPECT_EQ(looks.materials.size(), 1u);
    EXPECT_TRUE(looks.materials.contains(1));

    // Placements of the tile with objects: doodads then the map object.
    std::vector<uint32_t> doodads, wmos;
    const TerrainSpawned with_objects = *world.get<TerrainSpawned>(objects);
    // Requests are collected in child order, so the comparisons below also fix the order of the
    // doodads and not just which ones exist.
    for (engine::Entity e : t.children(with_objects.root)) {
        if (const auto* r = world.get<loading::ModelRequest>(e))
            doodads.push_back(std::get<loading::ModelRequest::M2>(r->value).file_data_id);
        if (const auto* m = world.get<wmo::WmoRequest>(e)) {
            wmos.push_back(m->file_id);
            EXPECT_EQ(m->doodad_sets, std::vector<uint64_t>{2});
        }
    }
    EXPECT_EQ(doodads, (std::vector<uint32_t>{7001, 7002}));
    EXPECT_EQ(wmos, std::vector<uint32_t>{8001});

    // The tables: heights under the request's entity id, water of the liquid at 5.
    const auto& heights = *world.resource<TerrainHeights>();
    // The request's entity id is the key, which is what lets a despawned request be matched to its
    // heights later.
    EXPECT_TRUE(heights.table->heights.contains(ground.to_bits()));
    EXPECT_EQ(ground_height(heights, 5.0f, 5.0f), 0.0f);
    EXPECT_EQ(world.resource<water::WaterLevels>()->level_at(5.0f, 5.0f), 5.0f);
    // x = 40 is in the second chunk (33.33 to 66.67). It has ground but no liquid, so there is no
    // level rather than a level of 0.
    EXPECT_FALSE(world.resource<water::WaterLevels>()->level_at(40.0f, 5.0f));
    // A huge box scans the stamp table and gives the same answer as the box over both tiles.
    const uint64_t stamp = chunks_in_box(heights, 0, 0, 66, 33);
    EXPECT_GT(stamp, 0u);
    // Reaching to x = 199 takes in the other tile's chunks as well. The box then holds every
    // recorded chunk, so its newest stamp must be the table's latest generation.
    const uint64_t both = chunks_in_box(heights, 0, 0, 199, 33);
    EXPECT_EQ(both, heights.table->generation);
    // Dividing 1e30 by the chunk size gives an index far beyond 64 bits, so a walk from chunk to
    // chunk over this box could neither be counted nor finish.
    EXPECT_EQ(chunks_in_box(heights, -1e30f, -1e30f, 1e30f, 1e30f), both);

    // Despawning the request forgets its heights.
    world.despawn(ground);
    // The despawn alone does not touch the table; the system that forgets removed tiles runs
    // during this update.
    t.app.update();
    const auto& after = *world.resource<TerrainHeights>();
    EXPECT_FALSE(after.table->heights.contains(ground.to_bits()));
    EXPECT_FALSE(ground_height(after, 5.0f, 5.0f));
    // Removal gives the tile's chunks a new stamp instead of dropping the old one. A caller that
    // kept the earlier stamp for this box therefore sees a change and knows that the ground there
    // is different.
    EXPECT_EQ(chunks_in_box(after, 0, 0, 66, 33), after.table->generation);
    EXPECT_GT(after.table->generation, both);
    EXPECT_EQ(chunks_in_box(after, -1e30f, -1e30f, 1e30f, 1e30f), after.table->generation);
    // The root is a child of the request, so it goes with it. Its id is still at hand because
    // TerrainSpawned was copied before the despawn.
    EXPECT_FALSE(world.contains(spawned.root));
    EXPECT_TRUE(world.resource<render::RenderErrors>()->errors.empty());
}

// A streamed tile's objects stand where the tile places them: the tile hangs under its request,
// so the request is a node of the world's transforms; a map object's walls collide and its meshes
// are drawn at its placement (not at the world's origin).
TEST(TerrainTiles, StreamedTilesPlaceTheirObjectsAndTheirWallsWhereTheTileSays) {
    TileWorld w;
    // One entry for each place of the 64 by 64 map grid; 32 * 64 + 32 = 2080 is tile (32, 32). The
    // entries left at their defaults name no files.
    std::vector<sw::WdtTile> table(64 * 64);
    table[32 * 64 + 32] = sw::WdtTile{100, 102, 101};  // root, _obj0, _tex0 as tile_files writes them
    w.wdt("app", 0, table);
    const auto tex = sw::adt_tex({}, {}, {}, {{sw::LayerSpec{}}});
    // A wall 10 yards wide and 4 high in the object's x-z plane, colliding.
    sw::WmoGroupSpec wall;
    wall.positions = {{-5, 0, 0}, {5, 0, 0}, {5, 0, 4}, {-5, 0, 4}};
    wall.normals.assign(4, {0, 1, 0});
    wall.indices = {0, 1, 2, 0, 2, 3};
    wall.triangle_materials.assign(2, {0x20, 0});
    wall.batches = {sw::WmoBatchSpec{0, 0, 6, 0, 0}};
    sw::WmoRootSpec root;
    // The ids form a chain that must match: the map object names root 8100, the root names group
    // 8101, and the group holds the wall's triangles.
    root.group_count = 1;
    root.group_file_ids = std::vector<uint32_t>{8101};
    root.materials = {sw::WmoMaterialSpec{}};
    root.groups = {sw::WmoGroupInfoSpec{0, {-5, 0, 0}, {5, 0, 4}}};
    w.file(8100, sw::wmo_root(root), "world/wmo/wall.wmo");
    w.file(8101, sw::wmo_group(wall));
    const glm::vec3 at{300.0f, 5.0f, 250.0f};
    sw::MapObjectSpec m;
    m.name_id = 8100;
    m.flags = 0x08;
    // Placements are stored from the map's corner, 17066.666 (32 tiles of 533.33) away from the
    // engine's origin on both axes. Adding the offset here makes the built object land on at:
    // 17366.666 in the file is x = 300 in the world.
    m.position = {at.x + 17066.666f, at.y, at.z + 17066.666f};
    tile_files(w, "app", 32, 32, 100, sw::adt_root({flat_mcnk(0, 0)}), tex, sw::adt_obj({}, {}, {}, {m}));
    TileApp t(w.open());
    engine::World& world = t.world();
    // Tile (32, 32) covers 0 to 533.33 in x and z, so the focus stands at about its middle and the
    // wall at (300, 250) lies inside the same tile.
    const engine::Transform focus = engine::Transform::from_xyz(266.0f, 0.0f, 266.0f);
    // The global transform is given along with the local one, so a system that reads it before
    // transforms are first propagated finds the focus at 266 and not at the origin.
    world.spawn(streaming::StreamTerrain{"app", 0, 0}, focus, engine::GlobalTransform{focus.to_matrix()});

    // Counts as not blocked while the collision resource does not exist. The segment runs 3 yards
    // to each side of the wall at y = 6, within the wall's height of 5 to 9.
    const auto blocked = [&] {
        const auto* collision = world.resource<collision::WorldCollision>();
        // Across the wall, which stands in the engine's y-z plane through its placement.
        return collision && collision::segment_blocked(collision->store.get(), at + glm::vec3(-3.0f, 1.0f, 0.0f),
                                                       at + glm::vec3(3.0f, 1.0f, 0.0f));
    };
    // The spawned object and its collision need not appear in the same update, so both are
    // awaited. The storage pointer is null until some entity has had the component, hence the test
    // before entities().
    ASSERT_TRUE(t.run_until([&] {
        const auto* spawned = world.storage<wmo::WmoSpawned>();
        return spawned && !spawned->entities().empty() && blocked();
    })) << "the wall never blocked its placement";
    const auto* spawned = world.storage<wmo::WmoSpawned>();
    const engine::Entity building = world.get<wmo::WmoSpawned>(spawned->entities().front())->root_entity;
    const glm::vec3 placed = world.get<engine::GlobalTransform>(building)->translation();
    EXPECT_NEAR(placed.x, at.x, 1e-3f);
    EXPECT_NEAR(placed.y, at.y, 1e-3f);
    EXPECT_NEAR(placed.z, at.z, 1e-3f);
    std::size_t meshes = 0;
    for (const engine::Entity part : t.children(building)) {
        // Children without a mesh are skipped, since only drawn parts are expected to carry a
        // place in the world.
        if (!world.has<render::Mesh3d>(part)) continue;
        ++meshes;
        const auto* drawn = world.get<engine::GlobalTransform>(part);
        ASSERT_NE(drawn, nullptr) << "a mesh without its place in the world is drawn at the origin";
        EXPECT_NEAR(drawn->translation().x, at.x, 1e-3f);
        EXPECT_NEAR(drawn->translation().z, at.z, 1e-3f);
    }
    // The count keeps the loop honest: with no mesh children it would compare nothing and still
    // pass.
    EXPECT_EQ(meshes, 1u);
}

TEST(TerrainTiles, PluginRegistersTheLooksAndTheSystemsInOrder) {
    // There is no install here: the resources and systems have to be registered by the plugin
    // alone, before any data is opened.
    TileApp t(nullptr);
    EXPECT_TRUE(t.world().has_resource<liquid::LiquidLooks>());
    EXPECT_TRUE(t.world().has_resource<spawn::SharedModelAssets>());
    EXPECT_EQ(t.world().resource<liquid::LiquidLooks>()->water, liquid::default_look());
    auto& schedule = t.app.schedule(engine::UPDATE);
    // The order is read from the built schedule, so the build has to succeed first.
    ASSERT_TRUE(schedule.build().ok());
    const auto order = schedule.order();
    // Gives a system's position in the order. An unknown name is recorded as a failure with
    // EXPECT_NE, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    auto at = [&](std::string_view name) {
        auto it = std::find(order.begin(), order.end(), name);
        EXPECT_NE(it, order.end()) << name;
        return it - order.begin();
    };
    const auto forget = at("quorvex_render::terrain::forget_removed_tiles");
    const auto tiles = at("quorvex_render::terrain::terrain_tiles");
    const auto frames = at("quorvex_render::liquid::animate_liquid_frames");
    const auto sounds = at("quorvex_render::audio::start_sounds");
    // Positions are compared, not neighbours, so other systems may stand between these four
    // without breaking the test.
    EXPECT_LT(forget, tiles);
    EXPECT_LT(tiles, frames);
    EXPECT_LT(frames, sounds);
}

TEST(LiquidFrames, AnimatedOnTheSharedMaterial) {
    TileWorld w;
    // Three frames with red 10, 20 and 30, numbered from 1 as the %d in the texture pattern below
    // expects.
    for (uint32_t n = 1; n <= 3; ++n)
        w.file(6000 + n, solid_blp(2, 2, static_cast<uint8_t>(n * 10), 0, 0), "xtextures/glint." + std::to_string(n) + ".blp");
    auto data = w.open();
    TileApp t(data);
    engine::World& world = t.world();
    auto& looks = *world.resource_ptr<liquid::LiquidLooks>();
    auto& materials = t.renderer().materials();
    const loading::OpenedInstall install{data, std::nullopt};
    quorvex_data::LiquidTypeInfo water, magma;
    water.id = 1;
    water.texture = "xtextures/glint.%d.blp";
    water.frame_count = 3;
    // Magma is a copy of water with another id and sound bank, so the difference in sparkle
    // strength checked below can only come from those two.
    magma = water;
    magma.id = 2;
    magma.sound_bank = liquid::CLASS_MAGMA;
    const auto water_material = liquid::liquid_material(looks, water, install, materials);
    const auto magma_material = liquid::liquid_material(looks, magma, install, materials);
    // The frames load in the background: the task is set as soon as the material is made, and is
    // cleared once the images are in.
    ASSERT_TRUE(looks.materials.at(1).frames_task);
    ASSERT_TRUE(t.run_until([&] {
        const auto& l = *world.resource<liquid::LiquidLooks>();
        return l.materials.at(1).frame_images.size() == 3 && l.materials.at(2).frame_images.size() == 3;
    }));
    EXPECT_FALSE(world.resource<liquid::LiquidLooks>()->materials.at(1).frames_task);

    // Sets the absolute time, not a step, so a case can jump far ahead without running the updates
    // in between.
    auto step_to = [&](double seconds) {
        world.resource_ptr<engine::Time>()->elapsed =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
        t.app.update();
    };
    auto sparkle_of = [&](const render::Handle<render::Material>& m) {
        return materials.get(m)->extension_as<liquid::LiquidExtension>();
    };
    const auto& entry = world.resource<liquid::LiquidLooks>()->materials.at(1);
    struct Case {
        double seconds;
        std::size_t frame;
        bool touched;  // the material changed in this step
    };
    // Frames advance 15 times a second and wrap after three: 0.07 * 15 = 1.05 gives frame 1, 0.19
    // * 15 = 2.85 still frame 2, 0.2 * 15 = 3 wraps to 0. In the last case 1000.15 gives 1000, and
    // 1000 % 3 = 1.
    const Case cases[] = {{0.0, 0, false}, {0.05, 0, false}, {0.07, 1, true}, {0.15, 2, true},
                          {0.19, 2, false}, {0.2, 0, true}, {1000.0 / 15.0 + 0.01, 1, true}};
    // One update at time 0 before the loop settles the material on frame 0, so the first case can
    // expect no change.
    step_to(0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The version is read just before the step, so a difference means this step wrote to the
        // material. Between frame changes it has to stay untouched, as at 0.05 and 0.19.
        const uint64_t before = materials.version(water_material.id());
        step_to(c.seconds);
        EXPECT_EQ(entry.last_frame, c.frame);
        EXPECT_EQ(materials.version(water_material.id()) != before, c.touched);
        EXPECT_EQ(sparkle_of(water_material)->sparkle, entry.frame_images[c.frame]);
        EXPECT_FLOAT_EQ(sparkle_of(water_material)->params.look.w, 0.35f);
        // Magma gets its sparkle images and steps through them like water, but with a strength of
        // 0, against 0.35 for water.
        EXPECT_FLOAT_EQ(sparkle_of(magma_material)->params.look.w, 0.0f);
        EXPECT_EQ(sparkle_of(magma_material)->sparkle, world.resource<liquid::LiquidLooks>()->materials.at(2).frame_images[c.frame]);
    }
    // Frames repeat over the surface.
    const render::Image* frame = t.renderer().images().get(entry.frame_images[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->sampler.address_u, render::AddressMode::Repeat);
    EXPECT_EQ(frame->sampler.address_v, render::AddressMode::Repeat);
}

// Seen from above: four chunks with two layers (layer 1 on the left half of each chunk by its alpha
// map), a water surface over chunk (1, 1).
TEST(TerrainTiles, DrawnLayersAndWaterFromAbove) {
    TileWorld w;
    w.liquid_type(1, "", 1, 0, 0);
    w.wdt("draw", 0x04, {});
    w.file(5001, solid_blp(4, 4, 220, 40, 40)).file(5002, solid_blp(4, 4, 40, 40, 220));
    std::vector<uint8_t> left(4096, 0);
    // The map is 64 bytes a row, so i % 64 is the column: byte 70 is column 6 of row 1 and is
    // painted, byte 100 is column 36 and is not.
    for (std::size_t i = 0; i < 4096; ++i) left[i] = (i % 64) < 32 ? 255 : 0;
    sw::LayerSpec base;
    sw::LayerSpec painted;
    // An index into the tile's diffuse list, not a file id: 1 picks 5002, the blue texture, while
    // the base layer keeps 5001, the red one.
    painted.texture = 1;
    painted.flags = 0x100;
    painted.alpha = left;
    const std::vector<sw::LayerSpec> layers{base, painted};
    const auto tex = sw::adt_tex({5001, 5002}, {}, {}, {layers, layers, layers, layers});
    const auto root = sw::adt_root({flat_mcnk(0, 0), flat_mcnk(1, 0), flat_mcnk(0, 1), flat_mcnk(1, 1)},
                                   {water_over(17, 1.0f)});
    tile_files(w, "draw", 0, 0, 100, root, tex);
    TileApp t(w.open());
    engine::World& world = t.world();

    render::Image target_image = render::Image::target(64, 64);
    target_image.format = render::ImageFormat::Rgba8Unorm;
    const auto target = t.renderer().images().add(std::move(target_image));
    render::Camera camera;
    // The view is two chunks high and the target square, so 64 pixels span 66.67 yards and each
    // chunk gets 32. Column 40 is thus 8 pixels into the second chunk.
    camera.projection = render::OrthographicProjection{2.0f * CHUNK_SIZE, -1000.0f, 1000.0f};
    camera.target = target;
    const glm::vec3 centre(CHUNK_SIZE, 0.0f, CHUNK_SIZE);
    // Looking straight down, the up vector cannot be y, which is parallel to the view. With -z as
    // up, x grows to the right of the image and z grows downwards.
    const engine::Transform eye =
        engine::Transform::from_matrix(render::look_at(centre + glm::vec3(0, 100, 0), centre, {0, 0, -1}));
    world.spawn(camera, eye);
    render::DirectionalLight sun;
    sun.illuminance = sky::SUN_ILLUMINANCE;  // the world's lights are in lux under the plugin's light scale
    world.spawn(sun);
    const engine::Entity request = world.spawn(TerrainRequest{"draw", 0, 0, false});
    ASSERT_TRUE(t.run_until([&] { return world.has<TerrainSpawned>(request); }));
    // Frames are repeated until one is drawn with nothing left to wait for. Five draws are the
    // four chunks and the water; a frame with fewer would lack a part that the pixels below are
    // read from.
    for (int i = 0; i < 20; ++i) {
        t.app.update();
        const auto* last = world.resource<render::LastFrame>();
        if (t.renderer().count_pending_pipelines() == 0 && last && last->stats.waiting_for_pipeline == 0 &&
            last->stats.waiting_for_assets == 0 && last->stats.draws >= 5)
            break;
        t.renderer().wait_for_pipelines();
    }
    auto pixels = t.renderer().read_image(target);
    ASSERT_TRUE(pixels.ok()) << pixels.error().to_string();
    const auto& image = *pixels;
    auto px = [&](uint32_t x, uint32_t y) { return glm::ivec3(image.at(x, y)[0], image.at(x, y)[1], image.at(x, y)[2]); };
    // Columns 8 and 40 lie in the left halves of the chunks (layer 1, blue), 24 and 56 in the right
    // halves (layer 0, red); row 8 is the first chunk row, row 48 the second.
    for (uint32_t y : {8u, 48u}) {
        for (uint32_t x : {8u, 40u}) {
            // Pixel (40, 48) lies under the water and is compared with its dry counterpart further
            // down instead.
            if (x == 40 && y == 48) continue;
            EXPECT_GT(px(x, y).b, px(x, y).r + 40) << x << ", " << y;
        }
        for (uint32_t x : {24u, 56u}) {
            if (x == 56 && y == 48) continue;
            EXPECT_GT(px(x, y).r, px(x, y).b + 40) << x << ", " << y;
        }
    }
    // The water over chunk (1, 1) changes the ground under it and lets it show through.
    const glm::ivec3 dry_blue = px(40, 8), dry_red = px(56, 8), wet_blue = px(40, 48), wet_red = px(56, 48);
    auto text = [](glm::ivec3 c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); };
    // The sum of the absolute differences of the three channels, from 0 to 765.
    auto differs = [](glm::ivec3 a, glm::ivec3 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); };
    EXPECT_GT(differs(wet_blue, dry_blue), 20) << text(wet_blue) << " " << text(dry_blue);
    EXPECT_GT(differs(wet_red, dry_red), 20);
    EXPECT_GT(differs(wet_blue, wet_red), 20) << "the ground shows through the blended surface";
    EXPECT_GT(wet_blue.b - wet_red.b, 10);
    const auto& looks = *world.resource<liquid::LiquidLooks>();
    const render::Material* water = t.renderer().materials().get(looks.materials.at(1).material);
    ASSERT_NE(water, nullptr);
    EXPECT_TRUE(water->base.alpha_mode.blended());
    EXPECT_GT(water->base.specular_transmission, 0.0f);
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(world.resource<render::RenderErrors>()->errors.empty())
        << world.resource<render::RenderErrors>()->errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::terrain
