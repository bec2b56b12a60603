// Engine plugins of the core: logging, task pools, and the minimal group for headless apps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "engine/app.hpp"
#include "engine/tasks.hpp"

namespace engine {

// Sets up the default logger: console output at `level`, plus the extra sink that custom_layer
// returns (if any). custom_layer is called once, while the plugin is built.
// Log targets of the engine's own noisy layers; the log plugin's default filter lowers them.
inline constexpr const char* GPU_LOG_TARGET = "engine::gpu";                      // driver and validation messages
inline constexpr const char* SHADER_LOG_TARGET = "engine::shader";                // shader compiler diagnostics
inline constexpr const char* AUDIO_DECODER_LOG_TARGET = "engine::audio_decoder";  // sound decoding
// The default filter: the GPU layer at errors, the shader compiler and audio decoders at warnings.
inline constexpr const char* DEFAULT_LOG_FILTER = "engine::gpu=error,engine::shader=warn,engine::audio_decoder=warn";

// A named logger that writes where the default logger writes, with its own level (so a filter
// can address it by name). Made on first use.
std::shared_ptr<spdlog::logger> log_target(const std::string& name);

struct LogPlugin : PluginBase<LogPlugin> {
    spdlog::level::level_enum level = spdlog::level::info;
    // Per-logger levels, "name=level" pairs separated by commas (e.g. "quorvex_casc=warn"),
    // applied after DEFAULT_LOG_FILTER (so they can override it).
    std::string filter;
    std::function<std::shared_ptr<spdlog::sinks::sink>(App&)> custom_layer;
    void build(App& app) override;
};

// Inserted by LogPlugin: the console level of the default logger (which writes to standard error).
struct LogSettings {
    spdlog::level::level_enum level = spdlog::level::info;
};

struct TaskPoolPlugin : PluginBase<TaskPoolPlugin> {
    TaskPoolOptions options;
    void build(App& app) override;
};

// Task pools, time, transforms and visibility, and a looping headless runner.
PluginGroup MinimalPlugins();

}  // namespace engine
