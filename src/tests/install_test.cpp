// The install finder on a headless app: the screen by status and registry answer, the actions,
// the folder dialog task, the folder check and store, and the button looks.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "engine/message.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "common/i18n.hpp"
#include "install/install.hpp"
#include "platform/os/files.hpp"
#include "platform/toml.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::install {
namespace {

namespace fs = std::filesystem;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Color;
using quorvex_render::loading::InstallStatus;
using quorvex_render::loading::ReopenInstall;

// The two failures differ in what they show: the first gives the title "FIRST START" and no error
// line, the second gives "WOW NOT FOUND" and repeats its own text at the bottom of the panel.
constexpr const char* NOT_CONFIGURED = "not configured: no wow_dir in quorvex.toml";
constexpr const char* CANNOT_OPEN = "cannot open /games/wow/_retail_: .build.info missing";

// A folder dialog the test answers: it stays open until `answer` is called.
struct Dialog {
    // Guards `opened` and `reply`: show() runs on the dialog task's thread while the test calls
    // the other methods from its own.
    std::mutex lock;
    std::condition_variable changed;
    // Grows with each show() and is never reset, so tests compare it with a running total.
    int opened = 0;
    // The outer optional says whether the test has answered, the inner one what was picked. An
    // answer holding nullopt is a cancelled dialog, which differs from no answer yet.
    std::optional<std::optional<fs::path>> reply;

    // Blocks its thread until a reply is there. The wait gives up the lock, so answer() and
    // opened_count() can get in meanwhile.
    std::optional<fs::path> show() {
        std::unique_lock hold(lock);
        ++opened;
        // Wakes wait_opened(), which waits on the same condition variable.
        changed.notify_all();
        // The predicate also covers a reply set before the wait began, and a wakeup meant for
        // wait_opened().
        changed.wait(hold, [&] { return reply.has_value(); });
        auto picked = *reply;
        // Each reply serves one dialog. Left in place, it would make the next show() return at
        // once with the old folder.
        reply.reset();
        return picked;
    }
    // With no dialog open the reply stays and the next show() takes it without waiting, so tests
    // call wait_opened() first.
    void answer(std::optional<fs::path> folder) {
        std::lock_guard hold(lock);
        reply = std::move(folder);
        changed.notify_all();
    }
    int opened_count() {
        std::lock_guard hold(lock);
        return opened;
    }
    // `n` is the total since the Dialog was made, not the number of new ones: the second dialog of
    // a test needs 2. Gives false after five seconds, so a dialog that never opens fails the test
    // instead of hanging it.
    bool wait_opened(int n) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return opened >= n; });
    }
};

// A client install: "World of Warcraft" with ".build.info" and "_retail_".
fs::path make_client(const fs::path& at) {
    // Makes `at` as well, which the next line needs to create its file there.
    fs::create_directories(at / "_retail_");
    // The stream is a temporary, so the file is flushed and closed before the function returns.
    std::ofstream(at / ".build.info") << "Branch!STRING:0|Active!DEC:1\n";
    return at;
}

