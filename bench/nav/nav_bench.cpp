// Benchmarks of the navigation and collision core:
//  - segment tests per second against a world of 200,000 triangles (nearest hit and any hit), and
//    the time to register those triangles, and one triangle 4,090 units across;
//  - building the walk map of a 1,000 x 1,000-yard synthetic terrain with 50 buildings;
//  - unit path searches per second on that world, warm (chunks cached) and cold (chunks built).
// Built with Embree 3 and Recast/Detour, the same work is measured with them on the same
// triangles, segments, terrain and trips, both sides' results are compared, and the ratios are
// printed at the end (ours / theirs, above 1 is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "platform/os/memory.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"
#include "../common/terrain.hpp"

#ifdef NAV_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif
#ifdef NAV_BENCH_RECAST
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#endif

using namespace quorvex_render;
using collision::CollisionTriangle;

namespace {

constexpr float SIZE = 1000.0f;
using bench_common::CHUNK;
// Side of one terrain square. The height loop below puts eight squares along each side of a chunk.
constexpr float UNIT = 4.1666665f;

// The two waves add up to at most 3.8 in either direction, which keeps all of the terrain well
// inside the height range given to Recast further down.
float hills(float x, float z) { return 3.0f * std::sin(x * 0.013f) * std::cos(z * 0.017f) + 0.8f * std::sin(x * 0.05f + z * 0.03f); }

// Terrain chunks over [0, SIZE] x [0, SIZE] with gentle hills.
terrain::TerrainHeights make_terrain() {
    // Client X and Y are the negated world z and x, so the chunks with negative indices are the
    // ones that cover positive world coordinates. Rounding up covers the area's far edge.
    const int32_t last = static_cast<int32_t>(std::ceil(SIZE / CHUNK));
    return bench_common::chunk_terrain(-last, 0, -last, 0, [](quorvex_formats::adt::Chunk& c) {
        // A chunk stores 17 rows that alternate between 9 corner heights and 8 heights at the
        // squares' centres; the centre rows are shifted by half a square both ways.
        for (int row = 0; row < 17; ++row) {
            const bool inner = row % 2 == 1;
            for (int col = 0; col < (inner ? 8 : 9); ++col) {
                const float r = static_cast<float>(row / 2) + (inner ? 0.5f : 0.0f);
                const float k = static_cast<float>(col) + (inner ? 0.5f : 0.0f);
                const float cx = c.position[0] - r * UNIT, cy = c.position[1] - k * UNIT;  // client X, Y
                // Each corner row and the centre row after it take 17 entries together. Row 3,
                // column 2 is a centre: index 1 * 17 + 9 + 2 = 28, at 1.5 and 2.5 squares from the
                // chunk's origin. The swapped, negated arguments turn client coordinates into
                // world x and z.
                c.heights[(row / 2) * 17 + (inner ? 9 : 0) + col] = hills(-cy, -cx);
            }
        }
    });
}

// Corners 0 to 3 go round the bottom and 4 to 7 lie above them in the same order. Every face is
// wound so that its normal points out of the box; Recast takes a triangle as walkable only if its
// normal points up, so reversing the top face would lose the floors and roofs there.
void add_box(std::vector<CollisionTriangle>& out, glm::vec3 lo, glm::vec3 hi) {
    const glm::vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                            {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (const auto& f : faces) {
        out.push_back({p[f[0]], p[f[1]], p[f[2]]});
        out.push_back({p[f[0]], p[f[2]], p[f[3]]});
    }
}

struct House {
    float x, z;  // low corner; 12 x 10 yards
};

// Fifty houses: floor, four walls with a door gap, a roof.
std::vector<House> make_houses() {
    std::mt19937 rng(7);
    // Keeps the low corner between 40 and 940, so a whole house with its roof overhang stays
    // inside the area. Houses are not kept apart from each other and may overlap.
    std::uniform_real_distribution<float> pos(40.0f, SIZE - 60.0f);
    std::vector<House> out;
    for (int b = 0; b < 50; ++b) {
        const float x = pos(rng), z = pos(rng);
        out.push_back({x, z});
    }
    return out;
}

std::vector<CollisionTriangle> house_triangles(const terrain::TerrainHeights& t, const House& house) {
    const float x = house.x, z = house.z;
    // The ground is sampled once, under the middle of the 12 x 10 footprint, and the whole house
    // is level at that height.
    const float g = terrain::ground_height(t, x + 6, z + 5).value_or(0.0f);
    const float base = g + 0.3f, w = 12, d = 10, h = 4;
    std::vector<CollisionTriangle> tris;
    // The slab reaches from one yard below the sampled ground to 0.3 above it, so on gentle slopes
    // it still meets the terrain at its edges. Its top is where the walls start.
    add_box(tris, {x, g - 1, z}, {x + w, base, z + d});                      // floor slab
    add_box(tris, {x, base, z}, {x + 0.4f, base + h, z + d});                // west
    add_box(tris, {x + w - 0.4f, base, z}, {x + w, base + h, z + d});        // east
    add_box(tris, {x, base, z + d - 0.4f}, {x + w, base + h, z + d});        // north
    // The two south walls stop at x + 5 and x + 7 and nothing spans them, so the door is two yards
    // wide and open up to the roof.
    add_box(tris, {x, base, z}, {x + 5, base + h, z + 0.4f});                // south, left of the door
    add_box(tris, {x + 7, base, z}, {x + w, base + h, z + 0.4f});            // south, right of the door
    add_box(tris, {x - 0.5f, base + h, z - 0.5f}, {x + w + 0.5f, base + h + 0.3f, z + d + 0.5f});  // roof
    return tris;
}

// The terrain and houses are initialized before the constructor body, which needs both: each house
// is set on the finished terrain. The water levels stay as default-constructed.
struct BoardWorld {
    terrain::TerrainHeights terrain = make_terrain();
    std::vector<House> houses = make_houses();
    collision::WorldCollision collision;
    water::WaterLevels water;

    BoardWorld() {
        // Collider ids start at 1: house 0 is registered as 1, house 49 as 50.
        for (std::size_t b = 0; b < houses.size(); ++b)
            collision::register_triangles(collision.store, b + 1, house_triangles(terrain, houses[b]));
    }
    // The 12 x 10 footprint widened by two yards on each side, hence 14 and 12 from the low
    // corner. The comparisons are strict, so a point exactly on the margin is not near.
    bool near_house(float x, float z) const {
        for (const House& h : houses)
            if (x > h.x - 2.0f && x < h.x + 14.0f && z > h.z - 2.0f && z < h.z + 12.0f) return true;
        return false;
    }
};

const BoardWorld& board_world() {
    static const BoardWorld w;
    return w;
}

// 200,000 small triangles of random orientation scattered over the area, in 200 entities.
const std::vector<std::vector<CollisionTriangle>>& dense_triangles() {
    // Generated once and then shared, so our store and the Embree scene are built from the very
    // same triangles and their answers can be compared segment by segment.
    static const std::vector<std::vector<CollisionTriangle>> all = [] {
        std::vector<std::vector<CollisionTriangle>> out(200);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(0.0f, SIZE), off(-1.5f, 1.5f), height(0.0f, 6.0f);
        for (auto& tris : out) {
            tris.reserve(1000);
            for (int i = 0; i < 1000; ++i) {
                const glm::vec3 a(pos(rng), height(rng), pos(rng));
                // Both other corners lie within 1.5 yards of the first on each axis, so a triangle
                // spans at most 3 yards per axis. Some therefore reach slightly below zero height
                // or past the edge of the area.
                tris.push_back({a, a + glm::vec3(off(rng), off(rng), off(rng)), a + glm::vec3(off(rng), off(rng), off(rng))});
            }
        }
        return out;
    }();
    return all;
}

// Makes a new store on each call. The query benchmarks share one through dense_store, while the
// registration benchmark calls this again in every iteration.
collision::StoreHandle register_dense() {
    collision::StoreHandle h;
    const auto& all = dense_triangles();
    for (std::size_t e = 0; e < all.size(); ++e) collision::register_triangles(h, e + 1, all[e]);
    return h;
}

const collision::StoreHandle& dense_store() {
    static const collision::StoreHandle store = register_dense();
    return store;
}

using Segment = std::pair<glm::vec3, glm::vec3>;

// 4,096 level segments of the given length at unit heights, random places and headings.
const std::vector<Segment>& segments(int length) {
    // One list per length, filled on first use; an empty entry means not made yet. Map entries
    // keep their address when others are added, so references returned earlier remain valid.
    static std::map<int, std::vector<Segment>> made;
    auto& out = made[length];
    if (out.empty()) {
        // Seeded afresh for every length, so segment i has the same start and heading in each list
        // and only its reach differs. The results for 2, 10 and 40 yards are thus directly
        // comparable.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(20.0f, SIZE - 20.0f), angle(0.0f, 6.2831855f), height(0.5f, 3.0f);
        for (int i = 0; i < 4096; ++i) {
            const glm::vec3 a(pos(rng), height(rng), pos(rng));
            const float t = angle(rng);
            out.push_back({a, a + glm::vec3(std::cos(t) * static_cast<float>(length), 0.0f,
                                             std::sin(t) * static_cast<float>(length))});
        }
    }
    return out;
}

// The reference count that the other queries are checked against. It runs outside any timed loop.
std::size_t our_blocked(const std::vector<Segment>& segs) {
    std::size_t n = 0;
    for (const auto& [a, b] : segs) n += collision::segment_blocked(dense_store().get(), a, b).has_value();
    return n;
}

// Times `blocked(segment)` over the segments of the benchmark's length and counts the blocked ones.
template <class Query>
std::size_t time_segments(benchmark::State& state, Query&& blocked) {
    // Fetched before the timed loop, so generating the segments is not measured. The mask in that
    // loop relies on the list having exactly 4,096 entries.
    const auto& segs = segments(static_cast<int>(state.range(0)));
    std::size_t i = 0, hits = 0;
    for (auto _ : state) hits += blocked(segs[i++ & 4095]);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    // A second, untimed pass asks about every segment once. The hits of the timed loop depend on
    // how many iterations the library chose; this count does not, so it can be compared between
    // benchmarks.
    std::size_t count = 0;
    for (const Segment& s : segs) count += blocked(s);
    state.counters["blocked"] = static_cast<double>(count);
    return count;
}

void BM_SegmentBlocked(benchmark::State& state) {
    // Taken before the timing starts, as the first use of dense_store registers all 200,000
    // triangles.
    const collision::CollisionStore& store = dense_store().get();
    time_segments(state, [&](const Segment& s) { return collision::segment_blocked(store, s.first, s.second).has_value(); });
}
BENCHMARK(BM_SegmentBlocked)->Arg(2)->Arg(10)->Arg(40);

void BM_SegmentClear(benchmark::State& state) {
    const collision::CollisionStore& store = dense_store().get();
    // The answer is negated, so that this too counts blocked segments. The check below compares
    // the totals of the two queries, and a difference marks the run as failed.
    const std::size_t blocked =
        time_segments(state, [&](const Segment& s) { return !collision::segment_clear(store, s.first, s.second); });
    if (blocked != our_blocked(segments(static_cast<int>(state.range(0)))))
        state.SkipWithError("segment_clear and segment_blocked disagree");
}
BENCHMARK(BM_SegmentClear)->Arg(2)->Arg(10)->Arg(40);

void BM_CollisionRegister(benchmark::State& state) {
    std::size_t cells = 0;
    for (auto _ : state) {
        // The handle lives for one iteration, so giving up the store is timed along with filling
        // it.
        const collision::StoreHandle h = register_dense();
        cells = h->cells.size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = static_cast<double>(cells);
}
// The fixed iteration count becomes part of the benchmark's name,
// "BM_CollisionRegister/iterations:3", and the reporter looks the run up by that name. Change both
// together.
BENCHMARK(BM_CollisionRegister)->Unit(benchmark::kMillisecond)->Iterations(3);

// Registering and removing one triangle 4,090 units across (a broken mesh, or a moving collider
// registered again every frame it moves): the cell entries it lists and the peak resident memory
// a registration adds (MiB; the largest over the runs, as later ones reuse the pages the first
// left with the allocator).
void BM_RegisterHugeTriangle(benchmark::State& state) {
    const std::vector<CollisionTriangle> huge = {{{0, 0, 0}, {4090, 0, 0}, {0, 0, 4090}}};
    uint64_t entries = 0;
    double peak = 0;
    for (auto _ : state) {
        collision::StoreHandle h;
        // The order matters: read the resident size, reset the peak, register, then read the peak.
        // Without the reset, the peak could come from something that ran earlier.
        const uint64_t before = platform::os::resident_bytes().value_or(0);
        platform::os::reset_peak_resident_bytes();
        collision::register_triangles(h, 1, huge);
        const uint64_t top = platform::os::peak_resident_bytes().value_or(0);
        // The sizes are unsigned, so a peak below the starting size counts as zero instead of
        // wrapping to a huge number.
        peak = std::max(peak, static_cast<double>(top > before ? top - before : 0) / (1024.0 * 1024.0));
        // Starts again at zero in each iteration, so the counter is the number of cell entries of
        // one registration and not the sum over all runs.
        entries = 0;
        for (const auto& [k, refs] : h->cells) entries += refs.size();
        collision::unregister_collider(h, 1);
    }
    state.counters["cell_entries"] = static_cast<double>(entries);
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_RegisterHugeTriangle)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef NAV_BENCH_EMBREE

// The dense triangles in one static Embree scene.
struct EmbreeScene {
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = nullptr;

    EmbreeScene() {
        scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
        const auto& all = dense_triangles();
        std::size_t count = 0;
        // The triangles are counted first because Embree allocates both geometry buffers at their
        // full size.
        for (const auto& tris : all) count += tris.size();
        RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), count * 3));
        auto* idx = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
        std::size_t k = 0;
        for (const auto& tris : all) {
            for (const CollisionTriangle& t : tris) {
                // Vertices are not shared: each triangle writes three of its own and the index
                // buffer simply counts up. Triangle 2 uses vertices 6, 7 and 8, that is floats 18
                // to 26.
                for (const glm::vec3& p : {t.a, t.b, t.c}) {
                    v[3 * k] = p.x;
                    v[3 * k + 1] = p.y;
                    v[3 * k + 2] = p.z;
                    idx[k] = static_cast<unsigned>(k);
                    ++k;
                }
            }
        }
        // The geometry is committed before the scene that holds it. Attaching gives the scene its
        // own reference, so the local one can be released at once; the scene can be queried only
        // after its own commit.
        rtcCommitGeometry(geom);
        rtcAttachGeometry(scene, geom);
        rtcReleaseGeometry(geom);
        rtcCommitScene(scene);
    }
    // Releases the two references in the reverse order of their creation.
    ~EmbreeScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    // A copy would hold the same handles, and both destructors would release them.
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;
};

