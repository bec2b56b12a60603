/*
 * Draws small scenes with custom material types and checks their binding layouts, shader
 * replacement, error reports, per-material pipelines and depth prepass. TableType describes a type
 * as data, and TableExtension supplies the values for the bindings that type lists. A drawing test
 * builds the type, wraps an extension in a Material, puts it in a RenderScene with a camera, calls
 * draw, and then compares pixels, last_stats or errors, which the fixture shares with the test.
 * The extension keeps a reference to its type, so the type has to be declared first and outlive
 * it.
 */
#include "render_fixture.hpp"

#include <array>
#include <cstring>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

constexpr std::uint32_t V = STAGE_VERTEX, F = STAGE_FRAGMENT, C = STAGE_COMPUTE;

// A material type given as data: its label, its entries and the shaders it replaces.
class TableType : public MaterialType {
public:
    // With extends left at true the type builds on the standard material, and its own bindings
    // then have to start at 100.
    TableType(std::string label, std::vector<BindingEntry> entries, bool extends = true)
        : label_(std::move(label)), entries_(std::move(entries)), extends_(extends) {}
    std::string label() const override { return label_; }
    bool extends_standard() const override { return extends_; }
    std::vector<BindingEntry> layout_entries() const override { return entries_; }
    // Slots without an entry in the map return nullopt, which leaves the choice of stage to the
    // renderer; the tests here rely on the standard shader in that case.
    std::optional<std::string> shader(ShaderSlot slot) const override {
        auto it = shaders.find(slot);
        if (it == shaders.end()) return std::nullopt;
        return it->second;
    }
    // Public so that a test can fill it after construction, as long as that happens before the
    // first draw with the type.
    std::map<ShaderSlot, std::string> shaders;

private:
    std::string label_;
    std::vector<BindingEntry> entries_;
    bool extends_;
};

// Lays out texture and sampler alternately from first on: textures(101, 4) gives textures at 101,
// 103, 105, 107 and samplers at 102, 104, 106, 108, so 109 is the next free number.
std::vector<BindingEntry> textures(std::uint32_t first, std::uint32_t pairs) {
    std::vector<BindingEntry> out;
    for (std::uint32_t i = 0; i < pairs; ++i) {
        out.push_back({first + 2 * i, BindingType::Texture2D, V | F});
        out.push_back({first + 2 * i + 1, BindingType::Sampler, V | F});
    }
    return out;
}

// Values for every entry of a table type: zeroed uniforms, empty textures, one storage buffer.
class TableExtension : public MaterialExtension {
public:
    TableExtension(const TableType& type, Handle<StorageBuffer> storage) : type_(type), storage_(std::move(storage)) {}
    const MaterialType& type() const override { return type_; }
    void write_bindings(BindingWriter& out) const override {
        auto entries = type_.layout_entries();
        // Walks the same list the layout was declared from, so the written numbers and types match
        // it. A Texture2D entry must be followed directly by its sampler, because entry i + 1 is
        // read as the sampler without a check.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            if (e.type == BindingType::UniformBuffer) {
                std::vector<std::byte> bytes(e.min_size);
                // A non-empty uniform replaces the zeroed bytes whole, whatever its length, so a
                // test that sets it has to size it to the entry's min_size.
                if (!uniform.empty()) bytes = uniform;
                out.uniform(e.binding, bytes);
            } else if (e.type == BindingType::Texture2D) {
                out.texture(e.binding, entries[i + 1].binding, image);
                // The sampler was written together with its texture, so the loop steps over it.
                ++i;
            } else if (e.type == BindingType::StorageBuffer) {
                out.storage(e.binding, storage_);
            }
        }
    }
    std::optional<AlphaMode> alpha_mode() const override {
        // An extension leaves the alpha mode to its standard base; a type that stands alone has no
        // such base and states its own.
        if (type_.extends_standard()) return std::nullopt;
        return AlphaMode::opaque();
    }
    // One image for all texture pairs of the type. The default handle stands for an empty texture
    // field.
    Handle<Image> image;
    // Raw contents for uniform entries; left empty, they are zero-filled to min_size.
    std::vector<std::byte> uniform;