// Gives the bytes unchanged, and an empty string when the file cannot be opened.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs install_finder in a headless app with the registry, the folder dialog and the browser
// replaced by the fields below. A test sets a status, clicks, and then runs a frame: the click
// only records an action, and the frame carries it out.
class Finder : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        // A value set in the shell that runs the tests would otherwise store a found folder
        // without a click.
        env_.unset("VAKLE_DEV_INSTALL");
        // Has no wow_dir, so stored_wow_dir() gives nullopt until the finder writes one.
        std::ofstream(folder() / "quorvex.toml") << "# settings\nlocale = \"deDE\"\n";
        auto& app = screen_.app;
        // Opening shows no screen, so each test decides itself when the first failure comes.
        app.insert_resource(InstallStatus{InstallStatus::Opening{}});
        app.init_resource<InstallScreen>();
        InstallServices services;
        // Reads `registry_` when called, not now, so a test can set the answer after SetUp.
        services.registry = [this]() -> std::optional<fs::path> {
            ++registry_calls_;
            return registry_;
        };
        // Holds its own shared_ptr, so the Dialog lives as long as this callable, even after the
        // fixture's `dialog_` is gone.
        services.pick = [dialog = dialog_] { return dialog->show(); };
        services.open_page = [this](std::string_view address) { opened_pages_.emplace_back(address); };
        app.insert_resource(std::move(services));
        app.add_message<ReopenInstall>();
        // Turns a click into `InstallScreen::action`, which install_finder takes up in its next
        // run.
        app.add_observer(&button_clicked);
        app.add_systems(engine::UPDATE, engine::sys<&install_finder>());
    }
    void TearDown() override {
        // A dialog still open ends, so the pool's thread is free again.
        if (dialog_->opened_count() > 0) dialog_->answer(std::nullopt);
        // The task is cleared by the finder, so frames must run for it to go away. The sleeps add
        // up to one second at most (200 times 5 ms), after which teardown goes on regardless.
        for (int i = 0; i < 200 && screen().task; ++i) {
            screen_.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        IsolatedFolder::TearDown();
    }

    // Assigns to the resource that SetUp inserted; it must already be there.
    void set_status(InstallStatus status) { *screen_.app.world().resource_ptr<InstallStatus>() = std::move(status); }
    void fail(const char* message) { set_status(InstallStatus{InstallStatus::Failed{message}}); }
    InstallScreen& screen() { return *screen_.app.world().resource_ptr<InstallScreen>(); }
    // The id the next message would get, used as a count of the requests sent so far. Tests with
    // several cases take the difference between two calls.
    std::uint64_t reopens() { return screen_.app.world().resource<engine::Messages<ReopenInstall>>()->next_id(); }
    std::vector<int> exit_codes() {
        std::vector<int> codes;
        for (const auto& e : screen_.app.world().resource<engine::Messages<engine::AppExit>>()->read_from(0))
            codes.push_back(e.code);
        return codes;
    }
    std::vector<engine::Entity> roots() { return screen_.all<NoInstall>(); }
    // Null both for no screen and for more than one, so a duplicate root fails the same check as a
    // missing one.
    engine::Entity root() {
        const auto all = roots();
        return all.size() == 1 ? all[0] : engine::Entity::null();
    }
    std::string text_of(engine::Entity e) {
        const auto* t = screen_.app.world().get<engine::ui::Text>(e);
        return t ? t->text : "(no text)";
    }
    // The button of an action, or null.
    engine::Entity button(std::uint8_t action) {
        for (const engine::Entity e : screen_.all<InstallButton>())
            if (screen_.app.world().get<InstallButton>(e)->action == action) return e;
        return engine::Entity::null();
    }
    // Keeps the order of the children and passes over those that are not buttons, so comparing the
    // result also checks the order of the buttons.
    std::vector<std::uint8_t> actions_under(engine::Entity parent) {
        std::vector<std::uint8_t> out;
        for (const engine::Entity e : screen_.children(parent))
            if (const auto* b = screen_.app.world().get<InstallButton>(e)) out.push_back(b->action);
        return out;
    }
    // The entity must exist and carry a BackgroundColor; a null from button() must not reach this.
    Color fill_of(engine::Entity e) { return screen_.app.world().get<BackgroundColor>(e)->color; }
    // Reads one side and lets it stand for the whole border.
    Color edge_of(engine::Entity e) { return screen_.app.world().get<BorderColor>(e)->sides[0]; }
    // An empty result means that the one note exists and is blank. Any other number of notes gives
    // a text such as "(0 notes)", which cannot pass for a blank note.
    std::string note() {
        const auto notes = screen_.all<PickNote>();
        return notes.size() == 1 ? text_of(notes[0]) : "(" + std::to_string(notes.size()) + " notes)";
    }
    // Nullopt means that the file parses but has no such key. A file that does not parse gives a
    // marker with its content, so damage is not taken for "nothing stored".
    std::optional<std::string> stored_wow_dir() {
        auto table = platform::toml::parse(read_text(folder() / "quorvex.toml"));
        if (!table) return "(unreadable: " + read_text(folder() / "quorvex.toml") + ")";
        const auto* dir = table->find("wow_dir");
        if (!dir) return std::nullopt;
        return dir->as_string();
    }
    // Frames until the dialog task has ended (at most five seconds).
    void frames_until_dialog_closed() {
        for (int i = 0; i < 1000 && screen().task; ++i) {
            screen_.frame();
            if (screen().task) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_FALSE(screen().task.has_value());
    }

    // Declared before `screen_`, like the language, so both are in force when the app is built and
    // are restored only after it is destroyed.
    vakle::testing::EnvScope env_;
    // The tests compare literal English titles.
    vakle::testing::TextLanguage language_{i18n::Language::English};
    vakle::testing::ScreenApp screen_;
    // What the replaced registry search answers; empty means that no install was found.
    std::optional<fs::path> registry_;
    int registry_calls_ = 0;
    std::shared_ptr<Dialog> dialog_ = std::make_shared<Dialog>();
    std::vector<std::string> opened_pages_;
};

// The error text decides the title and the error line; the registry answer decides the first row
// of buttons and which one is primary. With a found folder ACTION_USE is primary and ACTION_OTHER
// drops to secondary.
TEST_F(Finder, ScreenFollowsTheErrorAndTheRegistryAnswer) {
    struct Case {
        const char* name;
        const char* error;
        bool registry_folder;
        const char* title;
        std::vector<std::uint8_t> first_row;
        bool use_primary;
        bool other_primary;
        bool error_note;
    };
    const Case cases[] = {
        {"first start, nothing found", NOT_CONFIGURED, false, "FIRST START", {ACTION_OTHER}, false, true, false},
        {"configured but unopenable", CANNOT_OPEN, false, "WOW NOT FOUND", {ACTION_OTHER}, false, true, true},
        {"registry folder", NOT_CONFIGURED, true, "FIRST START", {ACTION_USE, ACTION_OTHER}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry answer is kept across frames, so without a fresh InstallScreen the third
        // case would still see the "nothing found" of the first.
        screen_.app.world().insert_resource(InstallScreen{});
        // Removes the screen of the case before, since root() accepts exactly one.
        for (const engine::Entity r : roots()) screen_.app.world().despawn(r);
        registry_ = c.registry_folder ? std::optional<fs::path>("/games/World of Warcraft") : std::nullopt;
        fail(c.error);
        screen_.frame();
        const engine::Entity r = root();
        ASSERT_FALSE(r.is_null());
        // InstallPixels spawns its red cover at 150 and relies on this value being higher.
        EXPECT_EQ(screen_.app.world().get<engine::ui::GlobalZIndex>(r)->value, 200);
        const auto panel = screen_.children(r);
        ASSERT_EQ(panel.size(), 1u);
        EXPECT_EQ(screen_.app.world().get<engine::ui::Node>(panel[0])->width, engine::ui::Val::px(620));
        const auto parts = screen_.children(panel[0]);
        // Title, question, reason, two cards and the bottom row of buttons make six; the error
        // line is the seventh and comes last.
        ASSERT_EQ(parts.size(), c.error_note ? 7u : 6u);
        EXPECT_EQ(text_of(parts[0]), c.title);
        EXPECT_EQ(text_of(parts[1]), "Where is World of Warcraft?");
        EXPECT_EQ(text_of(parts[2]), i18n::tr("install-why"));
        const auto card = screen_.children(parts[3]);
        ASSERT_EQ(card.size(), 4u);
        EXPECT_EQ(text_of(card[0]), "WoW is already installed");
        EXPECT_EQ(text_of(card[1]), c.registry_folder ? "Found: /games/World of Warcraft" : i18n::tr("install-choose"));
        EXPECT_EQ(actions_under(card[2]), c.first_row);
        EXPECT_TRUE(screen_.app.world().has<PickNote>(card[3]));
        EXPECT_EQ(text_of(card[3]), "");
        const auto second = screen_.children(parts[4]);
        ASSERT_EQ(second.size(), 3u);
        EXPECT_EQ(text_of(second[1]), i18n::tr("install-get-it"));
        EXPECT_EQ(actions_under(parts[4]), std::vector<std::uint8_t>{ACTION_DOWNLOAD});
        EXPECT_EQ(actions_under(parts[5]), (std::vector<std::uint8_t>{ACTION_RETRY, ACTION_QUIT}));
        if (c.error_note) {
            EXPECT_EQ(text_of(parts[6]), CANNOT_OPEN);
        }
        // The button exists only when a folder was found; fill_of() must not get a null entity.
        if (c.use_primary) {
            EXPECT_EQ(fill_of(button(ACTION_USE)), button_fill(true, false));
        }
        EXPECT_EQ(fill_of(button(ACTION_OTHER)), button_fill(c.other_primary, false));
        EXPECT_EQ(fill_of(button(ACTION_RETRY)), button_fill(false, false));
        // The label does not catch the pointer, so a click on it reaches the button.
        const auto label = screen_.children(button(ACTION_OTHER));
        ASSERT_EQ(label.size(), 1u);
        const auto* pick = screen_.app.world().get<engine::ui::Pickable>(label[0]);
        ASSERT_NE(pick, nullptr);
        EXPECT_FALSE(pick->is_hoverable);
        EXPECT_EQ(screen_.app.world().get<engine::ui::TextColor>(label[0])->color, label_colour(c.other_primary));
    }
}

// The search waits for the first failure, and its answer then survives a retry and a second
// failure: two failures, one call.
TEST_F(Finder, RegistryIsSearchedOnceWhenFirstNeeded) {
    screen_.frame();
    EXPECT_EQ(registry_calls_, 0);
    EXPECT_TRUE(roots().empty());
    fail(NOT_CONFIGURED);
    screen_.frame();
    screen_.click(button(ACTION_RETRY));
    screen_.frame();
    set_status(InstallStatus{InstallStatus::Opening{}});
    screen_.frame();
    fail(NOT_CONFIGURED);
    screen_.frame();
    EXPECT_EQ(registry_calls_, 1);
}

// The switch acts only when its value is exactly "use" and the registry gave a folder; each other
// case removes one of the two conditions.
TEST_F(Finder, DeveloperSwitchUsesTheFoundFolderWithoutAClick) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool registry_folder;
        bool stored;
    };
    const Case cases[] = {
        {"use with a found folder", "use", true, true},
        {"other value", "yes", true, false},
        {"unset", std::nullopt, true, false},
        {"use without a folder", "use", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_.app.world().insert_resource(InstallScreen{});
        for (const engine::Entity r : roots()) screen_.app.world().despawn(r);
        // Empties the file, so a folder stored by an earlier case cannot be read back in this one.
        std::ofstream(folder() / "quorvex.toml") << "";
        // A new folder per case ("wow0", "wow1" and so on) ties the stored path to this case. In
        // the last case the client exists on disk, but the registry does not name it, so nothing
        // is stored.
        const fs::path client = make_client(folder() / ("wow" + std::to_string(n++)));
        registry_ = c.registry_folder ? std::optional<fs::path>(client) : std::nullopt;
        if (c.value) env_.set("VAKLE_DEV_INSTALL", *c.value);
        else env_.unset("VAKLE_DEV_INSTALL");
        // The count runs on through all cases: the first raises it by one, and the later ones must
        // leave it there.
        const auto before = reopens();
        fail(NOT_CONFIGURED);
        screen_.frame();
        EXPECT_EQ(reopens() - before, c.stored ? 1u : 0u);
        // The registry names the top folder, but the stored path is its "_retail_" subfolder.
        EXPECT_EQ(stored_wow_dir(), c.stored ? std::optional<std::string>((client / "_retail_").string()) : std::nullopt);
        // Only before the first screen: later frames do not store again.
        screen_.frame();
        EXPECT_EQ(reopens() - before, c.stored ? 1u : 0u);
    }
}

TEST_F(Finder, ChosenFolderIsCheckedAndStored) {
    struct Case {
        const char* name;
        fs::path chosen;
        std::optional<fs::path> stored;
    };
    const fs::path client = make_client(folder() / "World of Warcraft");
    fs::create_directories(folder() / "Documents");
    // A name that tries to end the TOML string and add a key of its own.
    const fs::path odd = make_client(folder() / "W\"o\\W\nevil = \"1\"\n[x]");
    const Case cases[] = {
        {"the client's top folder", client, client / "_retail_"},
        {"_retail_ itself", client / "_retail_", client / "_retail_"},
        {"quote, backslash and line break", odd, odd / "_retail_"},
        {"an unrelated folder", folder() / "Documents", std::nullopt},
    };
    fail(NOT_CONFIGURED);
    screen_.frame();
    // Follows the Dialog's running total, as one Dialog serves all four cases.
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves exactly one key, so after a successful store the table must hold two: locale and
        // wow_dir.
        std::ofstream(folder() / "quorvex.toml") << "locale = \"deDE\"\n";
        const auto before = reopens();
        vakle::testing::CaptureLog log;
        screen_.click(button(ACTION_OTHER));
        screen_.frame();
        ASSERT_TRUE(dialog_->wait_opened(++opened));
        dialog_->answer(c.chosen);
        frames_until_dialog_closed();
        EXPECT_EQ(reopens() - before, c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(stored_wow_dir(), c.stored->string());
            EXPECT_EQ(note(), "");
            EXPECT_NE(log.text().find("WoW folder chosen: " + c.stored->string()), std::string::npos) << log.text();
            // Nothing but the two keys: the name added no key and no table.
            auto table = platform::toml::parse(read_text(folder() / "quorvex.toml"));
            ASSERT_TRUE(table.ok());
            EXPECT_EQ(table->size(), 2u);
        } else {
            EXPECT_EQ(stored_wow_dir(), std::nullopt);
            // The note names the folder as it was picked, without "_retail_" added.
            EXPECT_EQ(note(), i18n::tr("install-not-wow", platform::fluent::Args{{"dir", c.chosen.string()}}));
        }
    }
}

