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
        app.fail("ui: " + made.error().to_string());
        return;
    }
    // The overlay may be copied into frames that outlive the resources (the last frame's scene),
    // so it holds the renderer together with the pass.
    auto held = std::make_shared<UiPass>(UiPass{owner, std::shared_ptr<UiRenderer>(std::move(*made)), {}});
    // Image items sample the renderer's GPU copies: render targets a camera drew into this frame,
    // store images (also those without a CPU copy). The target being drawn into is not in
    // shader-read layout, so it is never handed out. The pass's owner outlives the resolver.
    held->renderer->set_image_resolver([r = owner.get()](std::uint64_t id) -> std::optional<UiImageBinding> {
        const render::Image* image = r->images().get(id);
        if (!image || image->format == render::ImageFormat::R32Uint) return std::nullopt;  // not a float image
        const std::optional<render::SampledImage> gpu = r->sampled_image(id);
        if (!gpu) return std::nullopt;
        // UI images are clamped at their edges, whatever addressing the image asks for elsewhere.
        render::SamplerDescriptor clamped = image->sampler;
        clamped.address_u = clamped.address_v = render::AddressMode::ClampToEdge;
        return UiImageBinding{gpu->view, r->sampler(clamped), gpu->generation, false};
    });
    app.insert_resource(UiPass{owner, held->renderer, {}});
    // A frame whose interface covers its target opaquely leaves the cameras drawing into it out.
    app.add_systems(POST_UPDATE, sys(std::string(UI_COVERS_TARGET), [](World& w) {
                                     const UiDrawList* list = w.resource<UiDrawList>();
                                     if (auto* quads = w.resource_ptr<render::UiDrawList>())
                                         quads->covered = list && list->covers_target;
                                 }).after(UI_SYSTEMS));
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
        target.frame_slot = c.frame_slot;
        target.wait_for_other_frames = c.wait_for_other_frames;
        auto stats = pass->record(c.cmd, *list, *fonts, target);
        if (!stats) {
            spdlog::warn("ui: {}", stats.error().to_string());
            return;
        }
        if (auto* state = w->resource_ptr<UiPass>()) state->last = *stats;
    });
}

}  // namespace engine::ui
