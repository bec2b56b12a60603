#include "quorvex_render/collision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "cells.hpp"
#include "log.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/sight.hpp"

namespace quorvex_render::collision {

namespace {

bool finite(const CollisionTriangle& t) {
    for (const glm::vec3* p : {&t.a, &t.b, &t.c})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
    return true;
}

// Cells a triangle is listed in: none when it is not finite or too large.
CellRect listed_cells(const CollisionTriangle& t) {
    if (!finite(t)) return {};
    CellRect r = cells_of_triangle(t);
    if (r.count() > MAX_TRIANGLE_CELLS) return {};
    return r;
}

// Walks the references of a cell rectangle, x outer, z inner; fn(triangle) returns false to stop.
template <class Fn>
void for_each_triangle(const CollisionStore& store, const CellRect& rect, Fn&& fn) {
    uint64_t last_entity = 0;
    const std::vector<CollisionTriangle>* last_list = nullptr;
    detail::walk_cells(store.cells, rect, [&](const CellKey&, const std::vector<TriangleRef>& refs) {
        for (const TriangleRef& r : refs) {
            if (last_list == nullptr || r.entity != last_entity) {
                auto it = store.triangles.find(r.entity);
                if (it == store.triangles.end() || !it->second) continue;
                last_entity = r.entity;
                last_list = it->second.get();
            }
            if (r.index >= last_list->size()) continue;
            if (!fn((*last_list)[r.index])) return false;
        }
        return true;
    });
}

float total_min(std::optional<float> a, float b) {
    if (!a) return b;
    // Total order: NaN sorts last for positive NaN; keep the smaller by that order.
    auto key = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        return i ^ ((i >> 31) & 0x7fffffff);
    };
    return key(b) < key(*a) ? b : *a;
}

glm::vec3 normalize_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

}  // namespace

CellKey cell_of(float x, float z) { return {floor_cell(x * CELL_SCALE), floor_cell(z * CELL_SCALE)}; }

CellRect cells_of_box(float min_x, float min_z, float max_x, float max_z) {
    const CellKey lo = cell_of(min_x, min_z);
    const CellKey hi = cell_of(max_x, max_z);
    return {lo.x, lo.z, hi.x, hi.z};
}

CellRect cells_of_triangle(const CollisionTriangle& t) {
    return cells_of_box(std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.z, t.b.z, t.c.z}),
                        std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.z, t.b.z, t.c.z}));
}

const CollisionTriangle* CollisionStore::triangle(const TriangleRef& r) const {
    auto it = triangles.find(r.entity);
    if (it == triangles.end() || !it->second || r.index >= it->second->size()) return nullptr;
    return &(*it->second)[r.index];
}

void register_triangles(StoreHandle& handle, uint64_t entity, TriangleList list) {
    unregister_collider(handle, entity);
    if (!list) list = std::make_shared<const std::vector<CollisionTriangle>>();
    CollisionStore& s = handle.make_mut();
    s.change_counter += 1;
    uint64_t skipped = 0;
    for (uint32_t i = 0; i < list->size(); ++i) {
        const CollisionTriangle& t = (*list)[i];
        const CellRect r = listed_cells(t);
        if (r.empty()) {
            ++skipped;
            continue;
        }
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            for (int64_t z = r.z0; z <= r.z1; ++z) {
                const CellKey k{static_cast<int32_t>(x), static_cast<int32_t>(z)};
                s.cells[k].push_back(TriangleRef{entity, i});
                s.stamps[k] = s.change_counter;
            }
        }
    }
    if (skipped > 0)
        detail::logger("quorvex_render::collision")
            ->warn("collision: entity {}: {} triangles not finite or too large, left out of the cells", entity,
                   skipped);
    s.triangle_total += list->size();
    s.triangles[entity] = std::move(list);
}

void register_triangles(StoreHandle& handle, uint64_t entity, std::vector<CollisionTriangle> triangles) {
    register_triangles(handle, entity, std::make_shared<const std::vector<CollisionTriangle>>(std::move(triangles)));
}

