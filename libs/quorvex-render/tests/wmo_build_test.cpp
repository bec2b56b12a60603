// Building a loaded map object: the collider, merge cells and buckets, batch ranges, vertex data,
// materials, doodads and liquid surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/name.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/material/wmo.hpp"
#include "quorvex_render/model/request.hpp"
#include "support/data.hpp"
#include "tile_fixture.hpp"
#include "wmo_fixture.hpp"

namespace quorvex_render::wmo {
namespace {

using namespace wmo_test;
using tile_test::attribute_of;

// Compares component by component, so a failure names the component that is off. The tolerance is
// absolute.
void expect_vec(glm::vec4 got, glm::vec4 want, float tol = 1e-4f) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}
// Both sides are padded with 0, so the fourth component cannot fail.
void expect_vec(glm::vec3 got, glm::vec3 want, float tol = 1e-4f) { expect_vec(glm::vec4(got, 0), glm::vec4(want, 0), tol); }

// A triangle is kept when it has no entry, when flag 0x08 is set, or when 0x20 is set without
// 0x04. Whatever the flags say, its indices must also lie below the vertex count.
TEST(WmoCollider, TriangleRuleAndIndexRange) {
    struct Case {
        const char* name;
        std::optional<uint8_t> flags;  // none: no per-triangle entry
        // The group has three vertices, so 2 is the last valid index and 3 the first invalid one.
        uint16_t third_index;
        bool kept;
    };
    const Case cases[] = {
        {"no entry", std::nullopt, 2, true},
        {"collision flag", 0x08, 2, true},
        {"render flag without detail", 0x20, 2, true},
        {"render flag with detail", 0x24, 2, false},
        {"plain", 0x00, 2, false},
        {"detail only", 0x04, 2, false},
        {"collision flag, index at the vertex count", 0x08, 3, false},
        {"no entry, index past the vertex count", std::nullopt, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five indices make one whole triangle; the incomplete rest must not become a second one,
        // which the size check below would show.
        fw::WmoGroup g = group_of({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, c.third_index, 0, 1});  // 2 left over
        if (c.flags) g.triangle_materials = {{*c.flags, 0}};
        Built b;
        b.build(record({g}));
        const auto* collider = b.world.get<collision::Collider>(b.root);
        ASSERT_NE(collider, nullptr);
        ASSERT_TRUE(collider->triangles);
        // The collider and its list exist even when no triangle is kept, so a reader finds an
        // empty list and not a null one.
        ASSERT_EQ(collider->triangles->size(), c.kept ? 1u : 0u);
        // Without a kept triangle, front() below would read from an empty list.
        if (!c.kept) continue;
        const collision::CollisionTriangle& t = collider->triangles->front();
        // Client (x, y, z) becomes engine (-y, z, -x): (1, 2, 3) gives (-2, 3, -1). The other
        // corners follow the same rule, and the corner order is unchanged.
        expect_vec(t.a, {-2, 3, -1});
        expect_vec(t.b, {-5, 6, -4});
        expect_vec(t.c, {-8, 9, -7});
    }
}

TEST(WmoCollider, GroupOrderThenTriangleOrderSkippingFailedGroups) {
    // Each triangle in this test starts at a different corner, so the first corner alone tells
    // which one it is. The second triangle here starts at vertex 3, (5, 5, 5), which becomes (-5,
    // 5, -5).
    fw::WmoGroup first = group_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 3, 1, 2});
    fw::WmoGroup second = triangle_at(10, 0, 0);
    Built b;
    // The empty optional stands for a group that failed to load. It adds nothing, and the third
    // group's triangle follows directly after those of the first.
    b.build(record({first, std::nullopt, second}));
    const auto& tris = *b.world.get<collision::Collider>(b.root)->triangles;
    ASSERT_EQ(tris.size(), 3u);
    expect_vec(tris[0].a, {0, 0, 0});
    expect_vec(tris[1].a, {-5, 5, -5});
    expect_vec(tris[2].a, {0, 0, -10});
}

