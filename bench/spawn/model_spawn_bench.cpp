// From 100 model requests of 50 distinct models (4,000 vertices, 60 bones, six DXT1 textures
// each) to all spawned, in an app with the renderer on the machine's Vulkan device: the time
// until the last load task finished (load_ms), until every request was spawned (manual time),
// and the longest main-thread frame (longest_frame_ms), with the decoded-texture cache cold (an
// empty folder each run) and warm (filled by an earlier run). The textures measure 250 x 250, so
// their blocks are decoded and go through the cache. Beside it, the shared record of a model whose
// skin holds 87,000 one-triangle batches.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "quorvex_render/model/update.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/spawn/shared_model.hpp"
#include "support/data.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace {

namespace sm = support::models;
using namespace quorvex_render;

// Measures how long model requests take to become spawned models, and separately how long one
// shared model record takes to build. A synthetic install is written once per process and shared
// by the request benchmarks. Each measured run then creates a new app on that install, spawns the
// requests and updates frame by frame until they all carry the spawned mark. What carries over
// between runs is on disk: the shader folder, and the texture cache folder that the cold variant
// empties and the warm variant fills beforehand. The record benchmark uses neither install nor
// app; it builds its model in memory.
constexpr uint32_t MODELS = 50;
constexpr uint32_t REQUESTS = 100;
constexpr uint32_t COLUMNS = 40, ROWS = 100;  // 4,000 vertices
constexpr uint32_t BONES = 60;
constexpr uint32_t TEXTURES = 6;
constexpr uint32_t TEXTURE_SIDE = 250;

// The three id ranges must stay apart, since all files go into one storage. With 50 models they
// are 100000 to 100049, 200000 to 200049 and 300000 to 300299; the last is model 49 with texture
// 5, 300000 + 49 * 6 + 5. No two models share a texture id.
uint32_t model_id(uint32_t i) { return 100000 + i; }
uint32_t skin_id(uint32_t i) { return 200000 + i; }
uint32_t texture_id(uint32_t i, uint32_t k) { return 300000 + i * TEXTURES + k; }

// Lays the vertices out as a flat grid of 100 rows by 40 columns, in the row-major order that
// skin_bytes relies on for its indices. Each vertex is weighted to two neighbouring bones, 192 +
// 63 = 255 in total. Bone numbers wrap: row 1, column 20 is vertex 60 and gets bones 0 and 1,
// while vertex 59 gets bones 59 and 0.
std::vector<uint8_t> model_bytes(uint32_t i) {
    sm::ModelFile f;
    for (uint32_t r = 0; r < ROWS; ++r)
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            sm::ModelVertex v;
            v.position = {0.0f, float(c) * 0.1f, float(r) * 0.1f};
            const auto bone = static_cast<uint8_t>((r * COLUMNS + c) % BONES);
            v.bones = {bone, static_cast<uint8_t>((bone + 1) % BONES), 0, 0};
            v.weights = {192, 63, 0, 0};
            f.vertices.push_back(v);
        }
    f.bones = BONES;
    f.animated = true;
    for (uint32_t k = 0; k < TEXTURES; ++k) {
        f.textures.push_back(texture_id(i, k));
        // An identity lookup, so the texture combo k that skin_bytes gives batch k leads to
        // texture k of this model.
        f.texture_lookup.push_back(static_cast<uint16_t>(k));
    }
    f.materials = {{0, 0}};
    f.skins = {skin_id(i)};
    return sm::model_file(f);
}

