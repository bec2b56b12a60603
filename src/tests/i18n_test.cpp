/*
 * Checks the message catalogues and the lookup on top of them. The catalogue tests parse each
 * language's files, compare keys and variables, and scan the sources for literal keys, so a gap
 * shows here and not as a bare key on screen. The others follow a text from tr, text_in or
 * server_text to the finished string, and then the choice of the language. Current language,
 * default logger and environment are shared by the whole process; LanguageScope, LogCapture and
 * EnvScope put them back when a test ends.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "common/i18n.hpp"

namespace fl = platform::fluent;
namespace i18n = vakle::i18n;
using i18n::Language;

namespace {

// Routes the default logger into a buffer for the life of the object.
class LogCapture {
public:
    // old_ is read in the initialiser list, before the body replaces the default logger, and the
    // destructor puts it back. The buffer keeps the last 256 messages, so an older one is no
    // longer counted.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), old_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        sink_->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(old_); }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& l : lines())
            if (l.find(line) != std::string::npos) ++n;
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> old_;
};

// Sets or clears environment variables and puts them back afterwards.
class EnvScope {
public:
    void set(const char* name, const char* value) {
        remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    void remember(const char* name) {
        // Only the first call for a name saves, so a variable set in a loop still returns to the
        // value from before the test.
        if (saved_.count(name)) return;
        const char* v = std::getenv(name);
        // Copied into a string, because a later setenv may invalidate the pointer from getenv. An
        // unset variable is kept as nullopt, apart from one set to an empty value.
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Puts the current language back after a test changes it.
struct LanguageScope {
    std::uint8_t saved = i18n::current_language.load();
    // Stores the byte directly instead of calling set_language, so a raw value such as 7 can be
    // undone and the cleanup does not advance language_generation.
    ~LanguageScope() { i18n::current_language.store(saved); }
};

// Lower-case words and numbers joined by single hyphens.
bool is_key_shape(std::string_view key) {
    // The empty test comes first because front and back need at least one character.
    // "item-troll-dice" passes; "item-", "a--b" and "Item" do not.
    if (key.empty() || key.front() == '-' || key.back() == '-' || key.find("--") != std::string_view::npos)
        return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool is_ident(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Literal keys in calls of tr("..."), text_in(language, "...") and server_text("...") in a source text.
std::vector<std::pair<std::string, std::string>> literal_lookups(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string call : {"tr", "text_in", "server_text"}) {
        for (std::size_t at = text.find(call + "("); at != std::string::npos; at = text.find(call + "(", at + 1)) {
            // Without this, the "tr(" in a name such as "str(" would count. A qualified call like
            // i18n::tr( passes, as ':' is no identifier character.
            if (at > 0 && is_ident(text[at - 1])) continue;
            std::size_t p = at + call.size() + 1;
            if (call == "text_in") {
                int depth = 0;
                // Skips the language argument. Commas inside nested parentheses do not end it: in
                // text_in(pick(a, b), "key") the first comma is at depth 1 and the second at depth
                // 0.
                while (p < text.size() && !(depth == 0 && (text[p] == ',' || text[p] == ')'))) {
                    depth += text[p] == '(' ? 1 : text[p] == ')' ? -1 : 0;
                    ++p;
                }
                if (p >= text.size() || text[p] != ',') continue;
                ++p;
            }
            while (p < text.size() && (text[p] == ' ' || text[p] == '\n')) ++p;
            if (p >= text.size() || text[p] != '"') continue;
            const std::size_t end = text.find('"', p + 1);
            if (end == std::string::npos) continue;
            const std::string key = text.substr(p + 1, end - p - 1);
            // Also drops the literal start of a key put together at run time: in tr("item-" +
            // name) the text "item-" ends in a hyphen.
            if (is_key_shape(key)) out.emplace_back(call, key);
        }
    }
    return out;
}

// Patterns contain expressions and expressions contain patterns, so the two overloads call each
// other and one must be declared first.
void collect_variables(const fl::Pattern& p, std::set<std::string>& out);

void collect_variables(const fl::Expression& x, std::set<std::string>& out) {
    if (const auto* v = std::get_if<fl::VariableReference>(&x.node)) out.insert(v->name);
    if (const auto* s = std::get_if<fl::SelectExpression>(&x.node)) {
        collect_variables(*s->selector, out);
        // Variables of every variant count, even those that only one plural form uses, so that
        // both languages are compared by what they may ask for.
        for (const auto& variant : s->variants) collect_variables(variant.value, out);
    }
    if (const auto* i = std::get_if<fl::InlinePlaceable>(&x.node)) collect_variables(*i->expression, out);
}

void collect_variables(const fl::Pattern& p, std::set<std::string>& out) {
    for (const auto& el : p.elements)
        if (const auto* pl = std::get_if<fl::PlaceableElement>(&el)) collect_variables(*pl->expression, out);
}

// Every key of one language, file by file, with the variables its text uses.
std::map<std::string, std::map<std::string, std::set<std::string>>> catalogue(std::string_view lang) {
    std::map<std::string, std::map<std::string, std::set<std::string>>> out;
    for (const auto& f : i18n::message_files()) {
        if (f.language != lang) continue;
        const auto text = i18n::file_text(f);
        EXPECT_TRUE(text.has_value()) << f.language << "/" << f.name;
        if (!text) continue;
        auto parsed = fl::parse(*text);
        for (const auto& e : parsed.errors) ADD_FAILURE() << f.language << "/" << f.name << ": " << e.to_string();
        auto& keys = out[std::string(f.name)];
        for (const auto& entry : parsed.resource.entries) {
            EXPECT_FALSE(entry.is_term) << entry.id;
            EXPECT_TRUE(entry.attributes.empty()) << entry.id;
            EXPECT_TRUE(entry.value.has_value()) << entry.id;
            std::set<std::string> vars;
            if (entry.value) collect_variables(*entry.value, vars);
            // emplace refuses a key that is already there, which reports a second definition
            // within one file.
            EXPECT_TRUE(keys.emplace(entry.id, vars).second) << "twice: " << entry.id;
        }
    }
    return out;
}

}  // namespace

TEST(I18nCatalogue, FilesInTableOrder) {
    const auto files = i18n::message_files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Ten German files, then the same ten names in English: index 13 is "en" with
        // FILE_NAMES[3].
        EXPECT_EQ(files[i].language, i < 10 ? "de" : "en");
        EXPECT_EQ(files[i].name, i18n::FILE_NAMES[i % 10]);
    }
}

TEST(I18nCatalogue, BothLanguagesHoldTheSameKeysAndArguments) {
    const auto de = catalogue("de");
    const auto en = catalogue("en");
    const std::map<std::string, std::size_t> counts = {
        {"board.ftl", 144}, {"boards.ftl", 61}, {"common.ftl", 1},  {"hud.ftl", 66},       {"menu.ftl", 101},
        {"minigame.ftl", 85}, {"pause.ftl", 9}, {"server.ftl", 51}, {"settings.ftl", 33}, {"system.ftl", 107}};
    std::set<std::string> all;
    for (const auto& [file, want] : counts) {
        ASSERT_TRUE(de.count(file) && en.count(file)) << file;
        EXPECT_EQ(de.at(file).size(), want) << "de/" << file;
        EXPECT_EQ(en.at(file).size(), want) << "en/" << file;
        for (const auto& [key, vars] : de.at(file)) {
            all.insert(key);
            auto it = en.at(file).find(key);
            if (it == en.at(file).end()) {
                ADD_FAILURE() << "en/" << file << " lacks " << key;
                continue;
            }
            EXPECT_EQ(vars, it->second) << "arguments of " << key;
        }
        for (const auto& [key, vars] : en.at(file))
            if (!de.at(file).count(key)) ADD_FAILURE() << "de/" << file << " lacks " << key;
    }
    // 658 is the sum of the ten counts above, so a key that appears in two files would make the
    // set smaller and fail here.
    EXPECT_EQ(all.size(), 658u);
    for (const auto& key : all) {
        EXPECT_TRUE(is_key_shape(key)) << key;
        EXPECT_TRUE(i18n::bundle(Language::German).has_message(key)) << key;
        EXPECT_TRUE(i18n::bundle(Language::English).has_message(key)) << key;
    }
}

TEST(I18nCatalogue, EveryKeyTheCodeLooksUpExists) {
    const std::filesystem::path src = VAKLE_SOURCE_DIR;
    ASSERT_TRUE(std::filesystem::exists(src / "common" / "i18n.cpp")) << src;
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
        // Tests look up keys that must not exist, such as "no-such-code".
        if (path.string().find("/tests/") != std::string::npos) continue;
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        for (const auto& [call, key] : literal_lookups(ss.str())) {
            ++found;
            // Server codes are looked up with a prefix: "friend-now" is the message
            // "server-friend-now". Only German is asked, since the test above holds English to the
            // same keys.
            const std::string full = call == "server_text" ? "server-" + key : key;
            EXPECT_TRUE(i18n::bundle(Language::German).has_message(full))
                << path.filename() << ": " << call << " of " << key;
        }
    }
    EXPECT_GE(found, 4u);  // at least the time texts of i18n.cpp itself
}

TEST(I18nLookup, CurrentLanguageThenGermanThenTheKey) {
    LanguageScope keep;
    LogCapture log;
    i18n::set_language(Language::German);
    EXPECT_EQ(i18n::tr("settings-back"), "Zurück");
    i18n::set_language(Language::English);
    EXPECT_EQ(i18n::tr("settings-back"), "Back");
    i18n::current_language.store(7);  // anything but 1 reads as German
    EXPECT_EQ(i18n::tr("settings-back"), "Zurück");

    // An unknown key comes back as its own text and is logged once, however often it is asked for.
    // The key must stay unique to this test: an earlier lookup of it in the same process could
    // already have used up the one warning.
    const std::string key = "no-such-key-for-lookup-test";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i18n::tr(key), key);
    EXPECT_EQ(log.count("i18n: no text for '" + key + "'"), 1u);

    // A key only the German bundle has shows German, without a warning.
    fl::Bundle de("de"), en("en");
    // Fluent puts invisible isolating marks around inserted values by default; without them the
    // result compares equal to plain "Nur deutsch 3".
    de.set_use_isolating(false);
    en.set_use_isolating(false);
    de.add_resource(fl::parse("only-de = Nur deutsch { $n }\nboth = Beide\n").resource);
    en.add_resource(fl::parse("both = Both\n").resource);
    const fl::Args args{{"n", std::int64_t{3}}};
    EXPECT_EQ(i18n::detail::lookup(en, de, "only-de", &args), "Nur deutsch 3");
    EXPECT_EQ(i18n::detail::lookup(en, de, "both", nullptr), "Both");
    EXPECT_EQ(log.count("only-de"), 0u);
}

TEST(I18nCatalogue, BrokenFilesAreReportedWithFileAndLineAndKeepTheRest) {
    LogCapture log;
    fl::Bundle b("de");
    i18n::detail::add_file(b, "de", "hud.ftl", "a = eins\nb = { $x\nc = drei\n");
    // a and c already came from the first file, so two keys are reported, with a as the example,
    // and only d is new. The first definition stays, which is why a still formats as "eins".
    i18n::detail::add_file(b, "de", "menu.ftl", "d = vier\na = zweimal\nc = auch\n");
    EXPECT_EQ(log.count("i18n: de/hud.ftl: 1 error(s), e.g. line 2, column 9: expected '}'"), 1u);
    EXPECT_EQ(log.count("i18n: de/menu.ftl: 2 key(s) twice, e.g. line 2: message 'a' is defined twice "
                        "(first on line 1)"),
              1u);
    EXPECT_EQ(log.lines().size(), 2u);
    for (const char* key : {"a", "c", "d"}) EXPECT_TRUE(b.has_message(key)) << key;
    EXPECT_FALSE(b.has_message("b"));
    EXPECT_EQ(b.format("a")->text, "eins");
}

TEST(I18nLookup, TextInHasNoFallbackAndNoArguments) {
    EXPECT_EQ(i18n::text_in(Language::English, "pause-quit"), "Quit game");
    EXPECT_EQ(i18n::text_in(Language::German, "pause-quit"), "Spiel beenden");
    EXPECT_EQ(i18n::text_in(Language::English, "no-such-key"), std::nullopt);
    EXPECT_EQ(i18n::text_in(Language::German, "couch-player"), "Spieler {$n}");
}

TEST(I18nLookup, MessagesFormatAsWritten) {
    LanguageScope keep;
    struct Case {
        Language lang;
        const char* key;
        fl::Args args;
        const char* want;
    };
    // Whole sentences are compared because the choice is made inside the messages: 1 gives "1
    // moon" and 3 gives "3 Monde", place 3 becomes "3rd", and the string passed as "you" chooses
    // between "You win!" and "Ana gewinnt!". Key caps such as [Leertaste] keep their German name
    // here even in English; pads::adapt_markup is what replaces them.
    const Case cases[] = {
        {Language::English, "hud-final-line",
         {{"place", std::int64_t{1}}, {"name", std::string("Ana")}, {"moons", std::int64_t{1}}, {"gold", std::int64_t{12}}},
         "1.   Ana      1 moon  ·  12 gold"},
        {Language::German, "hud-final-line",
         {{"place", std::int64_t{2}}, {"name", std::string("Bo")}, {"moons", std::int64_t{3}}, {"gold", std::int64_t{0}}},
         "2.   Bo      3 Monde  ·  0 Gold"},
        {Language::English, "target-standing",
         {{"place", std::int64_t{3}}, {"moons", std::int64_t{0}}, {"gold", std::int64_t{7}}},
         "3rd place  ·  0 moons  ·  7 gold"},
        {Language::English, "choice-jail-gold",
         {{"rounds", std::int64_t{1}}, {"bail", std::int64_t{5}}, {"gold", std::int64_t{9}}},
         "1 more round   ·   Bail 5 gold   ·   you have 9"},
        {Language::English, "hud-winner", {{"you", std::string("yes")}, {"name", std::string("You")}}, "You win!"},
        {Language::German, "hud-winner", {{"you", std::string("no")}, {"name", std::string("Ana")}}, "Ana gewinnt!"},
        {Language::English, "board-stolen-text",
         {{"thief", std::string("Ana")}, {"victim", std::string("You")}, {"gold", std::int64_t{6}}, {"you", std::string("victim")}},
         "Ana robs you of 6 gold."},
        {Language::English, "mg-sprint-controls", {}, "Press [A] and [D] in turn  ·  [Leertaste] jump"},
        {Language::German, "crash-dialog", {{"path", std::string("C:/logs/a.log")}},
         "Kelvoru Vakle ist leider abgestürzt.\n\nBeim nächsten Start kannst du uns den Bericht mit einem Klick "
         "schicken.\nWas passiert ist, steht auch in:\nC:/logs/a.log"},
        {Language::English, "update-version-line",
         {{"version", std::string("1.2")}, {"edition", std::string(" Zuva")}, {"build", std::string("abc")}},
         "Version 1.2 Zuva · abc"},
        {Language::English, "update-edition-beta", {}, " Zuva"},
    };
    for (const auto& c : cases) {
        i18n::set_language(c.lang);
        EXPECT_EQ(i18n::tr(c.key, c.args), c.want) << c.key;
    }
}

TEST(I18nServerText, CodesArgumentsAndTimeLeft) {
    LanguageScope keep;
    i18n::set_language(Language::English);
    struct Case {
        const char* code;
        std::vector<std::pair<std::string, std::string>> args;
        const char* want;
    };
    const char* barred = "You can't write in the chat right now (blocked, ";
    // Under 120 the time is given in minutes, at least 1; under 2880 in hours, and from there in
    // days, both rounded up. So 121 gives 3 hours, 2879 gives 48 hours and 2881 gives 3 days. A
    // leading plus is accepted, but a negative number, trailing letters or a value too large for
    // the number type read as "for good".
    const Case cases[] = {
        {"chat-barred", {{"minutes", "0"}}, "1 minute left)."},
        {"chat-barred", {{"minutes", "1"}}, "1 minute left)."},
        {"chat-barred", {{"minutes", "90"}}, "90 minutes left)."},
        {"chat-barred", {{"minutes", "119"}}, "119 minutes left)."},
        {"chat-barred", {{"minutes", "120"}}, "2 hours left)."},
        {"chat-barred", {{"minutes", "121"}}, "3 hours left)."},
        {"chat-barred", {{"minutes", "2879"}}, "48 hours left)."},
        {"chat-barred", {{"minutes", "2880"}}, "2 days left)."},
        {"chat-barred", {{"minutes", "2881"}}, "3 days left)."},
        {"chat-barred", {{"minutes", "+60"}}, "60 minutes left)."},
        {"chat-barred", {{"minutes", "-5"}}, "for good)."},
        {"chat-barred", {{"minutes", "12a"}}, "for good)."},
        {"chat-barred", {{"minutes", ""}}, "for good)."},
        {"chat-barred", {{"minutes", "+"}}, "for good)."},
        {"chat-barred", {{"minutes", "99999999999999999999"}}, "for good)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(i18n::server_text(c.code, "fallback", c.args), std::string(barred) + c.want) << c.args[0].second;

    EXPECT_EQ(i18n::server_text("friend-now", "x", {{"name", "Ana"}}), "Ana is your friend now.");
    EXPECT_EQ(i18n::server_text("", "Service text", {}), "Service text");
    // The fallback comes back unchanged, trailing blank included, and the arguments are not
    // applied.
    EXPECT_EQ(i18n::server_text("no-such-code", "Exactly this ", {{"a", "1"}}), "Exactly this ");

    i18n::set_language(Language::German);
    EXPECT_EQ(i18n::server_text("friend-unknown", "x", {{"name", "Bo"}}), "Niemand heißt „Bo“.");
    EXPECT_EQ(i18n::server_text("chat-barred", "x", {{"minutes", "60"}}),
              "Du kannst im Chat gerade nicht schreiben (gesperrt, noch 60 Minuten).");
    // The same limits in German: a full day of 1440 minutes is still given in hours, and one
    // minute more rounds up to 25.
    EXPECT_EQ(i18n::time_left_text("1440"), "noch 24 Stunden");
    EXPECT_EQ(i18n::time_left_text("1441"), "noch 25 Stunden");
    EXPECT_EQ(i18n::time_left_text("x"), "dauerhaft");
}

TEST(I18nServerText, WholeNumbersPassAsNumbers) {
    // "+7" is the number 7 and "-0" the number 0; "7a" and values out of range stay text.
    LanguageScope keep;
    i18n::set_language(Language::English);
    EXPECT_EQ(i18n::server_text("friend-now", "", {{"name", "+7"}}), "7 is your friend now.");
    EXPECT_EQ(i18n::server_text("friend-now", "", {{"name", "7a"}}), "7a is your friend now.");
    EXPECT_EQ(i18n::server_text("friend-now", "", {{"name", "-0"}}), "0 is your friend now.");
    // One above the largest std::int64_t, so it stays text and keeps its digits. The negative
    // number below is the smallest std::int64_t and still fits.
    EXPECT_EQ(i18n::server_text("friend-now", "", {{"name", "9223372036854775808"}}),
              "9223372036854775808 is your friend now.");
    EXPECT_EQ(i18n::server_text("friend-now", "", {{"name", "-9223372036854775808"}}),
              "-9223372036854775808 is your friend now.");
}

TEST(I18nLanguage, TagsDecideGermanEnglishOrNothing) {
    // The first two letters decide, in either case, so "deutsch" and "EN-us" work. The tag must
    // also be valid UTF-8: "de\xC3\xA4" is "deä" and counts, while "de\x80" ends in a lone
    // continuation byte and gives nothing.
    const std::pair<const char*, std::optional<Language>> cases[] = {
        {"de", Language::German},   {"DE", Language::German},     {"de-AT", Language::German},
        {"deutsch", Language::German}, {"en", Language::English}, {"EN-us", Language::English},
        {"English", Language::English}, {"", std::nullopt},       {"d", std::nullopt},
        {"e", std::nullopt},        {"fr-FR", std::nullopt},      {"de\xC3\xA4", Language::German},
        {"\xC3\xA4", std::nullopt}, {"de\x80", std::nullopt},
    };
    for (const auto& [tag, want] : cases) EXPECT_EQ(i18n::tag_language(tag), want) << tag;
}

TEST(I18nLanguage, PickFromEnvironmentSettingsAndSystem) {
    EnvScope env;
    // These can outrank LANG when the system language is read, so values from the machine running
    // the test would decide in place of the table.
    env.set("LANGUAGE", nullptr);
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    struct Case {
        const char* vakle_lang;  // nullptr: unset
        const char* settings;
        const char* system;      // LANG; nullptr: none
        Language want;
    };
    // VAKLE_LANG is asked first, then the settings, then the system, and a value naming neither
    // language passes the choice on. "fr" therefore leaves it to the settings' "de", and with "e"
    // in the settings and a French system nothing matches, which ends in English. "\xFF" "de" is
    // two literals because the hex escape would otherwise swallow the d and e as digits.
    const Case cases[] = {
        {"fr", "de", "en_US.UTF-8", Language::German},
        {"en", "de", "de_DE.UTF-8", Language::English},
        {"", "de", "en_US", Language::German},
        {"\xFF" "de", "en", "de_DE", Language::English},  // not Unicode: the settings decide
        {nullptr, "EN", "de_DE", Language::English},
        {nullptr, "", "de_DE.UTF-8", Language::German},
        {nullptr, "e", "fr_FR.UTF-8", Language::English},
        {nullptr, "", nullptr, Language::English},
    };
    for (const auto& c : cases) {
        env.set("VAKLE_LANG", c.vakle_lang);
        env.set("LANG", c.system);
        EXPECT_EQ(i18n::pick_language(c.settings), c.want)
            << (c.vakle_lang ? c.vakle_lang : "(unset)") << " / " << c.settings << " / " << (c.system ? c.system : "(none)");
    }
}

TEST(I18nLanguage, GenerationRisesOnRealChangesOnly) {
    LanguageScope keep;
    i18n::set_language(Language::German);
    const auto g = i18n::language_generation.load();
    i18n::set_language(Language::German);
    EXPECT_EQ(i18n::language_generation.load(), g);
    i18n::set_language(Language::English);
    EXPECT_EQ(i18n::current_language.load(), 1);
    EXPECT_EQ(i18n::language_generation.load(), g + 1);
    i18n::set_language(Language::English);
    i18n::set_language(Language::German);
    // Four calls since g was read, but only two changes: German to English, then English back to
    // German.
    EXPECT_EQ(i18n::language_generation.load(), g + 2);
}
