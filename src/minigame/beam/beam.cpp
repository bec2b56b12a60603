/*
 * Turns a bar about the middle of a platform and counts the pawns it sweeps. The first frame after
 * loading measures the floor and builds the bar, and every later frame goes straight to play_beam.
 * There the leader splits the frame into short steps, each turning the bar and testing the seats
 * over the angle just swept, then steers the bots and publishes the angle in arcade.extra. A
 * follower reads the angle from there and just places its bar. Beam holds the timers and the angle
 * between frames, while hits are counted in the minigame's score.
 */
#include "minigame/beam/beam.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "engine/ui/ui.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "world/probes.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame::beam {

namespace {

namespace units = quorvex_render::units;

constexpr float TAU = 6.2831855f;

// entity stays empty for a seat without a pawn, and play_beam tests it before a hit, because
// take_hit dereferences it.
struct SeatAt {
    glm::vec3 position{0.0f};
    bool airborne = false;
    std::optional<engine::Entity> entity;
};

// The angle of [from, to] (either order) at which the bar lies nearest along the direction phi,
// or against it: where a turn from `from` to `to` passes a pawn in that direction.
float nearest_angle(float from, float to, float phi) {
    const float lo = std::min(from, to), hi = std::max(from, to);
    // The bar has two arms, so directions repeat every PI. Turning from 3.0 to 3.1 with phi = -0.1
    // gives -0.1 + PI = 3.04, which lies in the sweep, so the bar passed right over the pawn.
    const float along = phi - std::ceil((phi - hi) / PI) * PI;  // the last angle up to hi along phi
    if (along >= lo) return along;
    // The sweep didn't reach the pawn's direction, so the end with the smaller sine, and so the
    // smaller sideways distance, is the closest approach.
    return std::abs(std::sin(phi - lo)) <= std::abs(std::sin(phi - hi)) ? lo : hi;
}

// Where the bar, turning from `from` to its angle in this step, sweeps the seat; none when it
// misses.
std::optional<glm::vec3> hit_push(const Minigame& mg, const Beam& beam, float from, float speed, const SeatAt& seat) {
    // The offset is split into a part along the bar and a part across it, at the angle of closest
    // approach. The tests are written as negated conditions, so a NaN position counts as a miss.
    const float dx = seat.position.x - mg.middle.x, dz = seat.position.z - mg.middle.z;
    const float angle = nearest_angle(from, beam.angle, std::atan2(dz, dx));
    const float c = std::cos(angle), s = std::sin(angle);
    const float along = dx * c + dz * s;
    const float across = -dx * s + dz * c;
    const float b = mg.floor + BAR_LIFT;
    const float y = seat.position.y;
    if (!(std::abs(along) <= beam.half_length)) return std::nullopt;
    if (!(std::abs(across) < band_half_width(std::sqrt(dx * dx + dz * dz), speed))) return std::nullopt;
    // Feet at or above the bar's top, 0.65 over the floor, clear it. A pawn in the air is also
    // missed when its head, 2 yards above its feet, is below the bar's underside; one on the
    // ground gets no such escape.
    if (!(y < b + 0.25f && (b - 0.25f < y + 2.0f || !seat.airborne))) return std::nullopt;
    const float side = along > 0.0f ? 1.0f : along < 0.0f ? -1.0f : 0.0f;
    // The direction in which the bar moves at the pawn. The two arms move opposite ways, hence the
    // sign of along.
    return side * beam.direction * glm::vec3(-s, 0.0f, c);
}

void turn(Minigame& mg, Beam& beam, float speed, float dt) {
    if (beam.pause_timer <= 0.0f) {
        beam.angle += beam.direction * speed * dt;
        beam.reverse_timer -= dt;
        if (beam.reverse_timer <= 0.0f) {
            // The next stretch of turning lasts 6 to 10.99 seconds. This timer stands still during
            // the pause.
            beam.reverse_timer = 6.0f + static_cast<float>(draw(mg.rng) % 500) / 100.0f;
            beam.pause_timer = PAUSE;
        }
    } else {
        beam.pause_timer -= dt;
        // The direction flips when the pause ends and not when it begins, so the bar rests first.
        if (beam.pause_timer <= 0.0f) beam.direction = -beam.direction;
    }
}

// Needs a seat with an entity. The score doubles as the hit count, so it has to go up before the
// throw and the test for the third hit use it.
void take_hit(engine::Commands& commands, Minigame& mg, Beam& beam, std::size_t s, glm::vec3 push, BeamPawns& pawns,
              const SeatAt& seat) {
    mg.score[s] += 1.0f;
    beam.hit_cooldown[s] = HIT_COOLDOWN;
    mg.play_sound_kit(commands, HIT_KIT);
    auto pawn = pawns.get(*seat.entity);
    if (!pawn) return;
    auto& unit = std::get<3>(*pawn);
    // The second value grows with each hit: 3.7, 4.9, then 6.1.
    launch_unit(*unit, push, Knockback{3.0f, 1.2f * mg.score[s] + 2.5f});
    unit->set_anims(HIT_ANIMS);
    if (mg.score[s] < 3.0f) return;
    mg.alive[s] = false;
    mg.out_time[s] = mg.timer;
    stop_unit(*unit);
    auto& visibility = std::get<4>(*pawn);
    if (visibility) *visibility = engine::Visibility::Hidden;
    engine::Transform at = engine::Transform::from_translation(seat.position + glm::vec3(0.0f, 1.0f, 0.0f));
    at.scale = glm::vec3(1.6f);
    arcade::spawn_effect(commands, BURN_MODEL, 2.0f, at);
}

void steer_bots(Minigame& mg, arcade::Arcade& arcade, Beam& beam, float speed, const std::array<SeatAt, 4>& seats) {
    for (std::size_t s = 0; s < 4; ++s) {
        arcade.jump_request[s] = false;
        if (!mg.alive[s]) continue;
        const glm::vec3 p = seats[s].position;
        const glm::vec3 v{beam.home[s].x - p.x, 0.0f, beam.home[s].z - p.z};
        const float away = glm::length(v);
        // Bots drift back to their home point after a throw and stand still within half a yard of
        // it.
        arcade.bot_steering[s] = away > 0.5f ? v / away * 0.6f : glm::vec3(0.0f);
        if (seats[s].airborne || beam.pause_timer > 0.0f) continue;
        const float dx = p.x - mg.middle.x, dz = p.z - mg.middle.z;
        // The beam's angle isn't wrapped and fmod can return a negative value, so d is brought
        // into 0 to PI: the turn from the bar to the bot, whichever arm comes first.
        float d = std::fmod(std::atan2(dz, dx) - beam.angle, PI);
        if (d < 0.0f) d += PI;
        const float sweep = beam.direction > 0.0f ? d : PI - d;
        const float arrives = sweep / std::max(speed, 0.1f);
        // Near the middle the band takes longer to pass, so the window is wider there. At 3.4
        // yards and speed 1.05 it is 0.17 + 0.2 = 0.37 seconds plus the offset, so a bar 0.29
        // seconds away triggers the jump.
        const float window =
            (0.6f / std::max(std::sqrt(dx * dx + dz * dz), 1.0f)) / std::max(speed, 0.1f) + 0.2f + beam.jump_offset[s];
        if (!(arrives > 0.03f && arrives < window)) continue;
        arcade.jump_request[s] = true;
        // Redrawn just when a jump is requested, so it shifts the bot's next jump by up to 0.07
        // seconds either way.
        beam.jump_offset[s] = (static_cast<float>(draw(mg.rng) % 100) / 100.0f - 0.5f) * 0.14f;
        const auto late = static_cast<std::uint64_t>(std::floor(mg.timer * 0.25f)) + 7;
        // The chance of a mistimed next jump is 7% at the start and rises by one point every 4
        // seconds, to 17% at 40 seconds. The offset of -0.3 cuts the window in the example above
        // to about 0.07 seconds.
        if (draw(mg.rng) % 100 < late) beam.jump_offset[s] = -0.3f;
    }
}

void place_bar(const Minigame& mg, const Beam& beam, BeamTransforms& bar) {
    if (!beam.bar) return;
    if (auto t = bar.get(*beam.bar)) {
        auto& transform = std::get<0>(*t);
        transform->translation = {mg.middle.x, mg.floor + BAR_LIFT, mg.middle.z};
        // A positive turn about the y axis carries x towards -z, while the bar's angle runs from x
        // towards +z, hence the minus.
        transform->rotation = glm::angleAxis(-beam.angle, UP);
    }
}

}  // namespace

