// Player-facing texts: the German and English Fluent bundles compiled into the program, the
// current language with its change counter, and the lookups with their fallbacks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fluent.hpp"

namespace vakle::i18n {

enum class Language : std::uint8_t { German = 0, English = 1 };

// The text language: 0 German (the default and the fallback), 1 English; any other value reads
// as German.
extern std::atomic<std::uint8_t> current_language;
// Rises by one with every change of current_language; screens holding texts rebuild on a change.
extern std::atomic<std::uint32_t> language_generation;

// One embedded message file.
struct MessageFile {
    std::string_view language;  // "de" or "en"
    std::string_view name;      // e.g. "board.ftl"
};

// The twenty message files: all German ones first, each language's in this name order.
inline constexpr std::array<std::string_view, 10> FILE_NAMES = {
    "board.ftl", "boards.ftl", "common.ftl", "hud.ftl",      "menu.ftl",
    "minigame.ftl", "pause.ftl", "server.ftl", "settings.ftl", "system.ftl"};
std::array<MessageFile, 20> message_files();
// The text of one embedded file; none when the program was built without it.
std::optional<std::string_view> file_text(const MessageFile& file);

// Builds both bundles once (thread-safe) and logs parse errors and twice-defined keys per file.
// Every lookup calls it; start-up calls it early so broken files are reported at once.
void init_bundles();
// The bundle of a language, built on first use.
const platform::fluent::Bundle& bundle(Language language);

// The text of a key in the current language with the arguments; else the German text; else the
// key itself (logged once per key for the whole run).
std::string tr(std::string_view key, const platform::fluent::Args* args = nullptr);
std::string tr(std::string_view key, const platform::fluent::Args& args);

// The value of a key in one language's bundle, without arguments and without fallback.
std::optional<std::string> text_in(Language language, std::string_view key);

// The text of a notice or refusal code from the game service ("server-" + code), with the
// service's argument pairs; the service's own text when the code has no key.
std::string server_text(std::string_view code, std::string_view fallback,
                        const std::vector<std::pair<std::string, std::string>>& args);

// "time-forever", "time-minutes", "time-hours" or "time-days" for a number of minutes given as text.
std::string time_left_text(std::string_view minutes);

// German, English, or none (undecided) for a language tag such as "de-AT" or "English".
std::optional<Language> tag_language(std::string_view tag);

// The language to use: VAKLE_LANG, else the settings' language, else the operating system's first
// preferred language (English when there is none or it is neither German nor English).
Language pick_language(std::string_view settings_language);

// Stores the language; the generation rises when it changed.
void set_language(Language language);

namespace detail {
// Parses one message file into a bundle: warns "i18n: {lang}/{name}: ..." with the first parse
// error or twice-defined key, and keeps every entry that parsed.
void add_file(platform::fluent::Bundle& bundle, std::string_view language, std::string_view name,
              std::string_view text);

// The lookup of tr over given bundles: the chosen one, then the German one, then the key itself.
std::string lookup(const platform::fluent::Bundle& chosen, const platform::fluent::Bundle& german,
                   std::string_view key, const platform::fluent::Args* args);
}  // namespace detail

}  // namespace vakle::i18n
