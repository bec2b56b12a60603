// The crash report: its file (log tail, scrubs, cut), the panic hook's order, the card's phases,
// and the upload against a loopback server.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "shell/crash_hook.hpp"
#include "crashreport/dialog.hpp"
#include "crashreport/report.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "chat/chat.hpp"
#include "common/logfile.hpp"
#include "net/session.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/http/server.hpp"

namespace vakle::crashreport {
namespace {

namespace fs = std::filesystem;
using support::http::Response;
using vakle::testing::read_file;
using vakle::testing::write_file;

// A data folder of its own and an environment without the scrubbed names, unless a test sets them.
class ReportFolder : public ::testing::Test {
protected:
    // The temp folder goes into LOCALAPPDATA before log_folder() is asked for, so the folder
    // created here belongs to this test alone. The unset loop matters on a real machine: a
    // USERNAME or HOME inherited from the shell would be scrubbed out of expected texts, and an
    // inherited VAKLE_HIDDEN or VAKLE_SNAP_HELPER would change whether a box or a report appears.
    void SetUp() override {
        env_.set("LOCALAPPDATA", dir_.path().string());
        for (const char* name : {"USERPROFILE", "APPDATA", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "USERNAME", "USER", "LOGNAME", "OS", "VAKLE_SNAP_HELPER", "VAKLE_HIDDEN", "VAKLE_RECORD",
                                 "VAKLE_SHOT", "VAKLE_SHOT_SIZE", "VAKLE_AUDIT", "VAKLE_DEV_CRASH",
                                 "VAKLE_DEV_CRASH_SEND", "VAKLE_FEEDBACK_API"})
            env_.unset(name);
        fs::create_directories(logfile::log_folder());
    }
    fs::path log_path() const { return logfile::log_folder() / "kelvoru-vakle.log"; }
    fs::path old_path() const { return logfile::log_folder() / "crash-report.old.txt"; }
    // Stops right after "Windows: " because the value that follows comes from OS, which SetUp
    // unsets. It therefore suits a starts_with check and not a comparison with a whole report.
    static std::string heading() {
        return "Kelvoru Vakle 1.0.0 Zuva · Build " + build_id() + " · rodo\nWindows: ";
    }

    // Declared before env_ and so destroyed after it: members go in reverse order, and the folder
    // still exists while the environment scope is being undone.
    vakle::testing::TempDir dir_;
    vakle::testing::EnvScope env_;
};

std::string numbered_lines(int n, const char* end) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

TEST_F(ReportFolder, LastLinesOfTheLog) {
    struct Case {
        const char* name;
        std::optional<std::string> log;  // none: no file
        std::string expected;
    };
    // With 1000 lines and 400 kept, the first one kept is 1000 - 400 + 1 = 601. The break is put
    // in front of each line but the first, as last_log_lines returns its text without a closing
    // break.
    std::string last400;
    for (int i = 601; i <= 1000; ++i) last400 += (i > 601 ? "\n" : "") + ("line " + std::to_string(i));
    // Two rules are easy to miss here. One CR at most is dropped before a line feed, so
    // "one\r\r\n" keeps a CR. And a small file with a bad byte gives an empty text as a whole,
    // even though its first line, "fine", would read well.
    const Case cases[] = {
        {"1000 lines", numbered_lines(1000, "\n"), last400},
        {"10 lines without a final break", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj"},
        {"CR LF", "one\r\ntwo\r\n", "one\ntwo"},
        {"only one CR dropped", "one\r\r\n", "one\r"},
        {"an empty line inside stays", "one\n\ntwo\n", "one\n\ntwo"},
        {"empty file", "", ""},
        {"not UTF-8", "fine\n\xff\xfe broken\n", ""},
        {"no file", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Removing the file before each row keeps the "no file" row from reading what the row
        // before it wrote.
        fs::remove(log_path());
        if (c.log) write_file(log_path(), *c.log);
        EXPECT_EQ(last_log_lines(log_path()), c.expected) << c.name;
    }
}

// Only the log's end is read: a log at its cap whose start does not read, or one far larger than
// memory allows to copy, still gives its last lines.
TEST_F(ReportFolder, OnlyTheLogsEndIsRead) {
    // The bad bytes stand in front of half a cap of filler, so they lie outside the part that is
    // read. Were the whole file decoded, they would empty the result, as they do for the small
    // file in the test above.
    std::string log = "\xff\xfe not text at the start\n" + std::string(logfile::LOG_FILE_CAP / 2, 'x') + "\n";
    log += numbered_lines(1000, "\n");
    write_file(log_path(), log);
    std::string last400;
    for (int i = 601; i <= 1000; ++i) last400 += (i > 601 ? "\n" : "") + ("line " + std::to_string(i));
    EXPECT_EQ(last_log_lines(log_path()), last400);

    // A line longer than the end that is read is left out whole; the lines after it stay.
    write_file(log_path(), "first\n" + std::string(REPORT_LOG_BYTES, 'y') + "\nlast\n");
    // The file is longer than REPORT_LOG_BYTES by the six bytes of "first\n" and the six of
    // "\nlast\n", so the window opens inside the run of y. What is left of that line is a fragment
    // and is dropped, and "first" lies before the window.
    EXPECT_EQ(last_log_lines(log_path()), "last");
}

TEST_F(ReportFolder, FoldersAndTheUserNameAreTakenOut) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"profile in both slash forms, other case kept",
         {{"USERPROFILE", R"(C:\Users\alice)"}},
         R"(C:\Users\alice\x C:/Users/alice/x c:\users\alice\x)",
         R"(%USERPROFILE%\x %USERPROFILE%/x c:\users\alice\x)"},
        {"app data inside the profile reads as the profile",
         {{"USERPROFILE", R"(C:\Users\alice)"}, {"LOCALAPPDATA", R"(C:\Users\alice\AppData\Local)"}},
         R"(C:\Users\alice\AppData\Local\KelvoruVakleRodo)",
         R"(%USERPROFILE%\AppData\Local\KelvoruVakleRodo)"},
        {"a three-byte folder stays", {{"APPDATA", R"(C:\)"}}, R"(C:\x)", R"(C:\x)"},
        {"home", {{"HOME", "/home/alice"}}, "/home/alice/.local/share/x", "%HOME%/.local/share/x"},
        {"user name inside a word", {{"USERNAME", "max"}}, "maximal", "<Benutzer>imal"},
        {"two-byte user name stays", {{"USERNAME", "jo"}}, "jo jo", "jo jo"},
        {"USER when USERNAME is unset", {{"USER", "alice"}}, "hi alice", "hi <Benutzer>"},
        {"LOGNAME last", {{"LOGNAME", "alice"}}, "hi alice", "hi <Benutzer>"},
        {"USERNAME first", {{"USERNAME", "bob"}, {"USER", "alice"}}, "bob alice", "<Benutzer> alice"},
    };
    for (const Case& c : cases) {
        // A scope per row takes that row's variables away again. Without it the USERNAME of an
        // earlier row would still be set when the USER and LOGNAME rows run, and would win over
        // them.
        vakle::testing::EnvScope local;
        for (const auto& [name, value] : c.env) local.set(name, value);
        EXPECT_EQ(scrub(c.in), c.out) << c.name;
    }
}

TEST(CrashReportTags, BattleTags) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A tag is a run of letters or digits, a hash and three to six digits: 777 and 123456 pass, 12
    // and 1234567 do not. Letters outside ASCII belong to the name, a hyphen does not, so
    // "Jo-Jo#1234" keeps its "Jo-". The closing bracket of <Benutzer> is no name character either,
    // so a number behind it stays. In "a#123#456" the two tags touch and nothing is left between
    // them.
    const Case cases[] = {
        {"Spieler#1234", "<BattleTag>"},
        {"hi Spieler#123456 there", "hi <BattleTag> there"},
        {"Spieler#12", "Spieler#12"},
        {"Spieler#1234567", "Spieler#1234567"},
        {"Jo-Jo#1234", "Jo-<BattleTag>"},
        {"#1234 at the start", "#1234 at the start"},
        {"after a blank #1234", "after a blank #1234"},
        {"<Benutzer>#1234", "<Benutzer>#1234"},
        {"Jörg#5678!", "<BattleTag>!"},
        {"Лена#777", "<BattleTag>"},
        {"name#", "name#"},
        {"a#123#456", "<BattleTag><BattleTag>"},
    };
    for (const Case& c : cases) EXPECT_EQ(scrub_battle_tags(c.in), c.out) << c.in;
}

