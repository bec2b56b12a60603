// The board game's state, actions, events and refusals, and the one act function.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "rules/board.hpp"
#include "rules/rng.hpp"

namespace vakle::rules {

using Seat = std::uint32_t;
using SpaceIx = board::SpaceIx;
using StandIx = std::uint32_t;

inline constexpr std::uint32_t SEATS = 4;
inline constexpr std::uint32_t START_GOLD = 10;
inline constexpr std::uint32_t START_BONUS = 5;
inline constexpr std::uint32_t MOON_PRICE = 20;
inline constexpr std::uint32_t SPACE_GOLD = 3;
inline constexpr std::uint32_t SPACE_GOLD_FINALE = 6;
inline constexpr std::uint32_t CARD_WEALTH = 8;
inline constexpr std::uint32_t CARD_EMPTY_POCKETS = 6;
inline constexpr std::uint32_t CARD_SHARE = 2;
inline constexpr std::uint32_t WHEEL_GOLD = 10;
inline constexpr std::uint32_t WHEEL_LOSE = 5;
inline constexpr std::uint32_t DUEL_STAKE = 5;
inline constexpr std::uint32_t JAIL_ROUNDS = 2;
inline constexpr std::uint32_t BAIL = 5;
inline constexpr std::uint32_t JAIL_FREE_ROLL = 8;
inline constexpr std::uint32_t STEAL_CAP = 6;
inline constexpr std::uint32_t STEAL_CAP_FINALE = 12;
inline constexpr std::uint32_t MAX_ITEMS = 3;
inline constexpr std::uint32_t SHOP_MIN_GOLD = 5;
inline constexpr std::array<std::uint32_t, 3> MINIGAME_REWARDS{10, 5, 2};
inline constexpr std::uint32_t FINALE_ROUNDS = 3;

enum class Item : std::uint8_t { TrollDice = 0, Hearthstone = 1, LuckCard = 2 };
inline constexpr std::array<Item, 3> SHOP_OFFER{Item::TrollDice, Item::Hearthstone, Item::LuckCard};
std::uint32_t item_price(Item item);
std::string_view to_string(Item item);

enum class GoldReason : std::uint8_t {
    Lucky = 0, Unlucky = 1, Start = 2, Card = 3, Wheel = 4, Duel = 5,
    Minigame = 6, Moon = 7, Shop = 8, Steal = 9, Bail = 10,
};

enum class Card : std::uint8_t { Wealth = 0, EmptyPockets = 1, Swap = 2, Cannon = 3, Generous = 4, Fame = 5 };

enum class Prize : std::uint8_t { MinigameKing = 0, LuckyDuck = 1, Daredevil = 2 };

enum class TeamMode : std::uint8_t { FreeForAll = 0, TwoVsTwo = 1, OneVsThree = 2 };

// Outcome of the wheel of fortune; `gift` holds the item given for Gift.
struct WheelOutcome {
    enum class Kind : std::uint8_t { Gold = 0, Lose = 1, Gift = 2, Swap = 3 };
    Kind kind = Kind::Gold;
    std::optional<Item> gift;

