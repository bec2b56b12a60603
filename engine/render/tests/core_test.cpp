#include "render_fixture.hpp"

#include "engine/render/gpu.hpp"
#include "platform/os/memory.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

TEST(Assets, HandlesKeepAssetsAliveUntilOnlyTheStoreHoldsThem) {
    Assets<int> store;
    Handle<int> a = store.add(1);
    Handle<int> b = store.add(2);
    AssetId b_id = b.id();
    {
        Handle<int> copy = a;
        EXPECT_EQ(a.strong_count(), 2);
    }
    EXPECT_EQ(a.strong_count(), 1);
    b = Handle<int>{};
    EXPECT_TRUE(store.contains(b_id));  // removed only when collected
    EXPECT_EQ(store.collect_unused(), 1u);
    EXPECT_FALSE(store.contains(b_id));
    EXPECT_EQ(store.drain_removed(), std::vector<AssetId>{b_id});
    EXPECT_TRUE(store.drain_removed().empty());
    EXPECT_EQ(*store.get(a), 1);

    // Replacing under the same handle and mutable access both mark a change.
    std::uint64_t v0 = store.version(a.id());
    store.insert(a, 5);
    EXPECT_EQ(*store.get(a), 5);
    EXPECT_GT(store.version(a.id()), v0);
    std::uint64_t v1 = store.version(a.id());
    *store.get_mut(a) = 6;
    EXPECT_GT(store.version(a.id()), v1);
    std::uint64_t v2 = store.version(a.id());
    EXPECT_EQ(*store.get(a), 6);
    store.mark_changed(a.id());
    EXPECT_GT(store.version(a.id()), v2);

    // A reserved handle has no value until inserted.
    Handle<int> later = store.reserve();
    EXPECT_EQ(store.get(later), nullptr);
    store.insert(later, 9);
    EXPECT_EQ(*store.get(later), 9);
}

// The store tells what changed and what lost its last handle, each once, without walking every
// asset; a handle may go on another thread.
TEST(Assets, ChangesAndDropsAreToldOnceEach) {
    Assets<int> store;
    Handle<int> a = store.add(1);
    Handle<int> b = store.reserve();
    Handle<int> c = store.add(3);
    // A reserved handle without a value is not a change; the adds are, in order.
    EXPECT_EQ(store.drain_changed(), (std::vector<AssetId>{a.id(), c.id()}));
    EXPECT_TRUE(store.drain_changed().empty());
    // Each way of changing a value counts; twice in a row is still one change.
    *store.get_mut(c) = 4;
    store.mark_changed(a.id());
    store.insert(b, 2);
    *store.get_mut(c) = 5;
    EXPECT_EQ(store.drain_changed(), (std::vector<AssetId>{c.id(), a.id(), b.id()}));
    // Reading does not.
    EXPECT_EQ(*store.get(a), 1);
    (void)store.get_untracked(a.id());
    EXPECT_TRUE(store.drain_changed().empty());

    // A changed asset whose handles go is removed and no longer told as changed.
    *store.get_mut(a) = 7;
    const AssetId a_id = a.id();
    const AssetId c_id = c.id();
    a = Handle<int>{};
    std::thread([moved = std::move(c)]() mutable { moved = Handle<int>{}; }).join();
    EXPECT_EQ(store.collect_unused(), 2u);
    std::vector<AssetId> removed = store.drain_removed();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<AssetId>{a_id, c_id}));
    EXPECT_TRUE(store.drain_changed().empty());
    EXPECT_EQ(store.collect_unused(), 0u);
    EXPECT_TRUE(store.contains(b.id()));
}

const MeshVertexAttribute CUSTOM{"Custom", 0x51756f7276657801ull, VertexFormat::Uint16x4};

