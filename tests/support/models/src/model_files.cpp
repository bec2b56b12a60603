/*
 * Turns a ModelFile description into the bytes of an MD21 file. Each block encodes one list into a
 * ByteWriter, appends it to the heap of a Md20 and stores the count and returned offset at a fixed
 * header position; an empty list leaves its slot zero. Skin and texture ids travel separately, in
 * chunks that follow the model data.
 */
#include "support/model_files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "support/models.hpp"

namespace support::models {

std::vector<uint8_t> model_file(const ModelFile& shape) {
    Md20 m;
    if (shape.vertex_bounds && !shape.vertices.empty()) {
        // Both corners start from the first vertex rather than zero, so a model that lies away
        // from the origin gets a tight box.
        std::array<float, 3> lo = shape.vertices.front().position, hi = lo;
        for (const auto& v : shape.vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v.position[k]);
                hi[k] = std::max(hi[k], v.position[k]);
            }
        float radius = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // The lower corner fills offsets 160, 164 and 168, the upper corner 172, 176 and 180.
            m.f32(160 + 4 * k, lo[k]).f32(172 + 4 * k, hi[k]);
            // The radius is measured from the origin, not the box centre. For a box from (0, 0, 0)
            // to (0, 1, 1) the squares add up to 2 and the radius is about 1.414.
            const float half = std::max(std::abs(lo[k]), std::abs(hi[k]));
            radius += half * half;
        }
        m.f32(184, std::sqrt(radius));
    }
    // A list of animation ids takes precedence, and the sequences count is then ignored.
    if (!shape.animations.empty()) {
        ByteWriter seqs;
        for (uint16_t id : shape.animations) seqs.bytes(sequence_record(id, 0, 0x20));
        m.array(28, static_cast<uint32_t>(shape.animations.size()), m.add(seqs));
    } else if (shape.sequences > 0) {
        ByteWriter seqs;
        // The records share animation id 0 and differ in the sub id, which counts up from 0.
        for (uint32_t i = 0; i < shape.sequences; ++i) seqs.bytes(sequence_record(0, static_cast<uint16_t>(i), 0x20));
        m.array(28, shape.sequences, m.add(seqs));
    }
    if (!shape.vertices.empty()) {
        ByteWriter v;
        for (const auto& x : shape.vertices) {
            v.f32(x.position[0]).f32(x.position[1]).f32(x.position[2]);
            for (uint8_t b : x.weights) v.u8(b);
            for (uint8_t b : x.bones) v.u8(b);
            v.f32(x.normal[0]).f32(x.normal[1]).f32(x.normal[2]);
            // Two zero floats fill the record up to 48 bytes, as ModelVertex carries a single uv
            // pair.
            v.f32(x.uv[0]).f32(x.uv[1]).f32(0).f32(0);
        }
        m.array(60, static_cast<uint32_t>(shape.vertices.size()), m.add(v));
    }
    if (shape.bones > 0) {
        ByteWriter records;
        for (uint32_t i = 0; i < shape.bones; ++i) {
            TrackSpec moving;
            // Bone 0 moves from the origin at time 0 to (0, 0, 1) at time 500; the other bones get
            // empty tracks.
            if (i == 0 && shape.animated) moving.sequences = {{{0, 500}, vec3s({{0, 0, 0}, {0, 0, 1}})}};
            // track() may write keys to the heap, so the bone records collect in their own writer
            // and are added afterwards as one unbroken array.
            records.bytes(bone_record(-1, 0, -1, m.track(moving), m.track({}), m.track({}), {0, 0, 0}));
        }
        m.array(44, shape.bones, m.add(records));
    }
    if (!shape.textures.empty()) {
        ByteWriter t;
        // The record holds the type and three zeros; the texture's id goes into the TXID chunk
        // below. Textures beyond the end of texture_types get type 0.
        for (std::size_t i = 0; i < shape.textures.size(); ++i)
            t.u32(i < shape.texture_types.size() ? shape.texture_types[i] : 0).u32(0).u32(0).u32(0);
        m.array(80, static_cast<uint32_t>(shape.textures.size()), m.add(t));
    }
    if (!shape.attachments.empty()) {
        ByteWriter w;
        for (const auto& [id, position] : shape.attachments) w.bytes(attachment_record(id, 0, position));
        m.array(240, static_cast<uint32_t>(shape.attachments.size()), m.add(w));
    }
    if (!shape.materials.empty()) {
        ByteWriter w;
        for (auto [flags, blend] : shape.materials) w.u16(flags).u16(blend);
        m.array(112, static_cast<uint32_t>(shape.materials.size()), m.add(w));
    }
    if (!shape.texture_lookup.empty()) {
        ByteWriter w;
        for (uint16_t x : shape.texture_lookup) w.u16(x);
        m.array(128, static_cast<uint32_t>(shape.texture_lookup.size()), m.add(w));
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    if (!shape.skins.empty()) {
        ByteWriter sfid;
        for (uint32_t s : shape.skins) sfid.u32(s);
        chunks.push_back({"SFID", sfid.take()});
    }
    if (!shape.textures.empty()) {
        ByteWriter txid;
        // One id per texture record, in the same order, so that index i means the same texture in
        // both places.
        for (uint32_t t : shape.textures) txid.u32(t);
        chunks.push_back({"TXID", txid.take()});
    }
    return md21(m.take(), chunks);
}

}  // namespace support::models
