#include "common/settings.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/text_file.hpp"
#include "platform/os/files.hpp"
#include "quorvex_casc/config.hpp"

namespace vakle::settings {

namespace fs = std::filesystem;

namespace {

// The settings file that the latest load refused although it existed; kept aside at the next save.
// The reason of the run's first failed save, until the screen takes it.
std::mutex state_mutex;
std::optional<fs::path> refused_path;
std::optional<std::error_code> unsaved_reason;
bool unsaved_noted = false;

enum class ReadOutcome { Missing, Refused, Ok };

ReadOutcome read_file(const fs::path& path, Settings& out) {
    auto read = read_text_file(path, SETTINGS_FILE_LIMIT);
    if (!read) return read.error().kind == TextFileError::Kind::Missing ? ReadOutcome::Missing : ReadOutcome::Refused;
    const std::string text = std::move(read).value();
    if (!is_utf8(text)) return ReadOutcome::Refused;
    auto record = files::read_settings(text);
    if (!record.ok()) return ReadOutcome::Refused;
    out = std::move(record).value();
    return ReadOutcome::Ok;
}

// The warning, and the reason kept for the screen when it is the run's first failed save.
std::error_code not_saved(std::error_code why) {
    spdlog::warn("settings: not saved ({})", why.message());
    std::lock_guard lock(state_mutex);
    if (!unsaved_noted) {
        unsaved_noted = true;
        unsaved_reason = why;
    }
    return why;
}

}  // namespace

fs::path settings_path() { return quorvex_casc::config::app_dir(APP_NAME) / "saves" / SETTINGS_FILE; }

Settings normalised(Settings settings) {
    if (settings.minigames > MAX_MINIGAME_LEVEL) settings.minigames = Settings{}.minigames;
    return settings;
}

Settings load_settings() { return load_settings_from(settings_path()); }

Settings load_settings_from(const fs::path& path) {
    Settings settings;
    const ReadOutcome outcome = read_file(path, settings);
    std::lock_guard lock(state_mutex);
    if (outcome == ReadOutcome::Refused) {
        refused_path = path;
        return Settings{};
    }
    if (refused_path == path) refused_path.reset();
    return outcome == ReadOutcome::Ok ? normalised(std::move(settings)) : Settings{};
}

std::optional<std::error_code> save_settings(const Settings& settings) {
    return save_settings_to(settings_path(), settings);
}

std::optional<std::error_code> save_settings_to(const fs::path& path, const Settings& settings) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);

    const std::string text = files::write_settings(settings);

    // A file marked read-only stays as it is, as an in-place write would.
    const auto st = fs::status(path, ec);
    if (!ec && fs::exists(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none)
        return not_saved(std::make_error_code(std::errc::permission_denied));

    {
        std::unique_lock lock(state_mutex);
        if (refused_path == path) {
            Settings ignored;
            if (read_file(path, ignored) == ReadOutcome::Refused) {
                fs::path bad = path;
                bad += ".bad";
                // Nothing is replaced while the refused file cannot be kept.
                if (!fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec) || ec) {
                    lock.unlock();
                    return not_saved(ec ? ec : std::make_error_code(std::errc::io_error));
                }
            }
            refused_path.reset();
        }
    }

    if (auto written = platform::os::replace_file(path, text); !written) return not_saved(written.error());
    return std::nullopt;
}

std::optional<std::error_code> take_unsaved_reason() {
    std::lock_guard lock(state_mutex);
    return std::exchange(unsaved_reason, std::nullopt);
}

void forget_unsaved_reason() {
    std::lock_guard lock(state_mutex);
    unsaved_reason.reset();
    unsaved_noted = false;
}

}  // namespace vakle::settings
