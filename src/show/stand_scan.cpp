/*
 * Searches the ground around a space for the cheapest stall kind and position. It builds a walk
 * map, collects separate ground patches from seeds around the space, then tries each suitable kind
 * along the patch outlines and after that directly beside the space. Both passes of a kind share
 * one running best, and a candidate reaches the full stall check only if it would beat that best.
 * Rejected candidates are tallied by reason, and the winners of the kinds are compared at the end
 * with a surcharge for their place in the list.
 */
#include "show/stand_scan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "quorvex_render/pathfinding.hpp"
#include "quorvex_render/walkmap.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"

namespace vakle::show {

namespace walkmap = quorvex_render::walkmap;

namespace {

// Half the side of the mapped square, which is therefore 28 by 28 around the space.
constexpr float MAP_REACH = 14.0f;
// In radians, about 6.9 degrees. It limits the spot check and also decides whether the result
// takes the ground's normal as its up direction.
constexpr float MAX_TILT = 0.12f;

struct Patch {
    glm::vec3 seed{0.0f};
    // True only for the patch grown from the space itself; it decides which way a stall faces at
    // the outline.
    bool own = false;
};

struct Best {
    // Lower is better.
    float cost = 0.0f;
    glm::vec3 centre{0.0f};
    glm::vec3 facing{0.0f};
};

// Only a top byte of exactly 1 passes, so the 0 that colour_at gives for no node is not real.
bool real_colour(std::uint32_t c) { return (c >> 24) == 1u; }

// Distance over the three low bytes; the top byte is ignored. Differences of 20 in all three give
// about 34.6, just over the limit of 34 used below.
float colour_distance(std::uint32_t a, std::uint32_t b) {
    float sum = 0.0f;
    for (int shift : {16, 8, 0}) {
        // Converted before subtracting, because an unsigned 10 - 20 would wrap around.
        const float d = static_cast<float>((a >> shift) & 0xFFu) - static_cast<float>((b >> shift) & 0xFFu);
        sum += d * d;
    }
    return std::sqrt(sum);
}

std::uint32_t colour_at(const walkmap::WalkMap& map, glm::vec3 p) {
    const walkmap::WalkNode* node = map.node_at(p, 1.0f);
    return node ? node->colour : 0u;
}

// Horizontal and of length 1; (0, 0, 1) when it has no horizontal part.
glm::vec3 flat_unit(glm::vec3 v) {
    const glm::vec3 flat{v.x, 0.0f, v.z};
    const float len = glm::length(flat);
    return len > 1e-6f ? flat / len : glm::vec3{0.0f, 0.0f, 1.0f};
}

// The passes vary only the size and the allowed missing ground. Mixed ground is judged apart from
// this, by mixed_ground on a wider footprint.
walkmap::SpotLimits limits(float w, float d, float missing) {
    walkmap::SpotLimits l;
    l.width = w;
    l.depth = d;
    l.max_unevenness = 0.18f;
    l.max_roughness = 0.6f;
    l.max_missing = missing;
    l.max_other_ground = 1.0f;
    l.max_tilt = MAX_TILT;
    l.allow_steps = true;
    return l;
}

bool mixed_ground(const walkmap::Footprint& fp) {
    // More than 4 percent: of 100 samples, 4 on other ground still pass and 5 do not.
    return static_cast<float>(fp.other_ground) > static_cast<float>(fp.samples) / 25.0f;
}

// Holds references to the context and the map, so both must outlive it. One object serves all
// stall kinds, which lets the notes add up across them.
class Scan {
public:
    Scan(const PlacementContext& context, const walkmap::WalkMap& map, glm::vec3 space, glm::vec3 heading,
         std::optional<std::uint64_t> stand)
        : c_(context), map_(map), space_(space), heading_(heading), stand_(stand) {}

    std::map<std::string, std::size_t> notes;

    std::optional<float> floor_at(glm::vec3 p) const {
        return world::floor_near_height(c_.terrain, c_.collision, p, space_.y);
    }

