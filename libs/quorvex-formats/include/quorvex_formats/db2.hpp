// DB2 tables (WDC5): the file indexed in place, bound to its definition, read row by row.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/dbd.hpp"
#include "quorvex_formats/error.hpp"

#if defined(_MSC_VER)
#define QF_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__)
#define QF_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define QF_ALWAYS_INLINE inline
#endif

namespace quorvex_formats::db2 {

namespace detail {
// `n` bytes decoded as UTF-8, invalid sequences replaced.
std::string text_lossy(const uint8_t* begin, size_t n);

// The text at `begin` up to its zero byte or the end of the `rest` bytes, invalid UTF-8 replaced.
std::optional<std::string> text_at(const uint8_t* begin, size_t rest);

// The first `n` (at most fifteen) of sixteen readable bytes at `begin`: copied into the string's
// own buffer at a fixed length, then cut to size.
QF_ALWAYS_INLINE std::optional<std::string> short_text(const uint8_t* begin, size_t n) {
    std::optional<std::string> out(std::in_place, reinterpret_cast<const char*>(begin), size_t{15});
    out->erase(n & 15u);
    return out;
}

// The same as `text_at`, with the commonest texts (up to fifteen ASCII bytes) found here.
QF_ALWAYS_INLINE std::optional<std::string> text(const uint8_t* begin, size_t rest) {
#if defined(__SSE2__) || defined(_M_X64)
    if (rest >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        const auto top = static_cast<unsigned>(_mm_movemask_epi8(v));
        // No high bit before the first zero byte.
        if (zero != 0 && (top & ((zero & (0u - zero)) - 1)) == 0)
            return short_text(begin, static_cast<unsigned>(std::countr_zero(zero)));
    }
#endif
    return text_at(begin, rest);
}
}  // namespace detail

enum class StorageKind { Inline, Bitpacked, Common, Pallet, PalletArray, BitpackedSigned };

// A map of u32 ids to u32 values for the look-ups made once per row. Ids that lie close together
// (the usual case) sit in an array indexed by id, with a bit per id that has a value; others in
// one flat hash array (open addressing, at most half full) where ids of one run of 16 share a
// hashed base and sit in consecutive slots, so a scan in id order reads either a cache line at a
// time instead of at random.
class IdValues {
public:
    IdValues() = default;
    explicit IdValues(const std::unordered_map<uint32_t, uint32_t>& values);

    QF_ALWAYS_INLINE const uint32_t* find(uint32_t id) const {
        // The array never reaches EMPTY: its last id is below it.
        const uint32_t i = id - base_;
        if (i < dense_size_) return ((present_[i >> 6] >> (i & 63)) & 1) != 0 ? &dense_[i] : nullptr;
        return find_elsewhere(id);
    }
    bool empty() const { return slots_.empty() && dense_.empty() && !has_last_; }

private:
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // never a slot's id: that id is kept apart
    struct Slot {
        uint32_t id = EMPTY;
        uint32_t value = 0;
    };
    // An id outside the array: EMPTY's value, or the hash array.
    const uint32_t* find_elsewhere(uint32_t id) const;
    size_t home(uint32_t id) const { return static_cast<size_t>(((id >> 4) * 0x9E3779B1u) >> shift_) + (id & 15u); }