private:
    // Held by reference: the type must outlive this extension.
    const TableType& type_;
    Handle<StorageBuffer> storage_;
};

struct SixTypes {
    TableType m2{"M2Extension",
                 [] {
                     auto e = textures(101, 4);
                     e.push_back({109, BindingType::StorageBuffer, V});
                     e.push_back({110, BindingType::StorageBuffer, F});
                     // Listed after higher numbers on purpose of the table's order: the library
                     // test expects the entries back as declared, not sorted by binding.
                     e.push_back({100, BindingType::UniformBuffer, V | F | C, 192});
                     return e;
                 }()};
    TableType wmo{"WmoExtension",
                  [] {
                      auto e = textures(101, 3);
                      e.push_back({110, BindingType::StorageBuffer, F});
                      e.push_back({100, BindingType::UniformBuffer, V | F | C, 16});
                      return e;
                  }()};
    TableType terrain{"TerrainExtension",
                      [] {
                          auto e = textures(101, 9);
                          e.push_back({100, BindingType::UniformBuffer, V | F | C, 64});
                          return e;
                      }()};
    TableType liquid{"LiquidExtension",
                     [] {
                         auto e = textures(101, 1);
                         e.push_back({100, BindingType::UniformBuffer, V | F | C, 128});
                         return e;
                     }()};
    // Binding 100 is a storage buffer here, not a uniform, and this type has no textures.
    TableType quads{"QuadExtension", {{100, BindingType::StorageBuffer, V}}};
    TableType particle{"ParticleMaterial",
                       [] {
                           // The pairs fill 1 to 6, so storage goes to 7 and the uniform to 0.
                           // Numbers below 100 are open to this type because it passes false for
                           // extends.
                           auto e = textures(1, 3);
                           e.push_back({7, BindingType::StorageBuffer, V});
                           e.push_back({0, BindingType::UniformBuffer, V | F | C, 16});
                           return e;
                       }(),
                       false};
};

// The six materials of the render library can be declared, get their layouts with the
// standard entries first (extensions only), and draw with the standard shaders.
TEST_F(RenderTest, TheSixLibraryMaterialsAreExpressible) {
    SixTypes six;
    std::vector<TableType*> all = {&six.m2, &six.wmo, &six.terrain, &six.liquid, &six.quads, &six.particle};
    // No initial data, just a size; the storage entries of all six types share this one buffer.
    auto storage = renderer->storage_buffers().add(StorageBuffer{{}, 4096, "arena"});
    auto target = make_target();
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    // Taken from the library at run time, so a change in the number of standard entries doesn't
    // break the size checks below.
    std::size_t standard_count = standard_material_entries().size();
    for (TableType* type : all) {
        SCOPED_TRACE(type->label());
        ASSERT_TRUE(renderer->register_material_type(*type).ok());
        auto entries = renderer->material_layout_entries(type);
        std::size_t own = type->layout_entries().size();
        if (type->extends_standard()) {
            // The m2 type, for example, has 4 pairs, 2 storage buffers and 1 uniform, so 11
            // entries follow the standard ones.
            ASSERT_EQ(entries.size(), standard_count + own);
            EXPECT_EQ(entries[0], standard_material_entries()[0]);
        } else {
            ASSERT_EQ(entries.size(), own);
        }
        // Compares the tail of the list: for an extension the part after the standard entries, for
        // the particle type the whole list.
        EXPECT_EQ(std::vector<BindingEntry>(entries.end() - own, entries.end()), type->layout_entries());

        StandardMaterial base;
        base.base_color = {0, 1, 0, 1};
        base.unlit = true;
        auto ext = std::make_shared<TableExtension>(*type, storage);
        RenderScene scene;
        Camera cam = camera_to(target);
        cam.projection = OrthographicProjection{4.0f};
        scene.cameras.push_back(cam);
        scene.items.push_back({quad, renderer->materials().add(Material(base, ext))});
        PixelImage px = draw(scene, target);
        EXPECT_EQ(last_stats.draws, 1u);
        // The green comes from the standard base colour, so it is expected just of the extensions;
        // for the particle type the draw count has to do.
        if (type->extends_standard()) {
            EXPECT_TRUE(near_rgba(px.at(32, 32), {0, 255, 0, 255}, 1));
        }
    }
    // Checked after the loop, so an error from any of the six types fails here.
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, ExtensionBindingsBelowOneHundredAreRefused) {
    // Binding 5 is refused because the type extends the standard material, which is the
    // constructor's default.
    TableType bad{"Bad", {{5, BindingType::UniformBuffer, V | F, 16}}};
    auto r = renderer->register_material_type(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("below 100"), std::string::npos);
}