TEST(WmoMergeCell, FloorOfCentreOver64Saturating) {
    // Quotients beyond the int32 range are held at its ends: 1e12 / 64 is about 1.6e10 and gives
    // MAX. A plain cast of such a float would be undefined, and NaN has to be given a value of its
    // own, 0.
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max(), MIN = std::numeric_limits<int32_t>::min();
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 0},     {63.99f, 0},   {64.0f, 1},    {-0.01f, -1}, {-64.0f, -1}, {-64.01f, -2},
        {NAN, 0},      {1e12f, MAX},  {-1e12f, MIN}, {INFINITY, MAX}, {-INFINITY, MIN},
    };
    // Flooring differs from truncation below zero: -0.01 / 64 truncates to 0 but floors to -1, so
    // the cells on both sides of zero have the same width.
    for (auto [v, want] : cases) EXPECT_EQ(merge_cell_coord(v), want) << v;
    // The cell of the box centre: x from 60 to 70 (centre 65), y from -10 to 0, z constant.
    fw::WmoGroup g = group_of({{60, -10, 200}, {70, 0, 200}, {65, -5, 200}}, {0, 1, 2});
    // 65 / 64 floors to 1, -5 / 64 to -1 and 200 / 64 = 3.125 to 3. The cell is taken from client
    // coordinates, before the turn into engine axes.
    EXPECT_EQ(merge_cell(g), (std::array<int32_t, 3>{1, -1, 3}));
    // A group without vertices has no box and falls into cell 0 on every axis.
    EXPECT_EQ(merge_cell(fw::WmoGroup{}), (std::array<int32_t, 3>{0, 0, 0}));
}

// Triangles share a mesh when material, interior state and merge cell all agree. The material
// handle depends on the first two alone, so another cell gives another mesh with the same handle.
TEST(BuildWmo, BucketsByMaterialInteriorAndCell) {
    // BOTH is the interior flag together with 0x08, and 0x08 wins: such a group merges with
    // exterior ones.
    constexpr uint32_t INTERIOR = 0x2000, BOTH = 0x2008;
    struct Case {
        const char* name;
        std::vector<std::optional<fw::WmoGroup>> groups;
        std::size_t meshes;
        std::size_t materials;  // distinct handles
    };
    const Case cases[] = {
        {"same material and cell merge", {triangle_at(10, 10, 10), triangle_at(20, 20, 20)}, 1, 1},
        {"interior and exterior split", {triangle_at(10, 10, 10), triangle_at(10, 10, 10, 0, INTERIOR)}, 2, 2},
        {"both flags count as exterior", {triangle_at(10, 10, 10), triangle_at(10, 10, 10, 0, BOTH)}, 1, 1},
        {"another cell, same material", {triangle_at(10, 10, 10), triangle_at(100, 10, 10)}, 2, 1},
        {"another material", {triangle_at(10, 10, 10), triangle_at(10, 10, 10, 1)}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built b;
        // Two materials are supplied so that index 1, used by the last case, exists in the root's
        // list.
        b.build(record(c.groups, {fw::Material{}, fw::Material{}}));
        const auto meshes = b.mesh_entities();
        ASSERT_EQ(meshes.size(), c.meshes);
        std::set<render::AssetId> handles;
        std::size_t vertices = 0;
        for (engine::Entity e : meshes) {
            handles.insert(b.world.get<render::MeshMaterial3d>(e)->handle.id());
            vertices += b.mesh_of(e).vertex_count();
            const auto* name = b.world.get<engine::Name>(e);
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text.rfind("material ", 0), 0u);
        }
        EXPECT_EQ(handles.size(), c.materials);
        // Two triangles of three vertices: however the groups are split or merged, none may be
        // lost or doubled.
        EXPECT_EQ(vertices, 6u);
    }
}

