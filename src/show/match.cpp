/*
 * Builds the BoardGame that the show plays, either a whole match or one minigame. For a match the
 * rules lay the game out, developer overrides from the environment change it, and only then is the
 * shown state filled, so that the first display agrees with the changed rules state. A single
 * minigame goes through the same creation and then swaps in a second lay-out that holds the
 * minigame prompt. The remaining functions look up bot and stand names.
 */
#include "show/match.hpp"

#include <limits>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/i18n.hpp"
#include "rules/layout.hpp"

namespace vakle::show {

namespace {

// The pieces of a comma list, in order.
std::vector<std::string_view> pieces(std::string_view text) {
    // The views point into the given text, which must outlive them. Empty pieces are kept: "a,,b"
    // gives three pieces and an empty text gives one.
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(',', from);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::vector<rules::SpaceIx> dev_spaces(std::size_t space_count) {
    std::vector<rules::SpaceIx> out;
    if (const auto text = env_text("VAKLE_DEV_SPACE"))
        for (const std::uint64_t v : numbers_in(*text, ','))
            if (v < space_count) out.push_back(static_cast<rules::SpaceIx>(v));
    return out;
}

void dev_kinds(rules::board::BoardModel& board) {
    const auto text = env_text("VAKLE_DEV_KIND");
    if (!text) return;
    for (const std::string_view piece : pieces(*text)) {
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const auto index = parse_u64(trim_blanks(piece.substr(0, eq)));
        const auto kind = rules::space_kind_from_name(trim_blanks(piece.substr(eq + 1)));
        if (index && kind && *index < board.spaces.size()) board.spaces[*index].kind = *kind;
    }
}

void dev_rolls(rules::Game& game) {
    const auto text = env_text("VAKLE_DEV_ROLLS");
    if (!text) return;
    std::vector<std::uint32_t> rolls;
    for (const std::string_view piece : pieces(*text))
        if (const auto v = parse_u32(trim_blanks(piece))) rolls.push_back(*v);
    game.forced_dice = std::move(rolls);
}

void dev_moon(rules::Game& game, std::deque<rules::Event>& events) {
    const auto text = env_text("VAKLE_DEV_MOON");
    if (!text) return;
    const auto stand = parse_u64(*text);
    const std::size_t stands = game.board.in_play.size();
    // This also turns away a board with no stands in play, so the modulo below cannot divide by
    // zero.
    if (!stand || *stand >= stands) return;
    game.moon = static_cast<rules::StandIx>(*stand);
    // The prophecy moves on when the moon is put on its stand: with five stands and the moon set
    // to 4 it becomes (4 + 1) % 5 = 0.
    if (game.prophecy == game.moon) game.prophecy = static_cast<rules::StandIx>((*stand + 1) % stands);
    // The events were made by the lay-out before this override, so moon moves without a second
    // moon are rewritten to match the game.
    for (auto& e : events)
        if (auto* moves = std::get_if<rules::event::MoonMoves>(&e); moves && !moves->second) {
            moves->stand = game.moon;
            moves->next = game.prophecy;
        }
}

// The start gold every seat shows.
std::uint32_t dev_gold(rules::Game& game) {
    const auto text = env_text("VAKLE_DEV_GOLD");
    const auto gold = text ? parse_u32(*text) : std::nullopt;
    if (!gold) return rules::START_GOLD;
    for (auto& p : game.players) p.gold = *gold;
    return *gold;
}

std::optional<rules::Seat> dev_jail(rules::Game& game) {
    const auto text = env_text("VAKLE_DEV_JAIL");
    const auto seat = text ? parse_u64(*text) : std::nullopt;
    if (!seat || *seat >= rules::SEATS) return std::nullopt;
    const auto s = static_cast<rules::Seat>(*seat);
    game.players[s].jail_rounds = rules::JAIL_ROUNDS;
    // When the jailed seat is the one whose turn is pending, the prompt has to change along with
    // its jail rounds.
    if (const auto* turn = std::get_if<rules::prompt::Turn>(&game.prompt); turn && turn->seat == s)
        game.prompt = rules::prompt::Stockade{s};
    return s;
}

std::array<std::string, 4> names_of(const rules::Game& game) {
    std::array<std::string, 4> names;
    for (std::size_t i = 0; i < 4; ++i) names[i] = game.players[i].name;
    return names;
}

}  // namespace

std::string bot_name(std::uint64_t seed, rules::Seat seat) {
    // The seats lie 3 rows apart and seat 3 only 9 from seat 0, so the four names differ: seed 13
    // gives rows 13, 1, 4 and 7.
    return BOT_NAMES[(seed + 3u * static_cast<std::uint64_t>(seat)) % BOT_NAMES.size()];
}

BoardGame new_game(rules::board::BoardModel board, std::array<std::uint32_t, 4> heroes,
                   std::optional<rules::Seat> local_seat, std::uint32_t rounds, std::uint64_t seed) {
    std::array<std::string, 4> names;
    for (rules::Seat i = 0; i < 4; ++i) {
        names[i] = local_seat == i ? i18n::tr("board-you") : bot_name(seed, i);
        if (heroes[i] >= HERO_ROWS) {
            spdlog::warn("board: hero {} of seat {} is past the hero table, taking hero 0", heroes[i], i);
            heroes[i] = 0;
        }
    }
    // The space count has to be read before the board is moved into the lay-out below.
    const auto spaces = dev_spaces(board.spaces.size());
    auto laid = rules::layout::lay_out(std::move(board), std::move(names), rounds, seed,
                                       env_set("VAKLE_ALL_STANDS"));
    rules::Game& game = laid.game;
    dev_kinds(game.board);
    for (rules::Seat seat = 0; seat < 4; ++seat) {
        std::size_t k = 0;
        for (std::size_t at = 0; at < game.seat_order.size(); ++at)
            if (game.seat_order[at] == seat) {
                k = at;
                break;
            }
        // Override spaces are dealt in turn order and the last one repeats: with spaces 5 and 9,
        // the first seat in order starts on 5 and the other three on 9.
        game.players[seat].space = spaces.empty() ? game.board.start : spaces[std::min(k, spaces.size() - 1)];
    }
    dev_rolls(game);
    std::deque<rules::Event> events(laid.events.begin(), laid.events.end());
    dev_moon(game, events);
    const std::uint32_t start_gold = dev_gold(game);
    const auto jailed = dev_jail(game);

    BoardGame out;
    out.local_seat = local_seat;
    out.heroes = heroes;
    out.seed = seed;
    out.rng = seed ^ SHOW_SEED;
    out.shown.gold.fill(start_gold);
    for (std::size_t i = 0; i < 4; ++i) out.shown.pos[i] = game.players[i].space;
    if (jailed) {
        out.shown.jail[*jailed] = rules::JAIL_ROUNDS;
        out.shown.jailed[*jailed] = true;
    }
    // The positions and this flag are read from the game before the next line moves it away.
    out.shown.finale = game.round + rules::FINALE_ROUNDS > game.rounds;
    out.rules = std::move(game);
    out.events = std::move(events);
    return out;
}

BoardGame prepare_match(rules::board::BoardModel board, std::array<std::uint32_t, 4> heroes,
                        std::optional<rules::Seat> local_seat, std::uint64_t seed, std::uint8_t kind,
                        rules::TeamMode mode) {
    BoardGame out = new_game(board, heroes, local_seat, 1, seed);
    // The names come from the first game, so both lay-outs carry the same ones. The board was
    // copied into that game, which leaves this one free to be moved.
    auto second = rules::layout::lay_out(std::move(board), names_of(out.rules), 1, seed, env_set("VAKLE_ALL_STANDS"));
    const std::array<rules::Seat, 4> s = rules::shuffle_seats(second.game);
    std::vector<rules::Team> teams;
    // With shuffled seats {2, 0, 3, 1}, two against two gives {2, 0} and {3, 1}, and the last case
    // gives {2} against {0, 3, 1}.
    if (mode == rules::TeamMode::FreeForAll) teams = rules::solo_teams(0, 4);
    else if (mode == rules::TeamMode::TwoVsTwo) teams = {{s[0], s[1]}, {s[2], s[3]}};
    else teams = {{s[0]}, {s[1], s[2], s[3]}};
    second.game.prompt = rules::prompt::Minigame{std::move(teams), mode};
    out.rules = std::move(second.game);
    out.events.clear();
    out.single = std::pair{kind, mode};
    return out;
}

std::string stand_name(const BoardGame& game, rules::StandIx s) {
    const auto* stand = rules::stand_in_play(game.rules, s);
    return stand ? stand->name : std::string();
}

std::optional<std::string> moon_names(std::optional<rules::StandIx> moon, std::optional<rules::StandIx> second_moon,
                                      const std::vector<rules::board::MoonStand>& stands) {
    const auto name = [&](rules::StandIx s) { return s < stands.size() ? stands[s].name : std::string(); };
    // Without a first moon there is no text, even when a second one is given.
    if (!moon) return std::nullopt;
    if (!second_moon) return name(*moon);
    return i18n::tr("board-moon-names", platform::fluent::Args{{"first", name(*moon)}, {"second", name(*second_moon)}});
}

}  // namespace vakle::show
