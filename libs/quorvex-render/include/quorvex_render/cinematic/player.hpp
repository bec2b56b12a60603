// The cinematic player: flies every camera that carries a Cinematic through its shots, pulls it in
// front of view walls, draws cross-fades with a second camera and fades with a black node, and at
// the end removes the component and hands the camera back to its orbit camera.
//
//   cmds.entity(main_camera).insert(cinematic::Cinematic::make(std::move(shots)));
//
// The overlay nodes are plain full-size UI roots: the engine UI draws every root onto the
// renderer's UI target (the window unless the game points it elsewhere). A flight on a camera
// that draws into another target still shows its fades and cross-fade pictures on the UI target.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/app.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/cinematic/shots.hpp"
#include "quorvex_render/see_through.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/sky.hpp"

namespace quorvex_render::cinematic {

struct CrossCamera {};
struct CinematicOverlay {};

inline constexpr int32_t FADE_Z = 2147483647;
inline constexpr int32_t PICTURE_Z = 2147483646;
inline constexpr float PREWARM_SECS = 0.25f;
inline constexpr uint32_t DEFAULT_TARGET_WIDTH = 1600;
inline constexpr uint32_t DEFAULT_TARGET_HEIGHT = 900;
inline constexpr float NEAREST_PULL_IN = 1.5f;
inline constexpr float PULL_IN_RATE = 14.0f;
inline constexpr float LET_OUT_RATE = 2.0f;

using FlightCameras =
    engine::Query<engine::Entity, Cinematic, engine::Transform, engine::render::Camera,
                  engine::Opt<camera::OrbitCamera>, engine::Opt<const sky::WorldLighting>,
                  engine::Without<CrossCamera>>;
using CrossCameras = engine::Query<engine::Transform, engine::render::Camera, engine::With<CrossCamera>,
                                   engine::Without<Cinematic>>;
using OverlayNodes = engine::Query<engine::Opt<engine::ui::BackgroundColor>, engine::Opt<engine::ui::ImageNode>,
                                   engine::With<CinematicOverlay>>;
using PosedEntities = engine::Query<const engine::Transform, engine::Opt<const engine::ChildOf>,
                                    const engine::GlobalTransform, engine::Without<Cinematic>,
                                    engine::Without<CrossCamera>>;
using PrimaryWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

// An entity's position and heading for a shot; none for entities without both transforms and for
// the flight and cross cameras.
std::optional<AnchorPose> target_pose(const PosedEntities& entities, engine::Entity entity);

// The eye pulled in front of the view walls: the smoothed distance from the look point, stored in
// the state, never below 1.5 and never beyond the rail.
glm::vec3 pull_in(const sight::ViewWalls& walls, ShotState& state, glm::vec3 eye, glm::vec3 look, float dt);

// The camera rotation looking from eye at look (up (0, 0, -1) when nearly vertical), rolled.
glm::quat camera_rotation(glm::vec3 eye, glm::vec3 look, float roll);

void play_cinematics(std::optional<engine::Res<engine::Time>> time, FlightCameras cameras, CrossCameras crosses,
                     OverlayNodes overlays, PosedEntities posed, PrimaryWindows windows,
                     std::optional<engine::ResMut<see_through::SeeThrough>> see,
                     std::optional<engine::Res<sight::ViewWalls>> walls,
                     std::optional<engine::Res<engine::render::RenderContext>> ctx, engine::Commands cmds);

// The ending: the overlay nodes and the cross camera go, the saved settings come back, the orbit
// camera continues from the final view (with hand_back and a final look point), the component is
// removed.
void finish_cinematic(engine::Commands& cmds, engine::Entity camera, Cinematic& flight,
                      const engine::Transform& transform, engine::render::Camera* projection,
                      camera::OrbitCamera* orbit, see_through::SeeThrough* see, std::optional<glm::vec3> final_look);

// A Cinematic removed by other means: the ending without the hand-back.
void end_removed_flight(engine::On<engine::Remove<Cinematic>> removed, engine::Query<const Cinematic> flights,
                        engine::Query<engine::render::Camera, engine::Opt<camera::OrbitCamera>> cameras,
                        std::optional<engine::ResMut<see_through::SeeThrough>> see, engine::Commands cmds);

// play_cinematics in POST_UPDATE after the orbit camera's steering, before transform propagation
// and the UI; the removal observer.
void register_cinematics(engine::App& app);

}  // namespace quorvex_render::cinematic
