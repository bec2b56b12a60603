/*
 * Finds or creates named spdlog loggers that share the default logger's sinks and level.
 */
#include "log.hpp"

#include <mutex>

namespace quorvex_render::detail {

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (auto l = spdlog::get(target)) return l;
    auto def = spdlog::default_logger();
    auto l = std::make_shared<spdlog::logger>(target, def->sinks().begin(), def->sinks().end());
    l->set_level(def->level());
    try {
        spdlog::register_logger(l);
    } catch (const spdlog::spdlog_ex&) {
        // Code registering directly with spdlog bypasses this mutex, so its logger wins.
        if (auto other = spdlog::get(target)) return other;
    }
    return l;
}

}  // namespace quorvex_render::detail
