/*
 * Keeps a networked minigame alike on the leader's machine and on those that follow it. The leader
 * sends its queued messages at once, a snapshot of the whole state at a fixed period, and the
 * final places once. A follower sends its steering and press counts to the leader and, in
 * apply_mirror, pulls its own pawns, prey, timers and numbers towards the latest snapshot before
 * it plays the queued balls and gestures. Both sides meet in the Minigame and Match resources,
 * whose follower and leading flags choose the path. The mirror runs before the minigame's own step
 * and the sending after it has been drawn up for the frame.
 */
#include "minigame/sync/sync.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <spdlog/spdlog.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/schedule.hpp"
#include "common/env.hpp"
#include "minigame/control.hpp"
#include "minigame/fireball.hpp"
#include "minigame/flow.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "quorvex_render/spells.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame::sync {

namespace units = quorvex_render::units;
using engine::GamepadButton;
using engine::KeyCode;

namespace {

// Where each seat's lane lies along the row, 6.6 apart and centred on the arena's middle;
// apply_pops places the score popups with it.
constexpr std::array<float, 4> LANE_SHIFT{-9.9f, -3.3f, 3.3f, 9.9f};
const std::vector<std::uint16_t> THROW_ANIMS{51, 32};

bool any_pad(std::span<const engine::Gamepad* const> pads, GamepadButton a, GamepadButton b) {
    return std::any_of(pads.begin(), pads.end(),
                       [&](const engine::Gamepad* p) { return p->just_pressed(a) || p->just_pressed(b); });
}

glm::vec3 to_glm(const net::Vec3& v) { return {v[0], v[1], v[2]}; }
net::Vec3 to_wire(glm::vec3 v) { return {v.x, v.y, v.z}; }

// The turn about the up axis of a rotation decomposed as Y, then X, then Z.
float yaw_of(const glm::quat& rotation) {
    // Column 2 is where the rotation takes the z axis: (sin y * cos x, -sin x, cos y * cos x).
    // Dividing its x by its z cancels the pitch's cosine as long as that is positive, and the roll
    // does not appear at all.
    const glm::mat3 m = glm::mat3_cast(rotation);
    return std::atan2(m[2][0], m[2][2]);
}

glm::quat turned(float yaw) { return glm::angleAxis(yaw, UP); }

// Pointers to the first record of each id, in the list's order, at most `limit` of them.
template <class Record, class Id>
std::vector<const Record*> first_of_each(const std::vector<Record>& records, std::size_t limit, Id id_of) {
    // The result points into `records`, so that list has to outlive it and stay unchanged.
    // Duplicates do not use up the limit: ids 5, 5, 7 with a limit of 2 give the first 5 and the
    // 7.
    std::vector<const Record*> out;
    std::unordered_set<std::uint32_t> seen;
    for (const Record& r : records) {
        if (out.size() >= limit) break;
        if (seen.insert(id_of(r)).second) out.push_back(&r);
    }
    return out;
}

// Four places, each 1 to 4.
bool places_fit(const std::vector<std::uint32_t>& places) {
    // Ties are allowed, so 1, 1, 3, 4 passes, and so does the 1, 1, 1, 1 that apply_mirror falls
    // back on.
    return places.size() == 4 &&
           std::all_of(places.begin(), places.end(), [](std::uint32_t p) { return p >= 1 && p <= 4; });
}

// Whether every value of a ball is a number.
bool ball_flies(const net::msg::Ball& ball) {
    const auto finite = [](const net::Vec3& v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
    };
    return finite(ball.from) && finite(ball.dir) && std::isfinite(ball.speed);
}

}  // namespace

// ---- the follower's input ----

bool any_pad_left(std::span<const engine::Gamepad* const> pads) {
    return any_pad(pads, GamepadButton::DPadLeft, GamepadButton::LeftTrigger);
}

bool any_pad_right(std::span<const engine::Gamepad* const> pads) {
    return any_pad(pads, GamepadButton::DPadRight, GamepadButton::RightTrigger);
}

std::pair<glm::vec3, glm::vec3> camera_ground_basis(const engine::Transform* camera) {
    // Without a camera, forward is -z and right is +x, as for a camera with no rotation. Otherwise
    // both axes are flattened to the ground, so a camera tilted down does not slow the steering.
    if (!camera) return {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}};
    return {flat_unit(camera->rotation * glm::vec3(0.0f, 0.0f, -1.0f)),
            flat_unit(camera->rotation * glm::vec3(1.0f, 0.0f, 0.0f))};
}

std::array<std::uint32_t, 4> frame_presses(const engine::ButtonInput<KeyCode>* keys,
                                           const engine::ButtonInput<engine::MouseButton>* mouse,
                                           std::span<const engine::Gamepad* const> pads) {
    // Missing keyboard state counts as no press. The helper takes two keys, which is why Space is
    // passed twice below.
    const auto key = [&](KeyCode a, KeyCode b) { return keys && (keys->just_pressed(a) || keys->just_pressed(b)); };
    const bool action = local_action_pressed(keys, mouse, pads);
    const bool jump = key(KeyCode::Space, KeyCode::Space) || any_pad_south(pads);
    const bool left = key(KeyCode::KeyA, KeyCode::ArrowLeft) || any_pad_left(pads);
    const bool right = key(KeyCode::KeyD, KeyCode::ArrowRight) || any_pad_right(pads);
    // The position in this array is the meaning of the press: action, jump, left, right. The
    // totals in own_presses are added up and sent in the same order.
    return {action ? 1u : 0u, jump ? 1u : 0u, left ? 1u : 0u, right ? 1u : 0u};
}

