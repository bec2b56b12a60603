/*
 * Draws an irregular outline from a seed, builds the meshes, collider and materials once, then
 * shrinks the ice in seven timed steps during play. run_floe drives both halves: while there is no
 * floe entity it calls build_floe, and in later play frames it calls play_floe, then
 * apply_floe_frame. The top and side are modelled at radius 1, so the entity's x and z scale is
 * the radius in yards, while the warning ring is built directly in yards. Top, side, ring and
 * falling pieces multiply their radii by the same 72 outline factors, which keeps them on one
 * edge. Step progress lives in Minigame and passes through floe_step, which decides the radius,
 * warning and crack of a frame.
 */
#include "minigame/floe/floe.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <spdlog/spdlog.h>

#include "engine/ui/ui.hpp"

#include "minigame/control.hpp"
#include "minigame/falling.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/model/textures.hpp"

namespace vakle::minigame::floe {

namespace {

constexpr float TAU = 6.2831855f;

// Directions lie 5 degrees apart, counted from +x towards +z: q = 18 gives a quarter turn, which
// is +z. The 72 here and in the index arithmetic below must stay equal to PROFILE_SIZE.
float direction_angle(std::size_t q) { return static_cast<float>(q) / 72.0f * TAU; }

// Advances the state in place and returns it. A state of 0 would stay 0 for good, so callers must
// start from a non-zero value.
std::uint64_t xorshift(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

}  // namespace

// The two wave phases are drawn first, then one noise value per direction; changing that order or
// the number of draws changes the outline a seed gives. Waves and noise add up to at most 0.025 +
// 0.018 + 0.015, so the factors stay within about 0.942 to 1.058.
Profile floe_profile(std::uint64_t seed) {
    // Setting the lowest bit keeps the state from being 0. It also means that seeds 4 and 5 give
    // the same outline.
    std::uint64_t x = seed | 1;
    const float a = static_cast<float>(xorshift(x) % 10000) / 10000.0f * 6.3f;
    const float b = static_cast<float>(xorshift(x) % 10000) / 10000.0f * 6.3f;
    Profile profile{};
    for (std::size_t i = 0; i < PROFILE_SIZE; ++i) {
        const float v = direction_angle(i);
        const float n = static_cast<float>(xorshift(x) % 10000) / 10000.0f;
        // The waves run a whole 3 and 5 times round the circle, so they join up between direction
        // 71 and direction 0.
        profile[i] = 1.0f + 0.025f * std::sin(3.0f * v + a) + 0.018f * std::sin(5.0f * v + b) + (n - 0.5f) * 0.03f;
    }
    return profile;
}

// Vertex 0 is the centre, and direction i of ring m (0 to 2) is vertex 1 + 72 * m + i. The index
// loops below depend on this order.
MeshData floe_top(const Profile& profile) {
    MeshData top;
    top.positions.push_back(glm::vec3(0.0f));
    for (const float s : {0.4f, 0.75f, 1.0f})
        for (std::size_t i = 0; i < PROFILE_SIZE; ++i) {
            const float a = direction_angle(i);
            top.positions.push_back({s * profile[i] * std::cos(a), 0.0f, s * profile[i] * std::sin(a)});
        }
    for (const glm::vec3& p : top.positions) {
        // START_RADIUS turns the unit position into yards, so the texture repeats once per 6 yards
        // at full size. The uvs are fixed in the mesh, so the pattern shrinks along with the floe.
        top.uvs.push_back({START_RADIUS * p.x / 6.0f, START_RADIUS * p.z / 6.0f});
        // The outline can reach beyond 1, so the distance is capped to keep the tint at its rim
        // value. The cube holds the blue near the edge: red is about 0.98 at distance 0.4 and 0.7
        // at the rim.
        const float d = std::min(std::sqrt(p.x * p.x + p.z * p.z), 1.0f);
        const float d3 = d * d * d;
        top.colours.push_back({1.0f - 0.3f * d3, 1.0f - 0.14f * d3, 1.0f, 1.0f});
    }
    for (std::uint32_t i = 0; i < 72; ++i) {
        const std::uint32_t j = (i + 1) % 72;
        // A fan triangle of the innermost ring. The next direction comes before the current one so
        // that the face points up; swapping them would turn its normal down.
        top.indices.insert(top.indices.end(), {0u, j + 1, i + 1});
        for (std::uint32_t m = 0; m < 2; ++m) {
            // First vertex of the inner ring of this band; adding 72 reaches the same direction
            // one ring further out.
            const std::uint32_t o = 72 * m + 1;
            top.indices.insert(top.indices.end(), {i + o, j + o, i + o + 72, j + o, j + o + 72, i + o + 72});
        }
    }
    return top;
}

// The depths are in yards because the entity's y scale stays 1, while the radii are relative to
// the floe's. Vertices are stored ring by ring, 73 to a ring.
MeshData floe_side(const Profile& profile) {
    struct Ring {
        float y, k, v;
    };
    constexpr Ring RINGS[] = {{0.0f, 1.0f, 0.0f}, {-1.5f, 0.985f, 0.5f}, {-3.0f, 0.9f, 1.0f}, {-8.5f, 0.12f, 2.2f}};
    MeshData side;
    // Column 72 takes direction 0 again but needs its own vertices, because its u is 9 where
    // column 0 has 0. With shared vertices the last strip would run the texture backwards.
    for (std::uint32_t m = 0; m < 4; ++m)
        for (std::uint32_t c = 0; c <= 72; ++c) {
            const std::size_t q = c % 72;
            const float a = direction_angle(q);
            const Ring& r = RINGS[m];
            // A repeatable jitter of 0 to 0.048 that pulls a vertex inwards and lifts it by six
            // times as much. The top ring gets none, so it meets the rim of floe_top exactly. For
            // m = 1 and c = 1, (3 + 7) % 5 is 0 and the vertex stays in place.
            const float w = m == 0 ? 0.0f : static_cast<float>((3 * m + 7 * c) % 5) * 0.012f;
            const float radius = r.k * profile[q] - w;
            side.positions.push_back({std::cos(a) * radius, r.y + 6.0f * w, std::sin(a) * radius});
            side.uvs.push_back({9.0f * static_cast<float>(c) / 72.0f, r.v});
        }
    for (std::uint32_t m = 0; m < 3; ++m)
        for (std::uint32_t c = 0; c < 72; ++c) {
            // A ring takes 73 vertices, so n + 73 is the vertex below n and n + 1 its neighbour in
            // the same ring.
            const std::uint32_t n = 73 * m + c;
            side.indices.insert(side.indices.end(), {n, n + 73, n + 1, n + 1, n + 73, n + 74});
        }
    return side;
}

// The triangles stay at radius 1, like the mesh, and rely on the scale of the entity that holds
// them.
quorvex_render::collision::TriangleList top_triangles(const MeshData& top) {
    auto triangles = std::make_shared<std::vector<quorvex_render::collision::CollisionTriangle>>();
    // Testing t + 2 against the size, rather than subtracting from it, keeps an empty list from
    // wrapping the unsigned count. One or two leftover indices are ignored.
    for (std::size_t t = 0; t + 2 < top.indices.size(); t += 3)
        triangles->push_back({top.positions[top.indices[t]], top.positions[top.indices[t + 1]],
                              top.positions[top.indices[t + 2]]});
    return triangles;
}

// The uvs must match the positions one for one, and so must the colours unless they are empty. The
// indices have to be valid, as nothing checks them here.
engine::render::Mesh ice_mesh(std::span<const glm::vec3> positions, std::span<const glm::vec2> uvs,
                              std::span<const std::uint32_t> indices, bool flat, std::span<const glm::vec4> colours) {
    std::vector<glm::vec3> p;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colour;
    std::vector<glm::vec3> normals;
    std::vector<std::uint32_t> order;
    const bool coloured = !colours.empty();
    if (flat) {
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const glm::vec3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
            const glm::vec3 cross = glm::cross(b - a, c - a);
            const float length = glm::length(cross);
            // A triangle without area has no direction to normalise, so it gets an upward normal
            // instead of a division by zero.
            const glm::vec3 normal = length > 0.0f ? cross / length : glm::vec3(0.0f, 1.0f, 0.0f);
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = indices[t + k];
                // The new index is taken before its position is appended, so it names the vertex
                // about to be added.
                order.push_back(static_cast<std::uint32_t>(p.size()));
                p.push_back(positions[v]);
                uv.push_back(uvs[v]);
                if (coloured) colour.push_back(colours[v]);
                normals.push_back(normal);
            }
        }
    } else {
        p.assign(positions.begin(), positions.end());
        uv.assign(uvs.begin(), uvs.end());
        colour.assign(colours.begin(), colours.end());
        order.assign(indices.begin(), indices.end());
        normals.assign(p.size(), glm::vec3(0.0f));
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const glm::vec3 a = p[indices[t]], b = p[indices[t + 1]], c = p[indices[t + 2]];
            const glm::vec3 cross = glm::cross(b - a, c - a);
            // The cross product is added without normalising. Its length is twice the triangle's
            // area, so larger triangles weigh more in the shared normal.
            for (std::size_t k = 0; k < 3; ++k) normals[indices[t + k]] += cross;
        }
        for (glm::vec3& n : normals) {
            const float length = glm::length(n);
            // A vertex used by no triangle, or whose sums cancel out, still has a zero vector here
            // and falls back to straight up.
            n = length > 0.0f ? n / length : glm::vec3(0.0f, 1.0f, 0.0f);
        }
    }
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(p));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    if (coloured) mesh.insert_attribute(engine::render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colour));
    mesh.set_indices(std::move(order));
    return mesh;
}

