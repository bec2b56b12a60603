// A board that places one map object many times, in an app with the renderer on the machine's
// Vulkan device: a 12-group building of 30,000 triangles with four 256 x 256 DXT1 textures,
// asked for by 150 placements at once. Measured: the time from the requests to the first frame
// with every placement spawned (manual time; `frames` and `longest_frame_ms` beside it) and the
// resident memory it adds (MiB over what was resident before the requests: the peak, and what
// stays once all stand).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "platform/os/memory.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/wmo.hpp"
#include "support/data.hpp"
#include "support/world.hpp"

// Its own namespace: the file shares a batch with wmo_bench.cpp, whose file-local names are alike.
namespace placements {

namespace sw = support::world;
using namespace quorvex_render;

constexpr uint32_t ROOT = 70000;
constexpr uint32_t GROUPS = 12;
constexpr uint32_t TEXTURES = 4;
constexpr uint32_t PLACEMENTS = 150;
constexpr uint32_t QUADS_X = 50, QUADS_Y = 25;  // 2,500 triangles per group
constexpr double MIB = 1024.0 * 1024.0;

uint32_t group_id(uint32_t g) { return ROOT + 1 + g; }
uint32_t texture_id(uint32_t k) { return ROOT + 100 + k; }

// Group g: a gently waved grid of 50 x 25 quads in two batches of two materials, every triangle
// solid; the groups sit side by side.
sw::WmoGroupSpec grid_group(uint32_t g) {
    sw::WmoGroupSpec group;
    group.flags = 0x08;
    const float x0 = static_cast<float>(g % 4) * 60.0f, y0 = static_cast<float>(g / 4) * 40.0f;
    std::vector<std::array<float, 2>> uvs;
    for (uint32_t r = 0; r <= QUADS_Y; ++r)
        for (uint32_t c = 0; c <= QUADS_X; ++c) {
            group.positions.push_back({x0 + c, y0 + r, static_cast<float>((c * 7 + r * 3) % 5) * 0.2f});
            group.normals.push_back({0, 0, 1});
            uvs.push_back({c / 8.0f, r / 8.0f});
        }
    group.uv_sets = {uvs};
    for (uint32_t r = 0; r < QUADS_Y; ++r)
        for (uint32_t c = 0; c < QUADS_X; ++c) {
            const auto v = static_cast<uint16_t>(r * (QUADS_X + 1) + c);
            const auto below = static_cast<uint16_t>(v + QUADS_X + 1);
            group.indices.insert(group.indices.end(), {v, below, static_cast<uint16_t>(v + 1),
                                                       static_cast<uint16_t>(v + 1), below,
                                                       static_cast<uint16_t>(below + 1)});
        }
    group.triangle_materials.assign(group.indices.size() / 3, {0x08, 0});
    const auto half = static_cast<uint16_t>(group.indices.size() / 2);
    group.batches = {sw::WmoBatchSpec{0, 0, half, 0, static_cast<uint8_t>(g % TEXTURES)},
                     sw::WmoBatchSpec{0, half, static_cast<uint16_t>(group.indices.size() - half), 0,
                                      static_cast<uint8_t>((g + 1) % TEXTURES)}};
    return group;
}

struct Install {
    support::data::DataFixture files;
    std::shared_ptr<quorvex_data::GameData> data;
    Install() {
        sw::WmoRootSpec root;
        root.group_count = GROUPS;
        std::vector<uint32_t> groups;
        for (uint32_t g = 0; g < GROUPS; ++g) groups.push_back(group_id(g));
        root.group_file_ids = groups;
        for (uint32_t k = 0; k < TEXTURES; ++k) root.materials.push_back({0, 0, 0, texture_id(k)});
        files.writer.add(ROOT, sw::wmo_root(root), "world/wmo/bench/tent.wmo");
        for (uint32_t g = 0; g < GROUPS; ++g) files.writer.add(group_id(g), sw::wmo_group(grid_group(g)));
        for (uint32_t k = 0; k < TEXTURES; ++k)
            files.writer.add(texture_id(k), sw::solid_dxt1_blp(256, 256, static_cast<uint8_t>(40 * k), 120, 200));
        auto opened = files.open();
        if (opened.ok()) data = *opened;
    }
};

void BM_BoardOfOneMapObject(benchmark::State& state) {
    static Install install;
    if (!install.data) {
        state.SkipWithError("the install did not open");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        engine::App app;
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{}).add_plugins(
            engine::VisibilityPlugin{});
        engine::render::RenderPlugin render;
        render.options.cache_dir = std::filesystem::temp_directory_path() / "vakle-bench-wmo-shaders";
        render.options.shadow_map_size = 256;
        app.add_plugins(render);
        app.add_plugins(QuorvexRenderPlugin{});
        app.insert_resource(loading::OpenedInstall{install.data, std::nullopt});
        app.update();
        const uint64_t before = platform::os::resident_bytes().value_or(0);
        if (!platform::os::reset_peak_resident_bytes()) state.SkipWithError("the peak cannot be set back here");
        std::vector<engine::Entity> requests;
        for (uint32_t p = 0; p < PLACEMENTS; ++p)
            requests.push_back(app.world().spawn(
                wmo::WmoRequest{{}, ROOT},
                engine::Transform::from_xyz(static_cast<float>(p % 15) * 300.0f, 0, static_cast<float>(p / 15) * 300.0f)));
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::seconds(300);
        double longest = 0;
        int frames = 0;
        bool placed = false;
        while (!placed && Clock::now() < deadline) {
            const auto frame = Clock::now();
            app.update();
            longest = std::max(longest, ms(Clock::now() - frame));
            ++frames;
            placed = std::all_of(requests.begin(), requests.end(),
                                 [&](engine::Entity e) { return app.world().has<wmo::WmoSpawned>(e); });
        }
        if (!placed) {
            state.SkipWithError("not every placement spawned within 300 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["frames"] = frames;
        state.counters["longest_frame_ms"] = longest;
        const auto over = [&](uint64_t bytes) { return static_cast<double>(bytes > before ? bytes - before : 0) / MIB; };
        state.counters["peak_MiB"] = over(platform::os::peak_resident_bytes().value_or(0));
        state.counters["placed_MiB"] = over(platform::os::resident_bytes().value_or(0));
    }
    state.counters["placements"] = PLACEMENTS;
}

}  // namespace placements

BENCHMARK(placements::BM_BoardOfOneMapObject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
