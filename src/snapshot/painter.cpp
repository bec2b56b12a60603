#include "snapshot/painter.hpp"

#include <utility>

#include <spdlog/spdlog.h>

namespace vakle::snapshot {

Painter::Painter(Painter&& other) noexcept { *this = std::move(other); }

Painter& Painter::operator=(Painter&& other) noexcept {
    if (this != &other) {
        stop_run(*this);
        run = std::exchange(other.run, std::nullopt);
        run_key = std::exchange(other.run_key, {});
        run_started = other.run_started;
        tried = std::exchange(other.tried, {});
        failed_runs = other.failed_runs;
        armed = other.armed;
    }
    return *this;
}

Painter::~Painter() { stop_run(*this); }

void stop_run(Painter& painter) {
    if (!painter.run) return;
    platform::os::Child child = std::move(*painter.run);
    painter.run.reset();
    // Ends the process and collects it; the helper's standard streams are the null device.
    child.kill();
    spdlog::info("snapshot: stopped the run for {}", painter.run_key);
    painter.run_key.clear();
}

}  // namespace vakle::snapshot