engine::render::Mesh warning_ring_mesh(const Profile& profile, float inner, float outer, float pulse) {
    // Five edges from the inside out. For a step from 12.5 to 11.4 they are 11.28, 11.4, 11.5,
    // 11.95 and 12.5 before the outline factor. The 0.01 minimum keeps the middle edge just
    // outside the inner one when both radii are equal, as in build_floe.
    const float radii[5] = {inner - 0.12f, inner, inner + 0.1f, inner + 0.5f * std::max(outer - inner, 0.01f), outer};
    // Only the three outer tints follow the pulse. The dark line at the coming radius keeps its
    // 0.95 alpha, so the future edge stays readable while the rest flickers, and it fades to
    // nothing on the inside.
    const glm::vec4 tints[5] = {{0.45f, 0.04f, 0.04f, 0.0f},
                                {0.45f, 0.04f, 0.04f, 0.95f},
                                {1.0f, 0.22f, 0.14f, 0.55f * pulse},
                                {1.0f, 0.25f, 0.15f, 0.7f * pulse},
                                {1.0f, 0.3f, 0.18f, pulse}};
    std::vector<glm::vec3> positions;
    std::vector<glm::vec4> colours;
    positions.reserve(5 * 73);
    colours.reserve(5 * 73);
    // Column 72 repeats the positions of column 0, which closes the strip without wrapping the
    // indices. Vertices are stored column by column here, five to a column, unlike in floe_side.
    for (std::size_t c = 0; c <= 72; ++c) {
        const std::size_t q = c % 72;
        const float a = direction_angle(q);
        for (std::size_t ring = 0; ring < 5; ++ring) {
            const float r = radii[ring] * profile[q];
            positions.push_back({r * std::cos(a), 0.0f, r * std::sin(a)});
            colours.push_back(tints[ring]);
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(72 * 4 * 6);
    for (std::uint32_t c = 0; c < 72; ++c)
        for (std::uint32_t b = 0; b < 4; ++b) {
            const std::uint32_t o = 5 * c;
            // Joins edge b and edge b + 1 of this column to the same edges of the next, which
            // start 5 vertices later. The order makes the strip face up.
            indices.insert(indices.end(), {o + b, o + 5 + b, o + b + 1, o + b + 1, o + 5 + b, o + 6 + b});
        }
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
    mesh.set_indices(std::move(indices));
    return mesh;
}

engine::render::Mesh piece_mesh() { return box_mesh({0.5f, 0.4f, 0.5f}); }

// Each face has four vertices of its own, 24 in total, because shared corners could not hold three
// different face normals and uvs.
engine::render::Mesh box_mesh(glm::vec3 half, glm::vec3 offset) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {1.0f, -1.0f}) {
            glm::vec3 n(0.0f);
            n[axis] = sign;
            // Two axes across the face, ordered so the corners wind counter-clockwise seen from outside.
            glm::vec3 u(0.0f), v(0.0f);
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = 1.0f;
            if (sign < 0.0f) std::swap(u, v);
            const auto base = static_cast<std::uint32_t>(positions.size());
            const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const glm::vec2 c : corners) {
                // Corners are formed on a cube reaching from -1 to 1 and then scaled per axis, so
                // the half extents apply whichever way the face points.
                positions.push_back((n + u * c.x + v * c.y) * half + offset);
                normals.push_back(n);
                uvs.push_back((c + 1.0f) * 0.5f);
            }
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.set_indices(std::move(indices));
    return mesh;
}