// A batch with a bad range or a bad index is dropped whole, and no mesh entity is made when
// nothing else is left.
TEST(BuildWmo, BadBatchRangesGiveNoGeometry) {
    struct Case {
        const char* name;
        uint32_t first;
        uint16_t count;
        uint16_t last_index;
    };
    // The group has three indices and three vertices. 1 + 3 ends past the list; index 3 is one too
    // far; 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would pass a check made on the wrapped sum.
    const Case cases[] = {
        {"range past the index list", 1, 3, 2},
        {"index at the vertex count", 0, 3, 3},
        {"first plus count overflows", 0xFFFFFFFFu, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::WmoGroup g = group_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, c.last_index});
        g.batches = {fw::Batch{c.first, c.count, 0}};
        Built b;
        b.build(record({g}));
        EXPECT_TRUE(b.mesh_entities().empty());
    }
    // The same group with a good batch beside the bad one keeps only the good one.
    fw::WmoGroup g = group_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // Added beside the batch that group_of makes over the whole list, so one good and one bad
    // batch stand in the same group.
    g.batches.push_back(fw::Batch{1, 3, 0});
    Built b;
    b.build(record({g}));
    ASSERT_EQ(b.mesh_entities().size(), 1u);
    EXPECT_EQ(b.mesh_of(b.mesh_entities()[0]).indices(), (std::vector<uint32_t>{0, 1, 2}));
}

// A group whose batches all name its whole index list (a small file of batch records each naming
// one large range) copies that list at most four times; the other batches are dropped with one
// warning. Batches that cover the list between them are all drawn.
TEST(BuildWmo, OverlappingBatchesCopyTheIndexListAFewTimesAtMost) {
    fw::WmoGroup overlapping = triangle_row(300);
    // 2000 batches of 900 indices would copy 1,800,000 of them. The limit of 4 x 900 = 3600 lets
    // four batches through and leaves 1996 for the warning.
    overlapping.batches.assign(2000, fw::Batch{0, 900, 0});
    {
        // The capture starts before the build so that it sees the warning, and its block ends
        // before the second capture below begins.
        support::data::LogCapture log("quorvex_render::wmo");
        Built b;
        b.build(record({overlapping}));
        ASSERT_EQ(b.mesh_entities().size(), 1u);
        EXPECT_EQ(b.mesh_of(b.mesh_entities()[0]).indices().size(), 4 * 900u);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning WMO 4400: 1996 batches past 4 times their group's "
                                                         "index list (batches overlapping), not drawn"}));
    }
    fw::WmoGroup halves = triangle_row(300);
    // 450 + 450 is the length of the list, well under the limit, so both batches are drawn and
    // nothing is logged.
    halves.batches = {fw::Batch{0, 450, 0}, fw::Batch{450, 450, 0}};
    support::data::LogCapture log("quorvex_render::wmo");
    Built b;
    b.build(record({halves}));
    ASSERT_EQ(b.mesh_entities().size(), 1u);
    EXPECT_EQ(b.mesh_of(b.mesh_entities()[0]).indices().size(), 900u);
    EXPECT_TRUE(log.lines().empty());
}

// Vertices are shared inside a batch but not between batches. The first batch uses vertices 0 to 3
// and makes four; the second uses 2, 1 and 3 and makes three of its own, numbered 4 to 6, seven in
// all.
TEST(BuildWmo, VerticesPerBatchWithNormalsUvsAndExteriorColours) {
    fw::WmoGroup g = group_of({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 1}}, {0, 1, 2, 2, 1, 3});
    g.batches = {fw::Batch{0, 6, 0}, fw::Batch{3, 3, 0}};  // the second shares vertices 2 and 1
    g.normals = {{0, 0, 0}, {2, 0, 0}};                    // zero, client +x; the rest missing
    // The attribute lists are shorter than the position list in places, so the fallback for a
    // missing entry is tested per vertex and not per group.
    g.uv_1 = {{0.5f, 0.25f}, {1, 1}, {2, 2}, {3, 3}};
    g.uv_2 = {{9, 9}};
    // For exterior groups the alpha byte alone counts: 51 / 255 = 0.2 over white. A vertex without
    // an entry gets alpha 1.
    g.colours_2 = {{0, 0, 0, 51}};
    Built b;
    b.build(record({g}));
    ASSERT_EQ(b.mesh_entities().size(), 1u);
    const render::Mesh& mesh = b.mesh_of(b.mesh_entities()[0]);
    EXPECT_EQ(mesh.indices(), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
    const auto positions = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_POSITION.id);
    const auto normals = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_NORMAL.id);
    const auto uv0 = attribute_of<glm::vec2>(mesh, render::ATTRIBUTE_UV_0.id);
    const auto uv1 = attribute_of<glm::vec2>(mesh, render::ATTRIBUTE_UV_1.id);
    const auto colours = attribute_of<glm::vec4>(mesh, render::ATTRIBUTE_COLOR.id);
    ASSERT_EQ(positions.size(), 7u);
    ASSERT_EQ(colours.size(), 7u);
    expect_vec(positions[1], {-5, 6, -4});
    expect_vec(positions[4], {-8, 9, -7});  // vertex 2 again for the second batch
    // A zero normal stays zero; dividing it by its length would give NaN.
    expect_vec(normals[0], {0, 0, 0});
    // Client (2, 0, 0) turns into (0, 0, -2) and is scaled to length 1.
    expect_vec(normals[1], {0, 0, -1});
    expect_vec(normals[2], {0, 1, 0});  // no normal: up
    EXPECT_EQ(uv0[0], glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(uv1[0], glm::vec2(9, 9));
    EXPECT_EQ(uv1[2], glm::vec2(2, 2));  // falls back to set 0
    expect_vec(colours[0], {1, 1, 1, 0.2f});
    expect_vec(colours[3], {1, 1, 1, 1});
}

