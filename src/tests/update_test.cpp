// The update module: the line reader and the what's-new rule, the patch-notes sections and
// scrolling, the card's faces and buttons, the start step 15 s into the game, and a whole update
// from a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/build_id.hpp"
#include "engine/plugins.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "menu/widgets.hpp"
#include "quorvex_update/side_files.hpp"
#include "screen_fixture.hpp"
#include "common/settings.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/http/server.hpp"
#include "support/update/signing.hpp"
#include "update/card.hpp"
#include "update/news.hpp"
#include "update/notes_window.hpp"
#include "update/updates.hpp"

namespace vakle::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvex_update::StartOutcome;
using quorvex_update::Status;
using vakle::testing::TextLanguage;

// Builds the outcome of a start whose version is still on trial; the notes are the part the tests
// vary.
StartOutcome on_trial(std::vector<std::string> notes) {
    quorvex_update::State state;
    state.version = "1.0.0";
    state.notes = std::move(notes);
    return StartOutcome{StartOutcome::OnTrial{state}};
}

TEST(UpdateNews, LineReader) {
    // Each point is followed by a blank-only line and a comment, so the text has 62 raw lines for
    // 20 points. A reader that counted raw lines against its limit would return far fewer than 12.
    std::string twenty = "# top comment\n\n";
    std::vector<std::string> first12;
    for (int i = 1; i <= 20; ++i) {
        twenty += "point " + std::to_string(i) + "\n  \n# between\n";
        // The literal 12 has to match NEWS_COUNT, the limit handed to news_lines below.
        if (i <= 12) first12.push_back("point " + std::to_string(i));
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // The expected lists also fix the order of the rules: a line is trimmed first and then tested
    // for being empty or starting with a hash. That is why "  #word" is dropped while "a # b" is
    // kept whole.
    const Case cases[] = {
        {"20 kept lines give the first 12", twenty, first12},
        {"CR LF like LF", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
        {"blank-only line skipped", "a\n \t \n\nb\n", {"a", "b"}},
        {"indented hash is a comment", "  #word\nkept\n", {"kept"}},
        {"hash after text is a point", "a # b\n", {"a # b"}},
        {"trimmed of Unicode spaces", "\xC2\xA0 wide\xE2\x80\x83\n\xE3\x80\x80\n", {"wide"}},
        {"empty tail after the last break", "x\n", {"x"}},
        {"nothing kept", "# only\n\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(news_lines(c.text, NEWS_COUNT), c.expected) << c.name;
    EXPECT_TRUE(news_lines("a\nb\n", 0).empty());

    // next_text_line takes the view by reference and moves it past what it has read. The comment
    // and the blank line are used up on the way to "first", and "second" counts as a line although
    // no break follows it.
    std::string_view rest = "# c\n\nfirst\nsecond";
    EXPECT_EQ(next_text_line(rest), std::optional<std::string_view>("first"));
    EXPECT_EQ(rest, "second");
    EXPECT_EQ(next_text_line(rest), std::optional<std::string_view>("second"));
    EXPECT_EQ(next_text_line(rest), std::nullopt);
}

// Pins the shape of the built-in texts in both languages, then the rule that chooses between them
// and the notes of a version on trial.
TEST(UpdateNews, BuiltInTextsAndTheWhatsNewRule) {
    for (const auto language : {i18n::Language::German, i18n::Language::English}) {
        TextLanguage lang(language);
        const auto news = news_lines(builtin_news(), NEWS_COUNT);
        // The counts here and below are exact, so a point or section added to the built-in texts
        // needs new numbers here, and the same number in German and English.
        ASSERT_EQ(news.size(), 1u);
        const auto sections = notes_sections("head", {}, builtin_notes());
        ASSERT_EQ(sections.size(), 12u);
        std::size_t points = 0;
        for (const Section& s : sections) {
            points += s.points.size();
            // size() counts bytes, so in UTF-8 an umlaut uses up two of the 240.
            for (const std::string& p : s.points) EXPECT_LT(p.size(), 240u) << p;
        }
        EXPECT_EQ(points, 78u);
        EXPECT_EQ(sections[0].heading,
                  language == i18n::Language::German ? "16. November 2026, spätabends" : "November 16, 2026, late evening");
    }

    // The first trial carries notes and the second has none, which separates "on trial" from "on
    // trial with something to show".
    const StartOutcome trial = on_trial({"Neues Brett", "Schnellere Würfel"});
    const StartOutcome bare_trial = on_trial({});
    {
        // Held in its own block so that the German setting has ended before the English one below
        // begins.
        TextLanguage lang(i18n::Language::German);
        EXPECT_EQ(whats_new(&trial), (std::vector<std::string>{"Neues Brett", "Schnellere Würfel"}));
        // A trial without notes falls back to the built-in news, just as no outcome at all does.
        EXPECT_EQ(whats_new(&bare_trial), news_lines(builtin_news(), NEWS_COUNT));
        EXPECT_EQ(whats_new(nullptr), news_lines(builtin_news(), NEWS_COUNT));
    }
    TextLanguage lang(i18n::Language::English);
    // In English the trial's notes are passed over although they are not empty, and the built-in
    // news is shown instead.
    EXPECT_EQ(whats_new(&trial), news_lines(builtin_news(), NEWS_COUNT));
}

TEST(UpdateNotes, Sections) {
    struct Case {
        const char* name;
        std::vector<std::string> news;
        std::string notes;
        std::vector<Section> expected;
    };
    // In the first case "early" stands before any "==" line, so it lands in the section that holds
    // the news, after "n". A section is kept for its points, not its heading: "Empty" has no
    // points and vanishes, while a bare "==" with a point stays under an empty heading.
    const Case cases[] = {
        {"points before the first heading join the news", {"n"}, "early\n== Day\nlater\n",
         {{"News", {"n", "early"}}, {"Day", {"later"}}}},
        {"== alone has an empty heading", {}, "==\npoint\n", {{"", {"point"}}}},
        {"heading without points dropped", {"n"}, "== Empty\n== Full\np\n", {{"News", {"n"}}, {"Full", {"p"}}}},
        {"no news, no notes", {}, "# nothing\n", {}},
        {"heading trimmed again", {}, "==   Spaced  \np\n", {{"Spaced", {"p"}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(notes_sections("News", c.news, c.notes), c.expected) << c.name;
}

// Positive lines scroll up, towards offset 0, and one line is 48 px. The result is held between 0
// and the largest offset.
TEST(UpdateNotes, ScrollOffsets) {
    struct Case {
        const char* name;
        float offset, lines, largest, expected;
    };
    // Worked through: 100 - 3 * 48 = -44 becomes 0, and 480 + 2 * 48 = 576 becomes 500. A largest
    // offset of -20, where the content is shorter than the list, counts as 0. In the last case 200
    // - 3 * 48 = 56.
    const Case cases[] = {
        {"3 lines up at 100 stops at the top", 100, 3, 500, 0},
        {"one line down", 0, -1, 500, 48},
        {"bottom clamp", 480, -2, 500, 500},
        {"content shorter than the list", 0, -3, -20, 0},
        {"120 pixels as 3 lines", 200, 120.0f / WHEEL_PIXELS_PER_LINE, 500, 56},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(scrolled(c.offset, c.lines, c.largest), c.expected) << c.name;
}

// Checks which face wins when several could be shown. The key is the face's name plus the version
// it speaks of, and an empty key means no card.
TEST(UpdateCard, FaceKeys) {
    const StartOutcome back{StartOutcome::CameBack{"1.0.1"}};
    const StartOutcome nothing{StartOutcome::Nothing{}};
    struct Case {
        const StartOutcome* outcome;
        std::optional<Status> status;
        bool closed;
        std::optional<bool> news_open;
        bool has_news;
        std::string expected;
    };
    // A version that came back outranks a Ready one, and closing that card leads to the news or
    // the folded card, not on to "ready". An open card for Ready, Downloading or Manual outranks
    // the news. With no news left to show the key is empty, and an undecided news_open counts as
    // folded.
    const Case cases[] = {
        {&back, Status::Ready{"1.0.2", {}}, false, false, true, "back 1.0.1"},
        {&back, Status::Ready{"1.0.2", {}}, true, false, true, "folded"},
        {&nothing, Status::Downloading{5, 10, "1.0.2"}, false, true, true, "load 1.0.2"},
        {nullptr, Status::Ready{"1.0.2", {}}, false, true, true, "ready 1.0.2"},
        {nullptr, Status::Manual{"1.0.2", "https://x/"}, false, true, true, "manual 1.0.2"},
        {nullptr, Status::Manual{"1.0.2", "https://x/"}, true, true, true, "news"},
        {nullptr, Status::Idle{}, false, true, true, "news"},
        {nullptr, std::nullopt, false, false, true, "folded"},
        {nullptr, Status::Checking{}, false, std::nullopt, true, "folded"},
        {nullptr, Status::NotStarted{}, false, true, false, ""},
        {&back, std::nullopt, true, true, false, ""},
    };
    // A fresh Updates for each case, so no field carries over from the case before.
    for (const Case& c : cases) {
        Updates u;
        u.status = c.status;
        u.card_closed = c.closed;
        u.news_open = c.news_open;
        EXPECT_EQ(face_key(c.outcome, u, c.has_news), c.expected) << c.expected;
    }
}

// The cut is at six characters, not six bytes: the umlauts take two bytes each and the bullets
// three, so the last case keeps 18 bytes. Cutting at byte 6 would leave two bullets.
TEST(UpdateCard, ShortBuild) {
    EXPECT_EQ(short_build("0123456789ab"), "012345");
    // Shorter input comes back whole.
    EXPECT_EQ(short_build("abc"), "abc");
    EXPECT_EQ(short_build("äöüßéèx"), "äöüßéè");
    EXPECT_EQ(short_build("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"),
              "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

// The update module on an app with the engine's input, a title panel, fake program hooks and a
// settings folder of its own.
class UpdateApp : public ::testing::Test {
protected:
    // The environment, the fake hooks and the settings are all in place before the plugin is
    // added, so it starts out with the fakes and not with the real program or user folder.
    void SetUp() override {
        for (const char* name : {"VAKLE_SNAP_HELPER", "VAKLE_UPDATE_URL", "VAKLE_DEV_UPDATE_RESTART", "VAKLE_DEV_NEWS"})
            env.unset(name);
        // The data folder is found through different variables on different platforms, so all
        // three point into the temporary folder. Otherwise a test that saves settings would write
        // to the user's own file.
        env.set("LOCALAPPDATA", dir.path().string());
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("HOME", dir.path().string());
        UpdateHooks hooks;
        // Counts the questions as well as answering them; the tests use the count to show that the
        // start step ran once.
        hooks.program = [this]() -> std::optional<fs::path> {
            ++program_asked;
            return program;
        };
        hooks.start = [this](const fs::path& p) -> platform::Result<void, std::error_code> {
            // The path is recorded before the failure is returned, so started also lists attempts
            // that failed.
            started.push_back(p);
            if (start_fails) return platform::err(std::make_error_code(std::errc::permission_denied));
            return {};
        };
        hooks.open = [this](std::string_view address) {
            opened.emplace_back(address);
            return true;
        };
        hooks.clock = clock;
        // The loopback test signs its manifest with this same key pair, so the updater can accept
        // it.
        hooks.key = keys.pk;
        s.app.insert_resource(std::move(hooks));
        s.app.init_resource<engine::RealTime>();
        Settings settings;
        // The news counts as read, so a test sees the folded card unless it changes news_read.
        settings.news_read = RELEASE;
        s.app.insert_resource(settings);
        s.app.add_plugins(UpdatePlugin{});
    }

    // A check thread started by the test ends before the test does.
    void TearDown() override {
        // With no updater there is no thread to wait for.
        const auto& updater = updates().updater;
        if (!updater) return;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // A running check thread holds its own reference to the shared status, so a count of 1
        // means that the updater's is the last one left. A pointer got from fake_updater is a
        // local of the test body and is gone by now.
        while (updater->shared.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(updater->shared.use_count(), 1) << "the check thread is still running";
    }

    engine::Entity add_panel() {
        engine::ui::Node node;
        node.width = engine::ui::Val::percent(100);
        node.height = engine::ui::Val::percent(100);
        return s.app.world().spawn(node, menu::TitlePanel{});
    }
    // Writes the elapsed time straight into the resource, so a test reaches the 15 s mark without
    // waiting for it.
    void at_seconds(double secs) {
        s.app.world().resource_ptr<engine::RealTime>()->elapsed =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(secs));
    }
    Updates& updates() { return *s.app.world().resource_ptr<Updates>(); }
    Settings& settings() { return *s.app.world().resource_ptr<Settings>(); }
    std::size_t exits() { return s.app.world().resource_ptr<engine::Messages<engine::AppExit>>()->size(); }
    // The one card's face ("" without a card).
    std::string face() {
        const auto cards = s.all<UpdateCard>();
        if (cards.empty()) return "";
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_EQ(cards.size(), 1u);
        return s.app.world().get<UpdateCard>(cards[0])->face;
    }
    // Returns the first button with this action, or the null entity. The search covers the whole
    // world, so with two panels it does not say whose button it found.
    engine::Entity button(CardButton::Action action) {
        for (const engine::Entity e : s.all<CardButton>())
            if (s.app.world().get<CardButton>(e)->action == action) return e;
        return engine::Entity::null();
    }
    // A fake updater whose status the test sets.
    std::shared_ptr<quorvex_update::SharedStatus> fake_updater() {
        // The updater and the test share one status object: what the test writes with set_status
        // is copied into Updates::status in the next frame. No thread is started. The side files
        // belong to "game" in the temporary folder, which is the path a restart then hands to the
        // start hook.
        auto shared = std::make_shared<quorvex_update::SharedStatus>();
        updates().updater = quorvex_update::Updater{quorvex_update::side_files(dir.path() / "game"), shared};
        return shared;
    }

    // Members are destroyed in reverse order, so the app goes before the temporary folder, and the
    // environment is put back last.
    vakle::testing::EnvScope env;
    vakle::testing::TempDir dir;
    vakle::testing::ScreenApp s;
    support::update::KeyPair keys;
    std::shared_ptr<support::update::FakeClock> clock = std::make_shared<support::update::FakeClock>();
    std::optional<fs::path> program;
    int program_asked = 0;
    bool start_fails = false;
    std::vector<fs::path> started;
    std::vector<std::string> opened;
};

TEST_F(UpdateApp, StartStepRunsOnceAt15Seconds) {
    env.set("VAKLE_UPDATE_URL", "");
    program = dir.path() / "game";
    // Just short of the mark: the step must not even ask for the program's path.
    at_seconds(14.9);
    s.frame();
    EXPECT_EQ(program_asked, 0);
    EXPECT_FALSE(updates().updater);
    at_seconds(15.0);
    s.frame();
    EXPECT_EQ(program_asked, 1);
    ASSERT_TRUE(updates().updater);
    at_seconds(40.0);
    // More frames well past the mark must not run the step a second time.
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_EQ(program_asked, 1);
    // An empty base is refused by the thread: the status stays NotStarted.
    EXPECT_EQ(updates().status, std::optional<Status>(Status::NotStarted{}));
}

// In a helper run the start step must do nothing, however late it is, because confirming would end
// another run's trial.
TEST_F(UpdateApp, HelperRunNeverConfirmsOrChecks) {
    env.set("VAKLE_SNAP_HELPER", "1");
    program = dir.path() / "game";
    quorvex_update::State state;
    state.version = "1.0.0";
    const auto files = quorvex_update::side_files(*program);
    // Puts a version on trial on disk. The file still being there at the end is the proof that
    // nobody confirmed it.
    vakle::testing::write_file(files.update, quorvex_update::state_json(state));
    at_seconds(100.0);
    for (int i = 0; i < 3; ++i) s.frame();
    EXPECT_EQ(program_asked, 0);
    EXPECT_FALSE(updates().updater);
    EXPECT_TRUE(fs::exists(files.update)) << "the version on trial stays unconfirmed";
}

// The program hook answers with nullopt here, the fixture's default. The step is used up all the
// same: the second frame does not ask again, and the status stays unset.
TEST_F(UpdateApp, UnknownProgramPathLeavesNoUpdater) {
    at_seconds(15.0);
    s.frame();
    s.frame();
    EXPECT_EQ(program_asked, 1);
    EXPECT_FALSE(updates().updater);
    EXPECT_FALSE(updates().status);
}

TEST_F(UpdateApp, StatusWrittenOnlyWhenItChanges) {
    auto shared = fake_updater();
    // Reads the change tick, which moves when the resource is marked as written even if the value
    // is equal. Comparing values alone would miss a needless write.
    const auto changed = [&] {
        return s.app.world().resource_ticks<Updates>()->changed;
    };
    quorvex_update::set_status(*shared, Status::Checking{});
    s.frame();
    EXPECT_EQ(updates().status, std::optional<Status>(Status::Checking{}));
    const auto tick = changed();
    s.frame();
    s.frame();
    EXPECT_EQ(changed(), tick) << "the same status is not written again";
    quorvex_update::set_status(*shared, Status::Downloading{1, 10, "1.0.1"});
    s.frame();
    EXPECT_NE(changed(), tick);
    const auto tick2 = changed();
    // The same kind of status and the same version; just the first number goes from 1 to 2, and
    // that must still count as a change.
    quorvex_update::set_status(*shared, Status::Downloading{2, 10, "1.0.1"});
    s.frame();
    EXPECT_NE(changed(), tick2) << "a field change counts";
    EXPECT_EQ(updates().status, std::optional<Status>(Status::Downloading{2, 10, "1.0.1"}));
}

TEST_F(UpdateApp, DevRestartOnTheReadyFrameOnly) {
    auto shared = fake_updater();
    quorvex_update::set_status(*shared, Status::Ready{"1.0.1", {}});
    s.frame();
    EXPECT_TRUE(started.empty()) << "without the switch nothing starts";
    // The status was already Ready in the frame before, so switching this on now comes too late
    // for it.
    env.set("VAKLE_DEV_UPDATE_RESTART", "");
    s.frame();
    EXPECT_TRUE(started.empty()) << "the switch counts only in the frame the status turns Ready";

    // Leaving Ready and coming back gives the transition that the switch waits for.
    quorvex_update::set_status(*shared, Status::Idle{});
    s.frame();
    EXPECT_TRUE(started.empty());
    quorvex_update::set_status(*shared, Status::Ready{"1.0.2", {}});
    s.frame();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], dir.path() / "game");
    EXPECT_EQ(exits(), 1u);

    start_fails = true;
    // Going from one Ready version straight to another also counts as turning Ready, with no other
    // status in between. The attempt is recorded, but no second exit message follows.
    quorvex_update::set_status(*shared, Status::Ready{"1.0.3", {}});
    s.frame();
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(exits(), 1u) << "a failed start is dropped";
    EXPECT_EQ(updates().status, std::optional<Status>(Status::Ready{"1.0.3", {}}));
}

// Walks one panel through several statuses. The corner with its version line and feedback button
// is built once and stays, while the card is replaced when its face changes.
TEST_F(UpdateApp, CornerOncePerPanelAndCardFollowsTheFace) {
    auto shared = fake_updater();
    const engine::Entity panel = add_panel();
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "folded") << "news_read equals the stamp";
    EXPECT_EQ(s.all<VersionLine>().size(), 1u);
    EXPECT_EQ(s.all<FeedbackButton>().size(), 1u);
    // Kept so that the check after the language switch can show it is still the same entity.
    const engine::Entity line = s.all<VersionLine>()[0];
    const std::string version_text = s.app.world().get<engine::ui::Text>(line)->text;
    EXPECT_EQ(version_text, "Version 1.0.0 Zuva \u00B7 " + short_build(build_id()));
    EXPECT_FALSE(s.text_under(panel, "RODO").is_null());

    quorvex_update::set_status(*shared, Status::Downloading{30, 0, "1.0.1"});
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "load 1.0.1");
    const auto bars = s.all<LoadBar>();
    ASSERT_EQ(bars.size(), 1u);
    // With a total of 0 there is no share to compute, so the bar is shown full instead of dividing
    // 30 by 0.
    EXPECT_EQ(s.app.world().get<engine::ui::Node>(bars[0])->width, engine::ui::Val::percent(100)) << "total 0";
    quorvex_update::set_status(*shared, Status::Downloading{25, 100, "1.0.1"});
    s.frame();
    // 25 of 100 gives 25 %. The face key holds the version and not the progress, so the card is
    // not rebuilt and bars[0] is still the same entity.
    EXPECT_EQ(s.app.world().get<engine::ui::Node>(bars[0])->width, engine::ui::Val::percent(25));

    // The ready version equals the one in the version line, so a number would tell the player
    // nothing new and the card uses plain words. With 1.0.1 further down, the number appears.
    quorvex_update::set_status(*shared, Status::Ready{"1.0.0", {}});
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "ready 1.0.0");
    const engine::Entity card = s.all<UpdateCard>()[0];
    EXPECT_FALSE(s.text_under(card, i18n::tr("update-ready-words")).is_null());
    quorvex_update::set_status(*shared, Status::Ready{"1.0.1", {}});
    s.frame();
    s.frame();
    platform::fluent::Args args{{"version", std::string("1.0.1")}};
    // The card is looked up again here, since the change of face has replaced the one found above.
    EXPECT_FALSE(s.text_under(s.all<UpdateCard>()[0], i18n::tr("update-ready-version", args)).is_null());
    EXPECT_FALSE(s.app.world().has<Main>(button(CardButton::Action::Later)));
    EXPECT_TRUE(s.app.world().has<Main>(button(CardButton::Action::Restart)));

    // A language switch rebuilds the card within a frame; the version line stays.
    {
        // Picks the language from the current one so that the texts really change, whichever
        // language the test run started in.
        TextLanguage lang(i18n::current_language.load() == 0 ? i18n::Language::English : i18n::Language::German);
        s.frame();
        EXPECT_FALSE(s.text_under(s.all<UpdateCard>()[0], i18n::tr("update-ready")).is_null());
        s.frame();
        EXPECT_EQ(s.all<UpdateCard>().size(), 1u);
        EXPECT_EQ(s.all<VersionLine>(), std::vector<engine::Entity>{line});
        // The version line is compared with the text saved before the switch: it reads the same in
        // both languages.
        EXPECT_EQ(s.app.world().get<engine::ui::Text>(line)->text, version_text);
    }
    s.frame();

    // A second panel gets its own corner and card.
    add_panel();
    s.frame();
    s.frame();
    EXPECT_EQ(s.all<VersionLine>().size(), 2u);
    EXPECT_EQ(s.all<UpdateCard>().size(), 2u);
}

// Once the player has put away the notice about a version that came back, a later Ready must not
// bring up a restart card in this run.
TEST_F(UpdateApp, CameBackThenNewsNeverReadyAgain) {
    // Takes the place of a real start check, which would need files left by an earlier run.
    s.app.insert_resource(StartCheck{StartOutcome{StartOutcome::CameBack{"1.0.1"}}});
    auto shared = fake_updater();
    quorvex_update::set_status(*shared, Status::Ready{"1.0.2", {}});
    add_panel();
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "back 1.0.1");
    // Later sets the card aside, and since the news counts as read, what remains is the folded
    // card.
    s.click(button(CardButton::Action::Later));
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "folded");
    quorvex_update::set_status(*shared, Status::Ready{"1.0.3", {}});
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "folded");
}

// Clicking the folded card unfolds the news and Fold puts it away. Settings are written to disk
// just when folding changes news_read.
TEST_F(UpdateApp, ShowAndFoldWithoutASave) {
    add_panel();
    s.frame();
    s.frame();
    ASSERT_EQ(face(), "folded");
    s.click(s.all<UpdateCard>()[0]);
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "news");
    s.click(button(CardButton::Action::Fold));
    s.frame();
    s.frame();
    EXPECT_EQ(face(), "folded");
    EXPECT_FALSE(fs::exists(settings::settings_path())) << "news_read was already the stamp";

    // An older stamp makes the next fold a real change, so this time the file must appear.
    settings().news_read = 7;
    s.click(s.all<UpdateCard>()[0]);
    // The Fold button exists only once the news card has been built, so a frame has to run between
    // the two clicks.
    s.frame();
    s.click(button(CardButton::Action::Fold));
    // Checked with no frame in between: the click handler itself updates the setting and saves the
    // file.
    EXPECT_EQ(settings().news_read, RELEASE);
    EXPECT_TRUE(fs::exists(settings::settings_path()));
}

TEST_F(UpdateApp, NewsOpenDecidedInTheFirstFrame) {
    struct Case {
        std::uint64_t news_read;
        std::optional<std::string> dev;
        bool open;
    };
    // An unread stamp or the exact word "open" unfolds the news. The comparison minds upper and
    // lower case, and "history" is for the patch-notes window, so it leaves the news folded.
    const Case cases[] = {{RELEASE, std::nullopt, false}, {1, std::nullopt, true}, {RELEASE, "open", true},
                          {RELEASE, "history", false}, {RELEASE, "Open", false}};
    for (const Case& c : cases) {
        if (c.dev) env.set("VAKLE_DEV_NEWS", *c.dev);
        else env.unset("VAKLE_DEV_NEWS");
        // The decision is made while news_open is empty. Without this reset the first case's
        // answer would stand for all the others.
        updates().news_open.reset();
        settings().news_read = c.news_read;
        s.frame();
        EXPECT_EQ(updates().news_open, std::optional<bool>(c.open)) << c.news_read << " " << c.dev.value_or("-");
    }
}

TEST_F(UpdateApp, ButtonActions) {
    auto shared = fake_updater();
    quorvex_update::set_status(*shared, Status::Manual{"1.0.1", "https://example.test/rodo/"});
    add_panel();
    s.frame();
    s.frame();
    ASSERT_EQ(face(), "manual 1.0.1");
    s.click(button(CardButton::Action::Open));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.test/rodo/"});
    // Opening the download page also closes the card, so the same notice does not stay on screen.
    EXPECT_TRUE(updates().card_closed);

    s.click(s.all<FeedbackButton>()[0]);
    // Stops the test here if the second address is missing, since the next line reads opened[1].
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], feedback_address());
    {
        // The German address has no language part, while the English one has "en/" after the site.
        TextLanguage lang(i18n::Language::German);
        EXPECT_EQ(feedback_address(),
                  std::string(build::SITE) + "feedback?v=1.0.0&build=" + build_id() + "&edition=rodo");
    }
    TextLanguage lang(i18n::Language::English);
    EXPECT_EQ(feedback_address(),
              std::string(build::SITE) + "en/feedback?v=1.0.0&build=" + build_id() + "&edition=rodo");
}

