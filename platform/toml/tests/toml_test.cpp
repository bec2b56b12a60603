/*
 * Exercises the TOML parser and writer through their public functions, mostly with tables of cases
 * that pair an input with the exact result wanted. The parsing tests cover values, table
 * structure, source positions and refusals; the writer tests pin the chosen text forms and then
 * parse the output again to prove that nothing is lost. Small helpers parse a document and look up
 * a key, recording a failure while handing back something usable so that the test can go on.
 * Lookups return references into the parsed table, so the table must outlive them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/toml.hpp"

namespace toml = platform::toml;

namespace {

// EXPECT rather than ASSERT is used because a function returning a value can't hold a fatal
// assertion. A failed parse therefore yields an empty table, and the lookups that follow report
// missing keys.
toml::Table parse_ok(std::string_view text) {
    auto r = toml::parse(text);
    EXPECT_TRUE(r.ok()) << text << "\n-> " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? std::move(r).value() : toml::Table{};
}

// The reference belongs to t. With a temporary table it lasts until the end of the full
// expression, so callers copy what they keep.
const toml::Value& at(const toml::Table& t, std::string_view key) {
    const toml::Value* v = t.find(key);
    if (!v) {
        ADD_FAILURE() << "no key " << key;
        // The fallback is static so that the returned reference stays valid after the function
        // ends.
        static const toml::Value none;
        return none;
    }
    return *v;
}

// Returning std::string by value copies the text out before the temporary table is destroyed.
std::string str(std::string_view doc) { return at(parse_ok(doc), "k").as_string(); }

}  // namespace

TEST(TomlStrings, AllFormsAndEscapes) {
    struct Case {
        const char* doc;
        std::string want;
    };
    // The wanted texts fix several finer rules. \xe9 names a code point, so it becomes the two
    // UTF-8 bytes C3 A9; CRLF inside a multi-line string reads as one line feed; a backslash at a
    // line end swallows the break, blank lines and indentation; and of five closing quotes, the
    // first two belong to the text.
    const Case cases[] = {
        {R"(k = "plain")", "plain"},
        {R"(k = "tab\there \"q\" back\\slash")", "tab\there \"q\" back\\slash"},
        {R"(k = "\b\f\n\r\e")", "\b\f\n\r\x1B"},
        {R"(k = "\x41\xe9")", "A\xC3\xA9"},
        {R"(k = "\u00E9\U0001F600")", "\xC3\xA9\xF0\x9F\x98\x80"},
        {R"(k = 'C:\path\no escapes')", "C:\\path\\no escapes"},
        {"k = \"\"\"\nfirst\nsecond\"\"\"", "first\nsecond"},
        {"k = \"\"\"\r\nfirst\r\nsecond\"\"\"", "first\nsecond"},
        {"k = \"\"\"one \\\n    two \\\n\n   three\"\"\"", "one two three"},
        {"k = \"\"\"ends with quotes\"\"\"\"\"", "ends with quotes\"\""},
        {"k = \"\"\"a \"\" b\"\"\"", "a \"\" b"},
        {"k = '''\nraw \\n ''line'''", "raw \\n ''line"},
        {"k = '''x''''", "x'"},
        {"k = \"\xC3\xBC\"", "\xC3\xBC"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(c.doc), c.want) << c.doc;
}

TEST(TomlNumbers, IntegersKeepExactValuesTo128Bits) {
    struct Case {
        const char* doc;
        const char* want;
    };
    // The accepted range runs from -2^127 to 2^128 - 1, and both ends appear here. Negative zero
    // reads as plain 0, and results are compared as decimal text because they exceed the built-in
    // 64-bit types.
    const Case cases[] = {
        {"k = 0", "0"},
        {"k = -0", "0"},
        {"k = +17", "17"},
        {"k = 1_000_000", "1000000"},
        {"k = 0xDEAD_beef", "3735928559"},
        {"k = 0o755", "493"},
        {"k = 0b1101", "13"},
        {"k = 18446744073709551616", "18446744073709551616"},
        {"k = 340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
        {"k = -170141183460469231731687303715884105728", "-170141183460469231731687303715884105728"},
        {"k = 0xffffffffffffffffffffffffffffffff", "340282366920938463463374607431768211455"},
    };
    for (const Case& c : cases) {
        // The value is copied because the table from parse_ok is gone after this statement.
        const toml::Value v = at(parse_ok(c.doc), "k");
        // A wrong kind stops the test here, before as_integer is called on it.
        ASSERT_TRUE(v.is_integer()) << c.doc;
        EXPECT_EQ(v.as_integer().to_string(), c.want) << c.doc;
    }
    // 2^64 - 1 separates the conversions: it fills std::uint64_t exactly, is too large for
    // std::int64_t and fits a signed 128-bit integer.
    const toml::Integer big = at(parse_ok("k = 18446744073709551615"), "k").as_integer();
    EXPECT_EQ(big.as_u64(), UINT64_MAX);
    EXPECT_FALSE(big.as_i64().has_value());
    EXPECT_TRUE(big.fits_i128());
    // This is 2^127, one above the largest signed 128-bit value.
    EXPECT_FALSE(at(parse_ok("k = 170141183460469231731687303715884105728"), "k").as_integer().fits_i128());
    // The lowest 64-bit value takes the negative branch of as_i64 at its very edge, with magnitude
    // 2^63.
    EXPECT_EQ(at(parse_ok("k = -9223372036854775808"), "k").as_integer().as_i64(), INT64_MIN);
}

TEST(TomlNumbers, FloatsIncludingSpecialValues) {
    struct Case {
        const char* doc;
        double want;
    };
    // Underflow is accepted and gives zero, as 1e-400 shows, while overflow is refused in the
    // error cases. 5e-324 is the smallest positive double and must not be flushed to zero.
    const Case cases[] = {
        {"k = 1.5", 1.5},         {"k = -0.25", -0.25},     {"k = 1e3", 1000.0},
        {"k = 6.626E-34", 6.626e-34}, {"k = 1_000.000_1", 1000.0001}, {"k = 1e39", 1e39},
        {"k = +inf", INFINITY},   {"k = -inf", -INFINITY},  {"k = 1e-400", 0.0},
        {"k = 5e-324", 5e-324},   {"k = 0e05", 0.0},
    };
    for (const Case& c : cases) {
        const toml::Value v = at(parse_ok(c.doc), "k");
        ASSERT_TRUE(v.is_float()) << c.doc;
        EXPECT_EQ(v.as_float(), c.want) << c.doc;
    }
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived; NaN is
    // unequal even to itself and needs isnan.
    EXPECT_TRUE(std::signbit(at(parse_ok("k = -0.0"), "k").as_float()));
    EXPECT_TRUE(std::isnan(at(parse_ok("k = nan"), "k").as_float()));
    EXPECT_TRUE(std::isnan(at(parse_ok("k = -nan"), "k").as_float()));
}

TEST(TomlDatetimes, AllFourKinds) {
    const toml::Table t = parse_ok(
        "odt = 1979-05-27T07:32:00.999999-07:00\n"
        "odt2 = 1979-05-27 07:32:00Z\n"
        "ldt = 1979-05-27T07:32\n"
        "ld = 2024-02-29\n"
        "lt = 00:32:00.5\n"
        "lt2 = 23:59\n");
    const toml::Datetime& odt = at(t, "odt").as_datetime();
    EXPECT_EQ(odt.date, (toml::Date{1979, 5, 27}));
    // The fraction is scaled to nanoseconds: .999999 becomes 999999000.
    EXPECT_EQ(odt.time, (toml::Time{7, 32, 0, 999999000}));
    // Offsets are kept in minutes, so -07:00 is -(7 * 60) = -420.
    EXPECT_EQ(odt.offset_minutes, -420);
    EXPECT_EQ(odt.to_string(), "1979-05-27T07:32:00.999999-07:00");
    // A space between date and time is accepted on input but written back as T.
    EXPECT_EQ(at(t, "odt2").as_datetime().to_string(), "1979-05-27T07:32:00Z");
    // Left-out seconds read as zero and are written out, so 07:32 returns as 07:32:00.
    EXPECT_EQ(at(t, "ldt").as_datetime().to_string(), "1979-05-27T07:32:00");
    EXPECT_FALSE(at(t, "ldt").as_datetime().offset_minutes.has_value());
    EXPECT_EQ(at(t, "ld").as_datetime().to_string(), "2024-02-29");
    EXPECT_FALSE(at(t, "ld").as_datetime().time.has_value());
    EXPECT_EQ(at(t, "lt").as_datetime().to_string(), "00:32:00.5");
    EXPECT_EQ(at(t, "lt2").as_datetime().time, (toml::Time{23, 59, 0, 0}));
}

TEST(TomlStructure, TablesArraysAndInlineTables) {
    const toml::Table t = parse_ok(R"(# a board
name = "x"
a.b.c = 1
a.b.d = 2
"quoted key".'lit' = true
arr = [ 1, [2, 3], "mixed",
  # comment inside
  { x = 1 }, ]
inline = { one = 1,
  two.three = 3,   # TOML 1.1: newlines and trailing commas
}

[[paths]]
id = "runde"
[paths.sub]
q = 1
[[paths]]
id = "zwei"

[x.y.z]
v = 1
[x]
w = 2
[x.y.z.deep]
[a.b.e]
f = 3
)");
    // The seven top-level names are those in the list below; tables reopened by later headers add
    // no new entry. x takes its place from [x.y.z], where it is first mentioned, and not from the
    // later [x].
    EXPECT_EQ(t.size(), 7u);
    // keys keep their written order
    const char* order[] = {"name", "a", "quoted key", "arr", "inline", "paths", "x"};
    std::size_t i = 0;
    for (const toml::Entry& e : t) {
        // The size check above isn't fatal, so this guard keeps a longer table from reading past
        // the list.
        if (i < 7) {
            EXPECT_EQ(e.key, order[i]);
        }
        ++i;
    }
    const toml::Table& b = at(at(t, "a").as_table(), "b").as_table();
    EXPECT_EQ(at(b, "d").as_integer().to_string(), "2");
    // Header [a.b.e] may add a child to a table that dotted keys created earlier.
    EXPECT_EQ(at(at(b, "e").as_table(), "f").as_integer().to_string(), "3");
    EXPECT_TRUE(at(at(t, "quoted key").as_table(), "lit").as_boolean());
    const toml::Array& arr = at(t, "arr").as_array();
    // The trailing comma adds no fifth element.
    ASSERT_EQ(arr.size(), 4u);
    EXPECT_EQ(arr[1].as_array().size(), 2u);
    EXPECT_TRUE(arr[3].is_table());
    const toml::Table& inl = at(t, "inline").as_table();
    EXPECT_EQ(at(at(inl, "two").as_table(), "three").as_integer().to_string(), "3");
    const toml::Array& paths = at(t, "paths").as_array();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(at(paths[0].as_table(), "id").as_string(), "runde");
    // [paths.sub] attaches to the newest [[paths]] element at that moment, which is the first.
    EXPECT_TRUE(paths[0].as_table().find("sub"));
    EXPECT_EQ(at(paths[1].as_table(), "id").as_string(), "zwei");
    const toml::Table& x = at(t, "x").as_table();
    EXPECT_EQ(at(x, "w").as_integer().to_string(), "2");
    // The deep table is added after both [x.y.z] and [x], so reopening the parent must not have
    // replaced its children.
    EXPECT_TRUE(at(at(at(x, "y").as_table(), "z").as_table(), "deep").is_table());
}

// Lines and columns count from 1. A value is placed at its first character and a table at the
// bracket of its header; indentation counts, so in `  b =   "x"` the opening quote is column 9.
TEST(TomlStructure, PositionsOfValues) {
    const toml::Table t = parse_ok("a = 1\n\n[tab]\n  b =   \"x\"\nc = [\n  5]\n");
    EXPECT_EQ(at(t, "a").line(), 1u);
    EXPECT_EQ(at(t, "a").column(), 5u);
    const toml::Value& tab = at(t, "tab");
    EXPECT_EQ(tab.line(), 3u);
    EXPECT_EQ(tab.column(), 1u);
    EXPECT_EQ(at(tab.as_table(), "b").line(), 4u);
    EXPECT_EQ(at(tab.as_table(), "b").column(), 9u);
    const toml::Value& five = at(tab.as_table(), "c").as_array()[0];
    EXPECT_EQ(five.line(), 6u);
    EXPECT_EQ(five.column(), 3u);
}

TEST(TomlErrors, RefusalsWithPositions) {
    struct Case {
        const char* doc;
        const char* message;  // the message starts with this
        std::size_t line, column;
    };
    // Numbers are reported at their first character even when the trouble lies further in, as with
    // 1__0, while an unterminated string is reported where the input ends. The table cases draw
    // the line between extending and redefining: dotted keys may not reach into a table opened by
    // a header, a header may not repeat a table made by dotted keys, and inline tables are closed
    // to both.
    const Case cases[] = {
        {"k = 340282366920938463463374607431768211456", "integer number overflowed", 1, 5},
        {"k = -170141183460469231731687303715884105729", "integer number overflowed", 1, 5},
        {"\nk = 0x1_0000_0000_0000_0000_0000_0000_0000_0000", "integer number overflowed", 2, 5},
        {"k = 1e400", "floating-point number overflowed", 1, 5},
        {"x = [1,\n  -1.5e309]", "floating-point number overflowed", 2, 3},
        {"k = 1\nk = 2", "duplicate key `k`", 2, 1},
        {"[t]\n[t]", "duplicate table `t`", 2, 1},
        {"[t]\nx.y = 1\n[t.x]", "duplicate table `t.x`", 3, 1},
        {"[a.b]\n[a]\nb.c = 1", "cannot extend `b`", 3, 1},
        {"t = {a = 1}\n[t]", "duplicate table `t`", 2, 1},
        {"t = {a = 1}\n[t.b]", "cannot extend the inline table `t`", 2, 1},
        {"t = {a = 1}\nt.b = 2", "cannot extend `t`", 2, 1},
        {"t = {a = {b = 1}, a.c = 2}", "cannot extend `a`", 1, 19},
        {"a = [1]\n[[a]]", "cannot make `a` an array of tables", 2, 1},
        {"[[a]]\n[a]", "duplicate table `a`", 2, 1},
        {"[[a.b]]\n[a]\nb.y = 2", "cannot extend `b`", 3, 1},
        {"a = 1\n[a.b]", "key `a` is not a table", 2, 1},
        {"k = 012", "leading zeros are not allowed", 1, 5},
        {"k = +0x1", "a sign is not allowed", 1, 5},
        {"k = 1__0", "invalid number", 1, 5},
        {"k = 1.", "invalid number", 1, 5},
        {"k = .5", "expected a value", 1, 5},
        {"k = \"\\q\"", "invalid escape sequence", 1, 6},
        {"k = \"\\uD800\"", "escape is not a Unicode scalar value", 1, 6},
        {"k = \"a\x01\"", "control character in a string", 1, 7},
        {"k = \"open", "unterminated string", 1, 10},
        {"k = 'a\nb'", "line break in a single-line string", 1, 7},
        {"k = 1\r", "expected a line break", 1, 6},
        {"k = 2023-02-29", "invalid date: day out of range", 1, 5},
        {"k = 25:00", "invalid time", 1, 5},
        {"k = 1 2", "expected a line break", 1, 7},
        {"k = [1 2]", "expected `,` or `]`", 1, 8},
        {"k = {a = 1 b = 2}", "expected `,` or `}`", 1, 12},
        {"k = \"\"\"x\"\"\"\"\"\"", "too many quotes", 1, 9},
        {"caf\xC3\xA9 = 1", "expected `=`", 1, 4},
        {"k = \"\xC3\x28\"", "the text is not valid UTF-8", 1, 6},
        {"k = truth", "expected a value", 1, 5},
        {"[a]]", "expected a line break", 1, 4},
        {"# ok\n# bad \x7F", "control character in a comment", 2, 7},
    };
    for (const Case& c : cases) {
        auto r = toml::parse(c.doc);
        // This must be fatal, since a successful result has no error to read below.
        ASSERT_FALSE(r.ok()) << c.doc;
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the rest of the message free to change.
        EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.doc << " -> " << r.error().message;
        EXPECT_EQ(r.error().line, c.line) << c.doc;
        EXPECT_EQ(r.error().column, c.column) << c.doc;
    }
}

TEST(TomlWriter, StringFormsChooseTheFirstThatFits) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The cases walk through the forms in order of preference. The fourth ends in four quotes, one
    // from the text and three closing; the last shows the extra line break that protects a leading
    // one.
    const Case cases[] = {
        {"", "\"\""},
        {"dunkelmond", "\"dunkelmond\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
        {"a\\b", "'a\\b'"},
        {"a\\'b\"\"\"", "'''a\\'b\"\"\"'''"},
        {"two\nlines", "\"\"\"two\nlines\"\"\""},
        {"cr\rhere", "\"cr\\rhere\""},
        {"cr\r\nline", "\"\"\"cr\\r\nline\"\"\""},
        {"\nlead", "\"\"\"\n\nlead\"\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toml::format_string(c.text), c.want) << c.text;
    }
}

TEST(TomlWriter, WrittenStringsAndKeysReadBack) {
    const std::string texts[] = {"", "plain", "q\"", "a'", "both ' and \"", "\\", "'''\"\"\"\\", "x\ny",
                                 "\nstarts", "ends\n", "tab\there", "\x01\x7F\x1B", "\"\"\"", "''\"",
                                 "\xC3\xA4\xE2\x82\xAC", "\r\n\r", "x\"", "x\"\"", "'x'"};
    for (const std::string& text : texts) {
        // Both writers are checked, since format_string often picks a raw form and so would leave
        // the escapes untested.
        for (const std::string& value : {toml::format_string(text), toml::format_basic_string(text)}) {
            // The same text serves as key and value, so the find below also proves that the quoted
            // key decodes to the original.
            const std::string doc = toml::format_key(text) + " = " + value + "\n";
            auto r = toml::parse(doc);
            ASSERT_TRUE(r.ok()) << doc << " -> " << r.error().to_string();
            const toml::Value* v = r.value().find(text);
            ASSERT_NE(v, nullptr) << doc;
            EXPECT_EQ(v->as_string(), text) << doc;
        }
    }
    EXPECT_EQ(toml::format_basic_string("C:\\x\"y\n\x01"), "\"C:\\\\x\\\"y\\n\\u0001\"");
    EXPECT_EQ(toml::format_key("news_read"), "news_read");
    EXPECT_EQ(toml::format_key("a-B_9"), "a-B_9");
    EXPECT_EQ(toml::format_key(""), "\"\"");
    EXPECT_EQ(toml::format_key("a.b"), "\"a.b\"");
}

TEST(TomlWriter, FloatForms) {
    struct Case {
        float value;
        const char* want;
    };
    // 0.8f + 0.1f shows that shortest digits are kept without rounding for looks. Large and tiny
    // values appear in full because no exponent is written.
    const Case cases[] = {
        {0.8f, "0.8"},
        {0.8f + 0.1f, "0.90000004"},
        {1.0f, "1.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {13.0f, "13.0"},
        {-2.5f, "-2.5"},
        {1e30f, "1000000000000000000000000000000.0"},
        {1e-7f, "0.0000001"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(toml::format_f32(c.value), c.want);
    // every written form reads back to the same 32-bit value
    for (const float f : {0.1f, 0.7f, 3.4028235e38f, 1.17549435e-38f, 123456.79f, 1e-45f}) {
        auto r = toml::parse("k = " + toml::format_f32(f));
        ASSERT_TRUE(r.ok());
        // The parser yields a double; narrowing it must give back the exact float. The samples
        // include the largest float, the smallest normal one and the smallest subnormal.
        EXPECT_EQ(static_cast<float>(r.value().find("k")->as_float()), f);
    }
}

TEST(TomlWriter, DocumentLines) {
    toml::Table t;
    t.insert("master", toml::Value(0.5));
    t.insert("muted", toml::Value(toml::Array{toml::Value(toml::Integer::from_u64(3)),
                                              toml::Value(toml::Integer::from_u64(UINT64_MAX))}));
    t.insert("empty", toml::Value(toml::Array{}));
    t.insert("on", toml::Value(true));
    t.insert("odd key", toml::Value("v"));
    const std::string doc = toml::format_document(t);
    EXPECT_EQ(doc,
              "master = 0.5\nmuted = [3, 18446744073709551615]\nempty = []\non = true\n\"odd key\" = \"v\"\n");
    auto back = toml::parse(doc);
    ASSERT_TRUE(back.ok());
    // Parsed values carry positions that the values built above never received, so this holds only
    // while equality ignores line and column. It also requires the same entry order.
    EXPECT_EQ(back.value(), t);
}

TEST(TomlStructure, LargeTablesFindEveryKeyAndRefuseRepeats) {
    std::string doc;
    for (int i = 0; i < 3000; ++i) doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const toml::Table t = parse_ok(doc);
    ASSERT_EQ(t.size(), 3000u);
    // Lookups near the start and at the very end must agree, whichever way the table finds its
    // keys at that size.
    for (int i : {0, 1, 22, 23, 24, 2999}) {
        const toml::Value* v = t.find("k" + std::to_string(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->as_integer().to_string(), std::to_string(i));
    }
    EXPECT_EQ(t.find("k3000"), nullptr);
    // A copied table has to answer from its own entries, which works because the index holds
    // positions instead of pointers.
    const toml::Table copy = t;
    EXPECT_EQ(copy.find("k2999")->as_integer().to_string(), "2999");
    auto r = toml::parse(doc + "k7 = 1\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "duplicate key `k7`");
    EXPECT_EQ(r.error().line, 3001u);
}

TEST(TomlErrors, NestingIsBounded) {
    const std::string ok = "k = " + std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(toml::parse(ok).ok());
    // The brackets are left unclosed on purpose: the depth limit has to stop the parser long
    // before it reaches the end and could complain about a missing bracket.
    const std::string deep = "k = " + std::string(100000, '[');
    auto r = toml::parse(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "arrays and inline tables are nested too deeply");
    std::string tables = "k = ";
    for (int i = 0; i < 300; ++i) tables += "{ a = ";
    EXPECT_EQ(toml::parse(tables).error().message, "arrays and inline tables are nested too deeply");
    std::string key = "a";
    // This makes 201 parts, and the limit must hold for assignments and headers alike.
    for (int i = 0; i < 200; ++i) key += ".a";
    EXPECT_EQ(toml::parse(key + " = 1").error().message, "a dotted key has too many parts");
    EXPECT_EQ(toml::parse("[" + key + "]").error().message, "a dotted key has too many parts");
}
