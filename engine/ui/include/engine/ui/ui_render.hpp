// Draws the UI in every frame of the renderer: the UI pass records the frame's UiDrawList as an
// overlay on the renderer's UI target (the window, or the image set as that target). Image
// items show the renderer's GPU images (Renderer::sampled_image): store images, and render
// targets with what cameras drew into them in the same frame.
//
//   app.add_plugins(render::RenderPlugin{}).add_plugins(UiPlugin{}).add_plugins(UiRenderPlugin{});
#pragma once

#include <memory>

#include "engine/app.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui_pass.hpp"

namespace engine::ui {

// The pass in use and what it drew in the last frame. It keeps the renderer (and so the device)
// alive for as long as it lives itself.
struct UiPass {
    std::shared_ptr<render::Renderer> owner;  // declared first: outlives the pass
    std::shared_ptr<UiRenderer> renderer;
    UiPassStats last;
};

// The system that hands UiDrawList::covers_target to the renderer (POST_UPDATE, after UI_SYSTEMS).
inline constexpr std::string_view UI_COVERS_TARGET = "engine::ui::covers_target";

// Needs the render plugin and the UI plugin added before it.
struct UiRenderPlugin : PluginBase<UiRenderPlugin> {
    void build(App& app) override;
};

}  // namespace engine::ui