void unregister_collider(StoreHandle& handle, uint64_t entity) {
    {
        const CollisionStore& view = handle.get();
        if (view.triangles.empty() || view.triangles.find(entity) == view.triangles.end()) return;
    }
    CollisionStore& s = handle.make_mut();
    auto it = s.triangles.find(entity);
    TriangleList removed = std::move(it->second);
    s.triangles.erase(it);
    const std::size_t count = removed ? removed->size() : 0;
    s.triangle_total -= std::min<uint64_t>(s.triangle_total, count);
    s.change_counter += 1;
    if (!removed) return;
    for (const CollisionTriangle& t : *removed) {
        const CellRect r = listed_cells(t);
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            for (int64_t z = r.z0; z <= r.z1; ++z) {
                const CellKey k{static_cast<int32_t>(x), static_cast<int32_t>(z)};
                s.stamps[k] = s.change_counter;
                auto c = s.cells.find(k);
                if (c == s.cells.end()) continue;
                auto& refs = c->second;
                refs.erase(std::remove_if(refs.begin(), refs.end(),
                                          [&](const TriangleRef& ref) { return ref.entity == entity; }),
                           refs.end());
                if (refs.empty()) s.cells.erase(c);
            }
        }
    }
}

std::vector<CollisionTriangle> transform_triangles(std::span<const CollisionTriangle> triangles,
                                                   const glm::mat4& m) {
    std::vector<CollisionTriangle> out;
    out.reserve(triangles.size());
    auto p = [&](glm::vec3 v) { return glm::vec3(m * glm::vec4(v, 1.0f)); };
    for (const CollisionTriangle& t : triangles) out.push_back({p(t.a), p(t.b), p(t.c)});
    return out;
}

uint64_t stamp_cells(const CollisionStore& store, const CellRect& cells, uint64_t initial) {
    uint64_t best = initial;
    detail::walk_cells(store.stamps, cells, [&](const CellKey&, uint64_t stamp) {
        best = std::max(best, stamp);
        return true;
    });
    return best;
}

uint64_t stamp_in_box(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z) {
    return stamp_cells(store, cells_of_box(min_x, min_z, max_x, max_z), 0);
}

// --- queries ---

SegmentHit segment_triangle_hit(const CollisionTriangle& tri, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = b - a;
    const glm::vec3 e1 = tri.b - tri.a;
    const glm::vec3 e2 = tri.c - tri.a;
    const glm::vec3 h = glm::cross(d, e2);
    const float det = glm::dot(e1, h);
    if (std::fabs(det) < 1e-8f) return {};
    const float f = 1.0f / det;
    const glm::vec3 s = a - tri.a;
    const float u = f * glm::dot(s, h);
    if (u < 0.0f || u > 1.0f) return {};
    const glm::vec3 q = glm::cross(s, e1);
    const float v = f * glm::dot(d, q);
    if (v < 0.0f || u + v > 1.0f) return {};
    const float t = f * glm::dot(e2, q);
    return {t >= 0.0f && t <= 1.0f, t};
}

std::optional<float> segment_blocked(const CollisionStore& store, glm::vec3 a, glm::vec3 b) {
    std::optional<float> best;
    auto test = [&](const CollisionTriangle& t) {
        const SegmentHit h = segment_triangle_hit(t, a, b);
        if (h.hit) best = total_min(best, h.t);
        return true;
    };
    const CellRect rect = cells_of_box(std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z));
    const bool finite = std::isfinite(a.x) && std::isfinite(a.z) && std::isfinite(b.x) && std::isfinite(b.z);
    if (!finite || rect.count() <= 4 || rect.x1 - rect.x0 > 4096) {
        for_each_triangle(store, rect, test);
        return best;
    }
    // Only the cells the segment passes (with a margin for rounding) can hold a triangle it hits:
    // the hit point lies in the triangle and so inside the cells its bounds cover. The smallest t
    // is the same as over the whole rectangle.
    const double ax = a.x, az = a.z, dx = double{b.x} - ax, dz = double{b.z} - az;
    const double eps = 0.01 + 1e-5 * std::max({std::fabs(ax), std::fabs(az), std::fabs(double{b.x}), std::fabs(double{b.z})});
    for (int64_t x = rect.x0; x <= rect.x1; ++x) {
        double t0 = 0.0, t1 = 1.0;
        if (std::fabs(dx) > 1e-12) {
            t0 = (static_cast<double>(x) * 4.0 - eps - ax) / dx;
            t1 = (static_cast<double>(x) * 4.0 + 4.0 + eps - ax) / dx;
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            if (t0 > t1) continue;
        }
        const double z0 = az + dz * t0, z1 = az + dz * t1;
        const int64_t c0 = std::max<int64_t>(rect.z0, static_cast<int64_t>(std::floor((std::min(z0, z1) - eps) * 0.25)));
        const int64_t c1 = std::min<int64_t>(rect.z1, static_cast<int64_t>(std::floor((std::max(z0, z1) + eps) * 0.25)));
        if (c0 > c1) continue;
        for_each_triangle(store, CellRect{static_cast<int32_t>(x), static_cast<int32_t>(c0), static_cast<int32_t>(x),
                                          static_cast<int32_t>(c1)},
                          test);
    }
    return best;
}

