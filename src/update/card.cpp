/*
 * Shows the update card and the corner line on the title panels and reacts to clicks on them. On
 * every run update_card has face_key boil the start outcome, the update state and the news down to
 * one key string, and it replaces a panel's card only when that key or the language differs from
 * what the card was built with. Clicks end in restart, which changes flags in Updates and Settings
 * but leaves the card alone; the next run of update_card sees a different key and swaps the card.
 * Hover colours are kept apart in card_buttons and feedback_button, which recolour entities that
 * already exist.
 */
#include "update/card.hpp"

#include <algorithm>

#include "common/build_id.hpp"
#include "engine/plugins.hpp"
#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "menu/exit.hpp"
#include "update/news.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::update {

using engine::ui::Color;

Color gold(float alpha) { return Color::srgba(1.0f, 0.776f, 0.227f, alpha); }
Color dark_blue(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }
Color warm_white() { return Color::srgba(1.0f, 0.957f, 0.863f); }
Color grey_blue() { return Color::srgba(0.659f, 0.706f, 0.839f); }
Color light_gold() { return Color::srgba(1.0f, 0.871f, 0.51f); }
Color hover_blue() { return Color::srgba(0.12f, 0.2f, 0.42f); }

namespace {

using namespace engine::ui;
using Action = CardButton::Action;


// One button to be spawned. The label is a translation key, looked up at spawn time, and the
// address is filled only for Action::Open.
struct ButtonSpec {
    const char* label;
    Action action;
    std::string address;
};

// Puts the buttons in a row, the first one being the main choice: it gets the gold fill and the
// Main marker by which card_buttons later picks its colours. An empty list leaves no row behind,
// so faces without buttons get no extra gap.
void spawn_buttons(engine::ChildSpawner& root, const std::vector<ButtonSpec>& buttons) {
    if (buttons.empty()) return;
    Node row;
    row.margin.top = Val::px(6);
    row.flex_direction = FlexDirection::Row;
    row.column_gap = Val::px(12);
    root.spawn(row).with_children([&](engine::ChildSpawner& in_row) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const bool main = i == 0;
            Node node;
            node.padding = UiRect{Val::px(18), Val::px(18), Val::px(8), Val::px(8)};
            node.border = UiRect::all(Val::px(2));
            auto button = in_row.spawn(node, BorderRadius::all(11), BackgroundColor{main ? gold() : dark_blue()},
                                       BorderColor::all(gold()), CardButton{buttons[i].action, buttons[i].address},
                                       Hovered{false}, Interaction::None);
            if (main) button.insert(Main{});
            button.with_children([&](engine::ChildSpawner& label) {
                // The label is taken out of picking below, so that the pointer hits the button and
                // not the text lying on it.
                hud::spawn_text(label, i18n::tr(buttons[i].label), 20.0f, main ? dark_blue() : warm_white(),
                                hud::FontRole::Title)
                    .insert(Pickable::ignore());
            });
            button.observe(restart);
        }
    });
}

