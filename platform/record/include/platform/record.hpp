// Declaration-driven record reading and writing.
//
// A record declares its fields once, by specialising `Record<R>`:
//
//   template <> struct platform::record::Record<Street> {
//       static constexpr std::string_view name = "Street";
//       static constexpr Extra extra = Extra::Refuse;
//       static constexpr auto fields = std::make_tuple(
//           required("from", &Street::from), required("to", &Street::to),
//           defaulted("height", &Street::height), defaulted("spacing", &Street::spacing));
//   };
//
// and from that the TOML reader, the JSON reader and the writers all work. Defaults are
// those of a default-constructed record. An enumeration declares its words by
// specialising `Enum<E>`.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/record_error.hpp"
#include "platform/result.hpp"
#include "platform/toml.hpp"

namespace platform::record {

enum class Presence : std::uint8_t {
    Required,   // absent: the record is refused
    Optional,   // absent: none
    Defaulted,  // absent: the record default
};

enum class Extra : std::uint8_t { Drop, Refuse };

// How one family of readers words its refusals; the defaults are the game records'.
struct Texts {
    // The name of a 64-bit unsigned integer where its field names none.
    std::string_view int64_name = "usize";
    // Strings in refusals as JSON writes them ("a\"b"), else in the escaped form ("\u{1}").
    bool json_quoted_strings = false;
    // Floats in refusals as the text wrote them (JSON only), else in their shortest form.
    bool written_floats = false;
    // "with 1 element" rather than "with 1 elements".
    bool singular_element = false;
    // A record's positional form longer than its fields, refused after the fields with
    // "fewer elements in array" or with the field count ("expected 2 elements"), or before
    // them with the record's own length text.
    enum class Surplus : std::uint8_t { Fewer, FieldCount, First };
    Surplus record_surplus = Surplus::Fewer;
    // A record's positional form missing a field is refused with the length given, else
    // with the missing field's position.
    bool short_names_given = false;
    // An object's fields are read in declared order, a missing one refused where it stands;
    // else members in text order, then the missing fields.
    bool declared_order = false;
    // A tuple longer than its size: refused before its elements are read (else after them),
    // with this text (empty: the tuple's own, "a tuple of size 2").
    bool tuple_length_first = true;
    std::string_view surplus_tuple = "fewer elements in array";
    // A fixed array's text, before its length, and the surplus text (empty: the array's own).
    std::string_view array_of = "an array of length ";
    std::string_view surplus_array = "fewer elements in array";
    // Enumerations in JSON's externally tagged form: a word, or a map of one word to a unit
    // ("expected string or map"); else the game records' form.
    bool tagged_enums = false;
};

template <class R, class T>
struct Field {
    std::string_view key;
    T R::*member;
    Presence presence;
    // Whether the field may be left out at the end of the positional form (defaulted
    // fields always may; optional ones only when the record says so).
    bool positional_default;
    // How a 64-bit unsigned integer inside this field is named in refusals; empty: as the
    // reader's `Texts` name it.
    std::string_view int64_name = {};

    constexpr Field u64() const {
        Field f = *this;
        f.int64_name = "u64";
        return f;
    }
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view key, T R::*member) {
    return {key, member, Presence::Required, false};
}
template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view key, T R::*member) {
    return {key, member, Presence::Defaulted, true};
}
// An optional field; `positional_default` lets the positional form end before it.
template <class R, class T>
constexpr Field<R, T> optional(std::string_view key, T R::*member, bool positional_default) {
    return {key, member, Presence::Optional, positional_default};
}

template <class R>
struct Record;  // specialised per record

// A type with a reader of its own over JSON values (an enumeration with payloads, a record
// written as a tuple), specialised per type:
//   name: its expectation in refusals; read(detail::Ctx&, const detail::Node&, T&) -> bool,
//   refusing through `Ctx::fail`; to_json(const T&) -> nlohmann::json.
template <class T>
struct Custom;

template <class E>
struct Enum;  // specialised per enumeration: name, words (in value order)

