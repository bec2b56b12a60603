// DB2 tables (WDC5): the file indexed in place, bound to its definition, read row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvex_formats/dbd.hpp"
#include "quorvex_formats/error.hpp"

namespace quorvex_formats::db2 {

enum class StorageKind { Inline, Bitpacked, Common, Pallet, PalletArray, BitpackedSigned };

struct FieldStorage {
    StorageKind kind = StorageKind::Inline;
    uint32_t bit_offset = 0;
    uint32_t size_bits = 0;      // kept, unused
    uint32_t parameter = 0;      // width in bits, or the default value for Common
    uint32_t element_count = 1;  // PalletArray only
    uint32_t pallet_start = 0;
    std::unordered_map<uint32_t, uint32_t> common;  // Common only: id -> value
};

struct RecordRef {
    std::optional<uint32_t> relation;
    size_t offset = 0;        // byte offset of the record in the file
    size_t row_position = 0;  // rows of all earlier sections plus the index in its section
    uint32_t id = 0;
};

struct Wdc5File {
    std::vector<uint8_t> data;  // the whole file
    std::vector<FieldStorage> fields;
    std::vector<uint32_t> pallet;
    std::vector<RecordRef> records;
    std::vector<uint8_t> strings;  // string tables of all sections, in section order
    uint32_t record_size = 0;
    uint64_t records_size = 0;
    uint32_t encrypted_sections = 0;
    uint32_t table_hash = 0;
    uint32_t layout_hash = 0;
    bool sparse = false;
    uint32_t field_count = 0;
    uint16_t flags = 0;
    uint16_t id_index = 0;

    static Result<Wdc5File> parse(std::vector<uint8_t> bytes);

    // A field value of one record; 0 for every out-of-range case.
    uint64_t read_field(size_t record_offset, size_t field, size_t element, uint32_t bit_width, uint32_t id) const;
    // The same over an explicit buffer (used while parsing, before the buffer is moved in).
    uint64_t read_field_in(std::span<const uint8_t> bytes, size_t record_offset, size_t field, size_t element,
                           uint32_t bit_width, uint32_t id) const;
};

enum class ColumnSource { Field, Id, Relation };

struct ColumnBinding {
    ColumnSource source = ColumnSource::Field;
    uint32_t inline_index = 0;  // Field only: the number of inline fields before it
    std::string name;
    uint64_t array_length = 1;
    std::optional<uint8_t> size;
    bool is_signed = true;
    bool id = false;
    bool relation = false;
    bool noninline = false;
    dbd::ColumnType column_type = dbd::ColumnType::Int;
};

struct SparseEntry {
    uint64_t element_count = 1;
    bool text = false;
    uint32_t element_size = 4;
};

struct StringHash {
    using is_transparent = void;
    // FNV-1a: column names are short, and this is cheaper than the library's string hash.
    size_t operator()(std::string_view s) const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
        return static_cast<size_t>(h);
    }
};

class Row;

// A WDC5 file bound to its definition. Immutable after open; rows hold a pointer to it, so a
// table must stay in place (keep it behind a shared pointer) while rows are in use.
class Table {
public:
    std::string name;
    Wdc5File file;
    std::vector<ColumnBinding> columns;
    std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> column_index;
    std::unordered_map<uint32_t, size_t> id_index;
    std::optional<std::vector<SparseEntry>> sparse_layout;

    static Result<Table> open(std::string name, std::vector<uint8_t> bytes, const dbd::Dbd& definitions);

    size_t len() const { return file.records.size(); }
    Row row(size_t position) const;
    std::optional<Row> row_index(uint32_t id) const;
    const ColumnBinding* column(std::string_view name) const;
    uint32_t layout_hash() const { return file.layout_hash; }
    uint32_t encrypted_sections() const { return file.encrypted_sections; }
};

class Row {
public:
    Row(const Table* table, size_t position) : table_(table), position_(position) {}

    uint32_t id() const { return record().id; }
    size_t position() const { return position_; }
    const Table& table() const { return *table_; }

    std::optional<int64_t> get_int(std::string_view name, size_t element = 0) const;
    std::optional<float> get_f32(std::string_view name, size_t element = 0) const;
    std::optional<std::string> get_str(std::string_view name) const;
    std::optional<std::vector<int64_t>> get_int_array(std::string_view name) const;

private:
    const RecordRef& record() const { return table_->file.records[position_]; }
    std::optional<size_t> sparse_position(const ColumnBinding& c, size_t element) const;

    const Table* table_;
    size_t position_;
};

}  // namespace quorvex_formats::db2
