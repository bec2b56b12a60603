// Figures in motion: one frame of bone animation for 300 visible models of 80 bones, and one frame
// of batch parameters for 3,000 animated batches whose colour changes every frame (time per
// iteration = milliseconds per frame).
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "quorvex_render/anim/animate.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/registration.hpp"
#include "quorvex_render/model/batch_update.hpp"

namespace {
namespace m2 = quorvex_formats::m2;
using namespace quorvex_render;

// Measures two per-frame systems on a hand-made model: bone animation over many animators, and the
// parameter update of batches whose colour follows an animator. Both benchmarks take their model
// from walking_model, fill a World once, add the one system under test to POST_UPDATE and then
// time App::update. The first needs a camera and a bone palette, the second a real renderer that
// owns the materials. MODELS and BONES size the first benchmark, BATCHES the second.
constexpr int MODELS = 300, BONES = 80, BATCHES = 3000;

std::shared_ptr<const model::LoadedModel> walking_model() {
    auto m = std::make_shared<model::LoadedModel>();
    for (int k = 0; k < BONES; ++k) {
        m2::Bone b;
        // Links the bones into a single chain: bone 0 gets parent -1 and so is the root, and bone
        // 79 hangs below 79 others. Parents stand before their children in the list.
        b.parent = static_cast<int16_t>(k - 1);
        b.pivot = {0, 0, float(k) * 0.05f};
        b.translation.interpolation = 1;
        // The first and last keys are equal here and in the rotation, so the cycle closes without
        // a jump at 1000.
        b.translation.keys.push_back({{0, 250, 500, 750, 1000}, {{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {0.1f, 0, 0}, {0, 0, 0}}});
        b.rotation.interpolation = 1;
        // Quaternions with w last; 0.1 and 0.995 give a squared length of 1.000025, so the middle
        // key is close to unit length.
        b.rotation.keys.push_back({{0, 500, 1000}, {{0, 0, 0, 1}, {0.1f, 0, 0, 0.995f}, {0, 0, 0, 1}}});
        m->bones.push_back(b);
    }
    m2::Color fade;
    fade.alpha.interpolation = 1;
    // Alpha differs at the two ends of the cycle, so moving an animator's time changes the colour
    // of the batches that use this track.
    fade.alpha.keys.push_back({{0, 1000}, {0.0f, 1.0f}});
    m->color_tracks.colors = {fade};
    model::SequenceSource own;
    m2::Sequence stand;
    stand.duration = 1000;
    stand.bounding_radius = 2.0f;
    own.sequences = {stand};
    m->sequence_sources = {own};
    m->sequences = {{0, 0}};
    return m;
}

// Sets the step to 16 ms instead of measuring it, so the animation does not depend on how fast the
// machine is.
void time_step(engine::App& app) {
    engine::Time time;
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::milliseconds(16));
    app.insert_resource(time);
}

void BM_AnimateModels(benchmark::State& state) {
    engine::App app;
    time_step(app);
    arena::BonePalette palette;
    auto model = walking_model();
    auto binds = std::make_shared<const std::vector<glm::mat4>>(BONES, glm::mat4(1.0f));
    engine::render::Camera camera;
    camera.viewport = engine::render::Viewport{{0, 0}, {1280, 720}};
    app.world().spawn(camera, camera::OrbitCamera{}, engine::GlobalTransform{});
    for (int i = 0; i < MODELS; ++i) {
        // Each model gets a range of its own in the palette, while the identity bind matrices are
        // shared by them all. The ranges must be taken before the palette is moved into the app
        // below.
        const uint32_t start = palette.alloc(BONES);
        anim::M2Animator a = model::new_animator(model, true, {spawn::PaletteRange{binds, nullptr, start}});
        // Spreads the models over the cycle in steps of 3, from 0 up to 897 for i = 299, so they
        // do not sample the same moment.
        a.time = float(i * 3 % 1000);
        engine::GlobalTransform at;
        at.matrix[3] = glm::vec4(float(i % 20) - 10.0f, 0.0f, -10.0f - float(i / 20), 1.0f);  // within 60, in view
        app.world().spawn(std::move(a), at);
    }
    app.insert_resource(std::move(palette));
    app.add_systems(engine::POST_UPDATE, engine::sys<&anim::animate_models>());
    // One untimed update first, so work that happens only on the first run stays out of the
    // measurement.
    app.update();
    for (auto _ : state) app.update();
}
BENCHMARK(BM_AnimateModels)->Unit(benchmark::kMillisecond);

void BM_UpdateBatchParams(benchmark::State& state) {
    engine::render::RendererOptions options;
    options.cache_dir = std::filesystem::temp_directory_path() / "vakle-bench-figures-shaders";
    auto made = engine::render::Renderer::create(options);
    if (!made.ok()) {
        state.SkipWithError(made.error().to_string().c_str());
        return;
    }
    std::shared_ptr<engine::render::Renderer> renderer = std::move(*made);
    material::register_material_types(*renderer);
    engine::App app;
    app.insert_resource(engine::render::RenderContext{renderer});
    auto model = walking_model();
    std::vector<engine::Entity> roots;
    // Makes 300 roots with 10 batches each; the batches reach their animator through the parent
    // link.
    for (int r = 0; r < BATCHES / 10; ++r) {
        anim::M2Animator a = model::new_animator(model, false, {});
        a.time = float(r);
        roots.push_back(app.world().spawn(std::move(a)));
        for (int b = 0; b < 10; ++b) {
            spawn::M2Batch batch;
            // Each batch gets a material of its own, so an update touches 3,000 separate
            // materials.
            batch.material = renderer->materials().add(
                engine::render::Material(engine::render::StandardMaterial{}, std::make_shared<material::M2Extension>()));
            // Index 0 is the fade track, the one colour that walking_model defines.
            batch.color = 0;
            batch.animated = true;
            const engine::Entity e = app.world().spawn(std::move(batch), engine::render::ViewVisibility{true});
            app.world().set_parent(e, roots.back());
        }
    }
    app.add_systems(engine::POST_UPDATE, engine::sys<&model::update_batch_params>());
    for (auto _ : state) {
        // Moving the clocks is not part of the system under test, so it runs with the timer
        // paused. This app has no system that advances them.
        state.PauseTiming();
        for (engine::Entity root : roots) {
            auto& a = app.world().get_mut<anim::M2Animator>(root).bypass_change_detection();
            // Steps by 1 and goes from 999 back to 0, so the time, and with it the fade, differs
            // from the pass before. A repeated value could let the update skip its work.
            a.time = a.time >= 999.0f ? 0.0f : a.time + 1.0f;
        }
        state.ResumeTiming();
        app.update();
    }
}
BENCHMARK(BM_UpdateBatchParams)->Unit(benchmark::kMillisecond);

}  // namespace
