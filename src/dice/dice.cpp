/*
 * Builds the ten-sided dice and the coin in code and animates the prize that flies to a pawn.
 * add_dice registers the meshes and materials, publishes the coin's look and the die's face
 * directions as resources, and spawns two hidden dice. die_shape and cylinder_mesh both end in
 * mesh_of and use push_triangle, so their corners may be listed in either winding. fly_prizes runs
 * apart from this: it turns a cheer stored in the stage into a prize entity and places it with
 * prize_pose until its time is up.
 */
#include "dice/dice.hpp"

#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "engine/render/renderer.hpp"
#include "world/looks.hpp"
#include "common/numbers.hpp"

namespace vakle::dice {

namespace render = engine::render;

namespace {


glm::vec3 ring_vertex(std::uint32_t k) {
    // Ten points 36 degrees apart, even ones high and odd ones low: k = 3 lies at 108 degrees,
    // below the middle. The modulo lets callers pass numbers past 9.
    const float a = glm::radians(36.0f * float(k % 10));
    return {std::cos(a), k % 2 == 0 ? RING_HEIGHT : -RING_HEIGHT, std::sin(a)};
}

// A triangle whose front (counter-clockwise) side faces along `outward`.
void push_triangle(std::vector<std::uint32_t>& idx, const std::vector<glm::vec3>& pos, std::uint32_t a,
                   std::uint32_t b, std::uint32_t c, glm::vec3 outward) {
    const glm::vec3 n = glm::cross(pos[b] - pos[a], pos[c] - pos[a]);
    // Swapping the last two corners reverses the winding. A triangle wound the wrong way would
    // vanish from outside, since back faces are culled.
    if (glm::dot(n, outward) >= 0.0f) idx.insert(idx.end(), {a, b, c});
    else idx.insert(idx.end(), {a, c, b});
}


// An opaque lit material without fog, back faces culled, reflectance 0.5.
render::StandardMaterial glowing_surface(glm::vec4 base, glm::vec3 emissive, float roughness, float metallic) {
    render::StandardMaterial m;
    m.base_color = base;
    m.emissive = emissive;
    m.perceptual_roughness = roughness;
    m.metallic = metallic;
    m.reflectance = 0.5f;
    m.fog_enabled = false;
    return m;
}

}  // namespace

DieShape die_shape() {
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    DieFaces faces;
    // Adds one kite-shaped face: the apex, the ring vertex opposite it and the two ring neighbours
    // between them. Values count from 1, and each must be added once to fill its entry in faces.
    const auto add_face = [&](std::uint32_t value, glm::vec3 apex, std::uint32_t centre) {
        const glm::vec3 c = ring_vertex(centre);
        // Adding 9 is one step back on the ring of ten, without going below zero in unsigned
        // arithmetic.
        const glm::vec3 p = ring_vertex(centre + 9), q = ring_vertex(centre + 1);
        glm::vec3 n = glm::normalize(glm::cross(p - apex, q - apex));
        // The die is centred on the origin, so an outward normal points the same way as the mean
        // of the face's corners.
        if (glm::dot(n, (apex + c + p + q) * 0.25f) < 0.0f) n = -n;
        const glm::vec3 up = glm::normalize(apex - c);
        faces.faces[value - 1] = {n, up};
        // Seen from outside with the apex on top, the right-hand neighbour lies along up x normal.
        const glm::vec3 right_axis = glm::cross(up, n);
        // The neighbours swap sides between the halves: up points downward on the lower faces, so
        // there q is on the right, on the upper ones p. Without this the numerals of one half
        // would be mirrored.
        const bool p_right = glm::dot(p - c, right_axis) > 0.0f;
        const glm::vec3 right = p_right ? p : q, left = p_right ? q : p;
        // The picture is a grid of four columns and three rows, filled row by row. Value 7 has
        // index 6, so column 2 and row 1: u from 0.5 to 0.75, v from 1/3 to 2/3.
        const float col = float((value - 1) % 4), row = float((value - 1) / 4);
        const auto cell = [&](float u, float v) { return glm::vec2((col + u) / 4.0f, (row + v) / 3.0f); };
        const auto first = static_cast<std::uint32_t>(pos.size());
        const std::pair<glm::vec3, glm::vec2> corners[] = {{apex, cell(0.5f, 0.0234375f)},
                                                            {right, cell(0.8779141f, 0.7945156f)},
                                                            {c, cell(0.5f, 0.9765625f)},
                                                            {left, cell(0.122086f, 0.7945156f)}};
        // Corners are not shared between faces, because each face has its own flat normal and its
        // own place in the picture.
        for (const auto& [corner, point] : corners) {
            pos.push_back(corner * DIE_SCALE);
            nrm.push_back(n);
            uv.push_back(point);
        }
        // The kite is cut along the line from the apex to the far corner, which gives two
        // triangles.
        push_triangle(idx, pos, first, first + 1, first + 2, n);
        push_triangle(idx, pos, first, first + 2, first + 3, n);
    };
    for (std::uint32_t j = 0; j < UPPER_VALUES.size(); ++j) {
        const std::uint32_t upper = UPPER_VALUES[j];
        add_face(upper, {0.0f, 1.0f, 0.0f}, 2 * j + 1);
        // Opposite faces add up to 11. Ring vertex 2j + 6 is five steps, or half a turn, from 2j +
        // 1: for j = 3 the upper face uses vertex 7 and the lower one vertex 2.
        add_face(11 - upper, {0.0f, -1.0f, 0.0f}, (2 * j + 6) % 10);
    }
    return {mesh_of(pos, nrm, uv, std::move(idx)), faces};
}

// The three vertex arrays run in parallel, one entry in each per vertex, and the indices refer to
// that common numbering.
render::Mesh mesh_of(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm,
                     const std::vector<glm::vec2>& uv, std::vector<std::uint32_t> idx) {
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    mesh.set_indices(std::move(idx));
    return mesh;
}

render::Mesh coin_mesh() { return cylinder_mesh(0.17f, 0.035f, 32); }

// The axis is y and the middle lies on the origin. Side and caps have separate rim vertices
// because their normals differ: with 32 segments that makes 66 + 66 = 132 vertices and 128
// triangles.
render::Mesh cylinder_mesh(float radius, float height, std::uint32_t segments) {
    const float half = height / 2.0f;
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    const auto around = [&](std::uint32_t i) {
        const float a = 2.0f * PI * float(i) / float(segments);
        return glm::vec2(std::cos(a), std::sin(a));
    };
    // The side: two rings of 33 vertices (the seam doubled for the picture's wrap).
    for (std::uint32_t ring = 0; ring < 2; ++ring) {
        const float y = ring == 0 ? -half : half;
        for (std::uint32_t i = 0; i <= segments; ++i) {
            const glm::vec2 d = around(i);
            pos.push_back({radius * d.x, y, radius * d.y});
            nrm.push_back({d.x, 0.0f, d.y});
            uv.push_back({float(i) / float(segments), ring == 0 ? 1.0f : 0.0f});
        }
    }
    for (std::uint32_t i = 0; i < segments; ++i) {
        // The upper ring starts segments + 1 entries after the lower, so hi is straight above lo:
        // with 32 segments, 5 and 38.
        const std::uint32_t lo = i, hi = i + segments + 1;
        const glm::vec3 out(around(i).x, 0.0f, around(i).y);
        push_triangle(idx, pos, lo, hi, lo + 1, out);
        push_triangle(idx, pos, lo + 1, hi, hi + 1, out);
    }
    // The caps: fans of 32 rim vertices around their centre.
    for (const float side : {1.0f, -1.0f}) {
        // Read before the centre is added, so it is the centre's own index; the rim follows from
        // centre + 1.
        const auto centre = static_cast<std::uint32_t>(pos.size());
        pos.push_back({0.0f, side * half, 0.0f});
        nrm.push_back({0.0f, side, 0.0f});
        uv.push_back({0.5f, 0.5f});
        for (std::uint32_t i = 0; i < segments; ++i) {
            const glm::vec2 d = around(i);
            pos.push_back({radius * d.x, side * half, radius * d.y});
            nrm.push_back({0.0f, side, 0.0f});
            uv.push_back({0.5f + 0.5f * d.x, 0.5f + 0.5f * d.y});
        }
        // The modulo closes the fan: with 32 segments the last triangle joins rim vertex 31 to rim
        // vertex 0.
        for (std::uint32_t i = 0; i < segments; ++i)
            push_triangle(idx, pos, centre, centre + 1 + i, centre + 1 + (i + 1) % segments, {0.0f, side, 0.0f});
    }
    return mesh_of(pos, nrm, uv, std::move(idx));
}

render::StandardMaterial coin_material() {
    // The base colour is written in sRGB and has to be converted, since the material works with
    // linear values.
    return glowing_surface(glm::vec4(world::linear_of_srgb({1.0f, 0.776f, 0.227f}), 1.0f), {0.5f, 0.32f, 0.05f}, 0.3f,
                           0.7f);
}

render::StandardMaterial die_material(render::Handle<render::Image> picture) {
    // A white base leaves the picture's colours unchanged, because the two are multiplied.
    render::StandardMaterial m = glowing_surface(glm::vec4(1.0f), {0.42f, 0.40f, 0.34f}, 0.32f, 0.0f);
    m.base_color_texture = std::move(picture);
    return m;
}

void add_dice(engine::Commands& commands, render::Assets<render::Mesh>& meshes,
              render::Assets<render::Material>& materials, render::Assets<render::Image>& images) {
    const auto coin = meshes.add(coin_mesh());
    const auto gold = materials.add(render::Material(coin_material()));
    commands.insert_resource(CoinLook{coin, gold});
    DieShape die = die_shape();
    const auto mesh = meshes.add(std::move(die.mesh));
    commands.insert_resource(die.faces);
    // A picture that does not decode leaves the placeholder: the dice work without numerals.
    const auto picture = world::load_embedded_marker(images, FACE_PICTURE);
    const auto material = materials.add(render::Material(die_material(picture)));
    // Both dice share one mesh and one material, so a change to either asset shows on both; the
    // number in DieModel tells them apart.
    for (std::uint32_t i = 0; i < 2; ++i)
        commands.spawn(DieModel{i}, render::Mesh3d{mesh}, render::MeshMaterial3d{material}, engine::Transform{},
                       engine::Visibility::Hidden);
}

void spawn_dice(engine::Commands commands, engine::Res<render::RenderContext> render) {
    // The renderer must already exist when this runs. A second run would add another pair of dice.
    render::Renderer& r = *render->renderer;
    add_dice(commands, r.meshes(), r.materials(), r.images());
}

// The pose depends on the age and the pawn's present position alone, so it does not vary with the
// frame rate and follows a moving pawn. The prize rises until 0.7 s, hovers until 2.2 s and sinks
// until 2.6 s, after which there is no pose.
std::optional<PrizePose> prize_pose(const Prize& prize, glm::vec3 pawn) {
    const float t = prize.age;
    if (t >= 2.6f) return std::nullopt;
    const glm::vec3 hover = pawn + glm::vec3(0.0f, 2.5f, 0.0f);
    PrizePose pose;
    float shrink = 1.0f;
    if (t < 0.7f) {
        // Fast at first, then slowing: halfway in time, at 0.35 s, w is already 0.75. The sine
        // adds an arc that is zero at both ends, so the flight starts exactly at prize.from.
        const float w = 1.0f - (1.0f - t / 0.7f) * (1.0f - t / 0.7f);
        pose.position = prize.from + (hover - prize.from) * w + glm::vec3(0.0f, 1.2f * std::sin(w * PI), 0.0f);
    } else if (t < 2.2f) {
        pose.position = hover + glm::vec3(0.0f, 0.08f * std::sin(3.0f * t), 0.0f);
    } else {
        const float w = (t - 2.2f) / 0.4f;
        pose.position = hover + (pawn + glm::vec3(0.0f, 1.2f, 0.0f) - hover) * w;
        // Shrinks slowly at first: at w = 0.5 the factor is still 0.75. The floor of 0.01 keeps
        // the scale from reaching zero, where the transform could no longer be inverted.
        shrink = std::max(1.0f - w * w, 0.01f);
    }
    pose.rotation = glm::angleAxis(5.0f * t, glm::vec3(0.0f, 1.0f, 0.0f));
    pose.scale = prize.size * 0.5f * shrink;
    return pose;
}

void fly_prizes(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<show::Stage> stage,
                engine::Query<const world::MoonMarker, const engine::Transform, const render::Mesh3d,
                              const render::MeshMaterial3d>
                    markers,
                engine::Query<const world::Pawn, const engine::Transform, engine::Without<Prize>> pawns,
                engine::Query<engine::Entity, Prize, engine::Transform> prizes) {
    if (const std::optional<show::Seat> buyer = stage.get().moon_cheer) {
        // Cleared before the search, so one cheer launches at most one prize, even if no marker
        // matches.
        stage->moon_cheer.reset();
        for (auto [marker, transform, mesh, material] : markers) {
            if (marker.form != 0 || marker.moon != 0) continue;  // the main moon only
            // The prize borrows the marker's mesh and material, and the marker itself stays. Its
            // size is taken from scale.x alone, which fits a marker scaled evenly.
            commands.spawn(Prize{static_cast<std::uint32_t>(*buyer), transform.translation, transform.scale.x, 0.0f},
                           render::Mesh3d{mesh.handle}, render::MeshMaterial3d{material.handle}, transform,
                           render::NotShadowCaster{});
            break;
        }
    }
    const float dt = time->delta_secs();
    for (auto [entity, prize, transform] : prizes) {
        prize->age += dt;
        std::optional<glm::vec3> pawn;
        // Looked up anew in each call because the pawn may have moved.
        for (auto [p, at] : pawns)
            if (p.seat == prize.get().seat) {
                pawn = at.translation;
                break;
            }
        const std::optional<PrizePose> pose = pawn ? prize_pose(prize.get(), *pawn) : std::nullopt;
        // Either the flight is over or no pawn has the prize's seat; both remove the entity.
        if (!pose) {
            commands.entity(entity).despawn();
            continue;
        }
        transform->translation = pose->position;
        transform->rotation = pose->rotation;
        transform->scale = glm::vec3(pose->scale);
    }
}

}  // namespace vakle::dice
