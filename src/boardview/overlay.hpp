// The board view's overlay: the button that opens the view, the panel while it is open and the
// screen labels over the moon stands, the pawns and the start space.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "boardview/view.hpp"
#include "engine/render/renderer.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "hud/text.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::boardview {

// Raise over the anchor and half the label's width, by kind.
float marker_raise(const MarkerKind& kind);
float marker_half_width(const MarkerKind& kind);

// The viewport point of a world point; none behind the camera or beyond its far plane.
std::optional<glm::vec2> project(const engine::render::CameraMatrices& matrices, glm::vec2 viewport, glm::vec3 point);
// Where a label's top-left goes for a projected anchor (pixels over the UI scale).
glm::vec2 label_corner(glm::vec2 projected, float ui_scale, float half_width);

// The moon and the prophesied next stand as shown.
enum class StandRole : std::uint8_t { Moon, Next, Other };
StandRole stand_role(std::size_t stand, const show::ShownState& shown);

struct StandLook {
    engine::ui::Color border;
    engine::ui::Color background;
};
StandLook stand_look(StandRole role);

// The moon line of the panel: empty without a moon.
std::string moon_line(const show::BoardGame& game);

using OverlayNodes =
    engine::Query<engine::Entity, engine::Opt<const ViewButton>, engine::Opt<const BackButton>, engine::Opt<const ViewButtonText>,
                  engine::Opt<const ViewPanel>, engine::Opt<const ViewMoonLine>, engine::Opt<const Marker>,
                  engine::Opt<engine::ui::UiVisibility>, engine::Opt<engine::ui::Node>, engine::Opt<engine::ui::Text>,
                  engine::Opt<engine::ui::BackgroundColor>, engine::Opt<engine::ui::BorderColor>>;
using ViewCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                  engine::With<quorvex_render::camera::OrbitCamera>>;

// System: spawns the overlay while the board game runs outside minigames, removes it otherwise,
// and keeps its buttons, texts and labels up to date.
void show(engine::Commands commands, engine::Local<std::optional<engine::Entity>> root,
          engine::Res<world::SetUpState> setup, std::optional<engine::Res<minigame::Minigame>> minigame,
          engine::Res<show::Stage> stage, engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
          std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<engine::ui::UiScale>> scale,
          ViewCameras cameras, engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
          engine::Query<const world::Pawn, const engine::GlobalTransform> pawns, OverlayNodes nodes);

}  // namespace vakle::boardview
