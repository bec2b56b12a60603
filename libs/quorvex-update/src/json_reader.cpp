#include "json_reader.hpp"

#include <algorithm>
#include <limits>

#include "platform/utf8.hpp"

namespace quorvex_update::json {

namespace {

constexpr int MAX_DEPTH = 128;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Parser {
    const Document& doc;
    std::string_view s;
    std::size_t i = 0;
    std::string error;

    bool fail(std::string message, std::size_t offset) {
        if (error.empty()) error = std::move(message) + doc.at(offset);
        return false;
    }

    void skip_ws() {
        while (i < s.size() && is_ws(s[i])) ++i;
    }

    bool value(Value& v, int depth) {
        skip_ws();
        if (i >= s.size()) return fail("EOF while parsing a value", i);
        v.begin = i;
        char c = s[i];
        bool ok;
        if (c == '{' || c == '[') {
            if (depth >= MAX_DEPTH) return fail("recursion limit exceeded", i);
            ok = c == '{' ? object(v, depth + 1) : array(v, depth + 1);
        } else if (c == '"') {
            v.type = Value::Type::String;
            ok = string(v.string);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            ok = number(v);
        } else if (s.substr(i, 4) == "true") {
            v.type = Value::Type::Bool;
            v.boolean = true;
            i += 4;
            ok = true;
        } else if (s.substr(i, 5) == "false") {
            v.type = Value::Type::Bool;
            i += 5;
            ok = true;
        } else if (s.substr(i, 4) == "null") {
            v.type = Value::Type::Null;
            i += 4;
            ok = true;
        } else {
            return fail("expected value", i);
        }
        v.end = i;
        return ok;
    }

    bool object(Value& v, int depth) {
        v.type = Value::Type::Object;
        ++i;  // '{'
        skip_ws();
        if (i < s.size() && s[i] == '}') {
            ++i;
            return true;
        }
        for (;;) {
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing an object", i);
            if (s[i] != '"') return fail("key must be a string", i);
            Value::Member m;
            if (!string(m.key)) return false;
            m.key_end = i;
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing an object", i);
            if (s[i] != ':') return fail("expected `:`", i);
            ++i;
            if (!value(m.value, depth)) return false;
            v.members.push_back(std::move(m));
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing an object", i);
            if (s[i] == ',') {
                ++i;
                continue;
            }
            if (s[i] == '}') {
                ++i;
                return true;
            }
            return fail("expected `,` or `}`", i);
        }
    }

    bool array(Value& v, int depth) {
        v.type = Value::Type::Array;
        ++i;  // '['
        skip_ws();
        if (i < s.size() && s[i] == ']') {
            ++i;
            return true;
        }
        for (;;) {
            Value item;
            if (!value(item, depth)) return false;
            v.items.push_back(std::move(item));
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing a list", i);
            if (s[i] == ',') {
                ++i;
                continue;
            }
            if (s[i] == ']') {
                ++i;
                return true;
            }
            return fail("expected `,` or `]`", i);
        }
    }

    bool hex4(std::uint32_t& out) {
        if (i + 4 > s.size()) return fail("EOF while parsing a string", s.size());
        out = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return fail("invalid escape", i);
            }
            ++i;
        }
        return true;
    }

    bool string(std::string& out) {
        ++i;  // opening quote
        for (;;) {
            if (i >= s.size()) return fail("EOF while parsing a string", i);
            char c = s[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character (\\u0000-\\u001F) found while parsing a string",
                            i);
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            ++i;
            if (i >= s.size()) return fail("EOF while parsing a string", i);
            char e = s[i++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::size_t at = i - 2;
                    std::uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail("lone trailing surrogate in hex escape", at);
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s.substr(i, 2) != "\\u")
                            return fail("lone leading surrogate in hex escape", at);
                        i += 2;
                        std::uint32_t lo;
                        if (!hex4(lo)) return false;
                        if (lo < 0xDC00 || lo > 0xDFFF)
                            return fail("lone leading surrogate in hex escape", at);
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    platform::utf8::append(out, cp);
                    break;
                }
                default: return fail("invalid escape", i - 1);
            }
        }
    }

    bool number(Value& v) {
        v.type = Value::Type::Number;
        std::size_t start = i;
        if (s[i] == '-') {
            v.negative = true;
            ++i;
        }
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
        bool overflow = false;
        std::uint64_t acc = 0;
        if (s[i] == '0') {
            ++i;
        } else {
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                auto d = static_cast<std::uint64_t>(s[i] - '0');
                if (acc > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
                acc = acc * 10 + d;
                ++i;
            }
        }
        if (i < s.size() && s[i] >= '0' && s[i] <= '9') return fail("invalid number", i);
        if (i < s.size() && s[i] == '.') {
            v.fractional = true;
            ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            v.fractional = true;
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        v.lexeme = s.substr(start, i - start);
        if (!v.fractional && !overflow) {
            v.u64 = acc;
            // "-0" is zero, not a negative number.
            if (v.negative && acc == 0) v.negative = false;
            v.fits_u64 = !v.negative;
        }
        return true;
    }
};

