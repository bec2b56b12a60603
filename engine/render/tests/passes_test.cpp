/*
 * Exercises the passes around the main draw: skinning from a storage buffer, directional shadows,
 * render to texture, UI quads, gizmo lines, compressed textures and screenshots. SkinnedType adds
 * the bone attributes and a shader define to a pipeline when the mesh has them, and Skinned binds
 * the matrix palette; an item's mesh_tag picks where in the palette its bones start. The tests
 * draw into an offscreen target and compare single pixels, whose places follow from the camera
 * scale or from projecting a world point. Shader sources must be added under the path the type
 * names before the first draw.
 */
#include "render_fixture.hpp"

#include <cstring>
#include <filesystem>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

// Packs seven letters into the upper seven bytes and low into the last one, so ids with the same
// prefix differ in their lowest byte: low = 1 gives 0x51756F7276657801.
constexpr std::uint64_t quorvex_id(std::uint8_t low) {
    return (std::uint64_t('Q') << 56) | (std::uint64_t('u') << 48) | (std::uint64_t('o') << 40) |
           (std::uint64_t('r') << 32) | (std::uint64_t('v') << 24) | (std::uint64_t('e') << 16) |
           (std::uint64_t('x') << 8) | low;
}
// The formats have to match the element types inserted by the meshes below: u16vec4 for the bones
// and vec4 for the weights.
const MeshVertexAttribute BONES{"M2_Bones", quorvex_id(1), VertexFormat::Uint16x4};
const MeshVertexAttribute WEIGHTS{"M2_Weights", quorvex_id(2), VertexFormat::Float32x4};

// The mesh tag is the index of the item's first matrix, and a vertex's bone indices count from
// there. Without M2_SKINNED the matrix stays identity and the two inputs aren't declared, so the
// same source also serves meshes without bones.
const char* SKINNED_VERTEX = R"(#version 450
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"
layout(std430, set = 1, binding = 109) readonly buffer Bones { mat4 bones[]; };
#ifdef M2_SKINNED
layout(location = 12) in uvec4 bone_indices;
layout(location = 13) in vec4 bone_weights;
#endif
void main() {
    mat4 skin = mat4(1.0);
#ifdef M2_SKINNED
    uint first = get_mesh_tag();
    skin = bones[first + bone_indices.x] * bone_weights.x + bones[first + bone_indices.y] * bone_weights.y +
           bones[first + bone_indices.z] * bone_weights.z + bones[first + bone_indices.w] * bone_weights.w;
#endif
    write_vertex_output(standard_vertex(mesh.world_from_local * skin));
}
)";

// The skinning part of an M2-like extension: palette at 109, attributes at 12 and 13.
class SkinnedType : public MaterialType {
public:
    std::string label() const override { return "Skinned"; }
    std::vector<BindingEntry> layout_entries() const override {
        return {{109, BindingType::StorageBuffer, STAGE_VERTEX}};
    }
    std::optional<std::string> shader(ShaderSlot slot) const override {
        // The same source for both slots: if the prepass one were left out of the test, depth and
        // shadow passes would not be told to use the skinned positions by this type.
        if (slot == ShaderSlot::Vertex || slot == ShaderSlot::PrepassVertex) return "test/skinned.vert";
        return std::nullopt;
    }
    RenderResult<void> specialise(RenderPipelineDescriptor& d, const MeshVertexBufferLayout& layout,
                                  std::uint64_t) const override {
        // A mesh lacking either attribute is no error: the descriptor is left as it was, without
        // the define, and the mesh is drawn unskinned.
        if (!layout.contains(BONES.id) || !layout.contains(WEIGHTS.id)) return {};
        // Pairs each attribute id with the shader location the GLSL source declares for it, 12 and
        // 13; the two places must change together.
        VertexAttributeRequest req[] = {{BONES.id, 12}, {WEIGHTS.id, 13}};
        auto l = layout.get_layout(req);
        if (!l) return render_err(RenderErrorKind::MissingVertexAttribute, l.error().to_string());
        // The attributes are appended to the first buffer, beside the ones already described
        // there, and don't replace them.
        if (!d.vertex_buffers.empty())
            for (const auto& a : l->attributes) d.vertex_buffers[0].attributes.push_back(a);
        // Reached only when both attributes were found, so the shader never declares inputs that
        // the mesh doesn't have.
        d.vertex.defs.push_back({"M2_SKINNED", "1"});
        return {};
    }
};

