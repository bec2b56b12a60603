// What every spawn of one loaded model shares: the batch meshes and materials, the images of its
// textures, the bind matrices, the bounding box, the collision triangles and, for models whose
// bones never move, the baked pose. Images are shared further, across models, map objects and
// terrain tiles, by texture file and wrap flags.
//
//   auto image = quorvex_render::spawn::shared_texture(assets, images, texture);
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "quorvex_render/batching.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::spawn {

struct SharedBatch {
    engine::render::Handle<engine::render::Mesh> mesh;
    engine::render::Handle<engine::render::Material> material;
    std::size_t batch = 0;  // index in the skin's batch list
    std::shared_ptr<const batching::BatchArrays> arrays;  // set exactly when the model is baked
    uint16_t submesh_id = 0;
    bool skinned = false;       // the mesh carries bone indices and weights
    bool casts_shadow = true;  // blend mode 0 or 1, or no material entry
};

struct SharedModel {
    glm::vec3 center{0.0f};  // bounding box, engine axes
    glm::vec3 half_extents{0.0f};
    std::shared_ptr<const std::vector<glm::mat4>> bind;  // one per bone: translation by minus its pivot
    std::optional<collision::TriangleList> collision;
    std::vector<engine::render::Handle<engine::render::Image>> textures;  // empty handle: no image
    std::vector<SharedBatch> batches;  // the drawn batches, in skin order
    bool baked = false;
};

// The images key: a texture file and its two wrap flags.
struct TextureKey {
    uint32_t file_data_id = 0;
    uint8_t wrap_s = 0;
    uint8_t wrap_t = 0;
    friend auto operator<=>(const TextureKey&, const TextureKey&) = default;
};

struct SharedModelEntry {
    std::shared_ptr<const model::LoadedModel> model;  // keeps the key's address valid
    std::shared_ptr<const SharedModel> shared;
};

struct SharedModelAssets {
    std::unordered_map<const model::LoadedModel*, SharedModelEntry> models;
    std::map<TextureKey, engine::render::Handle<engine::render::Image>> images;
    // Models (by FileDataID) warned about once for emitters past the particle budgets.
    std::unordered_set<uint32_t> emitters_cut;
};

// The image of one decoded texture: a texture with FileDataID 0 always becomes a new image;
// any other is looked up by (FileDataID, wrap_s, wrap_t) and made and entered on a miss. A
// texture whose levels do not match its size and format is logged and gives an empty handle.
engine::render::Handle<engine::render::Image> shared_texture(SharedModelAssets& assets,
                                                             engine::render::Assets<engine::render::Image>& images,
                                                             const model::ModelTexture& texture);

// shared_texture of each entry; an absent texture gives an empty handle.
std::vector<engine::render::Handle<engine::render::Image>> model_textures(
    SharedModelAssets& assets, engine::render::Assets<engine::render::Image>& images,
    const std::vector<std::optional<model::ModelTexture>>& textures);

// A client position or direction (x, y, z) in engine axes: (-y, z, -x).
inline glm::vec3 engine_axes(const quorvex_formats::m2::Vec3& v) { return {-v[1], v[2], -v[0]}; }

// The model's SharedModel: the stored one, else built once from the model (its texture list is
// taken out) and stored. Every material binds `bones`, the bone-palette buffer.
std::shared_ptr<const SharedModel> shared_model(
    SharedModelAssets& assets, const std::shared_ptr<const model::LoadedModel>& model,
    engine::render::Assets<engine::render::Mesh>& meshes, engine::render::Assets<engine::render::Material>& materials,
    engine::render::Assets<engine::render::Image>& images,
    const engine::render::Handle<engine::render::StorageBuffer>& bones);

// The CPU arrays of the stored model's batch `batch`; none when the model is not stored, no
// drawn batch has that index or the batch is not baked.
std::shared_ptr<const batching::BatchArrays> shared_batch_handle(const SharedModelAssets& assets,
                                                                 const std::shared_ptr<const model::LoadedModel>& model,
                                                                 std::size_t batch);

// Whether the model is drawn in one fixed pose: not force-animated, no animated bone, no
// particle or ribbon emitter.
bool is_baked(const model::LoadedModel& model);

// The baked palette: per bone the posed model-space matrix times the translation by minus its
// pivot; a parent counts only when it comes earlier in the list. Pivots in engine axes.
std::vector<glm::mat4> baked_palette(const std::vector<quorvex_formats::m2::Bone>& bones,
                                     const std::vector<anim::BonePose>& poses);
// The model-space bone matrices of a pose, composed the same way (without camera-facing bones).
std::vector<glm::mat4> posed_bones(const std::vector<quorvex_formats::m2::Bone>& bones,
                                   const std::vector<anim::BonePose>& poses);
// The pose a baked model is drawn in: its stand sequence (else sequence 0) at time 0; none (every
// bone at rest) without sequences.
std::vector<anim::BonePose> baked_poses(const model::LoadedModel& model);

// The three triangle sets of a collision shape, engine axes; triangles with an index out of
// range and a trailing remainder of indices are left out.
std::vector<collision::CollisionTriangle> collision_triangles(const quorvex_formats::m2::M2& m2);
std::vector<collision::CollisionTriangle> skin_triangles(const model::LoadedModel& model);
std::vector<collision::CollisionTriangle> batch_triangles(const std::vector<SharedBatch>& batches);

}  // namespace quorvex_render::spawn
