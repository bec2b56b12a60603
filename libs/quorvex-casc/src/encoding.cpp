/*
 * Parses the table that maps a content key to its decoded size and encoded keys, and looks entries
 * up in it. parse checks the header and the bounds of the pages, then copies the entries into one
 * list and their encoded keys into another. find does a binary search, which depends on parse
 * leaving the entries ordered by content key.
 */
#include "quorvex_casc/encoding.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvex_casc::encoding {

using platform::err;

namespace {
Error enc_error(std::string text) { return Error(ErrorKind::Encoding, std::move(text)); }
}  // namespace

platform::Result<Encoding, Error> Encoding::parse(std::span<const std::uint8_t> b) {
    if (b.size() < 0x16) return err(enc_error("encoding file too short"));
    if (b[0] != 'E' || b[1] != 'N') return err(enc_error("bad encoding magic"));
    if (b[2] != 1) return err(enc_error("unsupported encoding version " + std::to_string(b[2])));
    std::size_t cl = b[3], el = b[4];
    if (cl != 16 || el != 16) return err(enc_error("unsupported encoding key lengths"));
    // The page size is stored in units of 1024 bytes, so a stored 4 means 4096.
    std::size_t cpage = std::size_t(util::be16(b.data() + 5)) * 1024;
    std::size_t cpages = util::be32(b.data() + 9);
    std::size_t espec = util::be32(b.data() + 0x12);
    if (cpage == 0 && cpages != 0) return err(enc_error("bad encoding page size"));
    // The 0x16-byte header is followed by espec bytes, then a 32-byte record per page, then the
    // pages themselves.
    std::size_t table = 0x16 + espec;
    // Both sums stay far below overflow: each factor is at most 32 bits.
    std::uint64_t pages_at = std::uint64_t(table) + std::uint64_t(cpages) * (cl + 16);
    std::uint64_t pages_end = pages_at + std::uint64_t(cpages) * cpage;
    if (pages_end > b.size()) return err(enc_error("encoding pages out of bounds"));

    Encoding enc;
    // The smallest entry takes 6 + 16 + 16 = 38 bytes, so a 4096-byte page holds at most 107.
    enc.entries_.reserve(cpages * (cpage / 38));
    bool sorted = true;
    for (std::size_t p = 0; p < cpages; ++p) {
        const std::uint8_t* page = b.data() + pages_at + p * cpage;
        std::size_t i = 0;
        while (cpage - i >= 6 + cl) {
            std::uint8_t n = page[i];
            // A zero key count ends the entries of this page; the rest is skipped.
            if (n == 0) break;
            if (cpage - i < 6 + cl + n * el) return err(enc_error("encoding entry crosses its page"));
            Item it;
            it.decoded_size = util::be40(page + i + 1);
            std::memcpy(it.ckey.data(), page + i + 6, 16);
            // An item refers to its keys by position, not by pointer, so growth of ekeys_ and the
            // sort below leave it valid.
            it.first = static_cast<std::uint32_t>(enc.ekeys_.size());
            it.count = n;
            for (std::size_t k = 0; k < n; ++k) {
                util::Key e;
                std::memcpy(e.data(), page + i + 6 + cl + k * el, 16);
                enc.ekeys_.push_back(e);
            }
            // Equal neighbours also clear the flag, because the comparison is strict.
            if (!enc.entries_.empty() && !(enc.entries_.back().ckey < it.ckey)) sorted = false;
            enc.entries_.push_back(it);
            i += 6 + cl + n * el;
        }
    }
    if (!sorted) {
        std::stable_sort(enc.entries_.begin(), enc.entries_.end(),
                         [](const Item& a, const Item& c) { return a.ckey < c.ckey; });
    }
    return enc;
}

// For a repeated content key the entry that came first in the file is returned, as the sort is
// stable. The span points into ekeys_ and is valid only as long as this Encoding keeps that
// storage.
std::optional<Record> Encoding::find(const util::Key& ckey) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), ckey,
                               [](const Item& a, const util::Key& k) { return a.ckey < k; });
    if (it == entries_.end() || it->ckey != ckey) return std::nullopt;
    return Record{it->decoded_size, std::span<const util::Key>(ekeys_.data() + it->first, it->count)};
}

}  // namespace quorvex_casc::encoding