const EmbreeScene& embree_scene() {
    static const EmbreeScene s;
    return s;
}

// The direction is the whole segment, not a unit vector, so distances along the ray are fractions:
// 0 is the start and 1 the end. A hit 2.5 yards along a 10-yard segment is at 0.25, the same
// measure that segment_blocked is compared on.
RTCRay segment_ray(const Segment& s) {
    RTCRay r{};
    r.org_x = s.first.x;
    r.org_y = s.first.y;
    r.org_z = s.first.z;
    r.dir_x = s.second.x - s.first.x;
    r.dir_y = s.second.y - s.first.y;
    r.dir_z = s.second.z - s.first.z;
    r.tnear = 0.0f;
    r.tfar = 1.0f;
    r.mask = ~0u;
    r.flags = 0;
    r.time = 0.0f;
    return r;
}

std::optional<float> embree_nearest(RTCScene scene, const Segment& s) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit hit{};
    hit.ray = segment_ray(s);
    // Embree leaves the hit record alone on a miss, so the id must be set beforehand. The zero
    // from the initializer would read as a hit on geometry 0.
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &ctx, &hit);
    if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) return std::nullopt;
    // On a hit Embree has shortened tfar to the nearest intersection.
    return hit.ray.tfar;
}

bool embree_occluded(RTCScene scene, const Segment& s) {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray = segment_ray(s);
    rtcOccluded1(scene, &ctx, &ray);
    // An occlusion query reports only whether something is hit, by setting tfar to minus infinity.
    // On a miss it remains at 1.
    return ray.tfar < 0.0f;
}

