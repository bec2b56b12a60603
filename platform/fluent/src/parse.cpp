// Fluent resource parser: recursive descent over the whole source, with recovery at the next line
// that starts an entry.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/fluent.hpp"
#include "platform/utf8.hpp"

namespace platform::fluent {

namespace {

// Placeables inside each other (through selectors, call arguments and variant values); deeper
// sources are refused before they exhaust the stack.
constexpr std::size_t MAX_NESTING = 64;

// Holds a byte offset; line and column are worked out only when junk() reports it.
struct Failure {
    std::size_t pos;
    std::string message;
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_id_char(char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }
// Expects an id already read by identifier(), so the first character is a letter. "NUMBER" and
// "DATE_2" pass, "Number" does not.
bool is_callee(const std::string& id) {
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
    });
}

// Pieces of a pattern before indentation is removed.
struct RawText {
    std::string text;
};
// Kept apart from text because the amount of indentation to drop is known only after the whole
// pattern has been read; finish() then turns it into text.
struct RawIndent {
    std::string newlines;  // the line ends (and blank lines) before the indented line
    std::size_t indent = 0;
};
using RawElement = std::variant<RawText, RawIndent, ExpressionPtr>;

// One cursor, p_, moves over the source, which the caller must keep alive. Reading methods return
// true with p_ behind what they read, or false with fail_ set; p_ may then stand anywhere.
// try_entry() handles a failure by going back to the start of the broken part and skipping it, so
// the methods below it need no clean-up of their own.
class Parser {
public:
    explicit Parser(std::string_view src) : s_(src) {}

