// Images decoded from PNG bytes, and the GPU images the renderer hands to passes of other libraries.
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "render_fixture.hpp"

namespace engine::render::test {
namespace {

// Describes the PNG that encode() writes. Width and height alone give a plain 8-bit RGBA picture;
// an empty palette or alpha table leaves the matching chunk out of the file.
struct PngShape {
    PngShape(std::uint32_t w, std::uint32_t h, int type = PNG_COLOR_TYPE_RGBA, int depth = 8, bool adam7 = false)
        : width(w), height(h), colour_type(type), bit_depth(depth), interlaced(adam7) {}
    std::uint32_t width;
    std::uint32_t height;
    int colour_type;
    int bit_depth;
    bool interlaced;
    std::vector<png_color> palette;
    // One alpha per palette entry, counted from the first. The table may be shorter than the
    // palette.
    std::vector<png_byte> palette_alpha;
};

// Write callback for libpng, which hands over the file in many pieces. The destination vector
// arrives through the io pointer set in encode(), and each piece must go at the end to keep the
// file in order.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// PNG bytes written by libpng from rows already in the file's sample layout.
std::vector<std::uint8_t> encode(const PngShape& shape, const std::vector<std::vector<png_byte>>& rows) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> pointers;
    // libpng takes mutable row pointers, hence the cast. They borrow from the caller's rows, so
    // there must be one row per line of height, each long enough for the width: four pixels of 2
    // bits fill one byte.
    for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    // libpng reports errors by jumping back here. Both vectors are built before this point, so the
    // jump skips no destructor; the failure is recorded and the caller gets an empty vector
    // instead of half a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not encode the test picture";
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_IHDR(png, info, shape.width, shape.height, shape.bit_depth, shape.colour_type,
                 shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and its alpha must be set before png_write_info, which writes them out ahead of
    // the pixel data.
    if (!shape.palette.empty())
        png_set_PLTE(png, info, shape.palette.data(), int(shape.palette.size()));
    if (!shape.palette_alpha.empty())
        png_set_tRNS(png, info, shape.palette_alpha.data(), int(shape.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    // Takes full rows even for an interlaced picture and runs the Adam7 passes over them itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Reads one pixel of level 0, taking four bytes per pixel and rows without padding. In a picture 3
// wide, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20. Coordinates are not checked.
std::array<int, 4> texel(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t(y) * img.width + x) * 4;
    return {std::to_integer<int>(img.levels[0][i]), std::to_integer<int>(img.levels[0][i + 1]),
            std::to_integer<int>(img.levels[0][i + 2]), std::to_integer<int>(img.levels[0][i + 3])};
}

using Texel = std::array<int, 4>;

// Whatever the file's colour type and depth, the result must have four 8-bit channels. The
// optional second argument picks the format: sRGB when left out, plain Unorm when false.
TEST(ImagePng, ColourTypesAndDepthsDecodeToRgba8) {
    // RGBA, 8 bits: the bytes come through unchanged, rows top first.
    PngShape rgba{3, 2};
    auto decoded = Image::from_png(encode(rgba, {{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0},
                                                 {10, 20, 30, 40, 250, 240, 230, 220, 1, 2, 3, 4}}));
    ASSERT_TRUE(decoded.ok()) << decoded.error().to_string();
    EXPECT_EQ(decoded->width, 3u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->format, ImageFormat::Rgba8Srgb);
    ASSERT_EQ(decoded->levels.size(), 1u);
    EXPECT_TRUE(decoded->validate().empty()) << decoded->validate();
    EXPECT_EQ(texel(*decoded, 0, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(texel(*decoded, 1, 0), (Texel{0, 255, 0, 128}));
    EXPECT_EQ(texel(*decoded, 2, 0), (Texel{0, 0, 255, 0}));
    EXPECT_EQ(texel(*decoded, 0, 1), (Texel{10, 20, 30, 40}));
    EXPECT_EQ(texel(*decoded, 2, 1), (Texel{1, 2, 3, 4}));

    // A 2-bit palette with transparency: expanded, the transparency becoming alpha.
    PngShape indexed{4, 1, PNG_COLOR_TYPE_PALETTE, 2};
    indexed.palette = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
    // Two alphas for three colours, so index 2 has no entry of its own.
    indexed.palette_alpha = {0, 100};
    auto pal = Image::from_png(encode(indexed, {{0b00'01'10'01}}), false);  // indices 0, 1, 2, 1
    ASSERT_TRUE(pal.ok()) << pal.error().to_string();
    EXPECT_EQ(pal->format, ImageFormat::Rgba8Unorm);
    EXPECT_EQ(texel(*pal, 0, 0), (Texel{200, 10, 10, 0}));
    EXPECT_EQ(texel(*pal, 1, 0), (Texel{10, 200, 10, 100}));
    EXPECT_EQ(texel(*pal, 2, 0), (Texel{10, 10, 200, 255}));  // past the alpha table: opaque
    EXPECT_EQ(texel(*pal, 3, 0), (Texel{10, 200, 10, 100}));

    // 16-bit grey: the high byte of each sample, copied to the three colours, opaque.
    PngShape grey{2, 1, PNG_COLOR_TYPE_GRAY, 16};
    // PNG stores 16-bit samples high byte first, so 0x80, 0x11 is one sample and decodes to 0x80 =
    // 128.
    auto g = Image::from_png(encode(grey, {{0xff, 0xff, 0x80, 0x11}}));
    ASSERT_TRUE(g.ok()) << g.error().to_string();
    EXPECT_EQ(texel(*g, 0, 0), (Texel{255, 255, 255, 255}));
    EXPECT_EQ(texel(*g, 1, 0), (Texel{128, 128, 128, 255}));

    // Interlaced RGB: every pass lands at its place.
    PngShape adam7{9, 9, PNG_COLOR_TYPE_RGB, 8, true};
    // Nine pixels a side is one more than the 8 x 8 Adam7 pattern, so the passes also have to
    // handle a tile cut off at the edge. The largest value, 8 * 20 = 160, still fits a byte, and
    // each pixel's red and green name its position.
    std::vector<std::vector<png_byte>> rows(9);
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 9; ++x) rows[y].insert(rows[y].end(), {png_byte(x * 20), png_byte(y * 20), 7});
    auto laced = Image::from_png(encode(adam7, rows));
    ASSERT_TRUE(laced.ok()) << laced.error().to_string();
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 9; ++x)
            ASSERT_EQ(texel(*laced, x, y), (Texel{int(x * 20), int(y * 20), 7, 255})) << x << ", " << y;
}

TEST(ImagePng, BytesThatAreNotAPngAreRefused) {
    const std::string gif = "GIF89a, a picture of another kind";
    auto refused = Image::from_png(std::span(reinterpret_cast<const std::uint8_t*>(gif.data()), gif.size()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, RenderErrorKind::InvalidInput);
    EXPECT_NE(refused.error().message.find("not a PNG"), std::string::npos) << refused.error().message;
    // Empty input gets the same message as a wrong signature.
    auto empty = Image::from_png({});
    ASSERT_FALSE(empty.ok());
    EXPECT_NE(empty.error().message.find("not a PNG"), std::string::npos) << empty.error().message;

    // A real PNG cut short, and one with a damaged checksum, fail without reading past the bytes.
    std::vector<std::uint8_t> good = encode(PngShape{4, 4}, std::vector<std::vector<png_byte>>(4, std::vector<png_byte>(16, 9)));
    // Shows that the uncut bytes decode, so the failures below come from the damage.
    ASSERT_TRUE(Image::from_png(good).ok());
    // The cuts fall at different depths. 8 bytes are the signature alone; 20 end inside the header
    // chunk, after the width (8 + 4 length + 4 type + 4 width). Dropping 13 removes the 12-byte
    // end chunk and one byte of the chunk before it.
    for (std::size_t keep : {std::size_t(8), std::size_t(20), good.size() / 2, good.size() - 13}) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(keep));
        auto damaged = Image::from_png(cut);
        ASSERT_FALSE(damaged.ok()) << keep;
        EXPECT_EQ(damaged.error().kind, RenderErrorKind::InvalidInput);
        EXPECT_NE(damaged.error().message.find("damaged PNG"), std::string::npos) << damaged.error().message;
    }
    std::vector<std::uint8_t> flipped = good;
    // Byte 20 is the top byte of the height, so 4 would read as 16777220 if the checksum were
    // ignored.
    flipped[20] ^= 0x01;  // inside the header chunk, so its CRC no longer matches
    EXPECT_FALSE(Image::from_png(flipped).ok());
}

// Follows sampled_image() over an image's life: empty before the first draw, filled once the GPU
// copy exists, and under a new generation after a replacement.
TEST_F(RenderTest, SampledImagesAreTheGpuCopiesInShaderReadLayout) {
    auto target = make_target(16, 16);
    auto ui_target = make_target(16, 16);
    auto decoded = Image::from_png(encode(PngShape{1, 1}, {{1, 2, 3, 4}}));
    ASSERT_TRUE(decoded.ok());
    decoded->usage = RENDER_WORLD;  // the CPU copy is dropped once uploaded
    auto picture = renderer->images().add(std::move(*decoded));
    EXPECT_FALSE(renderer->sampled_image(target.id()).has_value());  // nothing prepared yet
    EXPECT_FALSE(renderer->sampled_image(picture.id()).has_value());

    RenderScene scene;
    Camera cam = camera_to(target);
    cam.clear_color = glm::vec4(0, 1, 0, 1);
    scene.cameras.push_back(cam);
    scene.ui_target = ui_target;
    // Inside the frame, the camera's finished target is handed out, the one being drawn into is not.
    std::optional<SampledImage> in_frame_camera, in_frame_ui;
    int overlay_runs = 0;
    // Runs inside draw() and stores what the renderer hands out at that moment. The locals are
    // captured by reference, so they must outlive each draw of this scene.
    scene.overlays.push_back([&](const OverlayContext&) {
        ++overlay_runs;
        in_frame_camera = renderer->sampled_image(target.id());
        in_frame_ui = renderer->sampled_image(ui_target.id());
    });
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(8, 8), {0, 255, 0, 255}, 1));
    // Without this check, an overlay that never ran would leave in_frame_ui empty and let that
    // expectation pass for the wrong reason.
    ASSERT_GT(overlay_runs, 0);
    ASSERT_TRUE(in_frame_camera.has_value());
    EXPECT_FALSE(in_frame_ui.has_value());

    const auto rt = renderer->sampled_image(target.id());
    const auto ui = renderer->sampled_image(ui_target.id());
    const auto pic = renderer->sampled_image(picture.id());
    ASSERT_TRUE(rt && ui && pic);
    EXPECT_NE(rt->view, VK_NULL_HANDLE);
    EXPECT_NE(rt->sampler, VK_NULL_HANDLE);
    EXPECT_EQ(rt->view, in_frame_camera->view);
    EXPECT_NE(rt->view, ui->view);
    EXPECT_NE(pic->view, VK_NULL_HANDLE);
    EXPECT_TRUE(renderer->images().get(picture)->levels.empty());
    // An id that names no image gives an empty result, not an error.
    EXPECT_FALSE(renderer->sampled_image(picture.id() + 1000).has_value());

    // The image's own sampler; replaced images come back under a new generation.
    EXPECT_EQ(pic->sampler, renderer->sampler(SamplerDescriptor{}));
    EXPECT_NE(rt->sampler, pic->sampler);  // targets clamp at their edges
    // Inserting under the existing handle keeps the id, and the next draw brings the new pixels to
    // the GPU. A holder of the old view can notice the swap by comparing generations.
    renderer->images().insert(picture, Image::solid(2, 2, 9, 9, 9, 255));
    draw(scene, target);
    const auto replaced = renderer->sampled_image(picture.id());
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->generation, pic->generation);
    // The target was drawn again but not replaced, so its generation stays the same.
    EXPECT_EQ(renderer->sampled_image(target.id())->generation, rt->generation);
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

}  // namespace
}  // namespace engine::render::test
