// Writers of M2 model fixtures.
//
//   support::models::Md20 m;                       // header slots of a version 272 model
//   auto track = m.track({.sequences = {{{0, 100}, support::models::vec3s({{0,0,0},{1,1,1}})}}});
//   auto bone = support::models::bone_record(-1, 0, -1, track, m.track({}), m.track({}), {0, 0, 0});
//   m.array(44, 1, m.add(bone));                   // bones
//   std::vector<uint8_t> file = support::models::md21(m.take(), {{"SFID", ...}});
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.hpp"

namespace support::models {

// The keys of one sequence: timestamps and encoded values (count of stored elements).
struct Keys {
    std::vector<uint32_t> timestamps;
    std::pair<std::vector<uint8_t>, uint32_t> values;  // bytes, element count
    bool in_anim = false;  // runs stored in the sequence's .anim buffer instead of the model
};

struct TrackSpec {
    uint16_t interpolation = 0;
    uint16_t global_sequence = 0xFFFF;
    std::vector<Keys> sequences;
};

// Encoded value runs.
std::pair<std::vector<uint8_t>, uint32_t> vec3s(std::initializer_list<std::array<float, 3>> v);
std::pair<std::vector<uint8_t>, uint32_t> quats(std::initializer_list<std::array<float, 4>> v);
std::pair<std::vector<uint8_t>, uint32_t> cquats(std::initializer_list<std::array<int16_t, 4>> v);
std::pair<std::vector<uint8_t>, uint32_t> f32s(std::initializer_list<float> v);
std::pair<std::vector<uint8_t>, uint32_t> i16s(std::initializer_list<int16_t> v);
std::pair<std::vector<uint8_t>, uint32_t> u8s(std::initializer_list<uint8_t> v);

// MD20 data: a 304-byte header (every slot zero) followed by a heap that add() appends to.
class Md20 {
public:
    explicit Md20(uint32_t version = 272);

    // Appends bytes to the heap (16-byte aligned) and returns their offset.
    uint32_t add(std::span<const uint8_t> bytes);
    uint32_t add(const ByteWriter& w) { return add(w.view()); }
    // Sets the (count, offset) pair at a header offset.
    Md20& array(size_t header_offset, uint32_t count, uint32_t offset);
    Md20& u32(size_t at, uint32_t v);
    Md20& f32(size_t at, float v);
    // Writes the runs of a track (into the heap, or into anim[n] for keys marked in_anim) and
    // returns the 20-byte track record.
    ByteWriter track(const TrackSpec& shape, std::vector<ByteWriter>* anim = nullptr);

    size_t size() const { return data_.size(); }
    std::vector<uint8_t> take() { return data_.take(); }
    ByteWriter& data() { return data_; }

private:
    ByteWriter data_;
};

// An MD21 file: the MD21 chunk with the MD20 data, then the given chunks in order.
std::vector<uint8_t> md21(std::span<const uint8_t> md20,
                          const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks = {});

// An MD21 file holding only a header box (model axes: x forward, y left, z up) and, when
// heights are given, one collision triangle whose corners reach them (the last one repeated).
std::vector<uint8_t> box_model_file(std::array<float, 3> min, std::array<float, 3> max,
                                    const std::vector<float>& collision_heights = {});

// A whole model for tests that walk every track-carrying array: one sequence, a bone, a colour,
// texture weights, an emitter and a ribbon, all with keyed tracks.
struct FullModel {
    // When set, the sequence's bone and colour keys are written into this .anim buffer (anim[0])
    // instead of the model, and the sequence is not marked as stored in the model.
    std::vector<ByteWriter>* anim = nullptr;
    // A texture transform (translation, rotation, scaling tracks) and the texture weights.
    bool texture_tracks = true;
    // When set, the MD20 data is wrapped into an MD21 file followed by these chunks.
    std::optional<std::vector<std::pair<std::string, std::vector<uint8_t>>>> md21_chunks;
};
std::vector<uint8_t> full_model(const FullModel& options = {});

// Records.
ByteWriter sequence_record(uint16_t animation_id, uint16_t sub_animation_id, uint32_t flags, uint32_t duration = 1000);
ByteWriter bone_record(int32_t key_bone, uint32_t flags, int16_t parent, const ByteWriter& translation,
                       const ByteWriter& rotation, const ByteWriter& scale, std::array<float, 3> pivot);
ByteWriter attachment_record(uint32_t id, uint16_t bone, std::array<float, 3> position);
// A 492-byte particle emitter, zero but for its eleven track slots, each a track of `tracks`
// written into m (in slot order).
ByteWriter emitter_record(Md20& m, const TrackSpec& tracks = {});

// .anim files.
std::vector<uint8_t> afm2_anim(std::span<const uint8_t> data);
// A skeleton .anim with the given chunks ("AFM2", "AFSB").
std::vector<uint8_t> chunked(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks);

// .skin files.
struct SkinSubmesh {
    uint16_t id = 0, level = 0, vertex_start = 0, vertex_count = 0, index_start = 0, index_count = 0;
    uint16_t bone_count = 0, bone_influences = 0, center_bone = 0;
};
struct SkinBatch {
    uint8_t flags = 0;
    int8_t priority = 0;
    uint16_t shader = 0, submesh = 0, geoset = 0, color = 0xFFFF, material = 0, layer = 0, textures = 1;
    uint16_t texture_combo = 0, coord_combo = 0, weight_combo = 0, transform_combo = 0;
};
std::vector<uint8_t> skin(const std::vector<uint16_t>& lookup, const std::vector<uint16_t>& indices,
                          const std::vector<SkinSubmesh>& submeshes, const std::vector<SkinBatch>& batches,
                          uint32_t max_bones = 21);

}  // namespace support::models
