/*
 * Drives one cursor over the cards (0 to 14) and the bottom row (15 to 17), first moving it and
 * then handling confirm and back in the same frame. The card field remembers the last chosen card
 * while the cursor is on the bottom row, and it decides which minigame is played.
 */
#include "menu/minigames.hpp"

namespace vakle::menu {

namespace {

// Takes the minigame from the card field, so a caller must bring that up to date first.
void play(TitleMenu& menu, std::uint8_t screen, std::uint32_t cursor, MenuEffects& effects) {
    menu.single = true;
    menu.kind = menu.card;
    menu.screen = screen;
    menu.cursor = cursor;
    effects.sound(OPEN_SOUND);
}

}  // namespace

void minigame_grid(TitleMenu& menu, const MenuInput& input, MenuEffects& effects) {
    const std::int64_t up = input.up, down = input.down, left = input.left, right = input.right;
    if (menu.cursor < CARD_COUNT) {
        // A row holds five cards. Up from card 2 gives -3, which wraps to 12; down from 12 gives
        // 17, past the grid, and lands on PLAY_HERE with the card kept.
        const std::int64_t m = (down - up) * 5 + right - left;
        if (m != 0) {
            std::int64_t n = static_cast<std::int64_t>(menu.cursor) + m;
            if (n >= static_cast<std::int64_t>(CARD_COUNT)) {
                menu.cursor = PLAY_HERE;
            } else {
                if (n < 0) n += CARD_COUNT;
                menu.cursor = static_cast<std::uint32_t>(n);
                menu.card = static_cast<std::uint8_t>(n);
            }
            effects.sound(MOVE_SOUND);
        }
    } else if (input.up) {
        menu.cursor = menu.card;
        effects.sound(MOVE_SOUND);
    } else if (right != left) {
        const std::int64_t position = static_cast<std::int64_t>(menu.cursor) - PLAY_HERE;
        // Adding 3 before the second remainder keeps the result positive: left from PLAY_HERE
        // gives -1, then 2, which is MINIGAMES_BACK.
        menu.cursor = PLAY_HERE + static_cast<std::uint32_t>(((position + right - left) % 3 + 3) % 3);
        effects.sound(MOVE_SOUND);
    }

    bool back = input.back;
    if (input.confirm) {
        if (menu.cursor < CARD_COUNT) {
            // The moves above set cursor and card together, so they differ here only if the cursor
            // was set elsewhere. Such a click just selects; confirming the selected card starts
            // it.
            if (input.clicked && menu.cursor != menu.card) {
                menu.card = static_cast<std::uint8_t>(menu.cursor);
                effects.sound(MOVE_SOUND);
            } else {
                menu.card = static_cast<std::uint8_t>(menu.cursor);
                play(menu, SCREEN_NEW_GAME, 2, effects);
            }
        } else if (menu.cursor == PLAY_HERE) {
            play(menu, SCREEN_NEW_GAME, 2, effects);
        } else if (menu.cursor == PLAY_ONLINE) {
            play(menu, SCREEN_ONLINE, 0, effects);
            effects.online = true;
        } else if (menu.cursor == MINIGAMES_BACK) {
            back = true;
        }
    }
    // Once play has switched the screen, a back press in the same frame no longer applies.
    if (back && menu.screen == SCREEN_MINIGAMES) {
        menu.screen = SCREEN_TITLE;
        menu.cursor = 1;
    }
}

}  // namespace vakle::menu
