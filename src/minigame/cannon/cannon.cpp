/*
 * Runs a shooting game on a raft: four seats turn and range their cannons, fire arcing balls at
 * drifting targets and score by how near to a target's centre a ball lands. run_cannon is called
 * per frame; it builds the scene once, then either simulates targets, seats and balls during play
 * or, as a follower, takes the state from arcade.extra. extra_state and take_extra are the two
 * ends of that float list and have to agree on its layout. display runs last in both cases and
 * finds sinkings and landings by comparing the state with flags kept from the frame before.
 */
#include "minigame/cannon/cannon.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "minigame/arcade/props.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/setup.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame::cannon {

namespace units = quorvex_render::units;

namespace {

constexpr glm::vec3 RAFT_HALF{14.6f, 0.6f, 5.0f};
constexpr float CANNON_SCALE = 0.4f, BALL_SCALE = 1.2f, TARGET_SCALE = 0.62f, SPLASH_SCALE = 2.0f;
constexpr float SPLASH_LIFE = 2.0f;
constexpr float TARGET_DEPTH = 1.4f, WATER_DEPTH = 1.3f;
// In world units, after CANNON_SCALE. display turns it with the cannon and subtracts it, so this
// point of the model stays on the pivot.
constexpr glm::vec3 BARREL_OFFSET{0.184f, 0.0f, -0.44f};

glm::quat yaw(float angle) { return glm::angleAxis(angle, UP); }
glm::vec3 forward() { return yaw_direction(REST_YAW); }
glm::vec3 row_direction() { return yaw_direction(REST_YAW - PI / 2.0f); }
float flat_length(glm::vec3 d) { return std::sqrt(d.x * d.x + d.z * d.z); }
// Zero yields 1 or -1, not 0, so keep_in_zone has a non-zero vector to normalize.
float signum(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

// 2.8 ahead of the pivot along the yaw and 2.3 above the floor; fired_ball and draw_aim share it,
// so the dots start where the ball does.
glm::vec3 launch_point(glm::vec3 p, float floor, float y) {
    return {p.x - 2.8f * std::sin(y), floor + 2.3f, p.z - 2.8f * std::cos(y)};
}

void sound(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
}

engine::Entity spawn_part(engine::Commands& commands, arcade::Arcade& arcade, std::uint32_t file,
                          engine::Transform at, engine::Visibility visibility) {
    const engine::Entity e = commands
                                 .spawn(quorvex_render::see_through::KeepWhole{},
                                        quorvex_render::loading::ModelRequest::m2(file),
                                        quorvex_render::collision::NoCollision{}, CannonPart{}, at, visibility)
                                 .id();
    arcade.spawned.push_back(e);
    return e;
}

// What this machine's player does this frame.
struct LocalInput {
    glm::vec2 steer{0.0f};  // x turns, y sets the range
    bool fire = false;
};

LocalInput read_local(const engine::ButtonInput<engine::KeyCode>* keys,
                      const engine::ButtonInput<engine::MouseButton>* mouse,
                      std::span<const engine::Gamepad* const> pads) {
    using K = engine::KeyCode;
    LocalInput in;
    if (keys) {
        auto held = [&](K a, K b) { return keys->pressed(a) || keys->pressed(b) ? 1.0f : 0.0f; };
        in.steer = {held(K::KeyD, K::ArrowRight) - held(K::KeyA, K::ArrowLeft),
                    held(K::KeyW, K::ArrowUp) - held(K::KeyS, K::ArrowDown)};
    }
    for (const engine::Gamepad* pad : pads) {
        const glm::vec2 stick = pad->left_stick();
        // A stick pushed past 0.2 replaces the keys' steer instead of adding to it; with several
        // such pads the last one counts.
        if (glm::length(stick) > 0.2f) in.steer = stick;
    }
    in.fire = (keys && keys->any_just_pressed({K::KeyF, K::Space})) ||
              (mouse && mouse->just_pressed(engine::MouseButton::Left)) || any_pad_fire(pads);
    return in;
}

void human_aim(Minigame& mg, Cannon& c, std::size_t s, float sx, float sz, float dt) {
    // The offset from the rest yaw is wrapped before it is clamped, so a yaw stored a full turn
    // away is still measured the short way. Positive sx lowers the yaw, which turns the aim to the
    // right.
    mg.aim_yaw[s] = REST_YAW + std::clamp(wrap(mg.aim_yaw[s] - sx * TURN_SPEED * dt - REST_YAW), -YAW_LIMIT, YAW_LIMIT);
    c.range[s] = std::clamp(c.range[s] + sz * RANGE_SPEED * dt, MIN_RANGE, MAX_RANGE);
}

void move_targets(Minigame& mg, Cannon& c, float dt) {
    for (std::size_t i = 0; i < TARGETS; ++i) {
        Target& t = c.targets[i];
        // A wait above zero means the target is sunk or not yet up: it cannot be hit and only its
        // timer runs.
        if (t.wait > 0.0f) {
            t.wait -= dt;
            if (t.wait > 0.0f) continue;
            // Splits an arc of 1.5 radians about the rest yaw into fifths, one per index, so fresh
            // targets do not bunch up. Index 2 with a draw of 50 gives (2.5 / 5 - 0.5) * 1.5 = 0,
            // straight ahead.
            const float a = ((static_cast<float>(draw(mg.rng) % 100) / 100.0f + static_cast<float>(i)) / 5.0f - 0.5f) * 1.5f;
            // 18 to 42 units out, inside the 18 to 44 that keep_in_zone allows.
            const float dist = static_cast<float>(draw(mg.rng) % 25) + 18.0f;
            t.pos = glm::vec3(mg.middle.x, mg.floor - TARGET_DEPTH, mg.middle.z) + dist * yaw_direction(REST_YAW + a);
            const float b = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
            t.vel = {DRIFT * std::cos(b), 0.0f, DRIFT * std::sin(b)};
            continue;
        }
        t.pos += t.vel * dt;
        keep_in_zone(t, mg.middle);
    }
}

void fire(engine::Commands& commands, Minigame& mg, Cannon& c, std::size_t s, CannonPawns& pawns) {
    if (c.reload[s] > 0.0f) return;
    // With no free slot the shot is dropped before the reload starts, so the seat can try again
    // next frame.
    const auto free = std::find_if(c.balls.begin(), c.balls.end(), [](const Ball& b) { return !b.live; });
    if (free == c.balls.end()) return;
    *free = fired_ball(s, pivot(mg.middle, mg.floor, s), mg.floor, mg.aim_yaw[s], c.range[s]);
    c.reload[s] = RELOAD;
    sound(commands, FIRE_KIT);
    for (auto [pawn, transform, unit] : pawns)
        if (pawn.seat == s) {
            if (!unit.get().mode.is(units::UnitMode::Tag::Held)) unit->set_anims(FIRE_ANIMS);
            break;
        }
    mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 2, .id = 0}});
    // Redrawn after a shot, whoever fired it, so a bot does not repeat the same miss.
    c.bot_error[s] = aim_error(mg.bot_horizon[s], mg.rng);
    c.bot_target[s] = draw(mg.rng) % TARGETS;
}