TEST_F(UpdateApp, HoverColours) {
    auto shared = fake_updater();
    quorvex_update::set_status(*shared, Status::Ready{"1.0.1", {}});
    add_panel();
    s.frame();
    s.frame();
    const engine::Entity main = button(CardButton::Action::Restart);
    const engine::Entity other = button(CardButton::Action::Later);
    const engine::Entity feedback = s.all<FeedbackButton>()[0];
    // Returns the colour as it is at the time of the call, so the same helper serves before and
    // after hovering.
    auto fill = [&](engine::Entity e) { return s.app.world().get<engine::ui::BackgroundColor>(e)->color; };
    EXPECT_EQ(fill(main), gold());
    EXPECT_EQ(fill(other), dark_blue());
    // Sets the hover flags directly, all three at once, so no pointer position or layout is
    // needed.
    for (const engine::Entity e : {main, other, feedback}) s.app.world().get_mut<engine::ui::Hovered>(e)->value = true;
    s.frame();
    EXPECT_EQ(fill(main), light_gold());
    EXPECT_EQ(fill(other), hover_blue());
    // The feedback button answers hovering with its border, not its fill; sides[0] stands in for
    // the four sides.
    EXPECT_EQ(fill(feedback), dark_blue(0.92f));
    EXPECT_EQ(s.app.world().get<engine::ui::BorderColor>(feedback)->sides[0], warm_white());
}

