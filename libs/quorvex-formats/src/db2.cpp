/*
 * Opens WDC5 tables and reads typed values from their rows. Wdc5File::parse checks the sections
 * and merges them into one list of records and one string block, after which Table::open matches
 * the fields to a definition and works out in advance how each column is read. Dense files have
 * records of fixed size and use those plans, with field_value as the general path; sparse files
 * have records of varying size that are walked field by field. In Table::open the plans must exist
 * before the column reads, and the reads before the extended pallets. Rows and columns refer back
 * to their table, so it has to outlive them.
 */
#include "quorvex_formats/db2.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "quorvex_formats/bytes.hpp"
#include "text.hpp"

namespace quorvex_formats::db2 {

namespace {

constexpr std::string_view FORMAT = "DB2";
constexpr size_t HEADER_SIZE = 204;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr size_t STORAGE_INFO_SIZE = 24;

using u128 = unsigned __int128;

Error truncated(std::string_view what) { return Error::truncated(FORMAT, what); }

// Shifting a 64-bit value by 64 is undefined in C++, so that width is handled apart. mask(8) is
// 255 and mask(0) is 0.
uint64_t mask(uint32_t bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

// Stops at the maximum instead of wrapping, so a sum of absurd sizes fails the range check after
// it rather than passing as a small number.
uint64_t sat_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
uint64_t sat_mul(uint64_t a, uint64_t b) {
    u128 p = static_cast<u128>(a) * b;
    return p > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(p);
}

std::string hash_text(uint32_t h) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", h);
    return buf;
}

// Filled by position from the 40 header bytes, so the members must keep the order in which they
// are stored.
struct SectionHeader {
    uint64_t key_hash;
    uint32_t file_offset;
    uint32_t record_count;
    uint32_t string_table_size;
    uint32_t records_end;
    uint32_t id_list_size;
    uint32_t relationship_size;
    uint32_t offset_map_id_count;
    uint32_t copy_table_count;
};

// Also filled by position. What c0 to c2 mean depends on the storage type and is settled in
// Wdc5File::parse.
struct RawStorage {
    uint16_t bit_offset;
    uint16_t size_bits;
    uint32_t additional_size;
    uint32_t type;
    uint32_t c0, c1, c2;
};

// Reads `count` little-endian u32 values starting at pos (the caller checked the bytes).
std::vector<uint32_t> u32_list(std::span<const uint8_t> data, size_t pos, size_t count) {
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = load_u32(data.data() + pos + 4 * i);
    return out;
}

// The planned integer read of a column of a dense file; General where only the full path reads it
// the same (empty bit fields, pallet indexes that could overflow).
ColumnPlan plan_shape(const Wdc5File& f, const ColumnBinding& c) {
    ColumnPlan p;
    // Ids and relations are not stored in the record's fields, so these plans return below with
    // just their kind.
    if (c.source == ColumnSource::Id) p.kind = ColumnPlan::Kind::Id;
    if (c.source == ColumnSource::Relation) p.kind = ColumnPlan::Kind::Relation;
    if (c.source != ColumnSource::Field || c.inline_index >= f.fields.size()) return p;
    const FieldStorage& fs = f.fields[c.inline_index];
    // A column without a stated size is treated as 32 bits wide.
    const uint32_t w = c.size ? *c.size : 32;
    p.width = w;
    // A full 64-bit value needs no sign extension, and a width of 0 has no sign bit.
    p.value_signed = c.is_signed && c.column_type == dbd::ColumnType::Int && w != 0 && w < 64;
    p.offset = fs.bit_offset / 8;
    switch (fs.kind) {
        case StorageKind::Inline: {
            // Elements lie one after another in whole bytes, at least one each, while a single
            // read never uses more than 8 of them. A 16-bit array therefore advances by 2 bytes
            // and reads 16 bits.
            const uint32_t n = std::max<uint32_t>(w / 8, 1);
            p.kind = ColumnPlan::Kind::Inline;
            p.stride = n;
            p.bits = std::min<uint32_t>(n, 8) * 8;
            return p;
        }
        case StorageKind::Bitpacked:
        case StorageKind::BitpackedSigned:
            if (fs.parameter == 0) return ColumnPlan{};
            p.kind = ColumnPlan::Kind::Bits;
            // A signed field of 64 bits is already complete, which matches the limit of 63 in
            // field_value.
            p.bits_signed = fs.kind == StorageKind::BitpackedSigned && fs.parameter <= 63;
            break;
        case StorageKind::Pallet:
        case StorageKind::PalletArray:
            // Within these bounds the pallet index cannot overflow 64 bits.
            if (fs.parameter > 32 || f.data.size() > 0xFFFFFFFFu) return ColumnPlan{};
            p.kind = ColumnPlan::Kind::Pallet;
            p.pallet_start = fs.pallet_start;
            if (fs.kind == StorageKind::PalletArray) {
                // Array pallets hold the elements of one entry side by side, so the element number
                // is added to the pallet index instead of moving on in the record.
                p.element_step = 1;
                p.element_count = fs.element_count;
            }
            break;
        case StorageKind::Common:
            // Common values are looked up by record id, so there are no bit positions to plan.
            p.kind = ColumnPlan::Kind::Common;
            return p;
    }
    // The offset holds the whole bytes, and the shift the 0 to 7 bits left over.
    p.shift = fs.bit_offset % 8;
    p.bits = std::min<uint32_t>(fs.parameter, 64);
    return p;
}

// The bytes from a record's start that every element of a byte-read plan lies in (a word loaded
// per element); none for the other plans.
std::optional<uint64_t> plan_span(const ColumnPlan& p, uint64_t array_length) {
    const bool bytes = p.kind == ColumnPlan::Kind::Inline || p.kind == ColumnPlan::Kind::Bits ||
                       p.kind == ColumnPlan::Kind::Pallet;
    // Elements beyond 2^32 could wrap a pallet index; no real column comes near.
    if (!bytes || array_length == 0 || array_length > 0xFFFFFFFFu) return std::nullopt;
    // Start of the last element plus the 8 bytes of its load: offset 12, stride 4 and three
    // elements give 12 + 8 + 8 = 28. Saturation makes impossible sizes fail the later comparison.
    return sat_add(sat_add(p.offset, sat_mul(array_length - 1, p.stride)), 8);
}

// The direct read of a byte-read plan: the value's low `n` bits of the stored field, arithmetic or
// not, with the extra mask, the same as masking and extending for the stored width and then for
// the column width. None when those bits do not lie in one word (or there are none).
void plan_direct(ColumnPlan& p) {
    if (p.kind == ColumnPlan::Kind::Pallet) {
        // The index alone, unsigned; the column width applies to the pallet's value.
        if (p.bits == 0 || p.shift + p.bits > 64) return;
        p.direct = ColumnPlan::Direct::Pallet;
        // The left shift drops the bits above the field and the right shift drops those below it:
        // a shift of 3 with 5 bits gives 56 and 59.
        p.left = static_cast<uint8_t>(64 - p.shift - p.bits);
        p.right = static_cast<uint8_t>(64 - p.bits);
        p.field_mask = mask(p.bits);
        return;
    }
    const uint32_t b = p.bits;
    const bool bits_signed = p.bits_extend != 0;  // sign-extended from b < 64 bits
    const uint32_t w = p.width;
    uint32_t n = 0;
    uint64_t m = 0;
    // A right shift that copies the sign treats the top bit kept as a sign. If the stored field is
    // unsigned and narrower than the column, that is wrong, and the mask removes the copies: 5
    // stored bits of value 31 in a signed 8-bit column must stay 31 and not become -1.
    if (p.width_extend != 0) {  // sign-extended from 0 < w < 64 bits
        n = std::min(w, b);
        m = w > b && !bits_signed ? mask(b) : ~uint64_t{0};
    } else if (bits_signed && w > b) {
        n = b;
        m = mask(w);
    } else {
        n = std::min(w, b);
        m = mask(n);
    }
    // Nothing to read, or bits that continue in a ninth byte: a shift of 7 with 60 bits needs 67.
    // The plan then keeps no direct form and the slower read applies.
    if (n == 0 || p.shift + n > 64) return;
    p.direct = ColumnPlan::Direct::Bytes;
    p.left = static_cast<uint8_t>(64 - p.shift - n);
    p.right = static_cast<uint8_t>(64 - n);
    p.field_mask = m;
}

// Completes the shape with masks and extension shifts, then marks the plan direct where a single
// load gives the value. The masks must be set first, because plan_direct reads them.
ColumnPlan plan_for(const Wdc5File& f, const ColumnBinding& c) {
    ColumnPlan p = plan_shape(f, c);
    p.bits_mask = mask(p.bits);
    p.bits_extend = p.bits_signed && p.bits > 0 && p.bits < 64 ? 64 - p.bits : 0;
    p.width_mask = mask(p.width);
    p.width_extend = p.value_signed ? 64 - p.width : 0;
    // Direct when it lies within the record and the word a load takes past its end.
    const auto span = plan_span(p, c.array_length);
    // Accepts a load that runs up to 8 bytes past the record. With 20-byte records, a field at
    // offset 16 has a span of 24, within the limit of 28. Table::open collects the largest such
    // span in row_span.
    if (span && *span <= uint64_t{f.record_size} + 8) plan_direct(p);
    if (p.kind == ColumnPlan::Kind::Common) p.direct = ColumnPlan::Direct::Common;
    p.direct_elements = c.array_length;
    if (p.kind == ColumnPlan::Kind::Id) {
        p.direct = ColumnPlan::Direct::Id;
        p.direct_elements = ~uint64_t{0};  // the id whatever the element
    }
    return p;
}

}  // namespace

// Takes the bytes by value because the result ends up owning them. Each size is checked against
// the buffer before it is used, and records keep offsets rather than pointers, so the file object
// can be moved.
Result<Wdc5File> Wdc5File::parse(std::vector<uint8_t> bytes) {
    if (auto m = check_magic(bytes, "WDC5", FORMAT, "WDC5"); !m) return platform::err(std::move(m).error());
    if (bytes.size() < HEADER_SIZE) return platform::err(truncated("header"));

    const std::span<const uint8_t> d(bytes);
    const uint8_t* h = d.data();
    Wdc5File f;
    f.field_count = load_u32(h + 140);
    f.record_size = load_u32(h + 144);
    f.table_hash = load_u32(h + 152);
    f.layout_hash = load_u32(h + 156);
    f.flags = load_u16(h + 172);
    f.id_index = load_u16(h + 174);
    const uint32_t storage_info_size = load_u32(h + 188);
    const uint32_t common_size = load_u32(h + 192);
    const uint32_t pallet_size = load_u32(h + 196);
    const uint32_t section_count = load_u32(h + 200);
    f.sparse = (f.flags & 0x1) != 0;
    const bool relation_by_id = (f.flags & 0x2) != 0;

    std::vector<SectionHeader> sections;
    // The count is still unchecked here, so it may not decide how much memory is reserved. The
    // loop below stops at the first header that does not fit.
    sections.reserve(std::min<uint32_t>(section_count, 64));
    for (uint64_t i = 0; i < section_count; ++i) {
        const uint64_t end = HEADER_SIZE + SECTION_HEADER_SIZE * (i + 1);
        if (end > d.size()) return platform::err(truncated("section headers"));
        const uint8_t* s = h + (end - SECTION_HEADER_SIZE);
        sections.push_back({load_u64(s), load_u32(s + 8), load_u32(s + 12), load_u32(s + 16), load_u32(s + 20),
                            load_u32(s + 24), load_u32(s + 28), load_u32(s + 32), load_u32(s + 36)});
    }

    // The two sizes come from separate header words; agreement here means that the storage entries
    // can be stepped through by field number.
    if (uint64_t{f.field_count} * STORAGE_INFO_SIZE != storage_info_size) {
        return platform::err(Error::invalid(FORMAT, std::to_string(f.field_count) + " fields but " +
                                                        std::to_string(storage_info_size) + " bytes of storage info"));
    }

    // Storage info follows the section headers and a table of 4 bytes per field, which is skipped.
    const uint64_t info_start = HEADER_SIZE + SECTION_HEADER_SIZE * uint64_t{section_count} + 4 * uint64_t{f.field_count};
    std::vector<RawStorage> raw;
    for (uint64_t i = 0; i < f.field_count; ++i) {
        const uint64_t at = info_start + STORAGE_INFO_SIZE * i;
        if (!fits(d.size(), at, STORAGE_INFO_SIZE)) return platform::err(truncated("field storage info"));
        // Reserved only once the first entry is known to fit.
        if (raw.empty()) raw.reserve(f.field_count);
        const uint8_t* p = h + at;
        raw.push_back({load_u16(p), load_u16(p + 2), load_u32(p + 4), load_u32(p + 8), load_u32(p + 12),
                       load_u32(p + 16), load_u32(p + 20)});
    }

    const uint64_t pallet_start = info_start + uint64_t{storage_info_size};
    if (!fits(d.size(), pallet_start, pallet_size)) return platform::err(truncated("pallet data"));
    const uint64_t common_start = pallet_start + pallet_size;
    if (!fits(d.size(), common_start, common_size)) return platform::err(truncated("common data"));
    f.pallet = u32_list(d, static_cast<size_t>(pallet_start), pallet_size / 4);

    // Pallet and common data lie end to end in field order without stored start positions, so both
    // are summed up while walking. Pallet sizes of 16 and 8 bytes give starts 0 and 4, and the
    // next pallet field starts at 6.
    uint64_t pallet_index = 0;
    uint64_t common_offset = 0;
    f.fields.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const RawStorage& r = raw[i];
        // Tested before the cast, so that the switch sees only the six known kinds.
        if (r.type > 5) {
            return platform::err(Error::invalid(
                FORMAT, "field " + std::to_string(i) + ": unknown storage type " + std::to_string(r.type)));
        }
        FieldStorage fs;
        fs.kind = static_cast<StorageKind>(r.type);
        fs.bit_offset = r.bit_offset;
        fs.size_bits = r.size_bits;
        fs.pallet_start = static_cast<uint32_t>(std::min<uint64_t>(pallet_index, std::numeric_limits<uint32_t>::max()));
        switch (fs.kind) {
            case StorageKind::Inline: break;
            // The parameter is a bit width for the packed kinds, but the default value for Common.
            case StorageKind::Bitpacked:
            case StorageKind::BitpackedSigned:
            case StorageKind::Pallet: fs.parameter = r.c1; break;
            case StorageKind::PalletArray:
                fs.parameter = r.c1;
                // An element count of 0 is taken as 1, so that different stored indexes still lead
                // to different entries.
                fs.element_count = r.c2 == 0 ? 1 : r.c2;
                break;
            case StorageKind::Common: fs.parameter = r.c0; break;
        }
        if (fs.kind == StorageKind::Pallet || fs.kind == StorageKind::PalletArray) pallet_index += r.additional_size / 4;
        if (fs.kind == StorageKind::Common) {
            const uint64_t end = common_offset + r.additional_size;
            if (end > common_size) return platform::err(truncated("common data"));
            const uint8_t* p = h + common_start + common_offset;
            const size_t entries = r.additional_size / 8;
            fs.common.reserve(entries);
            // Pairs of record id and value; a later pair for the same id replaces the earlier one.
            for (size_t k = 0; k < entries; ++k) fs.common.insert_or_assign(load_u32(p + 8 * k), load_u32(p + 8 * k + 4));
            fs.common_values = IdValues(fs.common);
            common_offset = end;
        }
        f.fields.push_back(std::move(fs));
    }

