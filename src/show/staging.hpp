// Staging of rule events: cards, feed lines, floats, sounds, moment words, walks and rides,
// stage steps, pawn reactions and the wait before the next event. Never touches `rules`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/mod.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "engine/ecs.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/units.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::show {

// What a reaction does to a figure: animations played once in order, and optionally a resting
// pose with its looping list (which also sets the figure's movement mode to 0).
struct Reaction {
    std::vector<std::uint32_t> once;
    std::optional<std::uint32_t> pose;
    std::vector<std::uint32_t> loops;
    bool operator==(const Reaction&) const = default;
};

namespace reaction {
Reaction hop();
Reaction gold(std::int32_t delta);  // loss: 9, 10; gain of 3 or more: rest 68; else nothing
Reaction cheer();
Reaction shock();
Reaction sulk();
Reaction place_pose(std::uint32_t place);
Reaction final_pose(std::size_t rank);
}  // namespace reaction

// Applies a reaction to a figure: the one-shot list becomes its animation request, a resting
// pose stops it (mode Idle), sets its stand animation and its animation list. A held figure
// (mode 3, carried by the show) ignores every reaction.
void apply_reaction(quorvex_render::units::Unit& figure, const Reaction& reaction);
// Movement mode Idle unless the figure is held.
void settle(quorvex_render::units::Unit& figure);

// The pawns as staging sees them: by seat, each with its translation and figure. A seat without
// a pawn makes every call for it do nothing (or give none).
class Pawns {
public:
    virtual ~Pawns() = default;
    // The pawn's current translation; none without a pawn.
    virtual std::optional<Point> translation(Seat seat) = 0;
    // Sets the translation and settles the figure.
    virtual void place(Seat seat, Point at) = 0;
    virtual void settle(Seat seat) = 0;
    virtual void react(Seat seat, const Reaction& reaction) = 0;
};

// The pawn query of the engine: every pawn with its figure and transform (both marked changed
// when touched); the stage runner's query with the visibility too (`PawnBodies`) serves as well.
using PawnQuery = engine::Query<const world::Pawn, quorvex_render::units::Unit, engine::Transform>;
template <class Q>
class QueryPawnsOf final : public Pawns {
public:
    explicit QueryPawnsOf(Q& query) : query_(query) {}
    std::optional<Point> translation(Seat seat) override;
    void place(Seat seat, Point at) override;
    void settle(Seat seat) override;
    void react(Seat seat, const Reaction& reaction) override;

private:
    template <class F>
    void with(Seat seat, F&& f);
    Q& query_;
};
using QueryPawns = QueryPawnsOf<PawnQuery>;
using BodyPawns = QueryPawnsOf<PawnBodies>;

// Pawns kept as plain values, indexed by seat (none: no pawn).
class PawnTable final : public Pawns {
public:
    struct Entry {
        Point translation{0.0f};
        quorvex_render::units::Unit figure;
        bool changed = false;
    };
    std::array<std::optional<Entry>, 4> pawns;

    std::optional<Point> translation(Seat seat) override;
    void place(Seat seat, Point at) override;
    void settle(Seat seat) override;
    void react(Seat seat, const Reaction& reaction) override;
};

// Applies the reaction to the seat's pawn through the pawns.
void with_pawn(Pawns& pawns, Seat seat, const Reaction& reaction);

// The full player names of the seats, in order.
std::vector<std::string> seat_names(const BoardGame& game, const std::vector<Seat>& seats);
std::string item_name(rules::Item item);
std::string card_name(rules::Card card);
void push_step(Stage& stage, StageStep step);
std::vector<std::string> dice_texts(const std::vector<std::uint32_t>& dice);

// The ride kind of the link from `space` to `next` when it is a ride (a missing kind byte: 0);
// 255 when there is no such link or it is no ride.
std::uint8_t link_ride_kind(const rules::board::Space& space, rules::SpaceIx next);
// Route points with heights blended from the start height to the end height.
std::vector<Point> lift_route(std::vector<Point> points, float from_height, float to_height);
// Fills the ride record for a ride from `from` to `to`; returns the kind.
RideKind start_ride(Ride& ride, Seat seat, Point from, Point to, RideKind kind);
// The two seats' standing spots on their (already swapped) spaces, jailed seats absent.
std::pair<Point, Point> swap_spots(const world::Board& board, Seat seat, Seat other, const ShownState& shown);

// "name (roll)" per seat of the order, rolls indexed by seat.
std::vector<std::string> order_entries(const BoardGame& game, const std::array<rules::Seat, 4>& order,
                                       const std::array<std::uint32_t, 4>& rolls);
std::vector<std::string> tie_roll_entries(const BoardGame& game,
                                          const std::vector<std::pair<Seat, std::uint32_t>>& pairs);
// Display names of the seats with place 1, in seat order.
std::vector<std::string> winner_names(const BoardGame& game, const std::array<std::uint32_t, 4>& places);
// "name (m Monde, g Gold)" per seat of the ranking.
std::vector<std::string> ranking_entries(const BoardGame& game, const std::array<rules::Seat, 4>& ranking);

// Separator of the order and tie lines.
inline constexpr const char* LINE_SEPARATOR = "  \u00B7  ";

// Stages one event into the Stage and the board game's shown state.
void stage_event(rules::Event event, BoardGame& game, Stage& stage, const world::Board& board, Pawns& pawns);

}  // namespace vakle::show