// A failed start must leave the game running with the card still there, so that the player can try
// again.
TEST_F(UpdateApp, RestartStartsTheProgramOrKeepsTheCard) {
    auto shared = fake_updater();
    quorvex_update::set_status(*shared, Status::Ready{"1.0.1", {}});
    add_panel();
    s.frame();
    s.frame();
    start_fails = true;
    s.click(button(CardButton::Action::Restart));
    EXPECT_EQ(exits(), 0u);
    s.frame();
    EXPECT_EQ(face(), "ready 1.0.1");
    start_fails = false;
    s.click(button(CardButton::Action::Restart));
    // Both attempts are listed, the failed one included, but just the second one asked the app to
    // exit.
    EXPECT_EQ(started, (std::vector<fs::path>{dir.path() / "game", dir.path() / "game"}));
    EXPECT_EQ(exits(), 1u);
}

TEST_F(UpdateApp, NotesWindowOpensScrollsAndCloses) {
    add_panel();
    s.frame();
    updates().notes_open = true;
    s.frame();
    s.frame();
    // The entity is read out of this optional on the next line, so an empty one must stop the
    // test.
    ASSERT_TRUE(updates().notes_window);
    const engine::Entity window = *updates().notes_window;
    EXPECT_EQ(s.app.world().get<engine::ui::GlobalZIndex>(window)->value, NOTES_Z);
    EXPECT_FALSE(s.text_under(window, i18n::tr("update-patch-notes")).is_null());
    s.frame();
    EXPECT_EQ(*updates().notes_window, window) << "built once per opening";

    // A laid-out list: 200 px high, content 1000 px.
    const engine::Entity list = updates().notes_list;
    const engine::Entity content = s.app.world().get<engine::Children>(list)->list[0];
    // The sizes are written by hand, which makes the largest offset 1000 - 200 = 800 without a
    // real layout.
    engine::ui::ComputedNode laid_out;
    laid_out.size.y = 200;
    s.app.world().insert(list, laid_out);
    laid_out.size.y = 1000;
    s.app.world().insert(content, laid_out);
    // A positive dy scrolls up and a negative one down, for both units.
    auto wheel = [&](engine::MouseScrollUnit unit, float dy) {
        s.send(engine::MouseWheel{unit, 0.0f, dy, engine::Entity::null()});
    };
    auto offset = [&] { return s.app.world().get<ScrollPosition>(list)->offset_y; };
    wheel(engine::MouseScrollUnit::Pixel, -120);
    s.frame();
    // 120 px are 3 lines, and 3 * 48 = 144. The content is moved by a negative top, so it slides
    // up under the list.
    EXPECT_FLOAT_EQ(offset(), 144);
    EXPECT_EQ(s.app.world().get<engine::ui::Node>(content)->top, engine::ui::Val::px(-144));
    wheel(engine::MouseScrollUnit::Line, -100);
    s.frame();
    // 144 + 100 * 48 is far past the end, so the offset stops at 800. Three lines up then give 800
    // - 144 = 656.
    EXPECT_FLOAT_EQ(offset(), 800);
    wheel(engine::MouseScrollUnit::Line, 3);
    s.frame();
    EXPECT_FLOAT_EQ(offset(), 656);

    // Escape and the wheel in one frame: closed, not scrolled (the offset as the list goes).
    std::optional<float> last_offset;
    // The observer runs while the removed component can still be read, which is the last chance to
    // see the offset: once the window is gone there is nothing left to ask.
    s.app.add_observer([&](engine::On<engine::Remove<ScrollPosition>> gone, engine::Query<const ScrollPosition> q) {
        if (const auto p = q.get(gone.target())) last_offset = std::get<0>(*p).offset_y;
    });
    wheel(engine::MouseScrollUnit::Line, 3);
    s.key(engine::KeyCode::Escape, engine::ButtonState::Pressed);
    s.frame();
    EXPECT_FALSE(updates().notes_open);
    EXPECT_FALSE(updates().notes_window);
    EXPECT_FALSE(s.app.world().contains(window));
    // Had the wheel been handled before Escape, the last offset would be 656 - 144 = 512.
    EXPECT_EQ(last_offset, std::optional<float>(656.0f));
}

