// Two frames in flight: what the main world frees, read-backs, screenshots and writes into
// buffers that a frame in flight reads.
#include "render_fixture.hpp"

#include <algorithm>
#include <set>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

class FramesTest : public RenderTest {
protected:
    // A quad filling the middle of an orthographic view of the target.
    RenderScene quad_scene(const Handle<Image>& target, Handle<Mesh> mesh, Handle<Material> material) {
        RenderScene scene = ortho_scene(target);
        scene.items.push_back({std::move(mesh), std::move(material)});
        return scene;
    }
    // A storage buffer of `size` bytes, and a scene that draws nothing into a small target.
    Handle<StorageBuffer> storage(std::uint64_t size) {
        StorageBuffer sb;
        sb.size = size;
        return renderer->storage_buffers().add(std::move(sb));
    }
    RenderScene empty_scene() {
        RenderScene scene;
        scene.cameras.push_back(camera_to(make_target(8, 8)));
        return scene;
    }
    // Writes n bytes of `value` at `offset`.
    void write(const Handle<StorageBuffer>& buffer, std::uint64_t offset, std::uint8_t value, std::size_t n) {
        std::vector<std::byte> bytes(n, std::byte{value});
        ASSERT_TRUE(renderer->write_storage(buffer, offset, bytes).ok());
    }
};

