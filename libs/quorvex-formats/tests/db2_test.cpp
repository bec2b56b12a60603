/*
 * Checks the table reader from raw bytes up to typed values. Most tests describe a table with a
 * builder or a spec, have it written as bytes, often patch a few of them, and then parse the bytes
 * alone or open them together with a definition text. Parsing yields records with offsets, ids and
 * relations; opening adds columns bound to the file's fields, which rows then read by name or
 * through a handle. The patches rely on block positions that the writer hands back, so they must
 * be applied to a copy of the same bytes. Later tests compare the fast ways of reading with a slow
 * one kept in this file, on regular, random and damaged tables.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <optional>
#include <random>

#include "quorvex_formats/db2.hpp"
#include "support/bytes.hpp"
#include "support/db2.hpp"

using namespace quorvex_formats;
using namespace quorvex_formats::db2;
using support::ByteWriter;
using support::db2::Cell;
using support::db2::Col;
using support::db2::FieldSpec;
using support::db2::RowSpec;
using support::db2::SectionSpec;
using support::db2::Storage;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;
using support::db2::Wdc5Spec;

namespace {

// The expectation records a failure but does not stop the helper, which goes on to take the value.
// Callers therefore have to pass text that parses; a test of a parse error needs its own call.
dbd::Dbd parse_dbd(const std::string& text) {
    auto r = dbd::Dbd::parse(text);
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(r).value();
}

// The bytes and the definition come from the same builder, so the layout hash and the number of
// inline fields agree and the definition can bind.
Table open_built(const TableBuilder& b) {
    auto r = Table::open(b.name(), b.db2(), parse_dbd(b.dbd()));
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(r).value();
}

Wdc5File parse_ok(std::vector<uint8_t> bytes) {
    auto r = Wdc5File::parse(std::move(bytes));
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(r).value();
}

// Returns "ok" for a file that parses, so that one string comparison covers both outcomes and a
// case that wrongly succeeds shows up as a plain mismatch.
std::string parse_error(std::vector<uint8_t> bytes) {
    auto r = Wdc5File::parse(std::move(bytes));
    return r.ok() ? "ok" : r.error().to_string();
}

// A small table laid out by hand, byte for byte: two inline fields (a value and a string offset),
// one section with two records, a string table and an id list.
std::vector<uint8_t> golden_file() {
    // The sizes add up to 204 bytes of header: 4 of magic, 4 of version, 128 of zeros, 36 for the
    // nine numbers of the next line and 32 for the line after it. The 48 is the size of the
    // storage info, two fields of 24 bytes each.
    ByteWriter w;
    w.str("WDC5").u32(5).zeros(128);
    w.u32(2).u32(2).u32(8).u32(8).u32(0xAABBCCDD).u32(0x00001234).u32(10).u32(11).u32(0);
    w.u16(0).u16(0).u32(2).u32(0).u32(0).u32(48).u32(0).u32(0).u32(1);
    EXPECT_EQ(w.size(), 204u);
    // The 300 is the absolute place of the first record and has to equal the size checked below:
    // 204 + 40 of section header + 8 of field structures + 48 of storage info. The section then
    // claims 2 records, 8 bytes of strings and 8 bytes of ids.
    w.u64(0).u32(300).u32(2).u32(8).u32(0).u32(8).u32(0).u32(0).u32(0);  // section header
    w.u16(0).u16(0).u16(0).u16(4);                                        // field structures
    w.u16(0).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0);                  // storage info
    w.u16(32).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0);
    EXPECT_EQ(w.size(), 300u);
    w.u32(7).u32(12);          // row 0: string at 16 = 0 * 8 + 4 + 12
    w.u32(0xFFFFFFFF).u32(7);  // row 1: string at 19 = 1 * 8 + 4 + 7
    // The block is exactly the 8 bytes the section header claims: "ab" and its NUL at 0 to 2,
    // "cde" and its NUL at 3 to 6, and one filler byte. The ids start right after it, so a
    // different length here would shift them.
    w.str("ab").u8(0).str("cde").u8(0).u8(0);
    w.u32(10).u32(11);
    return w.take();
}

// The id is marked noninline, so it does not count as a record field. That leaves Value and Name,
// matching the two fields of the file, and the layout matches its hash 0x1234.
const char* const GOLDEN_DBD =
    "COLUMNS\nint ID\nint Value\nstring Name\n\nLAYOUT 00001234\nBUILD 1.2.3.4\n$noninline,id$ID<32>\nValue<32>\nName\n";

TEST(Db2Golden, HandWrittenTableReads) {
    auto t = Table::open("Golden", golden_file(), parse_dbd(GOLDEN_DBD));
    ASSERT_TRUE(t.ok()) << t.error();
    ASSERT_EQ(t->len(), 2u);
    EXPECT_EQ(t->file.table_hash, 0xAABBCCDDu);
    EXPECT_EQ(t->layout_hash(), 0x1234u);
    Row r0 = t->row(0), r1 = t->row(1);
    EXPECT_EQ(r0.id(), 10u);
    EXPECT_EQ(r0.get_int("ID"), 10);
    EXPECT_EQ(r0.get_int("Value"), 7);
    EXPECT_EQ(r0.get_str("Name"), "ab");
    EXPECT_EQ(r1.id(), 11u);
    EXPECT_EQ(r1.get_int("Value"), -1);
    EXPECT_EQ(r1.get_str("Name"), "cde");
    ASSERT_TRUE(t->row_index(11));
    EXPECT_EQ(t->row_index(11)->get_str("Name"), "cde");
    EXPECT_FALSE(t->row_index(12));
    EXPECT_FALSE(r0.get_int("Missing"));
    EXPECT_FALSE(r0.get_str("ID"));  // not a record field
}

// Each case damages one valid file in one place and expects the message of the first check that
// the damage trips. The spec uses an inline, a pallet and a common field, a copy and a relation,
// so that each block named in the messages exists in the file.
TEST(Db2Parse, HeaderAndBlockErrors) {
    auto w = support::db2::write_wdc5({
        .fields = {{.storage = Storage::Inline, .bits = 32}, {.storage = Storage::Pallet}, {.storage = Storage::Common}},
        .sections = {{.rows = {{.id = 1, .cells = {Cell::of(5), Cell::of(9), Cell::of(3)}, .relation = 77}},
                      .copies = {{2, 1}}}},
    });
    const size_t sec = w.sections[0].header;
    struct Case {
        const char* name;
        std::function<void(ByteWriter&)> patch;
        std::string message;
    };
    // Some cases depend on the order of checks. Two bytes give a bad magic, not a truncated
    // header, because the magic is compared first, while 203 bytes have a good magic and miss the
    // 204 byte header by one. In the storage info, field 2 starts at 2 * 24; its block size lies
    // at byte 4 of the entry and its storage type at byte 8.
    const std::vector<Case> cases = {
        {"bad magic", [](ByteWriter& b) { b.patch_u8(3, '4'); }, "DB2: bad magic \"WDC4\", expected \"WDC5\""},
        {"203 bytes", [](ByteWriter& b) { b.truncate(203); }, "DB2: truncated while reading header"},
        {"short magic", [](ByteWriter& b) { b.truncate(2); }, "DB2: bad magic \"WD\", expected \"WDC5\""},
        {"section headers", [](ByteWriter& b) { b.patch_u32(support::db2::HDR_SECTION_COUNT, 0x10000000); },
         "DB2: truncated while reading section headers"},
        {"storage info size", [](ByteWriter& b) { b.patch_u32(support::db2::HDR_STORAGE_INFO_SIZE, 48); },
         "DB2: 3 fields but 48 bytes of storage info"},
        {"field storage info",
         [](ByteWriter& b) {
             // Both numbers have to change together. 100000 fields at 24 bytes each make 2400000,
             // so the check that count and size agree passes and the parser gets as far as finding
             // the file too short.
             b.patch_u32(support::db2::HDR_FIELD_COUNT, 100000);
             b.patch_u32(support::db2::HDR_STORAGE_INFO_SIZE, 2400000);
         },
         "DB2: truncated while reading field storage info"},
        {"unknown storage type", [&](ByteWriter& b) { b.patch_u32(w.storage_info + 2 * 24 + 8, 6); },
         "DB2: field 2: unknown storage type 6"},
        {"pallet data", [](ByteWriter& b) { b.patch_u32(support::db2::HDR_PALLET_SIZE, 0xFFFFFFF0); },
         "DB2: truncated while reading pallet data"},
        {"common data", [](ByteWriter& b) { b.patch_u32(support::db2::HDR_COMMON_SIZE, 0xFFFFFFF0); },
         "DB2: truncated while reading common data"},
        {"common block beyond common data",
         [&](ByteWriter& b) { b.patch_u32(w.storage_info + 2 * 24 + 4, 16); },
         "DB2: truncated while reading common data"},
        {"records", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_RECORD_COUNT, 1000000); },
         "DB2: truncated while reading records"},
        {"records offset", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_FILE_OFFSET, 0xFFFFFFFF); },
         "DB2: truncated while reading records"},
        {"string table", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_STRING_SIZE, 0xFFFFFF00); },
         "DB2: truncated while reading string table"},
        {"id list", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_ID_LIST_SIZE, 0xFFFFFF00); },
         "DB2: truncated while reading id list"},
        {"copy table", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_COPY_COUNT, 0x7FFFFFFF); },
         "DB2: truncated while reading copy table"},
        {"relationship map", [&](ByteWriter& b) { b.patch_u32(sec + support::db2::SEC_RELATION_SIZE, 0xFFFFFF00); },
         "DB2: truncated while reading relationship map"},
        {"relationship entries", [&](ByteWriter& b) { b.patch_u32(w.sections[0].relationship, 2); },
         "DB2: truncated while reading relationship entries"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one patch from leaking into the next.
        ByteWriter b;
        b.bytes(w.bytes);
        c.patch(b);
        EXPECT_EQ(parse_error(b.take()), c.message) << c.name;
    }
    // The unpatched bytes must parse, or else the messages above could stem from the spec instead
    // of the patches.
    EXPECT_EQ(parse_error(w.bytes), "ok");
}

TEST(Db2Parse, OverlappingSectionsAreRefused) {
    // Many section headers pointing at the same records would multiply rows and strings.
    TableBuilder b("T");
    b.id().column("S", Type::String);
    for (uint32_t i = 1; i <= 40; ++i) b.row(i, {"some text " + std::to_string(i)});
    // The second section has a single row of its own. Once the first section's header is copied
    // over its header, it claims the same forty rows and their strings a second time.
    b.new_section().row(100, {"x"});
    auto w = support::db2::write_wdc5(b.shape());
    ByteWriter p;
    p.bytes(w.bytes);
    // Copies the whole 40 byte section header in steps of four. The lambda puts each word together
    // from its bytes, lowest first, because patch_u32 takes a number and not a run of bytes.
    for (size_t k = 0; k < 40; k += 4) {
        p.patch_u32(w.sections[1].header + k, [&] {
            uint32_t v = 0;
            for (int j = 0; j < 4; ++j) v |= uint32_t{w.bytes[w.sections[0].header + k + j]} << (8 * j);
            return v;
        }());
    }
    const std::string e = parse_error(p.take());
    // Only the start of the message is compared, since the rest holds amounts that follow from the
    // sizes of this table.
    EXPECT_TRUE(e.starts_with("DB2: sections claim ")) << e;
    EXPECT_EQ(parse_error(w.bytes), "ok");
}

TEST(Db2Parse, SparseOffsetMapErrorAndZeroSizeRecordsBound) {
    auto w = support::db2::write_wdc5({.fields = {{.bits = 32}},
                                       .sections = {{.rows = {{.id = 1, .cells = {Cell::of(5)}}}}},
                                       .sparse = true});
    ByteWriter b;
    b.bytes(w.bytes);
    // An offset map entry takes 6 bytes, a 4 byte offset and a 2 byte size. The claimed count
    // times 6 is about 1.6 billion, which still fits 32 bits but lies far past the end of this
    // file.
    b.patch_u32(w.sections[0].header + support::db2::SEC_OFFSET_MAP_COUNT, 0x0FFFFFFF);
    EXPECT_EQ(parse_error(b.take()), "DB2: truncated while reading offset map");

    // A dense table of zero-byte records must not claim billions of rows.
    auto d = support::db2::write_wdc5({.fields = {{.storage = Storage::Common}},
                                       .sections = {{.rows = {{.id = 1, .cells = {Cell::of(0)}}}}}});
    ByteWriter z;
    z.bytes(d.bytes);
    // A common field keeps its values outside the record, so the record is empty. The case depends
    // on that: count times size is then 0 for any count, so a check of bytes alone would let four
    // billion rows through.
    ASSERT_EQ(d.record_size, 0u);
    z.patch_u32(d.sections[0].header + support::db2::SEC_RECORD_COUNT, 0xFFFFFFFF);
    EXPECT_EQ(parse_error(z.take()), "DB2: truncated while reading records");
}

// One field per storage kind, read back through read_field.
TEST(Db2Storage, EveryKindReadsBack) {
    // The width passed to read_field matters for inline fields, whose element size it gives. Bit
    // fields go by the width in their storage info: the 5 bit and the 64 bit case both pass 32 and
    // still read their full value.
    struct Case {
        const char* name;
        FieldSpec field;
        Cell value;
        uint32_t width;   // bit width passed to read_field
        size_t element;
        uint64_t expected;
    };
    // Signed bit fields are extended to 64 bits from their top stored bit: 0xFF in 8 bits gives
    // all ones, 0x7F stays as it is, and a 64 bit value has no higher bits to fill. An element
    // past the record or past the pallet gives 0 instead of an error.
    const std::vector<Case> cases = {
        {"inline u8", {.bits = 8}, Cell::of(0xAB), 8, 0, 0xAB},
        {"inline u16", {.bits = 16}, Cell::of(0xBEEF), 16, 0, 0xBEEF},
        {"inline u32", {.bits = 32}, Cell::of(0xDEADBEEF), 32, 0, 0xDEADBEEF},
        {"inline u64", {.bits = 64}, Cell::of(0x0123456789ABCDEFull), 64, 0, 0x0123456789ABCDEFull},
        {"inline array element", {.bits = 16, .array = 3}, Cell::of({1, 2, 3}), 16, 2, 3},
        {"inline array past record", {.bits = 16, .array = 3}, Cell::of({1, 2, 3}), 16, 50, 0},
        {"bitpacked 5", {.storage = Storage::Bitpacked, .bits = 5}, Cell::of(0x1F), 32, 0, 0x1F},
        {"bitpacked 0", {.storage = Storage::Bitpacked, .bits = 0}, Cell::of(0), 32, 0, 0},
        {"bitpacked 64", {.storage = Storage::Bitpacked, .bits = 64}, Cell::of(~0ull), 32, 0, ~0ull},
        {"signed 8 of 0xFF", {.storage = Storage::BitpackedSigned, .bits = 8}, Cell::of(0xFF), 32, 0, ~0ull},
        {"signed 8 of 0x7F", {.storage = Storage::BitpackedSigned, .bits = 8}, Cell::of(0x7F), 32, 0, 0x7F},
        {"signed 64 not extended", {.storage = Storage::BitpackedSigned, .bits = 64}, Cell::of(0x8000000000000000ull), 32, 0, 0x8000000000000000ull},
        {"pallet", {.storage = Storage::Pallet}, Cell::of(4242), 32, 0, 4242},
        {"pallet array", {.storage = Storage::PalletArray, .array = 3}, Cell::of({7, 8, 9}), 32, 1, 8},
        {"pallet array past pallet", {.storage = Storage::PalletArray, .array = 3}, Cell::of({7, 8, 9}), 32, 9, 0},
        {"common value", {.storage = Storage::Common, .common_default = 5}, Cell::of(6), 32, 0, 6},
        {"common default", {.storage = Storage::Common, .common_default = 5}, Cell::of(5), 32, 0, 5},
    };
    for (const auto& c : cases) {
        // A leading 3-bit field puts every bit field off byte boundaries.
        Wdc5Spec shape{.fields = {{.storage = Storage::Bitpacked, .bits = 3}, c.field},
                      .sections = {{.rows = {{.id = 9, .cells = {Cell::of(5), c.value}},
                                             {.id = 10, .cells = {Cell::of(2), c.value}}}}}};
        Wdc5File f = parse_ok(support::db2::write_wdc5(shape).bytes);
        // Two rows hold the same value in the tested field but 5 and 2 in the leading one. The
        // read of the leading field tells the rows apart, so a wrong record offset cannot go
        // unnoticed.
        ASSERT_EQ(f.records.size(), 2u) << c.name;
        for (const RecordRef& r : f.records) {
            EXPECT_EQ(f.read_field(r.offset, 0, 0, 32, r.id), r.id == 9 ? 5u : 2u) << c.name;
            EXPECT_EQ(f.read_field(r.offset, 1, c.element, c.width, r.id), c.expected) << c.name;
        }
        EXPECT_EQ(f.read_field(f.records[0].offset, 2, 0, 32, 9), 0u) << c.name;  // no such field
    }
}

TEST(Db2Storage, PalletArrayCountZeroMeansOneAndEdgeOfFile) {
    auto w = support::db2::write_wdc5({.fields = {{.storage = Storage::PalletArray, .array = 1}},
                                       .sections = {{.rows = {{.id = 1, .cells = {Cell::of(11)}},
                                                              {.id = 2, .cells = {Cell::of(22)}}}}}});
    ByteWriter b;
    b.bytes(w.bytes);
    // Byte 20 of a storage info entry is the last of its three numbers and gives the elements per
    // pallet entry. Writing 0 there must read as 1. A step of zero elements would make both rows
    // read the same pallet entry, which is why the second row is the one checked for 22.
    b.patch_u32(w.storage_info + 20, 0);  // compression value 2
    Wdc5File f = parse_ok(b.take());
    EXPECT_EQ(f.fields[0].element_count, 1u);
    EXPECT_EQ(f.read_field(f.records[1].offset, 0, 0, 32, 2), 22u);

    // A bit field read at the last byte of the file sees the bytes that exist and zeros beyond.
    auto e = support::db2::write_wdc5({.fields = {{.storage = Storage::Bitpacked, .bits = 20}},
                                       .sections = {{.rows = {{.id = 1, .cells = {Cell::of(0xABCDE)}}}, .id_list = false}}});
    Wdc5File g = parse_ok(e.bytes);
    // The field wants 20 bits but only the last 8 exist at this place, so the result is just that
    // byte. Starting at the end of the data or 100 bytes past it must give 0.
    const size_t last = g.data.size() - 1;
    EXPECT_EQ(g.read_field(last, 0, 0, 32, 0), g.data[last]);
    EXPECT_EQ(g.read_field(g.data.size(), 0, 0, 32, 0), 0u);
    EXPECT_EQ(g.read_field(g.data.size() + 100, 0, 0, 32, 0), 0u);
}

// The second section has a key and cannot be read, and the sections around it check that skipping
// it still uses up its row position and its strings. The copies cover a plain one, one whose
// source is itself a copy, and one whose source does not exist.
TEST(Db2Sections, IdsEncryptionCopiesAndRelations) {
    Wdc5Spec shape{
        .fields = {{.bits = 32}, {.bits = 32, .text = true}},
        .sections = {
            {.rows = {{.id = 1, .cells = {Cell::of(1), Cell::str("one")}, .relation = 100},
                      {.id = 2, .cells = {Cell::of(2), Cell::str("two")}}},
             .copies = {{50, 2}, {51, 50}, {52, 999}}},
            {.rows = {{.id = 3, .cells = {Cell::of(3), Cell::str("secret")}}}, .key_hash = 0x1122334455667788ull},
            {.rows = {{.id = 4, .cells = {Cell::of(4), Cell::str("four")}, .relation = 400},
                      {.id = 5, .cells = {Cell::of(5), Cell::str("five")}, .relation = 500}}},
        },
    };
    auto w = support::db2::write_wdc5(shape);
    // Section 3's id list holds only the first id; the second comes from the id field.
    ByteWriter b;
    b.bytes(w.bytes);
    // Half the id list is cut away by its size alone, without moving any bytes. The parser then
    // looks for what follows the list 4 bytes too early, so the relation block is switched off as
    // well.
    b.patch_u32(w.sections[2].header + support::db2::SEC_ID_LIST_SIZE, 4);
    b.patch_u32(w.sections[2].header + support::db2::SEC_RELATION_SIZE, 0);  // later blocks moved up by 4
    Wdc5File f = parse_ok(w.bytes);
    EXPECT_EQ(f.encrypted_sections, 1u);
    std::vector<uint32_t> ids, positions;
    for (const RecordRef& r : f.records) ids.push_back(r.id), positions.push_back(static_cast<uint32_t>(r.row_position));
    // Of the three copies only 50 appears, right after the rows of its own section. 51 names the
    // copy 50 as its source and 52 names the missing 999, and neither yields a record or an error.
    // Id 3 is gone with its section.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 50, 4, 5}));
    // The copy has the position of its source, 1, and the unread row of the second section keeps
    // position 2 for itself, so the third section starts at 3. Positions are therefore not the
    // same as indexes into records.
    EXPECT_EQ(positions, (std::vector<uint32_t>{0, 1, 1, 3, 4}));
    EXPECT_EQ(f.records[0].relation, std::optional<uint32_t>(100));
    EXPECT_EQ(f.records[1].relation, std::nullopt);
    // A copy shares the bytes of its source and differs in its id only.
    EXPECT_EQ(f.records[2].offset, f.records[1].offset);
    EXPECT_EQ(f.records[3].relation, std::optional<uint32_t>(400));  // by index within its section
    EXPECT_EQ(f.records[4].relation, std::optional<uint32_t>(500));

    // Strings of later sections come after the skipped section's string table.
    auto t = Table::open("T", w.bytes,
                         parse_dbd("COLUMNS\nint ID\nint V\nstring S\n\nLAYOUT 1234ABCD\n$noninline,id$ID<32>\nV\nS\n"));
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->row(3).get_str("S"), "four");
    EXPECT_EQ(t->row(4).get_str("S"), "five");
    EXPECT_EQ(t->row(2).get_str("S"), "two");
    EXPECT_EQ(t->row_index(50)->get_int("V"), 2);

    Wdc5File g = parse_ok(b.take());
    ASSERT_EQ(g.records.size(), 5u);
    // Row 4 still finds its id in the shortened list. Row 5 lies past the end of the list and
    // falls back to the id field, which is field 0 here.
    EXPECT_EQ(g.records[3].id, 4u);
    EXPECT_EQ(g.records[4].id, 5u);  // id field value (the row's V column is 5 too)
}

// With relation_by_id the keys of the relationship map are row ids, so id 700 finds its value 9.
// Without it the keys are row indexes within the section.
TEST(Db2Sections, IdFieldAndRelationById) {
    // Without an id list, ids come from the id field (index 1 here).
    Wdc5Spec shape{.fields = {{.bits = 16}, {.bits = 32}},
                  .sections = {{.rows = {{.id = 700, .cells = {Cell::of(1), Cell::of(700)}, .relation = 9},
                                         {.id = 701, .cells = {Cell::of(2), Cell::of(701)}}},
                                .id_list = false}},
                  .id_index = 1,
                  .relation_by_id = true};
    Wdc5File f = parse_ok(support::db2::write_wdc5(shape).bytes);
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[0].id, 700u);
    EXPECT_EQ(f.records[1].id, 701u);
    EXPECT_EQ(f.records[0].relation, std::optional<uint32_t>(9));
    EXPECT_EQ(f.records[1].relation, std::nullopt);

    // The same relationship entries keyed by index find nothing for keys 700/701.
    shape.relation_by_id = false;
    auto w = support::db2::write_wdc5(shape);
    ByteWriter b;
    b.bytes(w.bytes);
    // The map starts with 12 bytes, followed by pairs of value and key, so byte 16 is the key of
    // the first pair. With 700 there the key equals the row's id, yet the lookup by index 0 must
    // not match it.
    b.patch_u32(w.sections[0].relationship + 16, 700);
    Wdc5File g = parse_ok(b.take());
    EXPECT_EQ(g.records[0].relation, std::nullopt);
}

// A key hash by itself does not make a section count as encrypted. The bytes here are readable, so
// the row is kept and the count stays at 0.
TEST(Db2Sections, EncryptedButReadableSectionIsKept) {
    Wdc5Spec shape{.fields = {{.bits = 32}},
                  .sections = {{.rows = {{.id = 1, .cells = {Cell::of(1)}}}, .key_hash = 0xABCDull, .unreadable = false}}};
    Wdc5File f = parse_ok(support::db2::write_wdc5(shape).bytes);
    EXPECT_EQ(f.encrypted_sections, 0u);
    EXPECT_EQ(f.records.size(), 1u);
}

// Sparse rows hold their strings inline, so each column after a string starts at a place that
// depends on the text before it. "hello" takes 6 bytes and the empty string 1, which moves Pos and
// B by different amounts in the two rows.
TEST(Db2Sparse, OffsetMapRowsAndInlineStrings) {
    TableBuilder b("Sparse");
    b.id().column("A", Type::Int, {.bits = 8}).column("S", Type::String).column("Pos", Type::Float, {.array = 2})
        .column("B", Type::Int, {.bits = 16, .is_unsigned = true});
    b.row(3, {-2, "hello", Value::floats({1.5f, -2.0f}), 0xFFFF}).row(9, {5, "", Value::floats({0, 0}), 7}).sparse();
    auto w = support::db2::write_wdc5(b.shape());
    {
        auto t = Table::open("Sparse", w.bytes, parse_dbd(b.dbd()));
        ASSERT_TRUE(t.ok()) << t.error();
        ASSERT_EQ(t->len(), 2u);
        Row r = *t->row_index(3);
        // The 8 bit column is signed by default and gives -2 back. B is marked unsigned, so 0xFFFF
        // stays 65535 and does not become -1.
        EXPECT_EQ(r.get_int("A"), -2);
        EXPECT_EQ(r.get_str("S"), "hello");
        EXPECT_EQ(r.get_f32("Pos", 0), 1.5f);
        EXPECT_EQ(r.get_f32("Pos", 1), -2.0f);
        EXPECT_FALSE(r.get_f32("Pos", 2));
        EXPECT_EQ(r.get_int("B"), 0xFFFF);
        EXPECT_EQ(t->row(1).get_str("S"), "");
        EXPECT_EQ(t->row(1).get_int("B"), 7);
    }
    // Entry of size 0 yields no row; the remaining entry keeps its position.
    ByteWriter p;
    p.bytes(w.bytes);
    // An offset map entry is a 4 byte offset followed by a 2 byte size, so byte 4 is the size of
    // the first entry.
    p.patch_u16(w.sections[0].offset_map + 4, 0);
    Wdc5File f = parse_ok(p.take());
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].id, 9u);
    EXPECT_EQ(f.records[0].row_position, 1u);

    // Offset map id list out of the file: ids come from the id list; with neither, no rows.
    ByteWriter q;
    q.bytes(w.bytes);
    q.truncate(w.sections[0].offset_map_ids);
    Wdc5File g = parse_ok(q.take());
    ASSERT_EQ(g.records.size(), 2u);
    EXPECT_EQ(g.records[1].id, 9u);
    // Without an id list as well, the entries have no id and yield no row.
    Wdc5Spec bare = b.shape();
    // A section loses its ids only when both sources are gone, so the id list is left out by the
    // writer and the offset map ids are cut off below. The last check shows that the ids after the
    // offset map are enough when no id list exists.
    bare.sections[0].id_list = false;
    auto nb = support::db2::write_wdc5(bare);
    ByteWriter n;
    n.bytes(nb.bytes);
    n.truncate(nb.sections[0].offset_map_ids);
    EXPECT_TRUE(parse_ok(n.take()).records.empty());
    EXPECT_EQ(parse_ok(nb.bytes).records.size(), 2u);
}

TEST(Db2Sparse, StringWithoutTerminatorMakesLaterColumnsAbsent) {
    TableBuilder b("Sparse");
    b.id().column("S", Type::String).column("V", Type::Int);
    b.row(1, {"abc", 42}).sparse();
    auto w = support::db2::write_wdc5(b.shape());
    auto t = Table::open("Sparse", w.bytes, parse_dbd(b.dbd()));
    ASSERT_TRUE(t.ok()) << t.error();
    // This read of the whole record shows that the absence of V further down comes from the cut
    // and not from the table.
    EXPECT_EQ(t->row(0).get_int("V"), 42);
    // Cut the file right after "abc": the text runs to the end, the column after it is not found.
    t->file.data.resize(w.sections[0].records + 3);
    EXPECT_EQ(t->row(0).get_str("S"), "abc");
    EXPECT_FALSE(t->row(0).get_int("V"));
}

// A sparse record is read inside its bytes (its offset map size): a crafted definition whose
// array or string runs past the record finds nothing there, not the next record's bytes nor
// millions of zeros past the file, so one read walks no further than its record.
TEST(Db2Sparse, ReadsStayInsideTheRecord) {
    TableBuilder b("Sparse");
    b.id().column("S", Type::String).column("X", Type::Int, {.array = 2}).column("V", Type::Int);
    b.row(1, {"abc", Value::ints({1, 2}), 42}).row(2, {"de", Value::ints({3, 4}), 43}).sparse();
    const auto w = support::db2::write_wdc5(b.shape());
    // Gives 16 bytes: "abc" with its NUL at 0 to 3, the elements at 4 and 8, and V at 12. It has
    // to stay a compile-time constant, since the cases put it into a uint16_t between braces,
    // which would otherwise be a narrowing error.
    const size_t first = 4 + 8 + 4;  // "abc" and its NUL, two elements, V
    std::string long_array = b.dbd();
    ASSERT_NE(long_array.find("X[2]"), std::string::npos) << long_array;
    // The array keeps its first two elements in place but now claims 400000 bytes. A reader that
    // trusted the definition would walk far past the record to look for V.
    long_array.replace(long_array.find("X[2]"), 4, "X[100000]");
    struct Case {
        const char* name;
        std::string dbd;
        uint16_t first_size;  // the first record's size in the offset map
        std::optional<std::string> s;
        std::optional<int64_t> x1, x2, v;
        std::optional<std::vector<int64_t>> x;
    };
    // The sizes cut the record from the end. At 15 bytes V has lost its last byte and is absent.
    // At 11 the second element has only 3 of its 4 bytes, so it, the whole array and V are absent.
    // At 3 the string runs to the end of the record without a NUL, and at 2 it is just "ab". An
    // array is returned complete or not at all.
    const Case cases[] = {
        {"as written", b.dbd(), first, "abc", 2, std::nullopt, 42, std::vector<int64_t>{1, 2}},
        // Its third element is V's bytes, the last inside the record.
        {"an array past the record", long_array, first, "abc", 2, 42, std::nullopt, std::nullopt},
        {"the last number cut", b.dbd(), first - 1, "abc", 2, std::nullopt, std::nullopt, std::vector<int64_t>{1, 2}},
        {"the array cut", b.dbd(), first - 5, "abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"the string's NUL cut", b.dbd(), 3, "abc", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"the string cut", b.dbd(), 2, "ab", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter patched;
        patched.bytes(w.bytes);
        // Only the low byte of the stored size is compared. That is enough because the value is
        // 16, below 256, and the file stores the low byte first.
        ASSERT_EQ(w.bytes[w.sections[0].offset_map + 4], first);
        patched.patch_u16(w.sections[0].offset_map + 4, c.first_size);
        auto t = Table::open("Sparse", patched.take(), parse_dbd(c.dbd));
        ASSERT_TRUE(t.ok()) << t.error();
        const Row r = *t->row_index(1);
        EXPECT_EQ(r.get_str("S"), c.s);
        EXPECT_EQ(r.get_int("X", 1), c.x1);
        EXPECT_EQ(r.get_int("X", 2), c.x2);
        EXPECT_EQ(r.get_int("V"), c.v);
        EXPECT_EQ(r.get_int_array("X"), c.x);
        // The second record reads as written whatever the first one's size.
        const Row second = *t->row_index(2);
        EXPECT_EQ(second.get_str("S"), "de");
        EXPECT_EQ(second.get_int("X", 1), 4);
        // With the stretched array V lies past the second record too, so it is checked only under
        // the definition that fits the file.
        if (c.dbd == b.dbd()) {
            EXPECT_EQ(second.get_int("V"), 43);
        }
    }
}

// A definition binds when its layout equals the one in the file and its number of inline columns
// equals the number of fields. An id marked without noninline counts as inline, which makes three
// where the file has two. The last case shows that LAYOUT 1234 matches the hash 0x00001234 without
// its leading zeros.
TEST(Db2Bind, DefinitionChoiceAndMessages) {
    TableBuilder b("Map", 0x00001234);
    b.id().column("A", Type::Int).column("B", Type::Int);
    b.row(1, {1, 2});
    const auto bytes = b.db2();
    struct Case {
        std::string dbd;
        std::string result;  // "ok" or the error text
    };
    const std::vector<Case> cases = {
        {"COLUMNS\nint ID\nint A\nint B\n\nLAYOUT 0D3F1A2B\nID\nA\nB\n",
         "DB2: Map: no WoWDBDefs definition for layout 00001234 - update the definitions"},
        {"COLUMNS\nint ID\nint A\nint B\n\nLAYOUT 00001234\n$id$ID\nA\nB\n",
         "DB2: Map: definition for layout 00001234 has 3 inline fields, file has 2"},
        {"COLUMNS\nint ID\nint A\nint B\n\nLAYOUT 00001234\nA\n", "DB2: Map: definition for layout 00001234 has 1 inline fields, file has 2"},
        {"COLUMNS\nint ID\nint A\nint B\n\nLAYOUT 1234\n$noninline,id$ID\nA\nB\n", "ok"},
    };
    for (const auto& c : cases) {
        auto t = Table::open("Map", bytes, parse_dbd(c.dbd));
        EXPECT_EQ(t.ok() ? std::string("ok") : t.error().to_string(), c.result) << c.dbd;
    }
}

TEST(Db2Bind, SourcesAndDuplicateIds) {
    // Two definitions with the layout: the first binds. Noninline unmarked reads the id,
    // noninline relation reads the relationship value.
    TableBuilder b("T", 0x55);
    b.id().column("V", Type::Int).relation("Parent");
    // Makes four records in this order: id 1 with V 10 and relation 1000, id 2 with V 20, a copy
    // of it under id 1, and id 2 again from a new section with V 30. Both ids are thus given
    // twice.
    b.row(1, {10}, 1000).row(2, {20}).copy(1, 2).new_section().row(2, {30});
    const std::string dbd =
        "COLUMNS\nint ID\nint V\nint Parent\nint Other\n\n"
        "LAYOUT 00000055\n$noninline,id$ID\nV\n$noninline,relation$Parent\n$noninline$Other\n\n"
        "LAYOUT 00000055\n$noninline,id$ID\nOther\n";
    auto t = Table::open("T", b.db2(), parse_dbd(dbd));
    ASSERT_TRUE(t.ok()) << t.error();
    // The second definition has one inline column, just as the file has one field, so it could
    // bind too. The four columns show that the first one was taken.
    EXPECT_EQ(t->columns.size(), 4u);
    EXPECT_EQ(t->column("Parent")->source, ColumnSource::Relation);
    EXPECT_EQ(t->column("Other")->source, ColumnSource::Id);
    EXPECT_EQ(t->column("V")->inline_index, 0u);
    ASSERT_EQ(t->len(), 4u);  // 1, 2, copy 1 of 2, section 2's 2
    EXPECT_EQ(t->row(0).get_int("Parent"), 1000);
    // The row has no entry in the relationship map, and the column then reads as 0, not as absent.
    EXPECT_EQ(t->row(1).get_int("Parent"), 0);
    // The element number is ignored for a column that reads the id, so 5 still gives the id 2.
    EXPECT_EQ(t->row(1).get_int("Other", 5), 2);
    // Later rows with the same id win in the index; all stay visible in order.
    EXPECT_EQ(t->row_index(1)->position(), 2u);
    EXPECT_EQ(t->row_index(1)->get_int("V"), 20);
    EXPECT_EQ(t->row_index(2)->get_int("V"), 30);
    EXPECT_EQ(t->row(0).get_int("V"), 10);

    // The id stored in the record: counted as inline and read from there.
    TableBuilder c("T", 0x56);
    c.id("ID", true).column("V", Type::Int);
    c.row(77, {5});
    // Here the id is part of the record, so the definition has two inline columns, ID and V, and
    // ID reads as a field and not as the record's id.
    Table u = open_built(c);
    EXPECT_EQ(u.column("ID")->source, ColumnSource::Field);
    EXPECT_EQ(u.row(0).id(), 77u);
    EXPECT_EQ(u.row(0).get_int("ID"), 77);
    EXPECT_EQ(u.row(0).get_int("V"), 5);
}

// Covers the getters across storage kinds, widths and signs. Flags and Offset get the same bits
// 0xFFFF and differ only in being unsigned or signed, so one reads 65535 and the other -1.
TEST(Db2Row, TypedGetters) {
    TableBuilder b("Getters");
    b.id()
        .column("Flags", Type::Int, {.bits = 16, .is_unsigned = true})
        .column("Offset", Type::Int, {.bits = 16})
        .column("Value", Type::Int)
        .column("Ratio", Type::Float)
        .column("Arr", Type::Int, {.bits = 8, .array = 3})
        .column("Empty", Type::Int, {.array = 0})
        .column("Name", Type::String)
        .column("Packed", Type::Int, {.bits = 32, .storage = Storage::BitpackedSigned, .pack_bits = 6})
        .column("Pal", Type::Float, {.storage = Storage::Pallet})
        .column("Com", Type::Int, {.storage = Storage::Common, .common_default = 4});
    // Packed has 6 signed bits, a range of -32 to 31. The rows use -3, which needs the sign
    // carried up, and 31, the largest value. Com is stored once as its default 4 and once as 9.
    b.row(5, {0xFFFF, 0xFFFF, 0xFFFFFFFFll, -1.0f, Value::ints({1, -1, 3}), Value::ints({}), "h\xFFi", -3, 0.25f, 4})
        .row(6, {1, 2, 3, 0.5f, Value::ints({4, 5, 6}), Value::ints({}), "\xC3\xA9t\xC3\xA9", 31, 0.75f, 9});
    Table t = open_built(b);
    Row r = t.row(0);
    EXPECT_EQ(r.get_int("Flags"), 65535);
    EXPECT_EQ(r.get_int("Offset"), -1);
    EXPECT_EQ(r.get_int("Value"), -1);
    EXPECT_EQ(r.get_int("Ratio"), 0xBF800000ll);  // raw float bits, not sign-extended
    EXPECT_EQ(r.get_f32("Ratio"), -1.0f);
    EXPECT_EQ(r.get_int("Arr", 1), -1);
    EXPECT_FALSE(r.get_int("Arr", 3));
    EXPECT_EQ(r.get_int_array("Arr"), (std::vector<int64_t>{1, -1, 3}));
    // An array column of length 0 exists and gives an empty list, whereas an unknown name gives no
    // value at all. Callers can tell the two apart.
    EXPECT_EQ(r.get_int_array("Empty"), std::vector<int64_t>{});
    EXPECT_FALSE(r.get_int_array("Nope"));
    // A column that reads the id ignores the element number, and as an array it has one element.
    // It does not read as a float.
    EXPECT_EQ(r.get_int("ID", 7), 5);
    EXPECT_EQ(r.get_int_array("ID"), std::vector<int64_t>{5});
    EXPECT_FALSE(r.get_f32("ID"));
    // The byte 0xFF is not valid UTF-8 and comes back as the three bytes of the replacement
    // character. The valid two-byte characters in the other row pass unchanged.
    EXPECT_EQ(r.get_str("Name"), "h\xEF\xBF\xBDi");
    EXPECT_EQ(t.row(1).get_str("Name"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(r.get_int("Packed"), -3);
    EXPECT_EQ(t.row(1).get_int("Packed"), 31);
    EXPECT_EQ(r.get_f32("Pal"), 0.25f);
    EXPECT_EQ(t.row(1).get_f32("Pal"), 0.75f);
    EXPECT_EQ(r.get_int("Com"), 4);
    EXPECT_EQ(t.row(1).get_int("Com"), 9);
    EXPECT_FALSE(r.get_int("name"));  // names are case-sensitive
}

TEST(Db2Row, StringOffsetsOutsideTheStringBlockAreEmpty) {
    TableBuilder b("S");
    b.id().column("Name", Type::String);
    b.row(1, {"abc"});
    auto w = support::db2::write_wdc5(b.shape());
    const auto dbd = parse_dbd(b.dbd());
    // A string offset counts from the place of its own field. The field is at 0, so offset 0
    // points at the record itself, before the block that starts at 4, and the other value points
    // far past the end. Both must give empty text and not an error.
    for (uint32_t offset : {0u, 0xFFFFFF00u}) {
        ByteWriter p;
        p.bytes(w.bytes);
        p.patch_u32(w.sections[0].records, offset);  // before the block / past its end
        auto t = Table::open("S", p.take(), dbd);
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(t->row(0).get_str("Name"), "") << offset;
    }
    // Pointing exactly at the end of the block gives empty text as well.
    ByteWriter p;
    p.bytes(w.bytes);
    p.patch_u32(w.sections[0].records, 4 + 4);  // record size 4: block starts at 4, "abc\0" ends at 8
    auto t = Table::open("S", p.take(), dbd);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->row(0).get_str("Name"), "");
}

// Texts of every length around the sixteen bytes read at once, with a multi-byte character or a
// stray byte at the edges of that window, ending up at the very end of the string block too.
TEST(Db2Row, TextsOfEveryLengthAndEveryPlaceOfTheirEnd) {
    struct Case {
        std::string stored, read;
    };
    std::vector<Case> cases;
    for (size_t n = 0; n <= 40; ++n) {
        const std::string plain(n, 'a');
        cases.push_back({plain, plain});
        // For an empty text n - 1 wraps round to the largest size_t. The test in the next line
        // skips it, along with the places that lie past the end of a shorter text.
        for (size_t k : {size_t{0}, size_t{13}, size_t{14}, size_t{15}, size_t{16}, n - 1}) {
            if (k >= n) continue;
            std::string bad = plain;
            bad[k] = '\xFF';
            cases.push_back({bad, plain.substr(0, k) + "\xEF\xBF\xBD" + plain.substr(k + 1)});
            // The two-byte character needs a second place, so it is left out where k is the last
            // byte of the text.
            if (k + 1 < n) {
                std::string two = plain;
                two[k] = '\xC3';
                two[k + 1] = '\xA9';
                cases.push_back({two, two});
            }
        }
    }
    // The block's last texts have fewer than sixteen bytes after their start.
    cases.push_back({"abcdefghijklmn", "abcdefghijklmn"});
    cases.push_back({"q\xFF", "q\xEF\xBF\xBD"});
    cases.push_back({"last", "last"});
    // The texts are stored in the order of the rows, so the short ones added last end up at the
    // end of the string block.
    TableBuilder b("Texts");
    b.id().column("Name", Type::String);
    for (size_t i = 0; i < cases.size(); ++i) b.row(static_cast<uint32_t>(i + 1), {cases[i].stored});
    Table t = open_built(b);
    ASSERT_EQ(t.len(), cases.size());
    const Column name = t.column("Name");
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(t.row(i).get_str(name), cases[i].read) << i;
        EXPECT_EQ(t.row(i).get_str("Name"), cases[i].read) << i;
    }
}

// A column handle belongs to the table it was taken from. The test covers reading through handles,
// refusing those of another table or of no column, and rows for which the usual number of bytes
// after the record start does not exist.
TEST(Db2Row, ResolvedColumnsAndTheirBounds) {
    TableBuilder b("H");
    b.id().column("A", Type::Int, {.bits = 8}).column("Name", Type::String).column("F", Type::Float);
    b.row(1, {-5, "one", 1.5f}).row(2, {7, "two", -2.0f});
    const Table t = open_built(b);
    const Table u = open_built(b);  // the same layout, another table

    const Column a = t.column("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.table(), &t);
    EXPECT_EQ(a->name, "A");
    for (size_t i = 0; i < t.len(); ++i) {
        const Row r = t.row(i);
        EXPECT_EQ(r.get_int(a), r.get_int("A"));
        EXPECT_EQ(r.get_str(t.column("Name")), r.get_str("Name"));
        EXPECT_EQ(r.get_f32(t.column("F")), r.get_f32("F"));
        EXPECT_EQ(r.get_int_array(a), r.get_int_array("A"));
    }
    EXPECT_EQ(t.row(0).get_int(a), -5);
    EXPECT_EQ(t.row(1).get_str(t.column("Name")), "two");
    EXPECT_FALSE(t.row(0).get_int(a, 1));  // past the array

    // A handle of another table, an empty handle and a missing name read nothing.
    EXPECT_EQ(u.row(0).get_int(u.column("A")), -5);
    // Both tables have the same layout, so the handle of the first would find the right bytes in
    // the second. It is refused all the same, because the table it holds is compared and not the
    // layout.
    EXPECT_FALSE(u.row(0).get_int(a));
    EXPECT_FALSE(u.row(0).get_str(t.column("Name")));
    EXPECT_FALSE(u.row(0).get_f32(t.column("F")));
    EXPECT_FALSE(u.row(0).get_int_array(a));
    const Column none = t.column("Nope");
    EXPECT_FALSE(none);
    EXPECT_EQ(none.binding(), nullptr);
    EXPECT_FALSE(t.row(0).get_int(none));
    // A handle made without a table behaves like the one for an unknown name.
    EXPECT_FALSE(t.row(0).get_int(Column{}));

    // Every row, the last ones too: a dense record with fewer bytes after its start than the
    // direct reads span (an inline id and nothing after the records), and a sparse record whose
    // offset lies past the end. Resolved columns read as their names do; absent ones read nothing.
    TableBuilder dense("D");
    dense.id("ID", true).column("A", Type::Int).column("F", Type::Float);
    dense.row(1, {-5, 1.5f}).row(2, {7, -2.0f});
    TableBuilder sparse = b;
    // The sparse table has the same columns and rows as the first, since it starts from a copy of
    // its builder. The change to sparse does not touch the original.
    sparse.sparse();
    auto far = support::db2::write_wdc5(sparse.shape());
    ByteWriter patched;
    patched.bytes(far.bytes);
    // An offset map entry takes 6 bytes and begins with its offset, so byte 6 is the offset of the
    // second record. The first record stays readable, which is checked at the end of this block.
    patched.patch_u32(far.sections[0].offset_map + 6, 0xFFFFFF00u);  // the second entry's offset
    auto opened = Table::open("H", patched.take(), parse_dbd(sparse.dbd()));
    ASSERT_TRUE(opened.ok()) << opened.error();
    const Table far_table = std::move(opened).value();
    const Table d = open_built(dense);
    // With the id stored in the record no id list follows, so the file ends with the last record.
    // The assertion keeps it that way: with bytes after the records the last row would no longer
    // test the edge.
    ASSERT_EQ(d.file.data.size(), d.file.records.back().offset + d.file.record_size);
    for (const Table* table : {&t, &d, &far_table}) {
        const Column missing = table->column("Nope");
        for (size_t i = 0; i < table->len(); ++i) {
            const Row r = table->row(i);
            for (const Column& absent : {missing, Column{}}) {
                EXPECT_FALSE(r.get_int(absent)) << table->name << " row " << i;
                EXPECT_FALSE(r.get_int(absent, 1)) << table->name << " row " << i;
                EXPECT_FALSE(r.get_f32(absent)) << table->name << " row " << i;
                EXPECT_FALSE(r.get_str(absent)) << table->name << " row " << i;
                EXPECT_FALSE(r.get_int_array(absent)) << table->name << " row " << i;
            }
            for (const ColumnBinding& c : table->columns) {
                const Column handle = table->column(c.name);
                EXPECT_EQ(r.get_int(handle), r.get_int(c.name)) << table->name << " " << c.name << " row " << i;
                // Floats are compared only by whether they exist. An integer column can be read as
                // a float, and -5 in 32 bits gives the bits 0xFFFFFFFB, a NaN, which is not equal
                // even to itself.
                EXPECT_EQ(r.get_f32(handle).has_value(), r.get_f32(c.name).has_value()) << table->name << " " << c.name;
                EXPECT_EQ(r.get_str(handle), r.get_str(c.name)) << table->name << " " << c.name << " row " << i;
                EXPECT_EQ(r.get_int_array(handle), r.get_int_array(c.name)) << table->name << " " << c.name;
            }
        }
    }
    EXPECT_EQ(d.row(1).get_int(d.column("A")), 7);
    EXPECT_EQ(d.row(1).get_int(d.column("ID")), 2);
    EXPECT_EQ(far_table.row(0).get_int(far_table.column("A")), -5);

    // A table put together without open finds its columns through the map.
    Table hand;
    ColumnBinding x;
    x.name = "X";
    hand.columns.push_back(x);
    hand.column_index.emplace("X", 0);
    EXPECT_EQ(hand.column("X").binding(), &hand.columns[0]);
    EXPECT_FALSE(hand.column("Y"));
    EXPECT_EQ(hand.binding("X"), &hand.columns[0]);
    EXPECT_EQ(hand.binding("Y"), nullptr);
}

// Short names given as literals are looked up in a fixed number of slots, where a name may find
// its slot taken by another. The test makes sure that both kinds of names are present and that
// both read the right column.
TEST(Db2Row, LiteralNamesReadTheirColumnsWhoeverHoldsTheirSlot) {
    // More short names than the literal slots, so that some literals share a slot with a name
    // that came first; a name given twice; a float and a text among them.
    TableBuilder b("L");
    b.id();
    for (int i = 0; i < 300; ++i) b.column("C" + std::to_string(i), Type::Int);
    b.column("Dup", Type::Int).column("Dup", Type::Int).column("Fl", Type::Float).column("Name", Type::String);
    std::vector<Value> values;
    // Column Cn holds 3n - 100, so the value shows which column was read: C42 gives 26 and C0
    // gives -100.
    for (int64_t i = 0; i < 300; ++i) values.push_back(i * 3 - 100);
    for (Value v : {Value(int64_t{1}), Value(int64_t{2}), Value(2.5f), Value("nm")}) values.push_back(std::move(v));
    b.row(9, std::move(values));
    const Table t = open_built(b);
    const auto r = t.row(0);

// This is a macro because the name has to reach get_int as a literal; through a function parameter
// it would arrive as a plain pointer. It also counts the names that hold their slot.
#define EXPECT_LITERAL(text, value)                 \
    EXPECT_EQ(r.get_int(text), value) << text;      \
    EXPECT_EQ(t.binding(text)->name, text) << text; \
    owners += owns(text);
    int owners = 0;
    const auto owns = [&](const std::string& name) {
        const uint64_t word = ColumnNames::short_word(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        // The top BITS bits of the hash choose the slot, hence the shift by 64 - BITS. The name
        // holds the slot if the word kept there equals its own word.
        return t.literal_slots[ColumnNames::short_hash(word, name.size()) >> (64 - LiteralSlot::BITS)].word == word ? 1 : 0;
    };
    for (int round = 0; round < 2; ++round) {
        owners = 0;
        EXPECT_LITERAL("C0", -100);
        EXPECT_LITERAL("C1", -97);
        EXPECT_LITERAL("C17", -49);
        EXPECT_LITERAL("C42", 26);
        EXPECT_LITERAL("C99", 197);
        EXPECT_LITERAL("C128", 284);
        EXPECT_LITERAL("C200", 500);
        EXPECT_LITERAL("C255", 665);
        EXPECT_LITERAL("C299", 797);
        // Two columns have this name, with the values 1 and 2, and the later one wins.
        EXPECT_LITERAL("Dup", 2);
        // Both kinds of literal were read: ones that hold their slot and ones that do not.
        EXPECT_GT(owners, 0);
        // Ten literals are read in a round, so fewer than ten holders means that at least one of
        // them had to take the other way.
        EXPECT_LT(owners, 10);
    }
#undef EXPECT_LITERAL
    // The look-up those literals take where the compiler folds their hash, for every short name.
    int held = 0;
    for (const ColumnBinding& c : t.columns) {
        const std::string& name = c.name;
        const uint64_t word = ColumnNames::short_word(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        const Table::Named found = t.named_short(word, name.size());
        const ColumnBinding* want = t.binding(std::string_view(name));
        // For the repeated name both passes of the loop expect the later column, because the
        // look-up by string view gives that one too.
        ASSERT_EQ(found.binding, want) << name;
        // The reads lie in the same order as the columns, so the index of a column is also the
        // index of its read.
        ASSERT_EQ(found.read, &t.reads[static_cast<size_t>(want - t.columns.data())]) << name;
        held += owns(name);
    }
    // The table has 305 columns. The limits are wide on purpose: they only make sure that many
    // names hold a slot and that many do not, without fixing which ones.
    EXPECT_GT(held, 20);
    EXPECT_LT(held, 200);
    for (const char* absent : {"C300", "C", "", "Dupe"}) {
        const std::string name = absent;
        const uint64_t word = ColumnNames::short_word(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        EXPECT_EQ(t.named_short(word, name.size()).binding, nullptr) << name;
    }
    EXPECT_EQ(r.get_int("ID"), 9);
    EXPECT_EQ(r.get_f32("Fl"), 2.5f);
    EXPECT_EQ(r.get_str("Name"), "nm");
    EXPECT_EQ(r.get_int("C300"), std::nullopt);
    EXPECT_EQ(r.get_int("C"), std::nullopt);
    EXPECT_EQ(r.get_int(""), std::nullopt);
    EXPECT_EQ(r.get_int("C1000000"), std::nullopt);  // eight bytes
    // A copy reads its own columns by the same slots.
    const Table copy = t;
    EXPECT_EQ(copy.row(0).get_int("C42"), 26);
    // The id is column 0, so C42 is column 43. The address has to lie in the copy's own list, as a
    // pointer into the first table would dangle once that table is gone.
    EXPECT_EQ(copy.binding("C42"), &copy.columns[43]);
}

// Works on the name index alone, without a table. The index is built from the columns and gets the
// same list again in each search, so the list has to stay unchanged between the two.
TEST(Db2Row, ColumnNamesFindEveryNameAndNoOther) {
    // Short and long names, names that share their ends and differ only inside, and a repeat.
    std::vector<ColumnBinding> columns;
    auto add = [&](std::string name) {
        ColumnBinding binding;
        binding.name = std::move(name);
        columns.push_back(std::move(binding));
    };
    add("");
    for (int n = 1; n <= 40; ++n) add(std::string(static_cast<size_t>(n), 'a'));
    // These names have 35 bytes and differ only at byte 15. An index that compared or hashed just
    // their ends would mix them up.
    for (int n = 0; n < 20; ++n) add("ItemDisplayInfo" + std::string(1, static_cast<char>('A' + n)) + "MaterialResourcesID");
    for (int n = 0; n < 200; ++n) add("C" + std::to_string(n));
    add("C7");  // a later column of the same name wins
    ColumnNames names;
    // Before it is built the index finds nothing, even for a name that the list contains.
    EXPECT_FALSE(names.find(columns, "a"));
    names.build(columns);
    // The last column is the repeated C7 and is left out of the loop. The earlier C7 is expected
    // to lead to it, and each other name to its own column.
    for (size_t i = 0; i + 1 < columns.size(); ++i) {
        const size_t want = columns[i].name == "C7" ? columns.size() - 1 : i;
        EXPECT_EQ(names.find(columns, columns[i].name), std::optional<size_t>{want}) << columns[i].name;
    }
    for (std::string_view absent : {"b", "aab", "C200", "c7", "ItemDisplayInfoZMaterialResourcesID", "C7 ",
                                    "ItemDisplayInfoAMaterialResourcesI"})
        EXPECT_FALSE(names.find(columns, absent)) << absent;
    // If short names are padded with zero bytes to a fixed width, "a" and "a" with a NUL look the
    // same. The length has to tell them apart, for one byte and for a full eight.
    for (std::string_view absent : {std::string_view("a\0", 2), std::string_view("aaaaaaaa\0", 9)})
        EXPECT_FALSE(names.find(columns, absent)) << absent.size();
    EXPECT_NE(ColumnNames::hash("ab"), ColumnNames::hash("ba"));
    EXPECT_NE(ColumnNames::hash("a"), ColumnNames::hash(std::string_view("a\0", 2)));
}

// The map from ids to values is checked with ids far apart, in a dense run, with gaps, and with
// the largest id. That last one matters because a map that marks free places with a reserved id
// could mistake it for an empty place.
TEST(Db2Row, IdValuesFindEveryId) {
    std::unordered_map<uint32_t, uint32_t> values;
    for (uint32_t i = 0; i < 1000; ++i) values[i * 64] = i + 1;  // multiples crowd a poor hash
    values[0xFFFFFFFFu] = 77;
    const IdValues map(values);
    for (const auto& [id, value] : values) {
        const uint32_t* v = map.find(id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(*v, value) << id;
    }
    // The absent ids sit next to present ones: 1 and 63 lie around the multiples of 64, 64000 is
    // the first multiple past the last one, 999 * 64 = 63936, and the other is one below the
    // largest id.
    for (uint32_t id : {1u, 63u, 64000u, 0xFFFFFFFEu}) EXPECT_EQ(map.find(id), nullptr) << id;
    EXPECT_EQ(IdValues{}.find(0), nullptr);
    EXPECT_EQ(IdValues{}.find(0xFFFFFFFFu), nullptr);

    // Whole runs of sixteen ids side by side, and the largest id alone.
    std::unordered_map<uint32_t, uint32_t> runs;
    for (uint32_t i = 0; i < 4096; ++i) runs[100'000 + i] = i;
    const IdValues dense(runs);
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t* v = dense.find(100'000 + i);
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(*v, i);
    }
    // The run covers 100000 to 104095, so these are the ids just before and just after it.
    EXPECT_EQ(dense.find(99'999), nullptr);
    EXPECT_EQ(dense.find(104'096), nullptr);
    EXPECT_EQ(dense.find(0xFFFFFFFFu), nullptr);
    // Every third id of a range, as an array by id: the ids between and around have none.
    std::unordered_map<uint32_t, uint32_t> gapped;
    // Gives the hundred ids 5000, 5003 and so on up to 5297. The largest possible id is added next
    // to them, so the whole range of ids is far wider than the dense part.
    for (uint32_t id = 5000; id < 5300; id += 3) gapped[id] = id * 2;
    gapped[0xFFFFFFFFu] = 9;
    const IdValues spread(gapped);
    for (uint32_t id = 4990; id < 5310; ++id) {
        const uint32_t* v = spread.find(id);
        if (gapped.count(id) == 0) {
            EXPECT_EQ(v, nullptr) << id;
        } else {
            ASSERT_NE(v, nullptr) << id;
            EXPECT_EQ(*v, id * 2);
        }
    }
    for (uint32_t id : {0u, 4999u, 0xFFFFFFFEu}) EXPECT_EQ(spread.find(id), nullptr) << id;
    ASSERT_NE(spread.find(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(*spread.find(0xFFFFFFFFu), 9u);
    // With one id at the very top, any size computed as the highest id plus one would wrap to 0 in
    // 32 bits.
    const IdValues last(std::unordered_map<uint32_t, uint32_t>{{0xFFFFFFFFu, 5u}});
    ASSERT_NE(last.find(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(*last.find(0xFFFFFFFFu), 5u);
    EXPECT_EQ(last.find(0), nullptr);
    EXPECT_FALSE(last.empty());
}

// An integer of a dense table read the long way, through the file's field reader: what every
// faster path must agree with.
std::optional<int64_t> general_int(const Table& t, const Row& r, const ColumnBinding& c, size_t element) {
    const RecordRef& rec = t.file.records[r.position()];
    // Ids and relation values do not depend on the element, so both are answered before the array
    // length is checked. A missing relation reads as 0.
    if (c.source == ColumnSource::Id) return rec.id;
    if (c.source == ColumnSource::Relation) return rec.relation.value_or(0);
    if (element >= c.array_length) return std::nullopt;
    const uint32_t w = c.size ? *c.size : 32;
    uint64_t v = t.file.read_field(rec.offset, c.inline_index, element, w, rec.id);
    // Leaves early for 64 bits, since shifting a 64 bit one by 64 places in the next line is
    // undefined in C++.
    if (w >= 64) return static_cast<int64_t>(v);
    const uint64_t m = (uint64_t{1} << w) - 1;
    v &= m;
    // After the mask the top bit of the width decides the sign: with 8 bits 0xFB has it set, so
    // the higher bits are filled and the result is -5. Float columns are left as raw bits, and
    // width 0 is excluded because w - 1 would wrap.
    if (c.is_signed && c.column_type == dbd::ColumnType::Int && w != 0 && ((v >> (w - 1)) & 1)) v |= ~m;
    return static_cast<int64_t>(v);
}

// The same for a float, as its bits (corrupted files hold NaNs).
std::optional<uint32_t> general_f32_bits(const Table& t, const Row& r, const ColumnBinding& c, size_t element) {
    // Only columns stored in the record can be read as a float. The width is a fixed 32 bits
    // whatever the column says, so integer columns give their bits as well.
    if (c.source != ColumnSource::Field || element >= c.array_length) return std::nullopt;
    const RecordRef& rec = t.file.records[r.position()];
    return static_cast<uint32_t>(t.file.read_field(rec.offset, c.inline_index, element, 32, rec.id));
}

// Comparing bits makes a NaN equal to itself, and it also tells 0.0 from -0.0, which compare equal
// as floats.
std::optional<uint32_t> float_bits(std::optional<float> f) {
    if (!f) return std::nullopt;
    return std::bit_cast<uint32_t>(*f);
}

// Every pairing of stored and column width and signedness, on fields off byte boundaries, reads
// the same through the reads planned at open as through the file's field reader, on every row
// (the last ones lack the bytes a direct read loads and take the checked path).
TEST(Db2Row, PlannedReadsMatchTheFieldReader) {
    struct Shape {
        const char* name;
        Col col;
        bool direct;  // read without bounds checks on rows with the bytes
    };
    // The names give the width and sign of the column, then how it is stored: I8Bits12 is a signed
    // 8 bit column over 12 stored bits, so the upper 4 are dropped and bit 7 is the sign.
    // U64Bits62 is the one that cannot be read directly, as 3 + 62 = 65 bits.
    const std::vector<Shape> shapes = {
        {"Lead", {.storage = Storage::Bitpacked, .pack_bits = 3}, true},
        // Three bits in: the value's bits do not fit one word.
        {"U64Bits62", {.bits = 64, .is_unsigned = true, .storage = Storage::Bitpacked, .pack_bits = 62}, false},
        {"I8", {.bits = 8}, true},
        {"U16", {.bits = 16, .is_unsigned = true}, true},
        {"I64", {.bits = 64}, true},
        {"U16x3", {.bits = 16, .is_unsigned = true, .array = 3}, true},
        {"U32Bits12", {.bits = 32, .is_unsigned = true, .storage = Storage::Bitpacked, .pack_bits = 12}, true},
        {"I32Bits12", {.bits = 32, .storage = Storage::Bitpacked, .pack_bits = 12}, true},
        {"I8Bits12", {.bits = 8, .storage = Storage::Bitpacked, .pack_bits = 12}, true},
        {"U8Bits12", {.bits = 8, .is_unsigned = true, .storage = Storage::Bitpacked, .pack_bits = 12}, true},
        {"U32Signed9", {.bits = 32, .is_unsigned = true, .storage = Storage::BitpackedSigned, .pack_bits = 9}, true},
        {"I16Signed9", {.bits = 16, .storage = Storage::BitpackedSigned, .pack_bits = 9}, true},
        {"I8Signed20", {.bits = 8, .storage = Storage::BitpackedSigned, .pack_bits = 20}, true},
        {"U8Signed20", {.bits = 8, .is_unsigned = true, .storage = Storage::BitpackedSigned, .pack_bits = 20}, true},
        {"I64Signed33", {.bits = 64, .storage = Storage::BitpackedSigned, .pack_bits = 33}, true},
        {"Pallet", {.storage = Storage::Pallet}, true},
        {"I8Pallet", {.bits = 8, .storage = Storage::Pallet}, true},
        {"PalletX3", {.array = 3, .storage = Storage::PalletArray}, true},
        {"Common", {.storage = Storage::Common, .common_default = 7}, true},
        {"I8Common", {.bits = 8, .storage = Storage::Common, .common_default = 200}, true},
    };
    TableBuilder b("P");
    b.id();
    for (const Shape& s : shapes) b.column(s.name, Type::Int, s.col);
    b.column("F", Type::Float).column("S", Type::String);
    // A fixed seed gives the same table in each run, so a failure can be repeated.
    std::mt19937_64 rng(77);
    // Gives n random bits. Widths of 64 and more take the whole number, because the shift that
    // builds the mask would be undefined for them.
    auto bits = [&](uint32_t n) { return static_cast<int64_t>(n >= 64 ? rng() : rng() & ((uint64_t{1} << n) - 1)); };
    auto ranged = [&](uint32_t n) { return Value::ints({bits(n), bits(n), bits(n)}); };
    constexpr uint32_t ROWS = 40;
    for (uint32_t i = 0; i < ROWS; ++i) {
        std::vector<Value> v;
        for (const Shape& s : shapes) {
            const Col& c = s.col;
            // The width that is stored counts here, not that of the column: the packed width where
            // one is given, otherwise the column's own, or 32.
            const uint32_t n = c.pack_bits != 0 ? c.pack_bits : c.bits.value_or(32);
            int64_t x = bits(n);
            // Moves the range so that it has both signs: 9 bits run from 0 to 511 and become -256
            // to 255.
            if (c.storage == Storage::BitpackedSigned) x -= int64_t{1} << (n - 1);
            // Nine values over forty rows have to repeat, so several rows share a pallet entry.
            if (c.storage == Storage::Pallet) x = static_cast<int64_t>(rng() % 9) - 4;
            // Each third row takes the default and the others mostly differ from it. The default
            // 200 of the 8 bit column is above 127, so it also has to read as a negative number,
            // -56.
            if (c.storage == Storage::Common) x = i % 3 == 0 ? static_cast<int64_t>(c.common_default) : bits(8);
            if (c.array == 3) v.push_back(c.storage == Storage::PalletArray ? Value::ints({int(i % 4), 1, -1}) : ranged(n));
            else v.push_back(x);
        }
        // Quarters are exact in a float, so the comparison at the end needs no tolerance.
        v.push_back(static_cast<float>(i) * 0.25f - 3.0f);
        v.push_back("text" + std::to_string(i));
        // The ids start at 1000 and leave gaps, so a read that used the row number where the id is
        // needed would find the wrong value.
        b.row(1000 + 3 * i, std::move(v));
    }
    const Table t = open_built(b);
    ASSERT_EQ(t.len(), ROWS);
    for (const Shape& s : shapes) {
        const Column c = t.column(s.name);
        ASSERT_TRUE(c) << s.name;
        // Pins down which shapes get a direct read. Without this a shape could quietly fall back
        // to the slower way, and the comparisons below would still pass.
        EXPECT_EQ(c->plan.direct != ColumnPlan::Direct::None, s.direct) << s.name;
    }
    EXPECT_EQ(t.column("ID")->plan.direct, ColumnPlan::Direct::Id);
    size_t covered = 0;
    for (size_t i = 0; i < t.len(); ++i) {
        const Row r = t.row(i);
        const RecordRef& rec = t.file.records[i];
        // Counts the rows that have row_span bytes left in the data from their start, which are
        // the rows that can be read without a check of bounds.
        covered += rec.offset + t.row_span <= t.file.data.size() ? 1 : 0;
        for (const ColumnBinding& c : t.columns) {
            const Column handle = t.column(c.name);
            // Goes past the longest array, which has 3 elements, so that each way of reading also
            // has to agree on where there is no value.
            for (size_t e = 0; e < 5; ++e) {
                const auto want = general_int(t, r, c, e);
                EXPECT_EQ(r.get_int(handle, e), want) << c.name << " row " << i << " element " << e;
                EXPECT_EQ(r.get_int(c.name.c_str(), e), want) << c.name << " row " << i << " element " << e;
                EXPECT_EQ(r.get_int(std::string_view(c.name), e), want) << c.name << " row " << i;
                const auto want_f32 = general_f32_bits(t, r, c, e);
                EXPECT_EQ(float_bits(r.get_f32(handle, e)), want_f32) << c.name << " row " << i;
                EXPECT_EQ(float_bits(r.get_f32(c.name.c_str(), e)), want_f32) << c.name << " row " << i;
            }
        }
        EXPECT_EQ(r.get_str(t.column("S")), "text" + std::to_string(i));
        EXPECT_EQ(r.get_f32(t.column("F")), static_cast<float>(i) * 0.25f - 3.0f);
    }
    // More than half of the rows must have had the bytes for direct reads; otherwise the loop
    // would have compared little more than the checked path.
    EXPECT_GT(covered, ROWS / 2);
}

// Names passed as pointers are remembered by address per table, but the bytes behind the
// address decide: a buffer written over, another table, a table opened again in the same place.
TEST(Db2Row, NamesByAddressFollowTheirBytesAndTheirTable) {
    TableBuilder x("X");
    x.id().column("A", Type::Int).column("B", Type::Int).column("Name", Type::String);
    x.row(1, {10, 20, "x"});
    TableBuilder y("Y");
    // The second table has the same names in another order and with another width for A. A column
    // remembered for the first table would give a wrong value here instead of failing.
    y.id().column("Name", Type::String).column("B", Type::Int).column("A", Type::Int, {.bits = 8});
    y.row(2, {"y", 21, -11});
    const Table tx = open_built(x);
    const Table ty = open_built(y);

    char buffer[8] = {};
    // Writes the name into the one shared buffer and reads through it, so that each call passes
    // the same address with different bytes. The buffer holds names of up to seven characters and
    // the NUL.
    auto read = [&](const Table& t, const char* text) {
        std::snprintf(buffer, sizeof buffer, "%s", text);
        return t.row(0).get_int(buffer);
    };
    // The second round repeats the reads when the first has already left its names behind for this
    // address.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(read(tx, "A"), 10);
        EXPECT_EQ(read(tx, "B"), 20);
        EXPECT_EQ(read(ty, "B"), 21);
        EXPECT_EQ(read(ty, "A"), -11);
        EXPECT_EQ(read(tx, "AB"), std::nullopt);  // the remembered column's name only begins it
        EXPECT_EQ(read(tx, ""), std::nullopt);
        EXPECT_EQ(read(ty, "ID"), 2);
        // Uses what the read just before it left in the buffer, so these two lines have to stay
        // together.
        EXPECT_EQ(tx.row(0).get_str(buffer), std::nullopt);  // "ID" is no text
        std::snprintf(buffer, sizeof buffer, "Name");
        EXPECT_EQ(tx.row(0).get_str(buffer), "x");
        EXPECT_EQ(ty.row(0).get_str(buffer), "y");
    }

    // A copy reads its own rows; tables opened one after another in the same place read theirs.
    const Table copy = tx;
    EXPECT_EQ(copy.row(0).get_int("B"), 20);
    // The optional keeps its table in the same storage, so each new table has the address of the
    // one before it. The two builders take turns, and a column remembered for the old table would
    // read A from the wrong place.
    std::optional<Table> place;
    for (int i = 0; i < 6; ++i) {
        place.reset();
        place.emplace(open_built(i % 2 == 0 ? x : y));
        EXPECT_EQ(place->row(0).get_int("A"), i % 2 == 0 ? 10 : -11) << i;
        EXPECT_EQ(place->row(0).get_str("Name"), i % 2 == 0 ? "x" : "y") << i;
    }

    // More names than a cache set holds, read round after round: names of one to twenty bytes,
    // some sharing their first eight, and names that only begin like one of them.
    TableBuilder wide("W");
    wide.id();
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("C" + std::to_string(i));
    for (size_t n = 1; n <= 20; ++n) names.push_back(std::string(n, 'q'));
    for (int i = 0; i < 10; ++i) names.push_back("ABCDEFGH" + std::to_string(i));
    for (const std::string& n : names) wide.column(n, Type::Int);
    std::vector<Value> values;
    // The value is three times the index of the name, so a wrong column shows up as a wrong
    // number.
    for (size_t i = 0; i < names.size(); ++i) values.push_back(static_cast<int64_t>(i) * 3);
    wide.row(1, std::move(values));
    const Table tw = open_built(wide);
    // The first round meets each name for the first time, and the later ones read names that
    // others may have pushed out in between.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(tw.row(0).get_int(names[i].c_str()), static_cast<int64_t>(i) * 3) << names[i];
    // One byte longer than the longest name of this kind, so a comparison that stopped after
    // twenty bytes would accept it.
    const std::string longer(21, 'q');
    for (const char* absent : {"ABCDEFGH", "ABCDEFGH10", "C3000", "q0", "", longer.c_str()})
        EXPECT_EQ(tw.row(0).get_int(absent), std::nullopt) << absent;
}

// Corrupting any byte of a valid file gives a value or the format error, never a bad read, and
// columns read the same by name, through a handle and the long way.
TEST(Db2Robustness, MutatedFilesNeverReadOutOfBounds) {
    TableBuilder b("M");
    b.id().column("A", Type::Int, {.bits = 8}).column("S", Type::String).column("P", Type::Int, {.storage = Storage::Pallet})
        .column("C", Type::Int, {.storage = Storage::Common}).column("X", Type::Int, {.array = 2, .storage = Storage::PalletArray})
        .column("Q", Type::Int, {.bits = 32, .storage = Storage::BitpackedSigned, .pack_bits = 5})
        .relation("R");
    for (uint32_t i = 0; i < 6; ++i)
        b.row(i + 1, {int(i), "s" + std::to_string(i), int(i % 3), int(i % 2), Value::ints({i, i + 1}), int(i) - 3}, i * 10);
    b.copy(100, 2);
    // The sparse table starts from the same columns, rows and copy, so both layouts are damaged
    // with the same content.
    TableBuilder s = b;
    s.sparse();
    std::mt19937 rng(1234);
    for (const TableBuilder* tb : {&b, &s}) {
        const auto bytes = tb->db2();
        const auto dbd = parse_dbd(tb->dbd());
        for (int iter = 0; iter < 1500; ++iter) {
            // Each round starts again from the undamaged bytes, so the damage does not pile up.
            auto m = bytes;
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int k = 0; k < flips; ++k) {
                const size_t at = rng() % m.size();
                // About one change in three writes 0xFF, which turns sizes, counts and offsets
                // into very large numbers more often than random bytes would.
                m[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
            }
            // About one file in eight is also cut, to a length from 0 to one byte less than
            // before.
            if (rng() % 8 == 0) m.resize(rng() % m.size());
            auto t = Table::open("M", std::move(m), dbd);
            if (!t.ok()) {
                // A damaged file may be refused, but then with an error of this format. If it
                // opens, all of its rows are read below.
                EXPECT_EQ(t.error().format, "DB2");
                continue;
            }
            for (size_t i = 0; i < t->len(); ++i) {
                Row r = t->row(i);
                for (const auto& c : t->columns) {
                    const Column handle = t->column(c.name);
                    for (size_t e = 0; e < 3; ++e) {
                        const auto v = r.get_int(handle, e);
                        EXPECT_EQ(v, r.get_int(c.name, e));
                        // The long way finds a field at a fixed place in the record. In a sparse
                        // record the place depends on the strings before it, so there only the
                        // faster ways are compared with each other.
                        if (!t->file.sparse) {
                            EXPECT_EQ(v, general_int(*t, r, c, e)) << c.name << " element " << e;
                        }
                    }
                    for (size_t e = 0; e < 2; ++e) {
                        const auto f = r.get_f32(handle, e);
                        // Only the presence is compared here, since damaged bytes can form a NaN.
                        // For dense tables the bits are compared below.
                        EXPECT_EQ(f.has_value(), r.get_f32(c.name, e).has_value());
                        if (!t->file.sparse) {
                            EXPECT_EQ(float_bits(f), general_f32_bits(*t, r, c, e)) << c.name;
                        }
                    }
                    EXPECT_EQ(r.get_str(handle), r.get_str(c.name));
                    EXPECT_EQ(r.get_int_array(handle), r.get_int_array(c.name));
                }
            }
        }
    }
}

}  // namespace
