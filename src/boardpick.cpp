/*
 * Opens the board pick on a given board and tells whether a listed board can be played.
 */
#include "boardpick.hpp"

#include <algorithm>

namespace vakle::boardpick {

void select_board(BoardPick& pick, std::string_view board_id) {
    pick.open = true;
    // An id that matches neither entry 1 nor entry 2 selects entry 0.
    pick.selected = board_id == PICK_BOARDS[1].id ? 1 : board_id == PICK_BOARDS[2].id ? 2 : 0;
    pick.clicked.reset();
    pick.back_clicked = false;
}

bool playable(std::size_t index, std::span<const BoardModel> known) {
    if (index >= PICK_BOARDS.size()) return false;
    return std::any_of(known.begin(), known.end(),
                       [&](const BoardModel& model) { return model.id == PICK_BOARDS[index].id; });
}

}  // namespace vakle::boardpick