void run_seats(engine::Commands& commands, Minigame& mg, Cannon& c, const LocalInput& local, net::Match* m,
               CannonPawns& pawns, float dt) {
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t s = 0; s < 4; ++s) {
        c.reload[s] = std::max(c.reload[s] - dt, 0.0f);
        bool shoots = false;
        // Control goes to a remote player with fresh input, then to this machine's own seat, then
        // to the bot, which thus also plays for a remote seat whose input has gone stale. m is
        // dereferenced right after remote_seat, which has to be false when there is no match.
        if (remote_seat(m, s) && input_fresh(m->inputs[s].received_at, now)) {
            net::SeatInput& in = m->inputs[s];
            human_aim(mg, c, s, in.steer[0], in.steer[2], dt);
            // Both presses are taken before they are combined; written inside the ||, a first
            // press would skip the second take_press.
            const bool action = take_press(in.presses[PRESS_ACTION], in.used[PRESS_ACTION]);
            const bool jump = take_press(in.presses[PRESS_JUMP], in.used[PRESS_JUMP]);
            shoots = action || jump;
        } else if (mg.own_seat == s) {
            human_aim(mg, c, s, local.steer.x, local.steer.y, dt);
            shoots = local.fire;
        } else {
            const std::uint64_t k = c.bot_target[s];
            // A sunk target is swapped for a random one, which may be sunk as well; the seat
            // neither turns nor fires this frame.
            if (c.targets[k].wait > 0.0f) {
                c.bot_target[s] = draw(mg.rng) % TARGETS;
                continue;
            }
            const glm::vec3 aim = c.targets[k].pos + c.bot_error[s];
            const glm::vec3 p = pivot(mg.middle, mg.floor, s);
            const glm::vec3 d{aim.x - p.x, 0.0f, aim.z - p.z};
            const float delta = wrap(std::atan2(-d.x, -d.z) - mg.aim_yaw[s]);
            mg.aim_yaw[s] += std::clamp(delta, -TURN_SPEED * dt, TURN_SPEED * dt);
            const float rho = std::clamp(flat_length(d), MIN_RANGE, MAX_RANGE) - c.range[s];
            c.range[s] += std::clamp(rho, -RANGE_SPEED * dt, RANGE_SPEED * dt);
            // delta and rho are the gaps before this frame's step. The bot aims at where the
            // target is now plus its error, without allowing for drift during the flight.
            shoots = std::abs(delta) < 0.03f && std::abs(rho) < 0.8f;
        }
        if (shoots) fire(commands, mg, c, s, pawns);
    }
}

