// Sheep hunt: yarn balls lie round the pasture; the seats collect them and polymorph each other
// into sheep, which trot about helplessly and drop a ball of their wool.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/world.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::sheep {

inline constexpr std::size_t START_BALLS = 7;
inline constexpr std::uint32_t TUFT_M2 = 198142, GOLDEN_TUFT_M2 = 198143;
inline constexpr float TUFT_SCALE = 4.5f, GOLDEN_TUFT_SCALE = 5.625f;
inline constexpr float TUFT_RAISE = 0.35f;
inline constexpr float PHASE_PER_ID = 1.7f;
inline constexpr std::uint32_t SHEEP_DISPLAY = 856;
inline constexpr std::uint32_t POLYMORPH_SPELL = 118;
inline constexpr std::uint32_t PICK_KIT = 120;
inline constexpr std::uint32_t MISSED = 4294967295u;
inline constexpr float POLYMORPH_TIME = 3.0f, PROTECT_TIME = 2.0f;
inline constexpr float HIT_COOLDOWN = 4.0f, MISS_COOLDOWN = 0.8f;
inline constexpr float PLAYER_FACING = 0.3f, ANY_FACING = -1.0f;
inline constexpr float RESPAWN_DELAY = 1.4f;
// The most balls a game can leave lying: the start's, and one dropped by every hit, which each
// seat can cast once in 4 s of the 40 s of play.
inline constexpr std::size_t WOOL_LIMIT = START_BALLS + 4 * 10;
inline const std::vector<std::uint16_t> CAST_ANIMS{51, 32};

struct YarnBall {
    engine::Entity entity;
    std::uint32_t id = 0;
    glm::vec3 position{0.0f};  // the ground point
    bool golden = false;
    bool operator==(const YarnBall&) const = default;
};

// Resource, inserted fresh for the kind by the set-up.
struct Sheep {
    std::vector<YarnBall> balls;
    std::vector<float> respawns;
    std::array<std::optional<std::uint32_t>, 4> bot_targets{};
    bool visual_found = false;
    std::uint32_t visual = 0;
    std::array<float, 4> polymorph{};  // above 0: the seat is a sheep
    std::array<float, 4> protect{};
    std::array<float, 4> cooldown{};
    std::array<glm::vec3, 4> bot_steer{};
    std::array<glm::vec3, 4> wander{};
    std::array<float, 4> wander_timer{};
    std::array<float, 4> rethink{};
    std::array<std::optional<engine::Entity>, 4> forms{};
    std::array<std::optional<engine::Entity>, 4> hidden_models{};
    std::uint32_t next_ball_id = 0;
};

// A ball's model: its resting point (0.35 above the ground) and bobbing phase.
struct TuftModel {
    glm::vec3 base{0.0f};
    float phase = 0.0f;
};

// Marker of a polymorphed seat's sheep figure.
struct SheepForm {};

// Spawns a ball model over a ground point, kept whole by the see-through and out of the collision
// world.
engine::Entity spawn_tuft(engine::Commands& commands, glm::vec3 at, bool golden, float phase);

// A new ball's spot: up to 12 tries of two draws round the middle, the one farthest from every
// pawn and ball, stopping above 4.
glm::vec3 pick_tuft_spot(Minigame& mg, const quorvex_render::terrain::TerrainHeights* terrain,
                         const std::vector<glm::vec3>& pawns, const std::vector<YarnBall>& balls);

// Where a seat stands and looks.
struct SeatFacts {
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f, 0.0f, -1.0f};
};
using Facts = std::array<SeatFacts, 4>;

// The nearest seat of another team that is neither a sheep nor protected, below 9 yards and either
// below 1.5 or in front (dot above the threshold).
std::optional<std::pair<std::size_t, float>> nearest_target(std::size_t caster, const std::array<int, 4>& team,
                                                            const Sheep& sheep, const Facts& facts, float threshold);

// The first ball of lowest cost for the seat (+5 when another seat targets it, the distance,
// -6 when golden), folding from `start`.
std::pair<std::uint32_t, float> best_tuft(std::size_t seat, const std::vector<YarnBall>& balls,
                                          const std::array<std::optional<std::uint32_t>, 4>& targets,
                                          const Facts& facts, std::pair<std::uint32_t, float> start);

// Run when the record goes: the balls and the sheep figures despawned, the heroes shown again.
void clear_sheep(const Sheep& sheep, engine::World& world);

// Who plays a seat this frame.
struct SeatSource {
    enum class Kind : std::uint8_t { Remote, Own, Bot };
    Kind kind = Kind::Bot;
    bool casts = false;  // remote or own press
};
using Sources = std::array<SeatSource, 4>;

struct CastEvent {
    std::size_t caster = 0;
    std::optional<std::size_t> target;
    bool operator==(const CastEvent&) const = default;
};
struct PickEvent {
    std::size_t seat = 0;
    YarnBall ball;
    bool operator==(const PickEvent&) const = default;
};
struct PlayEvents {
    std::vector<CastEvent> casts;
    std::vector<PickEvent> picks;
    std::vector<YarnBall> placed;  // new balls, their entities spawned by the caller
};

// One play frame on the simulating game: timers, wandering, casts, pick-ups, respawns and bot
// steering. New balls are listed with an invalid entity for the caller to spawn; they are placed
// away from `pawns`, the positions of the pawns there are (a seat without one has none).
PlayEvents play_sheep(Sheep& sheep, Minigame& mg, const Facts& facts, const Sources& sources,
                      const std::vector<glm::vec3>& pawns, const quorvex_render::terrain::TerrainHeights* terrain,
                      float dt);

// Places one ball (golden one time in six) and lists it.
YarnBall place_ball(Sheep& sheep, Minigame& mg, const quorvex_render::terrain::TerrainHeights* terrain,
                    const std::vector<glm::vec3>& pawns);

using SheepPawns = engine::Query<engine::Entity, const world::Pawn, engine::Transform, quorvex_render::units::Unit,
                                 engine::Opt<const quorvex_render::loading::ModelSpawned>,
                                 engine::Without<SheepForm>, engine::Without<TuftModel>>;
using SheepTufts = engine::Query<const TuftModel, engine::Transform, engine::Without<world::Pawn>>;
using SheepForms = engine::Query<quorvex_render::units::Unit, engine::With<SheepForm>, engine::Without<world::Pawn>>;

// The system, every frame in the minigame group.
void run_sheep(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
               std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<Sheep>> sheep,
               SheepPawns pawns, SheepTufts tufts, SheepForms forms, std::optional<engine::ResMut<net::Match>> match);

}  // namespace vakle::minigame::sheep
