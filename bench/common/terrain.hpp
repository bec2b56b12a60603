// Terrain for the benchmarks: whole chunks over a range of chunk keys.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvex_render/terrain.hpp"

namespace bench_common {

inline constexpr float CHUNK = 33.333332f;

// The chunks of keys i in [i0, i1] and j in [j0, j1], flat at height 0, each given to `shape`
// (which may set its heights) before the tile is built.
template <class Shape>
quorvex_render::terrain::TerrainHeights chunk_terrain(int32_t i0, int32_t i1, int32_t j0, int32_t j1, Shape shape) {
    std::vector<quorvex_formats::adt::Chunk> chunks;
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) {
            quorvex_formats::adt::Chunk c;
            c.position = {static_cast<float>(i) * CHUNK, static_cast<float>(j) * CHUNK, 0.0f};
            c.heights.assign(145, 0.0f);
            shape(c);
            chunks.push_back(std::move(c));
        }
    quorvex_render::terrain::TerrainHeights t;
    t.insert_tile(1, chunks, {}, {});
    return t;
}

inline quorvex_render::terrain::TerrainHeights flat_terrain(int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
    return chunk_terrain(i0, i1, j0, j1, [](quorvex_formats::adt::Chunk&) {});
}

}  // namespace bench_common
