// Player names as the board shows them.
#pragma once

#include <string>
#include <string_view>

namespace vakle::hud {

// The name up to its first " (" (nothing trimmed); the whole name when it has none.
std::string display_name(std::string_view name);

}  // namespace vakle::hud
