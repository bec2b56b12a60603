// Synthetic worlds for the board-world tests: a zone builder over the engine's own tables
// (terrain chunks written and read back as map-tile records, water rectangles, collision
// triangles, view walls and tree crowns), a standard zone with one place per feature, walk-map
// files, and a builder of laid-out board models.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"
#include "rules/board.hpp"

namespace support::board {

using quorvex_render::collision::CollisionTriangle;
using Triangles = std::vector<CollisionTriangle>;

// The world tables the probes read.
struct Zone {
    quorvex_render::terrain::TerrainHeights terrain;
    quorvex_render::collision::WorldCollision collision;
    quorvex_render::water::WaterLevels water;
    quorvex_render::sight::ViewWalls walls;
};

// Shapes as collision triangles (world axes, y up).
Triangles floor_quad(float x0, float z0, float x1, float z1, float y);    // facing up
Triangles ceiling_quad(float x0, float z0, float x1, float z1, float y);  // facing down
Triangles wall_x(float x, float z0, float z1, float y0, float y1);        // in the plane x = x
Triangles wall_z(float z, float x0, float x1, float y0, float y1);        // in the plane z = z
Triangles cuboid(float x0, float y0, float z0, float x1, float y1, float z1);

class ZoneBuilder {
public:
    using Height = std::function<float(float x, float z)>;

    // Terrain over whole chunks covering [x0, x1) x [z0, z1), its vertices at height(x, z).
    ZoneBuilder& terrain(float x0, float z0, float x1, float z1, Height height);
    // The terrain quad (4.17 yards) under the point becomes a hole.
    ZoneBuilder& hole(float x, float z);
    ZoneBuilder& water(float x0, float z0, float x1, float z1, float height);
    // Collision triangles (one entity per call).
    ZoneBuilder& solid(Triangles triangles);
    // Solid view blockers and drawn-only geometry (hedges) of the view walls.
    ZoneBuilder& view_solid(Triangles triangles);
    ZoneBuilder& drawn_only(Triangles triangles);
    ZoneBuilder& crown(const quorvex_render::sight::Crown& crown);