void BM_EmbreeIntersect(benchmark::State& state) {
    const RTCScene scene = embree_scene().scene;
    time_segments(state, [&](const Segment& s) { return embree_nearest(scene, s).has_value(); });
    // Same blocked segments, and nearest hits at the same fraction (to rounding).
    std::size_t disagree = 0;
    double worst = 0.0;
    for (const Segment& s : segments(static_cast<int>(state.range(0)))) {
        const auto theirs = embree_nearest(scene, s);
        const auto ours = collision::segment_blocked(dense_store().get(), s.first, s.second);
        // Presence is compared for each segment, so two opposite differences cannot cancel out.
        // When both sides hit, the gap between their fractions goes into the worst case, which is
        // reported but fails nothing.
        if (theirs.has_value() != ours.has_value()) ++disagree;
        else if (theirs) worst = std::max(worst, static_cast<double>(std::fabs(*theirs - *ours)));
    }
    state.counters["worst_t_gap"] = worst;
    if (disagree > 0) state.SkipWithError((std::to_string(disagree) + " segments blocked on one side only").c_str());
}
BENCHMARK(BM_EmbreeIntersect)->Arg(2)->Arg(10)->Arg(40);

void BM_EmbreeOccluded(benchmark::State& state) {
    const RTCScene scene = embree_scene().scene;
    // An occlusion query gives no distance, so only the number of blocked segments is compared
    // with ours.
    const std::size_t blocked = time_segments(state, [&](const Segment& s) { return embree_occluded(scene, s); });
    if (blocked != our_blocked(segments(static_cast<int>(state.range(0)))))
        state.SkipWithError("blocked counts differ from segment_blocked");
}
BENCHMARK(BM_EmbreeOccluded)->Arg(2)->Arg(10)->Arg(40);

