// Whack-a-gnoll: every seat stands before its own row of three barrels; the same gnolls pop out of
// every row at the same moments, and the seats race to whack them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::whack {

inline constexpr std::uint32_t NORMAL = 0, BABY = 1, CHIEFTAIN = 2;
inline constexpr std::uint32_t BARREL_M2 = 575756;
inline constexpr std::array<std::uint32_t, 3> FIGURE_DISPLAYS{38854, 39200, 39201};
inline constexpr glm::vec3 ROW_AXIS{0.8525245f, 0.0f, 0.52268726f};
inline constexpr glm::vec2 STAND_OFFSET{-0.88856834f, 1.4492917f};  // 1.7 in front, in (x, z)
inline const glm::quat BARREL_TURN{0.27154693f, 0.0f, 0.9624252f, 0.0f};
inline const glm::quat FACING_BARREL{0.9624252f, 0.0f, -0.27154693f, 0.0f};
inline constexpr float SWING_COOLDOWN = 0.28f;
inline constexpr float FIRST_SPAWN = 0.6f;
inline const std::vector<std::uint16_t> SWING_ANIMS{16, 17, 95};
// More gnolls than a game spawns: one every 0.4 s at the quickest over 35 s of play.
inline constexpr std::size_t GNOLL_LIMIT = 90;

// What a barrel shows.
struct BarrelState {
    enum class Show : std::uint8_t { Unknown, Hidden, Rising, Struck, Ducking };
    Show show = Show::Unknown;
    std::uint32_t kind = 0;  // Rising, Struck and Ducking only
    bool operator==(const BarrelState&) const = default;
};

struct GnollHit {
    bool struck = false;
    float time = 0.0f;
    bool operator==(const GnollHit&) const = default;
};

// One gnoll, the same in every row.
struct Gnoll {
    std::array<GnollHit, 4> hits{};
    std::uint32_t barrel = 0;
    std::uint32_t kind = NORMAL;
    std::array<float, 4> reaction{};  // bot delay per seat; +infinity: never
    std::array<bool, 4> takes_baby{};
    float spawn = 0.0f;
    float up = 0.0f;
    bool operator==(const Gnoll&) const = default;
};

// Resource, inserted by the game's own set-up.
struct Whack {
    std::vector<std::array<engine::Entity, 3>> figures;  // per barrel 3 s + j: normal, baby, chieftain
    std::vector<BarrelState> barrel_states = std::vector<BarrelState>(12);
    std::vector<Gnoll> gnolls;  // in spawn order, never shortened
    std::array<std::uint32_t, 4> cursor{1, 1, 1, 1};
    std::array<float, 4> cooldown{};
    float next_spawn = FIRST_SPAWN;
};

// Lateral offset of barrel j of seat s along the row axis.
float barrel_offset(std::size_t seat, std::uint32_t barrel);
// The barrel's ground point (x, z; the height from the terrain or the middle's).
glm::vec3 barrel_position(glm::vec3 middle, const quorvex_render::terrain::TerrainHeights* terrain, std::size_t seat,
                          std::uint32_t barrel);
// The ground-plane stand point before a barrel (height 0).
glm::vec3 stand_point(glm::vec3 middle, std::size_t seat, std::uint32_t barrel);

// The barrels 0..2 that no gnoll occupies until its end + 1.05 s, ascending.
std::vector<std::uint32_t> free_barrels(const std::vector<Gnoll>& gnolls, float t);
// Per seat: whether a bot whacks this baby (four draws, < 14 of 100).
std::array<bool, 4> bot_blunder_flags(std::uint64_t& rng);
// Per seat: the bot's reaction delay (13 of 100 never; else one more draw).
std::array<float, 4> bot_reaction_delays(std::uint64_t& rng, const std::array<float, 4>& horizon);
// One note per pawn: "<seat>:slot <cursor> off <distance to its stand point, one decimal>".
struct PawnAt {
    std::size_t seat = 0;
    glm::vec3 position{0.0f};
};
std::vector<std::string> debug_seat_lines(const std::vector<PawnAt>& pawns, const std::array<std::uint32_t, 4>& cursor,
                                          glm::vec3 middle);

// The floating score of a whack: "+1", "−2" or "+3", with its sound only for the own seat or a
// chieftain (nothing is sent to the other games).
engine::Entity spawn_popup(engine::Commands& commands, glm::vec3 at, std::uint32_t kind, bool sound);

// A due gnoll (or none when all barrels are busy) and the next spawn time, at play time t.
void spawn_gnoll(Whack& whack, Minigame& mg, float t);
// The gnoll a bot on the seat goes for: chieftains first, then the earliest end.
std::optional<std::size_t> bot_choice(const std::vector<Gnoll>& gnolls, std::size_t seat, float t);
// The gnoll a swing of the seat at its cursor strikes at t, marked and scored; none for a miss.
std::optional<std::size_t> strike(Whack& whack, Minigame& mg, std::size_t seat, float t);
// The state barrel j of the seat shows at t.
BarrelState barrel_state(const std::vector<Gnoll>& gnolls, std::size_t seat, std::uint32_t barrel, float t);
// "Hidden", "Rising(2)" ...
std::string state_name(const BarrelState& state);

using WhackPawns = engine::Query<const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                 engine::Without<quorvex_render::camera::OrbitCamera>>;
using WhackFigures = engine::Query<engine::Visibility, engine::Opt<const quorvex_render::loading::ModelSpawned>,
                                   engine::Opt<quorvex_render::anim::M2Animator>, engine::Without<world::Pawn>>;

// The system, every frame in the minigame group.
void whack_game(engine::Commands commands, engine::Res<engine::Time> time,
                std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
                std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<Whack>> whack,
                WhackPawns pawns, WhackFigures figures, std::optional<engine::ResMut<net::Match>> match);

}  // namespace vakle::minigame::whack