    bool operator==(const WheelOutcome&) const = default;
};

enum class ActError : std::uint8_t { NotYourTurn = 0, WrongPrompt = 1, NoSuchChoice = 2 };
std::string_view to_string(ActError error);

using Team = std::vector<Seat>;

// ---- prompts: the one decision a game waits for ----
namespace prompt {
struct Turn { Seat seat = 0; bool operator==(const Turn&) const = default; };
struct Steal { Seat seat = 0; std::vector<Seat> victims; bool operator==(const Steal&) const = default; };
struct Fork { Seat seat = 0; std::vector<SpaceIx> options; bool operator==(const Fork&) const = default; };
struct Moon { Seat seat = 0; bool operator==(const Moon&) const = default; };
struct Shop { Seat seat = 0; std::vector<Item> offer; bool operator==(const Shop&) const = default; };
struct Stockade { Seat seat = 0; bool operator==(const Stockade&) const = default; };
struct Minigame {
    std::vector<Team> teams;
    TeamMode mode = TeamMode::FreeForAll;
    bool operator==(const Minigame&) const = default;
};
struct GameOver { bool operator==(const GameOver&) const = default; };
}  // namespace prompt

// Kinds in rank order: the variant index is the prompt kind's number.
using Prompt = std::variant<prompt::Turn, prompt::Steal, prompt::Fork, prompt::Moon, prompt::Shop,
                            prompt::Stockade, prompt::Minigame, prompt::GameOver>;

// The seat a prompt belongs to; none for Minigame and GameOver.
std::optional<Seat> prompt_seat(const Prompt& prompt);

// ---- actions a seat can take ----
namespace action {
struct Steal { Seat victim = 0; bool operator==(const Steal&) const = default; };
struct Roll { bool operator==(const Roll&) const = default; };
struct UseItem { std::uint32_t slot = 0; bool operator==(const UseItem&) const = default; };
struct Choose { SpaceIx space = 0; bool operator==(const Choose&) const = default; };
struct Buy { bool yes = false; bool operator==(const Buy&) const = default; };
struct BuyItem { std::optional<Item> item; bool operator==(const BuyItem&) const = default; };
struct MinigameDone { std::vector<std::uint32_t> places; bool operator==(const MinigameDone&) const = default; };
struct Bail { bool yes = false; bool operator==(const Bail&) const = default; };
}  // namespace action

using Action = std::variant<action::Steal, action::Roll, action::UseItem, action::Choose, action::Buy,
                            action::BuyItem, action::MinigameDone, action::Bail>;

// The variant's name ("Steal", "Roll", ...), as used in match messages.
std::string_view action_name(const Action& action);
// Debug form: the variant name with its payload in parentheses, e.g. "UseItem(1)".
std::string to_string(const Action& action);

// ---- rule events ----
namespace event {
struct StartOrder { std::array<Seat, 4> order{}; std::array<std::uint32_t, 4> rolls{}; bool operator==(const StartOrder&) const = default; };
struct RoundStarted { std::uint32_t round = 0; bool finale = false; bool operator==(const RoundStarted&) const = default; };
struct TurnStarted { Seat seat = 0; bool operator==(const TurnStarted&) const = default; };
struct ItemUsed { Seat seat = 0; Item item = Item::TrollDice; bool operator==(const ItemUsed&) const = default; };
struct Rolled { std::vector<std::uint32_t> dice; Seat seat = 0; std::uint32_t total = 0; bool operator==(const Rolled&) const = default; };
struct Step { Seat seat = 0; SpaceIx space = 0; std::uint32_t steps_left = 0; bool operator==(const Step&) const = default; };
struct Teleported { Seat seat = 0; SpaceIx space = 0; bool operator==(const Teleported&) const = default; };
struct Gold { Seat seat = 0; std::int32_t delta = 0; GoldReason reason = GoldReason::Lucky; bool operator==(const Gold&) const = default; };
struct TooPoor { Seat seat = 0; bool operator==(const TooPoor&) const = default; };
struct MoonBought { Seat seat = 0; bool operator==(const MoonBought&) const = default; };
// `next` is the new prophecy; `second` is set when the second moon moved.
struct MoonMoves { StandIx stand = 0; StandIx next = 0; bool second = false; bool operator==(const MoonMoves&) const = default; };
struct Landed { Seat seat = 0; SpaceIx space = 0; bool operator==(const Landed&) const = default; };
struct CardDrawn { Seat seat = 0; Card card = Card::Wealth; bool operator==(const CardDrawn&) const = default; };
struct Wheel { Seat seat = 0; WheelOutcome outcome; bool operator==(const Wheel&) const = default; };
struct Stolen { Seat thief = 0; Seat victim = 0; std::uint32_t gold = 0; bool operator==(const Stolen&) const = default; };
// `gold` is the stake.
struct Duel { Seat seat = 0; Seat rival = 0; std::uint32_t roll = 0; std::uint32_t rival_roll = 0; std::uint32_t gold = 0; bool operator==(const Duel&) const = default; };
struct Jailed { Seat seat = 0; bool operator==(const Jailed&) const = default; };
struct Bailed { Seat seat = 0; bool operator==(const Bailed&) const = default; };
struct JailRoll { Seat seat = 0; std::uint32_t roll = 0; std::uint32_t rounds_left = 0; bool free = false; bool operator==(const JailRoll&) const = default; };
struct Swap { Seat seat = 0; Seat other = 0; bool operator==(const Swap&) const = default; };
struct ItemGot { Seat seat = 0; Item item = Item::TrollDice; bool operator==(const ItemGot&) const = default; };
struct RoundOver { std::uint32_t round = 0; bool operator==(const RoundOver&) const = default; };
struct MinigameTeams { std::vector<Team> teams; TeamMode mode = TeamMode::FreeForAll; bool operator==(const MinigameTeams&) const = default; };
struct MinigameResult { std::array<std::uint32_t, 4> places{}; bool operator==(const MinigameResult&) const = default; };
struct BonusPrize { std::vector<Seat> winners; Prize prize = Prize::MinigameKing; bool operator==(const BonusPrize&) const = default; };
struct TieRoll { std::vector<Seat> seats; std::vector<std::uint32_t> rolls; std::uint32_t place = 0; bool operator==(const TieRoll&) const = default; };
struct GameOver { std::array<Seat, 4> ranking{}; bool operator==(const GameOver&) const = default; };
}  // namespace event

using Event = std::variant<event::StartOrder, event::RoundStarted, event::TurnStarted, event::ItemUsed,
                           event::Rolled, event::Step, event::Teleported, event::Gold, event::TooPoor,
                           event::MoonBought, event::MoonMoves, event::Landed, event::CardDrawn,
                           event::Wheel, event::Stolen, event::Duel, event::Jailed, event::Bailed,
                           event::JailRoll, event::Swap, event::ItemGot, event::RoundOver,
                           event::MinigameTeams, event::MinigameResult, event::BonusPrize,
                           event::TieRoll, event::GameOver>;

// The variant's name ("StartOrder", "Step", ...).
std::string_view event_name(const Event& event);

using Events = std::vector<Event>;

// ---- the game ----
struct PlayerState {
    std::string name;
    std::vector<Item> items;
    SpaceIx space = 0;
    std::uint32_t gold = 0;
    std::uint32_t moons = 0;
    std::uint32_t minigame_wins = 0;
    std::uint32_t lucky = 0;
    std::uint32_t unlucky = 0;
    std::uint32_t daredevil = 0;
    std::uint32_t gold_gained = 0;
    std::uint32_t jail_rounds = 0;