void BM_EmbreeBuild(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration makes and releases a complete scene, including its device, the copying of
        // the vertices and the build itself.
        EmbreeScene s;
        benchmark::DoNotOptimize(s.scene);
    }
}
BENCHMARK(BM_EmbreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif  // NAV_BENCH_EMBREE

void BM_WalkMapBuild(benchmark::State& state) {
    // The first call creates the terrain and registers the houses; doing it here keeps that out of
    // the timed build.
    const BoardWorld& w = board_world();
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto map = walkmap::WalkMap::build(w.terrain, w.collision, w.water, 0, 0, SIZE, SIZE);
        // A failed build shows up as a node count of zero, not as an error.
        nodes = map.ok() ? map->nodes.size() : 0;
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_WalkMapBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

using Trip = std::pair<glm::vec3, glm::vec3>;

// 256 trips of about the given distance on open ground (start and goal away from the houses).
const std::vector<Trip>& trips(int distance) {
    static std::map<int, std::vector<Trip>> made;
    // As with the segments, one list per distance is made on first use and then kept, so our path
    // search and Detour get the same trips.
    auto& out = made[distance];
    if (!out.empty()) return out;
    const BoardWorld& w = board_world();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(50.0f, SIZE - 50.0f), angle(0.0f, 6.2831855f);
    while (out.size() < 256) {
        const float x = pos(rng), z = pos(rng), t = angle(rng);
        // The goal is held inside the area, so a trip can come out shorter than asked: from x =
        // 950 heading straight along x, a distance of 200 ends at 995, only 45 yards away.
        const float gx = std::clamp(x + std::cos(t) * static_cast<float>(distance), 5.0f, SIZE - 5.0f);
        const float gz = std::clamp(z + std::sin(t) * static_cast<float>(distance), 5.0f, SIZE - 5.0f);
        // Rejected draws are simply repeated until 256 trips are found. Only the two ends are
        // tested, so the straight line between them may still run through a house.
        if (w.near_house(x, z) || w.near_house(gx, gz)) continue;
        out.push_back({{x, terrain::ground_height(w.terrain, x, z).value_or(0), z},
                       {gx, terrain::ground_height(w.terrain, gx, gz).value_or(0), gz}});
    }
    return out;
}

// The last point must equal the goal exactly, so a path that stops close to it does not count. A
// missing or empty path counts as not reached.
bool reaches(const std::optional<std::vector<glm::vec3>>& path, glm::vec3 goal) {
    return path && !path->empty() && path->back() == goal;
}

void path_counters(benchmark::State& state, std::size_t reached, std::size_t tried) {
    state.counters["reached"] = static_cast<double>(reached) / static_cast<double>(tried);
    // A search that gives up early would look fast. Marking the run as failed also keeps it out of
    // the ratios, since the reporter passes over runs with errors.
    if (reached != tried) state.SkipWithError("not every trip reached its goal");
}

void BM_FindPathWarm(benchmark::State& state) {
    const BoardWorld& w = board_world();
    const auto& list = trips(static_cast<int>(state.range(0)));
    pathfinding::NavGrid grid;  // shared across the searches, as in the game
    std::size_t reached = 0;
    for (const auto& [from, to] : list)  // warm the chunk cache
        reached += reaches(pathfinding::find_path(w.terrain, w.collision.store, grid.cache, from, to), to);
    // Starts again with the first trip. Every trip has been searched once by now, so the timed
    // searches find the chunks which those searches left in the shared cache.
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [from, to] = list[i++ & 255];
        benchmark::DoNotOptimize(pathfinding::find_path(w.terrain, w.collision.store, grid.cache, from, to));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chunks"] = static_cast<double>(pathfinding::cached_blocks(grid.cache));
    path_counters(state, reached, list.size());
}
BENCHMARK(BM_FindPathWarm)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_FindPathCold(benchmark::State& state) {
    const BoardWorld& w = board_world();
    const auto& list = trips(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        // Created inside the loop, so its construction and destruction are timed as well.
        pathfinding::NavGrid grid;  // every chunk built again
        const auto& [from, to] = list[i++ & 255];
        benchmark::DoNotOptimize(pathfinding::find_path(w.terrain, w.collision.store, grid.cache, from, to));
    }
    state.SetItemsProcessed(state.iterations());
}
// With 32 iterations only the first 32 of the 256 trips are searched, each once.
BENCHMARK(BM_FindPathCold)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(32);

#ifdef NAV_BENCH_RECAST

// The board's triangles for Recast: the terrain as a four-triangle fan per terrain square (the
// heights at the terrain's own vertices) and the houses' triangles.
struct RecastInput {
    std::vector<float> verts;
    std::vector<int> tris;
};

const RecastInput& recast_input() {
    static const RecastInput in = [] {
        const BoardWorld& w = board_world();
        RecastInput r;
        // Takes the height last but stores it in the middle, the x, y, z order Recast expects.
        // Returns the index of the new vertex: the first call gives 0, the second 1.
        auto vertex = [&](float x, float z, float y) {
            r.verts.insert(r.verts.end(), {x, y, z});
            return static_cast<int>(r.verts.size() / 3 - 1);
        };
        const int n = static_cast<int>(std::ceil(SIZE / UNIT));
        auto height = [&](float x, float z) { return terrain::ground_height(w.terrain, x, z).value_or(0.0f); };
        // Corners are made once and shared by the squares around them. Corner (i, j) is at i * (n
        // + 1) + j, with i along x and j along z.
        std::vector<int> corner((n + 1) * (n + 1));
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const float x = static_cast<float>(i) * UNIT, z = static_cast<float>(j) * UNIT;
                corner[i * (n + 1) + j] = vertex(x, z, height(x, z));
            }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const float x = (static_cast<float>(i) + 0.5f) * UNIT, z = (static_cast<float>(j) + 0.5f) * UNIT;
                const int c = vertex(x, z, height(x, z));
                // The corners go round the square in the order that makes each triangle of the fan
                // face up. In the opposite order Recast would find no walkable terrain.
                const int q[4] = {corner[i * (n + 1) + j], corner[i * (n + 1) + j + 1], corner[(i + 1) * (n + 1) + j + 1],
                                  corner[(i + 1) * (n + 1) + j]};
                for (int k = 0; k < 4; ++k) r.tris.insert(r.tris.end(), {c, q[k], q[(k + 1) % 4]});
            }
        }
        // Calls the same function that fills our collision store, so both sides get identical
        // houses. The vertices of these triangles are not shared.
        for (const House& h : w.houses) {
            for (const CollisionTriangle& t : house_triangles(w.terrain, h)) {
                const int a = vertex(t.a.x, t.a.z, t.a.y), b = vertex(t.b.x, t.b.z, t.b.y), c = vertex(t.c.x, t.c.z, t.c.y);
                r.tris.insert(r.tris.end(), {a, b, c});
            }
        }
        return r;
    }();
    return in;
}