TEST(Mesh, LayoutInterleavesAttributesAndFailsOnAMissingOne) {
    Mesh m = quad_mesh({1, 1});
    std::vector<glm::u16vec4> bones(4, glm::u16vec4(1, 2, 3, 4));
    m.insert_attribute(CUSTOM, std::span<const glm::u16vec4>(bones));
    auto layout = m.layout();
    EXPECT_EQ(layout.stride(), 12u + 12u + 8u + 8u);
    VertexAttributeRequest ok_req[] = {{ATTRIBUTE_POSITION.id, 0}, {CUSTOM.id, 12}};
    auto ok = layout.get_layout(ok_req);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->stride, layout.stride());
    ASSERT_EQ(ok->attributes.size(), 2u);
    EXPECT_EQ(ok->attributes[0].offset, 0u);
    EXPECT_EQ(ok->attributes[1].location, 12u);
    EXPECT_EQ(ok->attributes[1].offset, 32u);  // after position, normal, uv (ascending ids)
    EXPECT_EQ(ok->attributes[1].format, VertexFormat::Uint16x4);

    VertexAttributeRequest missing[] = {{ATTRIBUTE_POSITION.id, 0}, {ATTRIBUTE_TANGENT.id, 4}};
    auto bad = layout.get_layout(missing);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().id, ATTRIBUTE_TANGENT.id);

    auto bytes = m.interleave();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 4u * layout.stride());

    // Different layouts have different keys.
    EXPECT_NE(quad_mesh({1, 1}).layout().key(), layout.key());
    EXPECT_EQ(quad_mesh({2, 2}).layout().key(), quad_mesh({1, 1}).layout().key());
}

TEST(Mesh, InconsistentDataIsRefused) {
    Mesh m = quad_mesh({1, 1});
    std::vector<glm::vec2> short_uv(3);
    m.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(short_uv));
    EXPECT_FALSE(m.interleave().ok());
    Mesh n = quad_mesh({1, 1});
    n.set_indices({0, 1, 7});
    auto r = n.interleave();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("index out of range"), std::string::npos);
}