// Builds the face named by a key from face_key. The key is a word, then for some faces a space and
// a version: "ready 1.2" splits into "ready" and "1.2", while "news" has no space and gives an
// empty version. The key and the language generation are stored in UpdateCard, where update_card
// compares them on later runs.
void spawn_card(engine::Commands& commands, engine::Entity panel, const std::string& key,
                const std::vector<std::string>& news, const Updates& updates) {
    const std::size_t space = key.find(' ');
    const std::string word = key.substr(0, space);
    const std::string version = space == std::string::npos ? std::string() : key.substr(space + 1);

    Node root;
    root.position_type = PositionType::Absolute;
    root.left = Val::px(32);
    root.top = Val::px(28);
    root.width = Val::px(520);
    root.padding = UiRect{Val::px(22), Val::px(22), Val::px(16), Val::px(16)};
    root.border = UiRect::all(Val::px(3));
    root.flex_direction = FlexDirection::Column;
    root.row_gap = Val::px(8);

    commands.entity(panel).with_children([&](engine::ChildSpawner& on_panel) {
        auto card = on_panel.spawn(root, BorderRadius::all(16), BackgroundColor{dark_blue(0.92f)},
                                   BorderColor::all(gold()),
                                   UpdateCard{key, i18n::language_generation.load()});
        // Filled by the branch that matches the word and spawned after it, so the button row comes
        // last in the column.
        std::vector<ButtonSpec> buttons;
        card.with_children([&](engine::ChildSpawner& in) {
            auto title = [&](const char* k) { hud::spawn_text(in, i18n::tr(k), 24.0f, gold(), hud::FontRole::Title); };
            auto words = [&](std::string text) {
                hud::spawn_text(in, std::move(text), 17.0f, warm_white(), hud::FontRole::Body);
            };
            if (word == "load") {
                title("update-loading");
                Node track;
                track.width = Val::percent(100);
                track.height = Val::px(8);
                in.spawn(track, BorderRadius::all(4), BackgroundColor{gold(0.2f)})
                    .with_children([&](engine::ChildSpawner& in_track) {
                        Node fill;
                        // The bar starts empty. LoadBar lets update_card widen it in later runs;
                        // progress is not part of the key, so a moving download does not rebuild
                        // the card.
                        fill.width = Val::percent(0);
                        fill.height = Val::percent(100);
                        in_track.spawn(fill, BorderRadius::all(4), BackgroundColor{gold()}, LoadBar{});
                    });
                hud::spawn_text(in, i18n::tr("update-loading-words"), 15.0f, grey_blue(), hud::FontRole::Body);
            } else if (word == "ready") {
                title("update-ready");
                // When the ready version equals the running one, the text names no version;
                // otherwise the version is passed into the translation.
                if (version == build::VERSION) {
                    words(i18n::tr("update-ready-words"));
                } else {
                    platform::fluent::Args args;
                    args.set("version", version);
                    words(i18n::tr("update-ready-version", args));
                }
                buttons = {{"update-restart", Action::Restart, {}}, {"update-later", Action::Later, {}}};
            } else if (word == "manual") {
                title("update-new-version");
                words(i18n::tr("update-manual-words"));
                // Stays empty unless the status holds Manual, which is also the case face_key
                // makes the "manual" key from.
                std::string page;
                if (updates.status)
                    if (const auto* manual = updates.status->get<quorvex_update::Status::Manual>()) page = manual->page;
                buttons = {{"update-download", Action::Open, page}, {"update-later", Action::Later, {}}};
            } else if (word == "back") {
                title("update-taken-back");
                words(i18n::tr("update-taken-back-words"));
                buttons = {{"update-got-it", Action::Later, {}}};
            } else if (word == "news") {
                title("update-news");
                for (const std::string& line : news) words("\u2022 " + line);
                buttons = {{"update-fold", Action::Fold, {}}, {"update-more-notes", Action::Notes, {}}};
            } else if (word == "folded") {
                hud::spawn_text(in, i18n::tr("update-news"), 19.0f, gold(), hud::FontRole::Title);
                hud::spawn_text(in, i18n::tr("update-show"), 15.0f, grey_blue(), hud::FontRole::Body);
            }
            spawn_buttons(in, buttons);
        });
        // The folded face has no button row: the whole card becomes one button. Inserting the
        // pill's Node replaces the root's, and with it the 520 px width, while left and top stay
        // the same so the card folds in place. Without the Main marker it takes the dark blue
        // colours in card_buttons.
        if (word == "folded") {
            Node pill;
            pill.position_type = PositionType::Absolute;
            pill.left = Val::px(32);
            pill.top = Val::px(28);
            pill.padding = UiRect{Val::px(18), Val::px(18), Val::px(10), Val::px(10)};
            pill.border = UiRect::all(Val::px(2));
            pill.flex_direction = FlexDirection::Row;
            pill.align_items = AlignItems::Center;
            pill.column_gap = Val::px(14);
            card.insert(pill)
                .insert(BorderRadius::all(14))
                .insert(BackgroundColor{dark_blue()})
                .insert(CardButton{Action::Show, {}})
                .insert(Hovered{false})
                .insert(Interaction::None)
                .observe(restart);
        }
    });
}

