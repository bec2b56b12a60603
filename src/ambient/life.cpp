/*
 * Keeps a board populated with ambient animals and moves them each frame. The per-frame system
 * spawns hidden bodies, searches a place for each, then runs a small state machine over idling,
 * getting up, walking, flying and soaring. Idle animals choose their next act when a wait runs
 * out, and nearby pawns can make walkers run and birds take off. Searches share one scene per
 * frame, which holds the spots other animals have claimed and borrows the cached walls and cells
 * from the lasting state until the frame ends. Random choices in that system come from one
 * generator seeded by the board id.
 */
#include "ambient/life.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/sight.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::ambient {

namespace collision = quorvex_render::collision;
using files::AmbientKind;
using quorvex_render::anim::EndMode;

namespace {

constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};
// A long frame counts as at most 0.1 s, so a stall can't throw animals far along their paths.
constexpr float DT_CAP = 0.1f;


// Casting NaN or an out-of-range float to an integer is undefined behaviour, so those cases are
// settled first. The upper test is inclusive because the constant is 2^63, one more than the
// largest std::int64_t.
std::int64_t saturating_trunc(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
    if (v >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}

const quorvex_render::model::LoadedModel* model_of(const M2Animator& animator) { return animator.model.get(); }

bool has_anim(const M2Animator& animator, std::uint16_t id) {
    const auto* m = model_of(animator);
    return m && quorvex_render::model::find_sequence(*m, id).has_value();
}

// Callers take an end mode other than Then as the sign that a one-shot clip is over.
bool play_once_pending(const M2Animator& animator) { return animator.end.kind == EndMode::Kind::Then; }

// The rest animation a creature takes when placed: the first entry for a creature that never walks.
std::optional<std::uint16_t> placed_rest(const files::Ambient& record) {
    if (record.walk <= 0.0f && !record.rest.empty()) return record.rest.front();
    return std::nullopt;
}

// Slots are indexed by animal number and grow on demand; passing nullopt gives a spot back.
void claim(Scene& scene, std::uint32_t number, std::optional<glm::vec3> at) {
    if (scene.claims.spots.size() <= number) scene.claims.spots.resize(number + 1);
    scene.claims.spots[number] = at;
}

void idle_animations(Critter& c, M2Animator& animator, rules::rng::Rng& rng, float dt) {
    if (c.resting) {
        const std::uint16_t r = *c.resting;
        if (c.anim == r) return;
        // Rests 97 and 100 have lead-in clips, 96 and 99. The first call starts the lead-in with
        // the rest as its follow-up; later calls wait, and once it is over only the record in
        // c.anim changes, because the animator has moved on by itself. Without a lead-in, the rest
        // starts directly.
        if (r == 97 || r == 100) {
            const std::uint16_t lie = r == 97 ? 96 : 99;
            if (has_anim(animator, lie)) {
                if (c.anim != lie) play_anim(c, animator, lie, r, 0.0f);
                else if (!play_once_pending(animator)) c.anim = r;
                return;
            }
        }
        play_anim(c, animator, r, std::nullopt, 0.0f);
        return;
    }
    // An empty c.anim also differs from 0, so clearing it elsewhere forces the standing clip to
    // start anew.
    if (c.anim != std::uint16_t{0}) play_anim(c, animator, 0, std::nullopt, 0.0f);
    // Scaling the chance by dt gives about one fidget in five seconds at any frame rate: at 0.02 s
    // the chance is 0.004 per frame, over 50 frames a second. The pending test keeps a new fidget
    // from cutting off the current one.
    if (!play_once_pending(animator) && unit_draw(rng) < dt / 5.0f) play_fidget(animator, rng);
}

// The soar circle for a record around its `near` points or the board's spaces; none after 8 tries.
std::optional<SoarCircle> soar_circle(Scene& scene, const files::Ambient& record, rules::rng::Rng& rng) {
    std::vector<glm::vec3> centres;
    for (const auto& p : record.near) centres.push_back(map_point(p));
    if (centres.empty()) centres = scene.board.positions;
    if (centres.empty()) return std::nullopt;
    const collision::CollisionStore& store = scene.collision.store.get();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const float angle = TWO_PI * unit_draw(rng);
        const glm::vec3 centre = centres[index_draw(rng, centres.size())];
        const float distance = unit_draw(rng) * record.radius / 2.0f;
        const glm::vec3 p = centre + glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
        // Over water the height counts from the surface, otherwise from the ground. A point with
        // neither uses up one of the tries.
        auto base = scene.water.level_at(p.x, p.z);
        if (!base) base = quorvex_render::terrain::ground_height(scene.terrain, p.x, p.z);
        if (!base) continue;
        const float radius = 7.0f + 6.0f * unit_draw(rng);
        const float height = *base + 17.0f + 8.0f * unit_draw(rng);
        // Splits the circle into 20 chords; at(20) meets at(0) again, so the last chord closes the
        // ring.
        const auto at = [&](int k) {
            const float a = TWO_PI * static_cast<float>(k) / 20.0f;
            return glm::vec3(p.x + radius * std::cos(a), height, p.z + radius * std::sin(a));
        };
        bool clear = true;
        for (int k = 0; k < 20 && clear; ++k) {
            const glm::vec3 a = at(k), b = at(k + 1);
            const auto under = quorvex_render::terrain::ground_height(scene.terrain, a.x, a.z);
            // A chord passes if known ground lies more than 8 below it, neither the chord nor a
            // 6-unit drop from its start is blocked, and no wall line crosses it.
            clear = !(under && *under >= height - 8.0f) && !collision::segment_blocked(store, a, b) &&
                    !collision::segment_blocked(store, a, {a.x, height - 6.0f, a.z}) &&
                    !collision::line_blocked(scene.walls, a, b);
        }
        if (!clear) continue;
        SoarCircle circle{p.x, height, p.z, radius, TWO_PI * unit_draw(rng), 0.0f, 1.0f};
        circle.direction = unit_draw(rng) < 0.5f ? 1.0f : -1.0f;
        return circle;
    }
    return std::nullopt;
}

