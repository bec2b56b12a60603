// Fixtures for client tables.
//
// Low level: describe the file layout (fields with their storage kind, sections with rows) and
// write WDC5 bytes; the returned layout names where each block landed so tests can patch them.
//
//   support::db2::Wdc5Spec shape;
//   shape.fields = {{.storage = Storage::Inline, .bits = 32}, {.storage = Storage::Bitpacked, .bits = 5}};
//   shape.sections.push_back({.rows = {{.id = 7, .cells = {Cell::of(1), Cell::of(3)}}}});
//   auto file = support::db2::write_wdc5(shape);   // file.bytes, file.sections[0].records ...
//
// High level: columns and rows in, matching .dbd text and DB2 bytes out.
//
//   support::db2::TableBuilder b("Map", 0x0D3F1A2B);
//   b.id().column("Directory", Type::String).column("MapType", Type::Int, {.bits = 8, .is_unsigned = true});
//   b.row(1, {"azeroth", 0}).row(2, {"kalimdor", 1});
//   std::string dbd = b.dbd();  std::vector<uint8_t> db2 = b.db2();
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <type_traits>
#include <variant>
#include <vector>

namespace support::db2 {

enum class Storage : uint32_t { Inline = 0, Bitpacked = 1, Common = 2, Pallet = 3, PalletArray = 4, BitpackedSigned = 5 };

inline uint64_t f32_bits(float v) { return std::bit_cast<uint32_t>(v); }

// Header field offsets, for patching.
inline constexpr size_t HDR_RECORD_COUNT = 136;
inline constexpr size_t HDR_FIELD_COUNT = 140;
inline constexpr size_t HDR_RECORD_SIZE = 144;
inline constexpr size_t HDR_LAYOUT_HASH = 156;
inline constexpr size_t HDR_FLAGS = 172;
inline constexpr size_t HDR_ID_INDEX = 174;
inline constexpr size_t HDR_STORAGE_INFO_SIZE = 188;
inline constexpr size_t HDR_COMMON_SIZE = 192;
inline constexpr size_t HDR_PALLET_SIZE = 196;
inline constexpr size_t HDR_SECTION_COUNT = 200;
inline constexpr size_t HEADER_SIZE = 204;
// Offsets inside a 40-byte section header.
inline constexpr size_t SEC_KEY_HASH = 0, SEC_FILE_OFFSET = 8, SEC_RECORD_COUNT = 12, SEC_STRING_SIZE = 16,
                        SEC_RECORDS_END = 20, SEC_ID_LIST_SIZE = 24, SEC_RELATION_SIZE = 28,
                        SEC_OFFSET_MAP_COUNT = 32, SEC_COPY_COUNT = 36;
inline constexpr size_t section_header_offset(size_t i) { return HEADER_SIZE + 40 * i; }

struct FieldSpec {
    Storage storage = Storage::Inline;
    // Inline: bits per element (8, 16, 32, 64); bit-packed kinds: width; pallet kinds: index width.
    uint32_t bits = 32;
    // Inline: elements stored one after another; PalletArray: values per pallet group.
    uint32_t array = 1;
    uint32_t common_default = 0;  // Common
    // Inline text: dense files store a 32-bit offset into the string table, sparse files the
    // NUL-terminated text itself.
    bool text = false;
    // Sparse files: bytes per element (0: bits / 8, at least 1).
    uint32_t sparse_bytes = 0;
};

struct Cell {
    std::vector<uint64_t> ints{};  // one per element
    std::string text{};