// Gives the same skin for every model, which works because all models share one grid. The 99 x 39
// cells make 7,722 triangles and 23,166 indices. Vertex numbers and index offsets are stored in 16
// bits, so a larger grid must keep both under 65,536.
std::vector<uint8_t> skin_bytes() {
    std::vector<uint16_t> lookup(COLUMNS * ROWS);
    for (uint32_t v = 0; v < lookup.size(); ++v) lookup[v] = static_cast<uint16_t>(v);
    std::vector<uint16_t> indices;
    for (uint32_t r = 0; r + 1 < ROWS; ++r)
        for (uint32_t c = 0; c + 1 < COLUMNS; ++c) {
            // The cell's corners: for row 0, column 0 they are a = 0, b = 1, d = 40 and e = 41,
            // giving the triangles 0 1 41 and 0 41 40.
            const auto a = static_cast<uint16_t>(r * COLUMNS + c);
            const auto b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + COLUMNS),
                       e = static_cast<uint16_t>(a + COLUMNS + 1);
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    const auto triangles = static_cast<uint32_t>(indices.size() / 3);
    std::vector<sm::SkinSubmesh> submeshes;
    std::vector<sm::SkinBatch> batches;
    for (uint32_t k = 0; k < TEXTURES; ++k) {
        // Multiplying before dividing makes each range start where the previous one ended, even if
        // the count did not divide evenly. Here each submesh gets 1,287 triangles, and the last
        // starts at index 19,305.
        const uint32_t first = triangles * k / TEXTURES, last = triangles * (k + 1) / TEXTURES;
        sm::SkinSubmesh s;
        s.index_start = static_cast<uint16_t>(first * 3);
        s.index_count = static_cast<uint16_t>((last - first) * 3);
        submeshes.push_back(s);
        sm::SkinBatch b;
        b.submesh = static_cast<uint16_t>(k);
        b.texture_combo = static_cast<uint16_t>(k);
        batches.push_back(b);
    }
    return sm::skin(lookup, indices, submeshes, batches, BONES);
}

// The casts keep the low byte, so the colour wraps: seed 7 gives 259 for the first channel, stored
// as 3.
std::vector<uint8_t> texture_bytes(uint32_t seed) {
    return support::world::solid_dxt1_blp(TEXTURE_SIDE, TEXTURE_SIDE, static_cast<uint8_t>(seed * 37),
                                          static_cast<uint8_t>(seed * 11), 200);
}

// Holds the storage for the whole process. If opening fails, data stays null, and callers must
// test it before a run. The fixture is declared before data, so it is destroyed after it.
struct Install {
    support::data::DataFixture files;
    std::shared_ptr<quorvex_data::GameData> data;
    Install() {
        for (uint32_t i = 0; i < MODELS; ++i) {
            files.writer.add(model_id(i), model_bytes(i));
            files.writer.add(skin_id(i), skin_bytes());
            for (uint32_t k = 0; k < TEXTURES; ++k) files.writer.add(texture_id(i, k), texture_bytes(i * TEXTURES + k));
        }
        auto opened = files.open();
        if (opened.ok()) data = *opened;
    }
};

Install& install() {
    static Install shared;
    return shared;
}

// When complete is false the deadline passed first, and spawned_ms is still 0, so the times must
// not be reported.
struct Run {
    double load_ms = 0;
    double spawned_ms = 0;
    double longest_frame_ms = 0;
    bool complete = false;
};

