/*
 * Measures the time since a scope's start and logs it when it passes an optional limit.
 */
#include "engine/profile.hpp"

#include <spdlog/spdlog.h>

namespace engine {

float ProfileScope::elapsed_ms(std::chrono::steady_clock::time_point now) const {
    if (now < start) return 0.0f;
    auto d = now - start;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    // Whole seconds and the remainder are converted apart: 1.25 s gives (1 + 0.25) * 1000 = 1250
    // ms.
    return (static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
}

bool ProfileScope::finish(std::optional<float> limit_ms, std::chrono::steady_clock::time_point now) const {
    if (!limit_ms) return false;
    float ms = elapsed_ms(now);
    // The limit itself does not count as slow: 50 ms against a limit of 50 logs nothing.
    if (!(*limit_ms < ms)) return false;
    spdlog::info("profile: {} took {:.0f} ms", label, ms);
    return true;
}

}  // namespace engine
