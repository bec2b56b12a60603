/*
 * Turns due launches into fireworks and plays the model ones to their end. launch_fireworks takes
 * the due entries out of the shared moments, looks for a burst point in the camera's picture,
 * draws colours and shape, and spawns either a model with a WowRocket or a drawn Rocket.
 * firework_models then follows each WowRocket from loading through its bang to its despawn. The
 * searches and colour draws advance one random state in the moments, so adding, dropping or
 * reordering a draw changes every later firework.
 */
#include "atmosphere/fireworks.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "atmosphere/random.hpp"
#include "atmosphere/sparks.hpp"
#include "engine/render/renderer.hpp"
#include "common/env.hpp"
#include "world/probes.hpp"

namespace vakle::atmosphere {

namespace {

// Picture positions from -1 to 1 with y up. In a 1000 by 1000 viewport the first spot, before its
// jitter, lies at pixel (775, 360).
constexpr std::array<glm::vec2, 5> SCREEN_SPOTS{glm::vec2{0.55f, 0.28f}, glm::vec2{0.48f, 0.40f},
                                                glm::vec2{0.62f, 0.18f}, glm::vec2{0.42f, 0.12f},
                                                glm::vec2{0.58f, 0.45f}};
// Must stay in falling order: the search stops at the first distance below its reach and takes the
// first one that fits.
constexpr std::array<float, 9> DISTANCES{80, 64, 52, 42, 34, 28, 23, 19, 16};

std::string point_text(glm::vec3 p) { return fmt::format("({:.1f}, {:.1f}, {:.1f})", p.x, p.y, p.z); }

}  // namespace

std::size_t nearest_palette_row(std::array<std::uint8_t, 3> colour) {
    std::size_t best = 0;
    // -1 marks that no row has been measured yet, so the first row is always taken as the start.
    int best_distance = -1;
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        int d = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = int(colour[c]) - int(PALETTE[i].colour[c]);
            d += diff * diff;
        }
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

std::uint32_t firework_file(std::array<std::uint8_t, 3> colour, std::uint8_t shape) {
    const PaletteRow& row = PALETTE[nearest_palette_row(colour)];
    return shape == 0 ? row.shape0 : row.other;
}

// The smallest searched size, 1.6, needs 4.74 of height and the largest, 5.5, needs 10.2.
bool fits_height(float h, float s) { return h >= 1.4f * s + 2.5f && h <= 50.0f; }

std::optional<BurstSpot> search_spots(const View& view, float reach, std::uint64_t rocket,
                                      std::optional<float> ground_override, const GroundProbe& ground,
                                      std::uint64_t& state) {
    std::optional<BurstSpot> best;
    float best_score = 0.0f;
    for (const glm::vec2 spot : SCREEN_SPOTS) {
        // A draw of 0.9 shifts the spot by 0.04. Both draws come before anything can skip the
        // spot, so the random state advances equally whatever the view or ground.
        float x = (next_unit(state) - 0.5f) * 0.1f + spot.x;
        if (rocket % 2 == 1) x = -x;
        const float y = (next_unit(state) - 0.5f) * 0.1f + spot.y;
        // Device y points down here: the picture's y up is -y.
        const glm::vec2 at{(x + 1.0f) * 0.5f * view.size.x, (1.0f - y) * 0.5f * view.size.y};
        const engine::render::Ray ray = engine::render::viewport_to_world(view.matrices, view.size, at);
        if (!std::isfinite(ray.direction.x) || !std::isfinite(ray.direction.y) || !std::isfinite(ray.direction.z))
            continue;
        for (const float d : DISTANCES) {
            // The later distances are shorter still. With a reach above 80 no distance is tried
            // and the spot yields nothing.
            if (d < reach) break;
            const glm::vec3 p = ray.origin + ray.direction * d;
            const std::optional<float> g = ground_override ? ground_override : ground(p);
            if (!g) continue;
            // Size grows with distance so that far bursts still fill the picture: 80 gives 6.8,
            // capped to 5.5, 52 gives 4.42, and 16 gives 1.36, raised to 1.6.
            const float s = std::clamp(0.085f * d, 1.6f, 5.5f);
            const float h = p.y - *g;
            if (!fits_height(h, s)) continue;
            // Rewards height relative to size, up to 4, then distance, and takes off for straying
            // from picture height 0.28. At distance 80 with size 5.5, height 22 and y 0.28, the
            // score is 4 + 3.2 = 7.2.
            const float score = std::min(h / s, 4.0f) + 0.04f * d - 2.0f * std::fabs(y - 0.28f);
            if (!best || score > best_score) {
                best = BurstSpot{p, s / 6.5f};
                best_score = score;
            }
            // Only the farthest fitting distance of a spot is scored; on equal scores the earlier
            // spot stays.
            break;
        }
    }
    return best;
}

std::optional<BurstSpot> ground_fallback(const View& view, glm::vec3 target, glm::vec3 forward, std::uint64_t rocket,
                                         const GroundProbe& terrain, std::uint64_t& state) {
    glm::vec3 f{forward.x, 0.0f, forward.z};
    const float len = glm::length(f);
    // A camera looking straight down has no horizontal direction, so -z stands in and the division
    // by zero is avoided.
    f = len > 0.0f ? f / len : glm::vec3(0.0f, 0.0f, -1.0f);
    // The right-hand side of the flattened view, or the left for an odd rocket: forward (0, 0, -1)
    // gives (1, 0, 0).
    const glm::vec3 r = glm::vec3(-f.z, 0.0f, f.x) * (rocket % 2 == 1 ? -1.0f : 1.0f);
    constexpr std::array<glm::vec2, 4> TRIES{glm::vec2{4.5f, 2.0f}, glm::vec2{3.5f, 3.5f}, glm::vec2{5.5f, 0.5f},
                                             glm::vec2{2.5f, 4.5f}};
    for (const glm::vec2 t : TRIES) {
        // One draw for each try made, so an early success uses fewer draws. It varies the sideways
        // distance only; a draw of 0.5 leaves it as listed.
        const float k = 0.85f + 0.3f * next_unit(state);
        const glm::vec3 p = target + r * (t.x * k) + f * t.y;
        const std::optional<float> g = terrain(p);
        if (!g) continue;
        const glm::vec3 burst{p.x, *g + 2.6f, p.z};
        const std::optional<glm::vec3> ndc = to_ndc(view, burst);
        if (ndc && std::fabs(ndc->x) < 0.85f && std::fabs(ndc->y) < 0.8f) return BurstSpot{burst, 0.3f};
    }
    return std::nullopt;
}

FireworkPick draw_colours(std::size_t colours, std::uint64_t& state) {
    FireworkPick pick;
    pick.first = pick_index(state, colours);
    const float spread = static_cast<float>(std::max<std::size_t>(colours, 2) - 1) * next_unit(state);
    // Steps on from the first colour by at least one, so with two or more colours the second
    // differs. With 4 colours, first 2 and a draw of 0.5, the step is 2 and the second is 0. The
    // count must not be zero; launch_fireworks returns earlier for an empty list.
    pick.second = (pick.first + 1 + static_cast<std::size_t>(std::floor(spread))) % colours;
    const float shape = std::floor(3.0f * next_unit(state));
    pick.shape = static_cast<std::uint8_t>(std::min(std::clamp(shape, 0.0f, 255.0f), 2.0f));
    return pick;
}

void launch_fireworks(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                      std::optional<engine::Res<minigame::Minigame>> minigame,
                      std::optional<engine::Res<world::SetUpState>> progress,
                      std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                      LaunchCameras cameras, PrimaryWindows windows, engine::Res<jail::Cut> cut,
                      engine::Res<podium::Podium> podium, engine::ResMut<Moments> moments_mut,
                      std::optional<engine::ResMut<FireworkLook>> look,
                      std::optional<engine::Res<engine::render::RenderContext>> render, engine::Commands commands) {
    const auto& colours = game->rules.board.atmosphere.fireworks;
    const bool allowed = !colours.empty() &&
                         atmosphere_allowed(progress ? &progress->get() : nullptr, minigame.has_value(),
                                            env_set("VAKLE_DEV_FIREWORKS")) &&
                         !stage->begin_wait.first;
    if (!allowed) {
        // Waiting launches are dropped, so they do not all go off together once fireworks are
        // allowed again.
        if (!moments_mut.get().launches.empty()) moments_mut->launches.clear();
        return;
    }
    auto camera = cameras.begin();
    // The launch list is still untouched here and at the view check below, so due launches wait
    // for a later frame.
    if (camera == cameras.end() || !look) return;
    const auto [cam, place, orbit] = *camera;
    const engine::Window* window = nullptr;
    for (auto [w] : windows) {
        window = &w;
        break;
    }
    const std::optional<View> view = camera_view(cam, place, window);
    if (!view) return;
    const float now = time->elapsed_secs();
    Moments& m = *moments_mut;
    std::vector<Launch> due;
    std::vector<Launch> later;
    for (const Launch& l : m.launches) (l.at <= now ? due : later).push_back(l);
    if (due.empty()) return;
    // Due launches leave the list before a spot is sought, so a rocket that finds no room is lost
    // and not tried again.
    m.launches = std::move(later);

    const glm::vec3 eye = place.translation();
    // Keeps bursts beyond the orbit target: with the camera 30 away from it, the reach is 34 and
    // 34 is the last distance tried.
    const float reach = glm::distance(eye, orbit.target) + 4.0f;
    // The third matrix column is the camera's backward axis, hence the minus.
    const glm::vec3 forward = -glm::vec3(place.matrix[2]);
    const bool drawn = env_set("VAKLE_DRAWN_FIREWORKS");
    // During the podium cut a fixed height 8 below the podium centre replaces the ground probe for
    // every point.
    const std::optional<float> override =
        cut->podium && podium->centre ? std::optional<float>(podium->centre->y - 8.0f) : std::nullopt;
    const GroundProbe ground = [&](glm::vec3 p) -> std::optional<float> {
        if (!terrain || !collision) return std::nullopt;
        return world::ground_at(terrain->get(), collision->get(), p);
    };
    const GroundProbe terrain_height = [&](glm::vec3 p) -> std::optional<float> {
        if (!terrain) return std::nullopt;
        return quorvex_render::terrain::ground_height(terrain->get(), p.x, p.z);
    };
    FireworkLook& l = **look;
    for (const Launch& launch : due) {
        std::optional<BurstSpot> spot = search_spots(*view, reach, launch.rocket, override, ground, m.random_state);
        if (!spot && drawn) spot = ground_fallback(*view, orbit.target, forward, launch.rocket, terrain_height, m.random_state);
        if (!spot) {
            spdlog::debug("atmosphere: no room in the picture for a rocket");
            continue;
        }
        const FireworkPick pick = draw_colours(colours.size(), m.random_state);
        // Where the terrain gives no height, the ground is taken as 8 below the burst.
        const float ground_y = terrain_height(spot->point).value_or(spot->point.y - 8.0f);
        // Mixed after the colour draws, so it depends on the launch number and on all draws made
        // so far.
        const std::uint64_t seed = launch.rocket ^ m.random_state;
        if (!drawn) {
            const float scale = 0.8f * spot->size;
            const std::uint32_t file = firework_file(colours[pick.first], pick.shape);
            spdlog::debug("atmosphere: rocket {} bursts at {} ×{:.2f}", file, point_text(spot->point), scale);
            // The model's origin goes below the burst point by 16 times its scale: a spot of size
            // 0.5 gives scale 0.4 and an origin 6.4 lower.
            engine::Transform at = engine::Transform::from_translation(
                {spot->point.x, spot->point.y - 16.0f * scale, spot->point.z});
            at.scale = glm::vec3(scale);
            commands.spawn(WowRocket{false, 0.0f, seed, false}, quorvex_render::loading::ModelRequest::m2(file),
                           quorvex_render::collision::NoCollision{}, at);
            continue;
        }
        if (!render) continue;
        spdlog::debug("atmosphere: rocket (shape {}) bursts at {} ×{:.2f}", pick.shape, point_text(spot->point),
                      spot->size);
        auto& materials = render->get().renderer->materials();
        Rocket rocket;
        rocket.material_a = firework_material(colour_key(colours[pick.first]), materials, l);
        rocket.material_b = firework_material(colour_key(colours[pick.second]), materials, l);
        rocket.seed = seed;
        rocket.burst = spot->point;
        // The rise is 12 times the size but starts at least 0.3 above the ground. A burst at 20
        // with size 0.5 starts at 14, or at 15.3 over ground at 15.
        const float y0 = std::max(spot->point.y - 12.0f * spot->size, ground_y + 0.3f);
        rocket.start = {spot->point.x, y0, spot->point.z};
        rocket.size = spot->size;
        rocket.shape = pick.shape;
        commands.spawn(rocket, engine::Transform::from_translation(rocket.start), engine::Visibility::Hidden);
    }
}

void firework_models(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::ResMut<BoardSound> sound,
                     ModelFireworks rockets, Animators animators, engine::Commands commands) {
    const float dt = time->delta_secs();
    const auto& bangs = game->rules.board.atmosphere.bangs;
    for (auto [entity, rocket_mut, spawned, failed] : rockets) {
        WowRocket& rocket = *rocket_mut;
        if (!rocket.started) {
            // A failed request or a model without an animator would never play: gone at once.
            if (failed) {
                commands.entity(entity).despawn();
                continue;
            }
            // Still loading. The age stands still until the animation starts, so the bang keeps
            // its place in the animation however long loading takes.
            if (!spawned) continue;
            auto animator = animators.get(spawned->root);
            if (!animator) {
                commands.entity(entity).despawn();
                continue;
            }
            auto& [a] = *animator;
            // Falls back to the first sequence when the model is not there or lacks the animation.
            const std::size_t sequence =
                a.get().model ? quorvex_render::model::find_sequence(*a.get().model, FIREWORK_ANIMATION).value_or(0) : 0;
            a->start_sequence(sequence, quorvex_render::anim::EndMode::hold());
            rocket.started = true;
            continue;
        }
        rocket.age += dt;
        // The flag keeps the bang to one per rocket, since the age stays past the mark on every
        // later frame. It is set even when the board has no bang sounds.
        if (rocket.age >= BANG_AT && !rocket.banged) {
            rocket.banged = true;
            if (!bangs.empty()) play_once(*sound, commands, bangs[pick_index(rocket.seed, bangs.size())], 0);
        }
        if (rocket.age >= MODEL_LIFE) commands.entity(entity).despawn();
    }
}

}  // namespace vakle::atmosphere
