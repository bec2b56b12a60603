/*
 * Feeds small definition texts to Dbd::parse and checks the parsed result or the exact error text.
 * One long sample covers the accepted syntax, a table of broken inputs covers the refusals, and a
 * last test covers unusual number spellings. Success is asserted before the result is
 * dereferenced, so a refused sample ends its test instead of being read as a value.
 */
#include <gtest/gtest.h>

#include "quorvex_formats/dbd.hpp"

using namespace quorvex_formats;
using quorvex_formats::dbd::ColumnType;
using quorvex_formats::dbd::Dbd;

namespace {

// Ends right after a LAYOUT line, so one line appended to it is parsed as a field of that
// definition. The columns listed here decide which appended names are known.
const char* const BASE = "COLUMNS\nint ID\nint Flags\nint Pos\nint Field\nstring Name_lang\n\nLAYOUT 0D3F1A2B\n";

TEST(Dbd, ParsesColumnsDefinitionsAndFields) {
    // The first separator line holds only spaces and a tab and must still end the column list.
    // COLUMNS must also be recognised although its line ends in \r\n.
    const char* text =
        "COLUMNS\r\n"
        "int<Map::ID> MapID // map\r\n"
        "int ID?\n"
        "float Pos\n"
        "locstring Name_lang\n"
        "string Directory\n"
        "int Flags\n"
        "  \t\n"
        "LAYOUT 0D3F1A2B, 1234abcd\n"
        "BUILD 9.0.1.36216 , 9.0.2.37176-9.0.2.37474\n"
        "COMMENT anything at all\n"
        "$noninline,id$ID<32>\n"
        "MapID<u16>\n"
        "Pos[3]\n"
        "Name_lang\n"
        "Flags<u16>[2] // trailing comment\n"
        "\n"
        "LAYOUT 11111111\n"
        "BUILD 1.0.0.1\n"
        "\n"
        "LAYOUT +1234ABCD\n"
        "$id,relation$ID\n"
        "Directory?<8>\n";
    auto r = Dbd::parse(text);
    ASSERT_TRUE(r.ok()) << r.error();
    const Dbd& d = *r;
    // The keys are bare names: the reference in int<Map::ID> and the question mark in ID? are not
    // part of them.
    EXPECT_EQ(d.columns.size(), 6u);
    EXPECT_EQ(d.columns.at("MapID"), ColumnType::Int);
    EXPECT_EQ(d.columns.at("ID"), ColumnType::Int);
    EXPECT_EQ(d.columns.at("Pos"), ColumnType::Float);
    EXPECT_EQ(d.columns.at("Name_lang"), ColumnType::LocString);
    EXPECT_EQ(d.columns.at("Directory"), ColumnType::String);

    // The definition with only LAYOUT and BUILD lines is dropped.
    ASSERT_EQ(d.definitions.size(), 2u);
    const auto& a = d.definitions[0];
    // Hashes are compared as numbers, so 1234abcd equals 0x1234ABCD. Builds stay text: a range is
    // kept as one string, with the blanks around the comma removed.
    EXPECT_EQ(a.layouts, (std::vector<uint32_t>{0x0D3F1A2B, 0x1234ABCD}));
    EXPECT_EQ(a.builds, (std::vector<std::string>{"9.0.1.36216", "9.0.2.37176-9.0.2.37474"}));
    ASSERT_EQ(a.fields.size(), 5u);
    EXPECT_EQ(a.fields[0].name, "ID");
    EXPECT_TRUE(a.fields[0].id && a.fields[0].noninline && !a.fields[0].relation);
    EXPECT_EQ(a.fields[0].size, std::optional<uint8_t>(32));
    // A size is signed unless it starts with u: <32> is signed, <u16> is not. Name_lang has no
    // size, which gives nullopt, signed and an array length of 1.
    EXPECT_TRUE(a.fields[0].is_signed);
    EXPECT_EQ(a.fields[1].size, std::optional<uint8_t>(16));
    EXPECT_FALSE(a.fields[1].is_signed);
    EXPECT_EQ(a.fields[2].array_length, 3u);
    EXPECT_EQ(a.fields[2].column_type, ColumnType::Float);
    EXPECT_EQ(a.fields[3].size, std::nullopt);
    EXPECT_EQ(a.fields[3].array_length, 1u);
    EXPECT_TRUE(a.fields[3].is_signed);
    EXPECT_EQ(a.fields[4].name, "Flags");
    EXPECT_EQ(a.fields[4].array_length, 2u);
    EXPECT_FALSE(a.fields[4].is_signed);

    const auto& b = d.definitions[1];
    EXPECT_TRUE(b.fields[0].id && b.fields[0].relation && !b.fields[0].noninline);
    EXPECT_EQ(b.fields[1].name, "Directory");
    EXPECT_EQ(b.fields[1].column_type, ColumnType::String);

    // Two definitions with the same hash: the earlier one wins.
    EXPECT_EQ(d.layout(0x1234ABCD), &d.definitions[0]);
    // layout() returns a pointer into the definitions, so identity is compared. A hash matches at
    // any place in a LAYOUT list, and the hash of the dropped definition is as unknown as one that
    // never appeared.
    EXPECT_EQ(d.layout(0x0D3F1A2B), &d.definitions[0]);
    EXPECT_EQ(d.layout(0x11111111), nullptr);
    EXPECT_EQ(d.layout(0xDEADBEEF), nullptr);
}

TEST(Dbd, Failures) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string base = BASE;
    // Empty text has no first line (None), while a leading newline gives an empty one (Some("")).
    // A hash must fit 32 bits, so the nine digits 100000000 fail, and a trailing comma leaves an
    // empty hash. A field size must fit uint8_t, so 300 fails.
    const std::vector<Case> cases = {
        {"", "dbd: expected COLUMNS, found None"},
        {"\nCOLUMNS\n", "dbd: expected COLUMNS, found Some(\"\")"},
        {"COLUMN\n", "dbd: expected COLUMNS, found Some(\"COLUMN\")"},
        {"say \"hi\"\\\n", "dbd: expected COLUMNS, found Some(\"say \\\"hi\\\"\\\\\")"},
        {"COLUMNS\nintID\n", "dbd: bad column line 'intID'"},
        {"COLUMNS\n// just a comment\n", "dbd: bad column line ''"},
        {"COLUMNS\nbool Flag\n", "dbd: unknown column type 'bool'"},
        {"COLUMNS\nint ID\n\nLAYOUT 0D3F1A2B,\nID\n", "dbd: bad layout hash ''"},
        {"COLUMNS\nint ID\n\nLAYOUT XYZ\n", "dbd: bad layout hash 'XYZ'"},
        {"COLUMNS\nint ID\n\nLAYOUT 100000000\n", "dbd: bad layout hash '100000000'"},
        {base + "$id\n", "dbd: unterminated annotation in '$id'"},
        {base + "Field<>\n", "dbd: bad size '<>' in 'Field<>'"},
        {base + "Field<u>\n", "dbd: bad size '<u>' in 'Field<u>'"},
        {base + "Field<300>\n", "dbd: bad size '<300>' in 'Field<300>'"},
        {base + "Field<-8>\n", "dbd: bad size '<-8>' in 'Field<-8>'"},
        {base + "Pos[3\n", "dbd: unterminated array in 'Pos[3'"},
        {base + "Pos[]\n", "dbd: bad array length in 'Pos[]'"},
        {base + "Pos[-1]\n", "dbd: bad array length in 'Pos[-1]'"},
        {base + "Name\n", "dbd: field 'Name' missing from COLUMNS"},
    };
    for (const auto& c : cases) {
        auto r = Dbd::parse(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().kind, ErrorKind::Invalid);
        EXPECT_EQ(r.error().to_string(), c.message) << c.text;
    }
}

TEST(Dbd, LayoutHexAcceptsLeadingZerosAndPlus) {
    // The value sets the limit, not the digit count: 00000000FFFFFFFF has sixteen digits but still
    // fits 32 bits. A leading plus is accepted in hashes, sizes and array lengths alike.
    auto r = Dbd::parse("COLUMNS\nint ID\n\nLAYOUT 00000000FFFFFFFF, +0001\nID<+8>[+2]\n");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->definitions[0].layouts, (std::vector<uint32_t>{0xFFFFFFFF, 1}));
    EXPECT_EQ(r->definitions[0].fields[0].size, std::optional<uint8_t>(8));
    EXPECT_EQ(r->definitions[0].fields[0].array_length, 2u);
}

}  // namespace
