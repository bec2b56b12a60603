// Hand-written bytes for a small model and skin, and the model readers over cut-short and
// oversized inputs: a cut file is refused, and under the sanitizers no reader reads outside the
// buffer or makes a huge allocation.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>

#include "quorvex_formats/m2.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_formats/ribbons.hpp"
#include "quorvex_formats/skin.hpp"
#include "support/models.hpp"

using namespace quorvex_formats;
using support::ByteWriter;
namespace sm = support::models;

TEST(ModelGolden, HandWrittenMd20AndSkin) {
    // MD20, version 272 (0x110), one global loop of 2000 ms at offset 248; all other arrays empty.
    std::vector<uint8_t> md20(252, 0);
    const uint8_t head[] = {'M', 'D', '2', '0', 0x10, 0x01, 0, 0};
    std::copy(std::begin(head), std::end(head), md20.begin());
    md20[20] = 1;     // global loops: count 1
    md20[24] = 248;   // at offset 248
    md20[184] = 0x00; // bounding radius 2.0f = 0x40000000
    md20[187] = 0x40;
    md20[248] = 0xD0;  // 2000
    md20[249] = 0x07;
    auto model = m2::M2::parse(md20);
    ASSERT_TRUE(model.ok()) << model.error().to_string();
    EXPECT_EQ(model->version, 272u);
    EXPECT_EQ(model->global_loops, (std::vector<uint32_t>{2000}));
    EXPECT_FLOAT_EQ(model->bounding_radius, 2.0f);
    EXPECT_EQ(model->md20, md20);

    // SKIN with one vertex-lookup entry (7) and one index (0), max bones 21.
    const std::vector<uint8_t> skin_bytes = {
        'S', 'K', 'I', 'N',
        1, 0, 0, 0, 48, 0, 0, 0,   // vertex lookup: 1 at 48
        1, 0, 0, 0, 50, 0, 0, 0,   // indices: 1 at 50
        0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 52, 0, 0, 0,   // submeshes: none, at the end
        0, 0, 0, 0, 52, 0, 0, 0,   // batches: none, at the end
        21, 0, 0, 0,
        7, 0, 0, 0};
    auto skin = skin::Skin::parse(skin_bytes);
    ASSERT_TRUE(skin.ok()) << skin.error().to_string();
    EXPECT_EQ(skin->vertex_lookup, (std::vector<uint16_t>{7}));
    EXPECT_EQ(skin->indices, (std::vector<uint16_t>{0}));
    EXPECT_EQ(skin->max_bones, 21u);
    EXPECT_EQ(sm::skin({7}, {0}, {}, {}), skin_bytes);
}

namespace {

// The whole model as an MD21 file with a file-id chunk after the model chunk.
std::vector<uint8_t> full_model() {
    sm::FullModel options;
    options.md21_chunks = {{"SFID", {1, 0, 0, 0}}};
    return sm::full_model(options);
}

// Parses a model and reads every track-carrying array; true when all of it read.
bool read_all(std::span<const uint8_t> bytes) {
    auto model = m2::M2::parse(bytes);
    if (!model) return false;
    bool ok = parse_bones(*model, {}).ok();
    ok = parse_color_tracks(*model, {}).ok() && ok;
    auto chunks = m2::array_chunks(model->md20, 296, particles::EMITTER_SIZE, "particle emitters");
    if (chunks)
        ok = particles::parse_emitters(*chunks, model->md20, model->extended_particles, m2::model_source(*model, {}))
                 .ok() && ok;
    else
        ok = false;
    ok = ribbons::parse_ribbon_emitters(model->md20, m2::model_source(*model, {})).ok() && ok;
    return ok;
}


}  // namespace

TEST(ModelCorrupt, EveryCutLengthIsRefused) {
    // A fresh heap copy of exactly n bytes each time, so any read past it is caught. Every cut
    // inside the model chunk is refused; the chunks after it may be cut (they are cut, not refused).
    const auto file = full_model();
    ASSERT_TRUE(read_all(file));
    const std::set<size_t> ends = support::chunk_ends(file);
    ASSERT_GE(ends.size(), 3u);  // 0, the model chunk, the file-id chunk
    const size_t model_end = *std::next(ends.begin());
    for (size_t n = 0; n < model_end; ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        EXPECT_FALSE(read_all(cut)) << "model cut to " << n << " of " << file.size() << " bytes";
    }
    for (size_t n = model_end; n < file.size(); ++n) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        EXPECT_TRUE(read_all(cut)) << "model cut to " << n << " of " << file.size() << " bytes";
    }
    sm::SkinSubmesh sub;
    auto skin_file = sm::skin({1, 2, 3}, {0, 1, 2}, {sub}, {{}});
    ASSERT_TRUE(skin::Skin::parse(skin_file).ok());
    for (size_t n = 0; n < skin_file.size(); ++n) {
        std::vector<uint8_t> cut(skin_file.begin(), skin_file.begin() + long(n));
        EXPECT_FALSE(skin::Skin::parse(cut).ok()) << "skin cut to " << n << " of " << skin_file.size() << " bytes";
    }
}

TEST(ModelCorrupt, OversizedCountsAndOffsetsAreHandled) {
    const auto file = full_model();
    for (size_t at = 0; at + 4 <= file.size(); at += 4) {
        for (uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x00100000u}) {
            std::vector<uint8_t> bad = file;
            for (size_t k = 0; k < 4; ++k) bad[at + k] = uint8_t(v >> (8 * k));
            (void)read_all(bad);
        }
    }
    auto skel = sm::chunked({{"SKL1", {}},
                             {"SKA1", ByteWriter().u32(1).u32(8).bytes(sm::attachment_record(1, 1, {})).take()},
                             {"SKS1", ByteWriter().u32(0).u32(24).u32(0).u32(24).u32(0).u32(24).take()},
                             {"SKPD", std::vector<uint8_t>(12, 1)}});
    ASSERT_TRUE(m2::Skeleton::parse(skel).ok());
    for (size_t at = 0; at + 4 <= skel.size(); at += 4) {
        std::vector<uint8_t> bad = skel;
        for (size_t k = 0; k < 4; ++k) bad[at + k] = 0xFF;
        (void)m2::Skeleton::parse(bad);
    }
}
