/*
 * Runs the start check through the life of an update: on trial, confirmed, rolled back, or
 * reported as failed by the old version. The fixture lays out a program, its predecessor and a
 * trial record in a temporary folder; each call to start then plays one launch by a given build,
 * and the files it leaves are the input of the next. Tests therefore depend on the order of their
 * start calls. The old program is a real shell script, so a rollback can be seen to launch it.
 */
#include <map>
#include <thread>

#include "platform/os/process.hpp"
#include "support/http/server.hpp"
#include "test_support.hpp"

using namespace update_test;
using quorvex_update::StartOutcome;
using quorvex_update::StartRole;
using quorvex_update::State;

namespace {

// Fixture whose members are built in declaration order: files and started take their paths from
// dir, so dir has to stay above them.
class StartCheck : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture logs;
    FakeClock clock;
    quorvex_update::SideFiles files = quorvex_update::side_files(dir.path() / "game.exe");
    fs::path started = dir.path() / "started.txt";

    // A program that notes its arguments, one per line, when it is started.
    std::string old_program() const {
        // The script writes to a .part file and renames it at the end, so a test that sees
        // started.txt can read it whole.
        return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + started.string() +
               ".part\" && mv \"" + started.string() + ".part\" \"" + started.string() + "\"\n";
    }

    // Leaves the folder as a swap would, with tries starts already counted. Only the old program
    // is given the execute right here, because a rollback launches it. A failed ASSERT_TRUE leaves
    // just this helper, the calling test goes on.
    void install_on_trial(std::uint32_t tries) {
        write(files.program, "#!/bin/sh\nexit 3\n");
        write(files.old, old_program());
        fs::permissions(files.old, fs::perms::owner_all);
        ASSERT_TRUE(quorvex_update::write_state(files, {OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, tries}).ok());
    }

    // The build passed in plays the running program; check_start compares it with the record,
    // whatever script lies under the program's name.
    StartOutcome start(std::uint64_t build, StartRole role = StartRole::Player) {
        return quorvex_update::check_start(files, build, role, clock);
    }

    // Maps each file name to its content for a before and after comparison. A folder shows only as
    // a marker, so changes inside it go unnoticed.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out[e.path().filename().string()] = e.is_directory() ? "<dir>" : slurp(e.path());
        return out;
    }

    // The launched script runs as its own process and may finish after check_start has returned.
    // 500 rounds of 10 ms give it about 5 s before the test fails.
    bool wait_for(const fs::path& p) const {
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(p)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

// Builds the text the script's echo loop writes, one newline after each argument; no arguments
// give an empty string, like the empty file.
std::string lines_of(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += a + "\n";
    return out;
}

}  // namespace

