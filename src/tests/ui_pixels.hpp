// Interface pixels on lavapipe: an app that draws its UI into a render target with the renderer
// and the UI pass, the read-back of a frame, and the comparison of sRGB bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_render.hpp"

namespace vakle::testing {

inline std::uint8_t srgb_byte(float linear) {
    const float c = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Colour channels only: the target's alpha is not what the checks are about.
inline ::testing::AssertionResult near(std::array<std::uint8_t, 4> got, std::array<int, 3> want, int tol = 3) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(got[i]) - want[i]) > tol)
            return ::testing::AssertionFailure() << "pixel (" << int(got[0]) << ", " << int(got[1]) << ", "
                                                 << int(got[2]) << ") is not (" << want[0] << ", " << want[1] << ", "
                                                 << want[2] << ")";
    return ::testing::AssertionSuccess();
}

// Transforms, visibility, the renderer (its shader cache in a temporary folder of that name), the
// UI and its pass, and a clock; the UI draws into a new target of the given size, returned.
inline engine::render::Handle<engine::render::Image> add_ui_drawing(engine::App& app, std::string_view cache,
                                                                   std::uint32_t width = 1280,
                                                                   std::uint32_t height = 720) {
    app.add_plugins(engine::TransformPlugin{}).add_plugins(engine::VisibilityPlugin{});
    engine::render::RenderPlugin render;
    render.options.cache_dir = std::filesystem::temp_directory_path() / cache;
    app.add_plugins(render);
    app.add_plugins(engine::ui::UiPlugin{}).add_plugins(engine::ui::UiRenderPlugin{});
    app.insert_resource(engine::Time{});
    auto& r = engine::render::renderer(app.world());
    auto target = r.images().add(engine::render::Image::target(width, height));
    app.world().resource_ptr<engine::render::UiDrawList>()->target = target;
    return target;
}

// Two frames, then the target's pixels (empty when the read-back fails); no render errors allowed.
inline engine::render::PixelImage draw_frames(engine::App& app, const engine::render::Handle<engine::render::Image>& target) {
    app.update();
    app.update();
    auto px = engine::render::renderer(app.world()).read_image(target);
    EXPECT_TRUE(px.ok()) << px.error().to_string();
    EXPECT_TRUE(app.world().resource<engine::render::RenderErrors>()->errors.empty());
    return px.ok() ? std::move(px).value() : engine::render::PixelImage{};
}

}  // namespace vakle::testing
