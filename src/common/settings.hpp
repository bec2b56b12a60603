// The user settings file in the data folder: where it lies, reading it at start (never
// failing, silent) and writing the whole record back after a change.
#pragma once

#include <array>
#include <filesystem>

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

// The settings of the file; the defaults when it is missing, unreadable or malformed. Logs
// nothing and changes nothing on disk.
Settings load_settings();
Settings load_settings_from(const std::filesystem::path& path);

// Writes the whole record through a temporary file and a rename, so a crash mid-write leaves
// the old file whole. When the file was refused by the last load, it is kept once beside it as
// "vakle-settings.toml.bad" before being replaced. Failures are logged as warnings.
void save_settings(const Settings& settings);
void save_settings_to(const std::filesystem::path& path, const Settings& settings);

}  // namespace vakle::settings
