// Offscreen set-up of the material pixel tests: a renderer with the library's shaders and types,
// RGBA8 unorm targets read back as bytes, an orthographic camera over a full-target quad.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/renderer.hpp"
#include "quorvex_render/material/registration.hpp"

namespace quorvex_render::material::test {

using namespace engine::render;

inline std::string rgba_text(std::array<std::uint8_t, 4> p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// Compares the rgb of a pixel with linear values in [0, 1].
inline ::testing::AssertionResult near_rgb(std::array<std::uint8_t, 4> got, glm::vec3 want, float tol = 1.5f) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(float(got[i]) - want[i] * 255.0f) > tol)
            return ::testing::AssertionFailure() << "pixel " << rgba_text(got) << " differs from (" << want.r * 255.0f
                                                 << ", " << want.g * 255.0f << ", " << want.b * 255.0f << ")";
    }
    return ::testing::AssertionSuccess();
}

inline std::uint8_t unorm(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
inline float byte_value(std::uint8_t b) { return float(b) / 255.0f; }

// Bytes of a vec4 array (std430 storage).
inline std::vector<std::byte> vec4_bytes(const std::vector<glm::vec4>& values) {
    std::vector<std::byte> out(values.size() * 16);
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

class MaterialRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RendererOptions options;
        options.cache_dir = "material-test-cache";
        options.shadow_map_size = 256;
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        renderer = std::move(*made);
        renderer->set_error_hook([this](const RenderError& e) { errors.push_back(e); });
        embed_model_shaders(*renderer);
        embed_world_shaders(*renderer);
        register_material_types(*renderer);
    }

    Handle<Image> make_target(std::uint32_t w = 16, std::uint32_t h = 16) {
        Image image = Image::target(w, h);
        image.format = ImageFormat::Rgba8Unorm;
        return renderer->images().add(std::move(image));
    }

    // Looks down -Z from (0, 0, distance) over [-1, 1] x [-1, 1].
    Camera ortho_camera(const Handle<Image>& target, float distance = 5.0f) {
        Camera c;
        c.projection = OrthographicProjection{2.0f, -1000.0f, 1000.0f};
        c.target = target;
        c.transform = look_at({0, 0, distance}, {0, 0, 0});
        c.clear_color = glm::vec4(0, 0, 0, 1);
        return c;
    }

    Handle<Image> solid(std::array<std::uint8_t, 4> c) {
        Image image = Image::solid(1, 1, c[0], c[1], c[2], c[3], ImageFormat::Rgba8Unorm);
        image.sampler = SamplerDescriptor::nearest_clamp();
        return renderer->images().add(std::move(image));
    }

    Handle<StorageBuffer> storage(std::vector<std::byte> bytes, std::string label = "test storage") {
        StorageBuffer b;
        b.size = std::max<std::uint64_t>(bytes.size(), 16);
        b.data = std::move(bytes);
        b.label = std::move(label);
        return renderer->storage_buffers().add(std::move(b));
    }

    // The see-through buffer with nothing to cut.
    Handle<StorageBuffer> see_nothing() { return storage(vec4_bytes({glm::vec4(0.0f)})); }

    // Renders until no pipeline is pending (at most a few frames), then reads the target back.
    PixelImage draw(const RenderScene& scene, const Handle<Image>& target) {
        for (int i = 0; i < 6; ++i) {
            auto stats = renderer->render(scene);
            EXPECT_TRUE(stats.ok()) << (stats.ok() ? "" : stats.error().to_string());
            last_stats = stats.ok() ? *stats : FrameStats{};
            if (renderer->count_pending_pipelines() == 0 && last_stats.waiting_for_pipeline == 0) break;
            renderer->wait_for_pipelines();
        }
        auto px = renderer->read_image(target);
        EXPECT_TRUE(px.ok()) << (px.ok() ? "" : px.error().to_string());
        return px.ok() ? *px : PixelImage{};
    }

    // One item over the whole target.
    PixelImage draw_one(const Handle<Mesh>& mesh, const Handle<Material>& material, const Handle<Image>& target,
                        float camera_distance = 5.0f, std::uint32_t tag = 0) {
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target, camera_distance));
        DrawItem item(mesh, material);
        item.mesh_tag = tag;
        scene.items.push_back(item);
        return draw(scene, target);
    }

    // The scene over a blue unlit backdrop a unit behind the origin, drawn with its cameras' depth
    // prepass off and then on: the prepass must neither lose nor add a pixel (a cut, a dither, a
    // stage that moves the vertices). The picture, with how many pixels show the backdrop.
    std::pair<PixelImage, int> same_with_prepass(RenderScene scene, const Handle<Image>& target) {
        StandardMaterial blue;
        blue.unlit = true;
        blue.base_color = {0, 0, 1, 1};
        scene.items.emplace_back(renderer->meshes().add(quad_mesh({4.0f, 4.0f})), renderer->materials().add(Material(blue)),
                                 glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1)));
        for (Camera& c : scene.cameras) c.depth_prepass = false;
        const PixelImage without = draw(scene, target);
        for (Camera& c : scene.cameras) c.depth_prepass = true;
        const PixelImage with = draw(scene, target);
        int differing = 0, backdrop = 0;
        for (std::uint32_t y = 0; y < without.height; ++y)
            for (std::uint32_t x = 0; x < without.width; ++x) {
                if (without.at(x, y) == std::array<std::uint8_t, 4>{0, 0, 255, 255}) ++backdrop;
                if (with.at(x, y) == without.at(x, y)) continue;
                if (++differing <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << rgba_text(with.at(x, y)) << " with the prepass, "
                                  << rgba_text(without.at(x, y)) << " without";
            }
        EXPECT_EQ(differing, 0) << "pixels that differ with the prepass";
        return {without, backdrop};
    }

    std::unique_ptr<Renderer> renderer;
    std::vector<RenderError> errors;
    FrameStats last_stats;
};

}  // namespace quorvex_render::material::test
