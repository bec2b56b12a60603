// Time: the real clock and the virtual (game) clock with relative speed, pause and a manual step
// duration for frame recording. TimePlugin updates them at the start of every frame (FIRST, set
// TIME_UPDATE). Game systems read Time, which is the virtual clock of the current frame.
#pragma once

#include <chrono>
#include <optional>

#include "engine/app.hpp"

namespace engine {

using Duration = std::chrono::nanoseconds;
using Instant = std::chrono::steady_clock::time_point;

inline float secs_f32(Duration d) { return std::chrono::duration<float>(d).count(); }
inline double secs_f64(Duration d) { return std::chrono::duration<double>(d).count(); }

// The wall clock as the frames see it.
struct RealTime {
    std::optional<Instant> startup;
    std::optional<Instant> last_update;
    Duration delta{0};
    Duration elapsed{0};
    float delta_secs() const { return secs_f32(delta); }
    double elapsed_secs() const { return secs_f64(elapsed); }
};

// The game clock: real deltas capped at max_delta, times relative_speed, zero while paused.
struct VirtualTime {
    Duration delta{0};
    Duration elapsed{0};
    Duration max_delta = std::chrono::milliseconds(250);
    double relative_speed = 1.0;
    bool paused = false;
    void pause() { paused = true; }
    void unpause() { paused = false; }
    void set_relative_speed(double speed) { relative_speed = speed < 0 ? 0 : speed; }
    float delta_secs() const { return secs_f32(delta); }
    double elapsed_secs() const { return secs_f64(elapsed); }
};

// The clock game systems read: a copy of the virtual clock's frame values.
struct Time {
    Duration delta{0};
    Duration elapsed{0};
    float delta_secs() const { return secs_f32(delta); }
    double delta_secs_f64() const { return secs_f64(delta); }
    float elapsed_secs() const { return secs_f32(elapsed); }
    double elapsed_secs_f64() const { return secs_f64(elapsed); }
};

// How the real clock advances: from the system clock, by a fixed duration per frame (frame
// recording), or to a given instant (tests).
struct TimeUpdateStrategy {
    enum class Mode { Automatic, ManualDuration, ManualInstant };
    Mode mode = Mode::Automatic;
    Duration manual_duration{0};
    Instant manual_instant{};

    static TimeUpdateStrategy automatic() { return {}; }
    static TimeUpdateStrategy fixed(Duration step) { return {Mode::ManualDuration, step, {}}; }
    static TimeUpdateStrategy at(Instant when) { return {Mode::ManualInstant, Duration{0}, when}; }
};

// Advances the clocks once; the TimePlugin's system calls it with the current instant.
void advance_time(RealTime& real, VirtualTime& virt, Time& time, const TimeUpdateStrategy& strategy, Instant now);

struct TimePlugin : PluginBase<TimePlugin> {
    void build(App& app) override;
};

}  // namespace engine