// Does one full measurement in a new app, so no loaded model is left over from an earlier run. The
// clock starts after the app is built and the requests exist, which keeps both out of the result.
Run run_once(const std::filesystem::path& cache) {
    engine::App app;
    app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
    engine::render::RenderPlugin render;
    render.options.cache_dir = std::filesystem::temp_directory_path() / "vakle-bench-spawn-shaders";
    render.options.shadow_map_size = 256;
    app.add_plugins(render);
    app.add_plugins(QuorvexRenderPlugin{});
    // One frame runs before the install and the requests are there, so first-frame work does not
    // count as part of the longest frame.
    app.update();
    app.insert_resource(loading::OpenedInstall{install().data, cache});
    std::vector<engine::Entity> requests;
    // The remainder makes requests 0 and 50 ask for the same model. Each model is requested twice,
    // which is why the load check below expects MODELS entries and not REQUESTS.
    for (uint32_t r = 0; r < REQUESTS; ++r)
        requests.push_back(app.world().spawn(loading::ModelRequest::m2(model_id(r % MODELS))));
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    Run out;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(120);
    bool loads_done = false;
    while (Clock::now() < deadline) {
        const auto frame = Clock::now();
        app.update();
        out.longest_frame_ms = std::max(out.longest_frame_ms, ms(Clock::now() - frame));
        const auto& cache_state = *app.world().resource_ptr<loading::ModelCache>();
        // An empty task list alone would also hold before any load had started, so the number of
        // loaded models is tested too. This comes before the spawn check, so a last load seen in
        // the final frame is still recorded.
        if (!loads_done && cache_state.tasks.empty() && cache_state.loaded.size() == MODELS) {
            loads_done = true;
            out.load_ms = ms(Clock::now() - start);
        }
        const bool all = std::all_of(requests.begin(), requests.end(), [&](engine::Entity e) {
            return app.world().has<loading::ModelSpawned>(e);
        });
        if (all) {
            out.spawned_ms = ms(Clock::now() - start);
            out.complete = true;
            break;
        }
        // The pause comes after the frame was measured: it adds to load_ms and spawned_ms but not
        // to longest_frame_ms.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return out;
}

// Averages the load time but keeps the worst frame of all runs, so a single hitch is not smoothed
// away. The list must not be empty, because its size is the divisor.
void report(benchmark::State& state, const std::vector<Run>& runs) {
    double load = 0, longest = 0;
    for (const Run& r : runs) {
        load += r.load_ms;
        longest = std::max(longest, r.longest_frame_ms);
    }
    state.counters["load_ms"] = load / double(runs.size());
    state.counters["longest_frame_ms"] = longest;
}

void BM_RequestsToSpawned(benchmark::State& state, bool warm) {
    if (!install().data) {
        state.SkipWithError("the fixture storage did not open");
        return;
    }
    support::casc::TempDir folder;
    // An untimed run whose result is dropped; it fills the cache folder that the timed runs then
    // read.
    if (warm) run_once(folder.path());
    std::vector<Run> runs;
    for (auto _ : state) {
        if (!warm) {
            // Removing a folder that does not exist is no error, so the first cold run needs no
            // special case.
            std::filesystem::remove_all(folder.path() / "textures");
        }
        Run r = run_once(folder.path());
        if (!r.complete) {
            state.SkipWithError("not every request was spawned within 120 s");
            return;
        }
        // Manual time is given in seconds, so 1,500 ms is passed as 1.5. Removing the cache and
        // building the app therefore stay out of the reported time.
        state.SetIterationTime(r.spawned_ms / 1000.0);
        runs.push_back(r);
    }
    report(state, runs);
}

// The shared record of a model whose 2 MB skin holds 87,000 batch records of one triangle each:
// far under the floor of the index budget, so only the batch count bounds what is built.
// Counters: the meshes and materials made (one of each per drawn batch, and an entity per drawn
// batch in every spawn).
void BM_SharedModelOfTinyBatches(benchmark::State& state) {
    model::LoadedModel m;
    m.file_data_id = 5000;
    for (uint32_t i = 0; i < 3; ++i) {
        quorvex_formats::m2::Vertex v;
        v.position = {float(i), 0.0f, 0.0f};
        v.bone_weights = {255, 0, 0, 0};
        m.m2.vertices.push_back(v);
        m.skin.vertex_lookup.push_back(static_cast<uint16_t>(i));
    }
    m.bones.resize(1);
    m.skin.indices = {0, 1, 2};
    quorvex_formats::skin::Submesh triangle;
    triangle.index_count = 3;
    m.skin.submeshes = {triangle};
    quorvex_formats::skin::Batch batch;
    batch.texture_count = 1;
    batch.color_index = 0xFFFF;
    m.skin.batches.assign(87000, batch);
    m.m2.materials = {{0, 0}};
    m.sequence_sources.emplace_back();
    // The model is complete by now and is moved into a const shared object; m must not be used
    // after this line.
    const auto loaded = std::make_shared<const model::LoadedModel>(std::move(m));
    std::size_t made = 0;
    for (auto _ : state) {
        // New asset stores and a new record cache in each iteration, so the record is built again
        // and not found from the last time. Their destruction at the end of the body is part of
        // the measured time.
        engine::render::Assets<engine::render::Mesh> meshes;
        engine::render::Assets<engine::render::Material> materials;
        engine::render::Assets<engine::render::Image> images;
        spawn::SharedModelAssets assets;
        auto shared = spawn::shared_model(assets, loaded, meshes, materials, images, {});
        made = shared->batches.size();
        benchmark::DoNotOptimize(materials.size());
    }
    state.counters["meshes"] = static_cast<double>(made);
}
BENCHMARK(BM_SharedModelOfTinyBatches)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(BM_RequestsToSpawned, cold_texture_cache, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RequestsToSpawned, warm_texture_cache, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
