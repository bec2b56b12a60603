/*
 * Reads a whole file into memory in chunks under a byte limit, and sorts each failure into a kind
 * that message() puts into words.
 */
#include "common/text_file.hpp"

#include <cerrno>
#include <fstream>

#include <fmt/format.h>

namespace vakle {

std::string TextFileError::message() const {
    switch (kind) {
        case Kind::Missing: return os.message();
        case Kind::Unreadable: return os ? os.message() : "the file does not read";
        case Kind::TooLarge: return fmt::format("the file is larger than {} bytes", limit);
    }
    return {};
}

platform::Result<std::string, TextFileError> read_text_file(const std::filesystem::path& path, std::uintmax_t limit) {
    // Cleared first, so that a value left by an earlier call is not taken for the reason this open
    // failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::error_code why(errno ? errno : ENOENT, std::generic_category());
        // Only a file that is not there is missing; one that is there but does not open is not.
        std::error_code ec;
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ec)) || ec;
        return platform::err(TextFileError{there ? TextFileError::Kind::Unreadable : TextFileError::Kind::Missing, why, 0});
    }
    std::string text;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        // Tested before the append, so `text` never grows past the limit; a file of exactly
        // `limit` bytes still passes.
        if (text.size() + got > limit) return platform::err(TextFileError{TextFileError::Kind::TooLarge, {}, limit});
        text.append(chunk, got);
    }
    // Reaching the end sets eof and fail but not bad, so this is a real read error and the partial
    // text is dropped.
    if (in.bad()) return platform::err(TextFileError{TextFileError::Kind::Unreadable, {}, 0});
    return text;
}

}  // namespace vakle
