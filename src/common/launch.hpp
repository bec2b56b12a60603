// Launch options read from the environment at start, and the window size and unattended-run
// switches of the start-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vakle {

enum class StartScreen : std::uint8_t { Title = 0, Lobby = 1, DevOnline = 2, Settings = 3, Minigames = 4, Auto = 5 };

// Rounds offered by the menus; the rounds choice indexes this list.
inline constexpr std::array<std::uint32_t, 4> ROUND_CHOICES{5, 10, 15, 20};

// The fifteen minigame ids in kind order.
inline constexpr std::array<std::string_view, 15> MINIGAME_IDS{
    "kloppe", "feuerball", "murloc", "gnoll", "schaf", "boden", "bombe", "walze",
    "schnee", "riese", "sprint", "formel", "muenzen", "faesser", "kanone"};

// The kind of a minigame id (exact, case-sensitive).
std::optional<std::uint8_t> minigame_kind(std::string_view id);

// How the menus begin (the title menu's first state is made from it).
struct LaunchOptions {
    StartScreen start_screen = StartScreen::Title;
    bool auto_play = false;
    std::size_t rounds_choice = 1;
    std::uint64_t menu_page = 0;
    std::optional<std::uint8_t> single_kind;  // set when VAKLE_SINGLE is a minigame id
    std::uint64_t single_level = 0;
    std::uint64_t dev_hero = 0;
    std::uint64_t seed = 0;

    bool operator==(const LaunchOptions&) const = default;
};

// Builds the options from the environment and the match seed; never fails.
LaunchOptions launch_options(std::uint64_t seed);

// The largest window side asked for; the hidden render target is clamped again to the device.
inline constexpr std::uint32_t MAX_WINDOW_SIDE = 16384;

// The window size from VAKLE_SHOT_SIZE ("width height"), else 1600 x 900; each side clamped to
// 1 ... MAX_WINDOW_SIDE with a warning.
std::pair<std::uint32_t, std::uint32_t> window_size();

// True when any of VAKLE_HIDDEN, VAKLE_RECORD, VAKLE_SHOT, VAKLE_SHOT_SIZE, VAKLE_AUDIT is set.
bool headless_flags();

}  // namespace vakle
