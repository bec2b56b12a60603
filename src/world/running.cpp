/*
 * Keeps the seat rings and space discs lying on the ground and gives the moons' spaces their own
 * material. The functions ending in _in do the work on plain arguments; their namesakes unpack the
 * engine's resources and time the call. Rings and discs both remember what they were last draped
 * on, so that a mesh is built again only when its spot or ground has changed enough.
 */
#include "world/running.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/env.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"

namespace vakle::world {

namespace qc = quorvex_render::collision;
namespace render = engine::render;

std::optional<float> ground_under(const TerrainHeights& terrain, const WorldCollision& collision, float x, float z,
                                  float top) {
    const std::optional<float> t = quorvex_render::terrain::ground_height(terrain, x, z);
    const quorvex_render::CellKey cell = qc::cell_of(x, z);
    const quorvex_render::CellRect one{cell.x, cell.z, cell.x, cell.z};
    const std::optional<float> s = qc::surface_below_over_cells(collision.store.get(), one, x, z, top, 50.0f, std::nullopt);
    // The higher of the two readings wins unless the terrain is above top, as under a hill with a
    // floor inside. With top 3.5 and a surface at 3, terrain at 2 or at 5 both give 3. If only one
    // reading exists, it is the answer.
    if (t && s) {
        if (*t > top) return s;
        return *s > *t ? s : t;
    }
    return t ? t : s;
}

render::Mesh ring_under_pawn(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 spot,
                             float top) {
    // The same top is used for every point of the ring, so the ring keeps to the level its pawn
    // stands on.
    const GroundFn ground = [&](float x, float z) { return ground_under(terrain, collision, x, z, top); };
    return drape_ring(SEAT_RING_LAYOUT, {spot.x, spot.z}, spot.y, ground, spot.y).mesh;
}

DrapedRing disc_over_ground(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 at) {
    // Every sample is asked for at the disc's own height, whatever the ground does around it.
    const GroundFn ground = [&](float x, float z) { return ground_at(terrain, collision, {x, at.y, z}); };
    return drape_ring(DISC_LAYOUT, {at.x, at.z}, at.y, ground, at.y);
}

void follow_rings_in(bool minigame, const TerrainHeights& terrain, const WorldCollision& collision,
                     render::Assets<render::Mesh>& meshes, const RingPawns& pawns, Rings& rings) {
    for (auto [ring, transform, visibility] : rings) {
        std::optional<glm::vec3> at;
        engine::Visibility pawn_look = engine::Visibility::Inherited;
        for (auto [pawn, pawn_transform, pawn_visibility, unit] : pawns) {
            if (pawn.seat != ring.get().seat) continue;
            at = pawn_transform.translation;
            pawn_look = pawn_visibility;
            break;
        }
        // A ring whose seat has no pawn is left as it is, visibility included.
        if (!at) continue;
        if (!minigame) {
            visibility.set_if_neq(engine::Visibility::Hidden);
            continue;
        }
        // Looking from 1.5 above the pawn keeps surfaces higher up, such as a roof, from being
        // taken for its ground.
        const float top = at->y + 1.5f;
        const std::optional<float> g = ground_under(terrain, collision, at->x, at->z, top);
        // The ring goes away when the pawn is 1.2 or more above the ground: a pawn at 5.0 over
        // ground at 4.0 has one, over 3.5 it has none. A hidden pawn hides its ring too.
        const bool shown = g && at->y - *g < 1.2f && pawn_look != engine::Visibility::Hidden;
        visibility.set_if_neq(shown ? engine::Visibility::Inherited : engine::Visibility::Hidden);
        if (!shown) continue;
        const glm::vec3 spot{at->x, *g, at->z};
        transform->translation = spot;
        const std::optional<glm::vec3> last = ring.get().last;
        // Measured from the spot of the last draping and not from the last frame, so slow movement
        // adds up until the mesh is renewed. The transform above follows at once in either case.
        if (last && glm::length(*last - spot) < 0.04f) continue;
        ring->last = spot;
        const render::Handle<render::Mesh>& mesh = ring.get().mesh;
        if (!meshes.contains(mesh.id())) continue;
        meshes.insert(mesh, ring_under_pawn(terrain, collision, spot, top));
    }
}

void follow_rings(std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<TerrainHeights> terrain,
                  engine::Res<WorldCollision> collision, engine::Res<render::RenderContext> render, RingPawns pawns,
                  Rings rings) {
    const ProfileScope profile{"follow_rings"};
    // The minigame's state is not read; that the resource exists is what lets the rings show.
    follow_rings_in(minigame.has_value(), *terrain, *collision, render->renderer->meshes(), pawns, rings);
    print_profile(profile);
}

void keep_tokens_on_ground_in(float now, const Board& board, const TerrainHeights& terrain,
                              const WorldCollision& collision, render::Assets<render::Mesh>& meshes, Discs& markers) {
    for (auto [marker, transform] : markers) {
        const SpaceMarker& m = marker.get();
        // Two waits share the stamp. A disc with stored heights is looked at again only after a
        // board run later than its stamp; one without is retried once more than 2.0 seconds have
        // passed. With stamp 10, a disc without heights is skipped at 11.5 and tried at 12.1.
        if (!m.heights.empty() ? !(board.last_run > m.stamp) : !(now - m.stamp > 2.0f)) continue;
        // Set before the sampling, so that a failed try also waits its turn instead of repeating
        // each frame.
        marker->stamp = now;
        const glm::vec3 at = transform.translation;
        std::vector<float> samples;
        samples.reserve(9);
        bool missing = false;
        // Step -1 samples the centre and steps 0 to 7 a circle of radius 1.4 every 45 degrees,
        // nine heights in all. Step 2, for instance, lies 1.4 along z.
        for (int k = -1; k < 8 && !missing; ++k) {
            glm::vec3 p = at;
            if (k >= 0) {
                const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 4.0f;
                p += glm::vec3(1.4f * std::cos(a), 0.0f, 1.4f * std::sin(a));
            }
            const std::optional<float> g = ground_at(terrain, collision, p);
            if (!g) missing = true;
            else samples.push_back(*g);
        }
        // One missing height drops the whole try; the old mesh and heights stay.
        if (missing) continue;
        if (m.heights.size() == samples.size()) {
            bool calm = true;
            // Compared with the heights of the last draping, so small shifts cannot build up
            // unseen. Empty heights never match nine samples and always lead to a new mesh.
            for (std::size_t i = 0; i < samples.size() && calm; ++i) calm = std::abs(m.heights[i] - samples[i]) < 0.03f;
            if (calm) continue;
        }
        bool fell_back = false;
        if (meshes.contains(m.mesh.id())) {
            DrapedRing disc = disc_over_ground(terrain, collision, at);
            fell_back = disc.fell_back;
            meshes.insert(m.mesh, std::move(disc.mesh));
        }
        // After a fallback the heights are left empty on purpose: that keeps the disc on the 2.0
        // second retry until real ground is found.
        marker->heights = fell_back ? std::vector<float>{} : std::move(samples);
    }
}

void keep_tokens_on_ground(engine::Res<engine::Time> time, engine::Res<Board> board, engine::Res<TerrainHeights> terrain,
                           engine::Res<WorldCollision> collision, engine::Res<render::RenderContext> render,
                           Discs markers) {
    const ProfileScope profile{"keep_tokens_on_ground"};
    keep_tokens_on_ground_in(time->elapsed_secs(), *board, *terrain, *collision, render->renderer->meshes(), markers);
    print_profile(profile);
}

MoonSpaces moon_spaces(const show::BoardGame& game, const show::Stage& stage) {
    const auto space_of = [&](const std::optional<rules::StandIx>& stand) -> std::optional<SpaceIx> {
        const auto* in_play = stand ? rules::stand_in_play(game.rules, *stand) : nullptr;
        if (!in_play) return std::nullopt;
        return in_play->space;
    };
    // The stage's moving-moon mark: false names the moon, true the second moon.
    MoonSpaces out;
    // Comparing with a filled optional keeps an unset mark apart from false: when it is unset,
    // both moons keep their spaces.
    if (stage.moon_hidden != std::optional<bool>(false)) out.moon = space_of(game.shown.moon);
    if (stage.moon_hidden != std::optional<bool>(true)) out.second = space_of(game.shown.second_moon);
    return out;
}

void colour_spaces(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                   std::optional<engine::Res<MoonSpaceMaterial>> moon_look,
                   engine::Query<const SpaceMarker, render::MeshMaterial3d> markers) {
    if (!moon_look) return;
    const MoonSpaces moons = moon_spaces(*game, *stage);
    for (auto [marker, material] : markers) {
        const bool on_moon = moons.moon == marker.space || moons.second == marker.space;
        // A space that no moon stands on any longer goes back to the material stored in its
        // marker.
        const render::Handle<render::Material>& wanted = on_moon ? (*moon_look)->handle : marker.material;
        // Written only when the handle differs, so spaces that keep their look are not touched.
        if (material.get().handle.id() != wanted.id()) material->handle = wanted;
    }
}

}  // namespace vakle::world
