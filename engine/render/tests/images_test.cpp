/*
 * Tests how images, samplers, materials, meshes and storage buffers end up in the drawn picture.
 * Apart from a first test that works on image data alone, the tests add assets to the renderer's
 * stores, put the handles into a scene with a camera, draw it and compare one pixel of the result
 * with an expected colour. The renderer, the error list and the statistics come from the shared
 * fixture, so statistics are read straight after the draw they belong to. In the test of changed
 * assets the steps build on one another, and their order matters.
 */
#include "render_fixture.hpp"

#include <cstring>

namespace engine::render::test {
namespace {

// A 4x4 red image whose 2x2 and 1x1 levels are green and blue.
Image coloured_levels() {
    Image img = Image::solid(4, 4, 255, 0, 0, 255);
    // Solid images supply correctly sized bytes for the smaller levels. The push order is the
    // level number: 2x2 becomes level 1 and 1x1 becomes level 2.
    img.levels.push_back(Image::solid(2, 2, 0, 255, 0, 255).levels[0]);
    img.levels.push_back(Image::solid(1, 1, 0, 0, 255, 255).levels[0]);
    return img;
}

// Follows the sizes down the chain: an axis that reaches 1 stays there while the other keeps
// halving. At four bytes per texel, 2x1 needs 8 bytes and 1x1 needs 4.
TEST(Image, MipChainsAreCheckedAndGenerated) {
    Image img = Image::solid(4, 2, 10, 20, 30, 40);
    img.generate_mips();
    ASSERT_EQ(img.levels.size(), 3u);  // 4x2, 2x1, 1x1
    EXPECT_EQ(img.levels[1].size(), 8u);
    EXPECT_EQ(img.levels[2].size(), 4u);
    // Byte 1 is the green channel. Averaging equal texels must leave the value as it was, so it is
    // still 20 at the last level.
    EXPECT_EQ(std::to_integer<int>(img.levels[2][1]), 20);
    EXPECT_TRUE(img.validate().empty());
    // Level 1 now holds 7 bytes where 2x1 needs 8, and the message has to name that level.
    img.levels[1].pop_back();
    EXPECT_NE(img.validate().find("mip level 1"), std::string::npos);
    // Block formats round up to whole 4x4 blocks: 5x5 takes two blocks per axis, so four blocks of
    // 8 bytes. The 4x4 case below is exactly one block of 16 bytes.
    EXPECT_EQ(image_level_size(ImageFormat::Bc1RgbaSrgb, 5, 5), 4u * 8u);
    EXPECT_EQ(image_level_size(ImageFormat::Bc3Srgb, 4, 4), 16u);
    EXPECT_TRUE(Image().validate().find("without data") != std::string::npos);
}

// The sampler of each image decides how it is read: its LOD clamp picks the level.
TEST_F(RenderTest, PerImageSamplersClampTheLevelOfDetail) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    auto quad = renderer->meshes().add(quad_mesh({1, 1}));
    auto draw_with = [&](SamplerDescriptor sampler) {
        Image img = coloured_levels();
        // The sampler belongs to the image, so it is set before the image moves into the store.
        // Each call adds a new image and material, which keeps this test independent of how
        // changes to existing assets are noticed.
        img.sampler = sampler;
        StandardMaterial m;
        m.base_color_texture = renderer->images().add(std::move(img));
        m.unlit = true;
        // Assigning the list replaces the quad of the previous call; appending would leave two
        // quads in the same place.
        scene.items = {{quad, renderer->materials().add(Material(m))}};
        return draw(scene, target).at(32, 32);
    };
    SamplerDescriptor nearest = SamplerDescriptor::nearest_clamp();
    nearest.lod_max = 0.0f;
    EXPECT_TRUE(near_rgba(draw_with(nearest), {255, 0, 0, 255}, 1));  // magnified: level 0
    // With both ends of the clamp equal, the level is fixed whatever the quad's size on screen.
    // Magnification alone would ask for level 0, so green can come only from the clamp.
    nearest.lod_min = nearest.lod_max = 1.0f;
    EXPECT_TRUE(near_rgba(draw_with(nearest), {0, 255, 0, 255}, 1));
    nearest.lod_min = nearest.lod_max = 2.0f;
    EXPECT_TRUE(near_rgba(draw_with(nearest), {0, 0, 255, 255}, 1));
}

// Only assets that changed are prepared again: each way of changing one under its handle shows
// in the next frame, and frames without a change keep what was drawn.
TEST_F(RenderTest, AssetsChangedUnderTheirHandlesAreDrawnTheNextFrame) {
    auto target = make_target();
    RenderScene scene = ortho_scene(target);
    auto image = renderer->images().add(Image::solid(1, 1, 255, 0, 0, 255));
    StandardMaterial textured;
    textured.base_color_texture = image;
    textured.unlit = true;
    auto material = renderer->materials().add(Material(textured));
    auto mesh = renderer->meshes().add(quad_mesh({2, 2}));
    scene.items = {{mesh, material}};
    const auto centre = [&] { return draw(scene, target).at(32, 32); };
    const auto edge = [&] { return draw(scene, target).at(20, 32); };  // inside the 2x2 quad only
    EXPECT_TRUE(near_rgba(centre(), {255, 0, 0, 255}, 1));
    // A second draw with no change between guards against an asset being lost once it is no longer
    // prepared anew.
    EXPECT_TRUE(near_rgba(centre(), {255, 0, 0, 255}, 1));  // nothing changed

    *renderer->images().get_mut(image) = Image::solid(1, 1, 0, 255, 0, 255);
    EXPECT_TRUE(near_rgba(centre(), {0, 255, 0, 255}, 1));
    // Here the whole value is replaced through the handle instead of being edited in place. White
    // also prepares the next step, as the base colour multiplies the texture and blue times white
    // shows as pure blue.
    renderer->images().insert(image, Image::solid(1, 1, 255, 255, 255, 255));
    EXPECT_TRUE(near_rgba(centre(), {255, 255, 255, 255}, 1));

    renderer->materials().get_mut(material)->base.base_color = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(near_rgba(centre(), {0, 0, 255, 255}, 1));
    // Back to white, so that the textures bound from here on show their own colours.
    renderer->materials().get_mut(material)->base.base_color = glm::vec4(1.0f);
    EXPECT_TRUE(near_rgba(centre(), {255, 255, 255, 255}, 1));

    // A texture that has no value yet: the material waits for it, then binds it.
    auto later = renderer->images().reserve();
    renderer->materials().get_mut(material)->base.base_color_texture = later;
    EXPECT_TRUE(near_rgba(centre(), {0, 0, 0, 255}, 1));  // the cleared target
    // The black pixel alone could have other causes; the counter shows that the draw was held back
    // for a missing asset.
    EXPECT_GT(last_stats.waiting_for_assets, 0u);
    renderer->images().insert(later, Image::solid(1, 1, 255, 255, 0, 255));
    EXPECT_TRUE(near_rgba(centre(), {255, 255, 0, 255}, 1));

    // Establishes that this pixel is covered before the mesh shrinks. Black at the edge with
    // yellow still at the centre then means a smaller quad, not a vanished one.
    EXPECT_TRUE(near_rgba(edge(), {255, 255, 0, 255}, 1));
    *renderer->meshes().get_mut(mesh) = quad_mesh({0.5f, 0.5f});
    EXPECT_TRUE(near_rgba(edge(), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(centre(), {255, 255, 0, 255}, 1));

    // Culling follows the mesh's new bounds: moved out of the view, then back.
    const auto shifted = [](float x) {
        Mesh m = quad_mesh({0.5f, 0.5f});
        // The corners run bottom left, bottom right, top right, top left. For x = 10 the quad
        // spans 9.5 to 10.5.
        const std::vector<glm::vec3> at = {{x - 0.5f, -0.5f, 0}, {x + 0.5f, -0.5f, 0}, {x + 0.5f, 0.5f, 0}, {x - 0.5f, 0.5f, 0}};
        m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(at));
        return m;
    };
    *renderer->meshes().get_mut(mesh) = shifted(10.0f);
    EXPECT_TRUE(near_rgba(centre(), {0, 0, 0, 255}, 1));
    // A quad drawn outside the view would leave the centre black as well, so the visible count is
    // what proves that it was culled.
    EXPECT_EQ(last_stats.visible.at(0).at(0), 0u);
    *renderer->meshes().get_mut(mesh) = shifted(0.0f);
    EXPECT_TRUE(near_rgba(centre(), {255, 255, 0, 255}, 1));
    EXPECT_EQ(last_stats.visible.at(0).at(0), 1u);
    // The streamed message is evaluated only when the check fails, so errors[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Address modes per axis: uvs run 0..2 across the quad; at u = 1.25 repeat reads the left texel
// (red), clamp-to-edge the right one (green).
TEST_F(RenderTest, PerImageSamplersRepeatOrClampPerAxis) {
    auto target = make_target();
    Mesh mesh = quad_mesh({1, 1});
    // One uv per corner, from bottom left round to top left. As the quad is two units wide, u
    // equals x + 1.
    std::vector<glm::vec2> uv = {{0, 2}, {2, 2}, {2, 0}, {0, 0}};
    mesh.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    auto quad = renderer->meshes().add(std::move(mesh));
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    auto with = [&](AddressMode u) {
        Image img = Image::rgba8(2, 1, {std::byte(255), std::byte(0), std::byte(0), std::byte(255),
                                        std::byte(0), std::byte(255), std::byte(0), std::byte(255)});
        // Only u varies between the calls. The image is one texel high, so v has no influence, and
        // nearest filtering keeps red and green from mixing at the texel border.
        img.sampler = SamplerDescriptor{u, AddressMode::ClampToEdge, FilterMode::Nearest, FilterMode::Nearest,
                                        FilterMode::Nearest};
        StandardMaterial m;
        m.base_color_texture = renderer->images().add(std::move(img));
        m.unlit = true;
        scene.items = {{quad, renderer->materials().add(Material(m))}};
        // x pixel 36 is u = 1.25 + half a pixel
        return draw(scene, target).at(36, 32);
    };
    EXPECT_TRUE(near_rgba(with(AddressMode::Repeat), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(with(AddressMode::ClampToEdge), {0, 255, 0, 255}, 1));
}

// The material stays lit and its base colour is white, so any stray light would show up in red and
// blue. Linear 0.5 in green is compared in its sRGB encoding, about 188.
TEST_F(RenderTest, EmissiveShowsWithoutLight) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    StandardMaterial m;
    m.base_color = {1, 1, 1, 1};
    m.emissive = {0.0f, 0.5f, 0.0f};
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(m))});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {0, srgb(0.5f), 0, 255}, 2));  // no light: emission only
}

