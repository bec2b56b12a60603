// Disk cache of derived data: one file per name under cache_dir/sub.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"

namespace quorvex_casc::cache {

// Reads cache_dir/sub/name. Any failure is an I/O error (callers treat it as a miss).
// Names and sub-folders must be single path components.
platform::Result<std::vector<std::uint8_t>, Error> read_cached(const std::filesystem::path& cache_dir,
                                                               std::string_view sub,
                                                               std::string_view name);

// Writes cache_dir/sub/name through a temporary file in the same folder and a rename, creating the
// folders; readers see no file or a whole one. A failure is logged as a warning, not returned.
void write_cached(const std::filesystem::path& cache_dir, std::string_view sub, std::string_view name,
                  std::span<const std::uint8_t> bytes);

}  // namespace quorvex_casc::cache
