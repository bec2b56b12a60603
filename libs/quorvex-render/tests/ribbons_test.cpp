// Ribbons: spawning, edge storage and expiry, falling, the strip written into the ribbon's own
// mesh, and the reset when drawing stops.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/ecs.hpp"
#include "model_fixture.hpp"
#include "quorvex_render/ribbons.hpp"

namespace quorvex_render::ribbons {
namespace {

namespace m2 = quorvex_formats::m2;
namespace rib = quorvex_formats::ribbons;
using engine::render::Assets;
using engine::render::Mesh;

using test::constant_track;

// Both heights are 1, so an edge runs from y = 1 down to y = -1 around the ribbon. The lifetime of
// 10 s is far longer than any run here lasts, so an edge expires only in the test that shortens
// it.
rib::Ribbon band(float edges_per_second) {
    rib::Ribbon r;
    r.height_above = constant_track(1.0f);
    r.height_below = constant_track(1.0f);
    r.edges_per_second = edges_per_second;
    r.edge_lifetime = 10.0f;
    return r;
}

// The mesh hands its attribute out as raw bytes, hence the division and the copy into typed
// vectors. The copy is skipped when there are no bytes, because memcpy must not be given a null
// pointer even for a length of 0.
std::vector<glm::vec2> uvs(const Mesh& mesh) {
    auto bytes = mesh.attribute_data(engine::render::ATTRIBUTE_UV_0.id);
    std::vector<glm::vec2> out(bytes.size() / sizeof(glm::vec2));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// One ribbon of a model ten units in front of the camera.
struct Rig {
    model::LoadedModel model;
    anim::M2Animator animator;
    Assets<Mesh> meshes;
    RibbonState state;
    // The translation is along z only, so the x and y of a stored edge can be compared directly
    // with the record's heights.
    glm::mat4 parent = glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, -10.0f});
    std::optional<glm::vec3> camera = glm::vec3(0.0f);

