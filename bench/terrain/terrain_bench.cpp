// Terrain tiles: load_tile of a full 256-chunk tile with four layers per chunk (the work of one
// pool task), build_tile with the height-table insert and the terrain water on the main thread
// (the hitch of the frame that finishes a tile), ground_height / level_at queries over a
// 3 x 3-tile area, and a board switch on the loading pool.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.hpp"
#include "engine/command_queue.hpp"
#include "engine/tasks.hpp"
#include "engine/world.hpp"
#include "quorvex_render/tile.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "support/world.hpp"

namespace {

namespace sw = support::world;
namespace adt = quorvex_formats::adt;
namespace render = engine::render;
using namespace quorvex_render;

// Measures terrain work from file bytes to queries on synthetic tiles. The helpers produce chunk,
// texture and liquid descriptions, which are either encoded into an in-process install and loaded
// back by path, or copied straight into parsed structures for the queries. Loading and building
// share one lazily built install, and the two query benchmarks share one filled area. The board
// switch has its own install with two maps and runs the real terrain system, so it also covers
// task start and pool waiting. Expensive fixtures are created before the timed loops begin.
constexpr float CHUNK = adt::CHUNK_SIZE;

// A 256 x 256 DXT1 texture with its mip chain, one colour.
std::vector<uint8_t> dxt_texture(uint8_t r, uint8_t g, uint8_t b) {
    sw::BlpSpec shape;
    shape.encoding = 2;
    shape.alpha_depth = 0;
    shape.has_mips = 1;
    shape.width = shape.height = 256;
    const auto block = sw::bc1_solid(r, g, b);
    // Nine levels, from 256 down to 1; halving 1 gives 0 and ends the loop. The largest level has
    // 64 x 64 = 4,096 blocks. Sides 2 and 1 divide to 0, and the lower bound of one block keeps
    // those levels from being empty.
    for (uint32_t side = 256; side >= 1; side /= 2) {
        const uint32_t blocks = std::max(1u, side / 4) * std::max(1u, side / 4);
        std::vector<uint8_t> level;
        for (uint32_t i = 0; i < blocks; ++i) level.insert(level.end(), block.begin(), block.end());
        shape.mips.push_back(std::move(level));
    }
    return sw::blp(shape);
}

// Tile (tx, ty) of the map: 256 chunks, each with a liquid instance and four layers.
std::vector<sw::McnkSpec> tile_chunks(int tx, int ty) {
    std::vector<sw::McnkSpec> chunks(256);
    for (uint32_t i = 0; i < 256; ++i) {
        auto& c = chunks[i];
        c.index_x = i % 16;
        c.index_y = i / 16;
        // The chunk's row moves it along the first axis and its column along the second, both
        // towards negative values. The tile numbers follow the same swap: ty goes with the row and
        // tx with the column. Chunk 17 of tile (0, 0) has row 1 and column 1 and lies at (-CHUNK,
        // -CHUNK).
        c.position = {-(static_cast<float>(ty) * 16 + c.index_y) * CHUNK, -(static_cast<float>(tx) * 16 + c.index_x) * CHUNK,
                      0.0f};
        std::vector<float> heights(145);
        // Gives uneven ground with whole heights from 0 to 12 that shifts from chunk to chunk:
        // chunk 0 starts 0, 7, 1 and chunk 1 starts 1, 8, 2.
        for (uint32_t v = 0; v < 145; ++v) heights[v] = static_cast<float>((v * 7 + i) % 13);
        c.heights = heights;
        c.normals = std::vector<std::array<int8_t, 3>>(145, {0, 0, 127});
    }
    return chunks;
}

// Every chunk gets a base layer without an alpha map and three layers above it with the same one.
// The map is 64 x 64 and rises by 4 per row, so row 63 holds 252 and still fits a byte. The
// layers' first number is an index into the list of texture ids, which must match the ids written
// by add_tile_tables.
std::vector<uint8_t> tile_tex() {
    std::vector<uint8_t> alpha(4096);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((i / 64) * 4);
    std::vector<std::vector<sw::LayerSpec>> chunks(256);
    for (auto& layers : chunks) {
        layers.push_back({0, 0, {}});
        for (uint32_t k = 1; k < 4; ++k) layers.push_back({k, 0x100, alpha});
    }
    return sw::adt_tex({1001, 1002, 1003, 1004}, {}, {{0x10}, {0x20}, {0}, {0x30}}, chunks);
}

// Puts flat liquid at height 6 on every second chunk, 128 of 256. A row has 16 chunks, so the even
// columns are wet in each row and the water forms stripes. The ground spans 0 to 12 and therefore
// lies partly above it.
std::vector<sw::LiquidSpec> tile_liquids() {
    std::vector<sw::LiquidSpec> out;
    for (uint32_t i = 0; i < 256; i += 2) {
        sw::LiquidSpec s;
        s.chunk = i;
        s.liquid_type = 1;
        s.min_height = s.max_height = 6.0f;
        out.push_back(s);
    }
    return out;
}

// The liquid tables (type 1 in vertex format 0) and the four textures the tile's layers name.
void add_tile_tables(support::data::DataFixture& fx) {
    support::db2::TableBuilder types("LiquidType"), materials("LiquidMaterial"), objects("LiquidObject");
    types.id().column("SoundBank", support::db2::Type::Int).column("MaterialID", support::db2::Type::Int);
    // Type 1 is the type that tile_liquids names. Its MaterialID is 1, and row 1 of the material
    // table gives vertex format 0, so both rows have to stay in step.
    types.row(1, {0, 1});
    materials.id().column("LVF", support::db2::Type::Int).row(1, {0});
    objects.id().column("LiquidTypeID", support::db2::Type::Int);
    fx.add_table(types);
    fx.add_table(materials);
    fx.add_table(objects);
    fx.writer.add(1001, dxt_texture(200, 100, 50));
    fx.writer.add(1002, dxt_texture(50, 200, 100));
    fx.writer.add(1003, dxt_texture(100, 50, 200));
    fx.writer.add(1004, dxt_texture(90, 90, 90));
}

// All files must be added before the storage is opened. A failed open throws, so code that gets a
// TileData may dereference data without a test. The map folder and the tile numbers in the paths
// have to match the "bench", 0, 0 that the benchmarks pass to load_tile.
struct TileData {
    support::data::DataFixture fx;
    std::shared_ptr<quorvex_data::GameData> data;
    TileData() {
        add_tile_tables(fx);
        fx.writer.add(900, sw::wdt(0x04, {}), "world/maps/bench/bench.wdt");
        fx.writer.add(2000, sw::adt_root(tile_chunks(0, 0), tile_liquids()), "world/maps/bench/bench_0_0.adt");
        fx.writer.add(2001, tile_tex(), "world/maps/bench/bench_0_0_tex0.adt");
        fx.writer.add(2002, sw::adt_obj({}, {}, {}, {}), "world/maps/bench/bench_0_0_obj0.adt");
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        data = *opened;
    }
};

// Built on the first call and then kept. Callers fetch it before their loop, so writing the files
// is not timed.
TileData& tile_data() {
    static TileData d;
    return d;
}

// Loads the tile from the install again in each iteration, and the chunk count catches a tile that
// loaded only in part. One item is one tile.
void BM_LoadTile(benchmark::State& state) {
    auto& d = tile_data();
    for (auto _ : state) {
        auto tile = terrain::load_tile(*d.data, std::nullopt, "bench", 0, 0);
        if (!tile || tile->root.chunks.size() != 256) state.SkipWithError("tile did not load");
        benchmark::DoNotOptimize(tile);
    }
    state.SetItemsProcessed(state.iterations());
}

// What terrain_tiles does on the main thread for a ready tile, without the GPU uploads (those
// happen in the render step).
void BM_BuildTileAndTables(benchmark::State& state) {
    auto& d = tile_data();
    // Loaded once, outside the loop: building only reads the result, so the same tile serves all
    // iterations.
    auto loaded = terrain::load_tile(*d.data, std::nullopt, "bench", 0, 0);
    if (!loaded) {
        state.SkipWithError("tile did not load");
        return;
    }
    engine::World world;
    render::Assets<render::Mesh> meshes;
    render::Assets<render::Material> materials;
    render::Assets<render::Image> images;
    spawn::SharedModelAssets shared;
    liquid::LiquidLooks looks;
    terrain::TerrainHeights heights;
    water::WaterLevels levels;
    const loading::OpenedInstall install{d.data, std::nullopt};
    const uint64_t key = 42;
    for (auto _ : state) {
        engine::CommandQueue queue;
        engine::Commands cmds(world, queue);
        // The key is the same in each iteration, so the old entries are taken out before the new
        // ones go in. Otherwise the tables would grow and later iterations would measure something
        // else. On the first pass there is nothing to remove.
        heights.remove_tile(key);
        heights.insert_tile(key, loaded->root.chunks, loaded->tex, loaded->colors);
        levels.remove_owner(key);
        water::add_tile_water(levels, key, loaded->root, loaded->liquid_formats);
        const auto built = terrain::build_tile(cmds, meshes, materials, images, shared, *loaded, false);
        // Uses the root entity that build_tile returned, so it must come after it, while both
        // still write to the same queue. The entities' data reaches the world when the queue is
        // applied.
        terrain::spawn_tile_liquids(cmds, meshes, materials, looks, install, *loaded, built.root);
        queue.apply(world, [](const auto&, std::string_view) {});
        state.PauseTiming();
        // Cleans up outside the timing. The despawn has to be applied before the unused assets are
        // collected, since the tile's entities may still hold them until then; without this, each
        // iteration would leave a tile behind.
        engine::CommandQueue clear;
        engine::Commands(world, clear).entity(built.root).despawn();
        clear.apply(world, [](const auto&, std::string_view) {});
        meshes.collect_unused();
        materials.collect_unused();
        images.collect_unused();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

// Nine tiles of flat-ish chunks, water over every other chunk.
struct Area {
    terrain::TerrainHeights heights;
    water::WaterLevels levels;
    Area() {
        for (int tx = 0; tx < 3; ++tx) {
            for (int ty = 0; ty < 3; ++ty) {
                adt::AdtRoot root;
                for (const auto& chunk : tile_chunks(tx, ty)) {
                    adt::Chunk c;
                    c.index_x = chunk.index_x;
                    c.index_y = chunk.index_y;
                    c.position = chunk.position;
                    // tile_chunks always sets the heights, so the optional can be dereferenced
                    // here.
                    c.heights = *chunk.heights;
                    root.chunks.push_back(std::move(c));
                }
                for (const auto& liquid : tile_liquids()) {
                    adt::LiquidInstance l;
                    l.chunk = liquid.chunk;
                    l.width = l.height = 8;
                    l.min_height = l.max_height = liquid.min_height;
                    // Marks all 8 x 8 cells of the chunk as holding liquid, so a wet chunk has no
                    // holes.
                    l.exists.assign(64, 1);
                    root.liquids.push_back(std::move(l));
                }
                // Keys run from 1 to 9 and differ per tile: tile (2, 1) gets 2 * 3 + 1 + 1 = 8.
                // Both tables use the same key for a tile.
                const uint64_t key = static_cast<uint64_t>(tx * 3 + ty + 1);
                heights.insert_tile(key, root.chunks, {}, {});
                water::add_tile_water(levels, key, root, {});
            }
        }
    }
};

Area& area() {
    static Area a;
    return a;
}

// The fixed seed gives both query benchmarks the same points. They span 48 chunks on each axis,
// the full side of the area. The count must remain a power of two, because the callers wrap their
// index with & 4095: index 4096 goes back to 0.
std::vector<glm::vec2> points() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0.0f, 3 * 16 * CHUNK);
    std::vector<glm::vec2> out(4096);
    for (auto& p : out) p = {d(rng), d(rng)};
    return out;
}

void BM_GroundHeight(benchmark::State& state) {
    const auto& a = area();
    const auto ps = points();
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const glm::vec2 p = ps[i++ & 4095];
        auto h = terrain::ground_height(a.heights, p.x, p.y);
        hits += h.has_value();
        benchmark::DoNotOptimize(h);
    }
    // Each query must have found ground, or the time would include cheap misses. The test sits
    // after the loop, so the loop itself only adds to a count.
    if (hits != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a point of the area had no ground");
    state.SetItemsProcessed(state.iterations());
}

// Has no hit count, because points over the dry chunks are expected and belong to the mix being
// measured.
void BM_LevelAt(benchmark::State& state) {
    const auto& a = area();
    const auto ps = points();
    std::size_t i = 0;
    for (auto _ : state) {
        const glm::vec2 p = ps[i++ & 4095];
        benchmark::DoNotOptimize(a.levels.level_at(p.x, p.y));
    }
    state.SetItemsProcessed(state.iterations());
}

// The old board's map with OLD_TILES copies of the full tile and the new board's with one.
constexpr int OLD_TILES = 48;
// Writes both maps from one set of encoded bytes, so the tiles differ only in path and id. Their
// chunk positions are all those of tile (0, 0), which is enough here because the tiles are loaded
// and not built. Ids count up from 3000, clear of the texture ids from 1001 to 1004: two map files
// and 49 tiles of three files each end at 3148.
struct SwitchData {
    support::data::DataFixture fx;
    std::shared_ptr<quorvex_data::GameData> data;
    SwitchData() {
        add_tile_tables(fx);
        const auto root = sw::adt_root(tile_chunks(0, 0), tile_liquids());
        const auto tex = tile_tex();
        const auto obj = sw::adt_obj({}, {}, {}, {});
        uint32_t id = 3000;
        auto add_tile = [&](const std::string& map, int x) {
            const std::string base = "world/maps/" + map + "/" + map + "_" + std::to_string(x) + "_0";
            fx.writer.add(id++, root, base + ".adt");
            fx.writer.add(id++, tex, base + "_tex0.adt");
            fx.writer.add(id++, obj, base + "_obj0.adt");
        };
        for (const char* map : {"old", "new"}) {
            fx.writer.add(id++, sw::wdt(0x04, {}), std::string("world/maps/") + map + "/" + map + ".wdt");
            for (int x = 0; x < (std::string(map) == "old" ? OLD_TILES : 1); ++x) add_tile(map, x);
        }
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        data = *opened;
    }
};

// A board switch: the old board's tiles have just been requested (their loads queued on the
// loading pool), then the board goes (its requests despawned) and the new board's first tile is
// requested. Timed: from the switch until that tile's load is done, through terrain_tiles without
// a renderer (loads start and finish; nothing is built).
void BM_BoardSwitchFirstTile(benchmark::State& state) {
    static SwitchData d;
    double old_loads = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::App app;
        app.insert_resource(loading::OpenedInstall{d.data, std::nullopt});
        app.init_resource<spawn::SharedModelAssets>();
        app.init_resource<terrain::TerrainHeights>();
        app.init_resource<water::WaterLevels>();
        app.init_resource<liquid::LiquidLooks>();
        app.add_systems(engine::UPDATE, engine::sys<&terrain::terrain_tiles>());
        engine::World& w = app.world();
        std::vector<engine::Entity> old;
        for (int x = 0; x < OLD_TILES; ++x) old.push_back(w.spawn(terrain::TerrainRequest{"old", x, 0, false}));
        // Starts the old board's loads before timing resumes, so the switch meets a pool that
        // already has work.
        app.update();
        state.ResumeTiming();
        for (engine::Entity e : old) w.despawn(e);
        const engine::Entity first = w.spawn(terrain::TerrainRequest{"new", 0, 0, false});
        // This update lets the terrain system see both the despawned requests and the new one, and
        // start the new load. No further update runs during the wait, so the loop below watches
        // the task directly.
        app.update();
        for (;;) {
            const auto* task = w.get<terrain::TerrainTask>(first);
            // A missing task also ends the wait, so the loop cannot spin on an entity that has
            // none.
            if (!task || task->task.is_finished()) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        // What the pool still has to do for the old board counts against the next switch: wait.
        const auto settle = std::chrono::steady_clock::now();
        const bool settled = engine::async_compute_pool().spawn([] { return 0; }).wait().ok();
        old_loads += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - settle).count();
        state.ResumeTiming();
        if (!settled) {
            state.SkipWithError("the pool's settle task failed");
            break;
        }
    }
    state.counters["pool threads"] = static_cast<double>(engine::async_compute_pool().thread_count());
    // The sum over all iterations is divided by their number when reported, giving the mean wait
    // per switch.
    state.counters["old loads left ms"] = benchmark::Counter(old_loads, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_LoadTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTileAndTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroundHeight);
BENCHMARK(BM_LevelAt);
// Real time is needed because the load runs on pool threads while this thread mostly sleeps, which
// its CPU time would not show.
BENCHMARK(BM_BoardSwitchFirstTile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
