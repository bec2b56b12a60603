/*
 * Turns JSON text into the value tree by one of two readers, and converts between that tree and
 * nlohmann values. The library path receives nlohmann's parse events and hangs each value into the
 * tree through a stack of open containers. The exact path checks UTF-8 first, then runs a
 * recursive descent over the bytes with a single cursor. Both stop at the first failure and return
 * its text, and both count depth as the number of containers already open. Repeated keys survive
 * either reader and are merged only on the way back to nlohmann.
 */
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/json.hpp"
#include "platform/utf8.hpp"

namespace platform::json {

namespace {

// ---- nlohmann's reader ------------------------------------------------------

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    // Keeps a reference to the options, so they must outlive the builder.
    explicit TreeBuilder(const Options& options) : options_(options) {}

    // The stack points into this value, so it must stay where it is until parsing ends.
    Value root;
    // Empty until a callback refuses the input with a text; parse_library falls back to
    // options.unreadable when it stays empty.
    std::string error;

    // A callback that returns false ends nlohmann's parse at once, so the scalar callbacks pass on
    // put's constant true.
    bool null() override { return put(Value{}); }
    bool boolean(bool v) override {
        Value n;
        n.kind = Value::Kind::Boolean;
        n.boolean = v;
        return put(std::move(n));
    }
    bool number_integer(number_integer_t v) override {
        Value n;
        n.kind = Value::Kind::Signed;
        n.i = v;
        return put(std::move(n));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Value n;
        n.kind = Value::Kind::Unsigned;
        n.u = v;
        return put(std::move(n));
    }
    // Receives the number with its text as written, so 1.50 has f = 1.5 and s = "1.50". nlohmann
    // also sends whole numbers here that fit neither 64-bit type.
    bool number_float(number_float_t v, const string_t& text) override {
        Value n;
        n.kind = Value::Kind::Float;
        n.f = v;
        n.s = text;
        return put(std::move(n));
    }
    // nlohmann hands the text over as a mutable reference, which allows moving it out instead of
    // copying.
    bool string(string_t& v) override {
        Value n;
        n.kind = Value::Kind::String;
        n.s = std::move(v);
        return put(std::move(n));
    }
    // JSON text has no binary values; this event belongs to nlohmann's binary formats.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Value n;
        n.kind = Value::Kind::Object;
        return open(std::move(n));
    }
    // Adds the member at once with a Null value, which the next value event fills through slot().
    // No earlier member is searched for the key, so repeats stay in text order.
    bool key(string_t& k) override {
        Member m;
        m.key = std::move(k);
        stack_.back()->members.push_back(std::move(m));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        Value n;
        n.kind = Value::Kind::Array;
        return open(std::move(n));
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        if (options_.short_errors) {
            // "[json.exception.parse_error.101] parse error at line L, column C: ..."
            const auto bracket = what.find("] ");
            // Skips the bracket and the blank after it, two bytes.
            if (bracket != std::string::npos) what = what.substr(bracket + 2);
            // "unexpected 'x'; expected end of input", not a cut text's "unexpected end of input"
            if (what.find("; expected end of input") != std::string::npos) {
                // The first ": " ends the part that gives the place; what follows is detail that
                // is dropped here.
                const auto colon = what.find(": ");
                const std::string where = colon == std::string::npos ? std::string() : what.substr(0, colon);
                const auto at = where.find("at line");
                what = "trailing characters" + (at == std::string::npos ? std::string() : " " + where.substr(at));
            }
        }
        error = std::move(what);
        return false;
    }

private:
    const Options& options_;
    // Open containers, outermost first. The pointers stay valid because only the innermost
    // container grows: a parent's vector gets no new element until its open child has been popped.
    std::vector<Value*> stack_;

    // Finds where the next value belongs: the root when nothing is open, a new last item in an
    // array, or the value of the member that key() has just added to an object.
    Value* slot() {
        if (stack_.empty()) return &root;
        Value* top = stack_.back();
        if (top->kind == Value::Kind::Array) {
            top->items.emplace_back();
            return &top->items.back();
        }
        return &top->members.back().value;
    }
    bool put(Value&& n) {
        *slot() = std::move(n);
        return true;
    }
    bool open(Value&& n) {
        // Checked before slot() touches the tree. With max_depth 2, "[[1]]" passes and a third
        // opening bracket finds two containers open and is refused.
        if (stack_.size() >= options_.max_depth) {
            error = options_.too_deep;
            return false;
        }
        Value* s = slot();
        *s = std::move(n);
        // The container is stored in the tree first and its final address pushed, so later
        // children go into the stored value and not into the moved-from n.
        stack_.push_back(s);
        return true;
    }
    // The container is already in its place in the tree, so closing it only removes the pointer.
    bool close() {
        stack_.pop_back();
        return true;
    }
};

