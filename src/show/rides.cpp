/*
 * Carries a pawn along the board's ride links and keeps the props they need: cannons, a boat and a
 * gryphon. On each run steer_rides first puts the props in order, then advances the clock of the
 * ride held in Stage and hands it to the steering that fits its kind. The steerings are small
 * state machines over the ride's phase, going from Start through Ready and Travel to Arrived, with
 * elapsed time deciding when to move on. Plans such as the course, the arc and the jump shapes are
 * worked out once and stored in the ride. Clearing Stage's ride is what ends it, after a hold at
 * the destination or as soon as its pawn is gone.
 */
#include "show/rides.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "quorvex_render/audio.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/frame.hpp"
#include "show/ride_paths.hpp"
#include "common/numbers.hpp"

namespace vakle::show {

namespace {

namespace audio = quorvex_render::audio;
namespace collision = quorvex_render::collision;
namespace units = quorvex_render::units;


void play_file(engine::Commands& commands, std::uint32_t file) {
    audio::spawn_one_shot(commands, audio::PlaySound{.file = file});
}
void play_kit(engine::Commands& commands, std::uint32_t kit) {
    audio::spawn_one_shot(commands, audio::PlaySound{.kit = kit});
}

// Tells whether the board has a ride link of this kind, or any ride link at all when no kind is
// given.
bool any_link(const rules::board::BoardModel& model, std::optional<std::uint8_t> kind) {
    for (const auto& space : model.spaces)
        for (std::size_t k = 0; k < space.next.size() && k < space.rides.size(); ++k) {
            if (!space.rides[k]) continue;
            // link_kinds may be shorter than the list of links; a link without an entry counts as
            // kind 0.
            const std::uint8_t link = k < space.link_kinds.size() ? space.link_kinds[k] : 0;
            if (!kind || link == *kind) return true;
        }
    return false;
}

// The ride's heading: the horizontal unit direction from `from` to `to`, (1, 0, 0) when none.
Point heading_of(const Ride& r) {
    const glm::vec2 d{r.to.x - r.from.x, r.to.z - r.from.z};
    const float length = glm::length(d);
    // Both tests are needed: equal ends would divide by zero, and an infinite length would bring
    // NaN into the rotation made from this heading.
    return length > 0.0f && std::isfinite(length) ? Point{d.x / length, 0.0f, d.y / length} : Point{1.0f, 0.0f, 0.0f};
}

// A held unit keeps its mode, as it does in jump_step.
void hold_still(units::Unit& unit) {
    if (!unit.mode.is(units::UnitMode::Tag::Held)) unit.mode = units::UnitMode::idle();
}

// What the steerings need for one run, as references to steer_rides' own parameters and locals; it
// must not outlive that call.
struct RideFrame {
    Stage& stage;
    const quorvex_render::water::WaterLevels& water;
    const collision::CollisionStore& collision;
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::sight::ViewWalls& walls;
    engine::Commands& commands;
};

using Rider = RiderBodies::Item;

// The rider set down at the ride's end: at `to`, shown, stopped and no longer carried.
void set_down(RideFrame& f, Ride& r, Rider& rider) {
    auto& [entity, pawn, unit, transform, shown] = rider;
    // Placed at the exact end, whatever the last step of the curve or glide left over.
    transform->translation = r.to;
    // Read without marking a change and written only when it differs, so a rider who was visible
    // all along does not count as changed.
    if (shown.bypass_change_detection() != engine::Visibility::Visible) *shown = engine::Visibility::Visible;
    unit_reset(*unit);
    // Takes off the Puppet mark that each steering puts on when boarding ends.
    f.commands.entity(entity).remove<units::Puppet>();
    r.phase = RidePhase::Arrived;
}

// The hold after the arrival is over.
bool ride_over(const Ride& r) { return r.elapsed > r.duration + ride::HOLD + 2.0f * r.hop; }

// A hidden glide from `from` to `to` over `span` show seconds after boarding; true once there.
bool glide(Ride& r, engine::Transform& transform, float span) {
    // Held at 0 while boarding lasts, and at 1 straight away when the span is zero, so a ride
    // without duration still arrives.
    const float u = span > 0.0f ? std::clamp((r.elapsed - ride::BOARDING) / span, 0.0f, 1.0f) : 1.0f;
    transform.translation = r.from + (r.to - r.from) * smoothstep(u);
    return u >= 1.0f;
}

// Flights and cannon shots share one path through the air. They differ in the boarding: a flight
// waves and gets a gryphon mount, a shot gets neither and leaves with its own effect and sound.
void flight_steering(RideFrame& f, Ride& r, Rider& rider) {
    auto& [entity, pawn, unit, transform, shown] = rider;
    const bool cannon = r.kind == RideKind::Cannon;
    switch (r.phase) {
        case RidePhase::Start:
            // Start lasts a single step, so the wave is started once and not again on each frame
            // of the wait.
            hold_still(*unit);
            if (!cannon) unit->play_anim(ride::WAVE);
            r.phase = RidePhase::Ready;
            break;
        case RidePhase::Ready:
            // The clock runs from the start of the ride, so Ready simply waits here; the travel
            // phase subtracts the same BOARDING again.
            if (r.elapsed <= ride::BOARDING) break;
            if (cannon) {
                spawn_effect_model(f.commands, VANISH_MODEL, transform.bypass_change_detection().translation);
                play_file(f.commands, ride::SHOT_FILE);
                f.commands.entity(entity).insert(units::Puppet{});
            } else {
                spawn_effect_model(f.commands, ARRIVAL_MODEL, transform.bypass_change_detection().translation);
                play_file(f.commands, ride::TAKE_OFF_FILE);
                f.commands.entity(entity).insert(units::Puppet{});
                // The gryphon under the rider is a mount on the pawn's own entity, so it follows
                // the pawn without being steered separately.
                f.commands.entity(entity).insert(
                    units::Mount{quorvex_render::loading::ModelRequest::creature(ride::GRYPHON), std::nullopt});
                unit->flies = true;
                unit->air_time = 0.0f;
            }
            unit_reset(*unit);
            r.phase = RidePhase::Travel;
            break;
        case RidePhase::Travel: {
            const float u =
                r.duration > 0.0f ? std::clamp((r.elapsed - ride::BOARDING) / r.duration, 0.0f, 1.0f) : 1.0f;
            const Point heading = heading_of(r);
            // The straight glide plus an arc that is zero at both ends; plan_arc sized r.arc for
            // exactly this formula. With arc 40 at u = 0.25 the rider is 40 * 0.841 = 33.6 above
            // the glide. The max is needed because the sine can come out just under zero at u = 1,
            // and its root would be NaN.
            transform->translation = r.from + (r.to - r.from) * smoothstep(u) +
                                     Point{0.0f, r.arc * std::sqrt(std::max(std::sin(PI * u), 0.0f)), 0.0f};
            transform->rotation = facing_yaw(heading);
            // From INTENT_CUT on the intent has no direction, so the unit is no longer told to
            // move while it covers the last stretch.
            unit->apply_intent(units::UnitIntent{u < ride::INTENT_CUT ? heading : Point{0.0f}, r.elapsed,
                                                 units::GAIT_RUN, true, cannon});
            if (u >= 1.0f) {
                spawn_effect_model(f.commands, ARRIVAL_MODEL, r.to);
                play_kit(f.commands, POOF_KIT);
                // Undoes what boarding set up before the rider is put down. The cannon runs
                // through the same lines, though it was given no mount.
                f.commands.entity(entity).remove<units::Mount>();
                unit->flies = false;
                unit->jumped = false;
                unit->air_time = 0.0f;
                set_down(f, r, rider);
            }
            break;
        }
        case RidePhase::Arrived:
            if (ride_over(r)) f.stage.ride.reset();  // no hops on flights
            break;
    }
}

// Runs in two ways, told apart by r.course: with a course the rider jumps into a visible boat,
// sails and jumps out; without one the rider is hidden and glides to the end.
void boat_steering(RideFrame& f, Ride& r, Rider& rider, engine::Transform& boat, engine::Visibility& boat_shown) {
    auto& [entity, pawn, unit, transform, shown] = rider;
    switch (r.phase) {
        case RidePhase::Start: {
            hold_still(*unit);
            unit->play_anim(ride::WAVE);
            // Planned once, here. Other kinds that reach this function, and boat rides for which
            // no course is found, go on without one.
            r.course.reset();
            if (r.kind == RideKind::Boat) {
                BoatCourse planned = boat_course(f.water, f.collision, r.from, r.to);
                r.level = planned.level;
                if (planned.course && !planned.course->empty()) r.course = std::move(planned.course);
            }
            if (r.course) {
                const Point start = r.course->front();
                // The boat appears when boarding begins, so it already lies at the water when the
                // rider jumps.
                spawn_effect_model(f.commands, ARRIVAL_MODEL, {start.x, r.level, start.z});
                const auto [p, dir] = course_point(*r.course, 0.0f);
                boat = boat_pose(start, facing_yaw(dir));
                boat_shown = engine::Visibility::Visible;
            }
            r.phase = RidePhase::Ready;
            break;
        }
        case RidePhase::Ready:
            if (r.elapsed <= ride::BOARDING) break;
            f.commands.entity(entity).insert(units::Puppet{});
            // Hidden only when there is no boat to be seen in; with a course the rider stays
            // visible throughout.
            if (!r.course) {
                spawn_effect_model(f.commands, VANISH_MODEL, transform.bypass_change_detection().translation);
                *shown = engine::Visibility::Hidden;
            }
            unit_reset(*unit);
            r.phase = RidePhase::Travel;
            break;
        case RidePhase::Travel: {
            if (!r.course) {
                transform->rotation = facing_yaw(heading_of(r));
                // The span includes both hops, so the hidden ride arrives at the same time as one
                // by boat would.
                if (glide(r, *transform, r.duration + 2.0f * r.hop)) {
                    spawn_effect_model(f.commands, ARRIVAL_MODEL, r.to);
                    play_kit(f.commands, POOF_KIT);
                    set_down(f, r, rider);
                }
                break;
            }
            // Seconds since boarding ended, split into hop in, crossing and hop out. With hop 0.8
            // and duration 6, the rider jumps until 0.8, sails until 6.8, jumps until 7.6 and is
            // then set down.
            const float b = r.elapsed - ride::BOARDING;
            // Stays at 0 during the first hop and at 1 during the second, so the boat waits at its
            // ends while the rider jumps. Without a duration it switches from one end to the other
            // after the first hop.
            const float u = r.duration > 0.0f ? std::clamp((b - r.hop) / r.duration, 0.0f, 1.0f) : (b >= r.hop ? 1.0f : 0.0f);
            const auto [p, dir] = course_point(*r.course, smoothstep(u));
            // The height comes from the water level with a small bob of 0.06 either way.
            const Point seat{p.x, r.level + 0.06f * std::sin(5.0f * r.elapsed), p.z};
            // Turns about the z axis before the heading is applied, so it is a roll from side to
            // side along the boat's length, about 2.3 degrees each way.
            const glm::quat rock = glm::angleAxis(0.04f * std::sin(3.1f * r.elapsed), Point{0.0f, 0.0f, 1.0f});
            boat = boat_pose(seat, facing_yaw(dir) * rock);
            const Point rider_seat = seat + Point{0.0f, boat::RIDER_LIFT, 0.0f};
            auto jump = [&](std::size_t slot, Point a, Point z) {
                // Searched once per hop and then kept. The seat bobs from frame to frame, and a
                // new search could switch to another shape in the middle of the jump, besides
                // costing many segment tests.
                if (!r.jumps[slot]) r.jumps[slot] = find_jump(f.collision, f.walls, a, z);
                return *r.jumps[slot];
            };
            if (b < r.hop) {
                // The division is sound: b is positive once boarding is over, so b < hop means
                // that hop is positive too.
                jump_step(jump(0, r.from, rider_seat), r.hop, r.from, rider_seat, b / r.hop, *transform, *unit);
            } else if (b < r.hop + r.duration) {
                transform->translation = rider_seat;
                transform->rotation = facing_yaw(dir);
                // An empty intent keeps the passenger from walking while the boat moves.
                unit->apply_intent(units::UnitIntent{});
            } else if (b < 2.0f * r.hop + r.duration) {
                // The second jump starts from the seat as it bobs now, so the rider leaves from
                // where the boat is drawn.
                jump_step(jump(1, rider_seat, r.to), r.hop, rider_seat, r.to, (b - r.hop - r.duration) / r.hop,
                          *transform, *unit);
            } else {
                set_down(f, r, rider);
            }
            break;
        }
        case RidePhase::Arrived:
            if (ride_over(r)) {
                if (r.course) {
                    // The boat is hidden and not despawned; the next ride uses the same entity.
                    spawn_effect_model(f.commands, VANISH_MODEL, boat.translation);
                    boat_shown = engine::Visibility::Hidden;
                }
                // `r` lives inside stage.ride, so nothing may use it after this.
                f.stage.ride.reset();
            }
            break;
    }
}

// Used when there is not exactly one boat to steer. The ride is still completed, as a hidden
// glide, so the game does not wait on a missing prop.
void fallback_steering(RideFrame& f, Ride& r, Rider& rider) {
    auto& [entity, pawn, unit, transform, shown] = rider;
    // Dropped on each step, so a ride that boat_steering takes over while travelling carries on as
    // a hidden glide.
    r.course.reset();
    switch (r.phase) {
        case RidePhase::Start:
        case RidePhase::Ready:
            // The phase is left as it is during boarding. If the boat turns up in that time, a
            // ride still in Start gets its full start from boat_steering, course included.
            if (r.elapsed <= ride::BOARDING) break;
            spawn_effect_model(f.commands, VANISH_MODEL, transform.bypass_change_detection().translation);
            *shown = engine::Visibility::Hidden;
            f.commands.entity(entity).insert(units::Puppet{});
            r.phase = RidePhase::Travel;
            break;
        case RidePhase::Travel:
            if (glide(r, *transform, r.duration)) {
                spawn_effect_model(f.commands, ARRIVAL_MODEL, r.to);
                set_down(f, r, rider);
            }
            break;
        case RidePhase::Arrived:
            if (ride_over(r)) f.stage.ride.reset();
            break;
    }
}

// Gives the first pawn with this seat, or nothing when it has none; the caller then ends the ride.
std::optional<Rider> find_rider(RiderBodies& pawns, std::uint64_t seat) {
    for (auto item : pawns)
        if (std::get<1>(item).seat == seat) return item;
    return std::nullopt;
}

}  // namespace

// Sets the cannon beside the line of fire, not on it. For a shot along +x the side vector is (0,
// 0, 1), so the cannon stands CANNON_SIDE away along z.
engine::Transform cannon_pose(Point from, Point to) {
    glm::vec2 n{to.x - from.x, to.z - from.z};
    const float length = glm::length(n);
    // Ends on the same spot, or ones that are not finite, fall back to +x so the pose stays valid.
    n = length > 0.0f && std::isfinite(length) ? n / length : glm::vec2{1.0f, 0.0f};
    const Point base = from + ride::CANNON_SIDE * Point{-n.y, 0.0f, n.x};
    engine::Transform t;
    t.rotation = glm::angleAxis(std::atan2(n.x, n.y), Point{0.0f, 1.0f, 0.0f});
    // Puts the model's pivot point on the base. As with the boat's seat, the pivot is rotated but
    // not scaled, so it depends on CANNON_SCALE.
    t.translation = base - t.rotation * ride::CANNON_PIVOT;
    t.scale = glm::vec3(ride::CANNON_SCALE);
    return t;
}

// The props are looked after even when no ride is running, and the clock moves before the
// steering, so a phase sees the time of the current frame.
void steer_rides(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                 engine::Res<Settings> settings, engine::Res<quorvex_render::water::WaterLevels> water,
                 engine::Res<collision::WorldCollision> collision, engine::Res<quorvex_render::terrain::TerrainHeights> terrain,
                 engine::Res<quorvex_render::sight::ViewWalls> walls, engine::Res<BoardGame> game,
                 engine::Res<world::Board> board, engine::ResMut<Stage> stage, RiderBodies pawns, BoatBodies boats,
                 Gryphons gryphons, Cannons cannons, engine::Commands commands) {
    const rules::board::BoardModel& model = game->rules.board;

    // The cannon props of this board.
    bool matched = false;
    // Cannons carry the id of their board: those of another board are removed, and one that
    // matches is enough, since a board's cannons are spawned together.
    for (auto [entity, cannon, transform] : cannons) {
        if (cannon.board != model.id) commands.entity(entity).despawn();
        else matched = true;
    }
    if (!matched)
        for (std::size_t s = 0; s < model.spaces.size(); ++s) {
            const auto& space = model.spaces[s];
            for (std::size_t k = 0; k < space.next.size() && k < space.rides.size(); ++k) {
                if (!space.rides[k] || k >= space.link_kinds.size() ||
                    space.link_kinds[k] != static_cast<std::uint8_t>(RideKind::Cannon))
                    continue;
                // Spawned without a pose; the loop below sets it from the board's positions once
                // the query lists the cannon.
                commands.spawn(RideCannon{model.id, static_cast<rules::SpaceIx>(s), space.next[k]},
                               quorvex_render::loading::ModelRequest::m2(ride::CANNON_MODEL), engine::Transform{});
            }
        }
    for (auto [entity, cannon, transform] : cannons) {
        // The positions come from a different resource than the links, so both indices are checked
        // before use.
        if (cannon.board != model.id || cannon.from >= board->positions.size() || cannon.to >= board->positions.size())
            continue;
        const engine::Transform pose = cannon_pose(board->positions[cannon.from], board->positions[cannon.to]);
        // Written only after a noticeable move, so a cannon at rest is not marked as changed on
        // each frame.
        if (glm::length(pose.translation - transform.bypass_change_detection().translation) > ride::CANNON_MOVED)
            *transform = pose;
    }

    const float step = show_seconds(time->delta_secs(), settings->pace, keys ? &**keys : nullptr);

    // One hidden gryphon is kept on boards with flight links. It is not steered here: a rider's
    // mount makes its own request for the same creature.
    if (any_link(model, static_cast<std::uint8_t>(RideKind::Flight)) && gryphons.is_empty())
        commands.spawn(RideGryphon{}, quorvex_render::loading::ModelRequest::creature(ride::GRYPHON),
                       collision::NoCollision{}, engine::Transform::from_xyz(0.0f, ride::GRYPHON_DEPTH, 0.0f),
                       engine::Visibility::Hidden);

    RideFrame frame{*stage, *water, collision->store.get(), *terrain, *walls, commands};
    const bool flying = stage->ride && (stage->ride->kind == RideKind::Flight || stage->ride->kind == RideKind::Cannon);
    if (flying) {
        Ride& r = *stage->ride;
        r.elapsed += step;
        // An arc of zero or less means not planned yet. plan_arc gives at least 18, so the search
        // runs once per ride.
        if (r.arc <= 0.0f) r.arc = plan_arc(*terrain, frame.collision, *walls, r.from, r.to);
        auto rider = find_rider(pawns, r.seat);
        // Without its pawn the ride could never reach Arrived, so it is ended here and does not
        // stay on the stage for good.
        if (!rider) {
            stage->ride.reset();
            return;
        }
        flight_steering(frame, r, *rider);
        return;
    }
    // Asks for any ride link, not just boat links, because each ride that is not a flight or a
    // shot is steered below with the boat at hand.
    if (any_link(model, std::nullopt) && boats.is_empty())
        commands.spawn(RideBoat{}, quorvex_render::loading::ModelRequest::m2(ride::BOAT_MODEL), collision::NoCollision{},
                       engine::Transform{}, engine::Visibility::Hidden);
    if (!stage->ride) return;
    Ride& r = *stage->ride;
    r.elapsed += step;
    auto rider = find_rider(pawns, r.seat);
    if (!rider) {
        stage->ride.reset();
        return;
    }
    // The boat steering needs exactly one boat; with none, or more than one, the ride goes on
    // without it.
    if (boats.count() == 1) {
        for (auto [transform, shown] : boats) boat_steering(frame, r, *rider, *transform, *shown);
    } else {
        fallback_steering(frame, r, *rider);
    }
}

}  // namespace vakle::show