TEST_F(ReportFolder, WholeReportByteForByteAndTheCut) {
    // HOME contains the user name on purpose. The expected %HOME%/x comes out only if folders are
    // replaced before the name: the other way round the path would already read /home/<Benutzer>
    // and no longer match HOME.
    env_.set("OS", "Windows_NT").set("USERNAME", "alice").set("HOME", "/home/alice");
    write_file(log_path(), "[info] start for alice\r\n[warn] /home/alice/x by Spieler#1234\n");
    write_report_file("index out of range at src/show.cpp:12", "  0: frame one\n  1: frame two", log_path());
    EXPECT_EQ(read_file(report_path()),
              "Kelvoru Vakle 1.0.0 Zuva · Build " + build_id() +
                  " · rodo\nWindows: Windows_NT\n\nABSTURZ: index out of range at src/show.cpp:12\n\n"
                  "  0: frame one\n  1: frame two\n\n--- Letzte Zeilen des Logs ---\n"
                  "[info] start for <Benutzer>\n[warn] %HOME%/x by <BattleTag>");

    // No log: the heading line and nothing after it.
    fs::remove(log_path());
    write_report_file("boom", "trace", log_path());
    const std::string bare = read_file(report_path());
    EXPECT_TRUE(bare.ends_with("\n\n--- Letzte Zeilen des Logs ---\n")) << bare;

    // 70000 characters with umlauts: the first 58000 code points, the cut inside a log line.
    std::string log;
    // Each line is 60 + 3 + 150 + 1 = 214 code points but 217 bytes, because every umlaut takes
    // two bytes in UTF-8. A cut that counted bytes would thus miss the expected length and could
    // split an umlaut.
    for (int i = 0; i < 400; ++i) log += std::string(60, 'x') + "äöü" + std::string(150, 'y') + "\n";
    write_file(log_path(), log);
    const std::string full = report_text("boom", "trace", log_path());
    write_report_file("boom", "trace", log_path());
    const std::string cut = read_file(report_path());
    std::size_t code_points = 0;
    // Counts the bytes that start a code point. Continuation bytes have the form 10xxxxxx and are
    // skipped: in "ä", C3 A4, the C3 counts and the A4, which masked with C0 gives 80, does not.
    for (const char c : cut) code_points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(code_points, REPORT_MAX_CHARS);
    // report_text gives the report at full length and write_report_file does the cutting, so the
    // file has to be an exact prefix of the text.
    EXPECT_TRUE(full.starts_with(cut));
    EXPECT_EQ(cut.find('\xff'), std::string::npos);

    // Bytes that are not UTF-8 in the crash text still give a report that reads back as text.
    write_report_file("bad \xff byte", "trace", log_path());
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character: the bad byte is replaced,
    // and the text around it is kept.
    EXPECT_NE(read_file(report_path()).find("ABSTURZ: bad \xEF\xBF\xBD byte"), std::string::npos);
}

