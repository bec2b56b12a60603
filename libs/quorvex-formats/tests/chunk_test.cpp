/*
 * Checks how format errors read as text and how a buffer is walked as a run of tagged chunks. The
 * error tests compare whole messages, so a change of wording shows up here. The chunk tests build
 * a buffer with a writer, pass it through walk, which copies each tag and payload into plain
 * pairs, and compare these with the stored bytes, for sizes that claim too much as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quorvex_formats/chunk.hpp"
#include "quorvex_formats/error.hpp"
#include "support/bytes.hpp"

using namespace quorvex_formats;

namespace {

std::vector<uint8_t> bytes_of(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

// At most four bytes of the input are shown, and space, 127 and 0xFF each turn into a dot, while
// the backslash stays and the fifth byte is dropped. Quotes and backslashes are escaped only in
// the full message, not in found.
TEST(FormatError, PrintableMagicAndBadMagicText) {
    struct Case {
        std::vector<uint8_t> in;
        std::string found;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "", "WDT: bad magic \"\", expected \"MVER (REVM)\""},
        {{'R'}, "R", "WDT: bad magic \"R\", expected \"MVER (REVM)\""},
        {{'R', 'E', 'V'}, "REV", "WDT: bad magic \"REV\", expected \"MVER (REVM)\""},
        {{0x00, 'A', 'B', '"'}, ".AB\"", "WDT: bad magic \".AB\\\"\", expected \"MVER (REVM)\""},
        {{' ', 127, 0xFF, '\\', 'X'}, "...\\", "WDT: bad magic \"...\\\\\", expected \"MVER (REVM)\""},
        {{'M', 'V', 'E', 'R', 0, 0}, "MVER", "WDT: bad magic \"MVER\", expected \"MVER (REVM)\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable_magic(c.in), c.found);
        auto r = check_magic(c.in, "REVM", "WDT", "MVER (REVM)");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::BadMagic);
        EXPECT_EQ(r.error().found, c.found);
        EXPECT_EQ(r.error().to_string(), c.text);
    }
    EXPECT_TRUE(check_magic(bytes_of({'R', 'E', 'V', 'M'}), "REVM", "WDT", "MVER (REVM)").ok());
}

TEST(FormatError, OtherTexts) {
    EXPECT_EQ(quorvex_formats::Error::unsupported_version("WMO", 0, "17").to_string(), "WMO: unsupported version 0 (supported: 17)");
    EXPECT_EQ(quorvex_formats::Error::truncated("DB2", "header").to_string(), "DB2: truncated while reading header");
    EXPECT_EQ(quorvex_formats::Error::invalid("dbd", "bad layout hash 'XYZ'").to_string(), "dbd: bad layout hash 'XYZ'");
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> walk(std::span<const uint8_t> buf) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const quorvex_formats::Chunk& c : chunks(buf)) out.emplace_back(std::string(c.tag_text()), std::vector<uint8_t>(c.data.begin(), c.data.end()));
    return out;
}

// The reversed writer stores MVER as REVM, and the walk reports tags in stored order. The last
// chunk claims 100 bytes but only 3 follow, so its payload ends with the buffer.
TEST(ChunkWalk, WalksStoredTagsAndCutsOverlongChunk) {
    support::ChunkWriter w(support::TagOrder::Reversed);
    w.chunk("MVER", support::ByteWriter().u32(18));
    w.chunk("MPHD", support::ByteWriter());
    w.chunk_sized("MAIN", std::vector<uint8_t>{1, 2, 3}, 100);
    auto buf = w.take();
    auto got = walk(buf);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "REVM");
    EXPECT_EQ(got[0].second, (std::vector<uint8_t>{18, 0, 0, 0}));
    EXPECT_EQ(got[1].first, "DHPM");
    EXPECT_TRUE(got[1].second.empty());
    EXPECT_EQ(got[2].first, "NIAM");
    EXPECT_EQ(got[2].second, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ChunkWalk, TrailingBytesAndHugeSizes) {
    // A chunk header takes eight bytes, four of tag and four of size, so a tail of 0 to 7 bytes
    // cannot start another chunk and is left out.
    for (size_t tail = 0; tail < 8; ++tail) {
        support::ChunkWriter w(support::TagOrder::AsRead);
        w.chunk("SFID", support::ByteWriter().u32(5));
        w.raw().fill(tail, 0xAB);
        auto buf = w.take();
        auto got = walk(buf);
        ASSERT_EQ(got.size(), 1u) << tail;
        EXPECT_EQ(got[0].first, "SFID");
        EXPECT_EQ(got[0].second.size(), 4u);
    }
    // A size of 0xFFFFFFFF must not overflow the cursor.
    support::ChunkWriter w;
    w.chunk_sized("MVER", std::vector<uint8_t>{9, 9}, 0xFFFFFFFFu);
    auto buf = w.take();
    auto got = walk(buf);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, (std::vector<uint8_t>{9, 9}));
    EXPECT_TRUE(walk({}).empty());
}

}  // namespace
