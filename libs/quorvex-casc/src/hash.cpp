/*
 * Implements the lookup3 hash over bytes, plus the path hash built on it. hashlittle2 does the
 * work and returns two 32-bit values; hashlittle keeps one of them, and name_hash joins both into
 * 64 bits.
 */
#include "quorvex_casc/hash.hpp"

#include <string>

namespace quorvex_casc::hash {

namespace {

// k must lie between 1 and 31, because a shift by 32 is undefined.
inline std::uint32_t rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    a -= c; a ^= rot(c, 4);  c += b;
    b -= a; b ^= rot(a, 6);  a += c;
    c -= b; c ^= rot(b, 8);  b += a;
    a -= c; a ^= rot(c, 16); c += b;
    b -= a; b ^= rot(a, 19); a += c;
    c -= b; c ^= rot(b, 4);  b += a;
}

inline void final_mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
}

// Assembles up to four bytes with the lowest first, so 01 02 gives 0x0201 whatever the machine's
// byte order or alignment.
inline std::uint32_t word(const std::uint8_t* k, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint32_t(k[i]) << (8 * i);
    return v;
}

}  // namespace

// pc and pb are seeds on entry and results on return, so the caller must set both beforehand.
void hashlittle2(std::span<const std::uint8_t> data, std::uint32_t& pc, std::uint32_t& pb) {
    std::size_t length = data.size();
    std::uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + static_cast<std::uint32_t>(length) + pc;
    c += pb;
    const std::uint8_t* k = data.data();
    // Exactly 12 remaining bytes are left to the tail: 24 bytes take one round of mix and then
    // final_mix.
    while (length > 12) {
        a += word(k, 4);
        b += word(k + 4, 4);
        c += word(k + 8, 4);
        mix(a, b, c);
        length -= 12;
        k += 12;
    }
    // Only empty input gets here, and it returns without final_mix.
    if (length == 0) {
        pc = c;
        pb = b;
        return;
    }
    a += word(k, length < 4 ? length : 4);
    if (length > 4) b += word(k + 4, length - 4 < 4 ? length - 4 : 4);
    if (length > 8) c += word(k + 8, length - 8);
    final_mix(a, b, c);
    pc = c;
    pb = b;
}

std::uint32_t hashlittle(std::span<const std::uint8_t> data, std::uint32_t seed) {
    std::uint32_t pc = seed, pb = 0;
    hashlittle2(data, pc, pb);
    return pc;
}

// Slashes become backslashes and ASCII letters upper case, so "a/b" and "A\B" hash alike. Other
// bytes are left as they are.
std::uint64_t name_hash(std::string_view path) {
    std::string s(path);
    for (char& ch : s) {
        if (ch == '/') ch = '\\';
        else if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    std::uint32_t pc = 0, pb = 0;
    hashlittle2({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, pc, pb);
    // The first result forms the high half; swapping the halves would change every stored hash.
    return (std::uint64_t(pc) << 32) | pb;
}

}  // namespace quorvex_casc::hash
