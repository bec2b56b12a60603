// The user settings file in the data folder: where it lies, reading it at start (never
// failing, silent) and writing the whole record back after a change.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "files/settings.hpp"

namespace vakle {
using Settings = files::Settings;
}  // namespace vakle

namespace vakle::settings {

inline constexpr const char* APP_NAME = "KelvoruVakleRodo";
inline constexpr const char* SETTINGS_FILE = "vakle-settings.toml";

// Show pace by the settings' pace index: normal, fast, faster (an index above 2 counts as 2).
inline constexpr std::array<float, 3> PACES{1.0f, 1.5f, 2.2f};

// app_dir("KelvoruVakleRodo") / "saves" / "vakle-settings.toml", computed anew on every call.
std::filesystem::path settings_path();

// The highest minigame level: 0 easy, 1 normal, 2 hard.
inline constexpr std::size_t MAX_MINIGAME_LEVEL = 2;

// The record as the game uses it: a minigame level above the highest is the default (normal).
Settings normalised(Settings settings);

// The settings of the file, normalised; the defaults when it is missing, does not open or read,
// or is malformed. Logs nothing and changes nothing on disk. Only a file that is not there counts
// as missing: any other is refused, and the next save keeps it (below).
Settings load_settings();
Settings load_settings_from(const std::filesystem::path& path);

// Writes the whole record through a temporary of this writer's own, flushed to the disk before it
// is renamed over the file (platform::os::replace_file): a cut leaves the old file or the new one,
// and two copies saving at once never tear it. When the file was refused by the last load, it is
// kept once beside it as "vakle-settings.toml.bad" before being replaced, and nothing is written
// while it cannot be kept. A failure is logged as a warning and returned; the run's first one is
// also kept for the screen (take_unsaved_reason).
std::optional<std::error_code> save_settings(const Settings& settings);
std::optional<std::error_code> save_settings_to(const std::filesystem::path& path, const Settings& settings);

// The reason of the run's first failed save, once: later calls, and later failures, give none.
std::optional<std::error_code> take_unsaved_reason();
// Tests: forgets that a save failed, so the next failure is kept again.
void forget_unsaved_reason();

}  // namespace vakle::settings
