// The board HUD's nodes, spawned once at start: seat cards, top bar, banner, prompt strip, feed,
// dice box, floaters and results panel.
#pragma once

#include <cstdint>

#include "engine/app.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "hud/text.hpp"
#include "portrait/portraits.hpp"

namespace vakle::hud {

// One variant per HUD panel; only the seat card carries its seat.
struct Panel {
    enum class Kind : std::uint8_t { Seat = 0, TopBar = 1, Feed = 2, Banner = 3, Prompt = 4, Results = 5 };
    Kind kind = Kind::Seat;
    std::uint32_t seat = 0;
    friend bool operator==(const Panel&, const Panel&) = default;
};

// The live value a text shows, with its seat or line (0 where there is none).
struct Label {
    enum class Kind : std::uint8_t {
        Place = 0, Name = 1, Moons = 2, Gold = 3, CardLine = 4, Round = 5, Prophecy = 6,
        FeedLine = 7, Title = 8, BannerText = 9, Results = 10,
    };
    Kind kind = Kind::Place;
    std::uint32_t index = 0;
    friend bool operator==(const Label&, const Label&) = default;
};

struct PromptButton {};
struct JailBadge {
    std::uint32_t seat = 0;
};
struct DiceBox {};
struct DiceText {};
struct FloaterText {
    std::uint32_t index = 0;
};

engine::ui::Color night(float alpha = 1.0f);
engine::ui::Color coral(float alpha = 1.0f);
engine::ui::Color grey(float alpha = 1.0f);
engine::ui::Color seat_colour(std::uint32_t seat, float alpha = 1.0f);

inline constexpr std::uint32_t FEED_LINES = 5;
// The seat cards: each in its corner this far from both edges, this wide.
inline constexpr float SEAT_CARD_EDGE = 18.0f;
inline constexpr float SEAT_CARD_WIDTH = 330.0f;
// The board view's button: this far from the right edge and the top, about this tall (its
// paddings, border and one line of 14 px text).
inline constexpr float VIEW_BUTTON_RIGHT = 16.0f;
inline constexpr float VIEW_BUTTON_TOP = 170.0f;
inline constexpr float VIEW_BUTTON_HEIGHT = 38.0f;
inline constexpr std::uint32_t FLOATERS = 8;

// Start-up system: spawns every HUD node once.
void spawn_hud(engine::Commands commands, engine::Res<Art> art, engine::Res<portrait::Portraits> portraits);

}  // namespace vakle::hud

namespace vakle::hud {

// Registers the board interface: its resources (Counting, Clicks, ItemIcons); at start, in one
// chain, the fonts and pictures, the HUD nodes, the shop window and the choice windows; every frame
// the font pass, the HUD texts, the prompt, the stockade badges, the shop, the icon loads and the
// choice windows; the click recorder as a global click observer.
struct HudPlugin : engine::PluginBase<HudPlugin> {
    void build(engine::App& app) override;
};

}  // namespace vakle::hud