engine::render::StandardMaterial ice_top_material(engine::render::Handle<engine::render::Image> texture) {
    engine::render::StandardMaterial m;
    m.base_color = engine::ui::Color::srgba(0.8f, 0.9f, 1.0f).linear;
    m.base_color_texture = std::move(texture);
    m.perceptual_roughness = 0.55f;
    m.reflectance = 0.35f;
    return m;
}

engine::render::StandardMaterial ice_side_material(engine::render::Handle<engine::render::Image> texture) {
    engine::render::StandardMaterial m;
    m.base_color_texture = std::move(texture);
    m.perceptual_roughness = 0.25f;
    return m;
}

// Unlit because warning_ring_mesh supplies no normals. Its look comes from the vertex colours,
// whose alpha needs blending for the inner edge to fade out.
engine::render::StandardMaterial warning_material() {
    engine::render::StandardMaterial m;
    m.unlit = true;
    m.alpha_mode = engine::render::AlphaMode::blend();
    m.fog_enabled = false;
    return m;
}

// A failure is logged and returned as none rather than stopping the build; build_floe then carries
// on with an empty handle.
std::optional<engine::render::Handle<engine::render::Image>> load_texture(
    const quorvex_render::loading::OpenedInstall& install, engine::render::Assets<engine::render::Image>& images,
    std::uint32_t file_data_id) {
    if (!install.game_data) {
        spdlog::warn("floe: texture {}: {}", file_data_id, "no game data");
        return std::nullopt;
    }
    auto image = quorvex_render::model::load_image(install.game_data->storage(), install.texture_cache, file_data_id);
    if (!image.ok()) {
        spdlog::warn("floe: texture {}: {}", file_data_id, image.error().to_string());
        return std::nullopt;
    }
    engine::render::Image value = std::move(image.value());
    // Repeating is required because the uvs leave the 0 to 1 square: the side's u runs to 9, and
    // the top's reach roughly 2.2 either way from the centre.
    value.sampler = engine::render::SamplerDescriptor{
        engine::render::AddressMode::Repeat, engine::render::AddressMode::Repeat, engine::render::FilterMode::Linear,
        engine::render::FilterMode::Linear, engine::render::FilterMode::Linear, 8.0f};
    return images.add(std::move(value));
}

