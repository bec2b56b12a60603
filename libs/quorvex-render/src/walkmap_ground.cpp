// Ground patches, patch outlines, footprints and spot checks on the walk map.
#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "quorvex_render/numeric.hpp"
#include "quorvex_render/walkmap.hpp"

namespace quorvex_render::walkmap {

namespace {

// Distance in the x/z plane only; height is ignored, so a cell far above or below can still count
// as near.
float horizontal(glm::vec3 a, float x, float z) {
    const float dx = a.x - x, dz = a.z - z;
    return std::sqrt(dx * dx + dz * dz);
}

// Footprint sample intervals per side: two per unit, bounded so a huge size cannot hang a caller.
constexpr uint32_t MAX_FOOTPRINT_INTERVALS = 2048;
// Ceiling on the half-unit steps in clear_depth, so an enormous limit still ends; 1,048,576 steps
// of 0.5 reach 524,288 units.
constexpr uint32_t MAX_DEPTH_STEPS = 1u << 20;
// Rings of the like-ground probe (radius up to 2048); a clearance read from a file can be anything.
constexpr uint32_t MAX_RINGS = 4096;

// A size of 3.2 gives ceil(6.4) = 7 intervals, hence 8 samples along that side. The lower bound of
// 1 matters because measure_footprint divides by this number, and a size of zero would otherwise
// divide by zero.
uint32_t intervals(float size) {
    return std::clamp<uint32_t>(saturate<uint32_t>(std::ceil(size * 2.0f)), 1u, MAX_FOOTPRINT_INTERVALS);
}

}  // namespace

// Probes rings of 16 points, half a unit apart, and returns the radius of the first ring that
// finds no node or a different ground. If no ring fails, the result is the start node's clearance
// capped by the limit. With a cap of 1.4 the rings at 0.5 and 1.0 are probed, 1.5 ends the loop
// and 1.4 is returned.
float WalkMap::same_ground_radius(glm::vec3 point, float limit) const {
    const WalkNode* start = node_at(point, 0.6f);
    if (!start) return 0.0f;
    const float a = std::min(start->clearance, limit);
    if (a <= 0.5f) return a;
    for (uint32_t ring = 1; ring <= MAX_RINGS; ++ring) {
        const float r = 0.5f * static_cast<float>(ring);
        if (ring > 1 && !(r < a)) break;
        for (uint32_t i = 0; i < 16; ++i) {
            const float angle = static_cast<float>(i) * 0.0625f * 6.2831855f;
            // Probes stay at the start node's height instead of following the ground outwards, so
            // a long slope ends the radius too.
            const glm::vec3 probe(point.x + std::cos(angle) * r, start->y, point.z + std::sin(angle) * r);
            const WalkNode* n = node_at(probe, 0.6f);
            if (!n) return r;
            // A start colour of 0 switches the colour test off. The kind test below needs a
            // nonzero kind on both nodes.
            if (start->colour != 0 && !colours_alike(start->colour, n->colour)) return r;
            if (start->kind != 0 && n->kind != 0 && n->kind != start->kind) return r;
        }
    }
    return a;
}

// Breadth-first flood over linked nodes, starting at the node found for the point; the result is
// empty when there is none. Visits are tracked by node, not by cell, so a cell with two floors can
// appear twice with different heights.
std::vector<PatchCell> WalkMap::ground_patch(glm::vec3 point, float tolerance, float radius) const {
    std::vector<PatchCell> out;
    const auto start = node_index_at(point, tolerance);
    if (!start) return out;
    const uint32_t colour = nodes[*start].colour;
    std::vector<bool> visited(nodes.size(), false);
    struct Item {
        uint32_t node;
        int32_t cx, cz;
    };
    std::deque<Item> queue;
    const auto [sx, sz] = cell_of(point.x, point.z);
    visited[*start] = true;
    queue.push_back({*start, sx, sz});
    while (!queue.empty()) {
        const Item it = queue.front();
        queue.pop_front();
        out.push_back({it.cx, it.cz, nodes[it.node].y});
        for (uint32_t d = 0; d < 8; ++d) {
            // Bit d of links belongs to entry d of WALK_DIRECTIONS; both must keep the same order.
            if (!(nodes[it.node].links & (1u << d))) continue;
            const int32_t nx = it.cx + WALK_DIRECTIONS[d][0], nz = it.cz + WALK_DIRECTIONS[d][1];
            const glm::vec3 c = cell_centre(nx, nz, 0.0f);
            // The radius runs from the requested point to the cell centre. Writing the comparison
            // negated also rejects a NaN distance or radius.
            if (!(horizontal(c, point.x, point.z) <= radius) || !inside(nx, nz)) continue;
            // The search height is that of the node being left, so the patch can climb or descend
            // a slope well beyond 1.1 in total.
            const auto n = closest_in_cell(nx, nz, nodes[it.node].y, 1.1f);
            if (!n || visited[*n]) continue;
            // Marked before the colour test, so a node enters the queue at most once and a
            // rejected one is not tested again. The comparison uses the start colour, which stops
            // the patch from drifting through a gradual change of colour.
            visited[*n] = true;
            if (colours_alike(colour, nodes[*n].colour)) queue.push_back({*n, nx, nz});
        }
    }
    return out;
}

// Collects border cells with outward normals, then fits a line through the border points around
// each of them to get a smoothed edge frame.
std::vector<EdgeFrame> WalkMap::patch_outline(glm::vec3 point, float radius) const {
    // The patch is gathered 2 units beyond the radius so that its own cut-off rim is not mistaken
    // for an edge by cells inside the radius.
    const auto patch = ground_patch(point, 1.0f, radius + 2.0f);
    std::set<std::pair<int32_t, int32_t>> in_patch;
    for (const PatchCell& c : patch) in_patch.insert({c.cx, c.cz});
    std::vector<OutlinePoint> outline;
    static constexpr int32_t SIDES[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const PatchCell& c : patch) {
        const glm::vec3 centre = cell_centre(c.cx, c.cz, c.y);
        if (!(horizontal(centre, point.x, point.z) <= radius)) continue;
        float fx = 0.0f, fz = 0.0f;
        bool open = false;
        for (const auto& s : SIDES) {
            const int32_t nx = c.cx + s[0], nz = c.cz + s[1];
            if (in_patch.count({nx, nz})) continue;
            // Sums the directions of the sides that leave the patch. With +x and +z missing the
            // sum is (1, 1), which normalises to about (0.707, 0.707).
            fx += static_cast<float>(s[0]);
            fz += static_cast<float>(s[1]);
            // Open means there is no ground at about this height beyond the side, as opposed to
            // ground that merely falls outside the patch.
            if (!inside(nx, nz) || !closest_in_cell(nx, nz, c.y, 0.6f)) open = true;
        }
        // Zero for interior cells, and also for a strip one cell wide whose opposite sides cancel.
        // Either would divide by a zero length below.
        if (fx == 0.0f && fz == 0.0f) continue;
        const float len = std::sqrt(fx * fx + fz * fz);
        outline.push_back({centre, glm::vec3(fx / len, 0.0f, fz / len), open});
    }
    std::vector<EdgeFrame> frames;
    for (const OutlinePoint& p : outline) {
        // These pointers stay valid because outline is complete before this loop and is not
        // changed in it.
        std::vector<const OutlinePoint*> near;
        for (const OutlinePoint& q : outline)
            if (horizontal(q.position, p.position.x, p.position.z) <= 2.5f) near.push_back(&q);
        // The point itself is in the list, so at least two others must lie within 2.5 units.
        if (near.size() < 3) continue;
        float mx = 0.0f, mz = 0.0f;
        for (const OutlinePoint* q : near) {
            mx += q->position.x;
            mz += q->position.z;
        }
        mx /= static_cast<float>(near.size());
        mz /= static_cast<float>(near.size());
        float sxx = 0.0f, szz = 0.0f, sxz = 0.0f;
        for (const OutlinePoint* q : near) {
            const float dx = q->position.x - mx, dz = q->position.z - mz;
            sxx += dx * dx;
            szz += dz * dz;
            sxz += dx * dz;
        }
        // Angle of the main axis of the scatter around the mean. Points spread along x only have
        // szz = sxz = 0, so theta is 0 and the tangent is (1, 0, 0).
        const float theta = 0.5f * std::atan2(2.0f * sxz, sxx - szz);
        const float ct = std::cos(theta), st = std::sin(theta);
        float across = 0.0f, along = 0.0f, nx = 0.0f, nz = 0.0f;
        std::size_t open = 0;
        for (const OutlinePoint* q : near) {
            const float dx = q->position.x - mx, dz = q->position.z - mz;
            across += (dz * ct - dx * st) * (dz * ct - dx * st);
            along += (dx * ct + dz * st) * (dx * ct + dz * st);
            nx += q->normal.x;
            nz += q->normal.z;
            if (q->open) ++open;
        }
        EdgeFrame f;
        f.tangent = glm::vec3(ct, 0.0f, st);
        // Compares spread across the line with spread along it: 1 against 16 gives 1 - 0.25 =
        // 0.75, and a perfect line gives 1. The floor of 0.001 avoids dividing by zero when the
        // points nearly coincide.
        f.straightness = 1.0f - std::min(1.0f, std::sqrt(across / std::max(along, 0.001f)));
        // The tangent has two perpendiculars; this takes the one that agrees with the summed
        // outward normals, so the normal points out of the patch.
        f.normal = (-st * nx + ct * nz >= 0.0f) ? glm::vec3(-st, 0.0f, ct) : glm::vec3(st, -0.0f, -ct);
        // A strict majority is needed: 2 open points of 4 are not enough, 3 are.
        f.open = 2 * open > near.size();
        // Sits half a unit outside the averaged edge, but keeps the height of the outline point it
        // was built for.
        f.position = glm::vec3(mx + 0.5f * f.normal.x, p.position.y, mz + 0.5f * f.normal.z);
        frames.push_back(f);
    }
    return frames;
}

// Samples a grid centred on the spot, both borders included, then derives a fitted plane and the
// prevailing ground colour from the samples that hit ground. If none do, min_y and min_clearance
// stay at infinity and max_y at minus infinity.
Footprint WalkMap::measure_footprint(const Spot& spot, float width, float depth) const {
    Footprint fp;
    fp.min_y = INFINITY;
    fp.max_y = -INFINITY;
    fp.min_clearance = INFINITY;
    const uint32_t a = intervals(width), b = intervals(depth);
    const glm::vec3 P = spot.position, F = spot.facing;
    struct Kept {
        float x, y, z;
    };
    std::vector<Kept> kept;
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i <= a; ++i) {
        // Runs from minus half the width to plus half: a width of 3 has 6 intervals and gives
        // -1.5, -1.0 and so on up to 1.5.
        const float u = (static_cast<float>(i) / static_cast<float>(a) - 0.5f) * width;
        for (uint32_t j = 0; j <= b; ++j) {
            const float v = (static_cast<float>(j) / static_cast<float>(b) - 0.5f) * depth;
            // Depth runs along the facing and width along its horizontal perpendicular (-F.z,
            // F.x). The facing is not normalised here, so its horizontal length scales the
            // footprint.
            const float x = P.x - u * F.z + v * F.x;
            const float z = P.z + u * F.x + v * F.z;
            ++fp.samples;
            const auto [cx, cz] = cell_of(x, z);
            const auto n = closest_in_cell(cx, cz, P.y, 1.0f);
            if (!n) {
                ++fp.missing;
                continue;
            }
            const WalkNode& node = nodes[*n];
            kept.push_back({x, node.y, z});
            fp.min_y = std::min(fp.min_y, node.y);
            fp.max_y = std::max(fp.max_y, node.y);
            fp.max_roughness = std::max(fp.max_roughness, node.roughness);
            fp.min_clearance = std::min(fp.min_clearance, node.clearance);
            if (node.step == 2 || node.step == 3) ++fp.step_samples;
            // Nodes with colour 0 take no part in the vote below and are never counted as other
            // ground.
            if (node.colour != 0) colours.push_back(node.colour);
        }
    }
    if (kept.size() >= 3) {
        float m = 0.0f;
        for (const Kept& k : kept) m += k.y;
        m /= static_cast<float>(kept.size());
        float sxx = 0, szz = 0, sxz = 0, sxy = 0, szy = 0;
        for (const Kept& k : kept) {
            const float dx = k.x - P.x, dz = k.z - P.z, dy = k.y - m;
            // Least-squares sums for a plane that has the mean height at the spot's centre and the
            // slopes gx and gz. Ground rising 0.5 per unit of x gives gx = 0.5 and a normal near
            // (-0.447, 0.894, 0).
            sxx += dx * dx;
            szz += dz * dz;
            sxz += dx * dz;
            sxy += dx * dy;
            szy += dz * dy;
        }
        const float det = sxx * szz - sxz * sxz;
        // The determinant vanishes when the samples lie on one line, as with a width of zero;
        // normal and unevenness then keep their initial values.
        if (std::fabs(det) >= 0.0001f) {
            const float gx = (szz * sxy - sxz * szy) / det;
            const float gz = (sxx * szy - sxz * sxy) / det;
            fp.normal = glm::vec3(-gx, 1.0f, -gz) / std::sqrt(gx * gx + 1.0f + gz * gz);
            float worst = 0.0f;
            for (const Kept& k : kept)
                worst = std::max(worst, std::fabs(k.y - (m + gx * (k.x - P.x) + gz * (k.z - P.z))));
            // Largest vertical distance from the fitted plane, so an even slope scores about zero
            // however steep it is.
            fp.unevenness = worst;
        }
    }
    if (!colours.empty()) {
        auto likes = [&](uint32_t s) {
            uint64_t n = 0;
            for (uint32_t c : colours) n += colours_alike(c, s) ? 1 : 0;
            return n;
        };
        uint32_t candidate = colours[0];
        uint64_t best = likes(candidate);
        for (std::size_t i = 1; i < colours.size(); ++i) {
            const uint64_t l = likes(colours[i]);
            // On a tie the later sample's colour wins.
            if (l >= best) {
                candidate = colours[i];
                best = l;
            }
        }
        fp.ground_colour = candidate;
        fp.other_ground = colours.size() - best;
    }
    return fp;
}

