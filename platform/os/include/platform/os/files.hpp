// Whole files replaced through a temporary of the writer's own, flushed to the disk before it is
// renamed over the file: a cut at any moment leaves the old file or the new one, each whole, and
// two writers of one file never share a temporary.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "platform/result.hpp"

namespace platform::os {

// Writes `data` to a temporary created exclusively beside `path` ("<name>.tmp-<process>-<n>"),
// flushes it to the disk and renames it over `path`. On a failure the temporary is removed and
// `path` is left as it was.
Result<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view data);

// Tests: called with each temporary just before its flush; an error it returns fails the flush.
using FlushHook = std::function<std::error_code(const std::filesystem::path& temporary)>;
void set_flush_hook(FlushHook hook);

}  // namespace platform::os
