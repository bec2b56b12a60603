// Bomb relay: one pawn carries a bomb with a burning fuse and passes it on by touching an
// opponent; when the fuse has burnt down the carrier is out and a shorter fuse is lit. Also the
// fuse display at the bottom of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <glm/glm.hpp>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

// The index of the first team holding the seat; the seat itself when none does.
std::size_t team_of_seat(const Minigame& mg, std::size_t seat);

}  // namespace vakle::minigame

namespace vakle::minigame::bomb {

inline constexpr float RING = 14.0f;
inline constexpr float FIRST_FUSE = 13.0f;
inline constexpr float PASS_COOLDOWN = 1.3f;
inline constexpr float FLIGHT = 0.3f;
inline constexpr float PASS_REACH = 2.3f;   // in the ground plane
inline constexpr float PASS_HEIGHT = 2.0f;  // apart in height
inline constexpr std::uint32_t BOMB_MODEL = 254418;
inline constexpr std::uint32_t BLAST_MODEL = 165744;
inline constexpr float BLAST_LIFE = 2.2f;
inline constexpr std::uint32_t TICK_KIT = 852, OUT_KIT = 847;

// Resource of kind 6.
struct Bomb {
    std::optional<std::size_t> last_holder;
    std::optional<std::pair<std::size_t, float>> flight;  // from seat, seconds since the pass
    std::optional<engine::Entity> model;
    std::size_t holder = 0;
    std::optional<engine::Entity> fuse_display;
    std::array<float, 4> pass_cooldown{};
    std::array<glm::vec3, 4> wander{glm::vec3(1, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 0), glm::vec3(1, 0, 0)};
    std::array<float, 4> wander_timer{};
    std::array<bool, 4> was_alive{true, true, true, true};
    float fuse_left = FIRST_FUSE;
    float fuse_total = FIRST_FUSE;
    std::uint32_t explosions = 0;
    float tick_timer = 0.0f;
};

// Marker on the bomb's model.
struct BombModel {};

// 1.25, 1.0, 0.75 by level; above 2 as 2.
float level_factor(std::uint8_t level);
// The fuse lit after n explosions: max(13 − 2n, 7) × the level factor.
float fuse_length(std::uint32_t explosions, std::uint8_t level);
// Seconds to the next tick with this much fuse left: clamp(left · 0.12, 0.14, 1.0).
float tick_interval(float fuse_left);

using BombPawns = engine::Query<engine::Entity, const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                engine::Opt<engine::Visibility>, engine::Without<BombModel>>;
using BombTransforms = engine::Query<engine::Transform, engine::With<BombModel>, engine::Without<world::Pawn>>;

// The system.
void run_bomb(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Bomb>> bomb,
              BombPawns pawns, BombTransforms model);

// ---- the fuse display ----

struct FuseFrame {};
struct FuseText {};
struct FuseFill {};

// The fill's colour at fraction f: red to amber in sRGB by min(1.6 f, 1).
engine::ui::Color fuse_colour(float f);
// The line over the bar: the own seat's, or the holder's short name.
std::string holder_line(const Minigame& mg, std::size_t holder);

using FuseFrames = engine::Query<engine::ui::UiVisibility, engine::With<FuseFrame>>;
using FuseTexts = engine::Query<engine::ui::Text, engine::With<FuseText>>;
using FuseFills = engine::Query<engine::ui::Node, engine::ui::BackgroundColor, engine::With<FuseFill>>;

// The system: builds the display once, then shows the fuse and the holder in countdown and play.
void fuse_display(engine::Commands commands, std::optional<engine::Res<Minigame>> minigame,
                  std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Bomb>> bomb,
                  FuseFrames frames, FuseTexts texts, FuseFills fills);

}  // namespace vakle::minigame::bomb
