// Terrain heights for callers that sample many nearby points: the chunks of the last two keys are
// kept at hand, so that a point in either (walks to and fro over a chunk edge) costs no table
// look-up.
#pragma once

#include <cstdint>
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
    // chunk_key_at(x, z), each axis worked out again only when its coordinate changes (walks
    // along a row keep one of them).
    ChunkKey key_at(float x, float z);
    void move_to(ChunkKey k);

    const TerrainHeights& terrain_;
    ChunkKey key_{};
    const quorvex_formats::adt::Chunk* chunk_ = nullptr;
    const ChunkGroundMaps* maps_ = nullptr;  // read on the first colour asked in the chunk
    const quorvex_formats::adt::Chunk* maps_chunk_ = nullptr;
    bool maps_read_ = false;
    bool valid_ = false;
    ChunkKey before_key_{};  // the key before the last
    const quorvex_formats::adt::Chunk* before_chunk_ = nullptr;
    bool before_valid_ = false;
    uint32_t x_bits_ = 0, z_bits_ = 0;
    int32_t key_i_ = 0, key_j_ = 0;
    bool x_known_ = false, z_known_ = false;
};

}  // namespace quorvex_render::terrain
