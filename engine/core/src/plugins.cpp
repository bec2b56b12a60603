/*
 * Sets up logging, task pool options and a small default group of plugins. LogPlugin installs a
 * new default logger and points loggers that already exist at its sinks; log_target later makes
 * named loggers that share those sinks.
 */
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
    // custom_layer is optional and may also return no sink; the console sink is there either way.
    if (custom_layer)
        if (auto extra = custom_layer(app)) sinks.push_back(std::move(extra));
    auto logger = std::make_shared<spdlog::logger>("vakle", sinks.begin(), sinks.end());
    logger->set_level(level);
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(logger);
    // Targets made before this point write where the new default logger writes.
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
        if (l != logger) l->sinks() = logger->sinks();
    });
    std::string levels = DEFAULT_LOG_FILTER;
    // The user's filter comes last because a later entry for the same logger name replaces an
    // earlier one.
    if (!filter.empty()) levels += "," + filter;
    spdlog::cfg::helpers::load_levels(levels);
    app.insert_resource(LogSettings{level});
}

std::shared_ptr<spdlog::logger> log_target(const std::string& name) {
    if (auto existing = spdlog::get(name)) return existing;
    auto base = spdlog::default_logger();
    // Copies the default logger's sinks as they are now, so both write to the same outputs.
    auto made = std::make_shared<spdlog::logger>(name, base->sinks().begin(), base->sinks().end());
    made->set_level(base->level());
    made->flush_on(spdlog::level::warn);
    try {
        spdlog::initialize_logger(made);  // takes the levels a loaded filter named for it
    } catch (const spdlog::spdlog_ex&) {
        // Registering a name twice throws, so the loser of a race returns the logger that won.
        if (auto raced = spdlog::get(name)) return raced;  // made by another thread meanwhile
    }
    return made;
}

void TaskPoolPlugin::build(App&) {
    // The options are stored even when this warns, so a pool not yet made will still use them.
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
