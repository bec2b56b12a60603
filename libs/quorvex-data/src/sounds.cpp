/*
 * Looks up the sounds of an area and of a sound kit in the game tables and returns them as plain
 * structs. The area lookup climbs from the given area through its parents, while the kit lookup
 * reads one row and joins it to a grouping of the entry table. That grouping is built on the first
 * kit request and kept in GameData, so later calls share it. An unknown area gives an empty
 * result, but an unknown kit is an error.
 */
#include "quorvex_data/sounds.hpp"

#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

Result<ZoneSounds> load_zone_music(const GameData& data, uint32_t area_id) {
    QD_TABLE(areas, data, "AreaTable");
    QD_TABLE(music, data, "ZoneMusic");
    QD_TABLE(ambience, data, "SoundAmbience");
    ZoneSounds out;
    out.area_id = area_id;
    const auto none = [](const std::pair<uint32_t, uint32_t>& p) { return p.first == 0 && p.second == 0; };
    uint32_t area = area_id;
    // The bound on visited areas also ends a parent chain that loops back on itself.
    for (int visited = 1;; ++visited) {
        auto row = areas->row_index(area);
        if (!row) break;
        // Music and ambience are settled separately: an area with music but no ambience keeps its
        // music and can still take the ambience of a parent.
        if (none(out.music)) {
            if (auto id = row->get_int("ZoneMusic")) {
                if (auto m = music->row_index(low32(*id))) {
                    out.music = {u32(*m, "Sounds", 0, 0), u32(*m, "Sounds", 0, 1)};
                    // The silence range comes from the same row as the sounds. If that row's two
                    // sounds are both 0, a parent's row may still replace sounds and range
                    // together.
                    out.music_silence = {u32(*m, "SilenceIntervalMin", DEFAULT_SILENCE_MIN_MS),
                                         u32(*m, "SilenceIntervalMax", DEFAULT_SILENCE_MAX_MS)};
                }
            }
        }
        if (none(out.ambience)) {
            if (auto id = row->get_int("AmbienceID")) {
                if (auto a = ambience->row_index(low32(*id))) {
                    out.ambience = {u32(*a, "AmbienceID", 0, 0), u32(*a, "AmbienceID", 0, 1)};
                }
            }
        }
        const auto parent = row->get_int("ParentAreaID");
        if (!parent || *parent == 0 || (!none(out.music) && !none(out.ambience)) || visited >= ZONE_MUSIC_AREAS) break;
        area = low32(*parent);
    }
    return out;
}

Result<SoundKitInfo> sound_kit(const GameData& data, uint32_t sound_kit_id) {
    QD_TABLE(kits, data, "SoundKit");
    auto row = kits->row_index(sound_kit_id);
    if (!row) return platform::err(Error::missing_row("SoundKit", sound_kit_id));
    const SoundKitEntryIndex* index = data.sound_kit_entry_index.get();
    if (!index) {
        QD_TABLE(entries, data, "SoundKitEntry");
        SoundKitEntryIndex built;
        const Column frequency_column = entries->column("Frequency");
        const Column kit = entries->column("SoundKitID");
        const Column file = entries->column("FileDataID");
        const Column volume = entries->column("Volume");
        for (size_t i = 0; i < entries->len(); ++i) {
            const Row r = entries->row(i);
            const auto frequency = r.get_int(frequency_column);
            // A missing Frequency counts as 1, while zero or less becomes 0: -5 is stored as 0 and
            // 3 stays 3.
            built[u32(r, kit)].push_back(
                {u32(r, file), f32(r, volume, 1.0f), frequency ? (*frequency <= 0 ? 0u : low32(*frequency)) : 1u});
        }
        index = &data.sound_kit_entry_index.get_or_init([&] { return std::move(built); });
    }
    SoundKitInfo info;
    info.id = sound_kit_id;
    // A kit without entries is still a valid result, with an empty file list.
    if (auto it = index->find(sound_kit_id); it != index->end()) info.files = it->second;
    info.volume = f32(*row, "VolumeFloat", 1.0f);
    info.flags = u32(*row, "Flags");
    info.min_distance = f32(*row, "MinDistance", 8.0f);
    info.distance_cutoff = f32(*row, "DistanceCutoff", 45.0f);
    info.sound_type = u32(*row, "SoundType");
    return info;
}

}  // namespace quorvex_data