// Taken from the starting 12.5, these leave a final radius of 4.8, 3.4 or 2.5 yards. Levels above
// 2 count as level 2.
float level_shrink(std::uint8_t level) {
    switch (level) {
        case 0: return 7.7f;
        case 1: return 9.1f;
        default: return 10.0f;
    }
}

// Spreads the seven starts evenly from the first to the full length. Both lengths put the first at
// 6 seconds; later ones follow every 5.25 seconds up to 37.5, or about every 3.58 up to 27.5 for a
// lone seat. g must be at least 1, as g - 1 is unsigned. The shorter gap still exceeds WARNING +
// BREAK, so one step ends before the next warning begins.
float step_start(std::uint64_t g, bool lone_seat) {
    const float length = lone_seat ? 27.5f : 37.5f;
    const float first = std::min(0.3f * length, 6.0f);
    return first + (length - first) * static_cast<float>(g - 1) / 6.0f;
}

// A call completes at most one step, so a large jump in t is caught up over several calls. The
// stored step numbers make the warning and crack flags fire once per step, however many frames
// fall in the same window.
StepFrame floe_step(StepState& state, float t, bool lone_seat, std::uint8_t level, double elapsed) {
    const std::uint64_t f = state.steps;
    const std::uint64_t g = f + 1;
    const float c = level_shrink(level);
    const float x = START_RADIUS - c * static_cast<float>(f) / 7.0f;
    const float n = START_RADIUS - c * static_cast<float>(g) / 7.0f;
    StepFrame frame;
    frame.current = x;
    frame.coming = n;
    // With seven steps done nothing more is coming, so the radii settle on the final one and no
    // warning or sound is raised.
    if (g >= STEPS + 1) {
        frame.radius = frame.safe_radius = frame.coming = x;
        return frame;
    }
    const float h = step_start(g, lone_seat);
    const float w = h - WARNING;
    if (t >= w && state.warned_step < g) {
        state.warned_step = g;
        frame.warn_sound = true;
    }
    // The latest window is tested first, since a time past the break would also satisfy the
    // earlier conditions.
    if (t >= h + BREAK) {
        state.steps = g;
        frame.radius = n;
    } else if (t >= h) {
        // A straight line from the old radius to the new one. Going from 12.5 to 11.4 with a start
        // at 6 seconds, t = 6.225 is halfway through the break and gives 11.95.
        frame.radius = x + (t - h) / BREAK * (n - x);
        if (state.cracked_step < g) {
            state.cracked_step = g;
            frame.crack = true;
        }
    } else if (t >= w) {
        frame.radius = x;
        const auto e = static_cast<float>(elapsed);
        // The sine is mapped to 0 to 1 and then to 0.35 to 0.8, so the glow stays visible
        // throughout the warning.
        frame.pulse = (std::sin(e * (9.0f + 14.0f * (1.0f - (h - t) / WARNING))) * 0.5f + 0.5f) * 0.45f + 0.35f;
    } else {
        frame.radius = x;
    }
    // The safe radius drops to the coming one as soon as the warning starts, while the ice itself
    // is still at its old size.
    frame.safe_radius = t >= w ? n : frame.radius;
    return frame;
}

