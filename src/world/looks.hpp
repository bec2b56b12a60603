// What the pieces on the board look like: the draped ring layout of the space discs and seat
// rings, the arrow, crescent and ring-marker meshes, the embedded space pictures with their mip
// chain, and the pieces' materials.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace vakle::world {

// ---- the draped ring layout ----

// Eight radii from `inner` to `outer` with 48 points each, lifted `lift` above the ground.
struct RingLayout {
    float inner = 0.0f;
    float outer = 0.0f;
    float lift = 0.0f;
};
inline constexpr RingLayout DISC_LAYOUT{0.0f, 1.4f, 0.07f};
inline constexpr RingLayout SEAT_RING_LAYOUT{0.55f, 0.75f, 0.1f};
inline constexpr std::uint32_t RING_RADII = 8;
inline constexpr std::uint32_t RING_POINTS = 48;

// The ground height at a world (x, z), none where there is none.
using GroundFn = std::function<std::optional<float>(float x, float z)>;

struct DrapedRing {
    engine::render::Mesh mesh;
    bool fell_back = false;  // some vertex found no ground and took the fallback height
};

// The ring laid over the ground around `centre` (world x, z): vertex 48k + i at the offset
// (r_k cos a, r_k sin a), a = 2 pi i / 48, lies at ground + lift - centre_height relative to the
// piece (the fallback where the ground gives none); normals up, uvs 0.5 + offset / (2 outer),
// 2016 indices. Kept readable in the main world, so it can be reshaped again.
DrapedRing drape_ring(const RingLayout& layout, glm::vec2 centre, float centre_height, const GroundFn& ground,
                      float fallback);
// The same over flat ground at the piece's own height.
engine::render::Mesh flat_ring(const RingLayout& layout);

// A space marker's disc (radius 1.4, 0.07 up) and a seat's ring (0.55 to 0.75, 0.1 up), flat.
engine::render::Mesh space_disc_mesh();
engine::render::Mesh seat_ring_mesh();
// The choice arrows' cone (radius 0.42, height 0.9, 32 segments).
engine::render::Mesh arrow_mesh();
// The moons' crescent: a tube bent along an arc in the x-y plane, 49 x 21 vertices, positions
// and normals only, render world only.
engine::render::Mesh crescent_mesh();
// The ring marker's torus (tube 0.09 round a circle of 0.71; 24 by 32 segments).
engine::render::Mesh ring_marker_mesh();

// ---- pictures ----

// The embedded picture of each space kind 0..8 and of the moon's space.
inline constexpr std::array<std::string_view, 9> KIND_PICTURES{
    "board/start.png", "board/blue.png", "board/red.png",   "board/event.png", "board/shop.png",
    "board/wheel.png", "board/duel.png", "board/thief.png", "board/jail.png"};
inline constexpr std::string_view MOON_SPACE_PICTURE = "board/moon.png";

// The marker pictures' sampler: linear filters, anisotropy 8, LOD 0 to 32, clamped at the edges.
engine::render::SamplerDescriptor marker_sampler();
// Appends the marker mip chain to a one-level RGBA8 image: halved levels while both sides are at
// least 2, each channel (a + b + c + d) >> 2 of its 2 x 2 block.
void add_marker_mips(engine::render::Image& image);
// The PNG decoded to RGBA8 with its mip chain and the marker sampler, added to the store. Bytes
// that do not decode give the placeholder handle (empty: drawn as white) and add nothing.
engine::render::Handle<engine::render::Image> load_marker_image(engine::render::Assets<engine::render::Image>& images,
                                                                 std::span<const std::uint8_t> bytes);
// load_marker_image over an embedded picture (a missing one gives the placeholder).
engine::render::Handle<engine::render::Image> load_embedded_marker(engine::render::Assets<engine::render::Image>& images,
                                                                    std::string_view name);

// ---- materials ----

// Seat colours (sRGB): red, blue, green, gold.
inline constexpr std::array<glm::vec3, 4> SEAT_COLOURS{glm::vec3{0.898f, 0.282f, 0.302f},
                                                       glm::vec3{0.243f, 0.557f, 0.969f},
                                                       glm::vec3{0.275f, 0.725f, 0.357f},
                                                       glm::vec3{0.949f, 0.702f, 0.239f}};

// Linear colour of sRGB components.
glm::vec3 linear_of_srgb(glm::vec3 srgb);
// A picture on the ground: white under the picture, alpha blended, unlit, both sides, depth bias
// 40 (a space kind's look and the moon-space look).
engine::render::StandardMaterial space_material(engine::render::Handle<engine::render::Image> picture);
engine::render::StandardMaterial arrow_material();
engine::render::StandardMaterial moon_material();
engine::render::StandardMaterial violet_material();
// The seat's colour, glowing at 0.8, unlit, both sides, depth bias 60.
engine::render::StandardMaterial seat_ring_material(std::size_t seat);

// The moon's light (sRGB colour, lumens) as our point light takes it: intensity = lumens / 4 pi.
float point_intensity_of_lumens(float lumens);
// A point light of an sRGB colour and lumens with the given range: radius 0, no shadows, the
// engine's shadow biases.
engine::render::PointLight point_light(glm::vec3 srgb, float lumens, float range);

}  // namespace vakle::world