    // Counts the records of all sections, even those skipped later, because string offsets are
    // measured over all records together.
    uint64_t total_records = 0;
    for (const SectionHeader& s : sections) total_records += s.record_count;
    f.records_size = sat_mul(total_records, f.record_size);

    // Number of records in the sections before this one. It also advances for skipped sections, so
    // row positions stay true to the file.
    uint64_t row_base = 0;
    // Bytes the sections claim so far. Real sections are disjoint, so they never claim more than
    // the file holds; overlapping ones could otherwise multiply rows and strings without bound.
    uint64_t claimed = 0;
    auto claim = [&](uint64_t n) {
        claimed = sat_add(claimed, n);
        return claimed <= d.size();
    };
    const auto overlap = [&] {
        return Error::invalid(FORMAT, "sections claim " + std::to_string(claimed) + " bytes, file has " +
                                          std::to_string(d.size()));
    };
    for (const SectionHeader& s : sections) {
        uint64_t pos = s.file_offset;
        // Sparse records vary in size, so their length comes from the end position, and an end
        // before the start counts as empty.
        const uint64_t records_len =
            f.sparse ? (s.records_end >= s.file_offset ? uint64_t{s.records_end} - s.file_offset : 0)
                     : uint64_t{s.record_count} * f.record_size;
        if (!fits(d.size(), pos, records_len)) return platform::err(truncated("records"));
        // Records of zero bytes cannot vouch for the count; it must stay within what the file could index.
        if (!f.sparse && f.record_size == 0 && s.record_count > d.size()) return platform::err(truncated("records"));
        const std::span<const uint8_t> record_data = d.subspan(static_cast<size_t>(pos), static_cast<size_t>(records_len));
        pos += records_len;

        const uint64_t strings_len = f.sparse ? 0 : s.string_table_size;
        if (!fits(d.size(), pos, strings_len)) return platform::err(truncated("string table"));
        // String blocks are joined in section order. This comes before the test for encrypted
        // sections, since leaving out a block would shift the strings of all later ones.
        f.strings.insert(f.strings.end(), d.begin() + static_cast<ptrdiff_t>(pos),
                         d.begin() + static_cast<ptrdiff_t>(pos + strings_len));
        pos += strings_len;

        if (!fits(d.size(), pos, s.id_list_size)) return platform::err(truncated("id list"));
        // Zero-byte records count one byte each here.
        if (!claim(std::max<uint64_t>(records_len, f.sparse || f.record_size != 0 ? 0 : s.record_count)) ||
            !claim(strings_len) || !claim(s.id_list_size)) {
            return platform::err(overlap());
        }
        const std::vector<uint32_t> ids = u32_list(d, static_cast<size_t>(pos), s.id_list_size / 4);
        pos += s.id_list_size;

        // A section with a key whose records or ids are all zero has not been decrypted. It is
        // counted and skipped, not treated as an error. A section without record bytes also counts
        // as zero, whereas an empty id list does not.
        if (s.key_hash != 0) {
            const bool data_zero = std::all_of(record_data.begin(), record_data.end(), [](uint8_t b) { return b == 0; });
            const bool ids_zero = !ids.empty() && std::all_of(ids.begin(), ids.end(), [](uint32_t v) { return v == 0; });
            if (data_zero || ids_zero) {
                ++f.encrypted_sections;
                row_base += s.record_count;
                continue;
            }
        }

        const uint64_t copy_len = uint64_t{s.copy_table_count} * 8;
        if (!fits(d.size(), pos, copy_len)) return platform::err(truncated("copy table"));
        const uint64_t copy_pos = pos;
        pos += copy_len;

        // Each map entry is 6 bytes: a 32-bit file offset and a 16-bit record size.
        const uint64_t map_len = f.sparse ? uint64_t{s.offset_map_id_count} * 6 : 0;
        if (!fits(d.size(), pos, map_len)) return platform::err(truncated("offset map"));
        const uint64_t map_pos = pos;
        pos += map_len;

        if (!claim(copy_len) || !claim(map_len)) return platform::err(overlap());
        std::unordered_map<uint32_t, uint32_t> relations;
        if (s.relationship_size != 0) {
            if (!fits(d.size(), pos, s.relationship_size)) return platform::err(truncated("relationship map"));
            if (!claim(s.relationship_size)) return platform::err(overlap());
            const uint8_t* r = h + pos;
            const uint32_t count = s.relationship_size >= 4 ? load_u32(r) : 0;
            for (uint64_t k = 0; k < count; ++k) {
                // Entry k takes bytes 12 + 8 * k up to 20 + 8 * k, after a 12-byte head.
                if (20 + 8 * k > s.relationship_size) return platform::err(truncated("relationship entries"));
                // Reserved after the first check, which proves at least 20 bytes, so the
                // subtraction of 12 cannot go below zero.
                if (relations.empty()) relations.reserve(std::min<uint64_t>(count, (s.relationship_size - 12) / 8));
                // Keyed by the second word of a pair; the first is the related id.
                relations.insert_or_assign(load_u32(r + 16 + 8 * k), load_u32(r + 12 + 8 * k));
            }
            pos += s.relationship_size;
        }
        // The key is a record id or a position within the section, depending on a header flag.
        // Callers must pass the matching one.
        auto relation_of = [&](uint32_t key) -> std::optional<uint32_t> {
            if (relations.empty()) return std::nullopt;
            auto it = relations.find(key);
            if (it == relations.end()) return std::nullopt;
            return it->second;
        };

        // Marks where this section's rows begin, so that the copy table finds only rows of its own
        // section.
        const size_t first_row = f.records.size();
        if (!f.sparse) {
            f.records.reserve(first_row + s.record_count);
            for (uint32_t i = 0; i < s.record_count; ++i) {
                RecordRef ref;
                ref.offset = static_cast<size_t>(s.file_offset + uint64_t{i} * f.record_size);
                // Without a listed id, the id is read from the record's own field. This goes
                // through read_field_in with d, because f.data stays empty until the end of the
                // parse.
                ref.id = i < ids.size() ? ids[i]
                                        : static_cast<uint32_t>(f.read_field_in(d, ref.offset, f.id_index, 0, 32, 0));
                ref.relation = relation_of(relation_by_id ? ref.id : i);
                ref.row_position = static_cast<size_t>(row_base + i);
                f.records.push_back(ref);
            }
        } else {
            // The ids of the map entries follow the relationship data. If they do not fit, the
            // plain id list is used, and an entry with an id in neither list is skipped.
            const uint64_t omid_len = uint64_t{s.offset_map_id_count} * 4;
            std::vector<uint32_t> map_ids;
            if (fits(d.size(), pos, omid_len)) map_ids = u32_list(d, static_cast<size_t>(pos), s.offset_map_id_count);
            for (uint32_t j = 0; j < s.offset_map_id_count; ++j) {
                const uint8_t* e = h + map_pos + 6 * uint64_t{j};
                const uint32_t offset = load_u32(e);
                const uint16_t size = load_u16(e + 4);
                // A zero offset or size marks an entry without a record. Its number is still used
                // up, so row positions match the map.
                if (offset == 0 || size == 0) continue;
                RecordRef ref;
                if (j < map_ids.size()) ref.id = map_ids[j];
                else if (j < ids.size()) ref.id = ids[j];
                else continue;
                ref.offset = offset;
                ref.size = size;
                ref.relation = relation_of(relation_by_id ? ref.id : j);
                ref.row_position = static_cast<size_t>(row_base + j);
                f.records.push_back(ref);
            }
        }

        if (s.copy_table_count != 0) {
            std::unordered_map<uint32_t, size_t> by_id;
            by_id.reserve(f.records.size() - first_row);
            // Built before any copy is added, so a copy can only refer to a stored record and not
            // to another copy.
            for (size_t k = first_row; k < f.records.size(); ++k) by_id.insert_or_assign(f.records[k].id, k);
            for (uint32_t k = 0; k < s.copy_table_count; ++k) {
                const uint8_t* e = h + copy_pos + 8 * uint64_t{k};
                auto it = by_id.find(load_u32(e + 4));
                if (it == by_id.end()) continue;
                // Copied by value, since push_back may move the vector's storage. The new row
                // shares offset, position and relation with its source and differs in id, so
                // Common columns can still give it its own value.
                RecordRef copy = f.records[it->second];
                copy.id = load_u32(e);
                f.records.push_back(copy);
            }
        }
        row_base += s.record_count;
    }

