/*
 * Builds the meshes, pictures, materials and lights of the board pieces; no function here keeps
 * state between calls. drape_ring samples a height for each vertex and adds the fixed index
 * pattern of ring_indices, and flat_ring is the same call without ground. For pictures,
 * load_embedded_marker finds the bytes and load_marker_image decodes them, adds mips and sampler,
 * and only then moves the image into the store. The arrow, violet and seat-ring materials start
 * from one helper, which turns their sRGB colours to linear.
 */
#include "world/looks.hpp"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/embedded.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::world {

namespace render = engine::render;

namespace {

constexpr float TAU = 2.0f * std::numbers::pi_v<float>;

// Both triangles of every band between neighbouring radii, ring by ring.
std::vector<std::uint32_t> ring_indices() {
    std::vector<std::uint32_t> idx;
    // Seven bands of 48 quads with six indices each make 2016.
    idx.reserve(std::size_t{RING_RADII - 1} * RING_POINTS * 6);
    for (std::uint32_t k = 0; k + 1 < RING_RADII; ++k) {
        const std::uint32_t b = RING_POINTS * k;
        for (std::uint32_t i = 0; i < RING_POINTS; ++i) {
            // The last point joins back to the first (47 to 0), so the ring closes without doubled
            // vertices.
            const std::uint32_t j = (i + 1) % RING_POINTS;
            // The corner order runs counter-clockwise seen from above, which agrees with the
            // upward normals of drape_ring. It relies on the vertices being stored radius by
            // radius with the angle growing from x towards z.
            idx.insert(idx.end(), {b + i, b + j, b + i + RING_POINTS, b + j, b + j + RING_POINTS, b + i + RING_POINTS});
        }
    }
    return idx;
}

}  // namespace

