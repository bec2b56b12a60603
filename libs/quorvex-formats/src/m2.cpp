/*
 * Decodes model and skeleton data into records and keyframe tracks, checking offsets against the
 * buffer they refer to. M2::parse finds the MD20 block, which is either the whole input or the
 * payload of an MD21 chunk, reads the static arrays and keeps a copy of the block in md20.
 * parse_bones and parse_color_tracks run later on that copy, since the stored offsets count from
 * its start. They build a TrackSource, which says where keys lie and carries a running byte
 * budget, and pass it to read_track for each animated value. Skeleton::parse collects similar
 * records from a separate file.
 */
#include "quorvex_formats/m2.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/chunk.hpp"
#include "quorvex_formats/names.hpp"

namespace quorvex_formats::m2 {

using platform::err;

namespace {

constexpr std::string_view FORMAT = "M2";

Vec3 vec3_at(const uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }

bool tag_is(const Chunk& c, const char* tag) { return std::memcmp(c.tag.data(), tag, 4) == 0; }

// Bytes left over after the last full value are ignored, so 10 bytes give two entries.
std::vector<uint32_t> u32_list(std::span<const uint8_t> d) {
    std::vector<uint32_t> v(d.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = load_u32(d.data() + 4 * i);
    return v;
}

std::vector<AnimFileId> afid_list(std::span<const uint8_t> d) {
    std::vector<AnimFileId> v(d.size() / 8);
    for (size_t i = 0; i < v.size(); ++i) {
        const uint8_t* e = d.data() + 8 * i;
        // The file stores the two 16-bit ids ahead of the 32-bit one, while the struct takes the
        // 32-bit one first.
        v[i] = {load_u32(e + 4), load_u16(e), load_u16(e + 2)};
    }
    return v;
}

// The block opens with a count and an offset from its own start. Each record needs only its first
// 12 bytes whatever the stride, and a record past the end stops the loop and keeps those already
// read. With first 8 and stride 28, record 2 lies at 64. The count is not used to reserve memory,
// because nothing has checked it.
std::vector<ExtendedParticle> extended_block(std::span<const uint8_t> d, size_t stride) {
    const uint32_t count = d.size() >= 4 ? load_u32(d.data()) : 0;
    const uint64_t first = d.size() >= 8 ? load_u32(d.data() + 4) : 0;
    std::vector<ExtendedParticle> out;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = first + i * stride;
        if (!fits(d.size(), at, 12)) break;
        out.push_back({load_f32(d.data() + at + 4), load_f32(d.data() + at + 8)});
    }
    return out;
}

Sequence read_sequence(const uint8_t* e) {
    Sequence s;
    s.animation_id = load_u16(e);
    s.sub_animation_id = load_u16(e + 2);
    s.duration = load_u32(e + 4);
    s.movement_speed = load_f32(e + 8);
    s.flags = load_u32(e + 12);
    s.frequency = load_u16(e + 16);
    s.minimum_replay = load_u32(e + 20);
    s.maximum_replay = load_u32(e + 24);
    s.blend_time_in = load_u16(e + 28);
    s.blend_time_out = load_u16(e + 30);
    s.bounds_min = vec3_at(e + 32);
    s.bounds_max = vec3_at(e + 44);
    s.bounding_radius = load_f32(e + 56);
    // Read as signed, so 0xFFFF becomes -1.
    s.next_variation = int16_t(load_u16(e + 60));
    s.alias_target = load_u16(e + 62);
    return s;
}

Attachment read_attachment(const uint8_t* e) { return {load_u32(e), load_u16(e + 4), vec3_at(e + 8)}; }

// Reads the array at header offset `at` (pair inside the data, records inside the data).
template <class T, class F>
Result<std::vector<T>> read_array(std::span<const uint8_t> d, size_t at, size_t size, std::string_view what, F read) {
    auto chunks = array_chunks(d, at, size, what);
    if (!chunks) return err(chunks.error());
    std::vector<T> out;
    // array_chunks has already shown that this many records fit in the data, so the count cannot
    // ask for more than the input supports.
    out.reserve(chunks->count);
    for (size_t i = 0; i < chunks->count; ++i) out.push_back(read(d.data() + chunks->offset_of(i)));
    return out;
}

uint16_t read_u16_value(const uint8_t* p) { return load_u16(p); }

std::string hex(size_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // Runs at least once, so 0 gives "0". Digits come out lowest first and are put in front: 0x1a4
    // adds 4, then a, then 1.
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// Declared without a body, so each stored value type needs its own specialisation below. V
// describes the stored form, with V::SIZE bytes per value, and V::Out the decoded one.
template <class V>
typename V::Out convert(const uint8_t* p);
template <>
Vec3 convert<value::Vec3>(const uint8_t* p) { return vec3_at(p); }
template <>
Quat convert<value::Quat>(const uint8_t* p) {
    return normalise({load_f32(p), load_f32(p + 4), load_f32(p + 8), load_f32(p + 12)});
}
template <>
Quat convert<value::CompressedQuat>(const uint8_t* p) {
    Quat q;
    for (size_t k = 0; k < 4; ++k) {
        const int32_t v = int16_t(load_u16(p + 2 * k));
        // Undoes an encoding that is offset by half the range: 0xFFFF is -1 and gives 1.0, 0x7FFF
        // gives 0, and 0x0000 gives -1.0.
        q[k] = float(v < 0 ? v + 32768 : v - 32767) / 32767.0f;
    }
    return normalise(q);
}
template <>
float convert<value::F32>(const uint8_t* p) { return load_f32(p); }
template <>
float convert<value::Fixed16>(const uint8_t* p) { return float(int16_t(load_u16(p))) / 32767.0f; }
template <>
uint8_t convert<value::U8>(const uint8_t* p) { return *p; }
template <>
uint16_t convert<value::U16>(const uint8_t* p) { return load_u16(p); }

}  // namespace

// The negated test also catches NaN, so a zero or NaN length yields the identity rotation instead
// of a division that spreads NaN.
Quat normalise(Quat q) {
    const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(len2 > 0.0f)) return {0, 0, 0, 1};
    const float len = std::sqrt(len2);
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

// Reads a count and an offset at header_offset and checks that the whole array lies inside data. A
// count of 3, an element size of 48 and an offset of 304 need bytes 304 to 447. The offset is
// relative to data, so callers must pass the same block the file counted from.
Result<ArrayChunks> array_chunks(std::span<const uint8_t> data, size_t header_offset, size_t element_size,
                                 std::string_view part) {
    if (!fits(data.size(), header_offset, 8)) return err(Error::truncated(FORMAT, part));
    const uint64_t count = load_u32(data.data() + header_offset);
    const uint64_t offset = load_u32(data.data() + header_offset + 4);
    const uint64_t bytes = count * element_size;  // < 2^32 * element size: no overflow for real sizes
    if (element_size != 0 && bytes / element_size != count) return err(Error::truncated(FORMAT, part));
    if (!fits(data.size(), offset, bytes)) return err(Error::truncated(FORMAT, part));
    return ArrayChunks{data, size_t(offset), element_size, size_t(count)};
}

Result<M2> M2::parse(std::span<const uint8_t> bytes) {
    // Compares three bytes, then lets the fourth choose between the bare form '0' and the chunked
    // form '1'.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "MD2", 3) != 0 || (bytes[3] != '0' && bytes[3] != '1'))
        return err(Error::bad_magic(FORMAT, printable_magic(bytes), "MD21"));
    M2 m;
    std::span<const uint8_t> md20 = bytes;
    std::span<const uint8_t> txid;
    if (bytes[3] == '1') {
        std::optional<std::span<const uint8_t>> payload;
        // Chunks may come in any order, so the MD21 payload and the texture ids are only
        // remembered here and used after the loop. EXP2 overwrites the particle list while EXPT
        // fills it only if empty, so a non-empty EXP2 wins whichever comes first.
        for (const Chunk& c : chunks(bytes)) {
            if (tag_is(c, "MD21")) payload = c.data;
            else if (tag_is(c, "SFID")) m.skin_file_ids = u32_list(c.data);
            else if (tag_is(c, "SKID")) {
                m.skeleton_file_id = c.data.size() >= 4 ? load_u32(c.data.data()) : 0;
                // An id of zero, like a chunk that is too short, means there is no skeleton.
                m.has_skeleton = c.data.size() >= 4 && m.skeleton_file_id != 0;
            } else if (tag_is(c, "TXID")) txid = c.data;
            else if (tag_is(c, "AFID")) m.anim_file_ids = afid_list(c.data);
            else if (tag_is(c, "BFID")) m.bone_file_ids = u32_list(c.data);
            else if (tag_is(c, "GPID")) m.gpid = u32_list(c.data);
            else if (tag_is(c, "RPID")) m.rpid = u32_list(c.data);
            else if (tag_is(c, "EXP2")) m.extended_particles = extended_block(c.data, 28);
            else if (tag_is(c, "EXPT") && m.extended_particles.empty())
                m.extended_particles = extended_block(c.data, 12);
        }
        if (!payload) return err(Error::invalid(FORMAT, "MD21 file without an MD21 chunk"));
        md20 = *payload;
    }
    // Bare input has passed this test already; it matters for the payload of an MD21 chunk.
    if (md20.size() < 4 || std::memcmp(md20.data(), "MD20", 4) != 0)
        return err(Error::bad_magic(FORMAT, printable_magic(md20), "MD20"));
    if (md20.size() < 8) return err(Error::truncated(FORMAT, "header"));
    m.version = load_u32(md20.data() + 4);
    // The subtraction is unsigned, so one comparison rejects both ends. For the range 264 to 274
    // the span is 11, and version 263 wraps to 4294967295.
    if (m.version - MIN_VERSION >= MAX_VERSION - MIN_VERSION + 1)
        return err(Error::unsupported_version(FORMAT, m.version, "264..=274 (Legion and later)"));

    auto name = array_chunks(md20, 8, 1, "name");
    if (!name) return err(name.error());
    {
        std::string text = utf8_lossy(md20.subspan(name->offset, name->count));
        while (!text.empty() && text.back() == '\0') text.pop_back();
        m.name = std::move(text);
    }
    if (md20.size() < 20) return err(Error::truncated(FORMAT, "header"));
    m.global_flags = load_u32(md20.data() + 16);

    // Shared by the array calls below. Direct reads of the header must wait until it has been
    // checked.
    std::optional<Error> failed;
    // Reads one header array into a field; the first failure is kept and later reads are skipped.
    auto array = [&](auto& field, size_t at, size_t size, std::string_view what, auto reader) {
        if (failed) return;
        using T = typename std::decay_t<decltype(field)>::value_type;
        auto r = read_array<T>(md20, at, size, what, reader);
        if (!r) failed = r.error();
        else field = std::move(*r);
    };
    array(m.global_loops, 20, 4, "global loops", [](const uint8_t* p) { return load_u32(p); });
    array(m.sequences, 28, 64, "sequences", read_sequence);
    array(m.sequence_lookup, 36, 2, "sequence lookup", read_u16_value);
    array(m.vertices, 60, 48, "vertices", [](const uint8_t* p) {
        Vertex v;
        v.position = vec3_at(p);
        // Weights and indices are single bytes, so they are copied as they are, without byte order
        // to consider.
        std::memcpy(v.bone_weights.data(), p + 12, 4);
        std::memcpy(v.bone_indices.data(), p + 16, 4);
        v.normal = vec3_at(p + 20);
        v.uv_0 = {load_f32(p + 32), load_f32(p + 36)};
        v.uv_1 = {load_f32(p + 40), load_f32(p + 44)};
        return v;
    });
    if (failed) return err(*failed);
    if (md20.size() < 72) return err(Error::truncated(FORMAT, "header"));
    m.skin_profile_count = load_u32(md20.data() + 68);
    const std::vector<uint32_t> txids = u32_list(txid);
    array(m.textures, 80, 16, "textures", [](const uint8_t* p) {
        return Texture{load_u32(p), load_u32(p + 4), 0};
    });
    if (failed) return err(*failed);
    // Ids pair with textures by position. Textures beyond the end of the id list keep 0, and
    // surplus ids are ignored.
    for (size_t i = 0; i < m.textures.size() && i < txids.size(); ++i) m.textures[i].file_data_id = txids[i];
    array(m.materials, 112, 4, "materials", [](const uint8_t* p) {
        return Material{load_u16(p), load_u16(p + 2)};
    });
    array(m.texture_lookup, 128, 2, "texture lookup", read_u16_value);
    array(m.transparency_lookup, 144, 2, "transparency lookup", read_u16_value);
    array(m.texture_transform_lookup, 152, 2, "texture transform lookup", read_u16_value);
    array(m.attachments, 240, 40, "attachments", read_attachment);
    array(m.collision_indices, 216, 2, "collision indices", read_u16_value);
    array(m.collision_positions, 224, 12, "collision positions", vec3_at);
    if (failed) return err(*failed);
    // These reads have no size check of their own. They rely on the attachments array above, whose
    // header pair at 240 already requires 248 bytes.
    m.bounds_min = vec3_at(md20.data() + 160);
    m.bounds_max = vec3_at(md20.data() + 172);
    m.bounding_radius = load_f32(md20.data() + 184);
    // Copied so that tracks can still be read after the caller's buffer is gone.
    m.md20.assign(md20.begin(), md20.end());
    return m;
}

// A track header takes 20 bytes: interpolation, global sequence, then a count and offset for
// timestamps and another for values. Both lead to outer arrays with one entry per sequence, and
// each entry is again a count and an offset, this time of the keys. The outer arrays always lie in
// the model, while the keys may lie in a sequence's animation data.
template <class V>
Result<Track<typename V::Out>> read_track(const TrackSource& source, size_t t) {
    using Out = typename V::Out;
    const std::span<const uint8_t> model = source.model;
    const size_t len = model.size();
    if (!fits(len, t, 2)) return err(Error::truncated(FORMAT, "track"));
    // The global sequence at t + 2 lies inside the bytes the timestamp check covers.
    if (!fits(len, t, 12)) return err(Error::truncated(FORMAT, "track timestamps"));
    Track<Out> track;
    const uint16_t g = load_u16(model.data() + t + 2);
    track.global_sequence = g;
    // An index past the loop table counts as no global sequence, although the raw number is kept.
    track.has_global_sequence = g != 0xFFFF && g < source.global_loop_count;
    track.interpolation = load_u16(model.data() + t);
    const uint32_t kt = load_u32(model.data() + t + 4);
    const uint64_t ot = load_u32(model.data() + t + 8);
    if (!fits(len, t, 20)) return err(Error::truncated(FORMAT, "track values"));
    const uint32_t kv = load_u32(model.data() + t + 12);
    const uint64_t ov = load_u32(model.data() + t + 16);
    // One loop walks both outer arrays by the same index, so their lengths must agree.
    if (kt != kv)
        return err(Error::invalid(FORMAT, "track at 0x" + hex(t) + ": " + std::to_string(kt) + " timestamp arrays vs " +
                                              std::to_string(kv) + " value arrays"));
    const auto over_budget = [&](uint32_t n) {
        return err(source.over_budget("track at 0x" + hex(t) + ", sequence " + std::to_string(n) + ": keys"));
    };
    // kt is still unchecked here. An outer entry takes 8 bytes, so no more than len / 8 of them
    // can pass the checks below.
    track.keys.reserve(std::min<size_t>(kt, len / 8));
    for (uint32_t n = 0; n < kt; ++n) {
        if (!fits(len, ot + 8 * uint64_t(n), 8)) return err(Error::truncated(FORMAT, "track timestamps"));
        if (!fits(len, ov + 8 * uint64_t(n), 8)) return err(Error::truncated(FORMAT, "track values"));
        // Pays for the two 8-byte entries just checked. Entries may point at the same bytes again
        // and again, so bounds checks alone do not limit the output.
        if (!source.spend(16)) return over_budget(n);
        const uint8_t* tp = model.data() + ot + 8 * uint64_t(n);
        const uint8_t* vp = model.data() + ov + 8 * uint64_t(n);
        const uint64_t ct = load_u32(tp), pt = load_u32(tp + 4);
        const uint64_t cv = load_u32(vp), pv = load_u32(vp + 4);
        std::span<const uint8_t> src;
        bool from_model = true;
        // Keys come from the model for a global sequence, for an index without a sequence, or when
        // the flag says so. Otherwise they come from the animation data of sequence n, if it is
        // present.
        if (track.has_global_sequence || n >= source.sequences.size() ||
            (source.sequences[n].flags & SEQUENCE_IN_MODEL)) {
            src = model;
        } else if (n < source.animation.size() && source.animation[n]) {
            src = *source.animation[n];
            from_model = false;
        } else {
            // An empty entry keeps keys[n] in line with sequence n when its animation data is not
            // loaded.
            track.keys.emplace_back();
            continue;
        }
        // The counts are below 2^32 and held in 64 bits, so the products do not wrap for the small
        // value sizes.
        if (!fits(src.size(), pt, ct * 4) || !fits(src.size(), pv, cv * V::SIZE)) {
            return err(Error::invalid(source.source_name,
                                      "track at 0x" + hex(t) + ", sequence " + std::to_string(n) +
                                          ": keys out of bounds (" +
                                          std::string(from_model ? source.source_name : ".anim") + " source)"));
        }
        // Must come before the allocations below, so that the budget limits memory too. Ten
        // timestamps with ten 12-byte values cost 160.
        if (!source.spend(ct * 4 + cv * V::SIZE)) return over_budget(n);
        SequenceKeys<Out> keys;
        keys.timestamps.resize(ct);
        for (uint64_t i = 0; i < ct; ++i) keys.timestamps[i] = load_u32(src.data() + pt + 4 * i);
        // Three values per timestamp mean a value followed by two tangents, and only the value is
        // kept: 4 timestamps with 12 values read indices 0, 3, 6 and 9. Without timestamps the
        // step stays 1. In other cases all values are kept, even if their count differs from the
        // timestamps.
        const bool tangents = ct != 0 && cv == 3 * ct;
        const uint64_t step = tangents ? 3 : 1;
        keys.values.reserve(tangents ? ct : cv);
        for (uint64_t i = 0; i < cv; i += step) keys.values.push_back(convert<V>(src.data() + pv + V::SIZE * i));
        track.keys.push_back(std::move(keys));
    }
    return track;
}

// The template body is only in this source file, so other files can link just the types listed
// here. A new value type needs a line here and a convert specialisation.
template Result<Track<Vec3>> read_track<value::Vec3>(const TrackSource&, size_t);
template Result<Track<Quat>> read_track<value::Quat>(const TrackSource&, size_t);
template Result<Track<Quat>> read_track<value::CompressedQuat>(const TrackSource&, size_t);
template Result<Track<float>> read_track<value::F32>(const TrackSource&, size_t);
template Result<Track<float>> read_track<value::Fixed16>(const TrackSource&, size_t);
template Result<Track<uint8_t>> read_track<value::U8>(const TrackSource&, size_t);
template Result<Track<uint16_t>> read_track<value::U16>(const TrackSource&, size_t);

// Data that does not start with AFM2 is taken as raw keys and returned whole. Otherwise the first
// AFM2 chunk is used, and the result is empty if none can be read.
std::vector<uint8_t> anim_data(std::span<const uint8_t> file) {
    if (file.size() < 4 || std::memcmp(file.data(), "AFM2", 4) != 0) return {file.begin(), file.end()};
    for (const Chunk& c : chunks(file))
        if (tag_is(c, "AFM2")) return {c.data.begin(), c.data.end()};
    return {};
}

std::vector<uint8_t> skeleton_anim_data(std::span<const uint8_t> file) {
    std::optional<std::span<const uint8_t>> afm2;
    for (const Chunk& c : chunks(file)) {
        // AFSB wins wherever it stands, so an AFM2 chunk is only noted until the loop has seen the
        // rest.
        if (tag_is(c, "AFSB")) return {c.data.begin(), c.data.end()};
        if (tag_is(c, "AFM2") && !afm2) afm2 = c.data;
    }
    if (afm2) return {afm2->begin(), afm2->end()};
    return {file.begin(), file.end()};
}

uint64_t TrackSource::key_budget() const {
    std::vector<const std::vector<uint8_t>*> payloads;
    for (const AnimBytes& a : animation)
        if (a) payloads.push_back(a.get());
    // Several sequences can share one payload, which must count once. Sorting brings equal
    // pointers together, as unique removes only neighbours. A model of 1000 bytes with two
    // sequences sharing 500 bytes counts as 1500.
    std::sort(payloads.begin(), payloads.end());
    payloads.erase(std::unique(payloads.begin(), payloads.end()), payloads.end());
    uint64_t bytes = model.size();
    for (const auto* p : payloads) bytes += p->size();
    return KEY_BYTES_PER_BYTE * bytes;
}

// The budget is worked out on the first call and then kept, while spent adds up over all tracks
// read through the same source. The method is const but changes both, so threads must not share a
// source without locking.
bool TrackSource::spend(uint64_t bytes) const {
    if (!budget) budget = key_budget();
    // spent never exceeds the budget, so this subtraction cannot wrap, whereas adding bytes to
    // spent could.
    if (bytes > *budget - spent) return false;
    spent += bytes;
    return true;
}

Error TrackSource::over_budget(std::string_view what) const {
    return Error::invalid(source_name,
                          std::string(what) + " past " + std::to_string(budget ? *budget : key_budget()) + " bytes, the budget of its source");
}

// Each call makes a separate source, so what parse_bones spends is not charged to
// parse_color_tracks.
TrackSource model_source(const M2& model, const AnimData& animation) {
    return TrackSource{model.md20, model.sequences, animation, "M2", model.global_loops.size()};
}

// A record of 88 bytes holds 16 bytes of fields, three 20-byte track headers at 16, 36 and 56, and
// the pivot at 76. Fields are read from records.data but tracks from source.model at the same
// offsets, so both must be the same block.
Result<std::vector<Bone>> collect_bones(const ArrayChunks& records, const TrackSource& source) {
    std::vector<Bone> bones;
    bones.reserve(records.count);
    for (size_t i = 0; i < records.count; ++i) {
        const size_t r = records.offset_of(i);
        const uint8_t* e = records.data.data() + r;
        Bone b;
        b.key_bone_id = int32_t(load_u32(e));
        b.flags = load_u32(e + 4);
        // Signed, so a stored 0xFFFF becomes parent -1.
        b.parent = int16_t(load_u16(e + 8));
        b.submesh_id = load_u16(e + 10);
        b.unknown = load_u32(e + 12);
        b.pivot = vec3_at(e + 76);
        auto translation = read_track<value::Vec3>(source, r + 16);
        if (!translation) return err(translation.error());
        auto rotation = read_track<value::CompressedQuat>(source, r + 36);
        if (!rotation) return err(rotation.error());
        auto scale = read_track<value::Vec3>(source, r + 56);
        if (!scale) return err(scale.error());
        b.translation = std::move(*translation);
        b.rotation = std::move(*rotation);
        b.scale = std::move(*scale);
        bones.push_back(std::move(b));
    }
    return bones;
}

// M2::parse does not look at the bone array, so a bone table that is out of bounds shows up only
// here.
Result<std::vector<Bone>> parse_bones(const M2& model, const AnimData& animation) {
    auto records = array_chunks(model.md20, 44, 88, "bones");
    if (!records) return err(records.error());
    return collect_bones(*records, model_source(model, animation));
}

Result<ColorTracks> parse_color_tracks(const M2& model, const AnimData& animation) {
    // One source serves all three groups, so they draw on a single budget and a failure in any of
    // them discards the whole result.
    const TrackSource source = model_source(model, animation);
    ColorTracks out;
    auto colors = array_chunks(model.md20, 72, 40, "colors");
    if (!colors) return err(colors.error());
    out.colors.reserve(colors->count);
    // The record sizes are whole numbers of 20-byte track headers: two for a color, one for a
    // weight and three for a transform.
    for (size_t i = 0; i < colors->count; ++i) {
        const size_t r = colors->offset_of(i);
        auto color = read_track<value::Vec3>(source, r);
        if (!color) return err(color.error());
        auto alpha = read_track<value::Fixed16>(source, r + 20);
        if (!alpha) return err(alpha.error());
        out.colors.push_back({std::move(*color), std::move(*alpha)});
    }
    auto weights = array_chunks(model.md20, 88, 20, "texture weights");
    if (!weights) return err(weights.error());
    out.texture_weights.reserve(weights->count);
    for (size_t i = 0; i < weights->count; ++i) {
        auto weight = read_track<value::Fixed16>(source, weights->offset_of(i));
        if (!weight) return err(weight.error());
        out.texture_weights.push_back(std::move(*weight));
    }
    auto transforms = array_chunks(model.md20, 96, 60, "texture transforms");
    if (!transforms) return err(transforms.error());
    out.texture_transforms.reserve(transforms->count);
    for (size_t i = 0; i < transforms->count; ++i) {
        const size_t r = transforms->offset_of(i);
        auto translation = read_track<value::Vec3>(source, r);
        if (!translation) return err(translation.error());
        // Unlike bone rotations, these are stored as four full floats.
        auto rotation = read_track<value::Quat>(source, r + 20);
        if (!rotation) return err(rotation.error());
        auto scaling = read_track<value::Vec3>(source, r + 40);
        if (!scaling) return err(scaling.error());
        out.texture_transforms.push_back({std::move(*translation), std::move(*rotation), std::move(*scaling)});
    }
    return out;
}

// Offsets inside a chunk count from the start of that chunk's data, so each array is read from d
// and not from the file. Chunks that are absent leave their fields at the defaults without an
// error.
Result<Skeleton> Skeleton::parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "SKL1", 4) != 0)
        return err(Error::bad_magic("skel", printable_magic(bytes), "SKL1"));
    Skeleton s;
    for (const Chunk& c : chunks(bytes)) {
        const std::span<const uint8_t> d = c.data;
        if (tag_is(c, "SKA1")) {
            if (d.size() < 8) return err(Error::truncated(FORMAT, "attachments"));
            auto attachments = read_array<Attachment>(d, 0, 40, "attachments", read_attachment);
            if (!attachments) return err(attachments.error());
            s.attachments = std::move(*attachments);
        } else if (tag_is(c, "SKB1")) {
            // Bones stay undecoded here, because reading their tracks also needs sequences and
            // animation data.
            s.bone_bytes = std::vector<uint8_t>(d.begin(), d.end());
        } else if (tag_is(c, "SKPD")) {
            // The id lies at offset 8, so 12 bytes are needed; a shorter chunk or a zero id means
            // no parent.
            s.parent_file_id = d.size() >= 12 ? load_u32(d.data() + 8) : 0;
            s.has_parent = d.size() >= 12 && s.parent_file_id != 0;
        } else if (tag_is(c, "SKS1")) {
            auto loops = read_array<uint32_t>(d, 0, 4, "global loops", [](const uint8_t* p) { return load_u32(p); });
            if (!loops) return err(loops.error());
            auto sequences = read_array<Sequence>(d, 8, 64, "sequences", read_sequence);
            if (!sequences) return err(sequences.error());
            auto lookup = read_array<uint16_t>(d, 16, 2, "sequence lookup", read_u16_value);
            if (!lookup) return err(lookup.error());
            s.global_loops = std::move(*loops);
            s.sequences = std::move(*sequences);
            s.sequence_lookup = std::move(*lookup);
        } else if (tag_is(c, "AFID")) {
            s.anim_file_ids = afid_list(d);
        } else if (tag_is(c, "BFID")) {
            s.bone_file_ids = u32_list(d);
        }
    }
    return s;
}

}  // namespace quorvex_formats::m2
