// Fluent bundles: entries by id (first definition wins) and the pattern formatter.
#include <charconv>
#include <cmath>

#include "platform/fluent.hpp"

namespace platform::fluent {

namespace {

constexpr std::string_view FSI = "\xE2\x81\xA8";  // U+2068 first strong isolate
constexpr std::string_view PDI = "\xE2\x81\xA9";  // U+2069 pop directional isolate
constexpr int MAX_DEPTH = 64;
// Counted over all nested patterns of one run together. The cycle check does not limit output that
// merely multiplies: five levels of messages with ten references each already reach 100000
// placeables at the deepest level.
constexpr std::size_t MAX_PLACEABLES = 10000;

// Takes the tag up to the first '-' or '_' and lowers ASCII letters, so "de-AT", "DE" and "de_CH"
// all give "de". A tag such as "den" stays whole and does not match "de".
std::string primary_language(std::string_view tag) {
    std::string lang;
    for (char c : tag) {
        if (c == '-' || c == '_') break;
        lang += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lang;
}

std::string format_double(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-∞" : "∞";
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "NaN";
    return std::string(buf, r.ptr);
}

// Visible decimals of a double as formatted.
int fraction_digits_of(double v) {
    // Counts on the fixed notation of format_double: 0.25 gives 2, and 1.0 gives 0 because it is
    // written as "1". A double argument of 1.0 can therefore fall into the plural category "one".
    const std::string t = format_double(v);
    const auto dot = t.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
}

// A value while formatting: a text or a number with its written form.
struct Resolved {
    // Decides how a select expression compares the value: a number goes by value and plural
    // category, everything else by its text.
    bool is_number = false;
    std::string text;
    double number = 0;
    int fraction_digits = 0;
};

Resolved from_value(const Value& v) {
    Resolved r;
    if (const auto* s = std::get_if<std::string>(&v)) {
        r.text = *s;
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        r.is_number = true;
        r.number = static_cast<double>(*i);
        // The text comes from the integer itself, so it shows all digits even above 2^53, where
        // the double used for selection is rounded.
        r.text = std::to_string(*i);
    } else {
        const double d = std::get<double>(v);
        r.is_number = true;
        r.number = d;
        r.text = format_double(d);
        r.fraction_digits = std::isfinite(d) ? fraction_digits_of(d) : 0;
    }
    return r;
}

Resolved from_literal(const NumberLiteral& n) {
    Resolved r;
    r.is_number = true;
    r.number = n.value;
    // The written form is kept, so "1.50" is shown with its trailing zero although its value is
    // 1.5.
    r.text = n.raw;
    r.fraction_digits = n.fraction_digits;
    return r;
}

}  // namespace

std::string_view category_name(PluralCategory c) {
    switch (c) {
        case PluralCategory::Zero: return "zero";
        case PluralCategory::One: return "one";
        case PluralCategory::Two: return "two";
        case PluralCategory::Few: return "few";
        case PluralCategory::Many: return "many";
        case PluralCategory::Other: return "other";
    }
    return "other";
}

PluralCategory plural_category(std::string_view locale, double value, int fraction_digits) {
    const std::string lang = primary_language(locale);
    if (lang == "de" || lang == "en") {
        // one: i = 1 and v = 0, on the absolute value
        if (fraction_digits == 0 && std::fabs(value) == 1.0) return PluralCategory::One;
        return PluralCategory::Other;
    }
    return PluralCategory::Other;
}

Args::Args(std::initializer_list<std::pair<std::string, Value>> init) {
    for (const auto& [name, value] : init) set(name, value);
}

// A linear search keeps the order of items(); a name that is set again keeps its first position.
// Returning *this lets calls be chained.
Args& Args::set(std::string name, Value value) {
    for (auto& item : items_) {
        if (item.first == name) {
            item.second = std::move(value);
            return *this;
        }
    }
    items_.emplace_back(std::move(name), std::move(value));
    return *this;
}

// The pointer leads into the vector, so a later set() can leave it dangling.
const Value* Args::find(std::string_view name) const {
    for (const auto& item : items_)
        if (item.first == name) return &item.second;
    return nullptr;
}

std::string Clash::to_string() const {
    return "line " + std::to_string(line) + ": " + (id.starts_with('-') ? "term '" : "message '") +
           id + "' is defined twice (first on line " + std::to_string(first_line) + ")";
}

std::string_view to_string(LookupError e) {
    switch (e) {
        case LookupError::NoMessage: return "no such message";
        case LookupError::NoValue: return "the message has no value";
        case LookupError::NoAttribute: return "the message has no such attribute";
    }
    return "unknown lookup error";
}

Bundle::Bundle(std::string locale) : locale_(std::move(locale)) {}

// Messages and terms live in separate maps, so message "brand" and term "-brand" do not clash. An
// id repeated within the same resource is a clash too. A clashing entry is dropped whole; its
// attributes are not merged into the first definition.
std::vector<Clash> Bundle::add_resource(Resource resource) {
    std::vector<Clash> clashes;
    for (auto& e : resource.entries) {
        auto& map = e.is_term ? terms_ : messages_;
        auto it = map.find(e.id);
        if (it != map.end()) {
            // first_line counts in the resource that brought the first definition, which may be
            // another one than the resource being added.
            clashes.push_back(Clash{(e.is_term ? "-" : "") + e.id, e.line, it->second->line});
            continue;
        }
        // The key is copied first because the entry, with its id, is moved away in the same call
        // that inserts it.
        std::string id = e.id;
        map.emplace(std::move(id), std::make_shared<const Entry>(std::move(e)));
    }
    return clashes;
}

bool Bundle::has_message(std::string_view id) const { return messages_.find(id) != messages_.end(); }

// Entries are neither replaced nor erased by add_resource, so the pointer stays good while further
// resources are added. An unknown id gives null.
const Entry* Bundle::get_message(std::string_view id) const {
    auto it = messages_.find(id);
    return it == messages_.end() ? nullptr : it->second.get();
}

const Entry* Bundle::get_term(std::string_view id) const {
    auto it = terms_.find(id);
    return it == terms_.end() ? nullptr : it->second.get();
}

class Resolver {
public:
    Resolver(const Bundle& b, std::vector<FormatError>& errors) : b_(b), errors_(errors) {}