std::optional<glm::vec3> unit_normal(const CollisionTriangle& tri) {
    const glm::vec3 n = glm::cross(tri.b - tri.a, tri.c - tri.a);
    const float len = glm::length(n);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    const glm::vec3 u = n / len;
    if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(u.z)) return std::nullopt;
    return u;
}

std::optional<float> height_in_projection(const CollisionTriangle& t, float x, float z) {
    const float det = (t.b.x - t.a.x) * (t.c.z - t.a.z) - (t.c.x - t.a.x) * (t.b.z - t.a.z);
    if (!(std::fabs(det) >= 1e-8f)) return std::nullopt;
    const float w2 = ((x - t.a.x) * (t.c.z - t.a.z) - (t.c.x - t.a.x) * (z - t.a.z)) / det;
    const float w3 = ((t.b.x - t.a.x) * (z - t.a.z) - (x - t.a.x) * (t.b.z - t.a.z)) / det;
    const float w1 = 1.0f - w2 - w3;
    constexpr float eps = -0.002f;
    if (!(w1 >= eps && w2 >= eps && w3 >= eps)) return std::nullopt;
    return w1 * t.a.y + w2 * t.b.y + w3 * t.c.y;
}

namespace {

// A floor or ceiling (|n.y| > 0.5) height at (x, z).
std::optional<float> level_height(const CollisionTriangle& t, float x, float z) {
    const auto n = unit_normal(t);
    if (!n || !(std::fabs(n->y) > 0.5f)) return std::nullopt;
    return height_in_projection(t, x, z);
}

// The wall result of a probe hit: horizontal normal facing the mover.
glm::vec3 facing_normal(const CollisionTriangle& t, glm::vec3 dir) {
    const glm::vec3 n = unit_normal(t).value_or(glm::cross(t.b - t.a, t.c - t.a));
    glm::vec3 h = normalize_or_zero(glm::vec3(n.x, 0.0f, n.z));
    if (glm::dot(dir, h) > 0.0f) h = -h;
    return h;
}

bool is_walk_through(const CollisionTriangle& t) {
    const auto n = unit_normal(t);
    return n && std::fabs(n->y) > 0.7f;
}

}  // namespace

std::optional<glm::vec3> ray_cast(const CollisionStore& store, glm::vec3 from, glm::vec3 to, float margin,
                                  float probe_height) {
    const float len = glm::length(to - from);
    if (!(len >= 1e-5f)) return std::nullopt;
    const glm::vec3 dir = (to - from) / len;
    const float reach = len + margin;
    const glm::vec3 end = from + dir * reach;
    const CellRect rect =
        cells_of_box(std::min(from.x, end.x), std::min(from.z, end.z), std::max(from.x, end.x), std::max(from.z, end.z));
    const glm::vec3 low_a = from + glm::vec3(0.0f, probe_height, 0.0f);
    const glm::vec3 high_a = from + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 step = dir * reach;
    std::optional<glm::vec3> result;
    for_each_triangle(store, rect, [&](const CollisionTriangle& t) {
        if (is_walk_through(t)) return true;
        if (segment_triangle_hit(t, low_a, low_a + step).hit || segment_triangle_hit(t, high_a, high_a + step).hit) {
            result = facing_normal(t, dir);
            return false;
        }
        return true;
    });
    return result;
}

