// The podium's records: the stage and ceremony state, the marker of its parts and the place table.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <glm/glm.hpp>

namespace vakle::podium {

// Resource: the stage and the ceremony's clocks.
struct Podium {
    std::string board;
    std::optional<glm::vec3> centre;  // top of the stage; present: built
    std::array<float, 4> cheer{};     // per seat: seconds to the next cheer
    glm::vec3 facing{0.0f};           // outward direction on the ground plane
    float clock = 0.0f;               // seconds since the final places exist
    float ceremony_clock = 0.0f;      // seconds since the cut showed the podium
    bool placed = false;              // the pawns are held on the stage
};

// Marker of every entity of the stage.
struct PodiumPart {};

// A place's block: its offset along the side direction, its height and medal colour (sRGB 0..255).
struct Place {
    float side = 0.0f;
    float height = 0.0f;
    glm::vec3 medal{0.0f};
};
inline constexpr std::array<Place, 3> PLACES{Place{0.0f, 1.5f, {255, 198, 58}}, Place{-2.5f, 1.0f, {205, 214, 230}},
                                             Place{2.5f, 0.6f, {214, 140, 84}}};

}  // namespace vakle::podium
