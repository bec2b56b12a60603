/*
 * Builds small skins and models in memory, then checks what the skin, particle and ribbon readers
 * make of them, down to exact error text. Model data takes one path: arrays and tracks go into an
 * Md20, records naming their offsets are added next, the header pair at 296 (particles) or 288
 * (ribbons) is pointed at the records, and the taken bytes go through M2::parse. The readers then
 * get the parsed md20 bytes and a track source from the same model. The curve budget and short
 * header checks skip the model and hand over raw bytes.
 */
#include <gtest/gtest.h>

#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"
#include "quorvex_formats/skin.hpp"
#include "support/models.hpp"

using namespace quorvex_formats;
using support::ByteWriter;
namespace sm = support::models;

TEST(Skin, ReadsArrays) {
    sm::SkinSubmesh sub;
    sub.id = 401;
    // The level extends the 16-bit index start: (1 << 16) + 10 = 65546, the value expected below.
    // A reader that ignored it would return 10.
    sub.level = 1;
    sub.index_start = 10;
    sub.index_count = 6;
    sub.vertex_count = 4;
    sm::SkinBatch a, b;
    a.material = 2;
    b.material = 3;  // two batches may name the same submesh
    auto file = sm::skin({0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, {sub}, {a, b}, 64);
    auto skin = skin::Skin::parse(file);
    ASSERT_TRUE(skin.ok()) << skin.error().to_string();
    EXPECT_EQ(skin->vertex_lookup, (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(skin->indices.size(), 6u);
    ASSERT_EQ(skin->submeshes.size(), 1u);
    EXPECT_EQ(skin->submeshes[0].index_start, 65546u);
    EXPECT_EQ(skin->submeshes[0].id, 401);
    EXPECT_FLOAT_EQ(skin->submeshes[0].sort_radius, 7);
    ASSERT_EQ(skin->batches.size(), 2u);
    EXPECT_EQ(skin->batches[1].material_index, 3);
    // Neither batch sets a color index, so this is the value the support struct starts with, read
    // back unsigned.
    EXPECT_EQ(skin->batches[0].color_index, 0xFFFF);
    EXPECT_EQ(skin->max_bones, 64u);
}

// The header is the magic, five count and offset pairs of 8 bytes (4 to 44), then the bone limit
// at 44. A 44-byte header still parses, with a limit of 0. Cutting to 43 breaks the last pair,
// batches; cutting to 11 breaks the first, vertex lookup.
TEST(Skin, HeaderLengths) {
    std::vector<uint8_t> header = {'S', 'K', 'I', 'N'};
    header.resize(44, 0);
    EXPECT_EQ(skin::Skin::parse(header)->max_bones, 0u);
    header.resize(48, 0);
    header[44] = 9;
    EXPECT_EQ(skin::Skin::parse(header)->max_bones, 9u);
    header.resize(43);
    EXPECT_EQ(skin::Skin::parse(header).error().to_string(), "skin: truncated while reading batches");
    header.resize(11);
    EXPECT_EQ(skin::Skin::parse(header).error().to_string(), "skin: truncated while reading vertex lookup");
    EXPECT_EQ(skin::Skin::parse(std::vector<uint8_t>{'S', 'K'}).error().to_string(),
              "skin: bad magic \"SK\", expected \"SKIN\"");
    auto file = sm::skin({1, 2}, {}, {}, {});
    // Only the low offset byte changes, so 48 becomes 240 in a file of 52 bytes. The count of 2
    // stays, which makes the read itself fail, not the header.
    file[8] = 0xF0;  // vertex lookup offset far past the end
    EXPECT_EQ(skin::Skin::parse(file).error().what, "vertex lookup");
}

namespace {

// An emitter record with its f32 and u8 tracks (empty, no sequences), written into a model.
ByteWriter emitter_record(sm::Md20& m, uint16_t texture, uint16_t rows, uint16_t columns) {
    ByteWriter e = sm::emitter_record(m);
    // Patches are by byte offset inside the record, so they must be made before the record is
    // copied into a larger writer.
    e.patch_u32(0x04, 0x11);
    e.patch_u16(0x16, texture);
    e.patch_u8(0x28, 2);
    e.patch_u16(0x30, rows);
    e.patch_u16(0x32, columns);
    e.patch_u8(0x2C, 0x48);
    // Sign and magnitude with 512 as one: 0x0200 is 1.0 and 0x8200 is -1.0. Read as two's
    // complement, 0x8200 would give -63.
    e.patch_u16(0x1DC, 0x8200);
    e.patch_u16(0x1DE, 0x0200);
    return e;
}

}  // namespace

TEST(Particles, EmitterFields) {
    sm::Md20 m;
    ByteWriter records;
    // Zero rows and columns must come back as 1. The texture field 0x0443 must give 3, so its
    // higher bits may not leak into the first texture.
    records.bytes(emitter_record(m, 0x0443, 0, 0));
    ByteWriter second = emitter_record(m, 1, 4, 2);
    // Spline points and an alpha life curve whose values run past the data.
    const uint32_t points = m.add(sm::vec3s({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}).first);
    second.patch_u32(0x1C0, 4);
    second.patch_u32(0x1C4, points);
    // Stamps are divided by 32767, so these read as 0, 1 and just above 2. A signed read would
    // turn the last into a small negative number.
    const uint32_t stamps = m.add(ByteWriter().u16(0).u16(32767).u16(0xFFFF));
    second.patch_u32(0x114, 3);
    second.patch_u32(0x118, stamps);
    second.patch_u32(0x11C, 3);
    // The value offset lies far past the end. The emitter still parses: the curve keeps its three
    // timestamps and its values come back empty.
    second.patch_u32(0x120, 0xFFFFFF00);
    records.bytes(second);
    const uint32_t at = m.add(records);
    m.array(296, 2, at);
    auto model = m2::M2::parse(m.take());
    ASSERT_TRUE(model.ok());
    auto chunks = m2::array_chunks(model->md20, 296, particles::EMITTER_SIZE, "particle emitters");
    ASSERT_TRUE(chunks.ok());
    // One entry for two emitters: the first takes it, and the second has none and must fall back
    // to 1, 1.
    const std::vector<m2::ExtendedParticle> extended = {{0.5f, 2.0f}};
    auto emitters = particles::parse_emitters(*chunks, model->md20, extended, m2::model_source(*model, {}));
    ASSERT_TRUE(emitters.ok()) << emitters.error().to_string();
    ASSERT_EQ(emitters->size(), 2u);
    const auto& e0 = (*emitters)[0];
    EXPECT_EQ(e0.flags, 0x11u);
    EXPECT_EQ(e0.first_texture, 3);
    EXPECT_EQ(e0.rows, 1);
    EXPECT_EQ(e0.columns, 1);
    EXPECT_EQ(e0.blend_mode, 2);
    EXPECT_FLOAT_EQ(e0.layers[0].parameter_0[0], -1.0f);
    EXPECT_FLOAT_EQ(e0.layers[0].parameter_0[1], 1.0f);
    EXPECT_FLOAT_EQ(e0.layers[0].scale, 2.25f);
    EXPECT_EQ(e0.extended, (m2::ExtendedParticle{0.5f, 2.0f}));
    EXPECT_TRUE(e0.spline_points.empty());
    const auto& e1 = (*emitters)[1];
    EXPECT_EQ(e1.rows, 4);
    EXPECT_EQ(e1.columns, 2);
    EXPECT_EQ(e1.extended, (m2::ExtendedParticle{1.0f, 1.0f}));
    EXPECT_EQ(e1.spline_points.size(), 4u);
    ASSERT_EQ(e1.alpha.timestamps.size(), 3u);
    EXPECT_FLOAT_EQ(e1.alpha.timestamps[1], 1.0f);
    EXPECT_FLOAT_EQ(e1.alpha.timestamps[2], 65535.0f / 32767.0f);  // unsigned: above 2
    EXPECT_TRUE(e1.alpha.values.empty());
}

// Life curves of many emitters naming one run of keys are bounded as tracks are: refused where
// the source's budget ends; a few emitters sharing the run read.
TEST(Particles, LifeCurvesHeldAreBoundedByTheSourceBytes) {
    // A run is 2000 stamps of 2 bytes and 2000 values of 12 bytes, 28,000 bytes in all, charged
    // again for each emitter that names it.
    constexpr uint32_t KEYS = 2000;
    const auto emitters_over_one_run = [](uint32_t emitters) {
        // The shared run starts right after the last record, stamps first; the values follow 2 *
        // KEYS bytes later.
        const uint32_t run = emitters * uint32_t(particles::EMITTER_SIZE);
        ByteWriter w;
        for (uint32_t i = 0; i < emitters; ++i) {
            ByteWriter e;
            e.zeros(particles::EMITTER_SIZE);
            e.patch_u32(0x104, KEYS);
            e.patch_u32(0x108, run);
            e.patch_u32(0x10C, KEYS);
            e.patch_u32(0x110, run + 2 * KEYS);
            w.bytes(e);
        }
        for (uint32_t k = 0; k < KEYS; ++k) w.u16(uint16_t(k));
        for (uint32_t k = 0; k < KEYS; ++k) w.f32(1).f32(float(k)).f32(0);
        return w.take();
    };
    // Four emitters hold 112,000 bytes against a budget of 119,872 and pass. With 100, the first
    // eleven use 308,000 of 308,800, so the twelfth, index 11, is the one refused.
    for (uint32_t emitters : {4u, 100u}) {
        const std::vector<uint8_t> md20 = emitters_over_one_run(emitters);
        const m2::ArrayChunks records{md20, 0, particles::EMITTER_SIZE, emitters};
        const m2::TrackSource source{md20, {}, {}, "M2", 0};
        auto parsed = particles::parse_emitters(records, md20, {}, source);
        if (emitters == 4) {
            ASSERT_TRUE(parsed.ok()) << parsed.error().to_string();
            EXPECT_EQ(parsed->back().color.values.back(), (m2::Vec3{1, float(KEYS - 1), 0}));
        } else {
            // 100 records and the run: 77,200 bytes, a budget of 308,800, 28,000 per emitter.
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().to_string(),
                      "M2: particle emitter 11: life curves past 308800 bytes, the budget of its source");
        }
    }
}

TEST(Particles, LayerValuesAndSplines) {
    EXPECT_FLOAT_EQ(particles::layer_parameter(0x8200), -1.0f);
    EXPECT_FLOAT_EQ(particles::layer_parameter(0x0200), 1.0f);
    // Five fraction bits: 0x48 is 72, and 72 / 32 = 2.25.
    EXPECT_FLOAT_EQ(particles::layer_scale(0x48), 2.25f);

    // Cubic pieces share their end points, so a valid count is 4, 7, 10 and so on. A single point
    // fits 3n + 1 but holds no piece and is refused too.
    for (size_t n : {0u, 1u, 3u, 5u, 6u}) EXPECT_FALSE(particles::Spline::make(std::vector<m2::Vec3>(n)).has_value()) << n;
    auto line = particles::Spline::make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    ASSERT_TRUE(line.has_value());
    // Lengths are running fractions of the whole, starting at 0, so there is one more entry than
    // there are pieces.
    EXPECT_EQ(line->lengths(), (std::vector<float>{0, 1}));
    // Parameters outside 0 to 1 clamp to the ends. The tangent is the unnormalized cubic
    // derivative, 3 * (second point - first point) = (3, 0, 0).
    auto [start, start_tangent] = line->sample(-3);
    EXPECT_EQ(start, (m2::Vec3{0, 0, 0}));
    EXPECT_EQ(start_tangent, (m2::Vec3{3, 0, 0}));
    EXPECT_EQ(line->sample(2).first, (m2::Vec3{3, 0, 0}));
    auto mid = line->sample(0.5f).first;
    EXPECT_NEAR(mid[0], 1.5f, 1e-5);

    auto two = particles::Spline::make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 9, 0}});
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->lengths().size(), 3u);
    EXPECT_NEAR(two->lengths()[1], 0.25f, 1e-5);  // 3 of 12 units
    EXPECT_NEAR(two->sample(1.0f).first[1], 9.0f, 1e-5);

    // With all points equal the total length is 0, so dividing by it would give NaN. Lengths,
    // position and tangent must stay finite.
    auto still = particles::Spline::make(std::vector<m2::Vec3>(4, {5, 5, 5}));
    EXPECT_EQ(still->lengths(), (std::vector<float>{0, 0}));
    for (float t : {0.0f, 0.3f, 1.0f}) {
        EXPECT_EQ(still->sample(t).first, (m2::Vec3{5, 5, 5}));
        EXPECT_EQ(still->sample(t).second, (m2::Vec3{0, 0, 0}));
    }
}

