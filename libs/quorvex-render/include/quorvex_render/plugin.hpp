// The render library's plugin: installs the orbit camera, the GPU arenas, the pending-pipeline
// count, the library's resources and its systems into an app.
//
//   app.add_plugins(engine::render::RenderPlugin{});        // optional: headless apps work too
//   app.add_plugins(quorvex_render::QuorvexRenderPlugin{});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.hpp"
#include "engine/render/plugin.hpp"

namespace quorvex_render {

// The application name under which the settings file and data folder are found.
struct AppName {
    std::string_view name;
};

// The renderer's light scale under this plugin: the world's lights are physical (the sun's
// 11938.052734375 lux = 3800 x pi, ambient brightness 3800), so a white surface facing the noon
// sun would show 3800 while unlit colours show as they are. 1 / 3800 brings that surface to 1.0
// at exposure 0, beside the unlit colours.
inline constexpr float LIGHT_SCALE = 1.0f / 3800.0f;

// Render pipelines still waiting to be compiled; the render step writes it after every frame.
using PendingPipelines = engine::render::PendingPipelines;

// Creates PendingPipelines when absent, so it exists (and stays 0) without a renderer.
void add_render_counter(engine::App& app);

// Whether the GPU samples BC1-BC3 textures, as last recorded; false until the first record.
bool bc_support();
// Records the device's BC texture support (PRE_UPDATE); without a renderer the flag keeps its value.
void record_bc_support(std::optional<engine::Res<engine::render::RenderContext>> ctx);

namespace detail {
// The store of record_bc_support: 1 when the features include BC texture compression, else 0.
void store_bc_support(const engine::render::DeviceFeatures& features);
}  // namespace detail

struct QuorvexRenderPlugin : engine::Plugin {
    void build(engine::App& app) override;
    std::string name() const override { return "quorvex_render::QuorvexRenderPlugin"; }
};

}  // namespace quorvex_render
