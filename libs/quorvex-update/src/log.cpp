/*
 * Finds the library's logger: the one kept on the calling thread wins, then spdlog's registry, and
 * last a new one built on the default logger's sinks and level.
 */
#include "log.hpp"

#include <mutex>

namespace quorvex_update {

namespace {
thread_local std::shared_ptr<spdlog::logger> kept_on_this_thread;
}  // namespace

void keep_logger_on_this_thread(std::shared_ptr<spdlog::logger> kept) { kept_on_this_thread = std::move(kept); }

std::shared_ptr<spdlog::logger> logger() {
    if (kept_on_this_thread) return kept_on_this_thread;
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (auto l = spdlog::get("quorvex_update")) return l;
    auto def = spdlog::default_logger();
    auto l = std::make_shared<spdlog::logger>("quorvex_update", def->sinks().begin(),
                                              def->sinks().end());
    l->set_level(def->level());
    // The mutex guards only this function, so other code can register the name after the look
    // above; register_logger then throws and that logger is used.
    try {
        spdlog::register_logger(l);
    } catch (const spdlog::spdlog_ex&) {
        if (auto other = spdlog::get("quorvex_update")) return other;
    }
    return l;
}

}  // namespace quorvex_update
