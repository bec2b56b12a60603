// The WMO, terrain and liquid materials under lavapipe, and the registrations.
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/embedded.hpp"
#include "material_fixture.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"

namespace quorvex_render::material::test {
namespace {

glm::vec4 value(std::array<std::uint8_t, 4> b) {
    return {byte_value(b[0]), byte_value(b[1]), byte_value(b[2]), byte_value(b[3])};
}

TEST_F(MaterialRenderTest, RegistrationPutsEveryShaderAndTypeInPlace) {
    const char* files[] = {"see_cut.glsl", "m2.glsl",   "m2_vertex.glsl", "m2_prepass.glsl", "quads.glsl",
                           "terrain.glsl", "particle.glsl", "wmo.glsl", "liquid.glsl"};
    for (const char* f : files) {
        std::string name = std::string("quorvex_render/") + f;
        auto text = renderer->shaders().find("embedded://" + name);
        // The lookup has to succeed before it is dereferenced on the next line, so a missing
        // shader ends the test here.
        ASSERT_TRUE(text.has_value()) << name;
        // Comparing the whole text catches a shader registered under another one's name, which a
        // mere lookup would miss.
        EXPECT_EQ(*text, std::string(*engine::embedded::text(name))) << name;
    }
    const MaterialType* types[] = {&M2Extension::material_type(),
                                   &quads::QuadExtension::material_type(),
                                   &terrain::TerrainExtension::material_type(),
                                   &wmo::WmoExtension::material_type(),
                                   &liquid::LiquidExtension::material_type(),
                                   &particle_material::ParticleMaterial::material_type()};
    auto standard = standard_material_entries();
    for (const auto* t : types) {
        SCOPED_TRACE(t->label());
        auto entries = renderer->material_layout_entries(t);
        auto own = t->layout_entries();
        if (t->extends_standard()) {
            // The sizes must agree before the ranges are compared, because std::equal with three
            // iterators trusts the second range to be long enough.
            ASSERT_EQ(entries.size(), standard.size() + own.size());
            // An extending type keeps the standard entries at the front in their own order and
            // adds its own after them.
            EXPECT_TRUE(std::equal(standard.begin(), standard.end(), entries.begin()));
            EXPECT_TRUE(std::equal(own.begin(), own.end(), entries.begin() + standard.size()));
        } else {
            // A type that stands alone gets exactly its own entries, so its numbering can start at
            // 0.
            EXPECT_EQ(entries, own);
        }
    }
    // Every stage a type names compiles against the library.
    EXPECT_TRUE(errors.empty());
}

// --- WMO --------------------------------------------------------------------------------------

class WmoTest : public MaterialRenderTest {
protected:
    Handle<Material> wmo_material(const wmo::WmoParams& params, std::array<Handle<Image>, 3> t,
                                  AlphaMode mode = AlphaMode::opaque(), bool unlit = true,
                                  Handle<StorageBuffer> see = {}) {
        auto ext = std::make_shared<wmo::WmoExtension>();
        ext->params = params;
        ext->texture1 = t[0];
        ext->texture2 = t[1];
        ext->texture3 = t[2];
        // Without a buffer from the caller the material gets see_nothing(), so the cut plays no
        // part in tests that are not about it.
        ext->see = see ? see : see_nothing();
        StandardMaterial base;
        base.unlit = unlit;
        base.alpha_mode = mode;
        return renderer->materials().add(Material(base, ext));
    }
    Handle<Mesh> coloured_quad(glm::vec4 colour) {
        Mesh m = quad_mesh({1.0f, 1.0f});
        // There is one colour per vertex and all are equal, so interpolation gives the same value
        // at each pixel.
        std::vector<glm::vec4> c(m.vertex_count(), colour);
        m.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(c));
        return renderer->meshes().add(std::move(m));
    }
};

// The expected result of one combiner. The functions receive the three layer colours and the
// vertex alpha, and the test adds diffuse times vertex colour to emissive.
struct WmoCase {
    std::uint32_t id;
    std::function<glm::vec3(glm::vec4, glm::vec4, glm::vec4, float)> diffuse;
    std::function<glm::vec3(glm::vec4, glm::vec4, glm::vec4, float)> emissive;
    std::function<float(glm::vec4, glm::vec4, glm::vec4, float)> opacity;
};

TEST_F(WmoTest, CombinersGiveDiffuseEmissiveAndOpacity) {
    const std::array<std::uint8_t, 4> b1{102, 51, 153, 153}, b2{77, 128, 26, 102}, b3{51, 179, 230, 128};
    const glm::vec4 t1 = value(b1), t2 = value(b2), t3 = value(b3);
    // The alpha of 0.25 is the blend factor k in the combiners. It does not make the surface
    // transparent.
    const glm::vec4 vc{1.0f, 0.8f, 0.6f, 0.25f};
    using V = glm::vec4;
    auto g = [](V q) { return glm::vec3(q); };
    // Shared pieces of the table: layer one's colour, no emissive light, layer one's alpha, and
    // full opacity.
    auto d_t1 = [&](V a, V, V, float) { return g(a); };
    auto none = [](V, V, V, float) { return glm::vec3(0); };
    auto a_t1 = [](V a, V, V, float) { return a.a; };
    auto one = [](V, V, V, float) { return 1.0f; };
    // Take id 6 in red: mix(0.4, 0.302, 0.4) = 0.361, then mix(0.361, 0.4, 0.25) = 0.371. Ids 1
    // and 42 expect the same result as 0, which pins down what happens to numbers without a
    // formula of their own.
    const WmoCase cases[] = {
        {0, d_t1, none, a_t1},
        {3, d_t1, [&](V a, V b, V, float) { return g(b) * a.a; }, one},
        {4, d_t1, none, one},
        {5, d_t1, [&](V a, V b, V, float) { return g(a) * a.a * g(b); }, one},
        {6, [&](V a, V b, V, float k) { return glm::mix(glm::mix(g(a), g(b), b.a), g(a), k); }, none, a_t1},
        {7, [&](V a, V b, V, float k) { return g(glm::mix(a, b, 1 - k)); },
         [&](V a, V b, V c, float k) {
             V x = glm::mix(a, b, 1 - k);
             return g(x) * x.a * g(c);
         },
         a_t1},
        {8, [&](V a, V b, V, float k) { return glm::mix(g(b), g(a), k); }, none, a_t1},
        {9, d_t1, [&](V, V b, V, float k) { return g(b) * b.a * k; }, a_t1},
        {10,
         [&](V a, V b, V c, float k) {
             float f = std::clamp(c.a * k, 0.0f, 1.0f);
             return glm::mix(glm::mix(g(a) * g(b) * 2.0f, g(c), f), g(a), a.a);
         },
         none, a_t1},
        {11, d_t1, [&](V a, V b, V c, float k) { return g(a) * a.a * g(b) + g(c) * c.a * k; }, a_t1},
        {12, [&](V a, V b, V, float k) { return glm::mix(g(b), g(a), k); }, none, one},
        {13, [&](V a, V b, V, float k) { return glm::mix(g(b) * (1 - b.a), g(a), k); },
         [&](V, V b, V, float k) { return g(b) * b.a * (1 - k); }, a_t1},
        {14, [&](V a, V b, V c, float k) { return glm::mix(g(a) * g(b) * 2.0f + g(c) * std::clamp(c.a * k, 0.0f, 1.0f), g(a), a.a); },
         none, one},
        {15, [&](V a, V b, V c, float k) { return glm::mix(glm::mix(g(a), g(b), b.a), g(a), k) * g(c) * 2.0f; }, none, a_t1},
        {16, [&](V a, V b, V, float k) { return glm::mix(g(a), g(a) * g(b) * 2.0f, k); }, none, a_t1},
        {17, [&](V a, V b, V c, float) { return glm::mix(glm::mix(g(a), g(b), b.a), g(a), c.a) * g(c) * 2.0f; }, none, a_t1},
        {99, [&](V a, V b, V, float) { return g(a) * g(b); }, none, a_t1},
        {1, d_t1, none, a_t1},
        {42, d_t1, none, a_t1},
    };
    std::array<Handle<Image>, 3> tex{solid(b1), solid(b2), solid(b3)};
    auto target = make_target(4, 4);
    auto mesh = coloured_quad(vc);
    for (const auto& c : cases) {
        SCOPED_TRACE("pixel_shader " + std::to_string(c.id));
        // Only the diffuse part is scaled by the vertex colour; emissive light is added unscaled.
        glm::vec3 colour = c.diffuse(t1, t2, t3, vc.a) * glm::vec3(vc) + c.emissive(t1, t2, t3, vc.a);
        float opacity = c.opacity(t1, t2, t3, vc.a);
        // The stored bytes end at 1, so a formula that goes above it would be compared with a
        // clipped pixel.
        ASSERT_LE(std::max({colour.r, colour.g, colour.b}), 1.0f);
        // The opaque draw ignores the combiner's opacity, so the expected colour is not multiplied
        // by it.
        wmo::WmoParams params{0, c.id, 0, 128.0f / 255.0f};
        EXPECT_TRUE(near_rgb(draw_one(mesh, wmo_material(params, tex), target).at(1, 1), colour)) << "opaque";
        // Blend mode 2 keeps the combiner's opacity, no test: (colour) x opacity over black.
        params.blend_mode = 2;
        // A threshold of 1.0 would reject layer one's alpha of 0.6 if it were tested. A visible
        // pixel therefore shows that this blend mode does no test.
        params.alpha_test = 1.0f;
        EXPECT_TRUE(near_rgb(draw_one(mesh, wmo_material(params, tex, AlphaMode::blend()), target).at(1, 1),
                             colour * opacity))
            << "blend mode 2";
        // Blend mode 1 tests layer one's alpha (0.6), then draws fully opaque.
        params.blend_mode = 1;
        // 0.6 passes a threshold of 0.5. The result is then compared without the opacity factor,
        // even for combiners that return 0.6.
        params.alpha_test = 0.5f;
        EXPECT_TRUE(near_rgb(draw_one(mesh, wmo_material(params, tex, AlphaMode::blend()), target).at(1, 1), colour))
            << "alpha key kept";
        // 0.6 fails 0.7, so the clear colour shows. This also holds for combiners with full
        // opacity, because the test looks at layer one and not at the combined value.
        params.alpha_test = 0.7f;
        EXPECT_TRUE(near_rgb(draw_one(mesh, wmo_material(params, tex, AlphaMode::blend()), target).at(1, 1),
                             glm::vec3(0)))
            << "alpha key discarded";
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(WmoTest, TerrainTilingLayerTwoFollowsWorldPosition) {
    // Texture 2 is a ramp in u over 16 texels; combiner 8 with b = 0 shows layer two alone.
    std::vector<std::byte> px(16 * 4);
    for (int x = 0; x < 16; ++x) {
        // Red climbs in steps of 16, from 8 to 248, far enough apart for the tolerance to tell
        // neighbouring texels from each other.
        px[x * 4] = std::byte(x * 16 + 8);
        px[x * 4 + 3] = std::byte(255);
    }
    Image ramp = Image::rgba8(16, 1, std::move(px), false);
    ramp.sampler = SamplerDescriptor::nearest_clamp();
    // World z is negative in half of the picture, so the coordinate has to wrap instead of
    // sticking to the first texel.
    ramp.sampler.address_u = AddressMode::Repeat;
    auto t2 = renderer->images().add(std::move(ramp));
    auto target = make_target();
    // A plane in XZ seen from above: c2 = (world z, world x) x 0.24.
    Mesh floor = plane_mesh(3.0f);
    // A vertex alpha of 0 is what reduces combiner 8 to layer two.
    std::vector<glm::vec4> white(floor.vertex_count(), glm::vec4(1, 1, 1, 0));
    floor.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(white));
    RenderScene scene;
    Camera cam = ortho_camera(target);
    // Looking straight down, the y axis cannot serve as the up direction because it is parallel to
    // the view, so -z is used.
    cam.transform = look_at({0, 5, 0}, {0, 0, 0}, {0, 0, -1});
    scene.cameras.push_back(cam);
    // The 8 picks the combiner. With 6 in the first field, layer two is expected to take its
    // coordinates from the world position.
    wmo::WmoParams params{6, 8, 0, 0.5f};
    // The same pattern wherever the batch lies: it follows the world position, not the mesh.
    for (float shift : {0.0f, 0.7f}) {
        SCOPED_TRACE(shift);
        // The camera is kept, but the floor of the previous round has to go or the two would
        // overlap.
        scene.items.clear();
        scene.items.emplace_back(renderer->meshes().add(Mesh(floor)),
                                 wmo_material(params, {Handle<Image>{}, t2, Handle<Image>{}}),
                                 glm::translate(glm::mat4(1), {0, 0, shift}));
        auto image = draw(scene, target);
        for (std::uint32_t y : {2u, 9u, 14u}) {
            // Pixel centres lie half a pixel in: row 2 gives 2.5 / 8 - 1 = -0.6875.
            float world_z = (y + 0.5f) / 8.0f - 1.0f;  // the top of the picture is -z
            float u = world_z * 0.24f;
            // This wraps negative values the way the sampler does. For row 2, -0.165 becomes
            // 0.835, which is texel 13 with a red of 216.
            u -= std::floor(u);
            int texel = std::clamp(int(u * 16), 0, 15);
            float f = u * 16 - std::floor(u * 16);
            // Close to a texel border, rounding could pick either neighbour, so such rows are
            // skipped. The rows used here have fractions of about 0.36, 0.72 and 0.12, so all
            // three are compared.
            if (f < 0.1f || f > 0.9f) continue;
            // The texture has a single row, so the column read makes no difference.
            EXPECT_TRUE(near_rgb(image.at(8, y), {(texel * 16 + 8) / 255.0f, 0, 0})) << "row " << y;
        }
    }
}

TEST_F(WmoTest, UnlitInteriorsGainThePlacedPointLights) {
    const std::array<std::uint8_t, 4> b1{102, 51, 153, 255};
    glm::vec3 diffuse = glm::vec3(value(b1));
    const glm::vec4 vc{0.5f, 0.5f, 0.5f, 1.0f};
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(ortho_camera(target));
    PointLight light;
    light.position = {0.3f, -0.2f, 1.0f};
    light.color = {1.0f, 0.5f, 0.25f};
    light.intensity = 1.5f;
    light.range = 2.0f;
    scene.point_lights.push_back(light);
    scene.items.emplace_back(coloured_quad(vc), wmo_material({0, 0, 0, 0.5f}, {solid(b1), {}, {}}));
    auto image = draw(scene, target);
    // Three pixels at different distances and angles test the falloff and the cosine, not just the
    // brightness at one point.
    for (glm::uvec2 p : {glm::uvec2(8, 8), glm::uvec2(3, 12), glm::uvec2(13, 2)}) {
        // Going from pixel centre to world flips y, since rows count downwards. The quad lies at z
        // = 0.
        glm::vec3 world{(p.x + 0.5f) / 8.0f - 1.0f, 1.0f - (p.y + 0.5f) / 8.0f, 0.0f};
        glm::vec3 to = light.position - world;
        // The floor keeps the division below finite if the light sits on the surface.
        float d2 = std::max(glm::dot(to, to), 0.0001f);
        float factor = d2 / (light.range * light.range);
        // The window fades the light to exactly zero at its range. For pixel (8, 8) the squared
        // distance is about 1.075, the factor 0.269 and the window 0.928.
        float window = std::clamp(1 - factor * factor, 0.0f, 1.0f);
        // The quad's normal is +z, so the cosine is just the z share of the direction to the
        // light.
        float lambert = std::clamp(to.z / std::sqrt(d2), 0.0f, 1.0f);
        // The last factor is 1 / pi, the diffuse normalisation. At pixel (8, 8) the red light
        // comes to about 0.369.
        glm::vec3 lights = light.color * light.intensity * (window * window / d2) * lambert * 0.31830988f;
        // Point light is added to the baked vertex light and is not dimmed by it. For red at (8,
        // 8) that is 0.4 x 0.5 + 0.4 x 0.369 = 0.347.
        glm::vec3 want = diffuse * glm::vec3(vc) + diffuse * lights;
        EXPECT_TRUE(near_rgb(image.at(p.x, p.y), want)) << p.x << ", " << p.y;
    }
    // With no point light: texture colour times the baked vertex light.
    scene.point_lights.clear();
    auto dark = draw(scene, target);
    EXPECT_TRUE(near_rgb(dark.at(8, 8), diffuse * glm::vec3(vc)));
}

TEST_F(WmoTest, MapObjectsAlwaysTakeTheSeeThroughCut) {
    auto see = storage(vec4_bytes({{0, 0, 5, 1}, {0, 0, -3, 1.4f}}));
    auto target = make_target();
    // Combiner 4 with unbound textures gives plain white at full opacity, so a black pixel can
    // only come from the cut.
    auto image = draw_one(coloured_quad({1, 1, 1, 1}), wmo_material({0, 4, 0, 0.5f}, {}, AlphaMode::opaque(), true, see),
                          target);
    EXPECT_TRUE(near_rgb(image.at(8, 8), glm::vec3(0)));
    // The corner lies outside the cut and keeps its colour, which shows that the quad was drawn at
    // all.
    EXPECT_TRUE(near_rgb(image.at(0, 0), glm::vec3(1)));
}

// --- terrain ----------------------------------------------------------------------------------

class TerrainTest : public MaterialRenderTest {};

TEST_F(TerrainTest, LayersBlendByAlphaMapOrHeight) {
    const std::array<std::uint8_t, 4> l0{204, 51, 51, 255}, l1{51, 204, 51, 255}, l2{51, 51, 204, 255},
        l3{128, 128, 128, 255}, am{128, 64, 191, 0}, h_low{0, 0, 0, 51}, h_high{0, 0, 0, 230};
    const glm::vec3 L0 = value(l0), L1 = value(l1), L2 = value(l2), L3 = value(l3);
    const glm::vec4 A = value(am);
    struct Case {
        const char* name;
        std::uint32_t count;
        bool height;
        glm::vec4 scale, offset;
        // The height lies in the alpha channel of these textures: 51 is 0.2 and 230 is about 0.9.
        bool heights;  // bind the height textures (else white: height 1)
        std::function<glm::vec3()> want;
    };
    auto height_blend = [&](std::uint32_t n, glm::vec4 h, glm::vec4 scale, glm::vec4 offset) {
        // Layers past the count are masked out. Otherwise their alpha map channels would take
        // weight from layer 0.
        glm::vec4 used{1, n > 1 ? 1.f : 0.f, n > 2 ? 1.f : 0.f, n > 3 ? 1.f : 0.f};
        glm::vec3 alphas{A.r * used.y, A.g * used.z, A.b * used.w};
        // Layer 0 has no channel of its own and takes what the others leave. The clamp keeps it
        // from going negative when the three add up to more than 1.
        float base = 1 - std::clamp(alphas.x + alphas.y + alphas.z, 0.0f, 1.0f);
        glm::vec4 weights = glm::vec4(base, alphas) * (h * scale + offset);
        float top = std::max({weights.x, weights.y, weights.z, weights.w});
        // Each weight is reduced by its distance from the largest, so a layer that is 1 or more
        // below it disappears. Two layers with weights 0.100 and 0.453 keep 0.064 and 0.453, which
        // gives shares of about 0.125 and 0.875.
        glm::vec4 kept = weights * (glm::vec4(1) - glm::clamp(glm::vec4(top) - weights, 0.0f, 1.0f));
        // The lower limit prevents 0 / 0. If all weights are zero, the shares stay zero and the
        // result is black.
        glm::vec4 w = kept / std::max(kept.x + kept.y + kept.z + kept.w, 0.00001f);
        return L0 * w.x + L1 * w.y + L2 * w.z + L3 * w.w;
    };
    // The order low, high, low, high must match the height textures bound in the loop below.
    const glm::vec4 hs{byte_value(51), byte_value(230), byte_value(51), byte_value(230)};
    // The alpha map is bound in each case, including the single-layer ones, where it must have no
    // effect.
    const Case cases[] = {
        {"one layer", 1, false, {}, {}, true, [&] { return L0; }},
        {"one layer, height", 1, true, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, true, [&] { return L0; }},
        {"two layers", 2, false, {}, {}, true, [&] { return glm::mix(L0, L1, A.r); }},
        {"four layers in order", 4, false, {}, {}, true,
         [&] { return glm::mix(glm::mix(glm::mix(L0, L1, A.r), L2, A.g), L3, A.b); }},
        {"height, unused layers do not thin layer 0", 2, true, {1, 1, 1, 1}, {0, 0, 0, 0}, true,
         [&] { return height_blend(2, hs, {1, 1, 1, 1}, {0, 0, 0, 0}); }},
        {"height, four layers", 4, true, {2, 2, 2, 2}, {0.1f, 0.1f, 0.1f, 0.1f}, true,
         [&] { return height_blend(4, hs, {2, 2, 2, 2}, {0.1f, 0.1f, 0.1f, 0.1f}); }},
        {"height, every weight zero", 4, true, {0, 0, 0, 0}, {0, 0, 0, 0}, true, [&] { return glm::vec3(0); }},
        {"height, no height textures", 3, true, {0.5f, 0.2f, 0.3f, 0}, {0.1f, 0.4f, 0.2f, 0}, false,
         [&] { return height_blend(3, glm::vec4(1), {0.5f, 0.2f, 0.3f, 0}, {0.1f, 0.4f, 0.2f, 0}); }},
    };
    auto layers = std::array{solid(l0), solid(l1), solid(l2), solid(l3)};
    auto alpha = solid(am);
    auto low = solid(h_low), high = solid(h_high);
    auto target = make_target(4, 4);
    auto mesh = renderer->meshes().add(quad_mesh({1.0f, 1.0f}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ext = std::make_shared<terrain::TerrainExtension>();
        ext->params.layer_count = c.count;
        ext->params.height_blend = c.height ? 1 : 0;
        ext->params.height_scale = c.scale;
        ext->params.height_offset = c.offset;
        // The solid textures look the same at any scale, so different repeats must not change the
        // result.
        ext->params.repeats = {1, 2, 3, 4};
        ext->layer0 = layers[0];
        ext->layer1 = layers[1];
        ext->layer2 = layers[2];
        ext->layer3 = layers[3];
        ext->alpha = alpha;
        // When this is skipped, the height slots stay empty and the expected values count each
        // height as 1.
        if (c.heights) {
            ext->height0 = low;
            ext->height1 = high;
            ext->height2 = low;
            ext->height3 = high;
        }
        StandardMaterial base;
        base.unlit = true;  // not consulted: terrain is always lit
        base.perceptual_roughness = 1.0f;
        base.reflectance = 0.0f;
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        DirectionalLight sun;
        // The light meets the quad head on, so the expected value is the blended colour itself,
        // without a cosine.
        sun.direction = {0, 0, -1};
        scene.directional_lights = {sun};
        scene.items.emplace_back(mesh, renderer->materials().add(Material(base, ext)));
        auto image = draw(scene, target);
        EXPECT_TRUE(near_rgb(image.at(1, 2), c.want(), 2.0f));
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

// --- liquid -----------------------------------------------------------------------------------

class LiquidTest : public MaterialRenderTest {
protected:
    Handle<Material> liquid_material(const liquid::LiquidParams& params, Handle<Image> sparkle,
                                     AlphaMode mode = AlphaMode::blend(), float transmission = 0.0f) {
        auto ext = std::make_shared<liquid::LiquidExtension>();
        ext->params = params;
        ext->sparkle = sparkle;
        StandardMaterial base;
        base.unlit = true;
        base.alpha_mode = mode;
        // Only the mirror test passes a transmission above zero. The others expect the water to
        // reflect the plain sky colours.
        base.specular_transmission = transmission;
        // One test looks at the surface from below, where a single-sided plane could be culled.
        base.double_sided = true;
        return renderer->materials().add(Material(base, ext));
    }
};

TEST_F(LiquidTest, MagmaShowsItsTextureOpaque) {
    liquid::LiquidParams params;
    params.kind = 1;
    params.close = {1, 0, 0, 1};
    // The opacities of 0.1 here and the texture's alpha of 10 would both darken the pixel if magma
    // used them. The red body colour would show as well if water shading were applied.
    params.look = {0.1f, 0.1f, 0, 5};
    auto target = make_target(4, 4);
    auto image = draw_one(renderer->meshes().add(quad_mesh({1, 1})),
                          liquid_material(params, solid({200, 100, 50, 10})), target);
    EXPECT_TRUE(near_rgb(image.at(1, 1), {200 / 255.0f, 100 / 255.0f, 50 / 255.0f}));
}

TEST_F(LiquidTest, CalmWaterSeenFromAboveIsMostlyItsBody) {
    // Far away (beyond 300) the surface is flat; straight down the Fresnel term is 0.02.
    liquid::LiquidParams params;
    params.close = {0.2f, 0.4f, 0.6f, 1};
    params.far = {0.6f, 0.2f, 0.1f, 1};
    params.sky_top = {1, 1, 1, 1};
    // x and y are the opacities at vertex alpha 0 and 1, and w scales the sparkle. An unbound
    // sparkle texture counts as white, so 0.25 adds 0.25 x 0.4 = 0.1 to each channel.
    params.look = {0.5f, 0.9f, 0, 0.25f};
    struct Case {
        glm::vec4 colour;  // red: towards far; alpha: towards deep opacity
    } cases[] = {{{0, 1, 1, 0}}, {{1, 1, 1, 1}}, {{0.5f, 1, 1, 0.5f}}};
    auto target = make_target(4, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour.r);
        // The plane must reach far past the view, because the camera is placed 400 units up to get
        // beyond the distance where waves stop.
        Mesh m = plane_mesh(1000.0f);
        std::vector<glm::vec4> col(m.vertex_count(), c.colour);
        m.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(col));
        RenderScene scene;
        Camera cam = ortho_camera(target);
        cam.transform = look_at({0, 400, 0}, {0, 0, 0}, {0, 0, -1});
        scene.cameras.push_back(cam);
        scene.items.emplace_back(renderer->meshes().add(std::move(m)), liquid_material(params, {}));
        auto image = draw(scene, target);
        float fresnel = 0.02f;
        glm::vec3 body = glm::mix(glm::vec3(params.close), glm::vec3(params.far), c.colour.r);
        // No copy of the picture in this view: the mirrored scene is the sky (top colour).
        glm::vec3 colour = glm::mix(body, glm::vec3(params.sky_top), fresnel) + glm::vec3(1) * params.look.w * 0.4f;
        // Fresnel also raises the opacity: 0.5 becomes 0.51 and 0.9 becomes 0.902. For the first
        // case red is (0.2 x 0.98 + 0.02 + 0.1) x 0.51, or about 0.161.
        float opacity = glm::mix(glm::mix(params.look.x, params.look.y, c.colour.a), 1.0f, fresnel);
        EXPECT_TRUE(near_rgb(image.at(2, 2), colour * opacity, 2.0f));
    }
}

TEST_F(LiquidTest, SeenFromBelowTheSurfaceShadesAsFromAbove) {
    liquid::LiquidParams params;
    params.close = {0.2f, 0.4f, 0.6f, 1};
    // With equal near and far colours and equal opacities below, the missing vertex colours cannot
    // influence the result.
    params.far = params.close;
    // One colour for the whole sky makes the reflection independent of which way the mirrored ray
    // points, and that is what differs between the two views.
    params.sky_top = params.sky_middle = params.sky_horizon = {0.9f, 0.9f, 0.9f, 1};
    params.look = {0.5f, 0.5f, 0, 0};
    auto target = make_target(4, 4);
    std::array<std::uint8_t, 4> seen[2];
    for (int below = 0; below < 2; ++below) {
        RenderScene scene;
        Camera cam = ortho_camera(target);
        cam.transform = look_at({0, below ? -400.0f : 400.0f, 0}, {0, 0, 0}, {0, 0, -1});
        scene.cameras.push_back(cam);
        scene.items.emplace_back(renderer->meshes().add(plane_mesh(1000.0f)), liquid_material(params, {}));
        seen[below] = draw(scene, target).at(2, 2);
    }
    // Body colour with the Fresnel term of a head-on view, from either side.
    float opacity = glm::mix(0.5f, 1.0f, 0.02f);
    // In red this is (0.2 x 0.98 + 0.9 x 0.02) x 0.51, about 0.109. A normal left pointing away
    // from the viewer would change the Fresnel share and miss this value.
    glm::vec3 want = glm::mix(glm::vec3(params.close), glm::vec3(params.sky_top), 0.02f) * opacity;
    EXPECT_TRUE(near_rgb(seen[0], want, 2.0f));
    EXPECT_TRUE(near_rgb(seen[1], want, 2.0f));
}

TEST_F(LiquidTest, BrightObjectAboveWaterIsMirroredBelowIt) {
    auto target = make_target(48, 48);
    RenderScene scene;
    Camera cam;
    cam.target = target;
    cam.transform = look_at({0, 1.5f, 8}, {0, 0.8f, 0});
    cam.clear_color = glm::vec4(0, 0, 0, 1);
    scene.cameras.push_back(cam);
    // A white panel standing on the water, narrower than the picture.
    StandardMaterial white;
    white.unlit = true;
    // These are half sizes: centred at height 1.0, the panel reaches from 0.2 to 1.8, and 0.2 is
    // the edge projected below.
    Mesh panel = quad_mesh({0.6f, 0.8f});
    scene.items.emplace_back(renderer->meshes().add(std::move(panel)), renderer->materials().add(Material(white)),
                             glm::translate(glm::mat4(1), {0, 1.0f, -2}));
    liquid::LiquidParams params;
    // The water body has no red at all, so red found on the water comes from the reflection.
    params.close = {0, 0, 0.05f, 1};
    params.far = {0, 0, 0.05f, 1};
    // Full opacity hides whatever lies behind the surface, so the panel can only appear as a
    // mirror image.
    params.look = {1, 1, 0, 0};
    scene.items.emplace_back(renderer->meshes().add(plane_mesh(40.0f)),
                             liquid_material(params, {}, AlphaMode::blend(), 0.01f));
    auto image = draw(scene, target);
    // The aspect ratio of 1 belongs to the square 48 x 48 target. The projected points would be
    // off with any other value.
    auto m = camera_matrices(cam.projection, cam.transform, 1.0f);
    auto panel_bottom = world_to_viewport(m, {48, 48}, {0, 0.2f, -2});
    auto water_near = world_to_viewport(m, {48, 48}, {0, 0, 2.5f});
    // Both points have to project into the view before one is dereferenced. The second only
    // confirms that open water is in the picture.
    ASSERT_TRUE(panel_bottom && water_near);
    // Down the centre column below the panel, the water shows it; off to the side only dark sky.
    int brightest_row = -1, brightest = 0;
    // The search starts one row below the panel's lower edge, so the panel itself is not mistaken
    // for its reflection.
    for (int y = int(panel_bottom->y) + 1; y < 48; ++y) {
        int v = image.at(24, y)[0];
        if (v > brightest) {
            brightest = v;
            brightest_row = y;
        }
    }
    EXPECT_GT(brightest, 60) << "no reflection below the panel";
    EXPECT_GT(brightest_row, int(panel_bottom->y));
    // The same row near the left border has the same water but nothing above it to mirror. A
    // bright value there would mean that the whole surface glows.
    EXPECT_LT(image.at(2, brightest_row)[0], 20) << rgba_text(image.at(2, brightest_row));
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(LiquidTest, TheSunGlintsOnlyWhenThereIsASun) {
    liquid::LiquidParams params;
    // Only the sun's colour and the opacities are set, so black in the first round also depends on
    // the other colours defaulting to zero.
    params.sun = {1, 1, 1, 1};
    params.look = {1, 1, 0, 0};
    auto target = make_target(4, 4);
    for (bool sun : {false, true}) {
        SCOPED_TRACE(sun);
        RenderScene scene;
        Camera cam = ortho_camera(target);
        cam.transform = look_at({0, 400, 0}, {0, 0, 0}, {0, 0, -1});
        scene.cameras.push_back(cam);
        if (sun) {
            DirectionalLight light;
            light.direction = {0, -1, 0};  // the reflected ray points straight at it
            scene.directional_lights = {light};
        }
        scene.items.emplace_back(renderer->meshes().add(plane_mesh(1000.0f)), liquid_material(params, {}));
        auto image = draw(scene, target);
        // Looking straight down, the mirrored ray goes straight up, which is where this light
        // comes from. The glint is therefore at full strength in the middle.
        EXPECT_TRUE(near_rgb(image.at(2, 2), glm::vec3(sun ? 1.0f : 0.0f)));
    }
}

// The depth prepass of a map object keeps its see-through cut: the backdrop shows through the
// dithered cone as it does without the prepass.
TEST_F(WmoTest, DepthPrepassKeepsTheSeeThroughCut) {
    auto see = storage(vec4_bytes({{0, 0, 5, 1}, {0, 0, -3, 1.4f}}));
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(ortho_camera(target));
    // As in the cut test above, white comes from combiner 4 with unbound textures. Missing white
    // means that the cut let the backdrop through.
    scene.items.emplace_back(coloured_quad({1, 1, 1, 1}),
                             wmo_material({0, 4, 0, 0.5f}, {}, AlphaMode::opaque(), true, see));
    auto [image, backdrop] = same_with_prepass(scene, target);
    // If the prepass wrote depth for the cut pixels as well, the backdrop would be hidden there
    // and this count would drop to nothing.
    EXPECT_GT(backdrop, 10);
    // The corner outside the cone must still show the map object, so a prepass that dropped the
    // quad altogether would not pass.
    EXPECT_TRUE(near_rgb(image.at(0, 0), glm::vec3(1)));
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::material::test
