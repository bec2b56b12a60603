/*
 * Reads the embedded news and patch-note texts line by line and picks what is shown as new.
 * next_text_line walks a view over the text and hands out trimmed lines until none is left;
 * news_lines copies a limited number of them. whats_new chooses between the notes of a version on
 * trial and the built-in text. The language is read at every call, so a change takes effect at the
 * next one.
 */
#include "update/news.hpp"

#include "engine/embedded.hpp"
#include "common/i18n.hpp"

namespace vakle::update {

namespace {

// The byte length of a Unicode white-space character at the start (or, with `back`, at the end)
// of the text; 0 when there is none.
std::size_t space_at(std::string_view t, bool back) {
    auto starts = [&](std::string_view s) {
        return t.size() >= s.size() && (back ? t.substr(t.size() - s.size()) == s : t.substr(0, s.size()) == s);
    };
    if (t.empty()) return 0;
    const char c = back ? t.back() : t.front();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
    for (std::string_view s : {"\xC2\x85", "\xC2\xA0"})
        if (starts(s)) return 2;
    for (std::string_view s : {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                               "\xE3\x80\x80"})
        if (starts(s)) return 3;
    // Eleven characters that differ in the last byte alone, so a loop builds them; the zero byte
    // ends the string for the view.
    for (char last = '\x80'; last <= '\x8A'; ++last) {
        const char s[] = {'\xE2', '\x80', last, '\0'};
        if (starts(s)) return 3;
    }
    return 0;
}

std::string_view builtin(std::string_view de, std::string_view en) {
    const bool english = i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English);
    return engine::embedded::text(english ? en : de).value_or(std::string_view{});
}

}  // namespace

// space_at gives a character's full byte length, so no UTF-8 sequence is cut in half.
std::string_view trim_unicode(std::string_view text) {
    while (const std::size_t n = space_at(text, false)) text.remove_prefix(n);
    while (const std::size_t n = space_at(text, true)) text.remove_suffix(n);
    return text;
}

std::optional<std::string_view> next_text_line(std::string_view& rest) {
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Moves on before the line is judged, so a skipped line isn't read again: in "a\r\n#b\nc"
        // the first call returns "a", the second passes "#b" and returns "c".
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        if (line.empty() || line.front() == '#') continue;
        return line;
    }
    return std::nullopt;
}

std::vector<std::string> news_lines(std::string_view text, std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
        const auto line = next_text_line(text);
        if (!line) break;
        lines.emplace_back(*line);
    }
    return lines;
}

std::string_view builtin_news() { return builtin(NEWS_DE, NEWS_EN); }
std::string_view builtin_notes() { return builtin(NOTES_DE, NOTES_EN); }

std::vector<std::string> whats_new(const quorvex_update::StartOutcome* outcome) {
    const bool english = i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English);
    // A null outcome, another kind of outcome or an empty list of trial notes falls through to the
    // built-in text.
    if (outcome && !english)
        if (const auto* trial = outcome->get<quorvex_update::StartOutcome::OnTrial>())
            if (!trial->state.notes.empty()) return trial->state.notes;
    return news_lines(builtin_news(), NEWS_COUNT);
}

}  // namespace vakle::update
