// The M2 batch material under lavapipe: texture-coordinate sources, combiners, blend modes,
// the see-through cut, skinning and texture binding rules.
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "material_fixture.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/see_through.hpp"

namespace quorvex_render::material::test {
namespace {

// Draws small quads and planes with M2Extension materials through the fixture's renderer, reads
// pixels back and compares them with values worked out on the CPU. The helpers build a material, a
// mesh or a texture whose result is easy to predict, and the tests then vary one setting at a time
// over tables of cases. Scenes are mostly a single item over a black clear, so a discarded or
// skipped batch reads as black. The fixture's errors and last_stats carry the outcome of the last
// draws, and many tests end by checking that no render error was reported.
class M2Test : public MaterialRenderTest {
protected:
    // Handles left empty here reach the extension as empty, and EmptyTexturesSampleOpaqueWhite
    // pins down that such a slot samples as white with alpha 1. Tests rely on this to leave out
    // textures they don't care about.
    struct Textures {
        Handle<Image> t1, t2, t3, t4;
    };

    // Builds a new extension for each call, so cases don't share parameters. The base is unlit,
    // which leaves the combiner's colour unchanged by lights and lets tests compare it directly.
    Handle<Material> m2(const M2Params& params, const Textures& t, AlphaMode mode = AlphaMode::opaque(),
                        Handle<StorageBuffer> see = {}, Handle<StorageBuffer> bones = {}) {
        auto ext = std::make_shared<M2Extension>();
        ext->params = params;
        ext->texture1 = t.t1;
        ext->texture2 = t.t2;
        ext->texture3 = t.t3;
        ext->texture4 = t.t4;
        ext->see = see ? see : see_nothing();
        // 64 bytes hold one 4x4 float matrix, here all zeros. Unskinned meshes ignore it; a
        // skinned mesh needs a real palette passed in.
        ext->bones = bones ? bones : storage(std::vector<std::byte>(64));
        StandardMaterial base;
        base.unlit = true;
        base.alpha_mode = mode;
        return renderer->materials().add(Material(base, ext));
    }

    // With uv_b the mesh gains a second uv set that differs from the first, so a shader reading
    // the wrong set lands on another texel.
    Handle<Mesh> quad(bool uv_b = false) {
        Mesh m = quad_mesh({1.0f, 1.0f});
        if (uv_b) {
            // The second set is the first one transposed.
            std::vector<glm::vec2> b = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            // quad_mesh's corners: the first uv set read back to build the transpose.
            auto uv = first_uvs();
            // The values b starts with only give it four elements; the loop replaces them from the
            // real corners. It writes by index, so quad_mesh may not have more than four vertices
            // here. A corner at (0, 1) gets (1, 0).
            for (std::size_t i = 0; i < uv.size(); ++i) b[i] = {uv[i].y, uv[i].x};
            m.insert_attribute(ATTRIBUTE_UV_1, std::span<const glm::vec2>(b));
        }
        return renderer->meshes().add(std::move(m));
    }

    // The first uv set of quad_mesh, from its interleaved bytes.
    static std::vector<glm::vec2> first_uvs() {
        // Builds its own mesh with the same arguments as quad(), so the vertex order matches and
        // the result can be paired with that mesh by index.
        Mesh m = quad_mesh({1.0f, 1.0f});
        auto bytes = m.interleave();
        std::vector<glm::vec2> out;
        auto layout = m.layout();
        std::uint32_t offset = 0;
        // The offset is looked up by attribute id, so the helper doesn't depend on where the uv
        // set sits among the interleaved attributes.
        for (const auto& e : layout.entries())
            if (e.attribute.id == ATTRIBUTE_UV_0.id) offset = e.offset;
        for (std::uint32_t v = 0; v < m.vertex_count(); ++v) {
            glm::vec2 uv;
            // Vertex v starts at v * stride, and its uv lies offset bytes further in. Copying the
            // bytes avoids reading a vec2 through a pointer that may be unaligned.
            std::memcpy(&uv, bytes->data() + v * layout.stride() + offset, sizeof uv);
            out.push_back(uv);
        }
        return out;
    }

