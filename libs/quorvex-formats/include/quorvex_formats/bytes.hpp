// Bounds-checked little-endian reads from a byte buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace quorvex_formats {

// Unchecked little-endian loads; the caller has checked that the bytes exist.
// On little-endian machines one copy of the bytes, which compilers make a single load and
// count as one when they weigh inlining; elsewhere byte by byte.
inline uint16_t load_u16(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t load_u32(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t load_u64(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return static_cast<uint64_t>(load_u32(p)) | (static_cast<uint64_t>(load_u32(p + 4)) << 32);
}
inline float load_f32(const uint8_t* p) { return std::bit_cast<float>(load_u32(p)); }

// True when [pos, pos + len) lies inside a buffer of `size` bytes (overflow counts as outside).
inline bool fits(size_t size, uint64_t pos, uint64_t len) {
    return pos <= size && len <= size - pos;
}

inline std::optional<uint8_t> read_u8(std::span<const uint8_t> b, size_t pos) {
    if (!fits(b.size(), pos, 1)) return std::nullopt;
    return b[pos];
}
inline std::optional<uint16_t> read_u16(std::span<const uint8_t> b, size_t pos) {
    if (!fits(b.size(), pos, 2)) return std::nullopt;
    return load_u16(b.data() + pos);
}
inline std::optional<uint32_t> read_u32(std::span<const uint8_t> b, size_t pos) {
    if (!fits(b.size(), pos, 4)) return std::nullopt;
    return load_u32(b.data() + pos);
}
inline std::optional<uint64_t> read_u64(std::span<const uint8_t> b, size_t pos) {
    if (!fits(b.size(), pos, 8)) return std::nullopt;
    return load_u64(b.data() + pos);
}
inline std::optional<float> read_f32(std::span<const uint8_t> b, size_t pos) {
    if (!fits(b.size(), pos, 4)) return std::nullopt;
    return load_f32(b.data() + pos);
}

// The bytes [pos, pos + len) when they lie inside the buffer.
inline std::optional<std::span<const uint8_t>> sub(std::span<const uint8_t> b, uint64_t pos, uint64_t len) {
    if (!fits(b.size(), pos, len)) return std::nullopt;
    return b.subspan(static_cast<size_t>(pos), static_cast<size_t>(len));
}

}  // namespace quorvex_formats
