// The swap and the rollback stopped at each of their steps, by a failure or as a kill would stop
// them: what stays on the disk must let the next start run a program. Built on Linux and Windows.
#include <optional>
#include <stdexcept>

#include "test_files.hpp"

using namespace update_test;
using quorvex_update::StartOutcome;
using quorvex_update::StartRole;
using quorvex_update::State;

namespace {

const std::string OLD_PROGRAM = "old program";
const std::string NEW_PROGRAM = "new program";

struct Killed : std::runtime_error {
    Killed() : std::runtime_error("killed") {}
};

#ifdef _WIN32
const std::vector<std::string> SWAP_STEPS = {"remove-old", "write-record", "program-to-old", "into-place"};
const std::vector<std::string> ROLLBACK_STEPS = {"program-to-bad", "old-into-place"};
#else
const std::vector<std::string> SWAP_STEPS = {"remove-old", "write-record", "keep-old", "into-place"};
const std::vector<std::string> ROLLBACK_STEPS = {"keep-bad", "old-into-place"};
#endif

class SwapSteps : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture logs;
    FakeClock clock;
    quorvex_update::SideFiles files = quorvex_update::side_files(dir.path() / "game.exe");
    fs::path loaded = quorvex_update::own_download_path(files);
    const State record{OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, 0};
    std::optional<quorvex_update::LockGuard> taken;

    void TearDown() override { quorvex_update::set_step_hook({}); }

    // Fails the named steps (or throws at `kill`) and records the steps asked.
    std::vector<std::string> asked;
    void hook(std::vector<std::string> failing, std::string kill = {}) {
        quorvex_update::set_step_hook([this, failing, kill](std::string_view s) -> std::error_code {
            asked.emplace_back(s);
            if (s == kill) throw Killed();
            if (std::find(failing.begin(), failing.end(), s) != failing.end())
                return std::make_error_code(std::errc::io_error);
            return {};
        });
    }

    void before_swap() {
        write(files.program, OLD_PROGRAM);
        write(files.old, "an older one");
        write(loaded, NEW_PROGRAM);
    }
    void before_rollback() {
        write(files.program, NEW_PROGRAM);
        write(files.old, OLD_PROGRAM);
        ASSERT_TRUE(quorvex_update::write_state(files, {OLD_BUILD, NEW_BUILD, "2.0.0", {"neu"}, 2}).ok());
    }

    std::string at(const fs::path& p) const { return fs::exists(p) ? slurp(p) : "<none>"; }

    // The next start, by the program now under the program's name.
    StartOutcome next_start() {
        const std::uint64_t build = slurp(files.program) == NEW_PROGRAM ? NEW_BUILD : OLD_BUILD;
        return quorvex_update::check_start(files, build, StartRole::Player, clock);
    }
};

}  // namespace

TEST_F(SwapSteps, AFailedStepLeavesTheOldProgramAndNoRecord) {
    for (const auto& failing : SWAP_STEPS) {
        SCOPED_TRACE(failing);
        before_swap();
        hook({failing});
        auto swapped = quorvex_update::swap_in(files, loaded, record, clock);
        ASSERT_FALSE(swapped.ok());
        EXPECT_EQ(swapped.error().kind, quorvex_update::UpdateError::Kind::Io);
        EXPECT_EQ(at(files.program), OLD_PROGRAM);
        EXPECT_FALSE(fs::exists(files.update));
        EXPECT_FALSE(fs::exists(quorvex_update::state_temp_path(files)));
        EXPECT_FALSE(fs::exists(loaded)) << "the program is in place, the loaded copy goes";
        EXPECT_EQ(next_start(), StartOutcome(StartOutcome::Nothing{}));
        EXPECT_EQ(at(files.program), OLD_PROGRAM);
    }
    // Without a failure every step is asked, in order, and the new program is on trial.
    before_swap();
    asked.clear();
    hook({});
    ASSERT_TRUE(quorvex_update::swap_in(files, loaded, record, clock).ok());
    EXPECT_EQ(asked, SWAP_STEPS);
    EXPECT_EQ(at(files.program), NEW_PROGRAM);
    EXPECT_EQ(at(files.old), OLD_PROGRAM);
    EXPECT_FALSE(fs::exists(loaded));
    ASSERT_TRUE(next_start().is<StartOutcome::OnTrial>());
}