    std::vector<Patch> patches() const {
        // The space must stay the first seed, since index 0 marks its own patch below. The rings
        // add up to 64 more, and directions without a floor are left out.
        std::vector<glm::vec3> seeds{space_};
        for (const float r : {2.0f, 3.5f, 5.0f, 6.5f}) {
            for (int k = 0; k < 16; ++k) {
                const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 16.0f;
                const glm::vec3 p{space_.x + r * std::cos(a), space_.y, space_.z + r * std::sin(a)};
                if (const auto h = floor_at(p)) seeds.push_back({p.x, *h, p.z});
            }
        }
        std::set<std::pair<std::int32_t, std::int32_t>> covered;
        std::vector<Patch> out;
        for (std::size_t s = 0; s < seeds.size(); ++s) {
            const glm::vec3 seed = seeds[s];
            if (std::fabs(seed.y - space_.y) > 1.0f) continue;
            // Cells are counted 1 unit wide from the map's origin; this must agree with the
            // numbering in PatchCell or the covered test fails to match.
            const auto cell = std::make_pair(static_cast<std::int32_t>(std::floor(seed.x - map_.origin_x)),
                                             static_cast<std::int32_t>(std::floor(seed.z - map_.origin_z)));
            // A seed on ground an earlier patch already took is skipped, so the same patch is not
            // scanned again for every seed that falls on it.
            if (covered.count(cell)) continue;
            const std::vector<walkmap::PatchCell> cells = map_.ground_patch(seed, 1.0f, 11.0f);
            // A patch this small is dropped before its cells are marked, so a later seed there is
            // still tried.
            if (cells.size() < 6) continue;
            for (const walkmap::PatchCell& pc : cells) covered.insert({pc.cx, pc.cz});
            out.push_back({seed, s == 0});
        }
        return out;
    }

    void note(const std::string& text) { ++notes[text]; }

    // The final stall check; true when the candidate passed it.
    bool final_check(const files::Stall& kind, glm::vec3 centre, glm::vec3 facing) {
        const StallFootprint fp{kind.size[0], kind.size[1], centre, facing};
        if (auto problem = stall_spot_problem(c_, fp, space_, stand_)) {
            note(*problem);
            return false;
        }
        return true;
    }

