// The hook for frames that fail as a whole.
#pragma once

#include <functional>

#include "engine/render/error.hpp"
#include "engine/world.hpp"

namespace engine::render {

// Called by the render step when the renderer's render() fails (device lost, out of memory,
// surface), with the world. Errors of single assets, after which the frame goes on without that
// asset, never reach it: they go to the log, RenderErrors::errors and RenderErrors::hook only.
struct FrameErrorHook {
    std::function<void(const RenderError&, World&)> on_frame_error;
};

}  // namespace engine::render
