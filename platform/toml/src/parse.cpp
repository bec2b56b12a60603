// TOML 1.1.0 parser: one pass over the text into the value tree.
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "platform/toml.hpp"
#include "platform/utf8.hpp"

namespace platform::toml {

namespace {

// How the parser made a table or array; decides what later headers and keys may do.
enum Origin : std::uint8_t {
    STATIC = 0,     // a value written in place: an array literal, a scalar
    // Not final: `header()` turns it into HEADER when the table gets its own header, and
    // `keyval()` turns it into DOTTED when a dotted key passes through it. After either change a
    // later header for the same table is a duplicate.
    IMPLICIT = 1,   // a table made as the parent of a header's table
    HEADER = 2,     // a table defined by [header]
    DOTTED = 3,     // a table made by a dotted key
    INLINE = 4,     // an inline table: closed for good
    ELEMENT = 5,    // a table of an array of tables
    TABLES = 6,     // an array made by [[header]]
};

// Thrown by the parsing methods and caught in `Parser::run()`. It carries only a byte offset; line
// and column are worked out when the error is reported.
struct Failure {
    std::string message;
    std::size_t offset;
};

// Limits that keep hostile texts from exhausting the stack.
constexpr std::size_t MAX_NESTING = 256;    // arrays and inline tables inside each other
// Each part before the last can add a table level without passing through `Nest`, so depth made by
// dotted keys needs its own cap.
constexpr std::size_t MAX_KEY_PARTS = 128;  // parts of one dotted key

constexpr unsigned __int128 U128_MAX = ~static_cast<unsigned __int128>(0);
// 2^127, the magnitude of the lowest signed 128-bit integer. Negative literals are held to this
// limit, while the others may use all 128 bits.
constexpr unsigned __int128 I128_NEG_LIMIT = static_cast<unsigned __int128>(1) << 127;

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::string quote_key(std::string_view key) { return format_key(key); }

// Builds the dotted path of the first `upto` keys for error messages, so a failure part-way down a
// path names just the part reached.
std::string join_path(const std::vector<std::string>& keys, std::size_t upto) {
    std::string out;
    for (std::size_t i = 0; i < upto && i < keys.size(); ++i) {
        if (i) out += '.';
        out += quote_key(keys[i]);
    }
    return out;
}

}  // namespace

// A forward-only cursor over a borrowed view: the text must outlive the parser. An object serves
// one parse, because `run()` moves the finished tree out of `root_`.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Result<Table, ParseError> run() {
        // Checked before parsing, so the string and comment code can pass bytes from 0x80 up
        // without looking at them, and `describe_here()` can take a character's length from its
        // lead byte.
        const std::size_t bad = platform::utf8::first_invalid(s_);
        if (bad != std::string_view::npos) {
            return platform::err(error_at("the text is not valid UTF-8", bad));
        }
        try {
            document();
        } catch (const Failure& f) {
            return platform::err(error_at(f.message, f.offset));
        }
        return std::move(root_.as_table());
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
    std::size_t line_ = 1;
    // Byte offset where the current line begins. It changes together with `line_` in
    // `take_newline()`; columns are measured from it.
    std::size_t line_start_ = 0;
    Value root_{Table{}};
    // The table that plain `key = value` lines fill, set by each header. Between headers
    // insertions happen only beneath it, so they do not move the value it points to.
    Value* current_ = nullptr;
    std::size_t depth_ = 0;

    // --- positions and errors ---

    ParseError error_at(std::string message, std::size_t offset) const {
        std::size_t line = 1;
        std::size_t start = 0;
        const std::size_t end = std::min(offset, s_.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (s_[i] == '\n') {
                ++line;
                start = i + 1;
            }
        }
        return ParseError{std::move(message), line, column_of(start, end)};
    }

    std::size_t column_of(std::size_t start, std::size_t offset) const {
        std::size_t col = 1;
        for (std::size_t i = start; i < offset && i < s_.size(); ++i) {
            // Columns count code points, not bytes: UTF-8 continuation bytes (10xxxxxx) are
            // skipped. After a two-byte "é" at the line start the next character is in column 2.
            if ((static_cast<unsigned char>(s_[i]) & 0xC0) != 0x80) ++col;
        }
        return col;
    }

    // `offset` must lie on the current line, since the column is measured from `line_start_`. Call
    // it before anything that may consume a line break, such as a value.
    void mark(Value& v, std::size_t offset) const { v.set_position(line_, column_of(line_start_, offset)); }

    [[noreturn]] void fail(std::string message) const { throw Failure{std::move(message), p_}; }
    [[noreturn]] void fail_at(std::string message, std::size_t offset) const {
        throw Failure{std::move(message), offset};
    }

