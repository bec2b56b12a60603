// The title menu's state: one resource for the whole run; its screen byte says which screen shows
// (5: a game runs and the menu is closed).
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/entity.hpp"

namespace vakle {
struct LaunchOptions;
}  // namespace vakle

namespace vakle::menu {

inline constexpr std::uint8_t SCREEN_TITLE = 0;
inline constexpr std::uint8_t SCREEN_NEW_GAME = 1;
inline constexpr std::uint8_t SCREEN_ONLINE = 2;
inline constexpr std::uint8_t SCREEN_SETTINGS = 3;
inline constexpr std::uint8_t SCREEN_MINIGAMES = 4;
inline constexpr std::uint8_t SCREEN_IN_GAME = 5;

// An extra hero model of another player in the online lobby: model entity, hero 0..15, and the
// player's id in the group.
struct Preview {
    engine::Entity entity;
    std::uint32_t hero = 0;
    std::uint64_t member = 0;

    friend bool operator==(const Preview&, const Preview&) = default;
};

struct TitleMenu {
    std::optional<std::uint32_t> lobby_seat;  // the seat the online group gave this player
    bool swatch_hovered = false;
    std::uint32_t hovered_seat = 0;
    bool single = false;    // the new-game screen plays one minigame
    std::uint8_t kind = 0;  // that minigame's kind, 0..14
    std::vector<Preview> previews;
    std::optional<float> flight_yaw;    // radians
    std::optional<float> flight_pitch;  // radians
    bool stage_turn = false;
    float stage_yaw = 0.0f;  // radians
    std::optional<glm::vec3> stage_spot;
    std::uint32_t cursor = 0;
    std::uint32_t hero = 0;    // row of the hero table
    std::uint32_t seat = 0;    // 0 red, 1 blue, 2 green, 3 gold
    std::uint32_t rounds = 0;  // index into ROUND_CHOICES
    std::uint8_t teams = 0;    // 0 free-for-all, 1 two against two, 2 one against three
    std::uint8_t card = 0;     // the minigame card selected last
    std::optional<engine::Entity> hero_preview;
    std::uint32_t preview_hero = 0;
    std::uint64_t seed = 0;  // the next start's seed: the start-up seed, then one draw per start
    std::optional<engine::Entity> root;  // the widget tree
    float tip_timer = 0.0f;              // seconds
    std::uint32_t text_generation = 0;
    float clock = 0.0f;  // seconds
    bool started = false;
    bool closing = false;
    std::uint8_t screen = SCREEN_TITLE;

    friend bool operator==(const TitleMenu&, const TitleMenu&) = default;
};

// The menu at launch, from the launch options: the start screen (closed at once for an
// unattended game), the cursor, rounds, single minigame, team mode, hero (taken modulo the
// sixteen heroes) and seed; everything else zero, false or empty.
TitleMenu initial_menu(const LaunchOptions& options);

// A click on a menu arrow: its row (none for the hero arrows) and step (-1 or +1).
struct ArrowClick {
    std::optional<std::uint32_t> row;
    std::int32_t step = 0;

    friend bool operator==(const ArrowClick&, const ArrowClick&) = default;
};

// A click on a menu button: the screen it belongs to and its index there.
struct ButtonClick {
    std::uint8_t screen = 0;
    std::uint32_t index = 0;

    friend bool operator==(const ButtonClick&, const ButtonClick&) = default;
};

// Resource: the menu widgets' clicks since the last frame; the first click of each kind is kept
// until drive_menu takes it.
struct MenuClicks {
    std::optional<ArrowClick> arrow;
    std::optional<ButtonClick> button;

    friend bool operator==(const MenuClicks&, const MenuClicks&) = default;
};

// Resource: the seat of the colour swatch clicked since the last frame.
struct SeatClick {
    std::optional<std::uint32_t> seat;

    friend bool operator==(const SeatClick&, const SeatClick&) = default;
};

}  // namespace vakle::menu