// An extension's fragment override reads its uniform at 100 and a texture pair at 101/102.
TEST_F(RenderTest, ExtensionShaderReadsItsOwnBindings) {
    renderer->shaders().add("embedded://test/tint.frag", R"(#version 450
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/post_lighting.glsl"
layout(set = 1, binding = 100) uniform Tint { vec4 tint; } ext;
layout(set = 1, binding = 101) uniform texture2D tex;
layout(set = 1, binding = 102) uniform sampler tex_sampler;
layout(location = 0) out vec4 out_color;
void main() {
    VertexOutput v = fragment_input();
    PbrInput p = pbr_input_from_standard_material(v, gl_FrontFacing);
    vec4 c = ext.tint * texture(sampler2D(tex, tex_sampler), v.uv);
    out_color = main_pass_post_lighting_processing(p, c);
}
)");
    // The texture is followed by its sampler, as TableExtension needs; where the uniform stands in
    // the list doesn't matter to it.
    TableType type{"Tint", {{101, BindingType::Texture2D, F}, {102, BindingType::Sampler, F},
                            {100, BindingType::UniformBuffer, V | F, 16}}};
    type.shaders[ShaderSlot::Fragment] = "test/tint.frag";
    auto ext = std::make_shared<TableExtension>(type, Handle<StorageBuffer>{});
    glm::vec4 tint{1.0f, 0.5f, 0.0f, 1.0f};
    ext->uniform.resize(16);
    // A vec4 of floats is 16 bytes, the same as the uniform entry's min_size and the GLSL block
    // with its single vec4.
    std::memcpy(ext->uniform.data(), &tint, 16);
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    auto mat = renderer->materials().add(Material(StandardMaterial{}, ext));
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), mat});

    // An empty texture field samples the white fallback.
    PixelImage px = draw(scene, target);
    // Tint times white is (1, 0.5, 0) in linear values. The target stores sRGB, so the half comes
    // back as srgb(0.5), about 188, not 128.
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, srgb(0.5f), 0, 255}, 2));

    // A texture that is still loading: nothing is drawn; once it is there it draws with no
    // further change to the material.
    auto pending = renderer->images().reserve();
    // The only edit made to the material: the handle is already valid for use, but has no image
    // behind it until the insert below.
    renderer->materials().get_mut(mat)->extension_as<TableExtension>()->image = pending;
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {0, 0, 0, 255}, 1));
    EXPECT_EQ(last_stats.draws, 0u);
    // The item is counted as waiting instead of drawn, which tells this case apart from one
    // dropped by an error.
    EXPECT_EQ(last_stats.waiting_for_assets, 1u);
    // Fills the reserved handle. The material still holds that same handle, so it needs no second
    // edit.
    renderer->images().insert(pending, Image::solid(1, 1, 0, 255, 0, 255));
    px = draw(scene, target);
    // The texture is now green, so tint times texture leaves (0, 0.5, 0): red is gone and green is
    // still halved by the tint.
    EXPECT_TRUE(near_rgba(px.at(32, 32), {0, srgb(0.5f), 0, 255}, 2));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, NonFilterableTextureFailsWithItsSamplerBinding) {
    // Two pairs, 101/102 and 103/104, and both get the same integer image. One error is expected
    // all the same, naming the first pair's sampler.
    TableType type{"M2Extension", textures(101, 2)};
    auto ext = std::make_shared<TableExtension>(type, Handle<StorageBuffer>{});
    Image integer;
    integer.format = ImageFormat::R32Uint;
    // Four bytes hold one R32Uint texel.
    integer.levels.push_back(std::vector<std::byte>(4));
    ext->image = renderer->images().add(std::move(integer));
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(camera_to(target));
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(StandardMaterial{}, ext))});
    draw(scene, target);
    ASSERT_EQ(errors.size(), 1u);  // reported once, not every frame
    EXPECT_EQ(errors[0].kind, RenderErrorKind::InvalidSamplerType);
    EXPECT_NE(errors[0].message.find("binding 102"), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("Uint"), std::string::npos);
    EXPECT_EQ(last_stats.draws, 0u);
}