    static Cell of(uint64_t v) { return Cell{{v}, {}}; }
    static Cell of(std::vector<uint64_t> v) { return Cell{std::move(v), {}}; }
    static Cell str(std::string s) { return Cell{{}, std::move(s)}; }
};

struct RowSpec {
    uint32_t id = 0;
    std::vector<Cell> cells{};  // one per field
    std::optional<uint32_t> relation{};
};

struct SectionSpec {
    std::vector<RowSpec> rows{};
    std::vector<std::pair<uint32_t, uint32_t>> copies{};  // (new id, copied id)
    bool id_list = true;       // ids in the id list; otherwise only in the id field
    uint64_t key_hash = 0;     // not 0: an encrypted section
    bool unreadable = true;    // with key_hash: record data, strings and ids written as zeros
};

struct Wdc5Spec {
    std::vector<FieldSpec> fields{};
    std::vector<SectionSpec> sections{};
    uint32_t table_hash = 0x7AB1E000;
    uint32_t layout_hash = 0x1234ABCD;
    uint16_t id_index = 0;
    bool sparse = false;
    bool relation_by_id = false;  // header flag 0x2
    uint32_t record_size = 0;     // 0: smallest that holds the fields
};

struct SectionLayout {
    size_t header = 0;  // offset of the 40-byte section header
    size_t records = 0, strings = 0, id_list = 0, copy_table = 0, offset_map = 0, relationship = 0,
           offset_map_ids = 0, end = 0;
};

struct Wdc5Written {
    std::vector<uint8_t> bytes{};
    std::vector<SectionLayout> sections{};
    std::vector<uint32_t> bit_offsets{};  // per field
    uint32_t record_size = 0;
    size_t storage_info = 0, pallet = 0, common = 0;  // block offsets
};

Wdc5Written write_wdc5(const Wdc5Spec& shape);

// .dbd text.
struct DbdColumn {
    std::string type{};     // "int", "float", "string", "locstring"
    std::string name{};
    std::string foreign{};  // "Map::ID" written as int<Map::ID>
    std::string comment{};
};

struct DbdFieldLine {
    std::string name{};
    std::vector<std::string> annotations{};  // "id", "noninline", "relation"
    std::string size{};                      // "32", "u16"; empty: none
    std::optional<uint64_t> array{};
};

struct DbdDefinitionSpec {
    std::vector<uint32_t> layouts{};
    std::vector<std::string> builds{};
    std::vector<std::string> comments{};
    std::vector<DbdFieldLine> fields{};
};

std::string write_dbd(const std::vector<DbdColumn>& columns, const std::vector<DbdDefinitionSpec>& definitions);

// Columns and rows to matching .dbd text and WDC5 bytes.
enum class Type { Int, Float, String, LocString };

struct Col {
    std::optional<uint8_t> bits{};  // size in the definition (and inline width); none: 32
    bool is_unsigned = false;
    uint32_t array = 1;
    Storage storage = Storage::Inline;
    uint32_t pack_bits = 0;       // bit-packed width / pallet index width; 0: from bits or the values
    uint32_t common_default = 0;
};

class Value {
public:
    template <class T>
        requires std::is_integral_v<T>
    Value(T v) : v_(static_cast<int64_t>(v)) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(static_cast<float>(v)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    static Value ints(std::vector<int64_t> v) { Value x(0); x.v_ = std::move(v); return x; }
    static Value floats(std::vector<float> v) { Value x(0); x.v_ = std::move(v); return x; }

    // As stored: raw element bits, or the text.
    std::vector<uint64_t> elements() const;
    const std::string* text() const { return std::get_if<std::string>(&v_); }

private:
    std::variant<int64_t, float, std::string, std::vector<int64_t>, std::vector<float>> v_{};
};

class TableBuilder {
public:
    explicit TableBuilder(std::string name, uint32_t layout_hash = 0x1234ABCD);

    // The id column, noninline (ids in the id list), unless `in_record`.
    TableBuilder& id(std::string name = "ID", bool in_record = false);
    // A noninline relation column (values in the relationship map).
    TableBuilder& relation(std::string name);
    TableBuilder& column(std::string name, Type type, Col col = {});
    // Values: one per column added with column(), in order.
    TableBuilder& row(uint32_t id, std::vector<Value> values, std::optional<uint32_t> relation = std::nullopt);
    TableBuilder& copy(uint32_t new_id, uint32_t copied_id);
    TableBuilder& new_section();
    // The current section is encrypted and written unreadable.
    TableBuilder& encrypted(uint64_t key_hash = 0xFEEDFACECAFEBEEFull);
    TableBuilder& sparse(bool on = true);
    TableBuilder& relation_by_id(bool on = true);

    const std::string& name() const { return name_; }
    uint32_t layout_hash() const { return layout_hash_; }
    std::string dbd() const;
    Wdc5Spec shape() const;
    std::vector<uint8_t> db2() const { return write_wdc5(shape()).bytes; }

private:
    struct Column {
        std::string name;
        Type type;
        Col col;
    };

    std::string name_{};
    uint32_t layout_hash_{};
    std::string id_name_{};
    bool id_in_record_ = false;
    std::string relation_name_{};
    std::vector<Column> columns_{};
    std::vector<SectionSpec> sections_{1};
    bool sparse_ = false;
    bool relation_by_id_ = false;
};

}  // namespace support::db2
