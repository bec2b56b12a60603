// The non-template half of the record readers: value views, refusal texts, scalars.
#include "platform/record.hpp"

#include <cfloat>
#include <cstdio>

namespace platform::record {

namespace detail {

using platform::toml::Integer;

// A node views either a TOML value or a JSON one, and `t_` decides which. Both are mapped onto one
// set of kinds: JSON signed and unsigned numbers become Integer and objects become Table, so the
// readers below need no separate cases for them.
Node::Kind Node::kind() const {
    if (t_) {
        switch (t_->kind()) {
            case platform::toml::Kind::String: return Kind::String;
            case platform::toml::Kind::Integer: return Kind::Integer;
            case platform::toml::Kind::Float: return Kind::Float;
            case platform::toml::Kind::Boolean: return Kind::Boolean;
            case platform::toml::Kind::Datetime: return Kind::Datetime;
            case platform::toml::Kind::Array: return Kind::Array;
            case platform::toml::Kind::Table: return Kind::Table;
        }
        return Kind::Null;
    }
    switch (j_->kind) {
        case JsonNode::Kind::Null: return Kind::Null;
        case JsonNode::Kind::Boolean: return Kind::Boolean;
        case JsonNode::Kind::Unsigned:
        case JsonNode::Kind::Signed: return Kind::Integer;
        case JsonNode::Kind::Float: return Kind::Float;
        case JsonNode::Kind::String: return Kind::String;
        case JsonNode::Kind::Array: return Kind::Array;
        case JsonNode::Kind::Object: return Kind::Table;
    }
    return Kind::Null;
}

// Call only when kind() is Integer: the TOML accessor throws on another kind, and the JSON branch
// takes `i` for whatever is not Unsigned.
Integer Node::integer() const {
    if (t_) return t_->as_integer();
    return j_->kind == JsonNode::Kind::Unsigned ? Integer::from_u64(j_->u) : Integer::from_i64(j_->i);
}

namespace {

// Rounds once, straight from 128 bits. Going through number() would round twice: 2^60 + 2^36 + 1
// becomes 2^60 + 2^36 as a double, a tie that then falls to 2^60, while the nearest float is 2^60
// + 2^37.
float integer_to_f32(const Integer& v) {
    // 2^128 - 2^103: from here on the nearest 32-bit value is infinity
    constexpr unsigned __int128 limit = ~static_cast<unsigned __int128>(0) - ((static_cast<unsigned __int128>(1) << 103) - 1);
    // The largest float is 2^128 - 2^104, so the limit is the midpoint between it and 2^128, and
    // the midpoint itself already counts as infinity.
    float mag = v.magnitude >= limit ? std::numeric_limits<float>::infinity() : static_cast<float>(v.magnitude);
    return v.negative ? -mag : mag;
}

}  // namespace

// For Float and Integer nodes. Integers beyond 2^53 may lose low digits, but even 2^128 - 1 is
// within a double's range, so no overflow check is needed.
double Node::number() const {
    if (kind() == Kind::Float) return t_ ? t_->as_float() : j_->f;
    const Integer v = integer();
    const double mag = static_cast<double>(v.magnitude);
    return v.negative ? -mag : mag;
}

// For arrays and tables only; a TOML scalar would make as_table() throw.
std::size_t Node::size() const {
    if (t_) return t_->is_array() ? t_->as_array().size() : t_->as_table().size();
    return j_->kind == JsonNode::Kind::Array ? j_->items.size() : j_->members.size();
}

namespace {

// Segments starting with '[' are indexes and attach without a dot; others are keys, quoted by
// format_key when not bare. "paths", "[0]", "points" gives paths[0].points.
std::string path_text(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& seg : path) {
        if (!seg.empty() && seg.front() == '[') {
            out += seg;
        } else {
            if (!out.empty()) out += '.';
            out += platform::toml::format_key(seg);
        }
    }
    return out;
}

std::string line_of(std::string_view text, std::size_t line) {
    if (line == 0 || text.empty()) return {};
    std::size_t start = 0;
    for (std::size_t l = 1; l < line; ++l) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string out(text.substr(start, end - start));
    // Drops the carriage return of a CRLF line ending so that it does not reach the display.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return out;
}

// The text in the escaped form used by refusals: "a\"b".
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Plain char may be signed; without this cast the bytes of non-ASCII UTF-8 characters
        // could compare below 0x20 and be escaped one by one.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string float_text(double d) {
    // Refusals spell this "NaN", while format_f64 writes "nan".
    if (std::isnan(d)) return "NaN";
    return platform::toml::format_f64(d);
}

}  // namespace

