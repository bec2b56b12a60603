// Barrel run: the pawns race 50 yards down a straight course across which rows of barrels roll
// back and forth; a barrel that touches a pawn throws it back. The first across wins, the others
// have 5 more seconds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::barrels {

inline constexpr glm::vec3 FORWARD{0.4794256f, 0.0f, 0.8775825f};
inline constexpr glm::vec3 ACROSS{-0.8775825f, 0.0f, 0.4794256f};
inline constexpr float START_BACK = 25.0f;
inline constexpr float GOAL = 50.0f;
inline constexpr float HALF_WIDTH = 11.5f;
inline constexpr float HIT_REACH = 1.3f, HIT_HEIGHT = 1.0f;
inline constexpr float KNOCK = 0.7f;
inline constexpr float END_DELAY = 5.0f;
inline constexpr float BARREL_SCALE = 1.3f;
inline constexpr std::uint32_t GOAL_M2 = 4888637, BARREL_M2 = 199563;
inline constexpr std::uint32_t HIT_KIT = 847, FINISH_KIT = 888;
inline constexpr std::uint16_t FINISH_ANIM = 68;

struct BarrelRow {
    std::uint64_t count = 0;
    float distance = 0.0f;  // from the start line along the course to the row's centre
    float tilt = 0.0f;      // radians against the across axis
    float speed = 0.0f;
    float direction = 1.0f;
    float offset = 0.0f;  // share of the row's length
    bool operator==(const BarrelRow&) const = default;
};

// Resource of a kind-13 minigame.
struct Barrels {
    std::vector<engine::Entity> models;
    std::vector<BarrelRow> rows;
    std::optional<float> end_timer;
    std::array<float, 4> knocked{};
    std::array<bool, 4> finished{};
    std::uint32_t finishers = 0;
};

struct BarrelModel {};

// The start line point: middle - 25 d at the middle's height.
glm::vec3 start_point(glm::vec3 middle);
// The rows of a course from the seed and the level (1 to 16, nearest first).
std::vector<BarrelRow> course_rows(std::uint64_t seed, std::uint8_t level);

// Where barrel a of row r stands along its row at clock t: the rolled distance p, its place q in
// [0, W) and s = (q − L) × direction from the row's centre.
struct Roll {
    float p = 0.0f;
    float q = 0.0f;
    float s = 0.0f;
};
Roll barrel_roll(const BarrelRow& row, std::size_t r, std::uint64_t a, std::uint64_t seed, float t);

// The ground point under barrel a of row r at clock t.
glm::vec3 barrel_position(std::span<const BarrelRow> rows, std::size_t r, std::uint64_t a, std::uint64_t seed,
                          float t, glm::vec3 origin, glm::vec3 d, glm::vec3 u,
                          const quorvex_render::terrain::TerrainHeights* terrain, float fallback);

// A barrel model's transform for its ground point: grown at the row's middle, shrunk at its ends,
// rolled about its long axis.
engine::Transform barrel_transform(const BarrelRow& row, const Roll& roll, glm::vec3 ground);

using BarrelPawns = engine::Query<const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                  engine::Without<BarrelModel>>;
using BarrelModels = engine::Query<engine::Transform, engine::With<BarrelModel>, engine::Without<world::Pawn>>;

// The system, every frame with the other minigame systems.
void run_barrels(engine::Commands commands, engine::Res<engine::Time> time,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                 std::optional<engine::ResMut<Barrels>> barrels, BarrelPawns pawns, BarrelModels models);

}  // namespace vakle::minigame::barrels
