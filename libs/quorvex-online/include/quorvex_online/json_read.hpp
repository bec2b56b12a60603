// Pieces shared by the JSON message readers: error texts and passing read results on.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace quorvex_online::json_read {

// Error texts; `found` describes the value that was read ("null", "integer `3`", "map", ...).
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view name);

// Assigns a read result to a field, or passes its error on.
template <class T, class R>
platform::Result<void, typename std::remove_cvref_t<R>::error_type> assign(T& field, R&& r) {
    if (!r) return platform::err(std::forward<R>(r).error());
    field = std::forward<R>(r).value();
    return {};
}

// Reads every element of `items` with `element`; the first error is passed on.
template <class T, class Items, class F>
auto read_each(const Items& items, F&& element)
    -> platform::Result<std::vector<T>,
                        typename std::invoke_result_t<F&, decltype(*std::begin(items))>::error_type> {
    std::vector<T> out;
    out.reserve(items.size());
    for (const auto& item : items) {
        auto r = element(item);
        if (!r) return platform::err(std::move(r).error());
        out.push_back(std::move(r).value());
    }
    return out;
}

}  // namespace quorvex_online::json_read
