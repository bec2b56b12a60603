// The recorder under lavapipe: the pictures of the hidden target are real PNG files holding
// what a read-back of the target gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "devtools/recorder.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "common/env.hpp"
#include "common/scene.hpp"
#include "shell_env.hpp"
#include "snapshot_fixture.hpp"
#include "support/workdir.hpp"

namespace vakle {
namespace {

namespace render = engine::render;

// Runs the recorder with a real renderer: a still scene is drawn into a hidden image,
// record_frames saves it as PNG files, and the last file is compared byte for byte with a
// read-back of the same image. The variables must be set before the first update, which starts the
// recording. Pipelines and screenshots finish in the background, so the test waits for both before
// it counts or reads anything.
class RecorderPictures : public support::workdir::IsolatedFolder {
protected:
    // A recording switches the fast mode off through the in-process override. All three values
    // outlive the app and would reach the next test in the same process.
    void TearDown() override {
        RECORDING.store(false);
        SHOTS_CAPTURED.store(0);
        env_override_clear("VAKLE_FAST");
        IsolatedFolder::TearDown();
    }
};

TEST_F(RecorderPictures, HiddenTargetFilesMatchTheReadBack) {
    vakle::testing::EnvScope env;
    // 0.1 s at 30 pictures a second gives three files, 00000 to 00002. With VAKLE_RECORD_AT unset
    // the recording starts in the first frame.
    env.set("VAKLE_RECORD", "rec").set("VAKLE_RECORD_LEN", "0.1").set("VAKLE_RECORD_HZ", "30");
    for (const char* name : {"VAKLE_RECORD_AT", "VAKLE_RECORD_SHUTTER"}) env.unset(name);
    RECORDING.store(false);
    SHOTS_CAPTURED.store(0);
    engine::App app;
    snapshot::testing::add_render_plugins(app);
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    render::Renderer& renderer = render::renderer(app.world());
    const auto image = renderer.images().add(render::Image::target(48, 32));
    render::Camera camera;
    camera.target = image;
    camera.clear_color = glm::vec4(0.1f, 0.2f, 0.4f, 1.0f);
    app.world().spawn(camera, engine::Transform::from_xyz(0, 0, 5));
    render::StandardMaterial look;
    look.base_color = {0.9f, 0.6f, 0.1f, 1.0f};
    // Without lighting the cube keeps its own colour, mostly red, which the pixel check further
    // down relies on.
    look.unlit = true;
    app.world().spawn(render::Mesh3d{renderer.meshes().add(render::cube_mesh(2.0f))},
                      render::MeshMaterial3d{renderer.materials().add(render::Material(look))},
                      engine::Transform::from_xyz(0.5f, 0, 0));
    app.insert_resource(HiddenTarget{image});
    app.insert_resource(engine::RealTime{});
    app.insert_resource(engine::TimeUpdateStrategy{});
    app.add_systems(engine::UPDATE, engine::sys<&record_frames>());
    app.update();
    renderer.wait_for_pipelines();
    // Five updates in all, two more than there are pictures, so a recorder that ran on would leave
    // a fourth file.
    for (int n = 0; n < 4; ++n) app.update();
    // The counter rises and the files appear once the captures are through; reading them earlier
    // would be a race.
    renderer.wait_for_screenshots();
    EXPECT_EQ(SHOTS_CAPTURED.load(), 3u);
    const auto back = renderer.read_image(image);
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    for (const char* name : {"rec/00000.png", "rec/00001.png", "rec/00002.png"}) {
        const auto saved = render::read_png(name);
        ASSERT_TRUE(saved.ok()) << name << ": " << saved.error().to_string();
        EXPECT_EQ(saved->width, 48u);
        EXPECT_EQ(saved->height, 32u);
    }
    // The scene stands still, so the last picture is the frame read back now.
    const auto last = render::read_png("rec/00002.png");
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->rgba, back->rgba);
    // The cube sits half a unit right of the centre, so column 30 of 48 falls on it. There red is
    // far above blue, while in the clear colour blue is above red.
    const auto middle = last->at(30, 16);
    EXPECT_GT(int(middle[0]), int(middle[2]) + 50);  // the cube, not the clear colour
    EXPECT_FALSE(std::filesystem::exists("rec/00003.png"));
    EXPECT_TRUE(app.world().resource<render::RenderErrors>()->errors.empty());
}

}  // namespace
}  // namespace vakle