    // Moved only now, because d and h have pointed into this buffer during the whole parse.
    f.data = std::move(bytes);
    return f;
}

namespace {

// A field value of one record over `d`; 0 for every out-of-range case. Compiled into each row
// getter: a call per value is a large part of a table scan.
QF_ALWAYS_INLINE uint64_t field_value(const Wdc5File& f, std::span<const uint8_t> d, size_t record_offset, size_t field,
                            size_t element, uint32_t bit_width, uint32_t id) {
    const auto& fields = f.fields;
    const auto& pallet = f.pallet;

    if (field >= fields.size()) return 0;
    const FieldStorage& fs = fields[field];
    switch (fs.kind) {
        case StorageKind::Bitpacked:
        case StorageKind::BitpackedSigned:
        case StorageKind::Pallet:
        case StorageKind::PalletArray: {
            const uint64_t p = uint64_t{record_offset} + fs.bit_offset / 8;
            const uint32_t shift = fs.bit_offset % 8;
            uint64_t v = 0;
            if (p < d.size()) {
                // Sixteen bytes are taken because a 64-bit field that starts inside a byte spreads
                // over nine.
                const size_t n = std::min<uint64_t>(16, d.size() - p);
                uint64_t lo = 0, hi = 0;
                if (n == 16) {
                    lo = load_u64(d.data() + p);
                    hi = load_u64(d.data() + p + 8);
                } else {
                    // The last bytes of the file: the missing ones read as zero.
                    uint8_t buf[16] = {0};
                    std::memcpy(buf, d.data() + p, n);
                    lo = load_u64(buf);
                    hi = load_u64(buf + 8);
                }
                // Without a shift the second word is not needed, and shifting it by 64 would be
                // undefined.
                v = shift == 0 ? lo : (lo >> shift) | (hi << (64 - shift));
            }
            const uint32_t m = fs.parameter;
            if (fs.kind == StorageKind::Bitpacked || fs.kind == StorageKind::BitpackedSigned) {
                if (m == 0 || p >= d.size()) return 0;
                uint64_t out = v & mask(m);
                // Fills the bits above the field when its top bit is set: 4 bits holding 10 become
                // -6.
                if (fs.kind == StorageKind::BitpackedSigned && m <= 63 && ((out >> (m - 1)) & 1)) out |= ~mask(m);
                return out;
            }
            // Computed in 128 bits so that it cannot wrap back into the pallet; an index past the
            // end gives 0. For an array, start 10, 3 elements per entry, stored index 2 and
            // element 1 lead to 10 + 1 + 6 = 17.
            u128 index = fs.pallet_start;
            if (fs.kind == StorageKind::Pallet) {
                if (m != 0) index += v & mask(m);
            } else {
                index += element;
                if (m != 0) index += static_cast<u128>(fs.element_count) * (v & mask(m));
            }
            return index < pallet.size() ? pallet[static_cast<size_t>(index)] : 0;
        }
        case StorageKind::Common: {
            // The table lists exceptions; an id that is not in it has the field's default value.
            const uint32_t* v = fs.common_values.find(id);
            return v != nullptr ? *v : fs.parameter;
        }
        case StorageKind::Inline: {
            const uint64_t n = std::max<uint32_t>(bit_width / 8, 1);
            const u128 pos = static_cast<u128>(record_offset) + static_cast<u128>(element) * n + fs.bit_offset / 8;
            const size_t len = static_cast<size_t>(std::min<uint64_t>(n, 8));
            if (pos > d.size() || len > d.size() - static_cast<size_t>(pos)) return 0;
            const size_t at = static_cast<size_t>(pos);
            // With 8 bytes left, one load and a mask are enough. Near the end of the buffer only
            // the field's own bytes are copied, as a full load would read past it.
            if (d.size() - at >= 8) return load_u64(d.data() + at) & mask(static_cast<uint32_t>(len * 8));
            uint8_t buf[8] = {0};
            std::memcpy(buf, d.data() + at, len);
            return load_u64(buf);
        }
    }
    return 0;
}

}  // namespace

