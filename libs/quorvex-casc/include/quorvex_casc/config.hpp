// The engine-library settings file `quorvex.toml`, the per-application data folder and install finding.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_casc/error.hpp"

namespace quorvex_casc::config {

// Name of the settings file.
inline constexpr std::string_view SETTINGS_FILE = "quorvex.toml";

// The resolved settings. Relative paths in the file are relative to the file's folder.
struct Config {
    // The settings file that was read; empty when none was found.
    std::filesystem::path settings_file;
    // The client folder (`wow_dir`, overridden by WOW_DIR).
    std::filesystem::path wow_dir;
    // `product`, overridden by QUORVEX_PRODUCT.
    std::optional<std::string> product;
    // `locale`, overridden by QUORVEX_LOCALE.
    std::optional<std::string> locale;
    // `key_file`.
    std::optional<std::filesystem::path> key_file;
    // `listfile`, default "community-listfile.csv".
    std::filesystem::path listfile;
    // `dbd_dir`, default "dbd".
    std::filesystem::path dbd_dir;
    // `cache_dir`, default "cache".
    std::filesystem::path cache_dir;

    // Settings from `quorvex.toml` searched in the current folder and its ancestors, then in the
    // program's folder and its ancestors.
    static platform::Result<Config, Error> load();
    // The same search, then app_dir(app_name)/quorvex.toml.
    static platform::Result<Config, Error> load_for(std::string_view app_name);

    // What Storage::open needs: install folder, product, locale, key file.
    casc::StorageOptions storage_options() const;
};

// The settings file found by the search of Config::load, if any.
std::optional<std::filesystem::path> find_settings_file();

// Per-application data folder: the folder of a found `quorvex.toml`, else LOCALAPPDATA (then
// XDG_DATA_HOME, then HOME/.local/share) joined with the name, else "." joined with it.
// Never fails and creates nothing.
std::filesystem::path app_dir(std::string_view app_name);

// The client folder to store for a folder the user gave: its "_retail_" sub-folder when the folder
// holds ".build.info" (none when "_retail_" is not a folder); the folder itself when its parent
// holds ".build.info"; otherwise none.
std::optional<std::filesystem::path> retail_dir(const std::filesystem::path& folder);

// The client folder from the Windows registry (three entries read through "reg"); none elsewhere.
std::optional<std::filesystem::path> find_install_in_registry();

// Writes `wow_dir = folder` into the settings file the search finds, else into
// app_dir(app_name)/quorvex.toml, keeping every other line. Returns the written file.
platform::Result<std::filesystem::path, Error> save_wow_dir(std::string_view app_name,
                                                            const std::filesystem::path& folder);

}  // namespace quorvex_casc::config
