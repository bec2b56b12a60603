// CPU cost per frame of 2,000 skinned M2 batches whose M2Params change every frame: the new
// records, their uniform buffers and bind groups, and the recording of the draws. The GPU's work
// (submit and wait) is not timed.
#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/registration.hpp"

using namespace engine::render;
namespace qm = quorvex_render::material;

static void BM_AnimatedM2Batches(benchmark::State& state) {
    const int batches = static_cast<int>(state.range(0));
    auto made = Renderer::create({});
    if (!made) {
        state.SkipWithError(made.error().to_string().c_str());
        return;
    }
    Renderer& r = **made;
    // The shaders and material types are put in place before any M2 material is created or drawn.
    qm::embed_model_shaders(r);
    qm::embed_world_shaders(r);
    qm::register_material_types(r);

    Mesh mesh = quad_mesh({0.3f, 0.3f});
    // Each vertex is bound half to bone 0 and half to bone 1, so the skinning blends two matrices.
    std::vector<glm::u16vec4> bones(mesh.vertex_count(), glm::u16vec4(0, 1, 0, 0));
    std::vector<glm::vec4> weights(mesh.vertex_count(), glm::vec4(0.5f, 0.5f, 0, 0));
    mesh.insert_attribute(qm::ATTRIBUTE_M2_BONES, std::span<const glm::u16vec4>(bones));
    mesh.insert_attribute(qm::ATTRIBUTE_M2_WEIGHTS, std::span<const glm::vec4>(weights));
    auto batch_mesh = r.meshes().add(std::move(mesh));
    StorageBuffer palette;
    palette.size = 64 * 2 * 64;
    auto bone_palette = r.storage_buffers().add(std::move(palette));
    StorageBuffer see_items;
    see_items.size = 16;
    auto see = r.storage_buffers().add(std::move(see_items));
    auto texture = r.images().add(Image::solid(4, 4, 200, 180, 160, 255));

    RenderScene scene;
    Camera cam;
    cam.target = r.images().add(Image::target(64, 64));
    cam.transform = look_at({0, 0, 120}, {0, 0, 0});
    scene.cameras.push_back(cam);
    std::vector<Handle<Material>> materials;
    for (int i = 0; i < batches; ++i) {
        // Every batch owns its extension and material, so no two share a parameter record; the
        // mesh, texture and buffers are shared. 37 and 19 have no common factor, so the shader
        // pairs repeat only after 703 batches.
        auto ext = std::make_shared<qm::M2Extension>();
        ext->params.pixel_shader = std::uint32_t(i % 37);
        ext->params.vertex_shader = std::uint32_t(i % 19);
        ext->texture1 = texture;
        ext->bones = bone_palette;
        ext->see = see;
        StandardMaterial base;
        base.unlit = true;
        materials.push_back(r.materials().add(Material(base, ext)));
        // Lays the quads out 50 to a row, one unit apart. Batch 120 lands in column 20 of row 2,
        // at x = -5, y = -18.
        float x = float(i % 50) - 25.0f, y = float(i / 50) - 20.0f;
        DrawItem item(batch_mesh, materials.back(), glm::translate(glm::mat4(1), {x, y, 0}));
        item.mesh_tag = std::uint32_t(i % 64) * 2;
        scene.items.push_back(item);
    }
    // Warm-up frames: waiting after each render lets the pipelines it asked for finish before the
    // timed loop. A failed render only ends the warm-up; the timed loop reports the error.
    for (int i = 0; i < 4; ++i) {
        if (!r.render(scene)) break;
        r.wait_for_pipelines();
    }

    double update_total = 0.0, frame_total = 0.0;
    std::uint32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        auto t0 = std::chrono::steady_clock::now();
        // The phase grows by 0.01 a frame, so the parameters differ from those of the frame
        // before. At frame 100 it is 1.0: the green factor is about 0.92 and the texture has moved
        // by one unit.
        float phase = float(frame) * 0.01f;
        for (const auto& handle : materials) {
            Material* m = r.materials().get_mut(handle.id());
            auto* ext = m->extension_as<qm::M2Extension>();
            ext->params.mesh_color = {1.0f, 0.5f + 0.5f * std::sin(phase), 1.0f, 1.0f};
            ext->params.tex_matrix1 = glm::translate(glm::mat4(1), {phase, 0, 0});
        }
        double update = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        auto stats = r.render(scene);
        if (!stats) {
            state.SkipWithError(stats.error().to_string().c_str());
            return;
        }
        // Adds the update measured here to the CPU seconds the renderer reports for itself. The
        // wall time of render() is left out, as it would include the GPU. UseManualTime below
        // makes the library use this value.
        state.SetIterationTime(update + stats->cpu_seconds);
        update_total += update;
        frame_total += stats->cpu_seconds;
        state.counters["draws"] = stats->draws;
    }
    // At least 1, so the averages never divide by zero.
    double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["params_ms"] = update_total / n * 1e3;
    state.counters["prepare_record_ms"] = frame_total / n * 1e3;
}
BENCHMARK(BM_AnimatedM2Batches)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