std::optional<float> collider_hit_fraction_at_step(glm::vec3 a, glm::vec3 b, uint32_t n,
                                                   const sight::ViewWalls& walls, uint32_t k) {
    const float t = static_cast<float>(k) / static_cast<float>(n);
    const glm::vec3 p = a * (1.0f - t) + b * t;
    const sight::CrownGrid& grid = walls.crowns.get();
    auto cell = grid.cells.find(sight::crown_cell_of(p.x, p.z));
    if (cell == grid.cells.end()) return std::nullopt;
    for (uint64_t e : cell->second) {
        auto c = grid.crowns.find(e);
        if (c != grid.crowns.end() && sight::crown_contains(c->second, p)) return t;
    }
    return std::nullopt;
}

bool collider_hit_at_step(glm::vec3 a, glm::vec3 b, uint32_t n, const sight::ViewWalls& walls, uint32_t k) {
    return collider_hit_fraction_at_step(a, b, n, walls, k).has_value();
}

namespace {

uint32_t step_count(float steps) { return std::max<uint32_t>(saturate<uint32_t>(std::ceil(steps)), 1u); }

// The crowns are sampled at fixed spacing; a ray over a huge distance keeps a bounded count.
constexpr uint32_t MAX_CROWN_STEPS = 1u << 16;

bool crowns_hit(const sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b, uint32_t n) {
    n = std::min(n, MAX_CROWN_STEPS);
    for (uint32_t k = 0; k <= n; ++k)
        if (collider_hit_at_step(a, b, n, walls, k)) return true;
    return false;
}

struct SightRays {
    std::array<glm::vec3, 5> ends;
};

SightRays sight_rays(glm::vec3 eye, glm::vec3 target, bool camera) {
    const glm::vec3 f = normalize_or_zero(target - eye);
    const glm::vec3 r = normalize_or_zero(glm::vec3(-f.z, 0.0f, f.x));
    const glm::vec3 u = normalize_or_zero(glm::cross(r, f));
    const glm::vec3 c = camera ? target + f : target;
    if (camera) return {{c, c + 0.7f * r, c - 0.7f * r, c + 0.5f * u, c - 0.5f * u}};
    return {{target + f, target + 0.7f * r, target - 0.7f * r, target + 0.5f * u, target - 0.5f * u}};
}

}  // namespace

bool line_blocked(const sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b) {
    if (segment_blocked(walls.walls.get(), a, b)) return true;
    return crowns_hit(walls, a, b, step_count(glm::length(b - a) / 0.8f));
}

bool view_clear(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target) {
    for (const glm::vec3& end : sight_rays(eye, target, false).ends) {
        if (segment_blocked(walls.walls.get(), eye, end)) return false;
        if (crowns_hit(walls, eye, end, step_count(glm::length(end - eye) / 0.8f))) return false;
    }
    return true;
}

float camera_clearance(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target) {
    float best = glm::length(target - eye) + 1.0f;
    auto fmin = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    for (const glm::vec3& end : sight_rays(eye, target, true).ends) {
        const float len = glm::length(end - eye);
        float wall = len;
        if (auto t = segment_blocked(walls.walls.get(), eye, end)) wall = *t * len;
        float crown = len;
        const uint32_t n = std::min(step_count(len * 2.0f), MAX_CROWN_STEPS);
        for (uint32_t k = 0; k <= n; ++k) {
            if (collider_hit_fraction_at_step(eye, end, n, walls, k)) {
                crown = static_cast<float>(k) / static_cast<float>(n) * len;
                break;
            }
        }
        best = fmin(best, fmin(wall, crown));
    }
    return best - 1.0f;
}

std::optional<float> footprint_surface(const CollisionStore& store, float x, float z,
                                       std::span<const std::pair<float, float>> offsets, float limit, float depth) {
    if (offsets.empty()) return std::nullopt;
    float min_x = x + offsets[0].first, max_x = min_x, min_z = z + offsets[0].second, max_z = min_z;
    for (const auto& [dx, dz] : offsets) {
        min_x = std::min(min_x, x + dx);
        max_x = std::max(max_x, x + dx);
        min_z = std::min(min_z, z + dz);
        max_z = std::max(max_z, z + dz);
    }
    std::optional<float> best;
    for_each_triangle(store, cells_of_box(min_x, min_z, max_x, max_z), [&](const CollisionTriangle& t) {
        const float tx0 = std::min({t.a.x, t.b.x, t.c.x}), tx1 = std::max({t.a.x, t.b.x, t.c.x});
        const float tz0 = std::min({t.a.z, t.b.z, t.c.z}), tz1 = std::max({t.a.z, t.b.z, t.c.z});
        if (tx1 < min_x || tx0 > max_x || tz1 < min_z || tz0 > max_z) return true;
        const auto n = unit_normal(t);
        if (!n || !(std::fabs(n->y) > 0.5f)) return true;
        for (const auto& [dx, dz] : offsets) {
            const auto h = height_in_projection(t, x + dx, z + dz);
            if (h && *h >= limit - depth && *h <= limit && (!best || *h > *best)) best = *h;
        }
        return true;
    });
    return best;
}