TEST(Mesh, BoundsComeFromPositionsUnlessGiven) {
    Mesh m = cube_mesh(2.0f);
    ASSERT_TRUE(m.bounds().has_value());
    EXPECT_EQ(m.bounds()->min, glm::vec3(-2.0f));
    EXPECT_EQ(m.bounds()->max, glm::vec3(2.0f));
    m.set_bounds({{0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(m.bounds()->max, glm::vec3(1.0f));
    EXPECT_GE(m.held_bytes(), 24u * (12 + 12 + 8) + 36u * 4);
    m.release_data();
    EXPECT_TRUE(m.data_released());
    EXPECT_EQ(m.held_bytes(), 0u);
    EXPECT_EQ(m.bounds()->max, glm::vec3(1.0f));
    EXPECT_EQ(m.vertex_count(), 24u);
    EXPECT_TRUE(m.has_attribute(ATTRIBUTE_NORMAL.id));
}

// Counts, extents and winding of the generated solids: every triangle faces the way its
// vertices' normals point (counter-clockwise seen from outside).
TEST(Mesh, ConeAndTorusHaveTheirCountsExtentsAndOutwardWinding) {
    struct Case {
        const char* name;
        Mesh mesh;
        std::uint32_t vertices;
        std::size_t indices;
        Aabb bounds;
    };
    const Case cases[] = {
        {"cone", cone_mesh(0.42f, 0.9f, 32), 98, 192, {{-0.42f, -0.45f, -0.42f}, {0.42f, 0.45f, 0.42f}}},
        {"three-sided cone", cone_mesh(1.0f, 2.0f, 3), 11, 18, {{-0.5f, -1.0f, -0.866f}, {1.0f, 1.0f, 0.866f}}},
        {"torus", torus_mesh(0.09f, 0.71f, 24, 32), 825, 4608, {{-0.8f, -0.09f, -0.8f}, {0.8f, 0.09f, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh.vertex_count(), c.vertices);
        ASSERT_EQ(c.mesh.indices().size(), c.indices);
        const auto box = c.mesh.bounds();
        ASSERT_TRUE(box.has_value());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(box->min[k], c.bounds.min[k], 1e-3f) << k;
            EXPECT_NEAR(box->max[k], c.bounds.max[k], 1e-3f) << k;
        }
        const std::vector<glm::vec3> pos = c.mesh.vec3_values(ATTRIBUTE_POSITION);
        const std::vector<glm::vec3> nrm = c.mesh.vec3_values(ATTRIBUTE_NORMAL);
        ASSERT_EQ(pos.size(), c.vertices);
        ASSERT_EQ(nrm.size(), c.vertices);
        const auto& idx = c.mesh.indices();
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            ASSERT_LT(std::max({idx[t], idx[t + 1], idx[t + 2]}), c.vertices);
            const glm::vec3 face = glm::cross(pos[idx[t + 1]] - pos[idx[t]], pos[idx[t + 2]] - pos[idx[t]]);
            ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle " << t / 3;
            for (int k = 0; k < 3; ++k)
                ASSERT_GT(glm::dot(face, nrm[idx[t + k]]), 0.0f) << "triangle " << t / 3 << " faces inward";
        }
        EXPECT_TRUE(c.mesh.interleave().ok());
    }
}

TEST(CameraMath, WorldToViewportAndRaysAgree) {
    PerspectiveProjection p;
    p.fov_y = 1.0f;
    glm::mat4 world = look_at({3, 4, 10}, {0, 0, 0});
    CameraMatrices m = camera_matrices(p, world, 2.0f);
    glm::vec2 size{200, 100};
    auto center = world_to_viewport(m, size, {0, 0, 0});
    ASSERT_TRUE(center.has_value());
    EXPECT_NEAR(center->x, 100.0f, 1e-3);
    EXPECT_NEAR(center->y, 50.0f, 1e-3);
    // Up in the world is up on screen (smaller y).
    auto above = world_to_viewport(m, size, {0, 1, 0});
    ASSERT_TRUE(above.has_value());
    EXPECT_LT(above->y, 50.0f);
    // Behind the camera: none.
    EXPECT_FALSE(world_to_viewport(m, size, {6, 8, 20}).has_value());
    // The ray through a point's pixel passes through the point.
    glm::vec3 point{1, 0.5f, -2};
    auto px = world_to_viewport(m, size, point);
    ASSERT_TRUE(px.has_value());
    Ray ray = viewport_to_world(m, size, *px);
    glm::vec3 to = point - ray.origin;
    EXPECT_NEAR(glm::length(glm::cross(to, ray.direction)) / glm::length(to), 0.0f, 1e-3);
    EXPECT_GT(glm::dot(to, ray.direction), 0.0f);

    OrthographicProjection o{10.0f};
    CameraMatrices om = camera_matrices(o, look_at({0, 0, 5}, {0, 0, 0}), 1.0f);
    Ray r = viewport_to_world(om, {100, 100}, {75, 25});
    EXPECT_NEAR(r.direction.z, -1.0f, 1e-4);
    EXPECT_NEAR(r.origin.x, 2.5f, 1e-3);
    EXPECT_NEAR(r.origin.y, 2.5f, 1e-3);
    // A fixed width holds on a target of another aspect: 10 across 200 pixels, 10 up 100.
    o.width = 10.0f;
    om = camera_matrices(o, look_at({0, 0, 5}, {0, 0, 0}), 2.0f);
    r = viewport_to_world(om, {200, 100}, {150, 25});
    EXPECT_NEAR(r.origin.x, 2.5f, 1e-3);
    EXPECT_NEAR(r.origin.y, 2.5f, 1e-3);
}

TEST(CameraMath, FrustumTestsTransformedBounds) {
    CameraMatrices m = camera_matrices(PerspectiveProjection{}, look_at({0, 0, 5}, {0, 0, 0}), 1.0f);
    Frustum f = Frustum::from_clip(m.clip_from_world);
    Aabb unit{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    EXPECT_TRUE(f.intersects(unit, glm::mat4(1.0f)));
    EXPECT_FALSE(f.intersects(unit, glm::translate(glm::mat4(1.0f), {0, 0, 10})));
    EXPECT_FALSE(f.intersects(unit, glm::translate(glm::mat4(1.0f), {40, 0, 0})));
    // A long box reaching into the view from the side is kept.
    EXPECT_TRUE(f.intersects(unit, glm::translate(glm::mat4(1.0f), {20, 0, 0}) * glm::scale(glm::mat4(1.0f), {40, 1, 1})));
}

TEST(ShaderCompiler, CachesSpirvOnDiskByTextDefinesAndLibrary) {
    auto dir = std::filesystem::temp_directory_path() / ("vakle-spirv-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ShaderLibrary library;
    library.add("test/a.frag", "#version 450\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(VALUE); }\n");
    {
        ShaderCompiler compiler(library, dir);
        auto first = compiler.compile("test/a.frag", ShaderKind::Fragment, {{"VALUE", "1.0"}});
        ASSERT_TRUE(first.ok()) << first.error().to_string();
        EXPECT_EQ((*first)[0], 0x07230203u);
        EXPECT_EQ(compiler.stats().compiled, 1u);
    }
    {
        ShaderCompiler compiler(library, dir);  // a new process would start like this
        ASSERT_TRUE(compiler.compile("test/a.frag", ShaderKind::Fragment, {{"VALUE", "1.0"}}).ok());
        EXPECT_EQ(compiler.stats().cache_hits, 1u);
        EXPECT_EQ(compiler.stats().compiled, 0u);
        ASSERT_TRUE(compiler.compile("test/a.frag", ShaderKind::Fragment, {{"VALUE", "0.5"}}).ok());
        EXPECT_EQ(compiler.stats().compiled, 1u);
    }
    library.add("test/other.glsl", "// any change of the library changes every key\n");
    {
        ShaderCompiler compiler(library, dir);
        ASSERT_TRUE(compiler.compile("test/a.frag", ShaderKind::Fragment, {{"VALUE", "1.0"}}).ok());
        EXPECT_EQ(compiler.stats().compiled, 1u);
    }
    ShaderCompiler compiler(library, {});
    auto broken = compiler.compile_source("#version 450\nvoid main() { nope(); }\n", "broken.frag", ShaderKind::Fragment, {});
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().kind, RenderErrorKind::ShaderCompile);
    EXPECT_NE(broken.error().message.find("broken.frag"), std::string::npos);
    auto missing = compiler.compile("embedded://test/none.frag", ShaderKind::Fragment, {});
    ASSERT_FALSE(missing.ok());
    auto bad_include = compiler.compile_source("#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"nowhere.glsl\"\nvoid main() {}\n",
                                               "inc.frag", ShaderKind::Fragment, {});
    ASSERT_FALSE(bad_include.ok());
    std::filesystem::remove_all(dir);
}

TEST(ShaderLibrary, HoldsTheEngineShadersForExtensionsToInclude) {
    ShaderLibrary library;
    for (const char* name : {"engine/mesh_view.glsl", "engine/pbr_types.glsl", "engine/pbr_fragment.glsl",
                             "engine/pbr_lighting.glsl", "engine/post_lighting.glsl", "engine/standard.frag"})
        EXPECT_TRUE(library.contains(name)) << name;
    library.add("embedded://quorvex_render/m2.glsl", "x");
    EXPECT_TRUE(library.contains("quorvex_render/m2.glsl"));
    EXPECT_TRUE(library.contains("embedded://quorvex_render/m2.glsl"));
}

TEST_F(RenderTest, PipelinesCompileOffTheFrameThread) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    StandardMaterial m;
    m.base_color = {0.2f, 0.4f, 0.6f, 1.0f};
    m.unlit = true;
    m.cull_mode = CullMode::Front;  // a variant no other test compiled: never a cache hit in memory
    m.double_sided = false;
    Mesh mesh = quad_mesh({1, 1});
    std::vector<glm::vec4> colors(4, glm::vec4(1.0f));
    mesh.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(colors));
    scene.items.push_back({renderer->meshes().add(std::move(mesh)), renderer->materials().add(Material(m))});
    auto stats = renderer->render(scene);
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->waiting_for_pipeline, 1u);
    EXPECT_EQ(stats->draws, 0u);
    // The frame tells how many compiles it left running: no more than it asked for, and no fewer
    // than still run now (nothing new is asked after it).
    EXPECT_LE(stats->pipelines_compiling, 1u);
    EXPECT_GE(stats->pipelines_compiling, renderer->count_pending_pipelines());
    renderer->wait_for_pipelines();
    EXPECT_EQ(renderer->count_pending_pipelines(), 0u);
    stats = renderer->render(scene);
    ASSERT_TRUE(stats.ok());
    EXPECT_EQ(stats->waiting_for_pipeline, 0u);
    EXPECT_EQ(stats->pipelines_compiling, 0u);
    EXPECT_EQ(stats->draws, 1u);
    // The quad faces the camera and the material culls front faces: nothing shows.
    auto px = renderer->read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(32, 32), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(renderer->save_pipeline_cache().ok());
    EXPECT_TRUE(std::filesystem::exists("render-test-cache/pipeline_cache.bin"));
}

// Shadow and prepass draws whose pipelines are still compiling are counted like main ones, so a
// caller waiting for `waiting_for_pipeline == 0` sees the whole picture.
TEST_F(RenderTest, ShadowAndPrepassDrawsWaitingForPipelinesAreCounted) {
    auto target = make_target();
    RenderScene scene = ortho_scene(target);
    scene.cameras[0].depth_prepass = true;
    DirectionalLight sun;
    sun.direction = {0.0f, 0.0f, -1.0f};
    sun.shadows_enabled = true;
    sun.cascades.num_cascades = 1;
    scene.directional_lights = {sun};
    StandardMaterial m;
    m.base_color = {0.5f, 0.5f, 0.5f, 1.0f};
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(m))});
    struct Frame {
        std::uint32_t waiting;
        std::uint32_t draws;
    };
    // Frame 1: main and shadow pipelines compile (the prepass is asked for once the main one is
    // ready); frame 2: the prepass compiles; frame 3: all three draw.
    const Frame frames[] = {{2, 0}, {1, 2}, {0, 3}};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        auto stats = renderer->render(scene);
        ASSERT_TRUE(stats.ok());
        EXPECT_EQ(stats->waiting_for_pipeline, frames[i].waiting) << "frame " << i + 1;
        EXPECT_EQ(stats->draws, frames[i].draws) << "frame " << i + 1;
        renderer->wait_for_pipelines();
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(RenderTest, RenderWorldOnlyMeshDropsItsDataAndStillDraws) {
    auto target = make_target();
    Mesh mesh = quad_mesh({1, 1});
    mesh.usage = RENDER_WORLD;
    auto handle = renderer->meshes().add(std::move(mesh));
    Image img = Image::solid(1, 1, 255, 0, 255, 255);
    img.usage = RENDER_WORLD;
    StandardMaterial m;
    m.base_color_texture = renderer->images().add(std::move(img));
    m.unlit = true;
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    scene.items.push_back({handle, renderer->materials().add(Material(m))});
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 255, 255}, 1));
    EXPECT_TRUE(renderer->meshes().get(handle)->data_released());
    EXPECT_EQ(renderer->meshes().get(handle)->held_bytes(), 0u);
    EXPECT_TRUE(renderer->images().get(m.base_color_texture)->levels.empty());
    EXPECT_EQ(renderer->images().get(m.base_color_texture)->levels.capacity(), 0u);
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 255, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, ReplacedAssetsAreUploadedAgainAndDroppedOnesFreed) {
    auto target = make_target();
    auto mesh = renderer->meshes().add(quad_mesh({0.25f, 0.25f}));
    auto material = unlit({1, 0, 0, 1});
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    scene.cameras.push_back(cam);
    scene.items.push_back({mesh, material});
    EXPECT_TRUE(near_rgba(draw(scene, target).at(8, 8), {0, 0, 0, 255}, 1));
    renderer->meshes().insert(mesh, quad_mesh({2, 2}));
    StandardMaterial green;
    green.base_color = {0, 1, 0, 1};
    green.unlit = true;
    renderer->materials().insert(material, Material(green));
    EXPECT_TRUE(near_rgba(draw(scene, target).at(8, 8), {0, 255, 0, 255}, 1));
    AssetId id = mesh.id();
    scene.items.clear();
    mesh = {};
    ASSERT_TRUE(renderer->render(scene).ok());
    EXPECT_FALSE(renderer->meshes().contains(id));
}

