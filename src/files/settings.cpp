/*
 * Turns the settings file text into a Settings value and back through the shared TOML record
 * functions.
 */
#include "files/settings.hpp"

#include "files/settings_records.hpp"

namespace vakle::files {

platform::Result<Settings, Error> read_settings(std::string_view text) { return read_toml<Settings>(text); }

std::string write_settings(const Settings& settings) { return to_toml(settings); }

}  // namespace vakle::files
