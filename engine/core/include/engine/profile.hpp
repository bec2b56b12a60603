// Timing of slow work: a system starts a ProfileScope and, when it ends, logs the line
// "profile: {label} took {ms} ms" when the elapsed time is above a threshold.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace engine {

struct ProfileScope {
    std::string label;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Milliseconds since start (0 when start lies in the future).
    float elapsed_ms(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;
    // Logs at info level "profile: {} took {:.0} ms" when `limit_ms` is set and strictly below the
    // elapsed time. Returns whether it logged.
    bool finish(std::optional<float> limit_ms,
                std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;
};

}  // namespace engine
