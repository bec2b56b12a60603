// The arena's walls marked on the ground as flat golden ribbons: a ring round the middle and a
// three-sided lane.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "engine/system.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/terrain.hpp"

namespace vakle::minigame::arcade {

inline constexpr std::size_t RING_POINTS = 128;
inline constexpr std::size_t SIDE_POINTS = 41;
inline constexpr std::size_t END_POINTS = 17;
inline constexpr float RIBBON_HALF_WIDTH = 0.14f;
inline constexpr float RIBBON_LIFT = 0.09f;

// Length of the lane a kind's box marks: 44 in kind 9, else 58.
float box_length(std::uint8_t kind);

std::array<glm::vec3, RING_POINTS> ring_points(glm::vec3 centre, float radius);
std::array<glm::vec3, SIDE_POINTS> line_points_offset(glm::vec3 centre, glm::vec3 direction, float length,
                                                      glm::vec3 across, float side, float half_width);
std::array<glm::vec3, END_POINTS> line_points(glm::vec3 start, glm::vec3 across, float half_width);

// A flat ribbon 0.28 wide along the points, 0.09 above the terrain (or the point's own height where
// the terrain gives none); closed joins the last point to the first.
engine::render::Mesh ribbon_mesh(std::span<const glm::vec3> points, bool closed,
                                 const quorvex_render::terrain::TerrainHeights* terrain);

// The golden, blended, unlit material every shape of one build shares.
engine::render::StandardMaterial shape_material();

// The wall meshes of a minigame in drawing order: the ring, then the two side lines and the end
// line of the box; empty without either.
std::vector<engine::render::Mesh> arena_shape_meshes(std::uint8_t kind, glm::vec3 middle, const Walls& walls,
                                                     const quorvex_render::terrain::TerrainHeights* terrain);

// One frame of the shapes: once the minigame is past loading and a ring or lane is known, builds
// them into the stores, spawns their entities into `extra_entities` and sets `shapes_done`; a
// minigame that knows no wall when play starts is given up. Returns whether it drew.
bool draw_shapes(engine::Commands& commands, Minigame& minigame, const Arcade* arcade,
                 const quorvex_render::terrain::TerrainHeights* terrain,
                 engine::render::Assets<engine::render::Mesh>& meshes,
                 engine::render::Assets<engine::render::Material>& materials);

// The system: draw_shapes over the renderer's stores, every frame.
void draw_arena_shapes(engine::Commands commands, std::optional<engine::ResMut<Minigame>> minigame,
                       std::optional<engine::Res<Arcade>> arcade,
                       std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                       std::optional<engine::Res<engine::render::RenderContext>> context);

}  // namespace vakle::minigame::arcade