DrapedRing drape_ring(const RingLayout& layout, glm::vec2 centre, float centre_height, const GroundFn& ground,
                      float fallback) {
    DrapedRing out;
    std::vector<glm::vec3> pos;
    std::vector<glm::vec2> uv;
    pos.reserve(RING_RADII * RING_POINTS);
    uv.reserve(RING_RADII * RING_POINTS);
    const float span = layout.outer - layout.inner;
    for (std::uint32_t k = 0; k < RING_RADII; ++k) {
        // The first and last radius are exactly inner and outer; the seat ring steps by 0.2 / 7
        // between them. With an inner radius of 0 the first 48 vertices all fall on the centre, so
        // half the triangles of the innermost band have no area.
        const float r = layout.inner + float(k) * span / float(RING_RADII - 1);
        for (std::uint32_t i = 0; i < RING_POINTS; ++i) {
            const float a = float(i) / float(RING_POINTS) * TAU;
            const float ox = r * std::cos(a), oz = r * std::sin(a);
            // The ground is asked at the world position, while the vertex below stores only the
            // offset from the centre. An empty function counts as no ground at every point.
            std::optional<float> g = ground ? ground(centre.x + ox, centre.y + oz) : std::nullopt;
            if (!g) {
                g = fallback;
                out.fell_back = true;
            }
            // Ground at 10.2 under a piece at height 10 with lift 0.07 gives a local y of 0.27.
            pos.push_back({ox, *g + layout.lift - centre_height, oz});
            // The outer edge reaches the picture's border: with outer 1.4, an offset of -1.4 maps
            // to 0 and 1.4 maps to 1. The outer radius must not be 0, as it is the divisor.
            uv.push_back({0.5f + ox / (2.0f * layout.outer), 0.5f + oz / (2.0f * layout.outer)});
        }
    }
    const std::vector<glm::vec3> nrm(pos.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    out.mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    out.mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    out.mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    out.mesh.set_indices(ring_indices());
    out.mesh.usage = render::MAIN_AND_RENDER_WORLD;
    return out;
}

render::Mesh flat_ring(const RingLayout& layout) {
    // Without a ground function each vertex takes the fallback 0, so y is just the lift. The
    // fell_back flag is then set too, but says nothing here and is dropped with the struct.
    return drape_ring(layout, glm::vec2(0.0f), 0.0f, nullptr, 0.0f).mesh;
}

render::Mesh space_disc_mesh() { return flat_ring(DISC_LAYOUT); }
render::Mesh seat_ring_mesh() { return flat_ring(SEAT_RING_LAYOUT); }
render::Mesh arrow_mesh() { return render::cone_mesh(0.42f, 0.9f, 32); }
render::Mesh ring_marker_mesh() { return render::torus_mesh(0.09f, 0.71f, 24, 32); }

render::Mesh crescent_mesh() {
    constexpr std::uint32_t ALONG = 49, AROUND = 21;
    std::vector<glm::vec3> pos, nrm;
    pos.reserve(ALONG * AROUND);
    nrm.reserve(ALONG * AROUND);
    for (std::uint32_t j = 0; j < ALONG; ++j) {
        const float t = float(j) / 48.0f;
        // The angle runs from -2.75 to 2.75 radians, about 315 degrees in all, which leaves the
        // arc open on the negative x side.
        const float th = (t - 0.5f) * 2.0f * 2.75f;
        const float r = 0.42f * std::pow(std::sin(std::numbers::pi_v<float> * t), 0.8f);
        // The tube's centre line moves inward as the tube thickens. At the middle, r = 0.42 gives
        // 0.53, so the tube spans from 0.11 to 0.95 off the origin.
        const float big = 0.74f - 0.5f * r;
        for (std::uint32_t m = 0; m < AROUND; ++m) {
            // Point 20 lies at the full turn, on top of point 0. The index loop below therefore
            // stops at the last pair and needs no wrap, unlike ring_indices.
            const float ph = TAU * float(m) / 20.0f;
            pos.push_back({(big + r * std::cos(ph)) * std::cos(th), (big + r * std::cos(ph)) * std::sin(th),
                           0.62f * r * std::sin(ph)});
            nrm.push_back(glm::normalize(
                glm::vec3(std::cos(ph) * std::cos(th), std::cos(ph) * std::sin(th), std::sin(ph))));
        }
    }
    std::vector<std::uint32_t> idx;
    idx.reserve(48 * 20 * 6);
    for (std::uint32_t j = 0; j + 1 < ALONG; ++j) {
        for (std::uint32_t m = 0; m + 1 < AROUND; ++m) {
            const std::uint32_t a = AROUND * j + m;
            idx.insert(idx.end(), {a, a + AROUND, a + 1, a + 1, a + AROUND, a + AROUND + 1});
        }
    }
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    mesh.set_indices(std::move(idx));
    mesh.usage = render::RENDER_WORLD;
    return mesh;
}

render::SamplerDescriptor marker_sampler() {
    render::SamplerDescriptor s;
    s.address_u = s.address_v = render::AddressMode::ClampToEdge;
    s.mag_filter = s.min_filter = s.mipmap_filter = render::FilterMode::Linear;
    s.anisotropy = 8.0f;
    s.lod_min = 0.0f;
    s.lod_max = 32.0f;
    return s;
}

void add_marker_mips(render::Image& image) {
    if (image.levels.empty()) return;
    // Dropping all but the base level makes a second call rebuild the chain instead of adding to
    // it.
    image.levels.resize(1);
    std::uint32_t w = image.width, h = image.height;
    // The chain ends as soon as one side reaches 1: 256 x 64 goes down to 4 x 1, seven levels with
    // the base.
    while (w >= 2 && h >= 2) {
        // The reference holds only until the push_back below, which may move the levels; each pass
        // takes it anew.
        const std::vector<std::byte>& above = image.levels.back();
        // Odd sides round down, so a width of 5 gives 2 and the fifth column is not read.
        const std::uint32_t nw = w / 2, nh = h / 2;
        std::vector<std::byte> level(std::size_t{nw} * nh * 4);
        auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
            return unsigned(std::to_integer<std::uint8_t>(above[(std::size_t{y} * w + x) * 4 + c]));
        };
        for (std::uint32_t y = 0; y < nh; ++y)
            for (std::uint32_t x = 0; x < nw; ++x)
                for (std::uint32_t c = 0; c < 4; ++c) {
                    const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                         at(2 * x + 1, 2 * y + 1, c);
                    // The sum is at most 1020 and the shift rounds down: 255, 255, 255 and 0 give
                    // 191. Alpha is averaged like the colours.
                    level[(std::size_t{y} * nw + x) * 4 + c] = std::byte(sum >> 2);
                }
        image.levels.push_back(std::move(level));
        w = nw;
        h = nh;
    }
}

