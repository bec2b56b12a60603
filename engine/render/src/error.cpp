/*
 * Turns render errors into readable text: a fixed phrase per kind, followed by the error's own
 * message when it has one.
 */
#include "engine/render/error.hpp"

namespace engine::render {

const char* to_string(RenderErrorKind kind) {
    switch (kind) {
        case RenderErrorKind::NoVulkan: return "no vulkan";
        case RenderErrorKind::NoSuitableDevice: return "no suitable device";
        case RenderErrorKind::DeviceCreation: return "device creation failed";
        case RenderErrorKind::DeviceLost: return "device lost";
        case RenderErrorKind::OutOfMemory: return "out of memory";
        case RenderErrorKind::ShaderCompile: return "shader compile error";
        case RenderErrorKind::PipelineCreation: return "pipeline creation failed";
        case RenderErrorKind::MissingVertexAttribute: return "missing vertex attribute";
        case RenderErrorKind::InvalidSamplerType: return "invalid sampler type";
        case RenderErrorKind::UnsupportedFormat: return "unsupported format";
        case RenderErrorKind::InvalidInput: return "invalid input";
        case RenderErrorKind::Surface: return "surface error";
        case RenderErrorKind::Io: return "i/o error";
        case RenderErrorKind::Vulkan: return "vulkan error";
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when a new kind is not given a phrase.
    return "render error";
}

std::string RenderError::to_string() const {
    // The namespace is spelled out because the member of the same name hides the free function.
    // Example: InvalidInput with message "bad size" gives "invalid input: bad size".
    std::string text = render::to_string(kind);
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    return text;
}

}  // namespace engine::render