    std::vector<Slot> slots_;
    uint32_t shift_ = 32;
    std::vector<uint32_t> dense_;    // by id - base_, when the ids span at most a few hash tables' slots
    std::vector<uint64_t> present_;  // a bit per entry of dense_ that holds a value
    uint32_t dense_size_ = 0;        // dense_.size()
    uint32_t base_ = 0;
    bool has_last_ = false;
    uint32_t last_value_ = 0;
};

struct FieldStorage {
    StorageKind kind = StorageKind::Inline;
    uint32_t bit_offset = 0;
    uint32_t size_bits = 0;      // kept, unused
    uint32_t parameter = 0;      // width in bits, or the default value for Common
    uint32_t element_count = 1;  // PalletArray only
    uint32_t pallet_start = 0;
    std::unordered_map<uint32_t, uint32_t> common;  // Common only: id -> value
    IdValues common_values;                         // the same, for reading rows
};

struct RecordRef {
    std::optional<uint32_t> relation;
    size_t offset = 0;        // byte offset of the record in the file
    size_t row_position = 0;  // rows of all earlier sections plus the index in its section
    uint32_t id = 0;
    uint32_t size = 0;        // sparse files: the record's bytes, as its offset map entry gives them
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

// The integer read of a column worked out at open, for the common cases of dense files: the
// byte and bit position in the record and the masks. `General` columns take the full path.
// Inline, Bits and Pallet columns read the same way: sixteen bytes at `offset + element * stride`
// shifted by `shift`, masked to `bits` (sign-extended for signed bit fields), looked up in the
// pallet for Pallet, then masked or sign-extended to the column width.
struct ColumnPlan {
    enum class Kind : uint8_t { General, Inline, Bits, Pallet, Common, Id, Relation };
    // Direct reads: every element's value lies in one word within the first `Table::row_span`
    // bytes of a record, so rows with that many bytes read it without bounds checks, as
    // `((word << left) >> right) & field_mask` (the right shift arithmetic), masking and
    // sign-extension for the stored and the column width folded into one. `Pallet` looks that
    // index up in the pallet and then applies the column width. `Common` and `Id` read as their
    // kinds do; every direct read takes elements below `direct_elements`.
    enum class Direct : uint8_t { None, Bytes, Pallet, Common, Id };
    Kind kind = Kind::General;
    Direct direct = Direct::None;
    bool bits_signed = false;   // Bits: sign-extend from `bits` bits
    bool value_signed = false;  // sign-extend from the column width
    uint8_t left = 0;
    uint8_t right = 0;
    uint64_t field_mask = 0;
    uint64_t direct_elements = 0;
    uint32_t shift = 0;          // Bits, Pallet: bit position within the first byte
    uint32_t bits = 0;           // the stored width (Inline: the bytes an element holds, as bits)
    uint32_t width = 32;         // the column width in bits
    uint32_t stride = 0;         // Inline: bytes per element; 0 for the others
    uint32_t pallet_start = 0;
    uint32_t element_step = 0;   // Pallet: added to the index per element (1 for pallet arrays)
    uint32_t element_count = 1;  // Pallet: pallet entries per stored index (a pallet array's length)
    uint64_t offset = 0;         // byte offset in the record
    // Worked out from the fields above when the plan is made, so that a read does not branch on
    // them: the stored bits' mask and the shift that sign-extends them (0: none), and the same
    // for the column width.
    uint64_t bits_mask = 0;
    uint32_t bits_extend = 0;
    uint32_t width_extend = 0;
    uint64_t width_mask = ~uint64_t{0};

    // `v` masked, then sign-extended from bit 64 - `extend` (a shift of 0 keeps it as it is).
    static uint64_t extend(uint64_t v, uint64_t mask, uint32_t extend) {
        return static_cast<uint64_t>(static_cast<int64_t>((v & mask) << extend) >> extend);
    }
};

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
    ColumnPlan plan;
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
class Table;

// The read of a column worked out from its plan for the commonest reads, so that they touch only
// this, the record and (for pallet columns) the pallet: elements below `bytes_elements` are
// `((word at offset + element * stride) << left >> right) & mask`, the right shift arithmetic;
// elements below `pallet_elements` take that read of element 0 as their pallet index, the entry
// at `pallet_start + element * element_step + element_count * index` (0 past the pallet), masked
// and extended to the column width. Neither for the columns that read otherwise. Elements below
// `common_elements` of a Common column take the row's value, or the default, extended the same.
struct ColumnRead {
    uint64_t mask = 0;
    uint64_t width_mask = 0;
    uint64_t common_default = 0;  // a Common column's default, extended
    uint32_t offset = 0;
    uint32_t bytes_elements = 0;
    uint32_t pallet_elements = 0;
    uint32_t pallet_start = 0;
    uint32_t element_step = 0;
    uint32_t element_count = 0;
    uint32_t common_elements = 0;
    uint16_t stride = 0;
    uint8_t left = 0;
    uint8_t right = 0;
    uint8_t width_extend = 0;
    uint8_t pallet_set = 0;  // the table's extended pallet that pallet reads take their entries from
    bool word32 = false;  // a 32-bit column: a float's bits, a text's offset
    // A text's offset read directly, in a file small enough for `Row::record_text`.
    bool text = false;
    bool id = false;      // the row's id whatever the element

    static ColumnRead of(const ColumnPlan& plan);
    // The read of a bound column of that file: a Common read only for a field the file has.
    static ColumnRead of(const ColumnBinding& column, const Wdc5File& file);
};

namespace detail {
inline constexpr ColumnRead NO_READ{};  // reads nothing directly: a table put together by hand
}  // namespace detail

// One column of one table, looked up once so that rows read it without searching for its name.
// Empty when the table has no such column. Valid while its table stays in place; rows of any
// other table read nothing through it. Converts to the binding pointer, null when empty.
class Column {
public:
    Column() = default;
    // Without a binding the handle is empty and belongs to no table.
    Column(const Table* table, const ColumnBinding* binding);

    const Table* table() const { return table_; }
    const ColumnBinding* binding() const { return binding_; }
    operator const ColumnBinding*() const { return binding_; }
    const ColumnBinding* operator->() const { return binding_; }
    const ColumnBinding& operator*() const { return *binding_; }

private:
    friend class Row;
    const Table* table_ = nullptr;
    const ColumnBinding* binding_ = nullptr;
    ColumnRead read_;  // copied in, so that a read touches only the handle and the record
    // The table's extended pallet and the column's common values, which the handle lives no
    // longer than.
    const uint64_t* pallet_ = nullptr;
    size_t pallet_size_ = 0;
    const FieldStorage* common_ = nullptr;
};

// Column names of a table by hash, laid out once at open: a look-up hashes the name a word at a
// time and almost always settles on the first slot. Names of up to eight bytes (most of them) are
// kept in their slot as one word, so finding one compares that word and touches no column.
class ColumnNames {
public:
    void build(const std::vector<ColumnBinding>& columns);
    // The index of the last column of that name.
    std::optional<size_t> find(const std::vector<ColumnBinding>& columns, std::string_view name) const;
    bool empty() const { return slots_.empty(); }