net::Vec2 input_steer(glm::vec2 axes, bool aiming, const engine::Transform* camera) {
    // A seat that is aiming sends the raw axes; the others send a ground direction already turned
    // by this machine's camera, so the leader need not know that camera.
    if (aiming) return {axes.x, axes.y};
    const auto [forward, right] = camera_ground_basis(camera);
    glm::vec3 w = right * axes.x + forward * axes.y;
    const float squared = glm::dot(w, w);
    // Only vectors longer than 1 are shortened: axes (1, 1) have a squared length of 2 and shrink
    // to length 1, while a half-pushed stick keeps its half.
    if (squared > 1.0f) w /= std::sqrt(squared);
    return {w.x, w.z};
}

// ---- the leader's snapshot ----

net::Body body_of(const engine::Transform& transform, const units::Unit& unit, bool shown) {
    const units::UnitIntent intent = unit.intent();
    net::Body body;
    const float length = std::hypot(intent.direction.x, intent.direction.z);
    // A unit without a usable direction leaves dir at its default, which avoids dividing by zero.
    if (length > 0.0f && std::isfinite(length)) body.dir = {intent.direction.x / length, intent.direction.z / length};
    body.at = to_wire(transform.translation);
    body.yaw = yaw_of(transform.rotation);
    // One bit has to hold the gait, so whatever is not a walk arrives as a run in apply_body.
    body.flags = static_cast<std::uint8_t>((intent.gait != units::GAIT_WALK ? BODY_GAIT : 0) |
                                           (intent.airborne ? BODY_AIRBORNE : 0) | (intent.jumped ? BODY_JUMPED : 0) |
                                           (shown ? BODY_SHOWN : 0));
    return body;
}

std::pair<std::uint32_t, net::Body> next_prey_body(const Prey& prey, const engine::Transform& transform,
                                                   const units::Unit& unit) {
    return {prey.id, body_of(transform, unit, true)};
}

std::vector<std::pair<std::uint32_t, net::Body>> collect_prey(SnapPrey& prey) {
    std::vector<std::pair<std::uint32_t, net::Body>> out;
    for (auto [p, transform, unit] : prey) out.push_back(next_prey_body(p, transform, unit));
    return out;
}

std::vector<net::Pop> collect_pops(const std::vector<whack::Gnoll>& gnolls) {
    std::vector<net::Pop> out;
    out.reserve(gnolls.size());
    for (const whack::Gnoll& g : gnolls) {
        // A pop's a, b, c and d carry barrel, kind, spawn time and up. A seat's value is set just
        // when it has struck, so an empty value means no hit rather than a hit at time 0;
        // apply_pops reads the record back in this way.
        net::Pop pop{g.barrel, g.kind, g.spawn, g.up, {}};
        for (std::size_t k = 0; k < 4; ++k)
            if (g.hits[k].struck) pop.values[k] = g.hits[k].time;
        out.push_back(pop);
    }
    return out;
}

std::vector<net::Wool> collect_wool(const std::vector<sheep::YarnBall>& balls) {
    std::vector<net::Wool> out;
    out.reserve(balls.size());
    for (const sheep::YarnBall& b : balls) out.push_back({b.id, to_wire(b.position), b.golden});
    return out;
}

namespace {

net::Snap build_snap(const Minigame& mg, SnapPawns& pawns, SnapPrey& prey, const whack::Whack* whack,
                     const sheep::Sheep* sheep, const arcade::Arcade* arcade) {
    net::Snap snap;
    snap.number = mg.round;
    snap.step = mg.phase;
    snap.clock = mg.timer;
    snap.alive = mg.alive;
    // The scores travel in the damage field, and apply_mirror copies them back into score.
    snap.damage = mg.score;
    // Four entries are laid out first so that the index is the seat, even when a seat has no pawn.
    snap.pawns.assign(4, net::Body{});
    for (auto [pawn, transform, unit, visibility] : pawns)
        if (pawn.seat < 4) snap.pawns[pawn.seat] = body_of(transform, unit, visibility != engine::Visibility::Hidden);
    snap.prey = collect_prey(prey);
    if (whack) snap.pops = collect_pops(whack->gnolls);
    snap.aim = mg.aim_yaw;
    if (arcade) snap.extra = arcade->extra;
    if (sheep) {
        snap.wool = collect_wool(sheep->balls);
        snap.sheep = sheep->polymorph;
    }
    snap.places = mg.places;
    return snap;
}

}  // namespace

