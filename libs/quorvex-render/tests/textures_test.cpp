// Model textures: block data kept or expanded, the decoded-texture cache and its validity, the
// usage log, engine images and the texture list of an M2.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/data.hpp"
#include "quorvex_casc/cache.hpp"
#include "quorvex_formats/blp.hpp"
#include "quorvex_render/model/textures.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/world.hpp"

namespace quorvex_render::model {
namespace {
namespace sw = support::world;
using engine::render::ImageFormat;

// A DXT texture of the given size whose every block is one colour, with one mip.
std::vector<uint8_t> dxt_blp(uint32_t w, uint32_t h, bool dxt5) {
    // Sides are rounded up to whole 4 x 4 blocks: 6 x 6 takes 2 x 2 = 4 blocks, 32 bytes in DXT1,
    // and 4 x 4 takes one block, 16 bytes in DXT5.
    sw::BlpSpec shape;
    shape.encoding = 2;
    shape.alpha_depth = dxt5 ? 8 : 0;
    shape.alpha_encoding = dxt5 ? 7 : 0;
    shape.width = w;
    shape.height = h;
    std::vector<uint8_t> level;
    const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    for (uint32_t b = 0; b < blocks; ++b) {
        // In DXT5 an eight-byte alpha block comes before the eight-byte colour block, so the order
        // of the two inserts matters.
        if (dxt5) level.insert(level.end(), {255, 255, 0, 0, 0, 0, 0, 0});
        auto c = sw::bc1_solid(255, 0, 0);
        level.insert(level.end(), c.begin(), c.end());
    }
    shape.mips = {level};
    return sw::blp(shape);
}

// A one-pixel RGBA8 texture, told apart from every decoded fixture.
ModelTexture one_pixel() {
    // The single level holds 1 * 1 * 4 bytes, so its cache form is valid. File 101 decodes to 6 x
    // 6, so a width of 1 shows that the cache was used.
    ModelTexture t;
    t.width = t.height = 1;
    t.mips = {{1, 2, 3, 4}};
    return t;
}

// Sets or clears an environment variable for the storage opened next.
void set_env(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches unsetenv below.
    _putenv_s(name, value ? value : "");
#else
    if (value) setenv(name, value, 1);
    else unsetenv(name);
#endif
}

// Holds a storage with three textures and the cache folder used with it. The Rig has to outlive
// the reference that open() returns, because it owns the storage.
struct Rig {
    support::casc::StorageWriter writer;
    support::casc::OpenedStorage opened;
    std::filesystem::path cache;
    // 100 is one whole DXT5 block and can stay compressed, 101 is 6 x 6 and gets expanded, and 102
    // is four bytes that fail to decode.
    Rig() {
        writer.add(100, dxt_blp(4, 4, true), "textures/a.blp");
        writer.add(101, dxt_blp(6, 6, false));
        writer.add(102, std::vector<uint8_t>{'B', 'L', 'P', '9'});
    }
    const quorvex_casc::casc::Storage& open() {
        // Files have to be added to the writer before this call. The check is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        auto o = support::casc::open_storage(writer);
        EXPECT_TRUE(o.ok()) << (o.ok() ? "" : o.error());
        opened = std::move(*o);
        cache = opened.dir->path() / "cache";
        return *opened.storage;
    }
    // Only builds the path, so tests can use it to check that no file was written.
    std::filesystem::path cache_file(uint32_t id) const { return cache / "textures" / (std::to_string(id) + ".rgba"); }
};

TEST(ModelTextures, BlocksKeptOrDecoded) {
    Rig rig;
    const auto& storage = rig.open();
    auto dxt5 = texture_by_file(storage, rig.cache, 100);
    ASSERT_TRUE(dxt5.ok()) << dxt5.error().to_string();
    EXPECT_EQ(dxt5->format, 3);
    EXPECT_EQ(dxt5->mips.size(), 1u);
    EXPECT_EQ(dxt5->mips[0].size(), 16u);
    EXPECT_FALSE(std::filesystem::exists(rig.cache_file(100)));  // kept compressed: no cache file

    // The flag says whether block formats may be used: with true the 16 bytes pass through
    // unchanged, with false they are expanded to 4 * 4 * 4 = 64 bytes of RGBA8.
    auto with_bc = texture_image(*dxt5, true);
    ASSERT_TRUE(with_bc.ok()) << with_bc.error();
    EXPECT_EQ(with_bc->format, ImageFormat::Bc3Srgb);
    EXPECT_EQ(with_bc->levels[0].size(), 16u);
    EXPECT_EQ(std::memcmp(with_bc->levels[0].data(), dxt5->mips[0].data(), 16), 0);
    auto without = texture_image(*dxt5, false);
    ASSERT_TRUE(without.ok()) << without.error();
    EXPECT_EQ(without->format, ImageFormat::Rgba8Srgb);
    // Fatal on a mismatch, because the lines below index into the level.
    ASSERT_EQ(without->levels[0].size(), 64u);
    EXPECT_EQ(std::to_integer<int>(without->levels[0][0]), 255);  // red
    EXPECT_EQ(std::to_integer<int>(without->levels[0][1]), 0);
    EXPECT_EQ(without->usage, engine::render::RENDER_WORLD);

    // 6 x 6 DXT1 goes through the RGBA8 cache.
    auto odd = texture_by_file(storage, rig.cache, 101);
    ASSERT_TRUE(odd.ok()) << odd.error().to_string();
    EXPECT_EQ(odd->format, 0);
    EXPECT_EQ(odd->width, 6u);
    EXPECT_EQ(odd->mips[0].size(), 6u * 6u * 4u);
    EXPECT_TRUE(std::filesystem::exists(rig.cache_file(101)));

    auto broken = texture_by_file(storage, rig.cache, 102);
    ASSERT_FALSE(broken.ok());
    // rfind with position 0 tests for a prefix, so the decoder's own wording after the id stays
    // free.
    EXPECT_EQ(broken.error().to_string().rfind("FileDataID 102: ", 0), 0u) << broken.error().to_string();
    auto absent = cached_texture(storage, rig.cache, 555);
    ASSERT_FALSE(absent.ok());
    // The expected text comes from reading the same absent id directly: the storage's message must
    // arrive unchanged behind the id.
    EXPECT_EQ(absent.error().to_string(), "FileDataID 555: " + storage.read(555).error().text());
}

TEST(ModelTextures, CacheFiles) {
    ModelTexture t;
    t.width = 2;
    t.height = 1;
    // Level 0 is 2 * 1 * 4 = 8 bytes and level 1 is 1 * 1 * 4 = 4. With the 12-byte header that
    // makes 24.
    t.mips = {std::vector<uint8_t>(8, 7), std::vector<uint8_t>(4, 9)};
    auto bytes = texture_cache_bytes(t);
    ASSERT_EQ(bytes.size(), 24u);
    auto back = parse_texture_cache(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mips, t.mips);
    EXPECT_EQ(back->width, 2u);
    EXPECT_EQ(back->format, 0);

    // Writes width, height and mip count as little-endian 32-bit values, followed by `body` zero
    // bytes in place of the pixels.
    auto header = [](uint32_t w, uint32_t h, uint32_t n, std::size_t body) {
        std::vector<uint8_t> b;
        for (uint32_t v : {w, h, n})
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        b.resize(b.size() + body, 0);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Most cases break a single rule. 64 + 16 bytes hold the 4 x 4 and 2 x 2 levels, but three
    // were promised. The seventeen mips and the 8193 side come with bodies of exactly the right
    // size, so only the limit itself can refuse them.
    const std::vector<Case> invalid = {
        {"shorter than the header", std::vector<uint8_t>(11, 1)},
        {"exactly the header with no mips", header(4, 4, 0, 0)},
        {"more mips promised than held", header(4, 4, 3, 64 + 16)},
        {"a byte too many", header(4, 4, 1, 65)},
        {"seventeen mips", header(1, 1, 17, 17 * 4)},
        {"a side beyond 8192", header(8193, 1, 1, 8193 * 4)},
        {"sizes that overflow 32 bits", header(0xFFFFFFFF, 0xFFFFFFFF, 16, 0)},
    };
    for (const auto& c : invalid) EXPECT_FALSE(parse_texture_cache(c.bytes)) << c.what;
    // Sides halve per level and stop at 1: 4 x 2, 2 x 1 and 1 x 1 take 32, 8 and 4 bytes. The next
    // check shows that a side of exactly 8192 is still accepted.
    EXPECT_TRUE(parse_texture_cache(header(4, 2, 3, 32 + 8 + 4)));
    EXPECT_TRUE(parse_texture_cache(header(8192, 1, 1, 8192 * 4)));

    // A short cache file is ignored and rewritten after decoding.
    Rig rig;
    const auto& storage = rig.open();
    // An ofstream does not create folders, and nothing has been cached yet.
    std::filesystem::create_directories(rig.cache_file(101).parent_path());
    // The header promises two 6 x 6 mips but no pixels follow. The explicit length is needed
    // because the literal contains zero bytes, and the temporary stream closes the file before it
    // is read below.
    std::ofstream(rig.cache_file(101), std::ios::binary).write("\x06\0\0\0\x06\0\0\0\x02\0\0\0", 12);
    auto decoded = cached_texture(storage, rig.cache, 101);
    ASSERT_TRUE(decoded.ok());
    // The texture has one mip, so the rewritten file is 12 + 144 = 156 bytes.
    EXPECT_EQ(std::filesystem::file_size(rig.cache_file(101)), 12u + 6 * 6 * 4);
    // A valid file is trusted as it is.
    const ModelTexture marked = one_pixel();
    // Replaces the cache file with a valid one whose pixels cannot come from decoding file 101.
    quorvex_casc::cache::write_cached(rig.cache, "textures", "101.rgba", texture_cache_bytes(marked));
    auto cached = cached_texture(storage, rig.cache, 101);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached->mips, marked.mips);
    // The cache header has no field for the id, so it has to be set from the request.
    EXPECT_EQ(cached->file_data_id, 101u);
    // Without a cache folder nothing is written.
    EXPECT_TRUE(cached_texture(storage, std::nullopt, 100).ok());
    EXPECT_FALSE(std::filesystem::exists(rig.cache_file(100)));
}

TEST(ModelTextures, UsageLogReadsStorageAndRewrites) {
    Rig rig;
    auto log = std::filesystem::temp_directory_path() / "models23_usage_log.txt";
    // The variable has to be set before the storage is opened. It is cleared straight afterwards
    // so that storages opened by later tests do not log; this one keeps the setting, as the
    // assertion below shows.
    set_env("QUORVEX_USAGE_LOG", log.string().c_str());
    const auto& storage = rig.open();
    set_env("QUORVEX_USAGE_LOG", nullptr);
    ASSERT_TRUE(storage.usage_log_enabled());
    // This file would be accepted in the test above. With the usage log on it must be passed over:
    // the width is 6, not 1, and the file grows back to its decoded size.
    quorvex_casc::cache::write_cached(rig.cache, "textures", "101.rgba", texture_cache_bytes(one_pixel()));
    auto t = cached_texture(storage, rig.cache, 101);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->width, 6u);
    EXPECT_EQ(std::filesystem::file_size(rig.cache_file(101)), 12u + 6 * 6 * 4);
    std::filesystem::remove(log);
}

TEST(ModelTextures, ImagesRefuseShortLevels) {
    ModelTexture t;
    t.width = 4;
    t.height = 4;
    t.format = 1;
    t.wrap_s = true;
    // Level 1 is only 2 x 2 pixels but still takes one whole 8-byte block.
    t.mips = {std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0)};
    auto ok = texture_image(t, true);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->format, ImageFormat::Bc1RgbaSrgb);
    EXPECT_EQ(ok->levels.size(), 2u);
    // Only wrap_s was set, so u repeats while v stays clamped.
    EXPECT_EQ(ok->sampler.address_u, engine::render::AddressMode::Repeat);
    EXPECT_EQ(ok->sampler.address_v, engine::render::AddressMode::ClampToEdge);
    EXPECT_EQ(ok->sampler.anisotropy, 16.0f);
    // Four bytes are half a block. One short level is enough to refuse the whole image, although
    // level 0 is still complete.
    t.mips[1].resize(4);
    EXPECT_FALSE(texture_image(t, true).ok());
    ModelTexture rgba;
    rgba.width = 2;
    rgba.height = 2;
    // 2 x 2 pixels of RGBA8 need 16 bytes, so 15 is one too few.
    rgba.mips = {std::vector<uint8_t>(15, 0)};
    EXPECT_FALSE(texture_image(rgba, false).ok());
    rgba.mips[0].resize(16);
    EXPECT_TRUE(texture_image(rgba, false).ok());
}

