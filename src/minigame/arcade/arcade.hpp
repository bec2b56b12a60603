// The record the minigames of kinds 5 to 14 share with the framework: walls, bot steering, seat
// locks, the status line, extra state and the entities they spawned.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/entity.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::minigame::arcade {

// The lane walls: two side walls at +- half_width across `direction`, and an end wall.
struct BoxWalls {
    glm::vec3 direction{0.0f};
    float half_width = 0.0f;
    bool operator==(const BoxWalls&) const = default;
};

// The longest extra state of a kind (the crumbling floor's tiles); a following game takes no more.
inline constexpr std::size_t EXTRA_LIMIT = 169;

// Resource, inserted fresh by the set-up for kinds 5 to 14 and removed at the minigame's end.
struct Arcade {
    std::vector<float> extra;              // the minigame's extra state, mirrored to following games
    std::vector<engine::Entity> spawned;   // despawned when the record is removed
    std::array<std::optional<glm::vec3>, 4> steer_override{};
    std::optional<float> ring;             // radius of the ring wall round the middle
    std::string status_key;
    std::optional<engine::ui::Color> status_colour;  // none: no status line
    std::array<glm::vec3, 4> bot_steering{};
    std::optional<BoxWalls> box_walls;
    std::array<bool, 4> jump_request{};
    std::array<bool, 4> seat_lock{};  // the seat may neither steer nor jump
    bool control = false;
    bool no_push = false;
};

// The whole number an extra value carries: the fraction dropped, held in 0..top, NaN as 0.
inline std::uint32_t extra_whole(float value, std::uint32_t top) {
    if (std::isnan(value)) return 0;
    return static_cast<std::uint32_t>(std::clamp(std::trunc(value), 0.0f, static_cast<float>(top)));
}

}  // namespace vakle::minigame::arcade
