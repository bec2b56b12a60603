/*
 * Turns the walls of the running minigame into flat ground ribbons, once per minigame. Each frame
 * the system passes the minigame, the optional arcade record and the optional terrain to
 * draw_shapes, which asks walls_for what is known and has the meshes built from rows of points.
 * The flag shapes_done is the shared state that ends the work: it is set when the shapes are
 * drawn, or when play has begun without a wall. Until then every frame tries again.
 */
#include "minigame/arcade/shapes.hpp"

#include <cmath>

#include "engine/ui/ui.hpp"

namespace vakle::minigame::arcade {

float box_length(std::uint8_t kind) { return kind == 9 ? 44.0f : 58.0f; }

std::array<glm::vec3, RING_POINTS> ring_points(glm::vec3 centre, float radius) {
    std::array<glm::vec3, RING_POINTS> points{};
    for (std::size_t i = 0; i < RING_POINTS; ++i) {
        // The factor is 1/128, so index 32 is a quarter turn and index 127 stops one step short of
        // the full circle. The start point is not repeated; the closed ribbon bridges that last
        // gap.
        const float a = (static_cast<float>(i) * 0.0078125f) * 6.2831855f;
        points[i] = {centre.x + radius * std::cos(a), centre.y, centre.z + radius * std::sin(a)};
    }
    return points;
}

std::array<glm::vec3, SIDE_POINTS> line_points_offset(glm::vec3 centre, glm::vec3 direction, float length,
                                                      glm::vec3 across, float side, float half_width) {
    std::array<glm::vec3, SIDE_POINTS> points{};
    for (std::size_t i = 0; i < SIDE_POINTS; ++i) {
        // Runs from -0.5 to 0.5 over 40 steps, both ends included. A length of 58 gives points
        // 1.45 apart, from 29 behind the centre to 29 ahead.
        const float u = static_cast<float>(i) / 40.0f - 0.5f;
        points[i] = centre + direction * (u * length) + across * (side * half_width);
    }
    return points;
}

std::array<glm::vec3, END_POINTS> line_points(glm::vec3 start, glm::vec3 across, float half_width) {
    std::array<glm::vec3, END_POINTS> points{};
    // The bracket runs from -0.5 at index 0 to 0.5 at index 16, so the line spans -half_width to
    // +half_width and its ends meet the starts of the two side lines.
    for (std::size_t i = 0; i < END_POINTS; ++i)
        points[i] = start + across * ((static_cast<float>(i) * 0.0625f - 0.5f) * 2.0f * half_width);
    return points;
}

engine::render::Mesh ribbon_mesh(std::span<const glm::vec3> points, bool closed,
                                 const quorvex_render::terrain::TerrainHeights* terrain) {
    const std::size_t n = points.size();
    std::vector<glm::vec3> positions;
    positions.reserve(2 * n);
    std::vector<std::uint32_t> indices;
    // Each edge of the ribbon looks up its own ground height, so the strip tilts with a slope
    // across it.
    const auto lifted = [&](glm::vec2 xz, float own) {
        std::optional<float> ground = terrain ? quorvex_render::terrain::ground_height(*terrain, xz.x, xz.y) : std::nullopt;
        return glm::vec3(xz.x, ground.value_or(own) + RIBBON_LIFT, xz.y);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec3 p = points[i];
        const glm::vec3 next = points[(i + 1) % n];
        // Adding n - 1 before the modulo keeps the unsigned index from wrapping below zero at
        // point 0.
        const glm::vec3 prev = points[(n - 1 + i) % n];
        glm::vec3 tangent;
        // A closed ribbon takes its direction from both neighbours. An open one looks forward, and
        // its last point looks back, since its next point would wrap round to the start.
        if (closed) tangent = next - prev;
        else if (i + 1 < n) tangent = next - p;
        else tangent = p - prev;
        const float length = std::sqrt(tangent.x * tangent.x + tangent.z * tangent.z);
        const float inverse = 1.0f / length;
        glm::vec2 offset{0.0f};
        // Coinciding neighbours give a length of 0 and an infinite inverse. The offset then stays
        // zero and the ribbon pinches to a point there, where dividing would put NaN into the
        // vertices.
        if (std::isfinite(inverse) && inverse > 0.0f) {
            const float k = RIBBON_HALF_WIDTH / length;
            // The tangent turned by 90 degrees on the ground and cut to the half width: a tangent
            // of (0, 0, 2) gives k = 0.07 and an offset of (0.14, 0).
            offset = {tangent.z * k, -tangent.x * k};
        }
        positions.push_back(lifted(glm::vec2(p.x, p.z) + offset, p.y));
        positions.push_back(lifted(glm::vec2(p.x, p.z) - offset, p.y));
        // Every point adds two vertices, but an open ribbon has one quad fewer than points. Point
        // 0 yields the triangles 0, 1, 2 and 2, 1, 3.
        if (closed || i + 1 < n) {
            const auto a = static_cast<std::uint32_t>(2 * i);
            const auto b = static_cast<std::uint32_t>(2 * ((i + 1) % n));
            indices.insert(indices.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    }
    engine::render::Mesh mesh;
    const std::vector<glm::vec3> normals(positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    const std::vector<glm::vec2> uvs(positions.size(), glm::vec2(0.0f));
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.set_indices(std::move(indices));
    return mesh;
}

engine::render::StandardMaterial shape_material() {
    engine::render::StandardMaterial material;
    material.base_color = engine::ui::Color::srgba(1.0f, 0.7764706f, 0.22745098f, 0.74509805f).linear;
    material.emissive = {0.9f, 0.63f, 0.18f};
    material.alpha_mode = engine::render::AlphaMode::blend();
    material.unlit = true;
    material.cull_mode = engine::render::CullMode::None;
    material.double_sided = false;
    return material;
}

std::vector<engine::render::Mesh> arena_shape_meshes(std::uint8_t kind, glm::vec3 middle, const Walls& walls,
                                                     const quorvex_render::terrain::TerrainHeights* terrain) {
    const std::optional<float>& ring = walls.ring;
    const std::optional<BoxWalls>& box = walls.lane;
    std::vector<engine::render::Mesh> meshes;
    if (ring) {
        const auto points = ring_points(middle, *ring);
        meshes.push_back(ribbon_mesh(points, true, terrain));
    }
    if (box) {
        const glm::vec3 d = box->direction;
        const float w = box->half_width;
        const float length = box_length(kind);
        // The direction turned by 90 degrees on the ground. It is not normalised, so a direction
        // that is not of unit length would stretch both the lane's length and its width.
        const glm::vec3 across{-d.z, 0.0f, d.x};
        for (const float side : {-1.0f, 1.0f}) {
            const auto points = line_points_offset(middle, d, length, across, side, w);
            meshes.push_back(ribbon_mesh(points, false, terrain));
        }
        // Only the end behind the middle is closed, at 29 back for a length of 58; the end ahead
        // stays open.
        const auto points = line_points(middle - d * (length * 0.5f), across, w);
        meshes.push_back(ribbon_mesh(points, false, terrain));
    }
    return meshes;
}

bool draw_shapes(engine::Commands& commands, Minigame& minigame, const Arcade* arcade,
                 const quorvex_render::terrain::TerrainHeights* terrain,
                 engine::render::Assets<engine::render::Mesh>& meshes,
                 engine::render::Assets<engine::render::Material>& materials) {
    if (minigame.phase == PHASE_LOADING || minigame.shapes_done) return false;
    const std::uint8_t kind = kind_byte(minigame.kind);
    const Walls walls = walls_for(kind, minigame.sand_radius, arcade ? arcade->ring : std::nullopt,
                                  arcade ? arcade->box_walls : std::nullopt);
    // Before play a missing wall is no final answer, so the flag stays clear and the next frame
    // asks again.
    if (!walls.ring && !walls.lane) {
        if (minigame.phase == PHASE_PLAY) minigame.shapes_done = true;
        return false;
    }
    minigame.shapes_done = true;
    const engine::render::Handle<engine::render::Material> material =
        materials.add(engine::render::Material(shape_material()));
    for (engine::render::Mesh& mesh : arena_shape_meshes(kind, minigame.middle, walls, terrain)) {
        const engine::Entity shape = commands
                                         .spawn(engine::render::Mesh3d{meshes.add(std::move(mesh))},
                                                engine::render::MeshMaterial3d{material}, engine::Transform{})
                                         .id();
        // The shapes belong to the minigame's own list, as the arcade record may be absent here
        // and is read-only.
        minigame.extra_entities.push_back(shape);
    }
    return true;
}

void draw_arena_shapes(engine::Commands commands, std::optional<engine::ResMut<Minigame>> minigame,
                       std::optional<engine::Res<Arcade>> arcade,
                       std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                       std::optional<engine::Res<engine::render::RenderContext>> context) {
    // Leaving without a renderer does not touch shapes_done, so the shapes are still drawn once
    // one exists.
    if (!minigame || !context || !(*context)->renderer) return;
    const Minigame& current = minigame->get();
    if (current.phase == PHASE_LOADING || current.shapes_done) return;
    engine::render::Renderer& renderer = *(*context)->renderer;
    draw_shapes(commands, **minigame, arcade ? &arcade->get() : nullptr, terrain ? &terrain->get() : nullptr,
                renderer.meshes(), renderer.materials());
}

}  // namespace vakle::minigame::arcade
