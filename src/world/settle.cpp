/*
 * Settles the board step by step as terrain and models stream in, so that one run only does the
 * work that fits its time budget. Stamps of each space's surroundings become dirty flags, then
 * touched flags, then a work list. The run grounds the routes first, because the spot searches use
 * the height hints this yields, and then searches, repairs ways, and places stands, pawn slots and
 * markers from the new positions. What a run leaves over lives in the Board (old stamps, retry
 * flags, resume points, slots still due) and brings the next run back to it.
 */
#include "world/settle.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "world/audit.hpp"
#include "world/pawn_slots.hpp"
#include "world/queries.hpp"
#include "world/settle_pieces.hpp"
#include "world/street_middle.hpp"
#include "world/way_repair.hpp"

namespace vakle::world {

namespace {

using Clock = std::chrono::steady_clock;
using Routes = std::vector<std::vector<std::vector<glm::vec3>>>;


// The floor near the running height when it lies at most 3.0 from it, else the ground.
std::optional<float> near_running(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 p,
                                  float running) {
    // Works from the height reached so far, so a route passing under or over another floor stays
    // on its own level. With a running height of 10, a floor at 12.5 is taken, while one at 14 is
    // refused and ground_at decides instead.
    const auto f = floor_near_height(terrain, collision, p, running);
    if (f && std::fabs(*f - running) <= 3.0f) return f;
    return ground_at(terrain, collision, p);
}

// Both limits are measured from the same start, so they cap the elapsed time of the whole run and
// not the time of one space or one candidate. An empty limit never runs out.
struct Budget {
    std::function<Clock::time_point()> now;
    Clock::time_point start;
    std::optional<Clock::duration> space;
    std::optional<Clock::duration> candidate;

