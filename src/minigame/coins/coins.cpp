/*
 * Runs a game in which coins, piles and bombs fall onto marked spots, and seats score by standing
 * where the first two land. A fixed set of slots holds the whole state: the leading game fills
 * slots, counts them down, settles landings, steers the bots and then packs the slots into the
 * arcade record's extra values. A following game unpacks those values instead of simulating, and
 * infers bomb blasts from slots that went inactive. Both then share one drawing pass, which moves
 * and shows entities that were spawned once per slot on the first run.
 */
#include "minigame/coins/coins.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/ui/ui.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"

namespace vakle::minigame::coins {

namespace render = engine::render;

namespace {

constexpr std::uint32_t RING_SEGMENTS = 32;
constexpr float RING_INNER = 1.1f, RING_OUTER = 1.5f;

// Uses the fallback height both when there is no terrain and when the terrain has no height at
// this point.
float ground_or(const quorvex_render::terrain::TerrainHeights* terrain, float x, float z, float fallback) {
    if (!terrain) return fallback;
    return quorvex_render::terrain::ground_height(*terrain, x, z).value_or(fallback);
}

// Tells whether a pawn can still get to a drop before it lands: with 1 second of fall left, it
// must be closer than 8.5 + 0.85 = 9.35. Bombs never qualify, so bots do not choose them as
// targets.
bool reachable(const DropSlot& slot, glm::vec3 pawn) {
    return slot.active && slot.kind != BOMB && flat_distance(slot.position, pawn) < slot.fall * 8.5f + 0.85f;
}

void drop(Coins& coins, Minigame& mg, const quorvex_render::terrain::TerrainHeights* terrain, float t) {
    // The gap shrinks from 0.55 at t = 0 to its floor of 0.24 just before t = 39. It is set before
    // the search for a slot, so when all slots are taken this drop is skipped and the next try
    // waits a full gap.
    coins.drop_timer = std::max(0.55f - 0.008f * t, 0.24f);
    const auto free =
        std::find_if(coins.slots.begin(), coins.slots.end(), [](const DropSlot& s) { return !s.active; });
    if (free == coins.slots.end()) return;
    const float a = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
    // The square root spreads drops evenly over the disc's area; without it they would crowd the
    // middle. A draw of 250 gives half the radius.
    const float d = std::sqrt(static_cast<float>(draw(mg.rng) % 1000) / 1000.0f) * DROP_RADIUS;
    const float x = mg.middle.x + std::cos(a) * d, z = mg.middle.z + std::sin(a) * d;
    const std::uint64_t r = draw(mg.rng) % 100;
    // The bomb share in percent grows with time, and piles take the next 14 points. At t = 20, b
    // is 22: rolls 0 to 21 are bombs, 22 to 35 piles and the rest coins. Clamping t keeps a
    // negative time from reaching the unsigned cast.
    const auto b = static_cast<std::uint64_t>(std::floor(10.0f + 0.6f * std::max(t, 0.0f)));
    const std::uint8_t kind = r < b ? BOMB : r < b + 14 ? PILE : COIN;
    *free = DropSlot{{x, ground_or(terrain, x, z, mg.middle.y), z}, FALL_TIME, kind, true};
}

}  // namespace

// Packs six floats per slot, inactive slots included, so the length is constant. mirror_drops
// reads the same order and checks that length, so the two must change together.
std::vector<float> part_values(const DropSlots& slots) {
    std::vector<float> out;
    out.reserve(6 * SLOT_COUNT);
    for (const DropSlot& s : slots)
        out.insert(out.end(), {s.active ? 1.0f : 0.0f, static_cast<float>(s.kind), s.position.x, s.position.y,
                               s.position.z, s.fall});
    return out;
}

// Spawns a hidden model and lists it in the arcade record, through which clear_minigame_resources
// later despawns it.
engine::Entity spawn_part(engine::Commands& commands, arcade::Arcade& arcade, std::uint32_t file, float scale) {
    const engine::Entity e = commands
                                 .spawn(quorvex_render::see_through::KeepWhole{},
                                        quorvex_render::loading::ModelRequest::m2(file),
                                        quorvex_render::collision::NoCollision{}, CoinPart{},
                                        engine::Transform{}.with_scale(glm::vec3(scale)), engine::Visibility::Hidden)
                                 .id();
    arcade.spawned.push_back(e);
    return e;
}

// Builds a flat ring in the XY plane facing +Z; coin_game turns it to lie on the ground.
render::Mesh ring_mesh() {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    // Runs one step past the last segment: the closing pair sits at the same place as the first
    // but carries u = 1, so the texture does not run backwards across the seam.
    for (std::uint32_t i = 0; i <= RING_SEGMENTS; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(RING_SEGMENTS);
        const float u = static_cast<float>(i) / static_cast<float>(RING_SEGMENTS);
        for (const float r : {RING_INNER, RING_OUTER}) {
            positions.push_back({r * std::cos(a), r * std::sin(a), 0.0f});
            normals.push_back({0.0f, 0.0f, 1.0f});
            uvs.push_back({u, r == RING_INNER ? 0.0f : 1.0f});
        }
    }
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < RING_SEGMENTS; ++i) {
        const std::uint32_t o = 2 * i;
        // Two triangles join each inner and outer pair to the next, wound counter-clockwise as
        // seen from +Z to agree with the normals.
        indices.insert(indices.end(), {o, o + 1, o + 2, o + 2, o + 1, o + 3});
    }
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.set_indices(std::move(indices));
    return mesh;
}

