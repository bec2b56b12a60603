/*
 * Turns the final state of play into one place per seat and moves the minigame on to its results.
 * compute_places picks between survival ranking, single scores and team scores; the team cases
 * build a small array per team and let best_teams compare them field by field. rank_places runs
 * this once over the finished scores, then stores the places and switches the phase.
 */
#include "minigame/places.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "quorvex_render/audio.hpp"

namespace vakle::minigame {
namespace {

// The lowest finite float, so that an ordinary score replaces it as the best.
constexpr float LOWEST = -3.4028235e38f;
// Survival time credited to a seat that is still alive in two-versus-two.
constexpr float ALIVE_TIME = 41.0f;

// Whether a is greater than b, field by field (strictly).
template <std::size_t N>
bool greater(const std::array<float, N>& a, const std::array<float, N>& b) {
    // The first differing field decides: {2, 41, -5} beats {1, 41, 0}. A NaN ends the comparison
    // with false.
    for (std::size_t i = 0; i < N; ++i) {
        if (a[i] > b[i]) return true;
        if (!(a[i] == b[i])) return false;
    }
    return false;
}

// Place 1 for every seat of a team whose values equal the best team's, 2 for the others.
template <std::size_t N, class Values>
std::vector<std::uint32_t> best_teams(const Minigame& mg, std::array<float, N> start, Values values) {
    std::array<float, N> best = start;
    for (const Team& team : mg.teams) {
        const auto v = values(team);
        if (greater(v, best)) best = v;
    }
    // Seats that no team holds keep place 2. Teams with equal values share place 1.
    std::vector<std::uint32_t> places(4, 2);
    for (const Team& team : mg.teams)
        if (values(team) == best)
            for (const Seat s : team)
                if (s < 4) places[s] = 1;
    return places;
}

std::vector<std::uint32_t> survival_places(const Minigame& mg) {
    std::vector<std::uint32_t> places(4, 1);
    if (mg.mode == TeamMode::OneVsThree) {
        const auto lone = lone_seat(mg);
        const bool lone_alive = lone && *lone < 4 && mg.alive[*lone];
        for (Seat s = 0; s < 4; ++s) {
            const bool is_lone = lone && s == *lone;
            // A living lone seat gets 1 and the others 2; once it is out this flips. Without a
            // lone seat both sides are false and all get 1.
            places[s] = is_lone == lone_alive ? 1 : 2;
        }
        return places;
    }
    if (mg.mode == TeamMode::TwoVsTwo) {
        return best_teams<3>(mg, {LOWEST, LOWEST, LOWEST}, [&](const Team& team) {
            float alive = 0.0f, time = 0.0f, damage = 0.0f;
            for (const Seat s : team) {
                if (s >= 4) continue;
                if (mg.alive[s]) {
                    alive += 1.0f;
                    // Damage of eliminated seats is left out.
                    damage += mg.score[s];
                }
                time = std::max(time, mg.alive[s] ? ALIVE_TIME : mg.out_time[s]);
            }
            // More living seats win, then the longest survival, then less damage, negated because
            // greater prefers the larger value: {1, 41, -20} beats {1, 41, -35}.
            return std::array<float, 3>{alive, time, -damage};
        });
    }
    for (Seat i = 0; i < 4; ++i) {
        std::uint32_t above = 0;
        for (Seat j = 0; j < 4; ++j) {
            if (j == i) continue;
            // The living rank by lower penalty. An eliminated seat comes after all the living and
            // after those who went out later: penalties 10 and 30 with exits at 20 and 12 seconds
            // give 1, 2, 3, 4.
            if (mg.alive[i]) {
                if (mg.alive[j] && mg.score[j] < mg.score[i]) ++above;
            } else if (mg.alive[j] || mg.out_time[j] > mg.out_time[i]) {
                ++above;
            }
        }
        places[i] = 1 + above;
    }
    return places;
}

}  // namespace

std::pair<float, float> team_score(const Minigame& mg, const Team& team) {
    float sum = 0.0f;
    float best = LOWEST;
    std::size_t seats = 0;
    for (const Seat s : team) {
        if (s >= 4) continue;
        sum += mg.score[s];
        best = std::max(best, mg.score[s]);
        ++seats;
    }
    float primary = sum;
    if (mg.mode == TeamMode::OneVsThree) {
        // Race kinds count a team's best seat. Otherwise a team of one is weighted up against
        // three: its 4 points count as 10.
        if (is_race_kind(mg.kind)) primary = best;
        else if (seats == 1) primary = 2.5f * sum;
    }
    return {primary, best};
}

std::vector<std::uint32_t> compute_places(const Minigame& mg) {
    if (is_survival_kind(mg.kind)) return survival_places(mg);
    if (mg.mode == TeamMode::FreeForAll) {
        std::vector<std::uint32_t> places(4, 1);
        // Counts strictly higher scores, so ties share a place and the next is skipped: 5, 3, 3, 1
        // gives 1, 2, 2, 4.
        for (Seat i = 0; i < 4; ++i)
            for (Seat j = 0; j < 4; ++j)
                if (mg.score[j] > mg.score[i]) ++places[i];
        return places;
    }
    return best_teams<2>(mg, {LOWEST, LOWEST}, [&](const Team& team) {
        const auto [primary, secondary] = team_score(mg, team);
        return std::array<float, 2>{primary, secondary};
    });
}

void rank_places(engine::Commands& commands, Minigame& mg,
                 engine::Query<const world::Pawn, quorvex_render::units::Unit>& pawns, float play_time) {
    auto places = compute_places(mg);
    pawns.each([&](const world::Pawn& pawn, engine::Mut<quorvex_render::units::Unit> unit) {
        // A winning team can include eliminated seats, which don't cheer.
        if (pawn.seat >= 4 || places[pawn.seat] != 1 || !mg.alive[pawn.seat]) return;
        if (unit->mode.is(quorvex_render::units::UnitMode::Tag::Held)) return;
        unit->play_anim(CHEER_ANIM);
    });
    if (mg.own_seat && *mg.own_seat < 4 && places[*mg.own_seat] == 1)
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = WIN_SOUND});
    // Logged before the move below empties the local vector.
    spdlog::info("minigame {}: over after {:.1f} s, places {}, damage {}", mg.round, play_time, places, mg.score);
    mg.places = std::move(places);
    mg.phase = PHASE_RESULTS;
    // The timer counts seconds within the phase, so it restarts together with the change.
    mg.timer = 0.0f;
}

}  // namespace vakle::minigame
