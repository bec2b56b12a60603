/*
 * Turns single JSON values into C++ values without lenient conversions, and words the refusal when
 * a value does not fit. The readers return either the value or a `ReadError`, whose text pairs
 * what was found, as `kind_of` describes it, with what was expected. A wrong kind of value and a
 * right kind out of range are reported differently.
 */
#include "net/json_read.hpp"

#include <cmath>

#include <fmt/format.h>

namespace vakle::net {
namespace read {

std::string kind_of(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_unsigned:
        case Json::value_t::number_integer: return fmt::format("integer `{}`", v.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        // The replace handler matters here: with the default one, `dump` throws on text that is
        // not valid UTF-8, and the refusal itself would fail.
        case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

ReadError invalid_type(const Json& v, std::string_view expected) {
    return ReadError{quorvex_online::json_read::invalid_type(kind_of(v), expected)};
}
ReadError invalid_value(const Json& v, std::string_view expected) {
    return ReadError{quorvex_online::json_read::invalid_value(kind_of(v), expected)};
}
ReadError missing_field(std::string_view name) { return ReadError{quorvex_online::json_read::missing_field(name)}; }
ReadError invalid_length(std::size_t n, std::string_view expected) {
    return ReadError{quorvex_online::json_read::invalid_length(n, expected)};
}

template <class T>
static R<T> unsigned_of(const Json& v, std::string_view name) {
    if (v.is_number_unsigned()) {
        auto x = v.get<std::uint64_t>();
        if (x > std::numeric_limits<T>::max()) return platform::err(invalid_value(v, name));
        return static_cast<T>(x);
    }
    if (v.is_number_integer()) return platform::err(invalid_value(v, name));
    return platform::err(invalid_type(v, name));
}

R<std::uint64_t> u64(const Json& v) { return unsigned_of<std::uint64_t>(v, "u64"); }
R<std::uint32_t> u32(const Json& v) { return unsigned_of<std::uint32_t>(v, "u32"); }
R<std::uint8_t> u8(const Json& v) { return unsigned_of<std::uint8_t>(v, "u8"); }

R<float> f32(const Json& v) {
    if (!v.is_number()) return platform::err(invalid_type(v, "f32"));
    double d = v.get<double>();
    // Casting a double outside float's range is undefined, so 1e39 becomes infinity before the
    // cast is reached. Integers are accepted as well.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

R<bool> boolean(const Json& v) {
    if (!v.is_boolean()) return platform::err(invalid_type(v, "a boolean"));
    return v.get<bool>();
}

R<std::string> text(const Json& v) {
    if (!v.is_string()) return platform::err(invalid_type(v, "a string"));
    return v.get<std::string>();
}

}  // namespace read

Json float_json(float v) {
    // JSON has no infinity or NaN, so they are written as null, which `f32` refuses to read back.
    if (!std::isfinite(v)) return Json(nullptr);
    return Json(static_cast<double>(v));
}

}  // namespace vakle::net
