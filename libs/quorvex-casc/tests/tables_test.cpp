// The storage's tables read from hand-made bytes: build info rows, index merging, encoding and root.
#include <gtest/gtest.h>

#include "quorvex_casc/build.hpp"
#include "quorvex_casc/encoding.hpp"
#include "quorvex_casc/index.hpp"
#include "quorvex_casc/root.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using quorvex_casc::ErrorKind;
namespace build = quorvex_casc::build;
namespace root = quorvex_casc::root;

// Appends a value lowest byte first: 24 becomes 18 00 00 00.
void le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-byte key with all but the first byte zero, so tests can name and compare keys by one
// number.
quorvex_casc::util::Key key(std::uint8_t first) {
    quorvex_casc::util::Key k{};
    k[0] = first;
    return k;
}

// Column names are matched without regard to case, and the "##" line is neither a row nor
// malformed. Only "broken|row", with two fields for six columns, counts as malformed.
TEST(CascBuildInfo, PicksRowsByProductAndActive) {
    const std::string info =
        "Branch!STRING:0|ACTIVE!DEC:1|Build Key!HEX:16|Version!STRING:0|Tags!STRING:0|product!STRING:0\r\n"
        "## seqn = 12\r\n"
        "us|0|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|1.2|x|wow\r\n"
        "us|1|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|11.0.5.57000|Windows deDE speech?:Windows frFR text?|wow\r\n"
        "us|1|cccccccccccccccccccccccccccccccc|1.0.0.1||wow_classic\r\n"
        "broken|row\r\n";
    auto t = build::parse_table(info);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->malformed, 1u);

    // The product is matched without regard to case. The first wow row is inactive, so the second
    // one wins.
    auto wow = build::pick_row(*t, std::string("WOW"));
    ASSERT_TRUE(wow) << wow.error();
    EXPECT_EQ(wow->build_key, std::string(32, 'b'));
    EXPECT_EQ(wow->version, (std::array<std::uint32_t, 4>{11, 0, 5, 57000}));
    // The tags name deDE for speech and frFR for text; only the text entry counts.
    EXPECT_EQ(wow->text_locale, "frFR");

    auto classic = build::pick_row(*t, std::string("wow_classic"));
    ASSERT_TRUE(classic);
    EXPECT_EQ(classic->product, "wow_classic");
    // An empty Tags field gives no locale rather than an empty one.
    EXPECT_EQ(classic->text_locale, std::nullopt);

    auto none = build::pick_row(*t, std::string("wowt"));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "product wowt not installed (present: wow, wow, wow_classic)");

    // No active row: the first candidate; short versions are padded.
    auto inactive = build::parse_table("Build Key!HEX:16|Active!DEC:1|Version!STRING:0\n"
                                       "dddddddddddddddddddddddddddddddd|0|9.1\n"
                                       "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee|0|9.2\n");
    // This table has no product column, so its rows fit any product asked for, and the result
    // takes on the name that was passed.
    auto first = build::pick_row(*inactive, std::string("wow"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->build_key, std::string(32, 'd'));
    EXPECT_EQ(first->version, (std::array<std::uint32_t, 4>{9, 1, 0, 0}));
    EXPECT_EQ(first->product, "wow");
}

// Reading the table succeeds in all these cases; the values are checked only when a row is picked.
// The faults are a short key, a key that is not hex, a version part that is not a number, five
// version parts, no key column and no rows at all.
TEST(CascBuildInfo, RejectsBadRows) {
    struct Case {
        const char* info;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"Build Key!HEX:16|Version!STRING:0\nabc|1.0\n", ErrorKind::BuildInfo},
        {"Build Key!HEX:16|Version!STRING:0\nzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz|1.0\n", ErrorKind::BuildInfo},
        {"Build Key!HEX:16|Version!STRING:0\n" "ffffffffffffffffffffffffffffffff|11.x.0.1\n", ErrorKind::BuildInfo},
        {"Build Key!HEX:16|Version!STRING:0\n" "ffffffffffffffffffffffffffffffff|1.2.3.4.5\n", ErrorKind::BuildInfo},
        {"Version!STRING:0\n1.0\n", ErrorKind::BuildInfo},
        {"Build Key!HEX:16\n", ErrorKind::ProductNotInstalled},
    };
    for (const auto& c : cases) {
        auto t = build::parse_table(c.info);
        ASSERT_TRUE(t) << c.info;
        auto r = build::pick_row(*t, std::nullopt);
        ASSERT_FALSE(r) << c.info;
        EXPECT_EQ(r.error().kind, c.kind) << c.info;
    }
    // Text without even a header fails earlier, in parse_table.
    EXPECT_FALSE(build::parse_table(""));
}