void soar_step(Critter& c, engine::Transform& transform, M2Animator& animator, const Scene& scene, float dt) {
    SoarCircle& s = *c.soar;
    // Dividing by the radius keeps the flying speed at 6.5 units per second on any circle: with
    // radius 10 the phase turns 0.65 radians per second.
    s.phase += s.direction * 6.5f / s.radius * dt;
    const float bob = 0.8f * std::sin(1.7f * s.phase);
    const glm::vec3 bird{s.x + s.radius * std::cos(s.phase), s.height + s.lift + bob,
                         s.z + s.radius * std::sin(s.phase)};
    // The bird rises at 6 per second while the camera is within 9 units and sinks back at 1.5, so
    // it makes way quickly and returns gently. The lift stays between 0 and 14.
    if (scene.camera && glm::distance(scene.camera->position, bird) < 9.0f) s.lift = std::min(s.lift + 6.0f * dt, 14.0f);
    else s.lift = std::max(s.lift - 1.5f * dt, 0.0f);
    transform.translation = {bird.x, s.height + s.lift + bob, bird.z};
    // This is the tangent of the circle in the convention of Critter::advance, atan2(-dx, -dz):
    // the motion is (-direction * sin, direction * cos), and both signs are flipped.
    c.yaw = std::atan2(s.direction * std::sin(s.phase), -s.direction * std::cos(s.phase));
    // The roll stands on the right, so it is applied first, about the body's own z axis, and leans
    // the bird according to its direction.
    transform.rotation =
        glm::angleAxis(c.yaw, UP) * glm::angleAxis(0.25f * s.direction, glm::vec3(0.0f, 0.0f, 1.0f));
    c.position = transform.translation;
    std::optional<std::size_t> glide;
    // Half the phase makes the pattern span two laps; the sine stays above -0.3 for about 60
    // percent of that time, during which the bird glides.
    if (const auto* m = model_of(animator); m && std::sin(s.phase / 2.0f) > -0.3f)
        for (std::size_t i = 0; i < m->sequences.size() && !glide; ++i)
            if (const auto* q = m->sequence_record(i); q && q->animation_id == 135 && q->sub_animation_id == 1) glide = i;
    if (glide) {
        if (animator.sequence != *glide) {
            animator.start_sequence(*glide, EndMode::loop());
            animator.speed = 1.0f;
            // The glide is a sub-animation that play_anim can't name by id. Clearing the record
            // makes the next call for 135 start its clip instead of assuming that it still runs.
            c.anim = std::nullopt;
        }
    } else {
        play_anim(c, animator, 135, std::nullopt, 0.0f);
    }
}

// The animator of a creature's spawned model: on the model root, else on one of its children.
M2Animator* animator_of(engine::Entity root, ModelAnimators& animators, const ModelChildren& children) {
    // Animation state is written each frame without marking the component as changed. The result
    // is null while the model has no animator yet.
    if (auto a = animators.get(root)) return &std::get<0>(*a).bypass_change_detection();
    if (const auto kids = children.get(root))
        for (const engine::Entity k : std::get<0>(*kids).list)
            if (auto a = animators.get(k)) return &std::get<0>(*a).bypass_change_detection();
    return nullptr;
}

}  // namespace

