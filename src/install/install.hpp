// The install finder: the full-window screen shown while the client install cannot be opened. It
// offers a folder found in the registry, the system's folder dialog, the vendor's download page,
// another try and quitting; a folder that passes the check is stored in the settings and the
// install is opened again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/ui/ui.hpp"
#include "quorvex_render/install.hpp"

namespace vakle::install {

inline constexpr std::uint8_t ACTION_USE = 0;
inline constexpr std::uint8_t ACTION_OTHER = 1;
inline constexpr std::uint8_t ACTION_DOWNLOAD = 2;
inline constexpr std::uint8_t ACTION_RETRY = 3;
inline constexpr std::uint8_t ACTION_QUIT = 4;
inline constexpr std::uint8_t NO_ACTION = 255;

// The registry search: not done yet, done without a folder, or the folder it found.
struct NotSearched {
    friend bool operator==(const NotSearched&, const NotSearched&) = default;
};
struct NothingFound {
    friend bool operator==(const NothingFound&, const NothingFound&) = default;
};
using FoundFolder = std::variant<NotSearched, NothingFound, std::filesystem::path>;

using FolderTask = engine::Task<std::optional<std::filesystem::path>>;

struct InstallScreen {
    FoundFolder found = NotSearched{};  // searched at most once per run, never reset
    std::optional<FolderTask> task;     // the open folder dialog
    std::uint8_t action = NO_ACTION;    // the click waiting for the next run of the finder
};

// A button of the screen and its action.
struct InstallButton {
    std::uint8_t action = NO_ACTION;
    friend bool operator==(const InstallButton&, const InstallButton&) = default;
};
// The screen's root node.
struct NoInstall {
    friend bool operator==(const NoInstall&, const NoInstall&) = default;
};
// The text that shows what became of a folder choice.
struct PickNote {
    friend bool operator==(const PickNote&, const PickNote&) = default;
};

// What the finder asks of the system; tests put their own in the world.
struct InstallServices {
    std::function<std::optional<std::filesystem::path>()> registry;  // the registry's client folder
    std::function<std::optional<std::filesystem::path>()> pick;      // the dialog (a worker thread's body)
    std::function<void(std::string_view)> open_page;                 // a web address in the browser
    static InstallServices system();
};

// Checks the folder, stores its client folder under "KelvoruVakleRodo" and logs
// "WoW folder chosen: {}"; returns whether it was stored. A rejected folder or a storage error
// writes the reason into the note.
bool keep_chosen_folder(const std::filesystem::path& folder, std::optional<std::string>& note);

// The body of the dialog task: the system's folder dialog titled "install-pick-title"; the chosen
// folder, or none when cancelled or when no dialog can be shown (one warning then).
std::optional<std::filesystem::path> pick_folder_task();

// Builders of the screen's parts; they return the new node.
engine::EntityCommands card_bundle(engine::ChildSpawner& parent, std::string heading, std::string body);
engine::EntityCommands button_bundle(engine::ChildSpawner& parent, std::uint8_t action, std::string label,
                                     bool primary);

// The looks of a button by its role and hover state.
engine::ui::Color button_fill(bool primary, bool hovered);
engine::ui::Color button_edge(bool primary, bool hovered);
engine::ui::Color label_colour(bool primary);
// Whether a button of this action is primary (with or without a found folder).
bool primary_button(std::uint8_t action, bool folder_found);

using InstallRoots = engine::Query<engine::Entity, engine::With<NoInstall>>;
using PickNotes = engine::Query<engine::ui::Text, engine::With<PickNote>>;
using InstallButtons = engine::Query<const InstallButton, engine::Opt<const engine::ui::Hovered>,
                                     engine::ui::BackgroundColor, engine::ui::BorderColor>;

// Every frame: the screen while the install status is failed, its actions, the folder dialog.
void install_finder(engine::Res<quorvex_render::loading::InstallStatus> status, engine::ResMut<InstallScreen> screen,
                    std::optional<engine::Res<InstallServices>> services, InstallRoots roots, PickNotes notes,
                    InstallButtons buttons, engine::MessageWriter<quorvex_render::loading::ReopenInstall> reopen,
                    engine::MessageWriter<engine::AppExit> exits, engine::Commands commands);

// Global click observer: a click on a button keeps its action for the next finder run.
void button_clicked(engine::On<engine::ui::UiClick> click, engine::Query<const InstallButton> buttons,
                    engine::ResMut<InstallScreen> screen);

}  // namespace vakle::install
