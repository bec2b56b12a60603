/*
 * Finds four standing spots around each space of a board. place_pawn_slots decides per space
 * whether the previous slots still hold, new ones are made now, or the work is left due for a
 * later run. pawn_slots_at then fills the four diagonals in turn through slot_candidate, which
 * tests ground and walls first, then the distance to the slots already placed, then the camera's
 * view. The list of due spaces is carried from run to run in the caller's SlotWork.
 */
#include "world/pawn_slots.hpp"

#include <cmath>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

// The ground of a candidate at (x, z) for a space at s: on a bridge or upper floor (more than 1.5
// above the terrain) the floor nearest the space's height.
std::optional<float> slot_ground(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 s, float x,
                                 float z) {
    const glm::vec3 p{x, s.y, z};
    const auto t = quorvex_render::terrain::ground_height(terrain, x, z);
    // With terrain at 10, a space at 12 lies above 11.5 and takes the floor nearest 12, while a
    // space at 11 goes through ground_at. A place without terrain height goes through ground_at
    // too.
    if (t && s.y > *t + 1.5f) return floor_near_height(terrain, collision, p, s.y);
    return ground_at(terrain, collision, p);
}

// No wall within 0.7 in the eight directions.
bool wall_rays_clear(const WorldCollision& collision, glm::vec3 c) {
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 45.0f * DEG;
        const glm::vec3 to = c + 0.7f * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        if (quorvex_render::collision::ray_cast(collision.store.get(), c, to, 0.35f, 0.5f)) return false;
    }
    return true;
}

// The placement tests shared by the ring and the fallback: ground, wall rays, wall boxes and level.
std::optional<glm::vec3> standing_spot(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 s,
                                       float x, float z) {
    const auto h = slot_ground(terrain, collision, s, x, z);
    if (!h) return std::nullopt;
    const glm::vec3 c{x, *h, z};
    if (!wall_rays_clear(collision, c)) return std::nullopt;
    if (walls_near(c, 0.4f)) return std::nullopt;
    // Written as a negated test so that a NaN height is refused as well. A candidate 0.4 or more
    // above or below the space is dropped, which keeps the four slots on the space's own level.
    if (!(std::fabs(*h - s.y) < 0.4f)) return std::nullopt;
    return c;
}

// Brings an angle into the range from -180 up to but not including 180: 225 gives 45 - 180 = -135.
// std::fmod keeps the sign of its first argument, hence the extra turn for a negative remainder.
float heading_of(float degrees) {
    float a = std::fmod(degrees + 180.0f, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a - 180.0f;
}

}  // namespace

bool resting_spot_viewable(const ViewCount& count, const glm::vec3& spot) {
    if (count(spot, 17.0f) > 0) return true;
    return count(spot, 8.0f) > 0;
}

SpotTest resting_spot_viewable(const ViewProbe& probe) {
    return [&probe](const glm::vec3& spot) {
        return resting_spot_viewable([&probe](glm::vec3 p, float d) { return count_free_views(probe, p, d); }, spot);
    };
}

std::optional<glm::vec3> slot_candidate(float heading, glm::vec3 centre, float radius, float clearance,
                                        std::span<const glm::vec3> placed, const SpotTest& view,
                                        const TerrainHeights& terrain, const WorldCollision& collision) {
    for (int c = 0; c < 16; ++c) {
        // c = 0, 1, 2, 3 turn by 0, -22.5, +22.5 and -45 degrees, and c = 15 ends at -180, so no
        // direction comes twice.
        const float step = 22.5f * static_cast<float>((c + 1) / 2);
        const float a = (heading + (c % 2 == 1 ? -step : step)) * DEG;
        const auto spot = standing_spot(terrain, collision, centre, centre.x + radius * std::cos(a),
                                        centre.z + radius * std::sin(a));
        if (!spot) continue;
        bool apart = true;
        for (const glm::vec3& p : placed) apart = apart && ground_distance(p, *spot) >= clearance;
        if (!apart) continue;
        if (!view(*spot)) continue;
        return spot;
    }
    return std::nullopt;
}

Slots pawn_slots_at(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 spot,
                    const SpotTest& view) {
    static constexpr std::array<float, 2> CLEARANCES{1.3f, 1.05f};
    static constexpr std::array<float, 5> RADII{1.4f, 1.7f, 1.15f, 2.0f, 2.4f};
    static constexpr std::array<float, 2> FALLBACK{0.55f, 0.3f};
    Slots slots{};
    std::vector<glm::vec3> placed;
    for (int k = 0; k < 4; ++k) {
        const float a = 90.0f * static_cast<float>(k) + 45.0f;
        const float heading = heading_of(a);
        std::optional<glm::vec3> found;
        // All five radii are tried at the wide clearance before the narrow one gets a turn, so a
        // spot 2.4 out with 1.3 of room wins over one 1.4 out with only 1.05.
        for (const float clearance : CLEARANCES) {
            for (const float r : RADII) {
                found = slot_candidate(heading, spot, r, clearance, placed, view, terrain, collision);
                if (found) break;
            }
            if (found) break;
        }
        // Fallback spots skip the clearance and view tests. At 0.55 out, two neighbouring
        // diagonals are only about 0.78 apart, which neither clearance would allow.
        for (const float r : FALLBACK) {
            if (found) break;
            found = standing_spot(terrain, collision, spot, spot.x + r * std::cos(a * DEG), spot.z + r * std::sin(a * DEG));
        }
        slots[k] = found.value_or(spot);
        // A fallback or the space's own spot counts as placed too, so the later diagonals keep
        // their clearance from it.
        placed.push_back(slots[k]);
    }
    return slots;
}

std::vector<Slots> place_pawn_slots(std::span<const std::uint8_t> done, const Board& board,
                                    std::span<const Slots> previous, std::size_t count,
                                    std::span<const glm::vec3> start_positions, const ViewWalls& walls,
                                    const WorldCollision& collision, const TerrainHeights& terrain,
                                    SlotWork* work) {
    // The camera sees through the collision world and the view walls' tree crowns; its path keeps
    // off the solid view walls; no figures stand around yet.
    const ViewWalls view{collision.store, walls.translucent, walls.crowns};
    const ViewProbe probe{view, walls.walls.get(), terrain, {}};
    const SpotTest viewable = resting_spot_viewable(probe);
    // Built as a separate list and moved into work at the end, because the old flags are still
    // read for the spaces to come.
    std::vector<std::uint8_t> due(count, 0);
    bool made_one = false;
    std::vector<Slots> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3 now = board.positions[i];
        const bool placed = flag(done, i);
        const bool baked = flag(board.baked, i);
        // A space past the end of start_positions counts as moved and so gets new slots.
        const bool still = i < start_positions.size() && glm::distance(now, start_positions[i]) < 0.01f;
        const bool owed = work != nullptr && flag(work->due, i);
        if ((!placed || baked) && still && !owed) {
            // A space not placed yet stands on its own spot until a run places it.
            out.push_back(previous.size() == count ? previous[i] : Slots{now, now, now, now});
            continue;
        }
        // The first space's slots are made whatever the budget says, so every run gets on.
        if (made_one && work != nullptr && work->over && work->over()) {
            out.push_back(Slots{now, now, now, now});
            // The flag makes the space owed in the next run, which then takes it up even if it has
            // not moved.
            due[i] = 1;
            continue;
        }
        out.push_back(pawn_slots_at(terrain, collision, now, viewable));
        made_one = true;
    }
    if (work != nullptr) work->due = std::move(due);
    return out;
}

}  // namespace vakle::world
