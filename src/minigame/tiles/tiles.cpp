/*
 * Runs a tile floor that breaks up under the players, and works out how bots escape it. Each tile
 * goes from INTACT to GLOWING to FALLEN, and Tiles holds the states, glow timers, entities and bot
 * memory that the functions share, all indexed by tile number. run_tiles builds the floor once its
 * resources are there, then calls play_tiles every frame. On the leader that starts glows, drops
 * expired tiles, copies the states into arcade.extra and then steers bots by the new states. A
 * follower runs none of these rules and only replays the states it finds in arcade.extra.
 */
#include "minigame/tiles/tiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "minigame/control.hpp"
#include "minigame/falling.hpp"
#include "minigame/walls.hpp"

namespace vakle::minigame::tiles {

namespace {

namespace units = quorvex_render::units;

// Tile numbers run row by row: GRID * 2 + 5 is row 2, column 5. The results are signed so that
// callers can subtract from them and step below zero before asking in_grid.
int column_of(std::size_t i) { return static_cast<int>(i % GRID); }
int row_of(std::size_t i) { return static_cast<int>(i / GRID); }
std::size_t index_of(int row, int column) { return static_cast<std::size_t>(GRID * row + column); }
bool in_grid(int row, int column) { return row >= 0 && row < GRID && column >= 0 && column < GRID; }

// Swaps a tile's material by its index in tiles.materials. A tile whose entity the query does not
// find is skipped, and the handle is written only when it differs.
void set_material(const TileMaterials& materials, const Tiles& tiles, std::size_t i, std::size_t which) {
    if (!tiles.materials || i >= tiles.tiles.size()) return;
    if (auto m = materials.get(tiles.tiles[i])) {
        auto& material = std::get<0>(*m);
        const auto& wanted = (*tiles.materials)[which];
        if (material.get().handle != wanted) material->handle = wanted;
    }
}

// State, timer and look change together here. Callers pass only INTACT tiles, so a second step on
// a glowing tile cannot restart its countdown.
void start_glow(Tiles& tiles, const TileMaterials& materials, std::size_t i, float seconds) {
    tiles.states[i] = GLOWING;
    tiles.glow_timers[i] = seconds;
    set_material(materials, tiles, i, GLOW);
}

// Intact tiles among the eight neighbours inside the grid.
int intact_neighbours(const Tiles& tiles, std::size_t i) {
    int n = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const int r = row_of(i) + dr, c = column_of(i) + dc;
            if (in_grid(r, c) && tiles.states[index_of(r, c)] == INTACT) ++n;
        }
    return n;
}

// What one bot wants this frame. The default value means stand still without jumping, which the
// early returns of steer_bot rely on.
struct BotFrame {
    glm::vec3 steer{0.0f};
    bool jump = false;
};

// Picks a tile to flee to when the bot's own is about to go, and walks or jumps there. The target
// and the stuck clock persist in Tiles between frames; everything else is worked out anew from the
// positions play_tiles collected.
BotFrame steer_bot(std::size_t seat, float dt, Minigame& mg, Tiles& tiles, const std::array<glm::vec3, 4>& positions) {
    const glm::vec3 p = positions[seat];
    const std::optional<std::size_t> here = tile_at(p, mg.middle);
    const bool inside = here.has_value();
    const float reaction = bot_reaction(mg.bot_horizon[seat]);
    // A glowing tile counts as danger only once its remaining time is below the bot's reaction
    // time. With a reaction of 0.77, a tile with 1.0 seconds left is still ignored and one with
    // 0.7 left is fled.
    const bool danger = !inside || tiles.states[*here] == FALLEN ||
                        (tiles.states[*here] == GLOWING && reaction > tiles.glow_timers[*here]);
    std::optional<std::size_t>& target = tiles.bot_target[seat];
    const auto usable = [&](std::size_t t) { return tiles.states[t] == INTACT && !(inside && t == *here); };
    // A target is kept while its tile stays intact, so the random part of the score cannot make
    // the bot change its mind every frame.
    const bool keep = target && tiles.states[*target] == INTACT && !(danger && inside && *target == *here);
    if (!keep) {
        if (!danger) return {};
        // The search is centred on the bot's own tile, or on the nearest intact tile when it
        // stands outside the grid. With no intact tile left there is nowhere to go, and it stands
        // still.
        std::optional<std::size_t> base = here;
        if (!base) {
            float nearest = std::numeric_limits<float>::infinity();
            for (std::size_t i = 0; i < TILE_COUNT; ++i) {
                if (tiles.states[i] != INTACT) continue;
                const float d = flat_distance(p, tile_centre(i, mg.middle));
                if (d < nearest) {
                    nearest = d;
                    base = i;
                }
            }
        }
        if (!base) {
            target.reset();
            return {};
        }
        target.reset();
        float best = 0.0f;
        // Only the five by five block around the base is scored, so a bot inside the grid may find
        // no target here; it then gets no steering this frame.
        for (int r = row_of(*base) - 2; r <= row_of(*base) + 2; ++r)
            for (int c = column_of(*base) - 2; c <= column_of(*base) + 2; ++c) {
                if (!in_grid(r, c)) continue;
                const std::size_t i = index_of(r, c);
                if (!usable(i)) continue;
                const glm::vec3 centre = tile_centre(i, mg.middle);
                int crowd = 0;
                for (std::size_t other = 0; other < 4; ++other)
                    if (other != seat && mg.alive[other] && flat_distance(positions[other], centre) < 3.0f) ++crowd;
                // Favours tiles with many intact neighbours, few living rivals within 3 yards and
                // a short way to go, with a slight pull to the middle. Eight neighbours, one
                // rival, 2 yards to walk, 5 from the middle and a draw of 40 give 8 - 1.5 - 1 -
                // 0.3 + 0.5 = 5.7.
                const float score = static_cast<float>(intact_neighbours(tiles, i)) - 1.5f * static_cast<float>(crowd) -
                                    0.5f * flat_distance(p, centre) - 0.06f * flat_distance(mg.middle, centre) +
                                    static_cast<float>(draw(mg.rng) % 100) / 80.0f;
                // The first usable tile is taken whatever its score, since scores can be negative
                // and best starts at 0.
                if (!target || score > best) {
                    target = i;
                    best = score;
                }
            }
    }
    BotFrame out;
    glm::vec3 u{0.0f};
    float d = 0.0f;
    if (danger && target && usable(*target)) {
        const glm::vec3 centre = tile_centre(*target, mg.middle);
        d = flat_distance(p, centre);
        u = flat_unit(centre - p);
        // Steering eases off near the centre: 0.75 from 1.2 yards outward, 0.375 at 0.6 yards, and
        // nothing closer than 0.45, so the bot settles instead of circling.
        if (d >= 0.45f) out.steer = 0.75f * std::clamp(d / 1.2f, 0.35f, 1.0f) * u;
    }
    // A bot that has a target but stays within 0.35 yards of its last marked spot for more than
    // 0.6 seconds drops that target. If it is still in danger, the next frame chooses again.
    BotStuck& stuck = tiles.stuck[seat];
    if (flat_distance(p, stuck.position) > 0.35f) {
        stuck.position = p;
        stuck.time = 0.0f;
    } else {
        stuck.time += dt;
        if (stuck.time > 0.6f) {
            stuck.position = p;
            stuck.time = 0.0f;
            target.reset();
            return {};
        }
    }
    if (out.steer != glm::vec3(0.0f)) {
        // Looks 1.1 yards ahead and jumps if that point is a hole or off the grid. Within 1 yard
        // of the target's centre it does not jump, which could carry it past.
        const std::optional<std::size_t> ahead = tile_at(p + 1.1f * u, mg.middle);
        out.jump = (!ahead || tiles.states[*ahead] == FALLEN) && d > 1.0f;
    }
    return out;
}

// Brings a follower's tiles to the states in arcade.extra. Only differences are acted on, so each
// fall spawns its falling piece once. The glow timers are left alone, because the leader decides
// when a tile falls.
void follow_states(engine::Commands& commands, Minigame& mg, const arcade::Arcade& arcade, Tiles& tiles,
                   const TileMaterials& materials) {
    // Until a full set of values has arrived, the floor stays as it was built.
    if (arcade.extra.size() != TILE_COUNT) return;
    for (std::size_t i = 0; i < TILE_COUNT; ++i) {
        const auto s = static_cast<std::uint8_t>(arcade::extra_whole(arcade.extra[i], FALLEN));
        if (s == tiles.states[i]) continue;
        tiles.states[i] = s;
        if (s == FALLEN)
            drop_tile(commands, tiles, i, mg.middle);
        else
            set_material(materials, tiles, i, GLOW);
    }
}

}  // namespace

