/*
 * Decodes the root table, which ties FileDataIDs to content keys, and reduces it to one key per
 * id. parse walks the blocks and yields one Record per listed file, so an id can occur several
 * times with different locale and content flags. Root::build picks a single record for each id by
 * those flags and leaves entries_ sorted by id, the order that the binary search in find depends
 * on. Structural damage stops parse with an error, while record counts that disagree with the
 * header only cause a warning.
 */
#include "quorvex_casc/root.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "log.hpp"

namespace quorvex_casc::root {

using platform::err;

namespace {

Error root_error(std::string text) { return Error(ErrorKind::Root, std::move(text)); }

std::string hex32(std::uint32_t v) {
    // Room for "0x", eight digits and the terminator.
    char s[11];
    std::snprintf(s, sizeof(s), "0x%08X", v);
    return s;
}

struct Locale {
    std::string_view name;
    std::uint32_t flag;
};

constexpr Locale LOCALES[] = {
    {"enUS", 0x2},     {"koKR", 0x4},     {"frFR", 0x10},    {"deDE", 0x20},    {"zhCN", 0x40},
    {"esES", 0x80},    {"zhTW", 0x100},   {"enGB", 0x200},   {"enCN", 0x400},   {"enTW", 0x800},
    {"esMX", 0x1000},  {"ruRU", 0x2000},  {"ptBR", 0x4000},  {"itIT", 0x8000},  {"ptPT", 0x10000},
};

}  // namespace

// Case is ignored, so "ENUS" gives 0x2. A name outside the table gives an empty result.
std::optional<std::uint32_t> locale_flag(std::string_view name) {
    for (const auto& l : LOCALES) {
        if (l.name.size() == name.size() &&
            std::equal(l.name.begin(), l.name.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return l.flag;
        }
    }
    return std::nullopt;
}

platform::Result<Parsed, Error> parse(std::span<const std::uint8_t> b) {
    Parsed out;
    std::size_t pos = 0;
    bool manifest = b.size() >= 4 && std::memcmp(b.data(), "TSFM", 4) == 0;
    std::uint32_t total = 0, named = 0;
    bool counts_known = false;
    if (manifest) {
        if (b.size() < 12) return err(root_error("root header truncated"));
        std::uint32_t a = util::le32(b.data() + 4), v = util::le32(b.data() + 8);
        // The two words after the magic serve two layouts. A first word of 16 to 99 with a second
        // below 10 is read as header size and version: 24 and 2 mean version 2 with blocks from
        // byte 24. Otherwise the words are the total and named counts, as with 500000 and 400000,
        // and blocks start at byte 12.
        if (a >= 16 && a < 100 && v < 10) {
            if (b.size() < 20 || a > b.size()) return err(root_error("root header truncated"));
            out.version = v;
            total = util::le32(b.data() + 12);
            named = util::le32(b.data() + 16);
            pos = a;
        } else {
            out.version = 0;
            total = a;
            named = v;
            pos = 12;
        }
        counts_known = true;
        if (out.version > 2) return err(root_error("unsupported root version " + std::to_string(out.version)));
    } else {
        out.legacy = true;
    }
    // Blocks may leave out name hashes only when the header's two counts differ. With equal counts
    // the content flag is ignored and 8 hash bytes per record are still expected.
    const bool unnamed_allowed = counts_known && total != named;
    const std::size_t block_header = (manifest && out.version >= 2) ? 17 : 12;
    std::uint64_t sum_records = 0, sum_named = 0;
    std::size_t block_no = 0;
    while (pos < b.size()) {
        if (b.size() - pos < block_header) {
            return err(root_error("root block " + std::to_string(block_no) + " header truncated"));
        }
        const std::uint8_t* h = b.data() + pos;
        std::uint32_t n = util::le32(h);
        std::uint32_t locale = 0, content = 0;
        if (block_header == 17) {
            locale = util::le32(h + 4);
            // The 17-byte header spreads the content flags over two words and a byte; merging them
            // gives later tests a single mask. A last byte of 1 becomes 0x20000.
            content = util::le32(h + 8) | util::le32(h + 12) | (std::uint32_t(h[16]) << 17);
        } else {
            content = util::le32(h + 4);
            locale = util::le32(h + 8);
        }
        pos += block_header;
        bool has_names = out.legacy || !(unnamed_allowed && (content & CONTENT_NO_NAME_HASH));
        // Computed in 64 bits because n comes from the file and n * 28 can exceed 32 bits.
        // Checking it before the loop keeps the reads below inside the buffer.
        std::uint64_t need = std::uint64_t(n) * (4 + 16 + (has_names ? 8 : 0));
        if (need > b.size() - pos) {
            return err(root_error("root block " + std::to_string(block_no) + " (content " + hex32(content) +
                                  ", locale " + hex32(locale) + ") overruns the file"));
        }
        const std::uint8_t* deltas = b.data() + pos;
        const std::uint8_t* data = deltas + 4ull * n;
        std::int64_t prev = -1;
        for (std::uint32_t i = 0; i < n; ++i) {
            auto delta = static_cast<std::int32_t>(util::le32(deltas + 4ull * i));
            // A delta is the number of ids skipped since the previous one: deltas 5, 0, 2 give ids
            // 5, 6, 9. The 64-bit sum cannot wrap before the range check.
            std::int64_t id = prev + 1 + delta;
            if (id < 0 || id > 0xFFFFFFFFll) {
                return err(root_error("root block " + std::to_string(block_no) + " has a negative FileDataID"));
            }
            prev = id;
            Record r;
            r.fdid = static_cast<std::uint32_t>(id);
            r.locale = locale;
            r.content = content;
            if (out.legacy) {
                // Legacy blocks store each 16-byte key together with an 8-byte name hash, hence
                // the stride of 24. The other layout lists the keys back to back, with any hashes
                // after them, which the step by need passes over.
                std::memcpy(r.ckey.data(), data + 24ull * i, 16);
            } else {
                std::memcpy(r.ckey.data(), data + 16ull * i, 16);
            }
            out.records.push_back(r);
        }
        pos += need;
        sum_records += n;
        if (has_names) sum_named += n;
        ++block_no;
    }
    if (counts_known && (sum_records != total || sum_named != named)) {
        detail::logger()->warn("casc: root counts disagree: {} records ({} named), header says {} ({} named)", sum_records,
                     sum_named, total, named);
    }
    return out;
}

Root Root::build(const std::vector<Record>& records, std::uint32_t locale) {
    // Indices in file order, grouped by FileDataID.
    std::vector<std::uint32_t> order(records.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability keeps records of one id in file order, which is what makes cand.front() the
    // earliest of the remaining candidates.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return records[a].fdid < records[b].fdid; });
    Root root;
    root.entries_.reserve(order.size());
    std::vector<const Record*> cand, next;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        std::uint32_t fdid = records[order[i]].fdid;
        cand.clear();
        while (j < order.size() && records[order[j]].fdid == fdid) cand.push_back(&records[order[j++]]);
        i = j;
        // Collects the matches in next and reports whether there are any. cand is replaced only on
        // success, so no filter can leave an id without a record.
        auto keep = [&](auto pred) {
            next.clear();
            for (auto* r : cand) {
                if (pred(*r)) next.push_back(r);
            }
            return !next.empty();
        };
        if (cand.size() > 1) {
            if (keep([](const Record& r) { return !(r.content & CONTENT_LOW_VIOLENCE); })) cand.swap(next);
            bool platform_bits = std::any_of(cand.begin(), cand.end(), [](const Record* r) {
                return r->content & (CONTENT_LOAD_ON_WINDOWS | CONTENT_LOAD_ON_MACOS);
            });
            // Drops records marked for macOS but not Windows, keeping those with no platform mark.
            // If the id has nothing else, they stay.
            if (platform_bits && keep([](const Record& r) {
                    return (r.content & CONTENT_LOAD_ON_WINDOWS) ||
                           !(r.content & (CONTENT_LOAD_ON_WINDOWS | CONTENT_LOAD_ON_MACOS));
                })) {
                cand.swap(next);
            }
        }
        // The first test with a match decides: the requested locale, then records for all locales,
        // then enUS. Short-circuiting leaves next filled by the test that succeeded. If none
        // matches, the candidates stay as they are and the earliest is used.
        if (keep([&](const Record& r) { return (r.locale & locale) != 0; }) ||
            keep([](const Record& r) { return r.locale == ALL_LOCALES; }) ||
            keep([](const Record& r) { return (r.locale & LOCALE_ENUS) != 0; })) {
            cand.swap(next);
        }
        root.entries_.push_back({fdid, cand.front()->ckey});
    }
    return root;
}

std::optional<util::Key> Root::find(std::uint32_t fdid) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), fdid,
                               [](const Item& a, std::uint32_t id) { return a.fdid < id; });
    // For an absent id the search stops at the next larger one, so the id has to be compared
    // again.
    if (it == entries_.end() || it->fdid != fdid) return std::nullopt;
    return it->ckey;
}

}  // namespace quorvex_casc::root
