/*
 * Picks a height over the start space and builds the stage there out of meshes and lights.
 * build_stage is tried each frame until its inputs exist; then outward gives the direction,
 * stage_level the height and spawn_stage the parts. Podium::centre doubles as the mark that the
 * stage is built, and the ceremony later places the pawns by centre and facing. The parts are
 * spawned hidden, and PodiumPart is the marker by which they are shown and removed.
 */
#include "podium/podium.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <spdlog/spdlog.h>

#include "dice/dice.hpp"
#include "world/looks.hpp"
#include "common/numbers.hpp"

namespace vakle::podium {

namespace {

namespace render = engine::render;

// Offsets along the side and outward directions, 49 columns in all. They reach farther out than
// back, 16 against 8, which takes in the point the pawns face, at most 12 out.
constexpr std::array<float, 7> ACROSS{-9.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f};
constexpr std::array<float, 7> OUT{-8.0f, -4.0f, 0.0f, 4.0f, 8.0f, 12.0f, 16.0f};
constexpr std::uint32_t COLUMN_STEPS = 10;  // 11 samples, ends included
constexpr float PICTURE_OUT = 1.15f;         // the place picture's distance from the block's middle

// A box centred on the origin, 4 vertices and 2 triangles per side.
render::Mesh box_mesh(glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {1.0f, -1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = sign;
            // Two in-plane axes with u x v = n, so the corners below wind counter-clockwise.
            glm::vec3 u(0.0f), v(0.0f);
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = sign;
            const auto base = static_cast<std::uint32_t>(pos.size());
            for (const glm::vec2 c : {glm::vec2{-1, -1}, glm::vec2{1, -1}, glm::vec2{1, 1}, glm::vec2{-1, 1}}) {
                // n, u and v span a cube from -1 to 1 and h scales it per axis: for size (2, 4, 6)
                // the first corner of the +X side is (1, -1, -1) * (1, 2, 3) = (1, -2, -3).
                // Corners are not shared between sides, as each side needs its own normal.
                pos.push_back((n + c.x * u + c.y * v) * h);
                nrm.push_back(n);
                uv.push_back({(c.x + 1.0f) / 2.0f, (1.0f - c.y) / 2.0f});
            }
            idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    return dice::mesh_of(pos, nrm, uv, std::move(idx));
}

glm::vec3 linear255(glm::vec3 srgb) { return world::linear_of_srgb(srgb / 255.0f); }

render::StandardMaterial surface(glm::vec3 srgb255, float roughness, float metallic, float reflectance) {
    render::StandardMaterial m;
    m.base_color = glm::vec4(linear255(srgb255), 1.0f);
    m.perceptual_roughness = roughness;
    m.metallic = metallic;
    m.reflectance = reflectance;
    m.fog_enabled = false;
    return m;
}

}  // namespace

glm::vec3 outward(const std::vector<glm::vec3>& spaces, glm::vec3 start) {
    glm::vec2 sum(0.0f);
    for (const glm::vec3& p : spaces) sum += glm::vec2(p.x, p.z);
    // An empty list divides zero by zero here, and a start on the mean has length 0 below; both
    // end in non-finite numbers that the check turns into the fixed direction. With the mean at
    // (10, 0) and the start at (13, 4), v is (3, 4) and the result (0.6, 0, 0.8).
    const glm::vec2 c = sum / static_cast<float>(spaces.size());
    const glm::vec2 v(start.x - c.x, start.z - c.y);
    const float inverse = 1.0f / glm::length(v);
    if (!std::isfinite(inverse) || !std::isfinite(v.x * inverse) || !std::isfinite(v.y * inverse))
        return {0.0f, 0.0f, 1.0f};
    return {v.x * inverse, 0.0f, v.y * inverse};
}

glm::quat turn_onto(glm::vec3 d) {
    const glm::vec3 z{0.0f, 0.0f, 1.0f};
    const float c = glm::dot(z, d);
    // d must have length 1. Near +Z and -Z the cross product shrinks towards zero and cannot be
    // normalised reliably, so both cases are answered directly. A d of +X gives a quarter turn
    // about +Y.
    if (c > 0.99999976f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (c < -0.99999976f) return glm::angleAxis(std::numbers::pi_v<float>, UP);
    return glm::angleAxis(std::acos(std::clamp(c, -1.0f, 1.0f)), glm::normalize(glm::cross(z, d)));
}

float stage_level(const quorvex_render::terrain::TerrainHeights& terrain,
                  const quorvex_render::collision::CollisionStore& collision,
                  const quorvex_render::sight::ViewWalls& walls, glm::vec3 p, glm::vec3 d) {
    const glm::vec3 s = side_of(d);
    std::array<glm::vec2, ACROSS.size() * OUT.size()> grid{};
    float top = p.y;
    std::size_t n = 0;
    for (const float a : ACROSS)
        for (const float b : OUT) {
            const glm::vec3 g = p + a * s + b * d;
            grid[n++] = {g.x, g.z};
            const float h = quorvex_render::terrain::ground_height(terrain, g.x, g.z).value_or(p.y);
            top = std::max(top, h);
            // The segment runs from 250 above the ground to 2 below it, and t is used as the
            // fraction travelled at the hit. With h = 20 and t = 0.9 the hit is at 270 - 252 * 0.9
            // = 43.2.
            const glm::vec3 from{g.x, h + 250.0f, g.z}, to{g.x, h - 2.0f, g.z};
            if (const auto t = quorvex_render::collision::segment_blocked(collision, from, to))
                top = std::max(top, from.y + (to.y - from.y) * *t);
        }
    // Tries top + 3, top + 5 and so on. The negated comparison also ends the loop for a NaN
    // height. On reaching the cap, the cap is returned without a column test.
    for (std::uint32_t i = 0;; ++i) {
        const float y = top + 3.0f + 2.0f * static_cast<float>(i);
        if (!(y < p.y + LEVEL_CAP)) break;
        bool free = true;
        for (std::size_t g = 0; g < grid.size() && free; ++g) {
            // A column spans 1 below to 7 above the tried floor, sampled every 0.8; one hit
            // rejects the height.
            const glm::vec3 high{grid[g].x, y + 7.0f, grid[g].y}, low{grid[g].x, y - 1.0f, grid[g].y};
            for (std::uint32_t k = 0; k <= COLUMN_STEPS && free; ++k)
                free = !quorvex_render::collision::collider_hit_at_step(high, low, COLUMN_STEPS, walls, k);
        }
        if (free) return y;
    }
    return p.y + LEVEL_CAP;
}

void spawn_stage(engine::Commands& commands, render::Assets<render::Mesh>& meshes,
                 render::Assets<render::Material>& materials, render::Assets<render::Image>& images, glm::vec3 centre,
                 glm::vec3 d) {
    const glm::vec3 s = side_of(d);
    const glm::quat r = turn_onto(d);
    const auto part = [&](render::Mesh mesh, const render::Handle<render::Material>& material, glm::vec3 at,
                          glm::quat rotation) {
        engine::Transform transform = engine::Transform::from_translation(at);
        transform.rotation = rotation;
        commands.spawn(PodiumPart{}, render::Mesh3d{meshes.add(std::move(mesh))}, render::MeshMaterial3d{material},
                       transform, engine::Visibility::Hidden, render::NotShadowCaster{});
    };
    const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const auto navy = materials.add(render::Material(surface({18, 30, 70}, 0.7f, 0.0f, 0.5f)));
    const auto deep = materials.add(render::Material(surface({6, 10, 26}, 0.75f, 0.0f, 0.2f)));
    const auto gold = materials.add(render::Material(surface({255, 198, 58}, 0.3f, 0.8f, 0.5f)));
    // The disc is 0.5 thick and sunk by half of that, so centre is the height of its top, where
    // the blocks stand.
    part(dice::cylinder_mesh(7.5f, 0.5f, 32), deep, centre - glm::vec3(0.0f, 0.25f, 0.0f), none);
    part(render::torus_mesh(0.14f, 7.5f, 24, 32), gold, centre - glm::vec3(0.0f, 0.04f, 0.0f), none);
    for (std::size_t k = 0; k < PLACES.size(); ++k) {
        const Place& place = PLACES[k];
        const float h = place.height;
        const glm::vec3 o = centre + place.side * s;
        render::StandardMaterial medal = surface(place.medal, 0.28f, 0.85f, 0.5f);
        medal.emissive = linear255(place.medal) * 0.04f;
        render::StandardMaterial picture = surface({255, 255, 255}, 0.5f, 0.0f, 0.5f);
        picture.base_color_texture = world::load_embedded_marker(images, PLACE_PICTURES[k]);
        picture.emissive_texture = picture.base_color_texture;
        picture.emissive = glm::vec3(0.55f);
        part(box_mesh({2.4f, h, 2.2f}), navy, o + glm::vec3(0.0f, h / 2.0f, 0.0f), r);
        // The slab juts out 0.04 around the block and its top lies at h + 0.1. place_spot adds the
        // same 0.1, so a new thickness has to go there too.
        part(box_mesh({2.48f, 0.1f, 2.28f}), materials.add(render::Material(medal)),
             o + glm::vec3(0.0f, h + 0.05f, 0.0f), r);
        // The picture stands 0.05 in front of the block's face: the stage stands far from the
        // world's origin, where two faces 0.01 apart are not told apart in depth and the block's
        // face showed through the picture in patches.
        part(render::quad_mesh({1.2f, h / 2.0f}), materials.add(render::Material(picture)),
             o + glm::vec3(0.0f, h / 2.0f, 0.0f) + PICTURE_OUT * d, r);
    }
    struct Light {
        glm::vec3 colour;
        float lumens;
        glm::vec3 at;
    };
    for (const Light& light : {Light{{1.0f, 0.86f, 0.66f}, 240000.0f, centre + 7.0f * d + glm::vec3(0, 6, 0)},
                               Light{{0.8f, 0.82f, 1.0f}, 60000.0f, centre + 4.0f * d - 6.0f * s + glm::vec3(0, 3, 0)},
                               Light{{0.45f, 0.9f, 0.95f}, 160000.0f, centre - 3.0f * d + glm::vec3(0, 5, 0)}})
        commands.spawn(PodiumPart{}, world::point_light(light.colour, light.lumens, 40.0f),
                       engine::Transform::from_translation(light.at), engine::Visibility::Hidden);
}

void build_stage(engine::Commands commands, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                 engine::Res<world::Board> board, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                 std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                 std::optional<engine::Res<render::RenderContext>> render, engine::ResMut<Podium> podium,
                 engine::Query<engine::Entity, engine::With<PodiumPart>> parts) {
    const std::string& id = game->rules.board.id;
    if (podium->board == id) {
        if (podium->centre) return;
    } else {
        // A new board id removes the old parts and resets the clocks along with centre. The id is
        // stored before the checks below, so this happens once per change of board, while the
        // building may wait for many frames.
        parts.each([&](engine::Entity entity) { commands.entity(entity).despawn(); });
        *podium = Podium{};
        podium->board = id;
    }
    const std::size_t start = game->rules.board.start;
    // Missing inputs are no error: the function returns and tries again on the next frame. The
    // test of start keeps the index below in range.
    if (!setup || !(*setup)->ready || !stage->final_ranking || start >= board->positions.size()) return;
    if (!terrain || !collision || !walls || !render || !(*render)->renderer) return;
    const glm::vec3 p = board->positions[start];
    const glm::vec3 d = outward(board->positions, p);
    const float level = stage_level(**terrain, (*collision)->store.get(), **walls, p, d);
    const glm::vec3 centre{p.x, level, p.z};
    // Setting centre stops further builds for this board. facing must be the same d the parts are
    // placed by, or the pawns would miss their blocks.
    podium->centre = centre;
    podium->facing = d;
    render::Renderer& r = *(*render)->renderer;
    spawn_stage(commands, r.meshes(), r.materials(), r.images(), centre, d);
    spdlog::info("podium: the stage over the start at {}", show::point_text(centre));
}

}  // namespace vakle::podium
