// Shared pieces of the fuzz targets. Every target defines LLVMFuzzerTestOneInput; a failed check
// prints what broke and aborts, which both libFuzzer and the corpus replay report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace fuzz {

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The refusal of a JSON record whose float that was not finite went out as null.
inline constexpr std::string_view NULL_FLOAT = "invalid type: null, expected f32";

inline std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) ::fuzz::check((cond), #cond " (" __FILE__ ")")
