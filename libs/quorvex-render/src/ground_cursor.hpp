// Terrain heights for callers that sample many nearby points: the chunk of the last key is kept at
// hand, so that a point in the same chunk costs no table look-up.
#pragma once

#include <optional>

#include "quorvex_render/terrain.hpp"

namespace quorvex_render::terrain {

// The same answers as ground_height and ground_layer_at; the terrain must not change while the
// cursor is in use.
class GroundCursor {
public:
    explicit GroundCursor(const TerrainHeights& terrain) : terrain_(terrain) {}
    std::optional<float> height(float x, float z);
    std::optional<Colour> colour(float x, float z);

private:
    void move_to(ChunkKey k);

    const TerrainHeights& terrain_;
    ChunkKey key_{};
    const quorvex_formats::adt::Chunk* chunk_ = nullptr;
    const ChunkGroundMaps* maps_ = nullptr;  // read on the first colour asked in the chunk
    const quorvex_formats::adt::Chunk* maps_chunk_ = nullptr;
    bool maps_read_ = false;
    bool valid_ = false;
};

}  // namespace quorvex_render::terrain