float measure_half_length(const FloorProbe& probe, glm::vec3 middle, float floor) {
    float widest = MIN_RADIUS;
    for (int i = 0; i < 96; ++i) {
        const float a = static_cast<float>(i) / 96.0f * TAU;
        for (int k = 0;; ++k) {
            const float r = 1.0f + 0.4f * static_cast<float>(k);
            if (!(r < 30.0f)) break;
            const auto h = probe(middle.x + r * std::cos(a), middle.z + r * std::sin(a), floor);
            // The search doesn't stop at a gap, so floor beyond a hole still counts. With no floor
            // found at all, the result is 8.5 + 1 = 9.5.
            if (h && std::abs(*h - floor) <= 1.5f) widest = std::max(widest, r);
        }
    }
    return widest + 1.0f;
}

// Runs from 1.05 to 3.1 radians per second, with 2.075 at half time, and stays at the top once the
// limit is passed.
float beam_speed(float t, float limit) { return std::min(t / limit, 1.0f) * 2.05f + 1.05f; }

// The cap is reached at about 1.9 yards at the lowest speed. At the exact middle the width is
// zero, and the strict comparison in hit_push hits nobody there.
float band_half_width(float r, float speed) { return std::min(r * speed * 0.3f, 0.6f); }

void build_beam(engine::Commands& commands, Beam& beam, arcade::Arcade& arcade, const Minigame& mg, float half_length,
                const std::optional<engine::render::Handle<engine::render::Image>>& texture, floe::Stores stores) {
    engine::render::StandardMaterial m;
    m.base_color = engine::ui::Color::srgba(1.0f, 0.7f, 0.45f, 1.0f).linear;
    if (texture) m.base_color_texture = *texture;
    m.emissive = {1.1f, 0.3f, 0.03f};
    m.perceptual_roughness = 0.8f;
    const auto material = stores.materials.add(engine::render::Material(std::move(m)));
    // The 0.25 and half_length come back in hit_push, so the visible bar and the hit test must be
    // changed together.
    const auto mesh = stores.meshes.add(floe::box_mesh({half_length, 0.25f, 0.25f}));
    const engine::Entity bar =
        commands
            .spawn(BeamBar{}, engine::render::Mesh3d{mesh}, engine::render::MeshMaterial3d{material},
                   engine::Transform::from_xyz(mg.middle.x, mg.floor + BAR_LIFT, mg.middle.z),
                   engine::Visibility::Inherited)
            .with_children([&](engine::ChildSpawner& children) {
                // As children of the bar the flames turn with it and need no update of their own.
                for (const float end : {-half_length, half_length}) {
                    engine::Transform at = engine::Transform::from_xyz(end, 0.0f, 0.0f);
                    at.scale = glm::vec3(1.5f);
                    children.spawn(quorvex_render::see_through::KeepWhole{},
                                   quorvex_render::loading::ModelRequest::m2(FLAME_MODEL),
                                   quorvex_render::collision::NoCollision{}, at, engine::Visibility::Inherited);
                }
            })
            .id();
    arcade.spawned.push_back(bar);
    beam.bar = bar;
    beam.half_length = half_length;
    // Beam starts out all zero, and with a direction of 0 the bar would not move.
    beam.direction = 1.0f;
    beam.reverse_timer = FIRST_REVERSAL;
    // The home points lie 3.4 yards from the middle at 45, 135, 225 and 315 degrees.
    for (std::size_t k = 0; k < 4; ++k) {
        const float theta = PI / 4.0f + static_cast<float>(k) * PI / 2.0f;
        beam.home[k] = {mg.middle.x + 3.4f * std::cos(theta), mg.floor, mg.middle.z + 3.4f * std::sin(theta)};
    }
}

