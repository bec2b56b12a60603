// The update card on every title panel (download, ready, manual, back, news or the folded pill),
// the version line and the corner row with the badge and the feedback button, their hover
// colours, and the click observer that carries out the card buttons' actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/observer.hpp"
#include "engine/plugins.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "menu/widgets.hpp"
#include "common/settings.hpp"
#include "update/updates.hpp"

namespace vakle::update {

// The update module's log target.
inline auto logger() { return engine::log_target("vakle::update"); }

// The colours of the update screens.
engine::ui::Color gold(float alpha = 1.0f);
engine::ui::Color dark_blue(float alpha = 1.0f);
engine::ui::Color warm_white();
engine::ui::Color grey_blue();
engine::ui::Color light_gold();
engine::ui::Color hover_blue();

// The card's root: the face key it was built for and the language generation of its texts.
struct UpdateCard {
    std::string face;
    std::uint32_t shown_language = 0;
};

// The action of a card button, the folded pill or the patch-notes window's close button.
struct CardButton {
    enum class Action : std::uint8_t { Restart, Later, Open, Fold, Show, Notes, CloseNotes };
    Action action = Action::Later;
    std::string address;  // Open: the download page
    friend bool operator==(const CardButton&, const CardButton&) = default;
};

// The first button of a button row.
struct Main {};
// The fill of the download bar.
struct LoadBar {};
// The version line of a title panel.
struct VersionLine {};
// The feedback button of a title panel.
struct FeedbackButton {};

// The face key: "back <version>", "load <version>", "ready <version>", "manual <version>",
// "news", "folded" or "" (no card).
std::string face_key(const quorvex_update::StartOutcome* outcome, const Updates& updates, bool has_news);

// The first six characters of the build id (all of it when shorter), never cut inside one.
std::string short_build(std::string_view id);

using TitlePanels = engine::Query<engine::Entity, engine::Opt<const engine::Children>, engine::With<menu::TitlePanel>>;
using CardRoots = engine::Query<const UpdateCard>;
using Marked = engine::Query<engine::Entity, engine::With<VersionLine>>;
using LoadBars = engine::Query<engine::ui::Node, engine::With<LoadBar>>;

// Every frame: decides news_open once, picks the face key and keeps every title panel's corner
// and card current (a card is rebuilt whole on a new face or language; the bar follows the
// download).
void update_card(engine::Commands commands, engine::ResMut<Updates> updates, engine::Res<Settings> settings,
                 std::optional<engine::Res<StartCheck>> check, TitlePanels panels,
                 CardRoots cards, Marked version_lines, LoadBars bars);

using CardButtons = engine::Query<const CardButton, engine::Opt<const engine::ui::Hovered>, engine::Opt<const Main>,
                                  engine::ui::BackgroundColor>;
// Every frame: the card buttons' backgrounds by hover, written only on a change.
void card_buttons(CardButtons buttons);

using FeedbackButtons = engine::Query<engine::Opt<const engine::ui::Hovered>, engine::ui::BackgroundColor,
                                      engine::ui::BorderColor, engine::With<FeedbackButton>>;
// Every frame: the feedback button's border and background by hover.
void feedback_button(FeedbackButtons buttons);

// Click observer of the card buttons, the pill and the patch-notes window's close button.
void restart(engine::On<engine::ui::UiClick> click, engine::Query<const CardButton> buttons,
             engine::ResMut<Updates> updates, engine::ResMut<Settings> settings, engine::Res<UpdateHooks> hooks,
             engine::MessageWriter<engine::AppExit> exit);

}  // namespace vakle::update
