// Liquid surfaces: the grid mesh of a terrain instance, the material of each liquid class, the
// frame loader and the frames task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvex_render/liquid_surfaces.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::liquid {
namespace {

using namespace tile_test;
namespace render = engine::render;

// Builds small liquid instances, liquid types and frame files in memory, runs them through the
// mesh, material and frame functions and compares the results with values worked out by hand. The
// mesh tests read vertex attributes back and use S as the cell size for expected positions. The
// material test shares one LiquidLooks across its cases, because liquid_material records an entry
// per type in it. The frame tests go through FrameWorld, which puts its files into the storage
// before it opens the data its loaders read.
constexpr float S = 4.1666665f;

adt::LiquidInstance instance(uint8_t x, uint8_t y, uint8_t w, uint8_t h, float level, std::vector<uint8_t> exists) {
    return liquid_at(0, level, x, y, w, h, std::move(exists));
}

TEST(GridMesh, VerticesCellsColoursAndUvs) {
    const adt::Chunk ground = chunk_at(100.0f, 200.0f, 10.0f);
    adt::Chunk holes = ground;
    // Every bit set makes each cell of the chunk a hole, so the liquid over it has no ground to
    // measure its depth from.
    holes.holes = ~uint64_t{0};
    struct Case {
        const char* name;
        adt::LiquidInstance liquid;
        const adt::Chunk* chunk;
        std::size_t vertices;
        std::vector<uint32_t> first_indices;
        std::size_t indices;
        // Red is the depth over 30 and alpha the depth over 3, both held to 0..1. Level 12 over
        // ground at 10 gives 2/30 and 2/3; level 5 gives 0 and 0, level 70 gives 1 and 1, and a
        // hole counts as full depth.
        glm::vec4 colour;  // of vertex 0
    };
    const std::vector<uint8_t> all(6, 1);
    // A w x h instance has (w + 1) * (h + 1) vertices, 4 * 3 = 12 for 3 x 2, and they stay even
    // where cells are absent. Each present cell adds six indices. Any nonzero presence byte
    // counts, and cells past the end of the list are absent. Cell 5 is row 1, column 2, so its
    // first vertex is 1 * 4 + 2 = 6 and the one in the next row 10.
    const Case cases[] = {
        {"3 x 2, all present", instance(1, 2, 3, 2, 12.0f, all), &ground, 12, {0, 4, 1, 1, 4, 5}, 36,
         {2.0f / 30.0f, 1, 1, 2.0f / 3.0f}},
        {"one cell, byte 7", instance(1, 2, 3, 2, 12.0f, {0, 0, 0, 0, 0, 7}), &ground, 12, {6, 10, 7, 7, 10, 11}, 6,
         {2.0f / 30.0f, 1, 1, 2.0f / 3.0f}},
        {"short presence list", instance(1, 2, 3, 2, 12.0f, {1}), &ground, 12, {0, 4, 1}, 6,
         {2.0f / 30.0f, 1, 1, 2.0f / 3.0f}},
        {"over a hole", instance(0, 0, 1, 1, 12.0f, {1}), &holes, 4, {0, 2, 1}, 6, {1, 1, 1, 1}},
        {"below the terrain", instance(0, 0, 1, 1, 5.0f, {1}), &ground, 4, {0, 2, 1}, 6, {0, 1, 1, 0}},
        {"deep water", instance(0, 0, 1, 1, 70.0f, {1}), &ground, 4, {0, 2, 1}, 6, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = grid_mesh(c.liquid, *c.chunk, 0);
        ASSERT_TRUE(mesh.has_value());
        EXPECT_EQ(mesh->vertex_count(), c.vertices);
        ASSERT_EQ(mesh->indices().size(), c.indices);
        EXPECT_TRUE(std::equal(c.first_indices.begin(), c.first_indices.end(), mesh->indices().begin()));
        const auto positions = attribute_of<glm::vec3>(*mesh, render::ATTRIBUTE_POSITION.id);
        const auto normals = attribute_of<glm::vec3>(*mesh, render::ATTRIBUTE_NORMAL.id);
        const auto uvs = attribute_of<glm::vec2>(*mesh, render::ATTRIBUTE_UV_0.id);
        const auto colours = attribute_of<glm::vec4>(*mesh, render::ATTRIBUTE_COLOR.id);
        ASSERT_EQ(positions.size(), c.vertices);
        // The chunk's axes are swapped and negated: its second coordinate (200) becomes -x and its
        // first (100) becomes -z. Cell x = 1 therefore starts at -(200 - 4.1667) = -195.83.
        const glm::vec3 first(-(200.0f - c.liquid.x * S), c.liquid.min_height, -(100.0f - c.liquid.y * S));
        EXPECT_NEAR(positions[0].x, first.x, 1e-3f);
        EXPECT_NEAR(positions[0].y, first.y, 1e-5f);
        EXPECT_NEAR(positions[0].z, first.z, 1e-3f);
        EXPECT_NEAR(positions.back().x, -(200.0f - (c.liquid.x + c.liquid.width) * S), 1e-3f);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(normals[i], glm::vec3(0, 1, 0));
            // UVs come from the world position, not from the cell number, so the pattern runs on
            // across neighbouring instances; 8.333333 is two cells per repeat.
            EXPECT_NEAR(uvs[i].x, positions[i].x / 8.333333f, 1e-5f);
            EXPECT_NEAR(uvs[i].y, positions[i].z / 8.333333f, 1e-5f);
        }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(colours[0][k], c.colour[k], 1e-6f) << k;
    }
    // With no cell present, or no cells at all, there is no mesh rather than an empty one.
    EXPECT_FALSE(grid_mesh(instance(0, 0, 3, 2, 12.0f, std::vector<uint8_t>(6, 0)), ground, 0));
    EXPECT_FALSE(grid_mesh(instance(0, 0, 0, 0, 12.0f, {}), ground, 0));
}

TEST(GridMesh, VertexHeightsAndTheChunkEdge) {
    adt::Chunk ground = chunk_at(100.0f, 200.0f, 0.0f);
    adt::LiquidInstance l = instance(7, 7, 1, 1, 1.0f, {1});
    l.max_height = 3.0f;
    // One height for each of the 2 x 2 vertices, row by row. Format 0 uses them; format 2 ignores
    // them and lays the surface flat at min_height, 1.0, even with max_height at 3.
    l.vertex_heights = std::vector<float>{1.0f, 2.0f, 3.0f, 2.5f};
    struct Case {
        uint8_t format;
        std::vector<float> heights;
    };
    for (const Case& c : {Case{0, {1, 2, 3, 2.5f}}, Case{2, {1, 1, 1, 1}}}) {
        SCOPED_TRACE(int(c.format));
        auto mesh = grid_mesh(l, ground, c.format);
        ASSERT_TRUE(mesh);
        const auto positions = attribute_of<glm::vec3>(*mesh, render::ATTRIBUTE_POSITION.id);
        const auto colours = attribute_of<glm::vec4>(*mesh, render::ATTRIBUTE_COLOR.id);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(positions[i].y, c.heights[i]);
            // The far corner lies on the chunk's edge and still finds ground 0.01 inside.
            EXPECT_NEAR(colours[i].a, std::min(c.heights[i] / 3.0f, 1.0f), 1e-6f) << i;
        }
    }
}

