// Hidden helper runs of the program itself that paint the missing place pictures, one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/process.hpp"

namespace vakle::snapshot {

// Resource: the helper run in progress and what the painter has tried in this process. Dropping
// it stops a helper that still runs.
struct Painter {
    std::optional<platform::os::Child> run;  // the running helper (standard streams on the null device)
    std::string run_key;                     // the minigame key of that run
    float run_started = 0.0f;                // the engine clock's elapsed seconds at its start
    std::vector<std::string> tried;          // keys started or attempted; never tried again
    std::uint32_t failed_runs = 0;           // runs that ended without leaving a picture
    bool armed = false;                      // the menu has shown the minigame screen

    Painter() = default;
    Painter(Painter&& other) noexcept;
    Painter& operator=(Painter&& other) noexcept;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    // The key being painted while a run is going, else none.
    std::optional<std::string_view> painting() const {
        if (!run) return std::nullopt;
        return std::string_view(run_key);
    }
};

// Terminates the running helper and waits for it, then logs "snapshot: stopped the run for {}";
// nothing without a run.
void stop_run(Painter& painter);

}  // namespace vakle::snapshot
