// The systems that fill and empty ViewWalls: the walls of spawned map objects (opaque and
// translucent, by material blend mode) and the crowns of tree-like models, each examined once.
//
//   QUORVEX_CROWN_LOG=1 lists the wide crowns found at info level.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/wmo.hpp"

namespace quorvex_render::sight {

inline constexpr float CROWN_MIN_HEIGHT = 4.0f;
inline constexpr float CROWN_MAX_HEIGHT = 200.0f;
inline constexpr float CROWN_MIN_SPREAD = 0.9f;
inline constexpr float CROWN_MAX_SPREAD = 60.0f;
inline constexpr float CROWN_LOG_SPREAD = 6.0f;
inline constexpr float CROWN_RADIUS_SCALE = 0.85f;
inline constexpr float CROWN_BASE_SHARE = 0.3f;
// How many ancestors are looked at for CrownKnown.
inline constexpr int CROWN_ANCESTORS = 4;

// The walls of a placed map object (wmo.hpp): the triangles of the batches its meshes are built
// from, so a group's batches cost the walls no more than they cost its meshes.
using wmo::MIN_WALL_AREA;
using wmo::wall_triangles;
using wmo::WallLists;

// The crown of a model box (client axes) under a global transform, with its spread; none when
// the box is unusable or the size filters reject it.
struct CrownShape {
    Crown crown;
    float spread = 0.0f;
    float height = 0.0f;
};
std::optional<CrownShape> crown_of(const quorvex_formats::m2::Vec3& box_min, const quorvex_formats::m2::Vec3& box_max,
                                   const glm::mat4& global);
// "crown: {name} at [x, z] wide {spread} tall {height}".
std::string crown_line(const std::optional<std::string>& name, const CrownShape& shape);

using NewBuildings = engine::Query<engine::Entity, const wmo::WmoSpawned, const engine::GlobalTransform,
                                   engine::Without<ViewRegistered>>;
using NewTreeModels = engine::Query<engine::Entity, const spawn::M2Model, const engine::GlobalTransform,
                                    engine::Opt<const engine::ChildOf>, engine::Without<CrownKnown>>;
using AncestorLinks = engine::Query<engine::Entity, engine::Opt<const engine::ChildOf>, engine::Opt<const CrownKnown>>;

// POST_UPDATE, after transform propagation.
void register_view_walls(engine::Commands cmds, NewBuildings buildings, engine::ResMut<ViewWalls> walls);
void register_crowns(engine::Commands cmds, NewTreeModels models, AncestorLinks ancestors,
                     engine::ResMut<ViewWalls> walls);
// UPDATE.
void forget_removed_walls(engine::RemovedComponents<wmo::WmoSpawned> removed, engine::ResMut<ViewWalls> walls);
void forget_removed_crowns(engine::RemovedComponents<spawn::M2Model> removed, engine::ResMut<ViewWalls> walls);

}  // namespace quorvex_render::sight
