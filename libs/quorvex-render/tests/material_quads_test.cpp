// Quad-arena blocks drawn by the quad extension and the particle material under lavapipe.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "material_fixture.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"

namespace quorvex_render::material::test {
namespace {

// One quad-arena element as the shaders read it (six vec4).
struct TestQuad {
    glm::vec4 center{0.0f};
    glm::vec4 right{0.0f};
    glm::vec4 up{0.0f};
    glm::vec4 color{1.0f};
    // Here xy is the top left and zw the size, so the default spans the whole texture. A value of
    // {0.25, 0.25, 0.5, 0.5} runs from 0.25 to 0.75 on both axes.
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 layers{0.0f};
};
// block() copies these structs with memcpy, so padding inside the struct would shift each later
// field and element. Six vec4 of 16 bytes give 96.
static_assert(sizeof(TestQuad) == 96);

// A block: the header (count alive in center.x) and the quads, after `first` unrelated elements.
std::vector<std::byte> block(std::uint32_t first, float alive, const std::vector<TestQuad>& quads) {
    std::vector<TestQuad> all(first);
    // A draw that started at the wrong element would read 1e6 as its alive count and place quads a
    // million units outside the view, so the pixel checks would notice.
    for (auto& q : all) q.center = {1e6f, 1e6f, 1e6f, 1e6f};  // another block's data
    TestQuad header{};
    // The count is not checked against quads.size(). The live-quad test passes 5 with two quads on
    // purpose, to show that the mesh's capacity also limits what is drawn.
    header.center = {alive, 0, 0, 0};
    // TestQuad defaults to white and the full rectangle. Both are cleared so that the header holds
    // nothing but its count.
    header.color = glm::vec4(0);
    header.uv = glm::vec4(0);
    // The header lands at index `first` and the quads follow from first + 1. With first = 3 and
    // two quads the arena has 6 elements, or 576 bytes.
    all.push_back(header);
    all.insert(all.end(), quads.begin(), quads.end());
    std::vector<std::byte> out(all.size() * sizeof(TestQuad));
    std::memcpy(out.data(), all.data(), out.size());
    return out;
}

// The fixed mesh of a block of n quads: position (corner x, corner y, index).
Mesh quad_block_mesh(std::uint32_t n, bool colours) {
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::vector<glm::vec3> pos, normal;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    for (std::uint32_t i = 0; i < n; ++i) {
        for (auto c : corners) {
            // The z value is a quad number, not a depth. It tells the vertex stage which arena
            // element these four corners belong to, so the raw mesh does not lie where its quads
            // are drawn.
            pos.push_back({c.x, c.y, float(i)});
            normal.push_back({0, 0, 1});
            // v runs against y: corner y = 1 gives v = 0 and y = -1 gives v = 1, which puts the
            // top row of the texture at the quad's upper edge.
            uv.push_back({c.x * 0.5f + 0.5f, 0.5f - c.y * 0.5f});
        }
        // Two triangles share the diagonal from corner 0 to corner 2. Each quad starts four
        // vertices later, so quad 1 gets 4, 5, 6, 4, 6, 7.
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(4 * i + k);
    }
    Mesh m;
    m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    m.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normal));
    m.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    if (colours) {
        // White is neutral in a product, so the red and green that the live-quad test sees come
        // from the arena.
        std::vector<glm::vec4> c(pos.size(), glm::vec4(1));
        m.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(c));
    }
    m.set_indices(std::move(idx));
    // Bounds are set by hand because the positions hold corner signs and quad numbers, not places
    // in the world. The box of ±10 contains each quad these tests expect to see.
    m.set_bounds({glm::vec3(-10), glm::vec3(10)});
    return m;
}

// `half` is half the edge length, because corners run from -1 to 1. A half of 0.25 around (-0.5,
// 0.5) covers x from -0.75 to -0.25 and y from 0.25 to 0.75.
TestQuad square(glm::vec2 centre, float half, glm::vec4 colour = glm::vec4(1)) {
    TestQuad q;
    q.center = {centre, 0, 1};
    q.right = {half, 0, 0, 1};
    q.up = {0, half, 0, 0};
    q.color = colour;
    return q;
}

