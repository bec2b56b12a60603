// The shared reading and writing rules, over a record that holds every field type.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "files/board_records.hpp"
#include "files/record.hpp"

namespace vakle::files {

using namespace platform::record;

// Each member has an initializer or a default state of its own, so a document that names one key
// can be compared with a Probe that differs from Probe{} in that one member.
struct Probe {
    float f = 0.0f;
    std::uint8_t u8 = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::size_t us = 0;
    bool b = false;
    std::string s;
    std::vector<std::uint32_t> list;
    // The braces zero the three floats. Without them a plain `Probe p;` would hold indeterminate
    // values here, and comparing or writing it would mean nothing.
    std::array<float, 3> fixed{};
    Picture rec;
    std::optional<float> opt;
    std::map<std::string, std::string> map;
    AmbientKind kind = AmbientKind::Wander;

    // Compares member by member, floats with their own ==. A NaN in any float makes a record
    // unequal even to itself, so records compared as a whole must not hold one.
    bool operator==(const Probe&) const = default;
};

}  // namespace vakle::files

namespace platform::record {

// Ties the keys of a document to the members of Probe; the readers and writers find it by the
// type. It has to stand after the complete struct, and before the first use of read_toml<Probe>
// further down, because a specialization must be declared before it would be instantiated.
template <>
struct Record<vakle::files::Probe> {
    using R = vakle::files::Probe;
    static constexpr std::string_view name = "Probe";
    // Unknown keys are skipped instead of refused, as with `note = 5`. This holds inside the
    // parsed tree only: a number literal too large for the parser still fails the read, even under
    // an unknown key.
    static constexpr Extra extra = Extra::Drop;
    // The order of the tuple is part of the format. A record may also be given as an array, and
    // its elements then fill the fields from the front: `[1.5, 2]` sets f to 1.5 and u8 to 2.
    // Moving an entry changes what such an array means.
    static constexpr auto fields = std::make_tuple(
        defaulted("f", &R::f), defaulted("u8", &R::u8), defaulted("u16", &R::u16),
        defaulted("u32", &R::u32), defaulted("u64", &R::u64).u64(), defaulted("us", &R::us),
        defaulted("b", &R::b), defaulted("s", &R::s), defaulted("list", &R::list),
        defaulted("fixed", &R::fixed), defaulted("rec", &R::rec), optional("opt", &R::opt, true),
        defaulted("map", &R::map), defaulted("kind", &R::kind));
};

}  // namespace platform::record

namespace vakle::files {

// A record that refuses extra keys and has no default for its optional field.
struct Strict {
    // The 0 is just the state before reading. The field is declared required below, so a document
    // without `a` is refused and never yields this value.
    std::uint32_t a = 0;
    std::optional<std::string> b;
    // A default other than zero lets the tests tell a field that was filled with its default from
    // one that was merely zeroed.
    float c = 2.5f;
    bool operator==(const Strict&) const = default;
};

}  // namespace vakle::files

namespace platform::record {

template <>
struct Record<vakle::files::Strict> {
    using R = vakle::files::Strict;
    static constexpr std::string_view name = "Strict";
    // An unknown key fails the whole read here, and the message lists the known names in the order
    // of the tuple.
    static constexpr Extra extra = Extra::Refuse;
    // The three kinds of field differ when a value is absent: `a` must be there, `c` falls back to
    // 2.5, and `b` stays empty when its key is null. The false on `b` means that the array form
    // has to give it, so `[7]` is too short while `[7, "b"]` is enough.
    static constexpr auto fields =
        std::make_tuple(required("a", &R::a), optional("b", &R::b, false), defaulted("c", &R::c));
};

}  // namespace platform::record

namespace vakle::files {

// Signed integers, 64-bit floats and tuples, as the match records use them.
struct Mixed {
    std::int32_t i32 = 0;
    std::int64_t i64 = 0;
    double f64 = 0.0;
    // Read from an array of exactly two elements, such as `[3, [1, 2]]`. Null in JSON leaves it
    // empty.
    std::optional<std::pair<std::uint8_t, std::vector<std::uint32_t>>> pick;
    // The nested array and the tuple around it check their lengths separately, so a surplus can
    // occur at either depth.
    std::tuple<std::uint64_t, std::array<float, 3>, bool> shot{};
    bool operator==(const Mixed&) const = default;
};

}  // namespace vakle::files

