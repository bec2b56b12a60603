// Loaded models made in memory for the shared-asset and spawn tests: a row of vertices, bones,
// one skin with submeshes and batches, and a merged sequence table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::test {

namespace m2 = quorvex_formats::m2;

// A track of one key at time 0 in the first sequence: the value at every time.
template <class T>
m2::Track<T> constant_track(T v) {
    m2::Track<T> t;
    t.keys.push_back({{0}, {v}});
    return t;
}

struct SubmeshSpec {
    uint16_t id = 0;
    uint32_t start = 0;
    uint32_t count = 0;
};

struct BatchSpec {
    uint16_t submesh = 0;
    uint16_t material = 0;
    uint16_t textures = 1;
    uint16_t texture_combo = 0;
    uint16_t color = 0xFFFF;
    uint16_t weight_combo = 0;
    uint16_t transform_combo = 0;
};

// Vertex i sits at client (i, 0, 0) with its full weight on bone 0.
inline model::LoadedModel memory_model(uint32_t vertices, uint32_t bones, std::vector<uint16_t> indices,
                                       std::vector<SubmeshSpec> submeshes, std::vector<BatchSpec> batches,
                                       uint32_t sequences = 1) {
    model::LoadedModel m;
    m.file_data_id = 77;
    for (uint32_t i = 0; i < vertices; ++i) {
        m2::Vertex v;
        v.position = {float(i), 0.0f, 0.0f};
        v.bone_weights = {255, 0, 0, 0};
        v.normal = {0.0f, 0.0f, 1.0f};
        m.m2.vertices.push_back(v);
        m.skin.vertex_lookup.push_back(static_cast<uint16_t>(i));
    }
    m.bones.resize(bones);
    m.skin.indices = std::move(indices);
    for (const auto& s : submeshes) {
        quorvex_formats::skin::Submesh out;
        out.id = s.id;
        out.index_start = s.start;
        out.index_count = s.count;
        m.skin.submeshes.push_back(out);
    }
    for (const auto& b : batches) {
        quorvex_formats::skin::Batch out;
        out.submesh_index = b.submesh;
        out.material_index = b.material;
        out.texture_count = b.textures;
        out.texture_combo_index = b.texture_combo;
        out.color_index = b.color;
        out.texture_weight_combo_index = b.weight_combo;
        out.texture_transform_combo_index = b.transform_combo;
        m.skin.batches.push_back(out);
    }
    m.m2.materials = {{0, 0}};
    model::SequenceSource source;
    for (uint32_t s = 0; s < sequences; ++s) {
        m2::Sequence q;
        q.duration = 1000;
        source.sequences.push_back(q);
    }
    m.sequence_sources.push_back(std::move(source));
    m.sequences = model::merge_sequences(m.sequence_sources);
    return m;
}

// Bone 0's translation moves between two keys.
inline void animate_bone(model::LoadedModel& m, std::size_t bone = 0) {
    m.bones.at(bone).translation.keys = {{{0, 100}, {{0, 0, 0}, {0, 0, 1}}}};
}

// One stand sequence (animation 0) of `duration` ms as the whole sequence table.
inline void stand_only(model::LoadedModel& m, uint32_t duration = 1000) {
    model::SequenceSource own;
    quorvex_formats::m2::Sequence stand;
    stand.duration = duration;
    own.sequences = {stand};
    m.sequence_sources = {own};
    m.sequences = {{0, 0}};
}

inline std::shared_ptr<const model::LoadedModel> share(model::LoadedModel m) {
    return std::make_shared<const model::LoadedModel>(std::move(m));
}

}  // namespace quorvex_render::test