uint64_t Wdc5File::read_field(size_t record_offset, size_t field, size_t element, uint32_t bit_width,
                              uint32_t id) const {
    return field_value(*this, data, record_offset, field, element, bit_width, id);
}

// Reads from a given buffer rather than from data, as needed while the file is still being parsed.
uint64_t Wdc5File::read_field_in(std::span<const uint8_t> d, size_t record_offset, size_t field, size_t element,
                                 uint32_t bit_width, uint32_t id) const {
    return field_value(*this, d, record_offset, field, element, bit_width, id);
}

namespace {

// Gives each pallet read an extended copy of the file's pallet for its column width, one copy per
// width; a read past the widths one set index can hold reads through its binding instead.
void extend_pallets(Table& t) {
    std::vector<std::pair<uint64_t, uint8_t>> widths;
    for (ColumnRead& r : t.reads) {
        if (r.pallet_elements == 0) continue;
        const std::pair<uint64_t, uint8_t> w{r.width_mask, r.width_extend};
        // Columns with the same width and signedness share one copy, so a pallet is extended once
        // per distinct pair and not once per column.
        size_t set = std::find(widths.begin(), widths.end(), w) - widths.begin();
        if (set == widths.size()) {
            // The set number is kept in 8 bits, so at most 256 copies can be named. Setting the
            // element count to 0 turns the fast pallet read off for this column.
            if (set > std::numeric_limits<uint8_t>::max()) {
                r.pallet_elements = 0;
                continue;
            }
            widths.push_back(w);
            std::vector<uint64_t>& extended = t.pallets.emplace_back(t.file.pallet.size());
            for (size_t i = 0; i < extended.size(); ++i)
                extended[i] = ColumnPlan::extend(t.file.pallet[i], w.first, w.second);
        }
        r.pallet_set = static_cast<uint8_t>(set);
    }
}

}  // namespace