namespace platform::record {

// The same binding for Mixed. With Extra::Drop and no required field, a case can give a single key
// and leave out the other four.
template <>
struct Record<vakle::files::Mixed> {
    using R = vakle::files::Mixed;
    static constexpr std::string_view name = "Mixed";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields =
        std::make_tuple(defaulted("i32", &R::i32), defaulted("i64", &R::i64), defaulted("f64", &R::f64),
                        optional("pick", &R::pick, true), defaulted("shot", &R::shot));
};

}  // namespace platform::record

namespace vakle::files {

// The smallest possible record. It shows that reading works with no fields at all, and that the
// refusal then has no names to offer.
struct Empty {
    bool operator==(const Empty&) const = default;
};

}  // namespace vakle::files

namespace platform::record {

template <>
struct Record<vakle::files::Empty> {
    using R = vakle::files::Empty;
    static constexpr std::string_view name = "Empty";
    static constexpr Extra extra = Extra::Refuse;
    // With an empty tuple any key is unknown, so together with Extra::Refuse only a document
    // without keys can be read.
    static constexpr auto fields = std::make_tuple();
};

}  // namespace platform::record

namespace vakle::files {

namespace {

// Gives the bare message, without position or path. When a document is read against expectation,
// the marker "(read)" shows up in the failed comparison, and error() is not called on a good
// result.
std::string toml_refusal(std::string_view doc) {
    auto r = read_toml<Probe>(doc);
    if (r.ok()) return "(read)";
    return r.error().message;
}

// A failed read is recorded with EXPECT and answered with a default Probe, so the caller goes on
// to its own check. That check might pass against a default value, but the test has already failed
// by then.
Probe toml_probe(std::string_view doc) {
    auto r = read_toml<Probe>(doc);
    EXPECT_TRUE(r.ok()) << doc << " -> " << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? r.value() : Probe{};
}

}  // namespace

// Two wordings run through the table. "invalid type" means the wrong kind of value, and a whole
// float such as `1.0` for an integer field counts as that. "invalid value" means the right kind
// but out of range, as 256 for u8, whose largest value is 255.
TEST(RecordKinds, EveryValueKindIntoEveryFieldType) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // Integers outside the 64-bit ranges carry their wider type in the message:
    // 18446744073709551616 is 2^64, one above the largest u64, and is shown as i128, while 2^128 -
    // 1 no longer fits i128 and is shown as u128. Dates and times are reported as a map, except by
    // the enum reader, which says datetime.
    const Case cases[] = {
        {"f = \"x\"", "invalid type: string \"x\", expected f32"},
        {"f = true", "invalid type: boolean `true`, expected f32"},
        {"f = [1.0]", "invalid type: sequence, expected f32"},
        {"f = {a = 1}", "invalid type: map, expected f32"},
        {"f = 1979-05-27T07:32:00Z", "invalid type: map, expected f32"},
        {"u8 = 256", "invalid value: integer `256`, expected u8"},
        {"u8 = -1", "invalid value: integer `-1`, expected u8"},
        {"u8 = 1.0", "invalid type: floating point `1.0`, expected u8"},
        {"u16 = 65536", "invalid value: integer `65536`, expected u16"},
        {"u32 = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"u32 = 2.5", "invalid type: floating point `2.5`, expected u32"},
        {"u32 = \"7\"", "invalid type: string \"7\", expected u32"},
        {"u64 = -1", "invalid value: integer `-1`, expected u64"},
        {"u64 = 18446744073709551616", "invalid value: integer `18446744073709551616` as i128, expected u64"},
        {"u64 = -9223372036854775809", "invalid value: integer `-9223372036854775809` as i128, expected u64"},
        {"u64 = 340282366920938463463374607431768211455",
         "invalid value: integer `340282366920938463463374607431768211455` as u128, expected u64"},
        {"u64 = 1e3", "invalid type: floating point `1000.0`, expected u64"},
        {"us = -1", "invalid value: integer `-1`, expected usize"},
        {"us = 4.0", "invalid type: floating point `4.0`, expected usize"},
        {"b = 1", "invalid type: integer `1`, expected a boolean"},
        {"b = \"false\"", "invalid type: string \"false\", expected a boolean"},
        {"s = true", "invalid type: boolean `true`, expected a string"},
        {"s = [1]", "invalid type: sequence, expected a string"},
        {"s = 07:32:00", "invalid type: map, expected a string"},
        {"list = 5", "invalid type: integer `5`, expected a sequence"},
        {"list = {}", "invalid type: map, expected a sequence"},
        {"list = [1, \"x\"]", "invalid type: string \"x\", expected u32"},
        {"list = [1, -2]", "invalid value: integer `-2`, expected u32"},
        {"fixed = [1, 2]", "invalid length 2, expected an array of length 3"},
        {"fixed = []", "invalid length 0, expected an array of length 3"},
        {"fixed = 1.0", "invalid type: floating point `1.0`, expected an array of length 3"},
        {"rec = 5", "invalid type: integer `5`, expected struct Picture"},
        {"rec = \"x\\ty\"", "invalid type: string \"x\\ty\", expected struct Picture"},
        {"rec = { eye = [1, 2, 3] }", "missing field `look`"},
        {"rec = { look = [1, 2, 3] }", "missing field `eye`"},
        {"rec = { eye = [1, 2], look = [1, 2, 3] }", "invalid length 2, expected an array of length 3"},
        {"rec = [[1, 2, 3]]", "invalid length 1, expected struct Picture with 2 elements"},
        {"rec = []", "invalid length 0, expected struct Picture with 2 elements"},
        {"opt = \"x\"", "invalid type: string \"x\", expected f32"},
        {"map = []", "invalid type: sequence, expected a map"},
        {"map = { a = 1 }", "invalid type: integer `1`, expected a string"},
        {"kind = 1", "wanted string or table"},
        {"kind = 1.5", "wanted string or table"},
        {"kind = [\"bird\"]", "wanted string or table"},
        {"kind = \"eagle\"", "unknown variant `eagle`, expected one of `wander`, `bird`, `soar`"},
        {"kind = \"Bird\"", "unknown variant `Bird`, expected one of `wander`, `bird`, `soar`"},
        {"kind = {}", "wanted exactly 1 element, found 0 elements"},
        {"kind = { bird = {}, soar = {} }", "wanted exactly 1 element, more than 1 element"},
        {"kind = { eagle = {} }", "unknown variant `eagle`, expected one of `wander`, `bird`, `soar`"},
        {"kind = { bird = { a = 1 } }", "expected empty table"},
        {"kind = { bird = [1] }", "expected empty array"},
        {"kind = { bird = \"x\" }", "expected table, found string"},
        {"kind = { bird = 1 }", "expected table, found integer"},
        {"kind = { bird = 1.0 }", "expected table, found float"},
        {"kind = { bird = false }", "expected table, found boolean"},
        {"kind = { bird = 1979-05-27 }", "expected table, found datetime"},
        // number literals out of range refuse wherever they stand, extra keys too
        {"f = 1e400", "floating-point number overflowed"},
        {"f = -1e309", "floating-point number overflowed"},
        {"note = 1234567890123456789012345678901234567890", "integer number overflowed"},
        {"[deep.er]\nnote = [1, { x = 999999999999999999999999999999999999999999 }]", "integer number overflowed"},
    };
    // EXPECT instead of ASSERT lets the loop run on after a mismatch, so one run shows all the
    // wrong messages. The document is streamed because the message alone does not tell which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(toml_refusal(c.doc), c.message) << c.doc;
}

TEST(RecordKinds, AcceptedValuesAndNumberEdges) {
    EXPECT_EQ(toml_probe("f = 20").f, 20.0f);
    EXPECT_EQ(toml_probe("f = -3").f, -3.0f);
    EXPECT_EQ(toml_probe("f = 0.1").f, 0.1f);
    // 1e39 lies above FLT_MAX, about 3.4e38, yet fits a double. It therefore passes the parser and
    // becomes infinity when narrowed, whereas 1e400 overflows the double and is refused as a
    // literal.
    EXPECT_EQ(toml_probe("f = 1e39").f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(toml_probe("f = -1e39").f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(toml_probe("f = 3.4028235e38").f, FLT_MAX);
    // 2^128 - 1 rounds up to 2^128, which is beyond the float range, hence infinity.
    EXPECT_EQ(toml_probe("f = 340282366920938463463374607431768211455").f, std::numeric_limits<float>::infinity());
    // This integer is 2^128 - 2^104, exactly FLT_MAX, so it must not tip over into infinity.
    EXPECT_EQ(toml_probe("f = 340282346638528859811704183484516925440").f, FLT_MAX);
    EXPECT_EQ(toml_probe("f = inf").f, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(toml_probe("f = nan").f));
    EXPECT_EQ(toml_probe("u8 = 255").u8, 255);
    EXPECT_EQ(toml_probe("u16 = 65535").u16, 65535);
    EXPECT_EQ(toml_probe("u32 = 4294967295").u32, 4294967295u);
    EXPECT_EQ(toml_probe("u64 = 18446744073709551615").u64, UINT64_MAX);
    EXPECT_EQ(toml_probe("us = 0x10").us, 16u);
    EXPECT_EQ(toml_probe("s = '''multi\nline'''").s, "multi\nline");
    // Elements past the third are not even checked for their type: a string and an array stand
    // there, and the read still succeeds.
    EXPECT_EQ(toml_probe("fixed = [1, 2.5, 3, \"dropped\", []]").fixed, (std::array<float, 3>{1.0f, 2.5f, 3.0f}));
    EXPECT_EQ(toml_probe("list = []").list, std::vector<std::uint32_t>{});
    EXPECT_EQ(toml_probe("opt = 2").opt, 2.0f);
    EXPECT_FALSE(toml_probe("").opt.has_value());
    // TOML keys are strings, quoted or not, so the bare key 0 arrives as "0" and needs no
    // conversion for a string map.
    const Probe kinds = toml_probe("map = { 0 = \"start\", \"30\" = \"shop\" }");
    EXPECT_EQ(kinds.map, (std::map<std::string, std::string>{{"0", "start"}, {"30", "shop"}}));
    // Four spellings of one variant without a payload: the plain name, or a table with one key
    // whose value is an empty table or array. `[kind.bird]` is the header form of `{ bird = {} }`.
    for (const char* doc : {"kind = \"bird\"", "kind = { bird = {} }", "kind = { bird = [] }", "[kind.bird]"}) {
        EXPECT_EQ(toml_probe(doc).kind, AmbientKind::Bird) << doc;
    }
    // key order does not matter, extra keys at any depth are dropped
    const Probe a = toml_probe("u8 = 1\ns = \"x\"\nnote = 5\nrec = { look = [4, 5, 6], eye = [1, 2, 3], zz = 1 }");
    const Probe b = toml_probe("rec = { eye = [1, 2, 3], look = [4, 5, 6] }\ns = \"x\"\nu8 = 1");
    EXPECT_EQ(a, b);
}

TEST(RecordErrors, PositionPathAndQuotedLine) {
    // The wrong value sits on the fifth line, counting the empty one. In `look = [1, "x", 3]` its
    // opening quote is the twelfth character, which gives column 12; lines and columns start at 1.
    auto r = read_toml<Probe>("s = \"x\"\n\n[rec]\neye = [1, 2, 3]\nlook = [1, \"x\", 3]\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "invalid type: string \"x\", expected f32");
    EXPECT_EQ(r.error().line, 5u);
    EXPECT_EQ(r.error().column, 12u);
    // List indexes in a path start at 0, so the second element is [1].
    EXPECT_EQ(r.error().path, "rec.look[1]");
    EXPECT_EQ(r.error().source_line, "look = [1, \"x\", 3]");
    EXPECT_EQ(r.error().to_string(),
              "invalid type: string \"x\", expected f32 at line 5, column 12 (key `rec.look[1]`)\n"
              "  | look = [1, \"x\", 3]");

    auto missing = read_toml<Probe>("u8 = 1\n[rec]\neye = [1, 2, 3]\n");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "missing field `look`");
    EXPECT_EQ(missing.error().line, 2u);
    EXPECT_EQ(missing.error().path, "rec");

    auto syntax = read_toml<Probe>("u8 = 1\nu8 = 2\n");
    ASSERT_FALSE(syntax.ok());
    // This refusal comes from parsing and not from a field, but it carries a line and its text in
    // the same way. The second `u8` is the one reported.
    EXPECT_EQ(syntax.error().line, 2u);
    EXPECT_EQ(syntax.error().source_line, "u8 = 2");
}

TEST(RecordForms, PositionalForm) {
    // elements beyond the last field are dropped in TOML
    auto strict = [](std::string_view doc) {
        // The root of a TOML document is always a table, so an array cannot be the whole document.
        // Each case puts its array under the key x, and the value is taken out and read on its
        // own.
        auto v = detail::parse_toml_root(doc);
        EXPECT_TRUE(v.ok());
        return read_toml_value<Strict>(*v.value().as_table().find("x"));
    };
    auto full = strict("x = [7, \"b\", 1.5, \"ignored\"]");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value(), (Strict{7, "b", 1.5f}));
    // an optional field without a default cannot be left out at the end
    auto short_opt = strict("x = [7]");
    ASSERT_FALSE(short_opt.ok());
    EXPECT_EQ(short_opt.error().message, "invalid length 1, expected struct Strict with 3 elements");
    auto short_req = strict("x = []");
    ASSERT_FALSE(short_req.ok());
    // The message states the full number of fields, 3, although two elements would do because `c`
    // has a default.
    EXPECT_EQ(short_req.error().message, "invalid length 0, expected struct Strict with 3 elements");
    auto no_c = strict("x = [7, \"b\"]");
    ASSERT_TRUE(no_c.ok());
    // Leaving out the last element is accepted since `c` is defaulted, and it gets 2.5 and not 0.
    EXPECT_EQ(no_c.value().c, 2.5f);
    auto element = strict("x = [-7, \"b\"]");
    ASSERT_FALSE(element.ok());
    EXPECT_EQ(element.error().message, "invalid value: integer `-7`, expected u32");
    // The path is relative to the value handed to the reader, so it starts at the element and does
    // not mention x.
    EXPECT_EQ(element.error().path, "[0]");
}

TEST(RecordForms, ExtraKeysRefused) {
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {"a = 1\nspeed = 2", "unknown field `speed`, expected one of `a`, `b`, `c`"},
        {"a = 1\nb = 5", "invalid type: integer `5`, expected a string"},
        {"b = \"x\"", "missing field `a`"},
    };
    for (const Case& c : cases) {
        auto r = read_toml<Strict>(c.doc);
        // ASSERT is needed before error() is used: a document that was read has no error to look
        // at.
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error().message, c.message) << c.doc;
    }
    auto none = read_toml<Empty>("x = 1");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "unknown field `x`, there are no fields");
    EXPECT_TRUE(read_toml<Empty>("# nothing\n").ok());
    // The list of names has three wordings by count: one name alone, two joined with "or", and
    // from three on "one of" with commas, as in the cases above. The temporary arrays live until
    // the end of the full expression, so the pointers stay valid during the call.
    EXPECT_EQ(detail::one_of(std::array<std::string_view, 1>{"a"}.data(), 1), "`a`");
    EXPECT_EQ(detail::one_of(std::array<std::string_view, 2>{"a", "b"}.data(), 2), "`a` or `b`");
}