TEST(BuildWmo, InteriorColoursFromAmbientAndVertexBytes) {
    fw::WmoGroup g = group_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 0, 0x2000);
    // The bytes are added to the root's ambient colour channel by channel, and the sum is turned
    // from sRGB to linear. A vertex without an entry counts as 127 in every channel.
    g.colours_1 = {{100, 200, 50, 0}, {250, 250, 250, 0}};  // blue, green, red; vertex 2 has none
    // The alpha comes from this second set: 255 gives 1 and 0 gives 0, while vertex 2, which has
    // no entry, gets 1.
    g.colours_2 = {{0, 0, 0, 255}, {0, 0, 0, 0}};
    // record() hands out a shared constant record, so the ambient colour is set on a copy that is
    // wrapped again for the build.
    LoadedWmo w = *record({g});
    w.root.ambient_colour = 0xFF102030;  // blue 0x30, green 0x20, red 0x10
    Built b;
    b.build(std::make_shared<const LoadedWmo>(std::move(w)));
    ASSERT_EQ(b.mesh_entities().size(), 1u);
    const auto colours = attribute_of<glm::vec4>(b.mesh_of(b.mesh_entities()[0]), render::ATTRIBUTE_COLOR.id);
    ASSERT_EQ(colours.size(), 3u);
    // sRGB to linear of (16 + 50) / 255, (32 + 200) / 255, (48 + 100) / 255.
    expect_vec(colours[0], {0.05448f, 0.80695f, 0.29614f, 1.0f});
    expect_vec(colours[1], {1.0f, 1.0f, 1.0f, 0.0f});  // (250 + ambient) / 255 capped
    // For red, 127 + 16 = 143, and 143 / 255 = 0.561 in sRGB is about 0.275 in linear light.
    expect_vec(colours[2], {0.27468f, 0.34670f, 0.42869f, 1.0f});  // 127 + ambient
    // The light is already in the vertex colours, so the scene's lights must not be applied on
    // top.
    EXPECT_TRUE(b.material_of(b.mesh_entities()[0]).base.unlit);
}