TEST_F(ReportFolder, TheSignedInPlayersNamesAreTakenOut) {
    // The session signs in twice: with a name of no BattleTag form, then with a developer name.
    net::Online online;
    // Connected is what makes a name known to the scrubber, and a later sign-in adds to the known
    // names instead of replacing them: the report below has lost both Anna and Bo. "Bo#12" has too
    // few digits for scrub_battle_tags, so it can go only as a known name.
    for (const char* name : {"Anna", "Bo#12"}) {
        net::SessionFrame frame{online};
        net::handle_event(frame, quorvex_online::client::event::Connected{quorvex_online::Player{7, name}});
    }
    write_file(log_path(),
               "[info] online as Anna\n[info] Anna, Annabel and Hanna\n[info] online as Bo#12\n"
               "[info] Bo on the Board\n[info] a Spieler#1234 joined\n");
    write_report_file("boom", "trace", log_path());
    const std::string report = read_file(report_path());
    // Known player names are matched as whole words, unlike the user name from the environment:
    // Annabel, Hanna and Board stay. For a name with a number the part before the hash is taken
    // out on its own too, which is why "Bo on the Board" loses its first word.
    EXPECT_TRUE(report.ends_with("[info] online as <BattleTag>\n[info] <BattleTag>, Annabel and Hanna\n"
                                 "[info] online as <BattleTag>\n[info] <BattleTag> on the Board\n"
                                 "[info] a <BattleTag> joined"))
        << report;
}

// The other players of the group and what was said in the chat stay out of a report: the group
// comes through the session, a member's chat line through the chat into the feed and the log.
TEST_F(ReportFolder, TheGroupsNamesAndTheChatStayOut) {
    auto file = logfile::open_log_file(logfile::log_folder(), "kelvoru-vakle");
    ASSERT_TRUE(file.has_value());
    // The file's sink is hung into the default logger, so whatever the chat and the stage log
    // while the test runs lands in the very file the report quotes.
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.push_back(file->sink);
    vakle::testing::ScreenApp a;
    a.app.init_resource<chat::Chat>();
    a.app.init_resource<show::Stage>();
    net::Online online;
    online.me = quorvex_online::Player{7, "Me#1"};
    a.app.insert_resource(std::move(online));
    net::Match match;
    match.me = 7;
    match.seats = {7, 9, std::nullopt, std::nullopt};
    a.app.insert_resource(std::move(match));
    a.app.add_systems(engine::UPDATE, engine::sys<&chat::show_chat>());
    // Each message gets a SessionFrame of its own around the app's Online resource. The group
    // message goes first, since it is what brings in the other member's name before he is
    // mentioned in the feed.
    const auto event = [&](quorvex_online::FromServer m) {
        net::SessionFrame frame{*a.app.world().resource_ptr<net::Online>()};
        net::handle_event(frame, quorvex_online::client::event::Server{std::move(m)});
    };
    quorvex_online::Group group;
    group.code = "ABCDEF";
    group.leader = 7;
    group.members = {{{7, "Me#1"}, nullptr}, {{9, "Kajetan#2345"}, nullptr}};
    event(quorvex_online::from_server::Group{group});
    event(quorvex_online::from_server::Chat{9, "Kajetan#2345", "mein Passwort ist Kuchen"});
    event(quorvex_online::from_server::Chat{7, "Me#1", "meins auch"});
    // The chat messages wait until show_chat runs in the update stage. Without this frame nothing
    // of them would have reached the log, and the checks for missing words would prove nothing.
    a.frame();
    a.app.world().resource_ptr<show::Stage>()->push_feed("Kajetan ist dran.", show::colours::FEED_CREAM);
    file->sink->flush();
    // The default logger is shared by the whole process, so the sink has to come out again before
    // the file object goes. The flush before it makes sure the report reads the lines just logged.
    std::erase(sinks, file->sink);
    write_report_file("boom", "trace", file->path);
    // Known names are process-wide state as well. They are forgotten only after the report is
    // written, because the scrub needs them until then.
    forget_player_names();
    const std::string report = read_file(report_path());
    EXPECT_EQ(report.find("Kajetan"), std::string::npos) << report;
    EXPECT_EQ(report.find("Passwort"), std::string::npos) << report;
    EXPECT_EQ(report.find("meins"), std::string::npos) << report;
    // The two last checks show that the lines did pass through the log: the chat line is there
    // with its content replaced, and the feed line with its name replaced. Without them an empty
    // log would pass the test too.
    EXPECT_NE(report.find("[info] chat: <Chat>\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[info] feed: <BattleTag> ist dran."), std::string::npos) << report;
}

TEST_F(ReportFolder, UnwritableFolderLeavesNoReport) {
    fs::remove_all(logfile::log_folder());
    // A plain file at the folder's path makes both creating the folder and writing into it fail,
    // with no need for permission bits, which a privileged user could pass over.
    write_file(logfile::log_folder(), "a file where the folder belongs");
    write_report_file("boom", "trace", log_path());  // must not throw
    EXPECT_FALSE(fs::is_directory(logfile::log_folder()));
}

