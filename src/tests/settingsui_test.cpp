/*
 * Plays synthetic keys, pad buttons and clicks into a small engine app and reads back what the
 * settings panel did to its resources, its UI entities and the saved file. Input only queues a
 * message or marks a pending click, so a frame has to run before its effect can be checked;
 * settings_input runs before settings_view in that frame. A second, smaller app checks how changed
 * settings reach the audio, the window, the renderer and the sun's light. Language and environment
 * belong to the whole process, so the tests change them through scope objects.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/time.hpp"
#include "common/i18n.hpp"
#include "quorvex_online/login.hpp"
#include "screens/settingsui.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/workdir.hpp"

namespace vakle::settings {
namespace {

namespace fs = std::filesystem;
using engine::Entity;
using engine::KeyCode;
using engine::ui::Display;

// Switches the process-wide language for one test and puts the old one back on every way out of
// the scope, a failed ASSERT included. Declare it before SettingsApp, whose constructor takes the
// settings' language from the one in force.
struct LanguageScope {
    // This initializer runs before the constructor's body, so it holds the language from before
    // the switch.
    std::uint8_t language = i18n::current_language.load();
    explicit LanguageScope(i18n::Language l) { i18n::set_language(l); }
    ~LanguageScope() { i18n::set_language(static_cast<i18n::Language>(language)); }
};

// The stored account the login services hand out, and what the panel did with them.
struct Store {
    std::optional<std::string> secret;
    std::vector<std::string> opened;
    int erased = 0;
};

// The panel's two systems and its click observers over synthetic input, with the settings file
// in a temporary data folder and a stubbed account store.
class SettingsApp {
public:
    // The defaults stand for the settings screen reached from the title. SCREEN_IN_GAME with begun
    // set gives a running game, where the panel is an overlay opened by F10 or the corner button.
    explicit SettingsApp(std::uint8_t screen = menu::SCREEN_SETTINGS, bool begun = false) {
        // Saves go to a temporary folder. The other two variables are cleared because one pins the
        // language and the other hides the corner button; a test that wants them sets them after
        // construction.
        env.set("LOCALAPPDATA", data.path().string()).unset("VAKLE_LANG").unset("VAKLE_RECORD");
        app.add_plugins(engine::InputPlugin{});
        // The delta stays at 100 ms, so ten frames make one second of panel time.
        app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(100), .elapsed = {}});
        // The settings select the language the test runs in.
        Settings settings;
        settings.language =
            i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English) ? "en" : "de";
        app.insert_resource(settings);
        app.init_resource<SettingsUi>();
        menu::TitleMenu title;
        title.screen = screen;
        // Values that differ from a freshly opened title, so that the reset on leaving the
        // settings can be seen.
        title.cursor = 3;
        title.closing = true;
        title.clock = 4.0f;
        app.insert_resource(title);
        world::SetUpState board;
        board.ready = true;
        board.game_begun = begun;
        app.insert_resource(board);
        app.init_resource<net::Online>();
        net::OnlineServices services;
        services.login.load = [s = store] { return s->secret; };
        services.login.erase = [s = store] { ++s->erased; s->secret.reset(); };
        services.login.open_url = [s = store](const std::string& url) -> platform::Result<void, std::string> {
            s->opened.push_back(url);
            return {};
        };
        // A fixed clock far before the expiry that sign_in gives its account.
        services.login.unix_now = [] { return std::uint64_t{1000}; };
        app.insert_resource(std::move(services));
        // Chained so that the view works on the tab, focus and values that the input left in the
        // same frame.
        app.add_systems(engine::UPDATE,
                        engine::group(engine::sys<&settings_input>(), engine::sys<&settings_view>()).chain());
        app.add_observer(&on_button_click);
        app.add_observer(&on_toggle_click);
    }
    template <class M>
    void send(M m) {
        app.world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    // Presses the keys together for one frame and lets them go in the next.
    void press(const std::vector<KeyCode>& codes) {
        for (KeyCode c : codes) key(c, engine::ButtonState::Pressed);
        frame();
        // The release is only queued. The next frame reads it ahead of any key pressed by then, so
        // the same key can be pressed in two calls running and counts as a new press each time.
        for (KeyCode c : codes) key(c, engine::ButtonState::Released);
    }
    void key(KeyCode code, engine::ButtonState state) {
        engine::KeyboardInput k;
        k.key_code = code;
        k.state = state;
        send(k);
    }
    void frame() { app.update(); }
    // Only fills the store; the panel finds out when it next reads it, so frames must pass before
    // the name shows.
    void sign_in(const std::string& tag) {
        quorvex_online::login::Account account{.account_id = 7, .battletag = tag, .access_token = "t",
                                              .expires_at = 1u << 30};
        store->secret = quorvex_online::login::account_json(account);
    }
    // A click on an entity as the UI step delivers it: its own observers, the global ones, then up
    // through its ancestors.
    void click(Entity target) {
        engine::ui::UiClick ev{target, target, engine::MouseButton::Left, {0.0f, 0.0f}};
        engine::World& w = app.world();
        w.trigger_targets(ev, target);
        // Stops early once an observer clears propagate. The target stays the clicked entity while
        // current names the ancestor being visited.
        for (Entity p = w.parent_of(target); ev.propagate && !p.is_null(); p = w.parent_of(p)) {
            ev.current = p;
            w.trigger_watchers(ev, p);
        }
    }

    Settings& settings() { return *app.world().resource_ptr<Settings>(); }
    SettingsUi& ui() { return *app.world().resource_ptr<SettingsUi>(); }
    menu::TitleMenu& title() { return *app.world().resource_ptr<menu::TitleMenu>(); }
    net::Online& online() { return *app.world().resource_ptr<net::Online>(); }
    fs::path file() const { return data.path() / APP_NAME / "saves" / SETTINGS_FILE; }
    // Whether the settings were saved since the last call; forgets the file.
    bool saved() {
        const bool there = fs::exists(file());
        if (there) {
            // A file that exists must also hold what the panel now has in memory, so each use
            // checks the content as well.
            EXPECT_EQ(load_settings_from(file()), settings());
            fs::remove(file());
        }
        return there;
    }
    std::size_t clicks() {
        std::size_t n = 0;
        engine::Query<const quorvex_render::audio::PlaySound> q(app.world(), 0, app.world().change_tick());
        for (auto [sound] : q) n += sound.kit == CLICK_SOUND;
        return n;
    }
    // The entity with component C whose value passes the test.
    template <class C>
    Entity find(std::function<bool(const C&)> test) {
        engine::Query<Entity, const C> q(app.world(), 0, app.world().change_tick());
        for (auto [e, c] : q)
            if (test(c)) return e;
        return Entity::null();
    }
    // Works for rows of tabs that are not open too, since the panel keeps the entities of hidden
    // rows. A missing row gives a placeholder text instead of a read through a null entity.
    std::string value_of(std::size_t row) {
        const Entity e = find<SettingsValue>([&](const SettingsValue& v) { return v.row == row; });
        return e.is_null() ? "<none>" : app.world().get<engine::ui::Text>(e)->text;
    }

    // Members are built in this order and destroyed in reverse: the app goes first, then the store
    // and the environment, and the folder it saves into last.
    vakle::testing::TempDir data;
    vakle::testing::EnvScope env;
    std::shared_ptr<Store> store = std::make_shared<Store>();
    engine::App app;
};

class SettingsPanel : public support::workdir::IsolatedFolder {};

TEST_F(SettingsPanel, KeysMoveStepAndSaveAsTheRowsSay) {
    LanguageScope language(i18n::Language::English);
    // One frame's keys and what must hold after it. The saved flag is true only if this step
    // changed a setting, so a step against a limit must not write the file.
    struct Step {
        std::vector<KeyCode> keys;
        std::size_t tab, focus;
        std::function<bool(const Settings&)> holds;
        bool saved;
    };
    const auto any = [](const Settings&) { return true; };
    struct Case {
        const char* what;
        // Edits the resources before the first frame, so a case can begin at a limit or with a
        // focus that its tab does not hold.
        std::function<void(Settings&, SettingsUi&)> start;
        std::vector<Step> steps;
    };
    // A volume steps by 0.1 and stops at its ends: 0.95 goes to 1.0 and saves, another step right
    // changes nothing. Activating it at 1.0 goes round to 0. Choices wrap in both directions, so
    // pace 0 goes left to 2 and minigames 2 goes right to 0. Opposite keys in one frame cancel
    // out. With ROW_MUSIC focused while tab 1 is open, KeyD acts on ROW_FULLSCREEN, that tab's
    // first row, in the same frame.
    const Case cases[] = {
        {"master at the top and the bottom",
         [](Settings& s, SettingsUi&) { s.master = 0.95f; },
         {{{KeyCode::KeyD}, 0, 0, [](const Settings& s) { return s.master == 1.0f; }, true},
          {{KeyCode::ArrowRight}, 0, 0, [](const Settings& s) { return s.master == 1.0f; }, false},
          {{KeyCode::Space}, 0, 0, [](const Settings& s) { return s.master == 0.0f; }, true},
          {{KeyCode::KeyA}, 0, 0, [](const Settings& s) { return s.master == 0.0f; }, false}}},
        {"pace wraps back, minigames wrap forward",
         [](Settings& s, SettingsUi& ui) { s.pace = 0; s.minigames = 2; ui.tab = 2; ui.focus = ROW_PACE; },
         {{{KeyCode::ArrowLeft}, 2, ROW_PACE, [](const Settings& s) { return s.pace == 2; }, true},
          {{KeyCode::KeyS}, 2, ROW_MINIGAMES, any, false},
          {{KeyCode::KeyD}, 2, ROW_MINIGAMES, [](const Settings& s) { return s.minigames == 0; }, true},
          {{KeyCode::Enter}, 2, ROW_MINIGAMES, [](const Settings& s) { return s.minigames == 1; }, true}}},
        {"the focus wraps through the back row",
         [](Settings&, SettingsUi& ui) { ui.focus = ROW_AMBIENCE; },
         {{{KeyCode::ArrowDown}, 0, ROW_BACK, any, false},
          {{KeyCode::KeyS}, 0, ROW_MASTER, any, false},
          {{KeyCode::KeyW}, 0, ROW_BACK, any, false},
          {{KeyCode::KeyW, KeyCode::KeyS}, 0, ROW_BACK, any, false}}},
        {"tabs wrap, both keys together do nothing",
         [](Settings&, SettingsUi& ui) { ui.tab = 3; ui.focus = ROW_BATTLENET; },
         {{{KeyCode::KeyE}, 0, ROW_MASTER, any, false},
          {{KeyCode::KeyQ}, 3, ROW_BATTLENET, any, false},
          {{KeyCode::KeyE, KeyCode::KeyQ}, 3, ROW_BATTLENET, any, false},
          {{KeyCode::KeyE}, 0, ROW_MASTER, any, false},
          {{KeyCode::KeyE}, 1, ROW_FULLSCREEN, any, false},
          {{KeyCode::KeyE}, 2, ROW_PACE, any, false}}},
        {"switches flip both ways",
         [](Settings&, SettingsUi& ui) { ui.tab = 1; ui.focus = ROW_VSYNC; },
         {{{KeyCode::KeyA}, 1, ROW_VSYNC, [](const Settings& s) { return !s.vsync; }, true},
          {{KeyCode::Space}, 1, ROW_VSYNC, [](const Settings& s) { return s.vsync; }, true},
          {{KeyCode::KeyS}, 1, ROW_SHADOWS, any, false},
          {{KeyCode::KeyD}, 1, ROW_SHADOWS, [](const Settings& s) { return !s.shadows; }, true}}},
        {"a focus outside the tab goes to its first row",
         [](Settings&, SettingsUi& ui) { ui.tab = 1; ui.focus = ROW_MUSIC; },
         {{{KeyCode::KeyD}, 1, ROW_FULLSCREEN, [](const Settings& s) { return !s.fullscreen; }, true}}},
    };
    for (const Case& c : cases) {
        // A fresh app per case, but one app for all its steps, so each step starts where the one
        // before ended.
        SettingsApp app;
        c.start(app.settings(), app.ui());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            app.press(step.keys);
            EXPECT_EQ(app.ui().tab, step.tab) << c.what << ", step " << i;
            EXPECT_EQ(app.ui().focus, step.focus) << c.what << ", step " << i;
            EXPECT_TRUE(step.holds(app.settings())) << c.what << ", step " << i;
            EXPECT_EQ(app.saved(), step.saved) << c.what << ", step " << i;
        }
    }
}

TEST_F(SettingsPanel, PadButtonsActLikeTheirKeys) {
    using engine::GamepadButton;
    struct Case {
        GamepadButton button;
        std::size_t tab, focus;
        float master;
        std::uint8_t screen;
    };
    // The default master volume lies at 0.8, so a step either way stays clear of the limits.
    const float start = Settings{}.master;
    // South activates the focused row, which for a volume is a step up. LeftTrigger goes back from
    // tab 0 round to tab 3, and East leaves for the title. North has no job here and must change
    // nothing.
    const Case cases[] = {
        {GamepadButton::DPadDown, 0, ROW_MUSIC, start, menu::SCREEN_SETTINGS},
        {GamepadButton::DPadUp, 0, ROW_BACK, start, menu::SCREEN_SETTINGS},
        {GamepadButton::DPadRight, 0, ROW_MASTER, start + 0.1f, menu::SCREEN_SETTINGS},
        {GamepadButton::DPadLeft, 0, ROW_MASTER, start - 0.1f, menu::SCREEN_SETTINGS},
        {GamepadButton::South, 0, ROW_MASTER, start + 0.1f, menu::SCREEN_SETTINGS},
        {GamepadButton::RightTrigger, 1, ROW_FULLSCREEN, start, menu::SCREEN_SETTINGS},
        {GamepadButton::LeftTrigger, 3, ROW_BATTLENET, start, menu::SCREEN_SETTINGS},
        {GamepadButton::East, 0, 0, start, menu::SCREEN_TITLE},
        {GamepadButton::North, 0, ROW_MASTER, start, menu::SCREEN_SETTINGS},
    };
    for (const Case& c : cases) {
        SettingsApp app;
        // The pad is a bare entity that the connection event introduces. That event gets a frame
        // of its own, so the pad is known before its first button arrives.
        const Entity pad = app.app.world().spawn_empty();
        app.send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad", .vendor_id = {},
                                                .product_id = {}});
        app.frame();
        app.send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = c.button, .value = 1.0f});
        app.frame();
        const auto what = static_cast<int>(c.button);
        EXPECT_EQ(app.ui().tab, c.tab) << what;
        EXPECT_EQ(app.ui().focus, c.focus) << what;
        EXPECT_FLOAT_EQ(app.settings().master, c.master) << what;
        EXPECT_EQ(app.title().screen, c.screen) << what;
        app.frame();  // held: no second press
        EXPECT_FLOAT_EQ(app.settings().master, c.master) << what;
    }
}

TEST_F(SettingsPanel, VolumeStepsShowWholePercentages) {
    LanguageScope language(i18n::Language::English);
    SettingsApp app;
    app.settings().music = 0.0f;
    app.ui().focus = ROW_MUSIC;
    app.frame();
    app.frame();
    EXPECT_EQ(app.value_of(ROW_MUSIC), "0 %");
    for (int i = 1; i <= 10; ++i) {
        app.press({KeyCode::ArrowRight});
        app.frame();
        EXPECT_EQ(app.value_of(ROW_MUSIC), std::to_string(i * 10) + " %");
    }
    app.press({KeyCode::Space});  // at 1.0: back to 0
    app.frame();
    EXPECT_EQ(app.value_of(ROW_MUSIC), "0 %");
}

TEST_F(SettingsPanel, VolumeStepsWriteTenthsToTheFile) {
    struct Row {
        std::size_t row;
        const char* key;
        float Settings::*member;
    };
    const Row rows[] = {{ROW_MASTER, "master", &Settings::master},
                        {ROW_MUSIC, "music", &Settings::music},
                        {ROW_EFFECTS, "effects", &Settings::effects},
                        {ROW_AMBIENCE, "ambience", &Settings::ambience}};
    // The file must hold these exact texts. Plain addition of 0.1f ten times gives 1.0000001, so
    // the test catches a step that does not return to whole tenths.
    const char* const tenths[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"};
    for (const Row& r : rows) {
        SettingsApp app;
        app.ui().focus = r.row;
        const auto line = [&] {
            const std::string text = vakle::testing::read_file(app.file());
            const auto at = text.find(std::string(r.key) + " = ");
            return at == std::string::npos ? std::string("<none>") : text.substr(at, text.find('\n', at) - at);
        };
        // From the default down to 0, then up to 1, one step at a time.
        int at = static_cast<int>(std::lround(app.settings().*r.member * 10.0f));
        // The counter is in tenths and follows the presses: a default of 0.8 starts at 8, goes to
        // 0 in eight steps and to 1.0 in ten more. It is rounded with lround because the product
        // with 10 need not be a whole number exactly.
        while (at > 0) {
            app.press({KeyCode::ArrowLeft});
            --at;
            EXPECT_EQ(line(), std::string(r.key) + " = " + tenths[at]);
        }
        while (at < 10) {
            app.press({KeyCode::ArrowRight});
            ++at;
            EXPECT_EQ(line(), std::string(r.key) + " = " + tenths[at]);
        }
    }
}

TEST_F(SettingsPanel, VolumesTheFileGetsWrongAreMended) {
    struct Case {
        // NaN and infinity fall back to the default 0.8, while finite values are clamped: -3
        // counts as 0 and 7 as 1.
        float stored;
        std::int32_t step;
        float after;
        const char* shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {nan, 1, 0.9f, "80 %"}, {std::numeric_limits<float>::infinity(), -1, 0.7f, "80 %"},
        {-3.0f, 1, 0.1f, "0 %"}, {7.0f, -1, 0.9f, "100 %"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.master = c.stored;
        // The text is checked before the step, so showing a bad value must mend it too. 7 shows as
        // 100 %, and one step down then gives 0.9 rather than 6.9.
        EXPECT_EQ(value_text(ROW_MASTER, s, std::nullopt), c.shown) << c.stored;
        adjust_setting(ROW_MASTER, s, c.step);
        EXPECT_FLOAT_EQ(s.master, c.after) << c.stored;
    }
}

TEST_F(SettingsPanel, LeavingClosesTheOverlayOrReturnsToTheTitle) {
    {
        SettingsApp app;
        app.ui().focus = ROW_MUSIC;
        app.press({KeyCode::Escape});
        EXPECT_EQ(app.title().screen, menu::SCREEN_TITLE);
        // The fixture started with cursor 3, closing set and the clock at 4, and leaving resets
        // all three.
        EXPECT_EQ(app.title().cursor, 0u);
        EXPECT_FALSE(app.title().closing);
        EXPECT_EQ(app.title().clock, 0.0f);
        EXPECT_EQ(app.ui().focus, 0u);
        app.press({KeyCode::KeyD});  // the screen is gone: nothing steps
        EXPECT_FALSE(app.saved());
    }
    {
        SettingsApp app(menu::SCREEN_IN_GAME, true);
        // In a game F10 opens the panel over the screen, so the title's screen stays
        // SCREEN_IN_GAME throughout, and the click sound plays once.
        app.press({KeyCode::F10});
        EXPECT_TRUE(app.ui().open);
        EXPECT_EQ(app.clicks(), 1u);
        app.press({KeyCode::KeyW});
        EXPECT_EQ(app.ui().focus, ROW_BACK);
        app.press({KeyCode::Enter});  // activate on the back row
        EXPECT_FALSE(app.ui().open);
        EXPECT_EQ(app.ui().focus, 0u);
        EXPECT_EQ(app.title().screen, menu::SCREEN_IN_GAME);
        app.press({KeyCode::F10});
        app.press({KeyCode::Escape});
        EXPECT_FALSE(app.ui().open);
        EXPECT_FALSE(app.saved());
    }
    {
        // Outside a game F10 does nothing and no corner exists.
        SettingsApp app(menu::SCREEN_TITLE, false);
        app.press({KeyCode::F10});
        app.frame();
        EXPECT_FALSE(app.ui().open);
        EXPECT_FALSE(app.ui().panel);
        EXPECT_FALSE(app.ui().corner);
        EXPECT_EQ(app.clicks(), 0u);
    }
    {
        // Leaving the game closes the overlay.
        SettingsApp app(menu::SCREEN_IN_GAME, true);
        app.press({KeyCode::F10});
        app.frame();
        ASSERT_TRUE(app.ui().panel);
        // Ends the game under the open overlay. Both the panel and the corner button depend on it
        // and have to go.
        app.app.world().resource_ptr<world::SetUpState>()->game_begun = false;
        app.frame();
        app.frame();
        EXPECT_FALSE(app.ui().open);
        EXPECT_FALSE(app.ui().panel);
        EXPECT_FALSE(app.ui().corner);
    }
}

TEST_F(SettingsPanel, TheBattleNetRowSignsInAndOut) {
    LanguageScope language(i18n::Language::English);
    SettingsApp app;
    app.ui().tab = 3;
    app.ui().focus = ROW_BATTLENET;
    app.frame();
    app.frame();
    EXPECT_EQ(app.value_of(ROW_BATTLENET), "Not connected");
    // Activating the row while signed out opens the login page through the stubbed open_url, which
    // records the address.
    app.press({KeyCode::Space});
    ASSERT_EQ(app.store->opened.size(), 1u);
    EXPECT_TRUE(net::is<net::state::LoggingIn>(app.online().state));

    app.sign_in("Tess#2231");
    // Eleven frames of 100 ms are 1.1 s, enough to cross the next read wherever the second began.
    for (int i = 0; i < 11; ++i) app.frame();  // the store is read once a second
    EXPECT_EQ(app.ui().account_name, "Tess#2231");
    // The row shows the name without the # and the digits behind it, while account_name keeps the
    // whole tag.
    EXPECT_EQ(app.value_of(ROW_BATTLENET), "Tess");
    // The test accepts any SettingsAction. This label is kept and read again after signing out,
    // which also shows that the panel is updated in place and not rebuilt.
    const Entity action = app.find<SettingsAction>([](const SettingsAction&) { return true; });
    EXPECT_EQ(app.app.world().get<engine::ui::Text>(action)->text, "Sign out");

    const std::size_t clicks = app.clicks();
    app.press({KeyCode::Enter});
    app.frame();
    EXPECT_EQ(app.store->erased, 1);
    EXPECT_EQ(app.ui().account_name, std::nullopt);
    EXPECT_TRUE(net::is<net::state::LoggedOut>(app.online().state));
    EXPECT_EQ(app.clicks(), clicks + 1);
    EXPECT_EQ(app.app.world().get<engine::ui::Text>(action)->text, "Sign in");
    app.press({KeyCode::ArrowRight});  // nothing to step on this row
    EXPECT_EQ(app.store->opened.size(), 1u);
    EXPECT_FALSE(app.saved());
}

TEST_F(SettingsPanel, TheLanguageRowSwitchesTheTextsOnTheNextFrame) {
    // With VAKLE_LANG set, the row still changes and saves the setting, but the language in use
    // stays pinned.
    for (const bool pinned : {false, true}) {
        LanguageScope language(i18n::Language::German);
        SettingsApp app;
        // Set after the constructor, which clears the variable, and before the first frame.
        if (pinned) app.env.set("VAKLE_LANG", "de");
        app.ui().tab = 2;
        app.ui().focus = ROW_LANGUAGE;
        app.frame();
        app.frame();
        // Kept to tell a rebuilt panel from one updated in place, since a rebuild makes a new
        // entity.
        const Entity first = *app.ui().panel;
        EXPECT_EQ(app.value_of(ROW_PACE), "Normal");
        EXPECT_EQ(app.value_of(ROW_LANGUAGE), "Deutsch");
        const std::uint32_t generation = i18n::language_generation.load();

        app.press({KeyCode::Space});
        EXPECT_EQ(app.settings().language, "en") << pinned;
        EXPECT_TRUE(app.saved()) << pinned;
        app.frame();
        app.frame();
        const auto want = pinned ? i18n::Language::German : i18n::Language::English;
        EXPECT_EQ(i18n::current_language.load(), static_cast<std::uint8_t>(want)) << pinned;
        EXPECT_EQ(app.value_of(ROW_FULLSCREEN), pinned ? "an" : "on") << pinned;
        // The generation rises by exactly one although several frames ran, so the language is not
        // set again once it is in force.
        EXPECT_EQ(i18n::language_generation.load(), generation + (pinned ? 0 : 1)) << pinned;
        // One rebuild per language change.
        EXPECT_EQ(*app.ui().panel == first, pinned) << pinned;
        const Entity second = *app.ui().panel;
        app.frame();
        app.frame();
        EXPECT_EQ(*app.ui().panel, second) << pinned;
    }
}

TEST_F(SettingsPanel, ThePanelShowsTheTabsRowsAndHighlights) {
    LanguageScope language(i18n::Language::English);
    SettingsApp app;
    app.settings().master = 0.3f;
    app.frame();
    app.frame();
    engine::World& w = app.app.world();
    ASSERT_TRUE(app.ui().panel);
    EXPECT_EQ(w.get<engine::ui::GlobalZIndex>(*app.ui().panel)->value, 95);
    const auto row_entity = [&](std::size_t row) {
        return app.find<SettingsRow>([row](const SettingsRow& r) { return r.row == row; });
    };
    // Rows of closed tabs stay in the world with their display switched off, so the check reads
    // display and not the presence of an entity.
    const auto shown = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < ROWS; ++r)
            if (w.get<engine::ui::Node>(row_entity(r))->display == Display::Flex) rows.push_back(r);
        return rows;
    };
    // The focused row and the open tab have an opaque gold border; the others' is faint. One side
    // is enough to tell them apart.
    const auto lit = [&](Entity e) { return w.get<engine::ui::BorderColor>(e)->sides[0].linear.a > 0.99f; };
    const auto tab_entity = [&](std::size_t tab) {
        return app.find<SettingsTab>([tab](const SettingsTab& t) { return t.tab == tab; });
    };
    EXPECT_EQ(shown(), (std::vector<std::size_t>{0, 1, 2, 3, 11}));
    EXPECT_EQ(app.value_of(ROW_MASTER), "30 %");
    EXPECT_EQ(app.value_of(ROW_FULLSCREEN), "on");
    EXPECT_EQ(app.value_of(ROW_LANGUAGE), "English");
    EXPECT_EQ(w.get<engine::ui::Node>(row_entity(ROW_BACK))->margin.top, engine::ui::Val::px(8));
    EXPECT_TRUE(w.get<engine::ui::Node>(row_entity(ROW_AMBIENCE))->margin.top.is_auto());
    EXPECT_TRUE(lit(row_entity(ROW_MASTER)));
    EXPECT_FALSE(lit(row_entity(ROW_MUSIC)));
    EXPECT_TRUE(lit(tab_entity(0)));
    EXPECT_FALSE(lit(tab_entity(1)));

    // A hovered row or tab gets the lighter fill without the gold border: the hover never looks like
    // the focus. The focused row keeps its look under the pointer too.
    const auto alpha = [&](Entity e) { return w.get<engine::ui::BackgroundColor>(e)->color.linear.a; };
    // Three fills can be told apart by alpha: 0.98 for the focused row, 0.7 for a hover and 0.95
    // for the rest. ROW_MASTER is both focused and hovered, and the focus wins.
    w.insert(row_entity(ROW_EFFECTS), engine::ui::Hovered{true});
    w.insert(row_entity(ROW_MASTER), engine::ui::Hovered{true});
    w.insert(tab_entity(2), engine::ui::Hovered{true});
    app.frame();
    EXPECT_FALSE(lit(row_entity(ROW_EFFECTS)));
    EXPECT_FLOAT_EQ(alpha(row_entity(ROW_EFFECTS)), 0.7f);
    EXPECT_TRUE(lit(row_entity(ROW_MASTER)));
    EXPECT_FLOAT_EQ(alpha(row_entity(ROW_MASTER)), 0.98f);
    EXPECT_FLOAT_EQ(alpha(row_entity(ROW_MUSIC)), 0.95f);
    EXPECT_FALSE(lit(tab_entity(2)));
    EXPECT_FLOAT_EQ(alpha(tab_entity(2)), 0.7f);
    EXPECT_FLOAT_EQ(alpha(tab_entity(3)), 0.95f);
    w.insert(row_entity(ROW_EFFECTS), engine::ui::Hovered{false});
    w.insert(row_entity(ROW_MASTER), engine::ui::Hovered{false});

    struct Case {
        KeyCode key;
        std::vector<std::size_t> rows;
    };
    // Each press goes on from the tab the one before opened, and the fourth comes back to tab 0.
    // Row 11, the back row, belongs to every tab. Row 10, the language, sits in tab 2, and row 9,
    // the account, is in tab 3, so row numbers do not run in tab order.
    const Case tabs[] = {{KeyCode::KeyE, {4, 5, 6, 11}}, {KeyCode::KeyE, {7, 8, 10, 11}}, {KeyCode::KeyE, {9, 11}},
                         {KeyCode::KeyE, {0, 1, 2, 3, 11}}};
    for (const Case& c : tabs) {
        app.press({c.key});
        app.frame();
        EXPECT_EQ(shown(), c.rows);
        EXPECT_TRUE(lit(tab_entity(app.ui().tab)));
        EXPECT_TRUE(lit(row_entity(app.ui().focus)));
    }

    // Leaving the screen removes the panel; coming back builds it anew.
    const Entity before = *app.ui().panel;
    app.title().screen = menu::SCREEN_TITLE;
    app.frame();
    EXPECT_FALSE(app.ui().panel);
    // The old entity has to be gone from the world, not just dropped from the ui resource, or old
    // panels would pile up.
    EXPECT_FALSE(w.contains(before));
    app.title().screen = menu::SCREEN_SETTINGS;
    app.frame();
    EXPECT_TRUE(app.ui().panel);
    EXPECT_NE(*app.ui().panel, before);
}

TEST_F(SettingsPanel, ThePanelWaitsForTheBoard) {
    SettingsApp app;
    // Both frames run on the settings screen, so the board alone holds the panel back; one frame
    // after it is ready the panel is there.
    app.app.world().resource_ptr<world::SetUpState>()->ready = false;
    app.frame();
    app.frame();
    EXPECT_FALSE(app.ui().panel);
    app.app.world().resource_ptr<world::SetUpState>()->ready = true;
    app.frame();
    EXPECT_TRUE(app.ui().panel);
}

TEST_F(SettingsPanel, TheCornerButtonLivesWhileAGameRuns) {
    // While recording, the button exists and still answers a click, but it is hidden from the
    // picture.
    for (const bool recording : {false, true}) {
        SettingsApp app(menu::SCREEN_IN_GAME, true);
        if (recording) app.env.set("VAKLE_RECORD", "1");
        app.frame();
        app.frame();
        ASSERT_TRUE(app.ui().corner);
        const Entity corner = *app.ui().corner;
        engine::World& w = app.app.world();
        EXPECT_EQ(w.get<engine::ui::GlobalZIndex>(corner)->value, 30);
        const auto* visibility = w.get<engine::ui::UiVisibility>(corner);
        EXPECT_EQ(visibility && visibility->mode == engine::ui::UiVisibility::Mode::Hidden, recording);

        // Its click opens the overlay in the next frame; a second one closes it.
        app.click(corner);
        // The observer only sets a flag. The next frame takes it up and clears it, so one click
        // cannot act twice.
        EXPECT_TRUE(app.ui().toggle_clicked);
        app.frame();
        EXPECT_TRUE(app.ui().open);
        EXPECT_FALSE(app.ui().toggle_clicked);
        app.frame();
        EXPECT_TRUE(app.ui().panel);
        app.click(corner);
        app.frame();
        EXPECT_FALSE(app.ui().open);

        w.resource_ptr<world::SetUpState>()->game_begun = false;
        app.frame();
        EXPECT_FALSE(app.ui().corner);
        EXPECT_FALSE(w.contains(corner));
    }
}

TEST_F(SettingsPanel, ClicksOnArrowsRowsAndTabs) {
    LanguageScope language(i18n::Language::English);
    SettingsApp app;
    app.frame();
    app.frame();
    engine::World& w = app.app.world();
    const float music = app.settings().music;
    const Entity up = app.find<SettingsButton>([](const SettingsButton& b) { return b.row == ROW_MUSIC && b.step == 1; });
    // The arrow's glyph is not a pointer target; a click reaches the arrow itself.
    app.click(up);
    app.frame();
    EXPECT_EQ(app.ui().focus, ROW_MUSIC);
    EXPECT_FLOAT_EQ(app.settings().music, music + 0.1f);
    EXPECT_TRUE(app.saved());

    // A click on the row itself activates it.
    const Entity effects = app.find<SettingsRow>([](const SettingsRow& r) { return r.row == ROW_EFFECTS; });
    const float before = app.settings().effects;
    app.click(effects);
    app.frame();
    EXPECT_EQ(app.ui().focus, ROW_EFFECTS);
    EXPECT_FLOAT_EQ(app.settings().effects, std::min(1.0f, before + 0.1f));

    // Two button clicks in one frame: the first counts.
    const Entity down = app.find<SettingsButton>([](const SettingsButton& b) { return b.row == ROW_MASTER && b.step == -1; });
    const Entity ambience = app.find<SettingsRow>([](const SettingsRow& r) { return r.row == ROW_AMBIENCE; });
    app.click(down);
    app.click(ambience);
    // A pending click is not overwritten by a later one, so ambience gets neither focus nor a
    // step.
    EXPECT_EQ(app.ui().pending_button, (SettingsButton{ROW_MASTER, -1}));
    app.frame();
    EXPECT_EQ(app.ui().focus, ROW_MASTER);
    EXPECT_EQ(app.ui().pending_button, std::nullopt);

    // Two tab clicks: the later counts.
    const auto tab = [&](std::size_t t) { return app.find<SettingsTab>([t](const SettingsTab& s) { return s.tab == t; }); };
    app.click(tab(3));
    app.click(tab(1));
    // Tabs go the other way: the second click replaces the first. The focus then moves to the new
    // tab's first row.
    EXPECT_EQ(app.ui().pending_tab, 1u);
    app.frame();
    EXPECT_EQ(app.ui().tab, 1u);
    EXPECT_EQ(app.ui().focus, ROW_FULLSCREEN);

    // A click elsewhere leaves the resource unmarked.
    const auto changed = w.resource_ticks<SettingsUi>()->changed;
    // A write at the old tick could leave the same number and go unnoticed, so the tick is moved
    // on before the click.
    w.increment_change_tick();
    // The panel itself is neither button nor tab, so the observers must return without touching
    // the resource.
    app.click(*app.ui().panel);
    EXPECT_EQ(w.resource_ticks<SettingsUi>()->changed, changed);
    EXPECT_EQ(app.ui().pending_button, std::nullopt);
    EXPECT_EQ(app.ui().pending_tab, std::nullopt);
    EXPECT_FALSE(app.ui().toggle_clicked);
}

// apply_settings over a window, two lights (one the sun) and the audio settings.
struct Sun {};
// apply_settings takes the marker type of the light that follows the shadow setting. The lamp has
// the same light component without Sun, to show that it is left alone.
class ApplyApp {
public:
    ApplyApp() {
        app.insert_resource(Settings{});
        app.init_resource<quorvex_render::audio::AudioSettings>();
        app.init_resource<engine::render::RenderSettings>();
        window = app.world().spawn(engine::Window{});
        sun = app.world().spawn(engine::render::DirectionalLight{}, Sun{});
        lamp = app.world().spawn(engine::render::DirectionalLight{});
        app.add_systems(engine::UPDATE, engine::sys<&apply_settings<Sun>>());
    }
    Settings& settings() { return *app.world().resource_ptr<Settings>(); }
    quorvex_render::audio::AudioSettings& audio() {
        return *app.world().resource_ptr<quorvex_render::audio::AudioSettings>();
    }
    engine::WindowMode mode() { return app.world().get<engine::Window>(window)->mode; }
    bool vsync() { return app.world().resource_ptr<engine::render::RenderSettings>()->vsync; }
    bool shadows(Entity e) { return app.world().get<engine::render::DirectionalLight>(e)->shadows_enabled; }
    // Writes through resource_mut, which marks the settings as changed, after moving the tick on
    // so that the mark is newer than the system's last run.
    void change(const std::function<void(Settings&)>& fn) {
        app.world().increment_change_tick();
        fn(*app.world().resource_mut<Settings>());
    }

    engine::App app;
    Entity window, sun, lamp;
};

TEST(ApplySettings, TheFirstRunAppliesAndLaterRunsOnlyChanges) {
    vakle::testing::EnvScope env;
    // Any of these, if set where the tests run, would force a window or silence the sound.
    for (const char* name : {"VAKLE_SNAP_HELPER", "VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_SHOT_SIZE",
                             "VAKLE_AUDIT"})
        env.unset(name);
    ApplyApp app;
    app.settings().master = 0.25f;
    app.app.update();
    EXPECT_FLOAT_EQ(app.audio().master, 0.25f);
    EXPECT_FLOAT_EQ(app.audio().music, Settings{}.music);
    EXPECT_FLOAT_EQ(app.audio().effects, Settings{}.effects);
    EXPECT_FLOAT_EQ(app.audio().ambience, Settings{}.ambience);
    EXPECT_EQ(app.mode(), engine::WindowMode::BorderlessFullscreen);
    EXPECT_TRUE(app.vsync());
    EXPECT_TRUE(app.shadows(app.sun));
    EXPECT_FALSE(app.shadows(app.lamp)) << "only the sun follows the switch";

    // Values others put in stay until the settings change.
    app.audio().master = 0.5f;
    // The test plays another writer here. With the settings unchanged, the system must not put its
    // own values back.
    app.app.world().get_mut<engine::Window>(app.window)->mode = engine::WindowMode::Windowed;
    app.app.update();
    EXPECT_FLOAT_EQ(app.audio().master, 0.5f);
    EXPECT_EQ(app.mode(), engine::WindowMode::Windowed);

    // One change applies the whole set: master returns to 0.25 although only other fields are
    // written. NaN falls back to the default and 4.0 is clamped to 1.0 on the way to the audio.
    app.change([](Settings& s) {
        s.fullscreen = false;
        s.vsync = false;
        s.shadows = false;
        s.music = std::numeric_limits<float>::quiet_NaN();
        s.effects = 4.0f;
    });
    // The window is Windowed already, so turning fullscreen off asks for the mode it has. The tick
    // taken here must survive the update, which shows that the mode is compared before it is
    // written.
    const auto window_ticks = app.app.world().get_mut<engine::Window>(app.window).ticks().changed;
    app.app.update();
    EXPECT_FLOAT_EQ(app.audio().master, 0.25f);
    EXPECT_FLOAT_EQ(app.audio().music, Settings{}.music);
    EXPECT_FLOAT_EQ(app.audio().effects, 1.0f);
    EXPECT_EQ(app.mode(), engine::WindowMode::Windowed);
    EXPECT_EQ(app.app.world().get_mut<engine::Window>(app.window).ticks().changed, window_ticks)
        << "an equal mode is not written";
    EXPECT_FALSE(app.vsync());
    EXPECT_FALSE(app.shadows(app.sun));
}

TEST(ApplySettings, UnattendedRunsStayWindowedAndHelpersSilent) {
    // Each variable is tried alone with the others cleared, and with an empty value, so merely
    // being set must be enough to keep the window.
    for (const char* name : {"VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT", "VAKLE_SHOT_SIZE", "VAKLE_AUDIT"}) {
        vakle::testing::EnvScope env;
        for (const char* other : {"VAKLE_SNAP_HELPER", "VAKLE_HIDDEN", "VAKLE_RECORD", "VAKLE_SHOT",
                                  "VAKLE_SHOT_SIZE", "VAKLE_AUDIT"})
            env.unset(other);
        env.set(name, "");
        ApplyApp app;
        app.app.update();
        EXPECT_EQ(app.mode(), engine::WindowMode::Windowed) << name;
        EXPECT_FLOAT_EQ(app.audio().master, Settings{}.master) << name;
    }
    vakle::testing::EnvScope env;
    // A helper run is muted through master alone; music keeps its value.
    env.set("VAKLE_SNAP_HELPER", "1");
    ApplyApp app;
    app.app.update();
    EXPECT_FLOAT_EQ(app.audio().master, 0.0f);
    EXPECT_FLOAT_EQ(app.audio().music, Settings{}.music);
}

}  // namespace
}  // namespace vakle::settings
