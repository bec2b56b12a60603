/*
 * Builds the Config from the settings file, the environment and built-in defaults. load and
 * load_for differ only in where they look for the file and which folder relative paths start from;
 * load_from does the rest. Environment variables override the file, and defaults fill in the
 * listfile, table and cache paths. A missing file is no error by itself, but ending without a game
 * folder is.
 */
#include <system_error>

#include "log.hpp"
#include "text.hpp"

#include "platform/os/paths.hpp"
#include "platform/toml.hpp"
#include "quorvex_casc/config.hpp"

namespace quorvex_casc::config {

namespace fs = std::filesystem;
using platform::err;

namespace {


fs::path resolve(const fs::path& base, const std::string& value) {
    fs::path p(value);
    return p.is_absolute() ? p : base / p;
}

// base is the folder that relative values from the file, and the defaults, are joined to.
platform::Result<Config, Error> load_from(const std::optional<fs::path>& file, const fs::path& base) {
    Config c;
    std::optional<std::string> wow_dir, product, locale, key_file, listfile, dbd_dir, cache_dir;
    if (file) {
        c.settings_file = *file;
        auto text = detail::read_text(*file);
        if (!text) return err(std::move(text).error());
        auto doc = platform::toml::parse(*text);
        if (!doc) return err(Error(ErrorKind::Settings, file->string() + ": " + doc.error().to_string()));
        for (const auto& entry : doc->entries()) {
            std::optional<std::string>* slot = nullptr;
            if (entry.key == "wow_dir") slot = &wow_dir;
            else if (entry.key == "product") slot = &product;
            else if (entry.key == "locale") slot = &locale;
            else if (entry.key == "key_file") slot = &key_file;
            else if (entry.key == "listfile") slot = &listfile;
            else if (entry.key == "dbd_dir") slot = &dbd_dir;
            else if (entry.key == "cache_dir") slot = &cache_dir;
            // The unknown key is tested before the value's type, so such a key only gives a
            // warning even when its value is not a string. A known key with another type stops the
            // load.
            if (!slot) {
                detail::logger()->warn("casc: {}: unknown key {}", file->string(), entry.key);
                continue;
            }
            if (!entry.value.is_string()) {
                return err(Error(ErrorKind::Settings, file->string() + ": `" + entry.key + "` must be a string"));
            }
            *slot = entry.value.as_string();
        }
    }
    // Empty strings count as not set.
    for (auto* v : {&wow_dir, &product, &locale, &key_file, &listfile, &dbd_dir, &cache_dir}) {
        // This runs before the environment and the defaults are applied, so cache_dir = "" ends up
        // as the default "cache" and not as base itself.
        if (*v && (*v)->empty()) v->reset();
    }
    if (auto env = platform::os::env_var("WOW_DIR")) {
        // The environment value is used as it stands, so a relative one refers to the working
        // folder, unlike wow_dir from the file.
        c.wow_dir = fs::path(*env);
    } else if (wow_dir) {
        c.wow_dir = resolve(base, *wow_dir);
    }
    if (auto env = platform::os::env_var("QUORVEX_PRODUCT")) product = *env;
    if (auto env = platform::os::env_var("QUORVEX_LOCALE")) locale = *env;
    c.product = product;
    c.locale = locale;
    if (key_file) c.key_file = resolve(base, *key_file);
    c.listfile = resolve(base, listfile.value_or("community-listfile.csv"));
    c.dbd_dir = resolve(base, dbd_dir.value_or("dbd"));
    c.cache_dir = resolve(base, cache_dir.value_or("cache"));
    // Tested last, because either source may supply the folder. The message names the file that
    // was read, or the default name if there was none.
    if (c.wow_dir.empty()) {
        return err(Error::not_configured(file ? file->string() : std::string(SETTINGS_FILE)));
    }
    return c;
}

fs::path current_dir() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    return ec ? fs::path(".") : p;
}

}  // namespace

// Without a settings file, the defaults are placed relative to the working folder.
platform::Result<Config, Error> Config::load() {
    auto file = find_settings_file();
    return load_from(file, file ? file->parent_path() : current_dir());
}

// Falls back to a settings file in the application's own folder, which is where save_wow_dir
// creates one when the search finds none. With no file at all, the default paths lie in that
// folder too.
platform::Result<Config, Error> Config::load_for(std::string_view app_name) {
    auto file = find_settings_file();
    if (!file) {
        fs::path own = app_dir(app_name) / SETTINGS_FILE;
        std::error_code ec;
        if (fs::is_regular_file(own, ec)) file = own;
    }
    return load_from(file, file ? file->parent_path() : app_dir(app_name));
}

casc::StorageOptions Config::storage_options() const {
    // The values are matched to the fields by position, so their order must follow the declaration
    // of StorageOptions.
    return casc::StorageOptions{wow_dir, product, locale, key_file};
}

}  // namespace quorvex_casc::config