engine::PanicInfo sample_panic() {
    return engine::PanicInfo{"index out of range", "src/show.cpp:12", "  0: frame one\n", "main"};
}

TEST_F(ReportFolder, PanicHookWritesBlockThenReportThenBoxThenThePreviousHook) {
    write_file(log_path(), "[info] a line\n");
    struct Case {
        const char* name;
        const char* flag;  // set for the run, or none
        bool report;
        bool box;
    };
    // The flags fall into two groups. The picture helper gets neither report nor box, while the
    // other unattended modes still write the report and leave out just the box, which nobody would
    // be there to close.
    const Case cases[] = {
        {"a player's run", nullptr, true, true},
        {"picture helper", "VAKLE_SNAP_HELPER", false, false},
        {"hidden", "VAKLE_HIDDEN", true, false},
        {"recording", "VAKLE_RECORD", true, false},
        {"shot", "VAKLE_SHOT", true, false},
        {"shot size", "VAKLE_SHOT_SIZE", true, false},
        {"audit", "VAKLE_AUDIT", true, false},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope local;
        if (c.flag) local.set(c.flag, "1");
        // The callbacks below ask whether the report exists, so one left by the row before would
        // make a missing report go unnoticed. The log is not cleared: it gains a block with each
        // row, and the checks look at its end.
        fs::remove(report_path());
        std::vector<std::string> order;
        // The checks sit inside the callback because they concern the moment the box opens. By
        // then the crash block and the report have to be on disk, since the program may be ended
        // while the box is still showing.
        const ErrorBox box = [&](const std::string&, const std::string&) {
            order.push_back("box");
            EXPECT_TRUE(read_file(log_path()).ends_with("  0: frame one\n\n")) << c.name;
            EXPECT_TRUE(fs::exists(report_path())) << c.name;
        };
        const engine::PanicHook previous = [&](const engine::PanicInfo&) {
            order.push_back("previous");
            EXPECT_EQ(fs::exists(report_path()), c.report) << c.name;
        };
        write_crash_text(sample_panic(), log_path(), previous, box);
        const std::vector<std::string> want = c.box ? std::vector<std::string>{"box", "previous"}
                                                    : std::vector<std::string>{"previous"};
        EXPECT_EQ(order, want) << c.name;
        if (!c.report) continue;
        // The report's log lines end with the crash block (its closing empty line included).
        const std::string text = read_file(report_path());
        EXPECT_TRUE(text.starts_with(heading())) << c.name;
        EXPECT_NE(text.find("ABSTURZ: index out of range at src/show.cpp:12\n\n  0: frame one\n"), std::string::npos);
        // The block in the log ends with "frame one\n\n". Taking the last lines drops the final
        // break, so the report ends with a single one.
        EXPECT_TRUE(text.ends_with("ABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n")) << text;
    }
}

