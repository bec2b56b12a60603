// Opening an address in the user's web browser.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::os {

// Starts the system's opener for the address without waiting for it: "xdg-open" on Linux,
// "rundll32 url.dll,FileProtocolHandler" on Windows. The address is passed as one argument,
// never through a shell. The error is the operating system's text.
Result<void, std::string> open_url(std::string_view url);

}  // namespace platform::os
