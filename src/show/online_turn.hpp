// The stage runner's side of an online match: catch-up, take-over, the following game's acts
// and the leading game's wait for a remote seat.
#pragma once

#include "rules/mod.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"

namespace vakle::show {

inline constexpr float REMOTE_LIMIT = 30.0f;       // show seconds before the bot decides for a remote seat
inline constexpr float REMOTE_AWAY_LIMIT = 8.0f;   // the same for a player marked away
inline constexpr float RESULT_LIMIT = 6.0f;        // show seconds a following game waits for its minigame's end

// The shown state rebuilt from the rules state.
ShownState shown_from_rules(const rules::Game& game);

// The decision step's online handling with a match present (catch-up, take-over and, when not
// leading, the following game's turn). True when the frame ends here; false: the runner goes on
// with its own dispatch (the minigame hand-over, the game over, or the local seat's decision).
bool online_turn(ShowFrame& frame, const rules::Prompt& prompt);

// The leading game and a prompt seat owned by another player: the oldest fitting wish, else
// the bot once the seat waited too long. Ends the frame.
void remote_seat(ShowFrame& frame, const rules::Prompt& prompt);

}  // namespace vakle::show
