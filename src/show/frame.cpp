/*
 * Steps the show's random generator and puts pawns back into a plain standing state. Placing and
 * releasing both go through the same unit reset, so a pawn set on a space and one let go in the
 * middle of a ride end up with the same motion state. Placing works at once on the query it is
 * given, whereas releasing needs the whole world and is therefore queued as a command.
 */
#include "show/frame.hpp"

#include <vector>

#include "show/rides.hpp"

namespace vakle::show {

namespace units = quorvex_render::units;

// Each call advances the caller's state by a fixed step and mixes only a copy, so equal starting
// states give equal sequences.
std::uint64_t show_draw(std::uint64_t& rng) {
    rng += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = rng;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void unit_reset(units::Unit& unit) {
    // A held unit keeps its mode, so the reset does not end the hold.
    if (!unit.mode.is(units::UnitMode::Tag::Held)) unit.mode = units::UnitMode::idle();
    unit.path.clear();
    unit.airborne = false;
    unit.jumped = false;
    unit.landed = false;
    unit.air_time = 0.0f;
    unit.air_lock = 0.0f;
    unit.ground_cache.reset();
    unit.velocity = glm::vec3(0.0f);
    unit.vertical_speed = 0.0f;
    unit.air_velocity = glm::vec3(0.0f);
    unit.ground_velocity = glm::vec3(0.0f);
}

world::SeatSpaces free_seats(const ShownState& shown) {
    world::SeatSpaces seats{};
    for (std::size_t s = 0; s < seats.size(); ++s)
        if (!shown.jailed[s]) seats[s] = shown.pos[s];
    return seats;
}

void place_pawns(PawnBodies& pawns, const world::Board& board, const std::array<rules::SpaceIx, 4>& spaces,
                 const world::SeatSpaces& seats, engine::Visibility visibility) {
    for (auto [pawn, unit, transform, shown] : pawns) {
        // A pawn whose seat is past the four spaces is skipped before the reset and keeps its
        // unit, transform and visibility.
        if (pawn.seat >= spaces.size()) continue;
        unit_reset(*unit);
        transform->translation = world::seat_spot(board, spaces[pawn.seat], pawn.seat, seats);
        *shown = visibility;
    }
}

void release_pawns(engine::World& world) {
    const auto* pawns = world.storage<world::Pawn>();
    for (const engine::Entity e : pawns ? pawns->entities() : std::vector<engine::Entity>{}) {
        (void)world.remove<units::Puppet>(e);
        (void)world.remove<units::Mount>(e);
        if (auto unit = world.get_mut<units::Unit>(e)) {
            unit_reset(*unit);
            unit->flies = false;
        }
    }
    const auto* boats = world.storage<RideBoat>();
    for (const engine::Entity e : boats ? boats->entities() : std::vector<engine::Entity>{})
        if (auto shown = world.get_mut<engine::Visibility>(e)) shown.set_if_neq(engine::Visibility::Hidden);
}

void queue_release_pawns(engine::Commands& commands) {
    // The closure captures nothing, so it does not depend on the frame that queued it.
    commands.queue("vakle::show::release_pawns", [](engine::World& world) -> platform::Result<void, engine::Error> {
        release_pawns(world);
        return {};
    });
}

}  // namespace vakle::show
