#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/terrain.hpp"

using namespace quorvex_render;
using namespace quorvex_render::terrain;

TEST(TerrainHeights, GroundHeightKeysAndHoles) {
    TerrainHeights t;
    EXPECT_FALSE(ground_height(t, 1, 1));
    // Chunk (0, 0) covers x and z in [0, 33.33); a hole in its cell (row 1, col 2).
    t.insert_tile(1, {fixtures::flat_chunk(0, 0, 10.0f, uint64_t{1} << (1 * 8 + 2))}, {}, {});
    EXPECT_EQ(chunk_key_at(1, 1), (ChunkKey{0, 0}));
    EXPECT_EQ(chunk_key_at(-0.5f, 40), (ChunkKey{-1, 1}));
    EXPECT_EQ(chunk_key_at(NAN, NAN), (ChunkKey{0, 0}));
    struct Case {
        float x, z;
        std::optional<float> h;
    };
    const Case cases[] = {
        {1, 1, 10.0f},
        {33.333332f, 5, 10.0f},             // the far border takes the last cell
        {2 * 4.1666665f + 1, 4.1666665f + 1, {}},  // over the hole (x is the column axis)
        {50, 5, {}},                         // no chunk there
        {-1, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ground_height(t, c.x, c.z), c.h) << c.x << " " << c.z;
    EXPECT_TRUE(t.chunk_at(0, 0));
    EXPECT_FALSE(t.chunk_at(0, 1));
}

TEST(TerrainHeights, StampsAndTileReplacement) {
    TerrainHeights t;
    EXPECT_EQ(chunks_in_box(t, 0, 0, 100, 100), 0u);
    fixtures::flat_terrain(t, 7, 0, 0, 66, 66, 0);
    EXPECT_EQ(t.table->generation, 1u);
    fixtures::flat_terrain(t, 7, 0, 0, 66, 66, 0);  // loaded again: removal + insert
    EXPECT_EQ(t.table->generation, 3u);
    EXPECT_EQ(t.table->heights.size(), 1u);
    EXPECT_EQ(chunks_in_box(t, 1, 1, 2, 2), 3u);
    EXPECT_EQ(chunks_in_box(t, 500, 500, 600, 600), 0u);
    const TerrainHeights snapshot = t;
    t.remove_tile(7);
    EXPECT_EQ(chunks_in_box(t, 1, 1, 2, 2), 4u);  // the removal's stamp, not 0
    EXPECT_FALSE(ground_height(t, 1, 1));
    EXPECT_EQ(ground_height(snapshot, 1, 1), 0.0f);
    t.remove_tile(7);  // not held: nothing changes
    EXPECT_EQ(t.table->generation, 4u);
    EXPECT_EQ(chunks_in_box(t, -INFINITY, -INFINITY, INFINITY, INFINITY), 4u);
}

TEST(GroundSummary, LayersAndColours) {
    using quorvex_formats::adt::TextureLayer;
    const std::vector<uint32_t> textures{100, 200, 300};
    const ColourTable colours{{100, {10, 20, 30}}, {200, {200, 100, 0}}};
    auto layer = [](uint32_t tex, std::optional<uint8_t> alpha) {
        TextureLayer l;
        l.texture = tex;
        if (alpha) l.alpha = std::vector<uint8_t>(4096, *alpha);
        return l;
    };
    {
        const auto m = ground_summary({layer(0, {})}, textures, colours);
        EXPECT_EQ(m.layers[500], 0);
        EXPECT_EQ(m.colours[500], (Colour{10, 20, 30}));
        EXPECT_EQ(m.texture_ids, (std::array<uint32_t, 4>{100, 0, 0, 0}));
    }
    {
        const auto m = ground_summary({layer(0, {}), layer(1, 255)}, textures, colours);
        EXPECT_EQ(m.layers[0], 1);
        EXPECT_EQ(m.colours[1023], (Colour{200, 100, 0}));
    }
    {
        const auto m = ground_summary({layer(0, {}), layer(1, 128)}, textures, colours);
        EXPECT_EQ(m.layers[77], 1);
        // 0.502 of layer 1 and 0.498 of layer 0.
        EXPECT_EQ(m.colours[77], (Colour{105, 60, 14}));
    }
    {
        const auto m = ground_summary({layer(0, {}), layer(1, 0), layer(2, 0)}, textures, {});
        EXPECT_EQ(m.layers[5], 0);
        EXPECT_EQ(m.colours[5], (Colour{128, 128, 128}));  // empty table: grey
        EXPECT_EQ(m.texture_ids[2], 300u);
    }
    {
        // Sample (0, 0): layer 1 opaque on texel row 0, layer 2 opaque on texel row 1: equal
        // weights, the higher layer wins.
        TextureLayer l1 = layer(1, 0), l2 = layer(2, 0);
        (*l1.alpha)[0] = (*l1.alpha)[1] = 255;
        (*l2.alpha)[64] = (*l2.alpha)[65] = 255;
        const auto m = ground_summary({layer(0, {}), l1, l2}, textures, colours);
        EXPECT_EQ(m.layers[0], 2);
        EXPECT_EQ(m.colours[0], (Colour{164, 114, 64}));  // half (200, 100, 0), half grey
        EXPECT_EQ(m.layers[1], 0);
    }
    {
        // A texture index outside the list gives id 0.
        const auto m = ground_summary({layer(9, {})}, textures, colours);
        EXPECT_EQ(m.texture_ids[0], 0u);
    }
}

// Chunks with equal ground summaries share one entry of the tile's table; each chunk still
// answers with its own.
TEST(TerrainHeights, ChunksWithEqualGroundShareOneSummary) {
    using quorvex_formats::adt::AdtTex;
    using quorvex_formats::adt::TextureLayer;
    AdtTex tex;
    tex.diffuse_textures = {100, 200};
    TextureLayer base, top, other;
    base.texture = 0;
    top.texture = 1;
    other.texture = 1;
    std::vector<uint8_t> alpha(4096, 0);
    for (int r = 0; r < 64; ++r)
        for (int c = 32; c < 64; ++c) alpha[r * 64 + c] = 255;
    top.alpha = alpha;
    // Chunk k covers z in [33.3 k, 33.3 (k + 1)), x in [0, 33.3).
    tex.chunks = {{base}, {base}, {base, top}, {other}, {base}};
    std::vector<quorvex_formats::adt::Chunk> chunks;
    for (int32_t k = 0; k < 5; ++k) chunks.push_back(fixtures::flat_chunk(-k, 0, 0));
    TerrainHeights t;
    t.insert_tile(1, chunks, tex, {{100, {1, 2, 3}}, {200, {4, 5, 6}}});
    EXPECT_EQ(t.table.get().ground.at(1)->maps.size(), 3u);
    struct Case {
        float x, z;
        uint32_t texture;
        Colour colour;
    };
    const Case cases[] = {{1, 1, 100, {1, 2, 3}},   {1, 40, 100, {1, 2, 3}},  {1, 70, 100, {1, 2, 3}},
                          {30, 70, 200, {4, 5, 6}}, {1, 110, 200, {4, 5, 6}}, {30, 140, 100, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_EQ(texture_at(t, c.x, c.z), c.texture);
        EXPECT_EQ(ground_layer_at(t, c.x, c.z), c.colour);
    }
    EXPECT_FALSE(texture_at(t, 1, 170));
}

TEST(TerrainHeights, GroundLayerAndTexture) {
    using quorvex_formats::adt::AdtTex;
    using quorvex_formats::adt::TextureLayer;
    AdtTex tex;
    tex.diffuse_textures = {100, 200};
    TextureLayer base, top;
    base.texture = 0;
    top.texture = 1;
    std::vector<uint8_t> alpha(4096, 0);
    for (int r = 0; r < 64; ++r)
        for (int c = 32; c < 64; ++c) alpha[r * 64 + c] = 255;  // right half: columns 16..31
    top.alpha = alpha;
    tex.chunks = {{base, top}};
    TerrainHeights t;
    t.insert_tile(1, {fixtures::flat_chunk(0, 0, 0, ~uint64_t{0})}, tex, {{100, {1, 2, 3}}, {200, {4, 5, 6}}});
    // The column axis is x: x in the upper half of the chunk is layer 1.
    EXPECT_EQ(ground_layer_at(t, 1, 1), (Colour{1, 2, 3}));
    EXPECT_EQ(texture_at(t, 1, 1), 100u);
    EXPECT_EQ(ground_layer_at(t, 30, 1), (Colour{4, 5, 6}));
    EXPECT_EQ(texture_at(t, 30, 1), 200u);
    EXPECT_FALSE(ground_height(t, 1, 1));  // all holes, the ground record still answers
    EXPECT_FALSE(ground_layer_at(t, 40, 1));
    EXPECT_FALSE(texture_at(t, 40, 1));
}
