// Pictures of the developer tools: a PNG of the hidden render target when the run has one, else
// of the window, written by the renderer after the next frame.
#pragma once

#include <filesystem>
#include <functional>

#include "engine/render/camera.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/system.hpp"

namespace vakle::devtools {

// Resource, optional: takes the requests in place of the renderer (headless runs and tests).
struct PictureTaker {
    std::function<void(engine::render::RenderTarget, std::filesystem::path, engine::render::ScreenshotCallback)> request;
};

// Queues the request: the HiddenTarget image when that resource exists, else the window; handed
// to the PictureTaker when there is one, else to the renderer (nothing without either). The
// callback runs once the file is written or has failed, on another thread.
void request_picture(engine::Commands& commands, std::filesystem::path file, engine::render::ScreenshotCallback done);

}  // namespace vakle::devtools
