#include "render_fixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

// A textured quad (texel colour times base colour) over a clear colour, for each alpha mode.
struct AlphaCase {
    const char* name;
    AlphaMode mode;
    glm::vec4 texel;  // linear, the texture holds it as sRGB bytes
    glm::vec3 background;
    glm::vec3 expected;  // linear result
    bool drawn = true;
};

std::uint8_t to_srgb_byte(float v) { return static_cast<std::uint8_t>(srgb(v)); }

TEST_F(RenderTest, TexturedQuadBlendsByAlphaMode) {
    const glm::vec3 bg{0.0f, 0.0f, 1.0f};
    const AlphaCase cases[] = {
        {"opaque", AlphaMode::opaque(), {1, 0, 0, 0.25f}, bg, {1, 0, 0}},
        {"mask kept", AlphaMode::mask(0.5f), {1, 0, 0, 0.75f}, bg, {1, 0, 0}},
        {"mask cut", AlphaMode::mask(0.5f), {1, 0, 0, 0.25f}, bg, bg, false},
        {"blend", AlphaMode::blend(), {1, 0, 0, 0.5f}, bg, {0.5f, 0, 0.5f}},
        {"premultiplied", AlphaMode::premultiplied(), {0.5f, 0, 0, 0.5f}, bg, {0.5f, 0, 0.5f}},
        {"add", AlphaMode::add(), {1, 0, 0, 0.5f}, bg, {0.5f, 0, 1.0f}},
        {"multiply", AlphaMode::multiply(), {1, 0, 0, 1.0f}, {0.5f, 0.5f, 1.0f}, {0.5f, 0, 0}},
        {"multiply half", AlphaMode::multiply(), {0, 0, 0, 0.5f}, {0.5f, 0.5f, 1.0f}, {0.25f, 0.25f, 0.5f}},
        {"alpha to coverage kept", AlphaMode::alpha_to_coverage(), {0, 1, 0, 0.9f}, bg, {0, 1, 0}},
        {"alpha to coverage cut", AlphaMode::alpha_to_coverage(), {0, 1, 0, 0.1f}, bg, bg, false},
    };
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image tex = Image::solid(2, 2, to_srgb_byte(c.texel.r), to_srgb_byte(c.texel.g), to_srgb_byte(c.texel.b),
                                 static_cast<std::uint8_t>(std::lround(c.texel.a * 255.0f)));
        StandardMaterial m;
        m.base_color_texture = renderer->images().add(std::move(tex));
        m.unlit = true;
        m.alpha_mode = c.mode;
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f};
        cam.clear_color = glm::vec4(c.background, 1.0f);
        scene.cameras.push_back(cam);
        scene.items.push_back({quad, renderer->materials().add(Material(m))});
        PixelImage px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(c.expected.r), srgb(c.expected.g), srgb(c.expected.b), -1}, 5));
        EXPECT_EQ(last_stats.draws, 1u);
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Blended items are drawn back to front whatever their order in the scene.
TEST_F(RenderTest, TransparentItemsAreSortedBackToFront) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, 5});
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    glm::mat4 near = glm::mat4(1.0f);
    near[3] = glm::vec4(0, 0, 1, 1);
    // Near red first in the list, far green second.
    scene.items.push_back({quad, unlit({1, 0, 0, 0.5f}, AlphaMode::blend()), near});
    scene.items.push_back({quad, unlit({0, 1, 0, 0.5f}, AlphaMode::blend())});
    PixelImage px = draw(scene, target);
    // green over black, then red over that: (0.5, 0.25, 0)
    EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(0.5f), srgb(0.25f), 0, -1}, 5));
}

// With four samples an alpha-to-coverage texel of alpha 0.5 covers part of each pixel, so the
// resolved picture mixes the quad and the clear colour; with one sample it is the half-way cut.
TEST_F(RenderTest, AlphaToCoverageMixesWithSeveralSamples) {
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    StandardMaterial m;
    m.base_color_texture = renderer->images().add(Image::solid(2, 2, 0, 255, 0, 128));
    m.unlit = true;
    m.alpha_mode = AlphaMode::alpha_to_coverage();
    auto material = renderer->materials().add(Material(m));
    auto render_with = [&](std::uint32_t samples) {
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f};
        cam.clear_color = glm::vec4(0, 0, 1, 1);
        cam.msaa_samples = samples;
        scene.cameras.push_back(cam);
        scene.items.push_back({quad, material});
        return draw(scene, target);
    };
    PixelImage single = render_with(1);
    EXPECT_TRUE(near_rgba(single.at(32, 32), {0, 255, 0, -1}, 5));
    PixelImage multi = render_with(4);
    auto p = multi.at(32, 32);
    EXPECT_GT(p[1], 40) << rgba_text(p);
    EXPECT_LT(p[1], 235) << rgba_text(p);
    EXPECT_GT(p[2], 40) << rgba_text(p);
    EXPECT_LT(p[2], 235) << rgba_text(p);
    EXPECT_LE(p[0], 5) << rgba_text(p);
    // Outside the quad only the clear colour.
    EXPECT_TRUE(near_rgba(multi.at(2, 2), {0, 0, 255, -1}, 5));
    // Back to one sample: the cut again.
    EXPECT_TRUE(near_rgba(render_with(1).at(32, 32), {0, 255, 0, -1}, 5));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// The slanted edges of an opaque quad get partly covered pixels with four samples, none with one.
TEST_F(RenderTest, MultisampledOpaqueEdgeIsAntialiased) {
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({2, 2}));
    auto red = unlit({1, 0, 0, 1});
    glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 0, 1));
    auto count_partial = [&](std::uint32_t samples) {
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f};
        cam.msaa_samples = samples;
        scene.cameras.push_back(cam);
        scene.items.push_back({quad, red, turned});
        PixelImage px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, -1}, 3));
        EXPECT_TRUE(near_rgba(px.at(1, 1), {0, 0, 0, -1}, 3));
        int partial = 0;
        for (std::uint32_t y = 0; y < px.height; ++y)
            for (std::uint32_t x = 0; x < px.width; ++x) {
                int r = px.at(x, y)[0];
                if (r > 20 && r < 235) ++partial;
            }
        return partial;
    };
    EXPECT_EQ(count_partial(1), 0);
    EXPECT_GT(count_partial(4), 40);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

}  // namespace
}  // namespace engine::render::test