TEST_F(RenderTest, DepthPrepassKeepsTheOpaquePicture) {
    auto target = make_target();
    RenderScene scene;
    Camera cam = camera_to(target);
    cam.projection = OrthographicProjection{4.0f};
    cam.depth_prepass = true;
    cam.normal_prepass = true;
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), unlit({1, 0, 0, 1})});
    glm::mat4 behind = glm::translate(glm::mat4(1.0f), {0, 0, -1});
    scene.items.push_back({renderer->meshes().add(quad_mesh({2, 2})), unlit({0, 0, 1, 1}), behind});
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px.at(8, 8), {0, 0, 255, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(RenderTest, BadMeshDataReachesTheErrorHook) {
    auto target = make_target();
    Mesh broken = quad_mesh({1, 1});
    broken.set_indices({0, 1, 9});
    RenderScene scene;
    scene.cameras.push_back(camera_to(target));
    scene.items.push_back({renderer->meshes().add(std::move(broken)), unlit({1, 1, 1, 1})});
    draw(scene, target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, RenderErrorKind::InvalidInput);
    EXPECT_EQ(last_stats.waiting_for_assets, 1u);
}

TEST_F(RenderTest, DeviceReportsItsFeatures) {
    const DeviceFeatures& f = renderer->features();
    EXPECT_TRUE(f.robust_buffer_access);
    EXPECT_FALSE(f.device_name.empty());
    EXPECT_GE(f.max_sampler_anisotropy, 1.0f);
}

}  // namespace
}  // namespace engine::render::test