// Adds the version line at the right and the badge with the feedback button at the left. The
// VersionLine marker on the text is what update_card looks for; without it the corner would be
// spawned again on every run.
void spawn_corner(engine::Commands& commands, engine::Entity panel) {
    commands.entity(panel).with_children([&](engine::ChildSpawner& on_panel) {
        platform::fluent::Args args;
        args.set("version", std::string(build::VERSION));
        args.set("edition", i18n::tr("update-edition-beta"));
        args.set("build", short_build(build_id()));
        Node line;
        line.position_type = PositionType::Absolute;
        line.right = Val::px(24);
        line.bottom = Val::px(24);
        hud::spawn_text(on_panel, i18n::tr("update-version-line", args), 13.0f, grey_blue(), hud::FontRole::Body)
            .insert(line)
            .insert(VersionLine{});

        Node row;
        row.position_type = PositionType::Absolute;
        row.left = Val::px(24);
        row.bottom = Val::px(20);
        row.flex_direction = FlexDirection::Row;
        row.align_items = AlignItems::Center;
        row.column_gap = Val::px(10);
        on_panel.spawn(row).with_children([&](engine::ChildSpawner& in_row) {
            Node badge;
            badge.padding = UiRect{Val::px(10), Val::px(10), Val::px(4), Val::px(4)};
            in_row.spawn(badge, BorderRadius::all(7), BackgroundColor{gold()})
                .with_children([&](engine::ChildSpawner& in_badge) {
                    hud::spawn_text(in_badge, "RODO", 15.0f, dark_blue(), hud::FontRole::Title);
                });
            Node button;
            button.padding = UiRect{Val::px(14), Val::px(14), Val::px(6), Val::px(6)};
            button.border = UiRect::all(Val::px(2));
            in_row
                .spawn(button, BorderRadius::all(10), BackgroundColor{dark_blue()}, BorderColor::all(gold()),
                       FeedbackButton{}, Hovered{false}, Interaction::None)
                .with_children([&](engine::ChildSpawner& label) {
                    hud::spawn_text(label, i18n::tr("update-feedback"), 16.0f, warm_white(), hud::FontRole::Title)
                        .insert(Pickable::ignore());
                })
                .observe(open_feedback);
        });
    });
}

}  // namespace