// Progress is the distance from the start of the path, and each call walks the segments again to
// find the place. With two segments of length 2 and progress 3, one unit remains on the second, so
// the position is its middle. Returns true on arrival, and at once for an empty path.
bool Critter::advance(float dt) {
    progress += dt * speed;
    float remaining = progress;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::vec3 a = path[i], b = path[i + 1];
        // The lower bound avoids a division by zero when two path points coincide.
        const float len = std::max(glm::length(b - a), 0.0001f);
        if (remaining < len) {
            position = glm::mix(a, b, remaining / len);
            const float dx = b.x - a.x, dz = b.z - a.z;
            // A nearly vertical piece has no usable heading, so the old one is kept.
            if (std::hypot(dx, dz) > 0.05f) yaw = std::atan2(-dx, -dz);
            return false;
        }
        remaining -= len;
    }
    if (!path.empty()) position = path.back();
    path.clear();
    return true;
}

Critter spawned_critter(std::string board, std::uint32_t number, std::uint32_t record, float scale) {
    Critter c;
    c.board = std::move(board);
    c.number = number;
    c.record = record;
    c.scale = scale;
    // First placements are staggered by number: animal 4 waits 0.6 s.
    c.place_delay = static_cast<float>(number) * 0.15f;
    return c;
}

// Sums positions in quarter units, so a point at x 1, z 2 adds 4 + 7 * 8 = 60. Heights and the
// order of the points don't matter. Unsigned arithmetic makes negative coordinates and overflow
// wrap in a defined way.
std::uint64_t board_signature(const world::Board& board) {
    std::uint64_t s = 0;
    for (const glm::vec3& p : board.positions)
        s += static_cast<std::uint64_t>(saturating_trunc(4.0f * p.x)) +
             7u * static_cast<std::uint64_t>(saturating_trunc(4.0f * p.z));
    return s;
}

// Can be called every frame: a clip that c.anim already names isn't restarted and only its rate is
// updated. If the model or the clip is absent, nothing changes, so c.anim keeps naming the last
// clip that was started.
void play_anim(Critter& c, M2Animator& animator, std::uint16_t id, std::optional<std::uint16_t> follow, float speed) {
    const auto* m = model_of(animator);
    if (!m) return;
    const auto sequence = quorvex_render::model::find_sequence(*m, id);
    if (!sequence) return;
    if (c.anim != id) {
        const auto next = follow ? quorvex_render::model::find_sequence(*m, *follow) : std::nullopt;
        // A follow-up that the model lacks turns the clip into a loop.
        animator.start_sequence(*sequence, next ? EndMode::then(*next) : EndMode::loop());
    }
    c.anim = id;
    float rate = 1.0f;
    if (speed > 0.0f) {
        const auto* record = m->sequence_record(*sequence);
        // The clip's own ground speed is scaled to the body's size, and the rate makes the feet
        // match the real speed: a clip made for 2.5 units per second plays at rate 2 when the
        // animal moves at 5. Clips without movement stay at 1.
        const float u = c.scale * (record ? record->movement_speed : 0.0f) * m->scale;
        if (u > 0.01f) rate = std::clamp(speed / u, 0.4f, 3.0f);
    }
    animator.speed = rate;
}

// Plays a random variation of animation 0 and then returns to its main form. The critter's
// recorded animation is left at 0, so the idle logic doesn't interrupt the fidget.
void play_fidget(M2Animator& animator, rules::rng::Rng& rng) {
    const auto* m = model_of(animator);
    if (!m) return;
    std::vector<std::size_t> variations;
    for (std::size_t i = 0; i < m->sequences.size(); ++i)
        if (const auto* q = m->sequence_record(i); q && q->animation_id == 0 && q->sub_animation_id != 0)
            variations.push_back(i);
    if (variations.empty()) return;
    const std::size_t pick = variations[index_draw(rng, variations.size())];
    const auto stand = quorvex_render::model::find_sequence(*m, 0);
    animator.start_sequence(pick, EndMode::then(stand.value_or(pick)));
    animator.speed = 1.0f;
}

std::optional<std::uint16_t> pick_rest(const files::Ambient& record, rules::rng::Rng& rng) {
    if (record.rest.empty()) return std::nullopt;
    return record.rest[index_draw(rng, record.rest.size())];
}