// Each draw feeds one property, in a fixed order: direction, scale, yaw, pitch, roll, speed. Scale
// runs from 0.6 to 1.29, so a remainder of 35 gives 0.95; pitch and roll stay below 0.6 radians;
// speed runs from 0 to 2.9.
Piece ice_piece(const Profile& profile, glm::vec3 middle, float m, std::span<const std::uint64_t, 6> r) {
    const std::size_t q = static_cast<std::size_t>(r[0] % 72);
    const float a = direction_angle(q);
    Piece piece;
    piece.scale = static_cast<float>(r[1] % 70) / 100.0f + 0.6f;
    const float yaw = static_cast<float>(r[2] % 628) / 100.0f;
    const float pitch = static_cast<float>(r[3] % 60) / 100.0f;
    const float roll = static_cast<float>(r[4] % 60) / 100.0f;
    piece.rotation = glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(1, 0, 0)) *
                     glm::angleAxis(roll, glm::vec3(0, 0, 1));
    // m is multiplied by the outline factor of the chosen direction, so the piece starts on the
    // uneven edge rather than on a plain circle.
    piece.position = middle + glm::vec3(std::cos(a) * profile[q] * m, -0.3f, std::sin(a) * profile[q] * m);
    piece.speed = static_cast<float>(r[5] % 30) / 10.0f;
    piece.life = 2.5f;
    return piece;
}