template <class R>
concept Declared = requires {
    Record<R>::name;
    Record<R>::fields;
};

template <class E>
concept DeclaredEnum = std::is_enum_v<E> && requires { Enum<E>::words; };

template <class T>
concept DeclaredCustom = requires { Custom<T>::name; };

// A JSON value as read from a text: keeps repeated object keys and the number kinds.
using JsonNode = platform::json::Value;

// Parses a JSON text; the error is the JSON reader's syntax message.
platform::Result<JsonNode, Error> parse_json(std::string_view text);
// The same tree from a parsed value (its object keys are already unique).
platform::Result<JsonNode, Error> json_node(const nlohmann::json& value);

namespace detail {

// A read-only view of a TOML or JSON value.
class Node {
public:
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Table, Datetime };

    explicit Node(const platform::toml::Value& v) : t_(&v) {}
    explicit Node(const JsonNode& v) : j_(&v) {}

    bool json() const { return j_ != nullptr; }
    Kind kind() const;
    bool boolean() const { return t_ ? t_->as_boolean() : j_->boolean; }
    platform::toml::Integer integer() const;
    double number() const;  // a float, or an integer widened
    const std::string& string() const { return t_ ? t_->as_string() : j_->s; }
    std::size_t size() const;  // elements of an array, entries of a table
    Node item(std::size_t i) const { return t_ ? Node(t_->as_array()[i]) : Node(j_->items[i]); }
    std::string_view key(std::size_t i) const {
        return t_ ? std::string_view(t_->as_table().entries()[i].key) : std::string_view(j_->members[i].key);
    }
    Node value(std::size_t i) const {
        return t_ ? Node(t_->as_table().entries()[i].value) : Node(j_->members[i].value);
    }
    const JsonNode* json_value() const { return j_; }
    std::size_t line() const { return t_ ? t_->line() : 0; }
    std::size_t column() const { return t_ ? t_->column() : 0; }

private:
    const platform::toml::Value* t_ = nullptr;
    const JsonNode* j_ = nullptr;
};

struct Ctx {
    explicit Ctx(const Texts& t) : texts(t), int64_name(t.int64_name) {}
    const Texts& texts;
    std::string_view text;  // the TOML text, for quoting the offending line
    std::vector<std::string> path;
    std::optional<Error> error;
    std::string_view int64_name;

    bool fail(const Node& at, std::string message);
};

// Texts of refusals.
std::string unexpected(const Ctx& c, const Node& n);  // "integer `5`", "string \"x\"", "sequence", ...
std::string one_of(const std::string_view* names, std::size_t count);  // "`a` or `b`", "one of ..."
bool invalid_type(Ctx& c, const Node& n, std::string_view expected);
bool invalid_length(Ctx& c, const Node& n, std::size_t length, std::string_view expected);

struct PathGuard {
    Ctx& c;
    PathGuard(Ctx& ctx, std::string segment) : c(ctx) { c.path.push_back(std::move(segment)); }
    ~PathGuard() { c.path.pop_back(); }
};

inline std::string index_segment(std::size_t i) {
    std::string out = "[";
    out.append(std::to_string(i)).push_back(']');
    return out;
}

float narrow(double d);
bool read_float(Ctx& c, const Node& n, float& out);
bool read_double(Ctx& c, const Node& n, double& out);
bool read_signed(Ctx& c, const Node& n, std::int64_t min, std::int64_t max, std::string_view name,
                 std::int64_t& out);
bool read_bool(Ctx& c, const Node& n, bool& out);
bool read_string(Ctx& c, const Node& n, std::string& out);
bool read_unsigned(Ctx& c, const Node& n, std::uint64_t max, std::string_view name, std::uint64_t& out);
// Any JSON value, a later repeated key winning.
bool read_any(Ctx& c, const Node& n, nlohmann::json& out);
// "N elements", or "1 element" when the texts say so.
std::string element_count(const Ctx& c, std::size_t n);
// The position of `word` among `words`, else refused as an unknown variant.
bool find_word(Ctx& c, const Node& at, std::string_view word, const std::string_view* words, std::size_t count,
               std::size_t& index);
