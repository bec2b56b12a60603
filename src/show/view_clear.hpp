// Keeping the board camera's view clear: the arm is shortened, the camera glides or cuts to a
// clear pose, or returns to the space's preferred angles when the board is calm.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "quorvex_render/terrain.hpp"
#include "show/camera.hpp"
#include "show/view_search.hpp"

namespace vakle::show {

// What the view clearing saw and did in its last frame (printed by the scene audit).
struct CameraNote {
    std::uint32_t frame = 0;
    const char* skipped = "";
    float distance = 0.0f;
    float reach = 0.0f;
    float arm = 0.0f;
    bool sees = false;
};
// "CameraNote { frame: 240, skipped: \"player\", distance: 16.4, reach: 16.4, arm: 17.0, sees: true }"
std::string debug_text(const CameraNote& note);
// A float as a debug value: the shortest form, with ".0" when it reads as a whole number.
std::string debug_float(float v);

// The view clearing's state between frames.
struct ViewClearMemory {
    std::optional<float> last_distance;
    std::optional<Pose> glide;
    float cooldown = 0.0f;
    float blocked_for = 0.0f;
    bool player = false;
    float since_manual = 0.0f;
    bool ran = false;

    // Back to the start, keeping `since_manual`.
    void reset();
};

// The points the camera should still see along a walk: at lengths 2, 4, 6 and 8 of the polyline
// from `start` through `points` to `end`, then the end, all raised by 1.6.
std::vector<glm::vec3> walk_samples(glm::vec3 start, std::span<const glm::vec3> points, glm::vec3 end);
// Whether a boat in travel still pulls the camera in: duration / 2 + hop > elapsed - 0.45.
bool boat_pulls_in(const Ride& ride);

// Every frame after the camera steering: the goal pose of every orbit camera kept seeing the pawn.
void keep_view_clear(engine::Local<ViewClearMemory> memory, engine::Res<engine::Time> time,
                     std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                     engine::ResMut<CameraNote> note, engine::ResMut<Stage> stage, engine::Res<BoardGame> game,
                     engine::Res<world::Board> board, engine::Res<world::SetUpState> setup,
                     std::optional<engine::Res<minigame::Minigame>> minigame,
                     engine::Res<quorvex_render::sight::ViewWalls> walls,
                     engine::Res<quorvex_render::collision::WorldCollision> collision,
                     engine::Res<quorvex_render::terrain::TerrainHeights> terrain, engine::Res<jail::Cut> cut,
                     CameraPads pads, CameraPawns pawns, BoardCameras cameras);

}  // namespace vakle::show
