#include "common/settings.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/text_file.hpp"
#include "quorvex_casc/config.hpp"

namespace vakle::settings {

namespace fs = std::filesystem;

namespace {

// The settings file that the latest load refused although it existed; kept aside at the next save.
std::mutex refused_mutex;
std::optional<fs::path> refused_path;

enum class ReadOutcome { Missing, Refused, Ok };

ReadOutcome read_file(const fs::path& path, Settings& out) {
    auto read = read_text_file(path, SETTINGS_FILE_LIMIT);
    if (!read) return read.error().kind == TextFileError::Kind::TooLarge ? ReadOutcome::Refused : ReadOutcome::Missing;
    const std::string text = std::move(read).value();
    if (!is_utf8(text)) return ReadOutcome::Refused;
    auto record = files::read_settings(text);
    if (!record.ok()) return ReadOutcome::Refused;
    out = std::move(record).value();
    return ReadOutcome::Ok;
}

std::string os_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

fs::path settings_path() { return quorvex_casc::config::app_dir(APP_NAME) / "saves" / SETTINGS_FILE; }

Settings load_settings() { return load_settings_from(settings_path()); }

Settings load_settings_from(const fs::path& path) {
    Settings settings;
    const ReadOutcome outcome = read_file(path, settings);
    std::lock_guard lock(refused_mutex);
    if (outcome == ReadOutcome::Refused) {
        refused_path = path;
        return Settings{};
    }
    if (refused_path == path) refused_path.reset();
    return outcome == ReadOutcome::Ok ? settings : Settings{};
}

void save_settings(const Settings& settings) { save_settings_to(settings_path(), settings); }

void save_settings_to(const fs::path& path, const Settings& settings) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);

    const std::string text = files::write_settings(settings);

    // A file marked read-only stays as it is, as an in-place write would.
    const auto st = fs::status(path, ec);
    if (!ec && fs::exists(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none) {
        spdlog::warn("settings: not saved ({})", os_text(std::make_error_code(std::errc::permission_denied)));
        return;
    }

    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            const std::error_code open_error(errno ? errno : EACCES, std::generic_category());
            spdlog::warn("settings: not saved ({})", os_text(open_error));
            return;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            const std::error_code write_error(errno ? errno : EIO, std::generic_category());
            out.close();
            fs::remove(tmp, ec);
            spdlog::warn("settings: not saved ({})", os_text(write_error));
            return;
        }
    }

    {
        std::lock_guard lock(refused_mutex);
        if (refused_path == path) {
            Settings ignored;
            if (read_file(path, ignored) == ReadOutcome::Refused) {
                fs::path bad = path;
                bad += ".bad";
                // Nothing is replaced while the refused file cannot be kept.
                if (!fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec) || ec) {
                    std::error_code ignored;
                    fs::remove(tmp, ignored);
                    spdlog::warn("settings: not saved ({})", os_text(ec ? ec : std::make_error_code(std::errc::io_error)));
                    return;
                }
            }
            refused_path.reset();
        }
    }

    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        spdlog::warn("settings: not saved ({})", os_text(ec));
    }
}

}  // namespace vakle::settings
