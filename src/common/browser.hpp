// Opening a web address from the game.
#pragma once

#include <string_view>

namespace vakle {

// Hands the address to the system's browser opener without waiting for it; on failure logs
// the warning "opening {address}: {error}" under the target "vakle::install".
// Returns whether the opener was started.
bool open_in_browser(std::string_view address);

}  // namespace vakle
