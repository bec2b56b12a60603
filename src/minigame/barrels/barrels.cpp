/*
 * Builds a course of barrel rows from the seed and level, then works out each barrel's place
 * afresh from its row, the seed and the clock. Barrel positions are not stored, so a follower
 * moves its models from the seed and timer alone and stops there. The leader goes on to run down
 * knocks, score progress and finishers, test hits and write the bots' steering and jumps into the
 * shared Arcade resource. Rows and models are built once, and the update loop relies on the models
 * keeping their row-by-row order.
 */
#include "minigame/barrels/barrels.hpp"

#include <algorithm>
#include <cmath>

#include "minigame/arcade/props.hpp"
#include "minigame/control.hpp"
#include "quorvex_render/see_through.hpp"
#include "rules/rng.hpp"

namespace vakle::minigame::barrels {

namespace units = quorvex_render::units;

namespace {

constexpr std::uint64_t G = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t K = 0x459BE4C9D7A5904ull;
// Equals the height of a full-size barrel's axis in barrel_transform, 0.46 × BARREL_SCALE = 0.598,
// so a new scale needs a new radius here.
constexpr float ROLL_RADIUS = 0.598f;
constexpr float GOAL_SCALE = 1.25f;
constexpr Knockback HIT_THROW{4.0f, 8.0f};

struct Level {
    std::uint64_t count, count_bit;  // barrels with bit 44 clear / set
    float gap, jitter, speed;
};
constexpr Level LEVELS[] = {{3, 3, 2.8f, 1.2f, 0.85f}, {4, 4, 2.3f, 1.0f, 1.0f}, {5, 6, 1.5f, 0.6f, 1.2f}};

// One SplitMix64 step from the state x.
std::uint64_t step(std::uint64_t x) {
    rules::rng::Rng rng{x};
    return rules::rng::next(rng);
}
float u16(std::uint64_t h, int b) { return static_cast<float>((h >> b) & 0xFFFFu) / 65535.0f; }
bool bit(std::uint64_t h, int n) { return ((h >> n) & 1u) != 0; }

glm::vec3 row_axis(float tilt) { return ACROSS * std::cos(tilt) + FORWARD * std::sin(tilt); }
// The cosine lets a tilted row still reach 13 yards to each side. That lies beyond HALF_WIDTH, so
// barrels wrap round outside the lane.
float half_length(const BarrelRow& row) { return 13.0f / std::cos(row.tilt); }

}  // namespace

glm::vec3 start_point(glm::vec3 middle) { return middle - START_BACK * FORWARD; }

std::vector<BarrelRow> course_rows(std::uint64_t seed, std::uint8_t level) {
    // Levels 0 and 2 have their own entries and every other value takes the middle one, so no
    // level reads past the table.
    const Level& lv = LEVELS[level == 0 ? 0 : level == 2 ? 2 : 1];
    auto row_of = [&](std::size_t i) {
        // The properties below use separate bits of b (0-15, 20, 24-39, 44), so they don't
        // influence each other.
        const std::uint64_t b = step(seed ^ ((i + 1) * G));
        BarrelRow row;
        row.count = bit(b, 44) ? lv.count_bit : lv.count;
        row.direction = bit(b, 20) ? -1.0f : 1.0f;
        row.offset = u16(b, 24);
        row.speed = (u16(b, 0) * 3.6f + 3.8f + 0.25f * static_cast<float>(i)) * lv.speed;
        return row;
    };
    std::vector<BarrelRow> rows;
    BarrelRow first = row_of(0);
    first.distance = 3.9f;
    first.tilt = 0.0f;
    rows.push_back(first);
    // x is the far edge of the row before. The first row has no tilt, so its edge is 3.9 + 0.9 =
    // 4.8.
    float x = 4.8f + lv.gap + u16(step(seed ^ K), 32) * lv.jitter;
    for (std::uint64_t i = 1; i < 16; ++i) {
        const std::uint64_t a = step(seed ^ (i * G + K));
        BarrelRow row = row_of(i);
        row.tilt = 0.0f;
        if (u16(a, 0) < 0.5f) row.tilt = (0.22f + 0.2f * u16(a, 16)) * (bit(a, 40) ? -1.0f : 1.0f);
        // One end of a tilted row reaches 13 × tan(tilt) forward and the other as far back, and
        // the margin covers both. At the middle level without tilt or jitter, x = 7.1 puts the row
        // at 8.0, its far edge at 8.9 and the next x at 11.2.
        const float margin = 13.0f * std::tan(std::abs(row.tilt)) + 0.9f;
        row.distance = x + margin;
        const float far = row.distance + margin;
        if (far > 47.5f) break;
        rows.push_back(row);
        x = far + lv.gap + u16(a, 32) * lv.jitter;
    }
    return rows;
}

Roll barrel_roll(const BarrelRow& row, std::size_t r, std::uint64_t a, std::uint64_t seed, float t) {
    const float half = half_length(row);
    const float span = 2.0f * half;
    const float gap = span / static_cast<float>(row.count);
    // Eight numbers are set aside per row, so a row may hold at most 8 barrels before its draws
    // repeat those of the next row. The table's largest count is 6.
    const float v = static_cast<float>(step(seed ^ ((1000 + 8 * r + a) * G)) & 0xFFFFu);
    // Moves a barrel by at most 15% of the gap. With 4 barrels on 26 yards the gap is 6.5, so
    // neighbours stay at least 4.55 apart.
    const float jitter = (v / 65535.0f - 0.5f) * 0.3f * gap;
    const float p = t * row.speed + (row.offset * span + gap * static_cast<float>(a) + jitter);
    float q = std::fmod(p, span);
    // fmod keeps the sign of p, so a negative p is lifted back into the row.
    if (q < 0.0f) q += std::abs(span);
    return {p, q, (q - half) * row.direction};
}

glm::vec3 barrel_position(std::span<const BarrelRow> rows, std::size_t r, std::uint64_t a, std::uint64_t seed,
                          float t, glm::vec3 origin, glm::vec3 d, glm::vec3 u,
                          const quorvex_render::terrain::TerrainHeights* terrain, float fallback) {
    const BarrelRow& row = rows[r];
    const float c = std::cos(row.tilt), sn = std::sin(row.tilt);
    const float along = barrel_roll(row, r, a, seed, t).s;
    const float x = d.x * row.distance + origin.x + (u.x * c + d.x * sn) * along;
    const float z = d.z * row.distance + origin.z + (u.z * c + d.z * sn) * along;
    return {x, arcade::ground_or(terrain, x, z, fallback), z};
}

engine::Transform barrel_transform(const BarrelRow& row, const Roll& roll, glm::vec3 ground) {
    const float half = half_length(row);
    // Full size from 1.2 yards inside either end, zero at the end itself, which hides the jump
    // when q wraps. With half = 13 and q = 0.6 the factor is 0.5.
    const float size = std::clamp((half - std::abs(roll.q - half)) / 1.2f, 0.0f, 1.0f) * BARREL_SCALE;
    const glm::vec3 axis = row_axis(row.tilt);
    const glm::vec3 v = glm::normalize(row.direction * glm::vec3(-axis.z, 0.0f, axis.x));
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    // A quarter turn about up × v lays the model's y axis along v, which is level and at right
    // angles to the row.
    const glm::quat lay = glm::angleAxis(1.5707964f, glm::normalize(glm::cross(up, v)));
    // Uses the unwrapped p, so the spin doesn't jump when q returns to the row's start.
    const glm::quat rotation = glm::angleAxis(roll.p / ROLL_RADIUS, v) * lay;
    engine::Transform t;
    t.rotation = rotation;
    // Puts the model point 0.495 up its y axis at 0.46 × size above the ground, so the barrel
    // turns about that point and not about its origin.
    t.translation = ground + glm::vec3(0.0f, 0.46f * size, 0.0f) - rotation * glm::vec3(0.0f, 0.495f * size, 0.0f);
    t.scale = glm::vec3(size);
    return t;
}

void run_barrels(engine::Commands commands, engine::Res<engine::Time> time,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                 std::optional<engine::ResMut<Barrels>> barrels, BarrelPawns pawns, BarrelModels models) {
    if (!minigame || !arcade || !barrels) return;
    Minigame& mg = **minigame;
    if (mg.kind != MgKind::Faesser || mg.phase == PHASE_LOADING) return;
    arcade::Arcade& ar = **arcade;
    Barrels& b = **barrels;
    const quorvex_render::terrain::TerrainHeights* heights = terrain ? &terrain->get() : nullptr;
    const glm::vec3 start = start_point(mg.middle);
    const float clock = mg.phase == PHASE_PLAY ? mg.timer : 0.0f;
    auto position = [&](std::size_t r, std::uint64_t k) {
        return barrel_position(b.rows, r, k, mg.seed, clock, start, FORWARD, ACROSS, heights, mg.middle.y);
    };

    if (b.rows.empty()) b.rows = course_rows(mg.seed, mg.level);
    ar.box_walls = arcade::BoxWalls{FORWARD, HALF_WIDTH};
    if (b.models.empty()) {
        const glm::vec3 goal = start + GOAL * FORWARD;
        arcade::spawn_prop(commands, ar, GOAL_M2, {goal.x, arcade::ground_or(heights, goal.x, goal.z, mg.middle.y), goal.z},
                           glm::angleAxis(std::atan2(-FORWARD.x, -FORWARD.z), glm::vec3(0.0f, 1.0f, 0.0f)), GOAL_SCALE);
        for (std::size_t r = 0; r < b.rows.size(); ++r)
            for (std::uint64_t k = 0; k < b.rows[r].count; ++k)
                b.models.push_back(
                    arcade::spawn_prop(commands, ar, BARREL_M2, position(r, k), glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                       BARREL_SCALE)
                        .insert(BarrelModel{})
                        .insert(quorvex_render::see_through::KeepWhole{})
                        .id());
    }

    std::size_t j = 0;
    for (std::size_t r = 0; r < b.rows.size() && j < b.models.size(); ++r)
        for (std::uint64_t k = 0; k < b.rows[r].count && j < b.models.size(); ++k, ++j) {
            auto model = models.get(b.models[j]);
            // j still advances past a model that isn't found, so the later ones keep their own
            // barrel.
            if (!model) continue;
            auto [transform] = *model;
            *transform = barrel_transform(b.rows[r], barrel_roll(b.rows[r], r, k, mg.seed, clock), position(r, k));
        }

    if (mg.follower || mg.phase != PHASE_PLAY) return;
    const float dt = time->delta_secs();
    std::array<std::optional<glm::vec3>, 4> at{};
    for (auto [pawn, transform, unit] : pawns) {
        const std::size_t s = pawn.seat;
        if (s >= 4) continue;
        at[s] = transform.translation;
        b.knocked[s] = std::max(b.knocked[s] - dt, 0.0f);
        // The lock follows the knock time, so a pawn hit below is locked from the next frame on.
        ar.seat_lock[s] = b.knocked[s] > 0.0f || b.finished[s];
        if (b.finished[s]) continue;
        const glm::vec3 p = transform.translation;
        const float progress = glm::dot(p - start, FORWARD);
        mg.score[s] = std::floor(std::max(progress, 0.0f));
        if (progress >= GOAL) {
            b.finished[s] = true;
            b.finishers += 1;
            // Finishers get 990, 980, 970 and 960 in order, above any running score, which stays
            // below GOAL.
            mg.score[s] = 1000.0f - 10.0f * static_cast<float>(b.finishers);
            stop_unit(*unit);
            unit->play_anim(FINISH_ANIM);
            mg.play_sound_kit(commands, FINISH_KIT);
            if (!b.end_timer) b.end_timer = END_DELAY;
            continue;
        }
        if (b.knocked[s] > 0.0f) continue;
        for (std::size_t r = 0; r < b.rows.size(); ++r)
            for (std::uint64_t k = 0; k < b.rows[r].count; ++k) {
                const glm::vec3 c = position(r, k);
                // The height is taken from the ground under the barrel, so a pawn 1 yard or more
                // above it clears the barrel.
                if (!(flat_distance(p, c) < HIT_REACH && p.y - c.y < HIT_HEIGHT)) continue;
                b.knocked[s] = KNOCK;
                launch_unit(*unit, -FORWARD, HIT_THROW);
                mg.play_sound_kit(commands, HIT_KIT);
            }
    }

    if (b.end_timer) *b.end_timer -= dt;
    if ((b.end_timer && *b.end_timer <= 0.0f) || b.finishers >= 4) mg.end_request = true;

    for (std::size_t s = 0; s < 4; ++s) {
        ar.jump_request[s] = false;
        if (b.finished[s]) {
            ar.bot_steering[s] = glm::vec3(0.0f);
            continue;
        }
        const glm::vec3 p = at[s].value_or(glm::vec3(0.0f));
        const float along = glm::dot(p - start, FORWARD);
        const float across = glm::dot(p - start, ACROSS);
        const float skill = mg.bot_horizon[s];
        // A skill of 0.5 gives 10, so 90 of 100 draws jump; from 0.75 on every draw does.
        const auto miss = static_cast<std::int64_t>(30 - static_cast<std::int64_t>(std::floor(40.0f * skill)));
        bool go = true;
        for (std::size_t r = 0; r < b.rows.size(); ++r) {
            const BarrelRow& row = b.rows[r];
            if (row.count == 0) continue;
            // Distance ahead to the row's line at the bot's own sideways place, since a tilted row
            // is nearer on one side.
            const float z = row.distance + std::tan(row.tilt) * across - along;
            if (!(z >= 0.0f && z < 2.4f)) continue;
            const float x = across / std::cos(row.tilt);
            for (std::uint64_t k = 0; k < row.count; ++k) {
                // Seconds until the barrel reaches the bot's place along the row, negative once it
                // has passed. With x = 2, s = 0, direction 1 and speed 5 it is 0.4, inside the
                // jump window.
                const float t = (x - barrel_roll(row, r, k, mg.seed, clock).s) * row.direction / std::max(row.speed, 0.1f);
                if (z < 1.5f && t >= -0.15f && t < 0.45f) {
                    // Drawn again each frame while a barrel is in the window, so the chance counts
                    // per frame and not per barrel.
                    const auto drawn = static_cast<std::int64_t>(draw(mg.rng) % 100);
                    ar.jump_request[s] = miss <= drawn;
                } else if (z < 0.9f && t >= -0.3f && t < 0.0f) {
                    // The branch above takes t from -0.15 on, so this waits for a barrel that
                    // passed 0.15 to 0.3 seconds ago.
                    go = false;
                }
            }
        }
        ar.bot_steering[s] = go ? std::min(0.4f * skill + 0.82f, 1.0f) * FORWARD : glm::vec3(0.0f);
    }
}

}  // namespace vakle::minigame::barrels
