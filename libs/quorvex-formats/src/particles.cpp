/*
 * Reads particle and ribbon emitter records from an M2 image and evaluates the spline paths that
 * particles can use. Both parsers walk fixed-layout records, take animated values through
 * m2::read_track and charge the other variable-length data to the TrackSource budget before
 * allocating. A failed track or an exceeded budget ends the whole parse, while particle curves or
 * spline points that lie out of range are just left short or empty. Spline::make turns a point
 * list into segments with a length table, which Spline::sample then searches.
 */
#include "quorvex_formats/particles.hpp"

#include <algorithm>
#include <cmath>

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/ribbons.hpp"

namespace quorvex_formats::particles {

using platform::err;

namespace {

Vec3 vec3_at(const uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }
Vec2 vec2_at(const uint8_t* p) { return {load_f32(p), load_f32(p + 4)}; }

// A life curve: timestamps as far as the data go, values when all of them are inside. None past
// the source's key budget.
template <class T, class F>
std::optional<LifeCurve<T>> read_curve(std::span<const uint8_t> d, uint64_t block, size_t value_size,
                                       const m2::TrackSource& source, F read) {
    // The 16-byte block holds a count and offset for the times, then the same pair for the values.
    // A block out of bounds gives an empty curve; nullopt is kept for the budget, so callers can
    // tell the two apart.
    LifeCurve<T> curve;
    if (!fits(d.size(), block, 16)) return curve;
    const uint8_t* b = d.data() + block;
    const uint64_t tcount = load_u32(b), toffset = load_u32(b + 4);
    const uint64_t vcount = load_u32(b + 8), voffset = load_u32(b + 12);
    // Times are cut to what fits: with 100 bytes of data, offset 90 and a count of 8, five are
    // read. Values are taken whole or not at all, so the two lists can differ in length and must
    // not be indexed in step without a check.
    const uint64_t times = toffset < d.size() ? std::min<uint64_t>(tcount, (d.size() - toffset) / 2) : 0;
    const bool values = fits(d.size(), voffset, vcount * value_size);
    // Spending comes before the reserves, so a huge count in the data is refused before memory is
    // taken for it.
    if (!source.spend(2 * times + (values ? vcount * value_size : 0))) return std::nullopt;
    curve.timestamps.reserve(times);
    for (uint64_t i = 0; i < times; ++i)
        curve.timestamps.push_back(float(load_u16(d.data() + toffset + 2 * i)) / 32767.0f);
    if (values) {
        curve.values.reserve(vcount);
        for (uint64_t i = 0; i < vcount; ++i) curve.values.push_back(read(d.data() + voffset + value_size * i));
    }
    return curve;
}

// p must point at four control points. The weights sum to 1, so u = 0 gives p[0] and u = 1 gives
// p[3]; at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
Vec3 bezier(const Vec3* p, float u) {
    const float a = 1 - u;
    const float w0 = a * a * a, w1 = 3 * a * a * u, w2 = 3 * a * u * u, w3 = u * u * u;
    Vec3 out;
    for (size_t k = 0; k < 3; ++k) out[k] = w0 * p[0][k] + w1 * p[1][k] + w2 * p[2][k] + w3 * p[3][k];
    return out;
}

// Derivative of bezier by u, not normalised: at u = 0 it is 3 * (p[1] - p[0]), which is zero when
// those points coincide.
Vec3 bezier_tangent(const Vec3* p, float u) {
    const float a = 1 - u;
    Vec3 out;
    for (size_t k = 0; k < 3; ++k)
        out[k] = 3 * a * a * (p[1][k] - p[0][k]) + 6 * a * u * (p[2][k] - p[1][k]) + 3 * u * u * (p[3][k] - p[2][k]);
    return out;
}

}  // namespace

// Sign and magnitude, not two's complement: bit 15 is the sign and the rest counts in steps of
// 1/512. 0x0200 gives 1.0 and 0x8200 gives -1.0.
float layer_parameter(uint16_t v) {
    const float magnitude = float(v & 0x7FFF) / 512.0f;
    return (v & 0x8000) ? -magnitude : magnitude;
}

// The top three bits are the whole part and the low five count 32nds: 0x30 gives 1 + 16/32 = 1.5.
float layer_scale(uint8_t b) { return float(b >> 5) + float(b & 0x1F) / 32.0f; }

Result<std::vector<Emitter>> parse_emitters(const m2::ArrayChunks& records, std::span<const uint8_t> md20,
                                            std::span<const m2::ExtendedParticle> extended,
                                            const m2::TrackSource& source) {
    std::vector<Emitter> out;
    out.reserve(records.count);
    for (size_t i = 0; i < records.count; ++i) {
        // r indexes records.data here but also serves as an offset into md20 and source below, so
        // all three must share the same origin. The fixed reads through e reach up to 0x1EC bytes
        // into a record.
        const size_t r = records.offset_of(i);
        const uint8_t* e = records.data.data() + r;
        Emitter em;
        em.flags = load_u32(e + 0x04);
        em.position = vec3_at(e + 0x08);
        em.bone = load_u16(e + 0x14);
        em.texture = load_u16(e + 0x16);
        em.first_texture = em.texture & 0x1F;
        em.blend_mode = e[0x28];
        em.emitter_type = e[0x29];
        // A stored zero becomes 1, so the cell grid is never empty.
        em.rows = std::max<uint16_t>(load_u16(e + 0x30), 1);
        em.columns = std::max<uint16_t>(load_u16(e + 0x32), 1);
        struct Field {
            m2::Track<float>* track;
            size_t offset;
        };
        // Track headers are 0x14 bytes apart, except where a float follows one: lifespan at 0x98
        // ends at 0xAC, where lifespan_variation is read, and emission_rate at 0xB0 ends at 0xC4
        // in the same way.
        const Field tracks[] = {{&em.emission_speed, 0x34},      {&em.speed_variation, 0x48},
                                {&em.vertical_range, 0x5C},      {&em.horizontal_range, 0x70},
                                {&em.gravity, 0x84},             {&em.lifespan, 0x98},
                                {&em.emission_rate, 0xB0},       {&em.emission_area_length, 0xC8},
                                {&em.emission_area_width, 0xDC}, {&em.z_source, 0xF0}};
        for (const Field& f : tracks) {
            auto track = m2::read_track<m2::value::F32>(source, r + f.offset);
            if (!track) return err(track.error());
            *f.track = std::move(*track);
        }
        em.lifespan_variation = load_f32(e + 0xAC);
        em.emission_rate_variation = load_f32(e + 0xC4);
        const auto over_budget = [&](std::string_view what) {
            return err(source.over_budget("particle emitter " + std::to_string(i) + ": " + std::string(what)));
        };
        const auto u16_at = [](const uint8_t* p) { return load_u16(p); };
        auto color = read_curve<Vec3>(md20, r + 0x104, 12, source, vec3_at);
        auto alpha = read_curve<float>(md20, r + 0x114, 2, source,
                                       [](const uint8_t* p) { return float(int16_t(load_u16(p))) / 32767.0f; });
        auto scale = read_curve<Vec2>(md20, r + 0x124, 8, source, vec2_at);
        auto head = read_curve<uint16_t>(md20, r + 0x13C, 2, source, u16_at);
        auto tail = read_curve<uint16_t>(md20, r + 0x14C, 2, source, u16_at);
        if (!color || !alpha || !scale || !head || !tail) return over_budget("life curves");
        em.color = std::move(*color);
        em.alpha = std::move(*alpha);
        em.scale = std::move(*scale);
        em.head_cell = std::move(*head);
        em.tail_cell = std::move(*tail);
        em.scale_variation = vec2_at(e + 0x134);
        em.tail_length = load_f32(e + 0x15C);
        em.twinkle_speed = load_f32(e + 0x160);
        em.twinkle_percent = load_f32(e + 0x164);
        em.twinkle_scale = vec2_at(e + 0x168);
        em.burst_multiplier = load_f32(e + 0x170);
        em.drag = load_f32(e + 0x174);
        em.base_spin = load_f32(e + 0x178);
        em.base_spin_variation = load_f32(e + 0x17C);
        em.spin = load_f32(e + 0x180);
        em.spin_variation = load_f32(e + 0x184);
        em.wind_vector = vec3_at(e + 0x1A0);
        em.wind_time = load_f32(e + 0x1AC);
        for (size_t layer = 0; layer < 2; ++layer) {
            // Each parameter is a pair of 16-bit values and the layers alternate within a
            // parameter, not the other way round: parameter_0 is at 0x1DC and 0x1E0, parameter_1
            // at 0x1E4 and 0x1E8.
            const size_t p0 = 0x1DC + 4 * layer, p1 = 0x1E4 + 4 * layer;
            em.layers[layer].parameter_0 = {layer_parameter(load_u16(e + p0)), layer_parameter(load_u16(e + p0 + 2))};
            em.layers[layer].parameter_1 = {layer_parameter(load_u16(e + p1)), layer_parameter(load_u16(e + p1 + 2))};
            em.layers[layer].scale = layer_scale(e[0x2C + layer]);
        }
        auto enabled = m2::read_track<m2::value::U8>(source, r + 0x1C8);
        if (!enabled) return err(enabled.error());
        em.enabled = std::move(*enabled);
        const uint64_t count = load_u32(e + 0x1C0), offset = load_u32(e + 0x1C4);
        // A count of zero, one above the limit or data out of bounds leaves spline_points empty
        // without an error. Whether the count forms whole segments is decided later by
        // Spline::make.
        if (count >= 1 && count <= MAX_SPLINE_POINTS && fits(md20.size(), offset, count * 12)) {
            if (!source.spend(count * 12)) return over_budget("spline points");
            em.spline_points.resize(count);
            for (uint64_t k = 0; k < count; ++k) em.spline_points[k] = vec3_at(md20.data() + offset + 12 * k);
        }
        // Extended entries match emitters by index; emitters past the end of that list get 1.0 for
        // both values.
        em.extended = i < extended.size() ? extended[i] : m2::ExtendedParticle{1.0f, 1.0f};
        out.push_back(std::move(em));
    }
    return out;
}

std::optional<Spline> Spline::make(std::vector<Vec3> points) {
    // Neighbouring segments share an end point, so n segments need 3n + 1 points: 4 and 7 are
    // accepted, 5 and 6 are not. The size test comes first so that size() - 1 cannot wrap on an
    // empty list.
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return std::nullopt;
    Spline s;
    const size_t segments = (points.size() - 1) / 3;
    s.lengths_.reserve(segments + 1);
    s.lengths_.push_back(0);
    float total = 0;
    for (size_t seg = 0; seg < segments; ++seg) {
        const Vec3* p = &points[3 * seg];
        Vec3 prev = bezier(p, 0);
        // Length is approximated by 16 straight chords per segment, and lengths_ records the
        // running total at each segment end.
        for (int k = 1; k <= 16; ++k) {
            const Vec3 cur = bezier(p, float(k) / 16.0f);
            total += std::sqrt((cur[0] - prev[0]) * (cur[0] - prev[0]) + (cur[1] - prev[1]) * (cur[1] - prev[1]) +
                               (cur[2] - prev[2]) * (cur[2] - prev[2]));
            prev = cur;
        }
        s.lengths_.push_back(total);
    }
    // Scales the table to 0..1: segment lengths 1 and 3 give {0, 0.25, 1}. When all lengths are
    // zero the table stays zero, which avoids dividing by zero.
    if (total > 0)
        for (float& l : s.lengths_) l /= total;
    s.points_ = std::move(points);
    return s;
}

std::pair<Vec3, Vec3> Spline::sample(float t) const {
    const float x = std::clamp(t, 0.0f, 1.0f);
    const size_t segments = lengths_.size() - 1;
    // The last segment is the default because x = 1 is not below the final entry, and neither is
    // any x in an all-zero table.
    size_t seg = segments - 1;
    for (size_t s = 0; s < segments; ++s) {
        if (x < lengths_[s + 1]) {
            seg = s;
            break;
        }
    }
    // Maps x to its share of the segment: with the table {0, 0.25, 1}, t = 0.625 falls in segment
    // 1 at u = 0.375 / 0.75 = 0.5. The lower bound on the divisor covers segments of zero length.
    const float u = std::clamp((x - lengths_[seg]) / std::max(lengths_[seg + 1] - lengths_[seg], 0.000001f), 0.0f, 1.0f);
    const Vec3* p = &points_[3 * seg];
    return {bezier(p, u), bezier_tangent(p, u)};
}

}  // namespace quorvex_formats::particles