// The added half makes each tile reach half its size to both sides of its centre: an offset of 0
// gives 6.5, so column 6, and 0.6 of a tile gives 7.1, so column 7. Height is ignored.
std::optional<std::size_t> tile_at(glm::vec3 p, glm::vec3 middle) {
    const float c = std::floor((p.x - middle.x) / TILE_SIZE + 6.5f);
    const float r = std::floor((p.z - middle.z) / TILE_SIZE + 6.5f);
    // The range is tested on the floats, before the casts, and written as a negation so that a NaN
    // position also yields no tile.
    if (!(c >= 0.0f && c < GRID && r >= 0.0f && r < GRID)) return std::nullopt;
    return index_of(static_cast<int>(r), static_cast<int>(c));
}

// The inverse of tile_at for tile centres: row 6, column 6 lies exactly on the middle.
glm::vec3 tile_centre(std::size_t index, glm::vec3 middle) {
    return {middle.x + static_cast<float>(column_of(index) - 6) * TILE_SIZE, middle.y,
            middle.z + static_cast<float>(row_of(index) - 6) * TILE_SIZE};
}

// Counts square rings outward from the middle tile: row 9, column 2 is max(4, 3) = ring 4.
int tile_ring(std::size_t index) { return std::max(std::abs(column_of(index) - 6), std::abs(row_of(index) - 6)); }

