// The scene probe (VAKLE_DEV_PROBE="x y z" in the client's map coordinates): every five seconds
// the collision column around the point and every drawn mesh whose box holds it, each with the
// names of its owners up the entity tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/name.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/wmo.hpp"

namespace vakle {

inline constexpr float PROBE_EVERY_SECONDS = 5.0f;
inline constexpr std::size_t PROBE_LABEL_LEVELS = 6;

// The probe point in world axes: (x - b, z, y - a) with the board area's map offsets.
glm::vec3 probe_point(float x, float y, float z);

// The three numbers of the variable's text split at single blanks (unreadable pieces skipped);
// none with any other count.
std::optional<glm::vec3> probe_numbers(const std::string& text);

// A list as ["a", "b"]: each text quoted, quotes and backslashes escaped.
std::string quoted_list(const std::vector<std::string>& texts);

using ProbeMeshes = engine::Query<engine::Entity, const engine::render::Mesh3d, const engine::GlobalTransform,
                                  engine::Opt<const engine::render::EntityBounds>>;
using ProbeOwners = engine::Query<engine::Entity, engine::Opt<const engine::Name>,
                                  engine::Opt<const quorvex_render::spawn::M2Model>,
                                  engine::Opt<const quorvex_render::wmo::WmoSpawned>, engine::Opt<const engine::ChildOf>>;

// The label of a mesh entity: up to six levels from it upward, each "name", " m2:path" and " wmo"
// as they apply, the non-empty ones joined by " < ".
std::string probe_label(engine::Entity mesh, const ProbeOwners& owners);

void dev_probe(engine::Res<engine::Time> time, std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
               std::optional<engine::Res<engine::render::RenderContext>> render, ProbeMeshes meshes,
               ProbeOwners owners, engine::Local<float> countdown);

}  // namespace vakle