    bool eof() const { return p_ >= s_.size(); }
    // Returns '\0' past the end, which lets callers look ahead without bounds checks. A NUL byte
    // in the text looks the same, so `eof()` is needed where the two must differ.
    char peek(std::size_t ahead = 0) const { return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0'; }

    std::string describe_here() const {
        if (eof()) return "the end of the text";
        const char c = peek();
        if (c == '\n') return "a line break";
        if (c == '\r') return "a carriage return";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character";
        std::string out = "`";
        std::size_t len = 1;
        // The lead byte gives the length of the UTF-8 sequence, so the message quotes a whole
        // character instead of a broken piece of it.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0xF0) len = 4;
        else if (u >= 0xE0) len = 3;
        else if (u >= 0xC0) len = 2;
        out += s_.substr(p_, len);
        out += '`';
        return out;
    }

    [[noreturn]] void unexpected(std::string_view wanted) const {
        fail("expected " + std::string(wanted) + ", found " + describe_here());
    }

    // --- whitespace, comments, line ends ---

    void skip_ws() {
        while (!eof() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }

    // At a line end: consumes "\n" or "\r\n" and counts the line.
    bool take_newline() {
        // A lone '\r' is not a line end and yields false; callers that can meet one report it
        // themselves. Every line break has to be consumed through here, or later positions would
        // be wrong.
        if (peek() == '\n') {
            ++p_;
        } else if (peek() == '\r' && peek(1) == '\n') {
            p_ += 2;
        } else {
            return false;
        }
        ++line_;
        line_start_ = p_;
        return true;
    }

    void skip_comment() {
        if (peek() != '#') return;
        ++p_;
        while (!eof()) {
            const auto c = static_cast<unsigned char>(s_[p_]);
            // Stops in front of the line break and leaves it to the caller, which must count it. A
            // '\r' without '\n' falls through to the control character check and fails.
            if (c == '\n' || (c == '\r' && peek(1) == '\n')) return;
            if ((c < 0x20 && c != '\t') || c == 0x7F) fail("control character in a comment");
            ++p_;
        }
    }

    // Whitespace, comments and line breaks (inside arrays and inline tables).
    void skip_ws_comments_newlines() {
        // Each pass takes blanks, at most one comment and one line break. A comment runs to a line
        // break or the end of the text, so when no break follows there is nothing left to skip.
        for (;;) {
            skip_ws();
            if (peek() == '#') skip_comment();
            if (!take_newline()) {
                if (peek() == '\r') fail("a carriage return must be followed by a line feed");
                return;
            }
        }
    }

    void end_of_line() {
        skip_ws();
        skip_comment();
        // The end of the text also ends a line, so the last line needs no line break.
        if (eof()) return;
        if (!take_newline()) unexpected("a line break");
    }

    // --- document ---

    void document() {
        current_ = &root_;
        root_.set_position(1, 1);
        root_.origin_ = HEADER;
        // Skips a UTF-8 byte order mark. Moving `line_start_` along with the cursor keeps the
        // first character after it in column 1 of the tree's positions.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") {
            p_ = 3;
            line_start_ = 3;
        }
        while (!eof()) {
            skip_ws();
            const char c = peek();
            if (c == '#') {
                skip_comment();
                end_of_line();
            } else if (c == '\n' || c == '\r') {
                // After a successful `take_newline()` the loop simply starts on the next line;
                // only a '\r' without '\n' gets to the failure.
                if (!take_newline()) fail("a carriage return must be followed by a line feed");
            } else if (eof()) {
                // Reached when blanks end the text. `peek()` gave '\0' there, and without this
                // branch `keyval()` would complain about a missing key.
                break;
            } else if (c == '[') {
                header();
                end_of_line();
            } else {
                keyval(*current_, false);
                end_of_line();
            }
        }
    }

    // --- keys ---

    std::string simple_key() {
        const char c = peek();
        if (c == '"') {
            // Two quotes alone are a valid empty key; a third one would open a multi-line string,
            // which keys do not allow.
            if (peek(1) == '"' && peek(2) == '"') fail("a key cannot be a multi-line string");
            return basic_string();
        }
        if (c == '\'') {
            if (peek(1) == '\'' && peek(2) == '\'') fail("a key cannot be a multi-line string");
            return literal_string();
        }
        // Bare keys stay text even when they are all digits: `12 = 1` defines the key "12".
        const std::size_t start = p_;
        while (!eof() && is_bare_key_char(s_[p_])) ++p_;
        if (p_ == start) unexpected("a key");
        return std::string(s_.substr(start, p_ - start));
    }

    std::vector<std::string> dotted_key() {
        std::vector<std::string> keys;
        // At least one part is read or the parse fails, so the result is never empty and callers
        // may use `keys.back()`. A dot inside quotes does not split: `"a.b".c` has two parts.
        keys.push_back(simple_key());
        for (;;) {
            skip_ws();
            if (peek() != '.') break;
            ++p_;
            skip_ws();
            // Tested before the next part is read: 128 parts pass and the 129th fails.
            if (keys.size() == MAX_KEY_PARTS) fail("a dotted key has too many parts");
            keys.push_back(simple_key());
        }
        return keys;
    }

    // --- headers ---

    void header() {
        const std::size_t start = p_;
        ++p_;
        // The second bracket must follow at once. In `[ [a]]` the blank makes this a plain header,
        // and the inner bracket then fails as a key.
        const bool tables = peek() == '[';
        if (tables) ++p_;
        skip_ws();
        const std::vector<std::string> keys = dotted_key();
        skip_ws();
        if (peek() != ']') unexpected("`]`");
        ++p_;
        if (tables) {
            if (peek() != ']') unexpected("`]]`");
            ++p_;
        }

        // Header paths are absolute, so the walk starts at the root whatever table was current.
        // Parents are found or created here; the last key is treated separately below.
        Value* t = &root_;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            t = descend_for_header(*t, keys, i, start);
        }
        Table& parent = t->as_table();
        const std::string& last = keys.back();
        Value* existing = parent.find(last);
        // The first `[[a]]` makes the array and puts one table in it; each later one appends
        // another. An array written as a literal has origin STATIC and is refused.
        if (tables) {
            if (!existing) {
                Value arr{Array{}};
                mark(arr, start);
                arr.origin_ = TABLES;
                existing = &parent.insert(last, std::move(arr));
            } else if (!existing->is_array() || existing->origin_ != TABLES) {
                fail_at("cannot make `" + join_path(keys, keys.size()) +
                            "` an array of tables: it is already defined",
                        start);
            }
            Value elem{Table{}};
            mark(elem, start);
            elem.origin_ = ELEMENT;
            existing->as_array().push_back(std::move(elem));
            // The keys that follow go into the element just added. The pointer is taken after
            // `push_back`, which may move the elements.
            current_ = &existing->as_array().back();
        } else {
            if (!existing) {
                Value tab{Table{}};
                mark(tab, start);
                tab.origin_ = HEADER;
                current_ = &parent.insert(last, std::move(tab));
            } else if (existing->is_table() && existing->origin_ == IMPLICIT) {
                // A parent made earlier may be defined once: after `[a.b]`, `[a]` is accepted and
                // takes over the position of its own header. A second `[a]` then finds HEADER and
                // fails.
                existing->origin_ = HEADER;
                mark(*existing, start);
                current_ = existing;
            } else {
                fail_at("duplicate table `" + join_path(keys, keys.size()) + "`", start);
            }
        }
    }