engine::render::Handle<engine::render::Material> tile_material(
    const std::optional<engine::render::Handle<engine::render::Image>>& texture,
    engine::render::Assets<engine::render::Material>& materials, engine::ui::Color base, glm::vec3 emissive) {
    engine::render::StandardMaterial m;
    if (texture) m.base_color_texture = *texture;
    m.base_color = base.linear;
    m.emissive = emissive;
    m.perceptual_roughness = 0.9f;
    return materials.add(engine::render::Material(std::move(m)));
}

engine::render::Mesh tile_mesh() { return floe::box_mesh({1.242f, 0.45f, 1.242f}, {0.0f, -0.45f, 0.0f}); }

// Two triangles facing up, spanning the full tile size at height 0, so that neighbouring tiles
// meet without a gap to fall through.
quorvex_render::collision::TriangleList tile_collider() {
    constexpr float H = TILE_SIZE / 2.0f;
    return std::make_shared<const std::vector<quorvex_render::collision::CollisionTriangle>>(
        std::vector<quorvex_render::collision::CollisionTriangle>{{{-H, 0.0f, -H}, {-H, 0.0f, H}, {H, 0.0f, H}},
                                                                  {{-H, 0.0f, -H}, {H, 0.0f, H}, {H, 0.0f, -H}}});
}