namespace quorvex_formats::ribbons {

Result<std::vector<Ribbon>> parse_ribbon_emitters(std::span<const uint8_t> md20, const m2::TrackSource& source) {
    // The count and offset pair at 288 takes eight bytes, hence 296.
    if (md20.size() < 296) return platform::err(Error::truncated("M2", "ribbon emitters"));
    auto records = m2::array_chunks(md20, 288, RIBBON_SIZE, "ribbon emitters");
    if (!records) return platform::err(records.error());
    std::vector<Ribbon> out;
    out.reserve(records->count);
    // Reads the list whose count and offset pair is at the given position in md20. Unlike the
    // particle life curves, a list that array_chunks rejects fails the whole parse.
    auto u16_list = [&](size_t at, std::string_view part) -> Result<std::vector<uint16_t>> {
        auto list = m2::array_chunks(md20, at, 2, part);
        if (!list) return platform::err(list.error());
        if (!source.spend(list->count * 2)) return platform::err(source.over_budget(part));
        std::vector<uint16_t> v(list->count);
        for (size_t k = 0; k < v.size(); ++k) v[k] = load_u16(md20.data() + list->offset_of(k));
        return v;
    };
    for (size_t i = 0; i < records->count; ++i) {
        const size_t r = records->offset_of(i);
        const uint8_t* e = md20.data() + r;
        Ribbon rb;
        rb.id = load_u32(e);
        // Only the low half of the 32-bit field is kept: 0x00010005 gives bone 5.
        rb.bone = uint16_t(load_u32(e + 0x04) & 0xFFFF);
        rb.position = {load_f32(e + 0x08), load_f32(e + 0x0C), load_f32(e + 0x10)};
        auto textures = u16_list(r + 0x14, "ribbon textures");
        if (!textures) return platform::err(textures.error());
        rb.texture_indices = std::move(*textures);
        auto materials = u16_list(r + 0x1C, "ribbon materials");
        if (!materials) return platform::err(materials.error());
        rb.material_indices = std::move(*materials);
        auto color = m2::read_track<m2::value::Vec3>(source, r + 0x24);
        if (!color) return platform::err(color.error());
        auto alpha = m2::read_track<m2::value::Fixed16>(source, r + 0x38);
        if (!alpha) return platform::err(alpha.error());
        auto above = m2::read_track<m2::value::F32>(source, r + 0x4C);
        if (!above) return platform::err(above.error());
        auto below = m2::read_track<m2::value::F32>(source, r + 0x60);
        if (!below) return platform::err(below.error());
        rb.color = std::move(*color);
        rb.alpha = std::move(*alpha);
        rb.height_above = std::move(*above);
        rb.height_below = std::move(*below);
        rb.edges_per_second = load_f32(e + 0x74);
        rb.edge_lifetime = load_f32(e + 0x78);
        rb.gravity = load_f32(e + 0x7C);
        rb.rows = std::max<uint16_t>(load_u16(e + 0x80), 1);
        rb.columns = std::max<uint16_t>(load_u16(e + 0x82), 1);
        auto slot = m2::read_track<m2::value::U16>(source, r + 0x84);
        if (!slot) return platform::err(slot.error());
        auto visible = m2::read_track<m2::value::U8>(source, r + 0x98);
        if (!visible) return platform::err(visible.error());
        rb.texture_slot = std::move(*slot);
        rb.visible = std::move(*visible);
        out.push_back(std::move(rb));
    }
    return out;
}

}  // namespace quorvex_formats::ribbons