// The material itself is never touched between the two draws. If its bindings still pointed at the
// first buffer, the second draw would stay red.
TEST_F(RenderTest, StorageBufferReplacedUnderItsHandleRebindsTheMaterial) {
    // A custom material (bindings from 0) that colours by the first vec4 of its storage buffer.
    renderer->shaders().add("test/storage.frag", R"(#version 450
layout(std430, set = 1, binding = 0) readonly buffer Colors { vec4 colors[]; };
layout(location = 0) out vec4 out_color;
void main() { out_color = colors[0]; }
)");
    class Type : public MaterialType {
    public:
        std::string label() const override { return "StorageColour"; }
        bool extends_standard() const override { return false; }
        // Slot 0 has to agree in three places: the shader's binding, this entry and the slot that
        // write_bindings fills.
        std::vector<BindingEntry> layout_entries() const override {
            return {{0, BindingType::StorageBuffer, STAGE_FRAGMENT}};
        }
        std::optional<std::string> shader(ShaderSlot s) const override {
            if (s == ShaderSlot::Fragment) return "test/storage.frag";
            return std::nullopt;
        }
        RenderResult<void> specialise(RenderPipelineDescriptor& d, const MeshVertexBufferLayout& layout,
                                      std::uint64_t) const override {
            // Asks for the position alone, at shader location 0. A mesh without positions yields
            // an error here instead of a pipeline.
            VertexAttributeRequest req[] = {{ATTRIBUTE_POSITION.id, 0}};
            auto l = layout.get_layout(req);
            if (!l) return render_err(RenderErrorKind::MissingVertexAttribute, l.error().to_string());
            d.vertex_buffers = {*l};
            d.vertex.defs.clear();
            d.cull_mode = CullMode::None;
            return {};
        }
    };
    class Ext : public MaterialExtension {
    public:
        // The type is held by reference and must outlive the use of the material, whereas the
        // buffer is held by handle, which stays the same when the buffer behind it is replaced.
        Ext(const Type& t, Handle<StorageBuffer> b) : t_(t), b_(std::move(b)) {}
        const MaterialType& type() const override { return t_; }
        void write_bindings(BindingWriter& out) const override { out.storage(0, b_); }
        std::optional<AlphaMode> alpha_mode() const override { return AlphaMode::opaque(); }
        const Type& t_;
        Handle<StorageBuffer> b_;
    };
    // The data is one vec4 of 16 bytes whatever size is asked for. With size 4096 the remainder is
    // given no contents, which is enough because the shader reads just colors[0].
    auto buffer_of = [](glm::vec4 c, std::uint64_t size) {
        StorageBuffer sb;
        sb.size = size;
        sb.data.resize(16);
        std::memcpy(sb.data.data(), &c, 16);
        return sb;
    };
    Type type;
    auto storage = renderer->storage_buffers().add(buffer_of({1, 0, 0, 1}, 16));
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, -5});  // from behind: the specialise step turned culling off
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})),
                           renderer->materials().add(Material(std::make_shared<Ext>(type, storage)))});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {255, 0, 0, 255}, 1));
    // The arena grows: a new, bigger buffer under the same handle.
    renderer->storage_buffers().insert(storage, buffer_of({0, 0, 1, 1}, 4096));
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {0, 0, 255, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

}  // namespace
}  // namespace engine::render::test

