// Which geosets of a character model are drawn, from its chosen (group, value) pairs.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace quorvex_data {

// Default value of a group with nothing chosen: 2 for group 32, 1 otherwise; group 17 has none.
inline constexpr uint32_t GEOSET_GROUP_SIZE = 100;

// Geoset id = group * 100 + value.
bool geoset_visible(std::span<const std::pair<uint32_t, uint32_t>> chosen, uint16_t geoset_id);

}  // namespace quorvex_data