// The switch waits for a title panel and is used up by the first one.
TEST_F(UpdateApp, DevSwitchOpensOnceAndThePanelClosesIt) {
    env.set("VAKLE_DEV_NEWS", "history");
    s.frame();
    EXPECT_FALSE(updates().notes_open) << "no title panel yet";
    const engine::Entity panel = add_panel();
    s.frame();
    EXPECT_TRUE(updates().notes_open);
    s.frame();
    ASSERT_TRUE(updates().notes_window);
    // The window belongs to the title screen, so it must close with the panel, and the flag must
    // fall too or the next panel would open it again.
    s.app.world().despawn(panel);
    s.frame();
    EXPECT_FALSE(updates().notes_open);
    EXPECT_FALSE(updates().notes_window);
    add_panel();
    s.frame();
    s.frame();
    EXPECT_FALSE(updates().notes_open) << "the switch opens the window once";
}

TEST_F(UpdateApp, CloseButtonClosesTheWindow) {
    add_panel();
    updates().notes_open = true;
    s.frame();
    s.frame();
    ASSERT_TRUE(updates().notes_window);
    // The window's close button is a CardButton like those on the card, so the same lookup finds
    // it.
    s.click(button(CardButton::Action::CloseNotes));
    s.frame();
    EXPECT_FALSE(updates().notes_window);
}

