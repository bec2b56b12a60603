#include "quorvex_render/water.hpp"

#include <algorithm>
#include <cmath>

#include "log.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::water {

CellKey water_cell_of(float x, float z) { return {floor_cell(x * 0.5f), floor_cell(z * 0.5f)}; }

std::optional<float> WaterLevels::level_at(float x, float z) const {
    const WaterTable& t = table.get();
    auto it = t.cells.find(water_cell_of(x, z));
    if (it == t.cells.end()) return std::nullopt;
    std::optional<float> best;
    for (const Surface& s : it->second) {
        if (std::isnan(s.height)) {
            if (!best) best = s.height;
            continue;
        }
        if (!best || std::isnan(*best) || s.height > *best) best = s.height;
    }
    return best;
}

void WaterLevels::add(uint64_t entity, float min_x, float min_z, float max_x, float max_z, float height) {
    const CellRect r{floor_cell(min_x * 0.5f), floor_cell(min_z * 0.5f), floor_cell((max_x - 0.001f) * 0.5f),
                     floor_cell((max_z - 0.001f) * 0.5f)};
    if (r.empty()) return;
    if (r.count() > MAX_WATER_CELLS) {
        detail::logger("quorvex_render::water")
            ->warn("water levels: entity {}: surface of {} cells left out (more than {})", entity, r.count(),
                   MAX_WATER_CELLS);
        return;
    }
    WaterTable& t = table.make_mut();
    auto& owned = t.by_entity[entity];
    for (int64_t x = r.x0; x <= r.x1; ++x) {
        for (int64_t z = r.z0; z <= r.z1; ++z) {
            const CellKey k{static_cast<int32_t>(x), static_cast<int32_t>(z)};
            t.cells[k].push_back({entity, height});
            owned.push_back(k);
        }
    }
}

void WaterLevels::remove(uint64_t entity) {
    if (table->by_entity.find(entity) == table->by_entity.end()) return;
    WaterTable& t = table.make_mut();
    auto it = t.by_entity.find(entity);
    const std::vector<CellKey> keys = std::move(it->second);
    t.by_entity.erase(it);
    for (const CellKey& k : keys) {
        auto c = t.cells.find(k);
        if (c == t.cells.end()) continue;
        std::erase_if(c->second, [&](const Surface& s) { return s.entity == entity; });
        if (c->second.empty()) t.cells.erase(c);
    }
}

void add_building_water(WaterLevels& levels, uint64_t entity,
                        std::span<const quorvex_formats::wmo::WmoLiquid* const> group_liquids,
                        const glm::mat4& m) {
    for (const quorvex_formats::wmo::WmoLiquid* liquid : group_liquids) {
        if (!liquid) continue;
        const float default_height = liquid->base[2];
        auto height = [&](uint32_t r, uint32_t c) {
            const uint64_t i = uint64_t{r} * liquid->x_verts + c;
            if (i >= liquid->heights.size() || !std::isfinite(liquid->heights[i])) return default_height;
            return liquid->heights[i];
        };
        for (uint32_t row = 0; row < liquid->y_tiles; ++row) {
            for (uint32_t col = 0; col < liquid->x_tiles; ++col) {
                const uint64_t flag = uint64_t{row} * liquid->x_tiles + col;
                if (flag >= liquid->tiles.size() || (liquid->tiles[flag] & 0x0F) == 0x0F) continue;
                glm::vec3 lo(INFINITY), hi(-INFINITY);
                for (uint32_t dr = 0; dr < 2; ++dr) {
                    for (uint32_t dc = 0; dc < 2; ++dc) {
                        const uint32_t r = row + dr, c = col + dc;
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
}

}  // namespace quorvex_render::water
