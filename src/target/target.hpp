// The target card: who or what the picked pawn or moon seller is, at the top of the screen,
// with mute and report buttons for another player of the online group; and the picking that
// chooses it (a click in the 3-D view, the pad's Select button, the close mark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "hud/text.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "screens/pause.hpp"
#include "playermenu/playermenu.hpp"
#include "portrait/portraits.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/vendors.hpp"
#include "screens/value_click.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::target {

inline constexpr std::uint32_t PICK_SOUND = 852;
inline constexpr std::uint32_t MOON_PRICE = 20;

enum class Kind : std::uint8_t { Seat, Stand };

// Resource shared by the picking (the wanted target) and the card (what is on screen).
struct Target {
    std::optional<Kind> kind;
    std::size_t index = 0;
    engine::Entity card;
    std::optional<std::pair<Kind, std::size_t>> shown;
    std::optional<glm::vec2> press;
    bool close = false;
};

// The card's nodes.
struct TargetText {
    std::uint8_t line = 0;  // 0 title, 1 subtitle, 2 body
};
struct TargetFace {};
struct TargetClose {};
struct TargetMute {
    std::uint64_t player = 0;
};
struct TargetReport {
    std::string name;
    std::uint64_t player = 0;
};

struct CardTexts {
    std::string title;
    std::string subtitle;
    std::string body;
    bool operator==(const CardTexts&) const = default;
};

// The three texts of a seat's (0..3) or a stand's card.
CardTexts card_texts(const show::BoardGame& game, Kind kind, std::size_t index);

// A ray hit candidate: distance along the ray, kind, index.
struct Candidate {
    float t = 0.0f;
    Kind kind = Kind::Seat;
    std::size_t index = 0;
};

// Tests an upright figure at `position` against the ray; a strictly nearer hit replaces `best`.
void ray_hits_figure(const engine::render::Ray& ray, glm::vec3 position, Kind kind, std::size_t index,
                     std::optional<Candidate>& best);

using OrbitCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                   engine::With<quorvex_render::camera::OrbitCamera>>;
using PawnFigures = engine::Query<const world::Pawn, const engine::GlobalTransform, const engine::InheritedVisibility>;
using Sellers = engine::Query<const show::StandVendor, const engine::GlobalTransform, const engine::InheritedVisibility>;

// The first orbit camera whose camera is active, with its global transform.
std::optional<std::pair<engine::render::Camera, engine::GlobalTransform>> active_orbit_camera(OrbitCameras& cameras);
// Whether any of the entities under the pointer is a UI node.
bool pointer_over_ui(const std::vector<engine::Entity>& under, const engine::World& world);
// The seats of the pawns visible in the hierarchy.
std::vector<std::size_t> visible_seats(PawnFigures& pawns);

// The Select cycle's next target after `current` over `cycle`.
std::optional<std::pair<Kind, std::size_t>> next_in_cycle(const std::vector<std::pair<Kind, std::size_t>>& cycle,
                                                          std::optional<std::pair<Kind, std::size_t>> current);
// VAKLE_DEV_TARGET's target: "seller:2", "seat:1"; a seat above 3 gives none.
std::optional<std::pair<Kind, std::size_t>> dev_target(std::string_view value);

void pick_target(engine::ResMut<Target> target, std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                 engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows, OrbitCameras cameras,
                 PawnFigures pawns, Sellers sellers, std::optional<engine::Res<engine::ui::UiPointer>> pointer,
                 engine::Query<const engine::Gamepad> pads, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<show::Stage>> stage,
                 std::optional<engine::Res<pause::GameMenu>> game_menu, engine::Commands commands);

using CardLines = engine::Query<const TargetText, engine::ui::Text>;
using CloseMarks = engine::Query<const engine::ui::Hovered, engine::ui::TextColor, engine::With<TargetClose>>;
using FacePictures = engine::Query<engine::ui::ImageNode, engine::With<TargetFace>>;
using MuteButtons = engine::Query<const TargetMute, const engine::ui::Hovered, const engine::Children>;
using ReportButtons = engine::Query<const TargetReport, const engine::ui::Hovered, const engine::Children>;
using ButtonLabels = engine::Query<engine::ui::Text, engine::ui::TextColor, engine::Without<TargetText>,
                                   engine::Without<TargetClose>>;

void show_target_card(engine::ResMut<Target> target, engine::Res<show::BoardGame> game,
                      std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<portrait::Portraits>> portraits,
                      std::optional<engine::Res<net::Match>> match, engine::Res<net::Online> online, CardLines lines,
                      CloseMarks close_marks, FacePictures faces, MuteButtons mutes, ReportButtons reports,
                      ButtonLabels labels, engine::Commands commands);

// Click observers of the card's close mark and report button.
void on_close_click(engine::On<engine::ui::UiClick> click, engine::Query<const TargetClose> marks,
                    engine::ResMut<Target> target);
void on_report_click(engine::On<engine::ui::UiClick> click, engine::Query<const TargetReport> buttons,
                     engine::ResMut<playermenu::PlayerMenu> menu);
// The mute button copies its player id into the player menu's mute request.
inline constexpr auto on_mute_click = &on_value_click<&TargetMute::player, &playermenu::PlayerMenu::mute_request>;

}  // namespace vakle::target
