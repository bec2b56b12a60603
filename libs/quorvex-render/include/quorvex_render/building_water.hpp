// The systems over the water levels of map objects: a spawned map object's group liquids enter
// the table once its global transform is known, and a map object's or tile's water leaves it when
// its WmoSpawned or TerrainSpawned goes.
#pragma once

#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "quorvex_render/wmo.hpp"

namespace quorvex_render::water {

using UnregisteredBuildings =
    engine::Query<engine::Entity, const wmo::WmoSpawned, const engine::GlobalTransform, engine::Without<WaterRegistered>>;

// POST_UPDATE, after transform propagation: adds each spawned map object's liquids once.
void register_building_water(engine::Commands cmds, UnregisteredBuildings buildings, engine::ResMut<WaterLevels> levels);
// UPDATE, after the tiles' heights are dropped: removes the water of map objects and tiles gone.
void remove_water(engine::RemovedComponents<wmo::WmoSpawned> buildings,
                  engine::RemovedComponents<terrain::TerrainSpawned> tiles, engine::ResMut<WaterLevels> levels);

}  // namespace quorvex_render::water
