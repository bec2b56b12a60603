// Eye adaptation: the main camera's exposure follows the scene's brightness. EyeAdaptation on a
// camera becomes the camera's automatic exposure (metering, speeds) with a compensation curve
// that lifts dark scenes and dims bright ones; it is rebuilt whenever the component changes.
//
//   cmds.entity(camera).insert(quorvex_render::exposure::EyeAdaptation{});   // the game's values
#pragma once

#include <array>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "engine/app.hpp"
#include "engine/query.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"

namespace quorvex_render::exposure {

// Brightness and exposures in EV; the defaults are the game's main-camera values.
struct EyeAdaptation {
    float dark_below = -3.25f;    // scenes darker than this are lifted
    float lift = 1.75f;           // by this many EV
    float bright_above = 0.25f;   // scenes brighter than this are dimmed (at least dark_below + 0.5)
    float dim = 1.0f;             // by this many EV
    float speed_brighten = 1.6f;  // adaptation speed toward a brighter exposure
    float speed_darken = 1.6f;    // adaptation speed toward a darker exposure
    friend bool operator==(const EyeAdaptation&, const EyeAdaptation&) = default;
};

// Switches eye adaptation off while it is "0".
inline constexpr const char* EYE_VARIABLE = "QUORVEX_EYE";

// Settings are used in steps of 1/64 EV: round(v * 64) / 64, halves away from zero.
float quantise(float v);

// The six points of the compensation curve (x the scene's brightness, y its target).
std::array<glm::vec2, 6> curve_points(const EyeAdaptation& eye);

// The camera's automatic exposure without its curve: metered -12 to 8, filter 0.1 to 0.9, the two
// speeds, transition distance 1.5. The renderer weighs every pixel alike.
engine::render::AutoExposure auto_exposure_settings(const EyeAdaptation& eye);

// "EyeAdaptation { dark_below: -3.25, lift: 1.75, bright_above: 0.25, dim: 1.0, ... }"
std::string debug_form(const EyeAdaptation& eye);

// POST_UPDATE: for each added or changed EyeAdaptation, builds its curve (an asset of the
// renderer's curves, or inline without a renderer) and sets the camera's automatic exposure; a
// refused curve keeps the old settings and warns. Does nothing while QUORVEX_EYE is "0".
void apply_eye_adaptation(
    engine::Commands cmds, std::optional<engine::Res<engine::render::RenderContext>> ctx,
    engine::Query<engine::Entity, const quorvex_render::exposure::EyeAdaptation,
                  engine::Changed<quorvex_render::exposure::EyeAdaptation>>
        changed);

// The renderer adapts every camera whose automatic exposure is set, so this only adds
// apply_eye_adaptation to POST_UPDATE.
void add_exposure(engine::App& app);

}  // namespace quorvex_render::exposure