// JSON differs from TOML in several rules: surplus array elements are refused instead of dropped,
// null stands for an empty optional, and a key given twice is refused only if it names a field.
TEST(RecordJson, ReadingRulesOfJson) {
    struct Case {
        const char* text;
        const char* message;  // empty: reads
    };
    // `zz` appears twice and is ignored both times, while a second `f` is an error. In the case of
    // `rec`, two elements match the two fields of Picture and the 7 is one too many.
    const Case cases[] = {
        {R"({"f": 1, "f": 2})", "duplicate field `f`"},
        {R"({"zz": 1, "zz": "again", "u8": 3})", ""},
        {R"({"opt": null})", ""},
        {R"({"f": null})", "invalid type: null, expected f32"},
        {R"({"u32": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"u32": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"u64": 18446744073709551615})", ""},
        {R"({"fixed": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
        {R"({"fixed": [1, 2]})", "invalid length 2, expected an array of length 3"},
        {R"({"rec": [[1, 2, 3], [4, 5, 6], 7]})", "invalid length 3, expected fewer elements in array"},
        {R"({"kind": 1})", "invalid type: integer `1`, expected enum AmbientKind"},
        {R"({"kind": "soar"})", ""},
        {R"({"kind": {"soar": null}})", ""},
        {R"([1.5, 2])", ""},
        {R"({"u8": 1,})", "[json.exception.parse_error.101]"},
    };
    for (const Case& c : cases) {
        auto r = read_json<Probe>(c.text);
        if (c.message[0] == '\0') {
            EXPECT_TRUE(r.ok()) << c.text << " -> " << (r.ok() ? "" : r.error().message);
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            // rfind with start position 0 can match at the front only, so this asks whether the
            // message starts with the text. The trailing comma case needs that, because the JSON
            // library adds its own details after the error id.
            EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << c.text << " -> " << r.error().message;
        }
    }
    auto positional = read_json<Probe>(R"([1.5, 2])");
    ASSERT_TRUE(positional.ok());
    EXPECT_EQ(positional->f, 1.5f);
    EXPECT_EQ(positional->u8, 2);
    auto kind = read_json<Probe>(R"({"kind": "soar", "u64": 18446744073709551615})");
    ASSERT_TRUE(kind.ok());
    EXPECT_EQ(kind->kind, AmbientKind::Soar);
    // 2^64 - 1 has to stay an integer all the way. A double has 53 bits of precision and would
    // round it to 2^64.
    EXPECT_EQ(kind->u64, UINT64_MAX);
    // a record read straight from a value tree
    auto from_value = read_json_value<Strict>(nlohmann::json::array({7, nullptr, 1.0, 9}));
    // The first three elements fit their fields, null included since `b` is optional; the fourth
    // has no field and causes the refusal.
    ASSERT_FALSE(from_value.ok());
    EXPECT_EQ(from_value.error().message, "invalid length 4, expected fewer elements in array");
    // hostile nesting is refused, from a text and from a value tree
    const std::string deep_text = "{\"zz\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    // Strict would also refuse the unknown key `zz`, but the nesting is reported instead, so the
    // depth limit takes precedence over the check of names.
    auto deep = read_json<Strict>(deep_text);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error().message, "arrays and objects are nested too deeply");
    nlohmann::json deep_value = nlohmann::json::array();
    // Each round wraps the value in one more array, which gives 301 levels. The call to array() is
    // explicit because a braced list alone may be taken by nlohmann::json as a copy or as an
    // object.
    for (int i = 0; i < 300; ++i) deep_value = nlohmann::json::array({deep_value});
    // This tree never went through the text parser, so the limit has to hold in the reading of
    // value trees as well. The list of key and value pairs becomes an object.
    auto deep_tree = read_json_value<Strict>(nlohmann::json{{"a", 1}, {"zz", deep_value}});
    ASSERT_FALSE(deep_tree.ok());
    EXPECT_EQ(deep_tree.error().message, "arrays and objects are nested too deeply");
    auto absent_or_null = read_json_value<Strict>(nlohmann::json{{"a", 1}, {"b", nullptr}});
    ASSERT_TRUE(absent_or_null.ok());
    EXPECT_FALSE(absent_or_null->b.has_value());
}