// Binds a parsed file to the definition for its layout hash and prepares all lookups. Fails when
// no definition matches or when the number of inline fields differs.
Result<Table> Table::open(std::string name, std::vector<uint8_t> bytes, const dbd::Dbd& definitions) {
    auto parsed = Wdc5File::parse(std::move(bytes));
    if (!parsed) return platform::err(std::move(parsed).error());
    static std::atomic<uint64_t> last_serial{0};
    Table t;
    // Numbers start at 1 and are not reused while the process runs, so 0 marks a table that was
    // not opened here. Uniqueness is all that matters, so relaxed ordering is enough.
    t.serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    t.file = std::move(parsed).value();
    const dbd::Definition* def = definitions.layout(t.file.layout_hash);
    if (def == nullptr) {
        return platform::err(Error::invalid(FORMAT, name + ": no WoWDBDefs definition for layout " +
                                                        hash_text(t.file.layout_hash) + " - update the definitions"));
    }
    uint32_t inline_count = 0;
    t.columns.reserve(def->fields.size());
    for (const dbd::DbdField& f : def->fields) {
        ColumnBinding c;
        if (f.noninline) {
            c.source = (f.relation && !f.id) ? ColumnSource::Relation : ColumnSource::Id;
        } else {
            c.source = ColumnSource::Field;
            // Only fields stored in the record take a number, so this index counts them alone and
            // differs from the column's position once a non-inline column precedes it.
            c.inline_index = inline_count++;
        }
        c.name = f.name;
        c.array_length = f.array_length;
        c.size = f.size;
        c.is_signed = f.is_signed;
        c.id = f.id;
        c.relation = f.relation;
        c.noninline = f.noninline;
        c.column_type = f.column_type;
        t.columns.push_back(std::move(c));
    }
    // With a different count, columns would be tied to the wrong stored fields and return
    // plausible but false values.
    if (inline_count != t.file.field_count) {
        return platform::err(Error::invalid(FORMAT, name + ": definition for layout " + hash_text(t.file.layout_hash) +
                                                        " has " + std::to_string(inline_count) +
                                                        " inline fields, file has " + std::to_string(t.file.field_count)));
    }
    t.column_index.reserve(t.columns.size());
    // The last of several columns with the same name wins, as it also does in ColumnNames::build.
    for (size_t i = 0; i < t.columns.size(); ++i) t.column_index.insert_or_assign(t.columns[i].name, i);
    t.column_names.build(t.columns);
    if (!t.file.sparse) {
        for (ColumnBinding& c : t.columns) {
            c.plan = plan_for(t.file, c);
            // These direct kinds are set only after plan_span returned a value, so the dereference
            // below has one.
            if (c.plan.direct == ColumnPlan::Direct::Bytes || c.plan.direct == ColumnPlan::Direct::Pallet)
                t.row_span = std::max<size_t>(t.row_span, *plan_span(c.plan, c.array_length));
        }
    }
    t.reads.reserve(t.columns.size());
    // Kept in step with columns, so one index serves both lists; named_slowly and Column rely on
    // that.
    for (const ColumnBinding& c : t.columns) t.reads.push_back(ColumnRead::of(c, t.file));
    extend_pallets(t);
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const std::string& n = t.columns[i].name;
        const uint64_t binding_offset = uint64_t{i} * sizeof(ColumnBinding);
        // Only names that pack into one 8-byte word without a NUL qualify. Others are left to the
        // regular lookups.
        if (n.size() > 8 || n.find('\0') != std::string::npos || binding_offset >= LiteralSlot::NONE) continue;
        const uint64_t word = ColumnNames::short_word(reinterpret_cast<const uint8_t*>(n.data()), n.size());
        // The top bits of the hash choose the slot. There is no probing, so a colliding name
        // simply gets no slot.
        LiteralSlot& s = t.literal_slots[ColumnNames::short_hash(word, n.size()) >> (64 - LiteralSlot::BITS)];
        // The first name of a slot keeps it; a later column of the same name takes it over, as
        // the search finds the last column of a name.
        if (s.read_offset != LiteralSlot::NONE && s.word != word) continue;
        s = {word, static_cast<uint32_t>(binding_offset), static_cast<uint32_t>(i * sizeof(ColumnRead))};
    }
    t.id_index.reserve(t.file.records.size());
    // If an id occurs more than once, its last row is the one found.
    for (size_t i = 0; i < t.file.records.size(); ++i) t.id_index.insert_or_assign(t.file.records[i].id, i);
    if (t.file.sparse) {
        std::vector<SparseEntry> layout;
        for (const ColumnBinding& c : t.columns) {
            // Only inline fields enter, so the list can be indexed by inline_index.
            if (c.source != ColumnSource::Field) continue;
            SparseEntry e;
            e.element_count = c.array_length == 0 ? 1 : c.array_length;
            e.text = dbd::is_text(c.column_type);
            // Sizes in whole bytes: 4 when none is given, 1 for anything under 16 bits, and
            // otherwise a byte for every 8 bits.
            e.element_size = !c.size ? 4 : (*c.size < 16 ? 1 : *c.size / 8);
            layout.push_back(e);
        }
        t.sparse_layout = std::move(layout);
    }
    t.name = std::move(name);
    return t;
}

// The row keeps a pointer to this table, so it must not be used after the table is moved or
// destroyed.
std::optional<Row> Table::row_index(uint32_t id) const {
    auto it = id_index.find(id);
    if (it == id_index.end()) return std::nullopt;
    return Row(this, it->second);
}

namespace {

// Bits of a flat hash table's size for `entries`: at least 8 slots, at most half of them full.
uint32_t slot_bits(size_t entries) {
    // Five entries need at least 10 slots and get 16. At least half stay free, which guarantees
    // that a search by probing reaches an empty slot and ends.
    uint32_t bits = 3;
    while ((size_t{1} << bits) < 2 * entries) ++bits;
    return bits;
}

}  // namespace

namespace {

// The NUL-terminated text at `start` (up to the end of the bytes), invalid UTF-8 replaced.
std::optional<std::string> text_at(const std::vector<uint8_t>& bytes, size_t start) {
    return detail::text(bytes.data() + start, bytes.size() - start);
}

}  // namespace

// One pass finds the end and sees whether any byte needs decoding.
std::optional<std::string> detail::text_at(const uint8_t* begin, size_t rest) {
    constexpr uint64_t LOW = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    // Gathers the top bits of the bytes before the NUL. If it stays 0 the text is plain ASCII and
    // can be copied unchanged.
    uint64_t high = 0;
    size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes at a time: a mask of the zero bytes and one of the high bits.
    for (; i + 16 <= rest; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
        const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        const auto top = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (zero != 0) {
            const auto n = static_cast<unsigned>(std::countr_zero(zero));
            // Only bytes before the NUL count, as whatever follows it may be anything. With the
            // NUL at byte 3 the mask is 7.
            if ((top & ((1u << n) - 1)) != 0 || high != 0) return text_lossy(begin, i + n);
            return std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(begin), i + n);
        }
        high |= top;
    }