// Gives the first six characters of an id, or the whole id if it is shorter. Characters are
// counted as UTF-8 code points, not bytes.
std::string short_build(std::string_view id) {
    std::size_t end = 0;
    for (int n = 0; n < 6 && end < id.size(); ++n) {
        // Takes the lead byte; the loop below then takes the continuation bytes, whose top two
        // bits are 10. A two-byte "é" (C3 A9) thus counts once and is never cut in half.
        ++end;
        while (end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(id.substr(0, end));
}

// Picks the face by priority: a version that came back, then the update status, then the news.
// Closing the card skips the first two, so the news can still show afterwards. An empty result
// means no card. The outcome may be null.
std::string face_key(const quorvex_update::StartOutcome* outcome, const Updates& updates, bool has_news) {
    using quorvex_update::Status;
    if (!updates.card_closed) {
        if (outcome)
            if (const auto* back = outcome->get<quorvex_update::StartOutcome::CameBack>()) return "back " + back->version;
        if (updates.status) {
            if (const auto* d = updates.status->get<Status::Downloading>()) return "load " + d->version;
            if (const auto* r = updates.status->get<Status::Ready>()) return "ready " + r->version;
            if (const auto* m = updates.status->get<Status::Manual>()) return "manual " + m->version;
        }
    }
    if (!has_news) return "";
    return updates.news_open.value_or(false) ? "news" : "folded";
}

void update_card(engine::Commands commands, engine::ResMut<Updates> updates, engine::Res<Settings> settings,
                 std::optional<engine::Res<StartCheck>> check, TitlePanels panels, CardRoots cards,
                 Marked version_lines, LoadBars bars) {
    const quorvex_update::StartOutcome* outcome = check ? &(*check)->outcome : nullptr;
    const std::size_t news = whats_new(outcome).size();
    // Decided only while news_open has no value, so a later click on Fold or Show stands. The news
    // starts open if the settings do not yet record this release as read, or if the environment
    // variable says "open".
    if (!updates.get().news_open) {
        const auto dev = env_text("VAKLE_DEV_NEWS");
        updates->news_open = settings->news_read != RELEASE || (dev && *dev == "open");
    }
    const Updates& u = updates.get();
    const std::string key = face_key(outcome, u, news > 0);
    const std::uint32_t language = i18n::language_generation.load();

    for (auto [panel, children] : panels) {
        // Stands in for a panel without children; it has a name so that the reference below has
        // something to bind to.
        const std::vector<engine::Entity> none;
        const std::vector<engine::Entity>& list = children ? children->list : none;
        if (std::none_of(list.begin(), list.end(), [&](engine::Entity c) { return version_lines.contains(c); }))
            spawn_corner(commands, panel);

        bool keep = false;
        for (const engine::Entity child : list) {
            const auto card = cards.get(child);
            if (!card) continue;
            const UpdateCard& built = std::get<0>(*card);
            // Both must match: after a language change the key can be the same while the texts on
            // the card are in the old language.
            if (built.face == key && built.shown_language == language) {
                keep = true;
            } else {
                commands.entity(child).despawn();
            }
            // Looking at the first card is enough, since a new one is spawned only when none was
            // kept.
            break;
        }
        if (keep) {
            if (u.status)
                if (const auto* d = u.status->get<quorvex_update::Status::Downloading>()) {
                    // The total is raised to at least 1 to avoid dividing by zero, and the share
                    // is capped. With 30 of 120 done the bar is 25 percent wide; with 5 done and a
                    // total of 0 the 500 is cut to 100.
                    const float share = std::min(
                        static_cast<float>(d->done) / static_cast<float>(std::max<std::uint64_t>(d->total, 1)) * 100.0f,
                        100.0f);
                    for (auto [node] : bars) node->width = Val::percent(share);
                }
        } else if (!key.empty()) {
            // Reached when there was no card or the old one was just despawned. An empty key gets
            // here with nothing spawned, which is how a card disappears.
            spawn_card(commands, panel, key, whats_new(outcome), u);
        }
    }
}

void card_buttons(CardButtons buttons) {
    for (auto [button, hovered, main, fill] : buttons) {
        const bool lit = hovered && hovered->value;
        const Color want = main ? (lit ? light_gold() : gold()) : (lit ? hover_blue() : dark_blue());
        // Written only when the colour differs, so a button at rest is not touched on each run.
        if (fill.get().color != want) fill->color = want;
    }
}

void feedback_button(FeedbackButtons buttons) {
    for (auto [hovered, fill, border] : buttons) {
        // An entity without Hovered counts as not hovered.
        const bool lit = hovered && hovered->value;
        *border = BorderColor::all(lit ? warm_white() : gold());
        fill->color = lit ? dark_blue(0.92f) : dark_blue();
    }
}

// Handles every button of the card, the folded pill included, by the action stored in its
// CardButton. A click on an entity without one is ignored.
void restart(engine::On<engine::ui::UiClick> click, engine::Query<const CardButton> buttons,
             engine::ResMut<Updates> updates, engine::ResMut<Settings> settings, engine::Res<UpdateHooks> hooks,
             engine::MessageWriter<engine::AppExit> exit) {
    const auto got = buttons.get(click->current);
    if (!got) return;
    const CardButton& button = std::get<0>(*got);
    switch (button.action) {
        case Action::Restart: {
            const auto& updater = updates.get().updater;
            // Without an updater or a start hook the click does nothing and the card stays.
            if (!updater || !hooks->start) return;
            auto started = hooks->start(updater->side_files.program);
            // The exit is requested only once the new program has started. On failure this one
            // keeps running with the card still open, so the button can be pressed again.
            if (started.ok()) {
                logger()->info("update: starting the new version");
                menu::request_exit(exit);
            } else {
                logger()->warn("update: the new version did not start ({})", quorvex_update::io_text(started.error()));
            }
            return;
        }
        // Hides only the update faces; face_key goes on to the news or to no card.
        case Action::Later: updates->card_closed = true; return;
        case Action::Open:
            logger()->info("update: opening {}", button.address);
            if (hooks->open) hooks->open(button.address);
            updates->card_closed = true;
            return;
        case Action::Fold:
            updates->news_open = false;
            // Folding marks this release's news as read, so a later start with these settings
            // begins folded. The settings are saved only when that value changes, not on each
            // fold.
            if (settings.get().news_read != RELEASE) {
                settings->news_read = RELEASE;
                settings::save_settings(settings.get());
            }
            return;
        case Action::Show: updates->news_open = true; return;
        case Action::Notes: updates->notes_open = true; return;
        case Action::CloseNotes: updates->notes_open = false; return;
    }
}

}  // namespace vakle::update
