// Document writer forms.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/toml.hpp"

namespace platform::toml {

namespace {

// Tab and line feed are left out because strings may hold them raw in some form; a carriage return
// counts as control and forces escaping.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// Bytes from 0x80 up pass through unchanged, so UTF-8 sequences stay whole. Quotes are escaped
// even in the multi-line form, so text can't close its own string.
void escape_into(std::string& out, std::string_view text, bool keep_newlines) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += keep_newlines ? "\n" : "\\n"; break;
            default:
                if (is_control(c)) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
}

// Shortest round-trip digits, written as a plain decimal without exponent.
template <class F>
std::string format_floating(F value) {
    // NaN is caught before any sign handling, so a negative NaN is also written as plain nan.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string_view mant = sci.substr(0, e);
    // std::stoi accepts the exponent's sign and leading zeros, so "+05" gives 5 and "-01" gives
    // -1.
    const int exp = std::stoi(std::string(sci.substr(e + 1)));
    std::string out;
    if (!mant.empty() && mant.front() == '-') {
        out += '-';
        mant.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mant) {
        if (c != '.') digits += c;
    }
    // value = 0.digits * 10^(exp + 1)
    const int point = exp + 1;
    // A value below 1 gets its zeros in front: 1e-7 has digits "1" and point -6, giving "0." plus
    // six zeros plus "1".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // Whole numbers are padded up to the point and still get ".0", without which they would
        // read back as integers. 13 arrives as 1.3e+01 with point 2 and two digits, so no padding
        // is added and the result is 13.0.
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: 1.2345679e+05 has point 6 and becomes 123456.79.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string format_key(std::string_view key) {
    // An empty key has no bare form and must be quoted. Quoted keys use the single-line form,
    // since TOML allows no multi-line strings as keys.
    bool bare = !key.empty();
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) {
            bare = false;
            break;
        }
    }
    if (bare) return std::string(key);
    return format_basic_string(key);
}

std::string format_basic_string(std::string_view text) {
    std::string out = "\"";
    escape_into(out, text, false);
    out += '"';
    return out;
}

std::string format_string(std::string_view text) {
    bool control = false;
    bool backslash = false;
    bool quote = false;
    bool apostrophe = false;
    bool newline = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        control |= is_control(c);
        backslash |= c == '\\';
        quote |= c == '"';
        apostrophe |= c == '\'';
        newline |= c == '\n';
    }
    const bool three_quotes = text.find("\"\"\"") != std::string_view::npos;
    const bool three_apostrophes = text.find("'''") != std::string_view::npos;
    // A line break right after the opening quotes of a multi-line string is dropped by
    // readers, so a text that begins with one gets an extra line break there.
    const std::string lead = !text.empty() && text.front() == '\n' ? "\n" : "";

    const auto wrap = [&](std::string_view delim, std::string_view first) {
        std::string out;
        out.reserve(text.size() + 2 * delim.size() + first.size());
        out.append(delim).append(first).append(text).append(delim);
        return out;
    };
    // The forms are tried from plainest to most escaped, and the first that can hold the text
    // unchanged wins. Literal forms have no escapes, so they are open to backslashes but not to
    // their own delimiter.
    if (!control && !backslash && !quote && !newline) return wrap("\"", "");
    if (!control && !apostrophe && !newline) return wrap("'", "");
    // Text may end in one or two quotes here, because TOML lets them stand directly before the
    // closing three. A run of three would end the string early and is excluded.
    if (!control && !backslash && !three_quotes) return wrap("\"\"\"", lead);
    if (!control && !three_apostrophes) return wrap("'''", lead);
    std::string out;
    // Only text that no raw form can hold gets here. Line breaks stay real in the multi-line form,
    // while control characters and quotes are escaped.
    if (newline) {
        out.append("\"\"\"").append(lead);
        escape_into(out, text, true);
        out += "\"\"\"";
    } else {
        out = format_basic_string(text);
    }
    return out;
}

// The float overload of to_chars has to see the 32-bit value: widened to double first, 0.8f would
// print as 0.800000011920929.
std::string format_f32(float value) { return format_floating(value); }

std::string format_f64(double value) { return format_floating(value); }

std::string format_value(const Value& value) {
    switch (value.kind()) {
        case Kind::String: return format_string(value.as_string());
        case Kind::Integer: return value.as_integer().to_string();
        case Kind::Float: return format_f64(value.as_float());
        case Kind::Boolean: return value.as_boolean() ? "true" : "false";
        case Kind::Datetime: return value.as_datetime().to_string();
        case Kind::Array: {
            std::string out = "[";
            bool first = true;
            for (const Value& v : value.as_array()) {
                if (!first) out += ", ";
                first = false;
                out += format_value(v);
            }
            return out + "]";
        }
        // Nested tables are written inline, as in { a = 1, b = 2 }; an empty one becomes {} with
        // no inner space.
        case Kind::Table: {
            std::string out = "{";
            bool first = true;
            for (const Entry& e : value.as_table()) {
                out += first ? " " : ", ";
                first = false;
                out += format_key(e.key) + " = " + format_value(e.value);
            }
            return out + (first ? "}" : " }");
        }
    }
    return {};
}

// Every top-level entry becomes a key = value assignment and no [table] headers are written, so
// entries can keep their stored order without falling under an earlier header.
std::string format_document(const Table& table) {
    std::string out;
    for (const Entry& e : table) {
        out += format_key(e.key);
        out += " = ";
        out += format_value(e.value);
        out += '\n';
    }
    return out;
}

}  // namespace platform::toml
