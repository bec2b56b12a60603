/*
 * Carries a pending minigame prompt, and later the end of the game, from frame to frame until each
 * is settled. The minigame prompt is polled: a call returns to wait, starts the minigame or, once
 * that has finished, ends it and passes its places on. The step reached is not stored here but
 * read from whether the frame holds a minigame or a carousel. Leaving, returning to the lobby and
 * waiting are requested through flags on the Stage, while a new game replaces the BoardGame in
 * place.
 */
#include "show/handover.hpp"

#include <utility>

#include "common/env.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "minigame/kinds.hpp"
#include "minigame/results.hpp"
#include "minigame/setup.hpp"
#include "show/submit.hpp"

namespace vakle::show {

namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

void submit_places(ShowFrame& frame, const Places& places) {
    submit_action(frame, 0, rules::action::MinigameDone{{places.begin(), places.end()}});
}

std::uint8_t minigame_level(const ShowFrame& frame) {
    const net::Match* match = frame.match;
    if (match && !match->local_only && match->setup && match->setup->level) return *match->setup->level;
    return static_cast<std::uint8_t>(frame.settings.minigames);
}

// The running minigame has finished: end it and hand its places on.
void finish_minigame(ShowFrame& frame, const rules::prompt::Minigame& prompt) {
    BoardGame& game = frame.game;
    Stage& stage = frame.stage;
    const minigame::Minigame& mg = *frame.minigame;
    // A single minigame has no board round to continue: its places are not submitted, and the
    // stage goes to the lobby in a match that is not local, otherwise it leaves.
    if (game.single) {
        minigame::end_minigame(frame.commands, mg);
        stage.targets = {};
        if (frame.match && !frame.match->local_only)
            stage.to_lobby = true;
        else
            stage.leave = true;
        return;
    }
    // Reported places are used only when there is one for each of the four seats; otherwise they
    // are drawn. They are copied out before the minigame is ended below.
    Places places{};
    if (mg.places && mg.places->size() == places.size())
        std::copy(mg.places->begin(), mg.places->end(), places.begin());
    else
        places = roll_places(prompt, game.rng);
    end_minigame_on_board(frame);
    // A side that does not lead submits nothing and marks the stage as awaiting the result.
    if (frame.match && !frame.match->leading) {
        stage.awaiting_result = true;
        return;
    }
    submit_places(frame, places);
}

}  // namespace

void end_minigame_on_board(ShowFrame& frame) {
    if (!frame.minigame) return;
    minigame::end_minigame(frame.commands, *frame.minigame);
    frame.stage.targets = {};
    if (frame.pawns) {
        const ShownState& shown = frame.game.shown;
        world::SeatSpaces all{};
        for (std::size_t s = 0; s < all.size(); ++s) all[s] = shown.pos[s];
        place_pawns(*frame.pawns, frame.board, shown.pos, all, engine::Visibility::Hidden);
    }
    frame.stage.begin_wait = {true, 0.0f};
}

std::uint8_t forced_minigame(std::uint8_t kind) {
    if (kind != NO_KIND) return kind;
    const auto id = env_text("VAKLE_MINIGAME");
    if (!id) return NO_KIND;
    return minigame_kind(*id).value_or(NO_KIND);
}

Places roll_places(const rules::prompt::Minigame& minigame, std::uint64_t& rng) {
    Places places{4, 4, 4, 4};
    if (minigame.mode == rules::TeamMode::FreeForAll) {
        std::array<std::uint32_t, 4> order{0, 1, 2, 3};
        for (std::size_t i = 3; i >= 1; --i) {
            const std::uint64_t x = show_draw(rng);
            std::swap(order[i], order[x % (i + 1)]);
        }
        // The order lists the seats from first to last and the places invert it: order {2, 0, 3,
        // 1} gives places {2, 4, 1, 3}.
        for (std::size_t k = 0; k < order.size(); ++k) places[order[k]] = static_cast<std::uint32_t>(k + 1);
        return places;
    }
    // The draw comes before the empty check, so a prompt without teams still advances the
    // generator once, and every seat gets place 4.
    const std::uint64_t x = show_draw(rng);
    if (minigame.teams.empty()) return places;
    // With teams {0, 2} and {1, 3} and a draw of 7, team 1 wins and the places are {2, 1, 2, 1}; a
    // seat in no team keeps 4.
    const std::size_t winner = x % minigame.teams.size();
    for (std::size_t t = 0; t < minigame.teams.size(); ++t)
        for (rules::Seat seat : minigame.teams[t])
            if (seat < places.size()) places[seat] = t == winner ? 1 : 2;
    return places;
}

std::array<std::string, 4> seat_names4(const BoardGame& game) {
    std::array<std::string, 4> names;
    for (std::size_t s = 0; s < names.size(); ++s) names[s] = game.rules.players[s].name;
    return names;
}

