/*
 * Parses short Fluent sources, adds the result to a bundle and compares the formatted text, the
 * error texts and the error places with literals. The usual path is parse, add_resource, then
 * format with a set of arguments; the parsed resource is moved into the bundle while its error
 * list stays behind for checking. Pattern and selector tests go through two small helpers that
 * fail the running test on a parse error or an absent message. Parser tests look at the entries
 * and errors directly. No bundle outlives the test that built it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/fluent.hpp"

namespace fl = platform::fluent;

namespace {

// A bundle with isolation off, holding one resource that must parse cleanly.
fl::Bundle bundle_of(std::string_view src, std::string locale = "en") {
    // With isolation on, invisible marks would surround placeables and the plain string
    // comparisons would fail. A parse error or an id clash is recorded as a non-fatal failure, so
    // the bundle is still returned with whatever was kept.
    fl::Bundle b(std::move(locale));
    b.set_use_isolating(false);
    auto parsed = fl::parse(src);
    for (const auto& e : parsed.errors) ADD_FAILURE() << e.to_string();
    EXPECT_TRUE(b.add_resource(std::move(parsed.resource)).empty());
    return b;
}

// Fails the test only when the lookup itself fails. Errors met while resolving stay in r->errors
// unread, so a caller can compare the text of an unresolved reference; a test that cares about
// those errors calls format directly.
std::string fmt(const fl::Bundle& b, std::string_view id, const fl::Args& args = {}) {
    auto r = b.format(id, &args);
    if (!r.ok()) {
        ADD_FAILURE() << "no message " << id;
        return {};
    }
    return r->text;
}

}  // namespace

TEST(FluentPattern, TextPlaceablesAndMultiline) {
    const auto b = bundle_of(
        "# a comment\n"
        "## group comment\n"
        "plain = Hello, world!   \n"
        "var = Hi { $name }, you have { $gold } gold.\n"
        "lit = { \"{\" }braces{ \"}\" } and { 42 } and { -1.50 }\n"
        "esc = { \"quote \\\" slash \\\\ \\u00E4\\U01F600\" }\n"
        "multi =\n"
        "    First line\n"
        "      indented more\n"
        "\n"
        "    after a blank line\n"
        "inline-start = Begins here\n"
        "  and goes on\n"
        "ref = See: { plain }\n"
        "-brand = Vakle\n"
        "    .gender = neuter\n"
        "term = Play { -brand }!\n"
        "nested = { { \"deep\" } }\n");
    // The source line ends in three blanks, which are not part of the value.
    EXPECT_EQ(fmt(b, "plain"), "Hello, world!");
    EXPECT_EQ(fmt(b, "var", {{"name", std::string("Ana")}, {"gold", std::int64_t{7}}}),
              "Hi Ana, you have 7 gold.");
    // A quoted literal puts a brace into text without opening a placeable. The number literal
    // keeps its written form, so -1.50 does not become -1.5.
    EXPECT_EQ(fmt(b, "lit"), "{braces} and 42 and -1.50");
    EXPECT_EQ(fmt(b, "esc"), "quote \" slash \\ \xC3\xA4\xF0\x9F\x98\x80");
    // The indent common to the lines, four blanks, is removed. The second line has six and keeps
    // two, and the blank line inside the value survives without counting as an indent of zero.
    EXPECT_EQ(fmt(b, "multi"), "First line\n  indented more\n\nafter a blank line");
    // Text on the id's own line takes no part in the common indent, so the two blanks of the
    // continuation are removed in full.
    EXPECT_EQ(fmt(b, "inline-start"), "Begins here\nand goes on");
    EXPECT_EQ(fmt(b, "ref"), "See: Hello, world!");
    EXPECT_EQ(fmt(b, "term"), "Play Vakle!");
    EXPECT_EQ(fmt(b, "nested"), "deep");
    // Messages and terms are looked up separately: a term is found by get_term, without its dash,
    // and never as a message.
    EXPECT_FALSE(b.has_message("brand"));
    ASSERT_NE(b.get_term("brand"), nullptr);
    EXPECT_NE(b.get_term("brand")->attribute("gender"), nullptr);
}

TEST(FluentPattern, CrLfLineEndsReadLikeLf) {
    // A carriage return left in the text would show up before the line break of "a" or at the end
    // of "b".
    const auto b = bundle_of("a = one\r\n  two\r\nb = three\r\n");
    EXPECT_EQ(fmt(b, "a"), "one\ntwo");
    EXPECT_EQ(fmt(b, "b"), "three");
}

TEST(FluentSelect, PluralCategoriesAndNumberKeys) {
    const char* src =
        "items = { $n ->\n"
        "    [0] none\n"
        "    [one] one item\n"
        "   *[other] { $n } items\n"
        "}\n"
        "place = { $place ->\n"
        "    [1] 1st\n"
        "    [2] 2nd\n"
        "   *[other] { $place }th\n"
        " } place\n";
    struct Case {
        const char* locale;
        const char* id;
        const char* arg;
        // Holds an integer, a floating-point number or a text, since the kind of the argument
        // decides whether a plural category can match.
        fl::Value value;
        const char* want;
    };
    // An exact number key and a category key can stand in one select: 0 takes [0], 1 takes [one].
    // The sign is ignored for the category, so -1 is "one", and 1.0 counts as 1 while 1.5 does
    // not. The region in de-AT does not hide the rules of de. In "place", 3 matches neither number
    // key and gets the default's "th".
    const Case cases[] = {
        {"en", "items", "n", std::int64_t{0}, "none"},
        {"en", "items", "n", std::int64_t{1}, "one item"},
        {"de", "items", "n", std::int64_t{1}, "one item"},
        {"de-AT", "items", "n", std::int64_t{1}, "one item"},
        {"en", "items", "n", std::int64_t{2}, "2 items"},
        {"en", "items", "n", std::int64_t{-1}, "one item"},
        {"en", "items", "n", std::int64_t{11}, "11 items"},
        {"en", "items", "n", 1.0, "one item"},
        {"en", "items", "n", 1.5, "1.5 items"},
        {"en", "items", "n", std::string("1"), "1 items"},  // a text never picks a plural category
        {"fr", "items", "n", std::int64_t{1}, "1 items"},   // no rules: every number is "other"
        {"en", "place", "place", std::int64_t{2}, "2nd place"},
        {"en", "place", "place", std::int64_t{3}, "3th place"},
    };
    for (const auto& c : cases) {
        // The locale is given when the bundle is built, so every row needs its own.
        const auto b = bundle_of(src, c.locale);
        fl::Args args;
        args.set(c.arg, c.value);
        EXPECT_EQ(fmt(b, c.id, args), c.want) << c.locale << " " << c.id;
    }
}

TEST(FluentSelect, TextSelectorsAndDefaults) {
    const auto b = bundle_of(
        "winner = { $you ->\n"
        "    [yes] You win!\n"
        "   *[no] { $name } wins!\n"
        "}\n"
        "inline = It is { $kind ->\n"
        "    [a] A\n"
        "   *[b] B\n"
        "} now.\n");
    EXPECT_EQ(fmt(b, "winner", {{"you", std::string("yes")}, {"name", std::string("Bo")}}), "You win!");
    EXPECT_EQ(fmt(b, "winner", {{"you", std::string("no")}, {"name", std::string("Bo")}}), "Bo wins!");
    EXPECT_EQ(fmt(b, "winner", {{"you", std::string("maybe")}, {"name", std::string("Bo")}}), "Bo wins!");
    EXPECT_EQ(fmt(b, "inline", {{"kind", std::string("a")}}), "It is A now.");
    // A missing selector variable falls to the default variant and reports the variable.
    auto r = b.format("winner", nullptr);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->text, "{$name} wins!");
    // One error is for the selector $you, the other for $name inside the default variant that was
    // then chosen. Their order follows the resolving, so the selector comes first.
    ASSERT_EQ(r->errors.size(), 2u);
    EXPECT_EQ(r->errors[0].message, "unknown variable: $you");
}

TEST(FluentFormat, MissingPiecesAreShownAndReported) {
    const auto b = bundle_of(
        "missing = Hello { $who }!\n"
        "bad-ref = { nowhere } and { -nothing }\n"
        "cycle-a = a { cycle-b }\n"
        "cycle-b = b { cycle-a }\n"
        "func = { NUMBER($n) }\n"
        "only-attr =\n"
        "    .title = Title\n");
    auto r = b.format("missing");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->text, "Hello {$who}!");
    EXPECT_EQ(r->errors.size(), 1u);
    EXPECT_EQ(fmt(b, "bad-ref"), "{nowhere} and {-nothing}");
    auto c = b.format("cycle-a");
    ASSERT_TRUE(c.ok());
    // Resolving cycle-a writes "a ", enters cycle-b, which writes "b ", and stops at the second
    // visit to cycle-a. That reference is shown in braces instead of being followed again.
    EXPECT_EQ(c->text, "a b {cycle-a}");
    EXPECT_FALSE(c->errors.empty());
    // The call is shown by its name with empty parentheses even though $n was supplied.
    EXPECT_EQ(fmt(b, "func", {{"n", std::int64_t{3}}}), "{NUMBER()}");
    // A message with attributes alone exists, so the lookup reports NoValue and not NoMessage; its
    // title can still be formatted by naming the attribute.
    EXPECT_EQ(b.format("only-attr").error(), fl::LookupError::NoValue);
    EXPECT_EQ(b.format("only-attr", nullptr, "title")->text, "Title");
    EXPECT_EQ(b.format("only-attr", nullptr, "nope").error(), fl::LookupError::NoAttribute);
    EXPECT_EQ(b.format("absent").error(), fl::LookupError::NoMessage);
}

TEST(FluentFormat, IsolationMarksOnlyWhenOn) {
    fl::Bundle b("en");
    auto parsed = fl::parse("greet = Hi { $name }!\nalone = { $name }\n");
    ASSERT_TRUE(parsed.errors.empty());
    b.add_resource(std::move(parsed.resource));
    const fl::Args args{{"name", std::string("Ana")}};
    EXPECT_TRUE(b.use_isolating());
    // The marks are U+2068 before and U+2069 after the value. The literal is split before "Ana"
    // because a hex escape takes every hex digit that follows, and "A" is one.
    EXPECT_EQ(b.format("greet", &args)->text, "Hi \xE2\x81\xA8" "Ana\xE2\x81\xA9!");
    // A pattern that is a single placeable has no surrounding text to be isolated from, so it gets
    // no marks.
    EXPECT_EQ(b.format("alone", &args)->text, "Ana");
    // The switch is read when formatting, so it also affects resources added earlier.
    b.set_use_isolating(false);
    EXPECT_EQ(b.format("greet", &args)->text, "Hi Ana!");
}

TEST(FluentBundle, FirstDefinitionWins) {
    fl::Bundle b("de");
    b.set_use_isolating(false);
    auto first = fl::parse("a = first\nb = only\na = again in the same file\n");
    auto clashes = b.add_resource(std::move(first.resource));
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(clashes[0].to_string(), "line 3: message 'a' is defined twice (first on line 1)");
    auto second = fl::parse("\n-t = x\nb = later\n-t = y\nc = new\n");
    clashes = b.add_resource(std::move(second.resource));
    // "b" clashes with the resource added before, "-t" with its own earlier line. Clashes come in
    // text order, and the id of a term carries its dash here.
    ASSERT_EQ(clashes.size(), 2u);
    EXPECT_EQ(clashes[0].id, "b");
    EXPECT_EQ(clashes[1].id, "-t");
    EXPECT_EQ(b.format("a")->text, "first");
    EXPECT_EQ(b.format("b")->text, "only");
    EXPECT_EQ(b.format("c")->text, "new");
}

TEST(FluentParse, BrokenEntriesKeepTheirNeighbours) {
    struct Case {
        const char* broken;  // the middle entry
        std::size_t line;    // line of the reported error
        const char* message;
    };
    const Case cases[] = {
        {"bad value without equals\n", 2, "expected '=' after the message id"},
        {"bad = { $x\n", 2, "expected '}'"},
        {"bad = oops }\n", 2, "unbalanced '}' in text"},
        {"bad = { $n ->\n  [one] x\n}\n", 4, "a select expression needs a default variant ('*[...]')"},
        {"bad = { $n ->\n  *[one] x\n  *[other] y\n}\n", 4, "a select expression has one default variant"},
        {"bad = { \"open\n", 2, "unterminated string literal"},
        {"bad = { lower() }\n", 2, "function names are upper case: 'lower'"},
        {"bad = { msg -> *[a] x }\n", 2, "a message reference can't be a selector"},
        {"bad = { $n -> [a] A *[b] B }\n", 2, "a variant starts on a new line"},
        {"bad =\n", 2, "message 'bad' has neither a value nor an attribute"},
        {"#bad comment\n", 2, "expected a space after '#' in a comment"},
        {"  [x] junk\n", 2, "expected a message, a term or a comment"},
    };
    for (const auto& c : cases) {
        // Every broken text ends in a line break, so "after" starts on its own line and gives the
        // parser a place to pick up again.
        const std::string src = std::string("before = one\n") + c.broken + "after = two\n";
        auto parsed = fl::parse(src);
        // One error per broken entry: the rest of it is skipped without further reports.
        ASSERT_EQ(parsed.errors.size(), 1u) << src;
        EXPECT_EQ(parsed.errors[0].line, c.line) << src;
        EXPECT_EQ(parsed.errors[0].message, c.message) << src;
        fl::Bundle b("en");
        b.add_resource(std::move(parsed.resource));
        EXPECT_TRUE(b.has_message("before")) << src;
        EXPECT_TRUE(b.has_message("after")) << src;
        EXPECT_FALSE(b.has_message("bad")) << src;
    }
    auto parsed = fl::parse("a = { $x\nb = fine\n");
    ASSERT_EQ(parsed.errors.size(), 1u);
    // "a = { $x" fills columns 1 to 8, so the missing brace is reported at column 9, where the
    // line ends.
    EXPECT_EQ(parsed.errors[0].to_string(), "line 1, column 9: expected '}'");
}

TEST(FluentParse, LinesAndColumnsHoldThroughALongResource) {
    // Entries of one and of two lines with a broken entry after each: every entry's line and
    // every error's place stay right however many came before.
    std::string src;
    std::vector<std::size_t> entry_lines, error_lines;
    std::size_t line = 1;
    for (int i = 0; i < 40; ++i) {
        entry_lines.push_back(line);
        if (i % 2 == 0) {
            src += "m" + std::to_string(i) + " = one line\n";
            line += 1;
        } else {
            src += "m" + std::to_string(i) + " =\n    two\n    lines\n";
            line += 3;
        }
        error_lines.push_back(line);
        src += "bad = { $x\n";
        line += 1;
    }
    const auto parsed = fl::parse(src);
    ASSERT_EQ(parsed.resource.entries.size(), entry_lines.size());
    ASSERT_EQ(parsed.errors.size(), error_lines.size());
    for (std::size_t k = 0; k < entry_lines.size(); ++k) {
        EXPECT_EQ(parsed.resource.entries[k].line, entry_lines[k]) << k;
        EXPECT_EQ(parsed.errors[k].line, error_lines[k]) << k;
        // "bad = { $x" is ten bytes long, so the brace is missed at column 11 on every broken
        // line.
        EXPECT_EQ(parsed.errors[k].column, 11u) << k;
    }
}

TEST(FluentParse, BrokenAttributeLineIsJunkAndTheEntryStays) {
    struct Case {
        const char* src;
        std::vector<std::string> attributes;  // of `key`, in order
        std::size_t line;                     // of the one error
        const char* message;
    };
    // Attributes before the broken one are kept. In the third row .c is lost along with .b
    // although it is well formed, and there is still just one error.
    const Case cases[] = {
        {"key = Value\n    .attr\nafter = two\n", {}, 2, "expected '=' after the attribute name"},
        {"key = Value\n    .a = A\n    .b\nafter = two\n", {"a"}, 3,
         "expected '=' after the attribute name"},
        {"-key = Value\n    .a = A\n    .b = { $x\n    .c = C\nafter = two\n", {"a"}, 4, "expected '}'"},
        {"key =\n    .a = A\n    .b =\nafter = two\n", {"a"}, 3, "attribute 'b' has no value"},
    };
    for (const auto& c : cases) {
        auto parsed = fl::parse(c.src);
        ASSERT_EQ(parsed.errors.size(), 1u) << c.src;
        EXPECT_EQ(parsed.errors[0].line, c.line) << c.src;
        EXPECT_EQ(parsed.errors[0].message, c.message) << c.src;
        ASSERT_EQ(parsed.resource.entries.size(), 2u) << c.src;
        const auto& key = parsed.resource.entries[0];
        // An entry's id has no dash, so the same check fits the message rows and the "-key" row.
        EXPECT_EQ(key.id, "key") << c.src;
        std::vector<std::string> names;
        for (const auto& a : key.attributes) names.push_back(a.id);
        EXPECT_EQ(names, c.attributes) << c.src;
        EXPECT_EQ(parsed.resource.entries[1].id, "after") << c.src;
    }

    // Valid text of the entry and of its kept attribute.
    fl::Bundle b("en");
    b.set_use_isolating(false);
    b.add_resource(fl::parse("key = Value\n    .a = A\n    .b\n").resource);
    EXPECT_EQ(b.format("key")->text, "Value");
    EXPECT_EQ(b.format("key", nullptr, "a")->text, "A");

    // Nothing valid is left without the broken line: the whole entry is junk.
    for (const char* src : {"key =\n    .a\nafter = two\n", "-t =\n    .a\nafter = two\n"}) {
        auto parsed = fl::parse(src);
        ASSERT_EQ(parsed.errors.size(), 1u) << src;
        // Only "after" is left: an entry with neither a value nor a valid attribute is dropped,
        // again with a single error.
        ASSERT_EQ(parsed.resource.entries.size(), 1u) << src;
        EXPECT_EQ(parsed.resource.entries[0].id, "after") << src;
    }
}

TEST(FluentParse, DeepPlaceablesAreRefusedAndParsingGoesOn) {
    // Writes depth braces on each side of $x, each pair being a placeable inside the one before.
    const auto nested = [](std::size_t depth) {
        return "a = " + std::string(depth, '{') + "$x" + std::string(depth, '}') + "\n";
    };
    fl::Bundle b("en");
    b.set_use_isolating(false);
    // 64 levels are the deepest accepted nesting; 65 below is the first refused.
    auto fine = fl::parse(nested(64));
    EXPECT_TRUE(fine.errors.empty());
    b.add_resource(std::move(fine.resource));
    fl::Args args;
    args.set("x", "deep");
    EXPECT_EQ(b.format("a", &args)->text, "deep");

    for (const std::size_t depth : {std::size_t{65}, std::size_t{5000}}) {
        const std::string src = "before = one\n" + nested(depth) + "after = two\n";
        auto parsed = fl::parse(src);
        ASSERT_EQ(parsed.errors.size(), 1u) << depth;
        // "a = " takes four columns, so the 65th brace stands in column 69. Depth 5000 gives the
        // same place because parsing of the entry stops at the first brace over the limit.
        EXPECT_EQ(parsed.errors[0].to_string(), "line 2, column 69: placeables are nested too deeply");
        ASSERT_EQ(parsed.resource.entries.size(), 2u);
        EXPECT_EQ(parsed.resource.entries[1].id, "after");
    }
    // Unclosed, as a fuzzer writes it.
    auto parsed = fl::parse("a = " + std::string(3800, '{') + "\nb = two\n");
    // The depth error is the only one: none of the 3800 missing closing braces is reported, and
    // the next line is read as a new entry.
    ASSERT_EQ(parsed.errors.size(), 1u);
    EXPECT_EQ(parsed.errors[0].message, "placeables are nested too deeply");
    ASSERT_EQ(parsed.resource.entries.size(), 1u);
    EXPECT_EQ(parsed.resource.entries[0].id, "b");
}
