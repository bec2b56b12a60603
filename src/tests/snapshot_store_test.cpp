// The picture store's loading: the newest web picture, decoding by content, the web picture before
// the painted one, and the stored pictures loaded once in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "snapshot/jpeg.hpp"
#include "snapshot/snapshots.hpp"
#include "snapshot_fixture.hpp"

namespace vakle::snapshot {

std::vector<std::uint8_t> vakle::snapshot::testing::jpeg_bytes(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {r, g, b});
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 3, pixels.data(), 90);
    return out;
}

namespace {

using namespace testing;
namespace fs = std::filesystem;

class PictureStore : public PictureFolder {};

TEST_F(PictureStore, NewestWebPictureByWriteTimeAmongCandidates) {
    EXPECT_FALSE(newest_web_picture("board").has_value());  // nothing cached yet
    const std::vector<std::uint8_t> any{1, 2, 3};
    write_bytes(cached("web-board-1.jpg"), any);
    write_bytes(cached("web-board-2.jpg"), any);
    write_bytes(cached("web-board-1-2.jpg"), any);          // a version with "-": no candidate
    write_bytes(cached("web-board-sturmwind-9.jpg"), any);  // another name's
    write_bytes(cached("web-board-7.png"), any);
    written_at(cached("web-board-1.jpg"), -200);
    written_at(cached("web-board-2.jpg"), -100);
    written_at(cached("web-board-1-2.jpg"), 0);
    written_at(cached("web-board-sturmwind-9.jpg"), 0);
    written_at(cached("web-board-7.png"), 0);
    EXPECT_EQ(newest_web_picture("board"), cached("web-board-2.jpg"));
    EXPECT_EQ(newest_web_picture("board-sturmwind"), cached("web-board-sturmwind-9.jpg"));
    EXPECT_FALSE(newest_web_picture("kloppe").has_value());
    fs::remove_all(cache_dir());
    EXPECT_FALSE(newest_web_picture("board").has_value());  // the folder cannot be listed
}

// The JPEG with the size in its frame header set to width x height (its data left as they are).
std::vector<std::uint8_t> claiming_size(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

TEST_F(PictureStore, DecodesJpegAndPngByContentToRgba8Srgb) {
    const std::vector<std::uint8_t> png = png_bytes(3, 2, 10, 200, 30, 128);
    const std::vector<std::uint8_t> jpeg = jpeg_bytes(16, 8, 250, 20, 20);
    const std::uint32_t side = MAX_JPEG_SIDE;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool decodes;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"png", png, true, 3, 2},
        {"jpeg", jpeg, true, 16, 8},
        {"cut png", std::vector<std::uint8_t>(png.begin(), png.begin() + 40), false, 0, 0},
        {"cut jpeg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20), false, 0, 0},
        {"jpeg cut in its data", std::vector<std::uint8_t>(jpeg.begin(), jpeg.end() - 40), false, 0, 0},
        {"jpeg as wide as the store shows", jpeg_bytes(static_cast<int>(side), 8, 1, 2, 3), true, side, 8},
        {"jpeg wider than that", jpeg_bytes(static_cast<int>(side) + 1, 8, 1, 2, 3), false, 0, 0},
        {"jpeg taller than that", jpeg_bytes(8, static_cast<int>(side) + 1, 1, 2, 3), false, 0, 0},
        {"jpeg header claiming 35000 a side", claiming_size(jpeg, 35000, 35000), false, 0, 0},
        {"html", {'<', 'h', 't', 'm', 'l', '>'}, false, 0, 0},
        {"empty", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto image = decode_picture(c.bytes);
        ASSERT_EQ(image.has_value(), c.decodes) << c.what;
        if (!image) continue;
        EXPECT_EQ(image->width, c.width) << c.what;
        EXPECT_EQ(image->height, c.height) << c.what;
        EXPECT_EQ(image->format, engine::render::ImageFormat::Rgba8Srgb) << c.what;
        ASSERT_EQ(image->levels.size(), 1u) << c.what;
        ASSERT_EQ(image->levels[0].size(), std::size_t{c.width} * c.height * 4) << c.what;
    }
    const auto decoded_png = decode_picture(png);
    EXPECT_EQ(std::to_integer<int>(decoded_png->levels[0][1]), 200);
    EXPECT_EQ(std::to_integer<int>(decoded_png->levels[0][3]), 128);
    const auto decoded_jpeg = decode_picture(jpeg);
    EXPECT_NEAR(std::to_integer<int>(decoded_jpeg->levels[0][0]), 250, 6);
    EXPECT_NEAR(std::to_integer<int>(decoded_jpeg->levels[0][1]), 20, 6);
    EXPECT_EQ(std::to_integer<int>(decoded_jpeg->levels[0][3]), 255);
}

// A 16 x 16 progressive JPEG of its first `scans` scans in a legal progression: the DC bits first
// (a first scan, then one refinement a bit), then each component's AC coefficients one at a time,
// each by the same first scan and refinements. Every scan goes over the whole picture.
std::vector<std::uint8_t> progressive_jpeg(std::size_t scans) {
    std::vector<jpeg_scan_info> script;
    const auto bits = [&](int components, int component, int from, int to) {
        jpeg_scan_info scan{};
        scan.comps_in_scan = components;
        for (int c = 0; c < components; ++c) scan.component_index[c] = components == 1 ? component : c;
        scan.Ss = from;
        scan.Se = to;
        scan.Al = 10;  // the encoder's highest bit for 8-bit samples
        script.push_back(scan);
        for (int al = 9; al >= 0; --al) {
            scan.Ah = al + 1;
            scan.Al = al;
            script.push_back(scan);
        }
    };
    bits(3, 0, 0, 0);
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < 64; ++k) bits(1, component, k, k);
    EXPECT_LE(scans, script.size());
    script.resize(scans);

    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16 * 3; ++x) row[x] = static_cast<JSAMPLE>((x * 5 + y * 11) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// A progressive file decodes up to the scan bound; past it, it is refused as an oversized one is,
// however small the file.
TEST(PictureDecoding, AProgressiveJpegPastTheScanBoundIsRefused) {
    const struct {
        std::size_t scans;
        bool decodes;
    } cases[] = {{10, true}, {MAX_JPEG_SCANS, true}, {MAX_JPEG_SCANS + 1, false}, {2090, false}};
    for (const auto& c : cases) {
        const auto bytes = progressive_jpeg(c.scans);
        EXPECT_LT(bytes.size(), 200'000u) << c.scans;
        const auto image = decode_picture(bytes);
        ASSERT_EQ(image.has_value(), c.decodes) << c.scans << " scans";
        if (image) {
            EXPECT_EQ(image->width, 16u);
        }
    }
}

// The first byte of a stored picture: red for the web file, blue for the painted one.
int red_of(const Images& images, const engine::render::Handle<engine::render::Image>& handle) {
    const auto* image = images.get(handle);
    return image ? std::to_integer<int>(image->levels[0][0]) : -1;
}

TEST_F(PictureStore, LoadPictureTakesTheWebFileBeforeThePaintedOne) {
    Images images;
    write_bytes(picture_path("kloppe"), png_bytes(4, 4, 0, 0, 255));
    EXPECT_EQ(red_of(images, *load_picture("kloppe", images)), 0);
    write_bytes(cached("web-kloppe-3.jpg"), jpeg_bytes(8, 8, 255, 0, 0));
    const auto web = load_picture("kloppe", images);
    ASSERT_TRUE(web.has_value());
    EXPECT_GT(red_of(images, *web), 240);
    // A web file that does not decode leaves the painted picture.
    write_bytes(cached("web-kloppe-4.jpg"), {0xFF, 0xD8, 0xFF, 0x00});
    written_at(cached("web-kloppe-4.jpg"), 60);
    EXPECT_EQ(red_of(images, *load_picture("kloppe", images)), 0);
    // "board" reads only its versioned painted file; "faesser" has nothing.
    write_bytes(cached("snap-board-ss.png"), png_bytes(2, 2, 9, 9, 9));
    EXPECT_FALSE(load_picture("board", images).has_value());
    write_bytes(picture_path("board"), png_bytes(2, 2, 9, 9, 9));
    EXPECT_TRUE(load_picture("board", images).has_value());
    EXPECT_FALSE(load_picture("faesser", images).has_value());
    // A painted file that is not a PNG gives nothing either.
    write_bytes(picture_path("schaf"), jpeg_bytes(8, 8, 1, 2, 3));
    EXPECT_FALSE(load_picture("schaf", images).has_value());
}

TEST_F(PictureStore, StoredPicturesLoadOnceBoardsFirstThenPlacesInKindOrder) {
    write_bytes(picture_path("kanone"), png_bytes(2, 2, 1, 1, 1));
    write_bytes(picture_path("kloppe"), png_bytes(2, 2, 2, 2, 2));
    write_bytes(picture_path("board"), png_bytes(2, 2, 3, 3, 3));
    write_bytes(cached("snap-kanone-ss.png"), png_bytes(2, 2, 4, 4, 4));  // not kanone's file
    Images images;
    Snapshots snapshots;
    load_stored_pictures_into(snapshots, images);
    EXPECT_TRUE(snapshots.loaded);
    ASSERT_EQ(snapshots.pictures.size(), 3u);
    const auto id = [&](const char* name) { return snapshots.pictures.at(name).id(); };
    EXPECT_LT(id("board"), id("kloppe"));
    EXPECT_LT(id("kloppe"), id("kanone"));
    EXPECT_EQ(red_of(images, snapshots.pictures.at("kanone")), 1);
    write_bytes(picture_path("murloc"), png_bytes(2, 2, 5, 5, 5));
    load_stored_pictures_into(snapshots, images);  // once only
    EXPECT_EQ(snapshots.pictures.size(), 3u);
    EXPECT_EQ(images.size(), 3u);
}

}  // namespace
}  // namespace vakle::snapshot