// Past the log file's cap, the report still quotes the lines logged right before the crash, and
// the log file ends with them too.
TEST_F(ReportFolder, ACrashPastTheLogsCapReportsItsLastLines) {
    env_.set("VAKLE_HIDDEN", "1");  // no box
    fs::path path;
    {
        // A cap of 4000 bytes is reached after a few hundred short lines at most, so nearly all of
        // the 2000 lines arrive when the file is already full.
        auto file = logfile::open_log_file(logfile::log_folder(), "kelvoru-vakle", 4000);
        ASSERT_TRUE(file.has_value());
        path = file->path;
        spdlog::logger logger("vakle", file->sink);
        for (int i = 0; i < 2000; ++i) logger.info("flood {}", i);
        logger.info("the last line before the crash");
        logger.flush();
        // Called while the log file is still open, as in a real crash, so the lines held back at
        // the cap have to reach the report at this point. Both callbacks are empty, and the hook
        // has to cope with that.
        write_crash_text(sample_panic(), path, {}, {});
        const std::string text = read_file(report_path());
        const auto last = text.find("the last line before the crash\n");
        EXPECT_NE(last, std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
        EXPECT_NE(text.find("flood 1999\n"), std::string::npos);
        EXPECT_LT(last, text.find("ABSTURZ: index out of range at src/show.cpp:12\n  0: frame one\n"));
    }
    const std::string log = read_file(path);
    EXPECT_NE(log.find(" lines were dropped, the file reached 4000 bytes; the last 400 follow\n"), std::string::npos)
        << log.substr(0, 6000);
    // The numbers follow from a tail of 400 lines: "the last line before the crash" is one, and
    // flood 1601 to flood 1999 are the other 399. Flood 1600 is the newest line that falls out.
    // The crash block does not use up any of the 400.
    EXPECT_EQ(log.find("flood 1600\n"), std::string::npos) << "no more than the kept tail";
    EXPECT_NE(log.find("flood 1601\n"), std::string::npos);
}

void broken_system() { engine::panic("a test system broke"); }

TEST_F(ReportFolder, PanicInASystemOfAnUnattendedRunWritesTheReport) {
    env_.set("VAKLE_HIDDEN", "1");
    write_file(log_path(), "[info] a line\n");
    int boxes = 0;
    // The panic hook belongs to the process, and the one set below holds references to this test's
    // locals. It must be swapped back before the function returns, or a later panic would call
    // into variables that are gone.
    const engine::PanicHook before = engine::take_panic_hook();
    const fs::path log = log_path();
    engine::set_panic_hook([&](const engine::PanicInfo& info) {
        write_crash_text(info, log, nullptr, [&](const std::string&, const std::string&) { ++boxes; });
    });
    engine::App app;
    std::vector<std::string> errors;
    // A panic inside a system runs the hook and then arrives here as an error, so update() returns
    // normally. Exactly one error is expected, which also shows that the system ran.
    app.set_error_handler([&](const engine::Error& e, const engine::ErrorContext&) { errors.push_back(e.text); });
    app.add_systems(engine::UPDATE, engine::sys<&broken_system>());
    app.update();
    engine::set_panic_hook(before);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(boxes, 0);
    EXPECT_NE(read_file(log).find("\nABSTURZ: a test system broke"), std::string::npos);
    EXPECT_NE(read_file(report_path()).find("ABSTURZ: a test system broke"), std::string::npos);
}

// ---- the card ----

class CrashCardApp : public vakle::testing::ScreenApp {
public:
    CrashCardApp() {
        app.init_resource<engine::RealTime>();
        app.add_plugins(CrashReportPlugin{});
        panel = app.world().spawn(engine::ui::Node{}, menu::TitlePanel{});
    }
    CrashReport& report() { return *app.world().resource_ptr<CrashReport>(); }
    std::vector<engine::Entity> cards() { return all<CrashCard>(); }
    // The card's title text, or empty without a card.
    std::string title() {
        const auto list = cards();
        // Gives an empty text for several cards as well, so a card built twice shows up as a wrong
        // title. The title is expected to be the card's first child, and at(0) throws if the card
        // has no children.
        if (list.size() != 1) return {};
        const auto kids = children(list[0]);
        const auto* text = app.world().get<engine::ui::Text>(kids.at(0));
        return text ? text->text : std::string{};
    }
    std::vector<bool> buttons() {
        std::vector<bool> out;
        for (const engine::Entity b : all<CrashButton>()) out.push_back(app.world().get<CrashButton>(b)->send);
        return out;
    }
    engine::Entity button(bool send) {
        for (const engine::Entity b : all<CrashButton>())
            if (app.world().get<CrashButton>(b)->send == send) return b;
        return engine::Entity::null();
    }
    // Waits (real time) until the upload's result has been taken.
    void frames_until_sent(int limit_ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        // The outcome receiver is there from the start of an upload until its result is taken, so
        // a caller has to run one frame after answering; otherwise the loop ends at once. At the
        // time limit it simply returns, and the caller's check of the phase then fails. Each round
        // also moves the app's own clock on by a frame.
        while (report().outcome && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
    }
    engine::Entity panel;
};

class CrashDialog : public ReportFolder {
protected:
    // The base SetUp has to run first, as it unsets VAKLE_FEEDBACK_API. In the other order the
    // address of the loopback server would be lost again.
    void SetUp() override {
        ReportFolder::SetUp();
        env_.set("VAKLE_FEEDBACK_API", server_.url("/api/feedback"));
    }
    void write_report(const std::string& text) { write_file(report_path(), text); }
    support::http::Server server_;
    // Holds the texts to English so that the card titles can be compared. A test may lay another
    // language over it in an inner scope.
    vakle::testing::TextLanguage english_{i18n::Language::English};
};

TEST_F(CrashDialog, AskingAtStart) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::vector<const char*> flags;
        std::optional<std::string> text;  // none: nothing asked
    };
    // A report counts as present if it is valid UTF-8 with something besides line breaks in it.
    // The developer switch is a fallback for when there is no such file, and the picture helper
    // never asks, even with a report waiting.
    const Case cases[] = {
        {"a report", "ABSTURZ: boom", {}, "ABSTURZ: boom"},
        {"only line breaks", "\n\r\n\n", {}, std::nullopt},
        {"empty", "", {}, std::nullopt},
        {"no file", std::nullopt, {}, std::nullopt},
        {"not UTF-8", "\xff\xfe", {}, std::nullopt},
        {"no file, developer switch", std::nullopt, {"VAKLE_DEV_CRASH"}, DEV_CRASH_TEXT},
        {"the file beats the switch", "ABSTURZ: real", {"VAKLE_DEV_CRASH"}, "ABSTURZ: real"},
        {"picture helper", "ABSTURZ: boom", {"VAKLE_SNAP_HELPER"}, std::nullopt},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope local;
        // An empty value is enough: the switches are judged by being set, not by what they hold.
        for (const char* f : c.flags) local.set(f, "");
        fs::remove(report_path());
        if (c.file) write_report(*c.file);
        vakle::testing::CaptureLog log;
        // Built after the file and the variables are in place, because the question is decided
        // when the app starts.
        CrashCardApp app;
        app.frame();
        EXPECT_EQ(app.report().text, c.text) << c.name;
        EXPECT_EQ(app.report().phase.has_value(), c.text.has_value()) << c.name;
        EXPECT_EQ(app.cards().size(), c.text ? 1u : 0u) << c.name;
        if (c.text) {
            EXPECT_EQ(app.title(), "It crashed last time") << c.name;
        }
        if (c.file) {  // asking changes nothing
            EXPECT_EQ(read_file(report_path()), *c.file) << c.name;
        }
        EXPECT_EQ(log.text().find("crash report: the last run crashed") != std::string::npos, c.text.has_value())
            << c.name;
    }
}

TEST_F(CrashDialog, TheLoggedLengthCountsBytes) {
    // "Größe" has five letters, but ö and ß take two bytes each, which makes the 7 that the log
    // line calls chars.
    write_report("Größe");
    vakle::testing::CaptureLog log;
    CrashCardApp app;
    app.frame();
    EXPECT_NE(log.text().find("crash report: the last run crashed, asking whether to send it (7 chars)"),
              std::string::npos)
        << log.text();
}