namespace {
ByteWriter ribbon_record(sm::Md20& m, uint32_t bone, uint16_t rows, uint32_t textures_at, uint32_t texture_count,
                         const ByteWriter* alpha = nullptr) {
    // Fields are appended in file order, so adding or moving one shifts all that follow. The alpha
    // track is the second of the first four tracks.
    ByteWriter r;
    r.u32(7).u32(bone).f32(1).f32(2).f32(3);
    r.u32(texture_count).u32(textures_at).u32(0).u32(0);
    r.bytes(m.track({})).bytes(alpha ? *alpha : m.track({})).bytes(m.track({})).bytes(m.track({}));
    r.f32(10).f32(1).f32(0).u16(rows).u16(0);
    r.bytes(m.track({})).bytes(m.track({}));
    r.zeros(4);
    return r;
}
}  // namespace

TEST(Ribbons, Records) {
    sm::Md20 m;
    const uint32_t textures = m.add(ByteWriter().u16(3).u16(4));
    ByteWriter records;
    // Only the low 16 bits of the bone field count: 0x00010002 reads as bone 2. Zero rows and
    // columns become 1 here as well.
    records.bytes(ribbon_record(m, 0x00010002, 0, textures, 2));
    records.bytes(ribbon_record(m, 1, 4, textures, 0));
    m.array(288, 2, m.add(records));
    auto model = m2::M2::parse(m.take());
    ASSERT_TRUE(model.ok());
    auto ribbons = ribbons::parse_ribbon_emitters(model->md20, m2::model_source(*model, {}));
    ASSERT_TRUE(ribbons.ok()) << ribbons.error().to_string();
    ASSERT_EQ(ribbons->size(), 2u);
    EXPECT_EQ((*ribbons)[0].bone, 2);
    EXPECT_EQ((*ribbons)[0].texture_indices, (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ((*ribbons)[0].rows, 1);
    EXPECT_EQ((*ribbons)[0].columns, 1);
    EXPECT_EQ((*ribbons)[1].rows, 4);
    EXPECT_FLOAT_EQ((*ribbons)[1].edges_per_second, 10);
}

TEST(Ribbons, Failures) {
    // The ribbon pair fills bytes 288 to 295, so 295 bytes is one short of holding it.
    std::vector<uint8_t> short_data(295, 0);
    EXPECT_EQ(ribbons::parse_ribbon_emitters(short_data, {}).error().to_string(),
              "M2: truncated while reading ribbon emitters");

    sm::Md20 m;
    ByteWriter records;
    records.bytes(ribbon_record(m, 0, 0, 0xFFFFFF00, 2));
    m.array(288, 1, m.add(records));
    auto model = m2::M2::parse(m.take());
    EXPECT_EQ(ribbons::parse_ribbon_emitters(model->md20, m2::model_source(*model, {})).error().to_string(),
              "M2: truncated while reading ribbon textures");

    sm::Md20 m2b;
    sm::TrackSpec shape;
    shape.sequences = {{{0}, sm::i16s({1}), false}};
    ByteWriter broken = m2b.track(shape);
    // Offset 12 of a track holds its count of value arrays. The track was built with one sequence,
    // so the two counts now disagree, 1 against 5.
    broken.patch_u32(12, 5);
    ByteWriter two;
    // The sound ribbon comes first, which shows that one bad track in a later record fails the
    // whole result instead of returning the ribbons read so far.
    two.bytes(ribbon_record(m2b, 0, 0, 0, 0)).bytes(ribbon_record(m2b, 0, 0, 0, 0, &broken));
    m2b.array(288, 2, m2b.add(two));
    auto model2 = m2::M2::parse(m2b.take());
    auto result = ribbons::parse_ribbon_emitters(model2->md20, m2::model_source(*model2, {}));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().to_string().find("1 timestamp arrays vs 5 value arrays"), std::string::npos);
}
