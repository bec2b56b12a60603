// The moon stands' banner markers: the spot search beside a stand's space, the hedge test between
// two points, and the system that moves a banner a model or drawn geometry covers or hides.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "world/board.hpp"
#include "world/models_near.hpp"
#include "world/pieces.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The segment meets the first set of view walls, or a registered collider of that set at one of
// its steps k / n (k = 0..n, n = max(1, ceil(length / 0.8))).
bool blocked_or_collider(const ViewWalls& pair, glm::vec3 a, glm::vec3 b);

// The ground point (x, z) lies in the footprint widened by `margin` on every side.
bool footprint_holds(const ModelFootprint& model, float x, float z, float margin);
// The model's height range meets the band from y0 to y1 (open bounds).
bool overlaps_band(const ModelFootprint& model, float y0, float y1);

// A model stands on the way from a to b: samples every 0.3 from 0.6 past a up to 1.0 short of b,
// each tested for a model holding it and meeting the band from 0.15 to 1.6 above the sample.
bool hedge_between(std::span<const ModelFootprint> models, glm::vec3 a, glm::vec3 b);

// The first candidate beside the stand's space (3.5, 4.5 and 5.5 along the stand's direction,
// each turned 0, -0.52, +0.52, ... -3.12) that has ground, is a good spot off the walks and the
// other spaces, free of models and drawn geometry and in view of its space; none when no
// candidate passes (always none for a zero direction).
std::optional<glm::vec3> banner_spot(const Board& board, std::size_t stand, const TerrainHeights& terrain,
                                     const WorldCollision& collision, const ViewWalls& pair,
                                     std::span<const ModelFootprint> models);

// Why the banner at `banner` should move from its space at `space`, none when it stands well: a
// model's file path, "a hedge to its space", "a hedge (drawn, no collision)" or "a hedge to its
// space (drawn)".
std::optional<std::string> banner_trouble(std::span<const ModelFootprint> models, const ViewWalls& pair,
                                          glm::vec3 banner, glm::vec3 space);

// The spawned client models as models_near reads them: each model root's file path and box (in
// the entity's axes) with its world transform; figures' own models (under a pawn) excluded.
using PlacedModels = engine::Query<engine::Entity, const quorvex_render::spawn::M2Model, const engine::GlobalTransform>;
using ModelParents = engine::Query<const engine::ChildOf>;
using PawnEntities = engine::Query<engine::Entity, engine::With<Pawn>>;
std::vector<SpawnedModel> spawned_models(const PlacedModels& models);

// Every 2.0 s of game time: moves each banner that has a reason to move to its banner spot.
void recheck_banners(engine::Res<engine::Time> time, engine::Local<float> timer, engine::Res<TerrainHeights> terrain,
                     engine::Res<WorldCollision> collision, engine::Res<ViewWalls> walls, PlacedModels models,
                     ModelParents parents, PawnEntities pawns, engine::ResMut<Board> board,
                     engine::Query<const StandMarker, engine::Transform, engine::Without<SpaceMarker>> markers);

}  // namespace vakle::world