// Replaces the standing tile, and its collider with it, by a falling piece that has no collider.
// The caller sets the state to FALLEN. The old entity stays in tiles.tiles, so positions in that
// list keep matching tile numbers.
void drop_tile(engine::Commands& commands, Tiles& tiles, std::size_t index, glm::vec3 middle) {
    if (index < tiles.tiles.size()) commands.entity(tiles.tiles[index]).despawn();
    if (!tiles.tile_mesh || !tiles.materials) return;
    commands.spawn(engine::render::Mesh3d{*tiles.tile_mesh}, engine::render::MeshMaterial3d{(*tiles.materials)[HOT]},
                   engine::Transform::from_translation(tile_centre(index, middle)), engine::Visibility::Inherited,
                   Falling{0.0f, 2.0f});
}

void build_tiles(engine::Commands& commands, Tiles& tiles, arcade::Arcade& arcade, glm::vec3 middle,
                 const std::optional<engine::render::Handle<engine::render::Image>>& texture, floe::Stores stores) {
    using engine::ui::Color;
    // LIGHT, DARK, GLOW and HOT index this array, so its order must agree with those constants.
    const std::array<engine::render::Handle<engine::render::Material>, 4> materials{
        tile_material(texture, stores.materials, Color::srgba(1.0f, 1.0f, 1.0f), glm::vec3(0.0f)),
        tile_material(texture, stores.materials, Color::srgba(1.0f, 0.75f, 0.5f), {0.9f, 0.24f, 0.02f}),
        tile_material(texture, stores.materials, Color::srgba(1.0f, 0.45f, 0.3f), {1.3f, 0.16f, 0.01f}),
        tile_material(texture, stores.materials, Color::srgba(0.6f, 0.56f, 0.54f), glm::vec3(0.0f)),
    };
    const auto mesh = stores.meshes.add(tile_mesh());
    const auto collider = tile_collider();
    tiles.tiles.clear();
    for (std::size_t i = 0; i < TILE_COUNT; ++i) {
        // An even sum of row and column gives LIGHT, which makes a chequered floor.
        const std::size_t m = (row_of(i) + column_of(i)) % 2 == 0 ? LIGHT : DARK;
        const engine::Entity e =
            commands
                .spawn(engine::render::Mesh3d{mesh}, engine::render::MeshMaterial3d{materials[m]},
                       engine::Transform::from_translation(tile_centre(i, middle)), engine::Visibility::Inherited,
                       quorvex_render::collision::Collider{collider})
                .id();
        tiles.tiles.push_back(e);
        arcade.spawned.push_back(e);
    }
    tiles.states.assign(TILE_COUNT, INTACT);
    tiles.glow_timers.assign(TILE_COUNT, 0.0f);
    tiles.materials = materials;
    tiles.tile_mesh = mesh;
    tiles.drop_timer = FIRST_DROP;
}

// Seconds of glow left below which a bot flees: a horizon of 0.5 gives (0.45 + 0.25) * 1.1 = 0.77,
// and a horizon of 0 still gives 0.275.
float bot_reaction(float horizon) { return (horizon * 0.9f + 0.25f) * 1.1f; }

