/*
 * Takes one picture of the whole board from above and then ends the program. top_down_maps drives
 * it frame by frame from its local state: it waits, spawns a camera that draws into an image of
 * its own, and counts frames up to the capture and the exit request. The small functions above it
 * turn the board area into a ground-plane frame, and the frame into pixel counts, projection and
 * transform. The TopDownTarget resource, inserted along with the camera, is where the queued
 * capture finds the image.
 */
#include "snapshot/topdown.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "menu/exit.hpp"

namespace vakle::snapshot {

namespace render = engine::render;

// The first two area values swap places and change sign: {10, 20, 300, 400} gives from (-20, -10)
// and to (280, 390).
TopDownFrame top_down_frame(const world::BoardArea& area) {
    TopDownFrame frame;
    frame.from = {-area[1], -area[0]};
    frame.to = frame.from + glm::vec2(area[2], area[3]);
    return frame;
}

std::uint32_t saturated_pixels(float size) {
    // Written as a negated comparison so that NaN gives 0 too; casting NaN to an integer is
    // undefined.
    if (!(size > 0.0f)) return 0;
    // 4294967296 is 2^32, the first float outside the range; the cast below would be undefined
    // from there on.
    if (size >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(size);
}

std::string vector_text(glm::vec2 v) {
    const auto number = [](float x) {
        char buffer[32];
        // to_chars writes no terminating zero, so the string is built from the range up to the
        // returned end.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
        return std::string(buffer, end);
    };
    return "(" + number(v.x) + ", " + number(v.y) + ")";
}

render::Camera top_down_camera(const TopDownFrame& frame, render::Handle<render::Image> image) {
    render::Camera camera;
    camera.order = -20;
    camera.target = std::move(image);
    // A fixed width: the truncated pixel counts may give the target another aspect than w / d.
    camera.projection =
        render::OrthographicProjection{frame.to.y - frame.from.y, 0.1f, 2000.0f, frame.to.x - frame.from.x};
    camera.tonemapping = render::Tonemapping::Reinhard;
    return camera;
}

engine::Transform top_down_transform(const TopDownFrame& frame) {
    const glm::vec2 centre = frame.centre();
    engine::Transform at = engine::Transform::from_xyz(centre.x, TOP_DOWN_HEIGHT, centre.y);
    // The view runs along -y, so y cannot serve as the up vector: it would be parallel to the view
    // and leave the roll undefined.
    at.look_at(at.translation + glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    return at;
}

void save_top_down(engine::Commands& commands, std::string path) {
    commands.queue("vakle::snapshot::save_top_down",
                   [path = std::move(path)](engine::World& world) -> platform::Result<void, engine::Error> {
                       const auto* target = world.resource_ptr<TopDownTarget>();
                       const auto* context = world.resource_ptr<render::RenderContext>();
                       // The command runs after the system that queued it, so it looks the
                       // resources up anew; when one is absent it writes nothing and still reports
                       // success.
                       if (!target || !context || !context->renderer) return {};
                       // The renderer logs a failed write itself.
                       context->renderer->request_screenshot(target->image, path, nullptr);
                       return {};
                   });
}

void top_down_maps(engine::Commands commands, std::optional<engine::Res<world::SetUpState>> setup,
                   engine::Res<engine::Time> time, engine::Res<render::RenderContext> render,
                   engine::Local<TopDownState> state, engine::MessageWriter<engine::AppExit> exit,
                   std::optional<engine::Res<show::BoardGame>> game, SkyDomes domes) {
    const auto path = env_text("VAKLE_TOPDOWN");
    if (!path) return;
    // Comes before the checks below, so the domes are hidden during the wait as well.
    domes.each([](const quorvex_render::sky::SkyDome&, engine::Mut<engine::Visibility> visibility) {
        if (visibility.get() != engine::Visibility::Hidden) *visibility = engine::Visibility::Hidden;
    });
    if (state->refused || !setup || !(*setup)->ready || !render->renderer) return;
    state->timer += time->delta_secs();
    if (state->timer < TOP_DOWN_WAIT_SECONDS) return;
    const TopDownFrame frame = top_down_frame(world::board_area());

    if (state->camera) {
        // The count starts at 1 on the run after the spawn. The equality test queues the capture
        // once, while the exit is requested again on each run from frame 131, 41 frames later.
        ++state->frames;
        if (state->frames == TOP_DOWN_CAPTURE_FRAME) {
            save_top_down(commands, *path);
            return;
        }
        if (state->frames >= TOP_DOWN_EXIT_FRAME) menu::request_exit(exit, 0);
        return;
    }

    const std::uint32_t width = saturated_pixels(2.0f * (frame.to.x - frame.from.x));
    const std::uint32_t height = saturated_pixels(2.0f * (frame.to.y - frame.from.y));
    const std::uint32_t largest = render->renderer->device().limits().maxImageDimension2D;
    // Tested before any image is made. A refusal sets a flag that stops later runs at the check
    // above, so the warning and the exit request with code 1 come once.
    if (width == 0 || height == 0 || width > largest || height > largest) {
        spdlog::warn("topdown: {}×{} px cannot be rendered (the device's images hold 1 to {} px a side)", width,
                     height, largest);
        state->refused = true;
        menu::request_exit(exit, 1);
        return;
    }
    auto image = render->renderer->images().add(render::Image::target(width, height));
    const std::string map = game ? (*game)->rules.board.map : std::string();
    quorvex_render::sky::WorldLighting lighting{map, TOP_DOWN_FOG_END, std::nullopt, 0};
    state->camera = commands.spawn(top_down_camera(frame, image), std::move(lighting), top_down_transform(frame)).id();
    state->frames = 0;
    // The camera was given a copy of the handle, so the last use here may move it; both refer to
    // the same image.
    commands.insert_resource(TopDownTarget{std::move(image)});
    spdlog::info("topdown: {}×{} px over the frame {}..{}", width, height, vector_text(frame.from),
                 vector_text(frame.to));
}

}  // namespace vakle::snapshot
