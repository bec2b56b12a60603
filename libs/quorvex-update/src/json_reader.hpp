// The update records over the exact JSON reader: whole-text UTF-8 check, duplicate
// members kept for the record reader to refuse, numbers kept as written, and byte
// offsets on every value so errors can name a line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace quorvex_update::json {

using Value = platform::json::Value;

struct Document {
    std::string_view text;
    Value root;
    // " at line L column C" for the byte at offset (clamped to the text).
    std::string at(std::size_t offset) const { return platform::json::position(text, offset); }
};

// Parses one value followed only by white space. The error is the message with its
// position already appended.
platform::Result<Document, std::string> parse(std::string_view text);

// Describes a JSON value for type errors: `string "x"`, `integer `5``, `map`, ...
std::string describe(const Value& v);

// Record reading: members in any order or as an array in declared order; unknown
// members skipped; duplicates, missing required members and wrong types refused.
struct Field {
    enum class Kind : std::uint8_t { Text, U64, U32, TextList };
    const char* key;
    Kind kind;
    bool required;
    void* out;  // std::string*, std::uint64_t*, std::uint32_t*, std::vector<std::string>*
};

platform::Result<void, std::string> read_record(const Document& doc, const Value& v,
                                                std::string_view record_name,
                                                std::span<const Field> fields);

}  // namespace quorvex_update::json