TEST(BuildWmo, MaterialsFromFlagsShaderAndBlendMode) {
    using Kind = render::AlphaModeKind;
    struct Case {
        uint32_t flags, shader, blend;
        bool interior;
        ShaderPair shaders;
        Kind alpha;
        bool unlit, double_sided;
    };
    // The table shows which input drives which result: flag 0x01 or an interior group gives unlit,
    // 0x04 gives double-sided, and the blend mode picks the alpha kind, with 7 falling under
    // Blend. Shaders 16 and 23 give the same pair as shader 0.
    const Case cases[] = {
        {0x00, 0, 0, false, {0, 0}, Kind::Opaque, false, false},
        {0x01, 1, 1, false, {3, 1}, Kind::Mask, true, false},
        {0x04, 10, 2, false, {0, 99}, Kind::Blend, false, true},
        {0x00, 14, 3, true, {0, 99}, Kind::Add, true, false},
        {0x00, 22, 7, false, {8, 19}, Kind::Blend, false, false},
        {0x00, 23, 0, false, {0, 0}, Kind::Opaque, false, false},
        {0x00, 16, 0, false, {0, 0}, Kind::Opaque, false, false},
        {0x00, 18, 0, false, {7, 15}, Kind::Opaque, false, false},
    };
    render::Assets<render::Image> store;
    // Image 500 is the single one loaded. The material also names 501, which has to end as an
    // invalid handle, just like id 0.
    const std::unordered_map<uint32_t, render::Handle<render::Image>> images{{500, store.add(render::Image{})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shader " << c.shader << " blend " << c.blend);
        LoadedWmo w = *record({});
        w.root.materials = {fw::Material{c.flags, c.shader, c.blend, 500, 0, 501, 0}};
        const render::Material m = wmo_material(w, 0, c.interior, images);
        const auto* ext = m.extension_as<WmoExtension>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ((ShaderPair{ext->params.vertex_shader, ext->params.pixel_shader}), c.shaders);
        EXPECT_EQ(ext->params.blend_mode, c.blend);
        // The shader parameter is set whatever the blend mode; the base material's own cutoff
        // matters for Mask alone, hence the condition further down.
        EXPECT_FLOAT_EQ(ext->params.alpha_test, 128.0f / 255.0f);
        EXPECT_EQ(m.base.alpha_mode.kind, c.alpha);
        if (c.alpha == Kind::Mask) {
            EXPECT_FLOAT_EQ(m.base.alpha_mode.cutoff, 128.0f / 255.0f);
        }
        EXPECT_EQ(m.base.unlit, c.unlit);
        EXPECT_EQ(m.base.double_sided, c.double_sided);
        EXPECT_EQ(m.base.cull_mode, c.double_sided ? render::CullMode::None : render::CullMode::Back);
        EXPECT_EQ(m.base.perceptual_roughness, 1.0f);
        EXPECT_EQ(m.base.reflectance, 0.1f);
        EXPECT_EQ(ext->texture1, images.at(500));
        EXPECT_EQ(m.base.base_color_texture, images.at(500));
        EXPECT_FALSE(ext->texture2.valid());  // not loaded
        EXPECT_FALSE(ext->texture3.valid());  // id 0
    }
    // An id past the material list: the default material, zero parameters, no textures.
    const render::Material d = wmo_material(*record({}), 1, true, images);
    // The material was asked for with interior set, yet it is lit: the default is returned before
    // any interior rule is applied.
    const auto* ext = d.extension_as<WmoExtension>();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->params, WmoParams{});
    EXPECT_FALSE(ext->texture1.valid());
    EXPECT_FALSE(d.base.unlit);
    EXPECT_EQ(d.base.perceptual_roughness, render::StandardMaterial{}.perceptual_roughness);
    EXPECT_EQ(d.base.cull_mode, render::CullMode::Back);
}

LoadedWmo with_doodads() {
    LoadedWmo w = *record({});
    w.file_id = 4401;
    auto doodad = [](uint32_t id, std::array<float, 3> p) {
        fw::Doodad d;
        d.file_data_id = id;
        d.position = p;
        return d;
    };
    // The third definition has file id 0 and names no model, so a set that covers it places one
    // doodad fewer.
    w.root.doodads = {doodad(7000, {1, 2, 3}), doodad(7001, {4, 5, 6}), doodad(0, {0, 0, 0}), doodad(7003, {0, 0, 0})};
    // The squares add up to 1 within rounding, so this is a unit quaternion and a normalisation on
    // the way would not change the expected numbers.
    w.root.doodads[1].rotation = {0.1f, 0.2f, 0.3f, 0.927362f};
    w.root.doodads[1].scale = 2.5f;
    // After the name come the first definition and the count. With four definitions, "past" covers
    // 3 and 4 and is dropped whole, 7003 included; "wrap" adds up to 1 in 32 bits and must be
    // refused all the same.
    w.root.doodad_sets = {{"base", 0, 1}, {"empty", 3, 0}, {"past", 3, 2}, {"three", 1, 2}, {"wrap", 0xFFFFFFFFu, 2}};
    return w;
}