// An enumeration by word; `index` gets the variant's position.
bool read_variant(Ctx& c, const Node& n, std::string_view enum_name, const std::string_view* words,
                  std::size_t count, std::size_t& index);

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

template <class T>
std::string expectation(const Ctx& c) {
    if constexpr (std::is_same_v<T, float>) {
        return "f32";
    } else if constexpr (std::is_same_v<T, double>) {
        return "f64";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        if constexpr (sizeof(T) == 8) return std::string(c.int64_name);
        return "u" + std::to_string(sizeof(T) * 8);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return "i" + std::to_string(sizeof(T) * 8);
    } else if constexpr (IsVector<T>::value) {
        return "a sequence";
    } else if constexpr (IsArray<T>::value) {
        return std::string(c.texts.array_of) + std::to_string(std::tuple_size_v<T>);
    } else if constexpr (IsTuple<T>::value) {
        return "a tuple of size " + std::to_string(std::tuple_size_v<T>);
    } else if constexpr (IsOptional<T>::value) {
        return expectation<typename T::value_type>(c);
    } else if constexpr (IsMap<T>::value) {
        return "a map";
    } else if constexpr (DeclaredEnum<T>) {
        return "enum " + std::string(Enum<T>::name);
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return "any value";
    } else if constexpr (DeclaredCustom<T>) {
        return std::string(Custom<T>::name);
    } else {
        static_assert(Declared<T>, "no reader for this type");
        return "struct " + std::string(Record<T>::name);
    }
}

template <class T>
bool read(Ctx& c, const Node& n, T& out);