TEST_F(SwapSteps, AKillAtAnyStepLeavesAProgramThatStartsAsBefore) {
    for (const auto& kill : SWAP_STEPS) {
        SCOPED_TRACE(kill);
        before_swap();
        hook({}, kill);
        EXPECT_THROW((void)quorvex_update::swap_in(files, loaded, record, clock), Killed);
        quorvex_update::set_step_hook({});
#ifdef _WIN32
        if (kill == "into-place") {
            // The running program has been renamed and the new one not yet: the one moment
            // without a program under its name. Both stay, the old one as ".old".
            EXPECT_EQ(at(files.program), "<none>");
            EXPECT_EQ(at(files.old), OLD_PROGRAM);
            EXPECT_EQ(at(loaded), NEW_PROGRAM);
            continue;
        }
#endif
        ASSERT_EQ(at(files.program), OLD_PROGRAM) << "a program under its name at every step";
        // A record written before the cut is not this program's: the old version drops it.
        EXPECT_EQ(next_start(), StartOutcome(StartOutcome::Nothing{}));
        EXPECT_FALSE(fs::exists(files.update));
        EXPECT_EQ(at(files.program), OLD_PROGRAM);
        quorvex_update::remove_quietly(loaded);
    }
}

#ifdef _WIN32
TEST_F(SwapSteps, WhenTheOldProgramCannotComeBackNothingIsRemoved) {
    before_swap();
    hook({"into-place", "restore-old"});
    ASSERT_FALSE(quorvex_update::swap_in(files, loaded, record, clock).ok());
    EXPECT_EQ(at(files.program), "<none>");
    EXPECT_EQ(at(files.old), OLD_PROGRAM);
    EXPECT_EQ(at(loaded), NEW_PROGRAM) << "the verified program is never deleted here";
    EXPECT_FALSE(fs::exists(files.update));
}
#endif

TEST_F(SwapSteps, RollbackStoppedAtAnyStepKeepsAProgram) {
    for (const auto& failing : ROLLBACK_STEPS) {
        SCOPED_TRACE("failing " + failing);
        before_rollback();
        hook({failing});
        auto o = quorvex_update::check_start(files, NEW_BUILD, StartRole::Player, clock);
        ASSERT_TRUE(o.is<StartOutcome::OnTrial>());
        EXPECT_EQ(o.get<StartOutcome::OnTrial>()->state.tries, 3u);
        EXPECT_EQ(at(files.program), NEW_PROGRAM);
        EXPECT_EQ(at(files.old), OLD_PROGRAM);
        EXPECT_FALSE(fs::exists(files.bad));
        EXPECT_FALSE(fs::exists(files.skip));
    }
    for (const auto& kill : ROLLBACK_STEPS) {
        SCOPED_TRACE("killed at " + kill);
        before_rollback();
        hook({}, kill);
        EXPECT_THROW((void)quorvex_update::check_start(files, NEW_BUILD, StartRole::Player, clock), Killed);
        quorvex_update::set_step_hook({});
#ifdef _WIN32
        if (kill == "old-into-place") {
            EXPECT_EQ(at(files.program), "<none>");
            EXPECT_EQ(at(files.bad), NEW_PROGRAM);
            EXPECT_EQ(at(files.old), OLD_PROGRAM);
            continue;
        }
#endif
        ASSERT_EQ(at(files.program), NEW_PROGRAM);
        // The record still counts the two starts before: the next start rolls back.
        EXPECT_EQ(next_start(), StartOutcome(StartOutcome::RolledBack{"2.0.0"}));
        EXPECT_EQ(at(files.program), OLD_PROGRAM);
        EXPECT_EQ(at(files.bad), NEW_PROGRAM);
        quorvex_update::remove_quietly(files.came_back);
        quorvex_update::remove_quietly(files.skip);
    }
}

// A rollback cut once the old program is back, before its note for the card: the failed release
// is recorded as skipped, so that it is never offered and put on trial again.
TEST_F(SwapSteps, ARollbackCutAfterItsLastRenameKeepsTheSkipRecord) {
    before_rollback();
    hook({}, "note-came-back");
    EXPECT_THROW((void)quorvex_update::check_start(files, NEW_BUILD, StartRole::Player, clock), Killed);
    quorvex_update::set_step_hook({});
    ASSERT_EQ(at(files.program), OLD_PROGRAM);
    EXPECT_EQ(at(files.skip), std::to_string(NEW_BUILD));
    EXPECT_EQ(quorvex_update::read_skip(files.skip), NEW_BUILD);
    // The old version's next start drops the failed one's record and keeps the skip.
    EXPECT_EQ(next_start(), StartOutcome(StartOutcome::Nothing{}));
    EXPECT_FALSE(fs::exists(files.update));
    EXPECT_EQ(quorvex_update::read_skip(files.skip), NEW_BUILD);
}