TEST_F(Finder, StorageFailureShowsTheStorageError) {
    const fs::path client = make_client(folder() / "World of Warcraft");
    // The settings file is written through a temporary flushed to the disk: a flush that fails stops it.
    std::vector<fs::path> flushed;
    // The error returned here counts as the result of the flush, so the write fails without a full
    // or broken disk.
    platform::os::set_flush_hook([&](const fs::path& temporary) {
        flushed.push_back(temporary);
        return std::make_error_code(std::errc::io_error);
    });
    registry_ = client;
    fail(NOT_CONFIGURED);
    screen_.frame();
    // ACTION_USE needs no dialog, so the store is tried within the next frame.
    screen_.click(button(ACTION_USE));
    screen_.frame();
    // The hook is global and refers to the local `flushed`, so it must be gone before the test
    // ends. It is cleared ahead of the checks because a failed ASSERT would return early.
    platform::os::set_flush_hook({});
    EXPECT_EQ(reopens(), 0u);
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].parent_path(), folder());
    EXPECT_EQ(note(), i18n::tr("install-not-kept",
                               platform::fluent::Args{{"error", "I/O error: cannot replace " + (folder() / "quorvex.toml").string() +
                                                                    ": " + std::make_error_code(std::errc::io_error).message()}}));
    // The failed write left the old settings file readable and without the key.
    EXPECT_EQ(stored_wow_dir(), std::nullopt);
}

