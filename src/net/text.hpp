// What the game shows of a peer's or the service's text (names, chat lines, set-up strings,
// notices): the characters a player can type, a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vakle::net {

// The characters of a name shown for a player, and of a set-up's build id.
inline constexpr std::size_t NAME_CHARS = 16;
inline constexpr std::size_t BUILD_CHARS = 40;
// The characters of a whole account name (a BattleTag with its '#' and number), and of each
// argument the service fills into one of the game's texts.
inline constexpr std::size_t ACCOUNT_CHARS = 32;
// The characters of the service's own wording of a notice or refusal: two lines of the notice.
inline constexpr std::size_t NOTICE_CHARS = 160;

// Whether a character (one code point) is one the player can type into a line: a letter, mark,
// number, punctuation, symbol or space of any script, or one of the two zero-width joiners; not
// a control or line separator, another invisible format character, a private-use or unassigned
// code point, nor the replacement character that stands for broken text.
bool printable(char32_t c);

// A received text as the interface shows it: every control or white-space character becomes one
// blank (a line feed cannot start a line of its own), every other character the player could not
// type is dropped, broken UTF-8 with it, and the rest is cut to `limit` characters (code points);
// a character whose marks the cut would part from it goes whole.
std::string shown_text(std::string_view text, std::size_t limit);

// Whether a shown text is empty or only blanks.
bool blank(std::string_view text);

}  // namespace vakle::net
