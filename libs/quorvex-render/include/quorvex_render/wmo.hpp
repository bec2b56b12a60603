// Map objects: an entity with a WmoRequest asks for a WMO root file and the doodad sets wanted
// besides set 0 (a terrain placement names exactly its own set). The root and its groups load on
// the compute pool, once for all the requests of one file; the finished record is built once into
// merged meshes, materials, liquid surfaces and collision triangles that every placement of the
// file shares (WmoCache) for as long as one holds them. Each placement becomes a root entity
// under its request with a collider, the mesh entities and its doodad requests, and the request
// gets WmoSpawned (or ModelFailed).
//
//   cmds.spawn(wmo::WmoRequest{{placement.doodad_set}, placement.file_data_id}, transform);
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "platform/result.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/model/textures.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::wmo {

struct WmoRequest {
    std::vector<uint64_t> doodad_sets;
    uint32_t file_id = 0;
    friend bool operator==(const WmoRequest&, const WmoRequest&) = default;
};

// Everything a built map object needs, decoded off the main thread.
struct LoadedWmo {
    quorvex_formats::wmo::WmoRoot root;
    // One slot per entry of the root's group list, empty where that group failed.
    std::vector<std::optional<quorvex_formats::wmo::WmoGroup>> groups;
    std::optional<std::string> path;  // absent when the listfile does not know the id
    std::unordered_map<uint32_t, model::ModelTexture> textures;  // emptied before the record is shared
    std::unordered_map<uint32_t, quorvex_data::LiquidTypeInfo> liquid_types;
    uint32_t file_id = 0;
};

// A load task's result: the record or the error's display text.
using WmoOutcome = platform::Result<LoadedWmo, std::string>;

// Present while the request waits for its file's load (in WmoCache).
struct WmoTask {
    uint32_t file_id = 0;
};

// A map object built once for all its placements: the record, one mesh and material per
// (material, interior, cell) bucket, the liquid surfaces and the collision triangles.
struct SharedWmo {
    struct Part {
        engine::render::Handle<engine::render::Mesh> mesh;
        engine::render::Handle<engine::render::Material> material;
        uint16_t material_id = 0;
    };
    struct Surface {
        engine::render::Handle<engine::render::Mesh> mesh;
        engine::render::Handle<engine::render::Material> material;
    };
    std::shared_ptr<const LoadedWmo> record;
    std::vector<Part> parts;
    std::vector<Surface> liquids;
    collision::TriangleList collision;
};

struct WmoSpawned {
    engine::Entity root_entity;
    // Of a loaded request, it shares the ownership of the whole SharedWmo, so the placement holds
    // the shared meshes while it stands.
    std::shared_ptr<const LoadedWmo> wmo;
};

// Resource: one load per file at a time, and the built objects by file while a placement holds
// them (a later request of the file is placed at once; once none holds it, it is loaded anew).
struct WmoCache {
    std::unordered_map<uint32_t, engine::Task<WmoOutcome>> loads;
    std::unordered_map<uint32_t, std::weak_ptr<const SharedWmo>> built;
};

// Reads the root, its groups (a failing group warns and leaves its slot empty) and the textures
// its materials name (the first material naming a texture sets its wrap flags).
model::LoadResult<LoadedWmo> load_wmo(const quorvex_casc::casc::Storage& storage, const model::CacheFolder& cache,
                                      uint32_t file_id);
// The task body: load_wmo, then one LiquidType look-up per liquid type of its groups.
WmoOutcome wmo_task(const std::shared_ptr<quorvex_data::GameData>& data, const model::CacheFolder& cache,
                    uint32_t file_id);

// --- building ---

struct ShaderPair {
    uint32_t vertex = 0;
    uint32_t pixel = 0;
    friend bool operator==(const ShaderPair&, const ShaderPair&) = default;
};
// The vertex and pixel shader numbers of a map-object material shader.
ShaderPair wmo_shader(uint32_t shader);

// floor(v / 64) as i32, saturating; NaN gives 0.
int32_t merge_cell_coord(float v);
// The 64-unit merge cell of a group's bounding-box centre; (0, 0, 0) without vertices.
std::array<int32_t, 3> merge_cell(const quorvex_formats::wmo::WmoGroup& group);
// Whether a group is drawn as an interior (flag 0x2000 set, 0x08 clear).
inline bool is_interior(uint32_t group_flags) { return (group_flags & 0x2008u) == 0x2000u; }

// The collision triangles of every loaded group, engine axes.
std::vector<collision::CollisionTriangle> wmo_collision(const LoadedWmo& wmo);

