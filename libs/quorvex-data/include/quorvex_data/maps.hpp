// Map ids by directory name, liquid types and liquid vertex formats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data {

struct LiquidTypeInfo {
    std::string name;
    std::optional<std::string> texture;  // client file path
    uint32_t id = 0;
    uint32_t frame_count = 1;
    uint8_t sound_bank = 0;
    uint8_t vertex_format = 0;
};

// Values up to this are liquid vertex formats themselves; larger ones are LiquidObject ids.
inline constexpr uint16_t MAX_LIQUID_VERTEX_FORMAT = 41;

// The Map row id of a map directory (ASCII letters compared without case); NotInListfile for
// "map directory '<name>'" when no Map row has it.
Result<uint32_t> map_id(const GameData& data, std::string_view directory);
Result<LiquidTypeInfo> liquid_type(const GameData& data, uint32_t liquid_type_id);
Result<uint8_t> liquid_vertex_format(const GameData& data, uint16_t liquid_object);

}  // namespace quorvex_data