// A whole update: the loopback server publishes a newer release signed with a test key.
TEST_F(UpdateApp, UpdateFromALoopbackServer) {
    support::http::Server server;
    // 1,200,000 bytes in chunks of 100,000 make 12 chunks, each delayed by 30 ms. The download so
    // lasts long enough for the frame loop below to catch the loading face.
    const std::string file_bytes = support::update::program_bytes(1'200'000, 3);
    quorvex_update::Release release;
    release.app = std::string(build::APP_ID);
    // One above the running release, so the manifest counts as newer.
    release.release = RELEASE + 1;
    release.version = "1.0.1";
    release.build = "b101";
    release.file = "kelvoru-vakle-1.0.1";
    // Size and hash are taken from the very bytes the server sends, so the download matches its
    // manifest.
    release.size = file_bytes.size();
    release.sha256 = support::update::sha256_hex(file_bytes);
    release.notes = {"Neues Brett"};
    release.date = "2026-12-18";
    server.route("/rodo/update.json",
                 support::http::Response::text(200, support::update::signed_manifest(release, keys), "application/json"));
    support::http::Response body = support::http::Response::text(200, file_bytes, "application/octet-stream");
    body.framing = support::http::Framing::Chunked;
    body.chunk_size = 100'000;
    body.chunk_delay = 30ms;
    server.route("/rodo/" + release.file, body);
    env.set("VAKLE_UPDATE_URL", server.url("/rodo/"));
    program = dir.path() / "game";
    // An old file with other content, so the comparison at the end proves that it was replaced.
    vakle::testing::write_file(*program, "old program");
    add_panel();
    at_seconds(15.0);

    // Records each change of face once, so the list shows the path the card took and not one entry
    // per frame.
    std::vector<std::string> faces;
    // The check runs on its own thread in real time, so the loop polls with a time limit instead
    // of counting frames.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        s.frame();
        if (faces.empty() || faces.back() != face()) faces.push_back(face());
        if (faces.back() == "ready 1.0.1") break;
        std::this_thread::sleep_for(2ms);
    }
    // back() on an empty vector is undefined, so this has to hold first.
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(faces.back(), "ready 1.0.1");
    // The loading face must have been seen on the way; reaching "ready" alone would not show that
    // progress was displayed.
    EXPECT_NE(std::find(faces.begin(), faces.end(), "load 1.0.1"), faces.end());
    EXPECT_EQ(vakle::testing::read_file(*program), file_bytes);

    // The restart must start the path that now holds the new bytes, and then ask the running game
    // to exit.
    s.click(button(CardButton::Action::Restart));
    EXPECT_EQ(started, std::vector<fs::path>{*program});
    EXPECT_EQ(exits(), 1u);
}

}  // namespace
}  // namespace vakle::update
