// Counting the code points of a text, as the release's rules count them.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvex_update {

// Number of code points, and whether any of them is a control character.
std::size_t count_code_points(std::string_view s, bool& has_control);

}  // namespace quorvex_update
