/*
 * Sets up the 3D view of a board and looks after the window around it. scene_start spawns the sun
 * and one orbit camera, and in a hidden run sends that camera and the UI into an offscreen image.
 * reset_view_for_menu later puts the same camera back on a board, sharing the focus and lighting
 * helpers with the start so that both agree. The window functions retry until the native window
 * exists, then use a done flag to act only once.
 */
#include "common/scene.hpp"

#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "engine/embedded.hpp"
#include "common/env.hpp"
#include "common/launch.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/exposure.hpp"
#include "quorvex_render/streaming.hpp"
#include "world/queries.hpp"

namespace vakle {

quorvex_render::sky::WorldLighting board_lighting(const rules::board::BoardModel& model) {
    return {model.map, 320.0f, std::nullopt, 0};
}

// A start index outside the positions, as with an empty board, falls back to the origin; the lift
// is added either way.
glm::vec3 start_focus(const world::Board& board, const rules::board::BoardModel& model) {
    const glm::vec3 p = model.start < board.positions.size() ? board.positions[model.start] : glm::vec3(0.0f);
    return p + glm::vec3(0.0f, CAMERA_LIFT, 0.0f);
}

engine::render::DirectionalLight scene_sun() {
    engine::render::DirectionalLight sun;
    sun.color = glm::vec3(1.0f);
    sun.illuminance = 8000.0f;
    sun.shadows_enabled = true;
    sun.shadow_depth_bias = 0.02f;
    sun.shadow_normal_bias = 1.8f;
    sun.cascades.num_cascades = 2;
    sun.cascades.minimum_distance = 0.1f;
    sun.cascades.maximum_distance = 140.0f;
    sun.cascades.first_cascade_far_bound = 10.0f;
    sun.cascades.overlap_proportion = 0.2f;
    return sun;
}

void scene_start(engine::Commands commands, engine::Res<world::Board> board, engine::Res<show::BoardGame> game,
                 std::optional<engine::Res<engine::render::RenderContext>> render,
                 std::optional<engine::ResMut<engine::render::UiDrawList>> ui) {
    const rules::board::BoardModel& model = game->rules.board;
    // The sun at (4, 8, 6) looking along (-4, -8, -6), up +Y.
    commands.spawn(scene_sun(), quorvex_render::camera::look_from({4.0f, 8.0f, 6.0f}, {0.0f, 0.0f, 0.0f}),
                   quorvex_render::sky::Sun{});

    const engine::Entity camera =
        quorvex_render::camera::spawn_orbit_camera(commands, start_focus(*board, model), START_DISTANCE, 0.0f);
    // Lighting and the stream request sit on the camera entity itself, which is where
    // reset_view_for_menu replaces them.
    commands.entity(camera)
        .insert(quorvex_render::exposure::EyeAdaptation{-3.25f, 1.75f, 0.25f, 1.0f, 1.6f, 1.6f})
        .insert(board_lighting(model))
        .insert(world::stream_request(*board, model.map))
        .insert(quorvex_render::audio::ZoneAudio{});

    if (env_set("VAKLE_HIDDEN")) {
        auto [width, height] = window_size();
        // A missing renderer is not fatal: the run goes on with a warning, and no HiddenTarget
        // resource is inserted.
        if (!render || !(*render)->renderer) {
            spdlog::warn("vakle: no renderer, so the hidden run has no picture to draw into");
        } else {
            engine::render::Renderer& renderer = *(*render)->renderer;
            const std::uint32_t largest = renderer.device().limits().maxImageDimension2D;
            // window_size has already limited the sides, but the device may allow less: 16384 on a
            // device with a limit of 8192 becomes 8192. The inner max keeps the upper bound at 1
            // or more, since std::clamp is undefined when its bounds cross.
            const std::uint32_t w = std::clamp<std::uint32_t>(width, 1, std::max<std::uint32_t>(largest, 1));
            const std::uint32_t h = std::clamp<std::uint32_t>(height, 1, std::max<std::uint32_t>(largest, 1));
            if (w != width || h != height)
                spdlog::warn("vakle: the hidden picture of {} x {} is larger than the device draws, taking {} x {}",
                             width, height, w, h);
            auto image = renderer.images().add(engine::render::Image::target(w, h));
            engine::render::Camera target_camera;
            target_camera.target = image;
            commands.entity(camera).insert(std::move(target_camera));
            // The UI must draw into the same image as the camera, or the hidden picture would lack
            // it.
            if (ui) (*ui)->target = image;
            commands.insert_resource(HiddenTarget{image});
        }
    }

    // VAKLE_TIME overrides the board's own hour at the start.
    const float hours = env_f32("VAKLE_TIME").value_or(model.time);
    commands.insert_resource(quorvex_render::sky::TimeOfDay{hours, 0.0f});
}

// Inserting a component the camera already has replaces it, so the lighting and streaming follow
// the given board. Only the orbit's target is moved here; its other values are left alone.
void reset_view_for_menu(engine::Commands& commands, const rules::board::BoardModel& model, const world::Board& board,
                         engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera>& cameras,
                         quorvex_render::sky::TimeOfDay& time, quorvex_render::sky::CurrentAtmosphere& atmosphere,
                         MenuReturn& state) {
    const glm::vec3 focus = start_focus(board, model);
    for (auto [entity, orbit] : cameras) {
        commands.entity(entity).insert(board_lighting(model)).insert(world::stream_request(board, model.map));
        orbit->target = focus;
    }
    time.hours = model.time;
    // Drops the atmosphere values held from before, so that they do not carry over into the menu's
    // view.
    atmosphere.values.reset();
    state = MenuReturn{};
}

std::span<const std::uint8_t> window_icon_png() {
    const auto bytes = engine::embedded::find("icon/window.png");
    // An icon that is not embedded gives an empty span instead of an error.
    return bytes ? *bytes : std::span<const std::uint8_t>{};
}

void window_icon(engine::Commands& commands, engine::Entity window, bool has_native_window, bool& done,
                 std::span<const std::uint8_t> png) {
    // Returning before done is set lets a later call try again once the native window is there.
    if (!has_native_window) return;
    // Set before decoding, so a picture that cannot be used is tried once and not on every run of
    // the system.
    done = true;
    auto image = engine::render::Image::from_png(png, true);
    if (!image.ok()) return;
    const engine::render::Image& picture = image.value();
    // The copy below takes level 0 as tightly packed RGBA, four bytes a pixel: a 32 x 32 icon must
    // hold exactly 4096 bytes. Any other format or size is dropped without a message. Widening to
    // size_t comes first so that the product is not computed in a narrower type.
    if (picture.format != engine::render::ImageFormat::Rgba8Srgb || picture.levels.empty() ||
        picture.levels[0].size() != std::size_t{picture.width} * picture.height * 4)
        return;
    engine::WindowIcon icon{picture.width, picture.height, {}};
    icon.rgba.resize(picture.levels[0].size());
    std::memcpy(icon.rgba.data(), picture.levels[0].data(), icon.rgba.size());
    commands.entity(window).insert(std::move(icon));
}

void set_window_icon(engine::Commands commands,
                     engine::Query<engine::Entity, engine::Opt<const engine::NativeWindow>, engine::With<engine::PrimaryWindow>> windows,
                     engine::Local<bool> done) {
    if (*done) return;
    std::optional<std::pair<engine::Entity, bool>> only;
    std::size_t count = 0;
    for (auto [entity, native] : windows) {
        ++count;
        only = std::pair{entity, native != nullptr};
    }
    // With no primary window, or more than one, nothing is marked done and the next run looks
    // again.
    if (count != 1) return;
    window_icon(commands, only->first, only->second, *done, window_icon_png());
}

void warn_unfitted_window(
    engine::Query<const engine::Window, engine::Opt<const engine::NativeWindow>, engine::With<engine::PrimaryWindow>> windows,
    engine::Local<bool> done) {
    if (*done) return;
    for (auto [window, native] : windows) {
        // The size is not judged before the native window exists; done stays false, so the check
        // is repeated.
        if (!native) return;
        *done = true;
        // By now done is set, so a hidden window or an unset VAKLE_SHOT_SIZE ends the check for
        // good.
        if (!window.visible || !env_set("VAKLE_SHOT_SIZE")) return;
        const auto [width, height] = window_size();
        const auto& got = window.resolution;
        // One short side is enough: asking for 3000 x 900 and getting 1920 x 900 warns. A window
        // larger than asked for passes silently.
        if (got.physical_width < width || got.physical_height < height)
            spdlog::warn("vakle: the window of {} x {} that VAKLE_SHOT_SIZE asks for is larger than the display; "
                         "it is shrunk to {} x {}, and so are its pictures",
                         width, height, got.physical_width, got.physical_height);
        return;
    }
}

}  // namespace vakle