void decide_next(Critter& c, const files::Ambient& record, rules::rng::Rng& rng, Scene& scene, M2Animator& animator) {
    // The new pause is set before any choice, so each way out of this function, even a failed one,
    // waits 3 to 9 s before the next decision.
    c.wait = 3.0f + 6.0f * unit_draw(rng);
    const bool bird = record.kind == AmbientKind::Bird;
    if (bird && unit_draw(rng) < (record.walk <= 0.0f ? 0.25f : 0.12f)) {
        fly_off(c, record, rng, scene, std::nullopt);
        // The bird stays put if no flight was possible; it doesn't fall back to walking in the
        // same round.
        return;
    }
    if (record.walk > 0.0f && unit_draw(rng) < 0.65f) {
        const float limit = std::min(record.radius, 10.0f);
        for (int attempt = 0; attempt < 6; ++attempt) {
            const float angle = TWO_PI * unit_draw(rng);
            const float distance = 1.5f + unit_draw(rng) * (bird ? 1.5f : 4.5f);
            const glm::vec3 target = c.position + glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
            const auto g = ground_point(scene, target, c.position.y);
            if (!g) continue;
            const float from_home = ground_between(*g, c.spot);
            // A target must lie within the home range, or at least no farther from home than the
            // animal is now, so one that stands outside can still work its way back.
            if (!(from_home <= limit || from_home <= ground_between(c.position, c.spot))) continue;
            if (spot_problem(scene, *g, record.shore, true)) continue;
            auto route = route_to(scene, c.position, *g);
            if (!route) continue;
            // Claimed before the walk begins, so that animals handled later in this frame see the
            // destination as taken.
            claim(scene, c.number, *g);
            c.path = std::move(*route);
            c.progress = 0.0f;
            c.speed = record.walk;
            c.fleeing = false;
            // Rests 97 and 100 have matching clips for rising, 98 and 101. The path is already set
            // at this point, and GettingUp merely holds the animal until the clip is over.
            const std::optional<std::uint16_t> get_up =
                c.resting == std::uint16_t{97} ? std::optional<std::uint16_t>{98}
                : c.resting == std::uint16_t{100} ? std::optional<std::uint16_t>{101}
                                                  : std::nullopt;
            if (get_up && has_anim(animator, *get_up)) {
                play_anim(c, animator, *get_up, std::uint16_t{0}, 0.0f);
                c.state = CritterState::GettingUp;
            } else {
                c.state = CritterState::Walking;
            }
            c.resting = std::nullopt;
            return;
        }
    }
    // Reached when no walk was started. An animal already resting keeps its rest instead of
    // changing it.
    if (!c.resting && !record.rest.empty() && unit_draw(rng) < 0.35f) c.resting = pick_rest(record, rng);
}

bool run_off(Critter& c, Scene& scene, glm::vec3 threat, float speed, bool shore) {
    glm::vec3 away{c.position.x - threat.x, 0.0f, c.position.z - threat.z};
    const float len = glm::length(away);
    // A threat at the same place gives no direction, so +x is used to avoid dividing by zero.
    away = len > 1e-6f && std::isfinite(len) ? away / len : glm::vec3(1.0f, 0.0f, 0.0f);
    // The farthest escape is tried first, and at each distance straight away from the threat
    // before turning up to 1.2 radians to either side. The critter is changed only after a route
    // is found, so a false result leaves it as it was.
    for (const float distance : {5.0f, 3.5f, 2.5f}) {
        for (const float angle : {0.0f, 0.6f, -0.6f, 1.2f, -1.2f}) {
            const glm::vec3 dir = glm::angleAxis(angle, UP) * away;
            const auto g = ground_point(scene, c.position + dir * distance, c.position.y);
            if (!g || spot_problem(scene, *g, shore, false)) continue;
            auto route = route_to(scene, c.position, *g);
            if (!route) continue;
            claim(scene, c.number, *g);
            // The place it flees to becomes the new home, so it doesn't wander straight back to
            // the threat.
            c.spot = *g;
            c.path = std::move(*route);
            c.progress = 0.0f;
            c.speed = speed;
            c.fleeing = true;
            c.state = CritterState::Walking;
            c.resting = std::nullopt;
            spdlog::debug("ambient {}: runs off", c.number);
            return true;
        }
    }
    return false;
}

bool fly_off(Critter& c, const files::Ambient& record, rules::rng::Rng& rng, Scene& scene,
             const std::optional<glm::vec3>& threat) {
    const glm::vec3 from = c.position;
    // An unprompted flight stays within 18 units of the home spot; a frightened bird gets no such
    // centre.
    const auto fixed = threat ? std::nullopt : std::optional<FixedCentre>(FixedCentre{c.spot, 18.0f});
    const auto landing =
        find_spot(scene, rng, record, fixed, [&](glm::vec3 p) { return landing_ok(from, threat, p); });
    if (!landing) return false;
    const float d = ground_between(from, *landing);
    // Longer flights go higher and use more points: a distance of 20 gives a peak of 6.9 and 14
    // pieces. The bounds are 10 for the peak and 8 to 30 for the pieces.
    const float apex = std::min(0.22f * d + 2.5f, 10.0f);
    const int n = std::min(std::max(static_cast<int>(std::ceil(d / 1.5f)), 8), 30);
    std::vector<glm::vec3> arc;
    for (int k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        glm::vec3 p = glm::mix(from, *landing, t);
        // The power below 1 moves the peak to about 42 percent of the way, so the climb is steeper
        // than the descent. The extra 0.25 keeps the arc off the ground, and the two end points
        // are reset below to meet it exactly.
        p.y += std::sin(std::pow(t, 0.8f) * std::numbers::pi_v<float>) * apex + 0.25f;
        arc.push_back(p);
    }
    arc.front() = from;
    arc.back() = *landing;
    const collision::CollisionStore& store = scene.collision.store.get();
    // The whole arc is tested before any state changes. One blocked piece, or a point within 5
    // units of the camera, gives up the flight without trying another landing.
    for (std::size_t k = 0; k + 1 < arc.size(); ++k) {
        const glm::vec3 a = arc[k], b = arc[k + 1];
        if (collision::segment_blocked(store, a, b) || drawn_hit(scene.walls, a, b) ||
            collision::line_blocked(scene.walls, a, b) || world::inside_wall_box(b, 0.2f))
            return false;
        if (scene.camera && !(glm::distance(b, scene.camera->position) > 5.0f)) return false;
    }
    claim(scene, c.number, *landing);
    c.spot = *landing;
    c.path = std::move(arc);
    c.progress = 0.0f;
    c.speed = 8.0f;
    c.state = CritterState::Flying;
    c.resting = std::nullopt;
    spdlog::debug("ambient {}: flies off", c.number);
    return true;
}