#endif
    for (; i + 8 <= rest; i += 8) {
        const uint64_t w = load_u64(begin + i);
        // Borrows can set false marks above the first zero byte but never below it, so only the
        // lowest mark is used.
        const uint64_t zero = (w - LOW) & ~w & HIGH;  // its lowest bit marks the first zero byte
        if (zero != 0) {
            // Rounds the mark down to the number of bits before the zero byte: a NUL in byte 3 is
            // marked at bit 31 and gives 24.
            const unsigned before = static_cast<unsigned>(std::countr_zero(zero)) & ~7u;
            // Skipped for 0, where the shift would be by 64. For 24 bits the mask covers the top
            // bits of the three bytes before the NUL.
            if (before != 0) high |= w & (HIGH >> (64 - before));
            i += before / 8;
            break;
        }
        high |= w & HIGH;
    }
    // Handles the last bytes, fewer than 8. After a NUL was found above, the loop stops at once on
    // that same byte.
    if (i + 8 > rest)
        for (; i < rest && begin[i] != 0; ++i) high |= begin[i] & 0x80u;
    if (high != 0) return text_lossy(begin, i);
    return std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(begin), i);
}

std::string detail::text_lossy(const uint8_t* begin, size_t n) {
    return text::utf8_lossy(std::span<const uint8_t>(begin, n));
}

const uint32_t* IdValues::find_elsewhere(uint32_t id) const {
    // The id equal to EMPTY cannot sit in a slot, because there it means free; its value is kept
    // apart.
    if (id == EMPTY) return has_last_ ? &last_value_ : nullptr;
    // No slots exist when there are no values or when the constructor chose the array by id.
    if (slots_.empty()) return nullptr;
    const size_t last = slots_.size() - 1;
    for (size_t i = home(id) & last;; i = (i + 1) & last) {
        const Slot& s = slots_[i];
        if (s.id == id) return &s.value;
        if (s.id == EMPTY) return nullptr;
    }
}

// Chooses between an array indexed by id and a hash table with linear probing, depending on how
// closely the ids lie together.
IdValues::IdValues(const std::unordered_map<uint32_t, uint32_t>& values) {
    if (values.empty()) return;
    const uint32_t bits = slot_bits(values.size());
    const size_t size = size_t{1} << bits;
    // If EMPTY is the only id, low stays above high, so the array is ruled out and only the
    // separate last value is set.
    uint32_t low = EMPTY, high = 0;
    for (const auto& [id, value] : values) {
        if (id == EMPTY) continue;
        low = std::min(low, id);
        high = std::max(high, id);
    }
    // An array by id when it takes at most about twice the hash array's bytes.
    if (low <= high && uint64_t{high} - low < 4 * uint64_t{size}) {
        base_ = low;
        dense_.assign(size_t{high} - low + 1, 0);
        dense_size_ = static_cast<uint32_t>(dense_.size());
        // One bit per id tells a stored 0 from an id that is absent.
        present_.assign(dense_.size() / 64 + 1, 0);
        for (const auto& [id, value] : values) {
            if (id == EMPTY) {
                has_last_ = true;
                last_value_ = value;
                continue;
            }
            const uint32_t i = id - low;
            dense_[i] = value;
            present_[i >> 6] |= uint64_t{1} << (i & 63);
        }
        return;
    }
    slots_.assign(size, Slot{});
    shift_ = 32 - bits;
    for (const auto& [id, value] : values) {
        if (id == EMPTY) {
            has_last_ = true;
            last_value_ = value;
            continue;
        }
        // The ids come from a map and are distinct, so the first free slot is the right one and no
        // comparison is needed.
        for (size_t i = home(id) & (size - 1);; i = (i + 1) & (size - 1)) {
            if (slots_[i].id == EMPTY) {
                slots_[i] = Slot{id, value};
                break;
            }
        }
    }
}

std::optional<size_t> ColumnNames::find_long(const std::vector<ColumnBinding>& columns, std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    const uint64_t h = hash(name);
    // Starts at the slot given by the hash's top bits and wraps at the end. It has to follow the
    // same path as build, or stored names would not be found.
    for (size_t i = h >> shift_;; i = (i + 1) & last_) {
        const Slot& s = slots_[i];
        if (s.column == NONE) return std::nullopt;
        // The hash is compared first, so the text comparison runs only for a likely match.
        if (s.hash == h && s.column < columns.size() && same_name(columns[s.column].name, name)) return s.column;
    }
}

Table::Named Table::named_short_slowly(uint64_t word, size_t n) const {
    char bytes[8];
    // Unpacks the word lowest byte first, independent of the machine's byte order. Only the first
    // n bytes belong to the name, and n must not exceed 8.
    for (size_t k = 0; k < 8; ++k) bytes[k] = static_cast<char>(word >> (8 * k));
    return named(std::string_view(bytes, n));
}

Table::Named Table::named_slowly(const char* name, void* slots) const {
    const ColumnBinding* c = binding(std::string_view(name));
    if (c == nullptr) return {};
    // The binding is an element of columns, so the difference of the pointers is its position.
    const auto i = static_cast<size_t>(c - columns.data());
    // A table with serial 0 has no number of its own, so its result is returned without being
    // cached.
    if (serial != 0 && i < reads.size() && i <= 0xFFFFFFFFu) {
        auto* set = static_cast<detail::NameSlot*>(slots);
        // Moves the cached entries back by one from the end, so the newest comes first and the
        // oldest falls out. The other direction would overwrite entries before they are moved.
        for (size_t w = detail::NAME_WAYS - 1; w > 0; --w) set[w] = set[w - 1];
        const std::string& n = c->name;
        const bool long_name = n.size() > 8;
        const uint64_t word = long_name ? 0 : ColumnNames::short_word(reinterpret_cast<const uint8_t*>(n.data()), n.size());
        set[0] = {serial, name, word, static_cast<uint32_t>(i), long_name};
    }
    return named_of(c);
}

// Without a binding the table is cleared too, so a column for an unknown name is empty in both
// members.
Column::Column(const Table* table, const ColumnBinding* binding)
    : table_(binding != nullptr ? table : nullptr), binding_(binding) {
    if (table_ == nullptr) return;
    // The read worked out at open for one of the table's own columns; any other binding (or a
    // table put together by hand) is worked out here, without an extended pallet to read.
    const ColumnBinding* first = table->columns.data();
    // std::less orders any two pointers, whereas a plain comparison of pointers into different
    // arrays is unspecified.
    const bool own = !std::less<>{}(binding, first) && std::less<>{}(binding, first + table->columns.size());
    const size_t i = own ? static_cast<size_t>(binding - first) : table->reads.size();
    if (i < table->reads.size()) {
        read_ = table->reads[i];
    } else {
        read_ = ColumnRead::of(*binding, table->file);
        read_.pallet_elements = 0;
    }
    if (read_.pallet_set >= table->pallets.size()) read_.pallet_elements = 0;
    if (read_.pallet_elements != 0) {
        // A raw pointer into the table's pallet copy, valid only while the table's pallets stay in
        // place.
        pallet_ = table->pallets[read_.pallet_set].data();
        pallet_size_ = table->pallets[read_.pallet_set].size();
    }
    if (read_.common_elements != 0) common_ = &table->file.fields[binding->inline_index];
}