    bool operator==(const PlayerState&) const = default;
};

struct Game {
    board::BoardModel board;
    std::optional<StandIx> second_moon;
    Prompt prompt = prompt::GameOver{};
    std::array<PlayerState, 4> players{};
    std::array<Seat, 4> seat_order{0, 1, 2, 3};
    std::vector<std::uint32_t> forced_dice;
    std::uint32_t turn = 0;
    StandIx moon = 0;
    StandIx prophecy = 0;
    StandIx pending_stand = 0;
    rng::Rng generator;
    std::array<std::uint32_t, 4> tie_rolls{};
    std::uint32_t round = 1;
    std::uint32_t rounds = 1;
    std::uint32_t steps_left = 0;
    std::uint32_t dice = 1;
    bool item_used = false;
    bool forced_tie = false;
};

// The rules state without the board model, compared field by field.
bool same_state(const Game& a, const Game& b);

// True in the last three rounds: rounds < round + 3.
bool is_finale(const Game& game);

// The refusal `act` would give for this action of `seat` now; none when it would be taken.
// Checks only: the game is not touched and nothing is drawn.
std::optional<ActError> refusal(const Game& game, Seat seat, const Action& action);

// Applies one action of `seat` to the pending prompt. On a refusal the game is unchanged.
platform::Result<Events, ActError> act(Game& game, Seat seat, Action action);

// ---- steps used by act (each appends its events) ----
void pay_gold(Game& game, Seat seat, std::uint32_t amount, GoldReason reason, Events& events);
void gain_gold(Game& game, Seat seat, std::uint32_t amount, GoldReason reason, Events& events);
void swap_places(Game& game, Seat a, Seat b, Events& events);
// One step onto `space`; true when it stopped the move with a Moon prompt.
bool step_onto(Game& game, Seat seat, SpaceIx space, std::uint32_t steps_left, Events& events);
// Walks up to n steps, then lands; stops early at a fork or a moon offer.
void move_steps(Game& game, Seat seat, std::uint32_t n, Events& events);

void start_turn(Game& game, Events& events);
void end_turn(Game& game, Events& events);
void game_over(Game& game, Events& events);
// The four seats, best first: moons, gold, tie roll (all higher first), then lower seat.
std::array<Seat, 4> standings(const Game& game);
// One single-seat team per seat from `first` up to but not including `end`.
std::vector<Team> solo_teams(Seat first, Seat end);
// Shuffles the four seats with the game's generator (three draws).
std::array<Seat, 4> shuffle_seats(Game& game);

// The first space, in board order, whose next spaces hold `space`.
std::optional<SpaceIx> space_before(const board::BoardModel& model, SpaceIx space);

// ---- moon stands and the prophecy ----

// The moon stands in play, chosen at lay-out: every stand index of the game (moon, second moon,
// prophecy, pending stand, the events) names a position in this list, not in the board's stands.
inline const std::vector<board::MoonStand>& stands_in_play(const Game& game) { return game.board.in_play; }
// Stand `s` in play; none beyond the list.
inline const board::MoonStand* stand_in_play(const Game& game, StandIx s) {
    return s < game.board.in_play.size() ? &game.board.in_play[s] : nullptr;
}

inline constexpr std::uint32_t DEFAULT_CIRCUIT = 40;
inline constexpr std::uint32_t MIN_STAND_DISTANCE = 8;
inline constexpr std::uint32_t UNREACHABLE = 4294967295u;
inline constexpr std::size_t SECOND_MOON_STANDS = 3;

StandIx pick_moon_stand(const Game& game, StandIx from, const std::vector<StandIx>& excluded,
                        rng::Rng& generator);
void move_moon(Game& game, bool second, Events& events);
void place_second_moon(Game& game, Events& events);

struct MoonPath {
    SpaceIx space = 0;                     // the nearer moon stand's space
    std::optional<std::uint32_t> distance;  // none when there is no way
};
MoonPath path_to_moon(const Game& game, SpaceIx space);

}  // namespace vakle::rules
