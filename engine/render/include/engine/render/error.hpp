// Render errors as values, and the one hook every device loss and render error reaches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <platform/result.hpp>

namespace engine::render {

enum class RenderErrorKind : std::uint8_t {
    NoVulkan,             // loader or instance creation failed
    NoSuitableDevice,     // no device with Vulkan 1.3 and the required features
    DeviceCreation,       // vkCreateDevice or a queue failed
    DeviceLost,           // the device was lost while rendering
    OutOfMemory,          // host or device memory exhausted
    ShaderCompile,        // GLSL did not compile
    PipelineCreation,     // a pipeline could not be built
    MissingVertexAttribute,
    InvalidSamplerType,   // an image bound to a filtering sampler is not filterable float
    UnsupportedFormat,    // an image format the device cannot sample
    InvalidInput,         // bad sizes, missing data, bad arguments
    Surface,              // window surface or swapchain failure
    Io,                   // file write or read failed
    Vulkan,               // any other Vulkan failure
};

// Short display text of an error kind.
const char* to_string(RenderErrorKind kind);

struct RenderError {
    RenderErrorKind kind = RenderErrorKind::Vulkan;
    std::string message;
    std::int32_t vk_result = 0;  // the VkResult when one caused it

    // "kind: message"
    std::string to_string() const;
};

template <class T>
using RenderResult = platform::Result<T, RenderError>;

inline platform::Unexpected<RenderError> render_err(RenderErrorKind kind, std::string message,
                                                    std::int32_t vk_result = 0) {
    return platform::err(RenderError{kind, std::move(message), vk_result});
}

// Receives every render error and device loss; set once on the renderer.
using ErrorHook = std::function<void(const RenderError&)>;

}  // namespace engine::render
