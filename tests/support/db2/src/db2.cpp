/*
 * Turns table descriptions into WDC5 bytes and matching .dbd text. TableBuilder gathers columns
 * and rows, then shape() lowers them to a Wdc5Spec for write_wdc5 while dbd() describes the same
 * columns for write_dbd. write_wdc5 works in passes: it collects pallet and common values, fixes
 * the bit layout, builds the string tables, and then emits the header, the shared blocks and each
 * section. The early passes must finish first, because the header states their sizes and the
 * records hold indexes and offsets into their results. Section headers are reserved as zeros and
 * patched once their blocks are written.
 */
#include "support/db2.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "support/bytes.hpp"

namespace support::db2 {

namespace {

// One dense record being filled, with the lowest bit first. Bit offset 13 lands in byte 1 at bit
// 5. Bits are only set, not cleared, so the bytes must start as zeros and fields must not overlap.
// Value bits above width are dropped, and a set bit past the buffer throws through at().
struct BitRecord {
    std::vector<uint8_t> bytes;
    void put(uint32_t bit_offset, uint32_t width, uint64_t value) {
        for (uint32_t b = 0; b < width && b < 64; ++b) {
            if ((value >> b) & 1) {
                uint32_t at = bit_offset + b;
                bytes.at(at / 8) |= static_cast<uint8_t>(1u << (at % 8));
            }
        }
    }
};

// Smallest index width that can number the given count of entries: 5 entries need 3 bits, while 0
// or 1 entry needs none.
uint32_t bits_for(size_t distinct) {
    uint32_t w = 0;
    while ((size_t{1} << w) < distinct) ++w;
    return w;
}

// Bytes of one inline element in a dense record. Text takes 4 for its string offset whatever bits
// says; other widths round down to whole bytes, with 1 as the minimum.
uint32_t inline_bytes(const FieldSpec& f) { return f.text ? 4 : std::max<uint32_t>(f.bits / 8, 1); }

// Elements missing from the cell read as 0, so a cell may list fewer values than the field's array
// length.
uint64_t cell_int(const Cell& c, size_t e) { return e < c.ints.size() ? c.ints[e] : 0; }

// What the early passes work out for one field. The header, storage info and record code all read
// it, which keeps the declared layout and the packed bits in step.
struct FieldPlan {
    uint32_t bit_offset = 0;
    uint32_t width = 0;  // bits in the record
    uint32_t pallet_index_bits = 0;
    std::vector<uint32_t> pallet;                       // values
    std::map<std::vector<uint32_t>, uint32_t> groups;   // pallet group -> index
    std::vector<std::pair<uint32_t, uint32_t>> common;  // id, value
};

}  // namespace

// Every row must hold one cell per field, in field order; a shorter row throws std::out_of_range
// from at(). The returned offsets count from the start of the file.
Wdc5Written write_wdc5(const Wdc5Spec& shape) {
    const size_t nf = shape.fields.size();
    std::vector<FieldPlan> plan(nf);

    // Pallets and common data from every readable row.
    for (size_t i = 0; i < nf; ++i) {
        const FieldSpec& f = shape.fields[i];
        FieldPlan& p = plan[i];
        if (f.storage != Storage::Pallet && f.storage != Storage::PalletArray && f.storage != Storage::Common) continue;
        const uint32_t group = f.storage == Storage::PalletArray ? std::max<uint32_t>(f.array, 1) : 1;
        for (const SectionSpec& s : shape.sections) {
            for (const RowSpec& r : s.rows) {
                const Cell& c = r.cells.at(i);
                if (f.storage == Storage::Common) {
                    uint32_t v = static_cast<uint32_t>(cell_int(c, 0));
                    // Rows holding the default get no entry; the default itself goes into the
                    // field's storage info.
                    if (v != f.common_default) p.common.emplace_back(r.id, v);
                    continue;
                }
                std::vector<uint32_t> g(group);
                for (uint32_t e = 0; e < group; ++e) g[e] = static_cast<uint32_t>(cell_int(c, e));
                // The group's index is the map size before insertion, and its values are appended
                // only when it is new. Groups {7,8}, {9,9}, {7,8} therefore get indexes 0, 1, 0
                // and the pallet 7, 8, 9, 9.
                if (p.groups.emplace(g, static_cast<uint32_t>(p.groups.size())).second) {
                    p.pallet.insert(p.pallet.end(), g.begin(), g.end());
                }
            }
        }
        // An explicit width is taken as given and must be wide enough for the largest index, since
        // higher bits are dropped when packing. A width of 0 derives it, so three distinct groups
        // give 2 bits.
        if (f.storage != Storage::Common) p.pallet_index_bits = f.bits != 0 ? f.bits : bits_for(p.groups.size());
    }

    // Record layout.
    uint32_t cursor = 0;
    for (size_t i = 0; i < nf; ++i) {
        const FieldSpec& f = shape.fields[i];
        FieldPlan& p = plan[i];
        switch (f.storage) {
            case Storage::Inline:
                // Inline fields start on a byte boundary, while bit-packed ones follow directly. A
                // 5-bit field and then a 32-bit inline one get offsets 0 and 8, and the record
                // takes 40 bits, or 5 bytes.
                cursor = (cursor + 7) / 8 * 8;
                p.bit_offset = cursor;
                p.width = inline_bytes(f) * 8 * std::max<uint32_t>(f.array, 1);
                break;
            case Storage::Bitpacked:
            case Storage::BitpackedSigned:
                p.bit_offset = cursor;
                p.width = f.bits;
                break;
            case Storage::Pallet:
            case Storage::PalletArray:
                p.bit_offset = cursor;
                p.width = p.pallet_index_bits;
                break;
            case Storage::Common:
                p.bit_offset = cursor;
                // Common values live outside the record, so the next field starts from the same
                // cursor.
                p.width = 0;
                break;
        }
        cursor += p.width;
    }
    const uint32_t record_size = shape.record_size != 0 ? shape.record_size : (cursor + 7) / 8;

    // String tables (dense): per section, texts in first-use order.
    uint64_t total_records = 0;
    for (const SectionSpec& s : shape.sections) total_records += s.rows.size();
    // Counts the rows of all sections, because string offsets are computed as if all records came
    // first and all string tables followed.
    const uint64_t records_size = total_records * record_size;
    std::vector<std::vector<uint8_t>> strings(shape.sections.size());
    std::vector<std::map<std::string, uint32_t>> string_pos(shape.sections.size());
    uint64_t string_base = 0;
    std::vector<uint64_t> section_string_base(shape.sections.size());
    for (size_t si = 0; si < shape.sections.size(); ++si) {
        section_string_base[si] = string_base;
        // Sparse rows carry their text themselves, so their string tables stay empty.
        if (shape.sparse) continue;
        for (const RowSpec& r : shape.sections[si].rows) {
            for (size_t i = 0; i < nf; ++i) {
                if (!shape.fields[i].text) continue;
                const std::string& t = r.cells.at(i).text;
                // Equal texts within a section share one entry. "a", "b", "a" get positions 0, 2
                // and 0, each entry ending in a NUL. An empty text takes an entry of one NUL byte.
                if (string_pos[si].emplace(t, static_cast<uint32_t>(strings[si].size())).second) {
                    strings[si].insert(strings[si].end(), t.begin(), t.end());
                    strings[si].push_back(0);
                }
            }
        }
        string_base += strings[si].size();
    }

    ByteWriter out;
    // Header.
    out.str("WDC5").u32(5).fixed_str("WDC5", 128);
    // The writes up to the section count must keep the order and widths behind the HDR_ offsets.
    // The magic, version and 128-byte string take 4 + 4 + 128 bytes, which puts the record count
    // at 136.
    out.u32(static_cast<uint32_t>(total_records)).u32(static_cast<uint32_t>(nf)).u32(record_size);
    out.u32(static_cast<uint32_t>(string_base)).u32(shape.table_hash).u32(shape.layout_hash);
    uint32_t min_id = UINT32_MAX, max_id = 0;
    for (const SectionSpec& s : shape.sections)
        for (const RowSpec& r : s.rows) min_id = std::min(min_id, r.id), max_id = std::max(max_id, r.id);
    // Without rows the minimum is still UINT32_MAX, so both ids are written as 0.
    if (min_id > max_id) min_id = 0;
    out.u32(min_id).u32(max_id).u32(0);
    out.u16(static_cast<uint16_t>((shape.sparse ? 0x1 : 0) | (shape.relation_by_id ? 0x2 : 0))).u16(shape.id_index);
    out.u32(static_cast<uint32_t>(nf)).u32(0).u32(0);
    size_t pallet_bytes = 0, common_bytes = 0;
    for (const FieldPlan& p : plan) pallet_bytes += p.pallet.size() * 4, common_bytes += p.common.size() * 8;
    // The sizes follow the entry widths written below: 24 bytes of storage info per field, 8 per
    // common entry (id and value) and 4 per pallet value.
    out.u32(static_cast<uint32_t>(nf * 24)).u32(static_cast<uint32_t>(common_bytes)).u32(static_cast<uint32_t>(pallet_bytes));
    out.u32(static_cast<uint32_t>(shape.sections.size()));

    Wdc5Written w;
    w.record_size = record_size;
    for (const FieldPlan& p : plan) w.bit_offsets.push_back(p.bit_offset);
    for (size_t si = 0; si < shape.sections.size(); ++si) {
        SectionLayout l;
        l.header = out.size();
        // Offsets and sizes are unknown until the section is written, so 40 zero bytes hold its
        // place.
        out.zeros(40);
        w.sections.push_back(l);
    }
    // Field structures: (32 - width, byte offset), skipped by readers.
    for (const FieldPlan& p : plan) out.i16(static_cast<int16_t>(32 - static_cast<int>(std::min<uint32_t>(p.width, 32)))).u16(static_cast<uint16_t>(p.bit_offset / 8));
    w.storage_info = out.size();
    for (size_t i = 0; i < nf; ++i) {
        const FieldSpec& f = shape.fields[i];
        const FieldPlan& p = plan[i];
        // The meaning of the last three words depends on the storage kind; those a kind does not
        // use stay 0. For Common the first word is the default value rather than a bit offset.
        uint32_t additional = 0, c0 = 0, c1 = 0, c2 = 0;
        switch (f.storage) {
            case Storage::Inline: break;
            case Storage::Bitpacked:
            case Storage::BitpackedSigned: c0 = p.bit_offset; c1 = f.bits; break;
            case Storage::Pallet: additional = static_cast<uint32_t>(p.pallet.size() * 4); c0 = p.bit_offset; c1 = p.width; break;
            case Storage::PalletArray:
                additional = static_cast<uint32_t>(p.pallet.size() * 4);
                c0 = p.bit_offset;
                c1 = p.width;
                c2 = std::max<uint32_t>(f.array, 1);
                break;
            case Storage::Common: additional = static_cast<uint32_t>(p.common.size() * 8); c0 = f.common_default; break;
        }
        out.u16(static_cast<uint16_t>(p.bit_offset)).u16(static_cast<uint16_t>(p.width)).u32(additional);
        out.u32(static_cast<uint32_t>(f.storage)).u32(c0).u32(c1).u32(c2);
    }
    w.pallet = out.size();
    // Pallets and then common entries are joined in field order with no separators. A reader finds
    // a field's part by adding up the additional sizes of the earlier fields of that kind.
    for (const FieldPlan& p : plan)
        for (uint32_t v : p.pallet) out.u32(v);
    w.common = out.size();
    for (const FieldPlan& p : plan)
        for (auto [id, v] : p.common) out.u32(id).u32(v);

    uint64_t row_base = 0;
    for (size_t si = 0; si < shape.sections.size(); ++si) {
        const SectionSpec& s = shape.sections[si];
        SectionLayout& l = w.sections[si];
        // Needs both settings: a key hash with unreadable set to false marks the section as
        // encrypted but keeps its data readable.
        const bool zeroed = s.key_hash != 0 && s.unreadable;
        l.records = out.size();
        std::vector<std::pair<uint32_t, uint16_t>> offset_map;
        for (size_t ri = 0; ri < s.rows.size(); ++ri) {
            const RowSpec& r = s.rows[ri];
            if (shape.sparse) {
                // Sparse rows are written byte by byte from the cells, without the packed layout,
                // so their lengths vary and each start and length goes into the offset map.
                const size_t start = out.size();
                for (size_t i = 0; i < nf; ++i) {
                    const FieldSpec& f = shape.fields[i];
                    const Cell& c = r.cells.at(i);
                    if (f.text) {
                        out.cstr(c.text);
                        continue;
                    }
                    const uint32_t n = f.sparse_bytes != 0 ? f.sparse_bytes : std::max<uint32_t>(f.bits / 8, 1);
                    // A value has at most 8 bytes, so wider elements are padded: sparse_bytes of
                    // 12 gives 8 value bytes and 4 zeros.
                    for (uint32_t e = 0; e < std::max<uint32_t>(f.array, 1); ++e) out.uint(cell_int(c, e), std::min<uint32_t>(n, 8)).zeros(n > 8 ? n - 8 : 0);
                }
                // The length is stored in 16 bits, so a row must stay below 65536 bytes.
                offset_map.emplace_back(static_cast<uint32_t>(start), static_cast<uint16_t>(out.size() - start));
                continue;
            }
            BitRecord rec;
            // The 8 spare bytes give fields room to run past an explicit record_size that is too
            // small for them; the resize below cuts the overrun off.
            rec.bytes.assign(record_size + 8, 0);
            const uint64_t row_position = row_base + ri;
            for (size_t i = 0; i < nf; ++i) {
                const FieldSpec& f = shape.fields[i];
                const FieldPlan& p = plan[i];
                const Cell& c = r.cells.at(i);
                switch (f.storage) {
                    case Storage::Inline:
                        if (f.text) {
                            // Text is stored as the distance from the field itself to the string.
                            // With two 8-byte records in one section, a field at byte 4 of the
                            // second record sits at 12; a string at table position 0 sits at 16,
                            // so 4 is stored. Both positions count across sections, which is why
                            // row_base and section_string_base are added.
                            const uint64_t target = records_size + section_string_base[si] + string_pos[si].at(c.text);
                            const uint64_t field_pos = record_size * row_position + p.bit_offset / 8;
                            rec.put(p.bit_offset, 32, target - field_pos);
                        } else {
                            const uint32_t n = inline_bytes(f) * 8;
                            for (uint32_t e = 0; e < std::max<uint32_t>(f.array, 1); ++e) rec.put(p.bit_offset + e * n, std::min<uint32_t>(n, 64), cell_int(c, e));
                        }
                        break;
                    case Storage::Bitpacked:
                    case Storage::BitpackedSigned: rec.put(p.bit_offset, p.width, cell_int(c, 0)); break;
                    case Storage::Pallet:
                    case Storage::PalletArray: {
                        const uint32_t group = f.storage == Storage::PalletArray ? std::max<uint32_t>(f.array, 1) : 1;
                        std::vector<uint32_t> g(group);
                        // The group must be built exactly as in the collecting pass, with the same
                        // length and the same cut to 32 bits, or at() finds no index and throws.
                        for (uint32_t e = 0; e < group; ++e) g[e] = static_cast<uint32_t>(cell_int(c, e));
                        rec.put(p.bit_offset, p.width, plan[i].groups.at(g));
                        break;
                    }
                    case Storage::Common: break;
                }
            }
            rec.bytes.resize(record_size);
            // Clearing comes after packing, so the record keeps its full size.
            if (zeroed) std::fill(rec.bytes.begin(), rec.bytes.end(), 0);
            out.bytes(rec.bytes);
        }
        const size_t records_end = out.size();
        l.strings = out.size();
        if (!shape.sparse) {
            // Zeros of equal length keep the string size in the section header the same as for a
            // readable section.
            if (zeroed) out.zeros(strings[si].size());
            else out.bytes(strings[si]);
        }
        l.id_list = out.size();
        if (s.id_list)
            for (const RowSpec& r : s.rows) out.u32(zeroed ? 0 : r.id);
        const size_t id_list_size = out.size() - l.id_list;
        l.copy_table = out.size();
        // An unreadable section gets no copy entries, and its header count is patched to 0 to
        // agree.
        if (!zeroed)
            for (auto [n, c] : s.copies) out.u32(n).u32(c);
        l.offset_map = out.size();
        if (shape.sparse)
            for (auto [o, sz] : offset_map) out.u32(o).u16(sz);
        l.relationship = out.size();
        std::vector<std::pair<uint32_t, uint32_t>> rel;
        for (size_t ri = 0; ri < s.rows.size(); ++ri) {
            // The key is the row's id or its index within this section, as the header flag says.
            // For the third row with id 42 it is 42 or 2.
            if (s.rows[ri].relation) rel.emplace_back(*s.rows[ri].relation, shape.relation_by_id ? s.rows[ri].id : static_cast<uint32_t>(ri));
        }
        // Without entries the whole block is left out and its size is 0. Otherwise it takes 12
        // bytes for count, minimum and maximum, plus 8 per entry.
        if (!rel.empty() && !zeroed) {
            uint32_t lo = UINT32_MAX, hi = 0;
            for (auto [f, k] : rel) lo = std::min(lo, f), hi = std::max(hi, f);
            out.u32(static_cast<uint32_t>(rel.size())).u32(lo).u32(hi);
            for (auto [f, k] : rel) out.u32(f).u32(k);
        }
        const size_t rel_size = out.size() - l.relationship;
        l.offset_map_ids = out.size();
        if (shape.sparse)
            for (const RowSpec& r : s.rows) out.u32(r.id);
        l.end = out.size();

        // Fills the header reserved earlier. The end offset of the records and the offset map
        // count are set for sparse files and stay 0 for dense ones.
        out.patch_u64(l.header + SEC_KEY_HASH, s.key_hash);
        out.patch_u32(l.header + SEC_FILE_OFFSET, static_cast<uint32_t>(l.records));
        out.patch_u32(l.header + SEC_RECORD_COUNT, static_cast<uint32_t>(s.rows.size()));
        out.patch_u32(l.header + SEC_STRING_SIZE, static_cast<uint32_t>(l.id_list - l.strings));
        out.patch_u32(l.header + SEC_RECORDS_END, shape.sparse ? static_cast<uint32_t>(records_end) : 0);
        out.patch_u32(l.header + SEC_ID_LIST_SIZE, static_cast<uint32_t>(id_list_size));
        out.patch_u32(l.header + SEC_RELATION_SIZE, static_cast<uint32_t>(rel_size));
        out.patch_u32(l.header + SEC_OFFSET_MAP_COUNT, shape.sparse ? static_cast<uint32_t>(offset_map.size()) : 0);
        out.patch_u32(l.header + SEC_COPY_COUNT, zeroed ? 0 : static_cast<uint32_t>(s.copies.size()));
        // Must follow the section's records, since their string offsets use the number of rows
        // before this section.
        row_base += s.rows.size();
    }
    w.bytes = out.take();
    return w;
}

namespace {

// Eight upper-case digits with leading zeros, so 0x2A becomes 0000002A.
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

}  // namespace

// Writes the column list and then one block per definition, each after a blank line. A field line
// joins its optional parts, for example $noninline,id$ID<32> or Flags<u16>[3]. Names and sizes are
// written as given, without checks.
std::string write_dbd(const std::vector<DbdColumn>& columns, const std::vector<DbdDefinitionSpec>& definitions) {
    std::string out = "COLUMNS\n";
    for (const DbdColumn& c : columns) {
        out += c.type;
        if (!c.foreign.empty()) out += "<" + c.foreign + ">";
        out += " " + c.name;
        if (!c.comment.empty()) out += " // " + c.comment;
        out += "\n";
    }
    for (const DbdDefinitionSpec& d : definitions) {
        out += "\n";
        if (!d.layouts.empty()) {
            out += "LAYOUT ";
            for (size_t i = 0; i < d.layouts.size(); ++i) out += (i ? ", " : "") + hex8(d.layouts[i]);
            out += "\n";
        }
        for (const std::string& b : d.builds) out += "BUILD " + b + "\n";
        for (const std::string& c : d.comments) out += "COMMENT " + c + "\n";
        for (const DbdFieldLine& f : d.fields) {
            if (!f.annotations.empty()) {
                out += "$";
                for (size_t i = 0; i < f.annotations.size(); ++i) out += (i ? "," : "") + f.annotations[i];
                out += "$";
            }
            out += f.name;
            if (!f.size.empty()) out += "<" + f.size + ">";
            if (f.array) out += "[" + std::to_string(*f.array) + "]";
            out += "\n";
        }
    }
    return out;
}

// Integers are widened to 64 bits with their sign, and the record writer cuts them to the field's
// width: -1 in a 5-bit field is stored as 31. Floats give their bit pattern, so 1.0f becomes
// 0x3F800000. Text gives no elements, so callers ask text() first.
std::vector<uint64_t> Value::elements() const {
    struct V {
        std::vector<uint64_t> operator()(int64_t v) const { return {static_cast<uint64_t>(v)}; }
        std::vector<uint64_t> operator()(float v) const { return {f32_bits(v)}; }
        std::vector<uint64_t> operator()(const std::string&) const { return {}; }
        std::vector<uint64_t> operator()(const std::vector<int64_t>& v) const { return {v.begin(), v.end()}; }
        std::vector<uint64_t> operator()(const std::vector<float>& v) const {
            std::vector<uint64_t> out;
            for (float f : v) out.push_back(f32_bits(f));
            return out;
        }
    };
    return std::visit(V{}, v_);
}

TableBuilder::TableBuilder(std::string name, uint32_t layout_hash) : name_(std::move(name)), layout_hash_(layout_hash) {}

// With in_record set this must come before the first row(), because row() puts the id cell in
// front of the values as it runs.
TableBuilder& TableBuilder::id(std::string name, bool in_record) {
    id_name_ = std::move(name);
    id_in_record_ = in_record;
    return *this;
}

TableBuilder& TableBuilder::relation(std::string name) {
    relation_name_ = std::move(name);
    return *this;
}

TableBuilder& TableBuilder::column(std::string name, Type type, Col col) {
    columns_.push_back({std::move(name), type, col});
    return *this;
}

// Call this after all column() calls: the count is checked against the columns known so far, and a
// column added later leaves earlier rows a cell short for write_wdc5. The row joins the current
// section.
TableBuilder& TableBuilder::row(uint32_t id, std::vector<Value> values, std::optional<uint32_t> relation) {
    if (values.size() != columns_.size()) throw std::invalid_argument("TableBuilder::row: one value per column");
    RowSpec r;
    r.id = id;
    r.relation = relation;
    if (id_in_record_) r.cells.push_back(Cell::of(id));
    for (const Value& v : values) {
        Cell c;
        if (const std::string* t = v.text()) c.text = *t;
        else c.ints = v.elements();
        r.cells.push_back(std::move(c));
    }
    sections_.back().rows.push_back(std::move(r));
    return *this;
}

TableBuilder& TableBuilder::copy(uint32_t new_id, uint32_t copied_id) {
    sections_.back().copies.emplace_back(new_id, copied_id);
    return *this;
}

TableBuilder& TableBuilder::new_section() {
    // Later row(), copy() and encrypted() calls act on this section; the builder starts out with
    // one.
    sections_.emplace_back();
    return *this;
}

// Marks the whole current section, including rows added to it before or after this call.
TableBuilder& TableBuilder::encrypted(uint64_t key_hash) {
    sections_.back().key_hash = key_hash;
    sections_.back().unreadable = true;
    return *this;
}

TableBuilder& TableBuilder::sparse(bool on) {
    sparse_ = on;
    return *this;
}

TableBuilder& TableBuilder::relation_by_id(bool on) {
    relation_by_id_ = on;
    return *this;
}

// Builds a new spec on each call and leaves the builder unchanged. Field order must match the
// cells made by row(): the id first when it is in the record, then the columns. That puts the id
// at field 0, where the default id_index points.
Wdc5Spec TableBuilder::shape() const {
    Wdc5Spec s;
    s.layout_hash = layout_hash_;
    s.sparse = sparse_;
    s.relation_by_id = relation_by_id_;
    if (id_in_record_) s.fields.push_back({.storage = Storage::Inline, .bits = 32, .sparse_bytes = 4});
    for (const Column& c : columns_) {
        FieldSpec f;
        f.storage = c.col.storage;
        f.array = c.col.array;
        f.text = c.type == Type::String || c.type == Type::LocString;
        const uint32_t size = c.col.bits ? *c.col.bits : 32;
        switch (f.storage) {
            // Sizes round down to whole bytes, with 8 bits as the minimum: 12 becomes 8.
            case Storage::Inline: f.bits = std::max<uint32_t>(size / 8, 1) * 8; break;
            case Storage::Bitpacked:
            case Storage::BitpackedSigned: f.bits = c.col.pack_bits != 0 ? c.col.pack_bits : size; break;
            case Storage::Pallet:
            // A pack_bits of 0 is passed on so that write_wdc5 derives the width from the distinct
            // groups.
            case Storage::PalletArray: f.bits = c.col.pack_bits; break;
            case Storage::Common: f.common_default = c.col.common_default; break;
        }
        // Without a declared size an element takes 4 bytes; declared sizes of 8, 16 and 64 give 1,
        // 2 and 8.
        f.sparse_bytes = !c.col.bits ? 4 : (*c.col.bits < 16 ? 1 : *c.col.bits / 8);
        s.fields.push_back(f);
    }
    s.sections = sections_;
    // Ids go either into the list or into the record, matching the annotations dbd() writes.
    for (SectionSpec& sec : s.sections) sec.id_list = !id_in_record_;
    return s;
}

// Lists the id, the columns and then the relation, using the same layout hash as shape() so that
// the definition matches the file. The relation has no field in shape(), since its values go into
// the relationship block.
std::string TableBuilder::dbd() const {
    std::vector<DbdColumn> cols;
    DbdDefinitionSpec def;
    def.layouts = {layout_hash_};
    def.builds = {"1.0.0.1"};
    if (!id_name_.empty()) {
        cols.push_back({"int", id_name_, "", ""});
        def.fields.push_back({id_name_, id_in_record_ ? std::vector<std::string>{"id"} : std::vector<std::string>{"noninline", "id"}, "32", std::nullopt});
    }
    for (const Column& c : columns_) {
        // Indexed by the value of Type, so the names must keep the order of that enum.
        static const char* names[] = {"int", "float", "string", "locstring"};
        cols.push_back({names[static_cast<int>(c.type)], c.name, "", ""});
        DbdFieldLine f{c.name, {}, "", std::nullopt};
        // A 16-bit unsigned column gives u16; without declared bits the line carries no size.
        if (c.col.bits) f.size = (c.col.is_unsigned ? "u" : "") + std::to_string(*c.col.bits);
        if (c.col.array != 1) f.array = c.col.array;
        def.fields.push_back(std::move(f));
    }
    if (!relation_name_.empty()) {
        cols.push_back({"int", relation_name_, "", ""});
        def.fields.push_back({relation_name_, {"noninline", "relation"}, "32", std::nullopt});
    }
    return write_dbd(cols, {def});
}

}  // namespace support::db2
