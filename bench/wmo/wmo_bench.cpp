// Map objects: build_wmo of a 60-group, 150,000-triangle building with its collider entered into
// the collision world and its view walls registered (the main-thread work of the frame its load
// finishes), the walls of a group whose batches overlap, cull_models over 20,000 doodads per
// frame and merge_meshes of 400 copies of a 600-vertex batch.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "engine/command_queue.hpp"
#include "engine/schedule.hpp"
#include "engine/world.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/culling.hpp"
#include "quorvex_render/static_batches.hpp"
#include "quorvex_render/view_walls.hpp"
#include "quorvex_render/wmo.hpp"

namespace {

namespace fw = quorvex_formats::wmo;
namespace render = engine::render;
using namespace quorvex_render;

constexpr uint32_t GROUPS = 60;
constexpr uint32_t QUADS_X = 50, QUADS_Y = 25;  // 2,500 triangles per group

// Group g: a gently waved grid of 50 x 25 quads, two batches (materials g % 4 and (g + 1) % 4),
// every triangle solid; groups sit side by side, every third one interior.
fw::WmoGroup grid_group(uint32_t g) {
    fw::WmoGroup group;
    group.flags = g % 3 == 0 ? 0x2000 : 0x08;
    const float x0 = static_cast<float>(g % 10) * 60.0f, y0 = static_cast<float>(g / 10) * 40.0f;
    for (uint32_t r = 0; r <= QUADS_Y; ++r)
        for (uint32_t c = 0; c <= QUADS_X; ++c) {
            group.positions.push_back({x0 + c, y0 + r, static_cast<float>((c * 7 + r * 3) % 5) * 0.2f});
            group.normals.push_back({0, 0, 1});
            group.uv_1.push_back({c / 8.0f, r / 8.0f});
            group.colours_1.push_back({90, 110, 130, 255});
        }
    for (uint32_t r = 0; r < QUADS_Y; ++r)
        for (uint32_t c = 0; c < QUADS_X; ++c) {
            const auto v = static_cast<uint16_t>(r * (QUADS_X + 1) + c);
            const auto below = static_cast<uint16_t>(v + QUADS_X + 1);
            group.indices.insert(group.indices.end(), {v, below, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 1),
                                                       below, static_cast<uint16_t>(below + 1)});
        }
    group.triangle_materials.assign(group.indices.size() / 3, {0x08, 0});
    const auto half = static_cast<uint32_t>(group.indices.size() / 2);
    group.batches = {fw::Batch{0, static_cast<uint16_t>(half), static_cast<uint16_t>(g % 4)},
                     fw::Batch{half, static_cast<uint16_t>(group.indices.size() - half), static_cast<uint16_t>((g + 1) % 4)}};
    return group;
}

std::shared_ptr<const wmo::LoadedWmo> big_wmo() {
    wmo::LoadedWmo w;
    w.file_id = 9000;
    w.root.materials.resize(4);
    w.root.ambient_colour = 0xFF303030;
    for (uint32_t g = 0; g < GROUPS; ++g) w.groups.emplace_back(grid_group(g));
    return std::make_shared<const wmo::LoadedWmo>(std::move(w));
}

