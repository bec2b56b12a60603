/*
 * Decides which animation each unit plays and starts it on the unit's own animator, or on its
 * mount's while riding. animate_units picks the target, and choose_animation settles what is
 * already running, derives the wanted state from mode, flight and jump flags, and calls
 * start_state when that state differs from the current one. The current state lives packed in the
 * unit's anim_phase between runs, so it has to be rewritten whenever a state starts, ends or
 * changes target. A play-once sequence counts as finished when the animator's end mode reads as
 * loop, which ties the end modes set at the start to the checks made later.
 */
#include "quorvex_render/unit_anim.hpp"

#include <algorithm>
#include <initializer_list>

#include "quorvex_render/anim/animate.hpp"

namespace quorvex_render::units {

using anim::EndMode;
using anim::M2Animator;

// Tries the id itself, then follows the table one step at a time. The cap on tries also ends a
// cycle such as 5 to 6 to 5.
std::optional<std::size_t> find_sequence_with_fallbacks(const AnimFallbacks& fallbacks, const model::LoadedModel& model,
                                                        uint16_t animation_id) {
    uint16_t id = animation_id;
    for (std::size_t tried = 0; tried < MAX_FALLBACK_IDS; ++tried) {
        if (auto found = model::find_sequence(model, id)) return found;
        auto next = fallbacks.fallbacks.find(id);
        if (next == fallbacks.fallbacks.end()) break;
        id = next->second;
    }
    return std::nullopt;
}

// Bytes are kind, variant, then the id with its low byte first: id 300 is stored as 44, 1.
// write_phase must keep the same layout.
UnitAnimState read_phase(const AnimPhase& p) {
    return {static_cast<AnimKind>(p[0]), p[1], static_cast<uint16_t>(p[2] | (p[3] << 8))};
}

AnimPhase write_phase(const UnitAnimState& s) {
    return {static_cast<uint8_t>(s.kind), s.variant, static_cast<uint8_t>(s.id & 0xFF), static_cast<uint8_t>(s.id >> 8)};
}

namespace {

// A final choice skips the later refinement for flying, falling and landing.
struct Choice {
    UnitAnimState state;
    bool final = false;
};

// The order of the ids is the order of preference.
std::optional<std::size_t> first_of(const model::LoadedModel& model, std::initializer_list<uint16_t> ids) {
    for (uint16_t id : ids)
        if (auto found = model::find_sequence(model, id)) return found;
    return std::nullopt;
}

float rate(float speed, const model::LoadedModel& model, std::size_t sequence) {
    const auto* record = model.sequence_record(sequence);
    const float move = record ? record->movement_speed : 0.0f;
    // Scales playback so the feet match the ground speed: a unit at 7 on a sequence made for 3.5
    // plays at 2. A missing record or zero movement speed plays at 1, which also avoids a division
    // by zero.
    return move > 0.0f ? std::clamp(speed / move, 0.25f, 4.0f) : 1.0f;
}

// Starts the wanted state on the target.
void start_state(Unit& unit, const UnitAnimState& s, M2Animator& a, bool riding, const AnimFallbacks& fallbacks) {
    // The animator needs a model with at least one sequence, because index 0 stands in when STAND
    // is missing. animate_units checks both beforehand.
    const model::LoadedModel& model = *a.model;
    const std::size_t stand = model::find_sequence(model, anim_ids::STAND).value_or(0);
    const EndMode then_stand = EndMode::then(stand);
    switch (s.kind) {
        case AnimKind::Stand:
            a.start_sequence(stand, EndMode::loop());
            a.speed = 1.0f;
            break;
        case AnimKind::Move: {
            const bool run = s.variant == GAIT_RUN;
            auto seq = run ? first_of(model, {anim_ids::RUN, anim_ids::WALK}) : first_of(model, {anim_ids::WALK, anim_ids::RUN});
            // With neither gait present, the running sequence and its speed are left alone. The
            // caller still records the state, so the search is not repeated on each run.
            if (!seq) break;
            a.start_sequence(*seq, EndMode::loop());
            a.speed = rate(run ? unit.run_speed : unit.walk_speed, model, *seq);
            break;
        }
        case AnimKind::Backwards: {
            auto seq = first_of(model, {anim_ids::BACKWARDS, anim_ids::WALK});
            if (!seq) break;
            a.start_sequence(*seq, EndMode::loop());
            a.speed = rate(unit.back_speed, model, *seq);
            break;
        }
        case AnimKind::Air: {
            // Variant 0 is the jump and 1 the fall; each borrows the other's sequence before the
            // fallback table is asked.
            const uint16_t first = s.variant == 0 ? anim_ids::JUMP : anim_ids::FALL;
            const uint16_t second = s.variant == 0 ? anim_ids::FALL : anim_ids::JUMP;
            auto air = first_of(model, {first, second});
            if (!air) air = find_sequence_with_fallbacks(fallbacks, model, first);
            // A jump plays its take-off once and then passes into the air sequence, or into
            // standing if there is none.
            auto jump_start = s.variant == 0 ? model::find_sequence(model, anim_ids::JUMP_START) : std::nullopt;
            if (jump_start) a.start_sequence(*jump_start, EndMode::then(air.value_or(stand)));
            else if (air) a.start_sequence(*air, EndMode::loop());
            a.speed = 1.0f;
            break;
        }
        case AnimKind::Land:
            if (auto seq = model::find_sequence(model, s.variant == 0 ? anim_ids::LAND : anim_ids::LAND_MOVING))
                a.start_sequence(*seq, then_stand);
            a.speed = 1.0f;
            break;
        case AnimKind::Fly: {
            // Variant 0 hovers and 1 moves, the latter using the id right after HOVER. A mount
            // uses one id for both.
            const uint16_t hover = riding ? anim_ids::FLY_MOUNTED : static_cast<uint16_t>(anim_ids::HOVER + s.variant);
            if (auto seq = first_of(model, {hover, s.variant == 1 ? anim_ids::RUN : anim_ids::STAND}))
                a.start_sequence(*seq, EndMode::loop());
            a.speed = 1.0f;
            break;
        }
        case AnimKind::OneShot: {
            // The request is used up here. Left in place, stand_anim would ask for the same
            // one-shot again once this one had finished.
            unit.stand_anim.reset();
            const std::vector<uint16_t> ids = std::exchange(unit.anims, {});
            std::optional<std::size_t> seq;
            for (uint16_t id : ids)
                if ((seq = model::find_sequence(model, id))) break;
            // The unit's own list comes first, and the fallback table is searched only when none
            // of its ids exist in the model.
            if (!seq) seq = find_sequence_with_fallbacks(fallbacks, model, s.id);
            if (seq) a.start_sequence(*seq, then_stand);
            else a.start_sequence(stand, EndMode::loop());
            a.speed = 1.0f;
            break;
        }
        // Gestures are started directly in choose_animation and do not come through here.
        case AnimKind::Gesture:
        case AnimKind::None: break;
        case AnimKind::Held:
            if (auto seq = model::find_sequence(model, anim_ids::HELD)) a.start_sequence(*seq, EndMode::hold());
            a.speed = 1.0f;
            break;
    }
}

// Kinds with variants restart when the variant changes, so going from walk to run does. One-shots
// and gestures compare ids, and the rest carry on while the kind is the same.
bool restarts(const UnitAnimState& current, const UnitAnimState& wanted) {
    if (current.kind != wanted.kind) return true;
    switch (wanted.kind) {
        case AnimKind::Move:
        case AnimKind::Air:
        case AnimKind::Land:
        case AnimKind::Fly: return current.variant != wanted.variant;
        case AnimKind::OneShot:
        case AnimKind::Gesture: return current.id != wanted.id;
        default: return false;
    }
}

}  // namespace

void choose_animation(Unit& unit, const engine::Transform& transform, M2Animator& a, bool riding,
                      const AnimFallbacks& fallbacks, float dt) {
    const model::LoadedModel& model = *a.model;
    const std::size_t stand = model::find_sequence(model, anim_ids::STAND).value_or(0);

    // Gesture request.
    if (std::optional<std::vector<uint16_t>> queued = std::exchange(unit.pending_anims, std::nullopt)) {
        // The first id the model has wins and the others are discarded. If none is found the
        // request is dropped, and the normal choice below goes ahead.
        for (uint16_t id : *queued) {
            auto seq = model::find_sequence(model, id);
            if (!seq) continue;
            a.start_sequence(*seq, EndMode::then(stand));
            a.speed = GESTURE_SPEED;
            // Sequence length is in milliseconds, and the division by the playback speed gives
            // real seconds. The cap keeps a long gesture from holding up other states.
            unit.anim_timer = std::min(anim::sequence_length(model, *seq) / 1000.0f / GESTURE_SPEED, GESTURE_MAX_SECONDS);
            unit.anim_phase = write_phase({AnimKind::Gesture, 0, id});
            return;
        }
    }

    // Running states.
    UnitAnimState current = read_phase(unit.anim_phase);
    const bool looping = a.end.kind == EndMode::Kind::Loop;
    if (current.kind == AnimKind::Gesture) {
        unit.anim_timer -= dt;
        // A gesture blocks other choices until its timer runs out or the animator is already
        // looping.
        if (unit.anim_timer > 0.0f && !looping) return;
        current = {};
    } else if (current.kind == AnimKind::Land && looping) {
        current = {};
    } else if (current.kind == AnimKind::OneShot && looping) {
        // The animator has already passed into its standing loop, so recording Stand keeps that
        // loop from being started over.
        current = {AnimKind::Stand, 0, 0};
    }
    // Written before the choice, because the early return below would otherwise leave an ended
    // state on record.
    unit.anim_phase = write_phase(current);

    // Cleared even if no landing follows, so an old landing cannot show up later. The gesture
    // returns above come first and leave the flag waiting.
    const bool landed = std::exchange(unit.landed, false);

    // The wanted state.
    const bool can_move = unit.run_speed > 0.0f || unit.walk_speed > 0.0f;
    const uint8_t gait = unit.mode.gait();
    // A new stand_anim is taken up when play_once is set. Otherwise a running one-shot is asked
    // for again under its own id, which lets it finish without a restart.
    auto idle = [&](bool play_once) -> Choice {
        if (play_once && unit.stand_anim) return {{AnimKind::OneShot, 0, *unit.stand_anim}};
        if (current.kind == AnimKind::OneShot) return {{AnimKind::OneShot, 0, current.id}};
        return {{AnimKind::Stand, 0, 0}};
    };
    auto moving = [&]() -> Choice {
        if (unit.flies) return {{AnimKind::Fly, 1, 0}, true};
        return {{AnimKind::Move, gait, 0}};
    };
    Choice choice;
    switch (unit.mode.tag()) {
        case UnitMode::Tag::Idle: choice = idle(true); break;
        // A unit with a path but no speed stands idle, and its stand_anim request is left waiting.
        case UnitMode::Tag::Path: choice = can_move || unit.flies ? moving() : idle(false); break;
        case UnitMode::Tag::Steer: {
            if (!(can_move || unit.flies)) {
                choice = idle(false);
                break;
            }
            // Local +z counts as the unit's back, so steering far enough towards it plays the
            // backwards walk. Flying units use the moving flight state instead.
            const glm::vec3 back = transform.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
            const glm::vec3 direction = std::get<UnitMode::Steer>(unit.mode.value).direction;
            if (glm::dot(back, direction) > BACKWARDS_DOT) {
                choice = unit.flies ? Choice{{AnimKind::Fly, 1, 0}, true} : Choice{{AnimKind::Backwards, 0, 0}};
            } else {
                choice = moving();
            }
            break;
        }
        case UnitMode::Tag::Held: choice = {{AnimKind::Held, 0, 0}, true}; break;
    }

    // Refine a ground choice.
    UnitAnimState& w = choice.state;
    const bool ground_kind = w.kind == AnimKind::Stand || w.kind == AnimKind::Move || w.kind == AnimKind::Backwards ||
                             w.kind == AnimKind::OneShot;
    if (!choice.final && ground_kind) {
        // Reached when a flying unit is not moving; an idle one-shot gives way to hovering too.
        if (unit.flies) {
            w = {AnimKind::Fly, 0, 0};
        } else if (unit.airborne) {
            // A short drop without a jump keeps the ground animation until AIR_DELAY has passed,
            // which avoids flicker on steps, and then goes straight to variant 1. A jump shows at
            // once as variant 0 and turns to 1 after JUMP_FALL_DELAY.
            if (unit.jumped || unit.air_time > AIR_DELAY) {
                const float fall_after = unit.jumped ? JUMP_FALL_DELAY : AIR_DELAY;
                w = {AnimKind::Air, static_cast<uint8_t>(unit.air_time > fall_after ? 1 : 0), 0};
            }
        } else if (w.kind == AnimKind::Stand) {
            // Landing starts only out of the air state and if the model has the sequence. On later
            // runs the next branch asks for the same landing again, since Stand would cut it
            // short.
            if (landed && current.kind == AnimKind::Air && model::find_sequence(model, anim_ids::LAND))
                w = {AnimKind::Land, 0, 0};
            else if (current.kind == AnimKind::Land && current.variant == 0)
                w = current;
        } else if (w.kind == AnimKind::Move) {
            // Same pattern for landing on the move. A variant 0 landing does not match here, so
            // setting off during it switches to the gait at once.
            if (landed && current.kind == AnimKind::Air && model::find_sequence(model, anim_ids::LAND_MOVING))
                w = {AnimKind::Land, 1, 0};
            else if (current.kind == AnimKind::Land && current.variant == 1)
                w = current;
        }
    }

    if (!restarts(current, w)) return;
    start_state(unit, w, a, riding, fallbacks);
    unit.anim_phase = write_phase(w);
}

void animate_units(std::optional<engine::Res<engine::Time>> time,
                   engine::Query<Unit, const loading::ModelSpawned, const engine::Transform, engine::Opt<const Mount>> units,
                   engine::Query<const loading::ModelSpawned, engine::Without<Unit>> mounts,
                   engine::Query<engine::Entity> entities, engine::Query<anim::M2Animator> animators,
                   std::optional<engine::Res<AnimFallbacks>> fallbacks) {
    static const AnimFallbacks none;
    const AnimFallbacks& table = fallbacks ? **fallbacks : none;
    // Without a clock dt is 0 and gesture timers stand still.
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    for (auto [unit_mut, spawned, transform, mount] : units) {
        // Writes go round change detection, and the unit is flagged once at the end of the loop
        // body.
        Unit& unit = unit_mut.bypass_change_detection();
        bool changed = false;
        std::optional<engine::Entity> mount_model;
        if (mount && mount->spawned) {
            // A mount counts once its model is spawned and the root entity exists; until then the
            // unit's own model is animated as if on foot.
            if (auto m = mounts.get(*mount->spawned); m && entities.get(std::get<0>(*m).root))
                mount_model = std::get<0>(*m).root;
        }
        engine::Entity target = spawned.root;
        if (mount_model) {
            if (auto own = animators.get(spawned.root)) {
                M2Animator& a = std::get<0>(*own).bypass_change_detection();
                if (a.model) {
                    // The comparison keeps the riding loop from being set anew on each run.
                    if (auto ride = model::find_sequence(*a.model, anim_ids::RIDE);
                        ride && !(a.sequence == *ride && a.end == EndMode::loop())) {
                        std::get<0>(*own)->set_sequence(*ride, EndMode::loop());
                    }
                }
            }
            // The recorded phase describes the previous target's animator, so it is cleared to
            // make the new one start its state.
            if (unit.anim_model != *mount_model) {
                unit.anim_model = *mount_model;
                unit.anim_phase = write_phase({});
                changed = true;
            }
            target = *mount_model;
        } else if (unit.anim_model) {
            // After dismounting, the unit's own animator is still in the riding loop, and clearing
            // the phase lets a fresh state replace it.
            unit.anim_model.reset();
            unit.anim_phase = write_phase({});
            changed = true;
        }
        auto found = animators.get(target);
        // A target whose model is not ready is passed over, with gesture requests and the landed
        // flag kept for a later run.
        if (found && std::get<0>(*found).get().model && !std::get<0>(*found).get().model->sequences.empty()) {
            choose_animation(unit, transform, *std::get<0>(*found), mount_model.has_value(), table, dt);
            changed = true;
        }
        if (changed) unit_mut.set_changed();
    }
}

}  // namespace quorvex_render::units
