// Cannon practice: four cannons on a raft, one per seat, fire balls at five targets drifting on
// the water; a hit scores 1, a hit near the centre 3. The arc and ring show where the own ball lands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::cannon {

inline constexpr float REST_YAW = 0.76f;
inline constexpr float PIVOT_GAP = 7.2f;
inline constexpr float YAW_LIMIT = 1.05f;
inline constexpr float MIN_RANGE = 14.0f, MAX_RANGE = 46.0f, START_RANGE = 28.0f;
inline constexpr float TURN_SPEED = 1.2f, RANGE_SPEED = 18.0f;
inline constexpr float RELOAD = 1.5f;
inline constexpr float HIT_RADIUS = 3.8f, CENTRE_RADIUS = 1.8f;
inline constexpr float DRIFT = 1.2f;
inline constexpr float SINK_WAIT = 0.9f;
inline constexpr std::size_t BALLS = 8, TARGETS = 5, EXTRA_SIZE = 56;
static_assert(EXTRA_SIZE <= arcade::EXTRA_LIMIT);
inline constexpr std::uint32_t RAFT_TEXTURE = 126637, CANNON_M2 = 190984, BALL_M2 = 123366, TARGET_M2 = 190986,
                               SPLASH_M2 = 165744;
inline constexpr std::uint32_t FIRE_KIT = 850, MISS_KIT = 847, HIT_KIT = 120;
inline const std::vector<std::uint16_t> FIRE_ANIMS{51, 32};

struct Ball {
    std::uint64_t seat = 0;
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float t = 0.0f;  // 0 to 1 in flight; -1 for a ball mirrored from the leading game
    float arc = 0.0f;
    bool live = false;
};

struct Target {
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};
    float wait = 0.0f;  // above 0: waiting, hidden and not hittable
};

struct Ripple {
    glm::vec3 pos{0.0f};
    float left = 0.7f;
};

// Resource of a kind-14 minigame.
struct Cannon {
    std::vector<engine::Entity> cannon_models;
    std::vector<engine::Entity> ball_models;
    std::vector<engine::Entity> target_models;
    std::vector<Ripple> ripples;
    std::array<bool, BALLS> was_live{};
    std::array<Ball, BALLS> balls{};
    std::array<float, 4> range{};
    std::array<float, 4> reload{};
    std::array<std::uint64_t, 4> bot_target{};
    std::array<glm::vec3, 4> bot_error{};
    std::array<glm::vec3, BALLS> ball_pos{};
    std::array<Target, TARGETS> targets{};
    bool built = false;
    std::array<bool, TARGETS> was_waiting{};
};

// Marks the cannon, ball and target models.
struct CannonPart {};

// The ground direction of a yaw: (-sin y, 0, -cos y).
glm::vec3 yaw_direction(float yaw);
// An angle in [-pi, pi).
float wrap(float angle);
// The turning point of seat s's cannon at the floor height.
glm::vec3 pivot(glm::vec3 middle, float floor, std::size_t seat);
// A ball fired from a pivot at the yaw and range.
Ball fired_ball(std::uint64_t seat, glm::vec3 pivot, float floor, float yaw, float range);
// A ball's place: its launch point when mirrored (t < 0), else on its flight curve at t.
glm::vec3 ball_point(const Ball& ball);
// A drifting target outside the zone turns toward the middle line and the 30-yard arc.
void keep_in_zone(Target& target, glm::vec3 middle);
// The bot's new aim offset after a shot (two draws).
glm::vec3 aim_error(float horizon, std::uint64_t& rng);

// The active target nearest to a landing point (lower index on ties) and its distance.
struct Landing {
    std::optional<std::size_t> target;
    float distance = 0.0f;
};
Landing nearest_target(glm::vec3 at, std::span<const Target, TARGETS> targets);

// The 56 values that following games show.
std::vector<float> extra_state(const Cannon& cannon);
// A following game takes the leader's values when there are exactly 56; false otherwise.
bool take_extra(Cannon& cannon, std::span<const float> extra);

// The aim arc of 23 spheres and the hit ring at the landing point.
void draw_aim(engine::render::Gizmos& gizmos, glm::vec3 pivot, float floor, float yaw, float range, bool loaded);
// Each ripple one frame older, drawn, and dropped after its last frame.
void draw_ripples(engine::render::Gizmos& gizmos, std::vector<Ripple>& ripples, float dt);

// Any unclaimed pad has just pressed South or West.
bool any_pad_fire(std::span<const engine::Gamepad* const> pads);

// The stores the raft is built into.
using Stores = floe::Stores;
// Builds the raft, the cannons, balls and targets and sets the seats' aim.
void build_scene(engine::Commands& commands, Minigame& mg, arcade::Arcade& arcade, Cannon& cannon,
                 const quorvex_render::loading::OpenedInstall& install, Stores stores);

using CannonPawns = engine::Query<const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                  engine::Without<CannonPart>>;
using CannonParts = engine::Query<engine::Transform, engine::Visibility, engine::With<CannonPart>,
                                  engine::Without<world::Pawn>>;
using FreePads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// The system, every frame with the other minigame systems.
void run_cannon(engine::Commands commands, engine::Res<engine::Time> time,
                std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse, FreePads pads,
                std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                std::optional<engine::Res<engine::render::RenderContext>> context,
                std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                std::optional<engine::ResMut<Cannon>> cannon, CannonPawns pawns, CannonParts parts,
                std::optional<engine::ResMut<net::Match>> match,
                std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos);

}  // namespace vakle::minigame::cannon
