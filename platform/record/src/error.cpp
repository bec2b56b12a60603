/*
 * Appends each known part of a refusal in turn, so one with no position, path or source line
 * prints as its bare message.
 */
#include "platform/record_error.hpp"

namespace platform::record {

std::string Error::to_string() const {
    std::string out = message;
    if (line != 0) {
        out += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    if (!path.empty()) {
        out += " (key `" + path + "`)";
    }
    if (!source_line.empty()) {
        out += "\n  | " + source_line;
    }
    return out;
}

}  // namespace platform::record