platform::Result<Value, std::string> parse_library(std::string_view text, const Options& options) {
    TreeBuilder builder(options);
    bool ok = false;
    try {
        // The last argument asks for strict parsing: anything but white space after the value is
        // an error.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return platform::err(std::string(e.what()));
    }
    // A callback may refuse without a text, as binary() does; the caller then gets the configured
    // one.
    if (!ok) return platform::err(builder.error.empty() ? options.unreadable : std::move(builder.error));
    return std::move(builder.root);
}

// ---- the exact reader ---------------------------------------------------------

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Each parsing method starts with the cursor on its first byte, leaves it just past its last byte
// on success, and returns false once an error is set. Callers must pass that false on without
// reading further.
struct Parser {
    const Options& options;
    // The whole text, not the rest of it, so cursor values serve directly as the offsets stored in
    // the tree and used for error places.
    std::string_view s;
    std::size_t i = 0;
    std::string error;

    // Always returns false so that callers can report and leave in one statement. The first error
    // is kept, and its place is appended here.
    bool fail(std::string message, std::size_t offset) {
        if (error.empty()) error = std::move(message) + position(s, offset);
        return false;
    }

    void skip_ws() {
        while (i < s.size() && is_ws(s[i])) ++i;
    }

    // Expects a fresh v, because null and false rely on the defaults. Depth is the number of
    // containers around this value, 0 for the root.
    bool value(Value& v, std::size_t depth) {
        skip_ws();
        if (i >= s.size()) return fail("EOF while parsing a value", i);
        // Set after the white space is skipped, so the byte range covers the value alone.
        v.begin = i;
        const char c = s[i];
        bool ok;
        if (c == '{' || c == '[') {
            // With max_depth 128, the 128th nested container is entered at depth 127 and the 129th
            // is refused, with the error placed at its bracket.
            if (depth >= options.max_depth) return fail(options.too_deep, i);
            ok = c == '{' ? object(v, depth + 1) : array(v, depth + 1);
        } else if (c == '"') {
            v.kind = Value::Kind::String;
            ok = string(v.s);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            ok = number(v);
        } else if (s.substr(i, 4) == "true") {
            // No check is made for what follows a literal. In "truex" the cursor stops at offset 4
            // and the caller rejects the "x" as trailing characters at column 5.
            v.kind = Value::Kind::Boolean;
            v.boolean = true;
            i += 4;
            ok = true;
        } else if (s.substr(i, 5) == "false") {
            v.kind = Value::Kind::Boolean;
            i += 5;
            ok = true;
        } else if (s.substr(i, 4) == "null") {
            v.kind = Value::Kind::Null;
            i += 4;
            ok = true;
        } else {
            // Also catches a comma before a closing bracket: in "[1,]" the array asks for another
            // value and finds "]" at column 4.
            return fail("expected value", i);
        }
        v.end = i;
        return ok;
    }