TEST_F(CrashDialog, PhasesByAnswerAndResult) {
    // Rows: start phase (with a text), the answer, a result put into a fresh channel, and what follows.
    struct Case {
        const char* name;
        std::optional<CrashPhase> from;
        std::optional<bool> answer;
        std::optional<bool> result;
        std::optional<CrashPhase> to;
        bool set_aside;
    };
    using P = CrashPhase;
    // The report file is moved aside on a refusal or on a successful result, and stays put after a
    // failure so that it can be sent again. A "no" in the Sent phase moves nothing, since in a
    // normal run the result has already moved the file. Rows with a "yes" from Sending or from no
    // phase show that a late click starts no second upload.
    const Case cases[] = {
        {"ask, don't send", P::Ask, false, std::nullopt, std::nullopt, true},
        {"failed, don't send", P::Failed, false, std::nullopt, std::nullopt, true},
        {"sending, no", P::Sending, false, std::nullopt, std::nullopt, true},
        {"sent, no keeps the file where it is", P::Sent, false, std::nullopt, std::nullopt, false},
        {"sent, yes closes", P::Sent, true, std::nullopt, std::nullopt, false},
        {"sending, yes ignored", P::Sending, true, std::nullopt, P::Sending, false},
        {"none, yes ignored", std::nullopt, true, std::nullopt, std::nullopt, false},
        {"sending, result yes", P::Sending, std::nullopt, true, P::Sent, true},
        {"sending, result no", P::Sending, std::nullopt, false, P::Failed, false},
        {"a result in the ask phase still counts", P::Ask, std::nullopt, true, P::Sent, true},
    };
    for (const Case& c : cases) {
        fs::remove(old_path());
        write_report("ABSTURZ: boom");
        CrashCardApp app;
        app.frame();
        // The first frame has already asked and built the card. Overwriting the phase afterwards
        // reaches states such as Sending without a real upload.
        app.report().phase = c.from;
        app.report().answer = c.answer;
        if (c.result) {
            auto [sender, receiver] = outcome_channel();
            sender.send(*c.result);
            app.report().outcome.emplace(std::move(receiver));
        }
        app.frame();
        EXPECT_EQ(app.report().phase, c.to) << c.name;
        // The answer is used up in every row, even where it is ignored. If it stayed, an ignored
        // "yes" would take effect in a later phase.
        EXPECT_FALSE(app.report().answer.has_value()) << c.name;
        EXPECT_EQ(fs::exists(old_path()), c.set_aside) << c.name;
        EXPECT_EQ(fs::exists(report_path()), !c.set_aside) << c.name;
        EXPECT_EQ(app.cards().size(), c.to ? 1u : 0u) << c.name;
        if (c.to == P::Sent) {
            // The frame that takes the result already counts its own 0.1 s, so a timer of five
            // seconds stands at 4.9 after it.
            EXPECT_FLOAT_EQ(app.report().sent_timer, SENT_SECONDS - 0.1f) << c.name;
        }
    }
}

TEST_F(CrashDialog, AChannelWithoutAResultChangesNothing) {
    write_report("ABSTURZ: boom");
    CrashCardApp app;
    app.frame();
    app.report().phase = CrashPhase::Sending;
    {
        // The inner scope destroys the sender while the receiver lives on in the app. A closed
        // channel is not read as a failed upload: the phase stays Sending and the receiver is
        // kept, over a second frame too.
        auto [sender, receiver] = outcome_channel();
        app.report().outcome.emplace(std::move(receiver));
    }  // the sending end is gone without a value
    app.frame();
    app.frame();
    EXPECT_EQ(app.report().phase, CrashPhase::Sending);
    EXPECT_TRUE(app.report().outcome.has_value());
}

TEST_F(CrashDialog, SendingSucceedsThenTheCardClosesAfterFiveSeconds) {
    server_.route("/api/feedback", Response::text(204, ""));
    write_report("ABSTURZ: \"boom\"\nzweite Zeile");
    CrashCardApp app;
    app.frame();
    EXPECT_EQ(app.buttons(), (std::vector<bool>{true, false}));
    app.click(app.button(true));
    app.frame();
    // Checks just that some phase is set, as the upload runs beside the frames and a loopback
    // server may have answered already: Sending and Sent are both possible here.
    EXPECT_EQ(app.report().phase.has_value(), true);
    app.frames_until_sent();
    ASSERT_EQ(app.report().phase, CrashPhase::Sent);
    EXPECT_EQ(app.title(), "Thanks!");
    EXPECT_TRUE(app.buttons().empty());
    EXPECT_FALSE(fs::exists(report_path()));
    EXPECT_EQ(read_file(old_path()), "ABSTURZ: \"boom\"\nzweite Zeile");

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body is compared as one string, which also fixes the order of the keys and the escaping:
    // the quotes and the line break of the report have to arrive as \" and \n within valid JSON.
    EXPECT_EQ(requests[0].body, R"({"build":")" + build_id() +
                                    R"(","edition":"rodo","game":"vakle","kind":"crash","text":"ABSTURZ: \"boom\"\nzweite Zeile","version":"1.0.0","website":""})");

    // 100 ms frames, the frame of the result counted: still there after 4.8 s, gone after 5 s
    // (give or take the float sum's last bit).
    for (int i = 0; i < 47; ++i) app.frame();
    // The timer stood at 5 - 0.1 = 4.9 when the result was taken, and 47 more frames leave about
    // 0.2. The next two bring it to about zero, where rounding decides, and the third takes it
    // clearly past.
    EXPECT_EQ(app.cards().size(), 1u);
    app.frame();
    app.frame();
    app.frame();
    EXPECT_FALSE(app.report().phase.has_value());
    EXPECT_TRUE(app.cards().empty());
}

