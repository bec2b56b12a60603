// The meshes of map objects built from their parsed groups: merged batches, collision triangles,
// view walls and liquid surfaces. Nothing here touches the world or the renderer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "quorvex_render/liquid.hpp"
#include "quorvex_render/wmo.hpp"

namespace quorvex_render::wmo {

namespace fmt_wmo = quorvex_formats::wmo;
namespace render = engine::render;
using spawn::engine_axes;

namespace {

// A power of two, so multiplying by it is as exact as dividing by 64.
constexpr float CELL_INVERSE = 0.015625f;  // 1 / 64
// All four low bits must be set for a tile to be left out; the high bits play no part, so 0x4F is
// skipped and 0x47 is drawn.
constexpr uint8_t NO_LIQUID_TILE = 0x0F;

// Bit 0x08 makes a triangle solid by itself, while 0x20 does so only without 0x04: 0x20 collides,
// 0x24 does not, 0x2C does. A triangle with no material entry counts as solid.
bool collides(const fmt_wmo::WmoGroup& group, std::size_t t) {
    if (t >= group.triangle_materials.size()) return true;
    const uint8_t flags = group.triangle_materials[t][0];
    return (flags & 0x08) != 0 || ((flags & 0x20) != 0 && (flags & 0x04) == 0);
}

glm::vec3 unit_or_zero(glm::vec3 n) {
    const float len = glm::length(n);
    // Written as a negated comparison so that a NaN length is caught too. The check after the
    // division covers lengths so small that the quotient overflows.
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    const glm::vec3 u = n / len;
    return std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z) ? u : glm::vec3(0.0f);
}

// Batches with equal keys end up in one mesh. The defaulted comparison orders by material, then
// interior, then cell, which also fixes the order of the meshes that group_meshes returns.
struct BucketKey {
    uint16_t material = 0;
    bool interior = false;
    std::array<int32_t, 3> cell{};
    friend auto operator<=>(const BucketKey&, const BucketKey&) = default;
};

// The vertex arrays run in parallel and must grow together, one entry each per vertex, because
// indices refers to all of them by the same number.
struct Bucket {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uv0, uv1;
    std::vector<glm::vec4> colours;
    std::vector<uint32_t> indices;
};

// Whether every index of a selected batch names a vertex of the group.
bool vertices_in_range(const fmt_wmo::WmoGroup& group, const fmt_wmo::Batch& batch) {
    // The index range itself is not checked here. Callers must pass a batch kept by
    // batches_within_budget, otherwise group.indices is read out of bounds.
    const uint64_t end = uint64_t{batch.first_index} + batch.index_count;
    for (uint64_t i = batch.first_index; i < end; ++i)
        if (group.indices[i] >= group.positions.size()) return false;
    return true;
}

float area(const collision::CollisionTriangle& t) { return 0.5f * glm::length(glm::cross(t.b - t.a, t.c - t.a)); }

// Outdoor vertices stay white and leave the light to the scene; indoor ones carry it in their
// colour. Alpha comes from the second colour set in both cases, or is 1 where that set is too
// short.
glm::vec4 vertex_colour(const fmt_wmo::WmoGroup& group, uint16_t v, bool interior, uint32_t ambient) {
    const float alpha = v < group.colours_2.size() ? static_cast<float>(group.colours_2[v][3]) / 255.0f : 1.0f;
    if (!interior) return {1.0f, 1.0f, 1.0f, alpha};
    // Ambient bytes are blue, green, red, alpha from the low byte up; vertex colours blue, green, red.
    const uint8_t ambient_bgr[3] = {static_cast<uint8_t>(ambient & 0xFF), static_cast<uint8_t>((ambient >> 8) & 0xFF),
                                    static_cast<uint8_t>((ambient >> 16) & 0xFF)};
    float bgr[3];
    for (int k = 0; k < 3; ++k) {
        // A vertex without a colour counts as 127. With an ambient byte of 16 that gives (16 +
        // 127) / 255, about 0.56, which is then made linear. Sums above 255 are held at 1.
        const float vertex = v < group.colours_1.size() ? static_cast<float>(group.colours_1[v][k]) : 127.0f;
        bgr[k] = liquid::srgb_to_linear(std::min((static_cast<float>(ambient_bgr[k]) + vertex) / 255.0f, 1.0f));
    }
    return {bgr[2], bgr[1], bgr[0], alpha};
}

void add_batch(Bucket& bucket, const fmt_wmo::WmoGroup& group, const fmt_wmo::Batch& batch, bool interior,
               uint32_t ambient) {
    // Vertex numbers belong to one group, while a bucket can collect several groups, so the map
    // starts empty for each batch. A vertex used by two batches is stored twice.
    std::unordered_map<uint16_t, uint32_t> seen;
    const uint32_t base = static_cast<uint32_t>(bucket.positions.size());
    const uint64_t end = uint64_t{batch.first_index} + batch.index_count;
    for (uint64_t i = batch.first_index; i < end; ++i) {
        const uint16_t v = group.indices[i];
        // The new number is worked out before the insertion: with base 10, the indices 4, 7, 4
        // become 10, 11, 10. Only a first sight goes on to append vertex data, which keeps numbers
        // and array positions in step.
        auto [it, fresh] = seen.try_emplace(v, base + static_cast<uint32_t>(seen.size()));
        bucket.indices.push_back(it->second);
        if (!fresh) continue;
        bucket.positions.push_back(engine_axes(group.positions[v]));
        const std::array<float, 3> n = v < group.normals.size() ? group.normals[v] : std::array<float, 3>{0, 0, 1};
        bucket.normals.push_back(unit_or_zero(engine_axes(n)));
        const glm::vec2 uv0 = v < group.uv_1.size() ? glm::vec2(group.uv_1[v][0], group.uv_1[v][1]) : glm::vec2(0.0f);
        bucket.uv0.push_back(uv0);
        // A missing second coordinate set repeats the first, so the attribute stays as long as the
        // positions.
        bucket.uv1.push_back(v < group.uv_2.size() ? glm::vec2(group.uv_2[v][0], group.uv_2[v][1]) : uv0);
        bucket.colours.push_back(vertex_colour(group, v, interior, ambient));
    }
}

render::Mesh bucket_mesh(Bucket&& b) {
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(b.positions));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(b.normals));
    mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(b.uv0));
    mesh.insert_attribute(render::ATTRIBUTE_UV_1, std::span<const glm::vec2>(b.uv1));
    mesh.insert_attribute(render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(b.colours));
    mesh.set_indices(std::move(b.indices));
    return mesh;
}

}  // namespace