void land_balls(engine::Commands& commands, Minigame& mg, Cannon& c, float dt) {
    for (Ball& ball : c.balls) {
        if (!ball.live) continue;
        // arc is also the flight time in seconds: range 30 gives 30 * 0.038 = 1.14 s. The lower
        // bound of 0.1 keeps the division finite for a tiny arc.
        ball.t += dt / std::max(ball.arc, 0.1f);
        if (ball.t < 1.0f) continue;
        ball.live = false;
        const bool own = mg.own_seat == ball.seat;
        const Landing landing = nearest_target(ball.to, c.targets);
        if (!landing.target || landing.distance >= HIT_RADIUS) {
            if (own) sound(commands, MISS_KIT);
            continue;
        }
        mg.score[ball.seat % 4] += landing.distance < CENTRE_RADIUS ? 3.0f : 1.0f;
        // Set at once, so a second ball landing in the same frame no longer finds this target.
        c.targets[*landing.target].wait = SINK_WAIT;
        if (own) sound(commands, HIT_KIT);
    }
}

void set_visibility(engine::Mut<engine::Visibility>& visibility, bool shown) {
    const engine::Visibility wanted = shown ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    if (visibility.get() != wanted) *visibility = wanted;
}

void display(engine::Commands& commands, const Minigame& mg, Cannon& c, CannonParts& parts,
             engine::render::Gizmos* gizmos, float dt, double elapsed) {
    for (std::size_t i = 0; i < TARGETS; ++i) {
        const bool waiting = c.targets[i].wait > 0.0f;
        // The change from up to waiting marks a sinking, so the splash also appears on a follower,
        // which learns of the hit only through the wait time.
        if (waiting && !c.was_waiting[i] && mg.phase == PHASE_PLAY)
            commands.spawn(quorvex_render::see_through::KeepWhole{},
                           quorvex_render::loading::ModelRequest::m2(SPLASH_M2),
                           quorvex_render::collision::NoCollision{}, arcade::Timed{SPLASH_LIFE},
                           engine::Transform::from_translation(c.targets[i].pos + UP).with_scale(glm::vec3(SPLASH_SCALE)));
        c.was_waiting[i] = waiting;
    }
    for (std::size_t b = 0; b < BALLS; ++b) {
        // ball_pos is written further down only while the ball is live, so here it still holds the
        // last point seen in flight.
        if (c.was_live[b] && !c.balls[b].live)
            c.ripples.push_back({{c.ball_pos[b].x, mg.floor - WATER_DEPTH, c.ball_pos[b].z}, 0.7f});
        c.was_live[b] = c.balls[b].live;
    }
    if (gizmos) {
        draw_ripples(*gizmos, c.ripples, dt);
    } else {
        // draw_ripples ages the list itself; without gizmos that has to happen here, or the list
        // would keep growing.
        for (Ripple& r : c.ripples) r.left -= dt;
        std::erase_if(c.ripples, [](const Ripple& r) { return r.left <= 0.0f; });
    }
    for (std::size_t s = 0; s < std::min<std::size_t>(c.cannon_models.size(), 4); ++s) {
        auto part = parts.get(c.cannon_models[s]);
        if (!part) continue;
        auto [transform, visibility] = *part;
        const glm::quat turn = yaw(mg.aim_yaw[s] + PI);
        transform->rotation = turn;
        transform->translation = pivot(mg.middle, mg.floor, s) - turn * BARREL_OFFSET;
        transform->scale = glm::vec3(CANNON_SCALE);
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(c.target_models.size(), TARGETS); ++i) {
        auto part = parts.get(c.target_models[i]);
        if (!part) continue;
        auto [transform, visibility] = *part;
        const float bob = 0.2f * std::sin(static_cast<float>(i) + 1.3f * static_cast<float>(elapsed));
        transform->translation = c.targets[i].pos + glm::vec3(0.0f, bob, 0.0f);
        transform->rotation = yaw(REST_YAW);
        set_visibility(visibility, !(c.targets[i].wait > 0.0f));
    }
    for (std::size_t b = 0; b < std::min<std::size_t>(c.ball_models.size(), BALLS); ++b) {
        auto part = parts.get(c.ball_models[b]);
        if (!part) continue;
        auto [transform, visibility] = *part;
        const glm::vec3 at = ball_point(c.balls[b]);
        transform->translation = at;
        if (c.balls[b].live) c.ball_pos[b] = at;
        set_visibility(visibility, c.balls[b].live);
    }
    if (gizmos && mg.own_seat && (mg.phase == PHASE_COUNTDOWN || mg.phase == PHASE_PLAY)) {
        const std::size_t s = *mg.own_seat % 4;
        draw_aim(*gizmos, pivot(mg.middle, mg.floor, s), mg.floor, mg.aim_yaw[s], c.range[s], c.reload[s] <= 0.0f);
    }
}

}  // namespace

