// Small helpers shared by the table look-ups.
#pragma once

#include <concepts>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/db2.hpp"

// Binds `var` to the shared table `name`, returning the table error from the enclosing look-up.
#define QD_TABLE(var, data, name)                                      \
    auto var##_result = (data).table(name);                            \
    if (!var##_result) return platform::err(std::move(var##_result).error()); \
    const std::shared_ptr<const quorvex_formats::db2::Table> var = std::move(var##_result).value()

// The same for a column index.
#define QD_INDEX(var, data, name, column)                              \
    auto var##_result = (data).index_by(name, column);                 \
    if (!var##_result) return platform::err(std::move(var##_result).error()); \
    const std::shared_ptr<const ColumnIndex> var = std::move(var##_result).value()

namespace quorvex_data::rows {

using quorvex_formats::db2::Column;
using quorvex_formats::db2::Row;
using quorvex_formats::db2::Table;

// A column by name, or resolved once with Table::column for scans over many rows.
template <class K>
concept Key = std::convertible_to<const K&, std::string_view> || std::same_as<K, Column>;

inline uint32_t low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// Low 32 bits of an integer column, or `fallback` when absent.
inline uint32_t u32(const Row& r, const Key auto& name, uint32_t fallback = 0, size_t element = 0) {
    auto v = r.get_int(name, element);
    return v ? low32(*v) : fallback;
}

// Low 32 bits as a signed number, or `fallback` when absent.
inline int32_t i32(const Row& r, const Key auto& name, int32_t fallback = 0, size_t element = 0) {
    auto v = r.get_int(name, element);
    return v ? static_cast<int32_t>(low32(*v)) : fallback;
}

inline int64_t i64(const Row& r, const Key auto& name, int64_t fallback = 0, size_t element = 0) {
    return r.get_int(name, element).value_or(fallback);
}

inline float f32(const Row& r, const Key auto& name, float fallback = 0.0f, size_t element = 0) {
    return r.get_f32(name, element).value_or(fallback);
}

// The whole array column, empty when absent or unreadable.
inline std::vector<int64_t> ints(const Row& r, const Key auto& name) {
    return r.get_int_array(name).value_or(std::vector<int64_t>{});
}

// True when the integer column is present and equals the zero-extended id.
inline bool equals(const Row& r, const Key auto& name, uint32_t id) {
    auto v = r.get_int(name);
    return v && *v == static_cast<int64_t>(id);
}

// Every row position of a table, for the linear forms of indexed scans.
inline std::vector<uint32_t> all_positions(const Table& t) {
    std::vector<uint32_t> p(t.len());
    std::iota(p.begin(), p.end(), 0u);
    return p;
}

}  // namespace quorvex_data::rows