int32_t merge_cell_coord(float v) {
    // 100 gives 1.5625 and so cell 1, while -1 gives cell -1, since floor rounds down rather than
    // towards zero. The tests below come before the cast because converting NaN or an out-of-range
    // double to an integer is undefined.
    const double cell = std::floor(static_cast<double>(v) * CELL_INVERSE);
    if (std::isnan(cell)) return 0;
    if (cell >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (cell <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(cell);
}

// A group falls into one cell as a whole, chosen by the centre of its bounding box in file axes.
// Bounds of 0 to 200 have their centre at 100, which is cell 1. Nearby groups can thus merge while
// distant ones stay in separate meshes.
std::array<int32_t, 3> merge_cell(const fmt_wmo::WmoGroup& group) {
    if (group.positions.empty()) return {0, 0, 0};
    std::array<float, 3> lo = group.positions.front(), hi = lo;
    for (const auto& p : group.positions)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    std::array<int32_t, 3> cell{};
    for (int k = 0; k < 3; ++k) cell[k] = merge_cell_coord((lo[k] + hi[k]) / 2.0f);
    return cell;
}

// Walks the group's full index list instead of its batches, so triangles that no batch draws can
// still collide. The result is in the object's own space.
std::vector<collision::CollisionTriangle> wmo_collision(const LoadedWmo& wmo) {
    std::vector<collision::CollisionTriangle> out;
    for (const auto& group : wmo.groups) {
        if (!group) continue;
        const std::size_t vertices = group->positions.size();
        // The bound leaves out an incomplete triangle at the end: 8 indices give two triangles.
        for (std::size_t t = 0; 3 * t + 3 <= group->indices.size(); ++t) {
            if (!collides(*group, t)) continue;
            const uint16_t i0 = group->indices[3 * t], i1 = group->indices[3 * t + 1], i2 = group->indices[3 * t + 2];
            if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
            out.push_back({engine_axes(group->positions[i0]), engine_axes(group->positions[i1]),
                           engine_axes(group->positions[i2])});
        }
    }
    return out;
}

// Limits how many indices a group's batches may select in total, since overlapping batches could
// otherwise blow a small file up into huge meshes. The result points into group.batches, so the
// group must outlive it.
BatchSelection batches_within_budget(const fmt_wmo::WmoGroup& group) {
    BatchSelection out;
    uint64_t left = GROUP_INDEX_COPIES * group.indices.size();
    for (const fmt_wmo::Batch& batch : group.batches) {
        const uint64_t end = uint64_t{batch.first_index} + batch.index_count;
        // A batch that runs past the index list is skipped without being counted as dropped.
        // Callers can therefore index group.indices over a kept batch without checking.
        if (end > std::numeric_limits<uint32_t>::max() || end > group.indices.size()) continue;
        if (batch.index_count > left) {
            ++out.dropped;
            // The loop goes on after a drop, so a later, smaller batch may still fit in what is
            // left.
            continue;
        }
        left -= batch.index_count;
        out.kept.push_back(&batch);
    }
    return out;
}

GroupMeshes group_meshes(const LoadedWmo& wmo) {
    GroupMeshes out;
    std::map<BucketKey, Bucket> buckets;
    for (const auto& group : wmo.groups) {
        if (!group) continue;
        const bool interior = is_interior(group->flags);
        const std::array<int32_t, 3> cell = merge_cell(*group);
        const BatchSelection selection = batches_within_budget(*group);
        out.dropped += selection.dropped;
        for (const fmt_wmo::Batch* batch : selection.kept) {
            // One bad vertex rejects the whole batch here, whereas wall_triangles leaves out just
            // the triangle concerned. add_batch relies on this check for its reads of positions.
            if (!vertices_in_range(*group, *batch)) continue;
            add_batch(buckets[BucketKey{batch->material, interior, cell}], *group, *batch, interior,
                      wmo.root.ambient_colour);
        }
    }
    for (auto& [key, bucket] : buckets) {
        // A batch with no indices still creates its bucket through operator[], so empty ones have
        // to be left out.
        if (bucket.indices.empty()) continue;
        out.meshes.push_back({key.material, key.interior, key.cell, bucket_mesh(std::move(bucket))});
    }
    return out;
}

// Gives the triangles in world space under the given transform, sorted by whether the material
// lets one see through it. The batch selection is the one used for drawing, so dropped batches
// form no walls either.
WallLists wall_triangles(const LoadedWmo& wmo, const glm::mat4& global) {
    WallLists out;
    const auto to_world = [&](const std::array<float, 3>& client) {
        return glm::vec3(global * glm::vec4(engine_axes(client), 1.0f));
    };
    for (const auto& group : wmo.groups) {
        if (!group) continue;
        const std::size_t vertices = group->positions.size();
        // Binding the loop to the kept member keeps the whole temporary selection alive until the
        // loop ends.
        for (const fmt_wmo::Batch* batch : batches_within_budget(*group).kept) {
            // Blend modes 0 and 1, opaque and masked, count as solid, and so does a batch whose
            // material number is out of range.
            const bool glass =
                batch->material < wmo.root.materials.size() && wmo.root.materials[batch->material].blend_mode >= 2;
            auto& list = glass ? out.translucent : out.opaque;
            const uint64_t end = uint64_t{batch->first_index} + batch->index_count;
            for (uint64_t i = batch->first_index; i + 3 <= end; i += 3) {
                const uint16_t a = group->indices[i], b = group->indices[i + 1], c = group->indices[i + 2];
                if (a >= vertices || b >= vertices || c >= vertices) continue;
                const collision::CollisionTriangle t{to_world(group->positions[a]), to_world(group->positions[b]),
                                                     to_world(group->positions[c])};
                // The area is measured after the transform, so the object's scale counts. A NaN
                // area fails the comparison and is left out.
                if (area(t) >= MIN_WALL_AREA) list.push_back(t);
            }
        }
    }
    return out;
}

std::optional<render::Mesh> wmo_liquid_mesh(const fmt_wmo::WmoLiquid& liquid_block) {
    // Only tiles with a flag are drawn, so the grid ends with the last row that has one: a parsed
    // liquid holds a flag byte per tile, which bounds the vertices by the chunk's bytes.
    const uint64_t columns = liquid_block.x_tiles;
    const uint64_t flags = std::min<uint64_t>(liquid_block.tiles.size(), columns * liquid_block.y_tiles);
    // Zero columns also give zero flags, so this return guards the division below as well.
    if (flags == 0) return std::nullopt;
    // Rounds up so that a partly filled last row counts: 12 flags in 5 columns give 3 rows.
    const uint64_t rows = (flags + columns - 1) / columns;
    // Compares by division so the product of (columns + 1) and (rows + 1) is never formed before
    // it is known to fit.
    if (columns + 1 > std::numeric_limits<uint32_t>::max() / (rows + 1)) return std::nullopt;  // 32-bit indices
    liquid::LiquidVertices vertices;
    // Both loops include their end because a grid of tiles has one more corner than tiles in each
    // direction. The row by row order is what the index arithmetic below expects.
    for (uint64_t r = 0; r <= rows; ++r)
        for (uint64_t c = 0; c <= columns; ++c)
            liquid::building_liquid_vertex(liquid_block, static_cast<uint32_t>(r), static_cast<uint32_t>(c), vertices);
    std::vector<uint32_t> indices;
    const uint64_t row = columns + 1;
    for (uint64_t flag = 0; flag < flags; ++flag) {
        if ((liquid_block.tiles[flag] & NO_LIQUID_TILE) == NO_LIQUID_TILE) continue;
        const uint64_t r = flag / columns, c = flag % columns;
        // With 5 columns a row holds 6 vertices, so flag 7 is row 1, column 2: v00 is 8 and v10 is
        // 14. Its triangles are 8, 14, 9 and 9, 14, 15.
        const auto v00 = static_cast<uint32_t>(r * row + c), v10 = static_cast<uint32_t>((r + 1) * row + c);
        indices.insert(indices.end(), {v00, v10, v00 + 1, v00 + 1, v10, v10 + 1});
    }
    if (indices.empty()) return std::nullopt;
    return liquid::surface_mesh(vertices, std::move(indices));
}

}  // namespace quorvex_render::wmo