// Runs once per frame in a fixed order: drop foreign animals, spawn if there are none, set
// visibility, build the shared scene, then handle each animal in turn. While the animals are
// hidden it returns before the timers move, so they resume where they stopped.
void live(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<Life> life_res,
          engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage, engine::Res<world::SetUpState> setup,
          std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<world::Board> board,
          engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision_res,
          engine::Res<ViewWalls> walls, engine::Res<WaterLevels> water, CritterBodies critters,
          VendorPlaces vendors, PawnPlaces pawns, ModelAnimators animators, ModelChildren children,
          world::ModelParents parents, OrbitCameras cameras, world::PlacedModels models, UnsolidEntities unsolid) {
    const ProfileScope profile{"live"};
    const rules::board::BoardModel& model = game->rules.board;
    Life& life = *life_res;

    std::vector<engine::Entity> own;
    for (auto [entity, c, transform, visibility, spawned] : critters) {
        // Animals of another board are removed and kept out of own, so the rest of the frame
        // doesn't touch them.
        if (c.get().board != model.id) commands.entity(entity).despawn();
        else own.push_back(entity);
    }
    const std::size_t count = own.size();
    if (!setup->ready || board->positions.empty()) return print_profile(profile);

    if (count == 0 && !model.ambient.empty()) {
        // Seeding from the board id starts the same sequence whenever this board is populated.
        // Adding or reordering draws shifts the outcome of those that follow.
        life.rng = board_seeded(model.id);
        std::uint32_t number = 0;
        for (std::size_t r = 0; r < model.ambient.size(); ++r) {
            const files::Ambient& record = model.ambient[r];
            if (record.displays.empty()) continue;
            const std::size_t n = std::min(record.count, MAX_PER_RECORD);
            for (std::size_t k = 0; k < n; ++k) {
                // Copies cycle through the looks: with two displays, five animals take 0, 1, 0, 1,
                // 0.
                const std::uint32_t display = record.displays[k % record.displays.size()];
                engine::Transform placed = engine::Transform::from_translation(PARKED);
                placed.scale = glm::vec3(record.scale);
                // Numbers run on across records, so each animal has its own claim slot and start
                // delay.
                commands.spawn(spawned_critter(model.id, number++, static_cast<std::uint32_t>(r), record.scale),
                               quorvex_render::loading::ModelRequest::creature(display),
                               quorvex_render::collision::NoCollision{}, quorvex_render::sight::CrownKnown{}, placed,
                               engine::Visibility::Hidden);
            }
        }
        return print_profile(profile);
    }

    const bool hidden = minigame.has_value() || stage->begin_wait.first;
    for (const engine::Entity e : own) {
        auto row = critters.get(e);
        auto& [entity, c, transform, visibility, spawned] = *row;
        const engine::Visibility want =
            hidden || !c.get().placed ? engine::Visibility::Hidden : engine::Visibility::Inherited;
        // Written only on a difference, so unchanged animals aren't flagged as changed every
        // frame. An animal placed further down becomes visible in the next frame's pass.
        if (visibility.get() != want) *visibility = want;
    }
    if (hidden || count == 0) return print_profile(profile);

    const float dt = std::min(time->delta_secs(), DT_CAP);
    const std::uint64_t signature = board_signature(*board);
    bool board_changed = false;
    if (signature != life.signature) {
        // The wall lines and cached cells belong to the old layout, so they are renewed before the
        // scene takes them over.
        life.signature = signature;
        life.walks = world::walk_segments_next(*board);
        life.cells.clear();
        board_changed = true;
    }

    // The frame's scene.
    std::optional<std::vector<world::SpawnedModel>> placed_models;
    const world::ModelTree tree = world::model_tree(parents, unsolid);
    Scene scene{{}, {}, std::nullopt, *terrain, *collision_res, *walls, *water, *board,
                [&](glm::vec3 q, float r) {
                    if (!placed_models) placed_models = world::spawned_models(models);
                    return world::models_near(*placed_models, tree, q, r);
                },
                {}, {}};
    scene.stands = board->stand_spots;
    for (auto [t] : vendors) scene.stands.push_back(t.translation());
    for (auto [t] : pawns) scene.pawns.push_back(t.translation);
    for (const engine::Entity e : own) {
        const Critter& c = std::get<1>(*critters.get(e)).get();
        if (scene.claims.spots.size() <= c.number) scene.claims.spots.resize(c.number + 1);
        // Claims are rebuilt from current states every frame. A moving animal claims the end of
        // its path, not the place it is passing.
        if (c.placed && c.state != CritterState::Soaring)
            scene.claims.spots[c.number] = c.path.empty() ? c.position : c.path.back();
    }
    for (auto [orbit, global] : cameras) {
        // The third matrix column points backwards from the view, so its negative is the forward
        // direction. Only the first camera is used.
        const glm::vec3 back = glm::vec3(global.matrix[2]);
        const float len = glm::length(back);
        scene.camera = SceneCamera{global.translation(), len > 0.0f ? -back / len : -back, orbit.target};
        break;
    }
    const auto view = scene.camera ? std::optional<CameraView>(CameraView{scene.camera->position, scene.camera->forward})
                                   : std::nullopt;
    const float now = static_cast<float>(time->elapsed_secs());
    // Both caches are moved out of life and handed back after the loop. A return added in between
    // would lose them until the board changes.
    scene.store = SharedStore{std::move(life.walks), std::move(life.cells), now};
    prune_prop_cells(scene.store.cells, now);

    life.turn_timer -= dt;
    bool turn_advanced = false;
    if (life.turn_timer <= 0.0f) {
        life.turn_timer = 0.6f;
        // Every 0.6 s the turn passes to the next animal for an extra ground check. The remainder
        // is defined because an empty list has already returned.
        life.turn = (life.turn + 1) % count;
        turn_advanced = true;
    }
    life.action_timer -= dt;
    bool action = false;
    if (life.action_timer <= 0.0f) {
        life.action_timer = 4.0f;
        std::size_t near_focus = 0;
        if (scene.camera)
            for (const engine::Entity e : own) {
                const Critter& c = std::get<1>(*critters.get(e)).get();
                if (c.record < model.ambient.size() && c.placed && model.ambient[c.record].near.empty() &&
                    ground_between(c.position, scene.camera->focus) < 45.0f)
                    ++near_focus;
            }
        // If fewer than three free-roaming animals are within 45 units of the camera focus, one
        // distant animal may be brought closer in this frame.
        action = near_focus < 3;
    }

    int attempts_this_frame = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
        auto row = critters.get(own[i]);
        auto& [entity, c_mut, transform_mut, visibility, spawned] = *row;
        Critter& c = c_mut.bypass_change_detection();
        engine::Transform& transform = *transform_mut;
        // The record index is checked again each frame before it is used to address the board's
        // list.
        if (c.record >= model.ambient.size()) continue;
        const files::Ambient& record = model.ambient[c.record];
        // Set before any search for this animal, since the scene is shared by the whole loop.
        scene.claims.own = c.number;

        // After a board change the checks are spread over 0.2 to 3 s, so they don't all fall into
        // one frame. The minimum keeps a check that was due sooner.
        if (board_changed && c.placed) c.check = std::min(c.check, 0.2f + 2.8f * unit_draw(life.rng));

        if (!c.placed) {
            c.place_delay -= dt;
            // Placement searches are limited to two per frame. An animal that misses out keeps its
            // expired delay and tries again in the next frame.
            if (c.place_delay > 0.0f || attempts_this_frame >= 2) continue;
            ++c.attempts;
            // The first 11 failures are retried after 0.25 s, then the delay grows with the count:
            // 6 s after the twelfth, up to 20 s from the fortieth on.
            c.place_delay = c.attempts < 12 ? 0.25f : std::min(0.5f * static_cast<float>(c.attempts), 20.0f);
            ++attempts_this_frame;
            if (record.kind == AmbientKind::Soar) {
                if (const auto circle = soar_circle(scene, record, life.rng)) {
                    c.soar = circle;
                    c.state = CritterState::Soaring;
                    c.placed = true;
                    c.attempts = 0;
                    spdlog::debug("ambient {}: soaring at {}", c.number,
                                  client_text({circle->x, circle->height, circle->z}));
                }
            } else if (const auto spot = find_spot(scene, life.rng, record, std::nullopt,
                                                   [](glm::vec3) { return true; })) {
                c.spot = c.position = *spot;
                c.yaw = TWO_PI * unit_draw(life.rng);
                c.state = CritterState::Idle;
                c.wait = 1.0f + 5.0f * unit_draw(life.rng);
                c.resting = placed_rest(record);
                c.anim = std::nullopt;
                c.placed = true;
                c.attempts = 0;
                claim(scene, c.number, *spot);
                spdlog::debug("ambient {}: at {}", c.number, client_text(*spot));
            }
            if (!c.placed) continue;
        }

        // Moves an animal only when nobody can notice: it must be idle, more than 70 units from
        // the focus and out of sight, and the new spot must be out of sight too. Animals tied to
        // `near` points stay where they belong.
        if (action && c.placed && record.near.empty() && record.kind != AmbientKind::Soar &&
            c.state == CritterState::Idle && scene.camera &&
            ground_between(c.position, scene.camera->focus) > 70.0f &&
            out_of_sight(scene.camera->focus, view, *walls, *collision_res, c.position)) {
            const glm::vec3 focus = scene.camera->focus;
            const auto spot = find_spot(scene, life.rng, record, FixedCentre{focus, 40.0f}, [&](glm::vec3 p) {
                return out_of_sight(focus, view, *walls, *collision_res, p);
            });
            if (spot) {
                spdlog::debug("ambient {}: nearer the action, at {}", c.number, client_text(*spot));
                c.spot = c.position = *spot;
                transform.translation = *spot;
                c.wait = 2.0f + 4.0f * unit_draw(life.rng);
                c.resting = placed_rest(record);
                c.anim = std::nullopt;
                claim(scene, c.number, *spot);
            } else {
                // When no spot turns up, the next round comes after 0.5 s instead of 4. Either
                // way, clearing action limits a round to one animal.
                life.action_timer = 0.5f;
            }
            action = false;
        }

        M2Animator* animator = spawned ? animator_of(spawned->root, animators, children) : nullptr;
        // Until the model has an animator, the body is held at its position and its behaviour
        // waits.
        if (!animator) {
            transform.translation = c.position;
            continue;
        }
        if (c.state == CritterState::Soaring) {
            if (c.soar) soar_step(c, transform, *animator, scene, dt);
            continue;
        }

        c.check -= dt;
        if ((c.state == CritterState::Idle && c.check <= 0.0f) || (turn_advanced && i == life.turn)) {
            c.check = 6.0f + 3.0f * unit_draw(life.rng);
            const auto g = ground_point(scene, c.position, c.position.y);
            // An idle animal's spot is tested again after 6 to 9 s. If it still fits, the animal
            // settles on the current ground height; otherwise it goes back through placement with
            // no delay.
            if (g && !spot_problem(scene, *g, record.shore, false)) {
                c.position = *g;
            } else {
                spdlog::debug("ambient {}: spot no longer fits, placed anew", c.number);
                c.placed = false;
                c.place_delay = 0.0f;
                claim(scene, c.number, std::nullopt);
                // Parked at once because the visibility pass for this frame has already run and
                // the body may still be shown.
                transform.translation = PARKED;
                continue;
            }
        }

        c.scare -= dt;
        c.wait -= dt;

        const glm::vec3* nearest = nullptr;
        float nearest_d = std::numeric_limits<float>::infinity();
        for (const glm::vec3& p : scene.pawns)
            if (const float d = ground_between(p, c.position); d < nearest_d) {
                nearest_d = d;
                nearest = &p;
            }
        const bool bird = record.kind == AmbientKind::Bird;
        // Birds notice a pawn from farther away. The height limit ignores pawns on a level well
        // above or below.
        if (nearest && nearest_d < (bird ? 4.8f : 3.2f) && std::fabs(nearest->y - c.position.y) < 3.0f &&
            c.scare <= 0.0f && c.state != CritterState::Flying) {
            // Set before the attempt, so a failed escape isn't searched again every frame but
            // after 1.5 s.
            c.scare = 1.5f;
            if (bird) fly_off(c, record, life.rng, scene, *nearest);
            else run_off(c, scene, *nearest, record.run, record.shore);
        }

        switch (c.state) {
            case CritterState::GettingUp:
                if (!play_once_pending(*animator)) c.state = CritterState::Walking;
                break;
            case CritterState::Walking: {
                // Fleeing prefers clip 5 and walking clip 4; each falls back to the other and then
                // to 0. play_anim adjusts the rate, so either clip suits the speed.
                const std::array<std::uint16_t, 2> order =
                    c.fleeing ? std::array<std::uint16_t, 2>{5, 4} : std::array<std::uint16_t, 2>{4, 5};
                const std::uint16_t walk = has_anim(*animator, order[0])   ? order[0]
                                           : has_anim(*animator, order[1]) ? order[1]
                                                                           : 0;
                play_anim(c, *animator, walk, std::nullopt, c.speed);
                if (c.advance(dt)) {
                    c.fleeing = false;
                    c.state = CritterState::Idle;
                    c.wait = 3.0f + 6.0f * unit_draw(life.rng);
                    c.resting = std::nullopt;
                    if (!record.rest.empty() && unit_draw(life.rng) < 0.45f) c.resting = pick_rest(record, life.rng);
                }
                break;
            }
            case CritterState::Flying:
                play_anim(c, *animator, 135, std::nullopt, 0.0f);
                if (c.advance(dt)) {
                    c.state = CritterState::Idle;
                    c.wait = 4.0f + 8.0f * unit_draw(life.rng);
                    c.resting = record.rest.empty() ? std::nullopt : std::optional<std::uint16_t>(record.rest.front());
                    c.anim = std::nullopt;
                }
                break;
            case CritterState::Idle:
                idle_animations(c, *animator, life.rng, dt);
                // The decision comes after the idle animation, so a clip for getting up that it
                // starts isn't replaced within the same frame.
                if (c.wait <= 0.0f) decide_next(c, record, life.rng, scene, *animator);
                break;
            case CritterState::Soaring: break;
        }

        transform.translation = c.position;
        // The exponential makes turning independent of the frame rate: a 0.02 s frame covers about
        // 18 percent of the remaining turn and a 0.1 s frame about 63 percent.
        transform.rotation =
            quorvex_render::anim::slerp(transform.rotation, glm::angleAxis(c.yaw, UP), std::min(1.0f - std::exp(-10.0f * dt), 1.0f));
    }

    life.walks = std::move(scene.store.walks);
    life.cells = std::move(scene.store.cells);
    print_profile(profile);
}