    // The limit is tested first, so the clock is not read at all when there is none.
    bool over(const std::optional<Clock::duration>& limit) const { return limit && now() - start > *limit; }
};

// The ground walk from space 0: every reached space's ground height and hint, and the routes of
// its legs, taken over or grounded point by point. Returns the hints.
std::vector<std::optional<float>> ground_walk(Board& b, const TerrainHeights& terrain, const WorldCollision& collision,
                                              bool all_dirty, std::span<const std::uint8_t> touched,
                                              const MiddleTables* middles) {
    const std::size_t n = b.planned.size();
    // Hints known from the board win over anything found below; the walk only fills in the empty
    // ones.
    std::vector<std::optional<float>> hints = b.space_heights;
    hints.resize(n);
    std::vector<float> ground(n, 0.0f);
    const bool stored_complete = b.ground_heights.size() == n;
    // Legs the walk never reaches keep what is copied here: the last routes if they fit the number
    // of spaces, else the drawn ones.
    Routes routes = b.routes.size() == n ? b.routes : b.drawn_routes;
    routes.resize(n);
    for (std::size_t i = 0; i < n; ++i) routes[i].resize(b.next[i].size());

    // The walk is breadth-first. A space is marked when it is queued, not when it is taken out, so
    // it is handled once even where several ways meet.
    std::vector<std::uint8_t> visited(n, 0);
    std::deque<SpaceIx> queue;
    if (n > 0) {
        queue.push_back(0);
        visited[0] = 1;
    }
    while (!queue.empty()) {
        const SpaceIx s = queue.front();
        queue.pop_front();
        // Without ground below it, a space keeps its planned height, and that height also becomes
        // its hint if it has none.
        float g = b.planned[s].y;
        if (!all_dirty && !flag(touched, s) && stored_complete) {
            g = b.ground_heights[s];
        } else if (const auto p = grounded(terrain, collision, b.planned[s], hints[s])) {
            g = p->y;
        }
        ground[s] = g;
        if (!hints[s]) hints[s] = g;
        for (std::size_t k = 0; k < b.next[s].size(); ++k) {
            const SpaceIx j = b.next[s][k];
            const bool stored = s < b.routes.size() && k < b.routes[s].size();
            // A leg depends on both its ends, so it is reused only when neither is touched. Legs
            // between two baked spaces are kept even in an all-dirty run.
            const bool untouched = !all_dirty && stored_complete && !flag(touched, s) && !flag(touched, j);
            const bool both_baked = flag(b.baked, s) && flag(b.baked, j);
            if (stored && (untouched || both_baked)) {
                routes[s][k] = b.routes[s][k];
                // This leg is not walked again, so the next space gets its hint from its stored
                // ground height, or from its current position if none is stored.
                if (!hints[j]) hints[j] = j < b.ground_heights.size() ? b.ground_heights[j] : b.positions[j].y;
            } else {
                // Grounding starts from the drawn route and not from the last result, so shifts
                // made by earlier runs do not add up.
                std::vector<glm::vec3> route =
                    s < b.drawn_routes.size() && k < b.drawn_routes[s].size() ? b.drawn_routes[s][k]
                                                                              : std::vector<glm::vec3>{};
                // The height is handed on from point to point, so the 3.0 limit applies to each
                // step and not to the whole climb. From 10, floors at 12, 14 and 16 are all
                // accepted although the last is 6 above the start.
                float running = g;
                for (std::size_t m = 0; m < route.size(); ++m) {
                    glm::vec3& p = route[m];
                    std::optional<float> hint;
                    if (s < b.route_heights.size() && k < b.route_heights[s].size() &&
                        m < b.route_heights[s][k].size())
                        hint = b.route_heights[s][k][m];
                    const auto h = hint ? floor_near_height(terrain, collision, p, *hint)
                                        : near_running(terrain, collision, p, running);
                    // A point without ground keeps its drawn height, and the next point is then
                    // judged from that.
                    if (h) p.y = *h;
                    running = p.y;
                }
                if (middles != nullptr && !route.empty() && leg_walked(b, s, k)) {
                    // Every route point to the middle of its street, walking on from the moved ones.
                    std::vector<glm::vec3> walk{glm::vec3(b.planned[s].x, g, b.planned[s].z)};
                    walk.insert(walk.end(), route.begin(), route.end());
                    walk.emplace_back(b.planned[j].x, running, b.planned[j].z);
                    // The walk holds the two end spaces around the route, so walk[m] is route[m -
                    // 1], and the bounds leave both ends alone. Both copies are written so that
                    // the next point sees its predecessor already moved.
                    for (std::size_t m = 1; m + 1 < walk.size(); ++m)
                        route[m - 1] = walk[m] = route_point_middle(walk, m, b.step_segments, *middles);
                }
                routes[s][k] = std::move(route);
                // The first leg to arrive sets the hint; later legs into the same space leave it
                // as it is.
                if (!hints[j]) {
                    if (const auto h = near_running(terrain, collision, b.planned[j], running)) hints[j] = h;
                }
            }
            if (!visited[j]) {
                visited[j] = 1;
                queue.push_back(j);
            }
        }
    }
    // Ground heights are replaced as a whole, and a space that cannot be reached from space 0 is
    // stored with height 0.
    b.routes = std::move(routes);
    b.ground_heights = std::move(ground);
    return hints;
}

// Tests every space for ground and reports the ones without, after 20 s.
void report_ground(Board& b, const TerrainHeights& terrain, const WorldCollision& collision,
                   std::span<const std::optional<float>> hints, float now) {
    std::vector<SpaceIx> missing;
    for (SpaceIx i = 0; i < b.planned.size(); ++i) {
        // A baked space is tested where it stands, the others at their planned point, since that
        // is where their search begins.
        const bool has = flag(b.baked, i)
                             ? floor_near_height(terrain, collision, b.positions[i], b.positions[i].y).has_value()
                             : grounded(terrain, collision, b.planned[i], hints[i]).has_value();
        if (!has) missing.push_back(i);
    }
    // This flag decides whether the board may count as complete and as settled, so it has to be
    // current before settle reads it.
    b.all_grounded = missing.empty();
    if (!missing.empty() && now > 20.0f && spdlog::should_log(spdlog::level::debug))
        spdlog::debug("board: no ground yet under spaces [{}]", fmt::join(missing, ", "));
}

// The first space whose height changed by more than 3.0; none when no space jumped.
std::optional<SpaceIx> first_jump(std::span<const glm::vec3> now, std::span<const glm::vec3> before) {
    // Only as many spaces as both lists hold are compared. A change of exactly 3.0 is not yet a
    // jump.
    for (SpaceIx i = 0; i < std::min(now.size(), before.size()); ++i)
        if (std::fabs(now[i].y - before[i].y) > 3.0f) return i;
    return std::nullopt;
}

}  // namespace

std::uint64_t area_fingerprint(const TerrainHeights& terrain, const WorldCollision& collision, float min_x,
                               float min_z, float max_x, float max_z) {
    const std::uint64_t chunks = quorvex_render::terrain::chunks_in_box(terrain, min_x, min_z, max_x, max_z);
    const std::uint64_t cells = quorvex_render::collision::stamp_in_box(collision.store.get(), min_x, min_z, max_x, max_z);
    // The rotation keeps equal stamps from cancelling out: 5 and 5 would give 0 with a plain
    // exclusive or, but give 655365 here.
    return chunks ^ std::rotl(cells, 17);
}

std::vector<std::uint64_t> space_area_stamps(const Board& board, const TerrainHeights& terrain,
                                             const WorldCollision& collision) {
    std::vector<std::uint64_t> out;
    out.reserve(board.planned.size());
    // The box is centred on the planned point, which a search does not move, so placing a marker
    // elsewhere does not change the stamp of its own space.
    for (const glm::vec3& p : board.planned)
        out.push_back(area_fingerprint(terrain, collision, p.x - 25.0f, p.z - 25.0f, p.x + 25.0f, p.z + 25.0f));
    return out;
}

std::vector<std::uint8_t> dirty_spaces(std::span<const std::uint64_t> stored, std::span<const std::uint64_t> fresh,
                                       std::span<const std::uint8_t> carried_retry, bool all_dirty) {
    std::vector<std::uint8_t> out(fresh.size(), 0);
    // The result has the length of `fresh`. Stored {7, 8} against fresh {7, 9, 4}, with no
    // retries, gives {0, 1, 1}: the second changed and the third has no stored stamp.
    for (std::size_t i = 0; i < fresh.size(); ++i)
        out[i] = all_dirty || i >= stored.size() || stored[i] != fresh[i] || flag(carried_retry, i);
    return out;
}

std::vector<std::uint8_t> touched_spaces(const Board& board, std::span<const std::uint8_t> dirty) {
    std::vector<std::uint8_t> out(dirty.begin(), dirty.end());
    for (SpaceIx i = 0; i < out.size(); ++i) {
        // The neighbours are looked up in `dirty` and not in `out`, so the mark spreads one step
        // only. On a way 0-1-2-3 with 0 dirty, 0 and 1 are touched and 2 is not.
        for (const SpaceIx j : board.next[i]) out[i] = out[i] || flag(dirty, j);
        for (const SpaceIx j : board.prev[i]) out[i] = out[i] || flag(dirty, j);
    }
    return out;
}

std::vector<std::uint64_t> kept_area_stamps(std::span<const std::uint8_t> dirty, std::span<const std::uint8_t> done,
                                            std::span<const std::uint64_t> fresh,
                                            std::span<const std::uint64_t> stored) {
    std::vector<std::uint64_t> out(fresh.begin(), fresh.end());
    // Keeping the old stamp is what makes a changed space dirty again in the next run. With 7
    // stored and 9 fresh, an unfinished space keeps 7 and still differs next time.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (flag(dirty, i) && !flag(done, i)) out[i] = i < stored.size() ? stored[i] : 0;
    return out;
}

bool neighbour_moved(const Board& board, SpaceIx i, std::span<const std::uint8_t> done,
                     std::span<const glm::vec3> start_positions) {
    const auto moved = [&](SpaceIx j) {
        // A neighbour that is not done has no final spot yet and does not count. The distance
        // includes height, so a neighbour that only rose or sank by more than 0.05 counts too.
        return flag(done, j) && j < start_positions.size() &&
               glm::distance(board.positions[j], start_positions[j]) > 0.05f;
    };
    return std::any_of(board.next[i].begin(), board.next[i].end(), moved) ||
           std::any_of(board.prev[i].begin(), board.prev[i].end(), moved);
}

bool write_out(Board& board, SpaceIx i, const SearchOutcome& outcome, glm::vec3 centre, glm::vec3 plan_ground,
               const WriteOut& how) {
    const std::size_t n = board.planned.size();
    if (board.moved_spots.size() != n) board.moved_spots.assign(n, std::nullopt);
    if (board.remembered_offset.size() != n) board.remembered_offset.assign(n, std::nullopt);
    if (board.retry.size() != n) board.retry.assign(n, 0);
    // The spot is written even when the search found nothing or was cut short, so the outcome must
    // always carry a usable position.
    board.positions[i] = outcome.spot;
    bool moved = false;
    // The evening pass leaves the moved spots of the earlier passes as they are, because its
    // centre comes from an evened target and not from the plan.
    if (how.pass <= 1) {
        const bool away = ground_distance(centre, plan_ground) > 0.2f;
        board.moved_spots[i] = away ? std::optional<glm::vec3>(centre) : std::nullopt;
        moved = outcome.found && outcome.spot == centre && away;
    }
    // Once the board has settled, a space placed while its surroundings were still changing is
    // marked for another try even if its search went well. Check runs do not do this.
    board.retry[i] = outcome.retry || (!how.calm && !how.check && board.settled_once) ? 1 : 0;
    // The offset is taken from the planned point, so it stays valid when the ground height
    // changes. A cut search leaves the earlier offset in place.
    if (how.done)
        board.remembered_offset[i] =
            outcome.found ? std::optional<Offset>(Offset{outcome.spot.x - board.planned[i].x,
                                                         outcome.spot.z - board.planned[i].z})
                          : std::nullopt;
    return moved;
}

float slot_spacing(const std::array<glm::vec3, 4>& slots) {
    float least = std::numeric_limits<float>::max();
    // Starting the inner index after the outer one compares each of the six pairs once and never a
    // slot with itself.
    for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = a + 1; b < 4; ++b) least = std::min(least, ground_distance(slots[a], slots[b]));
    return least;
}

