// SipHash-c-d over a byte stream with a 128-bit key (k0, k1): 2-4 is the reference form, 1-3 the
// faster one used for stable digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex_render {

// Hashes by folding the input, eight bytes at a time, into four state words seeded from the key,
// then mixing the state D more times and xoring it down to 64 bits. Key, bytes and their order all
// affect the result, so stored digests depend on C and D staying the same.
template <int C, int D>
uint64_t siphash(uint64_t k0, uint64_t k1, std::span<const uint8_t> bytes) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = k1 ^ 0x7465646279746573ull;
    // b must stay within 1 to 63, since a shift by 64 is undefined.
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    auto compress = [&](uint64_t m) {
        v3 ^= m;
        for (int i = 0; i < C; ++i) round();
        v0 ^= m;
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m = 0;
        // Assembled little-endian by shifts, so the digest doesn't depend on host byte order or
        // alignment.
        for (int b = 0; b < 8; ++b) m |= uint64_t{bytes[i + b]} << (8 * b);
        compress(m);
    }
    // The length's low byte tops the final word, so trailing zero bytes still change the hash; 11
    // bytes give one full word, then 0x0b above three leftover bytes. Empty input still compresses
    // this word.
    uint64_t last = uint64_t(n & 0xff) << 56;
    for (int b = 0; i + b < n; ++b) last |= uint64_t{bytes[i + b]} << (8 * b);
    compress(last);
    v2 ^= 0xff;
    for (int d = 0; d < D; ++d) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace quorvex_render