// With cells of one yard, cell counts and yards are interchangeable below: a tile is 128 yards
// wide and its border 3 yards.
constexpr int TILE_CELLS = 128;
constexpr int BORDER = 3;
constexpr float CELL_HEIGHT = 0.1f;
// 1000 / 128 is 7 in whole numbers, plus one makes 8 tiles a side, which together cover 1,024
// yards.
constexpr int TILES = static_cast<int>(SIZE) / TILE_CELLS + 1;

// The triangles whose bounds meet each tile with its border, worked out before the timed build
// (as the collision cells are for ours).
const std::vector<std::vector<int>>& tile_triangles() {
    static const std::vector<std::vector<int>> out = [] {
        const RecastInput& in = recast_input();
        std::vector<std::vector<int>> tiles(TILES * TILES);
        for (std::size_t t = 0; t < in.tris.size() / 3; ++t) {
            float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
            for (int k = 0; k < 3; ++k) {
                const float* v = &in.verts[3 * in.tris[3 * t + k]];
                x0 = std::min(x0, v[0]);
                x1 = std::max(x1, v[0]);
                z0 = std::min(z0, v[2]);
                z1 = std::max(z1, v[2]);
            }
            // Widening the bounds by the border puts a triangle in every tile whose bordered area
            // it meets. One from x = 126 to 127 goes into tile 0 and also into tile 1, whose
            // border begins at 125. Clamping keeps triangles beyond the area in the outermost
            // tiles.
            const int tx0 = std::max(0, static_cast<int>(std::floor((x0 - BORDER) / TILE_CELLS)));
            const int tx1 = std::min(TILES - 1, static_cast<int>(std::floor((x1 + BORDER) / TILE_CELLS)));
            const int tz0 = std::max(0, static_cast<int>(std::floor((z0 - BORDER) / TILE_CELLS)));
            const int tz1 = std::min(TILES - 1, static_cast<int>(std::floor((z1 + BORDER) / TILE_CELLS)));
            for (int tx = tx0; tx <= tx1; ++tx)
                for (int tz = tz0; tz <= tz1; ++tz)
                    for (int k = 0; k < 3; ++k) tiles[tz * TILES + tx].push_back(in.tris[3 * t + k]);
        }
        return tiles;
    }();
    return out;
}