void play_beam(engine::Commands& commands, float dt, Minigame& mg, arcade::Arcade& arcade, Beam& beam,
               BeamPawns& pawns, BeamTransforms& bar) {
    if (mg.follower) {
        if (!arcade.extra.empty()) beam.angle = arcade.extra[0];
        place_bar(mg, beam, bar);
        return;
    }
    if (mg.phase != PHASE_PLAY) {
        place_bar(mg, beam, bar);
        return;
    }
    // Positions are read once, so all steps of a frame test the same places.
    std::array<SeatAt, 4> seats{};
    std::vector<std::size_t> order;  // seats in the pawns' query order
    for (auto [entity, pawn, transform, unit, visibility] : pawns) {
        if (pawn.seat >= 4) continue;
        seats[pawn.seat] = {transform.translation, unit.get().airborne, entity};
        order.push_back(pawn.seat);
    }
    // The turn and the hits in short steps, each hit test over the step's sweep: a frame's turn
    // at the rim is wider than the band.
    const float limit = play_time_limit(mg);
    const HitSteps steps = hit_steps(dt);
    const float h = steps.length;
    for (std::uint32_t k = 0; k < steps.count; ++k) {
        // Each step uses the speed of its own moment, ending at mg.timer: with three steps the
        // times are timer - 2h, timer - h and timer.
        const float speed = beam_speed(mg.timer - static_cast<float>(steps.count - 1 - k) * h, limit);
        const float from = beam.angle;
        turn(mg, beam, speed, h);
        std::array<std::optional<glm::vec3>, 4> pushes{};
        for (std::size_t s = 0; s < 4; ++s) {
            // The cooldown keeps one pass of the bar from counting again in the following steps.
            beam.hit_cooldown[s] = std::max(beam.hit_cooldown[s] - h, 0.0f);
            if (beam.hit_cooldown[s] <= 0.0f && mg.alive[s] && seats[s].entity)
                pushes[s] = hit_push(mg, beam, from, speed, seats[s]);
        }
        for (const std::size_t s : order)
            if (pushes[s]) take_hit(commands, mg, beam, s, *pushes[s], pawns, seats[s]);
    }
    steer_bots(mg, arcade, beam, beam_speed(mg.timer, limit), seats);
    place_bar(mg, beam, bar);
    arcade.extra = {beam.angle};
}

