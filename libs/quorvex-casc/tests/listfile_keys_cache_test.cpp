// Listfile and key-file readers, and the disk cache.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "quorvex_casc/cache.hpp"
#include "quorvex_casc/keys.hpp"
#include "quorvex_casc/listfile.hpp"
#include "support/casc/storage_writer.hpp"

namespace {

namespace fs = std::filesystem;
using quorvex_casc::listfile::parse_listfile;

// One text holds every case. Blank lines are skipped without being counted, and both CRLF and LF
// endings are accepted.
TEST(CascListfile, ParsesAndSkipsMalformedLines) {
    auto lf = parse_listfile(
        "100;A/B.txt\r\n\n101;textures\\x.blp\nbad line\n;nothing\nx1;y\n102;\n100;a/c.txt\n103;first\n104;FIRST\n105;a;b\n");
    // The four are "bad line" (no separator), ";nothing" (no id), "x1;y" (id not a number) and
    // "102;" (no path).
    EXPECT_EQ(lf.malformed, 4u);
    EXPECT_EQ(lf.paths.at(100), "a/c.txt");  // the last line for an id wins
    // When id 100 moves to a/c.txt its former path must leave the reverse map too, or a lookup by
    // the old path would still give 100.
    EXPECT_EQ(lf.ids.count("a/b.txt"), 0u);
    EXPECT_EQ(lf.ids.at("a/c.txt"), 100u);
    EXPECT_EQ(lf.ids.at("textures/x.blp"), 101u);
    EXPECT_EQ(lf.ids.at("first"), 103u);  // the first line for a path wins
    // Only the first semicolon separates, so a path may itself contain semicolons.
    EXPECT_EQ(lf.paths.at(105), "a;b");
    EXPECT_TRUE(parse_listfile("").paths.empty());
}

// Name and key may be parted by a blank, semicolon, tab or comma, and whatever follows the key is
// ignored. Hex digits are read in either case.
TEST(CascKeyFile, TolerantLines) {
    auto kf = quorvex_casc::keys::parse_key_file(
        "# comment\n"
        "// another\n"
        "\n"
        "FA505078126ACB3E BDC51862ABED79B2DE48C8E7E66C6200\n"
        "1122334455667788;000102030405060708090a0b0c0d0e0f;note\n"
        "AAAAAAAAAAAAAAAA\t?\n"
        "this is not a key\n"
        "2222222222222222, 0F0E0D0C0B0A09080706050403020100 extra words\n"
        "1122334455667788 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n");
    ASSERT_EQ(kf.keys.size(), 3u);
    // The key's bytes keep the order of the text, so the first two digits become byte 0.
    EXPECT_EQ(kf.keys.at(0xFA505078126ACB3Eull)[0], 0xBD);
    EXPECT_EQ(kf.keys.at(0x1122334455667788ull)[0], 0xFF);  // the last key for a name wins
    EXPECT_EQ(kf.keys.at(0x2222222222222222ull)[15], 0x00);
    // The "?" line names a key whose value is not known. It is counted apart and is neither a key
    // nor a bad line.
    EXPECT_EQ(kf.without_key, 1u);
    ASSERT_EQ(kf.bad_lines.size(), 1u);
    EXPECT_EQ(kf.bad_lines[0].line, 7u);
}

TEST(CascCache, WritesWholeFilesAndReadsThemBack) {
    support::casc::TempDir dir;
    const std::vector<std::uint8_t> data = {1, 2, 3, 4};
    // A file that was never written is a failed read, not an empty result.
    EXPECT_FALSE(quorvex_casc::cache::read_cached(dir.path(), "textures", "a.bin"));
    quorvex_casc::cache::write_cached(dir.path(), "textures", "a.bin", data);
    auto r = quorvex_casc::cache::read_cached(dir.path(), "textures", "a.bin");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, data);

    // Concurrent writers of one name leave one whole file and no temporary files.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable t is copied because it changes while the threads run. The rest is
        // captured by reference, which holds because the threads are joined before those locals
        // end.
        threads.emplace_back([&, t] {
            std::vector<std::uint8_t> mine(5000, static_cast<std::uint8_t>(t));
            for (int i = 0; i < 20; ++i) quorvex_casc::cache::write_cached(dir.path(), "textures", "b.bin", mine);
        });
    }
    for (auto& th : threads) th.join();
    auto b = quorvex_casc::cache::read_cached(dir.path(), "textures", "b.bin");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 5000u);
    // Each writer fills its file with its own number, so a single differing byte would show that
    // two writes were mixed.
    EXPECT_EQ(std::count(b->begin(), b->end(), (*b)[0]), 5000);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "textures")) ++files;
    // The two are a.bin and b.bin; a leftover temporary file would raise the count.
    EXPECT_EQ(files, 2u);
}

TEST(CascCache, NamesStayInsideTheCache) {
    support::casc::TempDir dir;
    const std::vector<std::uint8_t> data = {9};
    // Separators of both kinds, the parent folder and the empty name are refused on every
    // platform. The write reports nothing here, so the read that follows shows the refusal.
    for (const char* bad : {"../escape.bin", "..", "a/b.bin", "a\\b.bin", ""}) {
        quorvex_casc::cache::write_cached(dir.path() / "cache", "sub", bad, data);
        auto r = quorvex_casc::cache::read_cached(dir.path() / "cache", "sub", bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().text().starts_with("I/O error: ")) << r.error();
    }
    // The subfolder is checked like the file name: ".." would otherwise put x.bin beside the cache
    // folder.
    quorvex_casc::cache::write_cached(dir.path() / "cache", "..", "x.bin", data);
    EXPECT_FALSE(fs::exists(dir.path() / "x.bin"));
    EXPECT_FALSE(fs::exists(dir.path() / "escape.bin"));
    // From cache/sub, "../escape.bin" would land here, one level up but still within the cache
    // root.
    EXPECT_FALSE(fs::exists(dir.path() / "cache" / "escape.bin"));
}

}  // namespace