class Skinned : public MaterialExtension {
public:
    Skinned(const SkinnedType& t, Handle<StorageBuffer> b) : t_(t), bones_(std::move(b)) {}
    const MaterialType& type() const override { return t_; }
    void write_bindings(BindingWriter& out) const override { out.storage(109, bones_); }

private:
    // Kept by reference, so the SkinnedType must outlive the materials that use it.
    const SkinnedType& t_;
    Handle<StorageBuffer> bones_;
};

Mesh triangle(bool bones, bool weights) {
    Mesh m;
    std::vector<glm::vec3> pos = {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0, 0.4f, 0}};
    m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    if (bones) {
        // Bone index 0 with a weight of 1 in the first component makes the skin matrix exactly
        // bones[mesh_tag], with no blending to account for.
        std::vector<glm::u16vec4> b(3, glm::u16vec4(0, 0, 0, 0));
        m.insert_attribute(BONES, std::span<const glm::u16vec4>(b));
    }
    if (weights) {
        std::vector<glm::vec4> w(3, glm::vec4(1, 0, 0, 0));
        m.insert_attribute(WEIGHTS, std::span<const glm::vec4>(w));
    }
    m.set_indices({0, 1, 2});
    return m;
}

TEST_F(RenderTest, SkinnedTriangleFollowsItsStorageBufferPalette) {
    renderer->shaders().add("test/skinned.vert", SKINNED_VERTEX);
    SkinnedType type;
    // Slot 0: identity; slot 1: a move of 1.5 to the right. The mesh tag selects slot 1.
    std::vector<glm::mat4> palette = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0, 0))};
    StorageBuffer sb;
    // Room for 16 matrices of 64 bytes, of which the data fills just the first two.
    sb.size = 64 * 16;
    sb.data.resize(sizeof(glm::mat4) * palette.size());
    std::memcpy(sb.data.data(), palette.data(), sb.data.size());
    auto bones = renderer->storage_buffers().add(std::move(sb));
    StandardMaterial base;
    base.base_color = {0, 1, 0, 1};
    base.unlit = true;
    auto mat = renderer->materials().add(Material(base, std::make_shared<Skinned>(type, bones)));

    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};  // 16 pixels per unit
    scene.cameras.push_back(cam);
    DrawItem item{renderer->meshes().add(triangle(true, true)), mat};
    // Makes the shader start at matrix 1, the one that moves the triangle.
    item.mesh_tag = 1;
    scene.items.push_back(item);
    PixelImage px = draw(scene, target);
    // 1.5 units at 16 pixels each are 24 pixels, so the triangle is found at x = 56 and no longer
    // at the centre.
    EXPECT_TRUE(near_rgba(px.at(32 + 24, 34), {0, 255, 0, 255}, 1));  // moved
    EXPECT_TRUE(near_rgba(px.at(32, 34), {0, 0, 0, 255}, 1));

    // Writing the palette moves it back without touching the material.
    glm::mat4 identity(1.0f);
    // Byte offset 64 is the start of slot 1, since a mat4 is 16 floats of 4 bytes.
    ASSERT_TRUE(renderer->write_storage(bones, 64, std::as_bytes(std::span(&identity, 1))).ok());
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 34), {0, 255, 0, 255}, 1));

    // Bones without weights: drawn unskinned, no error.
    ASSERT_TRUE(renderer->write_storage(bones, 64, std::as_bytes(std::span(&palette[1], 1))).ok());
    // Same material, other mesh layout: the pipeline has to be chosen by the mesh as well as the
    // material.
    scene.items[0].mesh = renderer->meshes().add(triangle(true, false));
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 34), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Storage read-back sees the initial contents and later writes, clamped to the buffer's size.
TEST_F(RenderTest, StorageReadBackSeesWritesAndClampsToTheSize) {
    StorageBuffer sb;
    // The data is shorter than the size: 8 bytes are given and the other 24 are expected to read
    // as zero.
    sb.size = 32;
    sb.data.assign(8, std::byte{7});
    auto buffer = renderer->storage_buffers().add(std::move(sb));
    auto missing = renderer->read_storage(buffer, 0, 4);
    ASSERT_FALSE(missing.ok());  // not prepared before the first write or frame
    EXPECT_EQ(missing.error().kind, RenderErrorKind::InvalidInput);

    std::vector<std::byte> bytes(4, std::byte{9});
    ASSERT_TRUE(renderer->write_storage(buffer, 30, bytes).ok());  // cut to 2 bytes
    // Asks for 100 bytes and gets the 32 that exist; reading too far is cut short, not refused.
    auto all = renderer->read_storage(buffer, 0, 100);
    ASSERT_TRUE(all.ok()) << all.error().to_string();
    ASSERT_EQ(all->size(), 32u);
    // The checks sit on both sides of each border: the initial data ends at byte 7, zeros run from
    // 8 to 29, and the cut write fills 30 and 31.
    EXPECT_EQ((*all)[0], std::byte{7});
    EXPECT_EQ((*all)[7], std::byte{7});
    EXPECT_EQ((*all)[8], std::byte{0});
    EXPECT_EQ((*all)[29], std::byte{0});
    EXPECT_EQ((*all)[30], std::byte{9});
    EXPECT_EQ((*all)[31], std::byte{9});
    // Starts inside the initial data and ends in the zeros, so an offset that was ignored would
    // show.
    auto part = renderer->read_storage(buffer, 6, 4);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(*part, (std::vector<std::byte>{std::byte{7}, std::byte{7}, std::byte{0}, std::byte{0}}));
    // An offset equal to the size succeeds with no bytes, unlike the read from an unprepared
    // buffer above.
    auto past = renderer->read_storage(buffer, 32, 4);
    ASSERT_TRUE(past.ok());
    EXPECT_TRUE(past->empty());
}

