/*
 * Checks BLP header parsing and pixel decoding, and the helpers that decode, lower-case and look
 * up file names. A texture case usually builds a small file from a spec, then reads its header or
 * asks for its levels as RGBA pixels or as untouched blocks. Short data behaves differently by
 * encoding: it is refused, filled in or read on into the following bytes, and the cases fix which
 * applies. The name cases cover broken UTF-8, the Greek final sigma and names cut from a
 * zero-separated block.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "quorvex_formats/blp.hpp"
#include "quorvex_formats/names.hpp"
#include "support/world.hpp"

using namespace quorvex_formats;
using namespace quorvex_formats::blp;
namespace w = support::world;

TEST(Blp, HeaderRefusals) {
    // The tag is right and only the length is too small, so a file shorter than the header shares
    // its message with a wrong tag.
    std::vector<uint8_t> short_file(147, 0);
    std::copy_n("BLP2", 4, short_file.begin());
    EXPECT_EQ(Blp::parse(short_file).error().to_string(), "not a BLP2 file (bad magic)");

    w::BlpSpec wide;
    wide.width = 8193;
    EXPECT_EQ(Blp::parse(w::blp(wide)).error().to_string(), "BLP dimensions 8193x1 exceed the 8192 sanity cap");
    // The cap is inclusive, and the header is accepted without this test adding any pixel data.
    wide.width = wide.height = 8192;
    EXPECT_TRUE(Blp::parse(w::blp(wide)).ok());

    w::BlpSpec palettised;
    palettised.encoding = 1;
    // A palette is 256 entries of 4 bytes, 1024 in all, so 1000 falls short.
    palettised.palette.resize(1000);
    EXPECT_EQ(Blp::parse(w::blp(palettised)).error().to_string(), "BLP color map shorter than 256 entries");

    w::BlpSpec unknown;
    unknown.encoding = 4;
    unknown.mips = {{0, 0, 0, 0}};
    EXPECT_EQ(Blp::mips_rgba(w::blp(unknown)).error().to_string(), "unknown BLP compression 4");
}

TEST(Blp, MipCount) {
    w::BlpSpec s;
    s.width = 256;
    s.height = 64;
    s.has_mips = 1;
    // The larger side sets the count: 256 halves 8 times to reach 1, which makes 9 levels, where
    // 64 alone would give 7.
    EXPECT_EQ(Blp::parse(w::blp(s))->mip_count, 9u);
    s.has_mips = 0;
    EXPECT_EQ(Blp::parse(w::blp(s))->mip_count, 0u);
}

TEST(Blp, RawAndPalettisedPixels) {
    w::BlpSpec raw;
    raw.encoding = 3;
    raw.width = 2;
    raw.height = 1;
    raw.mips = {{10, 20, 30, 40, 1, 2, 3, 4}};
    auto mips = Blp::mips_rgba(w::blp(raw));
    ASSERT_TRUE(mips.ok());
    // Pixels are stored as blue, green, red, alpha, so the first and third byte of each are
    // swapped.
    EXPECT_EQ(mips->mips[0].data, (std::vector<uint8_t>{30, 20, 10, 40, 3, 2, 1, 4}));
    // A 2 x 1 level needs 8 bytes; raw pixels are refused when short, not padded.
    raw.mips = {{1, 2, 3}};
    EXPECT_EQ(Blp::mips_rgba(w::blp(raw)).error().to_string(), "truncated BLP: raw3 pixels");

    w::BlpSpec pal;
    pal.encoding = 1;
    pal.alpha_depth = 4;
    pal.width = 2;
    pal.height = 2;
    pal.palette.assign(1024, 0);
    pal.palette[4] = 1;  // entry 1: B=1, G=2, R=3
    pal.palette[5] = 2;
    pal.palette[6] = 3;
    pal.palette[7] = 99;  // palette alpha unused
    // Four one-byte indices come first, then 4-bit alpha with the low nibble first: 0x1F gives 15
    // * 17 = 255 and 1 * 17 = 17. The last two pixels have no alpha byte and get 0, whereas an
    // absent index is an error.
    pal.mips = {{1, 1, 1, 1, 0x1F}};
    auto p = Blp::mips_rgba(w::blp(pal));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->mips[0].data,
              (std::vector<uint8_t>{3, 2, 1, 255, 3, 2, 1, 17, 3, 2, 1, 0, 3, 2, 1, 0}));
    pal.mips = {{1, 1, 1}};
    EXPECT_EQ(Blp::mips_rgba(w::blp(pal)).error().to_string(), "truncated BLP: raw1 indices");
}

TEST(Blp, PalettisedAlphaDepths) {
    struct Case {
        uint8_t depth;
        std::vector<uint8_t> alpha;
        std::vector<uint8_t> expected;
    };
    // What absent alpha becomes depends on the depth: 255 at 8 bits, 0 at 1 bit. One-bit alpha
    // starts at the lowest bit, so 0b0101 makes pixels 0 and 2 opaque. Depth 0 stores no alpha and
    // every pixel is opaque.
    const Case cases[] = {
        {8, {9, 8}, {9, 8, 255, 255}},
        {1, {0b0101}, {255, 0, 255, 0}},
        {1, {}, {0, 0, 0, 0}},
        {0, {}, {255, 255, 255, 255}},
    };
    for (const Case& k : cases) {
        w::BlpSpec pal;
        pal.encoding = 1;
        pal.alpha_depth = k.depth;
        pal.width = 4;
        pal.height = 1;
        pal.palette.assign(1024, 0);
        std::vector<uint8_t> level(4, 0);
        level.insert(level.end(), k.alpha.begin(), k.alpha.end());
        pal.mips = {level};
        auto p = Blp::mips_rgba(w::blp(pal));
        ASSERT_TRUE(p.ok());
        std::vector<uint8_t> alphas;
        for (size_t i = 0; i < 4; ++i) alphas.push_back(p->mips[0].data[4 * i + 3]);
        EXPECT_EQ(alphas, k.expected) << int(k.depth);
    }
}

TEST(Blp, DxtLevelsKeptOrDecoded) {
    // 8x4 BC1: two blocks, red and blue.
    auto red = w::bc1_solid(255, 0, 0), blue = w::bc1_solid(0, 0, 255);
    std::vector<uint8_t> level(red.begin(), red.end());
    level.insert(level.end(), blue.begin(), blue.end());
    w::BlpSpec s;
    s.encoding = 2;
    s.alpha_encoding = 0;
    s.width = 8;
    s.height = 4;
    s.mips = {level};
    auto file = w::blp(s);
    auto blocks = Blp::mips_compressed(file);
    ASSERT_TRUE(blocks.ok());
    EXPECT_EQ(blocks->format, FORMAT_BC1);
    EXPECT_EQ(blocks->mips[0].data, level);
    auto rgba = Blp::mips_rgba(file);
    ASSERT_TRUE(rgba.ok());
    EXPECT_EQ(rgba->format, FORMAT_RGBA8);
    const auto& px = rgba->mips[0].data;
    ASSERT_EQ(px.size(), 8u * 4 * 4);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The second block begins at pixel 4 of the top row, byte 4 * 4 = 16. Blue there shows that
    // blocks are laid side by side, not one after the other.
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 16, px.begin() + 20), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(decompress_dxt(FORMAT_BC1, 8, 4, level), px);
}

TEST(Blp, Bc3AlphaAndShortLevels) {
    // One BC3 block: alpha endpoints 255/0 with index 1 (alpha 0) everywhere, white colour.
    std::vector<uint8_t> block = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    auto white = w::bc1_solid(255, 255, 255);
    block.insert(block.end(), white.begin(), white.end());
    auto px = decompress_dxt(FORMAT_BC3, 4, 4, block);
    ASSERT_EQ(px.size(), 64u);
    // Alpha indices take 3 bits per pixel, lowest bits first. 0x49, 0x92, 0x24 is the pattern 001
    // eight times, and the trio appears twice for 16 pixels.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(px[4 * i + 3], 0) << i;
    EXPECT_EQ(px[0], 255);
    // A 5x5 BC3 level needs 4 blocks; a short input is zero-padded.
    EXPECT_EQ(decompress_dxt(FORMAT_BC3, 5, 5, block).size(), 100u);
    // A format the decoder does not know returns the input unchanged.
    EXPECT_EQ(decompress_dxt(9, 1, 1, block), block);
    // No input at all decodes zero blocks: BC1 black, opaque.
    std::vector<uint8_t> black(16 * 4, 0);
    for (size_t i = 0; i < 16; ++i) black[4 * i + 3] = 255;
    EXPECT_EQ(decompress_dxt(FORMAT_BC1, 4, 4, {}), black);

    // A DXT level shorter than declared reads the bytes that follow it, zero past the file end.
    w::BlpSpec s;
    s.encoding = 2;
    s.alpha_encoding = 7;
    s.width = 4;
    s.height = 4;
    // The level holds 10 of the block's 16 bytes and the other 6 are appended right behind it, so
    // the full block comes back only if the reader carries on past the stored length.
    s.mips = {std::vector<uint8_t>(block.begin(), block.begin() + 10)};
    auto file = w::blp(s);
    file.insert(file.end(), block.begin() + 10, block.end());
    auto mips = Blp::mips_compressed(file);
    ASSERT_TRUE(mips.ok());
    EXPECT_EQ(mips->format, FORMAT_BC3);
    EXPECT_EQ(mips->mips[0].data, block);
}

TEST(Blp, ZeroWidthLevels) {
    // A level without pixels decodes to no bytes, whatever the encoding.
    for (uint8_t encoding : {2, 3}) {
        w::BlpSpec s;
        s.encoding = encoding;
        s.width = 0;
        s.height = 4;
        s.mips = {{}};
        for (auto decode : {Blp::mips_rgba, Blp::mips_compressed}) {
            auto mips = decode(w::blp(s));
            ASSERT_TRUE(mips.ok()) << int(encoding);
            // The empty level is still returned, with its width left at 0 and not raised to 1.
            ASSERT_EQ(mips->mips.size(), 1u);
            EXPECT_TRUE(mips->mips[0].data.empty());
            EXPECT_EQ(mips->mips[0].width, 0u);
        }
    }
}

TEST(Blp, MipChain) {
    w::BlpSpec s;
    s.encoding = 3;
    s.width = 4;
    s.height = 4;
    s.has_mips = 1;  // 3 levels counted
    s.mips = {std::vector<uint8_t>(64), std::vector<uint8_t>(16)};  // level 2 has offset 0
    auto mips = Blp::mips_rgba(w::blp(s));
    ASSERT_TRUE(mips.ok());
    // The chain ends at the first level with offset 0, while mip_count keeps the 3 that the size
    // implies. The number of usable levels is therefore mips.size().
    ASSERT_EQ(mips->mips.size(), 2u);
    EXPECT_EQ(mips->mips[1].width, 2u);
    EXPECT_EQ(mips->mip_count, 3u);

    auto file = w::blp(s);
    file.resize(file.size() - 1);  // level 1 now runs past the end
    // A level that crosses the end of the file is reported by its number, unlike a level inside
    // the file that is too short for its pixels, which gives the raw3 message.
    EXPECT_EQ(Blp::mips_rgba(file).error().to_string(), "BLP mip level 1 out of bounds");
}

TEST(Names, LossyUtf8AndLowerCase) {
    // 0xC3 needs a continuation byte and meets 'b'; 0xE2 0x82 begins a three-byte sequence that
    // 'c' cuts off. Each broken sequence becomes one U+FFFD, not one per byte, and the valid
    // letter after it is kept.
    const uint8_t bad[] = {'a', 0xC3, 'b', 0xE2, 0x82, 'c', 0xFF};
    // The literals are split because b and c are hex digits and would otherwise be read as part of
    // the escape before them.
    EXPECT_EQ(utf8_lossy(bad), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
    EXPECT_EQ(to_lower("World\\ÄÖÜ\\Ærø\\ΣΑΣ.M2"), "world\\äöü\\ærø\\σασ.m2");
    // Capital sigma: final only after a cased letter and not before one, case-ignorable code points
    // (apostrophe, full stop, combining marks, modifier letters) skipped on both sides.
    const struct {
        std::string_view upper, lower;
    } sigmas[] = {
        {"ΑΣ", "ας"},          {"Σ", "σ"},           {"ΑΣΑ", "ασα"},       {"ΑΣ.M2", "ασ.m2"},
        {"ΑΣ.", "ας."},        {"ΑΣ 1", "ας 1"},     {"ΑΣ'Β", "ασ'β"},     {"Α\u0301Σ", "α\u0301ς"},
        {"1Σ", "1σ"},          {"'Σ", "'σ"},         {"Α'Σ", "α'ς"},       {"Α.Σ\u0301", "α.ς\u0301"},
        {"ΑΣ\u02B0Β", "ασ\u02B0β"}, {"ΑΣΣ", "ασς"},
    };
    // A space is not skipped, so the sigma before it is final. Of two sigmas at the end only the
    // second is, since the first stands before a cased letter.
    for (const auto& c : sigmas) EXPECT_EQ(to_lower(c.upper), c.lower) << c.upper;
    // One code point becomes two, i and U+0307, so lower-casing can lengthen a string: 2 bytes
    // turn into 3.
    EXPECT_EQ(to_lower("İ"), "i\xCC\x87");
    EXPECT_EQ(to_lower("ДОМ"), "дом");
}

TEST(Names, NameAtOffset) {
    std::vector<uint8_t> block;
    for (std::string_view s : {"World\\A.M2", "b"}) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    block.push_back('T');  // last name without terminator
    // The first name takes 10 bytes and a zero, so b starts at 11, T at 13, and the block is 14
    // bytes long. The last argument of the calls below is a position in this list, not an offset.
    const std::vector<uint32_t> offsets = {0, 11, 13, 14, 15};
    EXPECT_EQ(name_at_offset(block, offsets, 0), std::optional<std::string>("world/a.m2"));
    EXPECT_EQ(name_at_offset(block, offsets, 1), std::optional<std::string>("b"));
    EXPECT_EQ(name_at_offset(block, offsets, 2), std::optional<std::string>("t"));
    EXPECT_EQ(name_at_offset(block, offsets, 3), std::optional<std::string>(""));  // offset == block length
    EXPECT_EQ(name_at_offset(block, offsets, 4), std::nullopt);                    // beyond the block
    EXPECT_EQ(name_at_offset(block, offsets, 5), std::nullopt);                    // no such offset
}
