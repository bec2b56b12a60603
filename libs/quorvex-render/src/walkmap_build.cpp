// Walk map building: nodes from the floor queries, links, clearance, roughness and step classes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <queue>

#include <fmt/format.h>

#include "floor_sets.hpp"
#include "segment_pair.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

namespace quorvex_render::walkmap {

namespace {

uint32_t span_cells(float span) { return std::max<uint32_t>(1u, saturate<uint32_t>(std::ceil(span))); }

// The packed lists of the four-unit collision cells around the area, read once: the floors of a
// walk-map cell read their list from here, and the link tests over bare cells (which find nothing)
// are skipped.
class ListedCells {
public:
    ListedCells(const collision::CollisionStore& store, float min_x, float min_z, float max_x, float max_z)
        : store_(store),
          rect_(collision::cells_of_box(min_x - 2.0f, min_z - 2.0f, max_x + 2.0f, max_z + 2.0f)) {
        width_ = static_cast<std::size_t>(int64_t{rect_.x1} - rect_.x0 + 1);
        lists_.resize(width_ * static_cast<std::size_t>(int64_t{rect_.z1} - rect_.z0 + 1));
        for (int64_t z = rect_.z0; z <= rect_.z1; ++z)
            for (int64_t x = rect_.x0; x <= rect_.x1; ++x)
                lists_[index(x, z)] = store.index.cell(CellKey{static_cast<int32_t>(x), static_cast<int32_t>(z)});
    }
    // Whether the cell rectangle may hold a triangle (cells outside the read rectangle may).
    bool may_block(int32_t x0, int32_t z0, int32_t x1, int32_t z1) const {
        if (x0 < rect_.x0 || z0 < rect_.z0 || x1 > rect_.x1 || z1 > rect_.z1) return true;
        for (int64_t z = z0; z <= z1; ++z)
            for (int64_t x = x0; x <= x1; ++x)
                if (!lists_[index(x, z)].empty()) return true;
        return false;
    }
    std::span<const collision::PackedTriangle> list(int32_t x, int32_t z) const {
        if (x < rect_.x0 || z < rect_.z0 || x > rect_.x1 || z > rect_.z1) return store_.index.cell(CellKey{x, z});
        return lists_[index(x, z)];
    }

private:
    std::size_t index(int64_t x, int64_t z) const {
        return static_cast<std::size_t>(z - rect_.z0) * width_ + static_cast<std::size_t>(x - rect_.x0);
    }
    const collision::CollisionStore& store_;
    CellRect rect_;
    std::size_t width_ = 0;
    std::vector<std::span<const collision::PackedTriangle>> lists_;
};

// The collision cell coordinate of each of `count` walk-map columns (or rows) at `at(k)`, with one
// more on either side: entry k + 1 for k in [-1, count].
template <class At>
std::vector<int32_t> collision_columns(uint32_t count, At&& at) {
    std::vector<int32_t> out(std::size_t{count} + 2);
    for (int64_t k = -1; k <= int64_t{count}; ++k)
        // The collision cells' axes are alike: the x of the cell of (v, v) is the cell of v on either axis.
        out[static_cast<std::size_t>(k + 1)] = collision::cell_of(at(static_cast<int32_t>(k)), at(static_cast<int32_t>(k))).x;
    return out;
}

}  // namespace

bool mentions_any(std::span<const std::string_view> words, std::string_view text) {
    for (std::string_view w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

uint8_t ground_kind_of_texture(std::string_view path) {
    std::string name(path);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    static constexpr std::string_view masonry[] = {"brick", "tile", "slab", "flagstone", "plaza", "marble"};
    static constexpr std::string_view paved[] = {"cobble", "road",  "pave",      "street",   "plank",
                                                 "floor",  "stonepath", "stoneroad", "walkway"};
    static constexpr std::string_view dirt[] = {"dirt", "path", "gravel", "mud", "trail", "track"};
    static constexpr std::string_view plants[] = {"grass", "flower", "leaf",   "leaves", "moss",
                                                  "bush",  "brush",  "scrub",  "weed",   "lawn",
                                                  "clover", "fern",  "meadow", "garden", "hedge"};
    static constexpr std::string_view sand[] = {"sand", "beach", "dune"};
    static constexpr std::string_view rock[] = {"rock", "cliff", "boulder", "mountain", "stone"};
    struct List {
        uint8_t kind;
        std::span<const std::string_view> words;
    };
    const List lists[] = {{7, masonry}, {1, paved}, {2, dirt}, {3, plants}, {4, sand}, {5, rock}};
    for (const List& l : lists)
        if (mentions_any(l.words, name)) return l.kind;
    return 0;
}

bool WalkMap::covers(float min_x, float min_z, float max_x, float max_z) const {
    return origin_x == min_x && origin_z == min_z && width == span_cells(max_x - min_x) &&
           height == span_cells(max_z - min_z);
}

platform::Result<WalkMap, BuildError> WalkMap::build(const terrain::TerrainHeights& terrain,
                                                     const collision::WorldCollision& world,
                                                     const water::WaterLevels& water, float min_x, float min_z,
                                                     float max_x, float max_z) {
    if (!std::isfinite(min_x) || !std::isfinite(min_z) || !std::isfinite(max_x) || !std::isfinite(max_z))
        return platform::err(BuildError{"walk map: the area's bounds are not finite"});
    WalkMap m;
    m.width = span_cells(max_x - min_x);
    m.height = span_cells(max_z - min_z);
    const uint64_t cells = uint64_t{m.width} * m.height;
    if (cells > MAX_BUILD_CELLS)
        return platform::err(BuildError{fmt::format("walk map: an area of {} x {} cells is larger than the limit of {} cells",
                                                    m.width, m.height, MAX_BUILD_CELLS)});
    m.origin_x = min_x;
    m.origin_z = min_z;
    const collision::CollisionStore& store = world.store.get();
    m.offsets.clear();
    m.offsets.reserve(cells + 1);
    m.nodes.reserve(cells);
    collision::detail::FloorSets floors;
    terrain::GroundCursor ground(terrain);
    const ListedCells listed(store, min_x, min_z, max_x, max_z);
    // Collision cells of the sample points (x, z) below and of the cell centres the links join.
    const auto sample_x = collision_columns(m.width, [&](int32_t k) { return static_cast<float>(k) + 0.5f + min_x; });
    const auto sample_z = collision_columns(m.height, [&](int32_t k) { return static_cast<float>(k) + 0.5f + min_z; });
    const auto centre_x = collision_columns(m.width, [&](int32_t k) { return m.cell_centre(k, 0, 0.0f).x; });
    const auto centre_z = collision_columns(m.height, [&](int32_t k) { return m.cell_centre(0, k, 0.0f).z; });
    for (uint32_t cz = 0; cz < m.height; ++cz) {
        for (uint32_t cx = 0; cx < m.width; ++cx) {
            m.offsets.push_back(static_cast<uint32_t>(m.nodes.size()));
            const float x = static_cast<float>(cx) + 0.5f + min_x;
            const float z = static_cast<float>(cz) + 0.5f + min_z;
            collision::detail::floor_sets(ground, listed.list(sample_x[cx + 1], sample_z[cz + 1]), water, x, z, floors);
            for (float h : floors.standing) {
                uint8_t surface = 1;
                for (const collision::Floor& f : floors.labelled) {
                    if (std::fabs(f.height - h) < 0.05f) {
                        surface = static_cast<uint8_t>(f.kind);
                        break;
                    }
                }
                WalkNode node;
                node.y = h;
                node.surface = surface;
                if (surface == 0) {
                    node.kind = 0;
                    node.colour = NO_COLOUR;
                    if (auto c = ground.colour(x, z))
                        node.colour = 0x01000000u + uint32_t{(*c)[0]} * 65536u + uint32_t{(*c)[1]} * 256u + (*c)[2];
                } else {
                    node.kind = 6;
                    node.colour = NOT_TERRAIN_COLOUR;
                }
                m.nodes.push_back(node);
            }
        }
    }
    m.offsets.push_back(static_cast<uint32_t>(m.nodes.size()));

    // Links, cell by cell, with the node ranges of the eight neighbouring cells at hand.
    NeighbourTable next(m.nodes.size());
    const WalkNode* nodes = m.nodes.data();
    const uint32_t* offsets = m.offsets.data();
    for (uint32_t ucz = 0; ucz < m.height; ++ucz) {
        for (uint32_t ucx = 0; ucx < m.width; ++ucx) {
            const uint64_t c = uint64_t{ucz} * m.width + ucx;
            const uint32_t first = offsets[c], last = offsets[c + 1];
            if (first == last) continue;
            const int32_t cx = static_cast<int32_t>(ucx), cz = static_cast<int32_t>(ucz);
            std::array<uint32_t, 8> around_first{}, around_last{};
            const bool interior = ucx > 0 && ucz > 0 && ucx + 1 < m.width && ucz + 1 < m.height;
            for (uint32_t d = 0; d < 8; ++d) {
                const int32_t nx = cx + WALK_DIRECTIONS[d][0], nz = cz + WALK_DIRECTIONS[d][1];
                if (!interior && !m.inside(nx, nz)) continue;
                const uint64_t o = uint64_t(uint32_t(nz)) * m.width + uint32_t(nx);
                around_first[d] = offsets[o];
                around_last[d] = offsets[o + 1];
            }
            // The links run between cell centres, inside the box of the neighbours' centres.
            const bool bare = !listed.may_block(centre_x[ucx], centre_z[ucz], centre_x[ucx + 2], centre_z[ucz + 2]);
            for (uint32_t i = first; i < last; ++i) {
                const float here = nodes[i].y;
                std::array<uint32_t, 8> around;
                around.fill(NO_NEIGHBOUR);
                uint8_t links = 0;
                for (uint32_t d = 0; d < 8; ++d) {
                    uint32_t other = around_first[d];
                    if (around_last[d] - other == 1) {
                        // One node there (the common case): over bare cells a level step needs no test.
                        const float diff = std::fabs(nodes[other].y - here);
                        if (!(diff <= 1.1f)) continue;
                        if (bare && diff <= 0.6f) {
                            around[d] = other;
                            links |= static_cast<uint8_t>(1u << d);
                            continue;
                        }
                    } else {
                        other = detail::closest_in_range(nodes, around_first[d], around_last[d], here, 1.1f);
                        if (other == around_last[d]) continue;
                    }
                    around[d] = other;
                    const int32_t nx = cx + WALK_DIRECTIONS[d][0], nz = cz + WALK_DIRECTIONS[d][1];
                    const float there = nodes[other].y;
                    const float top = std::max(here, there), low = std::min(here, there);
                    if (std::fabs(there - here) > 0.6f) {
                        const glm::vec3 a = m.cell_centre(cx, cz, 0.0f), b = m.cell_centre(nx, nz, 0.0f);
                        const glm::vec3 mid = (a + b) * 0.5f;
                        bool landing = false;
                        collision::detail::floor_sets(ground, store, water, mid.x, mid.z, floors);
                        for (float u : floors.standing) {
                            if (low + 0.1f < u && u < top - 0.1f && u - low <= 0.6f && top - u <= 0.6f) {
                                landing = true;
                                break;
                            }
                        }
                        if (!landing) continue;
                    }
                    if (!bare) {
                        const glm::vec3 a = m.cell_centre(cx, cz, 0.0f), b = m.cell_centre(nx, nz, 0.0f);
                        const glm::vec3 up1(0.0f, top + 0.6f, 0.0f), up2(0.0f, top + 1.3f, 0.0f);
                        const int32_t x0 = centre_x[ucx + 1], x1 = centre_x[static_cast<std::size_t>(nx + 1)];
                        const int32_t z0 = centre_z[ucz + 1], z1 = centre_z[static_cast<std::size_t>(nz + 1)];
                        if (listed.may_block(std::min(x0, x1), std::min(z0, z1), std::max(x0, x1), std::max(z0, z1))) {
                            if (!collision::detail::segments_clear(store, a + up1, b + up1, a + up2, b + up2)) continue;
                        }
                    }
                    links |= static_cast<uint8_t>(1u << d);
                }
                // A diagonal stays only with both straight links beside it.
                auto has = [&](uint32_t d) { return (links >> d) & 1u; };
                uint8_t out = links & 0x0F;
                if (has(4) && has(0) && has(1)) out |= 1u << 4;
                if (has(5) && has(1) && has(2)) out |= 1u << 5;
                if (has(6) && has(2) && has(3)) out |= 1u << 6;
                if (has(7) && has(3) && has(0)) out |= 1u << 7;
                for (uint32_t d = 0; d < 8; ++d)
                    if (!((out >> d) & 1u)) around[d] = NO_NEIGHBOUR;
                m.nodes[i].links = out;
                next[i] = around;
            }
        }
    }
    m.compute_clearance(next);
    m.compute_roughness(next);
    m.classify_steps(next);
    return m;
}

WalkMap::NeighbourTable WalkMap::neighbour_table() const {
    const auto cells = node_cells();
    NeighbourTable next(nodes.size());
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const int32_t cx = static_cast<int32_t>(cells[i].first), cz = static_cast<int32_t>(cells[i].second);
        for (uint32_t d = 0; d < 8; ++d) {
            const auto n = neighbour(i, cx, cz, d);
            next[i][d] = n ? n->second : NO_NEIGHBOUR;
        }
    }
    return next;
}

void WalkMap::compute_clearance(const NeighbourTable& next) {
    std::vector<float> value(nodes.size(), std::numeric_limits<float>::max());
    struct Entry {
        uint32_t node;
        float dist;
    };
    auto later = [](const Entry& a, const Entry& b) { return total_key(a.dist) > total_key(b.dist); };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].links != 0xFF) {
            value[i] = 0.5f;
            queue.push({i, 0.5f});
        }
    }
    while (!queue.empty()) {
        const Entry e = queue.top();
        queue.pop();
        if (e.dist > MAX_CLEARANCE || e.dist > value[e.node]) continue;
        for (uint32_t d = 0; d < 8; ++d) {
            const uint32_t n = next[e.node][d];
            if (n == NO_NEIGHBOUR) continue;
            const float dist = e.dist + (d < 4 ? 1.0f : DIAGONAL);
            if (dist < value[n]) {
                value[n] = dist;
                queue.push({n, dist});
            }
        }
    }
    for (uint32_t i = 0; i < nodes.size(); ++i) nodes[i].clearance = std::min(value[i], MAX_CLEARANCE);
}

