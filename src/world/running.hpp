// The systems that keep the pieces right while the board is shown: seat rings under their pawns
// during a minigame, space discs draped over the ground as it streams in, and the moon-space look
// on the spaces the shown moons stand on.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/units.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/looks.hpp"
#include "world/pieces.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The ground a pawn stands on at (x, z) below `top`: the collision floor of the point's 4-yard
// cell within 50 below `top` when the terrain lies above `top`, else the higher of terrain and
// floor; whichever is found alone; none without either.
std::optional<float> ground_under(const TerrainHeights& terrain, const WorldCollision& collision, float x, float z,
                                  float top);

// A seat ring reshaped over the ground under its pawn at `spot` (pawn x, ground, pawn z) with the
// limit `top`; the ring's mesh data relative to its transform.
engine::render::Mesh ring_under_pawn(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 spot,
                                     float top);
// A space disc draped over the ground around its marker at `at`.
DrapedRing disc_over_ground(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 at);

using RingPawns = engine::Query<const Pawn, const engine::Transform, const engine::Visibility,
                                const quorvex_render::units::Unit, engine::Without<SeatRing>>;
using Rings = engine::Query<SeatRing, engine::Transform, engine::Visibility, engine::Without<Pawn>>;

// Each seat ring lies on the ground under its seat's pawn while a minigame runs (hidden otherwise,
// when the pawn is hidden, has no ground or stands 1.2 or more above it), reshaped when the
// ground point moved 0.04 or more.
void follow_rings(std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<TerrainHeights> terrain,
                  engine::Res<WorldCollision> collision, engine::Res<engine::render::RenderContext> render,
                  RingPawns pawns, Rings rings);
// The same over a mesh store.
void follow_rings_in(bool minigame, const TerrainHeights& terrain, const WorldCollision& collision,
                     engine::render::Assets<engine::render::Mesh>& meshes, const RingPawns& pawns, Rings& rings);

using Discs = engine::Query<SpaceMarker, const engine::Transform>;

// Each space marker's disc is draped again after a settle run since its last draping (or 2 s
// after a draping that fell back somewhere), when one of its nine ground samples moved 0.03 or more.
void keep_tokens_on_ground(engine::Res<engine::Time> time, engine::Res<Board> board, engine::Res<TerrainHeights> terrain,
                           engine::Res<WorldCollision> collision, engine::Res<engine::render::RenderContext> render,
                           Discs markers);
void keep_tokens_on_ground_in(float now, const Board& board, const TerrainHeights& terrain,
                              const WorldCollision& collision, engine::render::Assets<engine::render::Mesh>& meshes,
                              Discs& markers);

// The spaces the shown moons stand on (the stage's moving moon left out): first and second moon.
struct MoonSpaces {
    std::optional<SpaceIx> moon;
    std::optional<SpaceIx> second;
};
MoonSpaces moon_spaces(const show::BoardGame& game, const show::Stage& stage);

// Every space marker wears the moon-space look on a moon's space and its kind's look elsewhere;
// the material component is written only when it changes.
void colour_spaces(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                   std::optional<engine::Res<MoonSpaceMaterial>> moon_look,
                   engine::Query<const SpaceMarker, engine::render::MeshMaterial3d> markers);

}  // namespace vakle::world
