// Benchmarks of the navigation and collision core:
//  - segment tests per second against a world of 200,000 triangles;
//  - building the walk map of a 1,000 x 1,000-yard synthetic terrain with 50 buildings;
//  - unit path searches per second on that world.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

using namespace quorvex_render;
using collision::CollisionTriangle;

namespace {

constexpr float SIZE = 1000.0f;
constexpr float CHUNK = 33.333332f;
constexpr float UNIT = 4.1666665f;

float hills(float x, float z) { return 3.0f * std::sin(x * 0.013f) * std::cos(z * 0.017f) + 0.8f * std::sin(x * 0.05f + z * 0.03f); }

// Terrain chunks over [0, SIZE] x [0, SIZE] with gentle hills.
terrain::TerrainHeights make_terrain() {
    std::vector<quorvex_formats::adt::Chunk> chunks;
    const int32_t last = static_cast<int32_t>(std::ceil(SIZE / CHUNK));
    for (int32_t i = -last; i <= 0; ++i) {
        for (int32_t j = -last; j <= 0; ++j) {
            quorvex_formats::adt::Chunk c;
            c.position = {static_cast<float>(i) * CHUNK, static_cast<float>(j) * CHUNK, 0.0f};
            c.heights.assign(145, 0.0f);
            for (int row = 0; row < 17; ++row) {
                const bool inner = row % 2 == 1;
                for (int col = 0; col < (inner ? 8 : 9); ++col) {
                    const float r = static_cast<float>(row / 2) + (inner ? 0.5f : 0.0f);
                    const float k = static_cast<float>(col) + (inner ? 0.5f : 0.0f);
                    const float cx = c.position[0] - r * UNIT, cy = c.position[1] - k * UNIT;  // client X, Y
                    c.heights[(row / 2) * 17 + (inner ? 9 : 0) + col] = hills(-cy, -cx);
                }
            }
            chunks.push_back(std::move(c));
        }
    }
    terrain::TerrainHeights t;
    t.insert_tile(1, chunks, {}, {});
    return t;
}

void add_box(std::vector<CollisionTriangle>& out, glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                            {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (const auto& f : faces) {
        out.push_back({p[f[0]], p[f[1]], p[f[2]]});
        out.push_back({p[f[0]], p[f[2]], p[f[3]]});
    }
}

// Fifty houses: floor, four walls with a door gap, a roof; two of them with an upper storey.
collision::WorldCollision make_buildings(const terrain::TerrainHeights& t) {
    collision::WorldCollision c;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(40.0f, SIZE - 60.0f);
    for (uint64_t b = 0; b < 50; ++b) {
        const float x = pos(rng), z = pos(rng);
        const float g = terrain::ground_height(t, x + 6, z + 5).value_or(0.0f);
        const float base = g + 0.3f, w = 12, d = 10, h = 4;
        std::vector<CollisionTriangle> tris;
        add_box(tris, {x, g - 1, z}, {x + w, base, z + d});                      // floor slab
        add_box(tris, {x, base, z}, {x + 0.4f, base + h, z + d});                // west
        add_box(tris, {x + w - 0.4f, base, z}, {x + w, base + h, z + d});        // east
        add_box(tris, {x, base, z + d - 0.4f}, {x + w, base + h, z + d});        // north
        add_box(tris, {x, base, z}, {x + 5, base + h, z + 0.4f});                // south, left of the door
        add_box(tris, {x + 7, base, z}, {x + w, base + h, z + 0.4f});            // south, right of the door
        add_box(tris, {x - 0.5f, base + h, z - 0.5f}, {x + w + 0.5f, base + h + 0.3f, z + d + 0.5f});  // roof
        collision::register_triangles(c.store, b + 1, std::move(tris));
    }
    return c;
}

struct BoardWorld {
    terrain::TerrainHeights terrain = make_terrain();
    collision::WorldCollision collision = make_buildings(terrain);
    water::WaterLevels water;
};

const BoardWorld& board_world() {
    static const BoardWorld w;
    return w;
}

// 200,000 small triangles of random orientation scattered over the area.
const collision::StoreHandle& dense_store() {
    static const collision::StoreHandle store = [] {
        collision::StoreHandle h;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(0.0f, SIZE), off(-1.5f, 1.5f), height(0.0f, 6.0f);
        for (uint64_t e = 0; e < 200; ++e) {
            std::vector<CollisionTriangle> tris;
            tris.reserve(1000);
            for (int i = 0; i < 1000; ++i) {
                const glm::vec3 a(pos(rng), height(rng), pos(rng));
                tris.push_back({a, a + glm::vec3(off(rng), off(rng), off(rng)), a + glm::vec3(off(rng), off(rng), off(rng))});
            }
            collision::register_triangles(h, e + 1, std::move(tris));
        }
        return h;
    }();
    return store;
}

void BM_SegmentBlocked(benchmark::State& state) {
    const collision::CollisionStore& store = dense_store().get();
    const float length = static_cast<float>(state.range(0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(20.0f, SIZE - 20.0f), angle(0.0f, 6.2831855f), height(0.5f, 3.0f);
    std::vector<std::pair<glm::vec3, glm::vec3>> segments;
    for (int i = 0; i < 4096; ++i) {
        const glm::vec3 a(pos(rng), height(rng), pos(rng));
        const float t = angle(rng);
        segments.push_back({a, a + glm::vec3(std::cos(t) * length, 0.0f, std::sin(t) * length)});
    }
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto& [a, b] = segments[i++ & 4095];
        hits += collision::segment_blocked(store, a, b).has_value();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentBlocked)->Arg(2)->Arg(10)->Arg(40);

void BM_WalkMapBuild(benchmark::State& state) {
    const BoardWorld& w = board_world();
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto map = walkmap::WalkMap::build(w.terrain, w.collision, w.water, 0, 0, SIZE, SIZE);
        nodes = map.ok() ? map->nodes.size() : 0;
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_WalkMapBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindPath(benchmark::State& state) {
    const BoardWorld& w = board_world();
    pathfinding::NavGrid grid;  // shared across the searches, as in the game
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(50.0f, SIZE - 50.0f), angle(0.0f, 6.2831855f);
    const float distance = static_cast<float>(state.range(0));
    std::vector<std::pair<glm::vec3, glm::vec3>> trips;
    for (int i = 0; i < 256; ++i) {
        const float x = pos(rng), z = pos(rng), t = angle(rng);
        const float gx = std::clamp(x + std::cos(t) * distance, 5.0f, SIZE - 5.0f);
        const float gz = std::clamp(z + std::sin(t) * distance, 5.0f, SIZE - 5.0f);
        trips.push_back({{x, terrain::ground_height(w.terrain, x, z).value_or(0), z},
                         {gx, terrain::ground_height(w.terrain, gx, gz).value_or(0), gz}});
    }
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto& [from, to] = trips[i++ & 255];
        found += pathfinding::find_path(w.terrain, w.collision.store, grid.cache, from, to).has_value();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["chunks"] = static_cast<double>(pathfinding::cached_blocks(grid.cache));
}
BENCHMARK(BM_FindPath)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