TEST_F(SwapSteps, TheLastRunnableCopyIsNeverRemovedAtStart) {
    // A rollback cut short on Windows can leave the failed program as ".bad" with nothing under
    // the program's name; the start check keeps ".bad" until a program is there again.
    write(files.bad, NEW_PROGRAM);
    write(files.old, OLD_PROGRAM);
    EXPECT_EQ(quorvex_update::check_start(files, NEW_BUILD, StartRole::Player, clock),
              StartOutcome(StartOutcome::Nothing{}));
    EXPECT_EQ(at(files.bad), NEW_PROGRAM);
    write(files.program, OLD_PROGRAM);
    (void)quorvex_update::check_start(files, OLD_BUILD, StartRole::Player, clock);
    EXPECT_FALSE(fs::exists(files.bad));
}

TEST_F(SwapSteps, LeftOversOfCutShortLoadsGoAtStartOnceTheLockIsOld) {
    write(files.program, OLD_PROGRAM);
    const fs::path aside = files.lock.string() + ".stale-77";
    write(loaded, NEW_PROGRAM);
    write(aside, "");
    write(files.lock, "");
    (void)quorvex_update::check_start(files, OLD_BUILD, StartRole::Player, clock);
    EXPECT_TRUE(fs::exists(loaded)) << "a young lock keeps them";
    age_file(files.lock, 25min);
    (void)quorvex_update::check_start(files, OLD_BUILD, StartRole::Player, clock);
    EXPECT_FALSE(fs::exists(loaded));
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_EQ(at(files.program), OLD_PROGRAM);
}

// Three copies: this one judges the lock stale, another takes it over before this one moves it,
// and a third tries while this one would have it aside. Only the one that took it over holds it.
TEST_F(SwapSteps, ALockMadeAfterTheStaleOneWasJudgedIsNeverMovedAside) {
    write(files.lock, "");
    age_file(files.lock, 25min);
    std::optional<quorvex_update::LockGuard> third;
    bool third_tried = false;
    bool busy = false;  // another copy's take runs inside this copy's step
    quorvex_update::set_step_hook([&](std::string_view s) -> std::error_code {
        if (busy) return {};
        busy = true;
        if (s == "take-stale-lock" && !taken) {
            // The second copy takes the stale lock over just after this copy looked at it.
            auto theirs = quorvex_update::LockGuard::take(files.lock, clock);
            EXPECT_TRUE(theirs.has_value());
            if (theirs) taken.emplace(std::move(*theirs));
        } else if (s == "return-lock") {
            // The third copy finds no lock while this one has the second's aside.
            third_tried = true;
            auto theirs = quorvex_update::LockGuard::take(files.lock, clock);
            if (theirs) third.emplace(std::move(*theirs));
        }
        busy = false;
        return {};
    });
    auto mine = quorvex_update::LockGuard::take(files.lock, clock);
    quorvex_update::set_step_hook({});
    EXPECT_FALSE(mine.has_value());
    ASSERT_TRUE(taken.has_value());
    const std::string seconds = at(files.lock);
    if (!third_tried) {
        // The third copy comes now: the second's fresh lock keeps it out.
        EXPECT_FALSE(quorvex_update::LockGuard::take(files.lock, clock).has_value());
    }
    EXPECT_FALSE(third.has_value()) << "two copies hold the lock";
    EXPECT_EQ(at(files.lock), seconds);
    EXPECT_FALSE(seconds.empty() || seconds == "<none>") << "the second copy's lock is in its place";
    // The second copy's guard still holds its lock: leaving, it removes it.
    taken.reset();
    EXPECT_FALSE(fs::exists(files.lock));
}

TEST_F(SwapSteps, AStaleLockTakenOverMeanwhileIsLeftToItsTaker) {
    write(files.lock, "");
    age_file(files.lock, 25min);
    // Another copy takes the stale lock over between this copy's look at it and its own take.
    quorvex_update::set_step_hook([&](std::string_view s) -> std::error_code {
        if (s == "take-stale-lock") {
            quorvex_update::set_step_hook({});
            auto theirs = quorvex_update::LockGuard::take(files.lock, clock);
            EXPECT_TRUE(theirs.has_value());
            taken.emplace(std::move(*theirs));
        }
        return {};
    });
    auto mine = quorvex_update::LockGuard::take(files.lock, clock);
    EXPECT_FALSE(mine.has_value()) << "two copies hold the lock";
    ASSERT_TRUE(taken.has_value());
    const std::string theirs = slurp(files.lock);
    EXPECT_FALSE(theirs.empty());
    // A guard whose lock was replaced leaves the new one alone.
    write(files.lock, "a third copy's");
    taken.reset();
    EXPECT_EQ(at(files.lock), "a third copy's");
}