// Tests run in a fixed order and the first failure supplies the message, so a spot with several
// problems reports only one.
platform::Result<Footprint, std::string> WalkMap::check_spot(const Spot& spot, const SpotLimits& limits) const {
    const Footprint fp = measure_footprint(spot, limits.width, limits.depth);
    const float n = static_cast<float>(fp.samples);
    // The allowance is a share of all samples: 0.1 of 49 is 4.9, so 4 misses pass and 5 fail.
    if (static_cast<float>(fp.missing) > limits.max_missing * n) return platform::err(std::string("not all on ground"));
    float level = fp.max_y - fp.min_y;
    // A positive tilt limit, in radians, judges the slope separately and measures level against
    // the fitted plane. Otherwise the full height range counts: a 0.5 slope over 4 units has a
    // range of 2 but almost no unevenness.
    if (limits.max_tilt > 0.0f) {
        const float tilt = std::acos(fp.normal.y / glm::length(fp.normal));
        if (tilt > limits.max_tilt) return platform::err(std::string("too steep"));
        level = fp.unevenness;
    }
    if (level > limits.max_unevenness) return platform::err(std::string("not level"));
    if (fp.max_roughness > limits.max_roughness) return platform::err(std::string("rough ground"));
    if (!limits.allow_steps && fp.step_samples > 0) return platform::err(std::string("on stairs or a step"));
    if (static_cast<float>(fp.other_ground) > n * limits.max_other_ground)
        return platform::err(std::string("on two kinds of ground"));
    return fp;
}