engine::render::Handle<engine::render::Material> build_floe(engine::Commands& commands, Minigame& minigame,
                                                           const quorvex_render::loading::OpenedInstall& install,
                                                           Stores stores) {
    const Profile profile = floe_profile(minigame.seed);
    // Kept in the minigame because later frames rebuild the ring and place pieces from this same
    // outline.
    minigame.floe_profile.assign(profile.begin(), profile.end());
    const auto texture = [&](std::uint32_t id) {
        return load_texture(install, stores.images, id).value_or(engine::render::Handle<engine::render::Image>{});
    };
    const auto top_texture = texture(TOP_TEXTURE);
    const auto side_texture = texture(SIDE_TEXTURE);
    const auto top_material = stores.materials.add(engine::render::Material(ice_top_material(top_texture)));
    const auto side_material = stores.materials.add(engine::render::Material(ice_side_material(side_texture)));

    const MeshData top = floe_top(profile);
    const MeshData side = floe_side(profile);
    // Smooth normals suit the almost flat top, while the side gets one normal per triangle for a
    // faceted look.
    const auto top_mesh = stores.meshes.add(ice_mesh(top.positions, top.uvs, top.indices, false, top.colours));
    const auto side_mesh = stores.meshes.add(ice_mesh(side.positions, side.uvs, side.indices, true));
    engine::Transform placed = engine::Transform::from_translation(minigame.middle);
    // Turns the unit meshes into yards. y keeps scale 1 because floe_side already gives its depths
    // in yards.
    placed.scale = {START_RADIUS, 1.0f, START_RADIUS};
    // The collider sits on the parent, and the two children inherit its scale, so one change of
    // scale resizes the collision entity and both visible parts. They are separate children
    // because each needs its own material.
    const engine::Entity floe =
        commands
            .spawn(placed, engine::Visibility::Inherited, quorvex_render::collision::Collider{top_triangles(top)},
                   quorvex_render::collision::MovingCollider{}, quorvex_render::collision::NoCarry{})
            .with_children([&](engine::ChildSpawner& children) {
                children.spawn(engine::render::Mesh3d{top_mesh}, engine::render::MeshMaterial3d{top_material},
                               engine::Transform{});
                children.spawn(engine::render::Mesh3d{side_mesh}, engine::render::MeshMaterial3d{side_material},
                               engine::Transform{});
            })
            .id();

    // A placeholder without real width. play_floe later replaces the contents under this same
    // handle, so the ring entity needs no change.
    const auto ring_mesh = stores.meshes.add(warning_ring_mesh(profile, START_RADIUS, START_RADIUS, 0.0f));
    const auto ring_material = stores.materials.add(engine::render::Material(warning_material()));
    // Not a child of the floe: its mesh is in yards and would be scaled a second time. The 0.05
    // lift keeps it from flickering against the top surface at the same height.
    const engine::Entity ring =
        commands
            .spawn(engine::render::Mesh3d{ring_mesh}, engine::render::MeshMaterial3d{ring_material},
                   engine::Transform::from_translation(minigame.middle + glm::vec3(0.0f, 0.05f, 0.0f)),
                   engine::Visibility::Hidden, engine::render::NotShadowCaster{})
            .id();

    minigame.piece_mesh = stores.meshes.add(piece_mesh());
    minigame.warn_ring = ring;
    minigame.warn_ring_mesh = ring_mesh;
    // Setting this is what stops run_floe from building the floe again.
    minigame.floe_entity = floe;
    minigame.floe_radius = minigame.safe_radius = START_RADIUS;
    return side_material;
}

namespace {

// Starts from a plain circle, so directions that the stored outline lacks count as 1. Extra
// entries are ignored.
Profile profile_of(const Minigame& minigame) {
    Profile profile{};
    profile.fill(1.0f);
    std::copy_n(minigame.floe_profile.begin(), std::min(minigame.floe_profile.size(), PROFILE_SIZE), profile.begin());
    return profile;
}

void play_kit(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
}

}  // namespace

