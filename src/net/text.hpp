// What the game shows of a peer's text (names, chat lines, set-up strings): the characters a
// player can type, a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vakle::net {

// The characters of a name shown for a player, and of a set-up's build id.
inline constexpr std::size_t NAME_CHARS = 16;
inline constexpr std::size_t BUILD_CHARS = 40;

// Whether a character (one code point) is one the player can type into a line: printable ASCII,
// Latin-1's letters and signs, and the typographic quotes, dashes, ellipsis and euro sign.
bool printable(char32_t c);

// A received text as the interface shows it: every control or white-space character becomes one
// blank (a line feed cannot start a line of its own), every other character the player could not
// type is dropped, broken UTF-8 with it, and the rest is cut to `limit` characters.
std::string shown_text(std::string_view text, std::size_t limit);

}  // namespace vakle::net