TEST_F(Finder, OneDialogAtATimeAndCancelDoesNothing) {
    fail(NOT_CONFIGURED);
    screen_.frame();
    screen_.click(button(ACTION_OTHER));
    screen_.frame();
    ASSERT_TRUE(dialog_->wait_opened(1));
    screen_.click(button(ACTION_OTHER));
    screen_.frame();
    screen_.frame();
    // Gives a wrongly started second task time to reach show() and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dialog_->opened_count(), 1);
    EXPECT_TRUE(screen().task.has_value());

    dialog_->answer(std::nullopt);
    frames_until_dialog_closed();
    EXPECT_EQ(reopens(), 0u);
    EXPECT_EQ(note(), "");
    EXPECT_EQ(stored_wow_dir(), std::nullopt);
    EXPECT_EQ(roots().size(), 1u);

    // The button works again after a cancel.
    screen_.click(button(ACTION_OTHER));
    screen_.frame();
    // This dialog is left open on purpose; TearDown answers it.
    EXPECT_TRUE(dialog_->wait_opened(2));
}

TEST_F(Finder, RetryReopensOnceAndTheScreenReturnsAfterTheNextFailure) {
    fail(CANNOT_OPEN);
    screen_.frame();
    screen_.click(button(ACTION_OTHER));
    screen_.frame();
    ASSERT_TRUE(dialog_->wait_opened(1));
    dialog_->answer(folder() / "Documents");  // not a client: a note
    frames_until_dialog_closed();
    ASSERT_NE(note(), "");

    screen_.click(button(ACTION_RETRY));
    screen_.frame();
    EXPECT_EQ(reopens(), 1u);
    // A second frame without a click: the action was used up by the first and must not send
    // another request.
    screen_.frame();
    EXPECT_EQ(reopens(), 1u);
    set_status(InstallStatus{InstallStatus::Opening{}});
    screen_.frame();
    EXPECT_TRUE(roots().empty());
    // No text is left either, so the panel's children went with the root.
    EXPECT_TRUE(screen_.all<engine::ui::Text>().empty());
    // Shares only its beginning with NOT_CONFIGURED and still gets "FIRST START", so the title
    // does not depend on the whole message.
    fail("not configured again");
    screen_.frame();
    ASSERT_EQ(roots().size(), 1u);
    // The note about the wrong folder belonged to the earlier screen and does not come back.
    EXPECT_EQ(note(), "");
    EXPECT_EQ(text_of(screen_.children(screen_.children(root())[0])[0]), "FIRST START");
}