void BM_BuildWmoWithColliderAndWalls(benchmark::State& state) {
    const auto record = big_wmo();
    engine::World world;
    render::Assets<render::Mesh> meshes;
    render::Assets<render::Material> materials;
    const std::unordered_map<uint32_t, render::Handle<render::Image>> images;
    collision::WorldCollision collision;
    sight::ViewWalls walls;
    const glm::mat4 placement = engine::Transform::from_xyz(100, 0, -40).to_matrix();
    for (auto _ : state) {
        engine::CommandQueue queue;
        engine::Commands cmds(world, queue);
        const engine::Entity root = wmo::build_wmo(cmds, meshes, materials, images, record, {});
        queue.apply(world, [](const auto&, std::string_view) {});
        collision::register_triangles(collision.store, root.to_bits(),
                                      collision::transform_triangles(*world.get<collision::Collider>(root)->triangles, placement));
        sight::WallLists lists = sight::wall_triangles(*record, placement);
        collision::register_triangles(walls.walls, root.to_bits(), std::move(lists.opaque));
        collision::register_triangles(walls.translucent, root.to_bits(), std::move(lists.translucent));
        state.PauseTiming();
        collision::unregister_collider(collision.store, root.to_bits());
        collision::unregister_collider(walls.walls, root.to_bits());
        collision::unregister_collider(walls.translucent, root.to_bits());
        engine::CommandQueue clear;
        engine::Commands(world, clear).entity(root).despawn();
        clear.apply(world, [](const auto&, std::string_view) {});
        meshes.collect_unused();
        materials.collect_unused();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(GROUPS * QUADS_X * QUADS_Y * 2);
    state.SetItemsProcessed(state.iterations());
}

// The view walls of a group of 300 triangles whose 2,000 batch records each name its whole index
// list (a 50 KB group file): wall_triangles and their registration, the main-thread work of
// register_view_walls. Counters: the wall triangles, and the MiB they hold as triangles.
void BM_WallsOfOverlappingBatches(benchmark::State& state) {
    fw::WmoGroup group;
    for (uint16_t t = 0; t < 300; ++t) {
        const float x = static_cast<float>(t);
        group.positions.insert(group.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        group.indices.insert(group.indices.end(), {static_cast<uint16_t>(3 * t), static_cast<uint16_t>(3 * t + 1),
                                                   static_cast<uint16_t>(3 * t + 2)});
    }
    group.batches.assign(2000, fw::Batch{0, 900, 0});
    wmo::LoadedWmo w;
    w.root.materials.resize(1);
    w.groups.emplace_back(std::move(group));
    std::size_t walls_held = 0;
    for (auto _ : state) {
        sight::ViewWalls walls;
        sight::WallLists lists = sight::wall_triangles(w, glm::mat4(1.0f));
        walls_held = lists.opaque.size();
        collision::register_triangles(walls.walls, 1, std::move(lists.opaque));
        benchmark::DoNotOptimize(walls.walls->triangle_total);
    }
    state.counters["wall_triangles"] = static_cast<double>(walls_held);
    state.counters["triangle_MiB"] = static_cast<double>(walls_held * sizeof(collision::CollisionTriangle)) / (1024.0 * 1024.0);
}

// 20,000 doodads spread over a 2,000 x 2,000 area; the viewer walks so that a few cross their
// distance every frame.
void BM_CullModels(benchmark::State& state) {
    engine::World world;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f), size(80.0f, 600.0f);
    for (int i = 0; i < 20000; ++i) {
        engine::GlobalTransform g;
        g.matrix = engine::Transform::from_xyz(spread(rng), 0, spread(rng)).to_matrix();
        world.spawn(culling::Cullable{size(rng)}, g, engine::Visibility::Inherited);
    }
    const engine::Entity viewer = world.spawn(render::Camera{}, camera::OrbitCamera{}, engine::GlobalTransform{});
    engine::Schedule schedule("bench");
    schedule.add(engine::sys<&culling::cull_models>());
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.5f;
        world.get_mut<engine::GlobalTransform>(viewer)->matrix[3] = glm::vec4(x, 0, 0, 1);
        schedule.run(world);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}

// One static batch group's merge: 400 copies of a 600-vertex, 1,000-triangle batch.
void BM_MergeMeshes(benchmark::State& state) {
    batching::BatchArrays arrays;
    for (uint32_t i = 0; i < 600; ++i) {
        arrays.positions.emplace_back(static_cast<float>(i % 25), static_cast<float>(i / 25), 0.0f);
        arrays.normals.emplace_back(0.0f, 0.0f, 1.0f);
        arrays.uv0.emplace_back(0.0f, 0.0f);
        arrays.uv1.emplace_back(0.0f, 0.0f);
    }
    for (uint32_t t = 0; t < 1000; ++t) arrays.indices.insert(arrays.indices.end(), {t % 598, t % 598 + 1, t % 598 + 2});
    std::vector<glm::mat4> transforms;
    for (int k = 0; k < 400; ++k)
        transforms.push_back(engine::Transform::from_xyz(static_cast<float>(k % 20) * 6, 0, static_cast<float>(k / 20) * 6)
                                 .with_rotation(glm::angleAxis(0.1f * k, glm::vec3(0, 1, 0)))
                                 .with_scale(glm::vec3(1.0f + 0.001f * k))
                                 .to_matrix());
    for (auto _ : state) benchmark::DoNotOptimize(batching::merge_meshes(arrays, transforms));
    state.SetItemsProcessed(state.iterations() * 400);
}

}  // namespace

BENCHMARK(BM_BuildWmoWithColliderAndWalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallsOfOverlappingBatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullModels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeMeshes)->Unit(benchmark::kMillisecond);
