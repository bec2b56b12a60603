// Map point lights: tiles of a position, the choice of the nearest lights, their engine
// intensity, and the pool of 48 in an app reading a light file from a synthetic storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app_helpers.hpp"
#include "fixtures.hpp"
#include "engine/ecs.hpp"
#include "engine/name.hpp"
#include "engine/plugins.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/world_lights.hpp"
#include "support/bytes.hpp"
#include "support/data.hpp"
#include "support/world.hpp"

namespace quorvex_render::world_lights {
namespace {

namespace lgt = quorvex_formats::lgt;
// Each ordered comparison with NaN is false, so these inputs show whether a range check lets NaN
// through.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The position is in map axes, not world axes. The tile is set apart from it and is not derived,
// so a test can file a light under a tile its position does not lie in. The default, 32/32, is the
// tile that starts at the map origin.
lgt::PointLight lamp(uint32_t id, glm::vec3 map_position, uint16_t column = 32, uint16_t row = 32, float end = 10.0f,
                     float intensity = 1.0f) {
    lgt::PointLight l;
    l.id = id;
    l.colour = {1.0f, 0.5f, 0.0f};
    l.position = {map_position.x, map_position.y, map_position.z};
    l.attenuation_start = 2.0f;
    l.attenuation_end = end;
    l.intensity = intensity;
    l.tile_x = column;
    l.tile_y = row;
    return l;
}

// Goes through from_file so that the tile index the look-ups depend on is built.
MapLights map_of(std::vector<lgt::PointLight> lights) {
    lgt::Lgt file;
    file.point_lights = std::move(lights);
    return MapLights::from_file(std::move(file));
}

// A candidate holds an index into map.lights, not a light id. The order is kept, so tests can
// compare the ranking as well as the choice.
std::vector<uint32_t> ids(const MapLights& map, const std::vector<Candidate>& chosen) {
    std::vector<uint32_t> out;
    for (const Candidate& c : chosen) out.push_back(map.lights[c.index].id);
    return out;
}

// Tiles are 533.3333 wide and tile 32 starts at 0: -17000 gives 32 - 31.875 = 0.125, so tile 0,
// and -0.001 already falls in tile 31. NaN gives 0 and a huge value stops at the int32 maximum,
// since converting such floats directly to an integer is undefined.
TEST(MapLights, TileOfAPosition) {
    const struct {
        float v;
        int32_t tile;
    } cases[] = {{0.0f, 32}, {-533.3333f, 31}, {533.3333f, 33}, {-17000.0f, 0}, {-0.001f, 31},
                 {NaN, 0},   {1e30f, std::numeric_limits<int32_t>::max()}};
    for (const auto& c : cases) EXPECT_EQ(map_tile(c.v), c.tile) << c.v;
    // Map axes are (-world z, -world x, world y), so world (1, 2, 3) becomes (-3, -1, 2). The
    // second check shows that the two functions undo each other.
    EXPECT_EQ(map_from_world({1, 2, 3}), glm::vec3(-3, -1, 2));
    EXPECT_EQ(world_from_map({-3, -1, 2}), glm::vec3(1, 2, 3));
}

TEST(MapLights, FileIndexedByTile) {
    // Lights 1 and 3 share tile 3/4. The index stores their places in the file, 0 and 2, in file
    // order, and not their ids.
    const MapLights map = map_of({lamp(1, {}, 3, 4), lamp(2, {}, 5, 6), lamp(3, {}, 3, 4)});
    ASSERT_EQ(map.by_tile.size(), 2u);
    EXPECT_EQ(map.by_tile.at(MapLights::tile_key(3, 4)), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(map.by_tile.at(MapLights::tile_key(5, 6)), (std::vector<uint32_t>{1}));
}

TEST(MapLights, CandidatesNearTheCamera) {
    struct Case {
        const char* name;
        std::vector<lgt::PointLight> lights;
        glm::vec3 camera_map;
        std::vector<uint32_t> want;
    };
    // The map origin lies in tile 32/32, so the search from here covers columns and rows 31 to 33.
    const glm::vec3 here{0.0f};
    // A light counts when its distance less its attenuation end is below 90. With the default end
    // of 10, a lamp at 99.9 gives 89.9 and stays, while one at 100 gives 90 and is dropped. The
    // tile fields decide first which lights are looked at: a lamp one unit away but filed under
    // column 30 is not found.
    const Case cases[] = {
        {"reach within 89.9, not at 90", {lamp(1, {99.9f, 0, 0}), lamp(2, {100.0f, 0, 0})}, here, {1}},
        {"attenuation end 0 or NaN",
         {lamp(1, {1, 0, 0}, 32, 32, 0.0f), lamp(2, {1, 0, 0}, 32, 32, NaN), lamp(3, {1, 0, 0})}, here, {3}},
        {"intensity 0, below 0 or NaN",
         {lamp(1, {1, 0, 0}, 32, 32, 10, 0.0f), lamp(2, {1, 0, 0}, 32, 32, 10, -1.0f),
          lamp(3, {1, 0, 0}, 32, 32, 10, NaN), lamp(4, {1, 0, 0}, 32, 32, 10, 0.01f)},
         here, {4}},
        {"a NaN position is never near", {lamp(1, {NaN, 0, 0}), lamp(2, {5, 0, 0})}, here, {2}},
        {"nearest first", {lamp(1, {50, 0, 0}), lamp(2, {0, 0, 5}), lamp(3, {0, -20, 0})}, here, {2, 3, 1}},
        // Listed out of walk order; the same distance keeps columns outer, rows inner, file order in a tile.
        {"equal distances in tile order",
         {lamp(1, {3, 0, 0}, 33, 32), lamp(2, {0, 3, 0}, 32, 32), lamp(3, {0, 0, 3}, 32, 31), lamp(4, {-3, 0, 0}, 31, 33),
          lamp(5, {3, 0, 0}, 32, 32)},
         here, {4, 3, 2, 5, 1}},
        {"only the 3 x 3 tiles around the camera",
         {lamp(1, {1, 0, 0}, 30, 32), lamp(2, {1, 0, 0}, 34, 32), lamp(3, {1, 0, 0}, 33, 33), lamp(4, {1, 0, 0}, 32, 29)},
         here, {3}},
        // World x = -17000 is column 0: the column to its left is skipped, not read as 65535.
        {"no tiles left of column 0",
         {lamp(1, {0, 17000, 0}, 65535, 32), lamp(2, {0, 17000, 0}, 0, 32), lamp(3, {0, 17000, 0}, 1, 32)},
         {0, 17000, 0}, {2, 3}},
    };
    for (const Case& c : cases) {
        const MapLights map = map_of(c.lights);
        EXPECT_EQ(ids(map, nearest_lights(map, c.camera_map)), c.want) << c.name;
    }
}

TEST(MapLights, AtMostThePoolSize) {
    std::vector<lgt::PointLight> lights;
    // Light 100 + i lies 60 - i away, so id 159 is at distance 1 and id 112 at 48. All 60 share a
    // tile and are within reach, so only the pool size can cut the list. File order is the reverse
    // of the ranking, so taking the first 48 would fail.
    for (uint32_t i = 0; i < 60; ++i) lights.push_back(lamp(100 + i, {float(60 - i), 0, 0}));  // the last nearest
    const MapLights map = map_of(lights);
    const auto chosen = nearest_lights(map, {0, 0, 0});
    ASSERT_EQ(chosen.size(), POOL_SIZE);
    EXPECT_EQ(map.lights[chosen.front().index].id, 159u);
    EXPECT_EQ(map.lights[chosen.back().index].id, 112u);
    EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end(),
                               [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; }));
}

TEST(MapLights, ReferenceRadiusAndIntensity) {
    // The results follow the largest of the start, 0.4 times the end, and 0.5. For 5 and 30 that
    // is 12, for 10 and 20 it is 10, and for 0 and 1 the floor of 0.5 holds. A NaN start drops out
    // and leaves the other two.
    const struct {
        float start, end, r0;
    } radii[] = {{0, 1, 0.5f}, {10, 20, 10}, {5, 30, 12}, {NaN, 30, 12}, {NaN, 0.5f, 0.5f}, {-4, 0, 0.5f}};
    for (const auto& r : radii)
        EXPECT_FLOAT_EQ(reference_radius(r.start, r.end), r.r0) << r.start << " " << r.end;

    // At r0 the light equals the sun's illuminance times the light's intensity.
    lgt::PointLight l = lamp(1, {}, 32, 32, 20.0f, 2.0f);
    // With an end of 20 this makes the reference radius 10. The start of 2 from lamp() would leave
    // it at 0.4 x 20 = 8.
    l.attenuation_start = 10.0f;
    EXPECT_FLOAT_EQ(engine_intensity(l) / (10.0f * 10.0f), 2.0f * 11938.052734375f);
    // A negative intensity is held at 0 and does not become a negative light.
    l.intensity = -3.0f;
    EXPECT_EQ(engine_intensity(l), 0.0f);
}

// The plugin must create the resource only if it is absent. An app may insert its own before
// adding the plugin, and replacing it would lose the map states already held, here the entry
// "kept".
TEST(MapLights, ResourceKeptOrCreatedByTheRenderPlugin) {
    engine::App app;
    WorldLights inserted;
    inserted.maps.emplace("kept", WorldLights::Failed{});
    app.insert_resource(std::move(inserted));
    app.add_plugins(QuorvexRenderPlugin{});
    EXPECT_EQ(app.world().resource<WorldLights>()->maps.count("kept"), 1u);
    engine::App fresh;
    fresh.add_plugins(QuorvexRenderPlugin{});
    ASSERT_TRUE(fresh.world().has_resource<WorldLights>());
    EXPECT_TRUE(fresh.world().resource<WorldLights>()->maps.empty());
}

// --- the pool in an app ---

std::vector<uint8_t> light_file(const std::vector<support::world::LightSpec>& lights) {
    // All records go one after another into a single chunk.
    support::ByteWriter records;
    for (const auto& l : lights) records.bytes(support::world::light_record(l, 56));
    support::ChunkWriter c;
    c.chunk("MPL3", records);
    return c.take();
}

// Colour bytes are in blue, green, red, alpha order, so `red` is the third one. Each record is
// filed under tile 32/32, so the tile search finds them all from the origin and only distance
// tells them apart.
support::world::LightSpec lamp_record(uint32_t id, glm::vec3 map_position, uint8_t red) {
    support::world::LightSpec l;
    l.id = id;
    l.bgra = {0, 0, red, 255};
    l.position = {map_position.x, map_position.y, map_position.z};
    l.attenuation_start = 1.0f;
    l.attenuation_end = 10.0f;
    l.intensity = 1.0f;
    l.tile_x = 32;
    l.tile_y = 32;
    return l;
}

// Runs update_world_lights alone, without the render plugin, on a camera whose lighting names the
// map "lamp". Nothing loads until open() has inserted the game data. Loads then finish on the task
// pool, so tests must update until ready() holds and not count frames.
struct LightsApp {
    support::data::DataFixture fx;
    engine::App app;
    engine::Entity camera;

