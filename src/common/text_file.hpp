// Whole text files the game reads at start (the settings, a board file named at launch), held to
// a size no honest one reaches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/result.hpp"

namespace vakle {

// The settings file: a few hundred bytes in practice.
inline constexpr std::uintmax_t SETTINGS_FILE_LIMIT = std::uintmax_t{1} << 20;
// A board file: a few kilobytes to a few hundred.
inline constexpr std::uintmax_t BOARD_FILE_LIMIT = std::uintmax_t{4} << 20;

struct TextFileError {
    enum class Kind { Missing, Unreadable, TooLarge };
    Kind kind = Kind::Unreadable;
    std::error_code os;        // with Missing, and with Unreadable when it did not open: why not
    std::uintmax_t limit = 0;  // with TooLarge
    std::string message() const;
};

// The whole file, read no further than `limit` bytes: a longer file is refused as TooLarge. Missing
// only when nothing is at the path; a file there that does not open or read is Unreadable.
platform::Result<std::string, TextFileError> read_text_file(const std::filesystem::path& path, std::uintmax_t limit);

}  // namespace vakle
