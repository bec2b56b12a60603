// What a run's log counts as a fault: every error and warning but the expected warnings (what
// the test machine lacks, a limit the game keeps for a slow machine).
#include <gtest/gtest.h>

#include <string>

#include "run.hpp"

namespace e2e {
namespace {

TEST(RunLog, OnlyTheListedWarningsAreNoFault) {
    const std::string stamp = "[2026-12-30 10:00:00.000] [vakle] ";
    struct Case {
        std::string line;
        bool fault;
    };
    const Case cases[] = {
        {"[warning] audio: no audio device, sound is silent", false},
        {"[warning] portrait: seat 2: taken while still loading", false},
        {"[warning] portrait: seat 0: the hero could not be loaded", true},
        {"[warning] snapshot: board took too long", true},
        {"[warning] vakle: the board never stood still, going on - 2 moving", true},
        {"[warning] minigame: arena not ready, ending without a game", true},
        {"[error] portrait: seat 1: taken while still loading", true},
        {"[warning] walls: taken while still loading", true},
        {"[info] portrait: seat 1, Thrall done after 3.2 s", false},
    };
    for (const Case& c : cases) {
        e2e::Run run;
        run.log = stamp + c.line + "\n";
        EXPECT_EQ(run.faults().size(), c.fault ? 1u : 0u) << c.line;
    }
}

}  // namespace
}  // namespace e2e
