/*
 * Keeps water surfaces in a grid of cells two units wide and answers which level lies at a point.
 * Surfaces are entered in the cells they touch together with their owner, and a second index from
 * owner to cells lets them be removed without scanning the grid. Building and terrain liquids are
 * both broken into tiles, which become axis-aligned rectangles at the height of their highest
 * corner. Lookups have the precision of a cell, so a point just outside a surface but in the same
 * cell still gets its level.
 */
#include "quorvex_render/water.hpp"

#include <algorithm>
#include <cmath>

#include "log.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::water {

// Floors instead of truncating, so negative coordinates get their own cells: 5.0 falls in cell 2
// and -0.5 in cell -1.
CellKey water_cell_of(float x, float z) { return {floor_cell(x * 0.5f), floor_cell(z * 0.5f)}; }

// Returns the highest surface in the cell, or nothing if the cell has no entry. A NaN height is
// returned only when the cell holds no other kind.
std::optional<float> WaterLevels::level_at(float x, float z) const {
    const WaterTable& t = table.get();
    if (t.cells.empty()) return std::nullopt;
    auto it = t.cells.find(water_cell_of(x, z));
    if (it == t.cells.end()) return std::nullopt;
    std::optional<float> best;
    for (const Surface& s : it->second) {
        // Comparisons with NaN are false, so without separate handling a NaN found first would
        // block every real height after it.
        if (std::isnan(s.height)) {
            if (!best) best = s.height;
            continue;
        }
        if (!best || std::isnan(*best) || s.height > *best) best = s.height;
    }
    return best;
}

void WaterLevels::add(uint64_t entity, float min_x, float min_z, float max_x, float max_z, float height) {
    // The upper edges are pulled in slightly so that a rectangle ending on a cell border does not
    // claim the next cell: 0 to 4 covers cells 0 and 1, not 2.
    const CellRect r{floor_cell(min_x * 0.5f), floor_cell(min_z * 0.5f), floor_cell((max_x - 0.001f) * 0.5f),
                     floor_cell((max_z - 0.001f) * 0.5f)};
    if (r.empty()) return;
    // An oversized surface is dropped whole, not clipped, and before the table is touched, so no
    // partial entry remains.
    if (r.count() > MAX_WATER_CELLS) {
        detail::logger("quorvex_render::water")
            ->warn("water levels: entity {}: surface of {} cells left out (more than {})", entity, r.count(),
                   MAX_WATER_CELLS);
        return;
    }
    WaterTable& t = table.make_mut();
    auto& owned = t.by_entity[entity];
    // 64-bit counters let the loops end even if the last cell is the largest 32-bit value.
    for (int64_t x = r.x0; x <= r.x1; ++x) {
        for (int64_t z = r.z0; z <= r.z1; ++z) {
            const CellKey k{static_cast<int32_t>(x), static_cast<int32_t>(z)};
            t.cells[k].push_back({entity, height});
            // Recorded once per surface, so an owner with two surfaces in one cell lists that cell
            // twice; remove allows for this.
            owned.push_back(k);
        }
    }
}

void WaterLevels::remove(uint64_t entity) {
    // Checked through the read-only path first, so an unknown owner never asks for a mutable
    // table.
    if (table->by_entity.find(entity) == table->by_entity.end()) return;
    WaterTable& t = table.make_mut();
    auto it = t.by_entity.find(entity);
    // The list is moved out first because erasing the entry destroys it.
    const std::vector<CellKey> keys = std::move(it->second);
    t.by_entity.erase(it);
    for (const CellKey& k : keys) {
        auto c = t.cells.find(k);
        // A repeated key may find its cell already erased by the earlier pass.
        if (c == t.cells.end()) continue;
        std::erase_if(c->second, [&](const Surface& s) { return s.entity == entity; });
        if (c->second.empty()) t.cells.erase(c);
    }
}

