// M2 models: the container and header arrays, animation tracks and .anim data, bones, colours,
// texture weights and transforms, and skeleton (.skel) files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::m2 {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>;  // x, y, z, w

inline constexpr uint32_t MIN_VERSION = 264;
inline constexpr uint32_t MAX_VERSION = 274;
inline constexpr uint32_t SEQUENCE_IN_MODEL = 0x20;
inline constexpr uint32_t SEQUENCE_ALIAS = 0x40;

struct AnimFileId {
    uint32_t file_data_id = 0;
    uint16_t animation_id = 0;
    uint16_t sub_animation_id = 0;
    bool operator==(const AnimFileId&) const = default;
};

struct ExtendedParticle {
    float first = 1;
    float second = 1;
    bool operator==(const ExtendedParticle&) const = default;
};

struct Sequence {
    uint16_t animation_id = 0;
    uint16_t sub_animation_id = 0;
    uint32_t duration = 0;  // milliseconds
    float movement_speed = 0;
    uint32_t flags = 0;
    uint16_t frequency = 0;
    uint32_t minimum_replay = 0;
    uint32_t maximum_replay = 0;
    uint16_t blend_time_in = 0;
    uint16_t blend_time_out = 0;
    Vec3 bounds_min{}, bounds_max{};
    float bounding_radius = 0;
    int16_t next_variation = -1;
    uint16_t alias_target = 0;
};

struct Vertex {
    Vec3 position{};
    std::array<uint8_t, 4> bone_weights{};
    std::array<uint8_t, 4> bone_indices{};
    Vec3 normal{};
    Vec2 uv_0{}, uv_1{};
};

struct Texture {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t file_data_id = 0;  // from TXID, 0 when absent
};

struct Material {
    uint16_t flags = 0;
    uint16_t blend_mode = 0;
};

struct Attachment {
    uint32_t id = 0;
    uint16_t bone = 0;
    Vec3 position{};
};

struct M2 {
    std::string name;
    std::vector<uint32_t> global_loops;
    std::vector<Sequence> sequences;
    std::vector<uint16_t> sequence_lookup;
    std::vector<Vertex> vertices;
    std::vector<Texture> textures;
    std::vector<Material> materials;
    std::vector<uint16_t> texture_lookup;
    std::vector<uint16_t> transparency_lookup;
    std::vector<uint16_t> texture_transform_lookup;
    std::vector<Attachment> attachments;
    std::vector<uint16_t> collision_indices;
    std::vector<Vec3> collision_positions;
    std::vector<uint32_t> skin_file_ids;
    std::vector<AnimFileId> anim_file_ids;
    std::vector<uint32_t> bone_file_ids;
    std::vector<ExtendedParticle> extended_particles;
    std::vector<uint32_t> gpid;
    std::vector<uint32_t> rpid;
    std::vector<uint8_t> md20;  // owned copy of the MD20 data
    bool has_skeleton = false;
    uint32_t skeleton_file_id = 0;
    uint32_t version = 0;
    uint32_t global_flags = 0;
    uint32_t skin_profile_count = 0;
    Vec3 bounds_min{}, bounds_max{};
    float bounding_radius = 0;

    static Result<M2> parse(std::span<const uint8_t> bytes);
};

// A checked header array: count records of element_size bytes at offset in data.
struct ArrayChunks {
    std::span<const uint8_t> data;
    size_t offset = 0;
    size_t element_size = 0;
    size_t count = 0;

    std::span<const uint8_t> at(size_t i) const { return data.subspan(offset + i * element_size, element_size); }
    size_t offset_of(size_t i) const { return offset + i * element_size; }
};

// The (count, offset) pair at header_offset of data as records of element_size bytes, or
// Truncated ("M2", part) when the pair or the records lie outside the data.
Result<ArrayChunks> array_chunks(std::span<const uint8_t> data, size_t header_offset, size_t element_size,
                                 std::string_view part);

// --- animation tracks ---

// The payload of one .anim file, shared by every sequence that names the file.
using AnimBytes = std::shared_ptr<const std::vector<uint8_t>>;
// Per sequence index, the payload its keys come from; empty where it has none.
using AnimData = std::vector<AnimBytes>;

// The key bytes the decodes of one source may read per byte of the source (its model bytes and
// each distinct animation payload once, however many sequences share it): summed over every
// track, sequence, life curve and list read through a (count, offset) pair. Reading each key once
// is the honest cost, so only a file whose records point many times at one run of keys goes past
// it; such a decode is refused as Invalid.
inline constexpr uint64_t KEY_BYTES_PER_BYTE = 4;

struct TrackSource {
    std::span<const uint8_t> model;        // MD20 data or a skeleton's SKB1 payload
    std::span<const Sequence> sequences;
    std::span<const AnimBytes> animation;  // per sequence index
    std::string_view source_name = "M2";   // "M2" or "skel"; must be static text
    size_t global_loop_count = 0;

