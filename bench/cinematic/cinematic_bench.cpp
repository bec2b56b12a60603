// Flight probing before a fly-over, in ms per flight:
//  - collect_blockers over a 2,000-unit rail (about 4,000 samples) through a world of 200,000
//    collision triangles with view walls (roofs) among them;
//  - lift_path_clear with bound 25 on a rail whose first third runs under a roof.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "quorvex_render/cinematic/flight.hpp"
#include "../common/terrain.hpp"

using namespace quorvex_render;
using collision::CollisionTriangle;

namespace {

constexpr float LENGTH = 2000.0f;
constexpr float STREET_Z = 500.0f;

// Flat terrain at height 0 over x in [-100, LENGTH + 100], z in [STREET_Z - 100, STREET_Z + 100].
terrain::TerrainHeights flat_ground() {
    const auto lo = terrain::chunk_key_at(-100.0f, STREET_Z - 100.0f);
    const auto hi = terrain::chunk_key_at(LENGTH + 100.0f, STREET_Z + 100.0f);
    return bench_common::flat_terrain(hi.i, lo.i, hi.j, lo.j);
}

void add_box(std::vector<CollisionTriangle>& out, glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                            {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (const auto& f : faces) {
        out.push_back({c[f[0]], c[f[1]], c[f[2]]});
        out.push_back({c[f[0]], c[f[2]], c[f[3]]});
    }
}

// 200,000 triangles in boxes along the street: three quarters solid, a quarter roofs (view walls).
struct Town {
    terrain::TerrainHeights ground = flat_ground();
    collision::WorldCollision solid;
    sight::ViewWalls walls;

    Town() {
        std::mt19937 rng(46);
        std::uniform_real_distribution<float> along(0.0f, LENGTH), across(-40.0f, 40.0f), up(0.0f, 14.0f);
        std::vector<CollisionTriangle> boxes, roofs;
        const int count = 200000 / 12;
        for (int i = 0; i < count; ++i) {
            const glm::vec3 lo{along(rng), up(rng), STREET_Z + across(rng)};
            add_box(i % 4 == 0 ? roofs : boxes, lo, lo + glm::vec3(1.5f, 1.0f, 1.5f));
        }
        // Entities of a thousand triangles each, as map objects register them.
        for (std::size_t k = 0, e = 1; k < boxes.size(); k += 996, ++e)
            collision::register_triangles(solid.store, e,
                                          std::vector<CollisionTriangle>(boxes.begin() + k,
                                                                         boxes.begin() + std::min(k + 996, boxes.size())));
        for (std::size_t k = 0, e = 1; k < roofs.size(); k += 996, ++e)
            collision::register_triangles(walls.walls, e,
                                          std::vector<CollisionTriangle>(roofs.begin() + k,
                                                                         roofs.begin() + std::min(k + 996, roofs.size())));
    }
};

const Town& town() {
    static const Town t;
    return t;
}

// A street rail at `height` with a gentle sway, a control point every 50 units.
cinematic::CurvePath street_rail(float height) {
    std::vector<glm::vec3> pts;
    for (int i = 0; i <= 40; ++i) {
        const float x = i * 50.0f;
        pts.push_back({x, height + 2.0f * std::sin(x * 0.01f), STREET_Z + 10.0f * std::sin(x * 0.004f)});
    }
    return cinematic::CurvePath::make(std::move(pts), false);
}

void BM_CollectBlockers(benchmark::State& state) {
    const Town& t = town();
    const cinematic::CurvePath rail = street_rail(8.0f);
    const auto steps = static_cast<uint32_t>(std::ceil(2.0f * rail.total_length()));
    const cinematic::FlightProbe probe{steps, &rail, &t.ground, 1.0f, &t.solid.store.get(), &t.walls};
    std::size_t found = 0;
    for (auto _ : state) {
        auto blockers = cinematic::collect_blockers(probe, 0, steps);
        found = blockers.size();
        benchmark::DoNotOptimize(blockers.data());
    }
    state.counters["samples"] = steps + 1;
    state.counters["blocked"] = static_cast<double>(found);
}
BENCHMARK(BM_CollectBlockers)->Unit(benchmark::kMillisecond);

void BM_LiftPathClear(benchmark::State& state) {
    const Town& t = town();
    // A roof 0.5 above the rail over its first third.
    sight::ViewWalls roofed;
    std::vector<CollisionTriangle> roof;
    for (float x = 0.0f; x < LENGTH / 3.0f; x += 20.0f) {
        const float x1 = x + 20.0f;
        roof.push_back({{x, 5.5f, STREET_Z - 20}, {x1, 5.5f, STREET_Z - 20}, {x, 5.5f, STREET_Z + 20}});
        roof.push_back({{x1, 5.5f, STREET_Z - 20}, {x1, 5.5f, STREET_Z + 20}, {x, 5.5f, STREET_Z + 20}});
    }
    collision::register_triangles(roofed.walls, 1, std::move(roof));
    std::vector<glm::vec3> pts;
    for (int i = 0; i <= 40; ++i) pts.push_back({i * 50.0f, 5.0f, STREET_Z});
    const cinematic::CurvePath rail = cinematic::CurvePath::make(std::move(pts), false);
    float raised = 0.0f;
    for (auto _ : state) {
        cinematic::CurvePath lifted = cinematic::lift_path_clear(rail, t.ground, collision::CollisionStore{}, roofed, 1.0f, 25.0f);
        raised = 0.0f;
        for (std::size_t i = 0; i < lifted.points.size(); ++i) raised += lifted.points[i].y - rail.points[i].y;
        benchmark::DoNotOptimize(lifted.points.data());
    }
    state.counters["units_raised"] = raised;
}
BENCHMARK(BM_LiftPathClear)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
