// Hand-written bytes for one record of each family, and every reader over cut-short and
// oversized inputs: a cut file is refused, and under the sanitizers no reader reads outside the
// buffer or makes a huge allocation.
#include <gtest/gtest.h>

#include <functional>

#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/blp.hpp"
#include "quorvex_formats/lgt.hpp"
#include "quorvex_formats/wdt.hpp"
#include "quorvex_formats/wmo.hpp"
#include "support/world.hpp"

using namespace quorvex_formats;
namespace w = support::world;

TEST(WorldGolden, HandWrittenFiles) {
    const std::vector<uint8_t> wdt_bytes = {
        'R', 'E', 'V', 'M', 4, 0, 0, 0, 18, 0, 0, 0,        // MVER 18
        'D', 'H', 'P', 'M', 4, 0, 0, 0, 0x80, 0, 0, 0,      // MPHD flags 0x80
        'D', 'I', 'A', 'M', 32, 0, 0, 0,                    // MAID, one entry
        0x39, 0x30, 0, 0, 0x3A, 0x30, 0, 0, 1, 1, 1, 1, 0x3B, 0x30, 0, 0,
        2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    auto wdt = wdt::Wdt::parse(wdt_bytes);
    ASSERT_TRUE(wdt.ok());
    EXPECT_EQ(wdt->flags, 0x80u);
    EXPECT_EQ(wdt->tiles, (std::vector<wdt::TileFiles>{{12345, 12346, 12347}}));
    EXPECT_EQ(w::wdt(0x80, {{12345, 12346, 12347}}).size(), wdt_bytes.size() + 28);  // writer pads MPHD

    // MLTA and MTEX records in a light file.
    const std::vector<uint8_t> lgt_bytes = {'A', 'T', 'L', 'M', 12, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                            'X', 'E', 'T', 'M', 4, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    auto lgt = lgt::Lgt::parse(lgt_bytes);
    ASSERT_TRUE(lgt.ok());
    EXPECT_EQ(lgt->light_params, (std::vector<std::array<uint32_t, 3>>{{1, 2, 3}}));
    EXPECT_EQ(lgt->textures, (std::vector<uint32_t>{65535}));

    // A 1x1 raw BLP: header with one mip at offset 148, 4 bytes B, G, R, A.
    std::vector<uint8_t> blp_bytes = {'B', 'L', 'P', '2', 1, 0, 0, 0, 3, 8, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    blp_bytes.resize(148, 0);
    blp_bytes[20] = 148;
    blp_bytes[84] = 4;
    blp_bytes.insert(blp_bytes.end(), {0x10, 0x20, 0x30, 0x40});
    auto blp = blp::Blp::mips_rgba(blp_bytes);
    ASSERT_TRUE(blp.ok());
    EXPECT_EQ(blp->mips[0].data, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x40}));
    w::BlpSpec shape;
    shape.mips = {{0x10, 0x20, 0x30, 0x40}};
    EXPECT_EQ(w::blp(shape), blp_bytes);
}

namespace {

// Which cuts a reader must refuse.
enum class Cuts {
    Kept,      // terrain, map and map-object files: a chunk running past the end is cut, not refused
    Refused,   // light files: a chunk running past the end is an error (fewer than 8 trailing
               // bytes after whole chunks are ignored)
    AllRefused,  // textures: every cut leaves a mip level short
};

struct Reader {
    const char* name;
    std::vector<uint8_t> file;
    std::function<bool(std::span<const uint8_t>)> parse;  // true when it parsed
    Cuts cuts = Cuts::Kept;
};

// True when the reader must refuse the file cut to n bytes.
bool must_refuse(const Reader& r, size_t n) {
    switch (r.cuts) {
        case Cuts::Kept: return false;
        case Cuts::AllRefused: return true;
        case Cuts::Refused:
            for (size_t end : support::chunk_ends(r.file))
                if (n >= end && n - end < 8) return false;
            return true;
    }
    return true;
}


std::vector<Reader> readers() {
    std::vector<Reader> out;
    w::McnkSpec mcnk;
    mcnk.heights = std::vector<float>(145, 1.0f);
    mcnk.normals = std::vector<std::array<int8_t, 3>>(145, {0, 0, 127});
    w::LiquidSpec liquid;
    liquid.exists_bitmap = std::vector<uint8_t>(8, 0xFF);
    liquid.vertex_heights = std::vector<float>(81, 0.0f);
    out.push_back({"adt root", w::adt_root({mcnk, mcnk}, {liquid}),
                   [](auto b) { return adt::AdtRoot::parse(b).ok(); }});
    out.push_back({"adt tex",
                   w::adt_tex({1, 2}, {3, 4}, {{}}, {{{1, 0, {}}, {2, 0x300, w::rle_alpha(std::vector<uint8_t>(4096, 9))}}}),
                   [](auto b) { return adt::AdtTex::parse(b, true).ok(); }});
    out.push_back({"adt obj",
                   w::adt_obj({"a.m2"}, {{0, {}, {}, 1024, 0}}, {"b.wmo"}, {{0, {}, {}, 0, 0, 0}}),
                   [](auto b) {
                       return adt::AdtObj::parse(b, [](std::string_view) { return std::optional<uint32_t>(1); }).ok();
                   }});
    out.push_back({"wdt", w::wdt(0, std::vector<w::WdtTile>(4, {1, 2, 3})),
                   [](auto b) { return wdt::Wdt::parse(b).ok(); }});
    w::WmoRootSpec root;
    root.groups.resize(2);
    root.group_file_ids = std::vector<uint32_t>{1, 2};
    root.materials.resize(2);
    root.doodad_sets = {{"set", 0, 1}};
    root.doodad_ids = {5};
    root.doodads = {{0, {}, {0, 0, 0, 1}, 1}};
    out.push_back({"wmo root", w::wmo_root(root), [](auto b) { return wmo::WmoRoot::parse(b).ok(); }});
    w::WmoGroupSpec group;
    group.positions = {{0, 0, 0}};
    group.indices = {0, 0, 0};
    group.batches = {{}};
    group.colour_sets = {{{1, 1, 1, 1}}};
    group.liquid = w::WmoLiquidSpec{2, 2, 1, 1, {}, {0, 0, 0, 0}, {0}};
    out.push_back({"wmo group", w::wmo_group(group), [](auto b) { return wmo::WmoGroup::parse(b).ok(); }});
    support::ChunkWriter light;
    light.chunk("MPL3", w::light_record({}, 56)).chunk("MSLT", w::light_record({}, 64));
    out.push_back({"lgt", light.take(), [](auto b) { return lgt::Lgt::parse(b).ok(); }, Cuts::Refused});
    w::BlpSpec blp;
    blp.encoding = 1;
    blp.width = blp.height = 4;
    blp.has_mips = 1;
    blp.palette.assign(1024, 1);
    blp.mips = {std::vector<uint8_t>(32, 3), std::vector<uint8_t>(8, 3), std::vector<uint8_t>(2, 3)};
    out.push_back({"blp", w::blp(blp), [](auto b) { return blp::Blp::mips_rgba(b).ok(); }, Cuts::AllRefused});
    return out;
}

}  // namespace

TEST(WorldCorrupt, EveryCutLengthIsRefusedOrKeptByTheReadersRule) {
    for (const Reader& r : readers()) {
        ASSERT_TRUE(r.parse(r.file)) << r.name << ": the whole fixture must parse";
        size_t refused = 0;
        for (size_t n = 0; n < r.file.size(); ++n) {
            // A fresh heap copy of exactly n bytes, so any read past it is caught.
            std::vector<uint8_t> cut(r.file.begin(), r.file.begin() + long(n));
            const bool parsed = r.parse(cut);
            refused += parsed ? 0 : 1;
            if (must_refuse(r, n)) {
                EXPECT_FALSE(parsed) << r.name << " cut to " << n << " of " << r.file.size() << " bytes";
            }
        }
        // Even the readers that keep cut chunks refuse a file cut inside a header they need.
        EXPECT_GT(refused, 0u) << r.name;
    }
}

TEST(WorldCorrupt, OversizedCountsAndSizesAreHandled) {
    for (const Reader& r : readers()) {
        // Overwrite each aligned u32 in turn with huge values: sizes, counts and offsets alike.
        for (size_t at = 0; at + 4 <= r.file.size(); at += 4) {
            for (uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u}) {
                std::vector<uint8_t> bad = r.file;
                for (size_t k = 0; k < 4; ++k) bad[at + k] = uint8_t(v >> (8 * k));
                (void)r.parse(bad);
            }
        }
    }
}
