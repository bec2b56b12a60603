// Shared set-up of the offscreen render tests: a renderer on the first device (lavapipe in CI),
// a small target, and a helper that draws a scene until its pipelines are compiled.
#pragma once

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/render/renderer.hpp"

namespace engine::render::test {

inline std::string rgba_text(std::array<std::uint8_t, 4> p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// True when every channel of a pixel is within the tolerance of the expected value.
inline ::testing::AssertionResult near_rgba(std::array<std::uint8_t, 4> got, std::array<int, 4> want, int tol = 6) {
    for (int i = 0; i < 4; ++i) {
        if (want[i] < 0) continue;  // channel not checked
        if (std::abs(int(got[i]) - want[i]) > tol)
            return ::testing::AssertionFailure()
                   << "pixel " << rgba_text(got) << " differs from (" << want[0] << ", " << want[1] << ", " << want[2]
                   << ", " << want[3] << ") by more than " << tol;
    }
    return ::testing::AssertionSuccess();
}

// sRGB byte of a linear value.
inline int srgb(float linear) {
    float c = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return int(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// An overlay that clears one rectangle of the target inside a rendering of its own, and keeps
// the context it was given.
inline OverlayPass clear_overlay(VkRect2D rect, VkClearColorValue color, std::vector<OverlayContext>* seen = nullptr) {
    return [=](const OverlayContext& ctx) {
        if (seen) seen->push_back(ctx);
        VkRenderingAttachmentInfo ca{};
        ca.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        ca.imageView = ctx.view;
        ca.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        ca.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        ca.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{};
        ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        ri.renderArea = {{0, 0}, ctx.extent};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &ca;
        vkCmdBeginRendering(ctx.cmd, &ri);
        VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
        clear.clearValue.color = color;
        VkClearRect area{rect, 0, 1};
        vkCmdClearAttachments(ctx.cmd, 1, &clear, 1, &area);
        vkCmdEndRendering(ctx.cmd);
    };
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RendererOptions options;
        options.cache_dir = "render-test-cache";
        options.shadow_map_size = 256;
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        renderer = std::move(*made);
        renderer->set_error_hook([this](const RenderError& e) { errors.push_back(e); });
    }

    Handle<Image> make_target(std::uint32_t w = 64, std::uint32_t h = 64) {
        return renderer->images().add(Image::target(w, h));
    }

    // A camera at eye looking at the origin, drawing into the target.
    Camera camera_to(const Handle<Image>& target, glm::vec3 eye = {0, 0, 5}, glm::vec3 at = {0, 0, 0}) {
        Camera c;
        c.target = target;
        c.transform = look_at(eye, at);
        c.clear_color = glm::vec4(0, 0, 0, 1);
        return c;
    }

    // One orthographic camera (16 pixels per unit on a 64-pixel target) looking at the origin.
    RenderScene ortho_scene(const Handle<Image>& target) {
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f};
        scene.cameras.push_back(cam);
        return scene;
    }

    // Renders until no pipeline is pending (at most a few frames), then reads the target back.
    PixelImage draw(const RenderScene& scene, const Handle<Image>& target) {
        for (int i = 0; i < 4; ++i) {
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

    // Asks for a screenshot of the target to a temporary file, runs the frames and returns the
    // picture the file holds (removing it); failures are test failures.
    std::optional<PixelImage> screenshot(const RenderTarget& target, const std::string& name,
                                         const std::function<void()>& frames) {
        auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".png");
        std::optional<RenderResult<std::filesystem::path>> delivered;
        renderer->request_screenshot(target, path, [&](RenderResult<std::filesystem::path> r) { delivered = std::move(r); });
        frames();
        renderer->wait_for_screenshots();
        EXPECT_TRUE(delivered.has_value());
        if (!delivered) return std::nullopt;
        EXPECT_TRUE(delivered->ok()) << delivered->error().to_string();
        if (!delivered->ok()) return std::nullopt;
        auto png = read_png(path);
        EXPECT_TRUE(png.ok()) << png.error().to_string();
        std::filesystem::remove(path);
        if (!png) return std::nullopt;
        return std::move(*png);
    }

    Handle<Material> unlit(glm::vec4 color, std::optional<AlphaMode> alpha = std::nullopt) {
        StandardMaterial m;
        m.base_color = color;
        m.unlit = true;
        if (alpha) m.alpha_mode = *alpha;
        return renderer->materials().add(Material(m));
    }

    std::unique_ptr<Renderer> renderer;
    std::vector<RenderError> errors;
    FrameStats last_stats;
};

}  // namespace engine::render::test