void WalkMap::compute_roughness(const NeighbourTable& next) {
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const float f = nodes[i].y;
        float r = 0.0f;
        for (const auto& [d1, d2] : {std::pair{0u, 2u}, std::pair{1u, 3u}}) {
            const uint32_t a = next[i][d1], b = next[i][d2];
            if (a == NO_NEIGHBOUR || b == NO_NEIGHBOUR) continue;
            r = std::max(r, std::fabs((nodes[a].y - f) - (f - nodes[b].y)));
        }
        nodes[i].roughness = r;
    }
}

void WalkMap::classify_steps(const NeighbourTable& next) {
    // Whether walking on from `start` in direction d (up to twice, over level ground) meets a step.
    auto second_step = [&](uint32_t start, uint32_t d) {
        uint32_t cur = start;
        for (int k = 0; k < 2; ++k) {
            const uint32_t n = next[cur][d];
            if (n == NO_NEIGHBOUR) return false;
            if (std::fabs(nodes[n].y - nodes[cur].y) >= 0.25f) return true;
            cur = n;
        }
        return false;
    };
    std::vector<uint8_t> cls(nodes.size(), 0);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const float f = nodes[i].y;
        float e = 0.0f;
        bool any_step = false, stairs = false;
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t n = next[i][d];
            if (n == NO_NEIGHBOUR) continue;
            const float diff = std::fabs(nodes[n].y - f);
            e = std::max(e, diff);
            if (diff >= 0.25f) {
                any_step = true;
                if (!stairs && (second_step(n, d) || second_step(i, d ^ 2u))) stairs = true;
            }
        }
        if (e < 0.12f) cls[i] = 0;
        else if (!any_step || nodes[i].roughness < 0.15f || nodes[i].surface == 0) cls[i] = 1;
        else cls[i] = stairs ? 2 : 3;
    }
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (cls[i] != 3) continue;
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t n = next[i][d];
            if (n != NO_NEIGHBOUR && cls[n] == 2) {
                cls[i] = 2;
                break;
            }
        }
    }
    for (uint32_t i = 0; i < nodes.size(); ++i) nodes[i].step = cls[i];
}

}  // namespace quorvex_render::walkmap
