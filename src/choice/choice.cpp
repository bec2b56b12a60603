/*
 * Spawns the moon, jail and turn panels hidden, shows the one that is due and turns clicks on them
 * into answers in Clicks. dev_choice and jail_due decide what is due from the game and the stage,
 * and both update_choice_panels and apply_click ask them, so a panel's button counts under the
 * same condition that makes the panel visible. ChoiceUi on each entity is the link: its kind and
 * slot tell the update what to write and the click what was meant. record_click feeds apply_click
 * and marks Clicks changed only when an answer was recorded.
 */
#include "choice/choice.hpp"

#include <string>

#include "boardview/view_button.hpp"
#include "common/env.hpp"
#include "hud/nodes.hpp"
#include "common/i18n.hpp"

namespace vakle::choice {

using namespace engine::ui;
using hud::FontRole;
using Kind = ChoiceUi::Kind;
using Mode = UiVisibility::Mode;

namespace {

constexpr std::size_t TURN_PROMPT = 0, MOON_PROMPT = 3, STOCKADE_PROMPT = 5;
constexpr float RESTING = 0.275f;

Color button_background(float alpha) { return Color::srgba(0.094f, 0.161f, 0.353f, alpha); }
Color button_hover() { return Color::srgba(0.16f, 0.3f, 0.62f, 0.98f); }

Node row(float gap) {
    Node n;
    n.column_gap = Val::px(gap);
    n.align_items = AlignItems::Center;
    return n;
}

// A button of the windows and the bar; `fill` spawns what it holds.
template <class F>
engine::EntityCommands spawn_button(engine::ChildSpawner& parent, float width, ChoiceUi role, F&& fill) {
    Node n = hud::column(Node{}, 8);
    n.width = Val::px(width);
    n.padding = UiRect::all(Val::px(14));
    n.border = UiRect::all(Val::px(3));
    // Hovered and the role are what update_choice_panels needs to restyle the button later; the
    // colours here match button_look for a button neither hovered nor disabled.
    auto button = parent.spawn(n, BackgroundColor{button_background(0.95f)}, BorderColor::all(hud::gold(RESTING)),
                               BorderRadius::all(14), Hovered{}, role);
    button.with_children(std::forward<F>(fill));
    return button;
}

// A labelled action button: its Words label and its key hint.
void spawn_action(engine::ChildSpawner& parent, float width, Kind kind, const char* key, const char* hint) {
    spawn_button(parent, width, {kind}, [&](engine::ChildSpawner& c) {
        hud::spawn_words(c, key, 24, hud::cream(), FontRole::Title);
        hud::spawn_hint_line(c, hint, hud::slate(), 18);
    });
}

// The moon stand and stockade windows share their frame.
Node window_node() {
    Node n = hud::column(hud::centred(600), 14);
    n.bottom = Val::px(24);
    n.padding = UiRect::all(Val::px(28));
    n.border = UiRect::all(Val::px(3));
    return n;
}

// The window starts hidden and shows only once update_choice_panels finds its kind due. `fill`
// runs during this call, so it may refer to the caller's locals.
void spawn_window(engine::Commands& commands, Kind kind, Color border, const engine::render::Handle<engine::render::Image>& coin,
                  auto&& fill) {
    commands
        .spawn(window_node(), BackgroundColor{hud::night(0.96f)}, BorderColor::all(border), BorderRadius::all(16),
               UiVisibility{Mode::Hidden}, GlobalZIndex{12}, ChoiceUi{kind})
        .with_children([&](engine::ChildSpawner& c) { fill(c, coin); });
}

// The text starts empty; update_choice_panels finds it by the kind in `line` and writes the
// current amounts.
void spawn_coin_line(engine::ChildSpawner& c, const engine::render::Handle<engine::render::Image>& coin, Kind line) {
    c.spawn(row(8)).with_children([&](engine::ChildSpawner& r) {
        r.spawn(hud::square(22), hud::picture(coin));
        hud::spawn_text(r, "", 20, hud::cream(), FontRole::Body).insert(ChoiceUi{line});
    });
}

Node buttons_row() {
    Node n;
    n.margin.top = Val::px(6);
    n.column_gap = Val::px(18);
    return n;
}

// `text` is empty on entities without a Text, so it is tested first. An equal text is left alone,
// as this runs for the same lines in each update.
void set_text(engine::Mut<Text>& text, std::string next) {
    if (text && text.get().text != next) text->text = std::move(next);
}

// The kinds whose colours follow button_look. BoardButton is not among them, so this code leaves
// it in its spawn colours.
bool is_button(Kind k) {
    return k == Kind::MoonBuy || k == Kind::MoonMoveOn || k == Kind::JailBail || k == Kind::JailTry ||
           k == Kind::RollButton || k == Kind::ItemButton;
}

}  // namespace

// At most one of the two results is true. A known value in the variable wins over the game state,
// and "jail" clears both so that only the jail window stands; any other value falls through to the
// normal rules.
DueWindows dev_choice(const show::BoardGame& game, const show::Stage& stage) {
    if (const auto dev = env_text("VAKLE_DEV_CHOICE")) {
        if (*dev == "moon") return {true, false};
        if (*dev == "roll") return {false, true};
        if (*dev == "jail") return {false, false};
    }
    // While the overview is open neither the moon window nor the turn bar is due, so their buttons
    // do not answer either.
    if (stage.overview) return {};
    // The moon prompt is looked at before the turn prompt and ends the search even when the final
    // ranking suppresses its window, so the turn bar cannot come up in its place.
    if (shop::own_prompt_due(game, MOON_PROMPT)) return {!stage.final_ranking, false};
    // The turn bar also waits until no walk is under way on the stage.
    if (shop::own_prompt_due(game, TURN_PROMPT)) return {false, !stage.final_ranking && !stage.walk};
    return {};
}

// Compares with an optional string, so an unset variable is simply unequal. Otherwise the jail
// window obeys the same two blocks as the moon window: the final ranking and the overview.
bool jail_due(const show::BoardGame& game, const show::Stage& stage) {
    if (env_text("VAKLE_DEV_CHOICE") == std::optional<std::string>("jail")) return true;
    return shop::own_prompt_due(game, STOCKADE_PROMPT) && !stage.final_ranking && !stage.overview;
}

// Without a local seat the result keeps its defaults. `at` throws if the seat number has no
// player, so local_seat must lie within the players.
LocalSeat local_seat(const show::BoardGame& game) {
    LocalSeat out;
    if (game.local_seat) {
        const auto& player = game.rules.players.at(*game.local_seat);
        out.gold = player.gold;
        out.rounds = player.jail_rounds;
        out.items = player.items;
        // Gold equal to BAIL is enough; the button is disabled from one coin less.
        out.bail_disabled = player.gold < BAIL;
    }
    // Any value of the variable fills an empty hand, so the item slots have something to show. The
    // third one, LuckCard, still gets no button in update_choice_panels.
    if (out.items.empty() && env_set("VAKLE_DEV_CHOICE"))
        out.items = {rules::Item::TrollDice, rules::Item::Hearthstone, rules::Item::LuckCard};
    return out;
}

// Disabled wins over hovered: such a button stays at alpha 0.45 with a 0.12 border even under the
// pointer, and so never looks as if it would react.
ButtonLook button_look(bool hovered, bool disabled) {
    const bool lit = hovered && !disabled;
    if (lit) return {button_hover(), hud::gold(1.0f)};
    return {button_background(disabled ? 0.45f : 0.95f), hud::gold(disabled ? 0.12f : RESTING)};
}

// Meant to run once, as each call spawns another set of panels. What depends on the game stays
// empty here and is filled by update_choice_panels.
void spawn_choice_panels(engine::Commands commands, engine::Res<hud::Art> art) {
    spawn_window(commands, Kind::MoonPanel, hud::gold(), art->coin, [&](engine::ChildSpawner& c, const auto& coin) {
        hud::spawn_words(c, "choice-moon-label", 16, hud::coral(), FontRole::Heavy);
        hud::spawn_words(c, "choice-moon-title", 36, hud::gold(), FontRole::Title);
        c.spawn(hud::square(96), hud::picture(art->moon));
        spawn_coin_line(c, coin, Kind::MoonPrice);
        c.spawn(buttons_row()).with_children([](engine::ChildSpawner& r) {
            spawn_action(r, 220, Kind::MoonBuy, "choice-moon-buy", "[Leertaste]");
            spawn_action(r, 220, Kind::MoonMoveOn, "choice-move-on", "[Esc]");
        });
    });

    spawn_window(commands, Kind::JailPanel, hud::grey(), art->coin, [&](engine::ChildSpawner& c, const auto& coin) {
        hud::spawn_words(c, "choice-jail-label", 16, hud::coral(), FontRole::Heavy);
        hud::spawn_words(c, "choice-jail-title", 36, hud::gold(), FontRole::Title);
        c.spawn(hud::square(80), hud::picture(art->lock));
        spawn_coin_line(c, coin, Kind::JailGold);
        // Used for the first text and also given to hud::Words, so the line can be made again from
        // the same rule. It captures nothing, so it can be kept after this function has ended.
        const auto rule = [] {
            return i18n::tr("choice-jail-break", platform::fluent::Args{{"roll", std::int64_t{BREAK_OUT_ROLL}}});
        };
        hud::spawn_text(c, rule(), 17, hud::slate(), FontRole::Body).insert(hud::Words{rule});
        c.spawn(buttons_row()).with_children([](engine::ChildSpawner& r) {
            spawn_action(r, 240, Kind::JailBail, "choice-jail-bail", "[Leertaste]");
            spawn_action(r, 240, Kind::JailTry, "choice-jail-try", "[Esc]");
        });
    });

    Node bar = row(14);
    // Pinned to both sides, the bar spans the full width, and the centring then keeps the visible
    // buttons in the middle however many there are. Its z-index of 11 puts it below the windows at
    // 12.
    bar.position_type = PositionType::Absolute;
    bar.left = Val::px(0);
    bar.right = Val::px(0);
    bar.bottom = Val::px(24);
    bar.justify_content = JustifyContent::Center;
    commands.spawn(bar, UiVisibility{Mode::Hidden}, GlobalZIndex{11}, ChoiceUi{Kind::TurnBar})
        .with_children([](engine::ChildSpawner& c) {
            spawn_button(c, 210, {Kind::RollButton}, [](engine::ChildSpawner& b) {
                hud::spawn_words(b, "choice-your-turn", 13, hud::coral(), FontRole::Heavy);
                hud::spawn_words(b, "choice-roll", 30, hud::gold(), FontRole::Title);
                hud::spawn_hint_line(b, "[Leertaste]", hud::slate(), 18);
            });
            // apply_click has no case for BoardButton; the ViewButton marker is what sets this
            // button apart for the board view.
            spawn_button(c, 170, {Kind::BoardButton}, [](engine::ChildSpawner& b) {
                hud::spawn_words(b, "choice-board", 26, hud::cream(), FontRole::Title);
                hud::spawn_words(b, "choice-board-view", 15, hud::slate(), FontRole::Heavy);
            }).insert(boardview::ViewButton{});
            // All three slots exist from the start and are only shown or taken out of the layout
            // later. The slot number is also the key hint less one: slot 0 shows [1].
            for (std::uint32_t slot = 0; slot < 3; ++slot) {
                spawn_button(c, 170, {Kind::ItemButton, slot}, [slot](engine::ChildSpawner& b) {
                    Node icon = hud::square(44);
                    icon.border = UiRect::all(Val::px(2));
                    b.spawn(icon, ImageNode{}, BorderColor::all(hud::gold()), BorderRadius::all(8),
                            ChoiceUi{Kind::ItemIcon, slot});
                    hud::spawn_text(b, "", 17, hud::cream(), FontRole::Title)
                        .insert(TextLayout{Justify::Center})
                        .insert(ChoiceUi{Kind::ItemName, slot});
                    hud::spawn_hint_line(b, "[" + std::to_string(slot + 1) + "]", hud::slate(), 15);
                });
            }
        });
}

void update_choice_panels(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                          engine::Res<shop::ItemIcons> icons,
                          engine::Query<const ChoiceUi, engine::Opt<const Hovered>, engine::Opt<UiVisibility>,
                                        engine::Opt<Node>, engine::Opt<BackgroundColor>, engine::Opt<BorderColor>,
                                        engine::Opt<ImageNode>, engine::Opt<Text>>
                              nodes) {
    // Worked out once per run, so all entities are updated from the same view of the game.
    const DueWindows due = dev_choice(*game, *stage);
    const bool jail = jail_due(*game, *stage);
    const LocalSeat local = local_seat(*game);
    using platform::fluent::Args;
    // Empty for a slot past the end of the hand, which is how the cases below recognise an unused
    // button.
    const auto item_at = [&](std::uint32_t slot) -> std::optional<rules::Item> {
        if (slot < local.items.size()) return local.items[slot];
        return std::nullopt;
    };
    // One query covers panels, buttons, icons and texts alike, so each component but ChoiceUi can
    // be absent and is tested before use.
    nodes.each([&](const ChoiceUi& ui, const Hovered* hovered, engine::Mut<UiVisibility> visibility, engine::Mut<Node> node,
                   engine::Mut<BackgroundColor> background, engine::Mut<BorderColor> border,
                   engine::Mut<ImageNode> image, engine::Mut<Text> text) {
        if (is_button(ui.kind)) {
            // Only the bail button can be disabled, when the gold does not reach BAIL.
            const ButtonLook look = button_look(hovered && hovered->value, ui.kind == Kind::JailBail && local.bail_disabled);
            if (background) background->color = look.background;
            if (border) *border = BorderColor::all(look.border);
        }
        const auto show = [&](bool shown) {
            const Mode wanted = shown ? Mode::Visible : Mode::Hidden;
            if (visibility && visibility.get().mode != wanted) visibility->mode = wanted;
        };
        switch (ui.kind) {
            case Kind::MoonPanel: show(due.moon); break;
            case Kind::JailPanel: show(jail); break;
            case Kind::TurnBar: show(due.turn); break;
            case Kind::MoonPrice:
                set_text(text, i18n::tr("choice-moon-price", Args{{"price", std::int64_t{MOON_PRICE}},
                                                                  {"gold", std::int64_t{local.gold}}}));
                break;
            case Kind::JailGold:
                set_text(text, i18n::tr("choice-jail-gold", Args{{"rounds", std::int64_t{local.rounds}},
                                                                 {"bail", std::int64_t{BAIL}},
                                                                 {"gold", std::int64_t{local.gold}}}));
                break;
            case Kind::ItemButton: {
                const auto item = item_at(ui.slot);
                // LuckCard gets no button, and after one item has been used all item buttons go. A
                // button keeps its place in the hand: with TrollDice, LuckCard, Hearthstone the
                // bar shows [1] and [3].
                const bool laid_out = item && *item != rules::Item::LuckCard && !game->rules.item_used;
                // Display and not visibility, so a missing item leaves no gap in the bar.
                const Display wanted = laid_out ? Display::Flex : Display::None;
                if (node && node.get().display != wanted) node->display = wanted;
                break;
            }
            case Kind::ItemIcon: {
                const auto item = item_at(ui.slot);
                if (!item || !image) break;
                // The item's enum value is the index into shop::ITEMS, so both must keep the same
                // order. When the icon is not in the map, the image stays as it was.
                const auto found = icons->icons.find(shop::ITEMS[static_cast<std::size_t>(*item)].icon);
                if (found != icons->icons.end() && image.get().image != found->second.id())
                    image->image = found->second.id();
                break;
            }
            case Kind::ItemName: {
                const auto item = item_at(ui.slot);
                // An empty slot gets an empty name, so the name of an item that has gone does not
                // linger.
                set_text(text, item ? i18n::tr(hud::item_key(static_cast<std::uint8_t>(*item))) : std::string());
                break;
            }
            default: break;
        }
    });
}

// Leaves `choice` as it is, and answer_choice in turn leaves `first`, so these two can stand
// together. The second answer and an item each clear all the rest.
void Clicks::answer_first() {
    first = true;
    second = false;
    item.reset();
}

void Clicks::answer_second() {
    *this = Clicks{};
    // Set after the reset above, which would otherwise wipe it.
    second = true;
}

void Clicks::answer_choice(std::uint32_t index) {
    choice = index;
    second = false;
    item.reset();
}

void Clicks::answer_item(std::uint32_t slot) {
    *this = Clicks{};
    item = slot;
}

// Returns whether an answer was recorded; on false `clicks` is unchanged. A chip is settled first
// and ends the call, so no other role of the same entity is looked at.
bool apply_click(Clicks& clicks, const Clicked& clicked, const show::BoardGame& game, const show::Stage& stage) {
    if (clicked.chip) {
        clicks.answer_choice(clicked.chip->index);
        return true;
    }
    bool set = false;
    // Takes the answer as a member function and calls it only when its prompt is due, so a click
    // on a button whose window has closed leaves earlier answers alone.
    const auto mark = [&](bool due, void (Clicks::*answer)()) {
        if (!due) return;
        (clicks.*answer)();
        set = true;
    };
    // The general prompt button counts only while the stage has a prompt line.
    if (clicked.prompt_button) mark(stage.prompt_line.has_value(), &Clicks::answer_first);
    if (clicked.choice) {
        switch (clicked.choice->kind) {
            // Asked again at the moment of the click, as the game may have moved on since the
            // panels were last updated.
            case Kind::MoonBuy: mark(dev_choice(game, stage).moon, &Clicks::answer_first); break;
            case Kind::MoonMoveOn: mark(dev_choice(game, stage).moon, &Clicks::answer_second); break;
            case Kind::JailBail: mark(jail_due(game, stage), &Clicks::answer_first); break;
            case Kind::JailTry: mark(jail_due(game, stage), &Clicks::answer_second); break;
            case Kind::RollButton: mark(dev_choice(game, stage).turn, &Clicks::answer_first); break;
            case Kind::ItemButton:
                if (dev_choice(game, stage).turn) {
                    // Records the slot and not the item, so it is the position in the local
                    // player's hand that counts.
                    clicks.answer_item(clicked.choice->slot);
                    set = true;
                }
                break;
            default: break;
        }
    }
    if (clicked.shop && clicked.shop->kind == shop::ShopUi::Kind::Option) {
        // A shop option goes the same way as a chip: its number becomes the choice.
        clicks.answer_choice(clicked.shop->n);
        set = true;
    }
    return set;
}

void record_click(engine::On<UiClick> click, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                  engine::ResMut<Clicks> clicks,
                  engine::Query<engine::Opt<const hud::PromptChoice>, engine::Opt<const hud::PromptButton>,
                                engine::Opt<const ChoiceUi>, engine::Opt<const shop::ShopUi>>
                      roles) {
    // All roles are optional, so an entity with none of them is found too; apply_click then gets
    // only empty fields and records nothing.
    const auto found = roles.get(click->current);
    if (!found) return;
    const auto& [chip, button, choice, shop_ui] = *found;
    const Clicked clicked{chip, button != nullptr, choice, shop_ui};
    // The bypass lets apply_click look at Clicks without marking it. Only a recorded answer marks
    // it changed, so clicks elsewhere in the interface do not look like new answers.
    if (apply_click(clicks.bypass_change_detection(), clicked, *game, *stage)) clicks.set_changed();
}

}  // namespace vakle::choice