    static uint64_t hash(std::string_view name);
    // The hash of a name of at most eight bytes from its `short_word`.
    static uint64_t short_hash(uint64_t word, size_t n);
    // Equal names; short ones compared a word at a time, without a call.
    static bool same_name(std::string_view a, std::string_view b);
    // The bytes of a name of at most eight bytes as one little-endian word, zeros past its end.
    static uint64_t short_word(const uint8_t* p, size_t n);

private:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    static constexpr size_t SHORT = 8;
    std::optional<size_t> find_long(const std::vector<ColumnBinding>& columns, std::string_view name) const;
    struct Slot {
        uint64_t hash = 0;
        uint64_t word = 0;  // names of up to SHORT bytes: short_word
        uint32_t column = NONE;
        uint32_t size = 0;  // the name's length
    };
    std::vector<Slot> slots_;  // a power of two, at most half full
    size_t last_ = 0;          // slots_.size() - 1
    uint32_t shift_ = 64;
};

// The columns of names of at most eight bytes by a fixed number of bits of their hash, for names
// whose hash is known where they are passed (literals): one slot at a place known then, holding
// the last column of that name; a name that shares its slot with another takes the full search.
struct LiteralSlot {
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    static constexpr unsigned BITS = 7;
    uint64_t word = 0;               // the name as `ColumnNames::short_word` (names without zero bytes)
    uint32_t binding_offset = NONE;  // byte offsets in the table's columns and reads; NONE: empty
    uint32_t read_offset = NONE;
};

// A WDC5 file bound to its definition. Immutable after open; rows hold a pointer to it, so a
// table must stay in place (keep it behind a shared pointer) while rows are in use.
class Table {
public:
    std::string name;
    Wdc5File file;
    std::vector<ColumnBinding> columns;
    std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> column_index;
    ColumnNames column_names;  // the same names, for the per-row look-ups
    std::vector<ColumnRead> reads;  // the columns' reads, one per column, worked out at open
    // The file's pallet extended to each column width its pallet reads use (`ColumnRead::pallet_set`).
    std::vector<std::vector<uint64_t>> pallets;
    std::array<LiteralSlot, size_t{1} << LiteralSlot::BITS> literal_slots{};  // filled at open
    size_t row_span = 0;       // the bytes from a record's start that its direct columns read
    std::unordered_map<uint32_t, size_t> id_index;
    std::optional<std::vector<SparseEntry>> sparse_layout;
    // Given at open, unique among the tables opened in this process (copies share it with their
    // columns); 0 for a table put together by hand.
    uint64_t serial = 0;

    static Result<Table> open(std::string name, std::vector<uint8_t> bytes, const dbd::Dbd& definitions);

    size_t len() const { return file.records.size(); }
    Row row(size_t position) const;
    std::optional<Row> row_index(uint32_t id) const;
    // The column of that name, resolved once for reading many rows; empty when there is none.
    Column column(std::string_view name) const;
    // The same through `column_index` alone, for a table put together by hand, without open.
    Column column_by_map(std::string_view name) const;
    // The binding of that name, none when there is none.
    const ColumnBinding* binding(std::string_view name) const;
    const ColumnBinding* binding(const char* name) const { return named(name).binding; }
    // The column of a NUL-terminated name (a literal, most often) with its read: by the literal
    // slots where the compiler knows the name's bytes at the call, else by the slots this thread
    // remembers for the name's address and this table, and only then by a search. No binding
    // when there is none; the read is an empty one for a table put together by hand.
    struct Named {
        const ColumnBinding* binding = nullptr;
        const ColumnRead* read = nullptr;
    };
    Named named(const char* name) const;
    Named named(std::string_view name) const {
        if (column_names.empty()) return named_of(binding(name));
        const std::optional<size_t> i = column_names.find(columns, name);
        return i ? Named{&columns[*i], read_at(*i)} : Named{};
    }
    // A binding of this table (or none) with its read.
    Named named_of(const ColumnBinding* c) const {
        return c == nullptr ? Named{} : Named{c, read_at(static_cast<size_t>(c - columns.data()))};
    }
    // The read of column `i`; the empty read past the reads (a table put together by hand). The
    // bound is compared in bytes, which costs no division.
    const ColumnRead* read_at(size_t i) const {
        const auto bytes = static_cast<size_t>(reinterpret_cast<const char*>(reads.data() + reads.size()) -
                                               reinterpret_cast<const char*>(reads.data()));
        return i * sizeof(ColumnRead) < bytes ? &reads[i] : &detail::NO_READ;
    }
    // A name whose bytes are known where it is passed: found by its hash alone.
    Named named_short(uint64_t word, size_t n) const;
    // The same where the names give no read: absent, or a table put together by hand.
    Named named_short_slowly(uint64_t word, size_t n) const;
    // Any other name through the slots this thread remembers.
    Named named_by_address(const char* name) const;
    // The search behind `named_by_address` when the name's slot does not hold it; remembers it
    // in `set`.
    Named named_slowly(const char* name, void* set) const;
    uint32_t layout_hash() const { return file.layout_hash; }
    uint32_t encrypted_sections() const { return file.encrypted_sections; }
};

class Row {
public:
    Row(const Table* table, size_t position);

