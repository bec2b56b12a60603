// A strict JSON reader for the update records: whole-text UTF-8 check, duplicate
// members kept for the record reader to refuse, numbers kept with their kind, and
// byte offsets on every value so errors can name a line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace quorvex_update::json {

struct Value {
    enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    // Numbers: the text as written, whether it has a fraction or exponent, a minus sign,
    // and the value when it is a whole number that fits 64 bits.
    std::string_view lexeme;
    bool fractional = false;
    bool negative = false;
    bool fits_u64 = false;
    std::uint64_t u64 = 0;
    std::string string;
    std::vector<Value> items;
    struct Member;
    std::vector<Member> members;
    std::size_t begin = 0;  // offset of the first byte
    std::size_t end = 0;    // offset just past the last byte
};

struct Value::Member {
    std::string key;
    std::size_t key_end = 0;  // offset just past the key's closing quote
    Value value;
};

struct Document {
    std::string_view text;
    Value root;
    // " at line L column C" for the byte at offset (clamped to the text).
    std::string at(std::size_t offset) const;
};

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool valid_utf8(std::string_view text);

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