void send_sync(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
               std::optional<engine::Res<net::Online>> online, SyncCameras cameras, SnapPawns pawns, SnapPrey prey,
               std::optional<engine::Res<whack::Whack>> whack, std::optional<engine::Res<sheep::Sheep>> sheep,
               std::optional<engine::Res<arcade::Arcade>> arcade) {
    const net::Online* service = online ? &online->get() : nullptr;
    // Without an online service a send does nothing, while the timers, counters and queues in
    // send_sync_through go on as usual.
    const Sender send = [service](const net::Msg& message, std::optional<std::uint64_t> to) {
        if (service) service->send_msg(message, to);
    };
    send_sync_through(send, time->delta_secs(), keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, pads,
                      minigame ? &**minigame : nullptr, match ? &**match : nullptr, cameras, pawns, prey,
                      whack ? &whack->get() : nullptr, sheep ? &sheep->get() : nullptr,
                      arcade ? &arcade->get() : nullptr);
}

void send_sync_through(const Sender& send, float dt, const engine::ButtonInput<KeyCode>* key_state,
                       const engine::ButtonInput<engine::MouseButton>* mouse,
                       engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>& pads, Minigame* minigame,
                       net::Match* match, SyncCameras& cameras, SnapPawns& pawns, SnapPrey& prey,
                       const whack::Whack* whack, const sheep::Sheep* sheep, const arcade::Arcade* arcade) {
    if (!minigame) return;
    Minigame& mg = *minigame;
    if (!match || match->local_only) {
        // Nobody is there to receive the messages, so the queue is emptied each frame instead of
        // growing for the whole game.
        mg.outbox.clear();
        return;
    }
    net::Match& m = *match;

    if (m.leading && !mg.follower) {
        // Queued events go out before the snapshot of the same frame, and in the order in which
        // they were queued.
        for (const net::Msg& message : mg.outbox) send(message, std::nullopt);
        mg.outbox.clear();
        // The timer also runs down while loading, so the first snapshot can leave as soon as that
        // phase ends. It is set back to the full period rather than topped up, so a long frame is
        // not followed by a burst of snapshots.
        mg.snap_timer -= dt;
        if (mg.snap_timer <= 0.0f && mg.phase != PHASE_LOADING) {
            mg.snap_timer = SEND_PERIOD;
            send(net::Msg{build_snap(mg, pawns, prey, whack, sheep, arcade)}, std::nullopt);
        }
        // The phase may be finished before the places are known, so this waits for both; done_sent
        // then keeps the result from going out again in later frames. A copy stays in the match as
        // last_done.
        if (mg.phase == PHASE_FINISHED && !mg.done_sent && mg.places) {
            mg.done_sent = true;
            m.last_done = net::Done{mg.round, *mg.places};
            send(net::Msg{net::msg::Done{mg.round, *mg.places}}, std::nullopt);
        }
        return;
    }

    mg.outbox.clear();
    // A minigame mirrored from a leader that has just handed the lead here is the old leader's:
    // it sends nothing until the show has started it again.
    if (!mg.follower || m.leading || mg.phase < PHASE_INTRO || mg.phase > PHASE_PLAY) return;
    if (env_set("VAKLE_DEV_AFK")) return;

    std::vector<const engine::Gamepad*> free_pads;
    for (auto [pad] : pads) free_pads.push_back(&pad);
    const std::array<std::uint32_t, 4> presses = frame_presses(key_state, mouse, free_pads);
    // These are running totals and are sent whole, so when one message is lost the next still
    // accounts for its presses. Presses outside play are not added.
    if (mg.phase == PHASE_PLAY)
        for (std::size_t i = 0; i < 4; ++i) m.own_presses[i] += presses[i];
    const bool pressed = std::any_of(presses.begin(), presses.end(), [](std::uint32_t p) { return p != 0; });
    m.input_timer -= dt;
    // A press is sent in the frame it happens; plain steering waits for the timer. Either kind of
    // send starts a new period.
    if (!pressed && m.input_timer > 0.0f) return;
    m.input_timer = SEND_PERIOD;

    const glm::vec2 axes = stick_or_keys(key_state ? key_axes(*key_state) : glm::vec2(0.0f), free_pads);
    const bool aiming = std::find(mg.aiming_seats.begin(), mg.aiming_seats.end(), m.my_seat) != mg.aiming_seats.end();
    const engine::Transform* camera = nullptr;
    // The first camera of the query gives the view; with none the pointer stays null and
    // camera_ground_basis uses its fixed axes.
    for (auto [transform] : cameras) {
        camera = &transform;
        break;
    }
    send(net::Msg{net::msg::Input{m.my_seat, input_steer(axes, aiming, camera), m.own_presses}}, m.leader);
}

// ---- the follower's mirror ----