    uint32_t id() const { return id_; }
    size_t position() const { return position_; }
    const Table& table() const { return *table_; }

    // Each reads by name or through a resolved column of this row's table; none when the
    // column is absent (or of another table) or the element is out of range.
    std::optional<int64_t> get_int(std::string_view name, size_t element = 0) const;
    std::optional<int64_t> get_int(const Column& column, size_t element = 0) const;
    std::optional<float> get_f32(std::string_view name, size_t element = 0) const;
    std::optional<float> get_f32(const Column& column, size_t element = 0) const;
    std::optional<std::string> get_str(std::string_view name) const;
    std::optional<std::string> get_str(const Column& column) const;
    std::optional<std::vector<int64_t>> get_int_array(std::string_view name) const;
    // The same by a NUL-terminated name (a literal, most often), found without a search when
    // this thread asked this table for the name at that address before.
    std::optional<int64_t> get_int(const char* name, size_t element = 0) const;
    std::optional<float> get_f32(const char* name, size_t element = 0) const;
    std::optional<std::string> get_str(const char* name) const;
    std::optional<std::vector<int64_t>> get_int_array(const char* name) const;
    std::optional<std::vector<int64_t>> get_int_array(const Column& column) const;

private:
    const RecordRef& record() const { return table_->file.records[position_]; }
    const ColumnBinding* own(const Column& column) const {
        return column.table() == table_ ? column.binding() : nullptr;
    }
    // A column's read of this row's record: the direct read where the record has the bytes,
    // else the binding's.
    QF_ALWAYS_INLINE std::optional<int64_t> int_by(const ColumnRead& r, const ColumnBinding& c, size_t element) const {
        if (covered()) {
            if (element < r.bytes_elements) return static_cast<int64_t>(read_bytes(r, element));
            if (element < r.pallet_elements) {
                const std::vector<uint64_t>& pallet = table_->pallets[r.pallet_set];
                return static_cast<int64_t>(pallet_read(r, pallet.data(), pallet.size(), element));
            }
        }
        if (r.id) return static_cast<int64_t>(id_);
        // A Common read is planned only for a field the file has.
        if (element < r.common_elements) return static_cast<int64_t>(common_read(r, table_->file.fields[c.inline_index]));
        return int_rest(c, element);
    }
    // The same for a column found by name; none when there is none.
    QF_ALWAYS_INLINE std::optional<int64_t> int_by(const Table::Named& c, size_t element) const {
        return c.binding == nullptr ? std::nullopt : int_by(*c.read, *c.binding, element);
    }
    QF_ALWAYS_INLINE std::optional<float> f32_by(const Table::Named& c, size_t element) const {
        return c.binding == nullptr ? std::nullopt : f32_by(*c.read, *c.binding, element);
    }
    QF_ALWAYS_INLINE std::optional<std::string> str_by(const Table::Named& c) const {
        return c.binding == nullptr ? std::nullopt : str_by(*c.read, *c.binding);
    }
    QF_ALWAYS_INLINE uint64_t common_read(const ColumnRead& r, const FieldStorage& fs) const {
        const uint32_t* v = fs.common_values.find(id_);
        return v != nullptr ? ColumnPlan::extend(*v, r.width_mask, r.width_extend) : r.common_default;
    }
    QF_ALWAYS_INLINE std::optional<float> f32_by(const ColumnRead& r, const ColumnBinding& c, size_t element) const {
        if (covered() && r.word32 && element < r.bytes_elements)
            return std::bit_cast<float>(static_cast<uint32_t>(read_bytes(r, element)));
        return f32_by(c, element);
    }
    QF_ALWAYS_INLINE std::optional<std::string> str_by(const ColumnRead& r, const ColumnBinding& c) const {
        if (covered() && r.text) return record_text(uint64_t{r.offset} + static_cast<uint32_t>(read_bytes(r, 0)));
        return str_by(c);
    }
    uint64_t read_bytes(const ColumnRead& r, size_t element) const {
        const uint64_t word = load_u64(bytes_ + r.offset + element * r.stride);
        return static_cast<uint64_t>(static_cast<int64_t>(word << r.left) >> r.right) & r.mask;
    }
    // From a pallet extended to the column's width; 0 past it, as 0 extends to 0.
    uint64_t pallet_read(const ColumnRead& r, const uint64_t* pallet, size_t size, size_t element) const {
        const uint64_t index =
            r.pallet_start + uint64_t{element} * r.element_step + uint64_t{r.element_count} * read_bytes(r, 0);
        return index < size ? pallet[static_cast<size_t>(index)] : 0;
    }
    std::optional<int64_t> int_rest(const ColumnBinding& c, size_t element) const;
    std::optional<float> f32_by(const ColumnBinding& c, size_t element) const;
    std::optional<std::string> str_by(const ColumnBinding& c) const;
    // Where an element of a sparse record's field starts, walked from the record's start: none
    // when it does not lie inside the record's bytes (`RecordRef::size`, cut at the end of the
    // file), so one walk costs at most those bytes whatever the definition says.
    std::optional<size_t> sparse_position(const ColumnBinding& c, size_t element) const;
    // A sparse record's array, walked once from its first element to its last.
    std::optional<std::vector<int64_t>> sparse_int_array(const ColumnBinding& c) const;
    // The readers behind the getters; false where the getter gives none. Kept apart from the
    // inline getters so that their optionals are built in the caller.
    bool int_of(const ColumnBinding& c, size_t element, int64_t& out) const;
    // The planned read: false also where the plan does not cover the record (near the end of
    // the file), which int_of then reads.
    bool planned_int(const ColumnBinding& c, size_t element, int64_t& out) const;
    // A direct read: usable when `covered()` and the element is in range.
    bool direct(const ColumnBinding& c, size_t element) const {
        return c.plan.direct != ColumnPlan::Direct::None && covered() && element < c.plan.direct_elements;
    }
    // The same for the direct reads of the record's bytes.
    bool direct_field(const ColumnBinding& c, size_t element) const {
        return (c.plan.direct == ColumnPlan::Direct::Bytes || c.plan.direct == ColumnPlan::Direct::Pallet) &&
               direct(c, element);
    }
    uint64_t direct_int(const ColumnBinding& c, size_t element) const;
    // The stored value of an Inline, Bits or Pallet plan whose sixteen bytes at `at` exist.
    uint64_t stored(const ColumnPlan& p, const uint8_t* at, size_t element) const;
    bool f32_of(const ColumnBinding& c, size_t element, float& out) const;
    std::optional<std::string> str_of(const ColumnBinding& c) const;
    // The text of a dense file's record at the string offset `at` bytes into the record.
    std::optional<std::string> text_in_record(uint64_t at) const;
    // The same in a file whose records span less than 2^62 bytes.
    std::optional<std::string> record_text(uint64_t at) const;
    std::optional<std::string> text_in_large_file(uint64_t at) const;
    std::optional<std::vector<int64_t>> int_array_of(const ColumnBinding& c) const;

