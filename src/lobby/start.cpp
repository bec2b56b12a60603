/*
 * Turns a lobby group into a game. On the sending side make_setup deals out seats and heroes and
 * fills the gaps with bots, and fill_bots sends the result to the server. On the receiving side
 * begin_game takes a start out of online.start, checks it with playable_start and builds the local
 * game and match from it. The setup carries seats, heroes, names and seed, so begin_game deals
 * nothing out anew.
 */
#include "lobby/start.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "lobby/lobby.hpp"
#include "menu/state.hpp"
#include "net/session.hpp"
#include "rules/rng.hpp"

namespace vakle::lobby {

namespace qo = quorvex_online;

namespace {
constexpr std::uint64_t HERO_COUNT = show::HERO_ROWS;
// Mixed into the game's seed so that the bots' shuffle does not start from the seed itself.
constexpr std::uint64_t BOT_SHUFFLE = 0xB075;

// Failing to make the folder or open the file is passed over in silence, so a start never stops
// here. Truncating leaves exactly "on" in the file, however often it is written.
void write_marker() {
    std::error_code ec;
    const auto path = net::online_game_path();
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << "on";
}
}  // namespace

std::uint64_t start_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before the epoch gives a negative count, which the cast would turn into a huge
    // number; a fixed seed is used instead.
    if (ns < 0) return 7;
    return static_cast<std::uint64_t>(ns);
}

// Takes seed and build as parameters and reads no clock, so the same input deals the same seats
// and heroes.
net::Setup make_setup(const qo::Group& group, const menu::TitleMenu& menu, std::string_view board, std::uint64_t level,
                      std::uint64_t seed, std::string_view build) {
    const auto members = seated_members(group);
    std::vector<net::MemberState> states;
    std::vector<std::optional<std::uint64_t>> wishes;
    for (const auto* m : members) {
        states.push_back(net::MemberState::deserialize(m->state));
        wishes.push_back(states.back().seat);
    }
    // Members, states and seats share one index from here on.
    const auto seats = assign_seats(wishes);

    net::Setup setup;
    setup.seed = seed;
    std::array<bool, 4> taken_seat{};
    std::array<bool, HERO_COUNT> taken_hero{};
    for (std::size_t i = 0; i < members.size(); ++i) {
        // A hero already taken moves on to the next free number, going back to 0 after the last.
        // Two members who both wish for hero 0 get 0 and 1, the earlier one in the list keeping
        // the wish.
        std::uint64_t hero = states[i].hero % HERO_COUNT;
        while (taken_hero[hero]) hero = (hero + 1) % HERO_COUNT;
        taken_hero[hero] = true;
        const std::uint32_t seat = seats[i];
        taken_seat[seat] = true;
        setup.heroes[seat] = hero;
        setup.owners[seat] = members[i]->player.id;
        setup.names[seat] = net::player_name(members[i]->player.name, members[i]->player.id);
    }

    // Collected in rising order, so the shuffle's result depends only on the seed and on which
    // heroes are left.
    std::vector<std::uint64_t> rest;
    for (std::uint64_t h = 0; h < HERO_COUNT; ++h)
        if (!taken_hero[h]) rest.push_back(h);
    rules::rng::Rng rng{seed ^ BOT_SHUFFLE};
    rules::rng::shuffle(rng, std::span<std::uint64_t>(rest));
    std::size_t next = 0;
    for (std::uint8_t seat = 0; seat < 4; ++seat) {
        if (taken_seat[seat]) continue;
        // Each bot takes the next hero of the shuffled rest, so no two seats share one. No owner
        // is written for a bot's seat.
        setup.heroes[seat] = rest[next++];
        setup.names[seat] = show::bot_name(seed, seat);
    }

    setup.rounds = ROUND_CHOICES[std::min<std::size_t>(menu.rounds, ROUND_CHOICES.size() - 1)];
    setup.board = std::string(board);
    setup.build = std::string(build);
    // Set only for a single minigame: its presence is what makes begin_game prepare a match
    // instead of a board game.
    if (menu.single) setup.single = kind_id_string(menu.kind);
    setup.kind = menu.teams;
    // Levels above 2 are held at 2 before the narrowing cast; a plain cast would turn 256 into 0.
    setup.level = static_cast<std::uint8_t>(std::min<std::uint64_t>(level, 2));
    return setup;
}