void apply_body(engine::Transform& transform, units::Unit& unit, const net::Body& body, float dt) {
    // The share of the remaining way covered this frame, made so that the speed of closing in does
    // not depend on the frame rate. At dt 1/60 it is 1 - exp(-0.3), about 0.26, and two frames of
    // half the length cover as much as one full frame.
    const float k = std::min(1.0f - std::exp(-18.0f * dt), 1.0f);
    const glm::vec3 at = to_glm(body.at);
    // A gap beyond BODY_JUMP is taken in one go, so the figure does not slide across the arena.
    if (glm::distance(transform.translation, at) > BODY_JUMP)
        transform.translation = at;
    else
        transform.translation += (at - transform.translation) * k;
    transform.rotation = quorvex_render::anim::slerp(transform.rotation, turned(body.yaw), k);
    // A held figure still follows position and yaw, but its mode must not be overwritten with idle
    // or steering.
    if (unit.mode.is(units::UnitMode::Tag::Held)) return;
    const bool airborne = (body.flags & BODY_AIRBORNE) != 0;
    // Landing is not sent as a flag of its own; it is read from the change from airborne to
    // grounded, so this must come before airborne is overwritten.
    if (unit.airborne && !airborne) unit.landed = true;
    unit.airborne = airborne;
    unit.jumped = (body.flags & BODY_JUMPED) != 0;
    unit.air_time = 0.0f;
    const std::uint8_t gait = (body.flags & BODY_GAIT) != 0 ? units::GAIT_RUN : units::GAIT_WALK;
    // A squared length below 1e-6 is a direction shorter than 0.001, which is taken as standing
    // still.
    if (body.dir[0] * body.dir[0] + body.dir[1] * body.dir[1] < 1e-6f)
        unit.mode = units::UnitMode::idle();
    else
        unit.mode = units::UnitMode::steer(gait, {body.dir[0], 0.0f, body.dir[1]});
}

std::vector<std::pair<std::uint32_t, engine::Entity>> stale_prey(
    const std::vector<std::pair<std::uint32_t, engine::Entity>>& mirror,
    const std::vector<std::pair<std::uint32_t, net::Body>>& prey) {
    // Collecting the listed ids first makes each lookup cheap; the result keeps the mirror's
    // order.
    std::unordered_set<std::uint32_t> listed;
    listed.reserve(prey.size());
    for (const auto& p : prey) listed.insert(p.first);
    std::vector<std::pair<std::uint32_t, engine::Entity>> out;
    for (const auto& pair : mirror)
        if (!listed.contains(pair.first)) out.push_back(pair);
    return out;
}

bool extra_glides(MgKind kind, std::size_t i) {
    // Flags, kinds and seat numbers must switch at once, since a value halfway between two of them
    // means nothing. For Schnee, index 4 is the second ball's active flag and 4 % 4 = 0 keeps it
    // from gliding, while indices 5 to 7 are its position and glide. Kinds not listed glide in
    // every value, so a new kind that sends flags needs a case here.
    switch (kind) {
        case MgKind::Boden:
        case MgKind::Formel: return false;
        case MgKind::Riese: return i == 1;                // state, facing
        case MgKind::Bombe: return i == 1 || i == 2;      // holder, fuse left, fuse total
        case MgKind::Walze: return i == 0;                // the roller's angle
        case MgKind::Schnee: return i % 4 != 0;           // per ball: active, position
        case MgKind::Muenzen: return i % 6 >= 2;          // per slot: active, kind, position, fall time
        case MgKind::Kanone:
            if (i < 20) return i % 4 != 3;                // per target: position, wait
            if (i < 52) return i % 4 != 0;                // per ball: live, position
            return true;                                  // the ranges
        default: return true;
    }
}

std::vector<float> blend_values(const std::vector<float>& from, const std::vector<float>& to, float blend, MgKind kind) {
    std::vector<float> out(to.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
        // An index that `from` lacks starts at its target, so it shows the new value straight
        // away.
        const float a = i < from.size() ? from[i] : to[i];
        const float d = to[i] - a;
        // Going from 2 to 4 at blend 0.25 gives 2.5, provided the difference of 2 is under
        // BLEND_JUMP; larger jumps are taken whole.
        out[i] = extra_glides(kind, i) && std::abs(d) < BLEND_JUMP ? a + d * blend : to[i];
    }
    return out;
}