    explicit Rig(rib::Ribbon r) {
        model.ribbon_emitters.push_back(std::move(r));
        // The state needs a live mesh before the first update. The handle is taken once here, and
        // the tests check that later updates write into that same mesh instead of swapping it.
        state.mesh = meshes.add(empty_ribbon_mesh());
    }
    rib::Ribbon& record() { return model.ribbon_emitters[0]; }
    void run(float dt) { update_ribbon(state, record(), {model, animator, parent, camera, dt}, meshes); }
    const Mesh& mesh() const { return *meshes.get(state.mesh); }
    // The placeholder is a single triangle with all its corners at the origin. It covers no area,
    // so a ribbon with nothing to show still has a valid mesh.
    bool placeholder() const {
        return mesh().indices() == std::vector<uint32_t>{0, 1, 2} &&
               mesh().vec3_values(engine::render::ATTRIBUTE_POSITION) == std::vector<glm::vec3>(3, glm::vec3(0.0f));
    }
};

TEST(Ribbons, EdgesAccumulateOnePerUpdate) {
    Rig rig(band(30.0f));
    // At 30 edges a second an update of 0.016 s earns 0.48 of an edge. An edge is stored only once
    // the sum reaches 1, which first happens in the third update (1.44), and the remainder is
    // carried on.
    const std::size_t want[] = {0, 0, 1, 1, 2};
    for (std::size_t stored : want) {
        rig.run(0.016f);
        EXPECT_EQ(rig.state.points.size(), stored);
    }
    EXPECT_NEAR(rig.state.carry, 0.4f, 1e-4f);  // 0.48, 0.96, 1.44 -> 0.44, 0.92, 1.40 -> 0.40

    Rig fast(band(1000.0f));
    // 1000 edges a second over 0.1 s would be 100 edges due at once.
    fast.run(0.1f);
    EXPECT_EQ(fast.state.points.size(), 1u);  // at most one edge per update
    // These updates cover only 0.3 s, so no edge gets old enough to expire. MAX_POINTS alone
    // bounds the count.
    for (int i = 0; i < 300; ++i) fast.run(0.001f);
    EXPECT_EQ(fast.state.points.size(), MAX_POINTS);

    Rig short_lived(band(400.0f));
    short_lived.record().edge_lifetime = 0.0f;  // lives 0.01 s
    short_lived.run(0.1f);
    // 400 edges a second over 0.005 s makes two due, so every one of these short updates stores
    // its one edge. The first edge is now 0.005 s old.
    short_lived.run(0.005f);
    EXPECT_EQ(short_lived.state.points.size(), 2u);
    // Two steps of 0.005 bring the first edge to exactly 0.01, which shows that an edge goes on
    // reaching its lifetime, not only on passing it.
    short_lived.run(0.005f);
    EXPECT_EQ(short_lived.state.points.size(), 2u);  // the oldest reached 0.01 and went, a new one came
    // The back of the list is the oldest edge left, here the second one, aged by one step. The
    // exact comparison works because 0.01f is exactly twice 0.005f in binary.
    EXPECT_EQ(short_lived.state.points.back().age, 0.01f - 0.005f);
}

TEST(Ribbons, StripThroughTheLiveEdgeAndTheStoredOnes) {
    Rig rig(band(100.0f));
    rig.run(0.1f);  // one stored edge
    ASSERT_EQ(rig.state.points.size(), 1u);
    const auto handle = rig.state.mesh;
    // The live edge and the stored one: one segment of two triangles, in the model's space.
    EXPECT_EQ(rig.mesh().indices(), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    // Each edge gives a top and a bottom vertex, live edge first. The parent has not moved since
    // the edge was stored, so both pairs coincide, and its shift of -10 does not appear because
    // the vertices are relative to the model.
    EXPECT_EQ(rig.mesh().vec3_values(engine::render::ATTRIBUTE_POSITION),
              (std::vector<glm::vec3>{{0, 1, 0}, {0, -1, 0}, {0, 1, 0}, {0, -1, 0}}));
    EXPECT_TRUE(rig.state.written);
    EXPECT_EQ(rig.state.mesh, handle);

    // Hidden: the stored edge ages and falls, no new one, the live edge is not drawn: one point
    // draws nothing and the mesh goes back to the placeholder once.
    rig.record().visible = constant_track<uint8_t>(0);
    rig.record().gravity = 2.0f;
    rig.run(0.1f);
    ASSERT_EQ(rig.state.points.size(), 1u);
    EXPECT_NEAR(rig.state.points[0].age, 0.1f, 1e-6f);
    // Gravity 2 over 0.1 s gives a fall speed of 0.2, and the edge then moves by that new speed:
    // 0.2 * 0.1 = 0.02. Moving before adding the speed would leave it where it was on this first
    // step.
    EXPECT_NEAR(rig.state.points[0].fall, 0.2f, 1e-6f);
    EXPECT_NEAR(rig.state.points[0].top.y, 1.0f - 0.02f, 1e-6f);
    // Hiding also clears the carried fraction, so a ribbon shown again starts counting from 0.
    EXPECT_EQ(rig.state.carry, 0.0f);
    EXPECT_FALSE(rig.state.written);
    EXPECT_TRUE(rig.placeholder());
    EXPECT_EQ(rig.state.mesh, handle);
}

TEST(Ribbons, FallFollowsTheModelsVerticalScale) {
    struct Case {
        const char* name;
        float gravity;
        glm::vec3 scale;
        float drop;  // of the stored edge over one more update of 0.1
    } cases[] = {
        {"no gravity", 0.0f, {1, 1, 1}, 0.0f},
        {"gravity 1", 1.0f, {1, 1, 1}, 0.01f},
        {"y scaled by 2", 1.0f, {1, 2, 1}, 0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(band(100.0f));
        rig.record().gravity = c.gravity;
        // Scaling is applied to the model before the translation, so the distance to the camera
        // stays 10 in all three cases.
        rig.parent = glm::scale(glm::translate(glm::mat4(1.0f), {0, 0, -10}), c.scale);
        rig.run(0.1f);
        // New edges do not go to the back, so both reads follow the same first edge. Its drop is
        // gravity * 0.1 * 0.1, times the y scale: 0.01 for gravity 1 and 0.02 once y is doubled.
        const float y = rig.state.points.back().top.y;
        rig.run(0.1f);
        EXPECT_NEAR(y - rig.state.points.back().top.y, c.drop, 1e-6f);
    }
}

TEST(Ribbons, FarRibbonsEmptyAndResetOnce) {
    Rig rig(band(100.0f));
    rig.run(0.1f);
    rig.run(0.1f);
    ASSERT_TRUE(rig.state.written);
    // The camera is at the origin, so the ribbon is now 121 units away and counts as too far. Its
    // stored edges are thrown away instead of being left to age.
    rig.parent = glm::translate(glm::mat4(1.0f), {0, 0, -121});
    rig.run(0.1f);
    EXPECT_TRUE(rig.state.points.empty());
    EXPECT_FALSE(rig.state.written);
    EXPECT_TRUE(rig.placeholder());
    // Without a camera nothing is far.
    rig.camera.reset();
    // The parent is still 121 units out, and only the camera is gone. One edge is stored again,
    // starting from the emptied list.
    rig.run(0.1f);
    EXPECT_EQ(rig.state.points.size(), 1u);
}

TEST(Ribbons, TextureCellAndColour) {
    Rig rig(band(100.0f));
    rig.record().rows = 2;
    rig.record().columns = 2;
    rig.record().texture_slot = constant_track<uint16_t>(5);  // cell 1: column 1, row 0
    rig.record().color = constant_track<m2::Vec3>({1.0f, 0.5f, 0.0f});
    // An alpha above 1 is clamped, as the check on the vertex colour at the end shows.
    rig.record().alpha = constant_track(3.0f);
    rig.run(0.1f);
    rig.run(0.1f);  // the older edge is 0.1 s old of its 10
    ASSERT_EQ(rig.state.points.size(), 2u);
    const auto uv = uvs(rig.mesh());
    // Two stored edges and the live one make three, with two vertices each.
    ASSERT_EQ(uv.size(), 6u);
    EXPECT_EQ(uv[0], glm::vec2(0.5f, 0.0f));  // the live edge
    EXPECT_EQ(uv[1], glm::vec2(0.5f, 0.5f));
    // Vertex 4 is the top of the oldest edge. Within its cell u advances by age over lifetime, so
    // it is 0.01 of the way across column 1: (1 + 0.01) / 2 = 0.505.
    EXPECT_NEAR(uv[4].x, (1.0f + 0.1f / 10.0f) / 2.0f, 1e-6f);
    auto colours = rig.mesh().attribute_data(engine::render::ATTRIBUTE_COLOR.id);
    glm::vec4 c;
    // Only the first vertex's colour is copied out, which is enough because colour and alpha are
    // constant tracks.
    std::memcpy(&c, colours.data(), sizeof c);
    EXPECT_NEAR(c.g, 0.2140411f, 1e-5f);  // sRGB 0.5 in linear
    EXPECT_EQ(c.a, 1.0f);
}

TEST(Ribbons, SpawnedWithTheirMaterials) {
    engine::App app;
    Assets<Mesh> meshes;
    Assets<engine::render::Material> materials;
    Assets<engine::render::Image> images;
    model::LoadedModel loaded;
    // Material 0 has flag 0x1 and blend 3, which comes out unlit and additive. Material 1 has no
    // flag and blend 5, which comes out lit and multiplied.
    loaded.m2.materials = {{0x1, 3}, {0x0, 5}};
    // The ribbon called none keeps empty material and texture lists. It must still spawn, with an
    // additive, unlit material and no texture.
    rib::Ribbon none = band(1), lit = band(1), unlit = band(1);
    lit.material_indices = {1};
    unlit.material_indices = {0};
    unlit.texture_indices = {1};
    loaded.ribbon_emitters = {none, lit, unlit};
    const std::vector<engine::render::Handle<engine::render::Image>> textures{images.add({}), images.add({})};
    engine::World& w = app.world();
    const engine::Entity model = w.spawn(engine::Transform{});
    engine::CommandQueue queue;
    engine::Commands cmds(w, queue);
    spawn_ribbons(cmds, meshes, materials, model, loaded, textures);
    // The spawns are only queued until this call, so the model's children can't be read before it.
    // A command that fails is reported as a test failure.
    queue.apply(w, [](const auto& e, std::string_view name) { ADD_FAILURE() << name << ": " << e.to_string(); });
    const auto& kids = w.get<engine::Children>(model)->list;
    ASSERT_EQ(kids.size(), 3u);
    struct Want {
        engine::render::AlphaMode mode;
        bool fog, unlit;
        engine::render::Handle<engine::render::Image> texture;
    } want[] = {{engine::render::AlphaMode::add(), false, true, {}},
                {engine::render::AlphaMode::multiply(), false, false, {}},
                {engine::render::AlphaMode::add(), false, true, textures[1]}};
    for (std::size_t i = 0; i < kids.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* state = w.get<RibbonState>(kids[i]);
        ASSERT_NE(state, nullptr);
        // The index ties a child to its emitter record in the model, and children come in the
        // order of the emitters.
        EXPECT_EQ(state->ribbon, i);
        // The drawn component and the state must hold the same mesh, or the strip written through
        // the state would never be seen.
        EXPECT_EQ(w.get<engine::render::Mesh3d>(kids[i])->handle, state->mesh);
        EXPECT_EQ(meshes.get(state->mesh)->indices(), (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_TRUE(w.has<engine::render::NoFrustumCulling>(kids[i]));
        const auto& m = materials.get(w.get<engine::render::MeshMaterial3d>(kids[i])->handle)->base;
        EXPECT_EQ(m.alpha_mode, want[i].mode);
        EXPECT_EQ(m.fog_enabled, want[i].fog);
        EXPECT_EQ(m.unlit, want[i].unlit);
        EXPECT_EQ(m.base_color_texture, want[i].texture);
        EXPECT_TRUE(m.double_sided);
    }
    EXPECT_EQ(ribbon_blending(uint16_t{7}).first, engine::render::AlphaMode::blend());
    EXPECT_EQ(ribbon_blending(uint16_t{1}).first, engine::render::AlphaMode::mask(0.5f));
}

}  // namespace
}  // namespace quorvex_render::ribbons
