// The loaded model: a parsed M2 with its chosen skin, skeleton, animation sources, material
// tracks, emitters, attachment points and decoded textures, shared read-only between spawns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"
#include "quorvex_formats/skin.hpp"

namespace quorvex_render::model {

// One decoded texture. Mip i measures max(1, width >> i) by max(1, height >> i) pixels.
struct ModelTexture {
    std::vector<std::vector<uint8_t>> mips;  // largest first; RGBA8, or DXT blocks for format 1..3
    uint32_t file_data_id = 0;               // 0 for a texture made in memory
    uint32_t width = 0;
    uint32_t height = 0;
    bool wrap_s = false;
    bool wrap_t = false;
    uint8_t format = 0;  // 0 RGBA8, 1 DXT1, 2 DXT3, 3 DXT5
};

// The decoded textures of a shared model behind a lock, so that the first spawn can take them
// out of the otherwise read-only record.
class LockedTextures {
public:
    using List = std::vector<std::optional<ModelTexture>>;
    LockedTextures() = default;
    explicit LockedTextures(List list) : list_(std::move(list)) {}
    LockedTextures(LockedTextures&& other) noexcept : list_(other.take()) {}
    LockedTextures& operator=(LockedTextures&& other) noexcept {
        List moved = other.take();
        std::lock_guard lock(lock_);
        list_ = std::move(moved);
        return *this;
    }
    // The list; empty for every later call.
    List take() const {
        std::lock_guard lock(lock_);
        return std::exchange(list_, {});
    }
    std::size_t size() const {
        std::lock_guard lock(lock_);
        return list_.size();
    }

private:
    mutable std::mutex lock_;
    mutable List list_;
};

// The options every M2 load takes.
struct ModelOptions {
    std::optional<std::vector<std::pair<uint8_t, uint8_t>>> creature_geosets;     // (geoset index, value)
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> character_geosets;  // (group, value)
    std::optional<std::vector<uint16_t>> only_submeshes;
    std::array<std::optional<uint32_t>, 3> skin_textures{};  // texture types 11, 12, 13
    std::optional<uint32_t> item_texture;                    // texture type 2
    std::map<uint32_t, std::shared_ptr<const ModelTexture>> prepared_textures;  // by texture type
    std::size_t skin_index = 0;
    bool force_animated = false;
    bool solid = false;

    friend bool operator==(const ModelOptions&, const ModelOptions&) = default;
};

// One animation source: the model itself or a skeleton of its chain.
struct SequenceSource {
    std::vector<quorvex_formats::m2::Sequence> sequences;
    std::vector<uint32_t> global_loops;
    // The source's own bones; empty when its sequences animate the model's bones.
    std::vector<quorvex_formats::m2::Bone> bones;
};

// A piece attached to an item's own model: attachment point, M2 FileDataID, uniform scale.
struct ItemPiece {
    uint32_t point = 0;
    uint32_t file_data_id = 0;
    float scale = 1.0f;
};

// An item model to attach to the loaded model.
struct AttachedItem {
    uint32_t model = 0;                  // the item's M2 FileDataID
    std::optional<uint32_t> texture;     // its object-skin texture
    uint32_t point = 0;                  // attachment point id on the model
    std::optional<uint32_t> sheath_point;
    std::vector<ItemPiece> pieces;
};

// Index of a merged sequence: (source index, sequence index inside that source).
struct SequenceRef {
    std::size_t source = 0;
    std::size_t index = 0;
    friend bool operator==(const SequenceRef&, const SequenceRef&) = default;
};

// A number no other model of this run has; a model keeps it when moved.
uint64_t next_model_serial();

struct LoadedModel {
    uint64_t serial = next_model_serial();  // stable identity, unlike the record's address
    uint32_t file_data_id = 0;
    std::optional<std::string> name;  // the listfile path, when known
    quorvex_formats::m2::M2 m2;
    quorvex_formats::skin::Skin skin;
    std::vector<quorvex_formats::m2::Bone> bones;
    std::vector<SequenceSource> sequence_sources;  // never empty once loaded
    std::vector<SequenceRef> sequences;            // the merged sequence table
    quorvex_formats::m2::ColorTracks color_tracks;
    std::vector<quorvex_formats::m2::Attachment> attachments;
    std::vector<quorvex_formats::particles::Emitter> particle_emitters;
    std::vector<quorvex_formats::ribbons::Ribbon> ribbon_emitters;
    // One entry per M2 texture; the first spawn takes the list out.
    LockedTextures textures;
    std::vector<bool> texture_missing;
    std::optional<std::vector<std::pair<uint8_t, uint8_t>>> creature_geosets;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> character_geosets;
    std::optional<std::vector<uint16_t>> only_submeshes;
    bool force_animated = false;
    bool solid = false;
    std::optional<uint32_t> creature_display;
    float scale = 1.0f;
    std::vector<std::shared_ptr<const LoadedModel>> sub_models;
    std::vector<AttachedItem> attached_items;

    // The sequence record the merged entry names, or null when either index is out of range.
    const quorvex_formats::m2::Sequence* sequence_record(std::size_t sequence) const {
        if (sequence >= sequences.size()) return nullptr;
        auto [s, i] = sequences[sequence];
        if (s >= sequence_sources.size() || i >= sequence_sources[s].sequences.size()) return nullptr;
        return &sequence_sources[s].sequences[i];
    }
};

// The merged sequence table: every sequence of source 0, then the sequences of later sources
// whose (animation id, variation) no sequence taken so far has.
std::vector<SequenceRef> merge_sequences(const std::vector<SequenceSource>& sources);

}  // namespace quorvex_render::model