class QuadTest : public MaterialRenderTest {
protected:
    Handle<Material> quad_material(Handle<StorageBuffer> arena, Handle<Image> texture = {}) {
        auto ext = std::make_shared<quads::QuadExtension>();
        ext->quads = arena;
        StandardMaterial base;
        // Without lighting a pixel shows the quad's own colour or texel, so the expected values
        // need no light term.
        base.unlit = true;
        base.base_color_texture = texture;
        return renderer->materials().add(Material(base, ext));
    }

    PixelImage draw_block(const Mesh& mesh, const Handle<Material>& material, std::uint32_t tag) {
        auto target = make_target();
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        // The mesh is copied because the parameter is const and add takes a mesh of its own.
        DrawItem item(renderer->meshes().add(Mesh(mesh)), material);
        // The tag is the arena index of the block's header. It must equal the `first` given to
        // block(), otherwise the draw reads the filler elements.
        item.mesh_tag = tag;
        item.casts_shadows = false;
        scene.items.push_back(item);
        return draw(scene, target);
    }
};

// Pixel of a world point of the orthographic 16x16 view.
glm::uvec2 pixel_of(float x, float y) { return {std::uint32_t((x + 1) * 8), std::uint32_t((1 - y) * 8)}; }

TEST_F(QuadTest, LiveQuadsAreExpandedAndDeadOnesVanish) {
    // The two squares lie in opposite quarters and leave the centre free, so each one and the gap
    // between them can be read separately.
    const TestQuad a = square({-0.5f, 0.5f}, 0.25f, {1, 0, 0, 1});
    const TestQuad b = square({0.5f, -0.5f}, 0.25f, {0, 1, 0, 1});
    struct Case {
        const char* name;
        float alive;
        std::uint32_t capacity;
        bool a, b;
    } cases[] = {
        {"none alive", 0, 2, false, false},
        {"one alive", 1, 2, true, false},
        {"both", 2, 2, true, true},
        {"count beyond the mesh's capacity", 5, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t first = 3;
        auto arena = storage(block(first, c.alive, {a, b}));
        auto image = draw_block(quad_block_mesh(c.capacity, true), quad_material(arena), first);
        // pixel_of maps these centres to (4, 4) and (12, 12), both well inside their squares, so
        // edge coverage plays no part.
        auto pa = pixel_of(-0.5f, 0.5f), pb = pixel_of(0.5f, -0.5f);
        EXPECT_TRUE(near_rgb(image.at(pa.x, pa.y), c.a ? glm::vec3(1, 0, 0) : glm::vec3(0)));
        EXPECT_TRUE(near_rgb(image.at(pb.x, pb.y), c.b ? glm::vec3(0, 1, 0) : glm::vec3(0)));
        // The raw block mesh has corners at ±1 and would cover this middle pixel. Black here shows
        // that the quads were placed from the arena.
        auto outside = pixel_of(0.0f, 0.0f);
        EXPECT_TRUE(near_rgb(image.at(outside.x, outside.y), glm::vec3(0)));
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(QuadTest, CornersSampleTheQuadsTextureRectangle) {
    // A 4x4 texture with a distinct texel per cell; the quad shows its middle 2x2 texels.
    std::vector<std::byte> px(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Four bytes per texel, row by row: texel (2, 1) starts at byte 24 and holds red 140
            // and green 80. Blue is not written and stays at the vector's initial zero.
            std::size_t i = (y * 4 + x) * 4;
            px[i] = std::byte(x * 60 + 20);
            px[i + 1] = std::byte(y * 60 + 20);
            px[i + 3] = std::byte(255);
        }
    Image image = Image::rgba8(4, 4, std::move(px), false);
    // Nearest sampling returns one texel unmixed, which lets the checks compare against exact
    // texel colours.
    image.sampler = SamplerDescriptor::nearest_clamp();
    auto texture = renderer->images().add(std::move(image));
    TestQuad q = square({0, 0}, 1.0f);
    // On a 4 texel axis a start of 0.25 is texel 1 and a size of 0.5 is two texels, so texels 1
    // and 2 are shown.
    q.uv = {0.25f, 0.25f, 0.5f, 0.5f};
    auto arena = storage(block(0, 1, {q}));
    // Without vertex colours the base colour applies.
    auto out = draw_block(quad_block_mesh(1, false), quad_material(arena, texture), 0);
    auto texel = [](int x, int y) { return glm::vec3((x * 60 + 20) / 255.0f, (y * 60 + 20) / 255.0f, 0); };
    EXPECT_TRUE(near_rgb(out.at(1, 1), texel(1, 1)));    // corner (-1, 1): the rectangle's top left
    EXPECT_TRUE(near_rgb(out.at(14, 14), texel(2, 2)));  // corner (1, -1): top left + size
    // Pixel 14 is at 14.5 / 16 = 0.906 of the quad, so u = 0.25 + 0.5 x 0.906 = 0.703, which is
    // texel 2. Pixel 1 gives texel 1. This corner has unequal coordinates, so it also catches
    // swapped axes.
    EXPECT_TRUE(near_rgb(out.at(14, 1), texel(2, 1)));
}

TEST_F(QuadTest, LitQuadsFaceAlongTheCrossProduct) {
    // right x up points at the camera for one quad and away for the other; lit from the camera.
    TestQuad front = square({-0.5f, 0}, 0.4f);
    TestQuad back = square({0.5f, 0}, 0.4f);
    // Negating right turns the cross product from +z to -z while the square still covers the same
    // area.
    back.right = {-0.4f, 0, 0, 1};
    auto arena = storage(block(0, 2, {front, back}));
    auto ext = std::make_shared<quads::QuadExtension>();
    ext->quads = arena;
    StandardMaterial base;
    base.double_sided = true;
    // Full roughness and zero reflectance keep gloss out of the result, so both quads can be
    // compared with the same plain white.
    base.perceptual_roughness = 1.0f;
    base.reflectance = 0.0f;
    auto material = renderer->materials().add(Material(base, ext));
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(ortho_camera(target));
    DirectionalLight sun;
    // The light travels along -z, so a normal of +z meets it head on with a cosine of 1.
    sun.direction = {0, 0, -1};
    scene.directional_lights = {sun};
    // The item's tag is left at its default, which goes with a block whose header is element 0.
    DrawItem item(renderer->meshes().add(quad_block_mesh(2, false)), material);
    scene.items.push_back(item);
    auto image = draw(scene, target);
    auto pf = pixel_of(-0.5f, 0), pk = pixel_of(0.5f, 0);
    EXPECT_TRUE(near_rgb(image.at(pf.x, pf.y), glm::vec3(1), 3.0f));
    // Double-sided: the back face flips its normal towards the viewer as well.
    EXPECT_TRUE(near_rgb(image.at(pk.x, pk.y), glm::vec3(1), 3.0f));
}

// --- particles --------------------------------------------------------------------------------

class ParticleTest : public MaterialRenderTest {
protected:
    Handle<Material> particle(const particle_material::ParticleParams& params, std::array<Handle<Image>, 3> t,
                              Handle<StorageBuffer> arena, AlphaMode mode) {
        auto ext = std::make_shared<particle_material::ParticleMaterial>();
        ext->params = params;
        ext->tex0 = t[0];
        ext->tex1 = t[1];
        ext->tex2 = t[2];
        ext->quads = arena;
        ext->alpha_mode_value = mode;
        // This type does not extend the standard material, so the extension is passed alone and
        // carries the alpha mode itself.
        return renderer->materials().add(Material(ext));
    }

    // Draws the particle quad over a grey background panel and reads the centre.
    std::array<std::uint8_t, 4> draw_over(const Handle<Material>& material, float background) {
        auto target = make_target(4, 4);
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        StandardMaterial bg;
        bg.unlit = true;
        bg.base_color = glm::vec4(glm::vec3(background), 1);
        // The panel lies one unit behind the particle quad and fills the view, so blending works
        // against a known grey instead of the clear colour.
        scene.items.emplace_back(renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(bg)),
                                 glm::translate(glm::mat4(1), {0, 0, -1}));
        DrawItem item(renderer->meshes().add(quad_block_mesh(1, false)), material);
        item.casts_shadows = false;
        scene.items.push_back(item);
        return draw(scene, target).at(1, 2);
    }
};

// Negative input is clamped to 0 first, because a fractional power of a negative number is NaN.
float to_gamma(float x) { return std::pow(std::max(x, 0.0f), 1 / 2.2f); }
float to_linear(float x) { return std::pow(std::max(x, 0.0f), 2.2f); }

TEST_F(ParticleTest, TexturesCombineInGammaAndOutputByMode) {
    const std::array<std::uint8_t, 4> b0{56, 100, 90, 200}, b1{255, 200, 150, 230}, b2{100, 150, 255, 128};
    auto value4 = [](std::array<std::uint8_t, 4> b) {
        return glm::vec4(byte_value(b[0]), byte_value(b[1]), byte_value(b[2]), byte_value(b[3]));
    };
    const glm::vec4 t0 = value4(b0), t1 = value4(b1), t2 = value4(b2);
    const glm::vec4 vc{0.6f, 0.5f, 0.4f, 0.9f};
    struct Case {
        const char* name;
        std::uint32_t three, output;
        float scale;
        AlphaMode mode;
        bool bind_t2;
    } cases[] = {
        {"straight, two colours", 0, 0, 2.0f, AlphaMode::blend(), true},
        {"straight, three colours", 1, 0, 1.0f, AlphaMode::blend(), true},
        {"empty third texture", 0, 0, 2.0f, AlphaMode::blend(), false},
        {"additive", 0, 1, 2.0f, AlphaMode::add(), true},
        {"multiply", 1, 2, 1.0f, AlphaMode::blend(), true},
    };
    const float bg = 0.25f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unbound third texture is expected to act as white, a factor of 1 in both colour and
        // alpha.
        glm::vec4 third = c.bind_t2 ? t2 : glm::vec4(1);
        glm::vec3 rgb;
        for (int i = 0; i < 3; ++i) {
            // A product of gamma values goes back to the product of the linear ones, so the
            // exponent only shows in the scale: 2 becomes 2^2.2, about 4.6, in linear terms.
            float g = to_gamma(t0[i]) * to_gamma(t1[i]);
            if (c.three) g *= to_gamma(third[i]);
            rgb[i] = to_linear(g * c.scale * to_gamma(vc[i]));
        }
        // The third texture's alpha always counts, even when `three` is 0 and its colour is left
        // out.
        float a = std::clamp(t0.a * t1.a * third.a * vc.a, 0.0f, 1.0f);
        glm::vec3 want;
        if (c.output == 1) want = rgb * a + glm::vec3(bg);  // (c a, 0) under one / one minus source alpha
        else if (c.output == 2) want = (glm::vec3(1) * (1 - a) + rgb * a) * a + glm::vec3(bg) * (1 - a);
        else want = rgb * a + glm::vec3(bg) * (1 - a);
        // The picture is read back as bytes, which cannot hold more than 1. A brighter expectation
        // would fail for the wrong reason.
        ASSERT_LE(std::max({want.r, want.g, want.b}), 1.0f);
        TestQuad q = square({0, 0}, 1.0f, vc);
        auto arena = storage(block(0, 1, {q}));
        // The last field is the alpha test. At 0 it discards nothing, so each case shows pure
        // blending.
        particle_material::ParticleParams params{c.scale, c.three, c.output, 0.0f};
        auto material = particle(params, {solid(b0), solid(b1), c.bind_t2 ? solid(b2) : Handle<Image>{}}, arena, c.mode);
        EXPECT_TRUE(near_rgb(draw_over(material, bg), want, 2.0f));
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(ParticleTest, AlphaTestKeepsEqualAndDiscardsBelow) {
    // Alpha product 0.5 x 1 x 1 x 1.
    auto tex = solid({255, 255, 255, 128});
    // The equal case needs the stored byte 128 to be read back as this same value, about 0.502.
    const float alpha = 128 / 255.0f;
    for (float test : {alpha, alpha + 0.01f}) {
        SCOPED_TRACE(test);
        auto arena = storage(block(0, 1, {square({0, 0}, 1.0f)}));
        auto material = particle({1.0f, 0, 0, test}, {tex, {}, {}}, arena, AlphaMode::premultiplied());
        // Only alpha strictly below the test is discarded: 0.502 against 0.502 stays, against
        // 0.512 it goes.
        bool kept = test <= alpha;
        // Premultiplied over black: the colour itself.
        EXPECT_TRUE(near_rgb(draw_over(material, 0.0f), glm::vec3(kept ? 1.0f : 0.0f)));
    }
}

TEST_F(ParticleTest, BothFacesDrawAndDeadQuadsVanish) {
    TestQuad q = square({0, 0}, 1.0f);
    q.right = {-1, 0, 0, 1};  // right x up faces away from the camera
    for (float alive : {1.0f, 0.0f}) {
        SCOPED_TRACE(alive);
        // Two filler elements precede the header, which matches the mesh tag of 2 set below.
        auto arena = storage(block(2, alive, {q}));
        auto material = particle({1.0f, 0, 0, 0.0f}, {}, arena, AlphaMode::opaque());
        auto target = make_target(4, 4);
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        DrawItem item(renderer->meshes().add(quad_block_mesh(1, false)), material);
        item.mesh_tag = 2;
        scene.items.push_back(item);
        auto image = draw(scene, target);
        EXPECT_TRUE(near_rgb(image.at(2, 2), glm::vec3(alive > 0 ? 1.0f : 0.0f)));
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

// The depth prepass of the quads that vertex stages expand from the arena lies where they are
// drawn, not where the raw block mesh would be: quad extension and alpha-tested particles.
TEST_F(ParticleTest, DepthPrepassOfExpandedQuadsLiesWhereTheyAreDrawn) {
    auto tex = solid({255, 255, 255, 255});
    auto arena = storage(block(0, 2, {square({-0.5f, 0.5f}, 0.25f), square({0.4f, -0.3f}, 0.3f)}));
    auto quads = [&] {
        auto ext = std::make_shared<quads::QuadExtension>();
        ext->quads = arena;
        StandardMaterial base;
        base.unlit = true;
        return renderer->materials().add(Material(base, ext));
    };
    auto masked = [&] { return particle({1.0f, 0, 0, 0.5f}, {tex, {}, {}}, arena, AlphaMode::mask(0.5f)); };
    struct Case {
        const char* what;
        // The two lambdas have different types; std::function lets one table hold both, and each
        // material is made only when its case runs.
        std::function<Handle<Material>()> material;
    };
    const Case cases[] = {{"quad extension", quads}, {"alpha-tested particles", masked}};
    auto target = make_target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        DrawItem item(renderer->meshes().add(quad_block_mesh(2, false)), c.material());
        item.casts_shadows = false;
        scene.items.push_back(item);
        auto [image, backdrop] = same_with_prepass(scene, target);
        // The quads cover about 16 and 23 of the 256 pixels, so some 217 should show the backdrop.
        // Depth laid down by the raw block mesh would fill the view and leave hardly any.
        EXPECT_GT(backdrop, 100);  // around the two quads
        EXPECT_TRUE(near_rgb(image.at(pixel_of(-0.5f, 0.5f).x, pixel_of(-0.5f, 0.5f).y), glm::vec3(1)));
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::material::test