    bool object(Value& v, std::size_t depth) {
        v.kind = Value::Kind::Object;
        ++i;  // '{'
        skip_ws();
        // An empty object is accepted only here, before the loop. After a comma the loop insists
        // on a key, so "{"a":1,}" fails with "key must be a string".
        if (i < s.size() && s[i] == '}') {
            ++i;
            return true;
        }
        for (;;) {
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing an object", i);
            if (s[i] != '"') return fail("key must be a string", i);
            Member m;
            if (!string(m.key)) return false;
            // Taken before white space is skipped, so it marks the byte right after the quote and
            // not the colon.
            m.key_end = i;
            skip_ws();
            if (i >= s.size()) return fail("EOF while parsing an object", i);
            if (s[i] != ':') return fail("expected `:`", i);
            ++i;
            if (!value(m.value, depth)) return false;
            // The member joins the object only when its value is complete, so no reference into
            // the growing vector is held during the recursion.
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

    bool array(Value& v, std::size_t depth) {
        v.kind = Value::Kind::Array;
        ++i;  // '['
        skip_ws();
        // As with objects, the empty form is handled before the loop, which leaves no way to end
        // an array right after a comma.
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

    // Reads exactly four hex digits in either case, shifting four bits per digit, so "00e4" gives
    // 0xE4. A surrogate passes through as a plain number; string() pairs it up.
    bool hex4(std::uint32_t& out) {
        if (i + 4 > s.size()) return fail("EOF while parsing a string", s.size());
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i];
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

    // Appends the decoded text to out. Bytes from 0x80 up are copied unchanged, which is enough
    // because parse_exact has already checked the whole text's UTF-8.
    bool string(std::string& out) {
        ++i;  // opening quote
        for (;;) {
            if (i >= s.size()) return fail("EOF while parsing a string", i);
            const char c = s[i];
            if (c == '"') {
                ++i;
                return true;
            }
            // Where char is signed, bytes of multi-byte characters are negative; without the cast
            // they would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("control character (\\u0000-\\u001F) found while parsing a string", i);
            }
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            ++i;
            if (i >= s.size()) return fail("EOF while parsing a string", i);
            const char e = s[i++];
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
                    // The cursor is past the "u", so two back is the backslash. Surrogate errors
                    // point there, even when the second half is at fault.
                    const std::size_t at = i - 2;
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape", at);
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // At the end of the text substr gives a shorter piece, which differs from
                        // the expected two bytes and is reported as a lone surrogate.
                        if (s.substr(i, 2) != "\\u") return fail("lone leading surrogate in hex escape", at);
                        i += 2;
                        std::uint32_t lo = 0;
                        if (!hex4(lo)) return false;
                        if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape", at);
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    utf8::append(out, cp);
                    break;
                }
                // Points at the byte after the backslash, which the cursor has already passed.
                default: return fail("invalid escape", i - 1);
            }
        }
    }

    // Checks the JSON number grammar by hand while adding up the whole part, then picks the kind
    // by sign, size and form.
    bool number(Value& v) {
        const std::size_t start = i;
        bool negative = false;
        if (s[i] == '-') {
            negative = true;
            ++i;
        }
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
        bool overflow = false;
        std::uint64_t acc = 0;
        // A leading zero must stand alone. In "01" the cursor stops after the 0 and the digit
        // check after this block refuses the 1.
        if (s[i] == '0') {
            ++i;
        } else {
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                const auto d = static_cast<std::uint64_t>(s[i] - '0');
                // Tested before multiplying, since the product would wrap unnoticed. The limit is
                // 18446744073709551615: with last digit 5 it still fits, with 6 the flag is set.
                // The loop goes on so that the cursor passes all digits; acc is not used after an
                // overflow.
                if (acc > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
                acc = acc * 10 + d;
                ++i;
            }
        }
        if (i < s.size() && s[i] >= '0' && s[i] <= '9') return fail("invalid number", i);
        bool fractional = false;
        if (i < s.size() && s[i] == '.') {
            fractional = true;
            ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            fractional = true;
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (i >= s.size() || s[i] < '0' || s[i] > '9') return fail("invalid number", i);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        // Kept for every number, sign included, so "-0" stays readable here although its kind is
        // Unsigned.
        v.s = std::string(s.substr(start, i - start));
        if (!fractional && !overflow && (!negative || acc == 0)) {
            // "-0" is zero, not a negative number.
            v.kind = Value::Kind::Unsigned;
            v.u = acc;
        } else if (!fractional && !overflow && acc <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            v.kind = Value::Kind::Signed;
            // Negating in unsigned arithmetic covers the lowest value too: 2^63 has no positive
            // int64 form, but 0 - 2^63 wraps to the bit pattern of -2^63.
            v.i = static_cast<std::int64_t>(0 - acc);
        } else {
            // Takes fractions, exponents and whole numbers outside both 64-bit ranges. For the
            // last group f may be rounded, while s has every digit.
            v.kind = Value::Kind::Float;
            v.f = std::strtod(v.s.c_str(), nullptr);
        }
        return true;
    }
};

platform::Result<Value, std::string> parse_exact(std::string_view text, const Options& options) {
    // Runs over the whole text first, so a bad byte near the end is reported even when a syntax
    // error stands before it.
    if (const auto bad = utf8::first_invalid(text); bad != utf8::VALID) {
        return platform::err("invalid UTF-8" + position(text, bad));
    }
    Parser p{options, text, 0, {}};
    Value root;
    if (!p.value(root, 0)) return platform::err(std::move(p.error));
    p.skip_ws();
    // One value must use up the text: for "1 x" the cursor stops at offset 2 and the error names
    // column 3.
    if (p.i != text.size()) return platform::err("trailing characters" + position(text, p.i));
    return root;
}

// Copies a nlohmann value into n, which must be fresh since null leaves it untouched. Returns
// false only for too much depth, counted as in the readers.
bool convert(const nlohmann::json& value, Value& n, std::size_t depth, std::size_t max_depth) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: break;
        case nlohmann::json::value_t::boolean:
            n.kind = Value::Kind::Boolean;
            n.boolean = value.get<bool>();
            break;
        case nlohmann::json::value_t::number_unsigned:
            n.kind = Value::Kind::Unsigned;
            n.u = value.get<std::uint64_t>();
            break;
        case nlohmann::json::value_t::number_integer: {
            const auto v = value.get<std::int64_t>();
            // nlohmann stores a value built from a signed integer, such as 5, as number_integer.
            // Sorting by sign gives 5 the same kind here as when it is read from text.
            if (v >= 0) {
                n.kind = Value::Kind::Unsigned;
                n.u = static_cast<std::uint64_t>(v);
            } else {
                n.kind = Value::Kind::Signed;
                n.i = v;
            }
            break;
        }
        case nlohmann::json::value_t::number_float:
            n.kind = Value::Kind::Float;
            n.f = value.get<double>();
            n.s = value.dump();
            break;
        case nlohmann::json::value_t::string:
            n.kind = Value::Kind::String;
            n.s = value.get<std::string>();
            break;
        case nlohmann::json::value_t::array:
            if (depth >= max_depth) return false;
            n.kind = Value::Kind::Array;
            // The recursive call writes through a reference to the last item. That stays valid
            // because the call adds elements only to the item's own vectors.
            n.items.reserve(value.size());
            for (const auto& e : value) {
                n.items.emplace_back();
                if (!convert(e, n.items.back(), depth + 1, max_depth)) return false;
            }
            break;
        case nlohmann::json::value_t::object:
            if (depth >= max_depth) return false;
            n.kind = Value::Kind::Object;
            n.members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                // Members come in the iteration order of the nlohmann object. Offsets stay 0, as
                // there is no text to point into.
                n.members.push_back(Member{it.key(), Value{}, 0});
                if (!convert(it.value(), n.members.back().value, depth + 1, max_depth)) return false;
            }
            break;
        case nlohmann::json::value_t::binary:
            n.kind = Value::Kind::Array;
            // Each byte becomes an Unsigned item, so the bytes 1 and 255 read as [1, 255].
            for (const auto b : value.get_binary()) {
                Value e;
                e.kind = Value::Kind::Unsigned;
                e.u = b;
                n.items.push_back(std::move(e));
            }
            break;
    }
    return true;
}

}  // namespace