void apply_pops(engine::Commands& commands, whack::Whack& whack, float middle_x, float middle_z, float floor,
                std::optional<Seat> own_seat, const std::vector<net::Pop>& pops) {
    const std::size_t count = std::min(pops.size(), whack::GNOLL_LIMIT);
    std::vector<whack::Gnoll> next;
    next.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const net::Pop& pop = pops[i];
        // Received numbers are capped, to 2 for the barrel and CHIEFTAIN for the kind, before
        // anything is placed or looked up with them.
        const auto barrel = static_cast<std::uint32_t>(std::min<std::uint64_t>(pop.a, 2));
        const auto kind = static_cast<std::uint32_t>(std::min<std::uint64_t>(pop.b, whack::CHIEFTAIN));
        // A pop has no id, so the same gnoll is recognised by its barrel and a spawn time that
        // agrees to within 0.001.
        const auto local = std::find_if(whack.gnolls.begin(), whack.gnolls.end(), [&](const whack::Gnoll& g) {
            return g.barrel == barrel && std::abs(g.spawn - pop.c) <= 0.001f;
        });
        for (std::size_t k = 0; k < 4; ++k) {
            // A popup belongs to a strike not yet known here. The same snapshot is applied in
            // several frames, and without this test each of them would spawn the popup again.
            if (!pop.values[k] || (local != whack.gnolls.end() && local->hits[k].struck)) continue;
            // Barrels lie 2 apart around the lane's centre: barrel 0 in lane 0 gives -2 - 9.9 =
            // -11.9, and barrel 2 in lane 3 gives 2 + 9.9 = 11.9.
            const float o = (static_cast<float>(barrel) - 1.0f) * 2.0f + LANE_SHIFT[k];
            whack::spawn_popup(commands,
                               {middle_x + o * whack::ROW_AXIS.x, floor + 3.0f, middle_z + o * whack::ROW_AXIS.z},
                               kind, own_seat && *own_seat == k);
        }
        whack::Gnoll g;
        for (std::size_t k = 0; k < 4; ++k) g.hits[k] = {pop.values[k].has_value(), pop.values[k].value_or(0.0f)};
        g.barrel = barrel;
        g.kind = kind;
        g.reaction.fill(std::numeric_limits<float>::infinity());
        g.takes_baby = {};
        g.spawn = pop.c;
        g.up = pop.d;
        next.push_back(g);
    }
    // The list is replaced as a whole, so gnolls no longer sent disappear. It has to wait until
    // after the loop, which still compares against the old list.
    whack.gnolls = std::move(next);
}

void release_puppets(engine::Commands& commands, Minigame& mg, MirrorPawns& pawns) {
    // The flag makes repeated calls harmless and lets apply_mirror put the Puppet markers on again
    // later.
    if (!mg.puppeted) return;
    mg.puppeted = false;
    for (auto [entity, pawn, unit, transform, visibility] : pawns) commands.entity(entity).remove<units::Puppet>();
}

namespace {

void despawn_mirror_prey(engine::Commands& commands, Minigame& mg) {
    for (const auto& [id, entity] : mg.mirror_prey) commands.entity(entity).despawn();
    mg.mirror_prey.clear();
}

std::optional<engine::Entity> pawn_of(MirrorPawns& pawns, std::uint64_t seat) {
    for (auto [entity, pawn, unit, transform, visibility] : pawns)
        if (pawn.seat == seat) return entity;
    return std::nullopt;
}

void play_on(MirrorPawns& pawns, std::uint64_t seat, const std::vector<std::uint16_t>& anims) {
    for (auto [entity, pawn, unit, transform, visibility] : pawns)
        if (pawn.seat == seat) {
            unit->set_anims(anims);
            return;
        }
}

// The snapshot's prey, as many as the catch holds: known ids follow their records, new ones
// spawn, those no longer listed go.
void mirror_prey(engine::Commands& commands, Minigame& mg, const net::Snap& snap, MirroredPrey& prey, float dt) {
    // The same shortened list serves for spawning and for finding what is stale, so prey beyond
    // PREY_COUNT is neither spawned nor kept.
    std::vector<std::pair<std::uint32_t, net::Body>> listed;
    for (const auto* record : first_of_each(snap.prey, PREY_COUNT, [](const auto& p) { return p.first; }))
        listed.push_back(*record);
    // Taken before any spawn, so it holds the prey that stood here when the call began.
    const std::unordered_map<std::uint32_t, engine::Entity> known(mg.mirror_prey.begin(), mg.mirror_prey.end());
    for (const auto& [id, body] : listed) {
        if (const auto found = known.find(id); found != known.end()) {
            if (auto figure = prey.get(found->second)) {
                auto& [entity, unit, transform] = *figure;
                apply_body(*transform, *unit, body, dt);
            }
            // A known id is done even if its entity was not found by the query; spawning it again
            // would put the id in the mirror twice.
            continue;
        }
        engine::Transform t = engine::Transform::from_translation(to_glm(body.at));
        // New prey starts right at its sent place and yaw rather than gliding in from somewhere
        // else.
        t.rotation = turned(body.yaw);
        t.scale = glm::vec3(PREY_SCALE);
        const engine::Entity e = commands
                                     .spawn(quorvex_render::loading::ModelRequest::creature(PREY_DISPLAY), prey_unit(),
                                            units::Puppet{}, quorvex_render::collision::NoCollision{}, MirrorPrey{}, t)
                                     .id();
        mg.mirror_prey.emplace_back(id, e);
    }
    std::unordered_set<std::uint32_t> gone;
    for (const auto& [id, entity] : stale_prey(mg.mirror_prey, listed)) {
        commands.entity(entity).despawn();
        gone.insert(id);
    }
    // The pairs must go together with the entities, or the next call would despawn the same
    // entities again.
    if (!gone.empty()) std::erase_if(mg.mirror_prey, [&](const auto& p) { return gone.contains(p.first); });
}

// The snapshot's yarn balls, as many as a game can leave lying.
void mirror_sheep(engine::Commands& commands, sheep::Sheep& sh, const net::Snap& snap) {
    sh.polymorph = snap.sheep;
    const auto wool = first_of_each(snap.wool, sheep::WOOL_LIMIT, [](const net::Wool& w) { return w.id; });
    std::unordered_set<std::uint32_t> listed;
    for (const net::Wool* w : wool) listed.insert(w->id);
    // Balls whose id is still listed stay as they are; their position is not updated from the
    // snapshot.
    std::erase_if(sh.balls, [&](const sheep::YarnBall& ball) {
        const bool kept = listed.contains(ball.id);
        if (!kept) commands.entity(ball.entity).despawn();
        return !kept;
    });
    std::unordered_set<std::uint32_t> lying;
    for (const sheep::YarnBall& b : sh.balls) lying.insert(b.id);
    for (const net::Wool* w : wool) {
        if (lying.contains(w->id)) continue;
        const glm::vec3 at = to_glm(w->at);
        const engine::Entity e = sheep::spawn_tuft(commands, at, w->on, static_cast<float>(w->id) * 1.7f);
        sh.balls.push_back({e, w->id, at, w->on});
    }
}

// The spell effects and sounds the leader's gestures keep alive here, against MIRROR_EFFECT_LIMIT.
struct Effects {
    // Begins as the number of living MirrorEffect entities and is raised by hand for each start,
    // because that count was taken once, before the messages were handled.
    std::size_t alive = 0;
    // Refers to the match's inbox_dropped, so refused effects join the dropped messages that
    // apply_mirror logs and resets in the next frame.
    std::size_t& dropped;
    bool room() {
        if (alive < MIRROR_EFFECT_LIMIT) return true;
        ++dropped;
        return false;
    }
    void sound(engine::Commands& commands, std::uint32_t kit) {
        if (!room()) return;
        ++alive;
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit}).insert(MirrorEffect{});
    }
};