    void edge_pass(const files::Stall& kind, const Patch& patch, std::uint32_t space_colour,
                   std::optional<Best>& best) {
        const float w = kind.size[0], d = kind.size[1];
        const std::uint32_t patch_colour = patch.own ? space_colour : colour_at(map_, patch.seed);
        for (const walkmap::EdgeFrame& edge : map_.patch_outline(patch.seed, 9.0f)) {
            // What passes here adds at most 8 * 0.25 = 2 to the cost below.
            if (edge.straightness < 0.75f) continue;
            const glm::vec3 p = edge.position, e = edge.tangent, n = edge.normal;
            glm::vec3 facing;
            float setback;
            // The centre lies on the -n side of the outline in both cases. On the space's own
            // patch the stall turns its back to the outline, 0.15 from it; on another patch it
            // turns its front to the outline.
            if (patch.own) {
                facing = -n;
                setback = 0.15f;
            } else {
                facing = n;
                // How far the space lies beyond the outline along n. The setback makes up the rest
                // to 1.8: g = 0.5 gives 1.3, while g = 1.5 would give 0.3 and is raised to 0.8.
                const float g = (space_.x - p.x) * n.x + (space_.z - p.z) * n.z;
                setback = std::clamp(1.8f - g, 0.8f, 3.0f);
            }
            const glm::vec3 c0 = p - n * (setback + d / 2.0f);
            // Slides the stall along the edge to line up with the space, by 2.5 at most; what
            // remains shows up as q.
            const float t = std::clamp(glm::dot(space_ - c0, e), -2.5f, 2.5f);
            const glm::vec3 shifted = c0 + e * t;
            const auto floor = floor_at(shifted);
            if (!floor) continue;
            const glm::vec3 centre{shifted.x, *floor, shifted.z};
            // f is the distance from the stall's front to the space, q the sideways offset from
            // its middle line.
            const float f = (space_.x - centre.x) * facing.x + (space_.z - centre.z) * facing.z - d / 2.0f;
            const float q = std::fabs((space_.z - centre.z) * facing.x - (space_.x - centre.x) * facing.z);
            // A stall 3 wide allows q up to 1.0, which keeps the space 0.5 inside its ends; stalls
            // narrower than 2 still get 0.5.
            if (!(f >= 1.6f && f <= 7.0f) || q > std::max(w / 2.0f - 0.5f, 0.5f)) {
                note("space not before it");
                continue;
            }
            const glm::vec3 front = centre + facing * (d / 2.0f);
            if (!quorvex_render::pathfinding::step_between(c_.terrain, c_.collision.store.get(),
                                                           {front.x, space_.y, front.z}, space_)
                     .ok() ||
                !street_seen_from(c_.board, c_.walls, c_.models, front)) {
                note("something between it and the space");
                continue;
            }
            const walkmap::Spot spot{centre, flat_unit(facing)};
            // Missing ground is tolerated only along an open edge of the space's own patch.
            const auto checked = map_.check_spot(spot, limits(w, d, patch.own && edge.open ? 0.25f : 0.0f));
            if (!checked.ok()) {
                note(checked.error());
                continue;
            }
            // Measured larger than the stall, by 0.4 in width and 1.4 in depth, so a change of
            // ground just outside it counts too.
            const walkmap::Footprint wide = map_.measure_footprint(spot, w + 0.4f, d + 1.4f);
            const std::uint32_t fc = wide.ground_colour;
            // An unknown colour, 0 on either side, does not reject. Two terrain colours closer
            // than 34 pass as the same ground, but terrain against NOT_TERRAIN_COLOUR differs
            // whatever the distance.
            const bool colours_differ = patch_colour != 0 && fc != 0 && patch_colour != fc &&
                                        !(patch_colour != walkmap::NOT_TERRAIN_COLOUR &&
                                          fc != walkmap::NOT_TERRAIN_COLOUR && colour_distance(patch_colour, fc) < 34.0f);
            if (colours_differ || mixed_ground(wide)) {
                note("on two kinds of ground");
                continue;
            }
            // For a depth of 2 the centre must be 2.6 from the walk. Open edges skip this and
            // leave the walk to the final check.
            if (patch.own && !edge.open && world::walk_distance(c_.board, centre) < d / 2.0f + 1.6f) {
                note("on the walk");
                continue;
            }
            // With q = 0.5, f = 2 and straightness 0.9 the cost is 0.5 + 1.6 + 0.8 = 2.9.
            const float cost = q + 0.8f * f + 8.0f * (1.0f - edge.straightness);
            // Compared before the final check, which walks the whole footprint grid; on a tie the
            // earlier candidate stays.
            if (best && best->cost <= cost) continue;
            if (final_check(kind, centre, facing)) best = Best{cost, centre, facing};
        }
    }

    // Tries spots at right angles to the heading on both sides, without needing an outline. The
    // front faces the space at distance r, and o shifts the stall along the heading.
    void side_pass(const files::Stall& kind, std::uint32_t space_colour, std::optional<Best>& best) {
        const float w = kind.size[0], d = kind.size[1];
        const glm::vec3 h = heading_;
        for (const glm::vec3 side : {glm::vec3{-h.z, 0.0f, h.x}, glm::vec3{h.z, 0.0f, -h.x}}) {
            const glm::vec3 facing = flat_unit(-side);
            for (const float r : {1.8f, 2.3f, 2.8f, 3.4f}) {
                for (const float o : {0.0f, -0.8f, 0.8f}) {
                    const glm::vec3 probe = space_ + side * (d / 2.0f + r) + h * o;
                    const auto floor = floor_at(probe);
                    if (!floor) continue;
                    const glm::vec3 centre{probe.x, *floor, probe.z};
                    const walkmap::Spot spot{centre, facing};
                    const auto checked = map_.check_spot(spot, limits(w, d, 0.0f));
                    if (!checked.ok()) {
                        note(checked.error());
                        continue;
                    }
                    const walkmap::Footprint wide = map_.measure_footprint(spot, w + 0.4f, d + 1.4f);
                    if (mixed_ground(wide)) {
                        note("on two kinds of ground");
                        continue;
                    }
                    // Without the context's free flag, a stall here must stand on ground that
                    // differs from the space's.
                    if (!c_.free && on_street_ground(wide.ground_colour, space_colour)) {
                        note("free on the street's own ground");
                        continue;
                    }
                    const float depth = map_.clear_depth(spot, w, d, 6.0f);
                    // The fixed 4.0 favours outline spots: even the nearest spot here costs 0.8 *
                    // 1.8 + 4.0 = 5.44 before the clear depth is added.
                    const float cost = std::fabs(o) + 0.8f * r + 4.0f + 0.3f * depth;
                    if (best && !(cost < best->cost)) continue;
                    if (final_check(kind, centre, facing)) best = Best{cost, centre, facing};
                }
            }
        }
    }

private:
    static bool on_street_ground(std::uint32_t footprint, std::uint32_t space) {
        // Missing colours count as street ground, so a doubtful spot is refused rather than
        // accepted.
        if (!real_colour(footprint) || space == 0 || footprint == space) return true;
        return real_colour(space) && colour_distance(footprint, space) < 34.0f;
    }

