// Text helpers shared by the readers: lossy UTF-8 decoding, full Unicode lower-casing,
// and names read out of a name block through an offset table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvex_formats {

// Decodes bytes as UTF-8, replacing every invalid sequence (maximal subpart) with U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

// Full Unicode lower-casing of valid UTF-8 (multi-code-point mappings and the final sigma included).
std::string to_lower(std::string_view utf8);

// The name at offsets[name_id] in a block of zero-terminated names: lossy UTF-8, lower case,
// backslashes turned into slashes. None when name_id is not below the offset count or the
// offset lies beyond the block.
std::optional<std::string> name_at_offset(std::span<const uint8_t> block, std::span<const uint32_t> offsets,
                                          uint32_t name_id);

}  // namespace quorvex_formats