// One merged mesh of a map object: the in-range batches of every group with one material,
// interior flag and merge cell, engine axes.
struct GroupMesh {
    uint16_t material = 0;
    bool interior = false;
    std::array<int32_t, 3> cell{};
    engine::render::Mesh mesh;
};
// The batches of a group that are built, in order: those whose index range lies in the group's
// index list, as long as they copy at most GROUP_INDEX_COPIES times that list between them (its
// batches cover each triangle about once), so batches whose ranges overlap cannot make a small
// group build without bound; a batch past what is left of that is dropped and counted. The
// meshes and the view walls read this one selection.
inline constexpr uint64_t GROUP_INDEX_COPIES = 4;
struct BatchSelection {
    std::vector<const quorvex_formats::wmo::Batch*> kept;
    std::size_t dropped = 0;
};
BatchSelection batches_within_budget(const quorvex_formats::wmo::WmoGroup& group);

// The merged meshes of the selected batches of the loaded groups in (material, interior, cell)
// order, a batch with an index past the group's vertices left out; none for a bucket without an
// index. `dropped` counts the batches past the budget.
struct GroupMeshes {
    std::vector<GroupMesh> meshes;
    std::size_t dropped = 0;
};
GroupMeshes group_meshes(const LoadedWmo& wmo);

// The view walls of a placed map object: the triangles of its selected batches in world space,
// split by the blend mode of their material (2 and up translucent, an unknown material a wall);
// triangles with an index past the group's vertices, or smaller than MIN_WALL_AREA, left out.
inline constexpr float MIN_WALL_AREA = 0.02f;
struct WallLists {
    std::vector<collision::CollisionTriangle> opaque, translucent;
};
WallLists wall_triangles(const LoadedWmo& wmo, const glm::mat4& global);

// The material of a (material id, interior) bucket.
engine::render::Material wmo_material(const LoadedWmo& wmo, uint16_t material_id, bool interior,
                                      const std::unordered_map<uint32_t, engine::render::Handle<engine::render::Image>>& images);

// The shared part of a map object: its merged meshes with one material per (material id,
// interior) and its collision triangles (batches past the budget warned about once); no liquids.
SharedWmo share_wmo(engine::render::Assets<engine::render::Mesh>& meshes,
                    engine::render::Assets<engine::render::Material>& materials,
                    const std::unordered_map<uint32_t, engine::render::Handle<engine::render::Image>>& images,
                    const std::shared_ptr<const LoadedWmo>& wmo);

// Spawns one placement: the root entity (named by the path or "WMO {id}") with the shared
// collision triangles as its collider, one entity per shared mesh and liquid surface, and the
// doodads of set 0 and each requested set; returns the root.
engine::Entity place_wmo(engine::Commands& cmds, const std::shared_ptr<const SharedWmo>& built,
                         const std::vector<uint64_t>& doodad_sets);

// share_wmo and place_wmo of one record (no liquids).
engine::Entity build_wmo(engine::Commands& cmds, engine::render::Assets<engine::render::Mesh>& meshes,
                         engine::render::Assets<engine::render::Material>& materials,
                         const std::unordered_map<uint32_t, engine::render::Handle<engine::render::Image>>& images,
                         const std::shared_ptr<const LoadedWmo>& wmo, const std::vector<uint64_t>& doodad_sets);

// The surface of one group liquid, building space; none without a drawn tile. The vertex grid
// ends with the last tile row that has a flag.
std::optional<engine::render::Mesh> wmo_liquid_mesh(const quorvex_formats::wmo::WmoLiquid& liquid);

// The liquid surfaces of the groups whose LiquidType loaded, with their materials.
std::vector<SharedWmo::Surface> wmo_liquids(engine::render::Assets<engine::render::Mesh>& meshes,
                                            liquid::LiquidLooks& looks,
                                            engine::render::Assets<engine::render::Material>& materials,
                                            const loading::OpenedInstall& install, const LoadedWmo& wmo);

// --- systems ---

using FreshWmos = engine::Query<engine::Entity, const WmoRequest, engine::Without<WmoTask>, engine::Without<WmoSpawned>,
                                engine::Without<loading::ModelFailed>>;
using LoadingWmos = engine::Query<engine::Entity, const WmoRequest, engine::With<WmoTask>>;

// UPDATE: places a new request at once when its file is built and held, else starts (or joins)
// the file's load; builds each finished load once and places every request waiting for it
// (WmoSpawned), or marks them ModelFailed, never retried. Nothing happens without OpenedInstall.
void wmo_requests(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install, FreshWmos fresh,
                  LoadingWmos loading, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                  engine::ResMut<spawn::SharedModelAssets> shared, engine::ResMut<liquid::LiquidLooks> looks,
                  engine::ResMut<WmoCache> cache);

}  // namespace quorvex_render::wmo
