// One start of the built game on a synthetic client install: its own folder (install, quorvex.toml,
// settings, logs, caches), its own X server, the lavapipe driver and a time limit.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "engine/render/image.hpp"
#include "platform/os/process.hpp"
#include "support/http/server.hpp"
#include "support/synthetic_install.hpp"
#include "support/xvfb.hpp"

namespace e2e {

// The last `lines` lines of a log.
std::string log_tail(const std::string& log, std::size_t lines);

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> env;  // on top of the runs' common set
    std::string settings;                                   // the settings file's text; empty: none
    std::chrono::seconds limit{300};
    bool pin_minigame = false;  // VAKLE_MINIGAME: the minigame the install writes the map of
    // False for a later start in the same folder: the install, settings and logs stay as the
    // earlier start left them.
    bool write_install = true;
    // Called once the install is written, before the start (e.g. to point quorvex.toml elsewhere).
    std::function<void(const std::filesystem::path& folder)> prepare;
    // Called with the log so far about once a second: true ends the run there (the game is
    // killed, `stopped` is set, and that is no failure).
    std::function<bool(const std::string& log)> stop_when;
};

struct Run {
    std::filesystem::path folder;  // the install's folder: the child's working folder
    support::install::Manifest manifest;
    std::optional<int> code;  // none: ended at its time limit or stopped
    bool stopped = false;     // ended by the options' stop_when
    std::chrono::duration<double> took{};
    std::chrono::system_clock::time_point ended{};  // when its end was seen
    std::string log;     // the game's log file
    std::string output;  // what it wrote to its standard output and error
    std::string update_url;                               // the update stub's address (VAKLE_UPDATE_URL)
    std::vector<support::http::Request> update_requests;  // what the update stub was asked

    // The log's last lines, for failure messages.
    std::string tail(std::size_t lines = 60) const { return log_tail(log, lines); }
    // Positions of the first line holding each text, in the order given; npos for a text not
    // found after the previous one.
    std::vector<std::size_t> find_in_order(const std::vector<std::string>& texts) const;
    // The log lines holding a text.
    std::vector<std::string> lines_with(const std::string& text) const;
    // Seconds from the first log line to the first line holding a text, by the lines' stamps; none
    // when either is missing.
    std::optional<double> seconds_to(const std::string& text) const;
    // The error lines, and the warning lines but the expected ones (expected_warning).
    std::vector<std::string> faults() const;
};

// A scratch folder for one run, removed at the end unless the test failed (then it is named in
// the output).
class RunFolder {
public:
    explicit RunFolder(const std::string& name);
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// The lines of a log that hold the text.
std::vector<std::string> lines_with(const std::string& log, const std::string& text);

// The software Vulkan driver's manifest; empty when it is not installed.
std::string lavapipe_manifest();

// The variables every start gets: the display and the lavapipe driver, data under the folder,
// German texts, a hidden 480 x 270 window, no web pictures, the online service at a closed
// loopback port and the update check at `update_url`.
std::vector<std::pair<std::string, std::string>> common_env(const std::string& display, const std::string& lavapipe,
                                                            const std::filesystem::path& folder,
                                                            const std::string& update_url);

// How a run starts the built game in `folder` (its working folder): output in "output.txt", a
// session of its own, none of the developer's own variables, the common ones.
platform::os::SpawnOptions game_spawn(const std::filesystem::path& folder, const std::string& display,
                                      const std::string& lavapipe, const std::string& update_url);

// The built-in board's text with the frame [-3900, 6400, 240, 200] (north-west corner, 240 yards
// across and 200 down, over the middle of the circuit): a top-down map of 480 x 400 pixels. Empty
// when the built-in text has no frame line.
std::string small_board();

// A PNG or JPEG file as one RGBA8 level; none when it is missing or does not decode.
std::optional<engine::render::Image> read_picture(const std::filesystem::path& path);
// Whether every pixel has the colour of the first (alpha aside).
bool one_colour(const engine::render::Image& picture);

using Rgb = std::array<std::uint8_t, 3>;
// The pixel at column x, row y of level 0 (alpha aside); the picture must hold it.
Rgb pixel(const engine::render::Image& picture, std::uint32_t x, std::uint32_t y);
// Whether each channel lies within `tolerance` of the colour's.
bool near_colour(Rgb seen, Rgb colour, int tolerance);
// Whether a pixel shows a surface of a colour under the scene's light: its channels rank as the
// colour's do, and each lies between `darkest` (0.4) and 1.25 of the colour's.
bool lit_colour(Rgb seen, Rgb colour, double darkest = 0.4);
// Whether a pixel shows a surface of a colour at any brightness: its channels rank as the
// colour's do, and each one's share of their sum lies within 0.08 of the colour's.
bool shade_of(Rgb seen, Rgb colour);
// Whether a pixel is sky blue: blue its strongest channel, well above red.
bool sky_blue(Rgb seen);

// Whether a warning line is one a run may log (what the test machine lacks, a limit the game
// keeps for a slow machine: the list in run.cpp gives each one's reason).
bool expected_warning(const std::string& line);
// Fails the test on every error and every warning but the expected ones in the run's log.
void expect_quiet_log(const Run& run);
// Fails the test on every table the run read that the install did not write with that row count;
// gives the names of the tables read.
std::set<std::string> expect_tables_written(const Run& run);

// Stores a small grey picture of a minigame's place in the run folder's picture cache, so that
// the game finds it there and paints none.
void store_place_picture(const std::filesystem::path& folder, std::string_view kind);

// Points the quorvex.toml at `settings` at another client folder (relative to its own folder) in
// place of the one it names; false when it names none.
bool point_client_at(const std::filesystem::path& settings, const std::string& folder);

// What a start inside the test's own process stands on: its own X server and update stub, and this
// process's environment made as a child's would be: the developer's own switches (VAKLE_,
// QUORVEX_, WOW_DIR) taken out, the common set above and HOME at the folder. `failure` names what
// is missing; empty when all is there.
struct InProcess {
    explicit InProcess(const std::filesystem::path& folder);
    support::display::Xvfb x;
    support::http::Server updates;
    std::string failure;
};
// The game's application as the program builds it, in this process: the start board, a match of
// `rounds` with the seed's heroes (all bots when `auto_play`; with VAKLE_SINGLE too a match of that
// one minigame), the settings of the environment's folders, the texts in their language.
void build_game_app(engine::App& app, std::uint64_t seed, bool auto_play, std::uint32_t rounds);
// Whether the app's primary window has the keyboard focus (only a shown one gets it).
bool window_focused(engine::World& world);
// Whether a log holds `text` and, after it, at least `pictures` lines of saved screenshots (a
// stop_when for runs that record: game time has gone on for so many frames).
bool pictures_after(const std::string& log, const std::string& text, std::size_t pictures);

// Writes the install into `folder`, starts the game there and waits for its end or its limit
// (then it is killed). Fails the test on a set-up error.
Run run_game(const std::filesystem::path& folder, const RunOptions& options);

}  // namespace e2e
