// Batch materials: shader numbers, blend-mode settings, texture slots, the figure test and the
// initial batch colour.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/assets.hpp"

#include "support/data.hpp"

#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/model/batch_params.hpp"
#include "quorvex_render/spawn/batch_material.hpp"

namespace quorvex_render::spawn {
namespace {
namespace m2 = quorvex_formats::m2;
using engine::render::AlphaMode;
using engine::render::Handle;
using engine::render::Image;

// Captures the warnings of the spawn target for one test.
struct SpawnLog : support::data::LogCapture {
    SpawnLog() : LogCapture("quorvex_render::spawn") {}
};

// With bit 0x8000 set, the shader id picks a table row by its low bits, and the texture count has
// no effect on the result, which is why one expected pair serves four counts.
TEST(ShaderMap, EveryTableRow) {
    // Pairs are pixel shader first, then vertex shader. Row 1, id 0x8001, gives {13, 3}, the
    // numbers SettingsFromTheBatch later reads as pixel_shader 13 and vertex_shader 3.
    const uint32_t expected[36][2] = {
        {12, 3}, {13, 3}, {14, 3}, {15, 6}, {16, 3}, {13, 7}, {16, 7}, {17, 3}, {18, 3}, {19, 6}, {20, 7}, {21, 3},
        {22, 3}, {23, 3}, {23, 7}, {20, 2}, {24, 3}, {25, 6}, {26, 0}, {33, 9}, {27, 11}, {6, 12}, {28, 2}, {29, 7},
        {25, 11}, {33, 13}, {30, 14}, {31, 2}, {32, 14}, {34, 7}, {35, 15}, {35, 16}, {0, 0}, {7, 12}, {1, 9}, {36, 12},
    };
    SpawnLog log;
    for (uint16_t e = 0; e < 36; ++e)
        for (uint16_t textures : {0, 1, 2, 4}) {
            auto n = shader_map::numbers(static_cast<uint16_t>(0x8000 | e), textures, 0);
            EXPECT_EQ(n, (ShaderNumbers{expected[e][0], expected[e][1]})) << "row " << e << " textures " << textures;
        }
    // Row 32 is {0, 0}, the same pair an unknown id falls back to. The empty log is what shows
    // that 0x8020 was found in the table.
    EXPECT_TRUE(log.lines().empty());
}

// Ids without 0x8000 are worked out from their bits and the texture count. With zero or one
// texture the pixel number is 0 or 1; with more, the low three bits and the 0x70 bits choose it,
// while 0x08, 0x80 and 0x4000 steer the vertex number.
TEST(ShaderMap, RulesAndTheUnknownTableId) {
    struct Case {
        uint16_t shader;
        uint16_t textures;
        ShaderNumbers expected;
    };
    // For example, 0x001B with two textures has 0x10 set and low bits 3, so the pixel shader is 8;
    // its 0x08 bit makes the vertex shader 3 where 0x0013 gets 7. For a single texture 0x80 wins
    // over 0x4000: 0x4080 gives vertex 1, 0x4000 alone gives 10.
    const std::vector<Case> cases = {
        {0x8000, 2, {12, 3}}, {0x0010, 1, {1, 0}}, {0x0000, 0, {0, 0}}, {0x4000, 1, {0, 10}},
        {0x4080, 1, {0, 1}},  {0x0040, 1, {1, 0}}, {0x0010, 2, {6, 7}}, {0x0000, 2, {5, 7}},
        {0x4000, 2, {5, 2}},  {0x0088, 3, {5, 5}}, {0x0080, 2, {5, 4}}, {0x0008, 9, {5, 3}},
        // Low bits with an opacity bit: 3 -> 8, 4 -> 7, 6 -> 9, 7 -> 10, others 6.
        {0x0013, 2, {8, 7}},  {0x001B, 2, {8, 3}},  {0x0024, 2, {7, 7}},  {0x0046, 2, {9, 7}},  {0x0017, 2, {10, 7}},
        {0x0011, 2, {6, 7}},  {0x0015, 2, {6, 7}},
        // Without one: 0 -> 5, 3 -> 13, 4 -> 3, 6 -> 4, 7 -> 13, others 2.
        {0x0003, 2, {13, 7}}, {0x0004, 2, {3, 7}},  {0x0006, 2, {4, 7}},  {0x0007, 2, {13, 7}},
        {0x0001, 2, {2, 7}},  {0x0002, 2, {2, 7}},  {0x0005, 2, {2, 7}},
    };
    SpawnLog log;
    for (const auto& c : cases)
        EXPECT_EQ(shader_map::numbers(c.shader, c.textures, 0), c.expected)
            << std::hex << c.shader << " textures " << c.textures;
    EXPECT_TRUE(log.lines().empty());
    // 0x8024 asks for row 36, one past the last row, so it is the smallest table id that must fall
    // back. The third argument is the batch index, used here in the warning text.
    EXPECT_EQ(shader_map::numbers(0x8024, 1, 3), (ShaderNumbers{0, 0}));
    EXPECT_EQ(shader_map::numbers(0xFFFF, 2, 11), (ShaderNumbers{0, 0}));
    // The whole list is compared, so a second warning for the same call, or a change in wording or
    // hex case, fails the test.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning batch 3: unknown shader id 0x8024, using Opaque",
                                                     "warning batch 11: unknown shader id 0xffff, using Opaque"}));
}

