// Unit orders and the per-frame movement: sub-steps, walking, path turning, wall sliding, ground
// following, falls and landings.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/tasks.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::units {

namespace {

// Compared with squared lengths: a direction shorter than 0.001 counts as none.
constexpr float STOP_SQUARED = 0.000001f;
constexpr float GRAVITY = 19.29f;
// How far the ground may drop below a walker before it falls instead of being set down on it.
constexpr float STEP_DOWN = 0.8f;
constexpr float ARRIVE = 0.2f;
// A cosine: directions more than about 107 degrees away from the facing count as backwards.
constexpr float BACKWARDS = -0.3f;
constexpr float WALL_MARGIN = 0.4f;
constexpr float GROUND_DEPTH = 50.0f;
constexpr float CEILING_MARGIN = 0.05f;
constexpr float REST_HALF = 0.4f;
// The square of 0.05: an idle unit slower than this no longer drifts.
constexpr float IDLE_DRIFT_SQUARED = 0.0025f;
// Above this cosine the sine in blend_rotation is too close to zero to divide by.
constexpr float NEARLY_SAME = 0.99999988f;
constexpr float MIN_ANGLE = 0.0001f;
// The centre and four points 0.2 out, so a unit at an edge is still held up by a surface under
// part of its footprint.
constexpr std::array<std::pair<float, float>, 5> FOOTPRINT{
    {{0.0f, 0.0f}, {0.2f, 0.0f}, {-0.2f, 0.0f}, {0.0f, 0.2f}, {0.0f, -0.2f}}};

bool is_held(const Unit& u) { return u.mode.is(UnitMode::Tag::Held); }
bool standing_order(const Unit& u) { return u.mode.is(UnitMode::Tag::Idle) || is_held(u); }

// Compares with exact zeros, so a unit that is still slowing down does not count as resting.
bool at_rest(const Unit& u) {
    return !u.airborne && !u.flies && u.air_lock <= 0.0f && u.vertical_speed == 0.0f && u.velocity == glm::vec3(0.0f);
}

glm::vec3 ground_plane(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

// Scales v down to length 1 when longer.
glm::vec3 at_most_unit(glm::vec3 v) {
    const float len2 = glm::dot(v, v);
    return len2 > 1.0f ? v / std::sqrt(len2) : v;
}

glm::vec3 forward_of(const engine::Transform& t) { return t.rotation * glm::vec3(0.0f, 0.0f, -1.0f); }

// Rotation about Y facing the horizontal direction d (non-zero).
glm::quat facing(glm::vec3 d) {
    // Models look along -Z, so the basis is built from the backward axis. For d = (0, 0, -1), back
    // is +Z, right is +X and the result is the identity.
    const glm::vec3 back = -glm::normalize(ground_plane(d));
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const glm::vec3 right = glm::normalize(glm::cross(up, back));
    return glm::quat_cast(glm::mat3(right, glm::cross(back, right), back));
}

// Writes and returns the unit's velocity after one step h toward `target`.
glm::vec3 smooth_velocity(Unit& u, glm::vec3 target, float h) {
    const float a = u.acceleration;
    // Infinite acceleration means no smoothing: the target speed is reached at once.
    if (!std::isfinite(a)) {
        u.velocity = target;
        return target;
    }
    const float now = glm::length(u.velocity);
    const float wanted = glm::length(target);
    bool fast = false;
    if (wanted > now) {
        const float cosine = now > 0.0f ? glm::dot(target, u.velocity) / (wanted * now) : 0.0f;
        // Speeding up from below 0.5, or within about 26 degrees of the current heading, uses five
        // times the rate, so starts feel quick while turns and stops stay soft.
        fast = now < 0.5f || cosine > 0.9f;
    }
    float k;
    if (fast) {
        const float r = 5.0f * a;
        // Five times a large finite value can overflow to infinity; the whole difference is then
        // taken in one step.
        k = std::isinf(r) ? 1.0f : 1.0f - std::exp(-r * h);
    } else {
        k = 1.0f - std::exp(-a * h);
    }
    // The exponential share makes the result independent of how time is cut up. With a = 10 and h
    // = 0.02 a step closes 18 percent of the gap, or 63 percent at the fast rate.
    u.velocity += (target - u.velocity) * k;
    return u.velocity;
}

// Steering speed of a walker: backwards speed when the direction points behind its facing.
float steer_speed(const Unit& u, const engine::Transform& t, glm::vec3 direction, uint8_t gait) {
    return glm::dot(forward_of(t), direction) < BACKWARDS ? u.back_speed : u.gait_speed(gait);
}

void slide_by(const GroundWorld& world, const Unit& u, engine::Transform& t, glm::vec3 d) {
    t.translation += move_and_slide(world, t.translation, d, u.probe_height);
}

// Walks toward the first waypoint, or the goal when the list is empty. Distance is measured on the
// ground plane, so a difference in height does not keep a unit from arriving.
void walk_path(Unit& u, engine::Transform& t, float h, const GroundWorld& world) {
    const auto& order = std::get<UnitMode::Path>(u.mode.value);
    const glm::vec3 p = u.path.empty() ? order.goal : u.path.front();
    const glm::vec3 to = ground_plane(p - t.translation);
    const float distance = glm::length(to);
    if (distance < ARRIVE) {
        if (u.path.size() <= 1) {
            u.path.clear();
            // `order` refers into the mode that this assignment replaces, so it must not be read
            // afterwards.
            u.mode = UnitMode::idle();
        } else {
            u.path.erase(u.path.begin());
        }
        return;
    }
    glm::quat wanted = facing(to);
    float c = glm::dot(t.rotation, wanted);
    // The dot of two unit quaternions is the cosine of half the angle between them. The limit of 1
    // keeps rounding out of acos's undefined range, and MIN_ANGLE keeps the division below from
    // dividing by zero.
    const float angle = std::max(2.0f * std::acos(std::min(std::fabs(c), 1.0f)), MIN_ANGLE);
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (c < 0.0f) {
        wanted = -wanted;
        c = -c;
    }
    // The share of the remaining arc for this step: 3 radians per second over 0.02 seconds with
    // 0.6 left gives 0.1.
    const float turn = std::min(u.turn_rate * h / angle, 1.0f);
    t.rotation = blend_rotation(t.rotation, wanted, c, turn);
    // Moves along the new facing instead of straight at the waypoint, so paths bend as the unit
    // turns. The distance limits the step, so it cannot overshoot.
    slide_by(world, u, t, forward_of(t) * std::min(u.gait_speed(order.gait) * h, distance));
}

// A falling or jumping unit keeps its air velocity whatever its order, and steering bends it only
// once air_lock has run out. Other units follow their order.
void horizontal_step(Unit& u, engine::Transform& t, float h, const GroundWorld& world) {
    if (u.airborne && !u.flies) {
        u.air_lock = std::max(u.air_lock - h, 0.0f);
        if (u.air_lock <= 0.0f) {
            if (const auto* s = std::get_if<UnitMode::Steer>(&u.mode.value)) {
                const float speed = steer_speed(u, t, s->direction, s->gait);
                const float k = std::isfinite(u.air_control) ? 1.0f - std::exp(-u.air_control * h) : 1.0f;
                u.air_velocity += (s->direction * speed - u.air_velocity) * k;
            }
        }
        const glm::vec3 moved = move_and_slide(world, t.translation, u.air_velocity * h, u.probe_height);
        t.translation += moved;
        // Takes the speed that was really covered, so a wall met in the air uses up the speed into
        // it.
        u.air_velocity = moved / h;
        return;
    }
    switch (u.mode.tag()) {
        case UnitMode::Tag::Idle:
            // Only a flyer can be airborne here, as the others returned above; it hovers.
            if (u.airborne) break;
            if (std::isfinite(u.acceleration)) {
                const glm::vec3 v = smooth_velocity(u, glm::vec3(0.0f), h);
                if (glm::dot(v, v) > IDLE_DRIFT_SQUARED) slide_by(world, u, t, v * h);
            } else {
                // An exact zero, which at_rest asks for.
                u.velocity = glm::vec3(0.0f);
            }
            break;
        case UnitMode::Tag::Steer: {
            const auto& s = std::get<UnitMode::Steer>(u.mode.value);
            const float speed = u.flies ? (s.gait == GAIT_WALK ? u.fly_speed * 0.25f : u.fly_speed)
                                        : steer_speed(u, t, s.direction, s.gait);
            slide_by(world, u, t, smooth_velocity(u, s.direction * speed, h) * h);
            break;
        }
        case UnitMode::Tag::Path: walk_path(u, t, h, world); break;
        case UnitMode::Tag::Held: break;
    }
}

// Sets the height after the horizontal move. The search starts step_height above the feet, so
// ledges up to that height are found as ground and climbed.
void ground_step(Unit& u, engine::Transform& t, float h, glm::vec3 outside, const GroundWorld& world) {
    glm::vec3& pos = t.translation;
    const std::optional<float> g = ground_at(world, pos.y + u.step_height, pos.x, pos.z);
    if (u.flies) {
        // Flyers are only pushed up out of the ground, not pulled down to it.
        if (g && *g > pos.y) pos.y = *g;
        return;
    }
    if (!u.airborne && u.last_position) {
        const glm::vec3 last = *u.last_position;
        // Measured from the distance covered, so sliding along a wall counts at its real speed.
        // `outside` adds what other code moved the unit since the last frame, which the last
        // position no longer shows.
        u.ground_velocity = glm::vec3((pos.x - last.x) / h, 0.0f, (pos.z - last.z) / h) + outside;
    }
    u.last_position = pos;
    // With no ground found the height is left alone, even in the middle of a fall.
    if (!g) return;
    if (!u.airborne) {
        // At height 10, ground at 9.3 is within reach and the unit is set on it; ground at 9.0 is
        // not, and the unit starts to fall.
        if (pos.y - STEP_DOWN <= *g) {
            pos.y = *g;
            return;
        }
        u.airborne = true;
        u.jumped = false;
        u.vertical_speed = 0.0f;
        // Walking off an edge carries the measured ground speed into the fall.
        u.air_velocity = u.ground_velocity;
        u.air_time = 0.0f;
    }
    u.air_time += h;
    const float v = u.vertical_speed;
    float next = std::max(v - GRAVITY * h, -u.max_fall_speed);
    // Uses the mean of the old and new speed, which is exact for constant gravity. From rest with
    // h = 0.02 the speed becomes -0.386 and the unit drops 0.0039.
    float rise = (next + v) * 0.5f * h;
    if (rise > 0.0f) {
        const glm::vec3 head = pos + glm::vec3(0.0f, u.head_height, 0.0f);
        // A ceiling above the head ends the rise and clears the upward speed, so the fall starts
        // with the next step.
        if (collision::segment_blocked(world.collision, head, head + glm::vec3(0.0f, rise + CEILING_MARGIN, 0.0f))) {
            next = 0.0f;
            rise = 0.0f;
        }
    }
    u.vertical_speed = next;
    // Landing needs a speed that is not upward; otherwise a jump on rising ground could end as it
    // starts.
    if (next <= 0.0f && pos.y + rise <= *g) {
        pos.y = *g;
        u.airborne = false;
        u.vertical_speed = 0.0f;
        u.landed = true;
        u.air_lock = 0.0f;
        // The smoothing goes on from the landing speed, so a running jump does not stop dead.
        if (std::isfinite(u.acceleration)) u.velocity = ground_plane(u.air_velocity);
    } else {
        pos.y += rise;
    }
}

struct RestStamps {
    uint64_t collision = 0;
    uint64_t terrain = 0;
};

// The box reaches 0.4 out, beyond the 0.2 of the footprint, so the stamps cover the place the
// ground search looks at.
RestStamps rest_stamps(const GroundWorld& world, glm::vec3 p) {
    return {collision::stamp_in_box(world.collision, p.x - REST_HALF, p.z - REST_HALF, p.x + REST_HALF, p.z + REST_HALF),
            terrain::chunks_in_box(world.terrain, p.x - REST_HALF, p.z - REST_HALF, p.x + REST_HALF, p.z + REST_HALF)};
}

}  // namespace

// --- orders ---

void Unit::play_anim(uint16_t id) {
    if (is_held(*this)) return;
    mode = UnitMode::idle();
    stand_anim = id;
    anims.assign(1, id);
}

void Unit::set_anims(const std::vector<uint16_t>& ids) {
    if (is_held(*this)) return;
    pending_anims = ids;
}

void Unit::steer(glm::vec3 direction, uint8_t gait) {
    if (is_held(*this)) return;
    glm::vec3 d;
    if (flies) {
        d = at_most_unit(direction);
    } else {
        // A walker loses the vertical part before the length is limited: (0.6, 0.8, 0) steers at
        // 0.6 of full speed, while a flyer keeps it whole.
        d = at_most_unit(ground_plane(direction));
    }
    if (glm::dot(d, d) < STOP_SQUARED) mode = UnitMode::idle();
    else mode = UnitMode::steer(gait, d);
    // Old waypoints must go, since walk_path prefers them to the goal of a later path order.
    path.clear();
}

void Unit::jump() {
    // Written as a negated test so that a NaN jump speed is turned down as well.
    if (airborne || is_held(*this) || !(jump_speed > 0.0f)) return;
    airborne = true;
    jumped = true;
    air_time = 0.0f;
    vertical_speed = jump_speed;
    // The take-off speed is the smoothed velocity if there is smoothing, else the steered speed,
    // else the measured ground speed, as for a unit on a path.
    if (std::isfinite(acceleration)) {
        air_velocity = velocity;
    } else if (const auto* s = std::get_if<UnitMode::Steer>(&mode.value)) {
        air_velocity = s->direction * gait_speed(s->gait);
    } else {
        air_velocity = ground_velocity;
    }
}

UnitIntent Unit::intent() const {
    UnitIntent out;
    glm::vec3 d{0.0f};
    if (const auto* s = std::get_if<UnitMode::Steer>(&mode.value)) {
        d = s->direction;
    } else if (const auto* p = std::get_if<UnitMode::Path>(&mode.value)) {
        const glm::vec3 target = path.empty() ? p->goal : path.front();
        // Without a last position the goal stands in for it; with no waypoints the direction is
        // then zero.
        d = target - last_position.value_or(p->goal);
    }
    d = ground_plane(d);
    const float len = glm::length(d);
    out.direction = len > 0.0f ? d / len : glm::vec3(0.0f);
    out.gait = mode.gait();
    out.airborne = airborne;
    out.jumped = jumped;
    out.air_time = air_time;
    return out;
}

void Unit::apply_intent(const UnitIntent& in) {
    if (is_held(*this)) return;
    // Compares with the old state, so it has to come before airborne is overwritten.
    if (airborne && !in.airborne) landed = true;
    airborne = in.airborne;
    jumped = in.jumped;
    air_time = in.air_time;
    if (glm::dot(in.direction, in.direction) < STOP_SQUARED) mode = UnitMode::idle();
    else mode = UnitMode::steer(in.gait, in.direction);
}

// --- movement ---

uint32_t sub_steps(float dt) { return std::max<uint32_t>(1, saturate<uint32_t>(std::ceil(dt / SUB_STEP))); }

std::optional<float> ground_at(const GroundWorld& world, float top, float x, float z) {
    const std::optional<float> t = terrain::ground_height(world.terrain, x, z);
    const std::optional<float> c = collision::footprint_surface(world.collision, x, z, FOOTPRINT, top, GROUND_DEPTH);
    if (t && c) {
        // With terrain at or below the search height the higher surface wins. With terrain above
        // it, as inside a cave, only the collision surface counts, so the unit is not lifted
        // through the roof.
        if (top >= *t) return std::isnan(*c) ? *t : std::max(*t, *c);
        return c;
    }
    return t ? t : c;
}

glm::vec3 move_and_slide(const GroundWorld& world, glm::vec3 p, glm::vec3 d, float probe_height) {
    const auto wall = collision::ray_cast(world.collision, p, p + d, WALL_MARGIN, probe_height);
    if (!wall) return d;
    // Removes the part of the move that goes into the wall: d = (1, 0, 1) against the normal (-1,
    // 0, 0) leaves (0, 0, 1).
    const glm::vec3 slid = d - glm::dot(d, *wall) * *wall;
    // If the slide is blocked too, as in a corner, the unit stays put instead of trying a third
    // direction.
    if (collision::ray_cast(world.collision, p, p + slid, WALL_MARGIN, probe_height)) return glm::vec3(0.0f);
    return slid;
}

// Spherical blend from `current` at t = 0 to `wanted` at t = 1. `c` must be the dot of the two,
// and not negative if the shorter way is wanted.
glm::quat blend_rotation(glm::quat current, glm::quat wanted, float c, float t) {
    if (std::fabs(c) > NEARLY_SAME) {
        return glm::normalize(glm::quat(current.w + (wanted.w - current.w) * t, current.x + (wanted.x - current.x) * t,
                                        current.y + (wanted.y - current.y) * t, current.z + (wanted.z - current.z) * t));
    }
    const float theta = std::acos(std::clamp(c, -1.0f, 1.0f));
    const float s = std::sin(theta);
    const float a = std::sin((1.0f - t) * theta) / s;
    const float b = std::sin(t * theta) / s;
    return glm::quat(current.w * a + wanted.w * b, current.x * a + wanted.x * b, current.y * a + wanted.y * b,
                     current.z * a + wanted.z * b);
}

void move_entity(Unit* unit, bool follow_ground, engine::Transform& transform, float dt, const GroundWorld& world) {
    if (!(dt > 0.0f)) return;
    glm::vec3& pos = transform.translation;
    if (!unit) {
        if (!follow_ground) return;
        // An entity without a Unit is just set on the ground, searched from 1 above it.
        if (const auto g = ground_at(world, pos.y + 1.0f, pos.x, pos.z)) pos.y = *g;
        return;
    }
    Unit& u = *unit;
    glm::vec3 outside{0.0f};
    if (u.last_position) {
        // The distance between the stored and the present position was made outside this function.
        // It is kept as a speed, and the stored position is moved up so that the sub-steps do not
        // count it twice.
        if (!u.airborne) outside = glm::vec3((pos.x - u.last_position->x) / dt, 0.0f, (pos.z - u.last_position->z) / dt);
        u.last_position = pos;
    }

    bool missed = false;
    RestStamps stamps;
    glm::vec3 rest_position{0.0f};
    if (follow_ground && standing_order(u) && at_rest(u)) {
        stamps = rest_stamps(world, pos);
        // A resting unit whose surroundings have the same stamps and whose position is exactly the
        // same needs no ground search, so the frame ends here.
        if (u.ground_cache && u.ground_cache->collision_stamp == stamps.collision &&
            u.ground_cache->terrain_stamp == stamps.terrain && u.ground_cache->position == pos) {
            u.ground_velocity = glm::vec3(0.0f);
            u.last_position = pos;
            return;
        }
        missed = true;
        rest_position = pos;
    }

    const uint32_t n = sub_steps(dt);
    const float h = dt / static_cast<float>(n);
    for (uint32_t i = 0; i < n; ++i) {
        horizontal_step(u, transform, h, world);
        if (follow_ground) ground_step(u, transform, h, outside, world);
    }

    // Stores the rest only if the unit rested before and after the steps without moving. The
    // stamps are those read before the steps; anything else clears the cache.
    if (follow_ground && standing_order(u) && at_rest(u) && missed && pos == rest_position) {
        u.ground_cache = GroundCache{stamps.collision, stamps.terrain, pos};
    } else {
        u.ground_cache.reset();
    }
}

void move_units(std::optional<engine::Res<engine::Time>> time, std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                std::optional<engine::Res<collision::WorldCollision>> collision,
                engine::Query<engine::Entity, engine::Transform, Unit, engine::Opt<const FollowGround>,
                              engine::Without<Puppet>> units,
                engine::Query<engine::Entity, engine::Transform, engine::With<FollowGround>, engine::Without<Unit>,
                              engine::Without<Puppet>> grounded) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    if (!(dt > 0.0f) || !terrain || !collision) return;
    // `world` holds a bare pointer into the store, so this handle must live until the steps are
    // done.
    const collision::StoreHandle store = (*collision)->store;
    const GroundWorld world{**terrain, store.get()};

