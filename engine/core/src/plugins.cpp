#include "engine/plugins.hpp"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace engine {

void LogPlugin::build(App& app) {
    std::vector<spdlog::sink_ptr> sinks;
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sinks.push_back(console);
    if (custom_layer)
        if (auto extra = custom_layer(app)) sinks.push_back(std::move(extra));
    auto logger = std::make_shared<spdlog::logger>("vakle", sinks.begin(), sinks.end());
    logger->set_level(level);
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
    if (!filter.empty()) spdlog::cfg::helpers::load_levels(filter);
    app.insert_resource(LogSettings{level});
}

void TaskPoolPlugin::build(App&) {
    if (!configure_task_pools(options)) spdlog::warn("engine: task pools already exist; their thread counts stay");
}

PluginGroup MinimalPlugins() {
    ScheduleRunnerPlugin runner;
    runner.wait = std::chrono::milliseconds(1);
    return PluginGroup()
        .add(TaskPoolPlugin{})
        .add(TimePlugin{})
        .add(TransformPlugin{})
        .add(VisibilityPlugin{})
        .add(std::move(runner));
}

}  // namespace engine