// Reads exactly two numbers separated by whitespace, distance and then pitch, as in "12 0.2". One
// bad word or any other count gives nullopt, and the caller keeps its own values.
std::optional<std::pair<float, float>> critter_camera_override(std::string_view text) {
    std::vector<float> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at) {
            const auto v = parse_f32(text.substr(at, end - at));
            if (!v) return std::nullopt;
            numbers.push_back(*v);
        }
        at = end;
    }
    if (numbers.size() != 2) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

void dev_critter_camera(engine::Res<engine::Time> time, engine::Query<const Critter, const engine::Transform> critters,
                        engine::Query<quorvex_render::camera::OrbitCamera> cameras,
                        engine::Local<std::optional<std::uint32_t>> remembered) {
    const auto wanted = env_number("VAKLE_DEV_CRITTER");
    if (!wanted) return;
    std::uint64_t n = *wanted;
    if (const auto every = env_f32("VAKLE_DEV_CRITTER_EVERY")) {
        // The lower bound of 1 avoids a remainder by zero when no animal exists. With start number
        // 2, a step of 10 s, 25 s elapsed and 5 animals, the result is (2 + 2) % 5 = 4.
        const std::uint64_t total = std::max<std::uint64_t>(critters.count(), 1);
        const double steps = std::floor(time->elapsed_secs_f64() / std::max(static_cast<double>(*every), 1.0));
        n = (n + static_cast<std::uint64_t>(std::max(steps, 0.0))) % total;
    }
    const Critter* subject = nullptr;
    glm::vec3 at{0.0f};
    for (auto [c, t] : critters)
        if (c.placed && c.number == n) {
            subject = &c;
            at = t.translation;
            break;
        }
    // With no placed animal of that number, the camera stays as it is.
    if (!subject) return;
    // The number is remembered between frames so that the log gets one line per change of animal.
    if (*remembered != subject->number) {
        *remembered = subject->number;
        spdlog::debug("ambient: camera on animal {} at {}", n, client_text(at));
    }
    const bool soaring = subject->state == CritterState::Soaring;
    // Small animals are treated as scale 0.6, so the camera comes no closer than 2.7 units unless
    // overridden.
    float distance = soaring ? 12.0f : std::max(subject->scale, 0.6f) * 4.5f;
    float pitch = soaring ? 0.15f : 0.35f;
    if (const auto text = env_text("VAKLE_DEV_CRITTER_CAM"))
        if (const auto both = critter_camera_override(*text)) std::tie(distance, pitch) = *both;
    for (auto [orbit] : cameras) {
        orbit->target = at + glm::vec3(0.0f, 0.3f, 0.0f);
        // The view follows the animal's heading with a fixed offset of a quarter turn plus 0.5
        // radians.
        orbit->yaw = subject->yaw + std::numbers::pi_v<float> / 2.0f + 0.5f;
        orbit->pitch = pitch;
        orbit->distance = distance;
    }
}

}  // namespace vakle::ambient