void play_tiles(engine::Commands& commands, float dt, Minigame& mg, arcade::Arcade& arcade, Tiles& tiles,
                const TilePawns& pawns, const TileMaterials& materials) {
    // The states are filled by build_tiles, so nothing runs on a floor that has not been built.
    if (tiles.states.size() != TILE_COUNT) return;
    if (mg.follower) {
        follow_states(commands, mg, arcade, tiles, materials);
        return;
    }
    const bool play = mg.phase == PHASE_PLAY;
    std::array<glm::vec3, 4> positions{};
    if (play) {
        for (auto [pawn, transform, unit] : pawns) {
            if (pawn.seat >= 4) continue;
            // Stored before the pull below moves the pawn, and for dead pawns too; steer_bot skips
            // the dead by mg.alive.
            positions[pawn.seat] = transform.get().translation;
            if (!mg.alive[pawn.seat] || unit.airborne) continue;
            const std::optional<std::size_t> t = tile_at(transform.get().translation, mg.middle);
            if (!t) continue;
            // A grounded pawn over a hole is drawn sideways to the hole's centre. The step is
            // capped at the remaining distance so it cannot overshoot, and a distance of 0 is
            // skipped to avoid dividing by it.
            if (tiles.states[*t] == FALLEN) {
                const glm::vec3 centre = tile_centre(*t, mg.middle);
                const glm::vec3 at = transform.get().translation;
                const glm::vec3 to{centre.x - at.x, 0.0f, centre.z - at.z};
                const float d = glm::length(to);
                if (d > 0.0f) {
                    const float step = std::min(HOLE_PULL * dt, d);
                    transform->translation += to * (step / d);
                }
            } else if (mg.timer >= STEP_GRACE && tiles.states[*t] == INTACT) {
                start_glow(tiles, materials, *t, STEP_GLOW);
            }
        }
        tiles.drop_timer -= dt;
        if (tiles.drop_timer <= 0.0f) {
            tiles.drop_timer = DROP_EVERY;
            std::optional<std::size_t> pick;
            std::uint64_t best = 0;
            for (std::size_t i = 0; i < TILE_COUNT; ++i) {
                if (tiles.states[i] != INTACT) continue;
                // The ring outweighs the random part, so the outermost intact tiles go first: ring
                // 5 scores 50000 to 50099 and ring 4 at most 40099. Within a ring the draw
                // decides, and a tie goes to the later tile.
                const std::uint64_t score = 10000u * static_cast<std::uint64_t>(tile_ring(i)) + draw(mg.rng) % 100;
                if (!pick || score >= best) {
                    pick = i;
                    best = score;
                }
            }
            if (pick) start_glow(tiles, materials, *pick, PICK_GLOW);
        }
        bool fell = false;
        // Runs after both ways of starting a glow, so a tile lit this frame already loses dt.
        // However many tiles fall together, the sound is played once.
        for (std::size_t i = 0; i < TILE_COUNT; ++i) {
            if (tiles.states[i] != GLOWING) continue;
            tiles.glow_timers[i] -= dt;
            if (tiles.glow_timers[i] > 0.0f) continue;
            tiles.states[i] = FALLEN;
            drop_tile(commands, tiles, i, mg.middle);
            fell = true;
        }
        if (fell) mg.play_sound_kit(commands, FALL_KIT);
    }
    // Written outside play as well, so arcade.extra matches the floor in every phase.
    // follow_states reads the values back in this tile order.
    arcade.extra.assign(tiles.states.begin(), tiles.states.end());
    if (!play) return;
    for (std::size_t s = 0; s < 4; ++s) {
        // Cleared before the alive check, so that a seat that has died does not keep an old jump
        // request.
        arcade.jump_request[s] = false;
        if (!mg.alive[s]) continue;
        const BotFrame bot = steer_bot(s, dt, mg, tiles, positions);
        arcade.bot_steering[s] = bot.steer;
        arcade.jump_request[s] = bot.jump;
    }
}

void run_tiles(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
               std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Tiles>> tiles,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
               std::optional<engine::Res<engine::render::RenderContext>> context, TilePawns pawns,
               TileMaterials materials) {
    if (!minigame || !arcade || !tiles || minigame->get().kind != MgKind::Boden) return;
    // The entity list is never shortened as tiles fall, so empty means not yet built. If the game
    // data or renderer is not ready, the build is tried again on the next run.
    if ((*tiles)->tiles.empty()) {
        if (!install || !(*install)->game_data || !context || !(*context)->renderer) return;
        engine::render::Renderer& renderer = *(*context)->renderer;
        const auto texture = floe::load_texture(install->get(), renderer.images(), TILE_TEXTURE);
        build_tiles(commands, **tiles, **arcade, minigame->get().middle, texture,
                    floe::Stores{renderer.meshes(), renderer.materials(), renderer.images()});
    }
    play_tiles(commands, time->delta_secs(), **minigame, **arcade, **tiles, pawns, materials);
}

}  // namespace vakle::minigame::tiles