// Names and values are trimmed, including the carriage return. Blanks inside a value stay, and the
// later root replaces the earlier one.
TEST(CascBuildConfig, NameValueLines) {
    auto c = build::parse_config("# Build Configuration\n\nroot = 0011\r\nencoding = aa bb\nbuild-name = WOW-1 patch 2\n"
                                 "no equals sign\n  = no name\nroot=2233\n");
    EXPECT_EQ(c.at("root"), "2233");
    EXPECT_EQ(c.at("encoding"), "aa bb");
    EXPECT_EQ(c.at("build-name"), "WOW-1 patch 2");
    // Root, encoding and build-name remain; the line without an equals sign and the one without a
    // name are dropped.
    EXPECT_EQ(c.size(), 3u);
}

TEST(CascIndex, LaterEntriesWinAndLookupsUseKey9) {
    using quorvex_casc::index::Entry;
    Entry a{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 100, 40}};
    Entry b{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {2, 200, 50}};
    Entry c{{0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 300, 60}};
    // Entries a and b share a key and b comes last, so b's location wins. The order given is not
    // sorted by key, as c would come first.
    auto idx = quorvex_casc::index::Index::from_entries({a, c, b});
    EXPECT_EQ(idx.size(), 2u);
    // Lookups take a full 16-byte key but compare only its first 9 bytes, so the AA and BB after
    // them must not matter.
    quorvex_casc::util::Key k{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xBB};
    auto loc = idx.find(k);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->archive, 2u);
    EXPECT_EQ(loc->offset, 200u);
    EXPECT_FALSE(idx.find(key(7)));
}

// Builds the 22-byte header of an encoding table. Its numbers are stored highest byte first,
// unlike the root's, so a page size of 1 KiB becomes 00 01.
Bytes encoding_header(std::uint16_t page_kib, std::uint32_t pages, std::uint32_t espec_size) {
    Bytes b = {'E', 'N', 1, 16, 16, static_cast<std::uint8_t>(page_kib >> 8), static_cast<std::uint8_t>(page_kib), 0, 4};
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(pages >> (8 * i)));
    b.insert(b.end(), {0, 0, 0, 0, 0});
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(espec_size >> (8 * i)));
    return b;
}

TEST(CascEncoding, ParsesPagesAndFindsKeys) {
    Bytes b = encoding_header(1, 1, 2);
    b.insert(b.end(), {'n', 0});
    b.insert(b.end(), 32, 0);  // page table entry (not checked)
    Bytes page;
    // Appends one entry: a count byte, a 5-byte size, the 16-byte content key and 16 bytes for
    // each encoded key. One key makes 38 bytes, two make 54. The size parameter fills only the
    // lowest of the five bytes.
    auto entry = [&](std::uint8_t ck, std::vector<std::uint8_t> eks, std::uint8_t size) {
        page.push_back(static_cast<std::uint8_t>(eks.size()));
        page.insert(page.end(), {0, 0, 0, 0, size});
        auto k = key(ck);
        page.insert(page.end(), k.begin(), k.end());
        for (auto e : eks) {
            auto ek = key(e);
            page.insert(page.end(), ek.begin(), ek.end());
        }
    };
    entry(0x10, {0xA1}, 5);
    entry(0x20, {0xB1, 0xB2}, 7);
    // Pages have a fixed length. The zeros after the last entry read as a key count of 0, which
    // ends the page, so two entries are found and no more.
    page.resize(1024, 0);
    b.insert(b.end(), page.begin(), page.end());
    auto enc = quorvex_casc::encoding::Encoding::parse(b);
    ASSERT_TRUE(enc) << enc.error();
    EXPECT_EQ(enc->size(), 2u);
    auto r = enc->find(key(0x20));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->decoded_size, 7u);
    ASSERT_EQ(r->ekeys.size(), 2u);
    EXPECT_EQ(r->ekeys[1], key(0xB2));
    // 0x15 lies between the two stored keys, so a search that settled for a neighbour would be
    // caught.
    EXPECT_FALSE(enc->find(key(0x15)));

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes crossing = b;
    // The offset adds up the header (22 bytes), the 2 bytes of text, the page table entry (32) and
    // the first entry (38), which is 94, the second entry's count byte. 200 keys would need 3200
    // bytes in a page of 1024.
    crossing[0x16 + 2 + 32 + 38] = 200;  // the second entry claims 200 EKeys
    // Each case is a copy of the valid table with one fault, so nothing else can explain the
    // error. "pages past end" lacks just the last byte.
    const Case bad[] = {
        {"short", Bytes(b.begin(), b.begin() + 10)},
        {"magic", [&] { Bytes x = b; x[0] = 'X'; return x; }()},
        {"version", [&] { Bytes x = b; x[2] = 2; return x; }()},
        {"pages past end", Bytes(b.begin(), b.end() - 1)},
        {"entry crosses page", crossing},
    };
    for (const auto& c : bad) {
        auto e = quorvex_casc::encoding::Encoding::parse(c.bytes);
        ASSERT_FALSE(e) << c.name;
        EXPECT_EQ(e.error().kind, ErrorKind::Encoding) << c.name;
    }
}