    // Inputs gathered on this thread; each entity's step touches only its own record.
    struct Item {
        engine::Mut<engine::Transform> transform;
        engine::Mut<Unit> unit;
        bool follow_ground = false;
        engine::Transform moved;
    };
    std::vector<Item> items;
    for (auto [e, transform, unit, follow] : units) {
        items.push_back({transform, unit, follow != nullptr, transform.get()});
    }
    for (auto [e, transform] : grounded) items.push_back({transform, {}, true, transform.get()});

    const auto step = [&](std::size_t i) {
        Item& item = items[i];
        // Written without marking a change, because this can run on a pool thread; the marks are
        // set afterwards on the calling thread.
        Unit* u = item.unit ? &item.unit.bypass_change_detection() : nullptr;
        move_entity(u, item.follow_ground, item.moved, dt, world);
    };
    engine::TaskPool& pool = engine::compute_pool();
    // With fewer than two threads the split gains nothing, so the steps run here in order.
    if (pool.thread_count() < 2) {
        for (std::size_t i = 0; i < items.size(); ++i) step(i);
    } else {
        pool.parallel_for(items.size(), 64, step);
    }

    for (Item& item : items) {
        if (item.unit) item.unit.set_changed();
        // Each step worked on a copy, so a transform that came out equal is not marked as changed
        // and resting units cause no further work.
        item.transform.set_if_neq(item.moved);
    }
}

}  // namespace quorvex_render::units
