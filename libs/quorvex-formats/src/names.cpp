/*
 * Extracts names from a byte block and lowercases them by Unicode rules. name_at_offset finds the
 * bytes by id, decodes them through utf8_lossy and hands them to to_lower, which works on whole
 * code points because a capital sigma depends on its neighbours. The run and range tables are
 * binary searched, so they must stay sorted by first.
 */
#include "quorvex_formats/names.hpp"

#include <algorithm>
#include <vector>

#include "platform/utf8.hpp"

namespace quorvex_formats {

namespace {

struct LowerRun {
    uint32_t first, last;
    int32_t delta;
    uint32_t stride;
};
struct LowerMulti {
    uint32_t cp;
    uint32_t lower[3];
};
struct CodeRange {
    uint32_t first, last;
};
#include "lowercase_table.inc"

std::vector<uint32_t> decode(std::string_view utf8) {
    std::vector<uint32_t> cps;
    cps.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const platform::utf8::Decoded d = platform::utf8::decode(utf8, i);
        cps.push_back(d.cp);
        i += d.length;
    }
    return cps;
}

uint32_t simple_lower(uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    auto it = std::upper_bound(std::begin(LOWER_RUNS), std::end(LOWER_RUNS), cp,
                               [](uint32_t c, const LowerRun& r) { return c < r.first; });
    if (it == std::begin(LOWER_RUNS)) return cp;
    const LowerRun& run = *(it - 1);
    // The run before the upper bound is the one candidate, and stride picks which of its code
    // points change: with first 0x100, stride 2 and delta 1, 0x100 becomes 0x101 while 0x101
    // stays.
    if (cp <= run.last && (cp - run.first) % run.stride == 0) return uint32_t(int64_t(cp) + run.delta);
    return cp;
}

template <size_t N>
bool in_ranges(const CodeRange (&ranges)[N], uint32_t cp) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](uint32_t c, const CodeRange& r) { return c < r.first; });
    return it != std::begin(ranges) && cp <= (it - 1)->last;
}

// The final-sigma test on one side: skipping case-ignorable code points, the first other code point
// of the range is cased.
template <class It>
bool cased_beyond_ignorables(It first, It last) {
    for (; first != last; ++first)
        if (!in_ranges(CASE_IGNORABLE, *first)) return in_ranges(CASED, *first);
    return false;
}

}  // namespace

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    return platform::utf8::lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string to_lower(std::string_view utf8) {
    const std::vector<uint32_t> cps = decode(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        const uint32_t cp = cps[i];
        if (cp == 0x3A3) {  // capital sigma: final form after a cased letter and not before one
            const auto at = cps.begin() + std::ptrdiff_t(i);
            // Both scans leave out the sigma itself. Alpha then sigma at the end of the text gives
            // 0x3C2; a sigma between two alphas, or alone, gives 0x3C3.
            const bool after_cased = cased_beyond_ignorables(std::make_reverse_iterator(at), cps.rend());
            const bool before_cased = cased_beyond_ignorables(at + 1, cps.end());
            platform::utf8::append(out, after_cased && !before_cased ? 0x3C2 : 0x3C3);
            continue;
        }
        bool done = false;
        // A match here takes precedence over simple_lower. Zero slots in lower append nothing.
        for (const LowerMulti& m : LOWER_MULTI) {
            if (m.cp == cp) {
                for (uint32_t c : m.lower)
                    if (c) platform::utf8::append(out, c);
                done = true;
                break;
            }
        }
        if (!done) platform::utf8::append(out, simple_lower(cp));
    }
    return out;
}

std::optional<std::string> name_at_offset(std::span<const uint8_t> block, std::span<const uint32_t> offsets,
                                          uint32_t name_id) {
    if (name_id >= offsets.size()) return std::nullopt;
    const size_t offset = offsets[name_id];
    // An offset equal to the block size passes and gives an empty name, not nullopt. Without a
    // zero byte the name runs to the end of the block.
    if (offset > block.size()) return std::nullopt;
    std::span<const uint8_t> rest = block.subspan(offset);
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t(0));
    std::string name = to_lower(utf8_lossy(rest.first(size_t(nul - rest.begin()))));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace quorvex_formats
