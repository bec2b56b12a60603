// Fluent message bundles: a parser of Fluent resources (messages, terms, attributes, placeables,
// select expressions) and a formatter with named arguments and the German and English plural
// rules. A resource that does not parse cleanly keeps every entry that did; a bundle keeps the
// first definition of an id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace platform::fluent {

// ---- values and arguments -------------------------------------------------------------------

// An argument or literal value: a text, a whole number or a floating-point number.
using Value = std::variant<std::string, std::int64_t, double>;

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR name of a category ("zero", "one", "two", "few", "many", "other").
std::string_view category_name(PluralCategory c);

// Cardinal plural category of a number for a locale tag. German and English (any tag whose
// language is "de" or "en"): "one" for the whole number 1 or -1, else "other". `fraction_digits` is the
// number of visible decimals (1.0 written as "1.0" has one and is "other"). Other languages get
// "other" for every number.
PluralCategory plural_category(std::string_view locale, double value, int fraction_digits = 0);

// Named arguments in the order they were set; setting a name again replaces its value.
class Args {
public:
    Args() = default;
    Args(std::initializer_list<std::pair<std::string, Value>> init);

    Args& set(std::string name, Value value);
    const Value* find(std::string_view name) const;
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::pair<std::string, Value>>& items() const { return items_; }

private:
    std::vector<std::pair<std::string, Value>> items_;
};

// ---- syntax tree ------------------------------------------------------------------------------

struct Expression;
using ExpressionPtr = std::shared_ptr<const Expression>;

struct Pattern;

struct TextElement {
    std::string text;
};
struct PlaceableElement {
    ExpressionPtr expression;
};
using PatternElement = std::variant<TextElement, PlaceableElement>;

struct Pattern {
    std::vector<PatternElement> elements;
};

struct StringLiteral {
    std::string value;  // escapes resolved
};
struct NumberLiteral {
    double value = 0;
    std::string raw;  // as written, e.g. "-1.50"
    int fraction_digits = 0;
};
struct VariableReference {
    std::string name;
};
struct MessageReference {
    std::string id;
    std::string attribute;  // empty: the value
};
struct NamedArgument {
    std::string name;
    std::variant<StringLiteral, NumberLiteral> value;
};
struct CallArguments {
    std::vector<ExpressionPtr> positional;
    std::vector<NamedArgument> named;
};
struct TermReference {
    std::string id;         // without the leading '-'
    std::string attribute;  // empty: the value
    std::optional<CallArguments> arguments;
};
struct FunctionReference {
    std::string name;
    CallArguments arguments;
};
struct Variant {
    std::variant<std::string, NumberLiteral> key;  // identifier or number
    Pattern value;
    bool is_default = false;
};
struct SelectExpression {
    ExpressionPtr selector;
    std::vector<Variant> variants;
};
struct InlinePlaceable {
    ExpressionPtr expression;
};

struct Expression {
    std::variant<StringLiteral, NumberLiteral, VariableReference, MessageReference, TermReference,
                 FunctionReference, SelectExpression, InlinePlaceable>
        node;
};

struct Attribute {
    std::string id;
    Pattern value;
};

// A message or a term (a term's id is stored without its leading '-').
struct Entry {
    std::string id;
    bool is_term = false;
    std::optional<Pattern> value;
    std::vector<Attribute> attributes;
    std::size_t line = 0;  // 1-based line of the id

    const Pattern* attribute(std::string_view name) const;
};

// ---- parsing ----------------------------------------------------------------------------------

struct ParseError {
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in bytes
    std::string message;

    // "line 3, column 7: expected '=' after the message id".
    std::string to_string() const;
};

struct Resource {
    std::vector<Entry> entries;  // in file order
};

// What parsing gives: every entry that parsed, and one error per broken entry. Parsing goes on
// after an error at the next line that begins a new entry or a comment.
struct ParsedResource {
    Resource resource;
    std::vector<ParseError> errors;
};

ParsedResource parse(std::string_view source);

// ---- bundles ----------------------------------------------------------------------------------

struct FormatError {
    std::string message;
};

struct Formatted {
    std::string text;                 // what the formatter produced, errors included
    std::vector<FormatError> errors;  // e.g. an argument that was not passed
};

// An id that the bundle already held when a resource was added; the first definition stays.
struct Clash {
    std::string id;  // terms with their leading '-'
    std::size_t line = 0;
    std::size_t first_line = 0;

    // "line 40: message 'board-you' is defined twice (first on line 12)".
    std::string to_string() const;
};

enum class LookupError { NoMessage, NoValue, NoAttribute };
std::string_view to_string(LookupError e);

class Bundle {
public:
    // `locale` is a language tag such as "de" or "en-GB"; it picks the plural rules.
    explicit Bundle(std::string locale);

    const std::string& locale() const { return locale_; }

    // Unicode isolation marks (U+2068 ... U+2069) around placeables in patterns of more than one
    // element. On by default, as in Fluent.
    void set_use_isolating(bool on) { use_isolating_ = on; }
    bool use_isolating() const { return use_isolating_; }

    // Adds the entries of a resource in order; an id already held is not replaced and is reported.
    std::vector<Clash> add_resource(Resource resource);

    bool has_message(std::string_view id) const;
    const Entry* get_message(std::string_view id) const;
    const Entry* get_term(std::string_view id) const;  // id without '-'

    // Formats one pattern of this bundle's entries with the arguments.
    Formatted format_pattern(const Pattern& pattern, const Args* args = nullptr) const;

    // Formats a message's value, or one of its attributes with `attribute` set.
    Result<Formatted, LookupError> format(std::string_view id, const Args* args = nullptr,
                                          std::string_view attribute = {}) const;

private:
    std::string locale_;
    bool use_isolating_ = true;
    std::map<std::string, std::shared_ptr<const Entry>, std::less<>> messages_;
    std::map<std::string, std::shared_ptr<const Entry>, std::less<>> terms_;

    friend class Resolver;
};

}  // namespace platform::fluent
