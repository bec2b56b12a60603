// Per-user folders and the program's own folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::os {

// An environment variable's value as UTF-8 (on Windows read from the process environment in
// UTF-16); none when unset or empty.
std::optional<std::string> env_var(std::string_view name);

// The per-user local application-data folder: LOCALAPPDATA, else (on Windows) the known folder
// of local application data, else XDG_DATA_HOME, else HOME/.local/share; none when none of them
// is there.
std::optional<std::filesystem::path> local_data_dir();

// The folder of the running program's executable, if it can be found.
std::optional<std::filesystem::path> executable_dir();

}  // namespace platform::os
