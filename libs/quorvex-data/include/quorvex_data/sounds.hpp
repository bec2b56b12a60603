// Zone music and ambience of an area, and sound kits with their files.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"

namespace quorvex_data {

inline constexpr uint32_t DEFAULT_SILENCE_MIN_MS = 180000;
inline constexpr uint32_t DEFAULT_SILENCE_MAX_MS = 300000;
// The area itself and up to three ancestors.
inline constexpr int ZONE_MUSIC_AREAS = 4;

struct ZoneSounds {
    std::pair<uint32_t, uint32_t> music{};          // (day, night) sound kit ids
    std::pair<uint32_t, uint32_t> ambience{};       // (day, night) sound kit ids
    std::pair<uint32_t, uint32_t> music_silence{};  // (minimum, maximum) milliseconds between plays
    uint32_t area_id = 0;
};

struct SoundKitInfo {
    std::vector<SoundKitFile> files;
    uint32_t id = 0;
    float volume = 1.0f;
    uint32_t flags = 0;
    float min_distance = 8.0f;
    float distance_cutoff = 45.0f;
    uint32_t sound_type = 0;
};

Result<ZoneSounds> load_zone_music(const GameData& data, uint32_t area_id);
Result<SoundKitInfo> sound_kit(const GameData& data, uint32_t sound_kit_id);

}  // namespace quorvex_data