// Always returns false, so a reader can refuse with `return c.fail(...)`. The key path is taken
// from the context at this moment, so call it while `path` still leads to the value.
bool Ctx::fail(const Node& at, std::string message) {
    // The first refusal is kept; later calls on the same context change nothing.
    if (!error) {
        Error e;
        e.message = std::move(message);
        e.line = at.line();
        e.column = at.column();
        e.path = path_text(path);
        e.source_line = line_of(text, e.line);
        error = std::move(e);
    }
    return false;
}

// Describes the value that was found, for the "invalid type" and "invalid value" messages.
std::string unexpected(const Ctx& c, const Node& n) {
    switch (n.kind()) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Boolean: return n.boolean() ? "boolean `true`" : "boolean `false`";
        case Node::Kind::Integer: {
            const Integer v = n.integer();
            std::string out = "integer `" + v.to_string() + "`";
            // Only integers outside both 64-bit ranges get a suffix: 2^64 is shown "as i128",
            // 2^127 "as u128".
            if (!v.as_i64() && !v.as_u64()) out += v.fits_i128() ? " as i128" : " as u128";
            return out;
        }
        case Node::Kind::Float:
            // With written_floats set, a JSON float is quoted from the text in its node; otherwise
            // the double is formatted anew.
            if (c.texts.written_floats && n.json()) return "floating point `" + n.json_value()->s + "`";
            return "floating point `" + float_text(n.number()) + "`";
        case Node::Kind::String:
            if (c.texts.json_quoted_strings) {
                // The replace handler matters: by default dump() throws on invalid UTF-8, which
                // would turn a refusal into an exception. Non-ASCII characters stay unescaped.
                return "string " + nlohmann::json(n.string()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }
            return "string " + debug_quoted(n.string());
        case Node::Kind::Array: return "sequence";
        // A TOML date-time is reported as a map too, so the message does not tell the two apart.
        case Node::Kind::Table:
        case Node::Kind::Datetime: return "map";
    }
    return "value";
}

// Gives "`a`", "`a` or `b`", or "one of `a`, `b`, `c`". With no names the list would be blank, so
// find_word handles that case before calling.
std::string one_of(const std::string_view* names, std::size_t count) {
    const auto tick = [](std::string_view s) { return "`" + std::string(s) + "`"; };
    if (count == 1) return tick(names[0]);
    if (count == 2) return tick(names[0]) + " or " + tick(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += tick(names[i]);
    }
    return out;
}

// For a value of the wrong kind, as in "invalid type: integer `5`, expected a string".
bool invalid_type(Ctx& c, const Node& n, std::string_view expected) {
    return c.fail(n, "invalid type: " + unexpected(c, n) + ", expected " + std::string(expected));
}