// Returns the file ids in child order, so the expected lists check the order of spawning as well.
// std::get throws if a request is not of the M2 kind.
std::vector<uint32_t> doodad_ids(const Built& b) {
    std::vector<uint32_t> out;
    for (engine::Entity e : b.children())
        if (const auto* r = b.world.get<loading::ModelRequest>(e))
            out.push_back(std::get<loading::ModelRequest::M2>(r->value).file_data_id);
    return out;
}

// Set 0 is placed first in every build, asked for or not, followed by the requested sets in their
// order. Repeating another set places it again.
TEST(BuildWmo, DoodadSetsInRequestOrder) {
    struct Case {
        std::vector<uint64_t> sets;
        std::vector<uint32_t> doodads;
    };
    const Case cases[] = {
        {{}, {7000}},
        {{0, 3, 3}, {7000, 7001, 7001}},  // 0 only once, 3 twice, the unresolved one skipped
        {{1, 2, 4, 9}, {7000}},           // empty, past the definitions, overflowing, no such set
    };
    for (const Case& c : cases) {
        Built b;
        b.build(std::make_shared<const LoadedWmo>(with_doodads()), c.sets);
        EXPECT_EQ(doodad_ids(b), c.doodads);
    }
    Built b;
    b.build(std::make_shared<const LoadedWmo>(with_doodads()), {3});
    const auto kids = b.children();
    // The record has no groups, so the children are doodads alone: 7000 from set 0, then 7001 from
    // set 3.
    ASSERT_EQ(kids.size(), 2u);
    const auto* t = b.world.get<engine::Transform>(kids[1]);
    ASSERT_NE(t, nullptr);
    expect_vec(t->translation, {-5, 6, -4});
    // The turn from client to engine axes has no mirroring, so the quaternion's vector part moves
    // like a point, (0.1, 0.2, 0.3) to (-0.2, 0.3, -0.1), and w stays.
    expect_vec(glm::vec4(t->rotation.x, t->rotation.y, t->rotation.z, t->rotation.w), {-0.2f, 0.3f, -0.1f, 0.927362f});
    expect_vec(t->scale, {2.5f, 2.5f, 2.5f});
}

TEST(BuildWmo, RootNameAndAllGroupsFailed) {
    LoadedWmo named = with_doodads();
    named.path = "world/wmo/hall.wmo";
    // Two failed groups, against no groups at all in the other case. Both must give a root with an
    // empty collider, no meshes and the doodad of set 0.
    named.groups = {std::nullopt, std::nullopt};
    const std::pair<LoadedWmo, std::string> cases[] = {{with_doodads(), "WMO 4401"}, {named, "world/wmo/hall.wmo"}};
    for (const auto& [w, name] : cases) {
        Built b;
        b.build(std::make_shared<const LoadedWmo>(w));
        EXPECT_EQ(b.world.get<engine::Name>(b.root)->text, name);
        EXPECT_EQ(*b.world.get<engine::Transform>(b.root), engine::Transform{});
        EXPECT_EQ(*b.world.get<engine::Visibility>(b.root), engine::Visibility::Inherited);
        const auto* collider = b.world.get<collision::Collider>(b.root);
        ASSERT_TRUE(collider && collider->triangles);
        EXPECT_TRUE(collider->triangles->empty());
        EXPECT_TRUE(b.mesh_entities().empty());
        EXPECT_EQ(doodad_ids(b), std::vector<uint32_t>{7000});
    }
}

