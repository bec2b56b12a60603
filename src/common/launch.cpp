/*
 * Turns environment variables into the choices made at start: which menu opens, how big the window
 * is and whether the run goes unattended. No state is kept here, so each function can be called
 * alone and in any order. Input that does not fit falls back instead of failing: an unknown menu
 * name opens the title, and a size that cannot be read gives the default window.
 */
#include "common/launch.hpp"

#include <algorithm>
#include <string>

#include <spdlog/spdlog.h>

#include "common/env.hpp"

namespace vakle {

// The position in MINIGAME_IDS is the kind, so reordering that list renumbers the minigames;
// "murloc" gives 2.
std::optional<std::uint8_t> minigame_kind(std::string_view id) {
    for (std::size_t i = 0; i < MINIGAME_IDS.size(); ++i)
        if (MINIGAME_IDS[i] == id) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

LaunchOptions launch_options(std::uint64_t seed) {
    LaunchOptions o;
    // This is an index, not a number of rounds: 1 means 10 rounds. VAKLE_ROUNDS=15 makes it 2,
    // while 12 is not offered and leaves it at 1.
    o.rounds_choice = 1;
    if (const auto rounds = env_u32("VAKLE_ROUNDS")) {
        for (std::size_t i = 0; i < ROUND_CHOICES.size(); ++i)
            if (ROUND_CHOICES[i] == *rounds) o.rounds_choice = i;
    }

    // The order sets the precedence: VAKLE_AUTO beats the two online switches, and VAKLE_MENU is
    // read only when none of them is set.
    if (env_set("VAKLE_AUTO")) {
        o.start_screen = StartScreen::Auto;
    } else if (env_set("VAKLE_DEV_HOST") || env_set("VAKLE_DEV_JOIN")) {
        o.start_screen = StartScreen::DevOnline;
    } else {
        const auto menu = env_text("VAKLE_MENU");
        if (menu == "lobby") o.start_screen = StartScreen::Lobby;
        else if (menu == "settings") o.start_screen = StartScreen::Settings;
        else if (menu == "minigames") o.start_screen = StartScreen::Minigames;
        else o.start_screen = StartScreen::Title;
    }

    o.menu_page = env_set("VAKLE_SINGLE") ? 2 : 0;
    o.dev_hero = env_number("VAKLE_DEV_HERO").value_or(seed % 16);
    // An unknown id leaves the kind empty, yet menu_page is still 2, since that depends only on
    // the variable being set.
    if (const auto single = env_text("VAKLE_SINGLE")) o.single_kind = minigame_kind(*single);
    // The remainder keeps the level within 0 to 2; 5 becomes 2.
    o.single_level = env_number("VAKLE_SINGLE_KIND").value_or(0) % 3;
    o.auto_play = env_set("VAKLE_AUTO");
    o.seed = seed;
    return o;
}

std::pair<std::uint32_t, std::uint32_t> window_size() {
    constexpr std::pair<std::uint32_t, std::uint32_t> fallback{1600, 900};
    const auto text = env_text("VAKLE_SHOT_SIZE");
    if (!text) return fallback;
    // Split at runs of white space (ASCII and the common Unicode spaces).
    std::vector<std::string> pieces;
    std::string piece;
    const std::string& s = *text;
    // Returns the byte length of the white space starting at i, or 0 for any other byte.
    // Multi-byte spaces are matched whole, so a lead byte shared with other characters does not
    // split them.
    auto white_len = [&](std::size_t i) -> std::size_t {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
        // Reading past the end yields 0, which matches no continuation byte, so a sequence cut off
        // at the end counts as plain text.
        auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
        if (c == 0xC2 && (at(i + 1) == 0x85 || at(i + 1) == 0xA0)) return 2;
        if (c == 0xE1 && at(i + 1) == 0x9A && at(i + 2) == 0x80) return 3;
        if (c == 0xE2 && at(i + 1) == 0x80 && ((at(i + 2) >= 0x80 && at(i + 2) <= 0x8A) || at(i + 2) == 0xA8 ||
                                               at(i + 2) == 0xA9 || at(i + 2) == 0xAF))
            return 3;
        if (c == 0xE2 && at(i + 1) == 0x81 && at(i + 2) == 0x9F) return 3;
        if (c == 0xE3 && at(i + 1) == 0x80 && at(i + 2) == 0x80) return 3;
        return 0;
    };
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t w = white_len(i)) {
            // Skipping empty pieces makes a run of spaces one separator. The clear is needed
            // because a moved-from string has unspecified content.
            if (!piece.empty()) pieces.push_back(std::move(piece)), piece.clear();
            i += w;
        } else {
            piece.push_back(s[i++]);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    // Pieces after the second are ignored, while "800x600" is a single piece and gives the
    // fallback.
    if (pieces.size() < 2) return fallback;
    const auto w = parse_u32(pieces[0]);
    const auto h = parse_u32(pieces[1]);
    if (!w || !h) return fallback;
    // No window or render target has a side of 0 or beyond the largest image a device makes.
    const auto clamped = [](std::uint32_t side) { return std::clamp<std::uint32_t>(side, 1, MAX_WINDOW_SIDE); };
    // For example, "0 20000" becomes 1 x 16384 and is logged.
    const std::pair<std::uint32_t, std::uint32_t> size{clamped(*w), clamped(*h)};
    if (size != std::pair{*w, *h})
        spdlog::warn("vakle: VAKLE_SHOT_SIZE {} x {} is out of range, taking {} x {}", *w, *h, size.first, size.second);
    return size;
}

bool headless_flags() {
    for (const char* name : {"VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_SHOT_SIZE", "VAKLE_AUDIT"})
        if (env_set(name)) return true;
    return false;
}

}  // namespace vakle
