// The pieces on the board as plain components: space and stand markers, choice arrows, moons,
// pawns and seat rings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace vakle::world {

// The marker disc of one space: the ground heights it was last shaped over, its own mesh, the
// look of its space kind, the space index and the game time of its last shaping.
struct SpaceMarker {
    std::vector<float> heights;
    engine::render::Handle<engine::render::Mesh> mesh;
    engine::render::Handle<engine::render::Material> material;  // a standard material
    std::size_t space = 0;
    float stamp = std::numeric_limits<float>::lowest();
};

// The invisible marker of one moon stand (index into the Board's stand spots).
struct StandMarker {
    std::size_t stand = 0;
};

// One of the three arrows shown at a fork.
struct ChoiceArrow {
    std::size_t choice = 0;
};

// Form 0: a moon, `moon` its number (0 or 1); form 1: the ring marker, moon 0.
struct MoonMarker {
    std::uint8_t form = 0;
    std::uint8_t moon = 0;
};

// The figure of one seat, 0..3.
struct Pawn {
    std::size_t seat = 0;
};

// The coloured ring under a seat's pawn: where it was last shaped, its own mesh, its seat.
struct SeatRing {
    std::optional<glm::vec3> last;
    engine::render::Handle<engine::render::Mesh> mesh;
    std::size_t seat = 0;
};

// Engine resource: the moon-space look, made by the set-up and worn by the spaces the moons stand on.
struct MoonSpaceMaterial {
    engine::render::Handle<engine::render::Material> handle;
};

}  // namespace vakle::world