    Zone build() const;

private:
    struct Chunk {
        int32_t i = 0, j = 0;
        std::vector<float> heights;
        uint64_t holes = 0;
    };
    struct Water {
        float x0, z0, x1, z1, height;
    };
    std::vector<Chunk> chunks_;
    std::vector<Water> water_;
    std::vector<Triangles> solid_, view_solid_, drawn_only_;
    std::vector<quorvex_render::sight::Crown> crowns_;
};

// The standard zone: terrain at height 0 over x, z in [0, 100), except a 30-degree slope rising
// along +x over x in [66.67, 100); each feature stands alone at the place named below.
namespace places {
inline constexpr glm::vec3 OPEN{20.0f, 0.0f, 50.0f};        // open flat ground, nothing within 10
inline constexpr glm::vec3 HOLE{6.25f, 0.0f, 6.25f};        // a terrain hole with a floor at 0.5 over it
inline constexpr glm::vec3 WATER{12.0f, 0.0f, 6.0f};        // water surface at 0.15 over x 10..18, z 2..10
inline constexpr float WATER_LEVEL = 0.15f;
inline constexpr glm::vec3 PIER{16.0f, 0.6f, 6.0f};         // a pier floor 0.6 up over the water, x 14..18
inline constexpr float WALL_X = 24.0f;                      // wall in the plane x = 24, z 2..10, 3 high
inline constexpr glm::vec3 BY_WALL{24.0f, 0.0f, 6.0f};      // at the wall's foot (move off along -x)
inline constexpr glm::vec3 HOUSE{34.0f, 0.1f, 6.0f};        // inside a closed box x 30..38, z 2..10, 0..4,
                                                            // solid for the view walls as well
inline constexpr glm::vec3 HALL{40.0f, 0.1f, 80.0f};        // inside a closed hall x 30..50, z 70..90, 0..10
inline constexpr glm::vec3 UNDER_SLAB{48.0f, 0.0f, 6.0f};   // under a slab 2.0..2.2 up, x 44..52, z 2..10
inline constexpr glm::vec3 DECK_LOW{6.0f, 0.0f, 18.0f};     // under a deck 1.4 up, x 4..8, z 16..20
inline constexpr glm::vec3 DECK_HIGH{14.0f, 0.0f, 18.0f};   // under a deck 1.6 up, x 12..16, z 16..20
inline constexpr glm::vec3 FLOOR_AT_8{22.0f, 0.0f, 18.0f};  // a floor 8 up, x 20..24, z 16..20
inline constexpr glm::vec3 FLOOR_AT_6{30.0f, 0.0f, 18.0f};  // a floor 6 up, x 28..32, z 16..20
inline constexpr float BLOCK_X0 = 40.0f;                    // a block 0.8 high, x 40..44, z 16..20
inline constexpr float TALL_X0 = 60.0f;                     // a block 1.2 high, x 60..64, z 16..20
inline constexpr float STAIRS_X0 = 52.0f;                   // four steps of 0.3 every 0.5 from x 52, then a
                                                            // landing at 1.2 to x 58, z 16..20
inline constexpr float STRIP_Z = 18.0f;                     // the z of the block and stairs strip
inline constexpr glm::vec3 HEDGE{6.0f, 0.0f, 30.0f};        // a drawn-only hedge x 4..8, z 28.25..31.75, 1.2 high
inline constexpr glm::vec3 CROWN{20.0f, 0.0f, 30.0f};       // a tree crown of radius 2 from 1.5 to 5 up
inline constexpr glm::vec3 SLOPE{83.0f, 0.0f, 30.0f};       // on the slope (y: slope_height(x))
float slope_height(float x);
}  // namespace places

Zone standard_zone();

// A small walk map (a 2 x 2 grid at the origin with one node per cell at height 0, no links),
// written with the walk map's own writer; the board area it covers.
inline constexpr std::array<float, 4> SMALL_WALK_AREA{0.0f, 0.0f, 2.0f, 2.0f};
quorvex_render::walkmap::WalkMap small_walk_map();
// The same over the walk-map rectangle of a board area.
quorvex_render::walkmap::WalkMap walk_map_over(const std::array<float, 4>& area);
void write_walk_map(const std::filesystem::path& path, const std::array<float, 4>& area = SMALL_WALK_AREA);

// Laid-out board models: spaces at world (x, z) or board-file points, legs with their routes,
// rides and kinds, moon stands in play and step segments.
class BoardBuilder {
public:
    using Model = vakle::rules::board::BoardModel;
    using Kind = vakle::rules::board::LinkKind;

    BoardBuilder& id(std::string id);
    BoardBuilder& floor(float floor);
    BoardBuilder& hash(uint64_t hash);
    // The board area (north-west corner, width, height); none given: all zero.
    BoardBuilder& frame(const std::array<float, 4>& area);
    // A space at the board-file point (bx, by); height none = the board's floor.
    BoardBuilder& space(float bx, float by, std::optional<float> height = std::nullopt);
    // A space at the world point (x, z), that is the board-file point (-z, -x).
    BoardBuilder& space_at(float x, float z, std::optional<float> height = std::nullopt);
    // A leg with its drawn inner points given in world axes (height NaN for none).
    BoardBuilder& leg(uint32_t from, uint32_t to, std::vector<glm::vec3> route = {}, bool ride = false,
                      Kind kind = Kind::Plain);
    // A moon stand in play on a space, its board-file point (bx, by).
    BoardBuilder& stand(uint32_t space, float bx, float by);
    // A step segment in board-file axes.
    BoardBuilder& step_segment(float x1, float y1, float x2, float y2);

    Model build() const { return model_; }

private:
    Model model_;
};

}  // namespace support::board
