// Per-frame cost (one iteration is one frame) of:
//  - placing the four sky bodies at noon, the glows' sight tests included, over flat terrain of
//    3 x 3 map tiles under 20,000 collision triangles of roofs away from the line of sight;
//  - choosing the nearest map lights: 9 tiles of 400 lights each, 200 of them within reach.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "quorvex_render/celestial.hpp"
#include "quorvex_render/world_lights.hpp"
#include "../common/terrain.hpp"

using namespace quorvex_render;

namespace {

using bench_common::CHUNK;

terrain::TerrainHeights flat_terrain(float half) {
    const int32_t n = static_cast<int32_t>(std::ceil(half / CHUNK));
    return bench_common::flat_terrain(-n, n, -n, n);
}

void BM_PlaceSkyBodies(benchmark::State& state) {
    const terrain::TerrainHeights ground = flat_terrain(800.0f);
    collision::StoreHandle walls;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(200.0f, 800.0f);
    for (uint64_t owner = 1; owner <= 10000; ++owner) {
        const float x = at(rng), z = at(rng);
        collision::register_triangles(walls, owner,
                                      std::vector<collision::CollisionTriangle>{{{x, 5, z}, {x + 2, 5, z}, {x, 5, z + 2}},
                                                                                {{x + 2, 5, z}, {x + 2, 5, z + 2}, {x, 5, z + 2}}});
    }
    std::vector<celestial::CelestialSprite> bodies;
    for (const auto& body : celestial::BODIES) bodies.push_back({{}, 0.5f, body.kind});
    celestial::Sky sky;
    sky.d = celestial::day_fraction(12.0f);
    sky.position = {0, 2, 0};
    sky.distance = 650.0f;
    sky.dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (auto& b : bodies) benchmark::DoNotOptimize(celestial::place_body(b, sky, &walls.get(), &ground));
    }
}
BENCHMARK(BM_PlaceSkyBodies)->Unit(benchmark::kMicrosecond);

void BM_NearestMapLights(benchmark::State& state) {
    quorvex_formats::lgt::Lgt file;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> offset(-533.0f, 533.0f);
    for (uint16_t c = 31; c <= 33; ++c) {
        for (uint16_t r = 31; r <= 33; ++r) {
            for (int i = 0; i < 400; ++i) {
                quorvex_formats::lgt::PointLight l;
                l.id = static_cast<uint32_t>(file.point_lights.size());
                l.position = {offset(rng), offset(rng), 0.0f};
                l.attenuation_end = 10.0f;
                l.intensity = 1.0f;
                l.tile_x = c;
                l.tile_y = r;
                file.point_lights.push_back(l);
            }
        }
    }
    // Pull 200 of them within reach of the camera at the map origin.
    for (int i = 0; i < 200; ++i) file.point_lights[i * 18].position = {offset(rng) / 10.0f, offset(rng) / 10.0f, 0.0f};
    const world_lights::MapLights map = world_lights::MapLights::from_file(std::move(file));
    for (auto _ : state) benchmark::DoNotOptimize(world_lights::nearest_lights(map, {0, 0, 0}));
}
BENCHMARK(BM_NearestMapLights)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
