// The few text look-ups of the start-up code, over the text bundles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vakle {

// The text of a key in one language (0 German, 1 English) without fallback; none when absent.
std::optional<std::string> bundle_text(std::uint8_t language, const std::string& key);
// True when the current text language is English.
bool english_current();
// The crash box's text naming the log file.
std::string crash_dialog_text(const std::string& path);

}  // namespace vakle
