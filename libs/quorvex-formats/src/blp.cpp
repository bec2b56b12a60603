/*
 * Decodes BLP2 textures to RGBA pixels, or hands out their compressed blocks. Blp::parse reads the
 * header, the mip tables and the palette but no pixels. The shared decode function calls it and
 * then cuts each mip level out of the same bytes, choosing the block, palette or raw path by the
 * encoding. The two public mip functions differ only in whether blocks are kept, and
 * decompress_dxt can expand kept blocks later.
 */
#include "quorvex_formats/blp.hpp"

#include <algorithm>
#include <cstring>

#include "quorvex_formats/bytes.hpp"

namespace quorvex_formats::blp {

using platform::err;

// The number fields change meaning with the kind: value is an encoding, a mip level or a width.
// The last return is reached only for a kind outside the enumeration.
std::string Error::to_string() const {
    switch (kind) {
        case Kind::BadMagic: return "not a BLP2 file (bad magic)";
        case Kind::Truncated: return std::string("truncated BLP: ") + part;
        case Kind::UnknownCompression: return "unknown BLP compression " + std::to_string(value);
        case Kind::ShortPalette: return "BLP color map shorter than 256 entries";
        case Kind::MipOutOfBounds: return "BLP mip level " + std::to_string(value) + " out of bounds";
        case Kind::TooLarge:
            return "BLP dimensions " + std::to_string(value) + "x" + std::to_string(height) +
                   " exceed the " + std::to_string(MAX_DIMENSION) + " sanity cap";
    }
    return "BLP error";
}

namespace {

constexpr size_t HEADER_SIZE = 148;
constexpr size_t PALETTE_SIZE = 1024;

// The top bits are repeated in the low ones so that the full range is reached: 31 becomes 255
// rather than 248, and 16 becomes 132.
void rgb565(uint16_t c, uint8_t out[3]) {
    uint8_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 2) | (g >> 4));
    out[2] = uint8_t((b << 3) | (b >> 2));
}

// Colour part of a block: 16 RGBA pixels. Three-colour mode with transparent black applies to BC1 only.
void decode_colour_block(const uint8_t* block, bool allow_three_colour, uint8_t out[16][4]) {
    uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    uint8_t palette[4][4];
    rgb565(c0, palette[0]);
    rgb565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    // In BC1 the order of the two raw colours is itself the mode switch, so it must be tested on
    // the 16-bit values, before expansion.
    if (c0 > c1 || !allow_three_colour) {
        for (int k = 0; k < 3; ++k) {
            // The two extra colours lie at one and two thirds between the ends: 255 and 0 give 170
            // and 85.
            palette[2][k] = uint8_t((2 * palette[0][k] + palette[1][k]) / 3);
            palette[3][k] = uint8_t((palette[0][k] + 2 * palette[1][k]) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            palette[2][k] = uint8_t((palette[0][k] + palette[1][k]) / 2);
            palette[3][k] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
    // Two bits per pixel pick a palette entry, with pixel 0 in the lowest bits. The copy also
    // writes alpha, so the BC2 and BC3 alpha decoders have to run afterwards.
    uint32_t bits = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                    (uint32_t(block[7]) << 24);
    for (int i = 0; i < 16; ++i) std::memcpy(out[i], palette[(bits >> (2 * i)) & 3], 4);
}

// Overwrites only the alpha bytes. Each pixel has 4 bits, low half of the byte first, and 15 * 17
// reaches 255.
void decode_bc2_alpha(const uint8_t* block, uint8_t out[16][4]) {
    for (int i = 0; i < 16; ++i) {
        uint8_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
        out[i][3] = uint8_t(nibble * 17);
    }
}

void decode_bc3_alpha(const uint8_t* block, uint8_t out[16][4]) {
    uint8_t a[8];
    a[0] = block[0];
    a[1] = block[1];
    // The order of the end values picks the mode. A larger first value gives six steps between
    // them: 255 and 0 yield 218 down to 36. Otherwise there are four steps plus fixed 0 and 255.
    if (a[0] > a[1]) {
        for (int k = 1; k < 7; ++k) a[k + 1] = uint8_t(((7 - k) * a[0] + k * a[1]) / 7);
    } else {
        for (int k = 1; k < 5; ++k) a[k + 1] = uint8_t(((5 - k) * a[0] + k * a[1]) / 5);
        a[6] = 0;
        a[7] = 255;
    }
    // The 16 three-bit indexes fill 48 bits and cross byte borders, so they are joined into one
    // word first.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) out[i][3] = a[(bits >> (3 * i)) & 7];
}

size_t block_size(uint8_t kind) { return kind == FORMAT_BC1 ? 8 : 16; }

size_t blocks_bytes(uint8_t kind, uint32_t w, uint32_t h) {
    // A partial block at the edge is stored whole, so sizes round up: 5 by 5 pixels in BC1 take 2
    // * 2 * 8 = 32 bytes.
    return size_t((w + 3) / 4) * size_t((h + 3) / 4) * block_size(kind);
}

// Decodes exactly blocks_bytes(kind, w, h) bytes of blocks.
std::vector<uint8_t> decode_blocks(uint8_t kind, uint32_t w, uint32_t h, const uint8_t* data) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    const size_t bs = block_size(kind);
    uint8_t px[16][4];
    for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* block = data + (size_t(by) * bw + bx) * bs;
            if (kind == FORMAT_BC1) {
                decode_colour_block(block, true, px);
            } else {
                // BC2 and BC3 blocks hold 8 bytes of alpha followed by 8 bytes of colour. Colour
                // goes first here because it resets alpha to 255.
                decode_colour_block(block + 8, false, px);
                if (kind == FORMAT_BC2) decode_bc2_alpha(block, px);
                else decode_bc3_alpha(block, px);
            }
            for (uint32_t y = 0; y < 4; ++y) {
                uint32_t py = by * 4 + y;
                // Pixels of an edge block that lie outside the image are dropped; a width of 5
                // uses one column of the second block.
                if (py >= h) break;
                for (uint32_t x = 0; x < 4; ++x) {
                    uint32_t pxx = bx * 4 + x;
                    if (pxx >= w) break;
                    std::memcpy(&rgba[(size_t(py) * w + pxx) * 4], px[y * 4 + x], 4);
                }
            }
        }
    }
    return rgba;
}

