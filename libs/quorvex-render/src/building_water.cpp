/*
 * Feeds building liquids into WaterLevels and takes out the entries of removed buildings and
 * terrain tiles, using the entity's bits as the key.
 */
#include "quorvex_render/building_water.hpp"

#include <vector>

namespace quorvex_render::water {

void register_building_water(engine::Commands cmds, UnregisteredBuildings buildings, engine::ResMut<WaterLevels> levels) {
    for (auto [e, spawned, global] : buildings) {
        cmds.entity(e).insert(WaterRegistered{});
        std::vector<const quorvex_formats::wmo::WmoLiquid*> liquids;
        if (spawned.wmo) {
            liquids.reserve(spawned.wmo->groups.size());
            // A group without liquid adds a null, so position i in liquids still means group i.
            for (const auto& group : spawned.wmo->groups)
                liquids.push_back(group && group->liquid ? &*group->liquid : nullptr);
        }
        add_building_water(*levels, e.to_bits(), liquids, global.matrix);
    }
}

void remove_water(engine::RemovedComponents<wmo::WmoSpawned> buildings,
                  engine::RemovedComponents<terrain::TerrainSpawned> tiles, engine::ResMut<WaterLevels> levels) {
    // to_bits() must match the key used at registration, or the entry would stay behind.
    for (engine::Entity e : buildings.read()) levels->remove(e.to_bits());
    for (engine::Entity e : tiles.read()) levels->remove(e.to_bits());
}

}  // namespace quorvex_render::water
