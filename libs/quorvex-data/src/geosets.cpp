/*
 * Splits a geoset id into group and value and tests that pair against the chosen ones or a
 * default.
 */
#include "quorvex_data/geosets.hpp"

namespace quorvex_data {

bool geoset_visible(std::span<const std::pair<uint32_t, uint32_t>> chosen, uint16_t geoset_id) {
    const uint32_t group = geoset_id / GEOSET_GROUP_SIZE;
    const uint32_t value = geoset_id % GEOSET_GROUP_SIZE;
    if (group == 0 && value == 0) return true;
    bool any = false;
    for (const auto& [g, v] : chosen) {
        if (g != group) continue;
        if (v == value) return true;
        any = true;
    }
    // A group nobody chose for falls back to value 1, or 2 for group 32; groups 0 and 17 have no
    // fallback.
    if (any || group == 0 || group == 17) return false;
    return value == (group == 32 ? 2u : 1u);
}

}  // namespace quorvex_data
