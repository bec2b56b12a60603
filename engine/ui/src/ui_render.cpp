#include "engine/ui/ui_render.hpp"

#include <spdlog/spdlog.h>

#include "engine/render/plugin.hpp"

namespace engine::ui {

void UiRenderPlugin::build(App& app) {
    World& world = app.world();
    auto* context = world.resource_ptr<render::RenderContext>();
    if (!context || !context->renderer) {
        app.fail("ui: the UI render plugin needs the render plugin");
        return;
    }
    const std::shared_ptr<render::Renderer> owner = context->renderer;
    render::Renderer& renderer = *owner;
    auto made = UiRenderer::create(renderer.device(), &renderer.images());
    if (!made) {
        app.fail("ui: " + made.error().display());
        return;
    }
    // The overlay may be copied into frames that outlive the resources (the last frame's scene),
    // so it holds the renderer together with the pass.
    auto held = std::make_shared<UiPass>(UiPass{owner, std::shared_ptr<UiRenderer>(std::move(*made)), {}});
    app.insert_resource(UiPass{owner, held->renderer, {}});
    World* w = &world;
    app.init_resource<render::RenderOverlays>();
    world.resource_ptr<render::RenderOverlays>()->passes.push_back([w, held](const render::OverlayContext& c) {
        UiRenderer* pass = held->renderer.get();
        const UiDrawList* list = w->resource<UiDrawList>();
        const Fonts* fonts = w->resource<Fonts>();
        if (!list || !fonts || list->items.empty()) return;
        UiPassTarget target;
        target.image = c.image;
        target.view = c.view;
        target.format = c.format;
        target.size = {c.extent.width, c.extent.height};
        target.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        target.final_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        auto stats = pass->record(c.cmd, *list, *fonts, target);
        if (!stats) {
            spdlog::warn("ui: {}", stats.error().display());
            return;
        }
        if (auto* state = w->resource_ptr<UiPass>()) state->last = *stats;
    });
}

}  // namespace engine::ui