glm::vec3 yaw_direction(float y) { return {-std::sin(y), 0.0f, -std::cos(y)}; }

float wrap(float angle) {
    float a = std::fmod(angle + PI, 2.0f * PI);
    if (a < 0.0f) a += 2.0f * PI;
    return a - PI;
}

// Seats 0 to 3 stand at -1.5, -0.5, 0.5 and 1.5 gaps along the row, centred on the middle; the
// height is the floor's, whatever the middle's is.
glm::vec3 pivot(glm::vec3 middle, float floor, std::size_t seat) {
    const glm::vec3 p = middle + (static_cast<float>(seat) - 1.5f) * PIVOT_GAP * row_direction() + 0.2f * forward();
    return {p.x, floor, p.z};
}

// r is measured from the pivot, not from the muzzle 2.8 ahead of it. The arc grows with the range,
// so a long shot flies higher and longer; draw_aim repeats the factor 0.038 and must change with
// it.
Ball fired_ball(std::uint64_t seat, glm::vec3 p, float floor, float y, float r) {
    return {seat, launch_point(p, floor, y), {p.x - r * std::sin(y), floor - TARGET_DEPTH, p.z - r * std::cos(y)}, 0.0f,
            r * 0.038f, true};
}

glm::vec3 ball_point(const Ball& ball) {
    // take_extra sets t to -1, and from then holds the received position itself.
    if (ball.t < 0.0f) return ball.from;
    const float t = ball.t;
    // A straight line between the ends plus a parabola that is zero at both and peaks at ten times
    // the arc: 11.4 units at t = 0.5 for range 30.
    return ball.from * (1.0f - t) + ball.to * t + glm::vec3(0.0f, ball.arc * 40.0f * t * (1.0f - t), 0.0f);
}