    LightsApp() {
        // Three lamps: world (-2, 5, -1), (0, 3, -40) and one 500 away.
        fx.writer.add(7001, light_file({lamp_record(11, {1, 2, 5}, 255), lamp_record(12, {40, 0, 3}, 128), lamp_record(13, {500, 0, 0}, 0)}),
                      "world/maps/lamp/lamp_lgt.wdt");
        // The chunk states 56 bytes but carries 8, so the file is listed and can be read but fails
        // to parse.
        support::ChunkWriter cut;
        cut.chunk_sized("MPL3", std::vector<uint8_t>(8, 0), 56);
        fx.writer.add(7002, cut.take(), "world/maps/broken/broken_lgt.wdt");
        app.add_plugins(engine::TaskPoolPlugin{});
        // The render plugin would create this resource, but it is not added here.
        app.init_resource<WorldLights>();
        app.add_systems(engine::UPDATE, engine::sys<&update_world_lights>());
        camera = app.world().spawn(camera::OrbitCamera{}, engine::Transform{}, fixtures::lit_by("lamp"));
    }
    // Kept out of the constructor so that a test can update the app before the data is there. A
    // failed ASSERT leaves only this function, and the calling test runs on.
    void open() {
        auto data = fx.open();
        ASSERT_TRUE(data.ok()) << data.error();
        app.insert_resource(loading::OpenedInstall{*data, std::nullopt});
    }
    engine::World& world() { return app.world(); }
    // Finds pool entities by their WorldLight component, hidden ones included.
    std::vector<engine::Entity> pool() {
        std::vector<engine::Entity> out;
        for (engine::Entity e : world().entities())
            if (world().has<WorldLight>(e)) out.push_back(e);
        return out;
    }
    // Also checks on each call that an entity is visible exactly when it holds a light. The ids
    // are sorted because the entity order says nothing about the ranking.
    std::vector<uint32_t> shown() {
        std::vector<uint32_t> out;
        for (engine::Entity e : pool()) {
            const bool visible = *world().get<engine::Visibility>(e) != engine::Visibility::Hidden;
            EXPECT_EQ(visible, world().get<WorldLight>(e)->light.has_value());
            if (visible) out.push_back(*world().get<WorldLight>(e)->light);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // An empty optional never equals an id, so unused entities are passed over. The result is null
    // when no entity shows the light.
    engine::Entity showing(uint32_t id) {
        for (engine::Entity e : pool())
            if (world().get<WorldLight>(e)->light == id) return e;
        return engine::Entity::null();
    }
    void go_to(const std::string& map) { world().get_mut<sky::WorldLighting>(camera)->map = map; }
    // True for a failed map as well as a loaded one. False while it loads, and also before the
    // first request, when it has no entry.
    bool ready(const std::string& map) {
        auto it = world().resource<WorldLights>()->maps.find(map);
        return it != world().resource<WorldLights>()->maps.end() && !std::holds_alternative<WorldLights::Loading>(it->second);
    }
};

TEST(MapLightPool, SpawnsFillsAndKeepsPairings) {
    support::data::LogCapture log("quorvex_render::world_lights");
    LightsApp t;
    // Without the opened data the system must not even enter the map, hence the empty list.
    t.app.update();
    EXPECT_TRUE(t.world().resource<WorldLights>()->maps.empty()) << "nothing without the game data";
    t.open();
    ASSERT_TRUE(app_helpers::run_until(t.app, [&] { return t.ready("lamp"); }));
    EXPECT_EQ(log.count_prefix("info map lights of 'lamp': 3 point lights"), 1u) << log.joined();

    // The ready frame spawns the pool, hidden and empty; the next one fills it.
    ASSERT_EQ(t.pool().size(), POOL_SIZE);
    for (engine::Entity e : t.pool()) {
        EXPECT_EQ(t.world().get<engine::Name>(e)->text, "map light");
        EXPECT_EQ(*t.world().get<engine::Visibility>(e), engine::Visibility::Hidden);
        const auto& light = *t.world().get<engine::render::PointLight>(e);
        EXPECT_EQ(light.intensity, 0.0f);
        EXPECT_EQ(light.range, 20.0f);
        EXPECT_FALSE(light.shadows_enabled);
        EXPECT_EQ(light.shadow_depth_bias, 0.08f);
        EXPECT_EQ(light.shadow_normal_bias, 0.6f);
        EXPECT_EQ(light.shadow_map_near_z, 0.1f);
    }
    t.app.update();
    // From the world origin lamp 11 is about 5.5 away and lamp 12 about 40, both within reach.
    // Lamp 13, at 500, is in the same tile but too far.
    EXPECT_EQ(t.shown(), (std::vector<uint32_t>{11, 12}));
    const engine::Entity near = t.showing(11);
    ASSERT_NE(near, engine::Entity::null());
    const auto& light = *t.world().get<engine::render::PointLight>(near);
    EXPECT_EQ(light.color, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(light.range, 10.0f);
    EXPECT_FLOAT_EQ(light.intensity, 11938.052734375f * 4.0f * 4.0f);  // r0 = 0.4 x 10
    EXPECT_EQ(t.world().get<engine::Transform>(near)->translation, glm::vec3(-2, 5, -1));
    EXPECT_EQ(*t.world().get<engine::Visibility>(near), engine::Visibility::Inherited);

    // Unchanged pairings and visibilities are not written again.
    std::vector<engine::Tick> ticks;
    // Compares change ticks and not values, since writing an equal value again would leave the
    // value as it was but still mark the component as changed.
    auto changed_ticks = [&] {
        std::vector<engine::Tick> out;
        for (engine::Entity e : t.pool()) {
            out.push_back(t.world().get_mut<engine::render::PointLight>(e).ticks().changed);
            out.push_back(t.world().get_mut<engine::Transform>(e).ticks().changed);
            out.push_back(t.world().get_mut<engine::Visibility>(e).ticks().changed);
            out.push_back(t.world().get_mut<WorldLight>(e).ticks().changed);
        }
        return out;
    };
    ticks = changed_ticks();
    t.app.update();
    t.app.update();
    EXPECT_EQ(changed_ticks(), ticks);

    // Moving away keeps the nearer lamp on its entity and drops the other.
    t.world().get_mut<engine::Transform>(t.camera)->translation = {0, 0, 60};
    // From (0, 0, 60) lamp 11 is about 61.2 away, which less its end of 10 is well below 90. Lamp
    // 12 is about 100.04 away, which leaves 90.04, just out of reach.
    t.app.update();
    EXPECT_EQ(t.shown(), (std::vector<uint32_t>{11}));
    // A light that stays chosen must stay on its entity, even when the others around it change.
    EXPECT_EQ(t.showing(11), near);
}

TEST(MapLightPool, AnotherMapWithoutLightsHidesThePool) {
    support::data::LogCapture log("quorvex_render::world_lights");
    LightsApp t;
    t.open();
    ASSERT_TRUE(app_helpers::run_until(t.app, [&] { return t.pool().size() == POOL_SIZE; }));
    // The pool is spawned empty, so one more update is needed before lamps show.
    t.app.update();
    ASSERT_EQ(t.shown(), (std::vector<uint32_t>{11, 12}));

    // Two ways to fail: a map whose light file has no listfile entry, and one whose file is listed
    // but does not parse.
    const struct {
        const char* map;
        std::string debug;
    } failures[] = {
        {"nowhere", "debug map lights of 'nowhere': world/maps/nowhere/nowhere_lgt.wdt: not in the listfile"},
        {"broken", "debug map lights of 'broken': "},
    };
    for (const auto& f : failures) {
        t.go_to(f.map);
        ASSERT_TRUE(app_helpers::run_until(t.app, [&] { return t.ready(f.map); }));
        EXPECT_TRUE(std::holds_alternative<WorldLights::Failed>(t.world().resource<WorldLights>()->maps.at(f.map)));
        EXPECT_EQ(log.count_prefix(f.debug), 1u) << log.joined();
        // The pool outlives a change of map, so the old map's lamps must be cleared from it even
        // though the new map has none to put in their place.
        EXPECT_TRUE(t.shown().empty()) << "the lamps of 'lamp' do not shine in " << f.map;
        // The Failed entry stays in the resource and stops a new request. Without it each frame
        // would load and log again.
        t.app.update();
        EXPECT_EQ(log.count_prefix(f.debug), 1u) << "a failed map is not tried again";

        // The first map is still held, so a single update fills the pool again with no wait for a
        // load.
        t.go_to("lamp");
        t.app.update();
        EXPECT_EQ(t.shown(), (std::vector<uint32_t>{11, 12}));
        EXPECT_EQ(t.pool().size(), POOL_SIZE) << "the pool is made once";
    }
}

}  // namespace
}  // namespace quorvex_render::world_lights