// Other reader families word the same refusals their own way.
TEST(RecordJson, TextsOfOtherReaders) {
    using platform::record::Texts;
    const Texts game;
    Texts declared;
    // Changes which of several faults is reported. By default the reader meets them in the order
    // of the document; with this set, `{"c": "bad"}` fails for the missing `a` before the type of
    // `c`, and an unknown key comes before a wrong type.
    declared.declared_order = true;
    Texts quoted;
    quoted.json_quoted_strings = true;
    // Keeps a float as it was spelled in the text: `1.50` stays so, where the default prints the
    // parsed number, `1.5`.
    quoted.written_floats = true;
    Texts counted;
    // Changes the wording for surplus elements to the plain count of fields.
    counted.record_surplus = Texts::Surplus::FieldCount;
    Texts first;
    // Checks the length before the elements. In `[-1, null, 1.0, 9]` the surplus is reported,
    // where the default stops at the -1.
    first.record_surplus = Texts::Surplus::First;
    struct Case {
        const char* text;
        // Points at one of the five locals above, which outlive the table.
        const Texts* texts;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({"c": "bad"})", &game, "invalid type: string \"bad\", expected f32"},
        {R"({"c": "bad"})", &declared, "missing field `a`"},
        {R"({"a": "x", "zz": 1})", &game, "invalid type: string \"x\", expected u32"},
        {R"({"a": "x", "zz": 1})", &declared, "unknown field `zz`, expected one of `a`, `b`, `c`"},
        {R"({"a": "x\u0001"})", &game, "invalid type: string \"x\\u{1}\", expected u32"},
        {R"({"a": "x\u0001"})", &quoted, "invalid type: string \"x\\u0001\", expected u32"},
        {R"({"a": 1.50})", &game, "invalid type: floating point `1.5`, expected u32"},
        {R"({"a": 1.50})", &quoted, "invalid type: floating point `1.50`, expected u32"},
        {R"([-1, null, 1.0, 9])", &game, "invalid value: integer `-1`, expected u32"},
        {R"([1, null, 1.0, 9])", &game, "invalid length 4, expected fewer elements in array"},
        {R"([1, null, 1.0, 9])", &counted, "invalid length 4, expected 3 elements"},
        {R"([-1, null, 1.0, 9])", &first, "invalid length 4, expected struct Strict with 3 elements"},
    };
    for (const auto& c : cases) {
        // Parsing and reading are separate steps here because the Texts apply to the reading only.
        // Each text is valid JSON, so a failure to parse ends the test.
        auto node = platform::record::parse_json(c.text);
        ASSERT_TRUE(node.ok()) << c.text;
        auto r = platform::record::read_json_node<Strict>(node.value(), *c.texts);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().message, c.error) << c.text;
    }
    // With declared order the keys may still come in any order, and the missing `c` gets its
    // default 2.5.
    auto fine = platform::record::read_json_node<Strict>(platform::record::parse_json(R"({"b": "y", "a": 3})").value(), declared);
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.value(), (Strict{3, "y", 2.5f}));
}

