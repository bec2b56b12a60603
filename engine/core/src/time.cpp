/*
 * Advances three clocks at the start of a frame: a real one, a virtual one that can be paused,
 * capped and scaled, and a plain Time that copies the virtual step and total. The step is taken
 * from the steady clock, a given instant or a fixed duration, as the strategy resource says.
 */
#include "engine/time.hpp"

namespace engine {

void advance_time(RealTime& real, VirtualTime& virt, Time& time, const TimeUpdateStrategy& strategy, Instant now) {
    Duration delta{0};
    switch (strategy.mode) {
        case TimeUpdateStrategy::Mode::Automatic:
            if (real.last_update) delta = std::chrono::duration_cast<Duration>(now - *real.last_update);
            break;
        case TimeUpdateStrategy::Mode::ManualInstant:
            now = strategy.manual_instant;
            if (real.last_update) delta = std::chrono::duration_cast<Duration>(now - *real.last_update);
            break;
        case TimeUpdateStrategy::Mode::ManualDuration:
            // Without a last_update the fixed step is skipped and the caller's instant becomes the
            // base that later steps add to.
            if (real.last_update) {
                delta = strategy.manual_duration;
                now = *real.last_update + strategy.manual_duration;
            }
            break;
    }
    // An instant before the last one gives a zero step, so elapsed cannot run backwards.
    if (delta.count() < 0) delta = Duration{0};
    if (!real.startup) real.startup = now;
    real.last_update = now;
    real.delta = delta;
    real.elapsed += delta;

    Duration vd{0};
    if (!virt.paused) {
        // The cap comes before the speed: with max_delta 250 ms and speed 2, a 1 s step gives 500
        // ms of virtual time, while real.elapsed grows by the full second.
        Duration capped = delta > virt.max_delta ? virt.max_delta : delta;
        vd = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::nano>(
            static_cast<double>(capped.count()) * virt.relative_speed));
    }
    virt.delta = vd;
    virt.elapsed += vd;
    time.delta = virt.delta;
    time.elapsed = virt.elapsed;
}

void TimePlugin::build(App& app) {
    app.init_resource<RealTime>().init_resource<VirtualTime>().init_resource<Time>().init_resource<TimeUpdateStrategy>();
    app.add_systems(FIRST, sys("engine::update_time",
                               [](ResMut<RealTime> real, ResMut<VirtualTime> virt, ResMut<Time> time,
                                  Res<TimeUpdateStrategy> strategy) {
                                   advance_time(*real, *virt, *time, *strategy, std::chrono::steady_clock::now());
                               })
                               .in_set(TIME_UPDATE));
}

}  // namespace engine