std::string_view kind_name(Field::Kind k) {
    switch (k) {
        case Field::Kind::Text: return "a string";
        case Field::Kind::U64: return "u64";
        case Field::Kind::U32: return "u32";
        case Field::Kind::TextList: return "a sequence";
    }
    return "a value";
}

std::string type_error(const Document& doc, const Value& v, std::string_view expected) {
    // A whole number of the wrong sign or size has the right type but a wrong value.
    bool integer_field = expected == "u64" || expected == "u32";
    std::string what = integer_field && v.type == Value::Type::Number && !v.fractional
                           ? "invalid value: "
                           : "invalid type: ";
    return what + describe(v) + ", expected " + std::string(expected) +
           doc.at(v.end == 0 ? 0 : v.end - 1);
}

// Reads one member value into its field.
platform::Result<void, std::string> read_field(const Document& doc, const Value& v,
                                               const Field& f) {
    switch (f.kind) {
        case Field::Kind::Text:
            if (v.type != Value::Type::String) return platform::err(type_error(doc, v, "a string"));
            *static_cast<std::string*>(f.out) = v.string;
            return {};
        case Field::Kind::U64:
        case Field::Kind::U32: {
            bool ok = v.type == Value::Type::Number && v.fits_u64 &&
                      (f.kind == Field::Kind::U64 ||
                       v.u64 <= std::numeric_limits<std::uint32_t>::max());
            if (!ok) return platform::err(type_error(doc, v, kind_name(f.kind)));
            if (f.kind == Field::Kind::U64) {
                *static_cast<std::uint64_t*>(f.out) = v.u64;
            } else {
                *static_cast<std::uint32_t*>(f.out) = static_cast<std::uint32_t>(v.u64);
            }
            return {};
        }
        case Field::Kind::TextList: {
            if (v.type != Value::Type::Array) return platform::err(type_error(doc, v, "a sequence"));
            std::vector<std::string> out;
            for (const auto& item : v.items) {
                if (item.type != Value::Type::String)
                    return platform::err(type_error(doc, item, "a string"));
                out.push_back(item.string);
            }
            *static_cast<std::vector<std::string>*>(f.out) = std::move(out);
            return {};
        }
    }
    return {};
}

}  // namespace

bool valid_utf8(std::string_view text) { return platform::utf8::first_invalid(text) == std::string_view::npos; }

std::string Document::at(std::size_t offset) const {
    offset = std::min(offset, text.empty() ? 0 : text.size() - 1);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    std::size_t column = text.empty() ? 0 : offset - line_start + 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

platform::Result<Document, std::string> parse(std::string_view text) {
    Document doc{text, {}};
    if (auto bad = platform::utf8::first_invalid(text); bad != std::string_view::npos)
        return platform::err("invalid UTF-8" + doc.at(bad));
    Parser p{doc, text, 0, {}};
    if (!p.value(doc.root, 0)) return platform::err(std::move(p.error));
    p.skip_ws();
    if (p.i != text.size()) return platform::err("trailing characters" + doc.at(p.i));
    return doc;
}

std::string describe(const Value& v) {
    switch (v.type) {
        case Value::Type::Null: return "null";
        case Value::Type::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Value::Type::Number:
            return std::string(v.fractional ? "floating point `" : "integer `") +
                   std::string(v.lexeme) + "`";
        case Value::Type::String: {
            std::string out = "string \"";
            for (char c : v.string) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        }
        case Value::Type::Array: return "sequence";
        case Value::Type::Object: return "map";
    }
    return "value";
}

platform::Result<void, std::string> read_record(const Document& doc, const Value& v,
                                                std::string_view record_name,
                                                std::span<const Field> fields) {
    if (v.type == Value::Type::Array) {
        // Declared order; members with a default may be left off the end.
        std::size_t min = fields.size();
        while (min > 0 && !fields[min - 1].required) --min;
        if (v.items.size() < min) {
            return platform::err("invalid length " + std::to_string(v.items.size()) +
                                 ", expected " + std::string(record_name) + " with " +
                                 std::to_string(fields.size()) + " elements" +
                                 doc.at(v.end - 1));
        }
        if (v.items.size() > fields.size()) {
            return platform::err("trailing characters" + doc.at(v.items[fields.size()].begin));
        }
        for (std::size_t k = 0; k < v.items.size(); ++k) {
            auto r = read_field(doc, v.items[k], fields[k]);
            if (!r) return r;
        }
        return {};
    }
    if (v.type != Value::Type::Object) return platform::err(type_error(doc, v, record_name));

    std::vector<bool> seen(fields.size(), false);
    for (const auto& m : v.members) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const Field& f) { return m.key == f.key; });
        if (it == fields.end()) continue;
        auto idx = static_cast<std::size_t>(it - fields.begin());
        if (seen[idx]) {
            return platform::err("duplicate field `" + m.key + "`" + doc.at(m.key_end - 1));
        }
        seen[idx] = true;
        auto r = read_field(doc, m.value, *it);
        if (!r) return r;
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].required && !seen[k]) {
            return platform::err("missing field `" + std::string(fields[k].key) + "`" +
                                 doc.at(v.end - 1));
        }
    }
    return {};
}

}  // namespace quorvex_update::json