// The prepass vertex override (skinning) also places the caster in the shadow pass.
TEST_F(RenderTest, SkinnedCasterShadowFollowsThePalette) {
    renderer->shaders().add("test/skinned.vert", SKINNED_VERTEX);
    SkinnedType type;
    std::vector<glm::mat4> palette = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, 0, 0))};
    StorageBuffer sb;
    sb.data.resize(sizeof(glm::mat4) * palette.size());
    std::memcpy(sb.data.data(), palette.data(), sb.data.size());
    auto bones = renderer->storage_buffers().add(std::move(sb));
    StandardMaterial grey;
    grey.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
    // No reflectance and full roughness keep highlights out, so the lit ground can be predicted
    // from the diffuse term alone.
    grey.reflectance = 0.0f;
    grey.perceptual_roughness = 1.0f;
    auto ground = renderer->materials().add(Material(grey));
    auto skinned = renderer->materials().add(Material(grey, std::make_shared<Skinned>(type, bones)));

    Mesh caster = plane_mesh(0.5f);
    // One entry for each of the plane's four vertices; again matrix bones[mesh_tag] at full
    // weight.
    std::vector<glm::u16vec4> b(4, glm::u16vec4(0));
    std::vector<glm::vec4> w(4, glm::vec4(1, 0, 0, 0));
    caster.insert_attribute(BONES, std::span<const glm::u16vec4>(b));
    caster.insert_attribute(WEIGHTS, std::span<const glm::vec4>(w));
    // The upper x of 2.0 is the plane's edge at 0.5 plus the move of 1.5.
    caster.set_bounds({{-0.5f, 0, -0.5f}, {2.0f, 0, 0.5f}});  // covers where the palette moves it

    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 6, 6});
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(plane_mesh(4.0f)), ground});
    DrawItem item{renderer->meshes().add(std::move(caster)), skinned, glm::translate(glm::mat4(1.0f), {0, 1.5f, 0})};
    item.mesh_tag = 1;
    scene.items.push_back(item);
    DirectionalLight sun;
    // Straight down, so the shadow keeps the caster's x and z and no slant has to be worked out.
    sun.direction = {0, -1, 0};
    sun.shadows_enabled = true;
    scene.directional_lights = {sun};
    CameraMatrices m = camera_matrices(cam.projection, cam.transform, 1.0f);
    auto moved = world_to_viewport(m, {64, 64}, {1.5f, 0, 0.2f});
    // Under the caster's unmoved place: this point would be dark if the shadow pass left out the
    // palette.
    auto unmoved = world_to_viewport(m, {64, 64}, {-0.3f, 0, 0.2f});
    // Both points must lie in view before the optionals are read.
    ASSERT_TRUE(moved && unmoved);
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(moved->x), std::uint32_t(moved->y)), {0, 0, 0, 255}, 8));
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(unmoved->x), std::uint32_t(unmoved->y)), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 8));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, DirectionalShadowFallsUnderTheCaster) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target, {0, 6, 6});
    scene.cameras.push_back(cam);
    StandardMaterial grey;
    grey.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
    grey.reflectance = 0.0f;
    grey.perceptual_roughness = 1.0f;
    auto mat = renderer->materials().add(Material(grey));
    scene.items.push_back({renderer->meshes().add(plane_mesh(4.0f)), mat});
    scene.items.push_back({renderer->meshes().add(cube_mesh(0.5f)), mat, glm::translate(glm::mat4(1.0f), {0, 1.5f, 0})});
    DirectionalLight sun;
    // The cube hangs 1.5 above the ground under a vertical sun, so its shadow lies around the
    // origin, and x = 2 is clear of it.
    sun.direction = glm::normalize(glm::vec3(0.0f, -1.0f, 0.0f));
    sun.shadows_enabled = true;
    sun.cascades.num_cascades = 2;
    sun.cascades.first_cascade_far_bound = 8.0f;
    sun.cascades.maximum_distance = 30.0f;
    scene.directional_lights = {sun};

    CameraMatrices m = camera_matrices(cam.projection, cam.transform, 1.0f);
    auto under = world_to_viewport(m, {64, 64}, {0, 0, 0.2f});
    auto beside = world_to_viewport(m, {64, 64}, {2.0f, 0, 0.2f});
    ASSERT_TRUE(under && beside);
    PixelImage px = draw(scene, target);
    auto shadowed = px.at(std::uint32_t(under->x), std::uint32_t(under->y));
    auto lit = px.at(std::uint32_t(beside->x), std::uint32_t(beside->y));
    EXPECT_TRUE(near_rgba(lit, {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 8));
    EXPECT_TRUE(near_rgba(shadowed, {0, 0, 0, 255}, 8));

    // An oblique sun moves the shadow along its way and leaves open ground without acne.
    glm::vec3 way{0.6f, -1.0f, -0.4f};
    scene.directional_lights[0].light.direction = glm::normalize(way);
    // The direction falls 1 unit per step, so 1.5 steps take the cube's centre to the ground, at
    // (0.9, 0, -0.6).
    auto moved = world_to_viewport(m, {64, 64}, glm::vec3(0, 1.5f, 0) + way * 1.5f);
    auto open = world_to_viewport(m, {64, 64}, {-2.0f, 0, 1.0f});
    ASSERT_TRUE(moved && open);
    px = draw(scene, target);
    // The length of way is about 1.233, so the cosine to the ground's normal is 1 / 1.233 and the
    // lit grey falls from 0.5 to about 0.406.
    float lambert = 0.5f / glm::length(way);
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(open->x), std::uint32_t(open->y)), {srgb(lambert), srgb(lambert), srgb(lambert), 255}, 8));
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(moved->x), std::uint32_t(moved->y)), {0, 0, 0, 255}, 8));
    // Back to the vertical sun, because the points under and beside used below were chosen for it.
    scene.directional_lights[0].light.direction = sun.direction;

    // Without shadows the same spot is lit.
    scene.directional_lights[0].light.shadows_enabled = false;
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(under->x), std::uint32_t(under->y)), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 8));

    // A light without shadows listed before the shadow-casting one: the later one keeps the
    // shadows, the first adds its light everywhere, also under the caster.
    scene.directional_lights[0].light.shadows_enabled = true;
    DirectionalLight fill;
    fill.direction = {0, -1, 0};
    // Diffuse light is base colour times illuminance over pi, so this fill adds 0.5 * 0.25 =
    // 0.125. Under the cube that is all there is; beside it the sun's 0.5 makes 0.625.
    fill.illuminance = 3.14159265f * 0.25f;
    // Inserted in front, so the sun moves to index 1 and its shadow map can't be tied to the first
    // light.
    scene.directional_lights.insert(scene.directional_lights.begin(), fill);
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(under->x), std::uint32_t(under->y)), {srgb(0.125f), srgb(0.125f), srgb(0.125f), 255}, 8));
    EXPECT_TRUE(near_rgba(px.at(std::uint32_t(beside->x), std::uint32_t(beside->y)), {srgb(0.625f), srgb(0.625f), srgb(0.625f), 255}, 8));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, RenderToImageIsShownInASecondPassAndAsUiImage) {
    auto picture = renderer->images().add(Image::target(16, 16));
    auto target = make_target();
    RenderScene scene;
    Camera first = camera_to(picture);
    first.clear_color = glm::vec4(1, 0, 0, 1);
    first.layers = RenderLayers::layer(5);  // sees nothing: only its clear colour
    Camera second = camera_to(target);
    second.projection = OrthographicProjection{4.0f};
    second.order = 1;
    // Listed in the wrong sequence on purpose of the check: the order field has to bring the
    // picture camera first, or the second would sample an unfinished image.
    scene.cameras = {second, first};
    StandardMaterial shows;
    shows.base_color_texture = picture;
    shows.unlit = true;
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(shows))});
    // White leaves the picture's red as it is; the next quad has no image and shows its plain
    // colour.
    scene.ui.push_back({{0, 0}, {8, 8}, glm::vec4(1.0f), picture});
    scene.ui.push_back({{56, 56}, {64, 64}, glm::vec4(0, 0, 1, 1), {}});
    UiQuad clipped({40, 0}, {64, 16}, glm::vec4(0, 1, 0, 1));
    clipped.clip = glm::vec4(48, 0, 64, 16);  // only its right part shows
    scene.ui.push_back(clipped);
    scene.ui_target = target;
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(4, 4), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(60, 60), {0, 0, 255, 255}, 1));
    // Column 56 is inside the clip rectangle, while 44 is inside the quad but left of the clip, so
    // the black clear colour stays there.
    EXPECT_TRUE(near_rgba(px.at(56, 8), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(44, 8), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(12, 32), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, GizmoLinesDrawWithWidthAndDepthBias) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};  // 16 pixels per unit; h = half a pixel
    scene.cameras.push_back(cam);
    // Half a pixel is 1/32 of a unit. Drawing at y = -h runs the line through the middle of row 32
    // instead of along the border between two rows, where rounding would decide.
    const float h = 1.0f / 32.0f;
    Gizmos gizmos;
    // Settings hold for the lines added after them: here 3 pixels wide and no depth bias.
    gizmos.group({3.0f, 0.0f, true});
    gizmos.line({-2, -h, 0}, {2, -h, 0}, {1, 1, 0, 1});  // row 32; behind the quad on the right
    // The negative bias pulls the next line forward: it lies at z = -1, behind the yellow one at z
    // = 0, yet must win where they cross.
    gizmos.group({1.0f, -1.0f, true});
    gizmos.line({h, -2, -1}, {h, 2, -1}, {0, 1, 1, 1});  // column 32; behind too, but pulled in front
    // The scene holds a pointer, so the Gizmos object must live until the draw is done.
    scene.gizmos = &gizmos;
    glm::mat4 right = glm::translate(glm::mat4(1.0f), {1.5f, 0, 0.5f});
    scene.items.push_back({renderer->meshes().add(quad_mesh({0.5f, 0.5f})), unlit({0.5f, 0.5f, 0.5f, 1}), right});
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(8, 32), {255, 255, 0, 255}, 1));
    // A width over 1 needs a device feature, so the two neighbouring rows are checked just where
    // it exists. Row 35 is outside the line either way.
    if (renderer->features().wide_lines) {
        EXPECT_TRUE(near_rgba(px.at(8, 31), {255, 255, 0, 255}, 1));
        EXPECT_TRUE(near_rgba(px.at(8, 33), {255, 255, 0, 255}, 1));
    }
    EXPECT_TRUE(near_rgba(px.at(8, 35), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(56, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 2));  // hidden by the quad
    EXPECT_TRUE(near_rgba(px.at(32, 8), {0, 255, 255, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(32, 32), {0, 255, 255, 255}, 1));  // in front of the yellow line
    EXPECT_EQ(gizmos.line_count(), 2u);

    Gizmos shapes;
    shapes.circle({0, -h, 0}, {0, 0, 1}, 1.0f, {1, 0, 1, 1}, 64);
    shapes.sphere({0, 0, 0}, 0.5f, {1, 1, 1, 1}, 16);
    // The circle has 64 segments and the sphere is made of three circles of 16, 112 lines
    // together.
    EXPECT_EQ(shapes.line_count(), 64u + 3u * 16u);
    scene.gizmos = &shapes;
    // Without this the grey quad could hide part of the shapes.
    scene.items.clear();
    px = draw(scene, target);
    bool found = false;  // the circle's rightmost point: 16 pixels right of the centre
    // One unit is 16 pixels, so the edge is at x = 48; the range leaves room for how the device
    // rasterises a nearly vertical line.
    for (std::uint32_t x = 46; x <= 49; ++x) found = found || near_rgba(px.at(x, 32), {255, 0, 255, 255}, 2);
    EXPECT_TRUE(found);
    // About 16.6 pixels from the circle's centre, just outside its radius of 16, so neither shape
    // reaches it.
    EXPECT_TRUE(near_rgba(px.at(20, 20), {0, 0, 0, 255}, 1));
}

TEST_F(RenderTest, Bc1TextureIsSampledWhenTheDeviceSupportsIt) {
    if (!renderer->features().texture_compression_bc) GTEST_SKIP() << "device without BC textures";
    // One 4x4 block: colour 0 pure red (565: 0xF800), colour 1 blue, every index 0.
    Image bc;
    bc.width = bc.height = 4;
    bc.format = ImageFormat::Bc1RgbaSrgb;
    bc.levels.push_back({std::byte(0x00), std::byte(0xF8), std::byte(0x1F), std::byte(0x00), std::byte(0), std::byte(0),
                         std::byte(0), std::byte(0)});
    StandardMaterial m;
    m.base_color_texture = renderer->images().add(std::move(bc));
    m.unlit = true;
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(m))});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {255, 0, 0, 255}, 2));

    // A block of the wrong size is refused with a message, not uploaded.
    Image broken;
    broken.width = broken.height = 8;
    broken.format = ImageFormat::Bc1RgbaSrgb;
    // An 8 by 8 BC1 image has 2 by 2 blocks of 8 bytes, 32 in total; one block's worth is given.
    broken.levels.push_back(std::vector<std::byte>(8));
    auto bad = renderer->images().add(std::move(broken));
    // No item in the scene uses the broken image, yet drawing a frame reports it: images are
    // prepared when added, not when first sampled.
    draw(scene, target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("expected 32"), std::string::npos) << errors[0].message;
    EXPECT_FALSE(renderer->is_prepared(bad.id()));
}

