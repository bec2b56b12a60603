// Engine plugins of the core: logging, task pools, and the minimal group for headless apps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

#include "engine/app.hpp"
#include "engine/tasks.hpp"

namespace engine {

// Sets up the default logger: console output at `level`, plus the extra sink that custom_layer
// returns (if any). custom_layer is called once, while the plugin is built.
struct LogPlugin : PluginBase<LogPlugin> {
    spdlog::level::level_enum level = spdlog::level::info;
    // Per-logger levels, "name=level" pairs separated by commas (e.g. "quorvex_casc=warn").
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
