// Map-object requests in an app with the renderer (lavapipe): loads that spawn or fail, the logs,
// shared images, independent records, liquids under the root, and a drawn building with an
// interior tinted by its vertex colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/name.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/material/wmo.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/wmo.hpp"
#include "tile_fixture.hpp"
#include "wmo_fixture.hpp"

namespace quorvex_render::wmo {
namespace {

using namespace tile_test;
namespace render = engine::render;

using WmoApp = wmo_test::RenderApp;
using wmo_test::root_spec;

// A client-space square from (x0, y0) to (x0 + 10, y0 + 10) at z = 0, facing up.
sw::WmoGroupSpec square(float x0, float y0, uint32_t flags) {
    // The four corners run counter-clockwise seen from +z, and two triangles share the diagonal
    // from corner 0 to corner 2. A client point (x, y, z) ends up at (-y, z, -x) in the engine, so
    // square(0, 0, ...) covers engine x from -10 to 0 and z from -10 to 0.
    sw::WmoGroupSpec g;
    g.flags = flags;
    g.positions = {{x0, y0, 0}, {x0 + 10, y0, 0}, {x0 + 10, y0 + 10, 0}, {x0, y0 + 10, 0}};
    g.normals.assign(4, {0, 0, 1});
    g.indices = {0, 1, 2, 0, 2, 3};
    g.batches = {sw::WmoBatchSpec{0, 0, 6, 0, 0}};
    return g;
}

// Four requests for three file ids run through one app: two for file 300, one for a file without a
// path (310) and one for an id that has no file (320). The log counts then tell work done per file
// from work done per request.
TEST(WmoRequests, SpawnOrFailOnceWithSharedImages) {
    TileWorld w;
    w.liquid_type(30, "", 1, 0, 4);
    w.materials.row(4, {0});
    // The root names groups 301 and 302, but 302 is never added to the world's files. That group
    // has to fail with a warning while the hall still spawns with the other one.
    sw::WmoRootSpec hall = root_spec({301, 302}, {{0x40, 0, 0, 500}}, 0x04);
    hall.doodad_sets = {{"base", 0, 1}};
    // No file 7000 is added either. The doodad counts as built once its request entity exists
    // under the root, whatever becomes of the load.
    hall.doodad_ids = {7000};
    hall.doodads = {sw::WmoDoodadSpec{}};
    w.file(300, sw::wmo_root(hall), "world/wmo/hall.wmo");
    sw::WmoGroupSpec wet = square(0, 0, 0);
    wet.group_liquid = 30;
    wet.liquid = sw::WmoLiquidSpec{2, 2, 1, 1, {0, 0, 1}, {1, 1, 1, 1}, {0}};
    w.file(301, sw::wmo_group(wet));
    // Added without a path, so the ready line prints "?" and the root entity falls back to the
    // name "WMO 310".
    w.file(310, sw::wmo_root(root_spec({301}, {{0x40, 0, 0, 500}}, 0x04)));
    w.file(500, solid_blp(4, 4, 10, 20, 30));
    auto data = w.open();
    WmoApp t;
    engine::World& world = t.world();
    support::data::LogCapture log("quorvex_render::wmo");

    // Spawned before the install resource exists. The request has to wait untouched and then be
    // picked up after the insert below, without being spawned again.
    const engine::Entity first = world.spawn(WmoRequest{{}, 300}, engine::Transform{});
    t.app.update();
    t.app.update();
    EXPECT_FALSE(world.has<WmoTask>(first)) << "nothing starts without the install";

    t.app.insert_resource(loading::OpenedInstall{data, std::nullopt});
    const engine::Entity second = world.spawn(WmoRequest{{}, 300}, engine::Transform{});
    const engine::Entity nameless = world.spawn(WmoRequest{{}, 310}, engine::Transform{});
    const engine::Entity missing = world.spawn(WmoRequest{{}, 320}, engine::Transform{});
    // Waits for an outcome of every request, the failure included, so that the log counts below
    // are taken when no load is still running.
    ASSERT_TRUE(t.run_until([&] {
        return world.has<WmoSpawned>(first) && world.has<WmoSpawned>(second) && world.has<WmoSpawned>(nameless) &&
               world.has<loading::ModelFailed>(missing);
    }));
    const std::string failure = world.get<loading::ModelFailed>(missing)->text;
    EXPECT_EQ(failure.rfind("WMO 320: ", 0), 0u) << failure;
    // The failure text already begins with "WMO 320: " and the log line puts the same words before
    // it, so the logged line carries them twice.
    EXPECT_EQ(log.count_prefix("error WMO 320: " + failure), 1u) << log.joined();
    // The two requests of one file share its load.
    EXPECT_EQ(log.count_prefix("info WMO world/wmo/hall.wmo ready: 2 groups, 1 doodads"), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("info WMO ? ready: 1 groups, 0 doodads"), 1u) << log.joined();
    // One warning although two requests wanted the hall, because the group was read once for both.
    EXPECT_EQ(log.count_prefix("warning world/wmo/hall.wmo: group 302: "), 1u) << log.joined();
    // Five more frames give a retry the chance to show itself as a new task or a second error
    // line.
    for (int i = 0; i < 5; ++i) t.app.update();
    EXPECT_FALSE(world.has<WmoTask>(missing)) << "a failed request is not tried again";
    EXPECT_EQ(log.count_prefix("error WMO 320"), 1u);

    const WmoSpawned a = *world.get<WmoSpawned>(first);
    const WmoSpawned b = *world.get<WmoSpawned>(second);
    EXPECT_EQ(a.wmo, b.wmo) << "one record per file";
    // The shared record holds no textures once spawned; the image is looked up in
    // SharedModelAssets further down.
    EXPECT_TRUE(a.wmo->textures.empty());
    // The failed group 302 keeps its place in the list, which is also why the ready line says 2
    // groups.
    EXPECT_EQ(a.wmo->groups.size(), 2u);
    EXPECT_EQ(world.get<engine::ChildOf>(a.root_entity)->parent, first);
    EXPECT_EQ(world.get<engine::Name>(a.root_entity)->text, "world/wmo/hall.wmo");
    EXPECT_EQ(world.get<engine::Name>(world.get<WmoSpawned>(nameless)->root_entity)->text, "WMO 310");

    // Under each root: one merged mesh, one liquid surface and one doodad request.
    auto parts = [&](const WmoSpawned& s) {
        std::vector<render::Handle<render::Image>> textures;
        std::size_t liquids = 0, doodads = 0;
        for (engine::Entity e : t.children(s.root_entity)) {
            // The order of these checks matters: a liquid surface has a mesh material as well, so
            // it must be recognised by NotShadowCaster before the last branch reads a WmoExtension
            // from the material.
            if (world.has<loading::ModelRequest>(e)) ++doodads;
            else if (world.has<render::NotShadowCaster>(e)) ++liquids;
            else if (const auto* m = world.get<render::MeshMaterial3d>(e))
                textures.push_back(t.renderer().materials().get(m->handle)->extension_as<WmoExtension>()->texture1);
        }
        EXPECT_EQ(liquids, 1u);
        EXPECT_EQ(doodads, 1u);
        EXPECT_EQ(textures.size(), 1u);
        // The EXPECT above does not stop the lambda, so an empty list must not reach front(). The
        // invalid handle returned instead then fails the valid() check on the first placement.
        return textures.empty() ? render::Handle<render::Image>{} : textures.front();
    };
    const auto image = parts(a);
    EXPECT_TRUE(image.valid());
    EXPECT_EQ(parts(b), image) << "one image per texture and wrap flags";
    EXPECT_EQ(world.resource<spawn::SharedModelAssets>()->images.at(spawn::TextureKey{500, 0, 1}), image);
    // Both placements of the hall have a liquid surface of the same type, and they share one
    // material.
    EXPECT_EQ(world.resource<liquid::LiquidLooks>()->materials.size(), 1u);
    EXPECT_TRUE(world.resource<render::RenderErrors>()->errors.empty());
}

// Every placement of one file shares one load and one build: the record, the meshes and
// materials, the liquid surface and the collision triangles. A request made while a placement
// stands is placed without a load; once none stands, the file is loaded again.
TEST(WmoRequests, PlacementsOfOneFileShareItsBuild) {
    TileWorld w;
    w.liquid_type(30, "", 1, 0, 4);
    w.materials.row(4, {0});
    w.file(300, sw::wmo_root(root_spec({301, 302}, {{0x40, 0, 0, 500}}, 0x04)), "world/wmo/hall.wmo");
    sw::WmoGroupSpec wet = square(0, 0, 0);
    wet.group_liquid = 30;
    wet.liquid = sw::WmoLiquidSpec{2, 2, 1, 1, {0, 0, 1}, {1, 1, 1, 1}, {0}};
    w.file(301, sw::wmo_group(wet));
    // The box centre lies at client x = 205, and 205 / 64 floors to cell 3, while group 301 with
    // its centre at 5 is in cell 0. The two groups therefore stay separate meshes in spite of
    // their common material.
    w.file(302, sw::wmo_group(square(200, 0, 0x08)));  // another merge cell
    w.file(500, solid_blp(4, 4, 10, 20, 30));
    WmoApp t;
    t.app.insert_resource(loading::OpenedInstall{w.open(), std::nullopt});
    engine::World& world = t.world();
    support::data::LogCapture log("quorvex_render::wmo");
    // Counts finished loads of the file. It stays at 1 as long as placements share a build and
    // rises when the file is read anew.
    const auto ready = [&] { return log.count_prefix("info WMO world/wmo/hall.wmo ready"); };
    // What a placement draws and collides with.
    struct Parts {
        // Ids and raw addresses are kept, not contents, so equality below means the very same
        // asset or list and not merely an equal copy. The addresses are compared while the
        // placements still stand.
        std::vector<render::AssetId> meshes, materials;
        const void* collision = nullptr;
        const LoadedWmo* record = nullptr;
    };
    const auto parts = [&](engine::Entity request) {
        Parts out;
        const WmoSpawned& spawned = *world.get<WmoSpawned>(request);
        out.record = spawned.wmo.get();
        out.collision = world.get<collision::Collider>(spawned.root_entity)->triangles.get();
        // The ids are collected in child order, so comparing two placements also requires that
        // their parts were spawned in the same order.
        for (engine::Entity e : t.children(spawned.root_entity))
            if (const auto* mesh = world.get<render::Mesh3d>(e)) {
                out.meshes.push_back(mesh->handle.id());
                out.materials.push_back(world.get<render::MeshMaterial3d>(e)->handle.id());
            }
        return out;
    };
    const auto place = [&](float x) { return world.spawn(WmoRequest{{}, 300}, engine::Transform::from_xyz(x, 0, 0)); };

    // All three are spawned before the first update, so they meet while no build of the file
    // exists yet and must join one load.
    std::vector<engine::Entity> placed = {place(0), place(40), place(80)};
    ASSERT_TRUE(t.run_until([&] {
        return std::all_of(placed.begin(), placed.end(), [&](engine::Entity e) { return world.has<WmoSpawned>(e); });
    }));
    EXPECT_EQ(ready(), 1u) << log.joined();
    const Parts first = parts(placed[0]);
    EXPECT_EQ(first.meshes.size(), 3u);  // two group meshes and the liquid
    for (engine::Entity e : placed) {
        const Parts other = parts(e);
        EXPECT_EQ(other.record, first.record);
        EXPECT_EQ(other.collision, first.collision);
        EXPECT_EQ(other.meshes, first.meshes);
        EXPECT_EQ(other.materials, first.materials);
    }

    // A single update instead of run_until: with three placements standing, the build is at hand
    // and nothing has to be loaded.
    placed.push_back(place(120));
    t.app.update();
    ASSERT_TRUE(world.has<WmoSpawned>(placed.back())) << "placed in the frame it is met";
    EXPECT_EQ(parts(placed.back()).meshes, first.meshes);
    EXPECT_EQ(ready(), 1u);

    // With all four placements gone, a frame passes before the file is asked for again, so the new
    // request finds no standing placement to share with.
    for (engine::Entity e : placed) world.despawn(e);
    t.app.update();
    const engine::Entity again = place(0);
    ASSERT_TRUE(t.run_until([&] { return world.has<WmoSpawned>(again); }));
    EXPECT_EQ(ready(), 2u) << "loaded again once no placement held it";
    EXPECT_TRUE(world.resource<render::RenderErrors>()->errors.empty());
}

// A group liquid with a tile side of zero and millions of rows is skipped with one warning before
// any vertex is made; the other group's liquid is built.
TEST(WmoRequests, LiquidWithoutATileSideIsSkipped) {
    TileWorld w;
    w.liquid_type(30, "", 1, 0, 4);
    w.materials.row(4, {0});
    // Zero tiles along x and 20000000 along y: the number of tiles is zero, yet a vertex grid
    // sized by rows alone would be huge.
    sw::WmoGroupSpec dry = square(0, 0, 0);
    dry.group_liquid = 30;
    dry.liquid = sw::WmoLiquidSpec{0, 0, 0, 20000000, {0, 0, 1}, {}, {}};
    sw::WmoGroupSpec wet = square(10, 0, 0);
    wet.group_liquid = 30;
    wet.liquid = sw::WmoLiquidSpec{2, 2, 1, 1, {0, 0, 1}, {1, 1, 1, 1}, {0}};
    // The material's texture id is 0, so there is no image to load and no image warning to disturb
    // the count below.
    w.file(330, sw::wmo_root(root_spec({331, 332}, {{0x40, 0, 0, 0}}, 0x04)));
    w.file(331, sw::wmo_group(dry));
    w.file(332, sw::wmo_group(wet));
    WmoApp t;
    t.app.insert_resource(loading::OpenedInstall{w.open(), std::nullopt});
    engine::World& world = t.world();
    support::data::LogCapture log("quorvex_render::wmo");
    const engine::Entity e = world.spawn(WmoRequest{{}, 330}, engine::Transform{});
    ASSERT_TRUE(t.run_until([&] { return world.has<WmoSpawned>(e); }));
    // The file has no path and is named by its id. "group 0" is the place in the root's list here,
    // not the file id 331.
    EXPECT_EQ(log.count_prefix("warning WMO 330: group 0: liquid of 0 by 20000000 tiles has no tile, skipped"), 1u)
        << log.joined();
    EXPECT_EQ(log.count_prefix("warning"), 1u) << log.joined();
    std::size_t liquids = 0;
    for (engine::Entity part : t.children(world.get<WmoSpawned>(e)->root_entity))
        liquids += world.has<render::NotShadowCaster>(part) ? 1 : 0;
    EXPECT_EQ(liquids, 1u);
}

TEST(WmoRequests, DrawnInteriorTintedByItsVertexColours) {
    TileWorld w;
    // The two squares lie side by side: client y from 0 to 10 becomes engine x from -10 to 0, and
    // client y from -10 to 0 becomes engine x from 0 to 10.
    sw::WmoGroupSpec outside = square(0, 0, 0x08);
    sw::WmoGroupSpec inside = square(0, -10, 0x2000);
    inside.colour_sets = {std::vector<std::array<uint8_t, 4>>(4, {0, 0, 255, 255})};  // red (stored BGRA)
    w.file(400, sw::wmo_root(root_spec({401, 402}, {{0x04, 0, 0, 0}})));
    w.file(401, sw::wmo_group(outside));
    w.file(402, sw::wmo_group(inside));
    WmoApp t;
    t.app.insert_resource(loading::OpenedInstall{w.open(), std::nullopt});
    engine::World& world = t.world();

    render::Image target_image = render::Image::target(64, 64);
    target_image.format = render::ImageFormat::Rgba8Unorm;
    const auto target = t.renderer().images().add(std::move(target_image));
    render::Camera camera;
    camera.projection = render::OrthographicProjection{20.0f, -1000.0f, 1000.0f};
    camera.target = target;
    const glm::vec3 centre(0.0f, 0.0f, -5.0f);
    // The camera looks straight down with -z as the top of the image, which puts engine +x on the
    // right.
    world.spawn(camera, engine::Transform::from_matrix(render::look_at(centre + glm::vec3(0, 100, 0), centre, {0, 0, -1})));
    render::DirectionalLight sun;
    sun.illuminance = sky::SUN_ILLUMINANCE;  // the world's lights are in lux under the plugin's light scale
    // Turning by -90 degrees about x takes the -z direction to -y, so the light falls straight
    // onto the upward faces.
    world.spawn(sun, engine::Transform{}.with_rotation(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0))));
    const engine::Entity request = world.spawn(WmoRequest{{}, 400}, engine::Transform{});
    ASSERT_TRUE(t.run_until([&] { return world.has<WmoSpawned>(request); }));
    // WmoSpawned says the entities exist, not that they were drawn. Up to 20 frames are run until
    // nothing waits for a pipeline or an asset and both groups are among the draws; a read before
    // that could see an empty target.
    for (int i = 0; i < 20; ++i) {
        t.app.update();
        const auto* last = world.resource<render::LastFrame>();
        if (t.renderer().count_pending_pipelines() == 0 && last && last->stats.waiting_for_pipeline == 0 &&
            last->stats.waiting_for_assets == 0 && last->stats.draws >= 2)
            break;
        t.renderer().wait_for_pipelines();
    }
    auto pixels = t.renderer().read_image(target);
    ASSERT_TRUE(pixels.ok()) << pixels.error().to_string();
    auto px = [&](uint32_t x, uint32_t y) {
        return glm::ivec3(pixels->at(x, y)[0], pixels->at(x, y)[1], pixels->at(x, y)[2]);
    };
    // Engine x below 0 (the left half) is the exterior square, above 0 the interior one.
    const glm::ivec3 outer = px(16, 32), inner = px(48, 32);
    // 20 units across 64 pixels make 3.2 pixels a unit, so column 16 is engine x = -5 and column
    // 48 is x = 5, the middles of the two squares. Row 32 is z = -5.
    EXPECT_GT(outer.g, 20) << "the exterior is drawn";
    EXPECT_LT(std::abs(outer.r - outer.g) + std::abs(outer.g - outer.b), 30) << "and white";
    // The interior takes its colour from the vertex bytes and not from the sun, so red must
    // dominate while green and blue stay near zero.
    EXPECT_GT(inner.r, 150);
    EXPECT_LT(inner.g, 40);
    EXPECT_LT(inner.b, 40);
    EXPECT_TRUE(world.resource<render::RenderErrors>()->errors.empty())
        << world.resource<render::RenderErrors>()->errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::wmo
