/*
 * Checks how character textures are painted onto RGBA canvases and how finished canvases become
 * mipmapped textures keyed by texture type. The early tests drive one step each: blend_into paints
 * one texture into a rectangle, match_layers and section_rects decide what goes where, and
 * finish_canvases builds the mip chains. The later tests run composite as a whole, with
 * fake_texture in place of storage and a log capture for its warnings. Sources are mostly flat
 * colours with a distinctive red byte, so reading back one pixel tells which texture or mip level
 * painted it.
 */
#include "quorvex_render/model/composite.hpp"

#include <gtest/gtest.h>

#include <array>

#include "support/data.hpp"

using namespace quorvex_render;
using namespace quorvex_render::character;
using quorvex_data::character::RaceModel;
using quorvex_data::character::TextureLayer;
using Rgba = std::array<uint8_t, 4>;

namespace {

// Only mip level 0 is filled, so the size of the target rectangle cannot change which level gets
// sampled.
model::ModelTexture solid(uint32_t w, uint32_t h, Rgba c) {
    model::ModelTexture t;
    t.width = w;
    t.height = h;
    std::vector<uint8_t> px;
    for (uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), c.begin(), c.end());
    t.mips.push_back(std::move(px));
    return t;
}

Canvas filled(uint32_t w, uint32_t h, Rgba c) {
    Canvas canvas{w, h, {}};
    for (uint32_t i = 0; i < w * h; ++i) canvas.pixels.insert(canvas.pixels.end(), c.begin(), c.end());
    return canvas;
}

