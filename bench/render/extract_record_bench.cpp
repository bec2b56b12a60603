// CPU cost per frame of extracting mesh entities from the world and preparing and recording their
// draws (items, distinct meshes, materials, blended or not); the GPU's work (submit and wait) is
// not timed. The draw calls per frame are reported beside the time.
#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"

using namespace engine::render;

namespace {

// An app with a camera over a grid of cubes (items, distinct meshes, materials, blended or not),
// drawn until its pipelines are built.
struct BenchScene {
    engine::App app;
    Renderer* r = nullptr;
    RenderScene scene;  // extracted every frame
    std::vector<engine::Entity> entities;

    bool build(benchmark::State& state) {
        const int items = static_cast<int>(state.range(0));
        const int meshes = static_cast<int>(state.range(1));
        const int materials = static_cast<int>(state.range(2));
        const bool blended = state.range(3) != 0;
        app.add_plugins(engine::TransformPlugin{});
        app.add_plugins(RenderPlugin{});
        if (app.fatal_error()) {
            state.SkipWithError(app.fatal_error()->c_str());
            return false;
        }
        engine::World& world = app.world();
        r = &renderer(world);
        auto target = r->images().add(Image::target(64, 64));
        Camera cam;
        cam.target = target;
        world.spawn(cam, engine::Transform::from_xyz(0, 0, 120));
        std::vector<Handle<Material>> mats;
        for (int i = 0; i < materials; ++i) {
            StandardMaterial m;
            m.base_color = {float(i % 10) / 10.0f, float(i / 10) / 10.0f, 0.5f, blended ? 0.5f : 1.0f};
            if (blended) m.alpha_mode = AlphaMode::blend();
            mats.push_back(r->materials().add(Material(m)));
        }
        std::vector<Handle<Mesh>> cubes;
        for (int i = 0; i < meshes; ++i)
            cubes.push_back(r->meshes().add(cube_mesh(0.2f + 0.2f * float(i) / float(meshes))));
        for (int i = 0; i < items; ++i) {
            float x = float(i % 100) - 50.0f, y = float(i / 100) - 50.0f;
            world.spawn(Mesh3d{cubes[(i / materials) % meshes]}, MeshMaterial3d{mats[i % materials]},
                        engine::Transform::from_xyz(x, y, blended ? float(i % 7) * 0.1f : 0.0f));
        }
        for (int i = 0; i < 4; ++i) {
            app.update();
            r->wait_for_pipelines();
        }
        return true;
    }
};

}  // namespace

static void BM_ExtractAndRecord(benchmark::State& state) {
    BenchScene bench;
    if (!bench.build(state)) return;
    engine::World& world = bench.app.world();
    Renderer& r = *bench.r;
    RenderScene& scene = bench.scene;
    double extract_total = 0.0, record_total = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        extract_scene(world, scene, bench.entities);
        double extract = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        auto stats = r.render(scene);
        if (!stats) {
            state.SkipWithError(stats.error().to_string().c_str());
            return;
        }
        state.SetIterationTime(extract + stats->cpu_seconds);
        extract_total += extract;
        record_total += stats->cpu_seconds;
        state.counters["draws"] = stats->draws;
    }
    double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["extract_ms"] = extract_total / n * 1e3;
    state.counters["prepare_record_ms"] = record_total / n * 1e3;
}
BENCHMARK(BM_ExtractAndRecord)
    ->ArgNames({"items", "meshes", "materials", "blended"})
    ->Args({10000, 1, 100, 0})
    ->Args({10000, 50, 100, 0})
    ->Args({2000, 1, 100, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Wall time per frame of a frame loop (extract, prepare, record, submit) with two frames in
// flight, against the CPU and GPU time of a frame added up (each frame waited for at once); the
// benchmark's own time is that of the loop, the counters those of the last frames, timed alike.
static void BM_FrameLoopWallTime(benchmark::State& state) {
    BenchScene bench;
    if (!bench.build(state)) return;
    engine::World& world = bench.app.world();
    Renderer& r = *bench.r;
    auto frame = [&]() -> bool {
        extract_scene(world, bench.scene, bench.entities);
        auto stats = r.render(bench.scene);
        if (!stats) state.SkipWithError(stats.error().to_string().c_str());
        return stats.ok();
    };
    for (auto _ : state)
        if (!frame()) return;
    if (!r.wait_for_frames()) return;
    // Both figures over the same number of frames, one right after the other, so that they see
    // the same load on a shared machine.
    constexpr int TIMED_FRAMES = 20;
    auto per_frame_ms = [&](bool wait_each) -> double {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < TIMED_FRAMES; ++i) {
            if (!frame() || (wait_each && !r.wait_for_frames())) return -1.0;
        }
        if (!r.wait_for_frames()) return -1.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / TIMED_FRAMES * 1e3;
    };
    double in_flight = per_frame_ms(false);
    double serial = per_frame_ms(true);
    if (in_flight < 0.0 || serial < 0.0) return;
    state.counters["wall_ms"] = in_flight;
    state.counters["cpu_plus_gpu_ms"] = serial;
}
BENCHMARK(BM_FrameLoopWallTime)
    ->ArgNames({"items", "meshes", "materials", "blended"})
    ->Args({10000, 1, 100, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