TEST_F(StartCheck, UpdateThatNeverGetsGoingIsRolledBackAndSkipped) {
    // The old version (this build) loads the new release and swaps it in.
    write(files.program, old_program());
    // This script is moved to ".old" by the swap and launched by the rollback, so it needs the
    // execute right from the beginning.
    fs::permissions(files.program, fs::perms::owner_all);
    KeyPair keys;
    support::http::Server server;
    const std::string new_program = "#!/bin/sh\nexit 3\n";
    quorvex_update::Release r{"kelvoruvakle-beta", NEW_BUILD, "2.0.0", "", "game-2.exe",
                              new_program.size(), sha256_hex(new_program), {"neu"}, ""};
    // Signed with the key pair whose public half goes into the config below, so the check accepts
    // the manifest.
    server.route("/chan/update.json", support::http::Response::text(200, signed_manifest(r, keys)));
    server.route("/chan/game-2.exe", support::http::Response::text(200, new_program));
    auto clock_ptr = std::make_shared<FakeClock>();
    quorvex_update::Config config{"kelvoruvakle-beta", server.url("/chan/"), files.program, 0ms, OLD_BUILD,
                                  keys.pk, clock_ptr};
    auto shared = std::make_shared<quorvex_update::SharedStatus>();
    // Called directly and not on a thread, so the status can be read as soon as it returns.
    quorvex_update::run_check(config, files, shared);
    ASSERT_EQ(quorvex_update::read_status(*shared), quorvex_update::Status(quorvex_update::Status::Ready{"2.0.0", {"neu"}}));
    // The new program is 17 bytes long, which the message shows as 0 MB.
    EXPECT_TRUE(logs.has("info update: 2.0.0 (1794900000) is out, loading 0 MB")) << logs.joined();

    // Three starts of the new version, none reaching the confirmation.
    auto first = start(NEW_BUILD);
    ASSERT_TRUE(first.is<StartOutcome::OnTrial>());
    // The swap recorded 0 tries and this start counts itself, giving 1. The next makes it 2, and
    // the one after that finds 2 and rolls back instead of counting.
    EXPECT_EQ(first.get<StartOutcome::OnTrial>()->state, (State{OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, 1}));
    auto second = start(NEW_BUILD);
    ASSERT_TRUE(second.is<StartOutcome::OnTrial>());
    EXPECT_EQ(second.get<StartOutcome::OnTrial>()->state.tries, 2u);
    EXPECT_EQ(quorvex_update::read_state(files.update)->tries, 2u);
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::RolledBack{"2.0.0"}));

    // Both programs have moved: the failed one to ".bad", the old one back under the program's
    // name. The skip file holds the build number for later checks, the came-back file the version
    // for the report.
    EXPECT_EQ(slurp(files.program), old_program());
    EXPECT_EQ(slurp(files.bad), new_program);
    EXPECT_EQ(slurp(files.skip), "1794900000");
    EXPECT_EQ(slurp(files.came_back), "2.0.0");
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_FALSE(fs::exists(files.old));
    EXPECT_TRUE(logs.has("warning update: 2.0.0 did not get going in 2 starts, back to the old one")) << logs.joined();
    // The old program was started with this run's arguments.
    ASSERT_TRUE(wait_for(started));
    EXPECT_EQ(slurp(started), lines_of(platform::os::own_arguments()));

    // The old version starts, reports the failed release and tidies.
    EXPECT_EQ(start(OLD_BUILD), StartOutcome(StartOutcome::CameBack{"2.0.0"}));
    // The note is used up by the start that reports it, so the following start returns Nothing.
    EXPECT_FALSE(fs::exists(files.came_back));
    EXPECT_FALSE(fs::exists(files.bad));
    EXPECT_EQ(start(OLD_BUILD), StartOutcome(StartOutcome::Nothing{}));

    // Its check thread does not load the failed release again.
    clock_ptr = std::make_shared<FakeClock>();
    config.clock = clock_ptr;
    // The first check did fetch the program; clearing the log makes the hit count below cover the
    // second check only.
    server.clear_log();
    quorvex_update::run_check(config, files, shared);
    EXPECT_EQ(quorvex_update::read_status(*shared), quorvex_update::Status(quorvex_update::Status::Idle{}));
    EXPECT_TRUE(logs.has("info update: 2.0.0 did not start here before, waiting for a newer one"));
    EXPECT_EQ(server.hits("/chan/game-2.exe"), 0u);
    EXPECT_EQ(slurp(files.program), old_program());
}