render::Handle<render::Image> load_marker_image(render::Assets<render::Image>& images,
                                                std::span<const std::uint8_t> bytes) {
    auto decoded = render::Image::from_png(bytes);
    // Returning before the store is touched leaves no half-built image behind.
    if (!decoded) return {};
    render::Image image = std::move(*decoded);
    add_marker_mips(image);
    image.sampler = marker_sampler();
    image.usage = render::RENDER_WORLD;
    return images.add(std::move(image));
}

render::Handle<render::Image> load_embedded_marker(render::Assets<render::Image>& images, std::string_view name) {
    const auto bytes = engine::embedded::find(name);
    return bytes ? load_marker_image(images, *bytes) : render::Handle<render::Image>{};
}

glm::vec3 linear_of_srgb(glm::vec3 srgb) { return glm::vec3(engine::ui::Color::srgba(srgb.r, srgb.g, srgb.b).linear); }

render::StandardMaterial space_material(render::Handle<render::Image> picture) {
    render::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.base_color_texture = std::move(picture);
    m.alpha_mode = render::AlphaMode::blend();
    m.unlit = true;
    m.double_sided = true;
    m.cull_mode = render::CullMode::None;
    m.depth_bias = 40.0f;
    return m;
}

namespace {
// An unlit colour glowing at `glow` times itself.
render::StandardMaterial glowing(glm::vec3 srgb, float glow) {
    render::StandardMaterial m;
    const glm::vec3 linear = linear_of_srgb(srgb);
    m.base_color = glm::vec4(linear, 1.0f);
    // The glow multiplies the linear colour, not the sRGB one, and may pass 1: the arrow's red
    // becomes 1.4.
    m.emissive = linear * glow;
    m.unlit = true;
    return m;
}
}  // namespace

render::StandardMaterial arrow_material() { return glowing({1.0f, 0.776f, 0.227f}, 1.4f); }
render::StandardMaterial violet_material() { return glowing({0.75f, 0.55f, 1.0f}, 1.2f); }

render::StandardMaterial moon_material() {
    render::StandardMaterial m;
    m.base_color = glm::vec4(linear_of_srgb({0.839f, 0.541f, 0.071f}), 1.0f);
    // These values go in as they stand, without the sRGB conversion the base colour gets.
    m.emissive = {0.252f, 0.118f, 0.0084f};
    m.perceptual_roughness = 0.34f;
    m.metallic = 0.35f;
    return m;
}

render::StandardMaterial seat_ring_material(std::size_t seat) {
    // Seat numbers past the table wrap round: seat 5 takes the colour of seat 1.
    render::StandardMaterial m = glowing(SEAT_COLOURS[seat % SEAT_COLOURS.size()], 0.8f);
    m.double_sided = true;
    m.cull_mode = render::CullMode::None;
    // This exceeds the 40 of space_material, as the ring's lift of 0.1 exceeds the disc's 0.07;
    // keep both in that order when changing either.
    m.depth_bias = 60.0f;
    return m;
}

// The light is spread evenly over the full sphere of 4 pi steradians, so 1000 lumens give about
// 79.6.
float point_intensity_of_lumens(float lumens) { return lumens / (4.0f * std::numbers::pi_v<float>); }

render::PointLight point_light(glm::vec3 srgb, float lumens, float range) {
    render::PointLight light;
    light.color = linear_of_srgb(srgb);
    light.intensity = point_intensity_of_lumens(lumens);
    light.range = range;
    light.radius = 0.0f;
    light.shadows_enabled = false;
    return light;
}

}  // namespace vakle::world