    const PlacementContext& c_;
    const walkmap::WalkMap& map_;
    glm::vec3 space_;
    glm::vec3 heading_;
    std::optional<std::uint64_t> stand_;
};

}  // namespace

StallFit stand_scan(const PlacementContext& context, glm::vec3 space, glm::vec3 heading,
                    std::optional<std::uint64_t> stand, bool by_water) {
    StallFit fit;
    auto built = walkmap::WalkMap::build(context.terrain, context.collision, context.water, space.x - MAP_REACH,
                                         space.z - MAP_REACH, space.x + MAP_REACH, space.z + MAP_REACH);
    if (!built.ok()) {
        ++fit.notes[built.error().text];
        return fit;
    }
    // Must live until the end of the function: the scan refers to it and the winner is measured on
    // it again.
    const walkmap::WalkMap map = std::move(built).value();
    Scan scan(context, map, space, heading, stand);
    const std::vector<Patch> patches = scan.patches();
    const std::uint32_t space_colour = colour_at(map, space);
    std::optional<std::pair<std::size_t, Best>> overall;
    for (std::size_t i = 0; i < context.stalls.size(); ++i) {
        const files::Stall& kind = context.stalls[i];
        // A kind that leaves by_water unset is tried in both cases.
        if (kind.by_water && *kind.by_water != by_water) continue;
        std::optional<Best> best;
        for (const Patch& patch : patches) scan.edge_pass(kind, patch, space_colour, best);
        scan.side_pass(kind, space_colour, best);
        if (!best) continue;
        // Each place further down the list costs 1 more, so kind 2 must be over 2 cheaper than
        // kind 0 to win. It is added after both passes, which compare costs without it.
        best->cost += static_cast<float>(i);
        if (!overall || best->cost < overall->second.cost) overall = std::make_pair(i, *best);
    }
    // The counts run over all kinds, so one position can be counted several times.
    fit.notes = std::move(scan.notes);
    if (!overall) return fit;
    const auto& [kind, best] = *overall;
    fit.fits = true;
    fit.kind = kind;
    fit.cost = best.cost;
    fit.centre = best.centre;
    fit.facing = best.facing;
    const files::Stall& chosen = context.stalls[kind];
    // Measured afresh at the stall's exact size, because the best candidate keeps only cost,
    // centre and facing.
    const walkmap::Footprint fp =
        map.measure_footprint({best.centre, flat_unit(best.facing)}, chosen.size[0], chosen.size[1]);
    const glm::vec3 normal = glm::length(fp.normal) > 1e-6f ? glm::normalize(fp.normal) : glm::vec3{0, 1, 0};
    // Rounding can push normal.y just over 1, where acos gives NaN and the test would fail on flat
    // ground; the clamp prevents that. The limit corresponds to a normal.y of about 0.993.
    if (std::acos(std::clamp(normal.y, -1.0f, 1.0f)) <= MAX_TILT) fit.up = normal;
    return fit;
}

}  // namespace vakle::show
