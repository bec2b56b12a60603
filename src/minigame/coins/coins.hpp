// Coin shower: coins, piles and bombs drop at rings round the arena; the nearest pawn catches the
// gold, a bomb blasts everyone near it away and costs them gold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::coins {

inline constexpr std::size_t SLOT_COUNT = 14;
static_assert(6 * SLOT_COUNT <= arcade::EXTRA_LIMIT);
inline constexpr std::uint8_t COIN = 0, PILE = 1, BOMB = 2;
inline constexpr std::array<std::uint32_t, 3> PART_M2{953606, 200136, 254418};
inline constexpr std::array<float, 3> PART_SCALE{1.3f, 1.0f, 1.0f};
inline constexpr std::uint32_t EXPLOSION_M2 = 165744;
inline constexpr float EXPLOSION_LIFE = 2.0f;
inline constexpr std::uint32_t BOMB_KIT = 847;
inline constexpr std::uint32_t CATCH_KIT = 120;
inline constexpr float ARENA_RING = 13.0f;
inline constexpr float DROP_RADIUS = 13.0f;
inline constexpr float FALL_TIME = 1.5f;
inline constexpr float FIRST_DROP = 0.2f;
inline constexpr float CATCH_REACH = 1.7f;
inline constexpr float BLAST_REACH = 3.2f;
inline constexpr float DROP_HEIGHT = 18.0f;
inline constexpr float RING_LIFT = 0.35f;

// One drop in the air; free while not active (the other fields keep their last values).
struct DropSlot {
    glm::vec3 position{0.0f};  // the landing point
    float fall = 0.0f;         // seconds until it lands
    std::uint8_t kind = COIN;
    bool active = false;
    bool operator==(const DropSlot&) const = default;
};
using DropSlots = std::array<DropSlot, SLOT_COUNT>;

// Resource, inserted fresh for the kind by the set-up.
struct Coins {
    std::array<std::optional<std::size_t>, 4> targets{};  // the slot each bot walks to
    std::vector<std::array<engine::Entity, 3>> models;    // per slot: coin, pile, bomb
    std::vector<engine::Entity> rings;
    DropSlots slots{};
    std::optional<std::pair<engine::render::Handle<engine::render::Material>,
                            engine::render::Handle<engine::render::Material>>>
        materials;  // gold, red
    float drop_timer = 0.0f;
};

// Marker of every model and ring entity of the game.
struct CoinPart {};

// The slots as 84 numbers: per slot active (1 or 0), kind, x, y, z, fall.
std::vector<float> part_values(const DropSlots& slots);

// A hidden part model at the origin with the uniform scale, also listed in `spawned`.
engine::Entity spawn_part(engine::Commands& commands, arcade::Arcade& arcade, std::uint32_t file, float scale);

// The flat annulus the drops' rings are made of: 1.1 to 1.5 in 32 segments, normal +z.
engine::render::Mesh ring_mesh();
// A blended ring material of an sRGB colour (0..255) with alpha 210, glowing at 1.2.
engine::render::StandardMaterial ring_material(float r, float g, float b);

// What a play frame brings about.
struct Blast {
    glm::vec3 at{0.0f};
    std::vector<std::size_t> seats;  // in seat order
};
struct Catch {
    std::size_t slot = 0;
    std::optional<std::size_t> seat;  // none: lost
};
struct PlayEvents {
    std::vector<Blast> blasts;
    std::vector<Catch> catches;
    std::vector<std::uint32_t> sounds;  // the landings' sound kits, in slot order
};

// The seat that catches gold landing at `at`: among the pawns below 1.7 on the ground plane the one
// nearest in 3-D, the lower seat on equal distances.
std::optional<std::size_t> catcher(glm::vec3 at, const std::array<glm::vec3, 4>& pawns);

// One leader play frame at play time t: dropping, landing, scores and bot steering; `extra` is
// written.
PlayEvents play_coins(Coins& coins, Minigame& mg, arcade::Arcade& arcade, const std::array<glm::vec3, 4>& pawns,
                      const quorvex_render::terrain::TerrainHeights* terrain, float dt);

// The bot steering of every seat (targets kept while reachable, bombs avoided).
void steer_bots(Coins& coins, const Minigame& mg, arcade::Arcade& arcade, const std::array<glm::vec3, 4>& pawns);

// A following game's slots from `extra` (exactly 84 numbers); then every active slot falls on by
// dt. Returns the landing points of the bombs that went.
std::vector<glm::vec3> mirror_drops(Coins& coins, const std::vector<float>& extra, float dt);

using CoinPawns = engine::Query<const world::Pawn, const engine::Transform, quorvex_render::units::Unit,
                                engine::Without<CoinPart>>;
using CoinParts = engine::Query<engine::Transform, engine::Visibility,
                                engine::Opt<engine::render::MeshMaterial3d>, engine::With<CoinPart>,
                                engine::Without<world::Pawn>>;

// The system, every frame in the minigame group.
void coin_game(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
               std::optional<engine::ResMut<Coins>> coins,
               std::optional<engine::Res<engine::render::RenderContext>> context, CoinPawns pawns, CoinParts parts);

}  // namespace vakle::minigame::coins
