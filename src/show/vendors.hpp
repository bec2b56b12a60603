// Stand vendors: one crier figure per moon stand of the board, with a market stall beside the
// stand's space, placed while its stand holds (or is about to hold) a moon, posed and animated
// every frame, shown with the moon, and the moon floating over its head.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "quorvex_render/water.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/stall_checks.hpp"
#include "world/banners.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::show {

struct PlacedStall {
    std::size_t kind = 0;
    glm::vec3 centre{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
};

// The vendor figure of one moon stand.
struct StandVendor {
    std::uint64_t stand = 0;
    std::string board;
    std::optional<PlacedStall> stall;
    std::vector<engine::Entity> parts;
    std::optional<glm::vec3> spot;
    std::optional<glm::vec3> last_banner;
    std::optional<glm::vec3> last_space;
    std::optional<float> last_no_fit;
    float recheck_timer = 0.0f;
    glm::vec3 ground_normal{0.0f, 1.0f, 0.0f};
    glm::vec3 faces{0.0f, 0.0f, 1.0f};
    float idle_timer = 0.0f;
    float greet_timer = 0.0f;
    bool visible = false;
};

// Marks each model entity of a stall.
struct StallModel {};

// The scan mode's walk over the board's spaces with the vendor of stand 0.
struct StallScan {
    std::size_t space = 0;
    float since = 0.0f;
    bool scanned = false;
};

namespace vendor {
inline constexpr float PARKED = -10000.0f;
inline constexpr float STALL_HEIGHT = 4.0f;
inline constexpr float RECHECK = 1.5f;
inline constexpr float MOVED = 0.05f;
inline constexpr float NO_FIT_WAIT = 10.0f;
inline constexpr float SCAN_SECONDS = 8.0f;
inline constexpr float MODELS_RADIUS = 8.0f;
inline constexpr std::uint16_t BOW = 66;
inline constexpr std::uint16_t WAVE = 67;
inline constexpr std::uint32_t ARRIVAL_MODEL = 166828;
inline constexpr float MOON_READY = 1.4f;
}  // namespace vendor

// What the stall choice hands on to the spot choice.
struct StallChoice {
    std::optional<glm::vec3> vendor_point;  // where the figure stands at its stall
    std::optional<glm::vec3> fixed;         // the stand's fixed vendor spot on the ground
    bool changed = false;
};

// The values of one placement pass besides the vendor.
struct PlacementPass {
    const PlacementContext& context;
    std::string_view board_id;
    const rules::board::MoonStand& stand;
    glm::vec3 space{0.0f};
    glm::vec3 banner{0.0f};
    float now = 0.0f;          // frame-clock seconds
    float settled_at = 0.0f;   // when the board's markers last settled
    std::optional<StallScan>* scan = nullptr;  // the scan state while this is the scanned stand
};

// Keeps, scans for or takes down the vendor's stall; spawns and despawns the part models and
// publishes or withdraws the stand's stall box.
StallChoice choose_stall(StandVendor& vendor, const PlacementPass& pass, bool changed, engine::Commands& commands);
// Chooses where the figure stands.
void find_vendor_spot(StandVendor& vendor, const PlacementPass& pass, const StallChoice& choice);

// The placed models around a space, the figures and stall parts left out.
using StallParts = engine::Query<engine::Entity, engine::With<StallModel>>;
using VendorBodies = engine::Query<engine::Entity, StandVendor, engine::Transform, quorvex_render::units::Unit,
                                   engine::Without<world::Pawn>>;
using PawnSpots = engine::Query<const engine::Transform, engine::With<world::Pawn>, engine::Without<StandVendor>>;

// The world tables the placement passes read.
struct VendorWorld {
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::collision::WorldCollision& collision;
    const quorvex_render::sight::ViewWalls& walls;
    const quorvex_render::water::WaterLevels& water;
};

// The unit of a vendor figure, the standard settings of a figure that walks and gestures.
quorvex_render::units::Unit vendor_unit();

void stand_vendors(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install, engine::Res<BoardGame> game,
                   engine::Res<Stage> stage, engine::Res<world::Board> board,
                   engine::Res<quorvex_render::terrain::TerrainHeights> terrain,
                   engine::Res<quorvex_render::collision::WorldCollision> collision,
                   engine::Res<quorvex_render::sight::ViewWalls> walls,
                   engine::Res<quorvex_render::water::WaterLevels> water, world::PlacedModels models,
                   world::ModelParents parents, world::PawnEntities pawn_entities, StallParts stall_parts,
                   VendorBodies vendors, PawnSpots pawns, engine::Local<std::optional<StallScan>> scan,
                   engine::Local<bool> moon_was_on, engine::MessageWriter<engine::AppExit> exit);

using ShownVendors =
    engine::Query<StandVendor, const engine::Transform, engine::Visibility, engine::Without<StallModel>>;
using PartLooks = engine::Query<engine::Visibility, engine::With<StallModel>, engine::Without<StandVendor>>;
// Shows each vendor and its stall while its stand holds a ready moon, with the arrival effect.
void show_vendors(engine::Commands commands, engine::Res<BoardGame> game, engine::Res<Stage> stage,
                  ShownVendors vendors, PartLooks parts);

using MoonVendors = engine::Query<const StandVendor, const engine::Transform>;
// Hangs the moon of a stand with a stall over its vendor's head, clear of walls and stalls.
void moon_over_vendors(engine::Res<BoardGame> game, engine::ResMut<world::Board> board, MoonVendors vendors);

// "{"a": 1, "b": 2}": the tally in key order.
std::string tally_text(const std::map<std::string, std::size_t>& tally);

}  // namespace vakle::show
