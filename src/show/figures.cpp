/*
 * Moves, turns, hides and animates the pawn figures from the state held in Stage. Two stages are
 * linked by the per-seat targets there: the arrangement gives idle pawns a target, and the
 * steering walks or runs them to it and clears it on arrival. A staged theft replaces the
 * arrangement for as long as it lasts and steps through its own phases. Jailed pawns and swapped
 * pawns are placed directly by transform instead, and carry a Puppet component for that time. The
 * fork arrows only read the stage and the prompt.
 */
#include "show/figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/render/plugin.hpp"
#include "common/env.hpp"
#include "minigame/arcade/timed.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/frame.hpp"
#include "show/ride_paths.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::show {

namespace {

namespace collision = quorvex_render::collision;
namespace units = quorvex_render::units;



// The horizontal unit vector of (x, z), or none when it has no finite direction.
std::optional<Point> flat_unit(float x, float z) {
    // A zero length gives an infinite inverse and an infinite length gives 0, so both end as none,
    // and so does NaN. Callers choose their own fallback.
    const float length = std::hypot(x, z);
    const float inverse = 1.0f / length;
    if (!std::isfinite(inverse) || !(inverse > 0.0f)) return std::nullopt;
    return Point{x * inverse, 0.0f, z * inverse};
}

// A Held unit keeps its mode; any other mode becomes idle.
void stop(units::Unit& unit) {
    if (!unit.mode.is(units::UnitMode::Tag::Held)) unit.mode = units::UnitMode::idle();
}

// The entity of each seat's pawn.
std::array<std::optional<engine::Entity>, 4> pawn_entities(const Figures& pawns) {
    // The first pawn found for a seat wins, and a seat number outside the array is skipped. A seat
    // without a pawn stays empty, so users must test the entry.
    std::array<std::optional<engine::Entity>, 4> out;
    for (auto [entity, pawn, unit, transform, shown] : pawns)
        if (pawn.seat < out.size() && !out[pawn.seat]) out[pawn.seat] = entity;
    return out;
}

// ---- theft ----

struct TheftFrame {
    Stage& stage;
    const BoardGame& game;
    const world::Board& board;
    const collision::CollisionStore& collision;
    Figures& pawns;
    // None without a camera: the victim then does not turn, and the appear spots are not filtered
    // by view.
    std::optional<Point> camera;
    // Null when there is no coin look; the theft then runs without coins.
    const dice::CoinLook* coin_look = nullptr;
    engine::Commands& commands;
    float step = 0.0f;
};

// Advances the theft by one frame. The phases run 0, 1, 2, 3, 4 for a near theft and 0, 5, 1, 2,
// 3, 4, 6 for a far one. The branches form one else-if chain, so a call makes at most one
// transition even after a long frame; later phases catch up one per call because their times are
// compared with the running clock.
void run_theft(TheftFrame& f) {
    Theft& theft = *f.stage.theft;
    theft.t += f.step;
    const auto entities = pawn_entities(f.pawns);
    // Places and facings are read once, before this frame changes any of them. Effects spawned
    // below therefore use where a pawn stood at the start of the call, even if its transform has
    // been moved since. The reads bypass change detection so that they do not mark the transform
    // as changed.
    std::array<Point, 4> at{};
    std::array<Point, 4> facing;
    facing.fill(Point{0.0f, 0.0f, -1.0f});
    for (std::size_t s = 0; s < 4; ++s)
        if (entities[s])
            if (auto item = f.pawns.get(*entities[s])) {
                const engine::Transform& t = std::get<3>(*item).bypass_change_detection();
                at[s] = t.translation;
                facing[s] = t.rotation * Point{0.0f, 0.0f, -1.0f};
            }
    // The modulo keeps both seats inside the four-entry arrays.
    const Seat thief = static_cast<Seat>(theft.thief % 4);
    const Seat victim = static_cast<Seat>(theft.victim % 4);
    // Runs fn on the seat's pawn, or does nothing when the seat has none, so the phases go on even
    // with a pawn missing.
    auto with = [&](Seat s, const auto& fn) {
        if (!entities[s]) return;
        if (auto item = f.pawns.get(*entities[s])) {
            auto& [entity, pawn, unit, transform, shown] = *item;
            fn(unit, transform, shown);
        }
    };

    // The victim turns toward the camera from the thief's vanishing until the robbery. The
    // distance test skips a camera almost straight above, which gives no usable direction. The
    // exponential share makes the turn independent of the frame rate: at a step of 1/60 it covers
    // about 11 percent of the remaining angle, at a step of 0 none.
    if ((theft.phase == 1 || theft.phase == 2) && f.camera && flat_distance(at[victim], *f.camera) > 0.1f)
        with(victim, [&](auto&, auto& transform, auto&) {
            const glm::quat goal = facing_yaw({f.camera->x - at[victim].x, 0.0f, f.camera->z - at[victim].z});
            transform->rotation = glm::slerp(transform->rotation, goal, 1.0f - std::exp(-theft::TURN_RATE * f.step));
        });

    const theft::Times& times = theft.far ? theft::FAR : theft::NEAR;
    const world::SeatSpaces positions = free_seats(f.game.shown);
    // The thief's standing spot on the board. When free_seats gives the thief no space, its shown
    // position is used.
    auto home = [&] {
        const rules::SpaceIx space = positions[thief].value_or(f.game.shown.pos[thief]);
        return world::seat_spot(f.board, space, thief, positions);
    };
    // Only a far theft has this opening: the thief plays its animations in phase 5 and vanishes
    // after 0.95. A near theft takes the next branch in its first frame.
    if (theft.phase == 0 && theft.far) {
        theft.phase = 5;
        f.stage.close_up = theft::FAR_CLOSE_UP;
        with(thief, [](auto& unit, auto&, auto&) { unit->set_anims({70, 68}); });
    } else if ((theft.phase == 0 && !theft.far) || (theft.phase == 5 && theft.t > times.vanish)) {
        spawn_effect_model(f.commands, VANISH_MODEL, at[thief]);
        theft.phase = 1;
        f.stage.sounds.push_back(POOF_KIT);
        // A target left over would let steer_pawns go on moving the hidden thief.
        f.stage.targets[thief].reset();
        with(thief, [](auto& unit, auto&, auto& shown) {
            stop(*unit);
            *shown = engine::Visibility::Hidden;
        });
        f.stage.focus = victim;
        // The far value takes off the time already spent in the opening: vanishing at 0.96 gives
        // 3.29. The near theft vanishes at once and gets its whole length, 3.45.
        f.stage.close_up = theft.far ? 4.25f - theft.t : 3.45f;
        if (theft.far) f.stage.cut_to = victim;
    } else if (theft.phase == 1 && theft.t > times.appear) {
        theft.phase = 2;
        // Bystanders only: the thief is about to be moved, and the victim is the centre the spots
        // are measured from.
        std::vector<Point> others;
        for (std::size_t s = 0; s < 4; ++s)
            if (s != thief && s != victim && entities[s]) others.push_back(at[s]);
        const Point camera_dir = f.camera ? seat_direction(*f.camera, at[victim]) : Point{0.0f};
        const Point spot = appear_spot(f.collision, at[victim], facing[victim], camera_dir, others);
        spawn_effect_model(f.commands, ARRIVAL_MODEL, spot);
        with(thief, [&](auto&, auto& transform, auto& shown) {
            transform->translation = Point{spot.x, at[victim].y, spot.z};
            transform->rotation = facing_yaw({at[victim].x - spot.x, 0.0f, at[victim].z - spot.z});
            *shown = engine::Visibility::Visible;
        });
    } else if (theft.phase == 2 && theft.t > times.rob) {
        theft.phase = 3;
        with(thief, [](auto& unit, auto&, auto&) { unit->set_anims({17, 16, 95}); });
        with(victim, [](auto& unit, auto&, auto&) { unit->set_anims({9, 10}); });
        // The coins need the thief's new place. It was set by the transition to phase 2 in an
        // earlier call, so the snapshot in at[thief] already holds it.
        if (f.coin_look)
            for (const StolenCoin& coin : stolen_coins(at[victim], at[thief]))
                f.commands.spawn(coin, engine::render::Mesh3d{f.coin_look->mesh},
                                 engine::render::MeshMaterial3d{f.coin_look->material},
                                 engine::Transform::from_translation(coin.from));
    } else if (theft.phase == 3 && theft.t > times.leave) {
        theft.phase = 4;
        spawn_effect_model(f.commands, VANISH_MODEL, at[thief]);
        f.stage.sounds.push_back(POOF_KIT);
        const Point spot = home();
        with(thief, [&](auto&, auto& transform, auto& shown) {
            *shown = engine::Visibility::Hidden;
            // A far thief is put home while hidden, before focus and cut_to name it below. A near
            // thief stays where it is until it reappears in phase 4.
            if (theft.far) transform->translation = spot;
        });
        if (theft.far) {
            f.stage.focus = thief;
            // What is left on the theft's clock until phase 6 ends at 4.65 + 1.1 = 5.75; leaving
            // at 3.85 gives 1.9.
            f.stage.close_up = times.home - theft.t + theft::FAR_HOME_EXTRA;
            f.stage.cut_to = thief;
        }
    } else if (theft.phase == 4 && theft.t > times.home) {
        const Point spot = home();
        spawn_effect_model(f.commands, ARRIVAL_MODEL, spot);
        with(thief, [&](auto& unit, auto& transform, auto& shown) {
            transform->translation = spot;
            *shown = engine::Visibility::Visible;
            if (theft.far) unit->set_anims({68, 70});
        });
        // A near theft ends here. A far one waits another 1.1 for the arrival animations, and
        // cut_to is cleared only then.
        if (theft.far) theft.phase = 6;
        else f.stage.theft.reset();
    } else if (theft.phase == 6 && theft.t > times.home + theft::FAR_HOME_EXTRA) {
        f.stage.theft.reset();
        f.stage.cut_to.reset();
    }
}

// ---- arrangement ----

void arrange_pawns(Stage& stage, const BoardGame& game, const world::Board& board,
                   const collision::CollisionStore& store, Figures& pawns) {
    // Gives idle pawns their targets in two passes. The first collects the ways of all moving
    // pawns, so the second can test each idle pawn against them whatever the query order. A target
    // given in the second pass counts as a way only from the next frame on.
    const world::SeatSpaces positions = free_seats(game.shown);
    std::vector<PawnWay> ways;
    for (auto [entity, pawn, unit, transform, shown] : pawns) {
        if (pawn.seat >= 4) continue;
        const bool walking = stage.walk && stage.walk->seat == pawn.seat;
        const auto& target = stage.targets[pawn.seat];
        if (!walking && !target) continue;
        // The walking pawn is listed even without a target. step_aside ignores such an entry, but
        // spot_target still uses its position.
        ways.push_back({pawn.seat, transform.bypass_change_detection().translation, target.has_value(),
                        target ? target->point : Point{0.0f}});
    }
    for (auto [entity, pawn, unit, transform, shown] : pawns) {
        const Seat s = pawn.seat;
        if (s >= 4) continue;
        if (stage.walk && stage.walk->seat == s) continue;
        if (stage.ride && stage.ride->seat == s) continue;
        // A pawn that already has a target keeps it until steer_pawns clears it, so choices are
        // not revised on the way.
        if (stage.targets[s] || unit.bypass_change_detection().airborne || !positions[s]) continue;
        const Point at = transform.bypass_change_detection().translation;
        // Making room comes before going home; a pawn that steps aside gets no spot target in the
        // same frame.
        if (const auto aside = step_aside(store, at, s, ways)) {
            stage.targets[s] = PawnTarget{*aside, true};
            continue;
        }
        const Point spot = world::seat_spot(board, *positions[s], s, positions);
        stage.targets[s] = spot_target(at, spot, s, ways, stage.walk.has_value());
    }
}

}  // namespace