// The node supplies only the position; the caller passes the length it counted.
bool invalid_length(Ctx& c, const Node& n, std::size_t length, std::string_view expected) {
    return c.fail(n, "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// Converting a double outside the float range is undefined in C++, so such values are settled here
// before the cast. 3.4028235e38 is just above FLT_MAX but below the midpoint and becomes FLT_MAX;
// 3.5e38 becomes infinity.
float narrow(double d) {
    if (std::isnan(d) || std::isinf(d)) return static_cast<float>(d);
    const double a = std::fabs(d);
    if (a > FLT_MAX) {
        // halfway between the largest float and 2^128 rounds up to infinity
        const float big = a >= 0x1.ffffffp127 ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return d < 0 ? -big : big;
    }
    return static_cast<float>(d);
}

// Integers are accepted for float fields, so `1` reads as 1.0. Too large a value becomes infinity
// and is not refused.
bool read_float(Ctx& c, const Node& n, float& out) {
    switch (n.kind()) {
        case Node::Kind::Float: out = narrow(n.number()); return true;
        case Node::Kind::Integer: out = integer_to_f32(n.integer()); return true;
        default: return invalid_type(c, n, "f32");
    }
}

bool read_double(Ctx& c, const Node& n, double& out) {
    switch (n.kind()) {
        case Node::Kind::Float:
        case Node::Kind::Integer: out = n.number(); return true;
        default: return invalid_type(c, n, "f64");
    }
}

// Both bounds are inclusive. A wrong kind is an "invalid type", an integer out of range an
// "invalid value": with bounds -128 and 127, 300 gives "invalid value: integer `300`, expected "
// and the name. `out` is written only on success.
bool read_signed(Ctx& c, const Node& n, std::int64_t min, std::int64_t max, std::string_view name,
                 std::int64_t& out) {
    if (n.kind() != Node::Kind::Integer) return invalid_type(c, n, name);
    const std::optional<std::int64_t> v = n.integer().as_i64();
    // as_i64() is empty for integers beyond 64 bits, so that test must come before the
    // dereferences.
    if (!v || *v < min || *v > max) {
        return c.fail(n, "invalid value: " + unexpected(c, n) + ", expected " + std::string(name));
    }
    out = *v;
    return true;
}

// Nothing is converted: the integer 1 and the string "true" are both refused.
bool read_bool(Ctx& c, const Node& n, bool& out) {
    if (n.kind() != Node::Kind::Boolean) return invalid_type(c, n, "a boolean");
    out = n.boolean();
    return true;
}

bool read_string(Ctx& c, const Node& n, std::string& out) {
    if (n.kind() != Node::Kind::String) return invalid_type(c, n, "a string");
    out = n.string();
    return true;
}

bool read_unsigned(Ctx& c, const Node& n, std::uint64_t max, std::string_view name, std::uint64_t& out) {
    if (n.kind() != Node::Kind::Integer) return invalid_type(c, n, name);
    const Integer v = n.integer();
    // The comparison is made in 128 bits, so a value above 2^64 is refused instead of wrapping;
    // after it the cast below loses nothing.
    if (v.negative || v.magnitude > max) {
        return c.fail(n, "invalid value: " + unexpected(c, n) + ", expected " + std::string(name));
    }
    out = static_cast<std::uint64_t>(v.magnitude);
    return true;
}

// One element reads "1 element" or "1 elements", depending on the context's texts.
std::string element_count(const Ctx& c, std::size_t n) {
    return std::to_string(n) + (n == 1 && c.texts.singular_element ? " element" : " elements");
}

// Only JSON nodes can be read this way; any TOML node is refused.
bool read_any(Ctx& c, const Node& n, nlohmann::json& out) {
    if (!n.json()) return invalid_type(c, n, "any value");
    out = platform::json::to_library(*n.json_value());
    return true;
}

// Exact, case-sensitive match; `index` receives the position in `words` and stays untouched when
// nothing matches. `at` only supplies the position of the refusal.
bool find_word(Ctx& c, const Node& at, std::string_view word, const std::string_view* words, std::size_t count,
               std::size_t& index) {
    for (std::size_t i = 0; i < count; ++i) {
        if (words[i] == word) {
            index = i;
            return true;
        }
    }
    if (count == 0) return c.fail(at, "unknown variant `" + std::string(word) + "`, there are no variants");
    return c.fail(at, "unknown variant `" + std::string(word) + "`, expected " + one_of(words, count));
}

namespace {

// A word, or a map of one word to nothing (null or an empty map).
bool read_tagged_variant(Ctx& c, const Node& n, const std::string_view* words, std::size_t count,
                         std::size_t& index) {
    std::string_view word;
    if (n.kind() == Node::Kind::String) {
        word = n.string();
    } else if (n.kind() == Node::Kind::Table) {
        // The size check must come first, since value(0) and key(0) below need an entry to exist.
        if (n.size() != 1) return c.fail(n, "invalid value: " + unexpected(c, n) + ", expected map with a single key");
        const Node content = n.value(0);
        const bool unit = content.kind() == Node::Kind::Null || (content.kind() == Node::Kind::Table && content.size() == 0);
        // The content is checked before the word, so {"nope": 5} is refused for its integer and
        // not as an unknown variant.
        if (!unit) return invalid_type(c, content, "unit variant");
        word = n.key(0);
    } else {
        return invalid_type(c, n, "string or map");
    }
    return find_word(c, n, word, words, count, index);
}

}  // namespace

// Reads a word, or a table with that word as its single key, into an index. The context's texts
// choose between two sets of rules and messages; `enum_name` appears only in the untagged JSON
// refusal.
bool read_variant(Ctx& c, const Node& n, std::string_view enum_name, const std::string_view* words,
                  std::size_t count, std::size_t& index) {
    if (c.texts.tagged_enums) return read_tagged_variant(c, n, words, count, index);
    const auto by_word = [&](const Node& at, std::string_view word) {
        return find_word(c, at, word, words, count, index);
    };
    if (n.kind() == Node::Kind::String) return by_word(n, n.string());
    if (n.kind() != Node::Kind::Table) {
        if (n.json()) return invalid_type(c, n, "enum " + std::string(enum_name));
        return c.fail(n, "wanted string or table");
    }
    if (n.size() == 0) return c.fail(n, "wanted exactly 1 element, found 0 elements");
    if (n.size() > 1) return c.fail(n, "wanted exactly 1 element, more than 1 element");
    // Here the word is looked up before the content is checked, so `index` may already be set when
    // the content is then refused. Use it only when the result is true.
    if (!by_word(n, n.key(0))) return false;
    const Node content = n.value(0);
    switch (content.kind()) {
        case Node::Kind::Table:
            // fail() returns false, so this is true for an empty table and otherwise records the
            // refusal.
            return content.size() == 0 || c.fail(content, "expected empty table");
        case Node::Kind::Array:
            return content.size() == 0 || c.fail(content, "expected empty array");
        case Node::Kind::Null: return true;
        case Node::Kind::String: return c.fail(content, "expected table, found string");
        case Node::Kind::Integer: return c.fail(content, "expected table, found integer");
        case Node::Kind::Float: return c.fail(content, "expected table, found float");
        case Node::Kind::Boolean: return c.fail(content, "expected table, found boolean");
        case Node::Kind::Datetime: return c.fail(content, "expected table, found datetime");
    }
    return false;
}

// Carries a parse failure over into Error with its position and source line; the path stays empty
// because no key has been followed yet.
platform::Result<platform::toml::Value, Error> parse_toml_root(std::string_view text) {
    auto parsed = platform::toml::parse(text);
    if (!parsed) {
        const platform::toml::ParseError& pe = parsed.error();
        Error e;
        e.message = pe.message;
        e.line = pe.line;
        e.column = pe.column;
        e.source_line = line_of(text, pe.line);
        return platform::err(std::move(e));
    }
    platform::toml::Value root(std::move(parsed).value());
    // A Value built from a table has position 0, so without this a refusal at the root would show
    // neither position nor source line.
    root.set_position(1, 1);
    return root;
}

}  // namespace detail

namespace {

// Deeper values are refused, so that a hostile text cannot exhaust the stack.
platform::json::Options json_options() {
    platform::json::Options o;
    o.max_depth = 256;
    o.too_deep = "arrays and objects are nested too deeply";
    o.unreadable = "the JSON text does not parse";
    return o;
}

// JSON failures arrive as a bare message, so line, path and source line keep their empty defaults.
platform::Result<JsonNode, Error> as_error(platform::Result<JsonNode, std::string> r) {
    if (r) return std::move(r).value();
    Error e;
    e.message = std::move(r).error();
    return platform::err(std::move(e));
}

}  // namespace

platform::Result<JsonNode, Error> parse_json(std::string_view text) {
    return as_error(platform::json::parse(text, json_options()));
}

// Passes the same options as parse_json, so a value already held by the library gets the same
// depth limit as a text.
platform::Result<JsonNode, Error> json_node(const nlohmann::json& value) {
    return as_error(platform::json::from_library(value, json_options()));
}

}  // namespace platform::record