template <class R>
bool read_record(Ctx& c, const Node& n, R& out) {
    using D = Record<R>;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cv_t<decltype(D::fields)>>;
    R rec{};
    const std::string_view saved_name = c.int64_name;
    const auto with_field = [&](auto& field, auto&& body) {
        c.int64_name = field.int64_name.empty() ? c.texts.int64_name : field.int64_name;
        const bool ok = body();
        c.int64_name = saved_name;
        return ok;
    };
    // An unknown key: dropped, or refused when the record says so.
    const auto keep_or_refuse = [&](std::size_t e) {
        if constexpr (D::extra == Extra::Drop) {
            return true;
        } else {
            const std::string key(n.key(e));
            PathGuard guard(c, key);
            if constexpr (count == 0) {
                return c.fail(n.value(e), "unknown field `" + key + "`, there are no fields");
            } else {
                std::array<std::string_view, count> keys{};
                std::size_t k = 0;
                std::apply([&](const auto&... field) { ((keys[k++] = field.key), ...); }, D::fields);
                return c.fail(n.value(e), "unknown field `" + key + "`, expected " + one_of(keys.data(), count));
            }
        }
    };
    if (n.kind() == Node::Kind::Table && c.texts.declared_order) {
        for (std::size_t e = 0; e < n.size(); ++e) {
            bool known = false;
            std::apply([&](const auto&... field) { ((known = known || field.key == n.key(e)), ...); }, D::fields);
            if (!known && !keep_or_refuse(e)) return false;
        }
        bool ok = true;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        if (!ok) return;
                        std::size_t at = n.size();
                        for (std::size_t e = 0; e < n.size(); ++e) {
                            if (n.key(e) == field.key) at = e;  // a later repeat wins
                        }
                        if (at == n.size()) {
                            if (field.presence == Presence::Required) {
                                ok = c.fail(n, "missing field `" + std::string(field.key) + "`");
                            }
                            return;
                        }
                        PathGuard guard(c, std::string(field.key));
                        ok = with_field(field, [&] { return read(c, n.value(at), rec.*(field.member)); });
                    }(),
                    ...);
            },
            D::fields);
        if (!ok) return false;
        out = std::move(rec);
        return true;
    }
    if (n.kind() == Node::Kind::Table) {
        std::array<bool, count> seen{};
        for (std::size_t e = 0; e < n.size(); ++e) {
            const std::string_view key = n.key(e);
            const Node value = n.value(e);
            bool matched = false;
            bool ok = true;
            std::size_t index = 0;
            std::apply(
                [&](const auto&... field) {
                    (
                        [&] {
                            const std::size_t i = index++;
                            if (matched || field.key != key) return;
                            matched = true;
                            if (seen[i]) {
                                ok = c.fail(value, "duplicate field `" + std::string(key) + "`");
                                return;
                            }
                            seen[i] = true;
                            PathGuard guard(c, std::string(key));
                            ok = with_field(field, [&] { return read(c, value, rec.*(field.member)); });
                        }(),
                        ...);
                },
                D::fields);
            if (!ok) return false;
            if (!matched) {
                if (!keep_or_refuse(e)) return false;
            }
        }
        bool ok = true;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        const std::size_t i = index++;
                        if (!ok || seen[i] || field.presence != Presence::Required) return;
                        ok = c.fail(n, "missing field `" + std::string(field.key) + "`");
                    }(),
                    ...);
            },
            D::fields);
        if (!ok) return false;
        out = std::move(rec);
        return true;
    }
    if (n.kind() == Node::Kind::Array) {
        const std::size_t given = n.size();
        bool ok = true;
        std::size_t index = 0;
        const std::string expected = "struct " + std::string(D::name) + " with " + element_count(c, count);
        using Surplus = Texts::Surplus;
        if (given > count && n.json() && c.texts.record_surplus == Surplus::First) {
            return invalid_length(c, n, given, expected);
        }
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        const std::size_t i = index++;
                        if (!ok) return;
                        if (i < given) {
                            PathGuard guard(c, index_segment(i));
                            ok = with_field(field, [&] { return read(c, n.item(i), rec.*(field.member)); });
                        } else if (!field.positional_default) {
                            ok = invalid_length(c, n, c.texts.short_names_given ? given : i, expected);
                        }
                    }(),
                    ...);
            },
            D::fields);
        if (!ok) return false;
        if (given > count && n.json()) {
            return invalid_length(c, n, given,
                                  c.texts.record_surplus == Surplus::FieldCount ? element_count(c, count)
                                                                                : "fewer elements in array");
        }
        out = std::move(rec);
        return true;
    }
    return invalid_type(c, n, expectation<R>(c));
}

