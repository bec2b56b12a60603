// The board view: the player takes the camera and looks at the whole board from above. The view's
// flag is the Stage's `overview`; `BoardView` holds the target the show's camera eases towards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include <glm/glm.hpp>

#include "boardview/view_button.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::boardview {

// Engine resource: the view camera's target while the view is open.
struct BoardView {
    glm::vec3 focus{0.0f};
    float distance = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    bool clicked = false;  // a ViewButton was clicked; read and cleared by `steer`
};

// The overlay's components.
struct BackButton {};
struct ViewButtonText {};
struct ViewPanel {};
struct ViewMoonLine {};

namespace marker {
struct Stand {
    std::size_t index = 0;
    bool operator==(const Stand&) const = default;
};
struct Seat {
    std::uint32_t index = 0;
    bool operator==(const Seat&) const = default;
};
struct Start {
    bool operator==(const Start&) const = default;
};
}  // namespace marker
using MarkerKind = std::variant<marker::Stand, marker::Seat, marker::Start>;

// A screen label hanging over a point of the board.
struct Marker {
    MarkerKind kind;
};
// The second text of a stand label, with its stand index.
struct StandNote {
    std::size_t index = 0;
};
// A flat mark in the middle of a leg of the board map.
struct MapArrow {};

}  // namespace vakle::boardview