void take_gesture(engine::Commands& commands, Minigame& mg, const net::msg::Gesture& g, MirrorPawns& pawns,
                  MirroredPrey& prey, sheep::Sheep* sh, Effects& effects) {
    const bool own = mg.own_seat && *mg.own_seat == g.seat;
    // What g.id means depends on the kind: the caught prey in 3, the target's seat in 5, the yarn
    // ball in 6 and the sound kit in 7. Kinds without a case, 4 among them, play the whack swing.
    switch (g.kind) {
        case 0: play_on(pawns, g.seat, KICK_ANIMS); break;
        case 1: play_on(pawns, g.seat, SWING_ANIMS); break;
        case 2: play_on(pawns, g.seat, THROW_ANIMS); break;
        case 3: {
            const auto caught = std::find_if(mg.mirror_prey.begin(), mg.mirror_prey.end(),
                                             [&](const auto& p) { return p.first == g.id; });
            if (caught != mg.mirror_prey.end()) {
                const engine::Entity entity = caught->second;
                // Once out of the mirror list, the caught figure is no longer moved or despawned
                // by mirror_prey; the Caught component takes over with its own time.
                mg.mirror_prey.erase(caught);
                if (auto figure = prey.get(entity)) {
                    auto& [e, unit, transform] = *figure;
                    unit->mode = units::UnitMode::held();
                    commands.entity(entity).remove<MirrorPrey>().insert(Caught{CAUGHT_TIME});
                }
            }
            if (own) effects.sound(commands, PICK_KIT);
            break;
        }
        case 5: {
            const auto caster = pawn_of(pawns, g.seat), target = pawn_of(pawns, g.id);
            // room() stands last because it counts a drop when it refuses: an effect that lacks
            // its visual, caster or target must not be counted. The cast animation plays either
            // way.
            if (sh && sh->visual_found && caster && target && effects.room()) {
                ++effects.alive;
                commands.spawn(quorvex_render::spells::SpellEffect{*caster, *target, sh->visual, true}, MirrorEffect{});
            }
            play_on(pawns, g.seat, sheep::CAST_ANIMS);
            break;
        }
        case 6:
            if (sh) {
                // The ball goes at once instead of lying there until a snapshot without it
                // arrives.
                std::erase_if(sh->balls, [&](const sheep::YarnBall& b) {
                    if (b.id != g.id) return false;
                    commands.entity(b.entity).despawn();
                    return true;
                });
            }
            if (own) effects.sound(commands, PICK_KIT);
            break;
        case 7: effects.sound(commands, g.id); break;
        default: play_on(pawns, g.seat, whack::SWING_ANIMS); break;
    }
}

}  // namespace

