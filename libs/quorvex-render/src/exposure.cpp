/*
 * Turns an EyeAdaptation component into the automatic exposure of the camera on the same entity.
 * After each update apply_eye_adaptation takes the changed components, builds a compensation curve
 * from curve_points and adds it to the fixed and copied values of auto_exposure_settings. The
 * finished settings reach the camera through a queued command.
 */
#include "quorvex_render/exposure.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "engine/render/renderer.hpp"
#include "log.hpp"

namespace quorvex_render::exposure {

namespace {

namespace render = engine::render;

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::exposure"); }

// A float as a debug form writes it: the shortest text that reads back, "1.0" for whole numbers,
// "NaN", "inf" and "-inf".
std::string debug_float(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string text = fmt::format("{}", v);
    // fmt writes 3.0f as "3", which becomes "3.0"; a text with an exponent, such as "1e+20", stays
    // as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

bool switched_off() {
    const char* value = std::getenv(EYE_VARIABLE);
    // Only the exact text "0" switches the adaptation off; an unset variable or a word such as
    // "false" leaves it on.
    return value && std::strcmp(value, "0") == 0;
}

}  // namespace

// Rounds to steps of 1/64: 0.3 becomes 19/64 = 0.296875.
float quantise(float v) { return std::round(v * 64.0f) / 64.0f; }

std::array<glm::vec2, 6> curve_points(const EyeAdaptation& eye) {
    const float d = quantise(eye.dark_below);
    const float l = quantise(eye.lift);
    // Keeps the bright knee at least 0.5 above the dark one: -1 and -0.8 give -0.5. Otherwise the
    // curve points could change order.
    float raised = std::fmax(eye.bright_above, eye.dark_below + 0.5f);
    // fmax passes over a single NaN, so this holds only when both inputs are NaN.
    if (std::isnan(raised)) raised = eye.bright_above;
    const float b = quantise(raised);
    const float t = quantise(eye.dim);
    // The second value is the first plus an offset: the lift at the dark end, 0 between d and b,
    // and minus the dim at the bright end. With dark_below -2 and lift 1, -3.75 maps to -2.75 and
    // -2 to itself.
    return {{{-12.0f, l - 12.0f},
             {d - 1.75f, d - 1.75f + l},
             {d, d},
             {b, b},
             {b + 1.25f, b + 1.25f - t},
             {8.0f, 8.0f - t}}};
}

render::AutoExposure auto_exposure_settings(const EyeAdaptation& eye) {
    render::AutoExposure settings;
    // The same ends as the first and last curve points, so the curve spans the whole range; change
    // them together.
    settings.range = {-12.0f, 8.0f};
    settings.filter = {0.1f, 0.9f};
    settings.speed_brighten = eye.speed_brighten;
    settings.speed_darken = eye.speed_darken;
    settings.exponential_transition_distance = 1.5f;
    return settings;
}

std::string debug_form(const EyeAdaptation& eye) {
    return fmt::format(
        "EyeAdaptation {{ dark_below: {}, lift: {}, bright_above: {}, dim: {}, speed_brighten: {}, speed_darken: {} }}",
        debug_float(eye.dark_below), debug_float(eye.lift), debug_float(eye.bright_above), debug_float(eye.dim),
        debug_float(eye.speed_brighten), debug_float(eye.speed_darken));
}

void apply_eye_adaptation(engine::Commands cmds, std::optional<engine::Res<render::RenderContext>> ctx,
                          engine::Query<engine::Entity, const EyeAdaptation, engine::Changed<EyeAdaptation>> changed) {
    if (switched_off()) return;
    // Without a renderer there is no curve store to add to, and the curve travels inside the
    // settings instead.
    render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    for (auto [entity, eye] : changed) {
        const auto points = curve_points(eye);
        auto curve = render::CompensationCurve::from_points({points.begin(), points.end()});
        // A refused set of points skips this entity alone; its camera keeps the exposure it had.
        if (!curve) {
            log()->warn("exposure: no curve for {}", debug_form(eye));
            continue;
        }
        render::AutoExposure settings = auto_exposure_settings(eye);
        if (renderer)
            settings.compensation_curve_asset = renderer->compensation_curves().add(std::move(*curve));
        else
            settings.compensation_curve = std::move(*curve);
        // The camera keeps its automatic exposure in a field, set once the system's commands land.
        cmds.queue("set the automatic exposure",
                   [target = entity, settings = std::move(settings)](engine::World& w)
                   -> platform::Result<void, engine::Error> {
                       // The entity may have lost its camera by the time the command runs; then
                       // nothing is set and no error is raised.
                       if (auto camera = w.get_mut<render::Camera>(target)) camera->auto_exposure = settings;
                       return {};
                   });
    }
}

void add_exposure(engine::App& app) { app.add_systems(engine::POST_UPDATE, engine::sys<&apply_eye_adaptation>()); }

}  // namespace quorvex_render::exposure
