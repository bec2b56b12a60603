// The board map drawn while the board view is open: every leg as coloured dashes with a flat
// mark in its middle, a ring round every space, and the notes of the moon stand labels.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "boardview/legs.hpp"
#include "boardview/view.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"

namespace vakle::boardview {

// Engine resource: the two line groups of the map (the dashes as seen, and again through walls).
struct MapLineGroups {
    engine::render::GizmoLineGroup lines;
    engine::render::GizmoLineGroup through;
};

// Start-up system: the groups' widths and depth biases.
void configure_map_lines(engine::ResMut<MapLineGroups> groups);

// The line colour of a leg kind (sRGB).
glm::vec3 leg_colour(std::uint8_t kind);

// A stand note: its text key (empty for none) and colour (sRGB).
struct NoteLook {
    const char* key = "";
    glm::vec3 colour{1.0f};
};
NoteLook stand_note(std::size_t stand, const show::ShownState& shown);

// Every leg of the board in order: for each space, for each of its next spaces.
std::vector<MapLeg> board_legs(const world::Board& board, const MapGround& ground);

// The map's own state: the legs of the last build; `stale` once the board changed since then.
struct MapState {
    std::vector<MapLeg> legs;
    bool stale = true;
};

// Submits the map's lines: two per dash, a ring per space.
void submit_map_lines(engine::render::Gizmos& gizmos, const MapLineGroups& groups, const std::vector<MapLeg>& legs,
                      const std::vector<glm::vec3>& spaces);

using MapArrows = engine::Query<engine::Entity, engine::Visibility, engine::With<MapArrow>>;
using StandNotes = engine::Query<const StandNote, engine::ui::Text, engine::ui::TextColor>;

// System: the stand notes every frame; while the view is open the marks (rebuilt when the board
// changed) and the lines.
void draw_map(engine::Commands commands, engine::Local<MapState> state, engine::Res<show::Stage> stage,
              engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
              std::optional<engine::Res<engine::render::RenderContext>> render,
              std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos, engine::Res<MapLineGroups> groups,
              MapArrows arrows, StandNotes notes);

}  // namespace vakle::boardview
