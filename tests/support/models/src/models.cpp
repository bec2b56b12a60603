/*
 * Serialises test model, skin and animation files into byte vectors through ByteWriter and
 * ChunkWriter. Md20 is a growing image whose header is laid down first; data is appended behind it
 * and the header is then patched with counts and offsets. A record carries the offsets of its
 * tracks' keys, so the tracks are written before the record that holds them, and the record before
 * the header entry that points at it. The record builders return loose bytes, which the caller
 * must add to the same Md20 their tracks went into.
 */
#include "support/models.hpp"

#include <algorithm>

namespace support::models {

// The second value counts elements, not bytes: two vectors give 24 bytes and a count of 2. Track
// records and header entries take that count as it is.
std::pair<std::vector<uint8_t>, uint32_t> vec3s(std::initializer_list<std::array<float, 3>> v) {
    ByteWriter w;
    for (const auto& x : v) w.f32(x[0]).f32(x[1]).f32(x[2]);
    return {w.take(), uint32_t(v.size())};
}
std::pair<std::vector<uint8_t>, uint32_t> quats(std::initializer_list<std::array<float, 4>> v) {
    ByteWriter w;
    for (const auto& x : v) w.f32(x[0]).f32(x[1]).f32(x[2]).f32(x[3]);
    return {w.take(), uint32_t(v.size())};
}
// The components are raw 16-bit values, written without any conversion from floats, at 8 bytes a
// quaternion.
std::pair<std::vector<uint8_t>, uint32_t> cquats(std::initializer_list<std::array<int16_t, 4>> v) {
    ByteWriter w;
    for (const auto& x : v) w.i16(x[0]).i16(x[1]).i16(x[2]).i16(x[3]);
    return {w.take(), uint32_t(v.size())};
}
std::pair<std::vector<uint8_t>, uint32_t> f32s(std::initializer_list<float> v) {
    ByteWriter w;
    for (float x : v) w.f32(x);
    return {w.take(), uint32_t(v.size())};
}
std::pair<std::vector<uint8_t>, uint32_t> i16s(std::initializer_list<int16_t> v) {
    ByteWriter w;
    for (int16_t x : v) w.i16(x);
    return {w.take(), uint32_t(v.size())};
}
std::pair<std::vector<uint8_t>, uint32_t> u8s(std::initializer_list<uint8_t> v) {
    ByteWriter w;
    for (uint8_t x : v) w.u8(x);
    return {w.take(), uint32_t(v.size())};
}

Md20::Md20(uint32_t version) {
    // The magic and the version take 8 bytes, so the zeros fill the header to 304. The fixed
    // header offsets patched later rely on that space being there.
    data_.str("MD20").u32(version).zeros(304 - 8);
}

// Pads to 16 before taking the offset, which counts from the start of the MD20 data. The first
// block lands at 304, already a multiple of 16. Empty input still yields an offset, which the next
// block then shares.
uint32_t Md20::add(std::span<const uint8_t> bytes) {
    data_.align(16);
    const uint32_t at = uint32_t(data_.size());
    data_.bytes(bytes);
    return at;
}

// The count sits at the header offset and the data offset 4 bytes after it. A second call for the
// same entry replaces the first.
Md20& Md20::array(size_t header_offset, uint32_t count, uint32_t offset) {
    data_.patch_u32(header_offset, count);
    data_.patch_u32(header_offset + 4, offset);
    return *this;
}

Md20& Md20::u32(size_t at, uint32_t v) {
    data_.patch_u32(at, v);
    return *this;
}

Md20& Md20::f32(size_t at, float v) {
    data_.patch_f32(at, v);
    return *this;
}

// Appends the keys, then the two lists of count and offset pairs, and returns the 20-byte record
// that points at those lists. The record itself is not added, so the caller can embed it in a
// larger one.
ByteWriter Md20::track(const TrackSpec& shape, std::vector<ByteWriter>* anim) {
    ByteWriter timestamp_pairs, value_pairs;
    for (size_t n = 0; n < shape.sequences.size(); ++n) {
        const Keys& k = shape.sequences[n];
        ByteWriter times;
        for (uint32_t t : k.timestamps) times.u32(t);
        uint32_t t_at, v_at;
        // Both conditions are needed: keys marked for an animation buffer still go into the model
        // when no buffers are given.
        if (k.in_anim && anim) {
            // Buffers are indexed by sequence and may already hold other tracks' keys, so new keys
            // go behind them and the offsets count from that buffer's start. The resize must
            // precede taking the reference, since it can move the elements.
            if (anim->size() <= n) anim->resize(n + 1);
            ByteWriter& buf = (*anim)[n];
            t_at = uint32_t(buf.size());
            buf.bytes(times);
            v_at = uint32_t(buf.size());
            buf.bytes(k.values.first);
        } else {
            t_at = add(times);
            v_at = add(k.values.first);
        }
        timestamp_pairs.u32(uint32_t(k.timestamps.size())).u32(t_at);
        value_pairs.u32(k.values.second).u32(v_at);
    }
    // The pairs hold the key offsets, so they can be added only after the loop. Without sequences
    // both lists are empty and the record has counts of 0.
    const uint32_t tp = add(timestamp_pairs), vp = add(value_pairs);
    ByteWriter record;
    record.u16(shape.interpolation).u16(shape.global_sequence);
    record.u32(uint32_t(shape.sequences.size())).u32(tp).u32(uint32_t(shape.sequences.size())).u32(vp);
    return record;
}

std::vector<uint8_t> box_model_file(std::array<float, 3> min, std::array<float, 3> max,
                                    const std::vector<float>& collision_heights) {
    Md20 m;
    for (size_t k = 0; k < 3; ++k) {
        m.f32(160 + 4 * k, min[k]);
        m.f32(172 + 4 * k, max[k]);
    }
    // The guard also keeps size() - 1 below from wrapping. Missing heights repeat the last one:
    // {2, 5} gives the three corners 2, 5 and 5.
    if (!collision_heights.empty()) {
        ByteWriter idx, pos;
        idx.u16(0).u16(1).u16(2);
        for (size_t i = 0; i < 3; ++i)
            pos.f32(float(i)).f32(0.0f).f32(collision_heights[std::min(i, collision_heights.size() - 1)]);
        m.array(216, 3, m.add(idx));
        m.array(224, 3, m.add(pos));
    }
    return md21(m.take());
}

std::vector<uint8_t> md21(std::span<const uint8_t> md20,
                          const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    ChunkWriter c(TagOrder::AsRead);
    c.chunk("MD21", md20);
    for (const auto& [tag, payload] : chunks) c.chunk(tag, payload);
    return c.take();
}

// Fills one bone, colour, sequence, emitter and ribbon, with the texture tracks optional. Every
// nested track() call appends keys to m before the enclosing add() takes its own offset, so the
// nesting keeps the required order.
std::vector<uint8_t> full_model(const FullModel& options) {
    std::vector<ByteWriter>* anim = options.anim;
    const bool in_anim = anim != nullptr;
    Md20 m;
    TrackSpec keyed;
    // The two timestamps pair with the two vectors; the counts are stored separately, so both
    // lists must be kept the same length.
    keyed.sequences = {{{0, 500}, vec3s({{0, 0, 0}, {1, 2, 3}}), in_anim}};
    TrackSpec rotation;
    rotation.sequences = {{{0}, cquats({{1, 2, 3, 4}}), in_anim}};
    m.array(44, 1, m.add(bone_record(-1, 0, -1, m.track(keyed, anim), m.track(rotation, anim), m.track(keyed, anim), {})));
    TrackSpec alpha;
    alpha.sequences = {{{0}, i16s({100}), false}};
    ByteWriter color;
    color.bytes(m.track(keyed, anim)).bytes(m.track(alpha));
    m.array(72, 1, m.add(color));
    if (options.texture_tracks) {
        m.array(88, 1, m.add(m.track(alpha)));
        ByteWriter transform;
        transform.bytes(m.track(keyed)).bytes(m.track({})).bytes(m.track(keyed));
        m.array(96, 1, m.add(transform));
    }
    // The flag 0x20 is set exactly when no animation buffers are given, which is when the keys lie
    // in the model itself.
    m.array(28, 1, m.add(sequence_record(0, 0, in_anim ? 0 : 0x20)));
    TrackSpec f;
    f.sequences = {{{0}, f32s({1}), false}};
    m.array(296, 1, m.add(emitter_record(m, f)));
    // The fields add up to 176 bytes: 36 before the first track, 80 for four tracks, 16 zeros, 40
    // for two empty tracks and 4 zeros.
    ByteWriter ribbon;
    ribbon.u32(1).u32(0).zeros(12).u32(0).u32(0).u32(0).u32(0);
    ribbon.bytes(m.track(keyed)).bytes(m.track(alpha)).bytes(m.track(f)).bytes(m.track(f));
    ribbon.zeros(16).bytes(m.track({})).bytes(m.track({})).zeros(4);
    m.array(288, 1, m.add(ribbon));
    if (options.md21_chunks) return md21(m.take(), *options.md21_chunks);
    return m.take();
}

// Writes 64 bytes. The duration precedes the flags in the record, the reverse of the parameter
// order.
ByteWriter sequence_record(uint16_t animation_id, uint16_t sub_animation_id, uint32_t flags, uint32_t duration) {
    ByteWriter w;
    w.u16(animation_id).u16(sub_animation_id).u32(duration).f32(1.5f).u32(flags).u16(30).u16(0);
    w.u32(0).u32(0).u16(150).u16(200);
    w.f32(-1).f32(-1).f32(-1).f32(1).f32(1).f32(1).f32(2.0f);
    w.i16(-1).u16(0);
    return w;
}

// Comes to 88 bytes when the three tracks are 20-byte records from track(): 16 before them, 60 for
// them and 12 for the pivot.
ByteWriter bone_record(int32_t key_bone, uint32_t flags, int16_t parent, const ByteWriter& translation,
                       const ByteWriter& rotation, const ByteWriter& scale, std::array<float, 3> pivot) {
    ByteWriter w;
    w.i32(key_bone).u32(flags).i16(parent).u16(0).u32(0xABCD);
    w.bytes(translation).bytes(rotation).bytes(scale);
    w.f32(pivot[0]).f32(pivot[1]).f32(pivot[2]);
    return w;
}

ByteWriter attachment_record(uint32_t id, uint16_t bone, std::array<float, 3> position) {
    ByteWriter w;
    w.u32(id).u16(bone).u16(0).f32(position[0]).f32(position[1]).f32(position[2]).zeros(20);
    return w;
}

// Needs the model because track() appends keys to it; the returned 492 bytes must be added to that
// same model. Each listed offset gets a track with its own copy of the keys. The last one ends at
// 0x1C8 + 20 = 476, inside the record.
ByteWriter emitter_record(Md20& m, const TrackSpec& tracks) {
    ByteWriter e;
    e.zeros(492);
    for (size_t at : {0x34, 0x48, 0x5C, 0x70, 0x84, 0x98, 0xB0, 0xC8, 0xDC, 0xF0, 0x1C8}) {
        const ByteWriter t = m.track(tracks);
        for (size_t k = 0; k < t.size(); ++k) e.patch_u8(at + k, t.view()[k]);
    }
    return e;
}

std::vector<uint8_t> afm2_anim(std::span<const uint8_t> data) {
    ChunkWriter c(TagOrder::AsRead);
    c.chunk("AFM2", data);
    return c.take();
}

std::vector<uint8_t> chunked(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    ChunkWriter c(TagOrder::AsRead);
    for (const auto& [tag, payload] : chunks) c.chunk(tag, payload);
    return c.take();
}

std::vector<uint8_t> skin(const std::vector<uint16_t>& lookup, const std::vector<uint16_t>& indices,
                          const std::vector<SkinSubmesh>& submeshes, const std::vector<SkinBatch>& batches,
                          uint32_t max_bones) {
    ByteWriter w;
    // The header is 48 bytes, with max_bones at 44. The entry at 20 is not filled and stays zero.
    w.str("SKIN").zeros(40).u32(max_bones);
    auto place = [&](size_t header, uint32_t count, const ByteWriter& body) {
        w.patch_u32(header, count);
        // The offset is read before the body is appended, so it is where the body starts. Eight
        // lookup values start at 48 and put the indices at 64, with no padding between.
        w.patch_u32(header + 4, uint32_t(w.size()));
        w.bytes(body);
    };
    ByteWriter l, i, s, b;
    for (uint16_t v : lookup) l.u16(v);
    for (uint16_t v : indices) i.u16(v);
    for (const auto& m : submeshes) {
        // A submesh takes 48 bytes, ten 16-bit fields and seven floats, and a batch below takes
        // 24; a changed field shifts every later element.
        s.u16(m.id).u16(m.level).u16(m.vertex_start).u16(m.vertex_count).u16(m.index_start).u16(m.index_count);
        s.u16(m.bone_count).u16(0).u16(m.bone_influences).u16(m.center_bone);
        s.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7);
    }
    for (const auto& x : batches) {
        b.u8(x.flags).i8(x.priority).u16(x.shader).u16(x.submesh).u16(x.geoset).u16(x.color).u16(x.material);
        b.u16(x.layer).u16(x.textures).u16(x.texture_combo).u16(x.coord_combo).u16(x.weight_combo);
        b.u16(x.transform_combo);
    }
    place(4, uint32_t(lookup.size()), l);
    place(12, uint32_t(indices.size()), i);
    place(28, uint32_t(submeshes.size()), s);
    place(36, uint32_t(batches.size()), b);
    return w.take();
}

}  // namespace support::models