void run_beam(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Beam>> beam,
              std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
              std::optional<engine::Res<engine::render::RenderContext>> context,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision, BeamPawns pawns,
              BeamTransforms bar) {
    if (!minigame || !arcade || !beam || !context || !(*context)->renderer) return;
    if (minigame->get().kind != MgKind::Walze || minigame->get().phase == PHASE_LOADING) return;
    Minigame& mg = **minigame;
    Beam& b = **beam;
    if (!b.bar) {
        const FloorProbe probe = [&](float x, float z, float near) -> std::optional<float> {
            // Without terrain or collision every probe finds nothing, and the bar gets its
            // smallest length for the whole game, as it is measured once.
            if (!terrain || !collision) return std::nullopt;
            return world::floor_near_height(terrain->get(), collision->get(), {x, near, z}, near);
        };
        const float half_length = measure_half_length(probe, mg.middle, mg.floor);
        spdlog::info("minigame: the flame bar reaches {:.1f} yd", half_length);
        engine::render::Renderer& renderer = *(*context)->renderer;
        std::optional<engine::render::Handle<engine::render::Image>> texture;
        if (install) texture = floe::load_texture(install->get(), renderer.images(), BAR_TEXTURE);
        build_beam(commands, b, **arcade, mg, half_length, texture,
                   floe::Stores{renderer.meshes(), renderer.materials(), renderer.images()});
    }
    play_beam(commands, time->delta_secs(), mg, **arcade, b, pawns, bar);
}

}  // namespace vakle::minigame::beam