namespace engine::render::test {
namespace {

// Buffers and images share large memory blocks; freed space is merged and used again.
TEST_F(RenderTest, ResourcesShareMemoryBlocks) {
    Device& device = renderer->device();
    std::size_t before = device.memory_blocks();
    std::vector<std::unique_ptr<GpuBuffer>> buffers;
    for (int i = 0; i < 300; ++i) {
        auto b = GpuBuffer::create(device, 48 * 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, i % 2 == 0);
        ASSERT_TRUE(b.ok()) << b.error().to_string();
        buffers.push_back(std::move(*b));
    }
    std::size_t grown = device.memory_blocks();
    EXPECT_LE(grown - before, 2u);  // 300 buffers in at most one block per memory kind
    // Host-visible buffers are mapped at their own offsets: writes do not overlap.
    std::memset(buffers[0]->mapped(), 0xAB, 48 * 1024);
    std::memset(buffers[2]->mapped(), 0xCD, 48 * 1024);
    EXPECT_EQ(static_cast<unsigned char*>(buffers[0]->mapped())[48 * 1024 - 1], 0xAB);
    buffers.clear();
    for (int i = 0; i < 300; ++i) {
        auto b = GpuBuffer::create(device, 48 * 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, i % 2 == 0);
        ASSERT_TRUE(b.ok());
        buffers.push_back(std::move(*b));
    }
    EXPECT_EQ(device.memory_blocks(), grown);
    // One larger request fits in the merged free space of a block.
    buffers.clear();
    auto big = GpuBuffer::create(device, 6 * 1024 * 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(device.memory_blocks(), grown);
    // Blocks that more buffers needed go back once empty; the last of their kind stays.
    std::vector<std::unique_ptr<GpuBuffer>> more;
    for (int i = 0; i < 12; ++i) {
        auto b = GpuBuffer::create(device, 6 * 1024 * 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false);
        ASSERT_TRUE(b.ok());
        more.push_back(std::move(*b));
    }
    EXPECT_GE(device.memory_blocks(), grown + 2);
    more.clear();
    big->reset();
    EXPECT_LE(device.memory_blocks(), grown);
    // A request of half a block or more has memory of its own, given back when it goes.
    const std::size_t blocks = device.memory_blocks();
    const auto own = device.memory_stats().own;
    auto large = GpuBuffer::create(device, 12 * 1024 * 1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false);
    ASSERT_TRUE(large.ok());
    EXPECT_EQ(device.memory_blocks(), blocks);
    EXPECT_EQ(device.memory_stats().own, own + 1);
    large->reset();
    EXPECT_EQ(device.memory_stats().own, own);
}

// Memory the host must write comes mapped even when a block made for unmapped memory of the same
// type has room (on a software device every type is host-visible).
TEST_F(RenderTest, HostMemoryNeverLandsInAnUnmappedBlock) {
    Device& device = renderer->device();
    constexpr VkDeviceSize SLICE = 4 * 1024 * 1024;
    const VkMemoryRequirements req{SLICE, 256, ~0u};
    constexpr VkMemoryPropertyFlags HOST = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::vector<MemorySlice> held;
    auto take = [&](VkMemoryPropertyFlags flags) {
        auto slice = device.allocate_memory(req, flags, false, 0);
        EXPECT_TRUE(slice.ok());
        if (slice) held.push_back(*slice);
        return slice ? *slice : MemorySlice{};
    };
    // Mapped slices until one needs a new block, then that block filled: the slice that needs the
    // next block goes again, and so does that block.
    const std::size_t start = device.memory_blocks();
    while (device.memory_blocks() == start && held.size() < 200) take(HOST);
    const void* last = held.empty() ? nullptr : held.back().block;
    while (held.size() < 400) {
        const MemorySlice s = take(HOST);
        if (s.block == last) continue;
        device.free_memory(s);
        held.pop_back();
        break;
    }
    // A block made for unmapped memory, with room for more.
    const std::size_t before = device.memory_blocks();
    take(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    EXPECT_EQ(device.memory_blocks(), before + 1);
    const MemorySlice mapped = take(HOST);
    EXPECT_NE(mapped.mapped, nullptr);
    for (const MemorySlice& s : held) device.free_memory(s);
}

// A software device's memory is the host's: the pages a free leaves wholly unused go back to the
// system at once, and the slices beside the freed one keep their bytes on the pages they share.
TEST_F(RenderTest, FreedMemoryOfASoftwareDeviceGoesBackToTheHost) {
    Device& device = renderer->device();
    ASSERT_TRUE(device.features().software) << "the render tests run on lavapipe";
    constexpr VkDeviceSize MIB = 1024 * 1024;
    constexpr VkMemoryPropertyFlags HOST = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto take = [&](VkDeviceSize size) {
        auto slice = device.allocate_memory(VkMemoryRequirements{size, 256, ~0u}, HOST, false, 0);
        EXPECT_TRUE(slice.ok());
        MemorySlice s = slice ? *slice : MemorySlice{};
        if (s.mapped) std::memset(s.mapped, 0x5A, static_cast<std::size_t>(size));
        return s;
    };
    // Three slices side by side in one block, the middle one starting and ending inside pages.
    const MemorySlice before = take(4 * MIB + 100), middle = take(4 * MIB), after = take(4 * MIB);
    ASSERT_TRUE(before.mapped && middle.mapped && after.mapped);
    ASSERT_EQ(middle.block, before.block);
    ASSERT_EQ(after.block, before.block);
    ASSERT_EQ(middle.offset, before.offset + 4 * MIB + 256);
    ASSERT_EQ(after.offset, middle.offset + 4 * MIB);
    const auto held = platform::os::resident_bytes();
    ASSERT_TRUE(held.has_value());
    device.free_memory(middle);
    const auto freed = platform::os::resident_bytes();
    ASSERT_TRUE(freed.has_value());
    EXPECT_LE(*freed + 3 * MIB, *held);
    const auto* low = static_cast<const unsigned char*>(before.mapped);
    const auto* high = static_cast<const unsigned char*>(after.mapped);
    EXPECT_EQ(low[4 * MIB + 99], 0x5A);
    EXPECT_EQ(high[0], 0x5A);
    EXPECT_EQ(high[4 * MIB - 1], 0x5A);
    // The range is handed out again and holds what is written to it.
    const MemorySlice again = take(4 * MIB);
    ASSERT_EQ(again.offset, middle.offset);
    EXPECT_EQ(static_cast<const unsigned char*>(again.mapped)[2 * MIB], 0x5A);
    for (const MemorySlice& s : {before, after, again}) device.free_memory(s);
}

// A tall target read back in bands of rows comes back whole and in place: a top-to-bottom gradient
// falls smoothly from the first row to the last, across the bands' seams too, and reads the same
// again (its layout restored).
TEST_F(RenderTest, ReadingBackATallTargetKeepsEveryRow) {
    constexpr std::uint32_t W = 1024, H = 2500;  // more than two bands of rows
    auto target = make_target(W, H);
    RenderScene scene = ortho_scene(target);
    scene.cameras[0].tonemapping = Tonemapping::None;
    Mesh mesh = quad_mesh({4.0f, 2.0f});
    std::vector<glm::vec4> colors;
    for (const glm::vec3& p : mesh.vec3_values(ATTRIBUTE_POSITION))
        colors.push_back(p.y > 0.0f ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 1, 1));
    mesh.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(colors));
    StandardMaterial m;
    m.unlit = true;
    scene.items.push_back({renderer->meshes().add(std::move(mesh)), renderer->materials().add(Material(m))});
    ASSERT_TRUE(renderer->render(scene).ok());
    renderer->wait_for_pipelines();
    ASSERT_TRUE(renderer->render(scene).ok());
    std::vector<std::uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        auto px = renderer->read_image(target);
        ASSERT_TRUE(px.ok()) << px.error().to_string();
        ASSERT_EQ(px->rgba.size(), std::size_t(W) * H * 4);
        EXPECT_GT(px->at(W / 2, 0)[0], 200);
        EXPECT_LT(px->at(W / 2, H - 1)[0], 50);
        int jumps = 0;
        for (std::uint32_t y = 1; y < H; ++y) {
            const int above = px->at(W / 2, y - 1)[0], here = px->at(W / 2, y)[0];
            if (here > above || above - here > 3) ++jumps;
        }
        EXPECT_EQ(jumps, 0) << "round " << round;
        if (round == 0) first = px->rgba;
        else EXPECT_TRUE(first == px->rgba);
    }
}

// Batched writes land in their own buffers and offsets, also across a submit forced by the
// batch's limit; mapped targets are written at once.
TEST_F(RenderTest, UploadBatchWritesEveryTarget) {
    Device& device = renderer->device();
    constexpr VkBufferUsageFlags usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    std::vector<std::unique_ptr<GpuBuffer>> targets;
    for (int i = 0; i < 5; ++i) {
        auto b = GpuBuffer::create(device, 1000, usage, false, false);
        ASSERT_TRUE(b.ok()) << b.error().to_string();
        targets.push_back(std::move(*b));
    }
    auto mapped = GpuBuffer::create(device, 16, usage, true);
    ASSERT_TRUE(mapped.ok());

    UploadBatch batch(device, 2500);  // room for two whole writes, not three
    for (int i = 0; i < 5; ++i) {
        std::vector<std::byte> bytes(1000, std::byte(0x10 + i));
        ASSERT_TRUE(batch.write(*targets[i], bytes).ok());
    }
    // A write past the end is clamped; one at an offset keeps what lies before it.
    const std::vector<std::byte> tail(50, std::byte{0xEE});
    ASSERT_TRUE(batch.write(*targets[4], tail, 990).ok());
    const std::vector<std::byte> small(4, std::byte{0x77});
    ASSERT_TRUE(batch.write(**mapped, small, 8).ok());
    EXPECT_EQ(static_cast<const unsigned char*>((*mapped)->mapped())[8], 0x77);
    EXPECT_EQ(batch.submits(), 2u);
    ASSERT_TRUE(batch.submit().ok());
    EXPECT_EQ(batch.submits(), 3u);
    EXPECT_EQ(batch.queued(), 0u);
    ASSERT_TRUE(batch.submit().ok());
    EXPECT_EQ(batch.submits(), 3u);  // nothing queued: no submit

    for (int i = 0; i < 5; ++i) {
        auto back = GpuBuffer::create(device, 1000, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
        ASSERT_TRUE(back.ok());
        const VkBuffer src = targets[i]->handle(), dst = (*back)->handle();
        ASSERT_TRUE(device
                        .immediate([&](VkCommandBuffer cmd) {
                            const VkBufferCopy region{0, 0, 1000};
                            vkCmdCopyBuffer(cmd, src, dst, 1, &region);
                        })
                        .ok());
        const auto* got = static_cast<const unsigned char*>((*back)->mapped());
        EXPECT_EQ(got[0], 0x10 + i) << i;
        EXPECT_EQ(got[989], 0x10 + i) << i;
        EXPECT_EQ(got[999], i == 4 ? 0xEE : 0x10 + i) << i;
    }
}

}  // namespace
}  // namespace engine::render::test
