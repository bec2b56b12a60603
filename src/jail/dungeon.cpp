/*
 * Spawns the hidden parts of the dungeon far above the board and answers where heroes stand in it
 * and how tall they are. build_dungeon compares the board id in the Dungeon resource with the
 * game's and calls build on a change, or again later while no map object has been requested. The
 * resource carries the result from frame to frame: build fills in the cell, the facing and the map
 * object's entity, cell_spot computes from the first two, and ready follows once that entity turns
 * up as spawned.
 */
#include "jail/dungeon.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "show/stage.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "world/looks.hpp"
#include "common/numbers.hpp"

namespace vakle::jail {

namespace {

namespace render = engine::render;

constexpr glm::vec3 FLAME{1.0f, 0.6f, 0.28f};  // sRGB
// A turn about the vertical axis that takes the model's +x onto the reverse of CELL_FACING: 1 - 2
// * 0.5911² = 0.3011 for x and -2 * 0.8066 * 0.5911 = -0.9536 for z. It is a fixed value, so a new
// CELL_FACING needs a new turn here.
const glm::quat TORCH_TURN{0.8065766f, 0.0f, 0.5911297f, 0.0f};  // w, x, y, z

struct Slot {
    float side = 0.0f;
    float back = 0.0f;
};
// Offsets from the anchor by slot; cell_spot multiplies back by the facing, so a larger back lies
// further along it.
constexpr std::array<Slot, 4> SLOTS{Slot{0.0f, 0.0f}, Slot{1.0f, 0.7f}, Slot{-1.0f, 0.7f}, Slot{0.0f, 1.5f}};

// Perpendicular to f on the ground plane and as long as a flat f: (0, 0, 1) gives (1, 0, 0).
glm::vec3 side_of(glm::vec3 f) { return {f.z, 0.0f, -f.x}; }

void build(engine::Commands& commands, const show::BoardGame& game, const world::Board& board, bool board_ready,
           Dungeon& dungeon) {
    const auto& spaces = game.rules.board.spaces;
    const auto found = std::find_if(spaces.begin(), spaces.end(),
                                    [](const rules::board::Space& s) { return s.kind == rules::SpaceKind::Stockade; });
    if (found == spaces.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - spaces.begin());
    // Leaves the dungeon untouched, so wmo stays empty and build_dungeon can try again once the
    // board is ready.
    if (index >= board.positions.size() || !board_ready) return;
    const glm::vec3 cell = board.positions[index] + glm::vec3(0.0f, CELL_HEIGHT, 0.0f);
    dungeon.cell = cell;
    dungeon.wmo = commands
                      .spawn(DungeonPart{}, quorvex_render::wmo::WmoRequest{{0}, DUNGEON_WMO},
                             engine::Transform::from_translation(cell + WMO_OFFSET), engine::Visibility::Hidden)
                      .id();
    dungeon.facing = CELL_FACING;
    const glm::vec3 f = CELL_FACING;
    const glm::vec3 s = side_of(f);
    // The torches lie 2.6 to either side of -0.475, the sideways offset of slot 0, so they frame
    // the hero standing there.
    for (const float side : {2.125f, -3.075f}) {
        const glm::vec3 base = cell + 5.7f * f + side * s + glm::vec3(0.0f, 2.2f, 0.0f);
        commands.spawn(DungeonPart{}, world::point_light(FLAME, 260000.0f, 18.0f),
                       engine::Transform::from_translation(base - 0.35f * f + glm::vec3(0.0f, 0.55f, 0.0f)),
                       engine::Visibility::Hidden);
        engine::Transform torch = engine::Transform::from_translation(base);
        torch.rotation = TORCH_TURN;
        commands.spawn(DungeonPart{}, quorvex_render::loading::ModelRequest::m2(TORCH_MODEL),
                       quorvex_render::collision::NoCollision{}, torch, engine::Visibility::Hidden);
    }
    commands.spawn(DungeonPart{}, world::point_light(FLAME, 120000.0f, 18.0f),
                   engine::Transform::from_translation(cell - 4.0f * f + 1.025f * s + glm::vec3(0.0f, 3.0f, 0.0f)),
                   engine::Visibility::Hidden);
    spdlog::info("dungeon: the Stockade under space {}, cell at {}", index, show::point_text(cell));
}

}  // namespace

float hero_height(std::string_view name) {
    static constexpr std::pair<std::string_view, float> HEIGHTS[] = {
        {"Zwerg", 1.52f},        {"Gnomin", 1.33f},     {"Mechagnom", 1.33f}, {"Goblin", 1.425f},
        {"Vulpera", 1.425f},     {"Blutelfe", 1.8525f}, {"Mensch", 1.8525f},  {"Untoter", 1.8525f},
        {"Orcin", 1.995f},       {"Pandaren", 1.995f},  {"Nachtelfe", 2.185f}, {"Troll", 2.185f},
        {"Draenei", 2.185f},     {"Worgen", 2.185f},    {"Zandalari", 2.4225f}, {"Tauren", 2.47f},
    };
    for (const auto& [hero, height] : HEIGHTS)
        if (hero == name) return height;
    return 1.9f;
}

// The 0.475 shifts the whole row sideways, and a positive side goes against side_of. Slot 1 stands
// 1.475 that way and 0.7 along the facing; slot 2 ends 0.525 on the other side.
std::optional<glm::vec3> cell_spot(const Dungeon& dungeon, std::size_t k) {
    if (!dungeon.cell) return std::nullopt;
    const Slot slot = SLOTS[std::min<std::size_t>(k, 3)];
    const glm::vec3 f = dungeon.facing;
    return *dungeon.cell + slot.back * f - (slot.side + 0.475f) * side_of(f);
}

void build_dungeon(engine::Commands commands, engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
                   std::optional<engine::Res<world::SetUpState>> setup, engine::ResMut<Dungeon> dungeon,
                   engine::Query<engine::Entity, engine::With<DungeonPart>> parts,
                   engine::Query<engine::Entity, engine::With<quorvex_render::wmo::WmoSpawned>> spawned) {
    const bool board_ready = setup && (*setup)->ready;
    const std::string& id = game->rules.board.id;
    // The old parts go before the reset. The id is stored even if build places nothing, which
    // keeps this branch from running again for the same board.
    if (dungeon->board != id) {
        parts.each([&](engine::Entity entity) { commands.entity(entity).despawn(); });
        *dungeon = Dungeon{};
        dungeon->board = id;
        build(commands, *game, *board, board_ready, *dungeon);
        return;
    }
    if (!dungeon->wmo) {
        if (board_ready) build(commands, *game, *board, board_ready, *dungeon);
        return;
    }
    if (!dungeon->ready && spawned.contains(*dungeon->wmo)) {
        dungeon->ready = true;
        spdlog::info("dungeon: ready");
    }
}

}  // namespace vakle::jail