void apply_mirror(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
                  MirrorPawns pawns, MirroredPrey prey, MirroredBalls balls,
                  std::optional<engine::ResMut<whack::Whack>> whack, std::optional<engine::ResMut<sheep::Sheep>> sheep,
                  std::optional<engine::ResMut<arcade::Arcade>> arcade, engine::Query<const MirrorEffect> effects) {
    Minigame* running = minigame ? &**minigame : nullptr;
    if (match) {
        // The session keeps the leader's balls and gestures only for a minigame mirrored here.
        net::Match& m = match->bypass_change_detection();
        const bool mirrors = running && running->follower && running->phase >= PHASE_INTRO &&
                             running->phase <= PHASE_RESULTS;
        m.mirror_round = mirrors ? std::optional(running->round) : std::nullopt;
        if (!mirrors) m.inbox.clear();
        if (m.inbox_dropped > 0) {
            spdlog::debug("minigame: dropped {} balls and gestures of the leader: not for the minigame mirrored here, "
                          "or past what it holds",
                          m.inbox_dropped);
            m.inbox_dropped = 0;
        }
    }
    if (!running) return;
    Minigame& mg = *running;
    if (!mg.follower) return;
    const float dt = time->delta_secs();

    // Balls that survive this loop are counted, and the count limits how many new ones the inbox
    // may add further down.
    std::size_t flying = 0;
    for (auto [entity, ball, transform] : balls) {
        transform->translation += ball.get().dir * ball.get().speed * dt;
        ball->life -= dt;
        // The negated life test also removes a ball whose life is NaN.
        if (flat_distance(transform.get().translation, mg.middle) > BALL_REACH || !(ball.get().life > 0.0f) ||
            mg.phase == PHASE_FINISHED)
            commands.entity(entity).despawn();
        else
            ++flying;
    }

    // With the match gone no result can arrive, so the game is finished here with everyone first
    // and the pawns are given back.
    if (!match) {
        if (mg.phase != PHASE_FINISHED) {
            mg.places = std::vector<std::uint32_t>{1, 1, 1, 1};
            mg.phase = PHASE_FINISHED;
        }
        release_puppets(commands, mg, pawns);
        return;
    }
    if (mg.phase == PHASE_LOADING || mg.phase == PHASE_FINISHED) return;
    net::Match& m = **match;
    // A result for another round is left alone. This is handled before the snapshot, so a finished
    // game is not pulled back into play by an older one.
    if (m.done && m.done->first == mg.round) {
        // Places that cannot be are not shown: those of the last snapshot, or everyone first.
        if (places_fit(m.done->second)) mg.places = std::move(m.done->second);
        else if (!mg.places) mg.places = std::vector<std::uint32_t>{1, 1, 1, 1};
        m.done.reset();
        mg.phase = PHASE_FINISHED;
        despawn_mirror_prey(commands, mg);
        release_puppets(commands, mg, pawns);
        return;
    }
    // The markers are put on once per mirrored stretch, and release_puppets takes them off again.
    if (!mg.puppeted) {
        mg.puppeted = true;
        for (auto [entity, pawn, unit, transform, visibility] : pawns) commands.entity(entity).insert(units::Puppet{});
    }
    if (!m.snap) return;
    const net::Snap snap = *m.snap;
    // A snapshot of another round describes a different game and must not touch this one.
    if (snap.number != mg.round) return;

    const std::uint8_t was = mg.phase;
    // Steps beyond play are held at PHASE_RESULTS; PHASE_FINISHED is set further up, by the
    // leader's result or the loss of the match.
    mg.phase = snap.step <= PHASE_INTRO ? PHASE_INTRO : snap.step > PHASE_PLAY ? PHASE_RESULTS : snap.step;
    // The leader starts play in the frame its countdown reaches 3 s, before this game's own
    // countdown gets there: the start sound is played here then.
    if (was == PHASE_COUNTDOWN && mg.phase == PHASE_PLAY && mg.last_second < static_cast<std::int32_t>(COUNTDOWN)) {
        mg.last_second = static_cast<std::int32_t>(COUNTDOWN);
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = GO_SOUND});
    }
    // During play the same snapshot is usually seen for several frames, and an unchanged clock
    // gives that away. In other phases the clock may stand still, so every frame counts as fresh.
    const bool fresh = snap.step != PHASE_PLAY || !(snap.clock == mg.snap_clock);
    if (fresh) {
        mg.snap_clock = snap.clock;
        const float d = snap.clock - mg.timer;
        // Small differences are worked off by a quarter per fresh snapshot so the shown clock does
        // not jerk: 10.0 against a sent 10.2 becomes 10.05. From 0.3 on, or outside play, the sent
        // clock is taken as it is.
        if (mg.phase == PHASE_PLAY && std::abs(d) < 0.3f)
            mg.timer += d * 0.25f;
        else
            mg.timer = snap.clock;
    }
    mg.alive = snap.alive;
    mg.score = snap.damage;
    mg.aim_yaw = snap.aim;
    // Places are taken over while none are set, so the first-place sound plays once and not with
    // every snapshot.
    if (!mg.places && snap.places && places_fit(*snap.places)) {
        mg.places = snap.places;
        if (mg.own_seat && *mg.own_seat < snap.places->size() && (*snap.places)[*mg.own_seat] == 1)
            mg.play_sound_kit(commands, FIRST_PLACE_KIT);
    }
    for (auto [entity, pawn, unit, transform, visibility] : pawns) {
        if (pawn.seat >= snap.pawns.size()) continue;
        const net::Body& body = snap.pawns[pawn.seat];
        apply_body(*transform, *unit, body, dt);
        // A pawn is shown if the leader shows it and its seat is alive. The seat is checked before
        // it indexes `alive`.
        const bool shown = (body.flags & BODY_SHOWN) != 0 && pawn.seat < 4 && mg.alive[pawn.seat];
        const engine::Visibility want = shown ? engine::Visibility::Inherited : engine::Visibility::Hidden;
        if (visibility.get() != want) *visibility = want;
    }

    if (mg.kind == MgKind::Murloc) mirror_prey(commands, mg, snap, prey, dt);
    if (mg.kind == MgKind::Gnoll && whack)
        apply_pops(commands, **whack, mg.middle.x, mg.middle.z, mg.floor, mg.own_seat, snap.pops);
    if (arcade) {
        arcade::Arcade& record = **arcade;
        if (fresh) {
            // Each glide starts from what is shown now, even halfway through the last one, so a
            // new snapshot causes no step back.
            mg.extra_from = record.extra;
            const std::size_t taken = std::min(snap.extra.size(), arcade::EXTRA_LIMIT);
            mg.extra_to.assign(snap.extra.begin(), snap.extra.begin() + static_cast<std::ptrdiff_t>(taken));
            mg.extra_blend = std::min(dt * 20.0f, 1.0f);
        } else {
            // The blend gains 20 per second and is full after 0.05 s: at 60 frames per second it
            // reads 1/3, 2/3 and 1.
            mg.extra_blend = std::min(mg.extra_blend + dt * 20.0f, 1.0f);
        }
        // Lists of different length cannot be matched value by value, so the new one is shown at
        // once.
        record.extra = mg.extra_from.size() == mg.extra_to.size()
                           ? blend_values(mg.extra_from, mg.extra_to, mg.extra_blend, mg.kind)
                           : mg.extra_to;
    }
    sheep::Sheep* sh = sheep ? &**sheep : nullptr;
    if (sh) mirror_sheep(commands, *sh, snap);

    // The inbox is worked through after the snapshot, so gestures find the pawns, prey and yarn
    // balls of this frame. The clear leaves the moved-from vector in a known, empty state.
    std::vector<net::Msg> inbox = std::move(m.inbox);
    m.inbox.clear();
    Effects started{effects.count(), m.inbox_dropped};
    for (const net::Msg& message : inbox) {
        if (const auto* ball = std::get_if<net::msg::Ball>(&message.value)) {
            // The count includes balls started earlier in this same loop, so one full inbox cannot
            // pass the limit. Refused balls are added to the number logged next frame.
            if (flying >= MIRROR_BALL_LIMIT || !ball_flies(*ball)) {
                ++m.inbox_dropped;
                continue;
            }
            ++flying;
            const glm::vec3 dir = to_glm(ball->dir);
            engine::Transform t = engine::Transform::from_translation(to_glm(ball->from));
            // A ball flying almost straight up or down has no yaw to take and keeps the default
            // rotation.
            if (dir.x * dir.x + dir.z * dir.z > 0.0001f) t.rotation = turned(std::atan2(-dir.x, -dir.z));
            t.scale = glm::vec3(1.2f);
            commands.spawn(quorvex_render::see_through::KeepWhole{},
                           quorvex_render::loading::ModelRequest::m2(FIREBALL_MODEL),
                           quorvex_render::collision::NoCollision{}, MirrorBall{dir, ball->speed, BALL_LIFE}, t);
        } else if (const auto* g = std::get_if<net::msg::Gesture>(&message.value)) {
            take_gesture(commands, mg, *g, pawns, prey, sh, started);
        }
    }
}