std::optional<float> ground_hit_on_collider(const CollisionStore& store, uint64_t entity, float x, float z) {
    auto it = store.triangles.find(entity);
    if (it == store.triangles.end() || !it->second) return std::nullopt;
    std::optional<float> best;
    for (const CollisionTriangle& t : *it->second) {
        const auto h = level_height(t, x, z);
        if (h && (!best || *h > *best)) best = *h;
    }
    return best;
}

std::optional<float> surface_below_over_cells(const CollisionStore& store, const CellRect& cells, float x, float z,
                                              float limit, float depth, std::optional<float> initial) {
    std::optional<float> best = initial;
    for_each_triangle(store, cells, [&](const CollisionTriangle& t) {
        const auto h = level_height(t, x, z);
        if (h && *h <= limit && limit - depth <= *h && (!best || *h > *best)) best = *h;
        return true;
    });
    return best;
}

bool cross_blocked(const SegmentTest& accepts, glm::vec3 p) {
    if (!accepts(p - glm::vec3(0.45f, 0.0f, 0.0f), p + glm::vec3(0.45f, 0.0f, 0.0f))) return true;
    return !accepts(p - glm::vec3(0.0f, 0.0f, 0.45f), p + glm::vec3(0.0f, 0.0f, 0.45f));
}

// --- local triangle grids ---

namespace {

struct LocalRect {
    uint32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool empty = true;
};

LocalRect local_rect(const LocalTriangleGrid& g, float min_x, float min_z, float max_x, float max_z) {
    const int32_t lx0 = floor_cell(min_x - g.origin_x), lx1 = floor_cell(max_x - g.origin_x);
    const int32_t lz0 = floor_cell(min_z - g.origin_z), lz1 = floor_cell(max_z - g.origin_z);
    LocalRect r;
    if (lx1 < 0 || lz1 < 0) return r;
    if (lx0 >= 0 && static_cast<uint32_t>(lx0) >= g.width) return r;
    if (lz0 >= 0 && static_cast<uint32_t>(lz0) >= g.height) return r;
    r.x0 = static_cast<uint32_t>(std::max(lx0, 0));
    r.z0 = static_cast<uint32_t>(std::max(lz0, 0));
    r.x1 = std::min(static_cast<uint32_t>(lx1), g.width - 1);
    r.z1 = std::min(static_cast<uint32_t>(lz1), g.height - 1);
    r.empty = false;
    return r;
}

template <class Fn>
void for_each_local(const LocalTriangleGrid& g, const LocalRect& r, Fn&& fn) {
    if (r.empty) return;
    for (uint32_t z = r.z0; z <= r.z1; ++z)
        for (uint32_t x = r.x0; x <= r.x1; ++x)
            for (uint32_t i : g.cells[static_cast<std::size_t>(z) * g.width + x])
                if (!fn(g.tris[i])) return;
}

uint32_t local_side(float span) {
    return std::clamp<uint32_t>(saturate<uint32_t>(std::ceil(span)), 1u, MAX_LOCAL_GRID_SIDE);
}

}  // namespace