// The multiplier is odd, so under wrapping multiplication two different rounds of one game get
// different seeds; round 0 would leave the seed unchanged.
std::uint64_t minigame_seed(std::uint64_t seed, std::uint32_t round) { return seed ^ (std::uint64_t{round} * GOLDEN); }

void restart_game(BoardGame& game, Stage& stage, const world::Board& board, PawnBodies* pawns) {
    // The seed has to be drawn before the assignment, which replaces the generator along with the
    // rest of the game.
    const std::uint64_t seed = show_draw(game.rng);
    game = new_game(game.rules.board, game.heroes, game.local_seat, game.rules.rounds, seed);
    stage.reset();
    if (!pawns) return;
    const rules::SpaceIx start = game.rules.board.start;
    place_pawns(*pawns, board, {start, start, start, start}, {start, start, start, start},
                engine::Visibility::Inherited);
}

void minigame_handover(ShowFrame& frame, const rules::prompt::Minigame& prompt) {
    BoardGame& game = frame.game;
    Stage& stage = frame.stage;
    // Ending a single minigame leaves its prompt pending, so without this check a later call could
    // start it again.
    if (stage.leave || stage.to_lobby) return;
    if (frame.minigame) {
        if (frame.minigame->phase == minigame::PHASE_FINISHED) finish_minigame(frame, prompt);
        return;
    }
    if (!frame.game_data) {
        // While the install is still being opened its data may yet come (a match started at once
        // from the launch options reaches its minigame in the first frames): wait for it.
        if (frame.install_opening) return;
        submit_places(frame, roll_places(prompt, game.rng));
        return;
    }
    // The minigame plays with the seats' pawns: a match started at once from the launch options
    // reaches its minigame before the board's set-up has placed them; wait for them.
    if (frame.pawns && frame.pawns->is_empty()) return;
    std::uint8_t kind = forced_minigame(game.single ? game.single->first : NO_KIND);
    if (kind == NO_KIND) kind = minigame::kind_byte(minigame::kind_for_round(game.seed, game.rules.round));

    const net::Match* match = frame.match;
    const bool carousel = !game.single && !(match && match->replaying);
    if (carousel) {
        if (!frame.carousel) {
            if (frame.snapshots)
                carousel::spawn_carousel(frame.commands, static_cast<minigame::MgKind>(kind), frame.snapshots);
            return;
        }
        // A carousel spawned by an earlier call holds the start back until it has run 5.5 seconds;
        // it is then removed and the minigame started in the same call.
        if (frame.carousel->elapsed < CAROUSEL_SECONDS) return;
        carousel::despawn_carousel(frame.commands, *frame.carousel);
    }

    std::optional<minigame::Seat> human;
    if (game.local_seat && !env_set("VAKLE_DEV_SELF_BOT")) human = static_cast<minigame::Seat>(*game.local_seat);
    const std::uint32_t round = game.rules.round;
    minigame::start_minigame(frame.commands, match && !match->leading, prompt, human, seat_names4(game),
                             minigame_seed(game.seed, round), round, static_cast<minigame::MgKind>(kind),
                             minigame_level(frame));
}

void game_over(ShowFrame& frame, const DecisionInput& input) {
    Stage& stage = frame.stage;
    if (frame.match) {
        stage.prompt_line = i18n::tr("board-over-to-lobby");
        stage.over_time += frame.move_dt;
        if (input.confirm || (env_set("VAKLE_DEV_RELOBBY") && stage.over_time > OVER_AUTO_SECONDS))
            stage.to_lobby = true;
        return;
    }
    // A step of -1 wraps to the largest size_t and the mask keeps the lowest bit, so 0 becomes 1
    // and 1 becomes 0, just as with +1.
    stage.selection = (stage.selection + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(input.step))) & 1u;
    bool decided = input.confirm;
    // A click picks and confirms at once, overriding the step.
    if (input.clicks.choice) {
        stage.selection = *input.clicks.choice != 0 ? 1 : 0;
        decided = true;
    }
    stage.prompt_line = i18n::tr("board-over-choices");
    stage.over_time += frame.move_dt;
    const bool automatic = env_set("VAKLE_DEV_RESTART") && stage.over_time > OVER_AUTO_SECONDS;
    if (!decided && !automatic) return;
    if (env_set("VAKLE_QUIT_AT_END")) return;
    // The timed restart ignores the selection, so it starts a new game even while leaving is
    // selected.
    if (automatic || stage.selection != 1) {
        restart_game(frame.game, stage, frame.board, frame.pawns);
        return;
    }
    stage.leave = true;
    stage.to_title = true;
}

}  // namespace vakle::show