TEST(LiquidMaterials, EachClassAndOneMaterialPerType) {
    LiquidLooks looks;
    looks.ocean.colours[0] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    looks.ocean.shallow_opacity = 0.25f;
    looks.water.deep_opacity = 0.75f;
    render::Assets<render::Material> materials;
    const loading::OpenedInstall install;
    struct Case {
        uint32_t id;
        uint8_t liquid_class;
        bool lit;
        LiquidLook look;
    };
    // Copied before the first call, because liquid_material is handed looks itself and adds to its
    // materials.
    const LiquidLook water = looks.water, ocean = looks.ocean;
    // The class is read from sound_bank. Class 1 takes the ocean look, 0 and 7 the water look, and
    // 2 and 3 get an unlit opaque material with the default parameters.
    const Case cases[] = {{1, 0, true, water}, {2, 1, true, ocean}, {3, 2, false, {}}, {4, 3, false, {}},
                          {5, 7, true, water}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.liquid_class));
        quorvex_data::LiquidTypeInfo type;
        type.id = c.id;
        type.sound_bank = c.liquid_class;
        const auto handle = liquid_material(looks, type, install, materials);
        const render::Material* m = materials.get(handle);
        ASSERT_NE(m, nullptr);
        const auto* ext = m->extension_as<LiquidExtension>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(m->base.cull_mode, render::CullMode::None);
        EXPECT_TRUE(m->base.fog_enabled);
        EXPECT_FALSE(ext->sparkle.valid());
        EXPECT_EQ(m->base.base_color, render::StandardMaterial{}.base_color);
        if (c.lit) {
            EXPECT_FALSE(m->base.unlit);
            EXPECT_EQ(m->base.alpha_mode, render::AlphaMode::blend());
            EXPECT_TRUE(m->base.double_sided);
            EXPECT_FLOAT_EQ(m->base.specular_transmission, 0.001f);
            EXPECT_EQ(ext->params.kind, 0u);
            EXPECT_EQ(ext->params.look, glm::vec4(c.look.shallow_opacity, c.look.deep_opacity, 300.0f, 0.0f));
            // Look colours are sRGB and the parameters linear: ocean's 0.5 must arrive as about
            // 0.214.
            EXPECT_FLOAT_EQ(ext->params.close.r, srgb_to_linear(c.look.colours[0].r));
            EXPECT_FLOAT_EQ(ext->params.sun.g, srgb_to_linear(c.look.colours[5].g));
        } else {
            EXPECT_TRUE(m->base.unlit);
            EXPECT_EQ(m->base.alpha_mode, render::AlphaMode::opaque());
            EXPECT_FALSE(m->base.double_sided);
            EXPECT_EQ(m->base.specular_transmission, 0.0f);
            EXPECT_EQ(ext->params, default_liquid_params());
        }
        const LiquidEntry& entry = looks.materials.at(c.id);
        EXPECT_EQ(entry.liquid_class, c.liquid_class);
        EXPECT_FALSE(entry.frames_task);  // no texture pattern
        EXPECT_TRUE(entry.frame_images.empty());
        EXPECT_FALSE(entry.last_frame);
        // The same type again: the same material, nothing new.
        EXPECT_EQ(liquid_material(looks, type, install, materials), handle);
    }
    // Ten calls made five materials: the lookup goes by type id, so types 1 and 5 get separate
    // materials although both have the water look.
    EXPECT_EQ(looks.materials.size(), 5u);
    EXPECT_EQ(materials.size(), 5u);
    // The defaults: the table in sRGB, stored linear, kind 1.
    const LiquidParams d = default_liquid_params();
    EXPECT_NEAR(d.close.r, 0.007194f, 1e-5f);
    EXPECT_NEAR(d.sun.r, 1.0f, 1e-6f);
    EXPECT_NEAR(d.sky_middle.g, 0.318547f, 1e-5f);
    EXPECT_EQ(d.close.a, 1.0f);
    EXPECT_EQ(d.look, glm::vec4(0.5f, 1.0f, 300.0f, 0.0f));
    EXPECT_EQ(d.kind, 1u);
}