// Each kind of asset, dropped by the main world while the frame that drew it is in flight, stays
// until that frame has finished; waiting for the frames destroys it.
TEST_F(FramesTest, AssetFreedWhileItsFrameIsInFlightIsDestroyedAfterIt) {
    enum class Kind { Mesh, Material, Texture };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {{"mesh", Kind::Mesh}, {"material", Kind::Material}, {"texture", Kind::Texture}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = make_target();
        StandardMaterial m;
        m.unlit = true;
        std::optional<Handle<Image>> texture = renderer->images().add(Image::solid(2, 2, 0, 0, 255, 255));
        m.base_color_texture = *texture;
        RenderScene scene =
            quad_scene(target, renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(m)));
        PixelImage px = draw(scene, target);
        ASSERT_TRUE(near_rgba(px.at(32, 32), {0, 0, 255, 255}, 1));
        ASSERT_EQ(renderer->pending_frees(), 0u);

        ASSERT_TRUE(renderer->render(scene).ok());  // in flight: nothing waits for it
        switch (c.kind) {
            case Kind::Mesh: scene.items[0].mesh = renderer->meshes().add(quad_mesh({1, 1})); break;
            case Kind::Material: scene.items[0].material = unlit({0, 1, 0, 1}); break;
            case Kind::Texture: {
                Material* mat = renderer->materials().get_mut(scene.items[0].material);
                ASSERT_NE(mat, nullptr);
                mat->base.base_color_texture = {};
                mat->base.base_color = {1, 0, 0, 1};
                break;
            }
        }
        texture.reset();
        // The next frame uses the other slot, so the first is still counted as in flight.
        ASSERT_TRUE(renderer->render(scene).ok());
        EXPECT_GT(renderer->pending_frees(), 0u);
        ASSERT_TRUE(renderer->wait_for_frames().ok());
        EXPECT_EQ(renderer->pending_frees(), 0u);
        px = draw(scene, target);
        std::array<int, 4> expected = c.kind == Kind::Material  ? std::array<int, 4>{0, 255, 0, 255}
                                      : c.kind == Kind::Texture ? std::array<int, 4>{255, 0, 0, 255}
                                                                : std::array<int, 4>{0, 0, 255, 255};
        EXPECT_TRUE(near_rgba(px.at(32, 32), expected, 1));
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A camera that keeps no pictures lets its view's pictures go with the frame that drew it (freed
// once that frame has finished) and makes them anew each time it draws: the same picture as a
// camera that keeps them, shadows and depth included.
TEST_F(FramesTest, CameraKeepingNoPicturesLetsThemGoAfterEachFrameAndDrawsTheSame) {
    auto target = make_target(256, 256);
    StandardMaterial stone;
    stone.base_color = {0.8f, 0.6f, 0.4f, 1.0f};
    const auto material = renderer->materials().add(Material(stone));
    RenderScene scene;
    Camera cam = camera_to(target, {3, 4, 5});
    cam.id = 7;
    scene.cameras.push_back(cam);
    scene.items.push_back({renderer->meshes().add(sphere_mesh(1.0f)), material,
                           glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0))});
    scene.items.push_back({renderer->meshes().add(plane_mesh(4.0f)), material});
    DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(-0.3f, -1.0f, -0.2f));
    sun.illuminance = 3.0f;
    sun.shadows_enabled = true;
    scene.directional_lights.emplace_back(sun, RenderLayers{});

    // Shadow casters without their pipeline yet are left out of a frame: drawn again once built.
    draw(scene, target);
    renderer->wait_for_pipelines();
    const PixelImage kept = draw(scene, target);
    std::set<std::array<std::uint8_t, 4>> colours;  // a lit sphere over shaded ground, not a cleared target
    for (std::uint32_t y = 0; y < 256; y += 8)
        for (std::uint32_t x = 0; x < 256; x += 8) colours.insert(kept.at(x, y));
    ASSERT_GT(colours.size(), 20u);
    EXPECT_EQ(renderer->view_pictures().views, 1u);
    const std::uint64_t bytes = renderer->view_pictures().bytes;
    EXPECT_GE(bytes, 256u * 256u * 12u);  // half-float colour and depth at least
    ASSERT_TRUE(renderer->wait_for_frames().ok());
    const DeviceMemoryStats with = renderer->device().memory_stats();

    scene.cameras[0].keep_pictures = false;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(renderer->render(scene).ok());
        EXPECT_EQ(renderer->view_pictures().views, 0u);
        EXPECT_GT(renderer->pending_frees(), 0u);  // until the frame that drew into them has finished
        auto px = renderer->read_image(target);
        ASSERT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_EQ(px->rgba, kept.rgba);
        ASSERT_TRUE(renderer->wait_for_frames().ok());
        EXPECT_EQ(renderer->pending_frees(), 0u);
        const DeviceMemoryStats without = renderer->device().memory_stats();
        EXPECT_LE(without.used_bytes + without.own_bytes + bytes, with.used_bytes + with.own_bytes);
    }
    // Kept again: the pictures stay after the frame.
    scene.cameras[0].keep_pictures = true;
    EXPECT_EQ(draw(scene, target).rgba, kept.rgba);
    EXPECT_EQ(renderer->view_pictures().views, 1u);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Frames without a wait between them: a screenshot and a read-back both show the last frame.
TEST_F(FramesTest, ScreenshotAndReadBackAfterTwoFramesInFlightShowTheLast) {
    auto target = make_target(16, 16);
    RenderScene scene;
    Camera cam = camera_to(target);
    scene.cameras.push_back(cam);
    const glm::vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    scene.cameras[0].clear_color = red;
    ASSERT_TRUE(renderer->render(scene).ok());
    auto png = screenshot(target, "vakle-frames", [&] {
        scene.cameras[0].clear_color = green;
        EXPECT_TRUE(renderer->render(scene).ok());
    });
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(near_rgba(png->at(8, 8), {0, 255, 0, 255}, 0));

    for (const glm::vec4& color : {red, blue}) {
        scene.cameras[0].clear_color = color;
        ASSERT_TRUE(renderer->render(scene).ok());
    }
    auto px = renderer->read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(8, 8), {0, 0, 255, 255}, 0));
}