// Only sends the setup; no game begins here. A given round count replaces the one from the menu.
void fill_bots(const net::Online& online, const menu::TitleMenu& menu, std::string_view board, std::uint64_t level,
               std::optional<std::uint32_t> rounds) {
    if (!online.group) return;
    net::Setup setup = make_setup(*online.group, menu, board, level, start_seed(), build_id());
    if (rounds) setup.rounds = *rounds;
    spdlog::info("online: starting a game for {} players", seated_members(*online.group).size());
    online.send(qo::to_server::Start{setup.to_json()});
}

// Guarantees what begin_game relies on: an account, a seat owned by it, and hero numbers within
// range.
bool playable_start(const net::Setup& setup, const std::optional<qo::Player>& me) {
    if (!me) return false;
    if (std::none_of(setup.owners.begin(), setup.owners.end(), [&](const auto& o) { return o == me->id; })) return false;
    return std::all_of(setup.heroes.begin(), setup.heroes.end(), [](std::uint64_t h) { return h < HERO_COUNT; });
}

std::optional<BegunGame> begin_game(net::Online& online, Lobby& lobby, const rules::board::BoardModel& current) {
    // Both are taken out before any check, so a refused start is not tried again on the next call.
    std::optional<net::Setup> taken = std::exchange(online.start, std::nullopt);
    std::optional<net::CatchUp> catch_up = std::exchange(online.catch_up, std::nullopt);
    lobby.ready = false;
    if (!taken || !playable_start(*taken, online.me)) {
        spdlog::info("online: a game started without a seat here");
        return std::nullopt;
    }
    // A player who left the group as the host started: the start is not this player's any more.
    if (!online.group) {
        spdlog::info("online: a game started after this player left the group");
        return std::nullopt;
    }
    const net::Setup& setup = *taken;
    const std::uint64_t me = online.me->id;
    // The loop needs no bound, since playable_start has found this player among the owners.
    std::uint8_t seat = 0;
    while (setup.owners[seat] != me) ++seat;
    const std::uint64_t leader = online.group->leader;

    write_marker();

    // A board id that is not built in falls back to the board in use.
    rules::board::BoardModel board = builtin_board(setup.board).value_or(current);
    std::array<std::uint32_t, 4> heroes{};
    for (std::size_t i = 0; i < 4; ++i) heroes[i] = static_cast<std::uint32_t>(setup.heroes[i]);
    // An unknown minigame id gives no kind, and the start then becomes a board game with the
    // setup's rounds.
    const std::optional<std::uint8_t> kind = setup.single ? minigame_kind(*setup.single) : std::nullopt;
    show::BoardGame game =
        kind ? show::prepare_match(std::move(board), heroes, seat, setup.seed, *kind,
                                   static_cast<rules::TeamMode>(setup.kind % 3))
             : show::new_game(std::move(board), heroes, seat, setup.rounds, setup.seed);
    // Each player sees "you" in the current language on the own seat and the setup's names on the
    // others.
    for (std::size_t i = 0; i < 4; ++i) game.rules.players[i].name = i == seat ? i18n::tr("board-you") : setup.names[i];

    spdlog::info("online: game begins, seat {} ({})", seat, leader == me ? "leader" : "player");
    auto match = net::Match::begin(setup, me, leader, catch_up);
    if (!match) return std::nullopt;
    // A member may have left as the start came, with no group update to follow once the game
    // runs: the seats of players no longer in the group go to the bot now.
    net::free_seats_of_absent_players(*match, online, online.group, online.group);
    return BegunGame{std::move(game), std::move(*match)};
}

}  // namespace vakle::lobby