// Only the velocity is turned, so a target may sit a little outside while it drifts back. It heads
// for the line straight ahead and a distance of 30: at 45 out and to the right, it moves left and
// inward.
void keep_in_zone(Target& target, glm::vec3 middle) {
    const glm::vec3 d{target.pos.x - middle.x, 0.0f, target.pos.z - middle.z};
    const float len = flat_length(d);
    const glm::vec3 f = forward(), rr = row_direction();
    if (len >= 18.0f && len <= 44.0f && glm::dot(d / len, f) >= 0.72f) return;
    const float s1 = signum(glm::dot(d, rr));
    const float s2 = signum(30.0f - len);
    target.vel = DRIFT * glm::normalize(-s1 * rr + s2 * f);
}

glm::vec3 aim_error(float horizon, std::uint64_t& rng) {
    // The spread is 1.5 from a horizon of 0.45 upward and grows below it: 0.2 gives 1.5 + 16 *
    // 0.25 = 5.5. m then scales it by 0 to 0.99.
    const float e = 1.5f + 16.0f * std::max(0.45f - horizon, 0.0f);
    const float ang = static_cast<float>(draw(rng) % 628) / 100.0f;
    const float m = static_cast<float>(draw(rng) % 100) / 100.0f;
    return {std::cos(ang) * e * m, 0.0f, std::sin(ang) * e * m};
}

// Distance is taken in the ground plane. The target stays empty when all are waiting, and on equal
// distance the lower index wins.
Landing nearest_target(glm::vec3 at, std::span<const Target, TARGETS> targets) {
    Landing best;
    for (std::size_t i = 0; i < TARGETS; ++i) {
        if (targets[i].wait > 0.0f) continue;
        const float d = flat_length(targets[i].pos - at);
        if (!best.target || d < best.distance) best = {i, d};
    }
    return best;
}

// Layout: x, y, z, wait per target; live flag, x, y, z per ball; then the four ranges. Balls go
// out as their present point, not as a path, so the receiver computes no flight.
std::vector<float> extra_state(const Cannon& c) {
    std::vector<float> out;
    out.reserve(EXTRA_SIZE);
    for (const Target& t : c.targets) out.insert(out.end(), {t.pos.x, t.pos.y, t.pos.z, t.wait});
    for (const Ball& b : c.balls) {
        const glm::vec3 at = ball_point(b);
        out.insert(out.end(), {b.live ? 1.0f : 0.0f, at.x, at.y, at.z});
    }
    out.insert(out.end(), c.range.begin(), c.range.end());
    return out;
}