ColumnRead ColumnRead::of(const ColumnBinding& c, const Wdc5File& f) {
    ColumnRead r = of(c.plan);
    // Text needs a direct 32-bit offset. The limit on the record size leaves room to add offsets
    // to it in 64 bits without overflow.
    r.text = r.word32 && r.bytes_elements != 0 && f.records_size < uint64_t{1} << 62;
    // For Common columns the default is masked and extended once here, instead of at each read
    // that finds no entry.
    if (r.common_elements == 0) return r;
    // A Common plan is made only for a field the file has.
    if (c.inline_index < f.fields.size())
        r.common_default = ColumnPlan::extend(f.fields[c.inline_index].parameter, r.width_mask, r.width_extend);
    else
        r.common_elements = 0;
    return r;
}

// Packs a plan into narrower members. The element counts act as switches: a count of 0 turns that
// kind of read off, so a plan that does not fit simply has no fast read.
ColumnRead ColumnRead::of(const ColumnPlan& p) {
    ColumnRead r;
    r.id = p.direct == ColumnPlan::Direct::Id;
    r.word32 = p.width == 32;
    r.width_mask = p.width_mask;
    r.width_extend = static_cast<uint8_t>(p.width_extend);
    if (p.direct == ColumnPlan::Direct::Common)
        r.common_elements = static_cast<uint32_t>(std::min<uint64_t>(p.direct_elements, 0xFFFFFFFFu));
    // These values would be cut short by the 32-bit offset and the 16-bit stride.
    if (p.offset > 0xFFFFFFFFu || p.stride > 0xFFFFu) return r;
    const auto elements = static_cast<uint32_t>(std::min<uint64_t>(p.direct_elements, 0xFFFFFFFFu));
    if (p.direct == ColumnPlan::Direct::Bytes) {
        r.bytes_elements = elements;
    } else if (p.direct == ColumnPlan::Direct::Pallet) {
        r.pallet_elements = elements;
    } else {
        return r;
    }
    r.mask = p.field_mask;
    r.offset = static_cast<uint32_t>(p.offset);
    r.stride = static_cast<uint16_t>(p.stride);
    r.left = p.left;
    r.right = p.right;
    r.pallet_start = p.pallet_start;
    r.element_step = p.element_step;
    r.element_count = p.element_count;
    return r;
}

// An unknown name gives an empty column rather than an error.
Column Table::column_by_map(std::string_view name) const {
    auto it = column_index.find(name);
    return Column(this, it == column_index.end() ? nullptr : &columns[it->second]);
}

void ColumnNames::build(const std::vector<ColumnBinding>& columns) {
    // The table is at most half full, so both the insertion below and find_long end at a free
    // slot.
    const uint32_t bits = slot_bits(columns.size());
    const size_t size = size_t{1} << bits;
    slots_.assign(size, Slot{});
    shift_ = 64 - bits;
    const size_t last = size - 1;
    last_ = last;
    for (size_t c = 0; c < columns.size(); ++c) {
        const std::string& name = columns[c].name;
        const uint64_t h = hash(name);
        // Names of up to SHORT bytes are also kept packed in one word; longer ones store 0 there.
        const uint64_t word =
            name.size() <= SHORT ? short_word(reinterpret_cast<const uint8_t*>(name.data()), name.size()) : 0;
        const auto size = static_cast<uint32_t>(std::min<size_t>(name.size(), NONE));
        // The probe also stops at a slot with the same name, so duplicates share one slot.
        for (size_t i = h >> shift_;; i = (i + 1) & last) {
            Slot& s = slots_[i];
            if (s.column == NONE || (s.hash == h && columns[s.column].name == name)) {
                s = Slot{h, word, static_cast<uint32_t>(c), size};  // a later column of the same name wins
                break;
            }
        }
    }
}

namespace {

// A walk through a sparse record, kept inside its bytes.
struct SparseWalk {
    const std::vector<uint8_t>& data;
    uint64_t pos;
    uint64_t end;  // the record's end, at most the file's

    // Past `n` elements of a field; false when that leaves the record, or a string to pass has no
    // NUL inside it.
    bool pass(const SparseEntry& e, uint64_t n) {
        if (!e.text) {
            // Numbers have a fixed size, so any count is passed in one step. Saturation keeps a
            // huge count from wrapping to a position inside the record.
            pos = sat_add(pos, sat_mul(n, e.element_size));
            return pos <= end;
        }
        for (uint64_t k = 0; k < n; ++k) {
            // A string that would start at the end of the record does not exist, not even as an
            // empty one.
            if (pos >= end) return false;
            const auto from = data.begin() + static_cast<ptrdiff_t>(pos), to = data.begin() + static_cast<ptrdiff_t>(end);
            const auto nul = std::find(from, to, uint8_t{0});
            if (nul == to) return false;
            // Moves past the NUL, to the first byte of the next element.
            pos = static_cast<uint64_t>(nul - data.begin()) + 1;
        }
        return true;
    }
    // Whether an element of the field starts here inside the record (a number: wholly inside).
    bool at_element(const SparseEntry& e) const {
        return e.text ? pos < end : e.element_size <= end - std::min(pos, end) && pos <= end;
    }
};

// A walk at the first element of the field, or none when a field before it does not fit.
std::optional<SparseWalk> sparse_field(const Table& t, const RecordRef& r, const ColumnBinding& c) {
    const std::vector<SparseEntry>& layout = *t.sparse_layout;
    if (c.inline_index >= layout.size()) return std::nullopt;
    const std::vector<uint8_t>& d = t.file.data;
    // The end is the record's own, cut to the file, so a wrong size cannot lead the walk outside
    // the buffer.
    SparseWalk walk{d, r.offset, std::min<uint64_t>(sat_add(r.offset, r.size), d.size())};
    // Strings have no fixed length, so the position of a field is known only after passing all
    // fields before it. The cost grows with the field's number.
    for (size_t k = 0; k < c.inline_index; ++k)
        if (!walk.pass(layout[k], layout[k].element_count)) return std::nullopt;
    return walk;
}

// The bytes of a sparse number (the smaller of W / 8, at least 1, and 8) at `pos`, 0 when they
// do not lie wholly in the file.
uint64_t sparse_bits(const std::vector<uint8_t>& d, size_t pos, uint32_t w) {
    const size_t n = std::min<size_t>(std::max<uint32_t>(w / 8, 1), 8);
    uint64_t v = 0;
    // Assembled byte by byte, lowest first, which needs no extra readable bytes behind the number.
    if (fits(d.size(), pos, n))
        for (size_t k = 0; k < n; ++k) v |= static_cast<uint64_t>(d[pos + k]) << (8 * k);
    return v;
}

// A field's stored bits as the column's integer: masked to its width, sign-extended when signed.
int64_t column_int(const ColumnBinding& c, uint64_t v, uint32_t w) {
    if (w < 64) {
        // The upper bits are cleared before the sign is applied: in a signed 8-bit column, F0
        // (hex) becomes -16, while an unsigned one keeps 240.
        v &= mask(w);
        if (c.is_signed && c.column_type == dbd::ColumnType::Int && w != 0 && ((v >> (w - 1)) & 1)) v |= ~mask(w);
    }
    return static_cast<int64_t>(v);
}

}  // namespace

