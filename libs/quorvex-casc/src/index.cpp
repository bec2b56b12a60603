/*
 * Loads the .idx files that tell in which archive, and where in it, an encoded key's data lies.
 * Index::load picks the newest file for each of 16 buckets, parses them and merges the entries
 * through from_entries, which sorts them and removes duplicates. find then does a binary search on
 * the first nine bytes of a key. The sort and the search must use the same ordering, key_less.
 */
#include "quorvex_casc/index.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "log.hpp"

#include "quorvex_casc/hash.hpp"

namespace quorvex_casc::index {

namespace fs = std::filesystem;
using platform::err;

namespace {

Error index_error(std::string text) { return Error(ErrorKind::Index, std::move(text)); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

platform::Result<std::vector<std::uint8_t>, Error> read_file(const fs::path& p) {
    // Opening at the end makes tellg return the file size, hence the seek back to 0 before
    // reading.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return err(Error::io("cannot open " + p.string()));
    auto size = in.tellg();
    if (size < 0) return err(Error::io("cannot read " + p.string()));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return err(Error::io("cannot read " + p.string()));
    }
    return bytes;
}

struct Candidate {
    std::uint32_t version;
    fs::path path;
};

// Newest file per bucket among the *.idx names (10 hex digits).
platform::Result<std::map<int, Candidate>, Error> list_newest(const fs::path& dir) {
    std::map<int, Candidate> newest;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return err(index_error("no index files in " + dir.string() + ": " + ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return err(Error::io(dir.string() + ": " + ec.message()));
        std::string name = it->path().filename().string();
        if (name.size() != 14) continue;
        std::string ext = name.substr(10);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(std::tolower(c)); });
        if (ext != ".idx") continue;
        std::uint64_t v = 0;
        bool ok = true;
        for (int i = 0; i < 10; ++i) {
            int d = hex_digit(name[static_cast<std::size_t>(i)]);
            if (d < 0) ok = false;
            // A bad digit is added as 0 only to keep the arithmetic defined; ok already marks the
            // name for skipping.
            v = (v << 4) | std::uint64_t(d < 0 ? 0 : d);
        }
        if (!ok) continue;
        int bucket = static_cast<int>(v >> 32);
        auto version = static_cast<std::uint32_t>(v & 0xFFFFFFFFu);
        if (bucket > 0x0F) continue;
        auto found = newest.find(bucket);
        if (found == newest.end() || found->second.version < version) newest[bucket] = {version, it->path()};
    }
    return newest;
}

// memcmp compares bytes as unsigned values, from the first byte on.
bool key_less(const Key9& a, const Key9& b) { return std::memcmp(a.data(), b.data(), 9) < 0; }

}  // namespace

// XORs the nine bytes together and folds the two halves of the result: 0xA7 gives 7 ^ 0xA = 13.
// The bucket is therefore between 0 and 15.
std::uint8_t bucket_of(std::span<const std::uint8_t, 9> key9) {
    std::uint8_t x = 0;
    for (auto b : key9) x ^= b;
    return static_cast<std::uint8_t>((x & 0x0F) ^ (x >> 4));
}

