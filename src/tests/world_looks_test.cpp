/*
 * Checks the shapes and pictures of the board's pieces on the CPU, without a renderer. The mesh
 * tests read back positions, normals, texture coordinates and indices, and compare them with the
 * formulas the shapes follow, including the vertex order that the index lists rely on. The picture
 * tests cover the chain of smaller levels first on hand-made pixels, then through
 * load_marker_image on encoded PNG bytes, and last on the embedded pictures. A picture that fails
 * to load must give the default handle and add nothing to the assets.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/embedded.hpp"
#include "engine/render/screenshot.hpp"
#include "world/looks.hpp"

namespace vakle::world {
namespace {

namespace render = engine::render;
using glm::vec2;
using glm::vec3;

std::vector<vec2> uvs(const render::Mesh& mesh) {
    // The attribute comes as raw bytes, so its size is divided by that of a pair, and memcpy moves
    // the values without assuming alignment.
    const auto data = mesh.attribute_data(render::ATTRIBUTE_UV_0.id);
    std::vector<vec2> out(data.size() / sizeof(vec2));
    std::memcpy(out.data(), data.data(), out.size() * sizeof(vec2));
    return out;
}

// Distance from the vertical axis through the mesh origin; the height plays no part.
float ground_radius(vec3 p) { return std::hypot(p.x, p.z); }

TEST(WorldLooks, FlatRingsOfTheDiscAndTheSeatRing) {
    struct Case {
        const char* name;
        render::Mesh mesh;
        float inner, outer, height;
    };
    const Case cases[] = {
        {"space disc", space_disc_mesh(), 0.0f, 1.4f, 0.07f},
        {"seat ring", seat_ring_mesh(), 0.55f, 0.75f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pos = c.mesh.vec3_values(render::ATTRIBUTE_POSITION);
        const auto nrm = c.mesh.vec3_values(render::ATTRIBUTE_NORMAL);
        const auto uv = uvs(c.mesh);
        // Eight rings of 48 points, stored from the inner ring to the outer.
        ASSERT_EQ(pos.size(), 384u);
        ASSERT_EQ(nrm.size(), 384u);
        ASSERT_EQ(uv.size(), 384u);
        EXPECT_EQ(c.mesh.usage, render::MAIN_AND_RENDER_WORLD);
        for (std::uint32_t k = 0; k < 8; ++k) {
            // Seven equal steps lead from the inner to the outer radius. For the disc a step is
            // 1.4 / 7 = 0.2, so ring 3 lies at 0.6.
            const float r = c.inner + static_cast<float>(k) * (c.outer - c.inner) / 7.0f;
            for (std::uint32_t i = 0; i < 48; ++i) {
                const vec3 p = pos[48 * k + i];
                ASSERT_NEAR(ground_radius(p), r, 1e-5f) << k << " " << i;
                ASSERT_NEAR(p.y, c.height, 1e-6f);
                ASSERT_EQ(nrm[48 * k + i], vec3(0.0f, 1.0f, 0.0f));
                // The picture spans the outer diameter: on the disc x = -1.4 gives 0 and x = 1.4
                // gives 1. The seat ring uses the same rule, so its inner edge at x = 0.55 gives
                // about 0.867, not 0.
                ASSERT_NEAR(uv[48 * k + i].x, 0.5f + p.x / (2.0f * c.outer), 1e-6f);
                ASSERT_NEAR(uv[48 * k + i].y, 0.5f + p.z / (2.0f * c.outer), 1e-6f);
            }
        }
        // Segment 12 of a ring lies a quarter turn on, toward +z.
        EXPECT_NEAR(pos[48 * 7 + 12].x, 0.0f, 1e-5f);
        EXPECT_NEAR(pos[48 * 7 + 12].z, c.outer, 1e-5f);
        const auto& idx = c.mesh.indices();
        // 7 bands of 48 segments with two triangles each: 7 * 48 * 6.
        ASSERT_EQ(idx.size(), 2016u);
        // Point 48 is point 0 one ring further out. In this order the triangles run
        // counter-clockwise seen from above, in keeping with the upward normals.
        EXPECT_EQ((std::vector<std::uint32_t>(idx.begin(), idx.begin() + 6)), (std::vector<std::uint32_t>{0, 1, 48, 1, 49, 48}));
        // The last band's last segment wraps to its ring's first point.
        EXPECT_EQ((std::vector<std::uint32_t>(idx.end() - 6, idx.end())),
                  (std::vector<std::uint32_t>{335, 288, 383, 288, 336, 383}));
    }
    // The disc's centre ring has radius 0: its 48 points coincide.
    const auto disc = space_disc_mesh().vec3_values(render::ATTRIBUTE_POSITION);
    // Exact comparison holds because a radius of 0 times any cosine or sine is 0. The innermost
    // band thus has one triangle without area in each segment, such as 0, 1, 48.
    for (std::uint32_t i = 0; i < 48; ++i) EXPECT_EQ(disc[i], vec3(0.0f, 0.07f, 0.0f)) << i;
}

TEST(WorldLooks, DrapedRingFollowsTheGroundAndFallsBackWhereThereIsNone) {
    // Ground rising with x where x >= 10, none west of it; the ring centred at x = 10.
    const GroundFn ground = [](float x, float) -> std::optional<float> {
        // The ring straddles this edge on purpose: its western half finds no ground and its
        // eastern half does.
        if (x < 10.0f) return std::nullopt;
        return 2.0f + 0.5f * (x - 10.0f);
    };
    const DrapedRing ring = drape_ring(DISC_LAYOUT, {10.0f, 5.0f}, 2.0f, ground, 2.0f);
    EXPECT_TRUE(ring.fell_back);
    const auto pos = ring.mesh.vec3_values(render::ATTRIBUTE_POSITION);
    ASSERT_EQ(pos.size(), 384u);
    for (const vec3& p : pos) {
        // Positions are relative to the ring's centre. At p.x = 1.4 the ground is 2.7, so the
        // point sits at 0.7 + 0.07 = 0.77. Both branches give 0.07 at p.x = 0, so rounding at the
        // edge cannot flip the result.
        const float want = p.x < 0.0f ? 0.07f : 0.5f * p.x + 0.07f;  // relative to the centre height 2
        ASSERT_NEAR(p.y, want, 1e-5f) << p.x << " " << p.z;
    }
    // The disc's radius of 1.4 puts the westernmost point at x = 18.6, where there is ground, so
    // no point needs the fallback.
    const DrapedRing whole = drape_ring(DISC_LAYOUT, {20.0f, 5.0f}, 2.0f, ground, 2.0f);
    EXPECT_FALSE(whole.fell_back);
}

TEST(WorldLooks, PieceMeshes) {
    const render::Mesh moon = crescent_mesh();
    // 49 stations along the arc with 21 points round the tube at each, joined by 48 by 20 quads.
    // Vertex m of station j is therefore 21 * j + m, which the checks below use.
    EXPECT_EQ(moon.vertex_count(), 49u * 21u);
    EXPECT_EQ(moon.indices().size(), 48u * 20u * 6u);
    EXPECT_EQ((std::vector<std::uint32_t>(moon.indices().begin(), moon.indices().begin() + 6)),
              (std::vector<std::uint32_t>{0, 21, 1, 1, 21, 22}));
    EXPECT_FALSE(moon.has_attribute(render::ATTRIBUTE_UV_0.id));
    EXPECT_EQ(moon.usage, render::RENDER_WORLD);
    const auto pos = moon.vec3_values(render::ATTRIBUTE_POSITION);
    // The horns have no thickness: every point of j = 0 sits at (0.74 cos -2.75, 0.74 sin -2.75, 0).
    for (std::uint32_t m = 0; m < 21; ++m) {
        EXPECT_NEAR(pos[m].x, 0.74f * std::cos(-2.75f), 1e-5f);
        EXPECT_NEAR(pos[m].y, 0.74f * std::sin(-2.75f), 1e-5f);
        EXPECT_NEAR(pos[m].z, 0.0f, 1e-6f);
    }
    // The middle of the arc: tube radius 0.42, arc radius 0.53, flattened to 0.62 across.
    EXPECT_NEAR(pos[24 * 21 + 0].x, 0.95f, 1e-5f);
    // Point 5 of 20 steps is a quarter turn round the tube, where its thickness across is
    // greatest.
    EXPECT_NEAR(pos[24 * 21 + 5].z, 0.62f * 0.42f, 1e-5f);
    EXPECT_EQ(arrow_mesh().vertex_count(), 98u);
    EXPECT_EQ(ring_marker_mesh().vertex_count(), 825u);
}

// Expects four bytes for each pixel, row by row from the top; only the element type changes on the
// way into the image.
render::Image picture(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> bytes) {
    std::vector<std::byte> px(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) px[i] = std::byte(bytes[i]);
    return render::Image::rgba8(w, h, std::move(px));
}

TEST(WorldLooks, MarkerMipsTruncateTheBoxAverage) {
    // A 4 x 4 picture whose 2 x 2 blocks sum to 3, 5, 6 and 1020 in every channel (1019 in red):
    // truncated 0, 1, 1, 255 and 254, where rounding would give 1, 1, 2, 255 and 255.
    const std::uint8_t grid[4][4] = {{1, 1, 2, 1}, {1, 0, 1, 1}, {3, 1, 255, 255}, {1, 1, 255, 255}};
    std::vector<std::uint8_t> bytes(4 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) bytes[(y * 4 + x) * 4 + c] = grid[y][x];
    // Red differs in the last pixel alone, which shows that each channel is averaged by itself.
    bytes[(3 * 4 + 3) * 4 + 0] = 254;
    render::Image img = picture(4, 4, bytes);
    add_marker_mips(img);
    ASSERT_EQ(img.levels.size(), 3u);
    ASSERT_EQ(img.levels[1].size(), 2u * 2u * 4u);
    auto at = [&](std::size_t level, std::size_t texel, std::size_t c) {
        return std::to_integer<int>(img.levels[level][texel * 4 + c]);
    };
    EXPECT_EQ(at(1, 0, 1), 0);    // 1 + 1 + 1 + 0 = 3
    EXPECT_EQ(at(1, 1, 1), 1);    // 2 + 1 + 1 + 1 = 5
    EXPECT_EQ(at(1, 2, 1), 1);    // 3 + 1 + 1 + 1 = 6
    // The sum 1020 does not fit in a byte; kept in eight bits it would wrap to 252 and give 63.
    EXPECT_EQ(at(1, 3, 1), 255);  // 255 * 4
    EXPECT_EQ(at(1, 3, 0), 254);  // 255 * 3 + 254
    // The second level is averaged from the first. Rounding both times would give 1 + 1 + 2 + 255
    // = 259 and then 65.
    EXPECT_EQ(at(2, 0, 1), 64);   // 0 + 1 + 1 + 255 = 257
    EXPECT_EQ(at(2, 0, 0), 64);   // 0 + 1 + 1 + 254 = 256
    EXPECT_TRUE(img.validate().empty()) << img.validate();

    struct Case {
        std::uint32_t w, h;
        std::size_t levels;
    };
    // Sides halve downward and the chain ends once the shorter side is 1: 512 x 256 stops at 2 x 1
    // after 9 levels, 3 x 3 goes straight to 1 x 1, and 8 x 1 gets no further level.
    for (const Case c : {Case{512, 512, 10}, Case{512, 256, 9}, Case{1, 1, 1}, Case{3, 3, 2}, Case{8, 1, 1}}) {
        render::Image solid = render::Image::solid(c.w, c.h, 10, 20, 30, 40);
        add_marker_mips(solid);
        EXPECT_EQ(solid.levels.size(), c.levels) << c.w << " x " << c.h;
        EXPECT_EQ(solid.levels.back().size(), std::size_t{std::max(1u, c.w >> (c.levels - 1))} *
                                                  std::max(1u, c.h >> (c.levels - 1)) * 4);
    }
}

std::vector<std::uint8_t> png_bytes(const render::PixelImage& image) {
    // The process id keeps test processes that run side by side from sharing the file. Within one
    // process the name repeats, so each call reads and removes its file before the next.
    const auto path = std::filesystem::temp_directory_path() / ("looks-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(render::write_png(path, image).ok());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST(WorldLooks, LoadMarkerImageAddsTheChainOrGivesThePlaceholder) {
    render::Assets<render::Image> images;
    render::PixelImage four{4, 4, std::vector<std::uint8_t>(64, 200)};
    const auto handle = load_marker_image(images, png_bytes(four));
    ASSERT_TRUE(handle.valid());
    const render::Image* img = images.get(handle);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->levels.size(), 3u);
    EXPECT_EQ(img->format, render::ImageFormat::Rgba8Srgb);
    EXPECT_EQ(img->sampler, marker_sampler());
    EXPECT_EQ(img->sampler.address_u, render::AddressMode::ClampToEdge);
    EXPECT_EQ(img->sampler.anisotropy, 8.0f);

    // Taken after the good load, so the comparison below sees only what the failed loads add.
    const std::size_t before = images.size();
    std::vector<std::uint8_t> broken = png_bytes(four);
    // Half a PNG still has a valid signature and so fails later in decoding than the three stray
    // bytes or the empty input.
    broken.resize(broken.size() / 2);
    for (const auto& bytes : {broken, std::vector<std::uint8_t>{1, 2, 3}, std::vector<std::uint8_t>{}}) {
        const auto placeholder = load_marker_image(images, bytes);
        EXPECT_FALSE(placeholder.valid());
        EXPECT_EQ(placeholder, render::Handle<render::Image>{});
    }
    EXPECT_EQ(images.size(), before);
    EXPECT_FALSE(load_embedded_marker(images, "board/none.png").valid());
}

TEST(WorldLooks, EmbeddedPicturesAreWhole) {
    render::Assets<render::Image> images;
    std::vector<std::string_view> names(KIND_PICTURES.begin(), KIND_PICTURES.end());
    // The moon space's picture is not part of KIND_PICTURES but must meet the same demands.
    names.push_back(MOON_SPACE_PICTURE);
    for (const std::string_view name : names) {
        SCOPED_TRACE(name);
        const auto handle = load_embedded_marker(images, name);
        ASSERT_TRUE(handle.valid());
        const render::Image* img = images.get(handle);
        EXPECT_EQ(img->width, 512u);
        EXPECT_EQ(img->height, 512u);
        // 512 halves nine times to reach 1, which makes ten levels with the full picture.
        EXPECT_EQ(img->levels.size(), 10u);
        // Transparent corners, an opaque middle.
        EXPECT_EQ(std::to_integer<int>(img->levels[0][3]), 0);
        // Alpha is the last of a pixel's four bytes, hence the + 3; the pixel is column 256 of row
        // 256.
        EXPECT_EQ(std::to_integer<int>(img->levels[0][(256 * 512 + 256) * 4 + 3]), 255);
    }
}

}  // namespace
}  // namespace vakle::world
