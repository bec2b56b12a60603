// Which geosets of a character model are drawn, from its chosen (group, value) pairs.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

namespace quorvex_data {

// Geoset id = group * GEOSET_GROUP_SIZE + value.
inline constexpr uint32_t GEOSET_GROUP_SIZE = 100;

// Group 0: id 0 always, others when chosen. Other groups: the chosen values, or with none chosen
// the default value (2 for group 32, 1 otherwise; group 17 has no default).
bool geoset_visible(std::span<const std::pair<uint32_t, uint32_t>> chosen, uint16_t geoset_id);

}  // namespace quorvex_data