// Takes sRGB channels from 0 to 255 and stores them as linear colour, with a fixed alpha of 210
// out of 255.
render::StandardMaterial ring_material(float r, float g, float b) {
    const glm::vec4 linear =
        engine::ui::Color::srgba(r / 255.0f, g / 255.0f, b / 255.0f, 210.0f / 255.0f).linear;
    render::StandardMaterial m;
    m.base_color = linear;
    m.emissive = glm::vec3(linear) * 1.2f;
    m.alpha_mode = render::AlphaMode::blend();
    m.double_sided = true;
    m.cull_mode = render::CullMode::None;
    return m;
}

// Picks the one seat that catches a landing drop, or none. Reach is judged by flat_distance, but
// among those in reach the full 3D distance decides, and a tie goes to the lower seat.
std::optional<std::size_t> catcher(glm::vec3 at, const std::array<glm::vec3, 4>& pawns) {
    std::optional<std::size_t> best;
    float nearest = 0.0f;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!(flat_distance(pawns[s], at) < CATCH_REACH)) continue;
        const float d = glm::distance(pawns[s], at);
        if (!best || d < nearest) {
            best = s;
            nearest = d;
        }
    }
    return best;
}

// Sets a steering vector for each of the four seats. A target is kept while it stays reachable,
// which stops a bot from wavering between drops; seats are handled in order, so a later one sees
// the choices earlier ones made this frame.
void steer_bots(Coins& coins, const Minigame& mg, arcade::Arcade& arcade, const std::array<glm::vec3, 4>& pawns) {
    for (std::size_t s = 0; s < 4; ++s) {
        const glm::vec3 p = pawns[s];
        std::optional<std::size_t>& target = coins.targets[s];
        if (!target || *target >= SLOT_COUNT || !reachable(coins.slots[*target], p)) {
            target.reset();
            float best = 0.0f;
            for (std::size_t k = 0; k < SLOT_COUNT; ++k) {
                const DropSlot& slot = coins.slots[k];
                if (!reachable(slot, p)) continue;
                float cost = flat_distance(slot.position, p);
                // Cost is distance with a bonus for piles and one penalty if another seat already
                // wants the slot. A pile 9 away costs 3 and beats a coin 4 away; once claimed by
                // another seat it costs 8 and loses.
                if (slot.kind == PILE) cost -= 6.0f;
                for (std::size_t o = 0; o < 4; ++o)
                    if (o != s && coins.targets[o] == k) {
                        cost += 5.0f;
                        break;
                    }
                // The first reachable slot is taken whatever its cost, since best has no meaning
                // until a target is set.
                if (!target || cost < best) {
                    target = k;
                    best = cost;
                }
            }
        }
        glm::vec3 steer{0.0f};
        // Close to the target the bot stands still rather than stepping back and forth over the
        // spot.
        if (target && flat_distance(coins.slots[*target].position, p) > 0.8f)
            steer = flat_unit(coins.slots[*target].position - p);
        const float skill = mg.bot_horizon[s];
        for (const DropSlot& slot : coins.slots) {
            if (!slot.active || slot.kind != BOMB) continue;
            // A higher skill value makes a bot react to bombs earlier: at 0.2 it moves away once
            // less than 1.1 seconds of fall remain. Each near bomb cuts the steering so far to 0.3
            // before adding its own push, so later slots weigh more.
            if (flat_distance(slot.position, p) < 4.2f && slot.fall < skill + 0.9f)
                steer = flat_unit(0.3f * steer + flat_unit(p - slot.position));
        }
        // Skill also scales speed: 0.2 gives 0.91 of full steering, and from about 0.46 upward the
        // cap of 1 applies.
        arcade.bot_steering[s] = steer * std::min(0.35f * skill + 0.84f, 1.0f);
    }
}

