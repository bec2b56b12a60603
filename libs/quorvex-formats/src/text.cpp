#include "text.hpp"

namespace quorvex_formats::text {

namespace {

bool is_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length of the valid UTF-8 sequence starting at s[i]; 0 when none. The code point goes to cp.
// `good` receives how many leading bytes formed a valid prefix (for lossy decoding).
size_t decode(std::string_view s, size_t i, uint32_t& cp, size_t& good) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c0 = b(i);
    good = 0;
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 2;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    good = 1;
    for (size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) return 0;
        uint8_t c = b(i + k);
        uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) return 0;
        cp = (cp << 6) | (c & 0x3F);
        ++good;
    }
    return n;
}

}  // namespace

std::string_view trim_start(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp;
        size_t good;
        size_t n = decode(s, i, cp, good);
        if (n == 0 || !is_space(cp)) break;
        i += n;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        // Find the start of the last code point (at most 4 bytes back).
        size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) --start;
        uint32_t cp;
        size_t good;
        size_t n = decode(s, start, cp, good);
        if (n != s.size() - start || !is_space(cp)) break;
        s = s.substr(0, start);
    }
    return s;
}

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The plain ASCII start is copied whole; decoding begins at the first byte above 0x7F.
    size_t i = 0;
    while (i < s.size() && static_cast<uint8_t>(s[i]) < 0x80) ++i;
    if (i == s.size()) return std::string(s);
    std::string out;
    out.reserve(s.size() + 2);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        uint32_t cp;
        size_t good;
        size_t n = decode(s, i, cp, good);
        if (n > 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += good > 0 ? good : 1;
        }
    }
    return out;
}

}  // namespace quorvex_formats::text
