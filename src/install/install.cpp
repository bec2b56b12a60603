/*
 * Drives the screen that asks for a client folder for as long as the install status says failed.
 * install_finder runs every frame and holds the whole flow. It asks the registry once, takes the
 * click that button_clicked left in InstallScreen, polls the folder dialog, and writes
 * ReopenInstall when a folder was stored or a retry was asked for. The node tree is built by
 * spawn_screen when no root exists, and after that only the note text and the button colours
 * change. Both ways of choosing a folder end in keep_chosen_folder, whose failure text travels
 * back through a note.
 */
#include "install/install.hpp"

#include <utility>

#include <spdlog/spdlog.h>

#include "common/browser.hpp"
#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "platform/os/folder_picker.hpp"
#include "quorvex_casc/config.hpp"
#include "screens/screen_look.hpp"
#include "vakle/build_settings.hpp"
#include "engine/plugins.hpp"

namespace vakle::install {
namespace {

using engine::ui::Color;
using quorvex_render::loading::InstallStatus;

constexpr const char* APP_NAME = "KelvoruVakleRodo";

Color gold() { return Color::srgba(1.0f, 0.776471f, 0.227451f, 1.0f); }
Color coral() { return Color::srgba(1.0f, 0.356863f, 0.278431f, 1.0f); }
Color grey_blue(float alpha) { return Color::srgba(0.659f, 0.706f, 0.839f, alpha); }
Color ivory() { return Color::srgba(1.0f, 0.957f, 0.863f, 1.0f); }
Color dark_blue(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }

// The folder as text for the screen.
std::string shown(const std::filesystem::path& folder) {
    // u8string yields UTF-8 on every platform, whereas string() would use the native narrow
    // encoding on Windows. Its elements may be char8_t, so they are copied one by one into a plain
    // string.
    const auto text = folder.u8string();
    return std::string(text.begin(), text.end());
}

// Null for both NotSearched and NothingFound. The pointer leads into the variant itself, so it
// holds only until the variant is assigned again.
const std::filesystem::path* found_folder(const FoundFolder& found) { return std::get_if<std::filesystem::path>(&found); }

engine::EntityCommands spawn_line(engine::ChildSpawner& parent, std::string text, float size, Color colour,
                                  hud::FontRole role) {
    return hud::spawn_text(parent, std::move(text), size, colour, role);
}

engine::ui::Node row_of_buttons(engine::ui::JustifyContent justify) {
    engine::ui::Node row;
    row.flex_direction = engine::ui::FlexDirection::Row;
    row.column_gap = engine::ui::Val::px(10);
    row.justify_content = justify;
    return row;
}

// Texts and the set of buttons are fixed here from the error and folder of the moment. A different
// error arriving while the screen stands is not shown, because install_finder builds no second
// tree while a root exists.
void spawn_screen(engine::Commands& commands, const std::string& error, const std::filesystem::path* folder) {
    using namespace engine::ui;
    // The kind of failure is read from the message text, so the words "not configured" matter:
    // they select the first-start heading and leave out the reason at the bottom of the panel.
    const bool first_start = error.find("not configured") != std::string::npos;
    const Node root = screens::whole_window(FlexDirection::Column);

    Node panel;
    panel.width = Val::px(620);
    panel.padding = UiRect::all(Val::px(30));
    panel.border = UiRect::all(Val::px(3));
    panel.flex_direction = FlexDirection::Column;
    panel.row_gap = Val::px(14);
    BoxShadow shadow;
    shadow.color = Color::srgba(0, 0, 0, 0.5f);
    shadow.offset = {0.0f, 12.0f};
    shadow.blur = 30.0f;
    shadow.spread = 0.0f;

    // NoInstall on the root is what install_finder queries, both to see that the screen exists and
    // to remove it.
    commands.spawn(root, NoInstall{}, BackgroundColor{Color::srgba(0.02f, 0.035f, 0.09f, 0.55f)}, GlobalZIndex{200})
        .with_children([&](engine::ChildSpawner& on_root) {
            on_root
                .spawn(panel, BorderColor::all(gold()), BorderRadius::all(22), BackgroundColor{dark_blue(0.97f)}, shadow)
                .with_children([&](engine::ChildSpawner& on_panel) {
                    spawn_line(on_panel, i18n::tr(first_start ? "install-first-start" : "install-not-found"), 14.0f,
                               coral(), hud::FontRole::Heavy);
                    spawn_line(on_panel, i18n::tr("install-where"), 34.0f, gold(), hud::FontRole::Title);
                    spawn_line(on_panel, i18n::tr("install-why"), 16.0f, grey_blue(1.0f), hud::FontRole::Body);

                    const std::string body =
                        folder ? i18n::tr("install-found", platform::fluent::Args{{"dir", shown(*folder)}})
                               : i18n::tr("install-choose");
                    card_bundle(on_panel, i18n::tr("install-have-it"), body)
                        .with_children([&](engine::ChildSpawner& in_card) {
                            in_card.spawn(row_of_buttons(JustifyContent::Start))
                                .with_children([&](engine::ChildSpawner& row) {
                                    // Without a folder there is nothing to use, so the button is
                                    // left out and the button for another folder becomes the
                                    // primary one.
                                    if (folder) button_bundle(row, ACTION_USE, i18n::tr("install-use"), true);
                                    button_bundle(row, ACTION_OTHER, i18n::tr("install-other"),
                                                  primary_button(ACTION_OTHER, folder != nullptr));
                                });
                            // Spawned empty so that install_finder has a text to fill when a
                            // choice is rejected.
                            spawn_line(in_card, std::string(), 14.0f, coral(), hud::FontRole::Body).insert(PickNote{});
                        });
                    card_bundle(on_panel, i18n::tr("install-not-yet"), i18n::tr("install-get-it"))
                        .with_children([&](engine::ChildSpawner& in_card) {
                            button_bundle(in_card, ACTION_DOWNLOAD, i18n::tr("install-open-battlenet"), false);
                        });
                    on_panel.spawn(row_of_buttons(JustifyContent::End)).with_children([&](engine::ChildSpawner& row) {
                        button_bundle(row, ACTION_RETRY, i18n::tr("install-retry"), false);
                        button_bundle(row, ACTION_QUIT, i18n::tr("install-quit"), false);
                    });
                    // The reason, readable at 1280 x 720 over the panel's navy.
                    if (!first_start) spawn_line(on_panel, error, 16.0f, grey_blue(1.0f), hud::FontRole::Body);
                });
        });
}

}  // namespace

// Only the dialog goes to a worker: install_finder hands it to the async pool and calls the other
// two directly during the frame.
InstallServices InstallServices::system() {
    return {&quorvex_casc::config::find_install_in_registry, &pick_folder_task,
            [](std::string_view address) { open_in_browser(address); }};
}

// With a folder only ACTION_USE is primary; without one ACTION_OTHER is as well. install_finder
// repaints every button by this rule each frame, so the fixed true and false that spawn_screen
// passes to button_bundle must agree with it, or a button would change its look after the first
// frame.
bool primary_button(std::uint8_t action, bool folder_found) {
    return action == ACTION_USE || (action == ACTION_OTHER && !folder_found);
}

Color button_fill(bool primary, bool hovered) {
    if (primary) return hovered ? Color::srgba(1.0f, 0.839216f, 0.392157f, 1.0f) : gold();
    return hovered ? Color::srgba(0.16f, 0.3f, 0.62f, 0.98f) : Color::srgba(1.0f, 1.0f, 1.0f, 0.05f);
}

Color button_edge(bool primary, bool hovered) { return primary || hovered ? gold() : grey_blue(0.45f); }

// Takes no hover state because install_finder repaints only fill and border. The text must
// therefore stay readable on both fills that button_fill gives for the same role.
Color label_colour(bool primary) { return primary ? dark_blue(1.0f) : ivory(); }

// The returned commands let the caller append its own children, which follow the heading and the
// body.
engine::EntityCommands card_bundle(engine::ChildSpawner& parent, std::string heading, std::string body) {
    using namespace engine::ui;
    Node card;
    card.flex_direction = FlexDirection::Column;
    card.row_gap = Val::px(10);
    card.padding = UiRect::all(Val::px(18));
    // Nothing in a card stretches across it: a button keeps its own width.
    card.align_items = AlignItems::Start;
    auto made = parent.spawn(card, BorderRadius::all(14), BackgroundColor{Color::srgba(1.0f, 1.0f, 1.0f, 0.04f)});
    made.with_children([&](engine::ChildSpawner& in_card) {
        spawn_line(in_card, std::move(heading), 14.0f, gold(), hud::FontRole::Heavy);
        spawn_line(in_card, std::move(body), 16.0f, ivory(), hud::FontRole::Body);
    });
    return made;
}

engine::EntityCommands button_bundle(engine::ChildSpawner& parent, std::uint8_t action, std::string label,
                                     bool primary) {
    using namespace engine::ui;
    Node button;
    button.padding = UiRect::axes(Val::px(20), Val::px(10));
    button.border = UiRect::all(Val::px(2));
    auto made = parent.spawn(button, BorderRadius::all(12), InstallButton{action}, Hovered{false}, Interaction::None,
                             BackgroundColor{button_fill(primary, false)}, BorderColor::all(button_edge(primary, false)));
    made.with_children([&](engine::ChildSpawner& inside) {
        // The label is left out of picking, so hover and clicks reach the node that carries
        // InstallButton.
        spawn_line(inside, std::move(label), 18.0f, label_colour(primary), hud::FontRole::Title).insert(Pickable::ignore());
    });
    return made;
}

// What is stored and logged is the folder retail_dir answers with, while the rejection text names
// the folder as it was passed in. On success the note is left untouched.
bool keep_chosen_folder(const std::filesystem::path& folder, std::optional<std::string>& note) {
    const auto client = quorvex_casc::config::retail_dir(folder);
    if (!client) {
        note = i18n::tr("install-not-wow", platform::fluent::Args{{"dir", shown(folder)}});
        return false;
    }
    auto saved = quorvex_casc::config::save_wow_dir(APP_NAME, *client);
    if (!saved) {
        note = i18n::tr("install-not-kept", platform::fluent::Args{{"error", saved.error().text()}});
        return false;
    }
    spdlog::info("WoW folder chosen: {}", shown(*client));
    return true;
}

std::optional<std::filesystem::path> pick_folder_task() {
    auto picked = platform::os::pick_folder(i18n::tr("install-pick-title"));
    // A cancelled dialog also comes through here, as an empty value without a warning. The caller
    // cannot tell it from a dialog that failed to open.
    if (picked) return *picked;
    engine::log_target("vakle::install")->warn("no folder dialog: {}", picked.error());
    return std::nullopt;
}

void install_finder(engine::Res<InstallStatus> status, engine::ResMut<InstallScreen> screen,
                    std::optional<engine::Res<InstallServices>> services, InstallRoots roots, PickNotes notes,
                    InstallButtons buttons, engine::MessageWriter<quorvex_render::loading::ReopenInstall> reopen,
                    engine::MessageWriter<engine::AppExit> exits, engine::Commands commands) {
    const auto* failed = std::get_if<InstallStatus::Failed>(&status.get().state);
    if (!failed) {
        // Once the install is no longer failed the screen goes away. A click still waiting is
        // dropped too, or it would act as soon as the screen came up again.
        roots.each([&](engine::Entity e) { commands.entity(e).despawn(); });
        if (screen.get().action != NO_ACTION) screen->action = NO_ACTION;
        return;
    }
    // The system services are built only when the world holds none. The reference below may point
    // at this local, so nothing that outlives the frame may keep it. A service's function can be
    // empty, hence the test before each call.
    const InstallServices fallback = services ? InstallServices{} : InstallServices::system();
    const InstallServices& use = services ? services->get() : fallback;
    InstallScreen& s = *screen;

    if (std::holds_alternative<NotSearched>(s.found)) {
        auto answer = use.registry ? use.registry() : std::nullopt;
        // A search without a result is recorded as well; otherwise the registry would be asked
        // again every frame.
        if (answer) s.found = std::move(*answer);
        else s.found = NothingFound{};
    }
    // Taken after the search because it points into s.found, which nothing below assigns. A folder
    // picked in the dialog is not put there either, so the use button keeps meaning the registry's
    // folder.
    const std::filesystem::path* folder = found_folder(s.found);

    // Acts like a click on the use button, but only while no screen stands. If storing the folder
    // fails, the screen is spawned in this same run and the attempt is not repeated every frame.
    if (s.action == NO_ACTION && folder && roots.is_empty() && env_text("VAKLE_DEV_INSTALL") == "use")
        s.action = ACTION_USE;

    // Taking and clearing in one step makes a click act once.
    const std::uint8_t action = std::exchange(s.action, NO_ACTION);
    bool reopen_now = false;
    std::optional<std::string> note;
    switch (action) {
    case ACTION_USE:
        if (folder) reopen_now = keep_chosen_folder(*folder, note);
        break;
    case ACTION_OTHER:
        // One dialog at a time. The function is copied into the task because the services may be
        // this frame's local, which is gone by the time the worker runs.
        if (!s.task && use.pick) s.task = engine::async_compute_pool().spawn([pick = use.pick] { return pick(); });
        break;
    case ACTION_DOWNLOAD:
        if (use.open_page) use.open_page(build::DOWNLOAD_PAGE);
        break;
    // Tries again with the stored settings as they are.
    case ACTION_RETRY: reopen_now = true; break;
    case ACTION_QUIT: exits.write(engine::AppExit::success()); break;
    default: break;
    }

    if (s.task) {
        if (auto done = s.task->poll()) {
            s.task.reset();
            // A finished task can have failed, or have succeeded without a folder when the user
            // cancelled. Only a real folder reaches the check, and a cancel changes nothing.
            if (done->ok() && done->value() && keep_chosen_folder(*done->value(), note)) reopen_now = true;
            if (!done->ok()) engine::log_target("vakle::install")->warn("folder dialog: {}", done->error().to_string());
        }
    }

    // Sent at most once per frame, even if a retry and a finished dialog coincide.
    if (reopen_now) reopen.write(quorvex_render::loading::ReopenInstall{});

    // Set only when a choice failed in this frame, so an earlier reason stays readable on the
    // following frames.
    if (note) {
        for (auto [text] : notes)
            if (text.get().text != *note) text->text = *note;
    }

    const bool folder_found = folder != nullptr;
    for (auto [button, hovered, fill, border] : buttons) {
        const bool primary = primary_button(button.action, folder_found);
        // A button without a Hovered component counts as not hovered.
        const bool lit = hovered && hovered->value;
        screens::paint(fill, border, button_fill(primary, lit), button_edge(primary, lit));
    }

    // New buttons already get their resting colours from button_bundle, so they can miss this
    // frame's repaint.
    if (!roots.is_empty()) return;
    spawn_screen(commands, failed->message, folder);
}

void button_clicked(engine::On<engine::ui::UiClick> click, engine::Query<const InstallButton> buttons,
                    engine::ResMut<InstallScreen> screen) {
    // The observer hears clicks on other nodes too; those have no InstallButton and are ignored.
    // Of two clicks before the next finder run, the later one wins.
    const auto got = buttons.get(click->current);
    if (!got) return;
    screen->action = std::get<0>(*got).action;
}

}  // namespace vakle::install