TEST_F(RenderTest, MissingBindingValueIsReported) {
    // Declares two bindings, of which the extension below writes just the uniform at 100; 101 is
    // left without a value to provoke the error.
    TableType type{"Half", {{100, BindingType::UniformBuffer, V | F, 16}, {101, BindingType::StorageBuffer, V}}};
    class OnlyUniform : public MaterialExtension {
    public:
        explicit OnlyUniform(const MaterialType& t) : t_(t) {}
        const MaterialType& type() const override { return t_; }
        void write_bindings(BindingWriter& out) const override { out.uniform(100, std::vector<std::byte>(16)); }
        // A reference again, so type in the enclosing test must outlive the material's use.
        const MaterialType& t_;
    };
    auto target = make_target();
    RenderScene scene;
    scene.cameras.push_back(camera_to(target));
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})),
                           renderer->materials().add(Material(StandardMaterial{}, std::make_shared<OnlyUniform>(type)))});
    draw(scene, target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("binding 101 has no value"), std::string::npos) << errors[0].message;
}

// Pipelines fix the standard flags and the alpha mode in the fragment stage: two materials of one
// type and mesh that differ only there draw side by side in one frame, each with its own paths,
// and a material changed in place draws with its new flags.
TEST_F(RenderTest, StandardFlagsAndAlphaModeSelectEachMaterialsOwnPaths) {
    auto green = renderer->images().add(Image::solid(2, 2, 0, 255, 0, 255));
    // Starts from an unlit white material and applies one edit, so the two sides of a case differ
    // in nothing but what their edits set.
    auto material = [](auto edit) {
        StandardMaterial m;
        m.base_color = {1, 1, 1, 1};
        m.unlit = true;
        edit(m);
        return m;
    };
    // One comparison: two materials and the colour expected in the middle of each one's quad.
    struct Case {
        const char* name;
        StandardMaterial left, right;
        std::array<int, 4> left_px, right_px;
    };
    // The third colour, blue, is the camera's clear colour set in the loop; seeing it means that
    // nothing was drawn there.
    const std::array<int, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255}, clear{0, 0, 255, 255};
    const Case cases[] = {
        // The sun lights the back of the quads: lit ones are black.
        {"unlit or lit", material([](StandardMaterial&) {}), material([](StandardMaterial& m) { m.unlit = false; }),
         white, black},
        {"base colour texture", material([&](StandardMaterial& m) { m.base_color_texture = green; }),
         material([](StandardMaterial&) {}), {0, 255, 0, 255}, white},
        {"emissive texture",
         material([&](StandardMaterial& m) {
             m.unlit = false;
             // Since the light adds nothing here, the picture is the emission alone: white by
             // itself, or white times the green texture.
             m.emissive = glm::vec3(1.0f);
             m.emissive_texture = green;
         }),
         material([](StandardMaterial& m) {
             m.unlit = false;
             m.emissive = glm::vec3(1.0f);
         }),
         {0, 255, 0, 255}, white},
        {"alpha mode", material([](StandardMaterial& m) {
             // The same alpha of 0.2 on both sides. Under mask(0.5) it is below the cutoff, so the
             // quad is cut and the clear colour shows; the opaque right side ignores it and writes
             // full alpha.
             m.base_color.a = 0.2f;
             m.alpha_mode = AlphaMode::mask(0.5f);
         }),
         material([](StandardMaterial& m) { m.base_color.a = 0.2f; }), clear, white},
    };
    // Both items use this one mesh, so a difference between them can come just from the material.
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    auto target = make_target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene scene = ortho_scene(target);
        scene.cameras[0].clear_color = glm::vec4(0, 0, 1, 1);
        DirectionalLight sun;
        sun.direction = {0, 0, 1};
        scene.directional_lights = {sun};
        auto left = renderer->materials().add(Material(c.left));
        auto right = renderer->materials().add(Material(c.right));
        // At 16 pixels per unit, x = -1 puts this quad's middle at pixel 32 - 16 = 16, and the
        // other at 48; those columns are sampled below.
        scene.items.push_back({quad, left, glm::translate(glm::mat4(1.0f), {-1, 0, 0})});
        scene.items.push_back({quad, right, glm::translate(glm::mat4(1.0f), {1, 0, 0})});
        PixelImage px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(16, 32), c.left_px, 1)) << "left";
        EXPECT_TRUE(near_rgba(px.at(48, 32), c.right_px, 1)) << "right";

        // Changed in place, the left material takes the right one's fields and looks like it.
        *renderer->materials().get_mut(left) = Material(c.right);
        px = draw(scene, target);
        EXPECT_TRUE(near_rgba(px.at(16, 32), c.right_px, 1)) << "left, changed";
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A type that replaces the main stages and names no prepass stages draws its depth prepass with
// them: the vertices where its vertex stage puts them, the pixels its fragment stage cuts (a
// dither) left open. The picture is the one without the prepass.
TEST_F(RenderTest, DepthPrepassOfAReplacedStageIsTheMainPassDepth) {
    // The shift is multiplied on the right of the mesh transform, so it moves the vertices in the
    // mesh's own space before the item is placed.
    renderer->shaders().add("test/shifted.vert", R"(#version 450
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"
void main() {
    mat4 shift = mat4(1.0);
    shift[3].x = 0.5;
    write_vertex_output(standard_vertex(mesh.world_from_local * shift));
}
)");
    // The discard stands outside the DEPTH_PREPASS blocks, so both passes cut the same pixels; the
    // define removes just the colour output, which a depth pass has no use for.
    renderer->shaders().add("test/dithered.frag", R"(#version 450
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#endif
void main() {
    if (((uint(gl_FragCoord.x) ^ uint(gl_FragCoord.y)) & 1u) != 0u) discard;
#ifndef DEPTH_PREPASS
    out_color = vec4(1.0);
#endif
}
)");
    // No bindings of its own, and the prepass slots are left out of the map: that is the case
    // under test.
    TableType type{"Shifted", {}};
    type.shaders[ShaderSlot::Vertex] = "test/shifted.vert";
    type.shaders[ShaderSlot::Fragment] = "test/dithered.frag";
    auto ext = std::make_shared<TableExtension>(type, Handle<StorageBuffer>{});
    auto target = make_target();
    RenderScene scene = ortho_scene(target);
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(ext))});
    // The blue backdrop lies behind the dithered quad. If the prepass wrote depth for the cut
    // pixels too, the backdrop would be rejected there and the holes would show the clear colour.
    scene.items.push_back({renderer->meshes().add(quad_mesh({4, 4})), unlit({0, 0, 1, 1}),
                           glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -1))});
    const PixelImage without = draw(scene, target);
    // Shifted half a unit (8 pixels) to the right; its cut pixels show the backdrop.
    EXPECT_TRUE(near_rgba(without.at(43, 33), {255, 255, 255, 255}, 1));
    EXPECT_TRUE(near_rgba(without.at(43, 34), {0, 0, 255, 255}, 1));
    // 20 ^ 32 is 52, even, so the dither doesn't cut here: blue shows that the shifted quad
    // doesn't reach this column.
    EXPECT_TRUE(near_rgba(without.at(32 - 12, 32), {0, 0, 255, 255}, 1));
    // The one change between the two pictures, so a differing pixel can be put down to the
    // prepass.
    scene.cameras[0].depth_prepass = true;
    const PixelImage with = draw(scene, target);
    int differing = 0;
    // Counts over the whole 64 by 64 target instead of stopping at the first, so a failure shows
    // how far the pictures differ.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) differing += with.at(x, y) != without.at(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

}  // namespace
}  // namespace engine::render::test