std::optional<size_t> Row::sparse_position(const ColumnBinding& c, size_t element) const {
    std::optional<SparseWalk> walk = sparse_field(*table_, record(), c);
    if (!walk) return std::nullopt;
    const SparseEntry& own = (*table_->sparse_layout)[c.inline_index];
    // Order matters here: the walk first passes the earlier elements, and only then can it be
    // asked whether one starts at the new place.
    if (element >= own.element_count || !walk->pass(own, element) || !walk->at_element(own)) return std::nullopt;
    if (walk->pos > std::numeric_limits<size_t>::max()) return std::nullopt;
    return static_cast<size_t>(walk->pos);
}

std::optional<std::vector<int64_t>> Row::sparse_int_array(const ColumnBinding& c) const {
    // Walks the record once for the whole array, where a call to sparse_position per element would
    // start again from the first field.
    std::optional<SparseWalk> walk = sparse_field(*table_, record(), c);
    if (!walk) return std::nullopt;
    const SparseEntry& own = (*table_->sparse_layout)[c.inline_index];
    const uint32_t w = c.size ? *c.size : 32;
    std::vector<int64_t> out;
    // No more elements than the record has bytes.
    out.reserve(static_cast<size_t>(std::min<uint64_t>(c.array_length, walk->end - std::min(walk->pos, walk->end) + 1)));
    for (uint64_t i = 0; i < c.array_length; ++i) {
        // The walk already stands at the first element, so it moves on only from the second. One
        // element that does not fit discards the whole array.
        if (i >= own.element_count || (i > 0 && !walk->pass(own, 1)) || !walk->at_element(own)) return std::nullopt;
        out.push_back(column_int(c, sparse_bits(table_->file.data, static_cast<size_t>(walk->pos), w), w));
    }
    return out;
}

// Reads one integer and returns false when there is none. Ids and relations belong to the row, so
// the element is ignored for them and a missing relation reads as 0.
bool Row::int_of(const ColumnBinding& binding, size_t element, int64_t& out) const {
    const ColumnBinding* c = &binding;
    const RecordRef& r = record();
    if (c->source == ColumnSource::Id) {
        out = static_cast<int64_t>(r.id);
        return true;
    }
    if (c->source == ColumnSource::Relation) {
        out = static_cast<int64_t>(r.relation.value_or(0));
        return true;
    }
    if (element >= c->array_length) return false;
    const uint32_t w = c->size ? *c->size : 32;
    uint64_t v;
    if (!table_->file.sparse) {
        // In a dense file, data out of range reads as 0 and still succeeds; only sparse records
        // can fail from here on.
        v = field_value(table_->file, table_->file.data, r.offset, c->inline_index, element, w, r.id);
    } else {
        auto pos = sparse_position(*c, element);
        if (!pos) return false;
        v = sparse_bits(table_->file.data, *pos, w);
    }
    out = column_int(*c, v, w);
    return true;
}

bool Row::f32_of(const ColumnBinding& binding, size_t element, float& out) const {
    const ColumnBinding* c = &binding;
    // Ids and relations have no float form. The column's declared type is not checked; the 32 bits
    // are taken as they are.
    if (c->source != ColumnSource::Field || element >= c->array_length) return false;
    const RecordRef& r = record();
    if (!table_->file.sparse) {
        out = std::bit_cast<float>(
            static_cast<uint32_t>(field_value(table_->file, table_->file.data, r.offset, c->inline_index, element, 32, r.id)));
        return true;
    }
    auto pos = sparse_position(*c, element);
    if (!pos) return false;
    out = read_f32(table_->file.data, *pos).value_or(0.0f);
    return true;
}


std::optional<std::string> Row::str_of(const ColumnBinding& binding) const {
    const ColumnBinding* c = &binding;
    if (c->source != ColumnSource::Field) return std::nullopt;
    const RecordRef& r = record();
    const Wdc5File& f = table_->file;
    if (!f.sparse) {
        int64_t planned = 0;
        uint64_t o = 0;
        // All three branches get the same 32-bit string offset. They are tried from the fastest to
        // the most general.
        if (c->plan.width == 32 && direct_field(*c, 0)) o = static_cast<uint32_t>(direct_int(*c, 0));
        else if (c->plan.kind != ColumnPlan::Kind::General && c->plan.width == 32 && planned_int(*c, 0, planned))
            o = static_cast<uint32_t>(planned);
        else o = field_value(f, f.data, r.offset, c->inline_index, 0, 32, r.id);
        // The stored offset counts from the field itself and not from the record, so the field's
        // byte position is added.
        return text_in_record(f.fields[c->inline_index].bit_offset / 8 + o);
    }
    // The text runs to its NUL or the record's end.
    auto pos = sparse_position(*c, 0);
    if (!pos) return std::nullopt;
    const RecordRef& rec = record();
    const uint64_t end = std::min<uint64_t>(sat_add(rec.offset, rec.size), f.data.size());
    return detail::text(f.data.data() + *pos, static_cast<size_t>(end - *pos));
}


std::optional<std::string> Row::text_in_large_file(uint64_t at) const {
    const Wdc5File& f = table_->file;
    // String offsets treat all records as one block followed by all strings, so the row's position
    // counts here and not its place in the file. With 20-byte records, row 3 and at = 960, p is
    // 1020; if the records take 1000 bytes, the text starts at byte 20 of the strings. The product
    // is made in 128 bits so that it cannot wrap.
    const u128 p = static_cast<u128>(f.record_size) * record().row_position + at;
    // A target outside the string block gives an empty text, not a missing value.
    if (p < f.records_size || p - f.records_size > f.strings.size()) return std::string();
    return text_at(f.strings, static_cast<size_t>(p - f.records_size));
}

std::optional<std::vector<int64_t>> Row::get_int_array(std::string_view name) const {
    const ColumnBinding* c = table_->binding(name);
    return c == nullptr ? std::nullopt : int_array_of(*c);
}

std::optional<std::vector<int64_t>> Row::get_int_array(const char* name) const {
    const ColumnBinding* c = table_->binding(name);
    return c == nullptr ? std::nullopt : int_array_of(*c);
}

std::optional<std::vector<int64_t>> Row::get_int_array(const Column& column) const {
    const ColumnBinding* c = own(column);
    return c == nullptr ? std::nullopt : int_array_of(*c);
}

std::optional<std::vector<int64_t>> Row::int_array_of(const ColumnBinding& binding) const {
    const ColumnBinding* c = &binding;
    // No real column holds more elements than the file has bits; a bogus definition must not
    // make us build a list of billions.
    if (c->array_length > uint64_t{table_->file.data.size()} * 8 + 64) return std::nullopt;
    // Sparse fields use the single walk. Ids and relations of sparse files take the loop below,
    // which does not touch the record's bytes.
    if (table_->file.sparse && c->source == ColumnSource::Field) return sparse_int_array(*c);
    std::vector<int64_t> out;
    out.reserve(static_cast<size_t>(c->array_length));
    for (uint64_t i = 0; i < c->array_length; ++i) {
        int64_t v = 0;
        // The array is returned complete or not at all, so a caller never gets a shortened list.
        if (!int_of(*c, static_cast<size_t>(i), v)) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

}  // namespace quorvex_formats::db2
