#include "render_fixture.hpp"

#include <set>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

StandardMaterial grey_lit() {
    StandardMaterial m;
    m.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
    m.reflectance = 0.0f;
    m.perceptual_roughness = 1.0f;
    return m;
}

// Nine cubes of one mesh over a ground plane, lit by a shadow-casting sun, either sharing one
// material (drawn as instanced batches) or each with an equal material of its own (one draw per
// item): the pictures are the same pixel for pixel.
TEST_F(RenderTest, InstancedBatchDrawsTheSamePixelsAsItemByItem) {
    auto target = make_target(96, 96);
    auto cube = renderer->meshes().add(cube_mesh(0.4f));
    auto ground = renderer->meshes().add(plane_mesh(4.0f));
    auto shared = renderer->materials().add(Material(grey_lit()));
    auto scene_with = [&](bool share, bool shadows) {
        RenderScene scene;
        scene.cameras.push_back(camera_to(target, {0, 6, 6}));
        scene.items.push_back({ground, share ? shared : renderer->materials().add(Material(grey_lit()))});
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z) {
                glm::mat4 t = glm::translate(glm::mat4(1.0f), {1.5f * float(x), 0.8f + 0.3f * float(z), 1.5f * float(z)});
                t = glm::rotate(t, 0.3f * float(x + 2 * z), glm::vec3(0, 1, 0));
                scene.items.push_back({cube, share ? shared : renderer->materials().add(Material(grey_lit())), t});
            }
        DirectionalLight sun;
        sun.direction = glm::normalize(glm::vec3(0.4f, -1.0f, -0.3f));
        sun.shadows_enabled = shadows;
        scene.directional_lights = {sun};
        return scene;
    };
    // Shadow casters without their pipeline yet are left out of a frame, so each scene is drawn
    // again once every pipeline it asked for is built.
    auto settled = [&](const RenderScene& scene) {
        draw(scene, target);
        renderer->wait_for_pipelines();
        return draw(scene, target);
    };
    for (bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "with shadows" : "without shadows");
        PixelImage batched = settled(scene_with(true, shadows));
        FrameStats batched_stats = last_stats;
        PixelImage single = settled(scene_with(false, shadows));
        FrameStats single_stats = last_stats;

        ASSERT_EQ(batched.rgba.size(), single.rgba.size());
        ASSERT_FALSE(batched.rgba.empty());
        EXPECT_TRUE(batched.rgba == single.rgba);
        // The picture holds lit cubes (and shadows), not a cleared target.
        std::set<std::array<std::uint8_t, 4>> colours;
        for (std::uint32_t y = 0; y < batched.height; y += 4)
            for (std::uint32_t x = 0; x < batched.width; x += 4) colours.insert(batched.at(x, y));
        EXPECT_GT(colours.size(), 4u);
        if (!shadows) {
            // One draw per item, against the ground and one batch of the nine cubes.
            EXPECT_EQ(single_stats.draws, 10u);
            EXPECT_EQ(batched_stats.draws, 2u);
        } else {
            EXPECT_GT(single_stats.draws, 10u);
            EXPECT_LT(batched_stats.draws, single_stats.draws / 2);
        }
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Two views of one frame with more draws than the frame's instance room: the first fits, the
// second does not, so the frame moves on to a larger buffer between them. Each picture equals
// the one its camera draws in a frame of its own, and the next frame, in one buffer, too.
TEST_F(RenderTest, AFrameOutgrowingItsInstanceRoomBetweenViewsDrawsBothViews) {
    auto left = make_target(128, 128);
    auto right = make_target(128, 128);
    auto cube = renderer->meshes().add(cube_mesh(0.035f));
    auto red = unlit({1, 0, 0, 1});
    auto green = unlit({0, 1, 0, 1});
    RenderScene scene;
    // 25 x 25 red cubes around x = -50, 40 x 40 green ones around x = 50, 0.1 apart.
    auto grid = [&](float cx, int n, const Handle<Material>& m) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const glm::vec3 at{cx + 0.1f * (float(i) - 0.5f * float(n - 1)), 0.1f * (float(j) - 0.5f * float(n - 1)), 0};
                scene.items.push_back({cube, m, glm::translate(glm::mat4(1.0f), at)});
            }
    };
    grid(-50.0f, 25, red);
    grid(50.0f, 40, green);
    auto view_of = [&](const Handle<Image>& target, float cx, int order) {
        Camera c = camera_to(target, {cx, 0, 5}, {cx, 0, 0});
        c.projection = OrthographicProjection{4.2f};
        c.order = order;
        return c;
    };
    RenderScene left_only = scene, right_only = scene;
    left_only.cameras = {view_of(left, -50.0f, 0)};
    right_only.cameras = {view_of(right, 50.0f, 0)};
    scene.cameras = {view_of(left, -50.0f, 0), view_of(right, 50.0f, 1)};

    const PixelImage left_alone = draw(left_only, left);
    const PixelImage right_alone = draw(right_only, right);
    auto lit = [](const PixelImage& p, std::size_t channel) {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) n += p.at(x, y)[channel] > 128 ? 1 : 0;
        return n;
    };
    // Every cube shows: about 2 x 2 pixels each.
    EXPECT_GT(lit(left_alone, 0), 25u * 25u * 2u);
    EXPECT_GT(lit(right_alone, 1), 40u * 40u * 2u);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "the frame that outgrows its room" : "the next frame");
        draw(scene, left);
        auto l = renderer->read_image(left);
        auto r = renderer->read_image(right);
        ASSERT_TRUE(l.ok() && r.ok());
        EXPECT_TRUE(l->rgba == left_alone.rgba);
        EXPECT_TRUE(r->rgba == right_alone.rgba);
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Items whose meshes and materials interleave in the scene are drawn as one batch per mesh and
// material, each item where it stands: the picture equals the one of every item drawn alone.
TEST_F(RenderTest, InterleavedItemsDrawAsOneBatchPerMeshAndMaterial) {
    struct InterleaveCase {
        const char* name;
        int meshes;
        int materials;
        std::uint32_t batches;
    };
    const InterleaveCase cases[] = {
        {"one mesh, three materials", 1, 3, 3},
        {"two meshes, three materials", 2, 3, 6},
        {"three meshes, one material", 3, 1, 3},
    };
    const glm::vec4 colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    auto target = make_target(96, 96);
    Handle<Mesh> meshes[3] = {renderer->meshes().add(cube_mesh(0.25f)), renderer->meshes().add(cube_mesh(0.35f)),
                              renderer->meshes().add(cube_mesh(0.45f))};
    Handle<Material> shared[3] = {unlit(colours[0]), unlit(colours[1]), unlit(colours[2])};
    for (const InterleaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene_with = [&](bool share) {
            RenderScene scene;
            Camera cam = camera_to(target, {0, 0, 10});
            cam.projection = OrthographicProjection{5.0f};
            scene.cameras.push_back(cam);
            // Twelve items on a grid; neighbours in the scene never share mesh and material.
            for (int i = 0; i < 12; ++i) {
                int mesh = i % c.meshes, material = (i / c.meshes) % c.materials;
                glm::mat4 t = glm::translate(glm::mat4(1.0f), {1.1f * float(i % 4) - 1.65f, 1.1f * float(i / 4) - 1.1f, 0});
                scene.items.push_back({meshes[mesh], share ? shared[material] : unlit(colours[material]), t});
            }
            return scene;
        };
        PixelImage batched = draw(scene_with(true), target);
        FrameStats batched_stats = last_stats;
        PixelImage single = draw(scene_with(false), target);
        ASSERT_FALSE(batched.rgba.empty());
        EXPECT_TRUE(batched.rgba == single.rgba);
        EXPECT_EQ(last_stats.draws, 12u);
        EXPECT_EQ(batched_stats.draws, c.batches);
        // Every item's colour shows at its centre.
        for (int i = 0; i < 12; ++i) {
            int material = (i / c.meshes) % c.materials;
            auto x = static_cast<std::uint32_t>(48.0f + (1.1f * float(i % 4) - 1.65f) * 96.0f / 5.0f);
            auto y = static_cast<std::uint32_t>(48.0f - (1.1f * float(i / 4) - 1.1f) * 96.0f / 5.0f);
            glm::vec4 want = colours[material];
            EXPECT_TRUE(near_rgba(batched.at(x, y), {srgb(want.r), srgb(want.g), srgb(want.b), -1}, 5)) << "item " << i;
        }
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Three overlapping blended quads of two materials stay sorted back to front: only neighbours in
// that order share a draw, so a material between two quads of the other keeps its place.
TEST_F(RenderTest, TransparentStackOfTwoMaterialsKeepsItsOrder) {
    struct StackCase {
        const char* name;
        int back_to_front[3];  // material of each quad, farthest first: 0 red, 1 green
        glm::vec3 expected;    // over black
        std::uint32_t draws;
    };
    const StackCase cases[] = {
        // red over black, green over that, red over that
        {"red green red", {0, 1, 0}, {0.625f, 0.25f, 0.0f}, 3},
        {"red red green", {0, 0, 1}, {0.375f, 0.5f, 0.0f}, 2},
        {"green red red", {1, 0, 0}, {0.75f, 0.125f, 0.0f}, 2},
    };
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    Handle<Material> materials[2] = {unlit({1, 0, 0, 0.5f}, AlphaMode::blend()), unlit({0, 1, 0, 0.5f}, AlphaMode::blend())};
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene scene;
        Camera cam = camera_to(target, {0, 0, 5});
        cam.projection = OrthographicProjection{4.0f};
        scene.cameras.push_back(cam);
        // Listed nearest first, so the scene order is the reverse of the drawing order.
        for (int i = 2; i >= 0; --i)
            scene.items.push_back({quad, materials[c.back_to_front[i]],
                                   glm::translate(glm::mat4(1.0f), {0, 0, 0.5f * float(i)})});
        PixelImage px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(c.expected.r), srgb(c.expected.g), srgb(c.expected.b), -1}, 5));
        EXPECT_EQ(last_stats.draws, c.draws);
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A material changed between frames draws with its new values: its uniform bytes are rewritten in
// place and its bind group kept, until a texture swap points the group at another image.
TEST_F(RenderTest, MaterialChangedBetweenFramesDrawsItsNewValues) {
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    auto mat = unlit({1, 0, 0, 1});
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    scene.items.push_back({quad, mat});
    struct Step {
        const char* name;
        glm::vec4 base;
        bool textured;
        glm::vec3 expected;
    };
    auto blue = renderer->images().add(Image::solid(2, 2, 0, 0, 255, 255));
    const Step steps[] = {
        {"red", {1, 0, 0, 1}, false, {1, 0, 0}},
        {"green", {0, 1, 0, 1}, false, {0, 1, 0}},
        {"half grey", {0.5f, 0.5f, 0.5f, 1}, false, {0.5f, 0.5f, 0.5f}},
        {"blue texture", {1, 1, 1, 1}, true, {0, 0, 1}},
        {"blue texture at half", {0.5f, 0.5f, 0.5f, 1}, true, {0, 0, 0.5f}},
        {"texture removed", {0, 1, 1, 1}, false, {0, 1, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Material* m = renderer->materials().get_mut(mat);
        ASSERT_NE(m, nullptr);
        m->base.base_color = step.base;
        m->base.base_color_texture = step.textured ? blue : Handle<Image>{};
        PixelImage px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(step.expected.r), srgb(step.expected.g), srgb(step.expected.b), 255}, 5));
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// One material changed in place from frame to frame: a change of values only is drawn through the
// pipeline it has, a change of what its pipeline is made for (alpha mode, culling) through a new
// one, and each frame shows the state it was drawn in.
TEST_F(RenderTest, MaterialChangingEveryFrameDrawsWithItsOwnPipelineAndValues) {
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    auto mat = unlit({1, 0, 0, 1});
    RenderScene scene = ortho_scene(target);
    scene.cameras[0].clear_color = glm::vec4(0, 0, 1, 1);
    scene.items.push_back({quad, mat});
    struct Step {
        const char* name;
        glm::vec4 base;
        AlphaMode alpha;
        CullMode cull;
        bool double_sided;
        glm::vec3 expected;
    };
    const AlphaMode opaque = AlphaMode::opaque(), blend = AlphaMode::blend();
    const Step steps[] = {
        {"opaque red", {1, 0, 0, 0.5f}, opaque, CullMode::Back, false, {1, 0, 0}},
        {"opaque green", {0, 1, 0, 0.5f}, opaque, CullMode::Back, false, {0, 1, 0}},
        {"green blended", {0, 1, 0, 0.5f}, blend, CullMode::Back, false, {0, 0.5f, 0.5f}},
        {"red blended", {1, 0, 0, 0.5f}, blend, CullMode::Back, false, {0.5f, 0, 0.5f}},
        {"red blended at a quarter", {1, 0, 0, 0.25f}, blend, CullMode::Back, false, {0.25f, 0, 0.75f}},
        {"opaque again", {1, 0, 0, 0.25f}, opaque, CullMode::Back, false, {1, 0, 0}},
        {"front faces culled", {1, 0, 0, 1}, opaque, CullMode::Front, false, {0, 0, 1}},
        {"culled, new values", {0, 1, 0, 1}, opaque, CullMode::Front, false, {0, 0, 1}},
        {"double-sided", {0, 1, 0, 1}, opaque, CullMode::Front, true, {0, 1, 0}},
        {"double-sided, new values", {1, 1, 0, 1}, opaque, CullMode::Front, true, {1, 1, 0}},
        {"back faces culled", {1, 1, 0, 1}, opaque, CullMode::Back, false, {1, 1, 0}},
    };
    for (int round = 0; round < 2; ++round)  // the second time round every pipeline is known
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            SCOPED_TRACE(round ? "again" : "first time");
            Material* m = renderer->materials().get_mut(mat);
            ASSERT_NE(m, nullptr);
            m->base.base_color = step.base;
            m->base.alpha_mode = step.alpha;
            m->base.cull_mode = step.cull;
            m->base.double_sided = step.double_sided;
            PixelImage px = draw(scene, target);
            EXPECT_TRUE(
                near_rgba(px.at(32, 32), {srgb(step.expected.r), srgb(step.expected.g), srgb(step.expected.b), -1}, 5));
        }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

}  // namespace
}  // namespace engine::render::test
