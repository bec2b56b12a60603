// Character customisation: default choices of a body and the geosets, material textures and
// skinned models that chosen choices call for.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quorvex_data/characters.hpp"
#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data::character {

struct CustomizationParts {
    std::vector<std::pair<uint32_t, uint32_t>> geosets;    // (geoset type, geoset id)
    std::vector<std::pair<uint32_t, uint32_t>> materials;  // (texture target, texture FileDataID)
    std::vector<uint32_t> skinned_models;                   // ChrCustomizationSkinnedModel ids
};

struct SkinnedModel {
    uint32_t collections_file_data_id = 0;
    uint32_t geoset_type = 0;
    uint32_t geoset_id = 0;
};

// (option id, first choice id) of every option that has a choice, in option order.
std::vector<std::pair<uint32_t, uint32_t>> default_choices(std::span<const CustomizationOption> options);

// The parts of the chosen (option, choice) pairs, in choice order and element order.
Result<CustomizationParts> customization_parts(const GameData& data,
                                               std::span<const std::pair<uint32_t, uint32_t>> choices);

Result<SkinnedModel> skinned_model(const GameData& data, uint32_t skinned_model_id);

}  // namespace quorvex_data::character
