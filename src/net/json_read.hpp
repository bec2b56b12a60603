// Reading the match records from JSON values: objects by key or arrays in declaration order.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.hpp"
#include "quorvex_online/json_read.hpp"

namespace vakle::net {

using Json = nlohmann::json;

struct ReadError {
    std::string text;
    const std::string& to_string() const { return text; }
};

namespace read {

using Void = platform::Result<void, ReadError>;
template <class T>
using R = platform::Result<T, ReadError>;

std::string kind_of(const Json& v);
ReadError invalid_type(const Json& v, std::string_view expected);
ReadError invalid_value(const Json& v, std::string_view expected);
ReadError missing_field(std::string_view name);
ReadError invalid_length(std::size_t n, std::string_view expected);

R<std::uint64_t> u64(const Json& v);
R<std::uint32_t> u32(const Json& v);
R<std::uint8_t> u8(const Json& v);
R<float> f32(const Json& v);
R<bool> boolean(const Json& v);
R<std::string> text(const Json& v);

template <class T, class F>
R<std::optional<T>> optional(const Json& v, F&& inner) {
    if (v.is_null()) return std::optional<T>{};
    auto r = inner(v);
    if (!r) return platform::err(std::move(r).error());
    return std::optional<T>(std::move(r).value());
}

template <class T, class F>
R<std::vector<T>> list(const Json& v, F&& element) {
    if (!v.is_array()) return platform::err(invalid_type(v, "a sequence"));
    return quorvex_online::json_read::read_each<T>(v, element);
}

template <class T, std::size_t N, class F>
R<std::array<T, N>> fixed(const Json& v, F&& element) {
    if (!v.is_array()) return platform::err(invalid_type(v, "an array of " + std::to_string(N)));
    if (v.size() != N) return platform::err(invalid_length(v.size(), "an array of " + std::to_string(N)));
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto r = element(v[i]);
        if (!r) return platform::err(std::move(r).error());
        out[i] = std::move(r).value();
    }
    return out;
}

using quorvex_online::json_read::assign;

// Reads the fields of a record from `object` (by key; unknown keys skipped) or from the
// elements `items[first..]` (in declaration order). The target holds the defaults already;
// `in_object[i]` / `in_array[i]` tell whether field i may be missing in that form.
template <std::size_t N, class F>
Void fields(const Json* object, const Json* items, std::size_t first, std::string_view what,
            const std::array<std::string_view, N>& names, const std::array<bool, N>& in_object,
            const std::array<bool, N>& in_array, F&& read_one) {
    if (object) {
        for (std::size_t i = 0; i < N; ++i) {
            auto it = object->find(std::string(names[i]));
            if (it == object->end()) {
                if (!in_object[i]) return platform::err(missing_field(names[i]));
                continue;
            }
            if (auto r = read_one(i, *it); !r) return r;
        }
        return {};
    }
    std::size_t count = items->size() - first;
    if (count > N) {
        return platform::err(invalid_length(count, std::string(what) + " with " + std::to_string(N) + " elements"));
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (i < count) {
            if (auto r = read_one(i, (*items)[first + i]); !r) return r;
        } else if (!in_array[i]) {
            return platform::err(invalid_length(count, std::string(what) + " with " + std::to_string(N) + " elements"));
        }
    }
    return {};
}

// A record from an object or an array; anything else is refused.
template <std::size_t N, class F>
Void record(const Json& v, std::string_view what, const std::array<std::string_view, N>& names,
            const std::array<bool, N>& may_miss, F&& read_one) {
    if (v.is_object()) return fields(&v, nullptr, 0, what, names, may_miss, may_miss, read_one);
    if (v.is_array()) return fields(nullptr, &v, 0, what, names, may_miss, may_miss, read_one);
    return platform::err(invalid_type(v, what));
}

}  // namespace read

// A float widened for writing; not finite: null.
Json float_json(float v);

}  // namespace vakle::net
