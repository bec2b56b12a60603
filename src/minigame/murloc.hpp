// Murloc catch: six murlocs wander on the sand and flee from the players, who swing butterfly nets
// at them; each catch scores and a new murloc comes at the edge a second later.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <glm/glm.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {

// A prey murloc the leading game simulates.
struct Prey {
    std::uint32_t id = 0;
    glm::vec3 dir{1.0f, 0.0f, 0.0f};  // wander direction on the ground plane
    float timer = 1.0f;               // seconds until it decides anew
    float curve = 0.0f;               // the swerve of its flight, radians
};

// A caught prey: the seconds it still stays in the world.
struct Caught {
    float timer = 0.0f;
};

inline constexpr std::uint32_t PREY_DISPLAY = 31;
inline constexpr std::size_t PREY_COUNT = 6;  // prey on the sand at once
inline constexpr std::uint32_t NET_ITEM = 163561;
inline constexpr std::uint32_t CATCH_KIT = 120;
inline const std::vector<std::uint16_t> SWING_ANIMS{18, 19, 17, 16};

// The unit of a prey murloc.
quorvex_render::units::Unit prey_unit();

// Spawns a prey at the point facing the look-at point, draws its wander direction and lists it.
engine::Entity spawn_prey(float look_x, float look_z, engine::Commands& commands, Minigame& mg, glm::vec3 point);

// The catch popup over a prey and the miss popup in front of a pawn.
void catch_popup(engine::Commands& commands, glm::vec3 prey);
void miss_popup(engine::Commands& commands, glm::vec3 pawn, glm::vec3 forward);

// The prey a swing from `position` facing `forward` catches: within 3.6 across, 1.8 in height and
// not behind (dot above -0.1), the first in list order unless a later one is strictly nearer.
std::optional<std::size_t> swing_target(glm::vec3 position, glm::vec3 forward, std::span<const PreyRecord> prey,
                                        std::span<const engine::Entity> taken);

// A prey's steering for the frame: fleeing from the pawns within 7, wandering otherwise, turned
// back at the sand's edge; draws when its timer runs out. Returns the direction and whether it flees.
struct PreySteer {
    glm::vec3 direction{0.0f};
    bool fleeing = false;
};
PreySteer steer_prey(Prey& prey, glm::vec3 at, std::span<const glm::vec3> pawns, glm::vec3 middle, float sand_radius,
                     float dt, std::uint64_t& rng);

// The edge point for a new prey: of eight candidates (one draw each), the one farthest from its
// nearest pawn; with no pawns the last.
glm::vec3 respawn_point(glm::vec3 middle, float sand_radius, std::span<const glm::vec3> pawns, std::uint64_t& rng);

using MurlocPawns = engine::Query<engine::Entity, const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                  engine::Without<Prey>>;
using MurlocPrey = engine::Query<engine::Entity, Prey, quorvex_render::units::Unit, engine::Transform,
                                 engine::Without<world::Pawn>>;

// The system, every frame after the flow and the floe.
void murloc_catch(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                  engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                  std::optional<engine::ResMut<Minigame>> minigame, MurlocPawns pawns, MurlocPrey prey,
                  engine::Query<engine::Entity, Caught> caught, std::optional<engine::ResMut<net::Match>> match);

}  // namespace vakle::minigame
