/*
 * Hands out one shared named logger, built on first use from the default logger's sinks and level
 * and then registered with spdlog for later calls.
 */
#include "log.hpp"

#include <mutex>

namespace quorvex_casc::detail {

std::shared_ptr<spdlog::logger> logger() {
    if (auto l = spdlog::get("quorvex_casc")) return l;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Another thread may have registered it while this one waited for the lock.
    if (auto l = spdlog::get("quorvex_casc")) return l;
    auto def = spdlog::default_logger();
    auto l = std::make_shared<spdlog::logger>("quorvex_casc", def->sinks().begin(), def->sinks().end());
    l->set_level(def->level());
    try {
        spdlog::register_logger(l);
    } catch (const spdlog::spdlog_ex&) {
        // The mutex covers only this function, so a registration made elsewhere can still come
        // first; that logger is then used.
        if (auto other = spdlog::get("quorvex_casc")) return other;
    }
    return l;
}

}  // namespace quorvex_casc::detail
