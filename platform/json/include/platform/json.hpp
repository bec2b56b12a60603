// JSON texts read into one value tree: object members in text order with repeats kept (the
// record readers decide what a repeated key means), numbers with their kind and written form.
//
// Two readers fill it. `Reader::Library` is nlohmann-json's, with its error texts. `Reader::Exact`
// checks the whole text's UTF-8 first, keeps whole numbers of any size as written, gives every
// value its byte offsets and ends every error text with " at line L column C".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/result.hpp"

namespace platform::json {

struct Member;

struct Value {
    enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t u = 0;  // Unsigned: every whole number from 0 up to 2^64 - 1
    std::int64_t i = 0;   // Signed: the negative whole numbers down to -2^63
    double f = 0.0;       // Float: other numbers (a whole number the exact reader keeps written)
    // String: the text. Numbers: their written form (Float from either reader, every number
    // from the exact reader; a library value's Float as nlohmann writes it).
    std::string s;
    std::vector<Value> items;
    std::vector<Member> members;
    std::size_t begin = 0;  // exact reader: offset of the first byte
    std::size_t end = 0;    // exact reader: offset just past the last byte

    bool is_number() const { return kind == Kind::Unsigned || kind == Kind::Signed || kind == Kind::Float; }
    // A number written without fraction or exponent (the exact reader only).
    bool integral() const;
};

struct Member {
    std::string key;
    Value value;
    std::size_t key_end = 0;  // exact reader: offset just past the key's closing quote
};

enum class Reader : std::uint8_t { Library, Exact };

struct Options {
    Reader reader = Reader::Library;
    // Arrays and objects nested deeper than this are refused with `too_deep`.
    std::size_t max_depth = 128;
    std::string too_deep = "recursion limit exceeded";
    // Library reader: the error text without nlohmann's "[json.exception…] " prefix, its
    // "expected end of input" as "trailing characters at line L, column C".
    bool short_errors = false;
    // Library reader: the text when it gives none.
    std::string unreadable = "invalid JSON";
};

// Parses one value followed only by white space.
platform::Result<Value, std::string> parse(std::string_view text, const Options& options);

// The tree of a parsed nlohmann value (its keys already unique; non-negative integers
// Unsigned, binary as an array of bytes); deeper than `max_depth`: refused with `too_deep`.
platform::Result<Value, std::string> from_library(const nlohmann::json& value, const Options& options);

// The nlohmann value of a tree; of repeated keys the last one wins.
nlohmann::json to_library(const Value& value);

// " at line L column C" for the byte at `offset` of `text` (clamped to the text).
std::string position(std::string_view text, std::size_t offset);

}  // namespace platform::json