// Transforms the four corners of each tile by the matrix and enters their bounding box, so a
// rotated building's tiles cover somewhat more than their true area. Null liquids are skipped.
void add_building_water(WaterLevels& levels, uint64_t entity,
                        std::span<const quorvex_formats::wmo::WmoLiquid* const> group_liquids,
                        const glm::mat4& m) {
    for (const quorvex_formats::wmo::WmoLiquid* liquid : group_liquids) {
        if (!liquid) continue;
        const float default_height = liquid->base[2];
        // Falls back to the base height when the vertex is absent or not finite.
        auto height = [&](uint64_t r, uint64_t c) {
            const uint64_t i = r * liquid->x_verts + c;
            if (i >= liquid->heights.size() || !std::isfinite(liquid->heights[i])) return default_height;
            return liquid->heights[i];
        };
        // Row by row over the tiles that have a flag (a tile without one holds no water).
        const uint64_t columns = liquid->x_tiles;
        // With zero columns this is 0, so the loop never reaches the division by columns.
        const uint64_t flags = std::min<uint64_t>(liquid->tiles.size(), columns * liquid->y_tiles);
        for (uint64_t flag = 0; flag < flags; ++flag) {
            if ((liquid->tiles[flag] & 0x0F) == 0x0F) continue;
            const auto row = static_cast<uint32_t>(flag / columns), col = static_cast<uint32_t>(flag % columns);
            glm::vec3 lo(INFINITY), hi(-INFINITY);
            for (uint32_t dr = 0; dr < 2; ++dr) {
                for (uint32_t dc = 0; dc < 2; ++dc) {
                    const uint64_t r = uint64_t{row} + dr, c = uint64_t{col} + dc;
                    // Rows run along negative local x and columns along negative local z, with
                    // base[1] and base[0] as their origins.
                    const glm::vec3 local(-(liquid->base[1] + static_cast<float>(r) * LIQUID_TILE), height(r, c),
                                          -(liquid->base[0] + static_cast<float>(c) * LIQUID_TILE));
                    const glm::vec3 w(m * glm::vec4(local, 1.0f));
                    lo = glm::min(lo, w);
                    hi = glm::max(hi, w);
                }
            }
            levels.add(entity, lo.x, lo.z, hi.x, hi.z, hi.y);
        }
    }
}

namespace {

// Whether a coordinate gives a cell key of its own (finite, not saturated).
bool addressable(float v) { return std::isfinite(v) && std::abs(static_cast<double>(v)) * 0.5 < 2147483648.0; }

}  // namespace

// Yields 0 when the pair of object and type is not listed.
uint8_t liquid_format(const LiquidFormats& formats, const quorvex_formats::adt::LiquidInstance& instance) {
    auto found = formats.find(LiquidLayoutKey{instance.liquid_object, instance.liquid_type});
    return found == formats.end() ? 0 : found->second;
}

// Enters one rectangle per existing liquid tile; instances whose chunk index has no match are
// skipped.
void add_tile_water(WaterLevels& levels, uint64_t owner, const quorvex_formats::adt::AdtRoot& root,
                    const LiquidFormats& vertex_formats) {
    const auto chunks = terrain::chunks_by_index(root.chunks);
    for (const auto& instance : root.liquids) {
        auto chunk = chunks.find(instance.chunk);
        if (chunk == chunks.end()) continue;
        const float px = chunk->second->position[0], py = chunk->second->position[1];
        const std::vector<float> heights = instance.heights(liquid_format(vertex_formats, instance));
        const uint32_t width = instance.width, height = instance.height;
        auto corner = [&](uint32_t r, uint32_t c) -> std::optional<float> {
            // There is one more vertex than tiles in a row: with a width of 2, row 1 and column 2
            // give index 1 * 3 + 2 = 5.
            const std::size_t i = std::size_t{r} * (width + 1) + c;
            if (i >= heights.size()) return std::nullopt;
            return heights[i];
        };
        for (uint32_t k = 0; k < height; ++k) {
            for (uint32_t l = 0; l < width; ++l) {
                const std::size_t p = std::size_t{k} * width + l;
                if (p >= instance.exists.size() || instance.exists[p] == 0) continue;
                // Starts from the first corner, or min_height if it has no value, and rises to the
                // highest corner present.
                float level = corner(k, l).value_or(instance.min_height);
                for (auto h : {corner(k, l + 1), corner(k + 1, l), corner(k + 1, l + 1)})
                    if (h && *h > level) level = *h;
                // The chunk's second coordinate drives x and its first drives z, both negated.
                // Columns therefore increase x and rows increase z, keeping each minimum below its
                // maximum.
                const float min_x = -(py - static_cast<float>(l + instance.x) * LIQUID_TILE);
                const float max_x = -(py - static_cast<float>(l + instance.x + 1) * LIQUID_TILE);
                const float min_z = -(px - static_cast<float>(k + instance.y) * LIQUID_TILE);
                const float max_z = -(px - static_cast<float>(k + instance.y + 1) * LIQUID_TILE);
                if (!addressable(min_x) || !addressable(max_x) || !addressable(min_z) || !addressable(max_z)) continue;
                levels.add_rect(owner, min_x, min_z, max_x, max_z, level);
            }
        }
    }
}

}  // namespace quorvex_render::water
