// Bob Jenkins' lookup3 hash (byte-wise little-endian form) and the root name hash.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvex_casc::hash {

// hashlittle2: pc and pb are the seeds on entry and the primary and secondary results on return.
void hashlittle2(std::span<const std::uint8_t> data, std::uint32_t& pc, std::uint32_t& pb);
// hashlittle: the primary result of hashlittle2 with seeds (seed, 0).
std::uint32_t hashlittle(std::span<const std::uint8_t> data, std::uint32_t seed);
// Root name hash of a path: '/' to '\', ASCII upper case, primary << 32 | secondary.
std::uint64_t name_hash(std::string_view path);

}  // namespace quorvex_casc::hash