TEST_F(RenderTest, ScreenshotOfATargetArrivesAsPng) {
    // Width and height differ, so swapping them on the way to the file would fail the size checks.
    auto target = make_target(32, 16);
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.clear_color = glm::vec4(0, 1, 0, 1);
    scene.cameras.push_back(cam);
    auto png = screenshot(target, "vakle-shot", [&] { EXPECT_TRUE(renderer->render(scene).ok()); });
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 32u);
    EXPECT_EQ(png->height, 16u);
    // No tolerance: PNG is lossless and the colour has no in-between values.
    EXPECT_TRUE(near_rgba(png->at(5, 5), {0, 255, 0, 255}, 0));

    // A folder that does not exist: the callback gets the error.
    std::optional<RenderResult<std::filesystem::path>> delivered;
    renderer->request_screenshot(target, "/nonexistent-vakle-dir/x.png",
                                 [&](RenderResult<std::filesystem::path> r) { delivered = std::move(r); });
    // The frame itself still succeeds; the failed write is reported through the callback alone.
    ASSERT_TRUE(renderer->render(scene).ok());
    // Must come before delivered is read, and before it goes out of scope, because the callback
    // writes to it by reference.
    renderer->wait_for_screenshots();
    ASSERT_TRUE(delivered.has_value());
    EXPECT_FALSE(delivered->ok());
}

}  // namespace
}  // namespace engine::render::test