    // The root is marked active as well; otherwise a message that refers to itself would be
    // written out once more before the cycle was noticed.
    void root(const Pattern& p, const Args* args, std::string& out) {
        active_.push_back(&p);
        pattern(p, args, out);
        active_.pop_back();
    }

    void pattern(const Pattern& p, const Args* args, std::string& out) {
        if (depth_ >= MAX_DEPTH) {
            error("references nest too deeply");
            out += "{???}";
            return;
        }
        ++depth_;
        // A pattern that is a single placeable gets no marks of its own. When another pattern
        // refers to it, the marks come from the placeable there if that pattern has several
        // elements.
        const bool isolate = b_.use_isolating_ && p.elements.size() > 1;
        for (const auto& el : p.elements) {
            if (const auto* t = std::get_if<TextElement>(&el)) {
                out += t->text;
                continue;
            }
            // The count includes placeables of nested patterns, so once the limit is passed each
            // enclosing pattern also stops at its next placeable. Leaving by break rather than
            // return keeps the depth count balanced.
            if (++placeables_ > MAX_PLACEABLES) {
                error("too many placeables");
                break;
            }
            const auto& x = *std::get<PlaceableElement>(el).expression;
            if (isolate) out += FSI;
            out += expression(x, args).text;
            if (isolate) out += PDI;
        }
        --depth_;
    }

private:
    const Bundle& b_;
    std::vector<FormatError>& errors_;
    int depth_ = 0;
    std::size_t placeables_ = 0;
    std::vector<const Pattern*> active_;

    void error(std::string m) { errors_.push_back(FormatError{std::move(m)}); }

    Resolved text(std::string t) {
        Resolved r;
        r.text = std::move(t);
        return r;
    }

    // Patterns are compared by address, so a cycle means this very pattern is still being written
    // further up. With a = {b} and b = {a}, formatting a reaches b, finds a active and yields
    // "{a}". The pattern is removed again afterwards, so using one message twice side by side is
    // no cycle.
    Resolved referenced(const Pattern* p, const Args* args, const std::string& shown) {
        for (const auto* a : active_) {
            if (a == p) {
                error("cyclic reference to " + shown);
                return text("{" + shown + "}");
            }
        }
        active_.push_back(p);
        std::string out;
        pattern(*p, args, out);
        active_.pop_back();
        return text(std::move(out));
    }

    Resolved expression(const Expression& x, const Args* args) {
        return std::visit([&](const auto& n) { return node(n, args); }, x.node);
    }

    Resolved node(const StringLiteral& n, const Args*) { return text(n.value); }
    Resolved node(const NumberLiteral& n, const Args*) { return from_literal(n); }
    Resolved node(const InlinePlaceable& n, const Args* args) { return expression(*n.expression, args); }

    Resolved node(const VariableReference& n, const Args* args) {
        // args is null when the caller passed none; each variable is then reported as unknown.
        const Value* v = args ? args->find(n.name) : nullptr;
        if (!v) {
            error("unknown variable: $" + n.name);
            return text("{$" + n.name + "}");
        }
        return from_value(*v);
    }