void spawn_effect_model(engine::Commands& commands, std::uint32_t file, Point point) {
    commands.spawn(quorvex_render::loading::ModelRequest::m2(file), collision::NoCollision{},
                   minigame::arcade::Timed{EFFECT_LIFE}, engine::Transform::from_translation(point));
}

// The ray runs at height 1 above both points and covers the way; the wall box test covers the spot
// itself. Both must pass.
bool spot_usable(const collision::CollisionStore& store, Point from, Point spot) {
    const Point up{0.0f, arrange::RAY_HEIGHT, 0.0f};
    return !collision::ray_cast(store, from + up, spot + up, arrange::RAY_MARGIN, arrange::RAY_LIFT) &&
           !world::wall_box_near(spot, arrange::WALL_BOX);
}

std::optional<Point> step_aside(const collision::CollisionStore& store, Point at, Seat seat,
                                std::span<const PawnWay> ways) {
    // Measures how close the idle pawn is to each way and tries both sides of it. For a way from
    // (0, 0) to (10, 0) and a pawn at (4, 0.5), a is 4, the nearest point q is (4, 0) and t is
    // 0.5. That is under 0.95, so the candidates lie at (4, 1.55) and, across the way, at (4,
    // -1.55). If neither is usable, the next way is tried.
    for (const PawnWay& w : ways) {
        if (!w.has_target || w.seat == seat) continue;
        const glm::vec2 v{w.to.x - w.from.x, w.to.z - w.from.z};
        const float length = glm::length(v);
        // Written as a negation so that NaN is rejected too. It also keeps the division below away
        // from zero.
        if (!(length >= arrange::SHORTEST_WAY)) continue;
        const glm::vec2 d = v / length;
        const glm::vec2 rel{at.x - w.from.x, at.z - w.from.z};
        const float a = glm::dot(rel, d);
        if (a < -arrange::OVERHANG || a > length + arrange::OVERHANG) continue;
        const glm::vec2 q = glm::vec2{w.from.x, w.from.z} + std::clamp(a, 0.0f, length) * d;
        const glm::vec2 away{at.x - q.x, at.z - q.y};
        const float t = glm::length(away);
        if (t >= arrange::NEAR_WAY) continue;
        const float inverse = 1.0f / t;
        // A pawn exactly on the line has no direction away from it, so the perpendicular of the
        // way is used.
        const glm::vec2 n = std::isfinite(inverse) && inverse > 0.0f ? away * inverse : glm::vec2{-d.y, d.x};
        const Point n3{n.x, 0.0f, n.y};
        for (const Point candidate : {at + n3 * (arrange::ASIDE - t), at - n3 * (arrange::ASIDE + t)})
            if (spot_usable(store, at, candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<PawnTarget> spot_target(Point at, Point spot, Seat seat, std::span<const PawnWay> ways, bool walking) {
    if (flat_distance(at, spot) <= arrange::IN_PLACE) return std::nullopt;
    // The pawn waits while a moving pawn is within 1.6 of the spot and farther from this pawn than
    // from the spot. With the spot 3 away and the other pawn 1 beyond it, 4 > 3 means wait. Pawns
    // that stand still are not in ways and hold nobody back.
    for (const PawnWay& w : ways)
        if (w.seat != seat && flat_distance(w.from, spot) < arrange::SPOT_TAKEN &&
            flat_distance(w.from, at) > flat_distance(w.from, spot))
            return std::nullopt;
    return PawnTarget{spot, walking};
}

// The zero result is what appear_spots takes as having no view.
Point seat_direction(Point camera, Point at) {
    return flat_unit(at.x - camera.x, at.z - camera.z).value_or(Point{0.0f});
}

std::vector<Point> fan_directions(Point b, Point v) {
    // u is the perpendicular of v on the side where b lies. For v = (0, 0, 1) and b pointing to
    // negative x, the test value is positive and u is (-1, 0, 0). v must not be zero, or the last
    // directions cannot be normalized.
    const Point u = b.z * v.x - b.x * v.z >= 0.0f ? Point{-v.z, 0.0f, v.x} : Point{v.z, 0.0f, -v.x};
    std::vector<Point> out;
    // The order is the preference: about 37, 52, 72 and 90 degrees off v, each first on the side
    // of b and then on the other.
    for (const Point d : {v + 0.75f * u, v - 0.75f * u, v + 1.3f * u, v - 1.3f * u, 0.3f * v + 0.95f * u,
                          0.3f * v - 0.95f * u, u, -u})
        out.push_back(glm::normalize(d));
    return out;
}

std::vector<Point> appear_spots(Point at, Point facing, Point v) {
    // A facing without a horizontal part falls back to positive z.
    const Point f = flat_unit(facing.x, facing.z).value_or(Point{0.0f, 0.0f, 1.0f});
    const Point b = -f;
    const bool seen = v != Point{0.0f};
    std::vector<Point> dirs = seen ? fan_directions(b, v) : std::vector<Point>{};
    for (const Point d : {b, Point{f.z, 0.0f, -f.x}, Point{-f.z, 0.0f, f.x}, f}) dirs.push_back(d);
    std::vector<Point> spots;
    // v points from the camera to the victim, so a negative dot product leads back toward the
    // camera. The fan's lowest value is about 0 and passes; the filter works on the four
    // directions taken from the victim's facing. Without a view all four stay.
    for (const Point d : dirs)
        if (!seen || glm::dot(d, v) > theft::CAMERA_SIDE) spots.push_back(at + theft::APPEAR_DISTANCE * d);
    return spots;
}

std::optional<Point> first_free_spot(const collision::CollisionStore& store, Point victim, std::span<const Point> spots,
                                     std::span<const Point> others) {
    // The spots are tried in the given order, so earlier ones are preferred. With no other pawns
    // this gives the same result as first_open_spot.
    for (const Point p : spots)
        if (spot_usable(store, victim, p) &&
            std::all_of(others.begin(), others.end(),
                        [&](Point o) { return flat_distance(o, p) > theft::OTHERS_CLEAR; }))
            return p;
    return std::nullopt;
}

std::optional<Point> first_open_spot(const collision::CollisionStore& store, Point victim,
                                     std::span<const Point> spots) {
    for (const Point p : spots)
        if (spot_usable(store, victim, p)) return p;
    return std::nullopt;
}

Point appear_spot(const collision::CollisionStore& store, Point victim, Point facing, Point v,
                  std::span<const Point> others) {
    // The demands are relaxed step by step: first clear of walls and pawns, then clear of walls
    // only, and last the point 1.5 behind the victim without any test, so there is always a
    // result.
    const std::vector<Point> spots = appear_spots(victim, facing, v);
    if (const auto p = first_free_spot(store, victim, spots, others)) return *p;
    if (const auto p = first_open_spot(store, victim, spots)) return *p;
    const Point f = flat_unit(facing.x, facing.z).value_or(Point{0.0f, 0.0f, 1.0f});
    return victim - theft::APPEAR_DISTANCE * f;
}

std::vector<StolenCoin> stolen_coins(Point victim, Point thief) {
    const Point a = victim + Point{0.0f, 1.2f, 0.0f};
    const Point b = thief + Point{0.0f, 1.3f, 0.0f};
    // The horizontal perpendicular of the flight, used to spread the coins sideways; zero when the
    // two points are in one vertical line.
    const Point n = flat_unit(-(b.z - a.z), b.x - a.x).value_or(Point{0.0f});
    const Point middle = (a + b) * 0.5f;
    std::vector<StolenCoin> coins;
    constexpr auto N = static_cast<float>(theft::COINS);
    for (std::size_t i = 0; i < theft::COINS; ++i) {
        // 7 and 5 share no factor with 22, so the remainders take each value from 0 to 21 once and
        // spread the coins without a random source. Coin 1 gets k = 7/22 - 0.5, about -0.18, and h
        // = 5/22 * 1.6 + 1.5, about 1.86. A COINS value divisible by 7 or 5 would make values
        // repeat.
        const float k = static_cast<float>((7 * i) % theft::COINS) / N - 0.5f;
        const float h = static_cast<float>((5 * i) % theft::COINS) / N * 1.6f + 1.5f;
        StolenCoin coin;
        coin.from = a;
        coin.to = b;
        coin.via = middle + Point{0.0f, h, 0.0f} + n * (2.6f * k);
        // The ages are staggered from 0 for the first coin down to about -0.86 for the last.
        coin.age = -0.9f * static_cast<float>(i) / N;
        coin.spin = {5.0f * k + 6.0f, 3.0f, 8.0f - 6.0f * k};
        coins.push_back(coin);
    }
    return coins;
}

void stage_figures(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                   engine::Res<Settings> settings, engine::Res<BoardGame> game, engine::Res<world::Board> board,
                   engine::Res<collision::WorldCollision> collision, std::optional<engine::Res<minigame::Minigame>> minigame,
                   std::optional<engine::Res<dice::CoinLook>> coin_look, engine::ResMut<Stage> stage, Figures pawns,
                   CameraView camera, engine::Commands commands) {
    const ProfileScope profile{"stage_figures"};
    if (minigame || stage->begin_wait.first) return print_profile(profile);
    // The theft runs on this paced clock, while steer_pawns uses real time.
    const float step = show_seconds(time->delta_secs(), settings->pace, keys ? &**keys : nullptr);
    if (stage->theft) {
        std::optional<Point> eye;
        for (auto [transform] : camera) {
            eye = transform.translation;
            break;
        }
        TheftFrame frame{*stage, *game, *board, collision->store.get(), pawns, eye,
                         coin_look ? &**coin_look : nullptr, commands, step};
        // The return after the theft's frame keeps arrange_pawns from giving targets to pawns that
        // the choreography is placing.
        run_theft(frame);
        return print_profile(profile);
    }
    arrange_pawns(*stage, *game, *board, collision->store.get(), pawns);
    print_profile(profile);
}

void steer_pawns(engine::Res<engine::RealTime> time, engine::ResMut<Stage> stage,
                 std::optional<engine::Res<minigame::Minigame>> minigame, Figures pawns) {
    const ProfileScope profile{"steer_pawns"};
    if (minigame) return print_profile(profile);
    // The share of the remaining turn made this frame, about 18 percent at 60 frames a second.
    const float k = std::min(1.0f - std::exp(-12.0f * time->delta_secs()), 1.0f);
    for (auto [entity, pawn, unit, transform, shown] : pawns) {
        if (pawn.seat >= 4 || !stage->targets[pawn.seat]) continue;
        const PawnTarget target = *stage->targets[pawn.seat];
        // A runner counts as arrived from farther off than a walker, 0.5 against 0.12.
        const float radius = target.run ? 0.5f : 0.12f;
        const Point at = transform.bypass_change_detection().translation;
        const glm::vec2 d{target.point.x - at.x, target.point.z - at.z};
        const float distance = glm::length(d);
        if (distance < radius) {
            // The walking pawn is neither stopped nor loses its running target here, so it does
            // not drop to idle when it comes near the point.
            if (stage->walk && stage->walk->seat == pawn.seat && target.run) continue;
            stop(*unit);
            stage->targets[pawn.seat].reset();
            continue;
        }
        // A walker slows over the last unit: at distance 0.4 it steers with 0.4. The division by
        // distance is never by zero, since anything below the radius has already left the loop
        // body.
        const float f = target.run ? 1.0f : std::min(distance, 1.0f);
        const Point v{d.x / distance * f, 0.0f, d.y / distance * f};
        unit->steer(v, target.run ? units::GAIT_RUN : units::GAIT_WALK);
        transform->rotation = glm::slerp(transform->rotation, facing_yaw(v), k);
    }
    print_profile(profile);
}

void keep_jailed(engine::Commands& commands, const BoardGame& game, Stage& stage, const world::Board& board,
                 Figures& pawns, std::optional<Point> origin, Point facing, bool ready,
                 const std::function<Point(std::size_t)>& cell) {
    const world::SeatSpaces positions = free_seats(game.shown);
    for (auto [entity, pawn, unit, transform, shown] : pawns) {
        const Seat s = pawn.seat;
        if (s >= 4) continue;
        const Point at = transform.bypass_change_detection().translation;
        if (game.shown.jailed[s]) {
            // Without this, steer_pawns would walk the pawn out of its cell.
            stage.targets[s].reset();
            if (origin && ready) {
                // The cell number is the count of jailed seats before this one: with seats 1 and 3
                // jailed, seat 1 gets cell 0 and seat 3 cell 1.
                std::size_t k = 0;
                for (std::size_t o = 0; o < s; ++o) k += game.shown.jailed[o] ? 1 : 0;
                const Point spot = cell(std::min<std::size_t>(k, 3));
                // Only a pawn more than 3 from its cell spot is moved, so one already there is not
                // reset every frame.
                if (glm::length(at - spot) > 3.0f) {
                    commands.entity(entity).insert(units::Puppet{});
                    transform->translation = spot;
                    transform->rotation = glm::angleAxis(std::atan2(facing.x, facing.z), Point{0.0f, 1.0f, 0.0f});
                    unit_reset(*unit);
                }
                // The current value is compared first so that visibility is written only when it
                // changes.
                if (shown.bypass_change_detection() == engine::Visibility::Hidden) *shown = engine::Visibility::Visible;
            } else if (shown.bypass_change_detection() != engine::Visibility::Hidden) {
                *shown = engine::Visibility::Hidden;
            }
            continue;
        }
        // Picks out a freed pawn still near the stockade: higher than 40 below its origin and
        // within 220 on the flat. The move home below must lead out of that region, or it would
        // repeat each frame with effect and sound.
        if (!origin || !(at.y > origin->y - 40.0f) || !(flat_distance(at, *origin) < 220.0f) || !positions[s]) continue;
        commands.entity(entity).remove<units::Puppet>();
        const Point spot = world::seat_spot(board, *positions[s], s, positions);
        transform->translation = spot;
        unit_reset(*unit);
        if (shown.bypass_change_detection() == engine::Visibility::Hidden) *shown = engine::Visibility::Visible;
        spawn_effect_model(commands, ARRIVAL_MODEL, spot);
        stage.sounds.push_back(POOF_KIT);
    }
}

void keep_jailed_pawns(engine::Commands commands, engine::Res<BoardGame> game, engine::ResMut<Stage> stage,
                       std::optional<engine::Res<jail::Dungeon>> dungeon, engine::Res<world::Board> board,
                       std::optional<engine::Res<minigame::Minigame>> minigame, Figures pawns) {
    if (minigame || stage->begin_wait.first || stage->final_ranking) return;
    const jail::Dungeon none;
    const jail::Dungeon& d = dungeon ? **dungeon : none;
    // The zero point stands in when cell_spot has no answer; keep_jailed asks for a cell only with
    // an origin present and ready set.
    keep_jailed(commands, *game, *stage, *board, pawns, d.cell, d.facing, d.ready,
                [&](std::size_t k) { return jail::cell_spot(d, k).value_or(Point{0.0f}); });
}

void fly_swapped_pawns(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<Stage> stage,
                       Figures pawns) {
    if (!stage->swap) return;
    SwapFlight& swap = *stage->swap;
    swap.t += time->delta_secs();
    const auto entities = pawn_entities(pawns);
    const std::array<Seat, 2> seats{static_cast<Seat>(swap.seat), static_cast<Seat>(swap.other)};
    const std::array<Point, 2> from{swap.from_a, swap.from_b};
    const std::array<Point, 2> to{swap.to_a, swap.to_b};
    // Tests the seat before indexing, so a seat without a pawn is skipped while the other still
    // flies.
    auto entity_of = [&](std::size_t i) { return seats[i] < 4 ? entities[seats[i]] : std::nullopt; };
    if (swap.phase == 0) {
        swap.phase = 1;
        for (std::size_t i = 0; i < 2; ++i) {
            const auto e = entity_of(i);
            if (!e) continue;
            spawn_effect_model(commands, VANISH_MODEL, from[i]);
            if (auto item = pawns.get(*e)) std::get<2>(*item)->set_anims({swap::ANIM});
        }
    }
    // These are separate tests, not an else-if chain, so one long frame can start, lift and land
    // the pawns before the reset at the end.
    if (swap.t >= swap::TAKE_OFF) {
        if (swap.phase == 1) {
            swap.phase = 2;
            for (std::size_t i = 0; i < 2; ++i)
                if (const auto e = entity_of(i)) commands.entity(*e).insert(units::Puppet{});
        }
        const float p = std::clamp((swap.t - swap::TAKE_OFF) / swap::FLIGHT, 0.0f, 1.0f);
        const float s = smoothstep(p);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto e = entity_of(i);
            if (!e) continue;
            auto item = pawns.get(*e);
            if (!item) continue;
            auto& [entity, pawn, unit, transform, shown] = *item;
            // A distance of 20 gives an arc of 5, within the limits of 3 and 14. The second pawn
            // flies 1.5 higher, so the two do not meet in the middle.
            const float arc = std::clamp(swap::ARC_PER_UNIT * glm::length(from[i] - to[i]), swap::ARC_MIN, swap::ARC_MAX) +
                              swap::SECOND_EXTRA * static_cast<float>(i);
            // The way across is eased by s, while the height follows plain p: 4p(1 - p) is 0 at
            // both ends and 1 at p = 0.5.
            transform->translation = from[i] * (1.0f - s) + to[i] * s + Point{0.0f, 4.0f * p * (1.0f - p) * arc, 0.0f};
            const float dx = to[i].x - from[i].x;
            const float dz = to[i].z - from[i].z;
            // A swap over less than 0.1 on the flat keeps the old rotation.
            if (dx * dx + dz * dz > 0.01f) transform->rotation = facing_yaw({dx, 0.0f, dz});
            if (p >= 1.0f && swap.phase == 2) {
                transform->translation = to[i];
                unit_reset(*unit);
                commands.entity(entity).remove<units::Puppet>();
                spawn_effect_model(commands, VANISH_MODEL, to[i]);
            }
        }
        // Set after the loop, since changing the phase inside it would skip the second pawn's
        // landing.
        if (p >= 1.0f && swap.phase == 2) swap.phase = 3;
    }
    if (swap.t > swap::END) stage->swap.reset();
}

void show_fork_arrows(engine::Res<engine::Time> time, engine::Res<BoardGame> game, engine::Res<Stage> stage,
                      engine::Res<world::Board> board,
                      engine::Query<const world::ChoiceArrow, engine::Transform, engine::Visibility> arrows) {
    // Stays empty unless the fork prompt is the local seat's and no events are pending; every
    // arrow is then hidden below.
    std::vector<rules::SpaceIx> options;
    if (const auto* fork = std::get_if<rules::prompt::Fork>(&game->rules.prompt))
        if (game->local_seat && fork->seat == *game->local_seat && game->events.empty()) options = fork->options;
    const float t = time->elapsed_secs();
    // The right-hand factor acts first: the half turn about x flips the model, then it spins about
    // the vertical at 2 radians a second.
    const glm::quat spin = glm::angleAxis(2.0f * t, Point{0.0f, 1.0f, 0.0f}) * glm::angleAxis(PI, Point{1.0f, 0.0f, 0.0f});
    for (auto [arrow, transform, shown] : arrows) {
        if (arrow.choice >= options.size() || options[arrow.choice] >= board->positions.size()) {
            if (shown.bypass_change_detection() != engine::Visibility::Hidden) *shown = engine::Visibility::Hidden;
            continue;
        }
        const bool lit = arrow.choice == stage->selection;
        // The selected arrow bobs between 2.35 and 2.85 and is larger; the others rest at 2.2.
        const float h = lit ? 2.6f + 0.25f * std::sin(4.0f * t) : 2.2f;
        transform->translation = board->positions[options[arrow.choice]] + Point{0.0f, h, 0.0f};
        transform->rotation = spin;
        transform->scale = glm::vec3(lit ? 1.35f : 0.8f);
        *shown = engine::Visibility::Visible;
    }
}

}  // namespace vakle::show