TEST(RecordKinds, SignedFloatsAndTuples) {
    struct Case {
        const char* doc;
        const char* message;
    };
    // The integers are one step outside their ranges: 2147483648 is 2^31, and 9223372036854775808
    // is 2^63. A pair is described as a tuple of size 2.
    const Case cases[] = {
        {"i32 = 2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"i32 = -2147483649", "invalid value: integer `-2147483649`, expected i32"},
        {"i32 = 1.0", "invalid type: floating point `1.0`, expected i32"},
        {"i64 = 9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
        {"f64 = \"x\"", "invalid type: string \"x\", expected f64"},
        {"pick = [1]", "invalid length 1, expected a tuple of size 2"},
        {"pick = [256, []]", "invalid value: integer `256`, expected u8"},
        {"shot = 5", "invalid type: integer `5`, expected a tuple of size 3"},
    };
    for (const Case& c : cases) {
        auto r = read_toml<Mixed>(c.doc);
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error().message, c.message) << c.doc;
    }
    // The lowest values of both signed types must pass. In `shot` the fourth float and the fourth
    // element are dropped, which TOML allows at both depths.
    auto r = read_toml<Mixed>("i32 = -2147483648\ni64 = -9223372036854775808\nf64 = 1e300\n"
                              "pick = [3, [1, 2]]\nshot = [7, [1, 2, 3, 4], true, \"more\"]");
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(r->i32, INT32_MIN);
    EXPECT_EQ(r->i64, INT64_MIN);
    EXPECT_EQ(r->f64, 1e300);
    EXPECT_EQ(r->pick, (std::pair<std::uint8_t, std::vector<std::uint32_t>>{3, {1, 2}}));
    EXPECT_EQ(std::get<1>(r->shot), (std::array<float, 3>{1, 2, 3}));
    const nlohmann::json j = to_json(r.value());
    // The keys come out in alphabetical order, not in that of the fields, because nlohmann::json
    // keeps its objects sorted by default. The surplus elements are gone, and whole floats keep
    // their `.0`.
    EXPECT_EQ(j.dump(), R"({"f64":1e+300,"i32":-2147483648,"i64":-9223372036854775808,"pick":[3,[1,2]],)"
                        R"("shot":[7,[1.0,2.0,3.0],true]})");
    auto back = read_json_value<Mixed>(j);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), r.value());
    auto toml_back = read_toml<Mixed>(to_toml(r.value()));
    ASSERT_TRUE(toml_back.ok()) << to_toml(r.value());
    EXPECT_EQ(toml_back.value(), r.value());
    // The same kind of surplus that TOML dropped above is refused in JSON; the null for `pick` is
    // fine.
    auto none = read_json<Mixed>(R"({"pick": null, "shot": [1, [0, 0, 0], false, 9]})");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, "invalid length 4, expected fewer elements in array");
}