// A Float counts as whole when its text has neither a point nor an exponent:
// "18446744073709551616" does, "1e3" does not, though its value is whole. An empty text gives
// false.
bool Value::integral() const {
    if (kind == Kind::Unsigned || kind == Kind::Signed) return true;
    return kind == Kind::Float && !s.empty() && s.find_first_of(".eE") == std::string::npos;
}

platform::Result<Value, std::string> parse(std::string_view text, const Options& options) {
    return options.reader == Reader::Exact ? parse_exact(text, options) : parse_library(text, options);
}

platform::Result<Value, std::string> from_library(const nlohmann::json& value, const Options& options) {
    Value n;
    // Depth is the one reason convert refuses, so its false maps straight to this text.
    if (!convert(value, n, 0, options.max_depth)) return platform::err(options.too_deep);
    return n;
}

nlohmann::json to_library(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Boolean: return v.boolean;
        case Value::Kind::Unsigned: return v.u;
        case Value::Kind::Signed: return v.i;
        // Passes the double on, so a larger whole number loses its written digits:
        // 100000000000000000001 goes over as 1e20.
        case Value::Kind::Float: return v.f;
        case Value::Kind::String: return v.s;
        case Value::Kind::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const Value& item : v.items) a.push_back(to_library(item));
            return a;
        }
        case Value::Kind::Object: {
            nlohmann::json o = nlohmann::json::object();
            // Assigning by key overwrites, which is how the last of repeated keys wins: members a
            // = 1 and a = 2 give a single a = 2.
            for (const Member& m : v.members) o[m.key] = to_library(m.value);
            return o;
        }
    }
    // Reached only if kind holds none of the listed values.
    return nullptr;
}

std::string position(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.empty() ? 0 : text.size() - 1);
    std::size_t line = 1;
    std::size_t line_start = 0;
    // Counts line breaks strictly before the offset, so a line break itself belongs to the line it
    // ends.
    for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    const std::size_t column = text.empty() ? 0 : offset - line_start + 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace platform::json