std::optional<std::string> spacing_problem(SpaceIx i, const std::array<glm::vec3, 4>& slots) {
    const float d = slot_spacing(slots);
    if (!(d < 1.0f)) return std::nullopt;
    return fmt::format("space {}: resting spots only {:.1f} yd apart", i, d);
}

void settle(engine::Res<engine::Time> time, engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision,
            engine::ResMut<Board> board, std::optional<engine::Res<engine::render::RenderContext>> render,
            SpaceMarkers spaces, StandMarkers stands, engine::Local<std::uint64_t> fingerprint,
            engine::Res<ViewWalls> walls, PlacedModels models, ModelParents parents, PawnEntities pawns,
            std::optional<engine::Res<SettleClock>> clock) {
    const ProfileScope profile{"settle"};
    // Declared after the scope it refers to, this is destroyed before it, so the profile is
    // printed on every return path while the scope still exists.
    struct ProfileLine {
        const ProfileScope& scope;
        ~ProfileLine() { print_profile(scope); }
    } const profile_line{profile};

    const float now = time->elapsed_secs();
    const TerrainHeights& ground = *terrain;
    const WorldCollision& world = *collision;

    // The run gate: one fingerprint of the board's box.
    const Board& seen = board.get();
    const std::size_t n = seen.planned.size();
    std::uint64_t print = 0;
    if (n > 0) {
        // The limits start inverted, so the first space sets both. The y component of these
        // vectors holds the world's z.
        glm::vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
        for (const glm::vec3& p : seen.planned) {
            lo = glm::min(lo, glm::vec2(p.x, p.z));
            hi = glm::max(hi, glm::vec2(p.x, p.z));
        }
        print = area_fingerprint(ground, world, lo.x - 12.0f, lo.y - 12.0f, hi.x + 12.0f, hi.y + 12.0f);
    }
    // Calm means that nothing in the board's box changed since the last run that got past the
    // gate.
    const bool calm = print == *fingerprint;
    const bool late = seen.quiet_since && now >= *seen.quiet_since + 2.0f;
    const bool any_retry = std::any_of(seen.retry.begin(), seen.retry.end(), [](std::uint8_t r) { return r != 0; });
    // A calm board still runs for a held-back jump whose wait is over, a request, leftover work or
    // a space waiting for a retry.
    if (calm && !late && !seen.force && !seen.rerun && !any_retry) return;

    Board& b = *board;
    *fingerprint = print;
    const bool forced = b.force;
    // The request is used up at once, and `forced` carries it through the rest of this run.
    b.force = false;
    b.last_run = now;
    if (b.retry.size() != n) b.retry.assign(n, 0);
    if (b.resume_at.size() != n) b.resume_at.assign(n, 0);

    // Dirty and touched spaces.
    const std::vector<std::uint64_t> fresh = space_area_stamps(b, ground, world);
    // Everything is redone for a late or forced run, or when the stored stamps or routes do not
    // fit the number of spaces, as on a first run.
    bool all_dirty = true;
    if (!late && !forced && n == b.area_stamps.size()) all_dirty = n != b.routes.size();
    if (b.area_changed_at.size() != n) b.area_changed_at.assign(n, now);
    // This time tells a baked space how long its surroundings have been still. It must be updated
    // before the stamps are replaced at the end of the run.
    for (std::size_t i = 0; i < n; ++i)
        if (i >= b.area_stamps.size() || b.area_stamps[i] != fresh[i]) b.area_changed_at[i] = now;
    // While the surroundings still change, retries are held back, and a space is then dirty only
    // through its stamp or an all-dirty run.
    const std::vector<std::uint8_t> carried = calm ? b.retry : std::vector<std::uint8_t>(n, 0);
    const std::vector<std::uint8_t> dirty = dirty_spaces(b.area_stamps, fresh, carried, all_dirty);
    const std::vector<std::uint8_t> touched = touched_spaces(b, dirty);
    // These copies serve to measure how far neighbours moved, to detect jumps and to put positions
    // and routes back.
    const std::vector<glm::vec3> start_positions = b.positions;
    const Routes start_routes = b.routes;

    const bool check = env_set("VAKLE_CHECK");
    // Strict spot tests and street middles need the walk map; the run works on its own copy.
    const std::shared_ptr<const WalkMap> strict_map = check ? walk_map_now() : nullptr;
    const MiddleTables middles{ground, world, *walls, strict_map.get()};

    const std::vector<std::optional<float>> hints =
        ground_walk(b, ground, world, all_dirty, touched, strict_map ? &middles : nullptr);
    // The ground test of every space is skipped once the board has settled with ground everywhere,
    // unless all of it is dirty.
    if (!(b.settled_once && !all_dirty && b.all_grounded)) report_ground(b, ground, world, hints, now);

    const bool why_all = check && env_set("VAKLE_WHY_ALL");
    const std::optional<std::uint64_t> why_space = env_number("VAKLE_WHY_SPACE");
    const bool settled = b.settled_once;
    Budget budget{clock && (*clock)->now ? (*clock)->now : std::function<Clock::time_point()>(&Clock::now), {}, {}, {}};
    // The time is taken after the ground walk, so grounding does not use up the search budget.
    budget.start = budget.now();
    if (!check) {
        // The candidate limit is a little longer, so a space begun just in time still gets some
        // search. On an unsettled board, a space begun at 35 ms has until 40 ms. Check runs have
        // no limits.
        budget.space = settled ? std::chrono::milliseconds(3) : std::chrono::milliseconds(36);
        budget.candidate = settled ? std::chrono::milliseconds(4) : std::chrono::milliseconds(40);
    }

    std::vector<SpaceIx> work;
    // Dirty spaces go first, because a space that is only touched is placed again only if a
    // neighbour finished in this run has moved.
    for (SpaceIx i = 0; i < n; ++i)
        if (dirty[i]) work.push_back(i);
    for (SpaceIx i = 0; i < n; ++i)
        if (touched[i] && !dirty[i]) work.push_back(i);
    const bool any_touched = std::any_of(touched.begin(), touched.end(), [](std::uint8_t t) { return t != 0; });
    const std::vector<WaySegment> segments = any_touched ? way_segments(b) : std::vector<WaySegment>{};

    std::vector<std::uint8_t> done(n, 0);
    // Looked at without ground under it: tried again when its area changes.
    std::vector<std::uint8_t> no_ground(n, 0);
    std::size_t done_count = 0;
    // The first space is taken whatever the clock says, so each run gets ahead. After it, a
    // settled board takes no further space, and an unsettled one goes on until its budget is
    // spent.
    bool took_one = false;
    // A check run re-checks and then evens the spaces between displaced neighbours.
    const int passes = check ? (env_set("VAKLE_NO_EVEN") ? 2 : 3) : (settled ? 1 : 2);
    std::vector<std::uint8_t> moved(n, 0);
    std::vector<std::optional<glm::vec3>> targets;
    for (int pass = 0; pass < passes; ++pass) {
        // The targets are computed only here because they build on the positions left by the first
        // two passes.
        if (pass == 2) targets = even_targets(b);
        for (const SpaceIx i : work) {
            // Later passes refine only what this run has already placed, and baked spaces are not
            // searched again.
            if (pass >= 1 && (!done[i] || flag(b.baked, i))) continue;
            if (pass == 2 && !targets[i]) continue;
            if (pass == 0) {
                if (!dirty[i] && !neighbour_moved(b, i, done, start_positions)) continue;
                // A space cut by the budget counts: the ones after it are left for a later run.
                if (took_one && ((!check && settled) || budget.over(budget.space))) continue;
                took_one = true;
            }

            if (flag(b.baked, i)) {
                const glm::vec3 m = b.positions[i];
                const auto f = floor_near_height(ground, world, m, m.y);
                const bool far_off = f && std::fabs(*f - m.y) > 0.5f;
                // A baked space is given up only when the mismatch outlasts the streaming: a calm
                // run and more than 5 s since its area changed. It then falls through to the
                // normal search below.
                if (far_off && now - b.area_changed_at[i] > 5.0f && calm) {
                    spdlog::warn("board: baked space {} does not fit the world here, placing it anew", i);
                    b.baked[i] = 0;
                } else {
                    // Only the wait to be placed anew is tried again each run; a space a little off
                    // or without a floor is looked at again when its area changes.
                    b.retry[i] = far_off ? 1 : 0;
                    if (f) {
                        if (!done[i]) ++done_count;
                        done[i] = 1;
                    } else {
                        no_ground[i] = 1;
                    }
                    continue;
                }
            }

            const glm::vec3 plan = pass == 2 ? *targets[i] : b.planned[i];
            const auto centre = grounded(ground, world, plan, hints[i]);
            if (!centre) {
                // The space counts as looked at, so it takes its new stamp and does not keep
                // asking for reruns.
                if (pass == 0) no_ground[i] = 1;
                continue;
            }
            // A space that was itself displaced in an earlier pass stays where it is; only those
            // between such spaces are evened.
            if (pass == 2 && moved[i]) continue;
            // The count goes up only on the first success, so a second pass over the same space
            // does not count it twice.
            if (!done[i]) ++done_count;
            done[i] = 1;
            const glm::vec3 middle = strict_map ? street_middle(b, i, *centre, middles) : *centre;
            SpotContext ctx = spot_context(b, i, plan, segments, ground, world, *walls, strict_map.get());
            if ((why_space && *why_space == i) || (why_all && !spot_acceptable(ctx, middle)))
                spdlog::info("why space {} (pass {}): {} (at {:.1f}/{:.1f}, from {:.1f}/{:.1f})", i, pass,
                             refusal_reason(ctx, middle), -middle.z, -middle.x, -centre->z, -centre->x);
            if (pass == 2) {
                // No search: the evened middle is taken when it fits and sharpens no bend.
                const auto grows = [&](const std::vector<SpaceIx>& side) {
                    return !side.empty() && bend_grows(b, side[0], i, middle);
                };
                if (spot_acceptable(ctx, middle) && !bend_grows(b, i, i, middle) && !grows(b.prev[i]) &&
                    !grows(b.next[i]))
                    write_out(b, i, {true, middle, false, false}, middle, *centre, {pass, calm, check, true});
                continue;
            }
            SpotSearch search;
            search.centre = middle;
            search.plan = plan;
            search.hint = hints[i];
            if (i < b.remembered_offset.size()) search.remembered = b.remembered_offset[i];
            search.retry = carried[i] != 0;
            search.calm = calm;
            search.marker = b.positions[i];
            search.way_dir = way_direction(b, i, plan);
            // The turn needs a neighbour on both sides, so the ends of a way have none. Where ways
            // fork, the first neighbour on each side is used.
            if (!b.prev[i].empty() && !b.next[i].empty())
                search.turn = std::array<glm::vec3, 2>{b.positions[b.prev[i][0]], b.positions[b.next[i][0]]};
            const auto over = [&budget] { return budget.over(budget.candidate); };
            SearchOutcome outcome = search_spot(ctx, search, b.resume_at[i], over);
            // The strict tests are dropped only after a search that ran to its end. A cut search
            // may still find a strict spot when it is tried again.
            if (!outcome.found && !outcome.cut && ctx.walk != nullptr) {
                // Nothing passes the strict tests: search again without them.
                if (env_set("VAKLE_WHY_STEPS"))
                    spdlog::info("space {}: no spot off the steps within {} yd - {}", i, 6,
                                 tally_text(step_tally(ctx, plan, hints[i], centre->y)));
                ctx.walk = nullptr;
                outcome = search_spot(ctx, search, b.resume_at[i], over);
            }
            // Taking back the done mark keeps the old stamp and leaves the space pending. The spot
            // reached so far is still written below.
            if (outcome.cut) {
                done[i] = 0;
                --done_count;
            }
            if (write_out(b, i, outcome, middle, *centre, {pass, calm, check, done[i] != 0})) moved[i] = 1;
        }
    }

    // A space that jumped on a complete board is held back for 2 s.
    if (const auto jump = first_jump(b.positions, start_positions); jump && b.complete && !forced) {
        // The time is set only if the wait is not already running, so repeated jumps do not extend
        // it. A jump at 100.0 is undone in a run at 101.5 and accepted from 102.0 on.
        if (!b.quiet_since) b.quiet_since = now;
        if (now < *b.quiet_since + 2.0f) {
            // Returning here leaves the stored stamps untouched. Once the wait is over, the gate
            // lets an all-dirty run through even if nothing has changed since.
            b.positions = start_positions;
            b.routes = start_routes;
            return;
        }
        spdlog::debug("board: a space moved {} yd or more up or down and stayed so", 3);
    }
    // A run without a jump, or one that accepted it, ends the wait.
    b.quiet_since.reset();

    std::vector<std::uint8_t> looked_at = done;
    for (std::size_t i = 0; i < n; ++i) looked_at[i] |= no_ground[i];
    b.area_stamps = kept_area_stamps(dirty, looked_at, fresh, b.area_stamps);
    std::size_t pending = 0;
    // Only dirty spaces that were not looked at ask for a rerun. Spaces without ground wait for
    // their area to change instead.
    for (std::size_t i = 0; i < n; ++i) pending += dirty[i] && !looked_at[i] ? 1 : 0;
    b.rerun = pending > 0;
    const auto rough = std::count_if(b.retry.begin(), b.retry.end(), [](std::uint8_t r) { return r != 0; });
    spdlog::trace("settle: done {} pending {} rough {} calm {}", done_count, pending, rough, calm);

    // The ground walk may have rebuilt legs whose two ends were not placed in this run. They get
    // their earlier routes back so that they still match the positions.
    if (!all_dirty)
        for (SpaceIx i = 0; i < n; ++i)
            for (std::size_t k = 0; k < b.next[i].size(); ++k) {
                const SpaceIx j = b.next[i][k];
                if (done[i] || done[j] || i >= start_routes.size() || k >= start_routes[i].size()) continue;
                b.routes[i][k] = start_routes[i][k];
            }
    // Completeness is only ever set here and not taken back. From then on, jumps are held back.
    if (b.all_grounded && !b.rerun) b.complete = true;

    repair_ways(b, done, ground, world, *walls);
    std::vector<std::string> problems;
    if (check || env_set("VAKLE_AUDIT")) {
        // The smoothing line looks at the walk map when one is loaded.
        const std::shared_ptr<const WalkMap> smooth_map =
            strict_map || !env_set("VAKLE_SMOOTH") ? strict_map : walk_map_now();
        problems = audit_board(b, ground, world, *walls, {hints, smooth_map.get()});
    }
    if (all_dirty) {
        const std::shared_ptr<const WalkMap> report_map = strict_map ? strict_map : walk_map_now();
        if (report_map)
            for (std::string& p : stand_ground_report(b, *report_map)) problems.push_back(std::move(p));
    }
    // The list of models is built when the first stand asks for a banner spot, at most once per
    // run, and not at all if none does.
    std::optional<std::vector<SpawnedModel>> placed;
    const ModelTree tree = model_tree(parents, pawns);
    place_stands(b, done, all_dirty, world, [&](std::size_t k) {
        if (!placed) placed = spawned_models(models);
        const auto near = models_near(*placed, tree, b.positions[b.stand_spaces[k]], 9.0f);
        return banner_spot(b, k, ground, world, *walls, near);
    });
    if (!problems.empty() && spdlog::should_log(spdlog::level::debug))
        spdlog::debug("board: {} problems: {}", problems.size(), fmt::join(problems, "; "));
    // The slots share the run's budget; what it leaves is made by the next runs.
    SlotWork slot_work{[&budget] { return budget.over(budget.candidate); }, std::move(b.slots_due)};
    // The due flags were moved into the slot work, so the Board's own list must not be relied on
    // during this call. It is filled again right after.
    b.slots = place_pawn_slots(done, b, b.slots, n, start_positions, *walls, world, ground, &slot_work);
    b.slots_due = std::move(slot_work.due);
    // Slots still due ask for another run, which also keeps the board from counting as settled
    // below.
    if (std::any_of(b.slots_due.begin(), b.slots_due.end(), [](std::uint8_t d) { return d != 0; })) b.rerun = true;
    // Settled once every space has stood on ground with nothing left over.
    if (!b.rerun && b.all_grounded) b.settled_once = true;
    for (SpaceIx i = 0; i < b.slots.size(); ++i)
        if (auto text = spacing_problem(i, b.slots[i])) problems.push_back(std::move(*text));
    b.problems = std::move(problems);

    // Without a render context or renderer there is no mesh store, and the markers are placed with
    // a null pointer instead.
    engine::render::Assets<engine::render::Mesh>* meshes =
        render && (*render)->renderer ? &(*render)->renderer->meshes() : nullptr;
    for (auto [marker, transform] : spaces) {
        // Writing past the change detection keeps untouched markers from being reported as changed
        // in every run; both parts are flagged by hand only when the placing reports a change.
        SpaceMarker& m = marker.bypass_change_detection();
        engine::Transform& t = transform.bypass_change_detection();
        if (place_space_marker(m, t, b, done, ground, world, meshes)) {
            marker.set_changed();
            transform.set_changed();
        }
    }
    // A stand whose index has no computed spot keeps its present place.
    for (auto [stand, transform] : stands)
        if (stand.stand < b.stand_spots.size()) transform->translation = b.stand_spots[stand.stand];
}

}  // namespace vakle::world