// Advances the leading game by one step and returns blasts, catches and sounds for the caller to
// act on. Landings are settled before the bots steer, so a bot drops a target that has just
// landed, and the slots are packed last, so followers get the state after this step.
PlayEvents play_coins(Coins& coins, Minigame& mg, arcade::Arcade& arcade, const std::array<glm::vec3, 4>& pawns,
                      const quorvex_render::terrain::TerrainHeights* terrain, float dt) {
    PlayEvents events;
    const float t = mg.timer;
    coins.drop_timer -= dt;
    if (coins.drop_timer <= 0.0f) drop(coins, mg, terrain, t);
    for (std::size_t k = 0; k < SLOT_COUNT; ++k) {
        DropSlot& slot = coins.slots[k];
        if (!slot.active) continue;
        slot.fall -= dt;
        if (slot.fall > 0.0f) continue;
        // The slot is freed at once, but its position and kind stay readable below, as a new drop
        // can take it only in a later call.
        slot.active = false;
        if (slot.kind == BOMB) {
            Blast blast{slot.position, {}};
            for (std::size_t s = 0; s < 4; ++s)
                if (flat_distance(pawns[s], slot.position) < BLAST_REACH) {
                    // A bomb costs every seat in reach up to 2 points, never going below zero: a
                    // score of 1 becomes 0.
                    mg.score[s] = std::max(mg.score[s] - 2.0f, 0.0f);
                    blast.seats.push_back(s);
                }
            events.blasts.push_back(std::move(blast));
            events.sounds.push_back(BOMB_KIT);
        } else {
            const std::optional<std::size_t> seat = catcher(slot.position, pawns);
            if (seat) {
                mg.score[*seat] += slot.kind == PILE ? 3.0f : 1.0f;
                events.sounds.push_back(CATCH_KIT);
            }
            // Recorded for a missed drop too, with an empty seat.
            events.catches.push_back({k, seat});
        }
    }
    steer_bots(coins, mg, arcade, pawns);
    arcade.extra = part_values(coins.slots);
    return events;
}

// Copies the leader's slots and returns the places where bombs went off. If the values have
// another length, the slots keep what they had and only their countdown goes on.
std::vector<glm::vec3> mirror_drops(Coins& coins, const std::vector<float>& extra, float dt) {
    std::vector<glm::vec3> gone;
    if (extra.size() == 6 * SLOT_COUNT)
        for (std::size_t k = 0; k < SLOT_COUNT; ++k) {
            DropSlot& slot = coins.slots[k];
            const float* v = &extra[6 * k];
            const bool active = v[0] > 0.5f;
            // Must be tested before the slot is overwritten, since the blast shows only as a
            // bomb's change from active to inactive.
            if (slot.active && slot.kind == BOMB && !active) gone.push_back(slot.position);
            slot.active = active;
            slot.kind = static_cast<std::uint8_t>(arcade::extra_whole(v[1], BOMB));
            slot.position = {v[2], v[3], v[4]};
            slot.fall = v[5];
        }
    for (DropSlot& slot : coins.slots)
        if (slot.active) slot.fall -= dt;
    return gone;
}

