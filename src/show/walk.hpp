// Following a walking pawn: moving its target from route point to route point, ending the walk,
// and rescuing a pawn that makes no progress (one step back, then gliding).
#pragma once

#include "show/frame.hpp"

namespace vakle::show {

namespace walk {
inline constexpr float PASS = 1.2f;           // a route point counts as passed within this
inline constexpr float POINTS_LEFT = 10.0f;   // added to the measure while route points remain
inline constexpr float DONE = 1.4f;           // done within this of the goal, no points left
inline constexpr float PROGRESS = 0.05f;      // the measure must fall by more than this
inline constexpr float STEP_BACK_AFTER = 0.35f;
inline constexpr float STEP_BACK_LIMIT = 1.2f;
inline constexpr float ARRIVED_BACK = 0.5f;
inline constexpr float GLIDE_AFTER = 1.0f;
inline constexpr float GLIDE_SPEED = 7.0f;    // per second of the game clock
inline constexpr float MIN_GLIDE_DISTANCE = 0.01f;
}  // namespace walk

// One frame of the Stage's walk. True when the walk ended as done in this frame (the runner goes
// on); false when the frame ends here.
bool follow_walk(ShowFrame& frame);

}  // namespace vakle::show
