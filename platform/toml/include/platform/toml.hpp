// TOML 1.1.0 reader into a value tree with exact kinds, and the document writer forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace platform::toml {

// An integer literal held exactly: from -2^127 up to 2^128 - 1.
struct Integer {
    bool negative = false;             // never set for zero
    unsigned __int128 magnitude = 0;   // absolute value

    static Integer from_i64(std::int64_t v);
    static Integer from_u64(std::uint64_t v);

    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    bool fits_i128() const;
    std::string to_string() const;  // plain decimal with a leading '-' when negative

    bool operator==(const Integer&) const = default;
};

struct Date {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    bool operator==(const Date&) const = default;
};

struct Time {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;
    bool operator==(const Time&) const = default;
};

// Offset date-time, local date-time, local date or local time.
struct Datetime {
    std::optional<Date> date;
    std::optional<Time> time;
    std::optional<std::int16_t> offset_minutes;  // set for an offset date-time ("Z" is 0)
    bool operator==(const Datetime&) const = default;
    std::string to_string() const;  // RFC 3339 form
};

class Value;
struct Entry;

// A table keeps its keys in the order they were first written.
class Table {
public:
    // The special members and the inline bodies that touch entries_ are defined below Entry, where
    // it is complete.
    Table();
    Table(const Table&);
    Table(Table&&) noexcept;
    Table& operator=(const Table&);
    Table& operator=(Table&&) noexcept;
    ~Table();

    std::size_t size() const;
    bool empty() const;
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Appends without looking for an existing key.
    Value& insert(std::string key, Value value);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const Table& other) const;

private:
    static constexpr std::size_t INDEX_FROM = 24;  // tables this large get a key index
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

using Array = std::vector<Value>;

enum class Kind : std::uint8_t { String, Integer, Float, Boolean, Datetime, Array, Table };

// The kind's word as used in messages: string, integer, float, boolean, datetime, array, table.
std::string_view kind_name(Kind kind);

class Value {
public:
    Value() : data_(std::string{}) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Integer i) : data_(i) {}
    Value(double f) : data_(f) {}
    Value(bool b) : data_(b) {}
    Value(Datetime d) : data_(d) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Table t) : data_(std::move(t)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_string() const { return kind() == Kind::String; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_float() const { return kind() == Kind::Float; }
    bool is_boolean() const { return kind() == Kind::Boolean; }
    bool is_datetime() const { return kind() == Kind::Datetime; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_table() const { return kind() == Kind::Table; }

    // Accessors for the matching kind only.
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Integer& as_integer() const { return std::get<Integer>(data_); }
    double as_float() const { return std::get<double>(data_); }
    bool as_boolean() const { return std::get<bool>(data_); }
    const Datetime& as_datetime() const { return std::get<Datetime>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Table& as_table() const { return std::get<Table>(data_); }
    Table& as_table() { return std::get<Table>(data_); }

    // 1-based position of the value's first character in the text (a table made by a
    // header: the header's '['); 0 for values not read from a text.
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }
    void set_position(std::size_t line, std::size_t column) {
        line_ = line;
        column_ = column;
    }

    // Compares kinds and contents, not positions.
    bool operator==(const Value& other) const { return data_ == other.data_; }

private:
    friend class Parser;
    std::variant<std::string, Integer, double, bool, Datetime, Array, Table> data_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    std::uint8_t origin_ = 0;  // how the parser made this table or array
};

struct Entry {
    std::string key;
    Value value;
    bool operator==(const Entry&) const = default;
};

inline Table::Table() = default;
inline Table::Table(const Table&) = default;
inline Table::Table(Table&&) noexcept = default;
inline Table& Table::operator=(const Table&) = default;
inline Table& Table::operator=(Table&&) noexcept = default;
inline Table::~Table() = default;
inline std::size_t Table::size() const { return entries_.size(); }
inline bool Table::empty() const { return entries_.empty(); }

struct ParseError {
    std::string message;
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in characters
    std::string to_string() const;  // "message at line L, column C"
    bool operator==(const ParseError&) const = default;
};

// Parses a whole TOML 1.1.0 document. The text must be UTF-8.
Result<Table, ParseError> parse(std::string_view text);

// Document writer forms.

// A key: bare when it is not empty and holds only ASCII letters, digits, '-' and '_',
// else a quoted basic string.
std::string format_key(std::string_view key);
// A text as a one-line basic string, escaped.
std::string format_basic_string(std::string_view text);
// A text in the first string form that fits: plain basic, literal, multi-line basic,
// multi-line literal, else an escaped basic string.
std::string format_string(std::string_view text);
// A 32-bit float: "nan", "inf", "-inf", "0.0", "-0.0", digits with ".0", or the shortest
// plain decimal that reads back as the same 32-bit value.
std::string format_f32(float value);
// The same for a 64-bit float.
std::string format_f64(double value);
// A value on one line: scalars, inline arrays and inline tables.
std::string format_value(const Value& value);
// A flat document: one "key = value" line per entry, in order.
std::string format_document(const Table& table);

}  // namespace platform::toml
