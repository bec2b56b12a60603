/*
 * Looks up and formats the game's texts from Fluent bundles, one for German and one for English.
 * The bundles are built from embedded files on first use and are constant afterwards, so lookups
 * share them without a lock. A lookup tries the current language, then German, and finally returns
 * the key itself. The current language is an atomic index, changed through set_language, which
 * also raises a generation counter. Server messages and remaining times are built on the same
 * lookup.
 */
#include "common/i18n.hpp"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

#include "engine/embedded.hpp"
#include "platform/utf8.hpp"

namespace vakle::i18n {

namespace fl = platform::fluent;

// Read as an index into the bundles: 1 selects English and any other value German, so
// Language::English has to convert to 1.
std::atomic<std::uint8_t> current_language{0};
std::atomic<std::uint32_t> language_generation{0};

namespace {

// The order fixes the bundle indexes: other functions rely on German at 0 and English at 1.
constexpr std::array<std::string_view, 2> TAGS = {"de", "en"};

// A whole number in the signed 64-bit range: an optional sign, then decimal digits only.
std::optional<std::int64_t> whole_number(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    // Accumulated as a negative number so that the lowest value fits.
    std::int64_t v = 0;
    constexpr std::int64_t LOW = std::numeric_limits<std::int64_t>::min();
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // Checks the step before taking it, as signed overflow is undefined. At v =
        // -922337203685477580 a digit 8 still fits and reaches the lowest value, while 9 is
        // refused.
        if (v < (LOW + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only
        // with a minus sign.
        if (v == LOW) return std::nullopt;
        v = -v;
    }
    return v;
}

struct Bundles {
    std::array<fl::Bundle, 2> bundles{fl::Bundle(std::string(TAGS[0])), fl::Bundle(std::string(TAGS[1]))};
};

Bundles build_bundles() {
    Bundles out;
    for (std::size_t lang = 0; lang < TAGS.size(); ++lang) {
        fl::Bundle& bundle = out.bundles[lang];
        // Otherwise Fluent wraps inserted values in invisible Unicode direction marks, which would
        // end up in the text.
        bundle.set_use_isolating(false);
        for (const auto& file : message_files()) {
            if (file.language != TAGS[lang]) continue;
            const auto text = file_text(file);
            if (!text) {
                spdlog::warn("i18n: {}/{}: not built into the program", file.language, file.name);
                continue;
            }
            detail::add_file(bundle, file.language, file.name, *text);
        }
    }
    return out;
}

const Bundles& all_bundles() {
    static const Bundles bundles = build_bundles();
    return bundles;
}

const fl::Bundle& current_bundle() {
    return all_bundles().bundles[current_language.load() == 1 ? 1 : 0];
}

const fl::Pattern* value_of(const fl::Bundle& b, std::string_view key) {
    const fl::Entry* e = b.get_message(key);
    // A message may consist of attributes alone; without a value it counts as missing. The pointer
    // refers into the bundle.
    return e && e->value ? &*e->value : nullptr;
}

void report_missing(std::string_view key) {
    static std::mutex lock;
    static std::set<std::string, std::less<>> reported;
    std::lock_guard guard(lock);
    // Each key is reported once. It is recorded even while warnings are off, so turning them on
    // later does not bring it up again.
    if (reported.emplace(key).second && spdlog::should_log(spdlog::level::warn))
        spdlog::warn("i18n: no text for '{}'", key);
}

}  // namespace

void detail::add_file(fl::Bundle& bundle, std::string_view language, std::string_view name,
                      std::string_view text) {
    // Errors are only logged; the entries that did parse are still added.
    auto parsed = fl::parse(text);
    if (!parsed.errors.empty()) {
        spdlog::warn("i18n: {}/{}: {} error(s), e.g. {}", language, name, parsed.errors.size(),
                     parsed.errors.front().to_string());
    }
    const auto clashes = bundle.add_resource(std::move(parsed.resource));
    if (!clashes.empty()) {
        spdlog::warn("i18n: {}/{}: {} key(s) twice, e.g. {}", language, name, clashes.size(),
                     clashes.front().to_string());
    }
}

std::array<MessageFile, 20> message_files() {
    // The size must cover the two tags times the length of FILE_NAMES, or the loop would write
    // past the end.
    std::array<MessageFile, 20> files{};
    std::size_t i = 0;
    for (const auto tag : TAGS)
        for (const auto name : FILE_NAMES) files[i++] = MessageFile{tag, name};
    return files;
}

std::optional<std::string_view> file_text(const MessageFile& file) {
    std::string name = "vakle/texts/";
    name.append(file.language).append("/").append(file.name);
    return engine::embedded::text(name);
}

// Forces the build now, so that the first lookup doesn't pay for the parsing.
void init_bundles() { (void)all_bundles(); }

const fl::Bundle& bundle(Language language) {
    return all_bundles().bundles[language == Language::English ? 1 : 0];
}

std::string detail::lookup(const fl::Bundle& chosen, const fl::Bundle& german, std::string_view key,
                           const fl::Args* args) {
    if (const auto* p = value_of(chosen, key)) return chosen.format_pattern(*p, args).text;
    // Formats with the German bundle too, so that the pattern is resolved against the messages and
    // language rules it belongs to.
    if (const auto* p = value_of(german, key)) return german.format_pattern(*p, args).text;
    report_missing(key);
    return std::string(key);
}

std::string tr(std::string_view key, const fl::Args* args) {
    return detail::lookup(current_bundle(), all_bundles().bundles[0], key, args);
}

std::string tr(std::string_view key, const fl::Args& args) { return tr(key, &args); }

std::optional<std::string> text_in(Language language, std::string_view key) {
    const fl::Bundle& b = bundle(language);
    const auto* p = value_of(b, key);
    if (!p) return std::nullopt;
    return b.format_pattern(*p).text;
}

std::string time_left_text(std::string_view minutes) {
    const auto m = whole_number(minutes);
    // Negative and unreadable values both mean no limit.
    if (!m || *m < 0) return tr("time-forever");
    fl::Args args;
    if (*m < 120) {
        // Zero is shown as one minute.
        args.set("n", std::max<std::int64_t>(*m, 1));
        return tr("time-minutes", args);
    }
    if (*m < 2880) {
        // Rounds up to started hours: 120 gives 2 and 121 gives 3. Days below work the same way,
        // 2881 minutes giving 3.
        args.set("n", *m / 60 + (*m % 60 != 0 ? 1 : 0));
        return tr("time-hours", args);
    }
    args.set("n", *m / 1440 + (*m % 1440 != 0 ? 1 : 0));
    return tr("time-days", args);
}

std::string server_text(std::string_view code, std::string_view fallback,
                        const std::vector<std::pair<std::string, std::string>>& args) {
    const std::string key = "server-" + std::string(code);
    // Checks both bundles first, so that an unknown code yields the fallback instead of a
    // missing-text warning and the bare key.
    if (code.empty() || (!value_of(current_bundle(), key) && !value_of(all_bundles().bundles[0], key)))
        return std::string(fallback);
    fl::Args list;
    for (const auto& [name, value] : args) {
        // Passed as a number so that messages can choose plural forms by it; other values stay
        // text.
        if (const auto n = whole_number(value))
            list.set(name, *n);
        else
            list.set(name, value);
        // A message can then use the finished phrase as well as the raw count: "90" also sets left
        // to the time-minutes text for 90.
        if (name == "minutes") list.set("left", time_left_text(value));
    }
    return tr(key, list);
}

// Only the first two letters decide, in either case, so "de-AT" and "DE" are German, and "english"
// is English.
std::optional<Language> tag_language(std::string_view tag) {
    if (tag.size() < 2) return std::nullopt;
    // The third byte must begin a character, not continue the second one.
    if (tag.size() > 2 && (static_cast<unsigned char>(tag[2]) & 0xC0) == 0x80) return std::nullopt;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const char a = lower(tag[0]);
    const char b = lower(tag[1]);
    if (a == 'd' && b == 'e') return Language::German;
    if (a == 'e' && b == 'n') return Language::English;
    return std::nullopt;
}

// The first source with a known tag wins: VAKLE_LANG, then the setting, then the system. An
// unknown tag falls through to the next source.
Language pick_language(std::string_view settings_language) {
    if (const char* env = std::getenv("VAKLE_LANG"); env && platform::utf8::is_valid(env))
        if (const auto l = tag_language(env)) return *l;
    if (const auto l = tag_language(settings_language)) return *l;
    std::optional<std::string> first;
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        // Only the most preferred locale counts: a system listing French before German gets
        // English.
        if (locales[0].language) {
            first = locales[0].language;
            if (locales[0].country) first->append("-").append(locales[0].country);
        }
        // The strings belong to this allocation and were copied into first beforehand.
        SDL_free(locales);
    }
    if (!first) return Language::English;
    return tag_language(*first) == Language::German ? Language::German : Language::English;
}

void set_language(Language language) {
    const auto value = static_cast<std::uint8_t>(language);
    // The exchange tells whether the value really changed, so setting the same language again
    // leaves the counter alone. The language is stored before the counter rises, so whoever sees
    // the new count also sees that change.
    if (current_language.exchange(value) != value) language_generation.fetch_add(1);
}

}  // namespace vakle::i18n