TEST(RecordWriters, ValueTreeForms) {
    Probe p;
    p.f = 0.1f;
    p.u64 = UINT64_MAX;
    // JSON has no NaN or infinity, so both are written as null. That loses the value, and a null
    // cannot be read back as f32.
    p.fixed = {0.5f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    p.kind = AmbientKind::Soar;
    p.map = {{"9", "shop"}};
    const nlohmann::json j = to_json(p);
    // 0.1f is widened to double before printing, which shows the digits 0.10000000149011612. An
    // empty optional is written as null and not left out.
    EXPECT_EQ(j.dump(),
              R"({"b":false,"f":0.10000000149011612,"fixed":[0.5,null,null],"kind":"soar","list":[],"map":{"9":"shop"},)"
              R"("opt":null,"rec":{"eye":[0.0,0.0,0.0],"look":[0.0,0.0,0.0]},"s":"","u16":0,"u32":0,)"
              R"("u64":18446744073709551615,"u8":0,"us":0})");
    // Makes sure the number is stored as unsigned. As a signed value, the largest u64 would turn
    // into -1.
    EXPECT_TRUE(j["u64"].is_number_unsigned());
    // what is written reads back to the same record
    p.fixed = {0.5f, 1.0f, 2.0f};
    // By now the NaN and the infinity in `fixed` have been replaced, since neither the null in
    // JSON nor a NaN under == could survive the comparisons below. The optional is filled to take
    // part in them too.
    p.opt = 3.25f;
    auto back = read_json_value<Probe>(to_json(p));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), p);
    // Goes through text this time, so the printed digits must also restore 0.1f and the largest
    // u64 exactly.
    auto back_text = read_json<Probe>(to_json(p).dump());
    ASSERT_TRUE(back_text.ok());
    EXPECT_EQ(back_text.value(), p);
    auto back_toml = read_toml<Probe>(to_toml(p));
    ASSERT_TRUE(back_toml.ok()) << to_toml(p) << back_toml.error().to_string();
    EXPECT_EQ(back_toml.value(), p);
}

}  // namespace vakle::files