// A material changed while the frame that reads its uniform is in flight: the new bytes reach the
// next frame (through its commands), the frame in flight is not written under.
TEST_F(FramesTest, MaterialChangedWhileAFrameIsInFlightDrawsItsNewValues) {
    auto target = make_target();
    auto mat = unlit({1, 0, 0, 1});
    RenderScene scene = quad_scene(target, renderer->meshes().add(quad_mesh({1, 1})), mat);
    PixelImage px = draw(scene, target);
    ASSERT_TRUE(near_rgba(px.at(32, 32), {255, 0, 0, 255}, 1));
    const glm::vec4 colors[] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    for (const glm::vec4& color : colors) {
        ASSERT_TRUE(renderer->render(scene).ok());  // in flight while the material changes
        renderer->materials().get_mut(mat)->base.base_color = color;
        ASSERT_TRUE(renderer->render(scene).ok());
        auto read = renderer->read_image(target);
        ASSERT_TRUE(read.ok());
        std::array<int, 4> expected{int(color.r * 255), int(color.g * 255), int(color.b * 255), 255};
        EXPECT_TRUE(near_rgba(read->at(32, 32), expected, 1));
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Storage writes made while a frame is in flight are seen by a read after them, in the order made,
// also when the next frame carries them to the GPU.
TEST_F(FramesTest, StorageWrittenWhileAFrameIsInFlightIsReadBackInOrder) {
    auto buffer = storage(16);
    const RenderScene scene = empty_scene();
    auto write = [&](std::uint64_t offset, std::uint8_t value, std::size_t n) { this->write(buffer, offset, value, n); };
    ASSERT_TRUE(renderer->render(scene).ok());
    write(0, 1, 8);
    write(4, 2, 8);  // over the end of the first
    auto read = renderer->read_storage(buffer, 0, 16);
    ASSERT_TRUE(read.ok());
    const std::vector<std::uint8_t> first = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*read)[i], std::byte{first[i]}) << i;

    ASSERT_TRUE(renderer->render(scene).ok());
    write(12, 3, 8);  // cut to 4 bytes
    ASSERT_TRUE(renderer->render(scene).ok());  // carries the write
    write(0, 4, 2);
    ASSERT_TRUE(renderer->render(scene).ok());
    read = renderer->read_storage(buffer, 0, 16);
    ASSERT_TRUE(read.ok());
    const std::vector<std::uint8_t> second = {4, 4, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3};
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*read)[i], std::byte{second[i]}) << i;
}

// A burst of writes needs a large staging; frames that write little afterwards give it back, and
// every write still lands.
TEST_F(FramesTest, StagingOfABurstOfWritesIsGivenBackWhenFramesNeedLess) {
    constexpr std::size_t BIG = 6u << 20;
    auto buffer = storage(BIG);
    const RenderScene scene = empty_scene();
    auto write = [&](std::uint64_t offset, std::uint8_t value, std::size_t n) { this->write(buffer, offset, value, n); };
    auto held = [&] {
        const DeviceMemoryStats m = renderer->device().memory_stats();
        return m.used_bytes + m.own_bytes;
    };
    ASSERT_TRUE(renderer->render(scene).ok());
    ASSERT_TRUE(renderer->wait_for_frames().ok());
    const std::uint64_t before = held();
    ASSERT_TRUE(renderer->render(scene).ok());
    write(0, 7, BIG);  // queued behind the frame in flight
    ASSERT_TRUE(renderer->render(scene).ok());
    ASSERT_TRUE(renderer->wait_for_frames().ok());
    EXPECT_GE(held(), before + BIG);
    for (std::uint8_t round = 0; round < 4; ++round) {
        write(16, round, 4);
        ASSERT_TRUE(renderer->render(scene).ok());
    }
    ASSERT_TRUE(renderer->render(scene).ok());  // and a frame without writes
    ASSERT_TRUE(renderer->wait_for_frames().ok());
    EXPECT_LT(held(), before + (1u << 20));
    auto read = renderer->read_storage(buffer, 0, 24);
    ASSERT_TRUE(read.ok());
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ((*read)[i], std::byte(i >= 16 && i < 20 ? 3 : 7)) << i;
}