// Pixels are row-major with four bytes each and no row padding; x and y must lie inside the
// canvas.
Rgba pixel(const Canvas& c, uint32_t x, uint32_t y) {
    const uint8_t* p = &c.pixels[(y * c.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Rgba texel(const model::ModelTexture& t, std::size_t level, uint32_t x, uint32_t y) {
    // The row stride has to be the level's own width, held at 1 or more: a 3 wide texture has a
    // level 1 that is 1 wide, and a 1 wide one would otherwise shift down to 0.
    const uint32_t w = std::max<uint32_t>(1, t.width >> level);
    const uint8_t* p = &t.mips[level][(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The default mask of -1 has every bit set, so a layer is limited to particular sections only when
// a test passes a mask.
TextureLayer layer(std::array<uint32_t, 2> targets, uint32_t type, int32_t order, uint32_t mode, int64_t mask = -1) {
    TextureLayer l;
    l.texture_targets = targets;
    l.texture_type = type;
    l.layer = order;
    l.blend_mode = mode;
    l.section_mask = mask;
    return l;
}

// Textures by FileDataID: id 1xx is a 1x1 texture whose red byte is xx; 999 fails.
model::LoadResult<model::ModelTexture> fake_texture(uint32_t id) {
    // The message text matters: composite puts its label in front of it, and TheStageInOrder
    // compares the whole log line.
    if (id == 999) return platform::err(model::LoadError::message("FileDataID 999: not in the storage"));
    return solid(1, 1, {static_cast<uint8_t>(id - 100), 0, 0, 255});
}

}  // namespace

TEST(Composite, BlendModesOnATwoByTwoCanvas) {
    struct Case {
        uint32_t mode;
        Rgba dest;
        Rgba expected;
    };
    // Canvas alpha 77 lies below the source's 153, so the result shows whether a mode replaces
    // alpha (0 and 1), raises it (2) or keeps it (3 to 8).
    const Rgba d{100, 40, 220, 77};
    // Mode 3 adds the source scaled by its alpha and clamps: 220 + 140 * 0.6 = 304 becomes 255.
    // Modes 4 to 8 combine both colours first, then mix the result in by alpha; for mode 4 red,
    // 100 * 60 / 255 = 23.5, and 23.5 * 0.6 + 100 * 0.4 rounds to 54. Modes 6 and 8 share a
    // formula but pick its branch by canvas and by source value respectively, so only green
    // (canvas 40, source 200) separates them, 54 against 113. Modes 9, 15 and 200 give the result
    // of mode 2.
    const std::vector<Case> cases = {
        {0, d, {60, 200, 140, 153}},   {1, d, {60, 200, 140, 153}},    {2, d, {76, 136, 172, 153}},
        {3, d, {136, 160, 255, 77}},   {4, d, {54, 35, 160, 77}},      {5, d, {68, 54, 233, 77}},
        {6, d, {68, 54, 222, 77}},     {7, d, {122, 141, 232, 77}},    {8, d, {68, 113, 222, 77}},
        {9, d, {76, 136, 172, 153}},   {15, d, {76, 136, 172, 153}},   {200, d, {76, 136, 172, 153}},
        // Mode 2 never lowers the canvas alpha; modes 3..8 keep it even when the source is opaque.
        {2, {100, 40, 220, 230}, {76, 136, 172, 230}},
        {0, {100, 40, 220, 230}, {60, 200, 140, 153}},
    };
    const model::ModelTexture src = solid(1, 1, {60, 200, 140, 153});  // a = 0.6
    for (const Case& c : cases) {
        Canvas canvas = filled(2, 2, c.dest);
        blend_into(canvas, src, {0, 0, 2, 2}, c.mode);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(pixel(canvas, x, y), c.expected) << "mode " << c.mode;
    }
}

TEST(Composite, BilinearSampleOverTheWholeRectangle) {
    model::ModelTexture src = solid(2, 1, {0, 0, 0, 255});
    src.mips[0][4] = 200;  // texel 1 red
    Canvas canvas = filled(4, 1, {0, 0, 0, 0});
    blend_into(canvas, src, {0, 0, 4, 1}, 0);
    // Samples are taken at pixel centres: x = 1 maps to (1 + 0.5) / 4 * 2 - 0.5 = 0.25, a quarter
    // of the way from 0 to 200, hence 50. The outer pixels map to -0.25 and 1.25 and clamp to the
    // edge texels.
    const std::array<uint8_t, 4> red = {0, 50, 150, 200};
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(canvas, x, 0)[0], red[x]) << x;

    // A 1x1 source fills the whole section with its colour.
    Canvas big = filled(8, 8, {0, 0, 0, 0});
    blend_into(big, solid(1, 1, {9, 8, 7, 255}), {2, 3, 5, 4}, 1);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // A rectangle is x, y, width, height with an exclusive end, so {2, 3, 5, 4} covers
            // columns 2 to 6 and rows 3 to 6.
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
            EXPECT_EQ(pixel(big, x, y), (inside ? Rgba{9, 8, 7, 255} : Rgba{0, 0, 0, 0})) << x << "," << y;
        }
}

TEST(Composite, MipChoiceAndShortLevels) {
    // A 4x4 texture whose three levels are red 10, 20 and 30.
    model::ModelTexture src;
    src.width = 4;
    src.height = 4;
    for (uint8_t level = 0; level < 3; ++level) {
        const uint32_t side = 4u >> level;
        std::vector<uint8_t> px;
        for (uint32_t i = 0; i < side * side; ++i) px.insert(px.end(), {static_cast<uint8_t>(10 * (level + 1)), 0, 0, 255});
        src.mips.push_back(px);
    }
    struct Case {
        uint32_t w, h;
        uint8_t red;
    };
    // The level used is the smallest one that still covers the rectangle in both directions, with
    // level 0 for anything larger. 2x2 fits level 1, but 2x3 is taller than that level's 2 rows
    // and goes back to level 0.
    const std::vector<Case> cases = {{8, 8, 10}, {4, 4, 10}, {3, 3, 10}, {2, 2, 20}, {2, 3, 10},
                                     {1, 1, 30}, {1, 2, 20}, {3, 1, 10}};
    for (const Case& c : cases) {
        Canvas canvas = filled(8, 8, {0, 0, 0, 0});
        blend_into(canvas, src, {0, 0, c.w, c.h}, 0);
        EXPECT_EQ(pixel(canvas, 0, 0)[0], c.red) << c.w << "x" << c.h;
    }

    // The chosen level holds too few bytes: nothing is painted. Zero-sized rectangles paint nothing.
    model::ModelTexture short_level = src;
    // Level 1 is 2x2 and needs 16 bytes, so 15 is one short; the 2x2 rectangle below is what
    // selects that level.
    short_level.mips[1].resize(15);
    Canvas canvas = filled(8, 8, {1, 2, 3, 4});
    blend_into(canvas, short_level, {0, 0, 2, 2}, 0);
    blend_into(canvas, src, {0, 0, 0, 5}, 0);
    blend_into(canvas, src, {0, 0, 5, 0}, 0);
    EXPECT_EQ(canvas.pixels, filled(8, 8, {1, 2, 3, 4}).pixels);
}

// Clipping may drop pixels but must not rescale: the source stays stretched over the full 5x6
// rectangle even where the canvas ends. The 4x4 canvas must therefore match the same corner of an
// 8x8 canvas that holds the rectangle entirely.
TEST(Composite, ClippingKeepsTheFullMapping) {
    model::ModelTexture src = solid(2, 2, {0, 0, 0, 255});
    for (uint8_t i = 0; i < 4; ++i) src.mips[0][i * 4] = static_cast<uint8_t>(40 + 60 * i);
    Canvas clipped = filled(4, 4, {0, 0, 0, 0});
    Canvas whole = filled(8, 8, {0, 0, 0, 0});
    blend_into(clipped, src, {2, 1, 5, 6}, 2);
    blend_into(whole, src, {2, 1, 5, 6}, 2);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(clipped, x, y), pixel(whole, x, y)) << x << "," << y;
    // Guards against a trivial pass: if both canvases were flat or empty, the comparison above
    // would succeed without testing the mapping.
    EXPECT_NE(pixel(clipped, 2, 1), pixel(clipped, 3, 3));

    // Rectangles that start outside, or whose end passes the u32 range, touch nothing outside.
    for (const Rect& r : {Rect{4, 0, 2, 2}, Rect{0, 4, 2, 2}, Rect{0xFFFFFFF0u, 0xFFFFFFF0u, 0x20, 0x20},
                          Rect{3, 3, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        Canvas c = filled(4, 4, {0, 0, 0, 0});
        blend_into(c, src, r, 0);
        // Only the last rectangle starts inside the canvas. Its end, 3 + 0xFFFFFFFF, would wrap to
        // 2 in 32 bits and look empty, yet the corner pixel must still be painted.
        const bool corner_painted = r.x == 3;
        EXPECT_EQ(pixel(c, 3, 3)[3], corner_painted ? 255 : 0) << r.x;
        EXPECT_EQ(pixel(c, 0, 0)[3], 0) << r.x;
    }
}

TEST(Composite, FinishedCanvasesHaveBoxFilteredMips) {
    struct Case {
        uint32_t w, h;
        std::size_t levels;
    };
    // The chain halves down to 1x1, and the longer side sets its length: 512 takes 9 halvings, so
    // 10 levels, while 3 goes straight to 1, so 2 levels.
    for (const Case& c : std::vector<Case>{{256, 256, 9}, {512, 256, 10}, {1, 1, 1}, {3, 1, 2}, {1, 2, 2}}) {
        Canvases canvases;
        canvases.emplace(6, filled(c.w, c.h, {0, 0, 0, 0}));
        PreparedTextures prepared;
        finish_canvases(std::move(canvases), prepared);
        ASSERT_EQ(prepared.count(6), 1u);
        const model::ModelTexture& t = *prepared.at(6);
        EXPECT_EQ(t.mips.size(), c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_EQ(t.format, 0);
        EXPECT_EQ(t.file_data_id, 0u);
        EXPECT_EQ(t.mips.back().size(), 4u);
    }

    // 1x2 -> 1x1: the column index clamps, the fraction drops: (10 + 10 + 13 + 13) / 4 = 11.
    Canvases column;
    // Blue 255 in both pixels sums to 1020 across the four samples, so the total must not be held
    // in 8 bits. Alpha is filtered like the colours: (1 + 1 + 2 + 2) / 4 drops to 1.
    Canvas c = filled(1, 2, {10, 0, 255, 1});
    c.pixels[4] = 13;
    c.pixels[7] = 2;
    column.emplace(1, c);
    // 3x2 -> 1x1 uses the first two columns: (1 + 2 + 4 + 8) / 4 = 3.
    Canvas wide = filled(3, 2, {0, 0, 0, 0});
    for (auto [x, y, v] : std::vector<std::array<uint32_t, 3>>{{0, 0, 1}, {1, 0, 2}, {2, 0, 200}, {0, 1, 4}, {1, 1, 8}})
        wide.pixels[(y * 3 + x) * 4] = static_cast<uint8_t>(v);
    column.emplace(2, wide);
    PreparedTextures prepared;
    // An entry for type 2 is placed beforehand because a plain emplace in finish_canvases would
    // keep it, leaving a texture without mips.
    prepared.emplace(2, std::make_shared<const model::ModelTexture>());
    finish_canvases(std::move(column), prepared);
    EXPECT_EQ(texel(*prepared.at(1), 1, 0, 0), (Rgba{11, 0, 255, 1}));
    EXPECT_EQ(texel(*prepared.at(2), 1, 0, 0)[0], 3);  // replaced the earlier type-2 entry
    EXPECT_EQ(prepared.at(2)->width, 3u);
}

TEST(Composite, LayersAndSections) {
    const std::vector<TextureLayer> layers = {layer({1, 2}, 5, 3, 0), layer({3, 2}, 6, 1, 0), layer({0, 4}, 7, 0, 0)};
    const std::vector<std::pair<uint32_t, uint32_t>> materials = {{2, 10}, {4, 11}, {9, 12}, {3, 13}};
    // The result keeps the order of the materials and points into layers, so that vector must
    // outlive the pairs.
    const auto pairs = match_layers(materials, layers);
    ASSERT_EQ(pairs.size(), 3u);  // target 9 names no layer
    EXPECT_EQ(pairs[0].layer, &layers[0]);  // the first layer naming target 2
    EXPECT_EQ(pairs[1].layer, &layers[2]);  // by its second target id
    EXPECT_EQ(pairs[2].layer, &layers[1]);
    EXPECT_EQ(pairs[2].texture, 13u);

    std::unordered_map<uint32_t, quorvex_data::character::TextureSection> sections = {
        {0, {0, 0, 1, 1}}, {3, {3, 3, 3, 3}}, {31, {31, 0, 1, 1}}, {40, {40, 0, 1, 1}}};
    struct Case {
        int64_t mask;
        std::vector<uint32_t> xs;
    };
    // Bits without a section, such as 1 and 2 in 0b1111, are skipped. Only bits 0 to 31 count: bit
    // 40 yields nothing although a section 40 exists. Rectangles come out in ascending bit order,
    // whatever order the unordered map has.
    for (const Case& c : std::vector<Case>{{0b1001, {0, 3}},
                                           {0b1111, {0, 3}},
                                           {int64_t{1} << 40, {}},
                                           {(int64_t{1} << 31) | (int64_t{1} << 40) | 1, {0, 31}},
                                           {0, {}}}) {
        std::vector<uint32_t> xs;
        for (const Rect& r : section_rects(c.mask, sections)) xs.push_back(r.x);
        EXPECT_EQ(xs, c.xs) << c.mask;
    }
}

TEST(Composite, TheStageInOrder) {
    support::data::LogCapture log{"quorvex_render::character"};
    RaceModel layout;
    layout.width = 4;
    layout.height = 2;
    // Two sections split the canvas into a left and a right half, so each half can show a
    // different winner.
    layout.sections = {{0, {0, 0, 2, 2}}, {1, {2, 0, 2, 2}}};
    // Layer order 2 paints after order 1 whatever the material order; equal orders keep it.
    layout.layers = {layer({1, 0}, 6, 2, 1, -1), layer({2, 0}, 6, 1, 1, 0b10), layer({3, 0}, 8, 1, 1, int64_t{1} << 40),
                     layer({4, 0}, 6, 2, 1, 0b01)};
    // Pairs are target id, then texture id. Painting in plain material order would leave red 20 on
    // the right from texture 120; reversing the two order 2 layers would leave 50 on the left from
    // texture 150.
    const std::vector<std::pair<uint32_t, uint32_t>> materials = {{4, 150}, {1, 130}, {2, 120}, {3, 140}, {2, 999}};
    // Here the first number is a section index, not a target id. Section 5 is absent from the
    // layout, and the failing load must not stop texture 170 from being painted.
    const std::vector<std::pair<uint32_t, uint32_t>> items = {{1, 170}, {5, 180}, {0, 999}};
    PreparedTextures prepared;
    composite(layout, materials, items, fake_texture, "character race 1 sex 0", prepared);

    ASSERT_EQ(prepared.size(), 3u);
    const model::ModelTexture& six = *prepared.at(6);
    // Material 4 (order 2) over the left section, then material 1 (order 2) over the whole canvas.
    EXPECT_EQ(texel(six, 0, 0, 0)[0], 30);
    EXPECT_EQ(texel(six, 0, 3, 1)[0], 30);
    // Bit 40 paints nothing but the canvas exists, transparent black.
    const model::ModelTexture& eight = *prepared.at(8);
    for (uint8_t b : eight.mips[0]) EXPECT_EQ(b, 0);
    // Item textures paint type 1 in mode 2; a section the layout lacks is skipped silently.
    const model::ModelTexture& body = *prepared.at(1);
    EXPECT_EQ(texel(body, 0, 2, 0), (Rgba{70, 0, 0, 255}));
    EXPECT_EQ(texel(body, 0, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(body.mips.size(), 3u);
    // One warning comes from the material with texture 999 and one from the item. Exact equality
    // also proves that the absent section 5 and the mask with only bit 40 log nothing.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning character race 1 sex 0: FileDataID 999: not in the storage",
                               "warning character race 1 sex 0: FileDataID 999: not in the storage"}));

    // With no layers, item textures still make the body canvas.
    RaceModel bare = layout;
    bare.layers.clear();
    PreparedTextures only_items;
    // The materials are passed again but match no layer now, so type 1 is the only canvas left.
    composite(bare, materials, items, fake_texture, "c", only_items);
    ASSERT_EQ(only_items.size(), 1u);
    EXPECT_EQ(texel(*only_items.at(1), 0, 3, 1)[0], 70);
}

TEST(Composite, OversizedLayoutsAreSkipped) {
    struct Case {
        uint32_t w, h;
        bool painted;
    };
    // The limit holds for each side on its own, so 8193 x 1 is refused despite its small area.
    // 70000 x 70000 and 0xFFFFFFFF x 2 have areas beyond 32 bits, and a zero side is refused too.
    const std::vector<Case> cases = {{8192, 1, true}, {8193, 1, false}, {1, 8193, false},
                                     {70000, 70000, false}, {0, 4, false}, {0xFFFFFFFFu, 2, false}};
    for (const Case& c : cases) {
        // A new capture for each case keeps the warnings of earlier sizes out of the exact
        // comparison below.
        support::data::LogCapture log{"quorvex_render::character"};
        RaceModel layout;
        layout.width = c.w;
        layout.height = c.h;
        layout.layers = {layer({1, 0}, 6, 0, 1)};
        PreparedTextures prepared;
        composite(layout, std::vector<std::pair<uint32_t, uint32_t>>{{1, 120}}, {}, fake_texture, "character race 4 sex 1",
                  prepared);
        EXPECT_EQ(prepared.size(), c.painted ? 1u : 0u) << c.w << "x" << c.h;
        if (!c.painted) {
            EXPECT_EQ(log.lines(), (std::vector<std::string>{fmt::format(
                                       "warning character race 4 sex 1: texture layout {} x {} is outside 1..8192 per "
                                       "side; no composited textures",
                                       c.w, c.h)}));
        }
    }
}