TEST_F(StartCheck, NoBuildStampOrNoSideFilesTouchNothing) {
    // Two counted starts plus every kind of leftover: a start with a real build number would have
    // something to do here, so an unchanged folder shows that build 0 stops the check early.
    install_on_trial(2);
    write(files.bad, "bad");
    write(files.download, "partial");
    write(files.came_back, "2.0.0");
    auto before = snapshot();
    EXPECT_EQ(start(0), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_EQ(snapshot(), before);

    TempDir empty;
    auto bare = quorvex_update::side_files(empty.path() / "game.exe");
    write(bare.program, "program");
    EXPECT_EQ(quorvex_update::check_start(bare, OLD_BUILD), StartOutcome(StartOutcome::Nothing{}));
    // The single entry is the program itself, so the start created nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(empty.path()), fs::directory_iterator()), 1);
}

TEST_F(StartCheck, CameBackNoteIsCleaned) {
    // Letters, digits, dots, hyphens and plus signs are kept; spaces, brackets, line ends and the
    // two bytes of "ä" are dropped, and 40 characters are cut to 24. An empty note still counts as
    // a note and gives an empty version.
    struct Case {
        std::string note;
        std::string version;
    } cases[] = {
        {"1.2.3-beta\n", "1.2.3-beta"},
        {std::string(40, 'x'), std::string(24, 'x')},
        {"1.2 (b)", "1.2b"},
        {"v\xc3\xa4" "1+2", "v1+2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Laid out anew each round, because the start below removes the record along with the
        // note. Without the note this would be an ordinary trial start.
        install_on_trial(1);
        write(files.came_back, c.note);
        EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::CameBack{c.version})) << c.note;
        EXPECT_FALSE(fs::exists(files.came_back));
        EXPECT_FALSE(fs::exists(files.update)) << "found together, both go and no start is counted";
    }
    // A note that is not UTF-8 counts as absent and stays.
    install_on_trial(0);
    // The byte 0xff occurs nowhere in UTF-8. The start ignores the note and goes on with the
    // trial, counting from 0 to 1.
    write(files.came_back, "2.0\xff");
    auto outcome = start(NEW_BUILD);
    ASSERT_TRUE(outcome.is<StartOutcome::OnTrial>());
    EXPECT_EQ(outcome.get<StartOutcome::OnTrial>()->state.tries, 1u);
    EXPECT_TRUE(fs::exists(files.came_back));
}

TEST_F(StartCheck, NotesOfTheRecordAreHeldToTheReleasesRules) {
    // A record written beside the program by anyone: twenty lines, three of which no release
    // may carry (a tab, 241 characters, a C1 control).
    install_on_trial(0);
    std::vector<std::string> notes;
    for (int i = 0; i < 20; ++i) notes.push_back("Zeile " + std::to_string(i));
    notes[1] = "a\tb";
    notes[4] = std::string(241, 'x');
    // The literal is split because "d" is a hex digit and would otherwise be read as part of the
    // escape before it.
    notes[6] = "c\xc2\x85" "d";
    ASSERT_TRUE(quorvex_update::write_state(files, {OLD_BUILD, NEW_BUILD, "2.0.0", notes, 0}).ok());
    const auto outcome = start(NEW_BUILD);
    ASSERT_TRUE(outcome.is<StartOutcome::OnTrial>());
    std::vector<std::string> want;
    // Bad lines are dropped first and the limit of twelve is applied afterwards: 17 of the 20
    // lines are left, and the first twelve of them end at number 14. Cutting first would have
    // ended at 11.
    for (int i : {0, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14}) want.push_back("Zeile " + std::to_string(i));
    EXPECT_EQ(outcome.get<StartOutcome::OnTrial>()->state.notes, want);
}

