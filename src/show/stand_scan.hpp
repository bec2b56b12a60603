// Where one of the board's stall kinds can stand beside a moon stand's space: at the edge of firm,
// level ground of the street or of a neighbouring square, or beside the path, facing the space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "show/stall_checks.hpp"

namespace vakle::show {

// The cheapest stall found, or no fit with the tally of why candidates were refused.
struct StallFit {
    bool fits = false;
    std::size_t kind = 0;
    float cost = 0.0f;
    glm::vec3 centre{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
    std::map<std::string, std::size_t> notes;  // refusal text -> candidates refused for it
    glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// Scans the ground around the space for every allowed stall kind; `heading` is the board's unit
// ground direction at the space, `stand` none for a scan of no stand.
StallFit stand_scan(const PlacementContext& context, glm::vec3 space, glm::vec3 heading,
                    std::optional<std::uint64_t> stand, bool by_water);

}  // namespace vakle::show
