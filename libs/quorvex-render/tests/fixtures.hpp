// Small synthetic worlds for the navigation and collision tests: flat terrain chunks, floors,
// walls and boxes; the lighting of a map for a camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvex_formats/adt.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/terrain.hpp"

namespace fixtures {

using quorvex_render::collision::CollisionTriangle;

// A terrain chunk record with key (i, j), flat at `height`, with the given hole mask.
inline quorvex_formats::adt::Chunk flat_chunk(int32_t i, int32_t j, float height, uint64_t holes = 0) {
    quorvex_formats::adt::Chunk c;
    c.position = {static_cast<float>(i) * 33.333332f, static_cast<float>(j) * 33.333332f, height};
    c.heights.assign(145, 0.0f);
    c.holes = holes;
    return c;
}

// Flat terrain covering world x in [x0, x1) and z in [z0, z1) (whole chunks), as one tile.
inline void flat_terrain(quorvex_render::terrain::TerrainHeights& t, uint64_t tile, float x0, float z0, float x1,
                         float z1, float height, uint64_t holes = 0) {
    const auto lo = quorvex_render::terrain::chunk_key_at(x0, z0);
    const auto hi = quorvex_render::terrain::chunk_key_at(x1 - 0.001f, z1 - 0.001f);
    std::vector<quorvex_formats::adt::Chunk> chunks;
    for (int32_t i = hi.i; i <= lo.i; ++i)
        for (int32_t j = hi.j; j <= lo.j; ++j) chunks.push_back(flat_chunk(i, j, height, holes));
    t.remove_tile(tile);
    t.insert_tile(tile, chunks, {}, {});
}

// Terrain covering world x in [x0, x1) and z in [z0, z1) (whole chunks) as one tile, each vertex at
// the height `shape(x, z)` gives at its own place.
template <class Shape>
void shaped_terrain(quorvex_render::terrain::TerrainHeights& t, uint64_t tile, float x0, float z0, float x1, float z1,
                    Shape shape) {
    const auto lo = quorvex_render::terrain::chunk_key_at(x0, z0);
    const auto hi = quorvex_render::terrain::chunk_key_at(x1 - 0.001f, z1 - 0.001f);
    std::vector<quorvex_formats::adt::Chunk> chunks;
    for (int32_t i = hi.i; i <= lo.i; ++i) {
        for (int32_t j = hi.j; j <= lo.j; ++j) {
            quorvex_formats::adt::Chunk c = flat_chunk(i, j, 0.0f);
            for (int row = 0; row < 17; ++row) {
                const bool inner = row % 2 == 1;
                for (int col = 0; col < (inner ? 8 : 9); ++col) {
                    const float u = static_cast<float>(row / 2) + (inner ? 0.5f : 0.0f);
                    const float v = static_cast<float>(col) + (inner ? 0.5f : 0.0f);
                    // Client x and y of the vertex; engine x = -client y, z = -client x.
                    const float cx = c.position[0] - u * quorvex_formats::adt::UNIT_SIZE;
                    const float cy = c.position[1] - v * quorvex_formats::adt::UNIT_SIZE;
                    c.heights[(row / 2) * 17 + (inner ? 9 : 0) + col] = shape(-cy, -cx);
                }
            }
            chunks.push_back(std::move(c));
        }
    }
    t.remove_tile(tile);
    t.insert_tile(tile, chunks, {}, {});
}

// An upward-facing rectangle at height y (two triangles).
inline std::vector<CollisionTriangle> floor_quad(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}}, {{x1, y, z0}, {x0, y, z1}, {x1, y, z1}}};
}

// The same rectangle facing down (a ceiling).
inline std::vector<CollisionTriangle> ceiling_quad(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x1, y, z0}, {x0, y, z1}}, {{x1, y, z0}, {x1, y, z1}, {x0, y, z1}}};
}

// A vertical wall in the plane x = x, from z0 to z1 and y0 to y1.
inline std::vector<CollisionTriangle> wall_x(float x, float z0, float z1, float y0, float y1) {
    return {{{x, y0, z0}, {x, y1, z0}, {x, y0, z1}}, {{x, y1, z0}, {x, y1, z1}, {x, y0, z1}}};
}

// A vertical wall in the plane z = z, from x0 to x1 and y0 to y1.
inline std::vector<CollisionTriangle> wall_z(float z, float x0, float x1, float y0, float y1) {
    return {{{x0, y0, z}, {x1, y0, z}, {x0, y1, z}}, {{x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
}

// A solid box: top, bottom and four sides.
inline std::vector<CollisionTriangle> cuboid(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<CollisionTriangle> out;
    for (auto part : {floor_quad(x0, z0, x1, z1, y1), ceiling_quad(x0, z0, x1, z1, y0), wall_x(x0, z0, z1, y0, y1),
                      wall_x(x1, z0, z1, y0, y1), wall_z(z0, x0, x1, y0, y1), wall_z(z1, x0, x1, y0, y1)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The lighting of a map, other fields at their defaults.
inline quorvex_render::sky::WorldLighting lit_by(const std::string& map) {
    quorvex_render::sky::WorldLighting lighting;
    lighting.map = map;
    return lighting;
}

}  // namespace fixtures
