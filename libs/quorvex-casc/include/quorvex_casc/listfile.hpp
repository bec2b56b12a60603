// The community listfile: lines "FileDataID;path".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvex_casc::listfile {

struct Listfile {
    // FileDataID -> path as written in the file (the last line for an id wins).
    std::unordered_map<std::uint32_t, std::string> paths;
    // Normalised path (lower case, forward slashes) -> FileDataID.
    std::unordered_map<std::string, std::uint32_t> ids;
    // Lines skipped because they had no ';', or a missing or non-numeric id.
    std::size_t malformed = 0;
};

// Lower-cases ASCII letters and turns backslashes into forward slashes.
std::string normalize_path(std::string_view path);

// Parses the listfile text. Blank and malformed lines are skipped; "\r\n" line ends are accepted.
// Never fails.
Listfile parse_listfile(std::string_view text);

}  // namespace quorvex_casc::listfile
