// UTF-8: decoding, validation and encoding of code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr std::size_t VALID = std::string_view::npos;
inline constexpr std::uint32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    std::uint32_t cp;    // the code point, or REPLACEMENT when the sequence is invalid
    std::size_t length;  // bytes taken: the sequence, or its maximal valid start (at least 1)
    bool valid;
};

// Decodes the code point at s[i] (i < s.size()). A bad lead or continuation byte, a cut-off
// sequence, an overlong form, a surrogate or a code point above U+10FFFF is invalid; it takes
// the bytes that could still have begun a valid sequence, so that decoding goes on after them.
inline Decoded decode(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    std::uint32_t cp;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {REPLACEMENT, 1, false};
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (i + len >= s.size()) return {REPLACEMENT, len, false};
        const auto b = static_cast<unsigned char>(s[i + len]);
        if (b < lo || b > hi) return {REPLACEMENT, len, false};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
        ++len;
    }
    return {cp, len, true};
}

// The byte offset of the first invalid sequence, or VALID.
inline std::size_t first_invalid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (!d.valid) return i;
        i += d.length;
    }
    return VALID;
}

// Unicode White_Space.
constexpr bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// The text without leading White_Space; an invalid sequence is not white space.
inline std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const Decoded d = decode(s, i);
        if (!d.valid || !is_white_space(d.cp)) break;
        i += d.length;
    }
    return s.substr(i);
}

// The text without trailing White_Space; an invalid or cut-off sequence is not white space.
inline std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const Decoded d = decode(s, start);
        if (!d.valid || d.length != s.size() - start || !is_white_space(d.cp)) break;
        s = s.substr(0, start);
    }
    return s;
}

inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

inline bool is_valid(std::string_view s) { return first_invalid(s) == VALID; }

// Appends the UTF-8 form of a code point (below U+110000, not a surrogate).
inline void append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text with every invalid sequence replaced by U+FFFD.
inline std::string lossy(std::string_view s) {
    // The plain ASCII start is copied whole; decoding begins at the first byte above 0x7F.
    std::size_t i = 0;
    for (std::uint64_t w = 0; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    if (i == s.size()) return std::string(s);
    std::string out;
    out.reserve(s.size() + 2);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        const Decoded d = decode(s, i);
        if (d.valid) {
            out.append(s.substr(i, d.length));
        } else {
            append(out, REPLACEMENT);
        }
        i += d.length;
    }
    return out;
}

}  // namespace platform::utf8
