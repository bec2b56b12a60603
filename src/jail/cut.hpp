// The stockade cut: one black fade that carries every change of view that must not be seen as a
// camera flight (the jailed seat's cell, the moon shot, the close shot, the podium), the jailing
// step that puts a pawn into the stockade, and the countdown that takes it out again.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "jail/dungeon.hpp"
#include "minigame/minigame.hpp"
#include "podium/record.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/units.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::jail {

// Resource: the view the screen shows now and the black level over it.
struct Cut {
    std::optional<show::Seat> cell;            // the seat whose cell is shown; none: the board
    std::optional<std::uint64_t> moon_shot;    // the moon stand shown
    std::optional<show::Seat> close_shot;      // the seat the close shot frames
    float hold = 0.0f;                         // seconds the screen stays black after a switch
    float fade = 0.0f;                         // 0 clear, 1 black
    bool podium = false;                       // the podium ceremony is shown
    bool operator==(const Cut&) const = default;
};

// Marker of the fade card in front of the main camera.
struct FadeCard {};

// The four view fields of a cut.
struct View {
    std::optional<show::Seat> cell;
    std::optional<std::uint64_t> moon_shot;
    std::optional<show::Seat> close_shot;
    bool podium = false;
    bool operator==(const View&) const = default;
};

inline constexpr float FADE_IN_RATE = 5.0f;   // to black in 0.2 s
inline constexpr float FADE_OUT_RATE = 3.0f;  // clear in 1/3 s
inline constexpr float BLACK_HOLD = 0.2f;
inline constexpr float PODIUM_DELAY = 2.6f;
inline constexpr float CARD_SHOWN_ABOVE = 0.001f;

// What the cut wants to show this frame.
struct Wanted {
    std::optional<show::Seat> focus;
    std::array<bool, 4> in_cell{};
    bool dev_cell = false;       // VAKLE_DEV_CELL: any jailed seat's cell
    bool dungeon_ready = false;
    bool game_begun = false;
    bool minigame = false;
    bool board_view = false;
    bool game_over = false;      // final places exist
    bool podium_built = false;
    float podium_clock = 0.0f;
    std::optional<std::uint64_t> moon_shot;
    std::optional<show::Seat> close_shot;
};
View wanted_view(const Wanted& wanted);

// One frame of the fade toward `wanted`: darkens, switches while black, holds, clears. A wanted
// view without a close shot drops the shown one at once.
void fade_step(Cut& cut, const View& wanted, float dt);

using MainCamera = engine::Query<engine::Entity, engine::With<quorvex_render::camera::OrbitCamera>>;

// Every frame: the wanted view, the fade, the dungeon's visibility and the fade card.
void stockade_cut(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                  engine::Res<show::Stage> stage, engine::Res<Dungeon> dungeon,
                  std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<minigame::Minigame>> minigame,
                  std::optional<engine::Res<podium::Podium>> podium, engine::ResMut<Cut> cut,
                  std::optional<engine::Res<engine::render::RenderContext>> render,
                  engine::Query<engine::Visibility, engine::With<DungeonPart>> parts, MainCamera camera,
                  engine::Query<const engine::render::MeshMaterial3d, engine::With<FadeCard>> cards);

// The fade card's mesh and material, spawned as a child of `camera`.
void spawn_fade_card(engine::Commands& commands, engine::render::Assets<engine::render::Mesh>& meshes,
                     engine::render::Assets<engine::render::Material>& materials, engine::Entity camera);

// Every frame: each fade card is shown while the fade is above 0.001, hidden otherwise.
void fade_card_visibility(engine::Res<Cut> cut, engine::Query<engine::Visibility, engine::With<FadeCard>> cards);

inline constexpr std::uint32_t JAIL_MODEL = 167151;
inline constexpr std::uint32_t JAIL_KIT = 851;
inline constexpr std::uint32_t CELL_SOUND = 10837;
inline constexpr float JAIL_AT = 1.1f;
inline constexpr float CELL_AT = 1.6f;
inline constexpr float JAIL_END = 4.2f;
inline constexpr std::uint32_t JAIL_ROUNDS = 2;

using JailPawns = engine::Query<const world::Pawn, quorvex_render::units::Unit, const engine::Transform>;

// Every frame: the staged jailing step and the release countdown, both by the frame clock (which
// the game menu pauses), not by show time.
void cell_step(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<show::BoardGame> game,
               engine::ResMut<show::Stage> stage, JailPawns pawns);

}  // namespace vakle::jail