void dev_taps(engine::Res<engine::Time> time, engine::ResMut<engine::ButtonInput<KeyCode>> keys,
              std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<net::Match>> match,
              engine::Local<DevTaps> own) {
    const auto every = env_f32("VAKLE_DEV_TAP");
    // The variable holds the seconds between two taps; unset, zero, negative or non-finite values
    // turn the taps off.
    if (!every || !std::isfinite(*every) || *every <= 0.0f) return;
    DevTaps& taps = *own;
    // The release comes before the phase checks, so a key pressed in the last frame of play does
    // not stay down. A tap therefore lasts one frame.
    if (taps.held) {
        keys->release(KeyCode::KeyF);
        taps.held = false;
    }
    const bool following = match && !(*match)->leading && !(*match)->local_only;
    if (!following || !minigame || (*minigame)->phase != PHASE_PLAY) return;
    taps.timer -= time->delta_secs();
    if (taps.timer > 0.0f) return;
    taps.timer = *every;
    keys->press(KeyCode::KeyF);
    taps.held = true;
}

void add_minigame_sync(engine::App& app) {
    // The taps are put in once the input systems are done for the frame, so the systems in UPDATE
    // read them like real key presses.
    app.add_systems(engine::PRE_UPDATE, engine::sys<&dev_taps>().after(engine::INPUT_SYSTEMS));
    app.add_systems(engine::UPDATE, engine::sys<&apply_mirror>().before("vakle::minigame::run_minigame"));
    // Sending waits for these systems so that the snapshot holds what they did in this frame
    // rather than in the last.
    app.add_systems(engine::UPDATE, engine::sys<&send_sync>()
                                        .after("vakle::minigame::arcade::expire_timed")
                                        .after("vakle::minigame::show_results")
                                        .after("vakle::minigame::falling_pieces"));
}

}  // namespace vakle::minigame::sync