namespace engine::render::test {
namespace {

// A tangent-space normal map turns the shading normal: a quad facing +Z lit from +X is dark,
// with a map whose texels point along the tangent (+X) it shows its albedo.
TEST_F(RenderTest, NormalMapsTurnTheShadingNormal) {
    auto target = make_target();
    Mesh mesh = quad_mesh({1, 1});
    // The tangent is +X at all four corners; w = 1 is the handedness of the bitangent.
    std::vector<glm::vec4> tangents(4, glm::vec4(1, 0, 0, 1));
    mesh.insert_attribute(ATTRIBUTE_TANGENT, std::span<const glm::vec4>(tangents));
    auto quad = renderer->meshes().add(std::move(mesh));
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    DirectionalLight sun;
    // The direction is the way the light travels, so this sun shines from +X. Its cosine with the
    // quad's +Z normal is 0, hence the black pixel of the first draw.
    sun.direction = {-1, 0, 0};
    scene.directional_lights = {sun};
    StandardMaterial m;
    m.base_color = {0.5f, 0.5f, 0.5f, 1};
    // No reflectance and full roughness leave the diffuse part, so the pixel can be compared with
    // the albedo.
    m.reflectance = 0.0f;
    m.perceptual_roughness = 1.0f;
    scene.items.push_back({quad, renderer->materials().add(Material(m))});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {0, 0, 0, 255}, 2));
    // The format must be linear: 128 maps to 128 / 255 * 2 - 1, about 0.004, which gives a normal
    // of nearly (1, 0, 0). Read as sRGB, 128 would decode to about 0.22 and tilt the normal to
    // about -0.57 on the other two axes.
    m.normal_map_texture = renderer->images().add(Image::solid(1, 1, 255, 128, 128, 255, ImageFormat::Rgba8Unorm));
    scene.items[0].material = renderer->materials().add(Material(m));
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 8));
}

}  // namespace
}  // namespace engine::render::test
