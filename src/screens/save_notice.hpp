// The notice that the settings could not be saved: once a run, at the first failed save, over
// whatever page is shown, for a few seconds.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "engine/entity.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"

namespace vakle::settings {

inline constexpr double UNSAVED_NOTICE_SECONDS = 8.0;

// Marks the notice's root node.
struct UnsavedNoticeRoot {};

// Resource: the notice while it is shown.
struct UnsavedNotice {
    std::optional<engine::Entity> root;
    double until = 0.0;  // real seconds at which it goes
};

// Why a save failed, in the player's words: a folder or file that may not be written, a full
// disk, else the system's own text.
std::string unsaved_reason_text(const std::error_code& why);

// Every frame: shows the notice when the run's first failed save is there to take
// (take_unsaved_reason), and removes it UNSAVED_NOTICE_SECONDS of real time later.
void unsaved_notice(engine::Res<engine::RealTime> clock, engine::ResMut<UnsavedNotice> notice,
                    engine::Commands commands);

}  // namespace vakle::settings