// Frames "xtextures/wave.{n}.blp" for the given numbers, one colour each.
struct FrameWorld {
    TileWorld w;
    std::shared_ptr<quorvex_data::GameData> data;
    // Each number n becomes file 6000 + n with n as its red value, so a test can tell from the red
    // byte which file a frame came from.
    explicit FrameWorld(const std::vector<uint32_t>& numbers) {
        for (uint32_t n : numbers)
            w.file(6000 + n, solid_blp(1, 1, static_cast<uint8_t>(n), 100, 200), "xtextures/wave." + std::to_string(n) + ".blp");
        w.file(5999, {'B', 'L', 'P', '2', 0}, "xtextures/broken.2.blp");
        sw::BlpSpec half;
        half.width = 2;
        half.height = 1;
        half.mips = {{200, 100, 255, 128, 3, 1, 255, 127}};  // stored BGRA
        w.file(5998, sw::blp(half), "xtextures/still.blp");
        data = w.open();
    }
    FrameLoader loader(std::string pattern, bool premultiply = false) const {
        return FrameLoader{std::move(pattern), data, std::nullopt, premultiply};
    }
};

TEST(LiquidFrames, NumbersPatternsAndFailures) {
    std::vector<uint32_t> numbers;
    // The files run to 70, past the cap of 60, so the cap and not a lack of files ends the long
    // runs; 3 and 7 are left out as gaps.
    for (uint32_t n = 1; n <= 70; ++n)
        if (n != 3 && n != 7) numbers.push_back(n);
    FrameWorld fw(numbers);
    support::data::LogCapture log("quorvex_render::liquid");
    struct Case {
        const char* name;
        std::string pattern;
        uint32_t count;
        std::vector<uint8_t> reds;  // red of each loaded frame, in order
    };
    std::vector<uint8_t> first_sixty;
    for (uint32_t n = 1; n <= 60; ++n)
        if (n != 3 && n != 7) first_sixty.push_back(static_cast<uint8_t>(n));
    // Numbering starts at 1 and a missing number is skipped without a placeholder in the result: a
    // count of 10 yields 8 frames. At most 60 numbers are tried, so 100 and 120 both give 58.
    // Letter case and slash direction in the pattern make no difference.
    const Case cases[] = {
        {"ten with two missing", "XTextures\\Wave.%d.blp", 10, {1, 2, 4, 5, 6, 8, 9, 10}},
        {"100 loads 60 at most", "xtextures/wave.%d.blp", 100, first_sixty},
        {"120 as well", "xtextures/wave.%d.blp", 120, first_sixty},
        {"none", "xtextures/wave.%d.blp", 0, {}},
        {"every %d replaced", "xtextures/wave.%d%d.blp", 2, {11, 22}},
        {"no %d loads one file each time", "xtextures/wave.5.blp", 3, {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frames frames = frames_task(fw.loader(c.pattern), c.count);
        ASSERT_EQ(frames.size(), c.reds.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].mips[0][0], c.reds[i]) << i;
            EXPECT_TRUE(frames[i].wrap_s && frames[i].wrap_t);
        }
    }
    EXPECT_TRUE(log.lines().empty()) << log.joined();  // listfile misses are silent
    // A frame that does not decode warns and is left out.
    const Frames broken = frames_task(fw.loader("xtextures/broken.%d.blp"), 3);
    EXPECT_TRUE(broken.empty());
    ASSERT_EQ(log.lines().size(), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("warning liquid texture xtextures/broken.2.blp: "), 1u) << log.joined();
}

TEST(LiquidFrames, PremultiplyTruncates) {
    FrameWorld fw({});
    struct Case {
        bool premultiply;
        std::vector<uint8_t> pixels;
    };
    // Colour times alpha over 255, fraction dropped: 100 * 128 / 255 = 50.2 gives 50, 3 * 127 /
    // 255 = 1.49 gives 1 and 1 * 127 / 255 = 0.498 gives 0. Alpha itself is kept.
    for (const Case& c : {Case{false, {255, 100, 200, 128, 255, 1, 3, 127}}, Case{true, {128, 50, 100, 128, 127, 0, 1, 127}}}) {
        SCOPED_TRACE(c.premultiply);
        auto frame = load_frames(fw.loader("xtextures/still.blp", c.premultiply), 1);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->mips.size(), 1u);
        EXPECT_EQ(frame->mips[0], c.pixels);
    }
    EXPECT_FALSE(load_frames(fw.loader("xtextures/none.%d.blp"), 1));
}

}  // namespace
}  // namespace quorvex_render::liquid