TEST_F(Finder, PendingActionVanishesWhenTheStatusLeavesFailed) {
    fail(NOT_CONFIGURED);
    screen_.frame();
    screen_.click(button(ACTION_RETRY));
    // No frame has run since the click, so the action is still waiting.
    EXPECT_EQ(screen().action, ACTION_RETRY);
    set_status(InstallStatus{InstallStatus::Ready{"wow 11.0"}});
    screen_.frame();
    EXPECT_EQ(screen().action, NO_ACTION);
    EXPECT_TRUE(roots().empty());
    fail(NOT_CONFIGURED);
    screen_.frame();
    // The retry was dropped, not put off: the next failure must not carry it out.
    EXPECT_EQ(reopens(), 0u);
}

TEST_F(Finder, QuitExitsWithSuccessAndTheDownloadPageOpens) {
    fail(NOT_CONFIGURED);
    screen_.frame();
    screen_.click(button(ACTION_DOWNLOAD));
    screen_.frame();
    EXPECT_EQ(opened_pages_, std::vector<std::string>{std::string(build::DOWNLOAD_PAGE)});
    // The vendor's page, not one of the game's own site: a build without settings opens a page
    // that exists.
    EXPECT_TRUE(build::DOWNLOAD_PAGE.starts_with("https://")) << build::DOWNLOAD_PAGE;
    EXPECT_FALSE(build::DOWNLOAD_PAGE.starts_with(build::SITE)) << build::DOWNLOAD_PAGE;
    // Opening the page leaves the game running; only ACTION_QUIT asks for an exit.
    EXPECT_TRUE(exit_codes().empty());
    // A click on the label bubbles to the button.
    screen_.click(screen_.children(button(ACTION_QUIT))[0]);
    screen_.frame();
    EXPECT_EQ(exit_codes(), std::vector<int>{0});
    EXPECT_EQ(reopens(), 0u);
}