// The step markers are copied out of the minigame and written back after floe_step, since without
// them the sounds would repeat every frame. The returned frame carries only what apply_floe_frame
// needs.
FloeFrame play_floe(engine::Commands& commands, Minigame& minigame, double elapsed,
                    engine::render::Assets<engine::render::Mesh>& meshes,
                    const std::optional<engine::render::Handle<engine::render::Material>>& piece_material) {
    StepState state{minigame.floe_steps, minigame.warned_step, minigame.cracked_step};
    const StepFrame step = floe_step(state, minigame.timer, lone_seat(minigame).has_value(), minigame.level, elapsed);
    minigame.floe_steps = state.steps;
    minigame.warned_step = state.warned_step;
    minigame.cracked_step = state.cracked_step;
    const Profile profile = profile_of(minigame);
    if (step.warn_sound) play_kit(commands, WARNING_KIT);
    if (step.crack) {
        play_kit(commands, CRACK_KIT);
        if (minigame.piece_mesh) {
            // The middle of the strip still to break off, so the pieces start between the present
            // edge and the coming one.
            const float m = (step.radius + step.coming) / 2.0f;
            for (int i = 0; i < PIECES_PER_STEP; ++i) {
                std::array<std::uint64_t, 6> draws{};
                // Six draws for each of 14 pieces, 84 per crack. They advance the minigame's
                // shared generator, so changing the piece count or the draws shifts whatever is
                // drawn from it afterwards.
                for (std::uint64_t& d : draws) d = draw(minigame.rng);
                const Piece piece = ice_piece(profile, minigame.middle, m, draws);
                engine::Transform t = engine::Transform::from_translation(piece.position);
                t.rotation = piece.rotation;
                t.scale = glm::vec3(piece.scale);
                // Spawned on their own in world space, so the shrinking scale of the floe does not
                // squash them.
                auto spawned = commands.spawn(engine::render::Mesh3d{*minigame.piece_mesh}, t,
                                              Falling{piece.speed, piece.life});
                if (piece_material) spawned.insert(engine::render::MeshMaterial3d{*piece_material});
            }
        }
    }
    minigame.floe_radius = step.radius;
    minigame.safe_radius = step.safe_radius;
    if (step.pulse && minigame.warn_ring_mesh)
        meshes.insert(*minigame.warn_ring_mesh, warning_ring_mesh(profile, step.coming, step.current, *step.pulse));
    return {step.radius, step.pulse.has_value()};
}

void apply_floe_frame(const Minigame& minigame, const FloeFrame& frame, const FloeTransforms& transforms) {
    if (minigame.floe_entity)
        if (auto floe = transforms.get(*minigame.floe_entity)) {
            auto& transform = std::get<1>(*floe);
            const glm::vec3 scale{frame.radius, 1.0f, frame.radius};
            // The radius is constant between steps, so comparing first avoids a write in most
            // frames.
            if (transform.get().scale != scale) transform->scale = scale;
        }
    // warn_ring is not optional, so the mesh handle shows whether build_floe has made a ring at
    // all.
    if (!minigame.warn_ring_mesh) return;
    if (auto ring = transforms.get(minigame.warn_ring)) {
        auto& visibility = std::get<2>(*ring);
        const engine::Visibility wanted = frame.warning ? engine::Visibility::Inherited : engine::Visibility::Hidden;
        if (visibility && visibility.get() != wanted) *visibility = wanted;
    }
}

void run_floe(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
              std::optional<engine::Res<engine::render::RenderContext>> context, FloeTransforms transforms) {
    if (!minigame || minigame->get().kind != MgKind::Kloppe) return;
    if (!context || !(*context)->renderer) return;
    engine::render::Renderer& renderer = *(*context)->renderer;
    // Taken without marking a change; set_changed is called below only on the paths that build or
    // play, so idle frames do not report one.
    Minigame& mg = minigame->bypass_change_detection();
    if (!mg.floe_entity) {
        // Missing game data is no error here: floe_entity stays empty, and the next run tries
        // again.
        if (!install || !(*install)->game_data) return;
        minigame->set_changed();
        mg.piece_material = build_floe(commands, mg, install->get(),
                                     Stores{renderer.meshes(), renderer.materials(), renderer.images()});
        // The frame that builds does not play; the steps begin in a later run, when the new
        // entities can be queried.
        return;
    }
    // Building above happens in any phase, but outside play the radius and the ring stay as the
    // last play frame left them.
    if (mg.phase != PHASE_PLAY) return;
    minigame->set_changed();
    const FloeFrame frame = play_floe(commands, mg, time->elapsed_secs_f64(), renderer.meshes(), mg.piece_material);
    apply_floe_frame(mg, frame, transforms);
}

}  // namespace vakle::minigame::floe
