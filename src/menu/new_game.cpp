/*
 * Turns one frame of input into changes of the new-game rows, and builds the game when a match
 * starts. new_game_rows moves the cursor first and then applies left, right and confirm to the row
 * it has reached. Board and hero changes are handed back in RowOutcome for the caller to carry
 * out, while the other values go straight into the menu or the settings. start_game uses up the
 * menu's seed and gets the four heroes from match_heroes.
 */
#include "menu/new_game.hpp"

#include <algorithm>
#include <numeric>
#include <span>

#include "common/launch.hpp"
#include "rules/rng.hpp"
#include "world/heroes.hpp"

namespace vakle::menu {

namespace {

constexpr std::uint32_t LEVELS = 3;
constexpr std::uint32_t TEAM_MODES = 3;

std::int64_t wrap(std::int64_t value, std::int64_t n) { return ((value % n) + n) % n; }

// Cursor values do not follow the screen order, so moves work on positions in ROW_CURSORS. A value
// not found there counts as the top row.
std::size_t row_position(std::uint32_t cursor) {
    const auto at = std::find(ROW_CURSORS.begin(), ROW_CURSORS.end(), cursor);
    return at == ROW_CURSORS.end() ? 0 : static_cast<std::size_t>(at - ROW_CURSORS.begin());
}

}  // namespace

RowOutcome new_game_rows(TitleMenu& menu, const MenuInput& input, bool pick_open, Settings& settings,
                         MenuEffects& effects) {
    RowOutcome out;
    const std::int32_t vertical = static_cast<std::int32_t>(input.down) - static_cast<std::int32_t>(input.up);
    if (input.up || input.down) {
        // Down from the board row goes from position 1 to 2, which holds cursor 4, the difficulty
        // row. Up and down together cancel out, though the sound still plays.
        const auto p = wrap(static_cast<std::int64_t>(row_position(menu.cursor)) + vertical, 5);
        menu.cursor = ROW_CURSORS[static_cast<std::size_t>(p)];
        effects.sound(MOVE_SOUND);
    }
    const std::int32_t sideways = static_cast<std::int32_t>(input.right) - static_cast<std::int32_t>(input.left);

    if (menu.cursor == ROW_LEVEL) {
        // Confirm counts as one step forward, so together with left it cancels to 0 and nothing is
        // saved.
        const std::int32_t step = sideways + (input.confirm ? 1 : 0);
        if (step != 0) {
            settings.minigames = static_cast<std::size_t>(wrap(static_cast<std::int64_t>(settings.minigames) + step, LEVELS));
            effects.save = true;
            effects.sound(MOVE_SOUND);
        }
        return out;
    }

    std::int32_t step = sideways;
    bool from_confirm = false;
    if (input.confirm && (menu.cursor == ROW_ROUNDS || menu.cursor == ROW_BOARD)) {
        // Returns before the step is used, so left or right in the same frame is dropped while
        // confirm asks for the pick.
        if (menu.cursor == ROW_BOARD && !menu.single) {
            // The pick opens once; while it shows, a confirm here changes nothing.
            if (!pick_open) {
                out.open_pick = true;
                effects.sound(OPEN_SOUND);
            }
            return out;
        }
        // Confirm replaces any sideways step and moves one forward.
        step = 1;
        from_confirm = true;
    }

    if (menu.cursor == ROW_START || menu.cursor == ROW_BACK) {
        out.hero_step = sideways;
        return out;
    }
    if (step == 0 || (menu.cursor != ROW_ROUNDS && menu.cursor != ROW_BOARD)) return out;

    effects.sound(MOVE_SOUND);
    if (menu.single && menu.cursor == ROW_ROUNDS) {
        menu.kind = static_cast<std::uint8_t>(wrap(static_cast<std::int64_t>(menu.kind) + step, MINIGAME_IDS.size()));
        // Keeps the card in line with the kind, because new_game_back puts the cursor on that
        // card.
        menu.card = menu.kind;
    } else if (menu.single) {
        menu.teams = static_cast<std::uint8_t>(wrap(static_cast<std::int64_t>(menu.teams) + step, TEAM_MODES));
    } else if (menu.cursor == ROW_BOARD) {
        out.board_step = step;
    } else if (from_confirm) {
        // Confirm can only go forward, so it wraps from the last choice to the first; left and
        // right stop at both ends.
        menu.rounds = static_cast<std::uint32_t>(wrap(static_cast<std::int64_t>(menu.rounds) + 1, ROUND_CHOICES.size()));
    } else {
        const auto last = static_cast<std::int64_t>(ROUND_CHOICES.size() - 1);
        menu.rounds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(menu.rounds) + step, 0, last));
    }
    return out;
}

bool new_game_back(TitleMenu& menu, const MenuInput& input) {
    if (!input.back && !(input.confirm && menu.cursor == ROW_BACK)) return false;
    if (menu.single) {
        menu.screen = SCREEN_MINIGAMES;
        menu.cursor = menu.card;
    } else {
        menu.screen = SCREEN_TITLE;
        menu.cursor = 0;
    }
    return true;
}

std::array<std::uint32_t, 4> match_heroes(std::uint32_t hero, std::uint32_t seat, std::uint64_t seed) {
    constexpr std::size_t HERO_COUNT = world::HEROES.size();
    // Has room for all heroes but one, so `hero` must be below HERO_COUNT for exactly one to be
    // skipped in the loop.
    std::array<std::uint32_t, HERO_COUNT - 1> others{};
    std::size_t n = 0;
    for (std::uint32_t h = 0; h < HERO_COUNT; ++h)
        if (h != hero) others[n++] = h;
    rules::rng::Rng rng{seed ^ BOT_HERO_SEED};
    // The order depends only on seed and hero, so the same pair gives the same opponents.
    rules::rng::shuffle(rng, std::span<std::uint32_t>(others.data(), n));
    const std::uint32_t local = std::min<std::uint32_t>(seat, 3);
    std::array<std::uint32_t, 4> heroes{};
    std::size_t next = 0;
    // With hero 5 in seat 2 the result is others[0], others[1], 5, others[2]. No hero appears
    // twice.
    for (std::uint32_t s = 0; s < 4; ++s) heroes[s] = s == local ? hero : others[next++];
    return heroes;
}

show::BoardGame start_game(TitleMenu& menu, const show::BoardGame& current, std::uint64_t elapsed_nanos) {
    // Kept before the menu's seed is advanced, since this match is built from the old value.
    const std::uint64_t seed = menu.seed;
    // The next start from the menu is another match.
    rules::rng::Rng next{seed};
    menu.seed = rules::rng::next(next);
    const auto heroes = match_heroes(menu.hero, menu.seat, seed);
    const rules::Seat local = static_cast<rules::Seat>(std::min<std::uint32_t>(menu.seat, 3));
    // A copy, so that moving it into the new game leaves the current one's board intact.
    rules::board::BoardModel board = current.rules.board;
    if (menu.single)
        return show::prepare_match(std::move(board), heroes, local, seed ^ elapsed_nanos, menu.kind,
                                   static_cast<rules::TeamMode>(menu.teams % TEAM_MODES));
    const std::uint32_t rounds = ROUND_CHOICES[std::min<std::size_t>(menu.rounds, ROUND_CHOICES.size() - 1)];
    return show::new_game(std::move(board), heroes, local, rounds, seed);
}

}  // namespace vakle::menu
