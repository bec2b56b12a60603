// Player-race characters: a CharacterKey assembled into one loaded model (body, geosets,
// composited textures, worn items and collection sub-models).
#pragma once

#include <cstdint>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "quorvex_data/game_data.hpp"
#include "quorvex_render/model/character_key.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/textures.hpp"

namespace quorvex_render::character {

// Layering rank of a slot: items are processed in ascending rank, equal ranks in key order.
uint8_t slot_order(ItemSlot slot);

// The sheath attachment point of a style for an item at attachment point `point`: styles 1..4
// for points 0, 1 and 2; none otherwise.
std::optional<uint32_t> sheath_point(uint8_t style, uint32_t point);

// The body, items and collections of a key. Failures of the race model, customisation parts,
// creature display and body model end the load; the rest are warnings that drop their part.
model::LoadResult<model::LoadedModel> load_character(const quorvex_data::GameData& data,
                                                     const model::CacheFolder& cache, const CharacterKey& key);

// A pure rotation about +Y with the heading of `rotation`'s forward (-Z) direction.
glm::quat yaw_towards(const glm::quat& rotation);

}  // namespace quorvex_render::character
