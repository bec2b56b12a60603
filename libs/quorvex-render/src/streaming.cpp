/*
 * Keeps a square of terrain tiles loaded around each focus. stream_terrain starts or polls a
 * background load of the tile table for the focus's map, collects the tiles in range, despawns
 * those that fell out of it and spawns a terrain request for those not yet present. The streamer
 * resource carries the tables and the live tiles from one run to the next. Removal must come
 * before spawning, since a tile whose object setting changed is dropped and requested again in the
 * same run.
 */
#include "quorvex_render/streaming.hpp"

#include <cstdlib>
#include <unordered_set>

#include <fmt/format.h>

#include "quorvex_render/numeric.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/tile.hpp"
#include "log.hpp"

namespace quorvex_render::streaming {

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::streaming"); }

}  // namespace

// World 0 lies on the border between tiles 31 and 32: v = 0 gives 32, while v = -TILE_SIZE / 2
// gives 31.5 and so tile 31.
int32_t tile_of(float v) { return floor_cell(v / TILE_SIZE + 32.0f); }

bool tile_exists(const TileTable& table, int64_t column, int64_t row) {
    // Both parts are checked before the index is formed, or column TILES_PER_SIDE would land on
    // column 0 of the next row.
    if (column < 0 || row < 0 || column >= TILES_PER_SIDE || row >= TILES_PER_SIDE) return false;
    const auto index = static_cast<std::size_t>(row * TILES_PER_SIDE + column);
    return index < table.size() && table[index].root != 0;
}

TileTableOutcome load_tile_table(const std::shared_ptr<quorvex_data::GameData>& data, const std::string& map) {
    auto bytes = data->storage().read_path(fmt::format("world/maps/{0}/{0}.wdt", map));
    if (!bytes) return platform::err(bytes.error().text());
    auto wdt = quorvex_formats::wdt::Wdt::parse(*bytes);
    if (!wdt) return platform::err(wdt.error().to_string());
    return std::move(wdt->tiles);
}

void stream_terrain(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                    engine::ResMut<TerrainStreamer> streamer_mut, Foci foci) {
    if (!install || !(*install)->game_data) return;
    TerrainStreamer& streamer = *streamer_mut;
    std::unordered_map<TileKey, bool, TileKeyHash> wanted;
    std::unordered_set<TileKey, TileKeyHash> keep;
    for (auto [focus, global, orbit] : foci) {
        auto [entry, fresh] = streamer.maps.try_emplace(focus.map);
        // The task outlives this call, so it owns a copy of the map name and a share of the game
        // data.
        if (fresh)
            entry->second = TerrainStreamer::Loading{engine::async_compute_pool().spawn(
                [data = (*install)->game_data, map = focus.map] { return load_tile_table(data, map); })};
        const auto table = poll_map_load<TileTable>(entry->second, [&map = focus.map](const std::string& error) {
            log()->warn("terrain streaming: map '{}': {}", map, error);
        });
        if (!table) continue;
        const glm::vec3 point = orbit ? orbit->target : global.translation();
        const int64_t c = tile_of(point.x);
        const int64_t r = tile_of(point.z);
        // The extra ring goes into keep but not into wanted. With radius 2, a tile at distance 3
        // stays if it is loaded but is not requested, so a focus moving to and fro over a border
        // does not reload tiles.
        const int64_t reach = int64_t{focus.radius} + 1;
        // Only the offsets that land on the tile grid, however far the radius reaches.
        const int64_t last = TILES_PER_SIDE - 1;
        for (int64_t dz = std::max(-reach, -r); dz <= std::min(reach, last - r); ++dz) {
            for (int64_t dx = std::max(-reach, -c); dx <= std::min(reach, last - c); ++dx) {
                if (!tile_exists(*table, c + dx, r + dz)) continue;
                const int64_t d = std::max(std::llabs(dx), std::llabs(dz));
                TileKey key{focus.map, static_cast<uint32_t>(c + dx), static_cast<uint32_t>(r + dz)};
                if (d <= int64_t{focus.radius}) {
                    const bool objects = focus.object_radius != NO_OBJECTS && d <= int64_t{focus.object_radius};
                    auto [at, added] = wanted.try_emplace(key, objects);
                    // Two foci may ask for the same tile; it gets objects if either wants them.
                    if (!added) at->second = at->second || objects;
                }
                keep.insert(std::move(key));
            }
        }
    }
    for (auto it = streamer.tiles.begin(); it != streamer.tiles.end();) {
        const auto want = wanted.find(it->first);
        // A wanted tile must match in its object setting, while one in the outer ring stays with
        // the setting it has.
        const bool stays = want != wanted.end() ? want->second == it->second.objects : keep.contains(it->first);
        if (stays) {
            ++it;
            continue;
        }
        if (cmds.world().contains(it->second.entity)) cmds.entity(it->second.entity).despawn();
        it = streamer.tiles.erase(it);
    }
    for (const auto& [key, objects] : wanted) {
        if (streamer.tiles.contains(key)) continue;
        // The built tile hangs under its request: the request is a node of the world's transforms
        // and visibility, so the tile's placed objects stand where the tile puts them.
        const engine::Entity e =
            cmds.spawn(terrain::TerrainRequest{key.map, static_cast<int32_t>(key.column), static_cast<int32_t>(key.row), objects},
                       engine::Transform{}, engine::Visibility::Inherited)
                .id();
        streamer.tiles.emplace(key, StreamedTile{e, objects});
    }
}

}  // namespace quorvex_render::streaming
