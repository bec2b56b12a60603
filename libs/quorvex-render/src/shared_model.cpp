/*
 * Builds the meshes, materials, textures, collision and bounds that the instances of one loaded
 * model share, and caches them by the model's address. A model with nothing to animate is baked:
 * its vertices are posed once on the CPU and stored as plain arrays. Other models keep their
 * vertices unposed and carry bone indices and weights for skinning. Textures have their own cache,
 * so different models can share an image. Collision for solid models is taken from the drawn
 * geometry, so it is built after the batches.
 */
#include "quorvex_render/spawn/shared_model.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "log.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/model/textures.hpp"
#include "quorvex_render/see_through.hpp"
#include "quorvex_render/spawn/batch_material.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/spawn/skin_mesh.hpp"

namespace quorvex_render::spawn {

namespace {

using engine::render::Handle;
using engine::render::Image;
namespace m2 = quorvex_formats::m2;

// A texture that can't be turned into an image is logged and gives an empty handle, so one bad
// texture does not stop the model from being built.
Handle<Image> new_image(engine::render::Assets<Image>& images, const model::ModelTexture& texture) {
    auto image = model::texture_image(texture);
    if (!image) {
        detail::logger("quorvex_render::spawn")
            ->warn("texture FileDataID {}: {}; left out", texture.file_data_id, image.error());
        return {};
    }
    return images.add(std::move(*image));
}

// Poses the vertices in place by blending four bone matrices per vertex. The palette must already
// include the shift to each bone's pivot, as baked_palette produces it.
void bake(BatchVertices& v, const std::vector<glm::mat4>& palette) {
    for (std::size_t i = 0; i < v.arrays.positions.size(); ++i) {
        glm::mat4 b(0.0f);
        for (int c = 0; c < 4; ++c) {
            const uint16_t bone = v.bones[i][c];
            // A bone index past the palette counts as identity, so that share of the weight leaves
            // the vertex where it was.
            b += v.weights[i][c] * (bone < palette.size() ? palette[bone] : glm::mat4(1.0f));
        }
        v.arrays.positions[i] = glm::vec3(b * glm::vec4(v.arrays.positions[i], 1.0f));
        // Blended or scaled matrices change a normal's length, so it is normalised again.
        v.arrays.normals[i] = normalised_or_zero(glm::mat3(b) * v.arrays.normals[i]);
    }
}

// Positions stay unposed here; the bone and weight attributes carry what is needed to pose them
// later.
engine::render::Mesh skinned_mesh(BatchVertices v) {
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(v.arrays.positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(v.arrays.normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(v.arrays.uv0));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_1, std::span<const glm::vec2>(v.arrays.uv1));
    mesh.insert_attribute(material::ATTRIBUTE_M2_BONES, std::span<const glm::u16vec4>(v.bones));
    mesh.insert_attribute(material::ATTRIBUTE_M2_WEIGHTS, std::span<const glm::vec4>(v.weights));
    mesh.set_indices(std::move(v.arrays.indices));
    return mesh;
}

// Triangles over a position list, three indices at a time, each corner through `corner`.
template <class Corner>
std::vector<collision::CollisionTriangle> triangles(std::size_t index_count, Corner&& corner) {
    std::vector<collision::CollisionTriangle> out;
    // A trailing partial triangle is ignored: 7 indices give two triangles. A triangle with one
    // unresolved corner is dropped whole, so bad indices never reach the result.
    for (std::size_t i = 0; i + 3 <= index_count; i += 3) {
        auto a = corner(i), b = corner(i + 1), c = corner(i + 2);
        if (a && b && c) out.push_back({*a, *b, *c});
    }
    return out;
}

// Starts inverted, so the first point sets both corners. A box that received no point still has
// min above max, which shared_model checks before using it.
struct Box {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};
    void add(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

}  // namespace

Handle<Image> shared_texture(SharedModelAssets& assets, engine::render::Assets<Image>& images,
                             const model::ModelTexture& texture) {
    // Id 0 does not identify a texture, so such images are never cached; sharing them could hand
    // one model another model's picture.
    if (texture.file_data_id == 0) return new_image(images, texture);
    // The wrap modes are part of the key, so the same texture with different wrapping becomes a
    // separate image.
    const TextureKey key{texture.file_data_id, static_cast<uint8_t>(texture.wrap_s),
                         static_cast<uint8_t>(texture.wrap_t)};
    if (auto found = assets.images.find(key); found != assets.images.end()) return found->second;
    Handle<Image> handle = new_image(images, texture);
    // Failures are not cached, so a later request tries again and logs again.
    if (handle) assets.images.emplace(key, handle);
    return handle;
}

std::vector<Handle<Image>> model_textures(SharedModelAssets& assets, engine::render::Assets<Image>& images,
                                          const std::vector<std::optional<model::ModelTexture>>& textures) {
    std::vector<Handle<Image>> out;
    out.reserve(textures.size());
    // Absent textures still take a place as empty handles, so positions in the result match those
    // in the model's texture list.
    for (const auto& texture : textures) out.push_back(texture ? shared_texture(assets, images, *texture) : Handle<Image>{});
    return out;
}

// Baking fixes the vertices for good, so anything that may move or emit rules it out: forced
// animation, animated bones, or particle and ribbon emitters.
bool is_baked(const model::LoadedModel& model) {
    return !model.force_animated && !model::has_animated_bones(model) && model.particle_emitters.empty() &&
           model.ribbon_emitters.empty();
}

// Builds each bone's model-space matrix in one forward pass. That works only because a parent is
// accepted just when its index is lower and its matrix is therefore finished; otherwise the bone
// is treated as a root. Bones without a pose take the default one.
std::vector<glm::mat4> posed_bones(const std::vector<m2::Bone>& bones, const std::vector<anim::BonePose>& poses) {
    std::vector<glm::mat4> world(bones.size(), glm::mat4(1.0f));
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const anim::BonePose pose = i < poses.size() ? poses[i] : anim::BonePose{};
        const int p = bones[i].parent;
        const bool valid = p >= 0 && static_cast<std::size_t>(p) < i;
        const glm::vec3 parent_pivot = valid ? engine_axes(bones[static_cast<std::size_t>(p)].pivot) : glm::vec3(0.0f);
        const glm::mat4 local =
            anim::bone_local(pose.translation, pose.rotation, pose.scale, engine_axes(bones[i].pivot), parent_pivot);
        world[i] = valid ? world[static_cast<std::size_t>(p)] * local : local;
    }
    return world;
}

std::vector<glm::mat4> baked_palette(const std::vector<m2::Bone>& bones, const std::vector<anim::BonePose>& poses) {
    std::vector<glm::mat4> palette = posed_bones(bones, poses);
    // Vertices are stored in model space, so each is first moved relative to the bone's pivot and
    // then transformed by the posed bone.
    for (std::size_t i = 0; i < bones.size(); ++i) palette[i] = palette[i] * glm::translate(glm::mat4(1.0f), -engine_axes(bones[i].pivot));
    return palette;
}

std::vector<anim::BonePose> baked_poses(const model::LoadedModel& model) {
    if (model.sequences.empty()) return {};
    // Samples the start of the sequence found for id 0, or of the first sequence if there is none.
    // Without sequences the empty result makes posed_bones use default poses.
    return model::sample_track(model, model::find_sequence(model, 0).value_or(0), 0.0f, 0.0f);
}

std::vector<collision::CollisionTriangle> collision_triangles(const m2::M2& m2) {
    const auto& idx = m2.collision_indices;
    return triangles(idx.size(), [&](std::size_t i) -> std::optional<glm::vec3> {
        if (idx[i] >= m2.collision_positions.size()) return std::nullopt;
        return engine_axes(m2.collision_positions[idx[i]]);
    });
}

// Resolves each corner through two tables: the skin index selects a lookup entry, which selects
// the model vertex. Either one out of range drops the triangle. Positions are the unposed ones.
std::vector<collision::CollisionTriangle> skin_triangles(const model::LoadedModel& model) {
    const auto& skin = model.skin;
    return triangles(skin.indices.size(), [&](std::size_t i) -> std::optional<glm::vec3> {
        const uint16_t s = skin.indices[i];
        if (s >= skin.vertex_lookup.size()) return std::nullopt;
        const uint16_t v = skin.vertex_lookup[s];
        if (v >= model.m2.vertices.size()) return std::nullopt;
        return engine_axes(model.m2.vertices[v].position);
    });
}

std::vector<collision::CollisionTriangle> batch_triangles(const std::vector<SharedBatch>& batches) {
    std::vector<collision::CollisionTriangle> out;
    for (const auto& batch : batches) {
        // Only baked batches keep their arrays; skinned ones contribute nothing here.
        if (!batch.arrays) continue;
        const auto& a = *batch.arrays;
        auto more = triangles(a.indices.size(), [&](std::size_t i) -> std::optional<glm::vec3> {
            if (a.indices[i] >= a.positions.size()) return std::nullopt;
            return a.positions[a.indices[i]];
        });
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::shared_ptr<const SharedModel> shared_model(SharedModelAssets& assets,
                                                const std::shared_ptr<const model::LoadedModel>& model_ptr,
                                                engine::render::Assets<engine::render::Mesh>& meshes,
                                                engine::render::Assets<engine::render::Material>& materials,
                                                engine::render::Assets<Image>& images,
                                                const Handle<engine::render::StorageBuffer>& bones) {
    // The key is the pointer, not the model's content, so the same model loaded twice is built
    // twice. The pointer must not be null, since a miss dereferences it.
    if (auto found = assets.models.find(model_ptr.get()); found != assets.models.end()) return found->second.shared;
    const model::LoadedModel& model = *model_ptr;
    auto shared = std::make_shared<SharedModel>();
    shared->textures = model_textures(assets, images, model.textures.take());

    shared->baked = is_baked(model);
    std::vector<glm::mat4> palette;
    // The palette has to exist before the batch loop, which bakes every batch with it.
    if (shared->baked) palette = baked_palette(model.bones, baked_poses(model));

    SkinGeometry geometry = skin_geometry(model);
    if (geometry.dropped > 0)
        detail::logger("quorvex_render::spawn")
            ->warn("{}: {} batches past {} indices ({} times its skin's) or {} batches between them, not drawn",
                   model.name.value_or(fmt::format("model {}", model.file_data_id)), geometry.dropped, geometry.budget,
                   SKIN_LAYERS, MAX_DRAWN_BATCHES);
    for (DrawnBatch& drawn : geometry.batches) {
        const std::size_t i = drawn.batch;
        const auto& batch = model.skin.batches[i];
        BatchVertices& vertices = drawn.vertices;
        SharedBatch out;
        // This is the index in the model's skin, not the position in the shared list. The two
        // differ once a batch has been left out, so shared_batch_handle searches by this value.
        out.batch = i;
        out.submesh_id = drawn.submesh_id;
        if (shared->baked) {
            bake(vertices, palette);
            // The arrays are kept beside the mesh, because batch_triangles and shared_batch_handle
            // read them afterwards.
            auto arrays = std::make_shared<const batching::BatchArrays>(std::move(vertices.arrays));
            out.mesh = meshes.add(batching::mesh_arrays(*arrays));
            out.arrays = std::move(arrays);
        } else {
            out.mesh = meshes.add(skinned_mesh(std::move(vertices)));
            out.skinned = true;
        }
        // A material index out of range counts as blend mode 0, so such a batch casts a shadow.
        const uint16_t blend_mode =
            batch.material_index < model.m2.materials.size() ? model.m2.materials[batch.material_index].blend_mode : 0;
        out.casts_shadow = blend_mode <= 1;
        // The see-through buffer is read at this moment, so it must be published before the first
        // model is built; the cached material keeps the handle it was given.
        out.material = materials.add(batch_material(model, i, shared->textures, batch_tracks(model, i), bones,
                                                    see_through::see_buffer()));
        shared->batches.push_back(std::move(out));
    }

    // A solid model collides with its drawn shape even if it has collision geometry of its own.
    // Baked models use the posed triangles, so collision matches what is seen. A model with
    // neither source leaves collision unset.
    if (model.solid) {
        shared->collision = std::make_shared<const std::vector<collision::CollisionTriangle>>(
            shared->baked ? batch_triangles(shared->batches) : skin_triangles(model));
    } else if (!model.m2.collision_indices.empty()) {
        shared->collision =
            std::make_shared<const std::vector<collision::CollisionTriangle>>(collision_triangles(model.m2));
    }

    auto bind = std::make_shared<std::vector<glm::mat4>>();
    bind->reserve(model.bones.size());
    // These are the same pivot shifts that baked_palette applies, one per bone in bone order.
    for (const auto& bone : model.bones) bind->push_back(glm::translate(glm::mat4(1.0f), -engine_axes(bone.pivot)));
    shared->bind = std::move(bind);

    Box box;
    for (const auto& v : model.m2.vertices) box.add(engine_axes(v.position));
    for (std::size_t s = 0; s < model.sequences.size(); ++s) {
        const m2::Sequence* record = model.sequence_record(s);
        if (!record) continue;
        const glm::vec3 a = engine_axes(record->bounds_min), b = engine_axes(record->bounds_max);
        // Changing axes can flip a sign and swap which corner is smaller, so the corners are
        // sorted again before they are added.
        box.add(glm::min(a, b));
        box.add(glm::max(a, b));
    }
    // Fails when there were no vertices and no sequence records, and the center and extents then
    // keep their defaults instead of infinities.
    if (box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) {
        shared->center = (box.min + box.max) * 0.5f;
        shared->half_extents = (box.max - box.min) * 0.5f;
    }

    std::shared_ptr<const SharedModel> stored = std::move(shared);
    assets.models.insert_or_assign(model_ptr.get(), SharedModelEntry{model_ptr, stored});
    return stored;
}

// Returns null if the model has not been built, if the batch was left out, or if it is skinned and
// so has no arrays.
std::shared_ptr<const batching::BatchArrays> shared_batch_handle(const SharedModelAssets& assets,
                                                                 const std::shared_ptr<const model::LoadedModel>& model,
                                                                 std::size_t batch) {
    auto found = assets.models.find(model.get());
    if (found == assets.models.end()) return nullptr;
    for (const auto& b : found->second.shared->batches)
        if (b.batch == batch) return b.arrays;
    return nullptr;
}

}  // namespace quorvex_render::spawn