// A wrong version, field width or length is an error, but a header hash mismatch is only recorded
// in header_hash_ok, and the caller decides what to do with it.
platform::Result<IndexFile, Error> parse_index(std::span<const std::uint8_t> b) {
    if (b.size() < 0x28) return err(index_error("index file too short"));
    std::uint32_t guarded_len = util::le32(b.data());
    std::uint32_t guarded_hash = util::le32(b.data() + 4);
    std::uint16_t version = util::le16(b.data() + 8);
    if (version != 7) return err(index_error("unsupported index version " + std::to_string(version)));
    IndexFile f;
    f.bucket = b[0x0A];
    std::uint8_t size_len = b[0x0C], loc_len = b[0x0D], key_len = b[0x0E], offset_bits = b[0x0F];
    // The widths 9, 5 and 4 add up to the 18-byte ENTRY used below. Limiting offset_bits to 32
    // lets the offset fit its 32-bit field.
    if (size_len != 4 || loc_len != 5 || key_len != 9 || offset_bits == 0 || offset_bits > 32) {
        return err(index_error("bad index field lengths"));
    }
    if (guarded_len != 0x10) return err(index_error("bad index header length"));
    f.header_hash_ok = hash::hashlittle(b.subspan(8, guarded_len), 0) == guarded_hash;
    std::uint32_t block_len = util::le32(b.data() + 0x20);
    constexpr std::size_t ENTRY = 18;
    // The subtraction cannot wrap, because sizes below 0x28 were rejected at the top.
    if (block_len % ENTRY != 0 || block_len > b.size() - 0x28) return err(index_error("bad index entry block length"));
    std::size_t count = block_len / ENTRY;
    f.entries.reserve(count);
    const std::uint64_t offset_mask = (std::uint64_t(1) << offset_bits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = b.data() + 0x28 + i * ENTRY;
        bool zero = true;
        for (std::size_t k = 0; k < ENTRY; ++k) zero = zero && e[k] == 0;
        // An entry of zeros alone is an unused slot and carries no key.
        if (zero) continue;
        Entry en;
        std::memcpy(en.key9.data(), e, 9);
        // The five bytes are big-endian and hold archive and offset together. With 30 offset bits,
        // 0x0040000010 splits into archive 1 and offset 16. The size after them is little-endian.
        std::uint64_t loc = util::be40(e + 9);
        en.location.archive = static_cast<std::uint32_t>(loc >> offset_bits);
        en.location.offset = static_cast<std::uint32_t>(loc & offset_mask);
        en.location.size = util::le32(e + 14);
        f.entries.push_back(en);
    }
    return f;
}

// Takes entries in any order. For equal keys the one latest in the input wins, which works only
// because the sort is stable and keeps equal keys in input order.
Index Index::from_entries(std::vector<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return key_less(a.key9, b.key9); });
    // Keep the last of each run of equal keys.
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].key9 == entries[i].key9) continue;
        unique.push_back(entries[i]);
    }
    Index idx;
    idx.entries_ = std::move(unique);
    return idx;
}

platform::Result<Index, Error> Index::load(const fs::path& data_dir) {
    std::vector<Entry> all;
    // The client may rotate its index files while we list them: try the listing twice.
    for (int attempt = 0;; ++attempt) {
        auto newest = list_newest(data_dir);
        if (!newest) return err(std::move(newest).error());
        if (newest->empty()) return err(index_error("no index files in " + data_dir.string()));
        // A second attempt starts afresh; entries kept from the first could come from files that
        // have since been replaced.
        all.clear();
        bool vanished = false;
        for (int bucket = 0; bucket < 16; ++bucket) {
            auto it = newest->find(bucket);
            if (it == newest->end()) {
                // A bucket without a file is tolerated: its keys are simply not found later.
                detail::logger()->warn("casc: no index file for bucket {:02x}", bucket);
                continue;
            }
            const fs::path& p = it->second.path;
            auto bytes = read_file(p);
            if (!bytes) {
                std::error_code ec;
                // Only a file that is gone on the first attempt leads to a new listing. One that
                // exists but cannot be read, or a loss on the second attempt, is returned as an
                // error, so the loop runs at most twice.
                if (attempt == 0 && !fs::exists(p, ec)) {
                    vanished = true;
                    break;
                }
                return err(std::move(bytes).error());
            }
            auto parsed = parse_index(*bytes);
            if (!parsed) return err(parsed.error().with_context(p.filename().string()));
            // The bucket is stored in the file as well as in its name, and a disagreement stops
            // the load.
            if (parsed->bucket != bucket) {
                return err(index_error(p.filename().string() + ": bucket " + std::to_string(parsed->bucket) +
                                       " does not match the file name"));
            }
            if (!parsed->header_hash_ok) detail::logger()->warn("casc: {}: index header hash mismatch", p.filename().string());
            all.insert(all.end(), parsed->entries.begin(), parsed->entries.end());
        }
        if (!vanished) break;
    }
    return from_entries(std::move(all));
}

// The index holds only nine bytes of a key, so two keys that differ only after the ninth byte give
// the same location. An unknown key gives nullopt.
std::optional<Location> Index::find(const util::Key& ekey) const {
    Key9 k;
    std::memcpy(k.data(), ekey.data(), 9);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), k,
                               [](const Entry& e, const Key9& key) { return key_less(e.key9, key); });
    if (it == entries_.end() || it->key9 != k) return std::nullopt;
    return it->location;
}

}  // namespace quorvex_casc::index