TEST_F(Finder, HoverColoursOfASecondaryButton) {
    fail(NOT_CONFIGURED);
    screen_.frame();
    // The same entity is used across all frames below, so the finder must recolour the button in
    // place and not build a new one.
    const engine::Entity retry = button(ACTION_RETRY);
    const Color plain_fill = Color::srgba(1.0f, 1.0f, 1.0f, 0.05f);
    const Color plain_edge = Color::srgba(0.659f, 0.706f, 0.839f, 0.45f);
    const Color gold = Color::srgba(1.0f, 0.776471f, 0.227451f, 1.0f);
    EXPECT_EQ(fill_of(retry), plain_fill);
    EXPECT_EQ(edge_of(retry), plain_edge);
    // Sets the hover state by hand, as there is no pointer here; the colours follow in the next
    // frame.
    screen_.app.world().insert(retry, engine::ui::Hovered{true});
    screen_.frame();
    EXPECT_EQ(fill_of(retry), Color::srgba(0.16f, 0.3f, 0.62f, 0.98f));
    EXPECT_EQ(edge_of(retry), gold);
    screen_.app.world().insert(retry, engine::ui::Hovered{false});
    screen_.frame();
    EXPECT_EQ(fill_of(retry), plain_fill);
    EXPECT_EQ(edge_of(retry), plain_edge);
    // A hovered primary button lightens; its border stays gold.
    const engine::Entity other = button(ACTION_OTHER);
    screen_.app.world().insert(other, engine::ui::Hovered{true});
    screen_.frame();
    EXPECT_EQ(fill_of(other), Color::srgba(1.0f, 0.839216f, 0.392157f, 1.0f));
    EXPECT_EQ(edge_of(other), gold);
}

TEST(FolderDialog, NoDialogGivesNothingAndOneWarning) {
    vakle::testing::EnvScope env;
    // With only a folder that does not exist in PATH, the dialog program cannot be found, whether
    // or not it is installed.
    env.set("PATH", "/nonexistent-vakle-path");
    vakle::testing::CaptureLog log;
    // Removes a logger registered earlier under this name, so that it is not reused during the
    // capture.
    spdlog::drop("vakle::install");
    EXPECT_EQ(pick_folder_task(), std::nullopt);
    spdlog::drop("vakle::install");
    const std::string text = log.text();
    EXPECT_NE(text.find("zenity not found in PATH"), std::string::npos) << text;
    // The first line break must be the last character, which means exactly one line. For an empty
    // text both sides would be npos and match; the check above rules that out.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

}  // namespace
}  // namespace vakle::install