    // Takes one step down a header path and returns the value to continue from, creating an
    // IMPLICIT table if the key is new. The result always holds a table, which the caller's
    // `as_table()` relies on.
    Value* descend_for_header(Value& t, const std::vector<std::string>& keys, std::size_t i, std::size_t start) {
        Table& table = t.as_table();
        Value* next = table.find(keys[i]);
        if (!next) {
            Value tab{Table{}};
            mark(tab, start);
            tab.origin_ = IMPLICIT;
            return &table.insert(keys[i], std::move(tab));
        }
        if (next->is_table()) {
            // Inline tables are complete once read, so a header may not add to them even through a
            // deeper path.
            if (next->origin_ == INLINE) {
                fail_at("cannot extend the inline table `" + join_path(keys, i + 1) + "`", start);
            }
            return next;
        }
        if (next->is_array() && next->origin_ == TABLES) {
            // A path through an array of tables means its newest element: after two `[[a]]`,
            // `[a.b]` puts `b` in the second. The array is never empty here, because `header()`
            // adds an element right after creating it.
            return &next->as_array().back();
        }
        fail_at("key `" + join_path(keys, i + 1) + "` is not a table", start);
    }

    // --- key/value pairs ---

    // Reads `key = value` into `target`; inside an inline table when `in_inline`.
    void keyval(Value& target, bool in_inline) {
        // The path is resolved and checked for duplicates before the value is read, so such errors
        // are raised first and point at the key.
        const std::size_t key_start = p_;
        const std::vector<std::string> keys = dotted_key();
        skip_ws();
        if (peek() != '=') unexpected("`=`");
        ++p_;
        skip_ws();

        Value* t = &target;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            Table& table = t->as_table();
            Value* next = table.find(keys[i]);
            if (!next) {
                Value tab{Table{}};
                mark(tab, key_start);
                tab.origin_ = DOTTED;
                t = &table.insert(keys[i], std::move(tab));
                continue;
            }
            // Dotted keys may not reopen a table that has its own header. After `[a.b]` and then
            // `[a]`, the line `b.c = 1` fails because `b` is HEADER.
            if (!next->is_table() || !(next->origin_ == DOTTED || next->origin_ == IMPLICIT) ||
                (in_inline && next->origin_ != DOTTED)) {
                fail_at("cannot extend `" + join_path(keys, i + 1) + "` with a dotted key", key_start);
            }
            // Claims an IMPLICIT table for dotted keys, so a later header naming that same table
            // is rejected as a duplicate.
            next->origin_ = DOTTED;
            t = next;
        }
        Table& table = t->as_table();
        if (table.find(keys.back())) {
            fail_at("duplicate key `" + join_path(keys, keys.size()) + "`", key_start);
        }
        // Reading the value builds a separate tree and inserts nothing into the existing one, so
        // the `table` reference is still good for the insert below.
        Value v = value();
        table.insert(keys.back(), std::move(v));
    }

    // --- values ---

    Value value() {
        // Line and column are saved first, because an array, inline table or multi-line string can
        // move `line_` on. The value is marked where it begins.
        const std::size_t start = p_;
        const std::size_t line = line_;
        const std::size_t column = column_of(line_start_, start);
        Value v = value_inner();
        v.set_position(line, column);
        return v;
    }

    // Counts open arrays and inline tables for as long as the guard lives, on every way out of the
    // scope. Level 256 passes and 257 fails. If the constructor throws, its destructor does not
    // run and `depth_` stays one too high, but that failure ends the parse anyway.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.depth_ > MAX_NESTING) p.fail("arrays and inline tables are nested too deeply");
        }
        ~Nest() { --p.depth_; }
    };

    Value value_inner() {
        // The first character selects the kind of value. Three quotes must be tested before one,
        // or `"""` would be read as an empty string followed by a stray quote.
        const char c = peek();
        switch (c) {
            case '"':
                if (peek(1) == '"' && peek(2) == '"') return Value(ml_basic_string());
                return Value(basic_string());
            case '\'':
                if (peek(1) == '\'' && peek(2) == '\'') return Value(ml_literal_string());
                return Value(literal_string());
            case 't':
                // The character after the word must not continue it, so `truex` is refused instead
                // of being read as `true` with leftover text.
                if (s_.substr(p_, 4) == "true" && !is_bare_key_char(peek(4))) {
                    p_ += 4;
                    return Value(true);
                }
                break;
            case 'f':
                if (s_.substr(p_, 5) == "false" && !is_bare_key_char(peek(5))) {
                    p_ += 5;
                    return Value(false);
                }
                break;
            case '[':
                return array();
            case '{':
                return inline_table();
            default:
                break;
        }
        // 'i' and 'n' lead to `inf` and `nan`; `number()` rejects other words that begin with
        // them.
        if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') return number_or_datetime();
        unexpected("a value");
    }

    Value array() {
        Nest nest(*this);
        ++p_;  // '['
        Value out{Array{}};
        Array& arr = out.as_array();
        for (;;) {
            skip_ws_comments_newlines();
            // Testing for the bracket before a value allows both `[]` and a trailing comma as in
            // `[1,]`. `[,]` still fails, since a comma is not a value.
            if (peek() == ']') {
                ++p_;
                break;
            }
            arr.push_back(value());
            skip_ws_comments_newlines();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() == ']') {
                ++p_;
                break;
            }
            unexpected("`,` or `]`");
        }
        out.origin_ = STATIC;
        return out;
    }

    Value inline_table() {
        Nest nest(*this);
        ++p_;  // '{'
        Value out{Table{}};
        out.origin_ = DOTTED;  // open while it is being read
        for (;;) {
            skip_ws_comments_newlines();
            // As in arrays, this admits an empty table and a trailing comma, and line breaks may
            // stand between the entries.
            if (peek() == '}') {
                ++p_;
                break;
            }
            keyval(out, true);
            skip_ws_comments_newlines();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() == '}') {
                ++p_;
                break;
            }
            unexpected("`,` or `}`");
        }
        close_inline(out);
        return out;
    }

    // Closes the table and all tables below it that are reached through tables, including those
    // made by dotted keys: with `a = {b.c = 1}`, a later `[a.b]` is refused. Arrays are not
    // entered, because headers and dotted keys cannot pass through a literal array.
    static void close_inline(Value& v) {
        if (v.is_table()) {
            v.origin_ = INLINE;
            for (const Entry& e : v.as_table()) close_inline(const_cast<Value&>(e.value));
        }
    }

    // --- strings ---

    void check_char(unsigned char c) const {
        if ((c < 0x20 && c != '\t') || c == 0x7F) fail("control character in a string");
    }

    // Reads exactly `digits` digits; the end of the text counts as a missing digit. Eight digits
    // fill the 32 bits exactly, so the shift loses nothing. For `00E9` the value goes 0, 0, 0xE,
    // 0xE9.
    std::uint32_t read_hex(int digits) {
        std::uint32_t cp = 0;
        for (int i = 0; i < digits; ++i) {
            if (!is_hex(peek())) fail("expected " + std::to_string(digits) + " hexadecimal digits in an escape");
            cp = (cp << 4) | static_cast<std::uint32_t>(hex_value(peek()));
            ++p_;
        }
        return cp;
    }

    void escape(std::string& out) {
        // Remembers the backslash so that errors point at the start of the escape and not at the
        // middle of it.
        const std::size_t at = p_;
        ++p_;  // backslash
        // At the end of the text this is '\0', which lands in the default case and fails, so the
        // cursor stepping past the end is never used.
        const char c = peek();
        ++p_;
        switch (c) {
            case 'b': out += '\b'; return;
            case 't': out += '\t'; return;
            case 'n': out += '\n'; return;
            case 'f': out += '\f'; return;
            case 'r': out += '\r'; return;
            case 'e': out += '\x1B'; return;
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            // The two digits are a code point, not a raw byte. They reach at most 0xFF, so the
            // range check of the longer forms is not needed.
            case 'x': platform::utf8::append(out, read_hex(2)); return;
            case 'u':
            case 'U': {
                const std::uint32_t cp = read_hex(c == 'u' ? 4 : 8);
                // Surrogates and values above 0x10FFFF are not characters and have no valid UTF-8
                // form, so they must not get into the output.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                    fail_at("escape is not a Unicode scalar value", at);
                }
                platform::utf8::append(out, cp);
                return;
            }
            default:
                fail_at("invalid escape sequence", at);
        }
    }

    std::string basic_string() {
        ++p_;  // '"'
        std::string out;
        for (;;) {
            if (eof()) fail("unterminated string");
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c == '\\') {
                escape(out);
                continue;
            }
            if (c == '\n' || c == '\r') fail("line break in a single-line string");
            // Once this passes, the current byte is plain text, so the run below takes at least
            // one byte and the outer loop always advances.
            check_char(c);
            // copy a run of plain bytes at once
            const std::size_t run = p_;
            while (!eof()) {
                const auto d = static_cast<unsigned char>(s_[p_]);
                // Only ends the run. The outer loop looks at the same byte again and closes the
                // string, decodes the escape or reports the error.
                if (d == '"' || d == '\\' || (d < 0x20 && d != '\t') || d == 0x7F) break;
                ++p_;
            }
            out.append(s_.data() + run, p_ - run);
        }
    }

    std::string literal_string() {
        ++p_;  // '\''
        // Literal strings have no escapes, so the content is one unbroken slice of the text and is
        // copied in one go.
        const std::size_t start = p_;
        for (;;) {
            if (eof()) fail("unterminated string");
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '\'') break;
            if (c == '\n' || c == '\r') fail("line break in a single-line string");
            check_char(c);
            ++p_;
        }
        std::string out(s_.substr(start, p_ - start));
        ++p_;
        return out;
    }

    // Handles a line break inside a multi-line string; false when there is none.
    bool ml_newline(std::string& out) {
        // Both line endings are stored as '\n', so the value does not depend on how the file was
        // saved. `take_newline()` keeps the line count right.
        if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
            take_newline();
            out += '\n';
            return true;
        }
        if (peek() == '\r') fail("a carriage return must be followed by a line feed");
        return false;
    }

    // At a run of delimiter characters: true when it closes the string (content quotes
    // before the closing three are added to `out`).
    bool ml_close(char delim, std::string& out) {
        // One or two quotes are content. Three to five close the string, the extra ones in front
        // being content: four quotes add one and close. Six or more fail.
        std::size_t n = 0;
        while (peek(n) == delim) ++n;
        if (n < 3) {
            out.append(n, delim);
            p_ += n;
            return false;
        }
        if (n > 5) fail("too many quotes at the end of a multi-line string");
        out.append(n - 3, delim);
        p_ += n;
        return true;
    }

    std::string ml_basic_string() {
        p_ += 3;
        std::string out;
        take_newline();  // a line break right after the opening quotes is dropped
        for (;;) {
            if (eof()) fail("unterminated multi-line string");
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '"') {
                if (ml_close('"', out)) return out;
                continue;
            }
            if (ml_newline(out)) continue;
            if (c == '\\') {
                // line-ending backslash: trims whitespace and line breaks up to the next text
                std::size_t q = p_ + 1;
                while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
                // Applies only if nothing but blanks follows the backslash on its line. Otherwise
                // the cursor has not moved and `escape()` handles the backslash, so one followed
                // by a blank and then text is an invalid escape.
                if (q < s_.size() && (s_[q] == '\n' || (s_[q] == '\r' && q + 1 < s_.size() && s_[q + 1] == '\n'))) {
                    p_ = q;
                    // Also swallows blank lines and the indentation of the next text. Going
                    // through `take_newline()` counts each skipped line.
                    for (;;) {
                        skip_ws();
                        if (!take_newline()) break;
                    }
                    continue;
                }
                escape(out);
                continue;
            }
            check_char(c);
            out += static_cast<char>(c);
            ++p_;
        }
    }

    std::string ml_literal_string() {
        p_ += 3;
        std::string out;
        take_newline();
        for (;;) {
            if (eof()) fail("unterminated multi-line string");
            const auto c = static_cast<unsigned char>(s_[p_]);
            if (c == '\'') {
                if (ml_close('\'', out)) return out;
                continue;
            }
            // Unlike the basic form there is no backslash handling: a backslash is kept as it
            // stands, and a line break after it stays too.
            if (ml_newline(out)) continue;
            check_char(c);
            out += static_cast<char>(c);
            ++p_;
        }
    }

    // --- numbers and date-times ---

    bool digits_at(std::size_t at, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) {
            if (at + i >= s_.size() || !is_digit(s_[at + i])) return false;
        }
        return true;
    }

    // Reads two digits without any checks; the caller must have confirmed them with `digits_at()`.
    unsigned two(std::size_t at) const { return static_cast<unsigned>((s_[at] - '0') * 10 + (s_[at + 1] - '0')); }

    Value number_or_datetime() {
        // Four digits and '-' start a date, two digits and ':' a time. Neither shape can begin a
        // valid number, so nothing has to be undone later.
        if (digits_at(p_, 4) && peek(4) == '-') return datetime();
        if (digits_at(p_, 2) && peek(2) == ':') return datetime();
        return number();
    }

    // Gregorian rule: 2000 is a leap year, 1900 is not.
    static bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

    Time time_part() {
        const std::size_t start = p_;
        if (!digits_at(p_, 2) || peek(2) != ':' || !digits_at(p_ + 3, 2)) fail_at("invalid time", start);
        Time t;
        t.hour = static_cast<std::uint8_t>(two(p_));
        t.minute = static_cast<std::uint8_t>(two(p_ + 3));
        p_ += 5;
        // Seconds may be left out, as in `07:32`. A fraction is looked for only after seconds.
        if (peek() == ':') {
            if (!digits_at(p_ + 1, 2)) fail_at("invalid time", start);
            t.second = static_cast<std::uint8_t>(two(p_ + 1));
            p_ += 3;
            if (peek() == '.') {
                ++p_;
                if (!is_digit(peek())) fail_at("invalid time: no digits after the decimal point", start);
                std::uint32_t ns = 0;
                int n = 0;
                while (is_digit(peek())) {
                    // Digits past the ninth are consumed but dropped, so finer fractions are cut
                    // off, not rounded. Nine digits give at most 999999999, which fits in 32 bits.
                    if (n < 9) {
                        ns = ns * 10 + static_cast<std::uint32_t>(peek() - '0');
                        ++n;
                    }
                    ++p_;
                }
                // Scales short fractions to nanoseconds: `.5` gives 5 with one digit, and eight
                // more factors of ten make it 500000000.
                while (n < 9) {
                    ns *= 10;
                    ++n;
                }
                t.nanosecond = ns;
            }
        }
        // Second 60 is accepted to allow for leap seconds.
        if (t.hour > 23 || t.minute > 59 || t.second > 60) fail_at("invalid time", start);
        return t;
    }

    Value datetime() {
        const std::size_t start = p_;
        Datetime dt;
        // A '-' at index 4 marks a date; otherwise the value is a time alone and `dt.date` is left
        // untouched.
        if (peek(4) == '-') {
            if (!digits_at(p_, 4) || !digits_at(p_ + 5, 2) || peek(7) != '-' || !digits_at(p_ + 8, 2)) {
                fail_at("invalid date", start);
            }
            Date d;
            d.year = static_cast<std::uint16_t>((s_[p_] - '0') * 1000 + (s_[p_ + 1] - '0') * 100 + two(p_ + 2));
            d.month = static_cast<std::uint8_t>(two(p_ + 5));
            d.day = static_cast<std::uint8_t>(two(p_ + 8));
            static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // Must come before the table lookup below, which uses the month as an index.
            if (d.month < 1 || d.month > 12) fail_at("invalid date: month out of range", start);
            const unsigned max = days[d.month - 1] + (d.month == 2 && leap(d.year) ? 1 : 0);
            if (d.day < 1 || d.day > max) fail_at("invalid date: day out of range", start);
            dt.date = d;
            p_ += 10;
            const char sep = peek();
            // A blank counts as a separator only when a time follows, so in `1979-05-27 # note`
            // the date ends before the blank. After 'T' a time is required.
            if ((sep == 'T' || sep == 't' || sep == ' ') && digits_at(p_ + 1, 2) && peek(3) == ':') {
                ++p_;
                dt.time = time_part();
                const char z = peek();
                if (z == 'Z' || z == 'z') {
                    ++p_;
                    dt.offset_minutes = 0;
                } else if (z == '+' || z == '-') {
                    if (!digits_at(p_ + 1, 2) || peek(3) != ':' || !digits_at(p_ + 4, 2)) {
                        fail_at("invalid time offset", start);
                    }
                    const unsigned h = two(p_ + 1);
                    const unsigned m = two(p_ + 4);
                    if (h > 23 || m > 59) fail_at("invalid time offset", start);
                    // The offset is kept in signed minutes: `-07:30` gives 7 * 60 + 30 = 450,
                    // stored as -450. The bounds above keep it within 1439 either way. Without 'Z'
                    // or a sign, `offset_minutes` is not set.
                    const int off = static_cast<int>(h * 60 + m);
                    dt.offset_minutes = static_cast<std::int16_t>(z == '-' ? -off : off);
                    p_ += 6;
                }
            } else if (sep == 'T' || sep == 't') {
                fail_at("invalid date-time", start);
            }
        } else {
            dt.time = time_part();
        }
        // Refuses text stuck to the end, such as `1979-05-27x`, while the error can still point at
        // the date.
        if (is_bare_key_char(peek()) || peek() == '.' || peek() == ':') fail_at("invalid date-time", start);
        return Value(dt);
    }

    Value number() {
        const std::size_t start = p_;
        // Takes the longest run that could belong to a number, so that `12abc` fails as one bad
        // number instead of as 12 followed by stray text. '-' is already among the bare key
        // characters.
        while (!eof()) {
            const char c = s_[p_];
            if (is_bare_key_char(c) || c == '.' || c == '+') {
                ++p_;
            } else {
                break;
            }
        }
        const std::string_view tok = s_.substr(start, p_ - start);
        std::string_view body = tok;
        bool negative = false;
        bool signed_ = false;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            negative = body[0] == '-';
            signed_ = true;
            body.remove_prefix(1);
        }
        if (body == "inf") return Value(negative ? -HUGE_VAL : HUGE_VAL);
        if (body == "nan") {
            const double n = std::numeric_limits<double>::quiet_NaN();
            return Value(negative ? -n : n);
        }
        // Must precede the float test, because 'e' is a hexadecimal digit: `0x1e5` would otherwise
        // be taken for a float. A bare `0x` is too short and fails as a decimal.
        if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            if (signed_) fail_at("a sign is not allowed on hexadecimal, octal or binary integers", start);
            const unsigned base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
            return Value(radix_integer(body.substr(2), base, start));
        }
        bool is_float = false;
        for (char c : body) {
            if (c == '.' || c == 'e' || c == 'E') is_float = true;
        }
        if (is_float) return Value(float_literal(tok, body, negative, start));
        return Value(decimal_integer(body, negative, start));
    }

    // Checks "digit (_? digit)*" and appends the digits to `out`.
    bool digit_run(std::string_view s, std::string* out, bool (*ok)(char)) const {
        // With a digit required at both ends, every underscore has a neighbour on each side, so
        // the `i + 1` and `i - 1` accesses stay in range. `1_000` yields "1000"; `1__0` and `_1`
        // are refused.
        if (s.empty() || !ok(s.front()) || !ok(s.back())) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '_') {
                if (!ok(s[i + 1]) || !ok(s[i - 1])) return false;
                continue;
            }
            if (!ok(s[i])) return false;
            if (out) *out += s[i];
        }
        return true;
    }

    Integer decimal_integer(std::string_view body, bool negative, std::size_t start) {
        std::string digits;
        if (!digit_run(body, &digits, is_digit)) fail_at("invalid number", start);
        // Tested after the underscores are gone, so `0_1` is caught as well; a single `0` is fine.
        if (digits.size() > 1 && digits[0] == '0') fail_at("leading zeros are not allowed", start);
        unsigned __int128 mag = 0;
        const unsigned __int128 limit = negative ? I128_NEG_LIMIT : U128_MAX;
        for (char c : digits) {
            const auto d = static_cast<unsigned>(c - '0');
            // Tests before multiplying, since unsigned arithmetic would wrap silently. With a
            // limit of 255 and `mag` 25, digit 5 passes as (255 - 5) / 10 = 25, while digit 6
            // gives 24 and fails.
            if (mag > (limit - d) / 10) fail_at("integer number overflowed", start);
            mag = mag * 10 + d;
        }
        Integer out;
        out.magnitude = mag;
        // `-0` is stored as plain zero, so integer zero has a single form.
        out.negative = negative && mag != 0;
        return out;
    }

    Integer radix_integer(std::string_view body, unsigned base, std::size_t start) {
        std::string digits;
        // The unary plus turns each lambda into a plain function pointer; the two lambda types
        // would otherwise have no common type for the conditional.
        bool (*ok)(char) = base == 16 ? is_hex : base == 8 ? +[](char c) { return c >= '0' && c <= '7'; }
                                                           : +[](char c) { return c == '0' || c == '1'; };
        if (!digit_run(body, &digits, ok)) fail_at("invalid number", start);
        unsigned __int128 mag = 0;
        for (char c : digits) {
            const auto d = static_cast<unsigned>(hex_value(c));
            // The same check before multiplying as for decimals, here always against the full 128
            // bits because signs were refused earlier. Leading zeros are allowed: `0x00FF` is 255.
            if (mag > (U128_MAX - d) / base) fail_at("integer number overflowed", start);
            mag = mag * base + d;
        }
        Integer out;
        out.magnitude = mag;
        return out;
    }

    // Checks the parts against the TOML grammar and rebuilds them without underscores or plus
    // signs, which `std::from_chars` does not accept. `+1_0.5E+3` becomes "10.5e3".
    double float_literal(std::string_view tok, std::string_view body, bool negative, std::size_t start) {
        // int-part [ '.' digits ] [ (e|E) [+-] digits ], underscores only between digits
        std::size_t exp_at = body.find_first_of("eE");
        std::string_view mant = body.substr(0, exp_at);
        std::string_view expo = exp_at == std::string_view::npos ? std::string_view{} : body.substr(exp_at + 1);
        const std::size_t dot = mant.find('.');
        std::string_view ip = mant.substr(0, dot);
        std::string_view fp = dot == std::string_view::npos ? std::string_view{} : mant.substr(dot + 1);
        std::string clean;
        if (negative) clean += '-';
        std::string int_digits;
        if (!digit_run(ip, &int_digits, is_digit)) fail_at("invalid number", start);
        if (int_digits.size() > 1 && int_digits[0] == '0') fail_at("leading zeros are not allowed", start);
        clean += int_digits;
        std::string frac_digits;
        if (dot != std::string_view::npos) {
            // A dot needs digits on both sides: `1.` fails here, and `.5` failed above on its
            // empty integer part.
            if (!digit_run(fp, &frac_digits, is_digit)) fail_at("invalid number", start);
            clean += '.';
            clean += frac_digits;
        }
        long long exp_value = 0;
        if (exp_at != std::string_view::npos) {
            bool eneg = false;
            if (!expo.empty() && (expo[0] == '+' || expo[0] == '-')) {
                eneg = expo[0] == '-';
                expo.remove_prefix(1);
            }
            std::string exp_digits;
            if (!digit_run(expo, &exp_digits, is_digit)) fail_at("invalid number", start);
            clean += 'e';
            if (eneg) clean += '-';
            clean += exp_digits;
            for (char c : exp_digits) {
                // Stops growing once it reaches 100000000, so it never exceeds 999999999 however
                // long the exponent is. The capped value only serves the range decision below; the
                // conversion uses all the digits.
                if (exp_value < 100000000) exp_value = exp_value * 10 + (c - '0');
            }
            if (eneg) exp_value = -exp_value;
        }
        (void)tok;
        double v = 0;
        const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v);
        if (res.ptr != clean.data() + clean.size()) fail_at("invalid number", start);
        // `from_chars` reports too large and too small alike and leaves `v` unchanged, so the
        // direction is worked out from the digits. `123` has lead 2 and `0.00123` has lead -3;
        // adding the exponent, `1e400` gives 400 and fails, while `1e-400` gives -400 and becomes
        // zero.
        if (res.ec == std::errc::result_out_of_range) {
            // decimal exponent of the leading digit decides overflow against underflow
            long long lead = 0;
            const std::size_t nz = int_digits.find_first_not_of('0');
            if (nz != std::string::npos) {
                lead = static_cast<long long>(int_digits.size() - nz) - 1;
            } else {
                const std::size_t fz = frac_digits.find_first_not_of('0');
                // When all digits are zero, the lead is low enough that even the largest capped
                // exponent leaves the sum at -1, so the result is zero and not an overflow.
                lead = fz == std::string::npos ? -1000000000LL : -static_cast<long long>(fz) - 1;
            }
            if (lead + exp_value >= 0) fail_at("floating-point number overflowed", start);
            v = negative ? -0.0 : 0.0;
        } else if (res.ec != std::errc{}) {
            fail_at("invalid number", start);
        }
        // Infinity may only come from a written `inf`, which `number()` handles before this method
        // is called.
        if (std::isinf(v)) fail_at("floating-point number overflowed", start);
        return v;
    }
};

// Each call has its own parser, so no state carries over from one text to the next.
Result<Table, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace platform::toml