TEST(ModelTextures, ResolutionOfAnM2TextureList) {
    Rig rig;
    const auto& storage = rig.open();
    support::data::LogCapture log("quorvex_render::model");

    auto prepared = std::make_shared<ModelTexture>();
    // The width alone marks this texture; without any mips it could not have come from a file.
    prepared->width = 9;
    ModelOptions options;
    options.item_texture = 100;
    // Slot 0, which would serve type 11, is left unset, so that texture finds no file.
    options.skin_textures[1] = 102;  // type 12: fails to decode
    options.prepared_textures[1] = prepared;
    // Each entry is type, flags and file id. Flag 1 wraps s only, while 3 wraps both s and t.
    std::vector<quorvex_formats::m2::Texture> list = {
        {0, 3, 100},  // hard-coded, both wrap flags
        {2, 1, 0},    // object skin from the options
        {11, 0, 0},   // creature skin without a file
        {12, 0, 0},   // creature skin that fails
        {1, 0, 0},    // character skin, prepared
        {0, 0, 0},    // hard-coded without a file
        {6, 0, 0},    // another type
    };
    auto r = resolve_textures(storage, rig.cache, list, options, "creature/a.m2");
    // The result runs parallel to the list. Unresolved textures stay as null entries, so the
    // model's texture indices remain valid.
    ASSERT_EQ(r.textures.size(), 7u);
    ASSERT_TRUE(r.textures[0]);
    EXPECT_TRUE(r.textures[0]->wrap_s && r.textures[0]->wrap_t);
    ASSERT_TRUE(r.textures[1]);
    EXPECT_TRUE(r.textures[1]->wrap_s);
    EXPECT_FALSE(r.textures[1]->wrap_t);
    EXPECT_FALSE(r.textures[2] || r.textures[3] || r.textures[5] || r.textures[6]);
    ASSERT_TRUE(r.textures[4]);
    EXPECT_EQ(r.textures[4]->width, 9u);
    // Only the creature skin without a file counts as missing. The one that fails to decode is
    // null too, but it is reported by a warning instead.
    EXPECT_EQ(r.missing, (std::vector<bool>{false, false, true, false, false, false, false}));
    auto lines = log.lines();
    // One line for each null entry, in list order: 2, 3, 5 and 6.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "debug creature/a.m2: texture 2 (type 11) unresolved");
    EXPECT_EQ(lines[1].rfind("warning creature/a.m2: texture 3: FileDataID 102: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "debug creature/a.m2: texture 5 (type 0) unresolved");
    EXPECT_EQ(lines[3], "debug creature/a.m2: texture 6 (type 6) unresolved");
    // Without a prepared texture a character skin is unresolved but not missing.
    options.prepared_textures.clear();
    // The same list again, now with nothing prepared for the character skin in entry 4.
    auto again = resolve_textures(storage, rig.cache, list, options, "creature/a.m2");
    EXPECT_FALSE(again.textures[4]);
    EXPECT_FALSE(again.missing[4]);
}

}  // namespace
}  // namespace quorvex_render::model
