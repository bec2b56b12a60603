// Frost giant: the pawns race down a lane toward a giant and may only run while he has his back
// turned; whoever moves while he watches is frozen and flung back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::giant {

inline constexpr glm::vec3 TRACK{0.4794256f, -0.0f, 0.8775825f};  // (sin 0.5, 0, cos 0.5)
inline constexpr glm::vec3 GIANT_OFFSET{11.026789f, -0.0f, 20.184397f};  // 23 yards past the middle
inline constexpr float HALF_WIDTH = 8.4f;
inline constexpr float FINISH = 34.0f;
inline constexpr float RUN_SPEED = 4.6f;
inline constexpr float FIRST_RUN = 3.0f;
inline constexpr float CAREFUL = 0.65f;
inline constexpr float FREEZE = 1.3f;
inline constexpr float CATCH_SPEED = 0.6f;  // yards per second
inline constexpr float FINISH_COUNTDOWN = 6.0f;
inline constexpr std::uint32_t GIANT_DISPLAY = 24531;
inline constexpr std::uint32_t CAUGHT_EFFECT = 365199;
inline constexpr float CAUGHT_EFFECT_LIFE = 1.8f;
inline constexpr std::uint32_t TURN_KIT = 851, TURN_AWAY_KIT = 8960, CAUGHT_KIT = 847, FINISH_KIT = 888;
inline constexpr std::uint16_t FINISH_ANIM = 68;

inline constexpr std::uint8_t RUN = 0, WATCHFUL = 1, STOP = 2;

// Resource of kind 9, inserted all zero by the set-up.
struct Giant {
    std::uint32_t countdown_armed = 0;
    float countdown = 0.0f;
    std::optional<engine::Entity> model;
    std::array<float, 4> frozen{};
    std::array<glm::vec3, 4> previous{};
    std::array<float, 4> reaction{};
    std::array<bool, 4> finished{};
    std::array<bool, 4> overrun{};
    float state_timer = 0.0f;
    float facing = 0.0f;  // 0 back turned, 1 facing the players
    std::uint32_t finishers = 0;
    std::uint8_t state = RUN;
};

// Marker on the giant's model.
struct GiantModel {};

// A seat's start point, 17 yards behind the middle on its lane.
glm::vec3 start_point(glm::vec3 middle, std::size_t seat);
// The distance travelled along the track from the seat's start point.
float progress(glm::vec3 position, glm::vec3 middle, std::size_t seat);
// The giant's turn about the vertical axis for a facing: facing · π − 2.6415925.
float giant_yaw(float facing);
// The status line's key and colour of a state.
const char* status_key(std::uint8_t state);
engine::ui::Color status_colour(std::uint8_t state);

using GiantPawns = engine::Query<const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                 engine::Without<GiantModel>>;
using GiantTransforms = engine::Query<engine::Transform, engine::With<GiantModel>, engine::Without<world::Pawn>>;

// The system.
void run_giant(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
               std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Giant>> giant,
               GiantPawns pawns, GiantTransforms model);

}  // namespace vakle::minigame::giant
