// The local player's three recurring decisions: the moon stand and stockade windows and the turn
// bar, built hidden at start and shown, filled and lit each frame; and the record of the clicks on
// them, on the prompt's chips and button and on the shop's options, which the show takes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "hud/layout.hpp"
#include "hud/text.hpp"
#include "shop/shop.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::choice {

// The role of an element the per-frame system touches; the item roles carry their slot 0..2.
struct ChoiceUi {
    enum class Kind : std::uint8_t {
        MoonPanel, MoonBuy, MoonMoveOn, MoonPrice,
        JailPanel, JailBail, JailTry, JailGold,
        TurnBar, RollButton, BoardButton, ItemButton, ItemIcon, ItemName,
    };
    Kind kind = Kind::MoonPanel;
    std::uint32_t slot = 0;
    friend bool operator==(const ChoiceUi&, const ChoiceUi&) = default;
};

// Which of the moon window and the turn bar is due.
struct DueWindows {
    bool moon = false;
    bool turn = false;
    friend bool operator==(const DueWindows&, const DueWindows&) = default;
};
// VAKLE_DEV_CHOICE "moon", "roll" or "jail" forces its window; otherwise the game decides.
DueWindows dev_choice(const show::BoardGame& game, const show::Stage& stage);
// The stockade window: VAKLE_DEV_CHOICE "jail", or the local seat's own stockade prompt.
bool jail_due(const show::BoardGame& game, const show::Stage& stage);

// The local seat's numbers the windows show: zeros and no items without a local seat; under any
// VAKLE_DEV_CHOICE an empty item list stands in as all three items.
struct LocalSeat {
    std::uint32_t gold = 0;
    std::uint32_t rounds = 0;
    std::vector<rules::Item> items;
    bool bail_disabled = true;
};
LocalSeat local_seat(const show::BoardGame& game);

inline constexpr std::uint32_t MOON_PRICE = 20;
inline constexpr std::uint32_t BAIL = 5;
inline constexpr std::uint32_t BREAK_OUT_ROLL = 8;

// A choice button's colours: lit under the pointer unless disabled.
struct ButtonLook {
    engine::ui::Color background;
    engine::ui::Color border;
};
ButtonLook button_look(bool hovered, bool disabled);

void spawn_choice_panels(engine::Commands commands, engine::Res<hud::Art> art);

void update_choice_panels(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                          engine::Res<shop::ItemIcons> icons,
                          engine::Query<const ChoiceUi, engine::Opt<const engine::ui::Hovered>,
                                        engine::Opt<engine::ui::UiVisibility>, engine::Opt<engine::ui::Node>,
                                        engine::Opt<engine::ui::BackgroundColor>, engine::Opt<engine::ui::BorderColor>,
                                        engine::Opt<engine::ui::ImageNode>, engine::Opt<engine::ui::Text>>
                              nodes);

// The local player's answer since the show last took it (taken and cleared by the show), from
// clicks and, while a yes-no window waits for the show to decide, from keys and pad buttons too
// (the show records those here). The last answer given wins: a yes (`first`, or an option
// `choice`, which a chip's click confirms together with the prompt button around it) and a no
// (`second`) drop each other, and an item drops both.
struct Clicks {
    std::optional<std::uint32_t> item;
    std::optional<std::uint32_t> choice;
    bool first = false;
    bool second = false;
    void answer_first();
    void answer_second();
    void answer_choice(std::uint32_t index);
    void answer_item(std::uint32_t slot);
    friend bool operator==(const Clicks&, const Clicks&) = default;
};

// What the clicked element adds to the record, for the element's components and the windows due.
struct Clicked {
    const hud::PromptChoice* chip = nullptr;
    bool prompt_button = false;
    const ChoiceUi* choice = nullptr;
    const shop::ShopUi* shop = nullptr;
};
// Returns whether anything was set.
bool apply_click(Clicks& clicks, const Clicked& clicked, const show::BoardGame& game, const show::Stage& stage);

// Global click observer: at each step of the click's bubbling, the current entity's role.
void record_click(engine::On<engine::ui::UiClick> click, engine::Res<show::BoardGame> game,
                  engine::Res<show::Stage> stage, engine::ResMut<Clicks> clicks,
                  engine::Query<engine::Opt<const hud::PromptChoice>, engine::Opt<const hud::PromptButton>,
                                engine::Opt<const ChoiceUi>, engine::Opt<const shop::ShopUi>>
                      roles);

}  // namespace vakle::choice
