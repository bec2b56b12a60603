// Small synthetic surroundings for the ambient tests: a zone of the support builder, a board of
// a few spaces and the footprints the placed models would give, with a count of the look-ups.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "ambient/scene.hpp"
#include "support/board.hpp"
#include "world/board.hpp"

namespace vakle::ambient::fixtures {

inline support::board::ZoneBuilder flat_zone() {
    support::board::ZoneBuilder b;
    b.terrain(0, 0, 100, 100, [](float, float) { return 0.0f; });
    return b;
}

inline world::Board board_with(std::vector<glm::vec3> spaces) {
    world::Board b;
    b.positions = std::move(spaces);
    return b;
}

struct Surroundings {
    support::board::Zone zone;
    world::Board board;
    std::vector<Footprint> props;
    int lookups = 0;

    Scene scene() {
        return Scene{{},
                     {},
                     std::nullopt,
                     zone.terrain,
                     zone.collision,
                     zone.walls,
                     zone.water,
                     board,
                     [this](glm::vec3, float) {
                         ++lookups;
                         return props;
                     },
                     {},
                     {}};
    }
};

// An upright box footprint centred at (x, z), axis along +x.
inline Footprint box_at(float x, float z, float half, float bottom, float top) {
    Footprint f;
    f.path = "world/props/crate.m2";
    f.centre = {x, z};
    f.axis = {1.0f, 0.0f};
    f.half = {half, half};
    f.bottom = bottom;
    f.top = top;
    return f;
}

}  // namespace vakle::ambient::fixtures
