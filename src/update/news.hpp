// The built-in what's-new and patch-notes texts, their line reader, and the rule that picks the
// what's-new lines the update card and the patch-notes window show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_update/start.hpp"

namespace vakle::update {

// At most this many what's-new lines are shown.
inline constexpr std::size_t NEWS_COUNT = 12;

inline constexpr std::string_view NEWS_DE = "embedded://tools/NEUES.txt";
inline constexpr std::string_view NEWS_EN = "embedded://tools/NEWS.txt";
inline constexpr std::string_view NOTES_DE = "embedded://tools/PATCHNOTES.txt";
inline constexpr std::string_view NOTES_EN = "embedded://tools/PATCHNOTES.en.txt";

// The next kept line from `rest` on: lines end at "\n" (a "\r" before it belongs to the break),
// are trimmed of Unicode white space, and skipped when empty or starting with "#". `rest` moves
// past every line read. None at the end of the text.
std::optional<std::string_view> next_text_line(std::string_view& rest);

// The first `count` kept lines of the text, copied.
std::vector<std::string> news_lines(std::string_view text, std::size_t count);

// The built-in what's-new and patch-notes texts of the current language (empty when missing).
std::string_view builtin_news();
std::string_view builtin_notes();

// The what's-new lines: the notes of a version on trial for a player whose language is not
// English, else the first twelve kept lines of the built-in what's-new text.
std::vector<std::string> whats_new(const quorvex_update::StartOutcome* outcome);

// The Unicode white space at either end of a UTF-8 text removed.
std::string_view trim_unicode(std::string_view text);

}  // namespace vakle::update