bool take_extra(Cannon& c, std::span<const float> v) {
    // A list of another size, an empty one for example, leaves c untouched; run_cannon ignores the
    // result and goes on showing the former state.
    if (v.size() != EXTRA_SIZE) return false;
    for (std::size_t i = 0; i < TARGETS; ++i) {
        c.targets[i].pos = {v[4 * i], v[4 * i + 1], v[4 * i + 2]};
        c.targets[i].wait = v[4 * i + 3];
    }
    for (std::size_t b = 0; b < BALLS; ++b) {
        // The offsets 20 and 52 hold for 5 targets and 8 balls: 4 * 5 = 20 and 20 + 4 * 8 = 52.
        c.balls[b].live = v[20 + 4 * b] > 0.5f;
        c.balls[b].from = {v[21 + 4 * b], v[22 + 4 * b], v[23 + 4 * b]};
        c.balls[b].t = -1.0f;
    }
    for (std::size_t s = 0; s < 4; ++s) c.range[s] = v[52 + s];
    return true;
}

void draw_aim(engine::render::Gizmos& gizmos, glm::vec3 p, float floor, float y, float r, bool loaded) {
    const glm::vec3 l0 = launch_point(p, floor, y);
    const glm::vec3 l1{p.x - r * std::sin(y), floor - WATER_DEPTH, p.z - r * std::cos(y)};
    const glm::vec4 colour = (loaded ? engine::ui::Color::srgba(1.0f, 0.7764706f, 0.227451f)
                                     : engine::ui::Color::srgba(0.66f, 0.7f, 0.84f))
                                 .linear;
    for (int i = 1; i <= 23; ++i) {
        const float t = static_cast<float>(i) / 24.0f;
        gizmos.sphere(l0 * (1.0f - t) + l1 * t + glm::vec3(0.0f, r * 0.038f * 40.0f * t * (1.0f - t), 0.0f), 0.09f,
                      colour);
    }
    // Shows how near a target's centre must be to the landing point to count as a hit.
    gizmos.circle(l1, UP, HIT_RADIUS, colour);
}

void draw_ripples(engine::render::Gizmos& gizmos, std::vector<Ripple>& ripples, float dt) {
    for (Ripple& r : ripples) {
        r.left -= dt;
        // 0.7 has to match the lifetime display gives a new ripple; u then runs from 0 to 1 while
        // the ring widens from 0.4 to 3 and fades.
        const float u = 1.0f - r.left / 0.7f;
        gizmos.circle(r.pos, UP, 0.4f + 2.6f * u, engine::ui::Color::srgba(1.0f, 1.0f, 1.0f, 1.0f - u).linear);
    }
    std::erase_if(ripples, [](const Ripple& r) { return r.left <= 0.0f; });
}

bool any_pad_fire(std::span<const engine::Gamepad* const> pads) { return any_pad_south(pads) || any_pad_west(pads); }