    // Each round moves p_ forward: an entry or comment takes at least one character, and junk runs
    // to a later line or the end. That is what ends the loop.
    ParsedResource run() {
        ParsedResource out;
        while (true) {
            skip_blank_lines();
            if (at_end()) break;
            const std::size_t start = p_;
            try_entry(out, start);
        }
        return out;
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
    std::optional<Failure> fail_;
    std::size_t depth_ = 0;
    // An attribute line that did not parse after an entry that did: the entry ends before it and
    // the line, up to the next entry start, is junk.
    struct BrokenAttribute {
        std::size_t line_start;
        Failure failure;
    };
    std::optional<BrokenAttribute> broken_;
    // State of line_col(): line and col belong to pos, so the three change together.
    struct Counted {
        std::size_t pos = 0, line = 1, col = 1;
    } counted_;

    bool at_end() const { return p_ >= s_.size(); }
    // Past the end it gives '\0', which lets loops on a given character stop without a bounds
    // check. A source may itself contain that byte, so the end is tested with at_end().
    char peek(std::size_t ahead = 0) const {
        return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0';
    }
    bool at_line_end() const { return at_end() || peek() == '\n'; }

    // The first failure is kept, because callers further out may add a vaguer one on their way
    // back. It returns false so that a check can fail and return in one statement.
    bool set_fail(std::size_t pos, std::string msg) {
        if (!fail_) fail_ = Failure{pos, std::move(msg)};
        return false;
    }

    // Line and column of a position. Positions asked for mostly grow, so the count goes on from
    // the last one asked for; counting from the start each time is quadratic in the entries.
    std::pair<std::size_t, std::size_t> line_col(std::size_t pos) {
        pos = std::min(pos, s_.size());
        if (pos < counted_.pos) counted_ = {};
        for (std::size_t i = counted_.pos; i < pos; ++i) {
            if (s_[i] == '\n') {
                ++counted_.line;
                counted_.col = 1;
            } else {
                ++counted_.col;
            }
        }
        counted_.pos = pos;
        return {counted_.line, counted_.col};
    }

    void skip_inline() {
        while (peek() == ' ') ++p_;
    }
    // Spaces and line ends.
    void skip_blank() {
        while (peek() == ' ' || peek() == '\n') ++p_;
    }
    // Stops at the start of the next line with content, before its indentation. An indented line
    // therefore reaches try_entry() with a space in front and is not taken for an entry.
    void skip_blank_lines() {
        while (!at_end()) {
            std::size_t q = p_;
            while (q < s_.size() && s_[q] == ' ') ++q;
            if (q >= s_.size()) {
                // Trailing spaces without a line feed count as the end; otherwise run() would try
                // to read an entry from them.
                p_ = q;
                return;
            }
            if (s_[q] != '\n') return;
            p_ = q + 1;
        }
    }
    void skip_to_line_end() {
        while (!at_line_end()) ++p_;
    }

    // After a failure: the next line that begins with a letter, '-' or '#'.
    void skip_junk() {
        skip_to_line_end();
        while (!at_end()) {
            ++p_;  // the line feed
            const char c = peek();
            if (is_alpha(c) || c == '-' || c == '#') return;
            skip_to_line_end();
        }
    }

    void try_entry(ParsedResource& out, std::size_t start) {
        // Left-over state would spoil this entry: set_fail() keeps an older failure, and broken_
        // would report junk a second time.
        fail_.reset();
        broken_.reset();
        depth_ = 0;
        const char c = peek();
        bool ok = false;
        if (c == '#') {
            ok = comment();
        } else if (is_alpha(c) || c == '-') {
            Entry e;
            ok = entry(e);
            // Stored only after complete success, so a half-read entry does not reach the result.
            if (ok) out.resource.entries.push_back(std::move(e));
        } else {
            set_fail(p_, "expected a message, a term or a comment");
        }
        if (!ok) {
            if (!fail_) set_fail(p_, "unexpected text");
            // The two cases differ in where junk begins: a broken entry is skipped from its own
            // start, while an entry with a broken attribute is kept and skipping starts at that
            // attribute's line.
            junk(out, start, *fail_);
        } else if (broken_) {
            junk(out, broken_->line_start, broken_->failure);
        }
    }

    // Skips the junk that starts at `start` and reports its failure. The junk ends before the next
    // line that can begin an entry, even when the parser already read past it (an unclosed brace,
    // say).
    void junk(ParsedResource& out, std::size_t start, const Failure& failure) {
        p_ = start;
        skip_junk();
        std::size_t pos = failure.pos;
        if (pos >= p_ && p_ > start) pos = p_ - 1;
        auto [line, col] = line_col(pos);
        out.errors.push_back(ParseError{line, col, failure.message});
    }

    // A comment is checked and dropped; nothing of it is stored. "#" alone on a line is valid,
    // "#text" is not.
    bool comment() {
        std::size_t n = 0;
        while (peek() == '#') {
            ++p_;
            ++n;
        }
        if (n > 3) return set_fail(p_ - 1, "a comment starts with one to three '#'");
        if (!at_line_end() && peek() != ' ')
            return set_fail(p_, "expected a space after '#' in a comment");
        skip_to_line_end();
        // Takes the line feed too, so the next line starts fresh even if it is another comment.
        if (!at_end()) ++p_;
        return true;
    }

    // '-' is an id character, so "$n->" is read as the name "n-" followed by '>'. After a name,
    // the arrow of a select expression needs a blank before it.
    bool identifier(std::string& out) {
        if (!is_alpha(peek())) return set_fail(p_, "expected an identifier");
        const std::size_t b = p_;
        while (is_id_char(peek())) ++p_;
        out.assign(s_.substr(b, p_ - b));
        return true;
    }

    // Reads "id = value" and the attribute lines below it. The value may be missing at first,
    // since a message can live on attributes alone; what is required is checked once the
    // attributes are known.
    bool entry(Entry& e) {
        e.line = line_col(p_).first;
        if (peek() == '-') {
            e.is_term = true;
            ++p_;
        }
        if (!identifier(e.id)) return false;
        skip_inline();
        if (peek() != '=') {
            return set_fail(p_, e.is_term ? "expected '=' after the term id"
                                          : "expected '=' after the message id");
        }
        ++p_;
        std::optional<Pattern> value;
        if (!pattern(value)) return false;
        e.value = std::move(value);
        attributes(e.attributes);
        // Decides whether the part before a broken attribute can stand alone. A term needs its
        // value; a message needs a value or one attribute that parsed. With a value, "a = x"
        // survives a bad ".b" line and just loses that attribute and what follows it.
        if (broken_ && (e.is_term ? !e.value : !e.value && e.attributes.empty())) {
            // Without the broken attribute nothing valid is left: the whole entry is junk.
            fail_ = std::move(broken_->failure);
            broken_.reset();
            return false;
        }
        if (e.is_term && !e.value)
            return set_fail(p_, "term '-" + e.id + "' has no value");
        if (!e.value && e.attributes.empty())
            return set_fail(p_, "message '" + e.id + "' has neither a value nor an attribute");
        if (!at_line_end()) return set_fail(p_, "expected the end of the line");
        return true;
    }

    // Reads the attribute lines after a value. The first one that does not parse ends the list:
    // p_ goes back to the line end before it and broken_ records it.
    void attributes(std::vector<Attribute>& out) {
        while (true) {
            // A line end, optional blank lines and spaces, then '.'.
            const std::size_t before = p_;
            std::size_t q = p_;
            // After a pattern p_ stands at a line end or the end of the source, so an attribute
            // can only begin on a later line.
            if (q >= s_.size() || s_[q] != '\n') return;
            std::size_t line_start = q + 1;
            while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\n'))
                if (s_[q++] == '\n') line_start = q;
            // Nothing has been consumed yet: without a '.', p_ still stands at the line end, where
            // entry() expects it.
            if (q >= s_.size() || s_[q] != '.') return;
            p_ = q + 1;
            Attribute a;
            if (!attribute(a)) {
                // Moves the failure out of fail_, since the entry itself still counts as parsed.
                // The line start is kept so that skipping begins at the attribute's line and
                // leaves the good part alone.
                broken_ = BrokenAttribute{line_start, std::move(*fail_)};
                fail_.reset();
                p_ = before;
                return;
            }
            out.push_back(std::move(a));
        }
    }

    bool attribute(Attribute& a) {
        if (!identifier(a.id)) return false;
        skip_inline();
        if (peek() != '=') return set_fail(p_, "expected '=' after the attribute name");
        ++p_;
        std::optional<Pattern> value;
        if (!pattern(value)) return false;
        // Unlike a message, an attribute has nothing else to carry, so an empty pattern is an
        // error.
        if (!value) return set_fail(p_, "attribute '" + a.id + "' has no value");
        a.value = std::move(*value);
        return true;
    }

    // Looks past the current line end for a continuation line of a pattern. On success, p_ stands
    // on the first character after the indentation.
    bool continuation(RawIndent& ind) {
        // Works on a copy of the position, so p_ is untouched when the pattern ends here.
        std::size_t q = p_;
        std::string newlines;
        while (q < s_.size() && s_[q] == '\n') {
            ++q;
            std::size_t sp = q;
            while (sp < s_.size() && s_[sp] == ' ') ++sp;
            // A line of spaces alone counts as blank: it adds a line feed, its spaces are dropped,
            // and its width does not affect the common indentation.
            if (sp < s_.size() && s_[sp] == '\n') {
                newlines += '\n';
                q = sp;
                continue;
            }
            newlines += '\n';
            const std::size_t indent = sp - q;
            if (sp >= s_.size()) return false;
            const char c = s_[sp];
            // Text must be indented, or the next message would be swallowed. The excluded
            // characters start a variant, a default variant or an attribute, or close a select
            // expression. A '{' continues the pattern even in the first column.
            const bool text = indent > 0 && c != '[' && c != '*' && c != '.' && c != '}';
            if (c == '{' || text) {
                ind.newlines = std::move(newlines);
                ind.indent = indent;
                p_ = sp;
                return true;
            }
            return false;
        }
        return false;
    }

    // Collects raw pieces until a line that does not continue the pattern, and leaves p_ on the
    // line feed before it or at the end. True with an empty `out` means there was no content; the
    // caller decides whether that is allowed.
    bool pattern(std::optional<Pattern>& out) {
        skip_inline();
        std::vector<RawElement> raw;
        while (true) {
            const char c = peek();
            if (at_end()) break;
            if (c == '\n') {
                RawIndent ind;
                if (!continuation(ind)) break;
                raw.emplace_back(std::move(ind));
                continue;
            }
            if (c == '{') {
                ExpressionPtr e;
                if (!placeable(e)) return false;
                raw.emplace_back(std::move(e));
                continue;
            }
            // A brace in text has to be written as a string literal, {"}"}. A variant's value
            // cannot share its line with the closing '}' of the select expression either; on a
            // line of its own, the brace ends the pattern through continuation().
            if (c == '}') return set_fail(p_, "unbalanced '}' in text");
            const std::size_t b = p_;
            while (!at_end() && peek() != '\n' && peek() != '{' && peek() != '}') ++p_;
            raw.emplace_back(RawText{std::string(s_.substr(b, p_ - b))});
        }
        out = finish(std::move(raw));
        return true;
    }

    // Removes the common indentation of the continuation lines and the trailing blanks.
    static std::optional<Pattern> finish(std::vector<RawElement> raw) {
        // The first line, beside the '=', has no indentation to compare and is not counted. Lines
        // indented by 4 and 2 give 2, so "x", "    y" and "  z" become "x\n  y\nz". Without
        // continuation lines the maximum stays and is not used.
        std::size_t common = std::numeric_limits<std::size_t>::max();
        for (const auto& r : raw)
            if (const auto* ind = std::get_if<RawIndent>(&r)) common = std::min(common, ind->indent);
        Pattern p;
        // Joins neighbouring texts, so several lines of plain text form one element. The formatter
        // relies on this: more than one element means that there is a placeable, and isolation
        // marks are due.
        auto add_text = [&p](std::string t) {
            if (t.empty()) return;
            if (!p.elements.empty())
                if (auto* last = std::get_if<TextElement>(&p.elements.back())) {
                    last->text += t;
                    return;
                }
            p.elements.emplace_back(TextElement{std::move(t)});
        };
        for (std::size_t i = 0; i < raw.size(); ++i) {
            auto& r = raw[i];
            if (auto* t = std::get_if<RawText>(&r)) {
                add_text(std::move(t->text));
            } else if (auto* ind = std::get_if<RawIndent>(&r)) {
                // Line feeds before the first content are dropped, so a value may begin on the
                // line below the '='. Indentation beyond the common part is kept even there.
                std::string text = p.elements.empty() ? std::string() : ind->newlines;
                text.append(ind->indent - common, ' ');
                add_text(std::move(text));
            } else {
                p.elements.emplace_back(PlaceableElement{std::get<ExpressionPtr>(r)});
            }
        }
        if (!p.elements.empty()) {
            // Only the last text is trimmed; blanks before a placeable stay. One step is enough,
            // because texts are joined and a placeable stands before a removed one. "{ $x }  "
            // thus becomes a single element.
            if (auto* last = std::get_if<TextElement>(&p.elements.back())) {
                const auto end = last->text.find_last_not_of(" \n");
                if (end == std::string::npos)
                    p.elements.pop_back();
                else
                    last->text.erase(end + 1);
            }
        }
        if (p.elements.empty()) return std::nullopt;
        return p;
    }

    bool placeable(ExpressionPtr& out) {
        // Lowers the count again on each way out, including the many failing returns. The count
        // covers braces open at the same time, not those side by side: 64 open ones pass and the
        // next one fails.
        struct Nest {
            std::size_t& depth;
            explicit Nest(std::size_t& d) : depth(d) { ++depth; }
            ~Nest() { --depth; }
        } nest(depth_);
        if (depth_ > MAX_NESTING) return set_fail(p_, "placeables are nested too deeply");
        ++p_;  // '{'
        skip_blank();
        ExpressionPtr e;
        if (!inline_expression(e)) return false;
        skip_blank();
        if (peek() == '-' && peek(1) == '>') {
            const std::size_t sel_pos = p_;
            p_ += 2;
            // The selector is read as an ordinary expression before the arrow is seen, so
            // unsuitable kinds are refused only here, with the error placed at the arrow.
            if (std::holds_alternative<MessageReference>(e->node))
                return set_fail(sel_pos, "a message reference can't be a selector");
            if (const auto* t = std::get_if<TermReference>(&e->node); t && t->attribute.empty())
                return set_fail(sel_pos, "a term can't be a selector, only its attributes");
            if (std::holds_alternative<InlinePlaceable>(e->node))
                return set_fail(sel_pos, "a placeable can't be a selector");
            SelectExpression sel;
            sel.selector = std::move(e);
            if (!variants(sel.variants)) return false;
            auto x = std::make_shared<Expression>();
            x->node = std::move(sel);
            e = std::move(x);
            skip_blank();
        } else if (const auto* t = std::get_if<TermReference>(&e->node); t && !t->attribute.empty()) {
            // The reverse case: { -brand.gender } without an arrow is refused, while the same
            // reference in front of "->" is accepted.
            return set_fail(p_, "a term attribute can only be a selector");
        }
        if (peek() != '}') return set_fail(p_, "expected '}'");
        ++p_;
        out = std::move(e);
        return true;
    }

    // Reads variants up to the first line that does not begin with '[' or '*[', and leaves the
    // closing '}' to placeable(). Exactly one default is demanded, so the formatter has something
    // to fall back on when no key matches.
    bool variants(std::vector<Variant>& out) {
        bool has_default = false;
        while (true) {
            // Every variant starts on a line of its own.
            skip_inline();
            if (peek() != '\n') {
                // Without a variant so far, text after the arrow is an error; a '[' or '*' on the
                // same line always is. Anything else ends the list and is judged by the caller.
                if (out.empty() || peek() == '[' || peek() == '*')
                    return set_fail(p_, "a variant starts on a new line");
                break;
            }
            skip_blank();
            bool def = false;
            const std::size_t vpos = p_;
            if (peek() == '*') {
                def = true;
                ++p_;
            }
            if (peek() != '[') {
                // After '*' a key is certain to be meant, so a missing '[' is an error here rather
                // than the end of the list.
                if (def) return set_fail(p_, "expected '[' after '*'");
                break;
            }
            if (def && has_default) return set_fail(vpos, "a select expression has one default variant");
            has_default = has_default || def;
            ++p_;
            skip_blank();
            Variant v;
            v.is_default = def;
            // Identifiers cannot begin with a digit or '-', so one character tells the two kinds
            // of key apart.
            if (is_digit(peek()) || peek() == '-') {
                NumberLiteral n;
                if (!number(n)) return false;
                v.key = std::move(n);
            } else {
                std::string id;
                if (!identifier(id)) return set_fail(p_, "expected a variant key");
                v.key = std::move(id);
            }
            skip_blank();
            if (peek() != ']') return set_fail(p_, "expected ']' after the variant key");
            ++p_;
            std::optional<Pattern> value;
            if (!pattern(value)) return false;
            // To show nothing for a case, a variant still needs content, such as {""}.
            if (!value) return set_fail(p_, "a variant needs a value");
            v.value = std::move(*value);
            out.push_back(std::move(v));
        }
        if (out.empty()) return set_fail(p_, "a select expression needs variants");
        if (!has_default) return set_fail(p_, "a select expression needs a default variant ('*[...]')");
        return true;
    }

    // For "-1.50" it stores the value -1.5, the raw text "-1.50" and 2 fraction digits. "1." and
    // ".5" are not numbers here.
    bool number(NumberLiteral& n) {
        const std::size_t b = p_;
        if (peek() == '-') ++p_;
        if (!is_digit(peek())) return set_fail(p_, "expected a digit");
        while (is_digit(peek())) ++p_;
        if (peek() == '.') {
            ++p_;
            if (!is_digit(peek())) return set_fail(p_, "expected a digit after '.'");
            const std::size_t f = p_;
            while (is_digit(peek())) ++p_;
            n.fraction_digits = static_cast<int>(p_ - f);
        }
        n.raw.assign(s_.substr(b, p_ - b));
        // Reads from raw because strtod needs a terminated string, which the view into the source
        // does not give.
        n.value = std::strtod(n.raw.c_str(), nullptr);
        return true;
    }

    // Reads one line at most and resolves escapes on the way. Braces are ordinary characters here,
    // which makes a literal the way to put them into a message.
    bool string_literal(StringLiteral& out) {
        ++p_;  // '"'
        std::string v;
        while (true) {
            if (at_line_end()) return set_fail(p_, "unterminated string literal");
            const char c = peek();
            if (c == '"') {
                ++p_;
                break;
            }
            if (c == '\\') {
                const char e = peek(1);
                if (e == '\\' || e == '"') {
                    v += e;
                    p_ += 2;
                    continue;
                }
                if (e == 'u' || e == 'U') {
                    const std::size_t len = e == 'u' ? 4 : 6;
                    const std::size_t b = p_ + 2;
                    std::uint32_t cp = 0;
                    // Checked before the conversion, which would otherwise read past the end of
                    // the source.
                    if (b + len > s_.size()) return set_fail(p_, "unknown escape sequence");
                    auto r = std::from_chars(s_.data() + b, s_.data() + b + len, cp, 16);
                    if (r.ec != std::errc() || r.ptr != s_.data() + b + len)
                        return set_fail(p_, "unknown escape sequence");
                    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so the
                    // replacement character takes their place and the literal still parses.
                    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                        platform::utf8::append(v, 0xFFFD);
                    else
                        platform::utf8::append(v, cp);
                    p_ = b + len;
                    continue;
                }
                return set_fail(p_, "unknown escape sequence");
            }
            v += c;
            ++p_;
        }
        out.value = std::move(v);
        return true;
    }

    // Reads up to and including the ')'. An empty list and a comma after the last argument are
    // accepted, since the ')' is looked for at the start of each round; a lone comma is not.
    bool call_arguments(CallArguments& args) {
        ++p_;  // '('
        bool named_seen = false;
        while (true) {
            skip_blank();
            if (peek() == ')') {
                ++p_;
                return true;
            }
            const std::size_t apos = p_;
            ExpressionPtr e;
            if (!inline_expression(e)) return false;
            skip_blank();
            if (peek() == ':') {
                // A name looks like a message reference until the ':' follows, so it is read as
                // one and its id is taken over. A reference with an attribute, or another kind of
                // expression, cannot be a name.
                const auto* ref = std::get_if<MessageReference>(&e->node);
                if (!ref || !ref->attribute.empty())
                    return set_fail(apos, "an argument name must be an identifier");
                ++p_;
                skip_blank();
                NamedArgument na;
                na.name = ref->id;
                if (peek() == '"') {
                    StringLiteral s;
                    if (!string_literal(s)) return false;
                    na.value = std::move(s);
                } else if (is_digit(peek()) || peek() == '-') {
                    NumberLiteral n;
                    if (!number(n)) return false;
                    na.value = std::move(n);
                } else {
                    return set_fail(p_, "a named argument takes a string or a number literal");
                }
                for (const auto& o : args.named)
                    if (o.name == na.name) return set_fail(apos, "argument '" + na.name + "' is given twice");
                args.named.push_back(std::move(na));
                named_seen = true;
            } else {
                if (named_seen) return set_fail(apos, "positional arguments come before named ones");
                args.positional.push_back(std::move(e));
            }
            skip_blank();
            if (peek() == ',') {
                ++p_;
                continue;
            }
            if (peek() != ')') return set_fail(p_, "expected ',' or ')'");
        }
    }

    // Chooses by the first character. It reads no blanks before the expression and leaves those
    // behind it to the caller. `out` is set only on success.
    bool inline_expression(ExpressionPtr& out) {
        auto x = std::make_shared<Expression>();
        const char c = peek();
        if (c == '"') {
            StringLiteral s;
            if (!string_literal(s)) return false;
            x->node = std::move(s);
        } else if (is_digit(c) || (c == '-' && is_digit(peek(1)))) {
            NumberLiteral n;
            if (!number(n)) return false;
            x->node = std::move(n);
        } else if (c == '$') {
            ++p_;
            VariableReference v;
            if (!identifier(v.name)) return false;
            x->node = std::move(v);
        } else if (c == '-') {
            ++p_;
            TermReference t;
            if (!identifier(t.id)) return false;
            if (peek() == '.') {
                ++p_;
                if (!identifier(t.attribute)) return false;
            }
            // Looks ahead for '(' over blanks and line ends. p_ moves only when one is found, so
            // otherwise the blanks remain for the caller.
            std::size_t q = p_;
            while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\n')) ++q;
            if (q < s_.size() && s_[q] == '(') {
                p_ = q;
                CallArguments args;
                if (!call_arguments(args)) return false;
                t.arguments = std::move(args);
            }
            x->node = std::move(t);
        } else if (is_alpha(c)) {
            std::string id;
            // Cannot fail, since the first character was just seen to be a letter.
            identifier(id);
            std::size_t q = p_;
            while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\n')) ++q;
            if (q < s_.size() && s_[q] == '(') {
                if (!is_callee(id))
                    return set_fail(p_ - id.size(), "function names are upper case: '" + id + "'");
                // Jumps over the blanks to the '(', where call_arguments() must start.
                p_ = q;
                FunctionReference f;
                f.name = std::move(id);
                if (!call_arguments(f.arguments)) return false;
                x->node = std::move(f);
            } else {
                MessageReference m;
                m.id = std::move(id);
                // The '.' must follow the id directly; "{ a .b }" fails at the dot.
                if (peek() == '.') {
                    ++p_;
                    if (!identifier(m.attribute)) return false;
                }
                x->node = std::move(m);
            }
        } else if (c == '{') {
            ExpressionPtr inner;
            // Goes through placeable() again, so inner braces count towards the nesting limit and
            // may hold a select expression.
            if (!placeable(inner)) return false;
            x->node = InlinePlaceable{std::move(inner)};
        } else {
            return set_fail(p_, "expected an expression");
        }
        out = std::move(x);
        return true;
    }
};

}  // namespace

std::string ParseError::to_string() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

ParsedResource parse(std::string_view source) {
    // Line ends are read as "\n"; a lone CR inside a line stays text.
    std::string text;
    // The result is never longer than the source, so one allocation is enough.
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        text += source[i];
    }
    // A byte order mark at the start is not part of the first entry.
    std::string_view view = text;
    // Taken off the view, so columns in the first line are counted from behind the mark.
    if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    // The parser only views `text`, which lives until this function returns. The result holds
    // strings of its own and does not depend on it.
    Parser parser(view);
    return parser.run();
}

// The parser does not refuse a repeated attribute name; the first one is found and later ones stay
// out of reach here. The pointer lives as long as the entry.
const Pattern* Entry::attribute(std::string_view name) const {
    for (const auto& a : attributes)
        if (a.id == name) return &a.value;
    return nullptr;
}

}  // namespace platform::fluent
