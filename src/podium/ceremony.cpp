/*
 * Runs the award scene once a game has final places: one call per frame shows or hides the stage
 * and, while the cut is on it, holds the ranked pawns on their spots, turned to a slowly moving
 * viewpoint, and starts cheers from a countdown per seat. Podium carries the state between frames.
 * A ceremony_clock of 0 marks the first frame and placed tells whether pawns are held, so leaving
 * the cut resets both.
 */
#include "podium/podium.hpp"

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "atmosphere/board_sound.hpp"
#include "quorvex_render/audio.hpp"
#include "show/frame.hpp"
#include "show/staging.hpp"
#include "common/numbers.hpp"

namespace vakle::podium {

namespace {

namespace units = quorvex_render::units;
namespace audio = quorvex_render::audio;


// The cheer of place k in cycle n: its animations (the first played once) and the next start.
struct Cheer {
    std::vector<std::uint32_t> anims;
    float next = 0.0f;
};
// Place 0 repeats one animation every 2.3 seconds. The others wait 2.4 + 0.3k, so 2.7 for k = 1
// and 3.0 for k = 2, which lets them drift out of step; k = 3 swaps in another pair in odd cycles.
Cheer cheer_of(std::size_t k, std::int64_t n) {
    if (k == 0) return {{68}, 2.3f};
    if (k == 3 && n % 2 != 0) return {{77, 80}, 3.2f};
    return {{80, 68}, 2.4f + 0.3f * static_cast<float>(k)};
}

}  // namespace

glm::vec3 place_spot(glm::vec3 centre, glm::vec3 d, std::size_t k) {
    const glm::vec3 s = side_of(d);
    // The 0.1 is the thickness of the medal slab on the block, so the winner stands 1.5 + 0.1 =
    // 1.6 above the centre. Places after the third share one spot on the floor.
    if (k < PLACES.size()) return centre + PLACES[k].side * s + glm::vec3(0.0f, PLACES[k].height + 0.1f, 0.0f) - 0.15f * d;
    return centre + 0.9f * d + 4.9f * s;
}

glm::vec2 viewpoint(glm::vec3 centre, glm::vec3 d, float clock) {
    const float p = std::clamp(clock / APPROACH, 0.0f, 1.0f);
    const float yaw = std::atan2(d.x, d.z) + 0.04f * std::sin(0.35f * clock);
    // Eases from 12 down to 10.6 over APPROACH: halfway, p = 0.5 gives 12 - 0.7 = 11.3.
    const float r = 12.0f - 1.4f * p * p * (3.0f - 2.0f * p);
    return {centre.x + 0.98722726f * r * std::sin(yaw), centre.z + 0.98722726f * r * std::cos(yaw)};
}

void ceremony(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<jail::Cut> cut,
              engine::ResMut<show::Stage> stage, engine::ResMut<Podium> podium,
              std::optional<engine::ResMut<atmosphere::BoardSound>> sound,
              engine::Query<engine::Visibility, engine::With<PodiumPart>, engine::Without<world::Pawn>> parts,
              CeremonyPawns pawns) {
    const float dt = time->delta_secs();
    Podium& pod = *podium;
    // The clock before this frame's step; the first-frame test in the pawn loop needs it after
    // ceremony_clock has moved on.
    const float t = pod.ceremony_clock;
    const auto& places = stage.get().final_ranking;
    if (!places) pod.clock = 0.0f;
    else pod.clock += dt;

    const bool shown = cut->podium || (pod.centre && places && pod.clock >= jail::PODIUM_DELAY && !stage.get().overview);
    const engine::Visibility want = shown ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    parts.each([&](engine::Mut<engine::Visibility> visibility) {
        if (visibility.get() != want) *visibility = want;
    });

    if (!cut->podium || !places || places->empty()) {
        pod.ceremony_clock = 0.0f;
        if (pod.placed) {
            pod.placed = false;
            for (auto [entity, pawn, unit, transform, visibility] : pawns) commands.entity(entity).remove<units::Puppet>();
        }
        return;
    }
    if (t == 0.0f) {
        audio::spawn_one_shot(commands, audio::PlaySound{FANFARE_FILE, 0, 0.0f, false, false, audio::SoundChannel::Music});
        audio::spawn_one_shot(commands, audio::PlaySound{CHEER_FILE, 0, 0.0f, false, false, audio::SoundChannel::Ambience});
        if (sound) (*sound)->hush = HUSH;
        spdlog::info("podium: the ceremony ([{}])", fmt::join(*places, ", "));
    }
    pod.ceremony_clock = t + dt;
    if (!pod.centre) return;
    const glm::vec3 centre = *pod.centre;
    const glm::vec3 d = pod.facing;
    const glm::vec2 v = viewpoint(centre, d, pod.ceremony_clock);
    const auto n = static_cast<std::int64_t>(std::floor(pod.ceremony_clock / CYCLE));
    for (auto [entity, pawn, unit, transform, visibility] : pawns) {
        const std::size_t seat = pawn.seat;
        const auto found = std::find(places->begin(), places->end(), seat);
        if (found == places->end() || seat >= pod.cheer.size()) continue;
        const auto k = static_cast<std::size_t>(found - places->begin());
        const glm::vec3 target = place_spot(centre, d, k);
        // Pawns are reset on the first held frame, and again when one is found more than 0.5 from
        // its spot.
        if (!pod.placed || glm::length(transform.bypass_change_detection().translation - target) > 0.5f) {
            commands.entity(entity).insert(units::Puppet{});
            show::unit_reset(*unit);
        }
        transform->translation = target;
        stage->targets[seat].reset();
        show::settle(*unit);
        // Turns the pawn's -Z side to the viewpoint, hence both minus signs.
        const float yaw = std::atan2(-(v.x - target.x), -(v.y - target.z));
        transform->rotation = glm::angleAxis(yaw, UP);
        if (visibility.bypass_change_detection() == engine::Visibility::Hidden) *visibility = engine::Visibility::Inherited;
        float& countdown = pod.cheer[seat];
        // The first cheers are staggered by place: 0.4, 0.65, 0.9 and 1.15 seconds.
        countdown = t == 0.0f ? 0.4f + 0.25f * static_cast<float>(k) - dt : countdown - dt;
        if (countdown <= 0.0f) {
            const Cheer cheer = cheer_of(k, n);
            show::apply_reaction(*unit, show::Reaction{{}, cheer.anims.front(), cheer.anims});
            countdown = cheer.next;
        }
    }
    // Set after the loop so that each ranked pawn of the first pass gets its Puppet.
    pod.placed = true;
}

}  // namespace vakle::podium
