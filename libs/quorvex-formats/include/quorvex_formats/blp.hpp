// BLP2 textures: header, mip table, decoding to RGBA8 or to BC blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace quorvex_formats::blp {

inline constexpr uint32_t MAX_DIMENSION = 8192;
inline constexpr uint32_t MAX_MIPS = 16;

struct Error {
    enum class Kind { BadMagic, Truncated, UnknownCompression, ShortPalette, MipOutOfBounds, TooLarge };
    Kind kind;
    const char* part = "";    // Truncated
    uint32_t value = 0;       // UnknownCompression: encoding; MipOutOfBounds: level; TooLarge: width
    uint32_t height = 0;      // TooLarge

    std::string to_string() const;
    bool operator==(const Error&) const = default;
};

struct Mip {
    std::vector<uint8_t> data;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Pixel formats of Mips::format.
inline constexpr uint8_t FORMAT_RGBA8 = 0;
inline constexpr uint8_t FORMAT_BC1 = 1;
inline constexpr uint8_t FORMAT_BC2 = 2;
inline constexpr uint8_t FORMAT_BC3 = 3;

struct Mips {
    std::vector<Mip> mips;
    uint32_t mip_count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t format = FORMAT_RGBA8;
};

struct Blp {
    uint8_t encoding = 0;
    uint8_t alpha_encoding = 0;
    uint32_t alpha_depth = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::array<uint32_t, MAX_MIPS> mip_offsets{};
    std::array<uint32_t, MAX_MIPS> mip_sizes{};
    std::vector<uint8_t> palette;  // 1024 bytes (B, G, R, A) for palettised files, else empty
    uint32_t mip_count = 0;

    static platform::Result<Blp, Error> parse(std::span<const uint8_t> bytes);
    // Every mip level as RGBA8.
    static platform::Result<Mips, Error> mips_rgba(std::span<const uint8_t> bytes);
    // Palettised and raw levels as RGBA8; DXT levels kept as BC1/BC2/BC3 blocks.
    static platform::Result<Mips, Error> mips_compressed(std::span<const uint8_t> bytes);
};

// Expands one block-compressed level (kind 1 = BC1, 2 = BC2, 3 = BC3) to width x height RGBA8.
// The input is zero-padded or cut to the exact block count; another kind returns a copy of data.
std::vector<uint8_t> decompress_dxt(uint8_t kind, uint32_t width, uint32_t height,
                                    std::span<const uint8_t> data);

}  // namespace quorvex_formats::blp