// Each case gives several records for id 1 and the first byte of the key that must win. The locale
// is tried in order: the one wanted, all locales, enUS, then whatever is there. Low-violence
// records give way only if another is available, a Windows record beats a macOS one, and a record
// with neither bit also beats macOS. Ties go to the earlier record.
TEST(CascRoot, ChoosesAmongVariants) {
    using R = root::Record;
    constexpr std::uint32_t EN = root::LOCALE_ENUS, DE = 0x20, FR = 0x10, ALL = root::ALL_LOCALES;
    constexpr std::uint32_t WIN = root::CONTENT_LOAD_ON_WINDOWS, MAC = root::CONTENT_LOAD_ON_MACOS,
                            LV = root::CONTENT_LOW_VIOLENCE;
    struct Case {
        const char* name;
        std::vector<R> records;
        std::uint32_t locale;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"wanted locale", {{1, key(1), EN, 0}, {1, key(2), DE, 0}}, DE, 2},
        {"all locales next", {{1, key(1), EN, 0}, {1, key(2), ALL, 0}}, FR, 2},
        {"then enUS", {{1, key(1), DE, 0}, {1, key(2), EN | DE, 0}}, FR, 2},
        {"then any", {{1, key(1), DE, 0}, {1, key(2), 0x4, 0}}, FR, 1},
        {"low violence dropped", {{1, key(1), ALL, LV}, {1, key(2), ALL, 0}}, EN, 2},
        {"low violence alone", {{1, key(1), ALL, LV}}, EN, 1},
        {"windows over mac", {{1, key(1), ALL, MAC}, {1, key(2), ALL, WIN}}, EN, 2},
        {"neither bit kept", {{1, key(1), ALL, MAC}, {1, key(2), ALL, 0}}, EN, 2},
        {"first in file order", {{1, key(3), ALL, 0}, {1, key(4), ALL, 0}}, EN, 3},
    };
    for (const auto& c : cases) {
        // The choice is made while building, for one locale; find then has a single key for each
        // id.
        auto r = root::Root::build(c.records, c.locale);
        auto k = r.find(1);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ((*k)[0], c.expected) << c.name;
    }
}

TEST(CascRoot, ParseErrors) {
    // Builds a version 2 root with one block: a 24-byte file header, a 17-byte block header, one
    // id delta and then the payload. One record needs 24 payload bytes, 16 for the content key and
    // 8 for the name hash.
    auto v2 = [](std::uint32_t count, std::int32_t delta, std::size_t payload) {
        Bytes b = {'T', 'S', 'F', 'M'};
        le32(b, 24);
        le32(b, 2);
        le32(b, count);
        le32(b, count);
        le32(b, 0);
        le32(b, count);
        le32(b, 0xFFFFFFFF);
        le32(b, 0);
        le32(b, 0);
        b.push_back(0);
        // The conversion keeps the bit pattern, so -7 is written as F9 FF FF FF and has to be read
        // back as signed.
        le32(b, static_cast<std::uint32_t>(delta));
        b.resize(b.size() + payload, 0);
        return b;
    };
    auto ok = root::parse(v2(1, 5, 24));
    ASSERT_TRUE(ok) << ok.error();
    ASSERT_EQ(ok->records.size(), 1u);
    // The first delta of a block is the id itself, so 5 gives id 5.
    EXPECT_EQ(ok->records[0].fdid, 5u);
    EXPECT_EQ(ok->version, 2u);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes v9 = v2(1, 5, 24);
    // Byte 8 is the low byte of the version field, after the magic and the header size.
    v9[8] = 9;
    // "overrun" claims two records, which need 8 bytes of deltas and 48 of payload, but only 28
    // bytes follow the block header. "truncated block" keeps 10 of that header's 17 bytes.
    const Case cases[] = {
        {"overrun", v2(2, 5, 24)},
        {"negative id", v2(1, -7, 24)},
        {"truncated header", Bytes{'T', 'S', 'F', 'M', 24, 0}},
        {"version", v9},
        {"truncated block", [&] { Bytes x = v2(1, 5, 24); x.resize(24 + 10); return x; }()},
    };
    for (const auto& c : cases) {
        auto r = root::parse(c.bytes);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, ErrorKind::Root) << c.name;
    }
    // The same bit that the variant test uses for German. An unknown name gives nullopt, not a
    // zero mask that would match no record.
    EXPECT_EQ(root::locale_flag("deDE"), 0x20u);
    EXPECT_EQ(root::locale_flag("xxXX"), std::nullopt);
}

}  // namespace
