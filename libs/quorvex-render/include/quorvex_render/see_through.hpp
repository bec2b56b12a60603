// See-through: geometry between the camera and the targets the game names in SeeThrough is cut
// away in a dithered cone by the M2 and WMO fragment shaders (shaders/see_cut.glsl). Every frame
// the eye and the targets go to the first 16 elements of the "quorvex see-through" arena; entities
// under a KeepWhole get copies of their model materials that are never cut.
//
//   world.resource_ptr<SeeThrough>()->targets = {{x, y + 1, z, 1.4f}};
//   cmds.spawn(KeepWhole{}, model_request, ...);
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::arena {
template <class T>
struct GpuArena;
}

namespace quorvex_render::see_through {

// Element 0: (eye, number of targets); elements 1 to 15: (target position, radius).
struct SeeItem {
    glm::vec4 value{0.0f};
};
static_assert(sizeof(SeeItem) == 16);

inline constexpr uint32_t SEE_ELEMENTS = 16;
inline constexpr uint32_t MAX_SEE_TARGETS = 15;

// Engine resource written by the game (and by the cinematic player during cross-fades).
struct SeeThrough {
    std::vector<glm::vec4> targets;  // x, y, z kept in sight, w the radius kept clear
    std::optional<engine::Entity> camera;  // the eye; none: the active camera of lowest order
};

// Marker: nothing under this entity is cut.
struct KeepWhole {};

// Engine resource: model material id -> its copy with cutting off. Entries are never removed.
struct WholeMaterials {
    std::unordered_map<engine::render::AssetId, engine::render::Handle<engine::render::Material>> copies;
};

// The see-through arena's storage buffer once a set-up published it (an empty handle before); the
// first publication in the process wins.
engine::render::Handle<engine::render::StorageBuffer> see_buffer();
// False (and the earlier handle kept) when a buffer was published already.
bool publish_see_buffer(engine::render::Handle<engine::render::StorageBuffer> buffer);

// The arena, its 16 reserved elements, the published buffer, the resources and the systems:
// upload_see_items in POST_UPDATE after transform propagation, keep_figures_whole in UPDATE.
void register_see_through(engine::App& app);

using SeeCameras = engine::Query<engine::Entity, const engine::render::Camera, const engine::GlobalTransform>;
void upload_see_items(engine::Res<SeeThrough> settings, SeeCameras cameras,
                      engine::ResMut<arena::GpuArena<SeeItem>> items);

using NewlyKept = engine::Query<engine::Entity, engine::With<KeepWhole>, engine::Added<KeepWhole>>;
using AnyKept = engine::Query<engine::Entity, engine::With<KeepWhole>>;
using Parents = engine::Query<const engine::ChildOf>;
using ChildLists = engine::Query<const engine::Children>;
using AddedBatches = engine::Query<engine::Entity, engine::With<spawn::M2Batch>, engine::Added<spawn::M2Batch>>;
using KeptBatches = engine::Query<spawn::M2Batch, engine::render::MeshMaterial3d>;
void keep_figures_whole(NewlyKept newly_kept, AnyKept kept, Parents parents, ChildLists children,
                        AddedBatches added, KeptBatches batches, engine::ResMut<WholeMaterials> whole,
                        std::optional<engine::Res<engine::render::RenderContext>> ctx);

// The cut the shaders compute for a fragment at `world` with unit `normal` (0 to 1), from the
// arena's elements; the reference of the shader tests.
float see_cut(const std::vector<glm::vec4>& items, glm::vec3 world, glm::vec3 normal);
// The ordered 4x4 dither threshold of a pixel, (m + 0.5) / 16.
float bayer_threshold(uint32_t x, uint32_t y);
// Whether the shaders discard that fragment.
bool see_cut_discards(const std::vector<glm::vec4>& items, glm::vec3 world, glm::vec3 normal, glm::uvec2 pixel);

}  // namespace quorvex_render::see_through
