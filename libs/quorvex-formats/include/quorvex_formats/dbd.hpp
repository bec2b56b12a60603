// Table definitions (.dbd text): the column catalogue and the definition blocks by layout hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::dbd {

// The two text kinds come last: every kind after Float is text.
enum class ColumnType { Int, Float, String, LocString };

inline bool is_text(ColumnType t) { return t > ColumnType::Float; }

struct DbdField {
    std::string name;               // trailing "?" removed
    uint64_t array_length = 1;      // 1 without an array part
    std::optional<uint8_t> size;    // width in bits
    bool is_signed = true;          // false when the size is written "u..."
    bool id = false;
    bool relation = false;
    bool noninline = false;
    ColumnType column_type = ColumnType::Int;
};

struct Definition {
    std::vector<uint32_t> layouts;
    std::vector<std::string> builds;  // kept as written, never interpreted
    std::vector<DbdField> fields;     // record order
};

struct Dbd {
    std::unordered_map<std::string, ColumnType> columns;
    std::vector<Definition> definitions;  // file order

    // Parses a .dbd text; every failure is Invalid with format "dbd".
    static Result<Dbd> parse(std::string_view text);

    // The first definition whose layouts contain the hash.
    const Definition* layout(uint32_t hash) const;
};

}  // namespace quorvex_formats::dbd