    // 16x16 texture whose texel (x, y) holds (16x + 8, 16y + 8, 0, 255).
    Handle<Image> coordinate_texture() {
        std::vector<std::byte> px(16 * 16 * 4);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                std::size_t i = (y * 16 + x) * 4;
                // The 8 puts the value in the middle of a step of 16: column 3 holds 56 and column
                // 4 holds 72. Reading a neighbouring texel therefore shifts a channel by 16/255,
                // about 0.063, and the largest value, 248, still fits a byte.
                px[i] = std::byte(x * 16 + 8);
                px[i + 1] = std::byte(y * 16 + 8);
                px[i + 2] = std::byte(0);
                px[i + 3] = std::byte(255);
            }
        Image image = Image::rgba8(16, 16, std::move(px), false);
        // Nearest sampling returns a texel's value unblended, and clamping sends coordinates
        // outside 0 to 1 to the border texels. coordinate_at makes the same two choices, so the
        // two must change together.
        image.sampler = SamplerDescriptor::nearest_clamp();
        return renderer->images().add(std::move(image));
    }
};

// What the coordinate texture gives at uv.
glm::vec3 coordinate_at(glm::vec2 uv) {
    // For example, 0.4 * 16 is 6.4, which falls in texel 6 and gives 104/255. The clamp also keeps
    // uv 1.0 in texel 15, where the floor alone would give 16.
    int x = std::clamp(int(std::floor(uv.x * 16.0f)), 0, 15);
    int y = std::clamp(int(std::floor(uv.y * 16.0f)), 0, 15);
    return {(x * 16 + 8) / 255.0f, (y * 16 + 8) / 255.0f, 0.0f};
}

// Rejects a coordinate within a tenth of a texel of a border, where a small rounding difference
// between the GPU and the CPU could pick different texels.
bool clear_of_texel_edges(glm::vec2 uv) {
    for (int i = 0; i < 2; ++i) {
        // The fraction inside the texel: 0.409375 * 16 is 6.55, so 0.55, which passes.
        float f = uv[i] * 16.0f - std::floor(uv[i] * 16.0f);
        if (f < 0.1f || f > 0.9f) return false;
    }
    return true;
}

// For each vertex shader id, finds out which coordinates reach each of the three texture slots by
// drawing the coordinate texture in one slot at a time. Id 200 lies outside the run 0 to 19 and is
// expected to behave like id 19, with the first uv set untransformed. A slot marked ZERO must read
// texel (0, 0).
TEST_F(M2Test, VertexShaderIdsPickTheirTextureCoordinates) {
    enum Src { A, B, T1, T2, ENV, ZERO };
    struct Case {
        std::uint32_t id;
        Src uv1, uv2, uv3;
        bool edge;
    } cases[] = {
        {0, T1, ZERO, ZERO, false},  {1, ENV, ZERO, ZERO, false}, {2, T1, T2, ZERO, false},
        {3, T1, ENV, ZERO, false},   {4, ENV, T1, ZERO, false},   {5, ENV, ENV, ZERO, false},
        {6, T1, ENV, T1, false},     {7, T1, T1, ZERO, false},    {8, T1, T1, T1, false},
        {9, T1, ZERO, ZERO, true},   {10, T2, ZERO, ZERO, false}, {11, T1, ENV, T2, false},
        {12, T1, T2, ZERO, true},    {13, ENV, ZERO, ZERO, true}, {14, T1, T2, T1, false},
        {15, T1, T2, B, false},      {16, T2, ZERO, B, false},    {17, T1, ZERO, ZERO, false},
        {18, T1, ZERO, ZERO, false}, {19, A, ZERO, ZERO, false},  {200, A, ZERO, ZERO, false},
    };
    // The camera is close (orthographic), so the view direction leans at the pixel read.
    const float distance = 1.2f;
    // This pixel is off centre, so u and v differ and the view direction is tilted. Its centre is
    // world (-0.5625, -0.5625), which gives uv_a (0.21875, 0.78125), the middle of texel (3, 12).
    // Rows count downwards, hence the flipped y.
    const std::uint32_t px = 3, py = 12;
    glm::vec3 world{(px + 0.5f) / 16.0f * 2.0f - 1.0f, 1.0f - (py + 0.5f) / 16.0f * 2.0f, 0.0f};
    glm::vec2 uv_a{(world.x + 1.0f) * 0.5f, (1.0f - world.y) * 0.5f};
    glm::vec2 uv_b{uv_a.y, uv_a.x};
    // The two matrices have different scales and offsets, so swapping them changes the result.
    // With uv_a, m1 gives (0.409, 0.491), texel (6, 7); with uv_b, m2m gives (0.795, 0.214), texel
    // (12, 3).
    glm::mat4 m1(1.0f), m2m(1.0f);
    m1[0][0] = 0.5f;
    m1[1][1] = 0.5f;
    m1[3] = {0.3f, 0.1f, 0, 1};
    m2m[0][0] = 0.25f;
    m2m[1][1] = 0.75f;
    m2m[3] = {0.6f, 0.05f, 0, 1};
    glm::vec2 t1 = glm::vec2(m1 * glm::vec4(uv_a, 0, 1));
    glm::vec2 t2 = glm::vec2(m2m * glm::vec4(uv_b, 0, 1));
    // The position in view space: the camera looks down -z at the quad, so x and y carry over and
    // z is minus the distance. A larger distance would make p almost parallel to the normal, and
    // the reflection would hardly move off the centre.
    glm::vec3 p{world.x, world.y, -distance};
    glm::vec3 n{0, 0, 1};
    glm::vec3 r = glm::reflect(glm::normalize(p), n);
    // Sphere mapping: the reflected vector's x and y are divided by m and shifted to be centred on
    // 0.5. Here r is about (-0.391, -0.391, 0.833) and m about 3.83, so env is about (0.398,
    // 0.602), texel (6, 9). The y term is subtracted because v grows downwards.
    float m = 2.0f * std::sqrt(r.x * r.x + r.y * r.y + (r.z + 1) * (r.z + 1));
    glm::vec2 env{r.x / m + 0.5f, 0.5f - r.y / m};
    float ndv = std::abs(glm::dot(n, glm::normalize(-p)));
    // The squared cosine between the normal and the view direction is 1.44 / 2.0728 here, about
    // 0.695. Cases flagged as edge are expected at that brightness, far enough below 1 for a
    // missing fade to fail.
    float edge_scan = ndv * ndv;
    ASSERT_LT(edge_scan, 0.8f);  // the fade is visible
    // Checks the inputs before any drawing: changing the pixel, the distance or a matrix may push
    // a coordinate close to a texel border, and this fails first with the offending uv.
    for (glm::vec2 uv : {uv_a, uv_b, t1, t2, env}) ASSERT_TRUE(clear_of_texel_edges(uv)) << uv.x << " " << uv.y;
    auto source = [&](Src s) -> glm::vec2 {
        switch (s) {
            case A: return uv_a;
            case B: return uv_b;
            case T1: return t1;
            case T2: return t2;
            case ENV: return env;
            case ZERO: return {0, 0};
        }
        // Not reached for the enumerators above, which all return; it gives the lambda a value on
        // the remaining path.
        return {};
    };

    auto target = make_target();
    auto mesh = quad(true);
    auto coords = coordinate_texture();
    for (const auto& c : cases) {
        SCOPED_TRACE("vertex_shader " + std::to_string(c.id));
        M2Params params;
        params.vertex_shader = c.id;
        params.tex_matrix1 = m1;
        params.tex_matrix2 = m2m;
        params.blend_mode = 2;  // alpha = da x opacity, shown over black
        // Texture 1 at uv1 (combiner 0), texture 2 at uv2 (5: c s1 s2), texture 3 at uv3 (19 with opaque s3).
        struct Probe {
            // A probe places the coordinate texture in one slot and leaves the others empty, so
            // they multiply by white. Combiner 19 mixes towards texture 3 by that texture's alpha;
            // at alpha 1 the first two textures drop out entirely.
            std::uint32_t pixel_shader;
            Textures textures;
            Src src;
        } probes[] = {{0, {coords, {}, {}, {}}, c.uv1}, {5, {{}, coords, {}, {}}, c.uv2}, {19, {{}, {}, coords, {}}, c.uv3}};
        for (const auto& probe : probes) {
            params.pixel_shader = probe.pixel_shader;
            auto image = draw_one(mesh, m2(params, probe.textures, AlphaMode::blend()), target, distance);
            // The fade arrives through alpha, and blending over black turns alpha into a plain
            // factor on the colour.
            glm::vec3 want = coordinate_at(source(probe.src)) * (c.edge ? edge_scan : 1.0f);
            EXPECT_TRUE(near_rgb(image.at(px, py), want)) << "pixel shader " << probe.pixel_shader;
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

// The inputs of a combiner as the CPU formulas see them: s1 to s4 are the samples of textures 1 to
// 4, c is the mesh colour without its alpha, and w holds the texture weights.
struct Samples {
    glm::vec4 s1, s2, s3, s4;
    glm::vec3 c;
    glm::vec4 w;
};

// The expected formulas for one pixel shader id. Diffuse and specular are added, and da is both
// the alpha factor in blend mode 2 and the value tested in blend mode 1. Leaving da empty is
// different from returning 1: it says that the combiner has no test.
struct CombinerCase {
    std::uint32_t id;
    std::function<glm::vec3(const Samples&)> diffuse;
    std::function<glm::vec3(const Samples&)> specular;
    std::function<float(const Samples&)> da;  // empty: no alpha test (da = 1)
};


// Draws each combiner three times with the same inputs: opaque to check the colour, blended to see
// da as brightness, and alpha tested to see whether it discards.
TEST_F(M2Test, PixelShaderCombinersGiveTheirColourSpecularAndDiscardAlpha) {
    // The first three colours differ in their channels, so a formula that mixes up textures gives
    // a different result. The fourth is white with alpha 64, as combiner 28 is the one that reads
    // it, and for its alpha alone.
    const std::array<std::uint8_t, 4> b1{102, 51, 153, 153}, b2{77, 128, 26, 102}, b3{51, 179, 230, 128},
        b4{255, 255, 255, 64};
    auto v = [](std::array<std::uint8_t, 4> b) {
        return glm::vec4(byte_value(b[0]), byte_value(b[1]), byte_value(b[2]), byte_value(b[3]));
    };
    // The weights differ too: x enters combiner 24, y enters 20, 23, 26 and 28, and z enters 15,
    // 25, 26 and 28, so reading the wrong component shows.
    Samples s{v(b1), v(b2), v(b3), v(b4), {1.0f, 0.9f, 0.8f}, {0.9f, 0.5f, 0.3f, 1.0f}};
    using S = const Samples&;
    auto zero = [](S) { return glm::vec3(0); };
    auto c_s1 = [](S x) { return x.c * glm::vec3(x.s1); };
    auto c_s1s2 = [](S x) { return x.c * glm::vec3(x.s1) * glm::vec3(x.s2); };
    auto c_s1s2x2 = [](S x) { return x.c * glm::vec3(x.s1) * glm::vec3(x.s2) * 2.0f; };
    auto s1a = [](S x) { return x.s1.a; };
    auto mix26 = [](S x) {
        // The mix runs over all four channels, so the alpha is blended along with the colour. Here
        // 0.6 and 0.4 mix halfway to 0.5, then move 0.3 of the way to 0.502, giving about 0.501.
        // Combiner 28 multiplies that by texture 4's alpha of about 0.251.
        return glm::mix(glm::mix(x.s1, x.s2, std::clamp(x.w.y, 0.0f, 1.0f)), x.s3, std::clamp(x.w.z, 0.0f, 1.0f));
    };
    auto rgb = [](glm::vec4 q) { return glm::vec3(q); };
    const CombinerCase cases[] = {
        {0, c_s1, zero, {}},
        {1, c_s1, zero, s1a},
        {2, c_s1s2, zero, [](S x) { return x.s2.a; }},
        {3, c_s1s2x2, zero, [](S x) { return x.s2.a * 2.0f; }},
        {4, c_s1s2x2, zero, {}},
        {5, c_s1s2, zero, {}},
        {6, c_s1s2, zero, [](S x) { return x.s1.a * x.s2.a; }},
        {7, c_s1s2x2, zero, [](S x) { return x.s1.a * x.s2.a * 2.0f; }},
        {8, c_s1, [&](S x) { return rgb(x.s2); }, [](S x) { return x.s1.a + x.s2.a; }},
        {9, c_s1s2x2, zero, s1a},
        {10, c_s1, [&](S x) { return rgb(x.s2); }, s1a},
        {11, c_s1s2, zero, s1a},
        {12, [&](S x) { return x.c * glm::mix(rgb(x.s1) * rgb(x.s2) * 2.0f, rgb(x.s1), x.s1.a); }, zero, {}},
        {13, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a; }, {}},
        {14, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a * (1 - x.s1.a); }, {}},
        {15, [&](S x) { return x.c * glm::mix(rgb(x.s1) * rgb(x.s2) * 2.0f, rgb(x.s1), x.s1.a); },
         [&](S x) { return rgb(x.s3) * x.s3.a * x.w.z; }, {}},
        {16, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a; }, s1a},
        {17, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a * (1 - x.s1.a); },
         [](S x) { return x.s1.a + x.s2.a * (0.3f * x.s2.r + 0.59f * x.s2.g + 0.11f * x.s2.b); }},
        {18, [&](S x) { return x.c * glm::mix(glm::mix(rgb(x.s1), rgb(x.s2), x.s2.a), rgb(x.s1), x.s1.a); }, zero, {}},
        {19, [&](S x) { return x.c * glm::mix(rgb(x.s1) * rgb(x.s2) * 2.0f, rgb(x.s3), x.s3.a); }, zero, {}},
        {20, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a * x.w.y; }, {}},
        {21, c_s1, [&](S x) { return rgb(x.s2) * (1 - x.s1.a); }, [](S x) { return x.s1.a + x.s2.a; }},
        {22, [&](S x) { return x.c * glm::mix(rgb(x.s1) * rgb(x.s2), rgb(x.s1), x.s1.a); }, zero, {}},
        {23, c_s1, [&](S x) { return rgb(x.s2) * x.s2.a * x.w.y; }, s1a},
        {24, [&](S x) { return x.c * glm::mix(rgb(x.s1), rgb(x.s2), x.s2.a); },
         [&](S x) { return rgb(x.s1) * x.s1.a * x.w.x; }, {}},
        {25,
         [&](S x) {
             // g is shared by both halves: the diffuse part is dimmed by 1 - g while texture 3 is
             // added at strength g. With alpha 0.502 and weight 0.3, g is about 0.15.
             float g = std::clamp(x.s3.a * x.w.z, 0.0f, 1.0f);
             return x.c * glm::mix(rgb(x.s1) * rgb(x.s2) * 2.0f, rgb(x.s1), x.s1.a) * (1 - g);
         },
         [&](S x) { return rgb(x.s3) * std::clamp(x.s3.a * x.w.z, 0.0f, 1.0f); }, {}},
        {26, [&](S x) { return x.c * rgb(mix26(x)); }, zero, [&](S x) { return mix26(x).a; }},
        {27, [&](S x) { return x.c * glm::mix(glm::mix(rgb(x.s1) * rgb(x.s2) * 2.0f, rgb(x.s3), x.s3.a), rgb(x.s1), x.s1.a); },
         zero, {}},
        {28, [&](S x) { return x.c * rgb(mix26(x)); }, zero, [&](S x) { return mix26(x).a * x.s4.a; }},
        {29, [&](S x) { return x.c * glm::mix(rgb(x.s1), rgb(x.s2), x.s2.a); }, zero, {}},
        {30, [&](S x) { return x.c * glm::mix(rgb(x.s1) * glm::mix(glm::vec3(1), rgb(x.s2), x.s2.a), rgb(x.s3), x.s3.a); }, zero,
         s1a},
        {31, [&](S x) { return x.c * rgb(x.s1) * glm::mix(glm::vec3(1), rgb(x.s2), x.s2.a); }, zero, s1a},
        {32, [&](S x) { return x.c * glm::mix(rgb(x.s1) * glm::mix(glm::vec3(1), rgb(x.s2), x.s2.a), rgb(x.s3), x.s3.a); }, zero,
         {}},
        {33, c_s1, zero, s1a},
        {34, zero, zero, s1a},
        {35, [&](S x) { return x.c * rgb(x.s1 * x.s2 * x.s3); }, zero, [](S x) { return (x.s1 * x.s2 * x.s3).a; }},
        {36, c_s1s2, zero, [](S x) { return x.s1.a * x.s2.a; }},
        {37, c_s1, zero, {}},
    };
    // The textures are single colours, so the uv and the pixel chosen don't matter, and a 4x4
    // target is enough.
    Textures tex{solid(b1), solid(b2), solid(b3), solid(b4)};
    auto target = make_target(4, 4);
    auto mesh = quad();
    for (const auto& c : cases) {
        SCOPED_TRACE("pixel_shader " + std::to_string(c.id));
        glm::vec3 colour = c.diffuse(s) + c.specular(s);
        // An empty std::function converts to false, which selects 1.
        float da = c.da ? c.da(s) : 1.0f;
        // A sum above 1 would be clipped on output and hide a wrong combiner, so new inputs must
        // keep each expected channel within range.
        ASSERT_LE(std::max({colour.r, colour.g, colour.b}), 1.0f);
        M2Params params;
        params.pixel_shader = c.id;
        params.mesh_color = glm::vec4(s.c, 1.0f);
        params.tex_weights = s.w;
        // Opaque: diffuse + specular.
        params.blend_mode = 0;
        EXPECT_TRUE(near_rgb(draw_one(mesh, m2(params, tex), target).at(1, 1), colour)) << "opaque";
        // Blend mode 2 over black: (diffuse + specular) x da.
        params.blend_mode = 2;
        EXPECT_TRUE(near_rgb(draw_one(mesh, m2(params, tex, AlphaMode::blend()), target).at(1, 1),
                             colour * std::min(da, 1.0f)))
            << "alpha " << da;
        // Blend mode 1 with a test at 1: only combiners that allow the test discard.
        params.blend_mode = 1;
        params.alpha_test = 1.0f;
        // Combiner 1 has da 0.6 and must vanish. Combiners 8 and 21 add 153 and 102 to a full 255,
        // so their da is 1 and they stay. Combiners without da stay as well.
        bool discards = c.da && da < 1.0f;
        // The base material's mask cutoff is 0.5 but the parameters ask for 1. A da of 0.6 would
        // pass the former, so this also shows that the extension's own threshold decides.
        EXPECT_TRUE(near_rgb(draw_one(mesh, m2(params, tex, AlphaMode::mask(0.5f)), target).at(1, 1),
                             discards ? glm::vec3(0) : colour))
            << "alpha key, da " << da;
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

// Checks which blend modes multiply the opacity by da and which ones test da against alpha_test.
// The second loop covers the opacity floor.
TEST_F(M2Test, BlendModesSetAlphaAndTest) {
    // Combiner 1: da = s1.a = 0.4; test at 0.5.
    auto tex1 = solid({255, 255, 255, 102});
    struct Case {
        std::uint32_t blend_mode;
        std::uint32_t pixel_shader;
        float opacity;
        float want;  // brightness over black under straight-alpha blending; 0 also when discarded
    } cases[] = {
        {0, 1, 0.8f, 0.8f},    // opacity alone, no test even though the combiner sets one
        {1, 1, 0.8f, 0.0f},    // tested and discarded
        {1, 0, 0.8f, 0.8f},    // combiner 0 never discards
        {2, 1, 0.8f, 0.32f},   // da x opacity, no test
        {3, 1, 0.8f, 0.32f},   {4, 1, 0.8f, 0.32f}, {7, 1, 0.8f, 0.32f}, {9, 1, 0.8f, 0.32f},
        {5, 1, 0.8f, 0.0f},    // tested
        {6, 1, 0.8f, 0.0f},
        {5, 0, 0.8f, 0.8f},    // da 1 passes, keeps da x opacity
    };
    auto target = make_target(4, 4);
    auto mesh = quad();
    for (const auto& c : cases) {
        SCOPED_TRACE("blend " + std::to_string(c.blend_mode) + " combiner " + std::to_string(c.pixel_shader) +
                     " opacity " + std::to_string(c.opacity));
        M2Params params;
        params.blend_mode = c.blend_mode;
        params.pixel_shader = c.pixel_shader;
        params.mesh_color = {1, 1, 1, c.opacity};
        params.alpha_test = 0.5f;
        // The base blends in every case, whatever blend_mode says, so white over black turns the
        // shader's output alpha into brightness. For blend mode 2 that is 0.4 * 0.8 = 0.32, which
        // is below the threshold of 0.5 and yet drawn.
        auto image = draw_one(mesh, m2(params, {tex1, {}, {}, {}}, AlphaMode::blend()), target);
        EXPECT_TRUE(near_rgb(image.at(2, 2), glm::vec3(c.want)));
    }
    // Below an opacity of 0.004 nothing is drawn, whatever the mode; an opaque base shows the rest whole.
    for (std::uint32_t blend_mode : {0u, 1u, 2u, 6u}) {
        // The two values sit just either side of the limit. If blended, 0.0041 would come out as
        // about 1/255 and look black, so an opaque base is needed to tell a drawn pixel from a
        // discarded one.
        for (float opacity : {0.0039f, 0.0041f}) {
            SCOPED_TRACE("blend " + std::to_string(blend_mode) + " opacity " + std::to_string(opacity));
            M2Params params;
            params.blend_mode = blend_mode;
            params.mesh_color = {1, 1, 1, opacity};
            auto image = draw_one(mesh, m2(params, {}, AlphaMode::opaque()), target);
            EXPECT_TRUE(near_rgb(image.at(2, 2), glm::vec3(opacity < 0.004f ? 0.0f : 1.0f)));
        }
    }
}

TEST_F(M2Test, EmptyTexturesSampleOpaqueWhite) {
    auto target = make_target(4, 4);
    M2Params params;
    params.pixel_shader = 35;  // c x s1 x s2 x s3, alpha tested
    params.blend_mode = 1;
    // The threshold is close to 1 so that alpha counts as well as colour: if the empty third slot
    // sampled with an alpha below 0.99, the product would fail the test and the pixel would be
    // black.
    params.alpha_test = 0.99f;
    params.mesh_color = {0.5f, 0.25f, 0.75f, 1.0f};
    auto image = draw_one(quad(), m2(params, {solid({255, 255, 255, 255}), solid({255, 255, 255, 255}), {}, {}}), target);
    EXPECT_TRUE(near_rgb(image.at(1, 1), {0.5f, 0.25f, 0.75f}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(M2Test, EmptyStorageHandlesBindZeros) {
    // No see-through buffer yet: count 0, nothing cut. No palette: skinned vertices collapse.
    auto target = make_target(4, 4);
    for (bool skinned : {false, true}) {
        SCOPED_TRACE(skinned);
        Mesh m = quad_mesh({1.0f, 1.0f});
        if (skinned) {
            // Each vertex follows bone 0 with full weight, so its position comes entirely from the
            // zero matrix.
            std::vector<glm::u16vec4> idx(m.vertex_count(), glm::u16vec4(0));
            std::vector<glm::vec4> w(m.vertex_count(), glm::vec4(1, 0, 0, 0));
            m.insert_attribute(ATTRIBUTE_M2_BONES, std::span<const glm::u16vec4>(idx));
            m.insert_attribute(ATTRIBUTE_M2_WEIGHTS, std::span<const glm::vec4>(w));
        }
        // Built by hand because m2() would replace the empty see and bones handles with real
        // buffers, and those empty handles are what is tested.
        auto ext = std::make_shared<M2Extension>();
        // The cut is switched on, so what keeps the unskinned quad whole is the zero count and not
        // this flag.
        ext->params.see_through = 1;
        StandardMaterial base;
        base.unlit = true;
        auto image = draw_one(renderer->meshes().add(std::move(m)), renderer->materials().add(Material(base, ext)),
                              target);
        EXPECT_TRUE(near_rgb(image.at(1, 1), glm::vec3(skinned ? 0.0f : 1.0f)));
        // An empty handle must not be mistaken for an asset that is still loading, which would
        // hold the batch back indefinitely.
        EXPECT_EQ(last_stats.waiting_for_assets, 0u);
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(M2Test, ImageStillLoadingDrawsNothingThenDraws) {
    auto target = make_target(4, 4);
    auto mesh = quad();
    // An image handle whose asset is not in the store yet.
    Handle<Image> later = renderer->images().reserve();
    M2Params params;
    auto material = m2(params, {later, {}, {}, {}});
    // Black here means that the batch was held back. Had the unloaded texture been treated like an
    // empty slot, the quad would have come out white.
    auto first = draw_one(mesh, material, target);
    EXPECT_TRUE(near_rgb(first.at(1, 1), glm::vec3(0)));
    EXPECT_GE(last_stats.waiting_for_assets, 1u);
    // The image is stored under the handle the material already holds, so the second draw must
    // pick it up without the material being rebuilt.
    renderer->images().insert(later, [] {
        Image i = Image::solid(1, 1, 0, 128, 255, 255, ImageFormat::Rgba8Unorm);
        return i;
    }());
    auto second = draw_one(mesh, material, target);
    // The three channels differ from one another, so this colour can be confused neither with the
    // black clear nor with the white of an empty slot.
    EXPECT_TRUE(near_rgb(second.at(1, 1), {0.0f, 128 / 255.0f, 1.0f}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(M2Test, UnfilterableTextureNamesItsSamplerBinding) {
    // Which texture provokes the error depends on the device. Where 32-bit floats can be filtered,
    // a float texture would be accepted, so an integer one is used and the message reports Uint.
    if (renderer->features().filterable_float32) {
        // The device filters 32-bit floats; the integer format stands for an unfilterable texture.
        Image i;
        i.format = ImageFormat::R32Uint;
        // One texel of a single 32-bit channel takes 4 bytes; the four-channel float image further
        // down needs 16.
        i.levels = {std::vector<std::byte>(4)};
        auto ext = std::make_shared<M2Extension>();
        ext->texture1 = renderer->images().add(std::move(i));
        ext->see = see_nothing();
        ext->bones = storage(std::vector<std::byte>(64));
        auto target = make_target(4, 4);
        draw_one(quad(), renderer->materials().add(Material(StandardMaterial{}, ext)), target);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].kind, RenderErrorKind::InvalidSamplerType);
        // The whole text is compared, so it pins the binding number reported for texture1 as well
        // as the wording.
        EXPECT_EQ(errors[0].message, "M2Extension: binding 102: sample type Uint, expected Float { filterable: true }");
        return;
    }
    Image i;
    i.format = ImageFormat::Rgba32Float;
    i.levels = {std::vector<std::byte>(16)};
    auto ext = std::make_shared<M2Extension>();
    // Texture 2 is valid, so the reported error has to come from texture 1.
    ext->texture2 = solid({255, 255, 255, 255});
    ext->texture1 = renderer->images().add(std::move(i));
    ext->see = see_nothing();
    ext->bones = storage(std::vector<std::byte>(64));
    auto target = make_target(4, 4);
    auto image = draw_one(quad(), renderer->materials().add(Material(StandardMaterial{}, ext)), target);
    // The batch with the mismatched texture is left out of the frame, and the draw call still
    // returns an image.
    EXPECT_TRUE(near_rgb(image.at(1, 1), glm::vec3(0)));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].kind, RenderErrorKind::InvalidSamplerType);
    EXPECT_EQ(errors[0].message,
              "M2Extension: binding 102: sample type Float { filterable: false }, expected Float { filterable: true }");
}

TEST_F(M2Test, SeeThroughCutsTheConeToATargetAndKeepsTheFloor) {
    // Eye at the camera; one target behind the quad, radius 1.4, standing 0.5 high.
    const std::vector<glm::vec4> one_target = {{0, 0, 5, 1}, {0, 0.5f, -3, 1.4f}};
    // The first vector holds the eye with the number of targets in w; a target follows with its
    // radius in w. The target stays in the list here, so the zero count alone must switch it off.
    const std::vector<glm::vec4> no_target = {{0, 0, 5, 0}, {0, 0.5f, -3, 1.4f}};
    struct Case {
        const char* name;
        const std::vector<glm::vec4>* items;
        glm::vec3 normal;
        std::uint32_t see_through;
    } cases[] = {
        {"wall", &one_target, {0, 0, 1}, 1},
        {"floor (normal up)", &one_target, {0, 1, 0}, 1},
        {"count 0", &no_target, {0, 0, 1}, 1},
        {"figure (see_through 0)", &one_target, {0, 0, 1}, 0},
    };
    auto target = make_target();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m = quad_mesh({1.0f, 1.0f});
        std::vector<glm::vec3> normals(m.vertex_count(), c.normal);
        m.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
        M2Params params;
        params.see_through = c.see_through;
        auto see = storage(vec4_bytes(*c.items));
        auto image = draw_one(renderer->meshes().add(std::move(m)), m2(params, {}, AlphaMode::opaque(), see), target);
        int cut = 0, kept = 0;
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                // The 16 pixels span 2 world units, so a centre lies at (x + 0.5) / 8 - 1: pixel 0
                // is at -0.9375. The y axis is flipped because rows count from the top.
                glm::vec3 world{(x + 0.5f) / 8.0f - 1.0f, 1.0f - (y + 0.5f) / 8.0f, 0.0f};
                float k = c.see_through ? see_through::see_cut(*c.items, world, c.normal) : 0.0f;
                // The cut is dithered: its strength k is compared with a threshold that depends on
                // the pixel. Within 0.03 of that threshold, rounding may decide either way, so
                // such pixels are skipped and enter neither count.
                if (k > 0 && std::abs(k - see_through::bayer_threshold(x, y)) < 0.03f) continue;  // too close to call
                bool gone = c.see_through && see_through::see_cut_discards(*c.items, world, c.normal, {x, y});
                (gone ? cut : kept)++;
                EXPECT_TRUE(near_rgb(image.at(x, y), glm::vec3(gone ? 0.0f : 1.0f))) << "pixel " << x << ", " << y;
            }
        // The pixel comparison above would also pass if the CPU functions returned no cut at all.
        // The counts and the fixed pixels below make sure that the cone really has an inside and
        // an outside in view.
        if (c.items == &one_target && c.see_through && c.normal.y == 0) {
            EXPECT_GT(cut, 20);  // the cone's core
            EXPECT_GT(kept, 20);
            // The centre lies on the axis, the corners outside the cone.
            EXPECT_TRUE(near_rgb(image.at(8, 7), glm::vec3(0)));
            EXPECT_TRUE(near_rgb(image.at(0, 0), glm::vec3(1)));
            EXPECT_TRUE(near_rgb(image.at(8, 15), glm::vec3(1)));  // below the target's feet - 1.1
        } else if (c.items == &one_target && c.see_through) {
            // Floor fragments below the target's height stay; those above are cut.
            EXPECT_TRUE(near_rgb(image.at(8, 8), glm::vec3(1)));
            // Pixel (8, 8) is at height -0.0625, below the target's 0.5, while pixel (8, 3) is at
            // 0.5625, just above it.
            EXPECT_TRUE(near_rgb(image.at(8, 3), glm::vec3(0)));
        } else {
            EXPECT_EQ(cut, 0);
        }
    }
}

// A palette of model-space matrices as bytes.
std::vector<std::byte> palette(const std::vector<glm::mat4>& bones) {
    // A glm::mat4 is 16 floats, or 64 bytes, stored column by column without gaps, so the vector
    // can be copied as one block.
    std::vector<std::byte> out(bones.size() * 64);
    std::memcpy(out.data(), bones.data(), out.size());
    return out;
}

// Each vertex refers to bones 0 and 1 with the weights given. Without skinned, the two attributes
// are left out altogether, which is what marks a mesh as unskinned.
Mesh skinned_square(float half, bool skinned, glm::vec4 weights) {
    Mesh m = quad_mesh({half, half});
    if (skinned) {
        std::vector<glm::u16vec4> bones(m.vertex_count(), glm::u16vec4(0, 1, 0, 0));
        std::vector<glm::vec4> w(m.vertex_count(), weights);
        m.insert_attribute(ATTRIBUTE_M2_BONES, std::span<const glm::u16vec4>(bones));
        m.insert_attribute(ATTRIBUTE_M2_WEIGHTS, std::span<const glm::vec4>(w));
    }
    // The palette moves the vertices after the mesh is built, so bounds taken from the raw corners
    // would not cover where the square ends up. These are wide enough for the offsets used in
    // these tests.
    m.set_bounds({glm::vec3(-10), glm::vec3(10)});
    return m;
}

// The last argument of draw_one is the mesh tag, and it is added to a vertex's bone index: with
// tag 1, bones 0 and 1 read slots 1 and 2. If the tag were dropped, the zero matrix in slot 0
// would take part and the square would land elsewhere.
TEST_F(M2Test, SkinningUsesThePaletteFromTheMeshTagWithWeightsAsStored) {
    // Slot 0 belongs to another model; this one's bones are slots 1 and 2.
    auto bones = storage(palette({glm::mat4(0.0f), glm::translate(glm::mat4(1), {0.5f, 0, 0}),
                                  glm::translate(glm::mat4(1), {0, 0.5f, 0})}));
    auto target = make_target();
    M2Params params;
    // Weights 0.6 + 0.6: 1.2 x position + (0.3, 0.3): the 0.25 square covers [0, 0.6].
    auto skinned = draw_one(renderer->meshes().add(skinned_square(0.25f, true, {0.6f, 0.6f, 0, 0})),
                            m2(params, {}, AlphaMode::opaque(), {}, bones), target, 5.0f, 1);
    // Converts a world position to a pixel at 8 pixels per unit, with y flipped: (0.3, 0.3)
    // becomes pixel (10, 5).
    auto at = [](float x, float y) { return glm::uvec2(std::uint32_t((x + 1) * 8), std::uint32_t((1 - y) * 8)); };
    auto px = [&](const PixelImage& i, float x, float y) { return i.at(at(x, y).x, at(x, y).y); };
    EXPECT_TRUE(near_rgb(px(skinned, 0.3f, 0.3f), glm::vec3(1)));
    // Weights scaled to 0.5 + 0.5 would keep the square's size and shift it by 0.25, covering [0,
    // 0.5]. This point is white only with the stored weights, which reach 0.6.
    EXPECT_TRUE(near_rgb(px(skinned, 0.5625f, 0.5625f), glm::vec3(1)));  // beyond 0.5: not renormalised
    EXPECT_TRUE(near_rgb(px(skinned, -0.1875f, -0.1875f), glm::vec3(0)));  // where the raw mesh lies
    // Without the skinning attributes the palette and tag are ignored.
    auto plain = draw_one(renderer->meshes().add(skinned_square(0.25f, false, {})),
                          m2(params, {}, AlphaMode::opaque(), {}, bones), target, 5.0f, 1);
    EXPECT_TRUE(near_rgb(px(plain, -0.1875f, -0.1875f), glm::vec3(1)));
    // The raw square covers [-0.25, 0.25], so this point, which the skinned square covers, must be
    // empty.
    EXPECT_TRUE(near_rgb(px(plain, 0.3125f, 0.3125f), glm::vec3(0)));
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

TEST_F(M2Test, SkinnedBatchCastsItsShadowWhereThePaletteMovesIt) {
    auto target = make_target(32, 32);
    RenderScene scene;
    Camera cam;
    cam.target = target;
    // Looks straight down from a height of 8. The up vector is -z, because the usual y axis would
    // be parallel to the view direction.
    cam.transform = look_at({0, 8, 0}, {0, 0, 0}, {0, 0, -1});
    cam.clear_color = glm::vec4(0, 0, 0, 1);
    scene.cameras.push_back(cam);
    DirectionalLight sun;
    // The light falls vertically, so the shadow lies directly below the caster, at the same x and
    // z.
    sun.direction = {0, -1, 0};
    sun.shadows_enabled = true;
    scene.directional_lights = {sun};
    StandardMaterial floor;
    // Full roughness and no reflectance keep highlights off the floor, so its brightness tells lit
    // from shadowed.
    floor.perceptual_roughness = 1.0f;
    floor.reflectance = 0.0f;
    scene.items.emplace_back(renderer->meshes().add(plane_mesh(4.0f)), renderer->materials().add(Material(floor)));
    // The caster: a horizontal square at the origin, moved by its bone to x = 2.5, y = 1. Its
    // opacity is zero, so the main pass discards it and only its shadow shows.
    Mesh caster = plane_mesh(0.5f);
    std::vector<glm::u16vec4> idx(caster.vertex_count(), glm::u16vec4(0));
    std::vector<glm::vec4> w(caster.vertex_count(), glm::vec4(1, 0, 0, 0));
    caster.insert_attribute(ATTRIBUTE_M2_BONES, std::span<const glm::u16vec4>(idx));
    caster.insert_attribute(ATTRIBUTE_M2_WEIGHTS, std::span<const glm::vec4>(w));
    // The bone carries the square to x = 2.5, outside its raw bounds of 0.5, so the bounds are
    // widened to include the moved position.
    caster.set_bounds({glm::vec3(-5), glm::vec3(5)});
    auto bones = storage(palette({glm::translate(glm::mat4(1), {2.5f, 1.0f, 0.0f})}));
    M2Params params;
    params.mesh_color = {1, 1, 1, 0};
    StandardMaterial base;
    base.double_sided = true;
    auto ext = std::make_shared<M2Extension>();
    ext->params = params;
    ext->bones = bones;
    ext->see = see_nothing();
    scene.items.emplace_back(renderer->meshes().add(std::move(caster)), renderer->materials().add(Material(base, ext)));
    auto image = draw(scene, target);
    auto m = camera_matrices(cam.projection, cam.transform, 1.0f);
    // Projects a world point with the camera's own matrices to find the pixel to read. The result
    // is dereferenced unchecked, so the point has to lie in the camera's view.
    auto pixel = [&](glm::vec3 world) {
        auto p = world_to_viewport(m, {32, 32}, world);
        return image.at(std::uint32_t(p->x), std::uint32_t(p->y));
    };
    auto shadowed = pixel({2.5f, 0, 0});
    // The origin is where the unskinned square lies, so a shadow pass that ignored the palette
    // would darken this pixel and leave the other one lit.
    auto lit = pixel({0, 0, 0});
    EXPECT_GT(lit[0], 200) << rgba_text(lit);
    EXPECT_LT(shadowed[0], 40) << rgba_text(shadowed);
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

// The depth prepass of an M2 batch keeps what its main pass draws: skinned where the palette moves
// it, cut by the see-through dither, cut by its alpha test.
TEST_F(M2Test, DepthPrepassKeepsSkinningTheSeeThroughCutAndTheAlphaTest) {
    // With tag 1 the skinned square follows slot 1, which moves it to x from 0.15 to 0.65 and y
    // from 0.05 to 0.55.
    auto bones = storage(palette({glm::mat4(0.0f), glm::translate(glm::mat4(1), {0.4f, 0.3f, 0})}));
    auto see = storage(vec4_bytes({{0, 0, 5, 1}, {0, 0.5f, -3, 1.4f}}));
    // Alpha 0 and 1 in a checker of four texels over the quad.
    Image checker = Image::rgba8(2, 2, std::vector<std::byte>(16, std::byte{255}), false);
    // A texel takes four bytes with alpha last, so bytes 3 and 15 are the alphas of texels (0, 0)
    // and (1, 1), one diagonal of the checker.
    checker.levels[0][3] = checker.levels[0][15] = std::byte{0};
    // Linear filtering would blend the alphas 0 and 1 between texels and blur the edge of the
    // holes.
    checker.sampler = SamplerDescriptor::nearest_clamp();
    auto holes = renderer->images().add(std::move(checker));
    struct Case {
        const char* what;
        // A function, so that the material is created when its case runs. The lambdas capture
        // local variables by reference, and those have to outlive the loop.
        std::function<Handle<Material>()> material;
        Handle<Mesh> mesh;
        std::uint32_t tag;
    };
    M2Params cut;
    cut.see_through = 1;
    M2Params tested;
    // Blend mode 1 tests and combiner 1 takes da from texture 1's alpha, so texels with alpha 0
    // fail the 0.5 threshold and those with alpha 1 pass.
    tested.blend_mode = 1;
    tested.pixel_shader = 1;
    tested.alpha_test = 0.5f;
    Mesh wall = quad_mesh({0.75f, 0.75f});
    // The normals face the camera: with normals pointing up, the quad would count as floor and
    // keep its part below the target's height.
    std::vector<glm::vec3> normals(wall.vertex_count(), glm::vec3(0, 0, 1));
    wall.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    const Case cases[] = {
        {"skinned", [&] { return m2({}, {}, AlphaMode::opaque(), {}, bones); },
         renderer->meshes().add(skinned_square(0.25f, true, {1, 0, 0, 0})), 1},
        {"see-through cut", [&] { return m2(cut, {}, AlphaMode::opaque(), see); }, renderer->meshes().add(std::move(wall)), 0},
        {"alpha test", [&] { return m2(tested, {holes, {}, {}, {}}, AlphaMode::mask(0.5f)); },
         renderer->meshes().add(quad_mesh({0.75f, 0.75f})), 0},
    };
    auto target = make_target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        DrawItem item(c.mesh, c.material());
        // Selects where the batch's bones start in the palette; the two unskinned cases leave it
        // at 0.
        item.mesh_tag = c.tag;
        scene.items.push_back(item);
        auto [image, backdrop] = same_with_prepass(scene, target);
        // Both limits are needed, since an empty frame or a fully covered one could match with and
        // without a prepass. The skinned square covers about 4 by 4 pixels, leaving 240 of 256 as
        // backdrop, which is within the upper limit of 246.
        EXPECT_GT(backdrop, 20);  // seen beside the batch and through its holes
        EXPECT_LT(backdrop, 16 * 16 - 10);  // the batch shows
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::material::test
