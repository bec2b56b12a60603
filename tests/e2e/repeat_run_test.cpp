// One seed, one minigame, twice: two bot matches with seed 42 play whack-a-gnoll under the
// recorder's fixed step from the minigame's first frame on, and give the same places and the same
// event log.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string OVER = ": over after ";

// The minigame's end line, "minigame {round}: over after {s} s, places [...], damage [...]",
// from the round on; empty when there is none.
std::string over_line(const Run& run) {
    const auto lines = run.lines_with(OVER);
    if (lines.empty()) return {};
    const std::size_t at = lines.front().find("] minigame ");
    return at == std::string::npos ? lines.front() : lines.front().substr(at + 2);
}

// 15 pictures after the minigame's end (30 frames with the shutter, 3 s of game time) the event
// log holds its whole play phase (it is written every second of game time while the minigame
// lasts); the rest of the match is not needed.
bool played_out(const std::string& log) { return pictures_after(log, OVER, 15); }

struct Played {
    Run run;
    std::string events;
};

Played play_gnoll(const fs::path& folder) {
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"},
                   {"VAKLE_SEED", "42"},
                   {"VAKLE_ROUNDS", "1"},
                   {"VAKLE_FAST", "1"},
                   {"VAKLE_RECORD", (folder / "recording").string()},
                   {"VAKLE_RECORD_AT", "travel:0"},
                   {"VAKLE_RECORD_HZ", "10"},
                   {"VAKLE_RECORD_LEN", "600"},
                   {"VAKLE_RECORD_SHUTTER", "1"},
                   {"VAKLE_EVENTS", (folder / "events.txt").string()}};
    options.settings = "pace = 2\n";
    options.pin_minigame = true;
    options.limit = std::chrono::seconds(600);
    options.stop_when = &played_out;
    Played played{run_game(folder, options), {}};
    played.events = read_file(folder / "events.txt");
    return played;
}

TEST(RepeatRun, OneSeedUnderTheFixedStepGivesOneMinigame) {
    RunFolder first_folder("repeat-1");
    RunFolder second_folder("repeat-2");
    // Both at once: each its own folder, display and update stub.
    Played first, second;
    std::thread other([&] { second = play_gnoll(second_folder.path()); });
    first = play_gnoll(first_folder.path());
    other.join();

    for (const Played* p : {&first, &second}) {
        EXPECT_TRUE(p->run.stopped) << p->run.tail();
        EXPECT_EQ(p->run.lines_with("] record: ").size(), 1u) << p->run.tail();
        EXPECT_FALSE(over_line(p->run).empty()) << p->run.tail();
        EXPECT_NE(p->events.find(" punkte "), std::string::npos) << "no score in the event log";
        EXPECT_NE(p->events.find(" ort "), std::string::npos) << "no pawn position in the event log";
        for (const std::string& line : p->run.faults()) ADD_FAILURE() << line;
    }
    EXPECT_EQ(over_line(first.run), over_line(second.run));
    EXPECT_EQ(first.events, second.events);
    std::cout << over_line(first.run) << "\nthe board ready after " << first.run.seconds_to("vakle: the board is ready").value_or(-1.0)
              << " s, the minigame from " << first.run.seconds_to("] record: ").value_or(-1.0) << " s to "
              << first.run.seconds_to(OVER).value_or(-1.0) << " s; the repeat runs ended after "
              << first.run.took.count() << " s and " << second.run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