template <class T>
bool read(Ctx& c, const Node& n, T& out) {
    if constexpr (std::is_same_v<T, float>) {
        return read_float(c, n, out);
    } else if constexpr (std::is_same_v<T, double>) {
        return read_double(c, n, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_bool(c, n, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(c, n, out);
    } else if constexpr (std::is_unsigned_v<T> && std::is_integral_v<T>) {
        std::uint64_t v = 0;
        if (!read_unsigned(c, n, std::numeric_limits<T>::max(), expectation<T>(c), v)) return false;
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        std::int64_t v = 0;
        if (!read_signed(c, n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), expectation<T>(c), v)) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    } else if constexpr (IsVector<T>::value) {
        if (n.kind() != Node::Kind::Array) return invalid_type(c, n, "a sequence");
        T list;
        list.resize(n.size());
        for (std::size_t i = 0; i < n.size(); ++i) {
            PathGuard guard(c, index_segment(i));
            if (!read(c, n.item(i), list[i])) return false;
        }
        out = std::move(list);
        return true;
    } else if constexpr (IsArray<T>::value) {
        constexpr std::size_t N = std::tuple_size_v<T>;
        const std::string expected = expectation<T>(c);
        if (n.kind() != Node::Kind::Array) return invalid_type(c, n, expected);
        if (n.size() < N) return invalid_length(c, n, n.size(), expected);
        if (n.json() && n.size() > N) {
            return invalid_length(c, n, n.size(), c.texts.surplus_array.empty() ? expected : std::string(c.texts.surplus_array));
        }
        T arr{};
        for (std::size_t i = 0; i < N; ++i) {
            PathGuard guard(c, index_segment(i));
            if (!read(c, n.item(i), arr[i])) return false;
        }
        out = arr;
        return true;
    } else if constexpr (IsTuple<T>::value) {
        constexpr std::size_t N = std::tuple_size_v<T>;
        const std::string expected = expectation<T>(c);
        if (n.kind() != Node::Kind::Array) return invalid_type(c, n, expected);
        if (n.size() < N) return invalid_length(c, n, n.size(), expected);
        const bool surplus = n.json() && n.size() > N;
        const std::string surplus_text = c.texts.surplus_tuple.empty() ? expected : std::string(c.texts.surplus_tuple);
        if (surplus && c.texts.tuple_length_first) return invalid_length(c, n, n.size(), surplus_text);
        T tup{};
        bool ok = true;
        std::size_t i = 0;
        std::apply(
            [&](auto&... element) {
                (
                    [&] {
                        const std::size_t at = i++;
                        if (!ok) return;
                        PathGuard guard(c, index_segment(at));
                        ok = read(c, n.item(at), element);
                    }(),
                    ...);
            },
            tup);
        if (!ok) return false;
        if (surplus) return invalid_length(c, n, n.size(), surplus_text);
        out = std::move(tup);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (n.kind() == Node::Kind::Null) {
            out.reset();
            return true;
        }
        typename T::value_type v{};
        if (!read(c, n, v)) return false;
        out = std::move(v);
        return true;
    } else if constexpr (IsMap<T>::value) {
        if (n.kind() != Node::Kind::Table) return invalid_type(c, n, "a map");
        T map;
        for (std::size_t e = 0; e < n.size(); ++e) {
            PathGuard guard(c, std::string(n.key(e)));
            typename T::mapped_type v{};
            if (!read(c, n.value(e), v)) return false;
            map.insert_or_assign(std::string(n.key(e)), std::move(v));
        }
        out = std::move(map);
        return true;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return read_any(c, n, out);
    } else if constexpr (DeclaredCustom<T>) {
        return Custom<T>::read(c, n, out);
    } else if constexpr (DeclaredEnum<T>) {
        std::size_t index = 0;
        if (!read_variant(c, n, Enum<T>::name, Enum<T>::words.data(), Enum<T>::words.size(), index)) return false;
        out = static_cast<T>(index);
        return true;
    } else {
        return read_record(c, n, out);
    }
}

// --- writers ---

template <class T>
nlohmann::json to_json_value(const T& v) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        if (!std::isfinite(v)) return nullptr;
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_unsigned_v<T> && std::is_integral_v<T>) {
        return static_cast<std::uint64_t>(v);
    } else if constexpr (std::is_signed_v<T> && std::is_integral_v<T>) {
        return static_cast<std::int64_t>(v);
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& e : v) arr.push_back(to_json_value(e));
        return arr;
    } else if constexpr (IsTuple<T>::value) {
        nlohmann::json arr = nlohmann::json::array();
        std::apply([&](const auto&... e) { (arr.push_back(to_json_value(e)), ...); }, v);
        return arr;
    } else if constexpr (IsOptional<T>::value) {
        if (!v) return nullptr;
        return to_json_value(*v);
    } else if constexpr (IsMap<T>::value) {
        nlohmann::json obj = nlohmann::json::object();
        for (const auto& [k, e] : v) obj[k] = to_json_value(e);
        return obj;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return v;
    } else if constexpr (DeclaredCustom<T>) {
        return Custom<T>::to_json(v);
    } else if constexpr (DeclaredEnum<T>) {
        return std::string(Enum<T>::words[static_cast<std::size_t>(v)]);
    } else {
        static_assert(Declared<T>, "no writer for this type");
        nlohmann::json obj = nlohmann::json::object();
        std::apply([&](const auto&... field) { ((obj[std::string(field.key)] = to_json_value(v.*(field.member))), ...); },
                   Record<T>::fields);
        return obj;
    }
}

template <class T>
std::string to_toml_value(const T& v);

