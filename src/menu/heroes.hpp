// Seats, heroes and colours on the new-game and online screens: the colour and hero input, the
// hero models on the stage (the own one and those of the other members online) and the camera
// that frames the stage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "quorvex_online/protocol.hpp"
#include "quorvex_render/camera.hpp"
#include "common/settings.hpp"

namespace vakle::menu {

// Seconds the colour tip shows after a colour change.
inline constexpr float TIP_SECONDS = 2.5f;

// The hero-stage camera: distance, pitch, the focus height above the stage point, the share of
// the picture width left of the hero, and the width the side shift scales with.
inline constexpr float STAGE_DISTANCE = 6.417f;
inline constexpr float STAGE_PITCH = 0.14f;
inline constexpr float STAGE_LIFT = 0.744f;
inline constexpr float STAGE_SIDE = 0.32f;
inline constexpr float STAGE_WIDTH = 4.68441f;

// The ground offsets (right, forward) of the extra models; later ones share the last.
inline constexpr std::array<glm::vec2, 3> PREVIEW_OFFSETS{{{1.5f, 3.2f}, {-2.9f, 2.4f}, {0.5f, 6.0f}}};

// The colour and seat input of one frame: the shoulder buttons (and Q/E where they count), the
// tip timer, and the swatch click, which wins over the buttons. A real change of seat writes the
// settings' seat and returns true (the caller saves the settings and plays the move sound).
bool seat_input(TitleMenu& menu, std::int32_t colour_step, std::optional<std::uint32_t> clicked, float dt,
                bool tip_forever, Settings& settings);

// The hero after a step (wrapping over the sixteen heroes); false when the step is 0.
bool hero_input(TitleMenu& menu, std::int32_t step);

// The colour word of a seat: its seat text up to the first blank (seat 3 and above: gold).
std::string colour_name(std::size_t seat);

// A wanted extra model: hero 0..15 and the member's player id.
using WantedHero = std::pair<std::uint32_t, std::uint64_t>;

// Up to three other members of the group in group order, each with its hero (low four bits of
// its member state's hero) and its player id; the own id is skipped.
std::vector<WantedHero> lobby_heroes(std::span<const quorvex_online::Member> members, std::optional<std::uint64_t> own);

// The positions in `previews` whose (hero, member) pair is not wanted, ascending.
std::vector<std::size_t> stale_previews(std::span<const Preview> previews, std::span<const WantedHero> wanted);

// The ground axes of a camera yaw: right and forward.
std::pair<glm::vec3, glm::vec3> ground_axes(float yaw);

// Where the extra models stand: the i-th at P + e R + f F at P's height.
std::vector<glm::vec3> place_previews(std::size_t count, const glm::vec3& stage, const glm::vec3& right,
                                      const glm::vec3& forward);

// The stage camera's eased step toward the hero stage: own steering off, the yaw toward
// `stage_yaw` when the stage asks for it, the focus beside the hero (centred when `centred`),
// distance and pitch; k = 1 - e^(-3 dt).
void steer_stage_camera(quorvex_render::camera::OrbitCamera& camera, const TitleMenu& menu, const glm::vec3& stage,
                        float aspect, bool centred, float dt);

}  // namespace vakle::menu