float WalkMap::clear_depth(const Spot& spot, float width, float depth, float limit) const {
    if (!(limit > 0.0f)) return limit;
    const glm::vec3 P = spot.position, F = spot.facing;
    float result = limit;
    for (const float s : {-0.4f, 0.0f, 0.4f}) {
        float d = 0.0f;
        for (uint32_t step = 0; step < MAX_DEPTH_STEPS; ++step) {
            // Samples the middle of the next half-unit step: with a depth of 4 the first two lie
            // at -2.25 and -2.75.
            const float back = -0.5f * depth - d - 0.25f;
            const float x = P.x - s * width * F.z + back * F.x;
            const float z = P.z + s * width * F.x + back * F.z;
            const auto [cx, cz] = cell_of(x, z);
            const auto n = closest_in_cell(cx, cz, P.y, 1.0f);
            if (!n) break;
            const float c = nodes[*n].clearance;
            // Roomy nodes advance half a unit; a tight one adds its own clearance and ends the
            // line. Clearances of 1.2, 0.9 and 0.4 give 0.5 + 0.5 + 0.4 = 1.4.
            if (c > 0.6f) {
                d += 0.5f;
                if (!(d < limit)) {
                    d = limit;
                    break;
                }
            } else {
                d += c;
                break;
            }
        }
        result = std::min(result, d);
    }
    return result;
}

}  // namespace quorvex_render::walkmap