LocalTriangleGrid box_triangles(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z) {
    LocalTriangleGrid g;
    struct PairHash {
        std::size_t operator()(const TriangleRef& r) const noexcept {
            return std::hash<uint64_t>{}(r.entity * 0x9e3779b97f4a7c15ULL ^ r.index);
        }
    };
    std::unordered_set<TriangleRef, PairHash> taken;
    detail::walk_cells(store.cells, cells_of_box(min_x, min_z, max_x, max_z),
                       [&](const CellKey&, const std::vector<TriangleRef>& refs) {
                           for (const TriangleRef& r : refs) {
                               if (taken.count(r)) continue;
                               const CollisionTriangle* t = store.triangle(r);
                               if (!t) continue;
                               taken.insert(r);
                               g.tris.push_back(*t);
                           }
                           return true;
                       });
    g.origin_x = min_x;
    g.origin_z = min_z;
    g.width = local_side(max_x - min_x);
    g.height = local_side(max_z - min_z);
    g.cells.assign(static_cast<std::size_t>(g.width) * g.height, {});
    for (uint32_t i = 0; i < g.tris.size(); ++i) {
        const CollisionTriangle& t = g.tris[i];
        const int32_t x0 = floor_cell(std::min({t.a.x, t.b.x, t.c.x}) - g.origin_x);
        const int32_t x1 = floor_cell(std::max({t.a.x, t.b.x, t.c.x}) - g.origin_x);
        const int32_t z0 = floor_cell(std::min({t.a.z, t.b.z, t.c.z}) - g.origin_z);
        const int32_t z1 = floor_cell(std::max({t.a.z, t.b.z, t.c.z}) - g.origin_z);
        if (x1 < 0 || z1 < 0) continue;
        if (x0 >= 0 && static_cast<uint32_t>(x0) >= g.width) continue;
        if (z0 >= 0 && static_cast<uint32_t>(z0) >= g.height) continue;
        const uint32_t cx0 = static_cast<uint32_t>(std::max(x0, 0)), cz0 = static_cast<uint32_t>(std::max(z0, 0));
        const uint32_t cx1 = std::min(static_cast<uint32_t>(x1), g.width - 1);
        const uint32_t cz1 = std::min(static_cast<uint32_t>(z1), g.height - 1);
        for (uint32_t z = cz0; z <= cz1; ++z)
            for (uint32_t x = cx0; x <= cx1; ++x) g.cells[static_cast<std::size_t>(z) * g.width + x].push_back(i);
    }
    return g;
}

std::optional<float> segment_in_grid(const LocalTriangleGrid& g, glm::vec3 a, glm::vec3 b) {
    std::optional<float> best;
    for_each_local(g, local_rect(g, std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z)),
                   [&](const CollisionTriangle& t) {
                       const SegmentHit h = segment_triangle_hit(t, a, b);
                       if (h.hit) best = total_min(best, h.t);
                       return true;
                   });
    return best;
}

std::optional<glm::vec3> ray_cast_grid(const LocalTriangleGrid& g, glm::vec3 from, glm::vec3 to, float margin) {
    const float len = glm::length(to - from);
    if (!(len >= 1e-5f)) return std::nullopt;
    const glm::vec3 dir = (to - from) / len;
    const float reach = len + margin;
    const glm::vec3 end = from + dir * reach;
    const glm::vec3 low_a = from + glm::vec3(0.0f, 0.5f, 0.0f);
    const glm::vec3 high_a = from + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 step = dir * reach;
    std::optional<glm::vec3> result;
    for_each_local(
        g, local_rect(g, std::min(from.x, end.x), std::min(from.z, end.z), std::max(from.x, end.x), std::max(from.z, end.z)),
        [&](const CollisionTriangle& t) {
            if (is_walk_through(t)) return true;
            if (segment_triangle_hit(t, low_a, low_a + step).hit || segment_triangle_hit(t, high_a, high_a + step).hit) {
                result = facing_normal(t, dir);
                return false;
            }
            return true;
        });
    return result;
}

void heights_in_grid(const LocalTriangleGrid& g, float x, float z, const CellRect& cells, std::vector<float>& out) {
    if (cells.empty() || cells.x1 < 0 || cells.z1 < 0) return;
    if (cells.x0 >= 0 && static_cast<uint32_t>(cells.x0) >= g.width) return;
    if (cells.z0 >= 0 && static_cast<uint32_t>(cells.z0) >= g.height) return;
    LocalRect r;
    r.x0 = static_cast<uint32_t>(std::max(cells.x0, 0));
    r.z0 = static_cast<uint32_t>(std::max(cells.z0, 0));
    r.x1 = std::min(static_cast<uint32_t>(cells.x1), g.width - 1);
    r.z1 = std::min(static_cast<uint32_t>(cells.z1), g.height - 1);
    r.empty = false;
    for_each_local(g, r, [&](const CollisionTriangle& t) {
        if (auto h = level_height(t, x, z)) out.push_back(*h);
        return true;
    });
}

}  // namespace quorvex_render::collision