TEST(BatchMaterial, BlendModes) {
    struct Case {
        uint16_t mode;
        BlendSettings expected;
    };
    // Modes 8 and 900 lie past the known range and get the same settings as mode 2.
    const std::vector<Case> cases = {
        {0, {AlphaMode::opaque(), true, true}},        {1, {AlphaMode::mask(0.5f), true, true}},
        {2, {AlphaMode::blend(), true, false}},        {3, {AlphaMode::add(), false, false}},
        {4, {AlphaMode::add(), false, false}},         {5, {AlphaMode::multiply(), false, false}},
        {6, {AlphaMode::multiply(), false, false}},    {7, {AlphaMode::premultiplied(), true, false}},
        {8, {AlphaMode::blend(), true, false}},        {900, {AlphaMode::blend(), true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(blend_settings(c.mode), c.expected) << c.mode;
    // The slot count is clamped to 1 through 4: zero textures still take one slot, and seven take
    // four.
    EXPECT_EQ(texture_slots(0), 1u);
    EXPECT_EQ(texture_slots(3), 3u);
    EXPECT_EQ(texture_slots(7), 4u);
}

TEST(BatchMaterial, FigureTest) {
    struct Case {
        const char* name;  // null: not in the listfile
        bool display, geosets, force;
        bool expected;
    };
    // The folder must open the path and is matched without regard to case: "CHARACTER/human"
    // counts, "world/creature" does not, and "items/" is not "item/". A creature display,
    // character geosets or the force flag each suffice alone, even with no name or a world path.
    const std::vector<Case> cases = {
        {"world/goober/chest.m2", false, false, false, false},
        {"Creature/Wolf/wolf.m2", false, false, false, true},
        {"CHARACTER/human/male.m2", false, false, false, true},
        {"item/objectcomponents/weapon/sword.m2", false, false, false, true},
        {"items/sword.m2", false, false, false, false},
        {"world/creature/x.m2", false, false, false, false},
        {nullptr, false, false, false, false},
        {nullptr, true, false, false, true},
        {"world/a.m2", false, true, false, true},
        {"world/a.m2", false, false, true, true},
    };
    for (const auto& c : cases) {
        // A new model per case keeps one row's optional fields from leaking into the next.
        model::LoadedModel m;
        if (c.name) m.name = c.name;
        if (c.display) m.creature_display = 7;
        if (c.geosets) m.character_geosets.emplace();
        m.force_animated = c.force;
        EXPECT_EQ(is_figure_model(m), c.expected) << (c.name ? c.name : "(no name)");
    }
}

// A model with one batch of two textures through the combo at 1, over material entry 0.
struct BatchFixture {
    model::LoadedModel model;
    engine::render::Assets<Image> store;
    std::vector<Handle<Image>> images;
    BatchFixture(uint16_t flags, uint16_t blend_mode) {
        model.name = "world/props/crate.m2";
        model.m2.materials = {{flags, blend_mode}};
        // The order is deliberately not 0, 1, 2, so a slot that skipped the lookup would get the
        // wrong image. From combo index 1, slot one reads entry 1 (image 2) and slot two reads
        // entry 2 (image 1).
        model.m2.texture_lookup = {0, 2, 1};
        quorvex_formats::skin::Batch b;
        b.shader_id = 0x8001;
        b.texture_count = 2;
        b.texture_combo_index = 1;
        b.material_index = 0;
        // Comes out as the depth bias, 3.0, in SettingsFromTheBatch.
        b.material_layer = 3;
        model.skin.batches = {b};
        // Three distinct handles are enough, since the tests compare handles and never look at
        // pixels.
        images = {store.reserve(), store.reserve(), store.reserve()};
    }
};

TEST(BatchMaterial, SettingsFromTheBatch) {
    {
        BatchFixture f(0x4, 1);
        model::BatchTracks tracks;
        auto mat = batch_material(f.model, 0, f.images, tracks, {}, {});
        auto* ext = mat.extension_as<material::M2Extension>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->params.pixel_shader, 13u);
        EXPECT_EQ(ext->params.vertex_shader, 3u);
        EXPECT_EQ(ext->params.blend_mode, 1u);
        // This is 128/255, slightly above the 0.5 that the base material's mask uses, so the two
        // thresholds are not interchangeable.
        EXPECT_FLOAT_EQ(ext->params.alpha_test, 0.5019608f);
        EXPECT_EQ(ext->params.see_through, 1u);
        EXPECT_EQ(ext->texture1, f.images[2]);
        EXPECT_EQ(ext->texture2, f.images[1]);
        // The batch has two textures, so slots three and four stay empty.
        EXPECT_FALSE(ext->texture3);
        EXPECT_FALSE(ext->texture4);
        EXPECT_EQ(mat.base.base_color_texture, f.images[2]);
        // Render flag 0x4 turns on double_sided and also sets the cull mode to None; both have to
        // agree.
        EXPECT_TRUE(mat.base.double_sided);
        EXPECT_EQ(mat.base.cull_mode, engine::render::CullMode::None);
        EXPECT_FALSE(mat.base.unlit);
        EXPECT_EQ(mat.base.alpha_mode, AlphaMode::mask(0.5f));
        EXPECT_TRUE(mat.base.fog_enabled);
        EXPECT_FLOAT_EQ(mat.base.depth_bias, 3.0f);
    }
    {
        // Blend mode 4: no base-colour texture, fog off; render flag 1 only: unlit, back faces.
        // The combo runs past the lookup and a missing image leaves its slot empty.
        BatchFixture f(0x1, 4);
        f.model.name = "Creature/x.m2";
        // Slot one now reads lookup entry 2, which is image 1, cleared on the next line. Slot two
        // would read entry 3, past the end of the three-entry lookup.
        f.model.skin.batches[0].texture_combo_index = 2;
        f.images[1] = {};
        auto mat = batch_material(f.model, 0, f.images, {}, {}, {});
        auto* ext = mat.extension_as<material::M2Extension>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->texture1, Handle<Image>{});
        EXPECT_FALSE(ext->texture2);
        EXPECT_FALSE(mat.base.base_color_texture);
        EXPECT_TRUE(mat.base.unlit);
        EXPECT_FALSE(mat.base.double_sided);
        EXPECT_EQ(mat.base.cull_mode, engine::render::CullMode::Back);
        EXPECT_FALSE(mat.base.fog_enabled);
        EXPECT_EQ(mat.base.alpha_mode, AlphaMode::add());
        EXPECT_EQ(ext->params.see_through, 0u);
    }
    {
        // No material entry: flags 0, blend mode 0.
        BatchFixture f(0x4, 2);
        // The model has a single material entry, so index 5 finds none. The fixture's 0x4 and 2
        // differ from the defaults, so using entry 0 by mistake would show up as a double-sided,
        // blended material.
        f.model.skin.batches[0].material_index = 5;
        auto mat = batch_material(f.model, 0, f.images, {}, {}, {});
        EXPECT_EQ(mat.base.alpha_mode, AlphaMode::opaque());
        EXPECT_FALSE(mat.base.double_sided);
        EXPECT_EQ(mat.extension_as<material::M2Extension>()->params.blend_mode, 0u);
    }
}

// A track with a single key at time 0, so it samples to v.
m2::Track<float> constant(float v) {
    m2::Track<float> t;
    t.keys.push_back({{0}, {v}});
    return t;
}

TEST(BatchColor, ColourWeightsAndMatrices) {
    model::LoadedModel m;
    m2::Color c;
    c.alpha = constant(0.5f);  // no colour keys: red, green and blue stay 1
    m.color_tracks.colors = {c};
    // Two weights exist, so in the references below 0 and 1 resolve, while the empty one and index
    // 7 both count as 1.
    m.color_tracks.texture_weights = {constant(0.5f), constant(0.25f)};
    m2::TextureTransform scroll;
    scroll.translation.keys.push_back({{0}, {m2::Vec3{0.25f, 0, 0}}});
    m2::TextureTransform turn;
    // The quaternion is in x, y, z, w order; z and w of 0.7071 make a 90 degree turn about z.
    turn.rotation.keys.push_back({{0}, {m2::Quat{0, 0, 0.70710678f, 0.70710678f}}});
    turn.scaling.keys.push_back({{0}, {m2::Vec3{2, 2, 1}}});
    m.color_tracks.texture_transforms = {scroll, turn};

    model::BatchTracks tracks;
    tracks.color = 0;
    tracks.texture_weights = {0, 1, std::nullopt, 7};
    tracks.texture_transforms = {0, 1};
    auto out = model::batch_color(m, tracks, {});
    // The mesh alpha is the colour alpha 0.5 times the first texture weight 0.5. These values are
    // exact in binary, so plain equality works.
    EXPECT_EQ(out.mesh_color, glm::vec4(1, 1, 1, 0.25f));
    EXPECT_EQ(out.tex_weights, glm::vec4(0.5f, 0.25f, 1, 1));
    // Translation: u + 0.25.
    glm::vec4 uv = out.tex_matrix1 * glm::vec4(0.5f, 0.5f, 0, 1);
    EXPECT_FLOAT_EQ(uv.x, 0.75f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
    // Quarter turn and doubling about the centre: (1, 0.5) -> scaled (1.5, 0.5) -> turned (0.5, 1.5).
    uv = out.tex_matrix2 * glm::vec4(1.0f, 0.5f, 0, 1);
    EXPECT_NEAR(uv.x, 0.5f, 1e-6f);
    EXPECT_NEAR(uv.y, 1.5f, 1e-6f);
    // The centre stays put; the origin goes to (1.5, -0.5).
    uv = out.tex_matrix2 * glm::vec4(0.5f, 0.5f, 0, 1);
    EXPECT_NEAR(uv.x, 0.5f, 1e-6f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-6f);
    // glm matrices are column-major, so column 3 holds the translation. The origin is (-0.5, -0.5)
    // from the centre, doubled to (-1, -1), turned to (1, -1), and moved back by 0.5 to (1.5,
    // -0.5).
    EXPECT_NEAR(out.tex_matrix2[3][0], 1.5f, 1e-6f);
    EXPECT_NEAR(out.tex_matrix2[3][1], -0.5f, 1e-6f);

    // Out-of-range references: white, unit weights, identity matrices.
    model::BatchTracks outside;
    outside.color = 3;
    outside.texture_weights = {9, std::nullopt, std::nullopt, std::nullopt};
    outside.texture_transforms = {5, std::nullopt};
    // A default BatchColor therefore has to hold the neutral values, since this comparison relies
    // on them.
    EXPECT_EQ(model::batch_color(m, outside, {}), model::BatchColor{});
    // A null transform is accepted and yields the identity matrix.
    EXPECT_EQ(model::texture_matrix(nullptr, {}), glm::mat4(1.0f));
}

}  // namespace
}  // namespace quorvex_render::spawn