platform::Result<std::vector<uint8_t>, Error> decode_palettised(const Blp& blp, std::span<const uint8_t> data,
                                                                uint32_t w, uint32_t h) {
    const size_t n = size_t(w) * h;
    if (data.size() < n) return err(Error{Error::Kind::Truncated, "raw1 indices"});
    std::vector<uint8_t> rgba(n * 4);
    // The alpha plane follows directly after the one-byte indexes and may be short or absent.
    std::span<const uint8_t> alpha = data.subspan(n);
    for (size_t i = 0; i < n; ++i) {
        // A byte index reaches at most entry 255, which fits the 1024 palette bytes that
        // Blp::parse requires for this encoding. Entries store blue first.
        const uint8_t* entry = &blp.palette[size_t(data[i]) * 4];
        uint8_t* out = &rgba[i * 4];
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
        switch (blp.alpha_depth) {
            // Missing alpha reads as opaque at depth 8 but as transparent at depths 4 and 1.
            // Packed values start at the low bits: at depth 1, pixel 10 is bit 2 of the second
            // alpha byte.
            case 8: out[3] = i < alpha.size() ? alpha[i] : 255; break;
            case 4:
                out[3] = i / 2 < alpha.size() ? uint8_t(((alpha[i / 2] >> ((i & 1) * 4)) & 15) * 17) : 0;
                break;
            case 1: out[3] = i / 8 < alpha.size() ? ((alpha[i / 8] >> (i % 8)) & 1 ? 255 : 0) : 0; break;
            default: out[3] = 255; break;
        }
    }
    return rgba;
}

platform::Result<std::vector<uint8_t>, Error> decode_raw(std::span<const uint8_t> data, uint32_t w, uint32_t h) {
    const size_t n = size_t(w) * h;
    // Dividing the size instead of multiplying n avoids any overflow in the comparison. Stored
    // pixels are blue first, so red and blue are swapped below.
    if (data.size() / 4 < n) return err(Error{Error::Kind::Truncated, "raw3 pixels"});
    std::vector<uint8_t> rgba(n * 4);
    for (size_t i = 0; i < n; ++i) {
        rgba[i * 4 + 0] = data[i * 4 + 2];
        rgba[i * 4 + 1] = data[i * 4 + 1];
        rgba[i * 4 + 2] = data[i * 4 + 0];
        rgba[i * 4 + 3] = data[i * 4 + 3];
    }
    return rgba;
}