    const Table* table_;
    size_t position_;
    // The record's bytes, looked up once.
    const uint8_t* bytes_ = nullptr;
    uint32_t id_ = 0;
    // The table when the record has the table's row span of bytes, so that one comparison checks
    // both a handle and the record.
    const Table* direct_ = nullptr;
    bool covered() const { return direct_ != nullptr; }
    // How many of the file's bytes follow the record's start.
    size_t avail() const {
        const std::vector<uint8_t>& d = table_->file.data;
        return bytes_ == nullptr ? 0 : static_cast<size_t>(d.data() + d.size() - bytes_);
    }
};

inline Row::Row(const Table* table, size_t position) : table_(table), position_(position) {
    const RecordRef& r = record();
    const std::vector<uint8_t>& d = table->file.data;
    id_ = r.id;
    const bool in = r.offset <= d.size();
    bytes_ = in ? d.data() + r.offset : nullptr;
    direct_ = in && d.size() - r.offset >= table->row_span ? table : nullptr;
}

inline Row Table::row(size_t position) const { return Row(this, position); }

inline uint64_t ColumnNames::short_word(const uint8_t* p, size_t n) {
    // Loads that together cover every byte, each at its place in the word; overlaps agree.
    if (n >= 4) return uint64_t{load_u32(p)} | (uint64_t{load_u32(p + n - 4)} << (8 * (n - 4)));
    if (n == 0) return 0;
    return uint64_t{p[0]} | (uint64_t{p[n / 2]} << (8 * (n / 2))) | (uint64_t{p[n - 1]} << (8 * (n - 1)));
}
inline uint64_t ColumnNames::short_hash(uint64_t word, size_t n) {
    // The word and the length say the whole name; one multiply spreads them to the top bits
    // that pick the slot.
    const uint64_t h = (word ^ (n * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}
inline uint64_t ColumnNames::hash(std::string_view name) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    const size_t n = name.size();
    if (n <= SHORT) return short_hash(short_word(p, n), n);
    // Word loads that together cover every byte; with the length mixed in, equal hashes of
    // different names come only from the mixing.
    constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull, K2 = 0xBF58476D1CE4E5B9ull;
    uint64_t h = n * K1;
    auto mix = [&](uint64_t w) {
        h = (h ^ w) * K2;
        h ^= h >> 32;
    };
    size_t i = 0;
    for (; i + 8 < n; i += 8) mix(load_u64(p + i));
    mix(load_u64(p + n - 8));
    h *= K1;
    return h ^ (h >> 29);
}
inline bool ColumnNames::same_name(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(a.data());
    const auto* q = reinterpret_cast<const uint8_t*>(b.data());
    if (n >= 8) {
        if (n > 16) return std::memcmp(p, q, n) == 0;
        return load_u64(p) == load_u64(q) && load_u64(p + n - 8) == load_u64(q + n - 8);
    }
    if (n >= 4) return load_u32(p) == load_u32(q) && load_u32(p + n - 4) == load_u32(q + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}
inline std::optional<size_t> ColumnNames::find(const std::vector<ColumnBinding>& columns, std::string_view name) const {
    if (name.size() > SHORT || slots_.empty()) return find_long(columns, name);
    const uint64_t w = short_word(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    for (size_t i = short_hash(w, name.size()) >> shift_;; i = (i + 1) & last_) {
        const Slot& s = slots_[i];
        if (s.column == NONE) return std::nullopt;
        if (s.word == w && s.size == name.size() && s.column < columns.size()) return s.column;
    }
}
inline Column Table::column(std::string_view name) const {
    if (!column_names.empty()) {
        const auto i = column_names.find(columns, name);
        return Column(this, i ? &columns[*i] : nullptr);
    }
    return column_by_map(name);
}

// A handle with a table always has a binding, so one comparison says the column is this row's
// and the record has its bytes. An empty handle (no table) matches a record without them, so the
// slower reads check the table again.
inline std::optional<int64_t> Row::get_int(const Column& column, size_t element) const {
    const ColumnRead& r = column.read_;
    if (column.table_ == direct_) {
        if (element < r.bytes_elements) return static_cast<int64_t>(read_bytes(r, element));
        if (element < r.pallet_elements)
            return static_cast<int64_t>(pallet_read(r, column.pallet_, column.pallet_size_, element));
        if (r.id) return static_cast<int64_t>(id_);
    }
    if (column.table_ != table_) return std::nullopt;
    if (r.id) return static_cast<int64_t>(id_);
    if (element < r.common_elements) return static_cast<int64_t>(common_read(r, *column.common_));
    return int_rest(*column.binding(), element);
}

inline std::optional<int64_t> Row::int_rest(const ColumnBinding& c, size_t element) const {
    const ColumnPlan& p = c.plan;
    if (p.direct == ColumnPlan::Direct::Bytes && covered() && element < p.direct_elements) {
        const uint64_t word = load_u64(bytes_ + p.offset + element * p.stride);
        return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(word << p.left) >> p.right) &
                                    p.field_mask);
    }
    // The id whatever the element and the record's bytes.
    if (p.direct == ColumnPlan::Direct::Id) return static_cast<int64_t>(id_);
    if (direct(c, element)) return static_cast<int64_t>(direct_int(c, element));
    int64_t v = 0;
    if (c.plan.kind != ColumnPlan::Kind::General && planned_int(c, element, v)) return v;
    if (!int_of(c, element, v)) return std::nullopt;
    return v;
}

inline std::optional<float> Row::get_f32(const Column& column, size_t element) const {
    const ColumnRead& r = column.read_;
    if (column.table_ == direct_ && r.word32 && element < r.bytes_elements)
        return std::bit_cast<float>(static_cast<uint32_t>(read_bytes(r, element)));
    if (column.table() != table_) return std::nullopt;
    return f32_by(*column.binding(), element);
}

inline std::optional<float> Row::f32_by(const ColumnBinding& c, size_t element) const {
    if (c.plan.width == 32 && direct_field(c, element))
        return std::bit_cast<float>(static_cast<uint32_t>(direct_int(c, element)));
    int64_t bits = 0;
    // A planned 32-bit field holds the float's bits in its low half, whatever its integer type.
    if (c.source == ColumnSource::Field && c.plan.kind != ColumnPlan::Kind::General && c.plan.width == 32 &&
        planned_int(c, element, bits))
        return std::bit_cast<float>(static_cast<uint32_t>(static_cast<uint64_t>(bits)));
    float v = 0.0f;
    if (!f32_of(c, element, v)) return std::nullopt;
    return v;
}

inline bool Row::planned_int(const ColumnBinding& c, size_t element, int64_t& out) const {
    const ColumnPlan& p = c.plan;
    uint64_t v = 0;
    switch (p.kind) {
        case ColumnPlan::Kind::Id:
            out = static_cast<int64_t>(id_);
            return true;
        case ColumnPlan::Kind::Relation:
            out = static_cast<int64_t>(record().relation.value_or(0));
            return true;
        case ColumnPlan::Kind::Common: {
            if (element >= c.array_length) return false;
            const FieldStorage& fs = table_->file.fields[c.inline_index];
            const uint32_t* value = fs.common_values.find(id_);
            v = value != nullptr ? *value : fs.parameter;
            break;
        }
        case ColumnPlan::Kind::Inline:
        case ColumnPlan::Kind::Bits:
        case ColumnPlan::Kind::Pallet: {
            const size_t avail = this->avail();
            if (element >= c.array_length || element >= avail) return false;
            const uint64_t at = uint64_t{element} * p.stride + p.offset;
            if (at > avail || avail - at < 16) return false;
            v = stored(p, bytes_ + at, element);
            break;
        }
        case ColumnPlan::Kind::General:
            return false;
    }
    out = static_cast<int64_t>(ColumnPlan::extend(v, p.width_mask, p.width_extend));
    return true;
}

inline uint64_t Row::direct_int(const ColumnBinding& c, size_t element) const {
    const ColumnPlan& p = c.plan;
    uint64_t v = 0;
    switch (p.direct) {
        case ColumnPlan::Direct::Bytes:
        case ColumnPlan::Direct::Pallet: {
            const uint64_t word = load_u64(bytes_ + p.offset + element * p.stride);
            v = static_cast<uint64_t>(static_cast<int64_t>(word << p.left) >> p.right) & p.field_mask;
            if (p.direct == ColumnPlan::Direct::Bytes) return v;
            const uint64_t index = p.pallet_start + uint64_t{element} * p.element_step + uint64_t{p.element_count} * v;
            const std::vector<uint32_t>& pallet = table_->file.pallet;
            v = index < pallet.size() ? pallet[static_cast<size_t>(index)] : 0;
            break;
        }
        case ColumnPlan::Direct::Common: {
            const FieldStorage& fs = table_->file.fields[c.inline_index];
            const uint32_t* value = fs.common_values.find(id_);
            v = value != nullptr ? *value : fs.parameter;
            break;
        }
        case ColumnPlan::Direct::Id:
            return id_;
        case ColumnPlan::Direct::None:
            return 0;
    }
    return ColumnPlan::extend(v, p.width_mask, p.width_extend);
}

inline uint64_t Row::stored(const ColumnPlan& p, const uint8_t* at, size_t element) const {
    // Shifting by `shift` and then the next word by 64 - shift, in two steps so that a shift of 0
    // needs no branch.
    const uint64_t raw = (load_u64(at) >> p.shift) | ((load_u64(at + 8) << 1) << (63 - p.shift));
    const uint64_t v = ColumnPlan::extend(raw, p.bits_mask, p.bits_extend);
    if (p.kind != ColumnPlan::Kind::Pallet) return v;
    const uint64_t index = p.pallet_start + uint64_t{element} * p.element_step + uint64_t{p.element_count} * v;
    const std::vector<uint32_t>& pallet = table_->file.pallet;
    return index < pallet.size() ? pallet[static_cast<size_t>(index)] : 0;
}

inline std::optional<std::string> Row::text_in_record(uint64_t at) const {
    // A row's records lie within `records_size` bytes; below 2^62 the sum cannot overflow.
    return table_->file.records_size >= uint64_t{1} << 62 ? text_in_large_file(at) : record_text(at);
}

QF_ALWAYS_INLINE std::optional<std::string> Row::record_text(uint64_t at) const {
    const Wdc5File& f = table_->file;
    // Below the records the difference wraps past any size.
    const uint64_t start = uint64_t{f.record_size} * record().row_position + at - f.records_size;
    if (start > f.strings.size()) return std::string();
    return detail::text(f.strings.data() + start, f.strings.size() - start);
}

inline std::optional<std::string> Row::get_str(const Column& column) const {
    const ColumnRead& r = column.read_;
    if (column.table_ == direct_ && r.text) return record_text(uint64_t{r.offset} + static_cast<uint32_t>(read_bytes(r, 0)));
    if (column.table() != table_) return std::nullopt;
    return str_by(*column.binding());
}

inline std::optional<std::string> Row::str_by(const ColumnBinding& c) const {
    if (c.plan.width == 32 && direct_field(c, 0))
        return text_in_record(c.plan.offset + static_cast<uint32_t>(direct_int(c, 0)));
    return str_of(c);
}

inline std::optional<int64_t> Row::get_int(std::string_view name, size_t element) const {
    return int_by(table_->named(name), element);
}
QF_ALWAYS_INLINE std::optional<int64_t> Row::get_int(const char* name, size_t element) const {
    return int_by(table_->named(name), element);
}
inline std::optional<float> Row::get_f32(std::string_view name, size_t element) const {
    return f32_by(table_->named(name), element);
}
QF_ALWAYS_INLINE std::optional<float> Row::get_f32(const char* name, size_t element) const {
    return f32_by(table_->named(name), element);
}
inline std::optional<std::string> Row::get_str(std::string_view name) const { return str_by(table_->named(name)); }
QF_ALWAYS_INLINE std::optional<std::string> Row::get_str(const char* name) const { return str_by(table_->named(name)); }

inline const ColumnBinding* Table::binding(std::string_view name) const {
    if (column_names.empty()) return column_by_map(name).binding();
    const auto i = column_names.find(columns, name);
    return i ? &columns[*i] : nullptr;
}

namespace detail {
// The columns that tables' serials and names' addresses gave last on this thread: sets of four
// ways, so that the dozen names a scan reads share sets without pushing each other out.
struct alignas(32) NameSlot {
    uint64_t serial = 0;  // 0: empty (no opened table has serial 0)
    const char* name = nullptr;
    uint64_t word = 0;    // a name of up to eight bytes: its bytes, zeros past the end
    uint32_t column = 0;  // the column's index in the table's columns
    bool long_name = false;  // longer than eight bytes: compared with the column's own name
};
inline constexpr size_t NAME_WAYS = 4;
inline constexpr unsigned NAME_SET_BITS = 6;
inline thread_local NameSlot name_slots[(size_t{1} << NAME_SET_BITS) * NAME_WAYS];

// Whether the NUL-terminated `name` spells `stored`; reads no byte of `name` past its end.
inline bool spells(const std::string& stored, const char* name) {
    const size_t n = stored.size();
    for (size_t i = 0; i < n; ++i)
        if (name[i] != stored[i] || name[i] == '\0') return false;
    return name[n] == '\0';
}
// The same against a short name held as a word (names found by a NUL-terminated name hold no
// zero byte); a byte is read only after the ones before it matched, so never past the end.
inline bool spells(uint64_t word, const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    for (; word != 0; word >>= 8, ++p)
        if (*p != static_cast<unsigned char>(word)) return false;
    return *p == 0;
}
}  // namespace detail

QF_ALWAYS_INLINE Table::Named Table::named(const char* name) const {
#if defined(__GNUC__)
    // A literal's bytes are known once this is inlined where it is passed: its hash then folds
    // to a constant and the look-up is one probe of the names, with nothing to remember or check.
    // Anything else (the length or the bytes not known) takes the remembered slots; the folded
    // computation is then dead and leaves no code.
    const size_t n = __builtin_strlen(name);
    if (__builtin_constant_p(n) && n <= 8) {
        const uint64_t word = ColumnNames::short_word(reinterpret_cast<const uint8_t*>(name), n);
        if (__builtin_constant_p(word)) return named_short(word, n);
    }
#endif
    return named_by_address(name);
}

QF_ALWAYS_INLINE Table::Named Table::named_short(uint64_t word, size_t n) const {
    // The slot is known where the name is: its hash folds to a constant. `reads` has a read per
    // column of an opened table; compared in bytes, the bound costs no division.
    const LiteralSlot& s = literal_slots[ColumnNames::short_hash(word, n) >> (64 - LiteralSlot::BITS)];
    const auto read_bytes = static_cast<size_t>(reinterpret_cast<const char*>(reads.data() + reads.size()) -
                                                reinterpret_cast<const char*>(reads.data()));
    if (s.word == word && s.read_offset < read_bytes) {
        return {reinterpret_cast<const ColumnBinding*>(reinterpret_cast<const char*>(columns.data()) + s.binding_offset),
                reinterpret_cast<const ColumnRead*>(reinterpret_cast<const char*>(reads.data()) + s.read_offset)};
    }
    return named_short_slowly(word, n);
}

inline Table::Named Table::named_by_address(const char* name) const {
    // Callers pass the same literal row after row: the slot its address and this table's serial
    // pick remembers the column, checked against the name's own bytes before it is used. Tables
    // put together by hand (serial 0) are never remembered, so they never match a slot.
    const uint64_t key = (reinterpret_cast<uintptr_t>(name) ^ serial) * 0x9E3779B97F4A7C15ull;
    detail::NameSlot* set = detail::name_slots + (key >> (64 - detail::NAME_SET_BITS)) * detail::NAME_WAYS;
    for (size_t w = 0; w < detail::NAME_WAYS; ++w) {
        const detail::NameSlot& slot = set[w];
        if (slot.name == name && slot.serial == serial) {
            // `reads` has a read per column; compared in bytes, the bound costs no division.
            const size_t i = slot.column;
            const auto read_bytes = static_cast<size_t>(reinterpret_cast<const char*>(reads.data() + reads.size()) -
                                                        reinterpret_cast<const char*>(reads.data()));
            if (i * sizeof(ColumnRead) < read_bytes &&
                (slot.long_name ? detail::spells(columns[i].name, name) : detail::spells(slot.word, name)))
                return {&columns[i], &reads[i]};
            break;
        }
    }
    return named_slowly(name, set);
}

}  // namespace quorvex_formats::db2