    Resolved node(const MessageReference& n, const Args* args) {
        const std::string shown = n.attribute.empty() ? n.id : n.id + "." + n.attribute;
        const Entry* e = b_.get_message(n.id);
        if (!e) {
            error("unknown message: " + n.id);
            return text("{" + shown + "}");
        }
        // A message may consist of attributes alone, so its value can be absent and is checked
        // before use.
        const Pattern* p = n.attribute.empty() ? (e->value ? &*e->value : nullptr) : e->attribute(n.attribute);
        if (!p) {
            error(n.attribute.empty() ? "message " + n.id + " has no value"
                                      : "unknown attribute: " + shown);
            return text("{" + shown + "}");
        }
        return referenced(p, args, shown);
    }

    Resolved node(const TermReference& n, const Args* args) {
        const std::string shown = "-" + (n.attribute.empty() ? n.id : n.id + "." + n.attribute);
        const Entry* e = b_.get_term(n.id);
        if (!e) {
            error("unknown term: -" + n.id);
            return text("{" + shown + "}");
        }
        // The value is dereferenced unchecked: a term must have one, which the parser enforces.
        // Entries built by hand have to keep the same rule.
        const Pattern* p = n.attribute.empty() ? &*e->value : e->attribute(n.attribute);
        if (!p) {
            error("unknown attribute: " + shown);
            return text("{" + shown + "}");
        }
        // A term sees only the named arguments of its call, never the caller's.
        Args own;
        if (n.arguments) {
            for (const auto& na : n.arguments->named) {
                if (const auto* s = std::get_if<StringLiteral>(&na.value))
                    own.set(na.name, s->value);
                else
                    own.set(na.name, std::get<NumberLiteral>(na.value).value);
            }
        }
        (void)args;
        return referenced(p, &own, shown);
    }

    Resolved node(const FunctionReference& n, const Args*) {
        // No functions are implemented, so each call ends here, and its arguments are not
        // evaluated.
        error("unknown function: " + n.name + "()");
        return text("{" + n.name + "()}");
    }

    Resolved node(const SelectExpression& n, const Args* args) {
        const std::size_t before = errors_.size();
        const Resolved sel = expression(*n.selector, args);
        const bool failed = errors_.size() != before;
        const Variant* chosen = nullptr;
        if (!failed) {
            // The first matching variant wins, whichever kind of key it has. For the number 1 in
            // English, [one] placed before [1] hides [1]; with [1] first, the exact match is
            // taken.
            for (const auto& v : n.variants) {
                if (const auto* key = std::get_if<NumberLiteral>(&v.key)) {
                    // Compared by value alone, so the key [1] also matches a literal written 1.0,
                    // although that literal has the plural category "other".
                    if (sel.is_number && sel.number == key->value) {
                        chosen = &v;
                        break;
                    }
                } else {
                    const auto& name = std::get<std::string>(v.key);
                    if (!sel.is_number && sel.text == name) {
                        chosen = &v;
                        break;
                    }
                    // A number meets an identifier key through its plural category in the bundle's
                    // locale: in German 1 matches [one] and 5 matches [other].
                    if (sel.is_number &&
                        category_name(plural_category(b_.locale_, sel.number, sel.fraction_digits)) == name) {
                        chosen = &v;
                        break;
                    }
                }
            }
        }
        if (!chosen)
            for (const auto& v : n.variants)
                if (v.is_default) chosen = &v;
        std::string out;
        // The variant is written through pattern(), not referenced(): it belongs to the pattern
        // already marked active, so a reference back to that pattern is still caught.
        if (chosen) pattern(chosen->value, args, out);
        return text(std::move(out));
    }
};

Formatted Bundle::format_pattern(const Pattern& pattern, const Args* args) const {
    Formatted f;
    // The resolver writes straight into f, both text and errors, and must not outlive it.
    Resolver r(*this, f.errors);
    r.root(pattern, args, f.text);
    return f;
}

Result<Formatted, LookupError> Bundle::format(std::string_view id, const Args* args,
                                              std::string_view attribute) const {
    // Only a missing message, value or attribute makes the lookup fail. Problems inside the
    // pattern come back as a successful result with entries in its error list.
    const Entry* e = get_message(id);
    if (!e) return err(LookupError::NoMessage);
    const Pattern* p = nullptr;
    if (attribute.empty()) {
        if (!e->value) return err(LookupError::NoValue);
        p = &*e->value;
    } else {
        p = e->attribute(attribute);
        if (!p) return err(LookupError::NoAttribute);
    }
    return format_pattern(*p, args);
}

}  // namespace platform::fluent
