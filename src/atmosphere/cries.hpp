// The moon-stand vendors' calls: while the board is calm, a vendor near the walking pawn shouts a
// line of the board's cries in a speech bubble above its head.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "atmosphere/view.hpp"
#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/vendors.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::atmosphere {

struct RestingCrier {
    engine::Entity vendor;
    float until = 0.0f;
};

// Resource: who rests, the last lines used, the random state and the earliest next cry.
struct Cries {
    std::vector<RestingCrier> resting;
    std::vector<std::string> recent;  // oldest first
    std::uint64_t random_state = 0;
    float next_cry_at = 0.0f;
};

// The bubble's root node.
struct CryBubble {
    engine::Entity crier;
    float age = 0.0f;
};

inline constexpr float CRY_LIFE = 2.9f;
inline constexpr float CRY_REST = 24.0f;
inline constexpr float CRY_GAP = CRY_LIFE + 5.0f;
inline constexpr float CRY_REACH = 6.0f;

// Head height above the feet by the client race id.
float head_height(std::uint32_t race);
// The head height of the vendor at a stand: its look is looks[stand mod looks]; 2.2 without.
float vendor_head_height(const std::optional<files::Vendor>& vendor, std::uint64_t stand);

// The stage shows nothing in progress: no ground wait, card, final places, ride, flight, theft
// or queued step, and no reaction time left.
bool stage_calm(const show::Stage& stage);
// Whether the cries are quiet this frame (no cries, bubbles removed).
bool cries_quiet(const world::SetUpState* progress, bool minigame, const show::Stage& stage, const rules::Game& game,
                 bool dev_fireworks);

// Whether a device point is on screen for a bubble (Vulkan's y down: -0.85 < y <= 0.6).
bool bubble_on_screen(const std::optional<glm::vec3>& ndc);

// The bubble's pop scale at an age: grows in 0.16 s with an overshoot, shrinks over the last 0.35 s.
float bubble_scale(float age);
// Its top-left node position for an anchor at a viewport point, from its logical size.
glm::vec2 bubble_place(glm::vec2 viewport, glm::vec2 logical_size, float ui_scale);

// The texts a cry picks from: not among the recent ones (all of them when none is left).
std::vector<std::string> cry_candidates(const std::vector<std::string>& texts, const std::vector<std::string>& recent);
// Appends a used line and keeps at most min(n - 1, 5) recent lines for a list of n texts.
void remember_cry(std::vector<std::string>& recent, std::string text, std::size_t list_size);

engine::Entity spawn_cry_bubble(engine::Commands& commands, engine::Entity vendor, std::string text);

using CryCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                 engine::With<quorvex_render::camera::OrbitCamera>>;
using CryWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;
using Vendors = engine::Query<engine::Entity, const show::StandVendor, const engine::GlobalTransform,
                              engine::Opt<const engine::InheritedVisibility>>;
using CryPawns = engine::Query<const world::Pawn, const engine::GlobalTransform>;
using Bubbles = engine::Query<engine::Entity, CryBubble, engine::ui::Node, engine::Opt<const engine::ui::ComputedNode>,
                              engine::ui::UiTransform, engine::ui::UiVisibility>;

void cries(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
           std::optional<engine::Res<minigame::Minigame>> minigame,
           std::optional<engine::Res<world::SetUpState>> progress,
           std::optional<engine::Res<engine::ui::UiScale>> scale, CryCameras cameras, CryWindows windows,
           Vendors vendors, CryPawns pawns, Bubbles bubbles, engine::ResMut<Cries> cries_mut, engine::Commands commands);

}  // namespace vakle::atmosphere