void build_scene(engine::Commands& commands, Minigame& mg, arcade::Arcade& arcade, Cannon& c,
                 const quorvex_render::loading::OpenedInstall& install, Stores stores) {
    c.built = true;
    arcade.control = true;
    engine::render::StandardMaterial material;
    material.base_color = glm::vec4(1.0f);
    material.base_color_texture = floe::load_texture(install, stores.images, RAFT_TEXTURE)
                                      .value_or(engine::render::Handle<engine::render::Image>{});
    material.perceptual_roughness = 0.9f;
    const auto mesh = stores.meshes.add(floe::box_mesh(RAFT_HALF, {0.0f, -RAFT_HALF.y, 0.0f}, {7.3f, 2.5f}));
    auto top = std::make_shared<std::vector<quorvex_render::collision::CollisionTriangle>>();
    // Only the raft's top has collision. The corners repeat the 14.6 and 5 of RAFT_HALF, and both
    // triangles are wound so that their normals point up.
    top->push_back({{-14.6f, 0.0f, -5.0f}, {-14.6f, 0.0f, 5.0f}, {14.6f, 0.0f, 5.0f}});
    top->push_back({{-14.6f, 0.0f, -5.0f}, {14.6f, 0.0f, 5.0f}, {14.6f, 0.0f, -5.0f}});
    arcade.spawned.push_back(
        commands
            .spawn(engine::render::Mesh3d{mesh},
                   engine::render::MeshMaterial3d{stores.materials.add(engine::render::Material(material))},
                   engine::Transform::from_translation(mg.middle).with_rotation(yaw(REST_YAW)),
                   engine::Visibility::Inherited, quorvex_render::collision::Collider{top})
            .id());
    for (std::size_t s = 0; s < 4; ++s) {
        mg.aim_yaw[s] = REST_YAW;
        const glm::vec3 p = pivot(mg.middle, mg.floor, s);
        const engine::Transform at = engine::Transform::from_xyz(p.x - 0.1697557f, mg.middle.y, p.z - 0.4456894f)
                                         .with_rotation(yaw(REST_YAW + PI))
                                         .with_scale(glm::vec3(CANNON_SCALE));
        // Pushed in seat order, since display uses the seat as the index.
        c.cannon_models.push_back(spawn_part(commands, arcade, CANNON_M2, at, engine::Visibility::Inherited));
        c.range[s] = START_RANGE;
    }
    for (std::size_t b = 0; b < BALLS; ++b)
        c.ball_models.push_back(spawn_part(commands, arcade, BALL_M2, engine::Transform{}.with_scale(glm::vec3(BALL_SCALE)),
                                           engine::Visibility::Hidden));
    for (std::size_t i = 0; i < TARGETS; ++i) {
        c.target_models.push_back(spawn_part(commands, arcade, TARGET_M2,
                                             engine::Transform{}.with_scale(glm::vec3(TARGET_SCALE)),
                                             engine::Visibility::Hidden));
        // 1000 units away in the ground plane until move_targets places the target. The waits of
        // 0.2 to 1 s count down only in play, so the targets come up one after another.
        c.targets[i].pos = {mg.middle.x - 688.9214478f, mg.middle.y, mg.middle.z - 724.836f};
        c.targets[i].wait = 0.2f * static_cast<float>(i) + 0.2f;
    }
}

void run_cannon(engine::Commands commands, engine::Res<engine::Time> time,
                std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse, FreePads pads,
                std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                std::optional<engine::Res<engine::render::RenderContext>> context,
                std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                std::optional<engine::ResMut<Cannon>> cannon, CannonPawns pawns, CannonParts parts,
                std::optional<engine::ResMut<net::Match>> match,
                std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos) {
    if (!minigame || !arcade || !cannon || minigame->get().kind != MgKind::Kanone) return;
    Minigame& mg = **minigame;
    arcade::Arcade& ar = **arcade;
    Cannon& c = **cannon;
    if (!c.built) {
        // built stays false here, so the scene is tried again next frame until the game data and
        // the renderer are there.
        if (!install || !(*install)->game_data || !context || !(*context)->renderer) return;
        engine::render::Renderer& renderer = *(*context)->renderer;
        build_scene(commands, mg, ar, c, install->get(), Stores{renderer.meshes(), renderer.materials(), renderer.images()});
    }
    ar.seat_lock.fill(true);
    const float dt = time->delta_secs();
    if (mg.follower) {
        take_extra(c, ar.extra);
    } else if (mg.phase == PHASE_PLAY) {
        // Targets drift first, so seats aim at this frame's positions and balls are judged against
        // them; a ball fired now already flies its first step in land_balls.
        move_targets(mg, c, dt);
        std::vector<const engine::Gamepad*> free_pads;
        for (auto [pad] : pads) free_pads.push_back(&pad);
        const LocalInput local = read_local(keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, free_pads);
        run_seats(commands, mg, c, local, match ? &**match : nullptr, pawns, dt);
        land_balls(commands, mg, c, dt);
        // Taken after the balls have landed, so the list carries this frame's hits. Outside play
        // it is not refreshed.
        ar.extra = extra_state(c);
    }
    display(commands, mg, c, parts, gizmos ? &(*gizmos)->gizmos : nullptr, dt, time->elapsed_secs_f64());
}

}  // namespace vakle::minigame::cannon
