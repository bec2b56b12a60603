// Reading string values of the Windows registry through the "reg" command.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::os {

// The text after "REG_SZ" in the output of "reg query", trimmed; none when there is none.
std::optional<std::string> parse_reg_sz(std::string_view output);

// Runs "reg query <key> /v <value>" and returns the REG_SZ text. None when the command cannot be
// run, fails, or prints no REG_SZ value; always none on systems other than Windows.
std::optional<std::string> registry_string(std::string_view key, std::string_view value);

}  // namespace platform::os
