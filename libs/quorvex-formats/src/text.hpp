// Text helpers shared by the readers: Unicode white-space trimming and lossy UTF-8 decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvex_formats::text {

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

// Decodes UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

}  // namespace quorvex_formats::text
