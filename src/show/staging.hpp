// Staging of rule events: cards, feed lines, floats, sounds, moment words, walks and rides,
// stage steps, pawn reactions and the wait before the next event. Never touches `rules`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/mod.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"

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

// A figure is being carried while its movement mode is 3; it ignores every reaction.
inline constexpr std::uint8_t CARRIED = 3;

// The figure state the reactions write.
struct FigureState {
    std::uint8_t mode = 0;
    std::uint32_t pose = 0;
    std::vector<std::uint32_t> loops;
    std::vector<std::uint32_t> once;  // queued one-shot animations, in order
    bool operator==(const FigureState&) const = default;
};

// Applies a reaction unless the figure is carried. An empty reaction changes nothing.
void apply_reaction(FigureState& figure, const Reaction& reaction);

// The pawns as staging sees them: by seat, each with its translation and figure. A seat without
// a pawn makes every call for it do nothing (or give none).
//
// SEAM: the engine side (a query over `world::Pawn`, the figure and the transform) implements
// this over `quorvex_render::units::Unit` once that type exists; until then staging is driven
// through this interface only.
class Pawns {
public:
    virtual ~Pawns() = default;
    // The pawn's current translation; none without a pawn.
    virtual std::optional<Point> translation(Seat seat) = 0;
    // Sets the translation; the movement mode becomes 0 unless the figure is carried.
    virtual void place(Seat seat, Point at) = 0;
    // Movement mode 0 unless the figure is carried.
    virtual void settle(Seat seat) = 0;
    virtual void react(Seat seat, const Reaction& reaction) = 0;
};

// Pawns kept as plain values, indexed by seat (none: no pawn).
class PawnTable final : public Pawns {
public:
    struct Entry {
        Point translation{0.0f};
        FigureState figure;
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
