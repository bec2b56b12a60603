/*
 * Turns a rules event into what the table sees: it updates the shown state, poses or moves pawns,
 * and puts feed lines, cards, floats, sounds and follow-up steps on the stage. stage_event visits
 * the event with a short-lived Stager, whose overload for that type does the work at once; longer
 * motions are only set up, as walk, ride, theft or swap records. Handlers change game.shown and
 * read names and board from game.rules. Order inside a handler matters: a card can only raise the
 * wait while an assignment replaces it, and seat spots follow the shown positions of that moment.
 */
#include "show/staging.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "hud/display_name.hpp"
#include "common/i18n.hpp"
#include "world/queries.hpp"

namespace vakle::show {

namespace {

using platform::fluent::Args;
namespace ev = rules::event;

// RideKind uses 0 to 3, so 255 stays clear of the real kinds.
constexpr std::uint8_t NO_RIDE = 255;
// Compared with the straight-line distance, height included; exactly 12 still counts as near.
constexpr float FAR_THEFT = 12.0f;

// Colours of the landing feed line by space kind.
constexpr std::array<Colour, rules::SPACE_KIND_COUNT> KIND_COLOURS{
    Colour{1.0f, 0.957f, 0.863f, 1.0f}, Colour{0.243f, 0.557f, 0.969f, 1.0f},
    Colour{0.898f, 0.282f, 0.302f, 1.0f}, Colour{0.608f, 0.42f, 1.0f, 1.0f},
    rgb255(232, 86, 156), Colour{0.275f, 0.725f, 0.357f, 1.0f},
    Colour{0.941f, 0.541f, 0.141f, 1.0f}, rgb255(24, 183, 170), rgb255(138, 147, 168)};

// What a ride shows when it starts: an optional sound kit, three message keys, and one colour
// shared by the feed line and the card.
struct RideLook {
    std::optional<std::uint32_t> sound;
    const char* feed;
    const char* title;
    const char* text;
    Colour colour;
};

// Boat leaves the switch and takes the return below it, so a value outside the enum would get the
// boat's look too.
RideLook ride_look(RideKind kind) {
    switch (kind) {
        case RideKind::Passage: return {std::nullopt, "board-feed-passage", "board-passage", "board-passage-text", colours::PASSAGE_TEAL};
        case RideKind::Flight: return {std::nullopt, "board-feed-flight", "board-flight", "board-flight-text", colours::FLIGHT_WHITE};
        case RideKind::Cannon: return {std::nullopt, "board-feed-cannon", "board-cannon", "board-cannon-text", colours::CANNON_RED};
        case RideKind::Boat: break;
    }
    return {51039u, "board-feed-boat", "board-boat", "board-boat-text", colours::BOAT_BLUE};
}

std::int64_t num(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// An empty list gives an empty string, and a single part comes back without a separator.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

void wait_at_least(Stage& stage, float d) { stage.wait = std::max(stage.wait, d); }

// Staging of one event with the board game, the Stage, the board and the pawns at hand.
struct Stager {
    // Held by reference, so a handler's changes reach the caller's own objects; the Stager itself
    // lasts for one visit.
    BoardGame& game;
    Stage& stage;
    const world::Board& board;
    Pawns& pawns;

    const std::string& name(Seat seat) const { return game.rules.players[seat].name; }
    // With no local seat the answer is "no" for whichever seat is asked.
    std::string you(Seat seat) const { return game.local_seat && *game.local_seat == seat ? "yes" : "no"; }
    // The two common arguments, "name" and "you", of a seat.
    Args args(Seat seat) const { return Args{{"name", name(seat)}, {"you", you(seat)}}; }
    Point position(rules::SpaceIx space) const { return board.positions[space]; }

    // The shown spaces, jailed seats absent.
    world::SeatSpaces occupancy(bool jailed_absent) const {
        // An absent seat's entry stays as constructed. With the flag false the jailed seats are
        // filled in as well, at the space last shown for them.
        world::SeatSpaces seats;
        for (std::size_t i = 0; i < 4; ++i)
            if (!(jailed_absent && game.shown.jailed[i])) seats[i] = game.shown.pos[i];
        return seats;
    }

    void feed(const std::string& key, const Args& a, Colour colour) { stage.push_feed(i18n::tr(key, a), colour); }
    void float_over(Seat seat, std::string text, Colour colour) {
        stage.floats.push_back(Float{std::move(text), seat, colour, 0.0f});
    }
    // Also raises the wait to the card's duration through show_card. A handler that wants a
    // shorter wait must assign stage.wait after this call; a longer one holds in either order.
    void card(const std::string& title, const std::string& body, Colour colour, float duration) {
        stage.show_card(title, body, colour, duration);
    }

    void operator()(const ev::StartOrder& e) {
        card(i18n::tr("board-order-title"), i18n::tr("board-order-text"), colours::BANNER_GOLD, 1.8f);
        // Only the opening card shows now; the rest goes onto the step queue in the order written
        // here. The rolls are queued by seat number, while the order card lists the seats as
        // e.order ranks them.
        for (Seat s = 0; s < 4; ++s) push_step(stage, step::Roll{s, e.rolls[s]});
        push_step(stage, step::Pause{});
        push_step(stage, step::Card{i18n::tr("board-order"), join(order_entries(game, e.order, e.rolls), LINE_SEPARATOR),
                                    colours::BANNER_GOLD, 2.6f});
        push_step(stage, step::Cheer{e.order[0]});
    }

    void operator()(const ev::RoundStarted& e) {
        stage.sounds.push_back(878);
        spdlog::info("vakle: round {}", e.round);
        game.shown.round = e.round;
        game.shown.finale = e.finale;
        const std::uint32_t r = game.rules.rounds;
        // The guard keeps the unsigned subtraction from wrapping in a short game. With no more
        // rounds than FINALE_ROUNDS the finale begins at round 1; with three more, at round 4.
        const std::uint32_t first_finale = (r > rules::FINALE_ROUNDS ? r - rules::FINALE_ROUNDS : 0) + 1;
        // Picks between a plain round, the round that opens the finale and a later finale round.
        // The cast makes the addition 64-bit, so a large round number does not wrap.
        const char* body = !e.finale ? "board-round-text"
                           : (static_cast<std::uint64_t>(e.round) + rules::FINALE_ROUNDS > r && e.round == first_finale)
                               ? "board-round-finale-starts"
                               : "board-round-finale";
        const std::string title = i18n::tr("board-round", Args{{"round", num(e.round)}, {"total", num(r)}});
        card(title, i18n::tr(body), e.finale ? colours::LOSS_RED : colours::BANNER_GOLD, 1.8f);
    }

    void operator()(const ev::TurnStarted& e) {
        game.shown.turn_seat = e.seat;
        if (game.local_seat == e.seat) {
            stage.sounds.push_back(18019);
            card(i18n::tr("board-your-turn"), i18n::tr("board-your-turn-text"), colours::BANNER_GOLD, 1.2f);
        }
        // The last turn's step count and dice are cleared here, so they do not linger under the
        // new seat.
        game.shown.steps_left.reset();
        stage.focus = e.seat;
        stage.dice.reset();
        feed("board-feed-turn", args(e.seat), colours::FEED_CREAM);
        // Assigned after the card, so the local seat's turn waits 0.9 like the others and not the
        // card's 1.2.
        stage.wait = 0.9f;
    }

    void operator()(const ev::ItemUsed& e) {
        auto& items = game.shown.items[e.seat];
        // Takes off one copy, so a seat holding two of an item keeps the other. An item missing
        // from the shown list is passed over, and the feed line and float still appear.
        if (const auto it = std::find(items.begin(), items.end(), e.item); it != items.end()) items.erase(it);
        const std::string item = item_name(e.item);
        feed("board-feed-item-used", args(e.seat).set("item", item), colours::ITEM_VIOLET);
        float_over(e.seat, item, colours::ITEM_VIOLET);
        stage.wait = 1.1f;
    }

    void operator()(const ev::Rolled& e) {
        stage.moments.push_back("rolled");
        stage.sounds.push_back(852);
        with_pawn(pawns, e.seat, reaction::hop());
        const std::string dice = join(dice_texts(e.dice), " + ");
        // The result is filled in at once, which keeps upkeep from cycling the face; the face
        // shows the total from the start.
        stage.dice = DiceShow{e.dice, e.total, e.seat, e.total, 0.0f};
        game.shown.steps_left = e.total;
        // Two or more dice are written out, as in "3 + 4" with total 7; otherwise the total stands
        // alone.
        if (e.dice.size() >= 2)
            feed("board-feed-rolled-sum", args(e.seat).set("dice", dice).set("total", num(e.total)), colours::FEED_CREAM);
        else
            feed("board-feed-rolled", args(e.seat).set("total", num(e.total)), colours::FEED_CREAM);
        stage.wait = 1.7f;
    }

    void operator()(const ev::Step& e) {
        // Read before the shown position is overwritten below: the link, the route's starting
        // height and the walk's back_to all depend on the space being left.
        const rules::SpaceIx from = game.shown.pos[e.seat];
        const auto& space = game.rules.board.spaces[from];
        // rides runs parallel to next, so the link's index tells whether it is a ride. A target
        // that is not linked, or an index past the end of rides, counts as a walk; both are tested
        // before rides is indexed.
        const auto link = std::find(space.next.begin(), space.next.end(), e.space);
        const auto at = static_cast<std::size_t>(link - space.next.begin());
        const bool ride = link != space.next.end() && at < space.rides.size() && space.rides[at];
        const Point f = position(from);
        if (!ride) {
            const Point s = position(e.space);
            // The route's own heights are replaced by an even slope between the two spaces.
            auto points = lift_route(world::route_between(board, from, e.space), f.y, s.y);
            game.shown.pos[e.seat] = e.space;
            game.shown.steps_left = e.steps_left;
            // Worked out after the shown position has changed, so the occupancy already has this
            // seat on the space it walks to, unless it is jailed.
            const Point spot = world::seat_spot(board, e.space, e.seat, occupancy(true));
            // Heads for the first route point, or straight for the standing spot when the route is
            // empty.
            stage.targets[e.seat] = PawnTarget{points.empty() ? spot : points.front(), true};
            Walk walk;
            walk.points.assign(points.begin(), points.end());
            walk.seat = e.seat;
            walk.goal = spot;
            // Starting at the largest float lets the first real distance count as progress.
            walk.best = std::numeric_limits<float>::max();
            walk.back_to = f;
            stage.walk = std::move(walk);
            return;
        }
        stage.moments.push_back("ride");
        // The ride starts where the pawn really stands, which may be off the centre; the centre
        // serves only when the seat has no pawn.
        const Point start = pawns.translation(e.seat).value_or(f);
        game.shown.pos[e.seat] = e.space;
        game.shown.steps_left = e.steps_left;
        // Drops the target an earlier step may have left, since the ride record carries its own
        // end point.
        stage.targets[e.seat].reset();
        const std::uint8_t raw = link_ride_kind(space, e.space);
        // Codes outside 0 to 3 become 0, a boat, because a plain cast would give a kind with no
        // name in the enum: 2 is Flight, 7 turns into Boat.
        const auto kind = static_cast<RideKind>(raw == NO_RIDE || raw > 3 ? 0 : raw);
        const Point spot = world::seat_spot(board, e.space, e.seat, occupancy(false));
        // An earlier record serves as the base. start_ride rewrites its fields except level, which
        // therefore carries over from the previous ride and is 0 when there was none.
        Ride record = stage.ride.value_or(Ride{});
        start_ride(record, e.seat, start, spot, kind);
        // Travel time plus two margins of 0.45 and two hops: a boat ride of 1.6 gives 1.6 + 0.9 +
        // 2.0 = 4.5, a cannon ride of 2.0 gives 2.9. It must be read before the record is moved
        // away, and the 1.2 card below is too short to change it.
        stage.wait = record.duration + 0.45f + 0.45f + 2.0f * record.hop;
        stage.ride = std::move(record);
        const RideLook look = ride_look(kind);
        if (look.sound) stage.sounds.push_back(*look.sound);
        feed(look.feed, args(e.seat), look.colour);
        card(i18n::tr(look.title, args(e.seat)), i18n::tr(look.text, args(e.seat)), look.colour, 1.2f);
    }

    void operator()(const ev::Teleported& e) {
        stage.targets[e.seat].reset();
        // Comes before seat_spot, whose occupancy is built from the shown positions. The pawn is
        // then put on its spot at once, with no walk or ride record.
        game.shown.pos[e.seat] = e.space;
        pawns.place(e.seat, world::seat_spot(board, e.space, e.seat, occupancy(true)));
        float_over(e.seat, i18n::tr("board-whoosh"), colours::ITEM_VIOLET);
        stage.wait = 1.2f;
    }

    void operator()(const ev::Gold& e) {
        stage.sounds.push_back(e.delta > 0 ? 120 : 847);
        // Summed in signed 64 bits and held at zero: 2 gold with a change of -5 gives -3, shown as
        // 0. Unsigned arithmetic would wrap to a huge number instead.
        const std::int64_t sum = static_cast<std::int64_t>(game.shown.gold[e.seat]) + e.delta;
        game.shown.gold[e.seat] = sum < 1 ? 0 : static_cast<std::uint32_t>(sum);
        const bool gain = e.delta > 0;
        // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
        // bits. The sign travels separately, so -3 becomes a minus sign and 3.
        const std::int64_t amount = e.delta < 0 ? -static_cast<std::int64_t>(e.delta) : e.delta;
        float_over(e.seat, i18n::tr("board-gold-float", Args{{"sign", gain ? "+" : "\u2212"}, {"gold", amount}}),
                   gain ? colours::BANNER_GOLD : colours::LOSS_RED);
        // The reason sets the pace. Moon, shop and minigame changes pass quickly without a pose,
        // the starting gold gets a feed line, and the remaining reasons make the pawn react.
        switch (e.reason) {
            case rules::GoldReason::Moon:
            case rules::GoldReason::Shop: stage.wait = 0.3f; break;
            case rules::GoldReason::Minigame: stage.wait = 0.15f; break;
            case rules::GoldReason::Start:
                feed("board-feed-start", args(e.seat).set("gold", std::int64_t{e.delta}), colours::BANNER_GOLD);
                stage.wait = 0.7f;
                break;
            case rules::GoldReason::Steal:
                with_pawn(pawns, e.seat, reaction::gold(e.delta));
                stage.wait = 1.0f;
                break;
            default:
                with_pawn(pawns, e.seat, reaction::gold(e.delta));
                stage.wait = 0.7f;
                break;
        }
    }

    void operator()(const ev::TooPoor& e) {
        // The gold named here is the moon's price, not what the seat owns.
        feed("board-feed-too-poor", args(e.seat).set("gold", num(rules::MOON_PRICE)), colours::LOSS_RED);
        float_over(e.seat, i18n::tr("board-too-poor"), colours::LOSS_RED);
        stage.wait = 1.0f;
    }

    void operator()(const ev::MoonBought& e) {
        stage.moments.push_back("bought");
        stage.moon_cheer = e.seat;
        // Set, the flag names the moon that moved last. Unset (before the second moon shows, or
        // after a catch-up reset the stage) it is the moon the seat buys: the shown second moon when
        // the seat stands at its stand and not at the first moon's.
        if (!stage.moon_hidden) {
            // Compares the stand's space in the rules with the seat's shown space; an unset stand
            // or a null from stand_in_play answers false.
            const auto at_seat = [&](std::optional<rules::StandIx> stand) {
                const auto* in_play = stand ? rules::stand_in_play(game.rules, *stand) : nullptr;
                return in_play && in_play->space == game.shown.pos[e.seat];
            };
            // True only when the seat is at the second moon's stand alone; a match with both
            // stands, or with neither, counts as the first moon.
            stage.moon_hidden = at_seat(game.shown.second_moon) && !at_seat(game.shown.moon);
        }
        stage.sounds.push_back(888);
        stage.focus = e.seat;
        stage.close_up = 3.0f;
        // Incremented before the card is built, so the card names the new total: a seat with 1
        // moon reads 2.
        const std::uint32_t moons = ++game.shown.moons[e.seat];
        with_pawn(pawns, e.seat, reaction::cheer());
        card(i18n::tr("board-moon-bought"), i18n::tr("board-moon-bought-text", args(e.seat).set("moons", num(moons))),
             colours::BANNER_GOLD, 2.4f);
    }

    std::string stand_name(rules::StandIx s) const { return show::stand_name(game, s); }

    void operator()(const ev::MoonMoves& e) {
        // Taken before the assignments below. A first moon placed for the first time has nowhere
        // to move from, so it gets the feed line but no view, wait or card.
        const bool was = game.shown.moon.has_value();
        const Args at_next{{"at", stand_name(e.stand)}, {"next", stand_name(e.next)}};
        if (e.second) {
            const bool had = game.shown.second_moon.has_value();
            game.shown.second_moon = e.stand;
            game.shown.next_stand = e.next;
            // Tests whether the optional holds a value, not whether that value is true. A set flag
            // is pointed at the moon moving now; an unset one is left for MoonBought to work out.
            if (stage.moon_hidden) stage.moon_hidden = true;
            if (!had) {
                feed("board-feed-moon2", at_next, colours::ITEM_VIOLET);
                stage.moments.push_back("moon2");
                // The second moon's first appearance sets the flag even if it was unset; later
                // moves only update it.
                stage.moon_hidden = true;
                stage.moon_view = std::pair{static_cast<std::size_t>(e.stand), 0.0f};
                stage.wait = 3.4f;
                stage.sounds.push_back(888);
                card(i18n::tr("board-moon2"), i18n::tr("board-moon2-text", Args{{"at", stand_name(e.stand)}}),
                     colours::BANNER_GOLD, 2.6f);
                return;
            }
        } else {
            game.shown.moon = e.stand;
            game.shown.next_stand = e.next;
            if (stage.moon_hidden) stage.moon_hidden = false;
        }
        feed("board-feed-moon", at_next, colours::ITEM_VIOLET);
        if (!was) return;
        stage.moon_view = std::pair{static_cast<std::size_t>(e.stand), 0.0f};
        stage.wait = 3.4f;
        card(i18n::tr("board-moon-moves"), i18n::tr("board-moon-moves-text", at_next), colours::ITEM_VIOLET, 2.2f);
    }

    void operator()(const ev::Landed& e) {
        // Doubles as the index into KIND_COLOURS below, where a kind past the table takes the last
        // colour.
        const auto kind = static_cast<std::uint8_t>(game.rules.board.spaces[e.space].kind);
        auto seats = occupancy(true);
        // Entered by hand, so the landing seat counts on this space even while it is marked jailed
        // or its shown position is another one.
        seats[e.seat] = e.space;
        stage.targets[e.seat] = PawnTarget{world::seat_spot(board, e.space, e.seat, seats), false};
        game.shown.steps_left.reset();
        stage.dice.reset();
        feed("board-feed-landed", args(e.seat).set("space", world::space_kind_text(kind)),
             KIND_COLOURS[std::min<std::size_t>(kind, KIND_COLOURS.size() - 1)]);
        stage.wait = 0.5f;
    }

    void operator()(const ev::CardDrawn& e) {
        stage.sounds.push_back(850);
        const std::string card_text = card_name(e.card);
        stage.push_feed(name(e.seat) + ": " + card_text, colours::ITEM_VIOLET);
        static constexpr std::array<const char*, 6> BODIES{"card-wealth-text", "card-empty-pockets-text",
                                                           "card-swap-text", "card-cannon-text",
                                                           "card-generous-text", "card-fame-text"};
        // Clamped the same way as in card_name, so title and body stay in agreement: a value of 9
        // would give card-fame and card-fame-text.
        const auto c = std::min<std::size_t>(static_cast<std::size_t>(e.card), BODIES.size() - 1);
        card(i18n::tr("board-card", Args{{"card", card_text}}), i18n::tr(BODIES[c]), colours::ITEM_VIOLET, 2.6f);
    }

    void operator()(const ev::Wheel& e) {
        stage.sounds.push_back(850);
        std::string what;
        switch (e.outcome.kind) {
            case rules::WheelOutcome::Kind::Gold: what = i18n::tr("board-wheel-gold"); break;
            case rules::WheelOutcome::Kind::Lose: what = i18n::tr("board-wheel-lose"); break;
            case rules::WheelOutcome::Kind::Gift:
                // A gift that names no item is worded as troll dice. Only the message is made
                // here; the shown items grow in the ItemGot handler.
                what = i18n::tr("board-wheel-gift", Args{{"item", item_name(e.outcome.gift.value_or(rules::Item::TrollDice))}});
                break;
            case rules::WheelOutcome::Kind::Swap: what = i18n::tr("board-wheel-swap"); break;
        }
        feed("board-feed-wheel", args(e.seat).set("what", what), colours::WHEEL_GREEN);
        card(i18n::tr("board-wheel"), what, colours::WHEEL_GREEN, 2.2f);
    }

    // "seat"/"rival" (or "thief"/"victim") for the local seat's side, else "no".
    std::string side(Seat a, Seat b, const char* as_a, const char* as_b) const {
        // With no local seat neither comparison holds and the answer is "no".
        if (game.local_seat == a) return as_a;
        if (game.local_seat == b) return as_b;
        return "no";
    }

    void operator()(const ev::Stolen& e) {
        stage.moments.push_back("stolen");
        const std::string text = i18n::tr("board-stolen-text", Args{{"thief", name(e.thief)},
                                                                    {"victim", name(e.victim)},
                                                                    {"gold", num(e.gold)},
                                                                    {"you", side(e.thief, e.victim, "thief", "victim")}});
        stage.push_feed(text, colours::THIEF_TEAL);
        card(i18n::tr("board-stolen"), text, colours::THIEF_TEAL, 2.6f);
        // Measured between the positions of the two shown spaces, not between the pawns standing
        // on them.
        const bool far = glm::distance(position(game.shown.pos[e.thief]), position(game.shown.pos[e.victim])) > FAR_THEFT;
        // Assigned after the card, so a near theft waits 1.3 although its card lasts 2.6, while a
        // far one outlasts the card with 4.65.
        stage.wait = far ? 4.65f : 1.3f;
        stage.theft = Theft{e.thief, e.victim, 0.0f, 0, far};
    }

    void operator()(const ev::Duel& e) {
        stage.sounds.push_back(850);
        feed("board-feed-duel",
             Args{{"name", name(e.seat)}, {"rival", name(e.rival)}, {"roll", num(e.roll)},
                  {"rival_roll", num(e.rival_roll)}, {"gold", num(e.gold)},
                  {"you", side(e.seat, e.rival, "seat", "rival")}},
             colours::DUEL_ORANGE);
        card(i18n::tr("board-duel"),
             i18n::tr("board-duel-text", Args{{"name", name(e.seat)}, {"rival", name(e.rival)}, {"gold", num(e.gold)}}),
             colours::DUEL_ORANGE, 1.8f);
        // Replaces the 1.8 that the card has just asked for. The rolls and the outcome follow as
        // queued steps.
        stage.wait = 1.6f;
        push_step(stage, step::Roll{e.seat, e.roll});
        push_step(stage, step::Roll{e.rival, e.rival_roll});
        push_step(stage, step::Pause{});
        const std::string body = i18n::tr("board-duel-rolls", Args{{"roll", num(e.roll)}, {"rival_roll", num(e.rival_roll)}});
        // Equal rolls end with the tie card and no cheer, because there is no winner to pass on.
        if (e.roll == e.rival_roll) {
            push_step(stage, step::Card{i18n::tr("board-duel-tie"), body, colours::DUEL_ORANGE, 1.8f});
            return;
        }
        const Seat winner = e.roll > e.rival_roll ? e.seat : e.rival;
        push_step(stage, step::Card{i18n::tr("board-duel-wins", args(winner)), body, colours::DUEL_ORANGE, 1.8f});
        push_step(stage, step::Cheer{winner});
    }

    void operator()(const ev::Jailed& e) {
        stage.moments.push_back("jailed");
        stage.focus = e.seat;
        stage.close_up = 1.4f;
        with_pawn(pawns, e.seat, reaction::shock());
        stage.jail_cut = std::pair{static_cast<Seat>(e.seat), 0.0f};
        const std::string body = i18n::tr("board-jailed-text", args(e.seat)
                                                                   .set("rounds", num(rules::JAIL_ROUNDS))
                                                                   .set("gold", num(rules::BAIL))
                                                                   .set("roll", num(rules::JAIL_FREE_ROLL)));
        feed("board-feed-jailed", args(e.seat), colours::STOCKADE_GREY);
        card(i18n::tr("board-jailed"), body, colours::STOCKADE_GREY, 4.2f);
    }

    void operator()(const ev::Bailed& e) {
        stage.sounds.push_back(10836);
        game.shown.jail[e.seat] = 0;
        // The 1.3 seconds for leaving the cell fit inside the wait of 2.0 that the next line
        // ensures.
        stage.leave_cell = std::pair{static_cast<Seat>(e.seat), 1.3f};
        wait_at_least(stage, 2.0f);
        with_pawn(pawns, e.seat, reaction::cheer());
        feed("board-feed-bailed", args(e.seat), colours::BANNER_GOLD);
        card(i18n::tr("board-bailed"), i18n::tr("board-bailed-text", Args{{"gold", num(rules::BAIL)}}),
             colours::BANNER_GOLD, 1.4f);
    }

    void operator()(const ev::JailRoll& e) {
        stage.sounds.push_back(852);
        with_pawn(pawns, e.seat, reaction::hop());
        stage.dice = DiceShow{{e.roll}, e.roll, e.seat, e.roll, 0.0f};
        game.shown.jail[e.seat] = e.rounds_left;
        const Args with_roll = args(e.seat).set("roll", num(e.roll));
        // Two ways out: a roll that frees the seat, or no rounds left to serve. The free roll is
        // tested first inside, so one in the last round counts as breaking out and sets the steps
        // to walk; serving the time sets none.
        if (e.free || e.rounds_left == 0) {
            stage.leave_cell = std::pair{static_cast<Seat>(e.seat), 2.0f};
            if (e.free) {
                game.shown.steps_left = e.roll;
                stage.sounds.push_back(10836);
                card(i18n::tr("board-broke-out"), i18n::tr("board-broke-out-text", with_roll), colours::WHEEL_GREEN, 2.3f);
                feed("board-feed-broke-out", args(e.seat), colours::WHEEL_GREEN);
            } else {
                card(i18n::tr("board-served"), i18n::tr("board-served-text", with_roll), colours::STOCKADE_GREY, 2.9f);
                feed("board-feed-served", args(e.seat), colours::STOCKADE_GREY);
            }
            // Evens out the two cards: breaking out shows for 2.3 and serving out for 2.9, yet
            // both wait at least 2.9.
            wait_at_least(stage, 2.9f);
            return;
        }
        // Adds to the hop above instead of replacing it: the hop fills the pending one-shots,
        // while the sulk sets only the pose and loops.
        with_pawn(pawns, e.seat, reaction::sulk());
        card(i18n::tr("board-sat-out"), i18n::tr("board-sat-out-text", Args(with_roll).set("rounds", num(e.rounds_left))),
             colours::STOCKADE_GREY, 2.3f);
        feed("board-feed-sat-out", args(e.seat), colours::STOCKADE_GREY);
        wait_at_least(stage, 1.7f);
    }

    void operator()(const ev::Swap& e) {
        stage.targets[e.seat].reset();
        stage.targets[e.other].reset();
        // Both starting points are read while the pawns still stand where they were; a seat
        // without a pawn starts from the origin.
        const Point from_a = pawns.translation(e.seat).value_or(Point{0.0f});
        pawns.settle(e.seat);
        const Point from_b = pawns.translation(e.other).value_or(Point{0.0f});
        pawns.settle(e.other);
        // Must come before swap_spots, which reads the new spaces from the shown state. With the
        // seats on spaces 4 and 9, to_a is then a spot on 9 and to_b one on 4.
        std::swap(game.shown.pos[e.seat], game.shown.pos[e.other]);
        const auto [to_a, to_b] = swap_spots(board, e.seat, e.other, game.shown);
        stage.swap = SwapFlight{e.seat, e.other, from_a, from_b, to_a, to_b, 0.0f, 0};
        stage.focus = e.seat;
        const Args names{{"name", name(e.seat)}, {"other", name(e.other)}};
        card(i18n::tr("board-swap"), i18n::tr("board-swap-text", names), colours::ITEM_VIOLET, 2.25f);
        feed("board-feed-swap", names, colours::ITEM_VIOLET);
        // Outlasts the 2.25 card, so this assignment lengthens the wait.
        stage.wait = 2.55f;
    }

    void operator()(const ev::ItemGot& e) {
        // Added without a check for duplicates, so two of the same item make two entries.
        game.shown.items[e.seat].push_back(e.item);
        const std::string item = item_name(e.item);
        feed("board-feed-item-bought", args(e.seat).set("item", item), colours::BANNER_GOLD);
        float_over(e.seat, item, colours::BANNER_GOLD);
        stage.wait = 1.0f;
    }

    void operator()(const ev::RoundOver&) {
        game.shown.turn_seat.reset();
        stage.wait = 0.6f;
    }

    void operator()(const ev::MinigameTeams&) { stage.wait = 0.3f; }

    void operator()(const ev::MinigameResult& e) {
        const std::string names = join(winner_names(game, e.places), ", ");
        // places is indexed by seat, and several seats may share place 1; each of them cheers and
        // is named in the feed line.
        for (Seat s = 0; s < 4; ++s) with_pawn(pawns, s, reaction::place_pose(e.places[s]));
        feed("board-feed-minigame-won", Args{{"names", names}}, colours::WIN_RED);
        stage.wait = 0.8f;
    }

    void operator()(const ev::BonusPrize& e) {
        // A prize other than the first two is worded as the daredevil.
        const char* key = e.prize == rules::Prize::MinigameKing ? "prize-minigame-king"
                          : e.prize == rules::Prize::LuckyDuck  ? "prize-lucky-duck"
                                                                : "prize-daredevil";
        const std::string prize = i18n::tr(key);
        // Shared prizes are not split: two winners gain one shown moon each.
        for (const rules::Seat w : e.winners) ++game.shown.moons[w];
        const std::string names = join(seat_names(game, std::vector<Seat>(e.winners.begin(), e.winners.end())), ", ");
        stage.prizes.push_back(Prize{prize, names});
        card(i18n::tr("board-prize", Args{{"prize", prize}}), i18n::tr("board-prize-text", Args{{"names", names}}),
             colours::BANNER_GOLD, 2.8f);
    }

    void operator()(const ev::TieRoll& e) {
        const std::vector<Seat> seats(e.seats.begin(), e.seats.end());
        const auto names = seat_names(game, seats);
        // The last name is handed over apart from the others: A, B and C give "A, B" as first and
        // "C" as last. One name stands alone, and an empty list leaves the text empty.
        std::string names_text;
        if (names.size() >= 2)
            names_text = i18n::tr("board-and", Args{{"first", join(std::vector(names.begin(), names.end() - 1), ", ")},
                                                    {"last", names.back()}});
        else if (names.size() == 1)
            names_text = names.front();
        const Args tie{{"names", names_text}, {"place", num(e.place)}};
        card(i18n::tr("board-tie-title"), i18n::tr("board-tie-text", tie), colours::BANNER_GOLD, 2.2f);
        feed("board-feed-tie", tie, colours::BANNER_GOLD);
        // The shorter list sets the count, which keeps both indexes below in range.
        const std::size_t n = std::min(e.seats.size(), e.rolls.size());
        std::vector<std::pair<Seat, std::uint32_t>> pairs;
        for (std::size_t i = 0; i < n; ++i) {
            push_step(stage, step::Roll{e.seats[i], e.rolls[i]});
            pairs.emplace_back(e.seats[i], e.rolls[i]);
        }
        push_step(stage, step::Pause{});
        // Highest roll first, with equal rolls left in seat-list order. Seats 0, 1, 2 rolling 3,
        // 6, 6 come out as 1, 2, 0, so seat 1 is the top.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        push_step(stage, step::TieRolls{seats, e.rolls});
        if (pairs.empty()) return;  // the rules engine never ties nobody
        const Seat top = pairs.front().first;
        push_step(stage, step::Cheer{top});
        push_step(stage, step::Card{i18n::tr("board-tie-result", Args{{"name", name(top)}, {"place", num(e.place)}}),
                                    join(tie_roll_entries(game, pairs), LINE_SEPARATOR), colours::BANNER_GOLD, 2.6f});
    }

    void operator()(const ev::GameOver& e) {
        stage.sounds.push_back(878);
        // Tested first so that the ranking text is not built for a log line that would be dropped.
        if (spdlog::should_log(spdlog::level::info))
            spdlog::info("vakle: game over: {}", join(ranking_entries(game, e.ranking), ", "));
        // k is the rank counted from 0, and the ranking entry at k is the seat that holds it.
        for (std::size_t k = 0; k < e.ranking.size(); ++k) with_pawn(pawns, e.ranking[k], reaction::final_pose(k));
        stage.focus = e.ranking[0];
        stage.final_ranking = std::vector<Seat>(e.ranking.begin(), e.ranking.end());
    }
};

}  // namespace

namespace reaction {
// A one-shot without a pose: apply_reaction then leaves the figure's mode, standing animation and
// loops as they are.
Reaction hop() { return Reaction{{53, 54, 16}, std::nullopt, {}}; }
// A loss of 1 already plays the one-shots, a gain of 3 cheers, and a change of 0 to 2 gives an
// empty reaction that leaves the figure alone.
Reaction gold(std::int32_t delta) {
    if (delta < 0) return Reaction{{9, 10}, std::nullopt, {}};
    if (delta >= 3) return cheer();
    return Reaction{};
}
Reaction cheer() { return Reaction{{}, 68, {68}}; }
Reaction shock() { return Reaction{{9, 10, 68}, std::nullopt, {}}; }
Reaction sulk() { return Reaction{{}, 97, {97, 75}}; }
// Places count from 1, while the ranks of final_pose below count from 0.
Reaction place_pose(std::uint32_t place) { return place == 1 ? cheer() : Reaction{{}, 77, {77}}; }
Reaction final_pose(std::size_t rank) { return rank == 0 ? Reaction{{}, 69, {69}} : cheer(); }
}  // namespace reaction

void apply_reaction(quorvex_render::units::Unit& figure, const Reaction& reaction) {
    using Tag = quorvex_render::units::UnitMode::Tag;
    // A held figure ignores the whole reaction, one-shots and pose alike.
    if (figure.mode.is(Tag::Held)) return;
    // A new list replaces the pending one outright; an empty list keeps what is already pending.
    if (!reaction.once.empty())
        figure.pending_anims = std::vector<std::uint16_t>(reaction.once.begin(), reaction.once.end());
    // A pose ends the current mode and swaps both the standing animation and the loops, so none of
    // the earlier loops remain.
    if (reaction.pose) {
        figure.mode = quorvex_render::units::UnitMode::idle();
        figure.stand_anim = static_cast<std::uint16_t>(*reaction.pose);
        figure.anims.assign(reaction.loops.begin(), reaction.loops.end());
    }
}

void settle(quorvex_render::units::Unit& figure) {
    // The held mode is left in place, so settling a pawn cannot release it.
    if (!figure.mode.is(quorvex_render::units::UnitMode::Tag::Held)) figure.mode = quorvex_render::units::UnitMode::idle();
}

// Scans the query for the seat's pawn, hands its unit and transform to f, and stops at the first
// match. When the seat has no pawn f never runs, so place, settle and react do nothing.
template <class Q>
template <class F>
void QueryPawnsOf<Q>::with(Seat seat, F&& f) {
    for (auto&& item : query_)
        if (std::get<0>(item).seat == seat) {
            f(std::get<1>(item), std::get<2>(item));
            return;
        }
}

// Empty when no pawn has the seat; the Step and Swap handlers supply their own fallback point.
template <class Q>
std::optional<Point> QueryPawnsOf<Q>::translation(Seat seat) {
    std::optional<Point> out;
    for (auto&& item : query_)
        if (std::get<0>(item).seat == seat) {
            out = std::get<2>(item).get().translation;
            break;
        }
    return out;
}

template <class Q>
void QueryPawnsOf<Q>::place(Seat seat, Point at) {
    with(seat, [&](auto& unit, auto& transform) {
        transform->translation = at;
        // Qualified because the member function of the same name would hide the free one.
        show::settle(*unit);
    });
}

template <class Q>
void QueryPawnsOf<Q>::settle(Seat seat) {
    with(seat, [&](auto& unit, auto& transform) {
        show::settle(*unit);
        // Nothing is written to the transform here, so it is marked as changed by hand.
        transform.set_changed();
    });
}

template <class Q>
void QueryPawnsOf<Q>::react(Seat seat, const Reaction& reaction) {
    with(seat, [&](auto& unit, auto& transform) {
        apply_reaction(*unit, reaction);
        transform.set_changed();
    });
}

// The template bodies live in this source file, so each query type used elsewhere needs its own
// instantiation here or linking fails.
template class QueryPawnsOf<PawnQuery>;
template class QueryPawnsOf<PawnBodies>;

std::optional<Point> PawnTable::translation(Seat seat) {
    // The range is tested before the slot, and an empty slot behaves like a seat outside the
    // table.
    if (seat >= pawns.size() || !pawns[seat]) return std::nullopt;
    return pawns[seat]->translation;
}

void PawnTable::place(Seat seat, Point at) {
    if (seat >= pawns.size() || !pawns[seat]) return;
    pawns[seat]->translation = at;
    // The member version, which also marks the pawn as changed.
    settle(seat);
}

void PawnTable::settle(Seat seat) {
    if (seat >= pawns.size() || !pawns[seat]) return;
    // Set even when the figure is held and its mode stays as it was.
    pawns[seat]->changed = true;
    show::settle(pawns[seat]->figure);
}

void PawnTable::react(Seat seat, const Reaction& reaction) {
    if (seat >= pawns.size() || !pawns[seat]) return;
    pawns[seat]->changed = true;
    apply_reaction(pawns[seat]->figure, reaction);
}

void with_pawn(Pawns& pawns, Seat seat, const Reaction& reaction) { pawns.react(seat, reaction); }

// Keeps the given order and any repeats. Seats index the players directly, so each must be a valid
// player index.
std::vector<std::string> seat_names(const BoardGame& game, const std::vector<Seat>& seats) {
    std::vector<std::string> out;
    for (const Seat s : seats) out.push_back(game.rules.players[s].name);
    return out;
}

std::string item_name(rules::Item item) {
    switch (item) {
        case rules::Item::TrollDice: return i18n::tr("item-troll-dice");
        case rules::Item::Hearthstone: return i18n::tr("item-hearthstone");
        case rules::Item::LuckCard: break;
    }
    // Reached by the luck card and by a value outside the enum.
    return i18n::tr("item-luck-card");
}

std::string card_name(rules::Card card) {
    // Indexed by the numeric value of rules::Card and kept in step with BODIES in the CardDrawn
    // handler: index 2 is the swap card in both.
    static constexpr std::array<const char*, 6> KEYS{"card-wealth", "card-empty-pockets", "card-swap",
                                                     "card-cannon", "card-generous", "card-fame"};
    return i18n::tr(KEYS[std::min<std::size_t>(static_cast<std::size_t>(card), KEYS.size() - 1)]);
}

void push_step(Stage& stage, StageStep step) { stage.steps.push_back(std::move(step)); }

std::vector<std::string> dice_texts(const std::vector<std::uint32_t>& dice) {
    std::vector<std::string> out;
    for (const std::uint32_t d : dice) out.push_back(std::to_string(d));
    return out;
}

// An unlinked space or a link that is no ride gives NO_RIDE. A ride whose index lies past the end
// of link_kinds gives 0, which the Step handler reads as a boat.
std::uint8_t link_ride_kind(const rules::board::Space& space, rules::SpaceIx next) {
    const auto link = std::find(space.next.begin(), space.next.end(), next);
    if (link == space.next.end()) return NO_RIDE;
    const auto at = static_cast<std::size_t>(link - space.next.begin());
    if (at >= space.rides.size() || !space.rides[at]) return NO_RIDE;
    return at < space.link_kinds.size() ? space.link_kinds[at] : 0;
}

std::vector<Point> lift_route(std::vector<Point> points, float from_height, float to_height) {
    const auto n = static_cast<float>(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        // The two end spaces are not in the list, so n points cut the climb into n + 1 equal
        // parts: three points between heights 0 and 8 get 2, 4 and 6. The share goes by index, not
        // by the distance between points.
        const float f = (static_cast<float>(k) + 1.0f) / (n + 1.0f);
        points[k].y = f * to_height + (1.0f - f) * from_height;
    }
    return points;
}

RideKind start_ride(Ride& ride, Seat seat, Point from, Point to, RideKind kind) {
    struct Pace {
        float speed, min, max;
    };
    const Pace pace = kind == RideKind::Flight   ? Pace{30.0f, 2.6f, 4.8f}
                      : kind == RideKind::Cannon ? Pace{45.0f, 2.0f, 3.6f}
                                                 : Pace{35.0f, 1.6f, 3.2f};
    // The cached course and jumps belong to the previous ride and must not be taken over by a new
    // one with other end points.
    ride.course.reset();
    ride.jumps = {};
    ride.seat = seat;
    ride.from = from;
    ride.to = to;
    ride.elapsed = 0.0f;
    // Distance over speed, held within the kind's limits. A flight over 90 takes 3.0; over 30 it
    // would take 1.0 and is raised to 2.6; over 300 it would take 10 and is cut to 4.8.
    ride.duration = std::min(std::max(world::ground_distance(from, to) / pace.speed, pace.min), pace.max);
    ride.arc = 0.0f;
    // Only a boat hops, which adds 2.0 to the wait set in the Step handler.
    ride.hop = kind == RideKind::Boat ? 1.0f : 0.0f;
    ride.camera_side = 0.0f;
    ride.kind = kind;
    ride.phase = RidePhase::Start;
    return kind;
}

// Expects the shown positions to be exchanged already. Both spots are worked out from one
// occupancy, so each takes the other seat's new place into account, and jailed seats are left out.
std::pair<Point, Point> swap_spots(const world::Board& board, Seat seat, Seat other, const ShownState& shown) {
    world::SeatSpaces seats;
    for (std::size_t i = 0; i < 4; ++i)
        if (!shown.jailed[i]) seats[i] = shown.pos[i];
    return {world::seat_spot(board, shown.pos[seat], seat, seats), world::seat_spot(board, shown.pos[other], other, seats)};
}

namespace {
std::string entry(const std::string& name, std::uint32_t roll) { return fmt::format("{} ({})", name, roll); }
}  // namespace

std::vector<std::string> order_entries(const BoardGame& game, const std::array<rules::Seat, 4>& order,
                                       const std::array<std::uint32_t, 4>& rolls) {
    std::vector<std::string> out;
    // rolls is indexed by seat, not by rank: with the order 2, 0, 1, 3 the first entry takes
    // rolls[2].
    for (const rules::Seat s : order) out.push_back(entry(game.rules.players[s].name, rolls[s]));
    return out;
}

std::vector<std::string> tie_roll_entries(const BoardGame& game,
                                          const std::vector<std::pair<Seat, std::uint32_t>>& pairs) {
    std::vector<std::string> out;
    // Each roll travels with its seat in the pair, so the sorted order needs no second lookup.
    for (const auto& [s, roll] : pairs) out.push_back(entry(game.rules.players[s].name, roll));
    return out;
}

// Names come out in seat order, and the list is empty when no place is 1. They pass through
// hud::display_name, while seat_names gives the player names as stored.
std::vector<std::string> winner_names(const BoardGame& game, const std::array<std::uint32_t, 4>& places) {
    std::vector<std::string> out;
    for (std::size_t s = 0; s < places.size(); ++s)
        if (places[s] == 1) out.push_back(hud::display_name(game.rules.players[s].name));
    return out;
}

// Moons and gold come from the rules state, so the logged totals do not depend on how far the
// shown counts have got.
std::vector<std::string> ranking_entries(const BoardGame& game, const std::array<rules::Seat, 4>& ranking) {
    std::vector<std::string> out;
    for (const rules::Seat s : ranking) {
        const auto& p = game.rules.players[s];
        out.push_back(fmt::format("{} ({} Monde, {} Gold)", p.name, p.moons, p.gold));
    }
    return out;
}

// The Stager keeps nothing between calls; what must last goes into the game, the stage or the
// pawns. The overload is chosen by the event's type at compile time, so a new event type needs a
// handler above before this builds.
void stage_event(rules::Event event, BoardGame& game, Stage& stage, const world::Board& board, Pawns& pawns) {
    std::visit(Stager{game, stage, board, pawns}, event);
}

}  // namespace vakle::show