// Vertices are numbered along x first, three to a row, so the tile at column 0 uses 0, 1, 3 and 4.
// A tile whose low four flag bits are all set is left out, as is one without a flag.
TEST(WmoLiquidMesh, GridTilesHeightsAndColours) {
    fw::WmoLiquid l;
    l.x_verts = 3;
    l.y_verts = 2;
    l.x_tiles = 2;
    l.y_tiles = 1;
    l.base = {10, 20, 5};
    l.heights = {1, 2, NAN, 4};  // vertex 2 not finite, 4 and 5 missing: the corner's height
    struct Case {
        std::vector<uint8_t> tiles;
        std::vector<uint32_t> indices;
    };
    // 0x1F and 0x8F hide their tiles just as 0x0F does, since the upper bits do not count; 0x07
    // leaves one low bit clear and is drawn. With no tile left there is no mesh, not an empty one.
    const Case cases[] = {
        {{0x00, 0x0F}, {0, 3, 1, 1, 3, 4}},
        {{0x1F, 0x07}, {1, 4, 2, 2, 4, 5}},
        {{0x0F, 0x8F}, {}},
        {{}, {}},
        {{0x00}, {0, 3, 1, 1, 3, 4}},  // the second flag is missing
    };
    for (const Case& c : cases) {
        l.tiles = c.tiles;
        auto mesh = wmo_liquid_mesh(l);
        if (c.indices.empty()) {
            EXPECT_FALSE(mesh.has_value());
            continue;
        }
        ASSERT_TRUE(mesh.has_value());
        EXPECT_EQ(mesh->indices(), c.indices);
    }
    // A grid longer than its flags ends with the last row that has one; without a tile side there
    // is no tile at all.
    fw::WmoLiquid tall = l;
    // Four flags at two tiles a row cover two rows, which need 3 x 3 = 9 vertices however many
    // rows are claimed. The visible tiles are the first of row 0 and the second of row 1, the
    // latter on vertices 4, 5, 7 and 8.
    tall.y_tiles = 20000000;
    tall.tiles = {0x00, 0x0F, 0x0F, 0x00};
    auto cut_short = wmo_liquid_mesh(tall);
    ASSERT_TRUE(cut_short.has_value());
    EXPECT_EQ(cut_short->vertex_count(), 9u);
    EXPECT_EQ(cut_short->indices(), (std::vector<uint32_t>{0, 3, 1, 1, 3, 4, 4, 7, 5, 5, 7, 8}));
    // The flags could not be divided into rows of zero tiles, so this has to be caught before the
    // row count is worked out.
    tall.x_tiles = 0;
    EXPECT_FALSE(wmo_liquid_mesh(tall).has_value());

    l.tiles = {0, 0};
    auto mesh = wmo_liquid_mesh(l);
    ASSERT_TRUE(mesh);
    const auto positions = attribute_of<glm::vec3>(*mesh, render::ATTRIBUTE_POSITION.id);
    const auto normals = attribute_of<glm::vec3>(*mesh, render::ATTRIBUTE_NORMAL.id);
    const auto uvs = attribute_of<glm::vec2>(*mesh, render::ATTRIBUTE_UV_0.id);
    const auto colours = attribute_of<glm::vec4>(*mesh, render::ATTRIBUTE_COLOR.id);
    ASSERT_EQ(positions.size(), 6u);
    // The side of a tile. Vertex (i, j) lies at client (10 + i * T, 20 + j * T), which gives
    // engine x = -(20 + j * T) and z = -(10 + i * T).
    const float T = 4.1666665f;
    expect_vec(positions[0], {-20, 1, -10});
    expect_vec(positions[1], {-20, 2, -(10 + T)});
    // Its height is NaN, so the corner's 5 is used; vertex 5 gets the same because the list ends
    // before it.
    expect_vec(positions[2], {-20, 5, -(10 + 2 * T)});
    expect_vec(positions[3], {-(20 + T), 4, -10});
    expect_vec(positions[5], {-(20 + T), 5, -(10 + 2 * T)});
    for (std::size_t i = 0; i < positions.size(); ++i) {
        expect_vec(normals[i], {0, 1, 0});
        expect_vec(colours[i], {0.083333f, 1, 1, 0.833333f});
        // Texture coordinates come from the position and not from the tile index: 8.333333 is two
        // tile sides, so the texture repeats every two tiles. Vertex 0 gets (-20 / 8.333333, -10 /
        // 8.333333) = (-2.4, -1.2).
        EXPECT_NEAR(uvs[i].x, positions[i].x / 8.333333f, 1e-5f);
        EXPECT_NEAR(uvs[i].y, positions[i].z / 8.333333f, 1e-5f);
    }
}

}  // namespace
}  // namespace quorvex_render::wmo
