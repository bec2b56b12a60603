// Couch seats in the real program: three scripted pads join on the new-game screen with Start,
// two leave with East and one joins again; a free pad starts the single minigame, whose couch
// seats carry the couch names, and the pad on seat 1 steers its pawn with the stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A press of one button: down, and up a fifth of a second later.
void press(std::ostringstream& script, double at, int pad, const char* button) {
    script << at << ' ' << pad << " button " << button << " 1\n" << at + 0.2 << ' ' << pad << " button " << button << " 0\n";
}

// The pad script, its times counted from the first frame the board world is ready (the
// new-game screen is open from then on).
std::string pad_script() {
    std::ostringstream s;
    for (int pad = 0; pad < 3; ++pad) s << "0.5 " << pad << " connect\n";
    // Each joins with Start: seats 1, 2 and 3 (the keyboard plays seat 0).
    press(s, 1.5, 0, "start");
    press(s, 2.0, 1, "start");
    press(s, 2.5, 2, "start");
    // Pads 0 and 2 leave with East; pad 2 joins again and takes the first free seat, 1.
    press(s, 3.5, 0, "east");
    press(s, 4.0, 2, "east");
    press(s, 4.5, 2, "start");
    // Pad 0, free again, is a second controller of the keyboard player: it starts the match.
    press(s, 6.0, 0, "south");
    // Pad 2 flicks its stick: right, left, left, right, ... a step along its barrels each time.
    const double flicks[] = {0.9, -0.9, -0.9, 0.9};
    for (int k = 0; k < 160; ++k) {
        const double at = 8.0 + 1.2 * k;
        s << at << " 2 axis left-x " << flicks[k % 4] << '\n' << at + 0.4 << " 2 axis left-x 0\n";
    }
    return s.str();
}

// The event log's pawn positions on screen ("<t> ort <seat> <x> <y>"), x by seat and time.
std::map<std::string, std::map<int, double>> screen_xs(const std::string& events) {
    std::map<std::string, std::map<int, double>> out;
    std::istringstream in(events);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string t, word;
        int seat = -1;
        double x = 0.0, y = 0.0;
        if (fields >> t >> word >> seat >> x >> y && word == "ort") out[t][seat] = x;
    }
    return out;
}

// Where seat 1's pawn stands between seat 0's and seat 2's on screen (0 at seat 0's, 1 at seat
// 2's), per sample: the camera's moves and zoom cancel out.
std::vector<double> places_between(const std::map<std::string, std::map<int, double>>& xs) {
    std::vector<double> out;
    for (const auto& [t, seats] : xs) {
        const auto a = seats.find(0), b = seats.find(1), c = seats.find(2);
        if (a == seats.end() || b == seats.end() || c == seats.end() || c->second == a->second) continue;
        out.push_back((b->second - a->second) / (c->second - a->second));
    }
    return out;
}

TEST(CouchRun, PadsJoinLeaveAndSteerTheirSeat) {
    RunFolder folder("couch");
    const fs::path script = folder.path() / "pads.txt";
    const fs::path events = folder.path() / "events.txt";
    RunOptions options;
    options.prepare = [&](const fs::path&) { write_file(script, pad_script()); };
    // The new-game screen for whack-a-gnoll with the start row selected; the recorder keeps the
    // event log from the play phase on and ends the program after the results.
    options.env = {{"VAKLE_MENU", "lobby"},
                   {"VAKLE_SINGLE", "gnoll"},
                   {"VAKLE_TEST_PADS", script.string()},
                   {"VAKLE_RECORD", (folder.path() / "recording").string()},
                   {"VAKLE_RECORD_AT", "play:0"},
                   {"VAKLE_RECORD_HZ", "10"},
                   {"VAKLE_RECORD_LEN", "600"},
                   {"VAKLE_RECORD_SHUTTER", "1"},
                   {"VAKLE_EVENTS", events.string()}};
    options.limit = std::chrono::seconds(600);
    // The play phase is over and its event log written (every second of game time): 15 pictures
    // with the shutter are 30 frames, 3 s.
    options.stop_when = [](const std::string& log) { return pictures_after(log, ": over after ", 15); };
    const e2e::Run run = run_game(folder.path(), options);
    EXPECT_TRUE(run.stopped) << run.tail();

    // Joined, left and joined again on the new-game screen, which stayed open (East left a seat
    // and went back nowhere); then the match's seats were named before its minigame began: the
    // keyboard seat Player 1, the pads' seats 2 and 3 in seat order, seat 3 a bot's.
    const std::vector<std::string> road{
        "couch: script 0 takes seat 1",        "couch: script 1 takes seat 2",
        "couch: script 2 takes seat 3",        "couch: script 0 leaves seat 1",
        "couch: script 2 leaves seat 3",       "couch: script 2 takes seat 1",
        "couch: seat 0 plays as Spieler 1",    "couch: seat 1 plays as Spieler 2",
        "couch: seat 2 plays as Spieler 3",    ": Gnoll FreeForAll [[0], [1], [2], [3]]",
        ": over after 35.0 s, places "};
    const auto at = run.find_in_order(road);
    for (std::size_t i = 0; i < road.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << road[i] << "\n" << run.tail();
    EXPECT_TRUE(run.lines_with("snapshot: rendering").empty()) << "the minigame menu opened";
    if (at[5] != std::string::npos) {
        EXPECT_EQ(run.log.find("couch: seat 3 plays as", at[5]), std::string::npos) << "seat 3 is a bot's";
    }
    for (const std::string& line : run.faults()) ADD_FAILURE() << line;

    // The couch match took its seats from the pads: seats 0 to 2 are played by people (who never
    // swing here), seat 3 by a bot, which scores.
    const std::string log_of_events = read_file(events);
    for (const char* seat : {" punkte 0 ", " punkte 1 ", " punkte 2 "})
        EXPECT_EQ(log_of_events.find(seat), std::string::npos) << seat;
    EXPECT_NE(log_of_events.find(" punkte 3 "), std::string::npos);
    // Seat 1's pad flicked its stick along the barrels: its pawn went from barrel to barrel, a
    // step each being about 0.15 of the way between seats 0 and 2 (2 of 13.2 yards), and stayed
    // in its own row. Standing still it would keep one place (a half).
    const auto between = places_between(screen_xs(log_of_events));
    ASSERT_GT(between.size(), 100u);
    const auto [low, high] = std::minmax_element(between.begin(), between.end());
    EXPECT_GT(*high - *low, 0.2) << "seat 1's pawn did not move along its barrels";
    EXPECT_GT(*low, 0.15);
    EXPECT_LT(*high, 0.85);
    std::cout << "seat 1 stood between " << *low << " and " << *high << " of the way from seat 0 to seat 2 over "
              << between.size() << " samples\n";
    std::cout << "the couch run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