void coin_game(engine::Commands commands, engine::Res<engine::Time> time,
               std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
               std::optional<engine::ResMut<Coins>> coins,
               std::optional<engine::Res<render::RenderContext>> context, CoinPawns pawns, CoinParts parts) {
    if (!minigame || !arcade || !coins) return;
    Minigame& mg = **minigame;
    if (mg.kind != MgKind::Muenzen || mg.phase == PHASE_LOADING) return;
    arcade::Arcade& ar = **arcade;
    Coins& co = **coins;
    const float dt = time->delta_secs();
    ar.ring = ARENA_RING;

    // An empty ring list marks the first run, so the entities are built once per Coins record.
    // Without a renderer the rings get no mesh and materials stays empty, which turns off the
    // colour change below.
    if (co.rings.empty()) {
        std::optional<render::Handle<render::Mesh>> mesh;
        if (context && (*context)->renderer) {
            render::Renderer& renderer = *(*context)->renderer;
            mesh = renderer.meshes().add(ring_mesh());
            co.materials = {renderer.materials().add(render::Material(ring_material(255, 198, 58))),
                            renderer.materials().add(render::Material(ring_material(255, 70, 50)))};
        }
        for (std::size_t k = 0; k < SLOT_COUNT; ++k) {
            std::array<engine::Entity, 3> models{};
            // Every slot gets a model of each kind, so a new drop only switches visibility instead
            // of spawning anything.
            for (std::size_t m = 0; m < 3; ++m) models[m] = spawn_part(commands, ar, PART_M2[m], PART_SCALE[m]);
            co.models.push_back(models);
            engine::Transform flat;
            // A quarter turn back about X (the order is w, x, y, z) points the ring's +Z face
            // upward.
            flat.rotation = glm::quat(0.70710677f, -0.70710677f, 0.0f, 0.0f);
            auto ring = commands.spawn(CoinPart{}, flat, engine::Visibility::Hidden);
            if (mesh) ring.insert(render::Mesh3d{*mesh}).insert(render::MeshMaterial3d{co.materials->first});
            co.rings.push_back(ring.id());
            ar.spawned.push_back(ring.id());
        }
        co.drop_timer = FIRST_DROP;
    }

    const auto explode = [&](glm::vec3 at) {
        commands.spawn(quorvex_render::see_through::KeepWhole{},
                       quorvex_render::loading::ModelRequest::m2(EXPLOSION_M2),
                       quorvex_render::collision::NoCollision{}, arcade::Timed{EXPLOSION_LIFE},
                       engine::Transform::from_translation(at + glm::vec3(0.0f, 1.0f, 0.0f)).with_scale(glm::vec3(2.0f)));
    };
    const quorvex_render::terrain::TerrainHeights* heights = terrain ? &terrain->get() : nullptr;
    // A follower only mirrors, in any phase past loading; the leader simulates only during play.
    // The drawing below runs in either case.
    if (mg.follower) {
        for (const glm::vec3& at : mirror_drops(co, ar.extra, dt)) explode(at);
    } else if (mg.phase == PHASE_PLAY) {
        std::array<glm::vec3, 4> at{};
        for (auto [pawn, transform, unit] : pawns)
            if (pawn.seat < 4) at[pawn.seat] = transform.translation;
        const PlayEvents events = play_coins(co, mg, ar, at, heights, dt);
        for (const Blast& blast : events.blasts) {
            explode(blast.at);
            // Pawns hit by the blast are thrown away from its centre; the seat list made with the
            // scoring decides who, so the push and the lost points agree.
            for (auto [pawn, transform, unit] : pawns) {
                if (std::find(blast.seats.begin(), blast.seats.end(), pawn.seat) == blast.seats.end()) continue;
                launch_unit(*unit, flat_unit(transform.translation - blast.at), Knockback{.up = 5.0f, .strength = 6.0f});
            }
        }
        for (const std::uint32_t kit : events.sounds) mg.play_sound_kit(commands, kit);
    }

    const float spin = static_cast<float>(time->elapsed_secs_f64());
    const std::size_t shown = std::min(co.rings.size(), SLOT_COUNT);
    for (std::size_t k = 0; k < shown; ++k) {
        const DropSlot& slot = co.slots[k];
        if (auto found = parts.get(co.rings[k])) {
            auto& [transform, visibility, material] = *found;
            engine::Transform placed = transform.get();
            placed.translation = slot.position + glm::vec3(0.0f, RING_LIFT, 0.0f);
            transform.set_if_neq(placed);
            visibility.set_if_neq(slot.active ? engine::Visibility::Inherited : engine::Visibility::Hidden);
            if (co.materials && material) {
                const auto& wanted = slot.kind == BOMB ? co.materials->second : co.materials->first;
                // Inserted only when the colour has to change, which avoids queueing a command for
                // every ring each frame.
                if (!(material.get().handle == wanted)) commands.entity(co.rings[k]).insert(render::MeshMaterial3d{wanted});
            }
        }
        if (k >= co.models.size()) continue;
        // Height falls linearly with the time left: half of FALL_TIME puts the model at half of
        // DROP_HEIGHT. The clamp keeps it from sinking below the spot when a follower's countdown
        // passes zero.
        const float h = std::max(slot.fall / FALL_TIME, 0.0f) * DROP_HEIGHT;
        for (std::size_t m = 0; m < 3; ++m) {
            auto found = parts.get(co.models[k][m]);
            if (!found) continue;
            auto& [transform, visibility, material] = *found;
            engine::Transform placed = transform.get();
            placed.translation = slot.position + glm::vec3(0.0f, h, 0.0f);
            // Turns at 2 radians per second, with each slot one radian ahead of the one before so
            // the drops do not spin in step.
            placed.rotation = glm::angleAxis(2.0f * spin + static_cast<float>(k), glm::vec3(0.0f, 1.0f, 0.0f));
            transform.set_if_neq(placed);
            // The kind doubles as the index into the slot's three models, so kind values and the
            // order of PART_M2 must match.
            visibility.set_if_neq(slot.active && m == slot.kind ? engine::Visibility::Inherited
                                                                : engine::Visibility::Hidden);
        }
    }
}

}  // namespace vakle::minigame::coins
