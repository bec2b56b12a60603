/*
 * Queues a picture request whose target and taker are looked up only when the command runs on the
 * world.
 */
#include "devtools/pictures.hpp"

#include <utility>

#include "engine/render/plugin.hpp"
#include "common/scene.hpp"

namespace vakle::devtools {

void request_picture(engine::Commands& commands, std::filesystem::path file, engine::render::ScreenshotCallback done) {
    commands.queue("vakle::devtools::request_picture",
                   [file = std::move(file), done = std::move(done)](
                       engine::World& world) mutable -> platform::Result<void, engine::Error> {
                       engine::render::RenderTarget target = engine::render::WindowTarget{};
                       // A HiddenTarget resource replaces the window as the source.
                       if (const auto* hidden = world.resource_ptr<HiddenTarget>()) target = hidden->image;
                       // A taker with a function set goes before the renderer. It receives the
                       // moved arguments, so the command must return here.
                       if (const auto* taker = world.resource_ptr<PictureTaker>(); taker && taker->request) {
                           taker->request(std::move(target), std::move(file), std::move(done));
                           return {};
                       }
                       // Without a renderer the request is dropped: `done` is not called and the
                       // command still succeeds.
                       const auto* context = world.resource_ptr<engine::render::RenderContext>();
                       // The renderer logs a failed write itself.
                       if (context && context->renderer)
                           context->renderer->request_screenshot(std::move(target), std::move(file), std::move(done));
                       return {};
                   });
}

}  // namespace vakle::devtools