// The fields of a record as "key = value" pieces; absent optional fields are left out
// (TOML has no null).
template <class R>
std::vector<std::string> toml_fields(const R& r) {
    std::vector<std::string> out;
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    const auto& value = r.*(field.member);
                    using V = std::remove_cvref_t<decltype(value)>;
                    if constexpr (IsOptional<V>::value) {
                        if (!value) return;
                    }
                    out.push_back(platform::toml::format_key(field.key) + " = " + to_toml_value(value));
                }(),
                ...);
        },
        Record<R>::fields);
    return out;
}

template <class T>
std::string to_toml_value(const T& v) {
    if constexpr (std::is_same_v<T, float>) {
        return platform::toml::format_f32(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return platform::toml::format_f64(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return platform::toml::format_string(v);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(v);
    } else if constexpr (IsTuple<T>::value) {
        std::string out = "[";
        bool first = true;
        std::apply(
            [&](const auto&... e) {
                ((out += (first ? "" : ", ") + to_toml_value(e), first = false), ...);
            },
            v);
        return out + "]";
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
        std::string out = "[";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            out += to_toml_value(e);
        }
        return out + "]";
    } else if constexpr (IsOptional<T>::value) {
        // only met inside lists, where TOML has no way to say none
        return v ? to_toml_value(*v) : "[]";
    } else if constexpr (IsMap<T>::value) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, e] : v) {
            out += first ? " " : ", ";
            first = false;
            out += platform::toml::format_key(k) + " = " + to_toml_value(e);
        }
        return out + (first ? "}" : " }");
    } else if constexpr (DeclaredEnum<T>) {
        return platform::toml::format_string(Enum<T>::words[static_cast<std::size_t>(v)]);
    } else {
        const std::vector<std::string> parts = toml_fields(v);
        std::string out = "{";
        for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : " ") + parts[i];
        return out + (parts.empty() ? "}" : " }");
    }
}

platform::Result<platform::toml::Value, Error> parse_toml_root(std::string_view text);

}  // namespace detail

// Reads a record from a parsed TOML value (a table or the positional form).
template <class R>
platform::Result<R, Error> read_toml_value(const platform::toml::Value& value, std::string_view text = {}) {
    const Texts texts;
    detail::Ctx c(texts);
    c.text = text;
    R out{};
    if (!detail::read(c, detail::Node(value), out)) return platform::err(std::move(*c.error));
    return out;
}

// Parses a TOML text and reads its root table as the record.
template <class R>
platform::Result<R, Error> read_toml(std::string_view text) {
    auto root = detail::parse_toml_root(text);
    if (!root) return platform::err(std::move(root).error());
    return read_toml_value<R>(root.value(), text);
}

// Reads a record from a parsed JSON tree, wording refusals as `texts` say.
template <class R>
platform::Result<R, Error> read_json_node(const JsonNode& node, const Texts& texts = {}) {
    detail::Ctx c(texts);
    R out{};
    if (!detail::read(c, detail::Node(node), out)) return platform::err(std::move(*c.error));
    return out;
}

// Reads a record from a JSON value received from elsewhere.
template <class R>
platform::Result<R, Error> read_json_value(const nlohmann::json& value, const Texts& texts = {}) {
    auto node = json_node(value);
    if (!node) return platform::err(std::move(node).error());
    return read_json_node<R>(node.value(), texts);
}

// Parses a JSON text and reads it as the record; repeated keys are seen.
template <class R>
platform::Result<R, Error> read_json(std::string_view text) {
    auto node = parse_json(text);
    if (!node) return platform::err(std::move(node).error());
    return read_json_node<R>(node.value());
}

// The value tree of a record: an object with every field (none as null), keys sorted.
template <class R>
nlohmann::json to_json(const R& record) {
    return detail::to_json_value(record);
}

// The TOML document of a record: one "key = value" line per field in declaration order.
template <class R>
std::string to_toml(const R& record) {
    std::string out;
    for (const std::string& line : detail::toml_fields(record)) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace platform::record
