// Byte helpers shared by the storage readers: keys, hex, integer reads, MD5.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvex_casc::util {

using Key = std::array<std::uint8_t, 16>;
using Bytes = std::span<const std::uint8_t>;

// Lower-case hex text of bytes, first byte first.
std::string to_hex(Bytes bytes);
inline std::string to_hex(const Key& k) { return to_hex(Bytes(k.data(), k.size())); }
// Parses exactly 2*N hex digits (either case) into N bytes.
bool parse_hex(std::string_view text, std::span<std::uint8_t> out);
std::optional<Key> parse_key(std::string_view text);

Key md5(Bytes bytes);

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint32_t be24(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint64_t be40(const std::uint8_t* p) {
    return (std::uint64_t(p[0]) << 32) | be32(p + 1);
}
inline std::uint64_t be64(const std::uint8_t* p) {
    return (std::uint64_t(be32(p)) << 32) | be32(p + 4);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

}  // namespace quorvex_casc::util