// A frame given up half-way (here the second camera cannot make its pictures) submits nothing; the
// item states it found current are looked at again in the next frame, which must not draw a
// material that waits for a texture with the bind group it no longer has.
TEST_F(FramesTest, ItemStatesAreCheckedAgainAfterAnAbandonedFrame) {
    auto first = make_target();
    auto second = make_target();
    StandardMaterial m;
    m.unlit = true;
    m.base_color_texture = renderer->images().add(Image::solid(2, 2, 0, 0, 255, 255));
    const auto material = renderer->materials().add(Material(m));
    RenderScene scene = quad_scene(first, renderer->meshes().add(quad_mesh({1, 1})), material);
    scene.cameras[0].id = 1;
    ASSERT_TRUE(near_rgba(draw(scene, first).at(32, 32), {0, 0, 255, 255}, 1));

    Camera other = scene.cameras[0];
    other.id = 2;
    other.order = 1;
    other.target = second;
    scene.cameras.push_back(other);
    renderer->device().fail_allocations(1, 1);  // the second view's colour picture
    auto given_up = renderer->render(scene);
    ASSERT_FALSE(given_up.ok());
    EXPECT_EQ(given_up.error().kind, RenderErrorKind::OutOfMemory);

    // Switched to a texture that is reserved but not there yet: the material waits.
    const Handle<Image> later = renderer->images().reserve();
    renderer->materials().get_mut(material)->base.base_color_texture = later;
    auto waiting = renderer->render(scene);
    ASSERT_TRUE(waiting.ok()) << waiting.error().to_string();
    EXPECT_EQ(waiting->draws, 0u);
    EXPECT_EQ(waiting->waiting_for_assets, 2u);  // one item in each view
    auto px = renderer->read_image(first);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    EXPECT_TRUE(near_rgba(px->at(32, 32), {0, 0, 0, 255}, 1));

    renderer->images().insert(later, Image::solid(2, 2, 0, 255, 0, 255));
    EXPECT_TRUE(near_rgba(draw(scene, first).at(32, 32), {0, 255, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(draw(scene, second).at(32, 32), {0, 255, 0, 255}, 1));
    errors.erase(std::remove_if(errors.begin(), errors.end(),
                                [](const RenderError& e) { return e.kind == RenderErrorKind::OutOfMemory; }),
                 errors.end());
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// A camera under a covering page keeps its item states from frame to frame for as long as the
// scene lists it (nothing is looked up again), while its pictures go after a few idle frames; a
// camera the scene no longer lists lets its view go.
TEST_F(FramesTest, CoveredCameraKeepsItsItemStatesAndLetsItsPicturesGo) {
    auto target = make_target();
    RenderScene scene = quad_scene(target, renderer->meshes().add(quad_mesh({1, 1})), unlit({1, 0, 0, 1}));
    scene.items.push_back({renderer->meshes().add(cube_mesh(0.2f)), unlit({0, 1, 0, 1})});
    scene.cameras[0].id = 3;
    draw(scene, target);
    EXPECT_EQ(renderer->view_pictures().views, 1u);
    scene.ui_target = target;
    scene.overlays.push_back([](const OverlayContext&) {});
    scene.ui_covers_target = true;
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        auto stats = renderer->render(scene);
        ASSERT_TRUE(stats.ok()) << stats.error().to_string();
        EXPECT_EQ(stats->covered_views, 1u);
        EXPECT_EQ(stats->item_lookups, 0u);
    }
    EXPECT_EQ(renderer->view_pictures().views, 0u);

    // Listed no more, then again: a new view, whose states are made anew.
    const std::vector<Camera> cameras = scene.cameras;
    scene.cameras.clear();
    for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(renderer->render(scene).ok());
    scene.cameras = cameras;
    auto again = renderer->render(scene);
    ASSERT_TRUE(again.ok()) << again.error().to_string();
    EXPECT_EQ(again->item_lookups, 2u);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

}  // namespace
}  // namespace engine::render::test
