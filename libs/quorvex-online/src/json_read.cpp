/*
 * Builds the texts of JSON reading errors: the caller's words are put into one fixed pattern per
 * kind of error, and reporting the result is left to the caller.
 */
#include "quorvex_online/json_read.hpp"

#include <fmt/format.h>

namespace quorvex_online::json_read {

std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}
// With n = 3 and expected "a pair" the text is "invalid length 3, expected a pair".
std::string invalid_length(std::size_t n, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", n, expected);
}
std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

}  // namespace quorvex_online::json_read