TEST_F(StartCheck, RecordOfAnotherBuildIsDroppedButOldStays) {
    install_on_trial(1);
    // This build is not the one the record names as its target, so the record goes without a start
    // being counted.
    EXPECT_EQ(start(OLD_BUILD + 5), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_TRUE(fs::exists(files.old));
    // Without a record, a later start removes the left-over ".old".
    EXPECT_EQ(start(OLD_BUILD + 5), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_FALSE(fs::exists(files.old));
}

TEST_F(StartCheck, WithoutOldProgramTheCountKeepsRising) {
    install_on_trial(2);
    fs::remove(files.old);
    // Two counted starts would normally bring a rollback, but there is nothing to go back to. The
    // new version stays on trial, 2 becomes 3 and then 4, and nothing is logged.
    for (std::uint32_t want : {3u, 4u}) {
        auto o = start(NEW_BUILD);
        ASSERT_TRUE(o.is<StartOutcome::OnTrial>());
        EXPECT_EQ(o.get<StartOutcome::OnTrial>()->state.tries, want);
    }
    EXPECT_TRUE(logs.lines().empty()) << logs.joined();
}

TEST_F(StartCheck, FailedRenameKeepsTheNewVersionOnTrial) {
    install_on_trial(2);
    // A file cannot take the place of a folder with content, so setting the failed program aside
    // does not succeed and the rollback stops before the program is replaced.
    fs::create_directories(files.bad / "in-the-way");
    auto o = start(NEW_BUILD);
    ASSERT_TRUE(o.is<StartOutcome::OnTrial>());
    EXPECT_EQ(o.get<StartOutcome::OnTrial>()->state.tries, 3u);
    // The start whose rollback failed is counted too, which is why the later message speaks of 3
    // starts.
    EXPECT_EQ(quorvex_update::read_state(files.update)->tries, 3u);
    EXPECT_EQ(slurp(files.program), "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(slurp(files.old), old_program());

    // The next start tries the rollback again.
    fs::remove_all(files.bad);
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::RolledBack{"2.0.0"}));
    EXPECT_EQ(slurp(files.program), old_program());
    EXPECT_TRUE(logs.has("warning update: 2.0.0 did not get going in 3 starts, back to the old one"));
    EXPECT_TRUE(wait_for(started));
}

TEST_F(StartCheck, OldVersionThatDoesNotStartStillEndsThisStart) {
    install_on_trial(2);
    // Takes away the execute right: the files can still be renamed, but launching the old program
    // fails.
    fs::permissions(files.old, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::RolledBack{"2.0.0"}));
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 2u) << logs.joined();
    EXPECT_EQ(lines[1].rfind("warning update: the old version did not start (", 0), 0u) << lines[1];
    EXPECT_EQ(quorvex_update::start_program(dir.path() / "missing").error(), std::errc::no_such_file_or_directory);
}

TEST_F(StartCheck, HelperRunsNeitherCountNorConsumeNotes) {
    install_on_trial(1);
    // Four runs are more than the two a trial allows, so a helper that counted would have caused a
    // rollback.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(start(NEW_BUILD, StartRole::Helper), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_EQ(quorvex_update::read_state(files.update)->tries, 1u);
    EXPECT_TRUE(fs::exists(files.old));
    write(files.came_back, "2.0.0");
    EXPECT_EQ(start(OLD_BUILD, StartRole::Helper), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_TRUE(fs::exists(files.came_back));
}

TEST_F(StartCheck, UnreadableRecordNeverCostsTheOldProgram) {
    install_on_trial(0);
    // A record cut short: the replaced program must survive the start.
    auto whole = slurp(files.update);
    // A broken record is not treated like a missing one: with no record at all ".old" is removed
    // as a leftover, here it has to stay.
    write(files.update, whole.substr(0, whole.size() / 2));
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_TRUE(fs::exists(files.old));
    // Only the temporary record of an interrupted write is there.
    fs::rename(files.update, quorvex_update::state_temp_path(files));
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_TRUE(fs::exists(files.old));
    // The confirmation tidies both; only then does ".old" go.
    quorvex_update::confirm_new_version(files);
    EXPECT_FALSE(fs::exists(quorvex_update::state_temp_path(files)));
    EXPECT_FALSE(fs::exists(files.old));
}

TEST_F(StartCheck, ConfirmationEndsTheTrial) {
    install_on_trial(1);
    quorvex_update::confirm_new_version(files);
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_FALSE(fs::exists(files.old));
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"info update: the new version runs, the old one goes"});
    EXPECT_EQ(start(NEW_BUILD), StartOutcome(StartOutcome::Nothing{}));

    LogCapture fresh;
    write(files.old, "left over");
    // With no record there is no trial to end: the leftover is removed without a message, unlike
    // the first confirmation.
    quorvex_update::confirm_new_version(files);
    EXPECT_FALSE(fs::exists(files.old));
    EXPECT_TRUE(fresh.lines().empty());
}