// Owns the mesh and, through it, the data of the tiles added with DT_TILE_FREE_DATA. The polygon
// count covers only tiles that were accepted.
struct RecastMesh {
    dtNavMesh* mesh = dtAllocNavMesh();
    std::size_t polys = 0;
    ~RecastMesh() { dtFreeNavMesh(mesh); }
};

// A tiled navmesh at one-yard cells: agent 1.8 high, climbing 0.6, no radius, slopes to 50 degrees.
std::unique_ptr<RecastMesh> build_recast() {
    const RecastInput& in = recast_input();
    auto out = std::make_unique<RecastMesh>();
    dtNavMeshParams params{};
    params.orig[0] = params.orig[1] = params.orig[2] = 0.0f;
    params.tileWidth = params.tileHeight = static_cast<float>(TILE_CELLS);
    // 64 tiles and 16,384 polygons per tile take 6 and 14 bits of a polygon reference. With 32-bit
    // references that leaves 12 for the salt, and Detour's init fails below 10, so larger limits
    // need care.
    params.maxTiles = TILES * TILES;
    params.maxPolys = 1 << 14;
    if (dtStatusFailed(out->mesh->init(&params))) return nullptr;
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = 1.0f;
    cfg.ch = CELL_HEIGHT;
    cfg.walkableSlopeAngle = 50.0f;
    // Recast wants these in cells. The height is rounded up, to 18, and the climb down, to 6, so
    // rounding never admits a lower passage or a higher step.
    cfg.walkableHeight = static_cast<int>(std::ceil(1.8f / CELL_HEIGHT));
    cfg.walkableClimb = static_cast<int>(std::floor(0.6f / CELL_HEIGHT));
    cfg.walkableRadius = 0;
    cfg.maxEdgeLen = 12;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 6.0f;
    cfg.detailSampleMaxError = 1.0f;
    cfg.tileSize = TILE_CELLS;
    cfg.borderSize = BORDER;
    // The grid of a tile includes the border on both sides: 134 cells.
    cfg.width = cfg.height = TILE_CELLS + 2 * BORDER;
    const auto& binned = tile_triangles();
    std::vector<unsigned char> areas;
    for (int tz = 0; tz < TILES; ++tz) {
        for (int tx = 0; tx < TILES; ++tx) {
            const std::vector<int>& tris = binned[tz * TILES + tx];
            if (tris.empty()) continue;
            const int nt = static_cast<int>(tris.size() / 3);
            // Tile 1 spans 125 to 259: its own 128 to 256 and the border. The fixed height range
            // must contain all geometry, as Recast clips whatever lies outside it.
            cfg.bmin[0] = static_cast<float>(tx * TILE_CELLS - BORDER);
            cfg.bmin[1] = -20.0f;
            cfg.bmin[2] = static_cast<float>(tz * TILE_CELLS - BORDER);
            cfg.bmax[0] = static_cast<float>((tx + 1) * TILE_CELLS + BORDER);
            cfg.bmax[1] = 40.0f;
            cfg.bmax[2] = static_cast<float>((tz + 1) * TILE_CELLS + BORDER);
            rcHeightfield* solid = rcAllocHeightfield();
            rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
            // Cleared for every tile, because rcMarkWalkableTriangles sets only the walkable
            // entries and would leave the previous tile's marks on the others.
            areas.assign(nt, 0);
            const int nv = static_cast<int>(in.verts.size() / 3);
            rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, in.verts.data(), nv, tris.data(), nt, areas.data());
            rcRasterizeTriangles(&ctx, in.verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
            // The filters change the spans' walkable marks, so they must run before the compact
            // field is made from them. This one comes first, letting low obstacles be stepped on
            // before ledges are judged.
            rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
            rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
            rcCompactHeightfield* chf = rcAllocCompactHeightfield();
            rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
            rcFreeHeightField(solid);
            // rcBuildRegions grows its regions from these distances, so they must be computed
            // first. The border passed there is kept out of the regions, so that neighbouring
            // tiles end at the same edge.
            rcBuildDistanceField(&ctx, *chf);
            rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
            rcContourSet* cset = rcAllocContourSet();
            rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
            rcPolyMesh* pmesh = rcAllocPolyMesh();
            rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
            rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
            // The detail mesh samples heights from the compact field, which is why that field is
            // freed only after this call.
            rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
            rcFreeCompactHeightfield(chf);
            rcFreeContourSet(cset);
            if (pmesh->npolys > 0) {
                // The default dtQueryFilter passes only polygons that have at least one flag set;
                // left at zero, none could be found or crossed.
                for (int p = 0; p < pmesh->npolys; ++p) pmesh->flags[p] = 1;
                dtNavMeshCreateParams cp{};
                cp.verts = pmesh->verts;
                cp.vertCount = pmesh->nverts;
                cp.polys = pmesh->polys;
                cp.polyAreas = pmesh->areas;
                cp.polyFlags = pmesh->flags;
                cp.polyCount = pmesh->npolys;
                cp.nvp = pmesh->nvp;
                cp.detailMeshes = dmesh->meshes;
                cp.detailVerts = dmesh->verts;
                cp.detailVertsCount = dmesh->nverts;
                cp.detailTris = dmesh->tris;
                cp.detailTriCount = dmesh->ntris;
                // Detour takes these in world units, unlike the cell counts in cfg.
                cp.walkableHeight = 1.8f;
                cp.walkableRadius = 0.0f;
                cp.walkableClimb = 0.6f;
                cp.tileX = tx;
                cp.tileY = tz;
                // The polygon mesh's bounds no longer include the border, unlike those in cfg, so
                // the tile is placed by its true extent.
                rcVcopy(cp.bmin, pmesh->bmin);
                rcVcopy(cp.bmax, pmesh->bmax);
                cp.cs = cfg.cs;
                cp.ch = cfg.ch;
                cp.buildBvTree = true;
                unsigned char* data = nullptr;
                int size = 0;
                if (dtCreateNavMeshData(&cp, &data, &size)) {
                    // With DT_TILE_FREE_DATA a successful addTile hands the buffer to the mesh,
                    // which frees it later. After a failure it still belongs to this function.
                    if (dtStatusFailed(out->mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) dtFree(data);
                    else out->polys += static_cast<std::size_t>(pmesh->npolys);
                }
            }
            rcFreePolyMesh(pmesh);
            rcFreePolyMeshDetail(dmesh);
        }
    }
    return out;
}

void BM_RecastBuild(benchmark::State& state) {
    // Called only for its effect: it prepares the input and the bins, so that the timed build
    // starts with rasterizing.
    tile_triangles();
    std::size_t polys = 0;
    for (auto _ : state) {
        auto mesh = build_recast();
        polys = mesh ? mesh->polys : 0;
        benchmark::DoNotOptimize(polys);
    }
    state.counters["polys"] = static_cast<double>(polys);
}
BENCHMARK(BM_RecastBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// Member order matters: the mesh is built before the constructor body binds the query to it. On
// destruction the query is freed first and the mesh after it.
struct DetourWorld {
    std::unique_ptr<RecastMesh> mesh = build_recast();
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtQueryFilter filter;
    DetourWorld() { query->init(mesh->mesh, 65535); }
    ~DetourWorld() { dtFreeNavMeshQuery(query); }
    DetourWorld(const DetourWorld&) = delete;
    DetourWorld& operator=(const DetourWorld&) = delete;

    // The straight path of the trip; true when it ends in the goal's polygon.
    bool trip(const Trip& t, std::vector<dtPolyRef>& path, std::vector<float>& straight) const {
        const float extents[3] = {2.0f, 4.0f, 2.0f};
        const float a[3] = {t.first.x, t.first.y, t.first.z}, b[3] = {t.second.x, t.second.y, t.second.z};
        dtPolyRef start = 0, goal = 0;
        float sa[3], sb[3];
        query->findNearestPoly(a, extents, &filter, &start, sa);
        query->findNearestPoly(b, extents, &filter, &goal, sb);
        // Detour leaves a reference at 0 when no polygon lies within the search box, 2 yards to
        // each side and 4 up and down.
        if (!start || !goal) return false;
        int count = 0;
        // When the goal cannot be reached, Detour returns the path to the nearest polygon it
        // found, so a non-empty result is not yet a success. The comparison with the goal's
        // polygon at the end decides that.
        query->findPath(start, goal, sa, sb, &filter, path.data(), &count, static_cast<int>(path.size()));
        if (count == 0) return false;
        int points = 0;
        query->findStraightPath(sa, sb, path.data(), count, straight.data(), nullptr, nullptr, &points,
                                static_cast<int>(straight.size() / 3));
        return path[count - 1] == goal && points > 0;
    }
};

void BM_DetourPath(benchmark::State& state) {
    // Static, so the mesh is built once for both distances and outside the timed loop.
    static const DetourWorld world;
    const auto& list = trips(static_cast<int>(state.range(0)));
    // The buffers are allocated once and reused by every search. Their sizes are also the limits
    // given to Detour: 4,096 polygons and 4,096 points of three floats.
    std::vector<dtPolyRef> path(4096);
    std::vector<float> straight(3 * 4096);
    std::size_t reached = 0;
    for (const Trip& t : list) reached += world.trip(t, path, straight);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(world.trip(list[i++ & 255], path, straight));
    state.SetItemsProcessed(state.iterations());
    path_counters(state, reached, list.size());
}
BENCHMARK(BM_DetourPath)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

#endif  // NAV_BENCH_RECAST

// Prints the runs, then ours / theirs for each pair that both ran (rates for queries, inverse
// times for builds).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Failed runs and aggregates such as means are left out, so only measured runs reach
            // the ratios.
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto it = r.counters.find("items_per_second");
            // Both kinds of value grow with speed. Without a rate the inverse time is used; both
            // builds of a pair report in milliseconds, so the unit cancels out: 40 ms against 80
            // ms gives 0.025 / 0.0125 = 2.
            rates_[r.benchmark_name()] = it != r.counters.end() ? it->second.value : 1.0 / r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // These must match the library's names exactly, with arguments and fixed iteration counts.
        // After a change to an Arg or Iterations call, an outdated name is not found and its pair
        // vanishes from the output without a message.
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_SegmentBlocked/2", "BM_EmbreeIntersect/2"}, {"BM_SegmentBlocked/10", "BM_EmbreeIntersect/10"},
            {"BM_SegmentBlocked/40", "BM_EmbreeIntersect/40"}, {"BM_SegmentClear/2", "BM_EmbreeOccluded/2"},
            {"BM_SegmentClear/10", "BM_EmbreeOccluded/10"},   {"BM_SegmentClear/40", "BM_EmbreeOccluded/40"},
            {"BM_CollisionRegister/iterations:3", "BM_EmbreeBuild/iterations:3"},
            {"BM_WalkMapBuild/iterations:1", "BM_RecastBuild/iterations:1"},
            {"BM_FindPathWarm/60", "BM_DetourPath/60"},         {"BM_FindPathWarm/200", "BM_DetourPath/200"},
        };
        std::printf("\nratio ours / theirs (above 1: ours faster)\n");
        for (const auto& [ours, theirs] : pairs) {
            auto a = rates_.find(ours), b = rates_.find(theirs);
            // A pair is left out when either side did not run, as with a filter, a failed run or a
            // build without Embree or Recast.
            if (a == rates_.end() || b == rates_.end()) continue;
            std::printf("  %-36s vs %-32s %8.3f\n", ours, theirs, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that the runs go through the ratio reporter.
// Initialize removes the flags it knows from argv, and whatever is left over ends the program with
// status 1.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