    // KEY_BYTES_PER_BYTE times the model bytes and the distinct animation payloads.
    uint64_t key_budget() const;
    // Charges `bytes` read into the decoded keys against the budget; false past it. Every decode
    // given this source shares the one budget.
    bool spend(uint64_t bytes) const;
    // The refusal of what went past the budget: Invalid, "<what> past N bytes, the budget of its source".
    Error over_budget(std::string_view what) const;
    mutable uint64_t spent = 0;
    mutable std::optional<uint64_t> budget{};  // key_budget(), worked out at the first charge
};

template <class T>
struct SequenceKeys {
    std::vector<uint32_t> timestamps;  // milliseconds
    std::vector<T> values;
};

template <class T>
struct Track {
    std::vector<SequenceKeys<T>> keys;  // index = sequence index
    bool has_global_sequence = false;
    uint16_t global_sequence = 0;
    uint16_t interpolation = 0;
};

// Stored value kinds of tracks: size of one stored value and its converted type.
namespace value {
struct Vec3 { using Out = m2::Vec3; static constexpr size_t SIZE = 12; };
struct Quat { using Out = m2::Quat; static constexpr size_t SIZE = 16; };
struct CompressedQuat { using Out = m2::Quat; static constexpr size_t SIZE = 8; };
struct F32 { using Out = float; static constexpr size_t SIZE = 4; };
struct Fixed16 { using Out = float; static constexpr size_t SIZE = 2; };
struct U8 { using Out = uint8_t; static constexpr size_t SIZE = 1; };
struct U16 { using Out = uint16_t; static constexpr size_t SIZE = 2; };
}  // namespace value

// Reads the 20-byte track record at track_offset of the source's model bytes.
template <class V>
Result<Track<typename V::Out>> read_track(const TrackSource& source, size_t track_offset);

extern template Result<Track<Vec3>> read_track<value::Vec3>(const TrackSource&, size_t);
extern template Result<Track<Quat>> read_track<value::Quat>(const TrackSource&, size_t);
extern template Result<Track<Quat>> read_track<value::CompressedQuat>(const TrackSource&, size_t);
extern template Result<Track<float>> read_track<value::F32>(const TrackSource&, size_t);
extern template Result<Track<float>> read_track<value::Fixed16>(const TrackSource&, size_t);
extern template Result<Track<uint8_t>> read_track<value::U8>(const TrackSource&, size_t);
extern template Result<Track<uint16_t>> read_track<value::U16>(const TrackSource&, size_t);

// The quaternion divided by its length; identity for a zero or NaN length.
Quat normalise(Quat q);

// Animation data of a model's .anim file (AFM2 payload, or the whole file of an older .anim).
std::vector<uint8_t> anim_data(std::span<const uint8_t> file);
// Animation data of a skeleton's .anim file (AFSB payload, else AFM2, else the whole file).
std::vector<uint8_t> skeleton_anim_data(std::span<const uint8_t> file);

// --- bones, colours, texture weights and transforms ---

struct Bone {
    Track<Vec3> translation;
    Track<Quat> rotation;
    Track<Vec3> scale;
    Vec3 pivot{};
    int32_t key_bone_id = -1;
    uint32_t flags = 0;
    uint32_t unknown = 0;  // the u32 at record offset 12, kept as stored
    int16_t parent = -1;
    uint16_t submesh_id = 0;
};

struct Color {
    Track<Vec3> color;
    Track<float> alpha;
};

struct TextureTransform {
    Track<Vec3> translation;
    Track<Quat> rotation;
    Track<Vec3> scaling;
};

struct ColorTracks {
    std::vector<Color> colors;
    std::vector<Track<float>> texture_weights;
    std::vector<TextureTransform> texture_transforms;
};

// The track source of a parsed model: its MD20 data, sequences and global loops.
TrackSource model_source(const M2& model, const AnimData& animation);

Result<std::vector<Bone>> parse_bones(const M2& model, const AnimData& animation);
Result<ColorTracks> parse_color_tracks(const M2& model, const AnimData& animation);
// Bones from 88-byte records lying inside the source's model bytes.
Result<std::vector<Bone>> collect_bones(const ArrayChunks& records, const TrackSource& source);

// --- skeleton files ---

struct Skeleton {
    std::vector<Sequence> sequences;
    std::vector<uint16_t> sequence_lookup;
    std::vector<uint32_t> global_loops;
    std::vector<AnimFileId> anim_file_ids;
    std::vector<uint32_t> bone_file_ids;
    std::vector<Attachment> attachments;
    std::optional<std::vector<uint8_t>> bone_bytes;  // the SKB1 payload
    bool has_parent = false;
    uint32_t parent_file_id = 0;

    static Result<Skeleton> parse(std::span<const uint8_t> bytes);
};

}  // namespace quorvex_formats::m2