TEST_F(CrashDialog, AFailedUploadKeepsTheFileAndOffersAnotherTry) {
    server_.route("/api/feedback", Response::text(500, "no"));
    write_report("ABSTURZ: boom");
    vakle::testing::CaptureLog log;
    CrashCardApp app;
    app.frame();
    app.report().answer = true;
    app.frame();
    app.frames_until_sent();
    ASSERT_EQ(app.report().phase, CrashPhase::Failed);
    EXPECT_EQ(app.title(), "Sending didn't work");
    EXPECT_EQ(app.buttons(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(fs::exists(report_path()));
    EXPECT_NE(log.text().find("crash report: not sent ("), std::string::npos) << log.text();

    // Replaces the failing route, so the second try goes to the same address and succeeds. The hit
    // count runs on across both routes, which gives the 2 at the end.
    server_.route("/api/feedback", Response::text(200, "ok"));
    app.click(app.button(true));
    app.frame();
    app.frames_until_sent();
    EXPECT_EQ(app.report().phase, CrashPhase::Sent);
    EXPECT_EQ(server_.hits("/api/feedback"), 2u);
}

TEST_F(CrashDialog, UploadFailures) {
    struct Case {
        const char* name;
        std::string address;
        std::chrono::milliseconds limit;
        const char* why;  // what the warning line names
    };
    server_.route("/silent", [] {
        Response r;
        r.hang = true;
        return r;
    }());
    server_.route("/moved", Response::redirect(302, "/elsewhere"));
    // Each row fails at a different stage: no answer in time, an address with its bracket left
    // open, a refused connection, and an answer that is not a success. The redirect is not
    // followed, so its own status 302 is what gets logged. The short limit in the first row keeps
    // the test quick.
    const Case cases[] = {
        {"a silent server at the time limit", server_.url("/silent"), std::chrono::milliseconds(300), "("},
        {"an unreadable address", "http://[::1", SEND_LIMIT, "("},
        {"nobody listening", "http://127.0.0.1:1/api/feedback", SEND_LIMIT, "("},
        {"a redirect", server_.url("/moved"), SEND_LIMIT, "(status 302)"},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope local;
        local.set("VAKLE_FEEDBACK_API", c.address);
        vakle::testing::CaptureLog log;
        auto [sender, receiver] = outcome_channel();
        const auto start = std::chrono::steady_clock::now();
        send_report("ABSTURZ: boom", std::move(sender), c.limit);
        // send_report is called directly here and returns when the attempt is over, so the value
        // must already be waiting and try_receive has nothing to wait for. A failure is sent as
        // false; an empty channel would leave the card in the Sending phase.
        EXPECT_EQ(receiver.try_receive(), std::optional<bool>(false)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.limit + std::chrono::seconds(5)) << c.name;
        EXPECT_NE(log.text().find(std::string("crash report: not sent ") + c.why), std::string::npos)
            << c.name << ": " << log.text();
    }
}

TEST_F(CrashDialog, TheUploadStopsWhenTheReportGoesAndLogsNothingMore) {
    server_.route("/silent", [] {
        Response r;
        r.hang = true;
        return r;
    }());
    env_.set("VAKLE_FEEDBACK_API", server_.url("/silent"));
    write_report("ABSTURZ: boom");
    vakle::testing::CaptureLog log;
    std::optional<OutcomeReceiver> outcome;
    {
        CrashCardApp app;
        app.frame();
        app.report().answer = true;
        app.frame();
        ASSERT_EQ(app.report().phase, CrashPhase::Sending);
        // A copy of the receiver is kept because the app's own one goes with the app. Through it
        // the test can still see when the sending end disappears.
        outcome = app.report().outcome;
        // Waits up to 300 times 10 ms for the request to reach the server. Ending the app earlier
        // could stop the upload before it began to wait, and the case in question would not be
        // tested.
        for (int i = 0; i < 300 && server_.hits("/silent") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server_.hits("/silent"), 1u);
    }  // the game ends while the upload waits on the server
    const auto gone = std::chrono::steady_clock::now();
    while (!outcome->sender_gone() && std::chrono::steady_clock::now() - gone < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(outcome->sender_gone()) << "the upload thread still waits on the server";
    // An upload that is broken off because the game ends is not a failed one, so the usual warning
    // must not appear.
    EXPECT_EQ(log.text().find("crash report: not sent"), std::string::npos) << log.text();
}

TEST_F(CrashDialog, DevelopersSwitchesAskAndSendWithoutAClick) {
    server_.route("/api/feedback", Response::text(200, "ok"));
    env_.set("VAKLE_DEV_CRASH", "1");
    {
        CrashCardApp app;
        app.frame();
        ASSERT_EQ(app.report().phase, CrashPhase::Ask);
        app.click(app.button(false));
        app.frame();
        EXPECT_FALSE(app.report().phase.has_value());
        EXPECT_TRUE(app.cards().empty());
        // The text came from the switch and not from a file, so refusing has nothing to set aside
        // and must not create the old file.
        EXPECT_FALSE(fs::exists(old_path()));
    }
    // With this second switch the new app answers its own question. The single request counted
    // below also shows that the refusal in the block above sent nothing.
    env_.set("VAKLE_DEV_CRASH_SEND", "1");
    CrashCardApp app;
    app.frame();
    app.frames_until_sent();
    EXPECT_EQ(app.report().phase, CrashPhase::Sent);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find(DEV_CRASH_TEXT), std::string::npos);
}

TEST_F(CrashDialog, CardFollowsLanguageAndTitlePanel) {
    write_report("ABSTURZ: boom");
    CrashCardApp app;
    app.frame();
    EXPECT_EQ(app.title(), "It crashed last time");
    {
        // A change of language rebuilds the card within one frame. It must replace the old one,
        // hence the count of one, and must not touch the phase, or the player would lose the
        // question.
        vakle::testing::TextLanguage german(i18n::Language::German);
        app.frame();
        EXPECT_EQ(app.report().phase, CrashPhase::Ask);
        EXPECT_EQ(app.cards().size(), 1u);
        EXPECT_EQ(app.title(), "Beim letzten Mal abgestürzt");
    }
    // Leaving the title menu takes the card with the panel; it is built again when the panel returns.
    app.app.world().despawn(app.panel);
    app.frame();
    app.frame();
    EXPECT_TRUE(app.cards().empty());
    // shown_phase records what the card on screen was built for. It has to be cleared with the
    // card: if it still matched the phase, nothing would look changed and no card would be built
    // on the new panel.
    EXPECT_FALSE(app.report().shown_phase.has_value());
    app.panel = app.app.world().spawn(engine::ui::Node{}, menu::TitlePanel{});
    app.frame();
    ASSERT_EQ(app.cards().size(), 1u);
    EXPECT_EQ(app.app.world().parent_of(app.cards()[0]), app.panel);
}

TEST_F(CrashDialog, ButtonColoursFollowHoverAndAreWrittenOnlyOnChange) {
    write_report("ABSTURZ: boom");
    CrashCardApp app;
    app.frame();
    const engine::Entity send = app.button(true);
    const engine::Entity keep = app.button(false);
    auto edge = [&](engine::Entity b) { return app.app.world().get<engine::ui::BorderColor>(b)->sides[0]; };
    auto fill = [&](engine::Entity b) { return app.app.world().get<engine::ui::BackgroundColor>(b)->color; };
    // Gold is the sRGB bytes 255, 198, 58.
    const glm::vec4 gold = edge(send).to_srgba() * 255.0f;
    // The colour is held as floats, so the bytes are compared after rounding; an exact comparison
    // could fail on the last bit of the conversion.
    EXPECT_EQ(glm::ivec4(glm::round(gold)), glm::ivec4(255, 198, 58, 255));
    EXPECT_EQ(edge(keep), engine::ui::Color::srgba(0.659f, 0.706f, 0.839f));
    // Hover is set by hand on one button, so the other serves as a control: its fill stays at
    // alpha 1.0 while the hovered one goes to 0.92.
    app.app.world().get_mut<engine::ui::Hovered>(keep)->value = true;
    app.frame();
    EXPECT_EQ(edge(keep), engine::ui::Color::srgba(1.0f, 0.957f, 0.863f));
    EXPECT_EQ(fill(keep), engine::ui::Color::srgba(0.055f, 0.094f, 0.22f, 0.92f));
    EXPECT_EQ(fill(send), engine::ui::Color::srgba(0.055f, 0.094f, 0.22f, 1.0f));
    // get_mut is used here just to reach the change tick; nothing is written through it. If the
    // colour system wrote equal values each frame, the tick would move on although the colour
    // looked the same.
    const auto border_tick = app.app.world().get_mut<engine::ui::BorderColor>(send).ticks().changed;
    const auto fill_tick = app.app.world().get_mut<engine::ui::BackgroundColor>(keep).ticks().changed;
    app.frame();
    EXPECT_EQ(app.app.world().get_mut<engine::ui::BorderColor>(send).ticks().changed, border_tick);
    EXPECT_EQ(app.app.world().get_mut<engine::ui::BackgroundColor>(keep).ticks().changed, fill_tick);
}

TEST(CrashReportDev, PanicAfterEightSecondsOfRealTime) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_PANIC", "1");
    engine::App app;
    // Swallows the error that the panicking system leaves behind, so that update() returns and the
    // test can look at what the hook collected.
    app.set_error_handler([](const engine::Error&, const engine::ErrorContext&) {});
    app.init_resource<engine::RealTime>();
    app.add_systems(engine::UPDATE, engine::sys<&dev_panic>());
    std::vector<std::string> panics;
    const engine::PanicHook before = engine::take_panic_hook();
    engine::set_panic_hook([&](const engine::PanicInfo& info) { panics.push_back(info.message); });
    // The elapsed time is set by hand, which spares the test the real wait. The limit is
    // exclusive: at 8000 ms nothing happens, and at 8001 ms the panic comes.
    app.world().resource_ptr<engine::RealTime>()->elapsed = std::chrono::milliseconds(8000);
    app.update();
    EXPECT_TRUE(panics.empty());
    app.world().resource_ptr<engine::RealTime>()->elapsed = std::chrono::milliseconds(8001);
    app.update();
    engine::set_panic_hook(before);
    EXPECT_EQ(panics, std::vector<std::string>{"VAKLE_DEV_PANIC: ein Testabsturz"});
}

}  // namespace
}  // namespace vakle::crashreport