platform::Result<Mips, Error> decode(std::span<const uint8_t> bytes, bool keep_blocks) {
    auto parsed = Blp::parse(bytes);
    if (!parsed) return err(parsed.error());
    const Blp& blp = *parsed;
    Mips out;
    out.mip_count = blp.mip_count;
    out.width = blp.width;
    out.height = blp.height;
    const uint8_t block_kind = blp.alpha_encoding == 1   ? FORMAT_BC2
                               : blp.alpha_encoding == 7 ? FORMAT_BC3
                                                         : FORMAT_BC1;
    // The format is set only when the output really holds blocks; palette and raw images come out
    // as RGBA even in the compressed call.
    if (blp.encoding == 2 && keep_blocks) out.format = block_kind;
    // A count of 0 means no mip chain, but the base image is still decoded.
    const uint32_t levels = blp.mip_count == 0 ? 1 : std::min(blp.mip_count, MAX_MIPS);
    out.mips.reserve(levels);
    for (uint32_t i = 0; i < levels; ++i) {
        // Each side halves separately and stops at 1: 8 by 2 goes to 4 by 1, 2 by 1 and 1 by 1.
        const uint32_t w = i == 0 ? blp.width : std::max(1u, blp.width >> i);
        const uint32_t h = i == 0 ? blp.height : std::max(1u, blp.height >> i);
        const uint64_t off = blp.mip_offsets[i], size = blp.mip_sizes[i];
        // An empty table entry after the base level ends the chain without an error, so fewer mips
        // than mip_count may be returned.
        if (i > 0 && (off == 0 || size == 0)) break;
        if (off + size > bytes.size()) return err(Error{Error::Kind::MipOutOfBounds, "", i});
        Mip mip{{}, w, h};
        switch (blp.encoding) {
            case 2: {
                const size_t expected = blocks_bytes(block_kind, w, h);
                std::vector<uint8_t> blocks(expected, 0);
                // Blocks are limited by the end of the file and not by the recorded mip size, so a
                // size entry that is too small still gives a full level. Blocks beyond the file
                // stay zero.
                const size_t avail = std::min<uint64_t>(expected, bytes.size() - off);
                std::copy_n(bytes.begin() + std::ptrdiff_t(off), avail, blocks.begin());
                mip.data = keep_blocks ? std::move(blocks) : decode_blocks(block_kind, w, h, blocks.data());
                break;
            }
            case 1: {
                auto rgba = decode_palettised(blp, bytes.subspan(off, size), w, h);
                if (!rgba) return err(rgba.error());
                mip.data = std::move(*rgba);
                break;
            }
            case 3: {
                auto rgba = decode_raw(bytes.subspan(off, size), w, h);
                if (!rgba) return err(rgba.error());
                mip.data = std::move(*rgba);
                break;
            }
            default: return err(Error{Error::Kind::UnknownCompression, "", blp.encoding});
        }
        out.mips.push_back(std::move(mip));
    }
    return out;
}

}  // namespace

// Accepts any encoding value, as an unknown one is reported only when decoding. A file shorter
// than the header counts as bad magic.
platform::Result<Blp, Error> Blp::parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), "BLP2", 4) != 0)
        return err(Error{Error::Kind::BadMagic});
    Blp blp;
    blp.encoding = bytes[8];
    blp.alpha_depth = bytes[9];
    blp.alpha_encoding = bytes[10];
    const bool has_mips = bytes[11] != 0;
    blp.width = load_u32(bytes.data() + 12);
    blp.height = load_u32(bytes.data() + 16);
    for (size_t i = 0; i < MAX_MIPS; ++i) {
        // Offsets start at byte 20 and sizes at byte 84, each table with room for 16 entries,
        // ending at the header size of 148.
        blp.mip_offsets[i] = load_u32(bytes.data() + 20 + 4 * i);
        blp.mip_sizes[i] = load_u32(bytes.data() + 84 + 4 * i);
    }
    // Checked before any pixel buffer is sized from these numbers.
    if (blp.width > MAX_DIMENSION || blp.height > MAX_DIMENSION)
        return err(Error{Error::Kind::TooLarge, "", blp.width, blp.height});
    if (blp.encoding == 1) {
        if (bytes.size() < HEADER_SIZE + PALETTE_SIZE) return err(Error{Error::Kind::ShortPalette});
        blp.palette.assign(bytes.begin() + HEADER_SIZE, bytes.begin() + HEADER_SIZE + PALETTE_SIZE);
    }
    if (has_mips) {
        // The file only says whether mips exist, so the length of a full chain is derived from the
        // longer side: 256 by 64 has log2 = 8 and thus 9 levels.
        uint32_t m = std::max({blp.width, blp.height, 1u});
        uint32_t log2 = 0;
        while (m >>= 1) ++log2;
        blp.mip_count = log2 + 1;
    }
    return blp;
}

platform::Result<Mips, Error> Blp::mips_rgba(std::span<const uint8_t> bytes) { return decode(bytes, false); }

platform::Result<Mips, Error> Blp::mips_compressed(std::span<const uint8_t> bytes) { return decode(bytes, true); }

// An unknown kind is returned as it came. Short input is padded with zero blocks, because
// decode_blocks reads the full block count without checking.
std::vector<uint8_t> decompress_dxt(uint8_t kind, uint32_t width, uint32_t height, std::span<const uint8_t> data) {
    if (kind < FORMAT_BC1 || kind > FORMAT_BC3) return {data.begin(), data.end()};
    std::vector<uint8_t> blocks(blocks_bytes(kind, width, height), 0);
    std::copy_n(data.begin(), std::min(blocks.size(), data.size()), blocks.begin());
    return decode_blocks(kind, width, height, blocks.data());
}

}  // namespace quorvex_formats::blp
