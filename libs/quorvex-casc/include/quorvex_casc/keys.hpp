// TACT decryption keys and the tolerant key-file reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvex_casc/util.hpp"

namespace quorvex_casc::keys {

// Key name -> 16-byte key.
using KeyStore = std::unordered_map<std::uint64_t, util::Key>;

struct KeyFileLine {
    std::size_t line = 0;  // 1-based line number
    std::string text;      // the line as written
};

struct KeyFile {
    KeyStore keys;
    // Lines with a key name but no 32-digit key (lists mark unknown keys this way).
    std::size_t without_key = 0;
    // Non-comment lines without a 16-digit key name.
    std::vector<KeyFileLine> bad_lines;
};

// Parses a key list: per line a key name of 16 hex digits and a later key of 32 hex digits,
// separated by spaces, tabs, ';' or ','. Blank lines and lines starting with '#' or "//" are
// ignored; a repeated name takes the last key.
KeyFile parse_key_file(std::string_view text);

}  // namespace quorvex_casc::keys
