// Terrain streaming over a synthetic storage with WDT tile tables: the tiles requested around a
// focus, the keep band, shared and separate foci, object flags, far foci and a bad table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app_helpers.hpp"
#include "engine/plugins.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/streaming.hpp"
#include "quorvex_render/tile.hpp"
#include "support/data.hpp"
#include "support/world.hpp"

namespace quorvex_render::streaming {
namespace {

namespace sw = support::world;

// (map, column, row, objects)
using Request = std::tuple<std::string, int32_t, int32_t, bool>;

// A full 64 x 64 table (every tile with a root file), cut to `length` entries, with holes.
std::vector<sw::WdtTile> table(std::size_t length = 4096, const std::vector<std::pair<int, int>>& holes = {}) {
    // Every entry gets a non-zero root, so only a hole or the cut length can leave a tile out.
    std::vector<sw::WdtTile> tiles(length, sw::WdtTile{1, 2, 3});
    // Entries are row-major: the hole (5, 1) clears entry 1 * 64 + 5 = 69. The index is not
    // checked, so a hole has to lie below `length`.
    for (auto [c, r] : holes) tiles[static_cast<std::size_t>(r * 64 + c)].root = 0;
    return tiles;
}

// The centre of tile (column, row) in world x and z.
glm::vec3 centre_of(int column, int row) {
    // Tile 32 starts at world 0, so tile 10 has its centre 21.5 tile sizes below zero, half a tile
    // away from its own borders.
    return {(static_cast<float>(column) - 31.5f) * TILE_SIZE, 0.0f, (static_cast<float>(row) - 31.5f) * TILE_SIZE};
}

// Runs the streaming system in a small app over WDT files written to a test storage. A test spawns
// its foci, calls load until the tables have been dealt with, then compares requests() with the
// expected set.
struct StreamApp {
    engine::App app;
    explicit StreamApp(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& wdts) {
        support::data::DataFixture fx;
        uint32_t id = 900;
        for (const auto& [map, bytes] : wdts) fx.writer.add(id++, bytes, "world/maps/" + map + "/" + map + ".wdt");
        auto data = fx.open();
        // A gtest ASSERT returns from the enclosing function and does not compile in a
        // constructor, so a failed open throws and ends the test.
        if (!data) throw std::runtime_error(data.error());
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        app.init_resource<TerrainStreamer>();
        app.add_systems(engine::UPDATE, engine::sys<&stream_terrain>());
        app.insert_resource(loading::OpenedInstall{std::move(*data), std::nullopt});
    }
    engine::World& world() { return app.world(); }
    TerrainStreamer& streamer() { return *world().resource_ptr<TerrainStreamer>(); }
    engine::Entity focus(const std::string& map, glm::vec3 at, uint32_t radius, uint32_t objects) {
        const engine::Transform t = engine::Transform::from_translation(at);
        // The global transform is filled in at spawn, so the focus has its position before any
        // propagation has run.
        return world().spawn(StreamTerrain{map, radius, objects}, t, engine::GlobalTransform{t.to_matrix()});
    }
    // Moves the focus's global transform at once (propagation would follow a frame later).
    void move(engine::Entity focus, glm::vec3 at) {
        const engine::Transform t = engine::Transform::from_translation(at);
        world().insert(focus, t);
        world().insert(focus, engine::GlobalTransform{t.to_matrix()});
    }
    // A map without an entry yet is not settled. Failed does count as settled, so load also
    // returns for a table that cannot be read.
    bool settled(const std::string& map) {
        auto it = streamer().maps.find(map);
        return it != streamer().maps.end() && !std::holds_alternative<TerrainStreamer::Loading>(it->second);
    }
    // Frames until every named map has left Loading.
    void load(const std::vector<std::string>& maps) {
        // load returns void because ASSERT_TRUE needs that. The foci must be spawned before the
        // call, since the wait is for maps to appear in the streamer.
        ASSERT_TRUE(app_helpers::run_until(app, [&] {
            return std::all_of(maps.begin(), maps.end(), [&](const std::string& m) { return settled(m); });
        }));
    }
    // Reads the request entities in the world, not the streamer's own records. The set would merge
    // two entities with equal requests, so some tests compare tiles.size() as well.
    std::set<Request> requests() {
        std::set<Request> out;
        if (const auto* requests = world().storage<terrain::TerrainRequest>())
            for (engine::Entity e : requests->entities()) {
                const auto* r = world().get<terrain::TerrainRequest>(e);
                // The request's x is the column and its y the row.
                out.emplace(r->map, r->x, r->y, r->objects);
            }
        return out;
    }
    engine::Entity tile_entity(const std::string& map, uint32_t c, uint32_t r) {
        // at() throws for a tile the streamer does not hold, so a wrong lookup ends the test
        // instead of inserting an empty record.
        return streamer().tiles.at(TileKey{map, c, r}).entity;
    }
};

// Both corners are included: 9, 9, 11, 11 gives 3 x 3 = 9 tiles.
std::set<Request> square(const std::string& map, int c0, int r0, int c1, int r1, bool objects) {
    std::set<Request> out;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) out.emplace(map, c, r, objects);
    return out;
}

TEST(TerrainStreaming, RequestsTheTilesAroundOneFocus) {
    struct Case {
        const char* name;
        std::vector<sw::WdtTile> tiles;
        glm::vec3 at;
        uint32_t radius, objects;
        std::set<Request> want;
    };
    // The object flag is part of the tuple, so changing it for the focus tile takes an erase and a
    // new entry.
    std::set<Request> centre_only = square("m", 9, 9, 11, 11, false);
    centre_only.erase({"m", 10, 10, false});
    centre_only.emplace("m", 10, 10, true);
    // Tiles off the grid are dropped. At the corner (0, 63), columns -1 to 1 and rows 62 to 64
    // leave 2 x 2 tiles. The short table ends after row 2, so around (5, 2) row 3 is absent and
    // the hole takes one more: 9 - 3 - 1 = 5. From column 64 only column 63 is in reach. With the
    // widest radius the focus row saturates at -2147483648, so row 63 is 2147483711 rows away,
    // more than an int32_t can hold.
    const Case cases[] = {
        {"objects for the focus tile only", table(), centre_of(10, 10), 1, 0, centre_only},
        {"radius 0", table(), centre_of(10, 10), 0, 0, {{"m", 10, 10, true}}},
        {"never objects", table(), centre_of(10, 10), 1, NO_OBJECTS, square("m", 9, 9, 11, 11, false)},
        {"map corner", table(), centre_of(0, 63), 1, 1, square("m", 0, 62, 1, 63, true)},
        {"holes and a short table", table(64 * 3, {{5, 1}}), centre_of(5, 2), 1, 1,
         {{"m", 4, 1, true}, {"m", 6, 1, true}, {"m", 4, 2, true}, {"m", 5, 2, true}, {"m", 6, 2, true}}},
        {"far beyond the map", table(), glm::vec3(1e15f, 0.0f, -1e15f), 2, 2, {}},
        {"just past the last column", table(), centre_of(64, 10), 1, 1, square("m", 63, 9, 63, 11, true)},
        // Radii past the grid walk only its 64 x 64 tiles.
        {"radius 100000", table(), centre_of(10, 10), 100000, NO_OBJECTS, square("m", 0, 0, 63, 63, false)},
        {"the widest radius from far beyond", table(), glm::vec3(1e15f, 0.0f, -1e15f), 4294967295u, NO_OBJECTS,
         square("m", 0, 0, 63, 63, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamApp s({{"m", sw::wdt(0, c.tiles)}});
        s.focus("m", c.at, c.radius, c.objects);
        s.load({"m"});
        // The frame that took the finished table already requested the tiles.
        EXPECT_EQ(s.requests(), c.want);
        // A second frame with the focus at rest must neither add nor drop a request.
        s.app.update();
        EXPECT_EQ(s.requests(), c.want);
        EXPECT_EQ(s.streamer().tiles.size(), c.want.size());
    }
}

TEST(TileCoordinates, FloorOfTheTileSizeSaturated) {
    // The result is not clamped to the grid, as the 64 shows. -17000 is about -31.9 tiles, which
    // floors to -32 and gives 0; truncation would give 1. Values too large for an int32_t stop at
    // its limits, and NaN gives 0.
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 32}, {-533.3333f, 31}, {-17000.0f, 0}, {533.3333f * 32.0f, 64}, {1e15f, 2147483647}, {-1e15f, -2147483647 - 1}, {NAN, 0},
    };
    for (auto [v, want] : cases) EXPECT_EQ(tile_of(v), want) << v;
}

TEST(TerrainStreaming, NeighboursStayInTheKeepBandAndGoTwoTilesAway) {
    StreamApp s({{"m", sw::wdt(0, table())}});
    const engine::Entity f = s.focus("m", centre_of(10, 10), 1, 1);
    s.load({"m"});
    ASSERT_EQ(s.requests().size(), 9u);
    // The entity is noted while the tile is still held; after the move tile_entity would throw for
    // it.
    const engine::Entity west = s.tile_entity("m", 9, 10);
    s.world().get_mut<StreamTerrain>(f)->radius = 0;
    s.world().get_mut<StreamTerrain>(f)->object_radius = 0;
    s.app.update();
    // The neighbours also keep their object flag, although the object radius is now 0.
    EXPECT_EQ(s.requests(), square("m", 9, 9, 11, 11, true));  // wanted only the focus tile, kept all
    s.move(f, centre_of(11, 10));
    s.app.update();
    EXPECT_FALSE(s.world().contains(west));  // two columns away now
    // The band around column 11 is columns 10 to 12. Column 12 is not requested, because the band
    // only keeps tiles that are already held.
    EXPECT_EQ(s.requests(), square("m", 10, 9, 11, 11, true));
    s.move(f, centre_of(12, 10));
    s.app.update();
    // Column 10 goes, column 11 stays in the band, (12, 10) is new.
    std::set<Request> want = square("m", 11, 9, 11, 11, true);
    want.emplace("m", 12, 10, true);
    EXPECT_EQ(s.requests(), want);
}

TEST(TerrainStreaming, FociShareTilesOfOneMapAndKeepMapsApart) {
    StreamApp s({{"m", sw::wdt(0, table())}, {"n", sw::wdt(0, table())}});
    // The first focus covers columns 9 to 11 and the second 10 to 12, together 4 x 3 = 12 tiles.
    // The second wants no objects, which must not clear the flag the first one sets on (10, 10).
    s.focus("m", centre_of(10, 10), 1, 0);
    s.focus("m", centre_of(11, 10), 1, NO_OBJECTS);
    // Same coordinates on another map: the tile must get a request of its own.
    s.focus("n", centre_of(10, 10), 0, 0);
    s.load({"m", "n"});
    s.app.update();
    std::set<Request> want = square("m", 9, 9, 12, 11, false);
    want.erase({"m", 10, 10, false});
    want.emplace("m", 10, 10, true);  // objects from the first focus
    want.emplace("n", 10, 10, true);
    EXPECT_EQ(s.requests(), want);
    EXPECT_EQ(s.streamer().tiles.size(), want.size());  // each shared tile requested once
}

TEST(TerrainStreaming, AChangedObjectFlagReplacesTheTileInTheSameFrame) {
    StreamApp s({{"m", sw::wdt(0, table())}});
    const engine::Entity f = s.focus("m", centre_of(10, 10), 1, 0);
    s.load({"m"});
    const engine::Entity before = s.tile_entity("m", 11, 10);
    const engine::Entity centre = s.tile_entity("m", 10, 10);
    // The eight neighbours now want objects, while the focus tile already had them.
    s.world().get_mut<StreamTerrain>(f)->object_radius = 1;
    s.app.update();
    // The flag is not edited in place: the old entity goes and a new one takes over the tile, so
    // the entity has to be looked up again.
    EXPECT_FALSE(s.world().contains(before));
    const engine::Entity after = s.tile_entity("m", 11, 10);
    ASSERT_TRUE(s.world().contains(after));
    EXPECT_TRUE(s.world().get<terrain::TerrainRequest>(after)->objects);
    EXPECT_EQ(s.tile_entity("m", 10, 10), centre);  // unchanged flag: the same request
    EXPECT_EQ(s.requests(), square("m", 9, 9, 11, 11, true));
    // Without a focus every tile goes.
    s.world().despawn(f);
    // One frame is enough, as no keep band remains without a focus.
    s.app.update();
    EXPECT_TRUE(s.requests().empty());
    EXPECT_TRUE(s.streamer().tiles.empty());
}

TEST(TerrainStreaming, ABadTableWarnsOnceAndIsNeverRetried) {
    support::data::LogCapture log("quorvex_render::streaming");
    // Three bytes are no readable table, and "absent" is not in the storage at all. The two cover
    // a failed parse and a failed read.
    StreamApp s({{"broken", {1, 2, 3}}});
    s.focus("broken", centre_of(10, 10), 1, 1);
    s.focus("absent", centre_of(10, 10), 1, 1);
    s.load({"broken", "absent"});
    // Both foci are still there, so a retry in one of these frames would log a further warning.
    for (int i = 0; i < 3; ++i) s.app.update();
    EXPECT_TRUE(std::holds_alternative<TerrainStreamer::Failed>(s.streamer().maps.at("broken")));
    EXPECT_TRUE(std::holds_alternative<TerrainStreamer::Failed>(s.streamer().maps.at("absent")));
    EXPECT_EQ(log.count_prefix("warning terrain streaming: map 'broken': "), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("warning terrain streaming: map 'absent': "), 1u) << log.joined();
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(s.requests().empty());
}

TEST(TerrainStreaming, NothingHappensWithoutTheGameData) {
    StreamApp s({{"m", sw::wdt(0, table())}});
    s.focus("m", centre_of(10, 10), 1, 1);
    s.load({"m"});
    ASSERT_EQ(s.requests().size(), 9u);
    // The tiles already held must survive the loss of the resource, while the new focus on "n"
    // must not even create a map entry.
    s.world().remove_resource<loading::OpenedInstall>();
    s.focus("n", centre_of(10, 10), 1, 1);
    s.app.update();
    EXPECT_EQ(s.requests().size(), 9u);
    EXPECT_FALSE(s.streamer().maps.contains("n"));
}

}  // namespace
}  // namespace quorvex_render::streaming
