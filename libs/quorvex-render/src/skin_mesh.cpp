// The geometry of a model's drawn batches: selection, vertices and the budget of the skin.
#include "quorvex_render/spawn/skin_mesh.hpp"

#include <algorithm>
#include <unordered_map>

#include "quorvex_data/geosets.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::spawn {

namespace {

namespace m2 = quorvex_formats::m2;

// Whether the batch survives the selection tests, and its submesh id.
struct Selection {
    bool drawn = false;
    uint16_t submesh_id = 0;
};

// Runs the tests from texture to index range and returns the default, undrawn Selection at the
// first that fails.
Selection select_batch(const model::LoadedModel& model, const quorvex_formats::skin::Batch& batch) {
    const auto& lookup = model.m2.texture_lookup;
    // A combo index past the lookup becomes 65535, which counts as missing only if texture_missing
    // is that long and marks it.
    const std::size_t first = batch.texture_combo_index < lookup.size() ? lookup[batch.texture_combo_index] : 65535;
    if (first < model.texture_missing.size() && model.texture_missing[first]) return {};
    const auto& submeshes = model.skin.submeshes;
    const bool exists = batch.submesh_index < submeshes.size();
    const uint16_t g = exists ? submeshes[batch.submesh_index].id : 0;
    // Id 1203 is group 12, value 3, and is drawn only if the entry with index 11 chose 3. A group
    // without an entry shows value 1, and ids below 100 skip this test.
    if (model.creature_geosets && g >= 100) {
        const uint32_t group = g / 100;
        const uint32_t value = g % 100;
        bool drawn = value == 1;
        for (const auto& [index, chosen] : *model.creature_geosets) {
            if (uint32_t{index} + 1 == group) {
                drawn = chosen == value;
                break;
            }
        }
        if (!drawn) return {};
    }
    if (model.character_geosets && !quorvex_data::geoset_visible(*model.character_geosets, g)) return {};
    if (model.only_submeshes) {
        bool listed = false;
        for (uint16_t id : *model.only_submeshes) listed = listed || id == g;
        if (!listed) return {};
    }
    if (!exists) return {};
    const auto& submesh = submeshes[batch.submesh_index];
    // The sum is taken in 64 bits so that it cannot wrap. batch_vertices relies on this check when
    // it reads the indices unchecked.
    if (uint64_t{submesh.index_start} + submesh.index_count > model.skin.indices.size()) return {};
    return {true, g};
}

std::optional<BatchVertices> batch_vertices(const model::LoadedModel& model, const quorvex_formats::skin::Submesh& submesh) {
    const std::size_t bone_count = model.bones.size();
    BatchVertices out;
    // Maps skin vertices to new numbers in order of first use, so indices 7, 9, 7 become 0, 1, 0
    // and just two vertices are stored.
    std::unordered_map<uint16_t, uint32_t> local;
    for (uint32_t k = 0; k < submesh.index_count; ++k) {
        const uint16_t skin_vertex = model.skin.indices[submesh.index_start + k];
        auto [it, fresh] = local.try_emplace(skin_vertex, static_cast<uint32_t>(local.size()));
        out.arrays.indices.push_back(it->second);
        if (!fresh) continue;
        // One bad reference gives up the whole batch, since its indices would otherwise point at a
        // vertex that was not stored.
        if (skin_vertex >= model.skin.vertex_lookup.size()) return std::nullopt;
        const uint16_t vertex = model.skin.vertex_lookup[skin_vertex];
        if (vertex >= model.m2.vertices.size()) return std::nullopt;
        const m2::Vertex& v = model.m2.vertices[vertex];
        out.arrays.positions.push_back(engine_axes(v.position));
        out.arrays.normals.push_back(normalised_or_zero(engine_axes(v.normal)));
        out.arrays.uv0.emplace_back(v.uv_0[0], v.uv_0[1]);
        out.arrays.uv1.emplace_back(v.uv_1[0], v.uv_1[1]);
        float total = 0.0f;
        for (uint8_t w : v.bone_weights) total += float(w);
        // Without weights or bones the vertex hangs fully on bone 0.
        glm::vec4 weights(1.0f, 0.0f, 0.0f, 0.0f);
        glm::u16vec4 bones(0);
        if (total != 0.0f && bone_count > 0) {
            for (int c = 0; c < 4; ++c) {
                if (v.bone_weights[c] == 0) {
                    weights[c] = 0.0f;
                    continue;
                }
                // Dividing by the sum makes the weights add up to 1: 128, 64, 64, 0 become 0.5,
                // 0.25, 0.25, 0.
                weights[c] = float(v.bone_weights[c]) / std::max(total, 1.0f);
                // Indices past the skeleton are clamped to its last bone.
                bones[c] = static_cast<uint16_t>(std::min<std::size_t>(v.bone_indices[c], bone_count - 1));
            }
        }
        out.bones.push_back(bones);
        out.weights.push_back(weights);
    }
    return out;
}

}  // namespace

uint64_t drawn_index_budget(const quorvex_formats::skin::Skin& skin) {
    return std::max<uint64_t>(SKIN_LAYERS * skin.indices.size(), MIN_DRAWN_INDICES);
}

SkinGeometry skin_geometry(const model::LoadedModel& model) {
    SkinGeometry out;
    out.budget = drawn_index_budget(model.skin);
    if (model.bones.empty()) return out;
    uint64_t left = out.budget;
    for (std::size_t i = 0; i < model.skin.batches.size(); ++i) {
        const auto& batch = model.skin.batches[i];
        const Selection selection = select_batch(model, batch);
        if (!selection.drawn) continue;
        const auto& submesh = model.skin.submeshes[batch.submesh_index];
        // Counted before the build, so that the batches past the budget cost nothing.
        if (submesh.index_count > left || out.batches.size() >= MAX_DRAWN_BATCHES) {
            // The loop goes on after a batch too large for the remaining budget, because a later,
            // smaller one may still fit.
            ++out.dropped;
            continue;
        }
        // The indices are charged even if the build below fails, so such a batch still uses up
        // budget.
        left -= submesh.index_count;
        auto vertices = batch_vertices(model, submesh);
        if (!vertices || vertices->arrays.indices.empty()) continue;
        out.batches.push_back({i, selection.submesh_id, std::move(*vertices)});
    }
    return out;
}

}  // namespace quorvex_render::spawn
