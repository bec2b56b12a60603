// The refusal of a record reader: the message and, for TOML texts, where it stands.
#pragma once

#include <cstddef>
#include <string>

namespace platform::record {

struct Error {
    std::string message;      // the refusal itself ("missing field `name`")
    std::size_t line = 0;     // 1-based position of the offending value; 0 when unknown
    std::size_t column = 0;
    std::string path;         // keys that led to the value ("paths[0].points"); empty at the root
    std::string source_line;  // the text's line at `line`, for display

    // The message followed by the position, the key path and the quoted line when known.
    std::string to_string() const;

    bool operator==(const Error&) const = default;
};

}  // namespace platform::record
