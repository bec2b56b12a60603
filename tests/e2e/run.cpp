/*
 * Runs the built game as a child process in a folder of its own and hands back what it left
 * behind: exit code, log, output and the requests its update check made. A run goes through
 * run_game, which fills the folder, brings up an X server and a loopback HTTP server that live
 * until it returns, spawns the game and polls it. The log is held as text in the returned Run, and
 * the searches for lines, order, times and faults work on that text alone. InProcess gives the
 * same environment to tests that run the game's code inside the test process. The other helpers
 * judge colours in decoded pictures or edit files that a run reads.
 */
#include "run.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/app.hpp"
#include "common/boards.hpp"
#include "common/i18n.hpp"
#include "engine/embedded.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window.hpp"
#include "platform/os/process.hpp"
#include "common/settings.hpp"
#include "snapshot/snapshots.hpp"
#include "shell/startup.hpp"
#include "support/http/server.hpp"
#include "support/xvfb.hpp"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// The error code turns a missing driver folder into an empty loop, so "not installed" comes back
// as an empty string, which InProcess and run_game test for. If several files match, the first in
// directory order is taken, and that order is not specified.
std::string lavapipe_manifest() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/share/vulkan/icd.d", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("lvp_icd") && name.ends_with(".json")) return entry.path().string();
    }
    return {};
}

// Both InProcess and game_spawn take their variables from here, so a change reaches in-process and
// spawned runs alike.
std::vector<std::pair<std::string, std::string>> common_env(const std::string& display, const std::string& lavapipe,
                                                            const fs::path& folder, const std::string& update_url) {
    return {
        {"DISPLAY", display},
        {"SDL_VIDEODRIVER", "x11"},
        {"VK_ICD_FILENAMES", lavapipe},
        // Two rasteriser threads: at the runs' small pictures more cost more in hand-offs than they
        // draw (by default there is one per core; on 15 cores a minigame run then took twice the
        // CPU time), and the runs share the machine's cores.
        {"LP_NUM_THREADS", "2"},
        // One cache of the driver's compiled shaders for every run, in the build folder: by
        // default it lives under HOME, which each run in this process moves to a folder of its
        // own (so each compiled every shader again), and the spawned games filled the user's.
        {"MESA_SHADER_CACHE_DIR", VAKLE_E2E_SHADER_CACHE},
        // Six frames a second at most: a game under the sanitizers draws as many as its cores
        // allow and plays the same with fewer, so each run leaves the cores it does not need to
        // the others (the suite on 8 cores took 91 CPU-minutes uncapped, 64 at six frames).
        {"VAKLE_DEV_MAX_FPS", "6"},
        {"XDG_DATA_HOME", (folder / "data").string()},
        {"VAKLE_LANG", "de"},
        {"VAKLE_HIDDEN", "1"},
        {"VAKLE_SHOT_SIZE", "480 270"},
        {"VAKLE_NO_WEB_PICTURES", "1"},
        {"VAKLE_ONLINE", "ws://127.0.0.1:9/"},  // the discard port: nothing listens there
        {"VAKLE_UPDATE_URL", update_url},
        // No session bus: on a bare X server libdbus would launch one for SDL, forking a process
        // whose child allocates before it execs; under the sanitizers' allocator that child can
        // wait forever on a lock another thread held at the fork. A bus that is not there is
        // given up at once.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-session-bus").string()},
    };
}

// If the display or the driver is lacking, the reason is left in failure and the process
// environment stays untouched.
InProcess::InProcess(const fs::path& folder) {
    if (x.display().empty()) {
        failure = x.failure();
        return;
    }
    const std::string lavapipe = lavapipe_manifest();
    if (lavapipe.empty()) {
        failure = "the lavapipe driver is not installed";
        return;
    }
    // The names are gathered first and unset afterwards, because unsetenv changes the very array
    // that environ walks and entries would be skipped. This must also come before the setenv calls
    // below: several of the common names start with VAKLE_ themselves.
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name.starts_with("VAKLE_") || name.starts_with("QUORVEX_") || name == "WOW_DIR") names.push_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
    for (const auto& [name, value] : common_env(x.display(), lavapipe, folder, updates.url("/")))
        ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
}

// One seed feeds the heroes, the match and the start values. A failed ASSERT leaves only this
// function, so the caller goes on with an app that was not built unless it checks for the failure.
void build_game_app(engine::App& app, std::uint64_t seed, bool auto_play, std::uint32_t rounds) {
    vakle::i18n::set_language(vakle::i18n::pick_language(vakle::settings::load_settings().language));
    const auto board = vakle::start_board(vakle::BOARDS.get());
    ASSERT_TRUE(board);
    vakle::StartedMatch match = vakle::start_match(*board, seed, vakle::start_heroes(seed), auto_play, rounds, vakle::single_match());
    vakle::build_app(app, vakle::StartValues{quorvex_update::StartOutcome{}, std::move(match.game), std::move(match.board),
                                             std::move(match.setup), vakle::settings::load_settings(), seed});
}

// Display and driver may be empty, as the rollback test passes them; the variables are then
// present with empty values.
platform::os::SpawnOptions game_spawn(const fs::path& folder, const std::string& display, const std::string& lavapipe,
                                      const std::string& update_url) {
    platform::os::SpawnOptions spawn;
    spawn.program = VAKLE_PROGRAM;
    spawn.folder = folder;
    spawn.output = folder / "output.txt";
    spawn.new_session = true;
    // The developer's own switches never reach a run.
    spawn.env_remove = {"WOW_DIR"};
    // These prefixes also match names that common_env sets, so the spawn must apply the removals
    // to the inherited variables and not to the ones in env.
    spawn.env_remove_prefixes = {"VAKLE_", "QUORVEX_"};
    spawn.env = common_env(display, lavapipe, folder, update_url);
    return spawn;
}

// A file that is missing or cannot be opened reads as an empty string. The polling in run_game
// counts on that while the game has not yet created its log.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file and creates its parent folders. The stream is a temporary, so the text
// is flushed and the file closed when the statement ends, before a game started next reads it.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Swaps the value of the frame line and keeps the rest byte for byte. In "a\nframe = [1]\nb" the
// search hits the newline at 1 and the line's own end at 13; the text up to and including 1, the
// new line and the text from 13 on are joined. The key must stand at the start of a line other
// than the first, and its line must end in a newline. An empty result means there is no board or
// no such line.
std::string small_board() {
    const auto text = engine::embedded::text(vakle::BUILTIN_BOARD);
    if (!text) return {};
    const std::string board(*text);
    const std::size_t at = board.find("\nframe = ");
    if (at == std::string::npos) return {};
    const std::size_t end = board.find('\n', at + 1);
    return board.substr(0, at + 1) + "frame = [-3900.0, 6400.0, 240.0, 200.0]" + board.substr(end);
}

std::optional<engine::render::Image> read_picture(const fs::path& path) {
    const auto bytes = vakle::snapshot::read_file(path);
    if (!bytes) return std::nullopt;
    return vakle::snapshot::decode_picture(*bytes);
}

// Compares red, green and blue of each pixel with the first one and ignores alpha. A picture
// without levels counts as one colour, so a test that wants something drawn fails on an empty
// picture too.
bool one_colour(const engine::render::Image& picture) {
    if (picture.levels.empty()) return true;
    const auto& data = picture.levels[0];
    for (std::size_t i = 4; i + 3 < data.size(); i += 4)
        if (data[i] != data[0] || data[i + 1] != data[1] || data[i + 2] != data[2]) return false;
    return true;
}

// Four bytes a pixel, row by row: at width 480, x 2 and y 1 start at byte (480 + 2) * 4 = 1928.
// Keep x below the width: at() throws only past the end of the data, and x 480 in row 0 reads the
// first pixel of row 1.
Rgb pixel(const engine::render::Image& picture, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 4;
    const auto& data = picture.levels.at(0);
    return {std::to_integer<std::uint8_t>(data.at(at)), std::to_integer<std::uint8_t>(data.at(at + 1)),
            std::to_integer<std::uint8_t>(data.at(at + 2))};
}

// The tolerance is inclusive and holds for each channel by itself: with 10, a channel of 100
// matches 110 but not 111.
bool near_colour(Rgb seen, Rgb colour, int tolerance) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int{seen[c]} - int{colour[c]}) > tolerance) return false;
    return true;
}

namespace {

// The order of the channels by size. A tie looks like one of the strict orders: (5, 5, 3) gives
// the same three answers as (4, 5, 3), which is why the callers also demand distinct channels of
// the seen colour.
std::array<bool, 3> ranks(Rgb c) { return {c[0] > c[1], c[1] > c[2], c[0] > c[2]}; }
bool distinct(Rgb c) { return c[0] != c[1] && c[1] != c[2] && c[0] != c[2]; }

}  // namespace

// The channels must keep their order, and each may be scaled on its own between darkest and 1.25.
// For colour (200, 100, 50) and darkest 0.4, (100, 60, 25) passes with ratios 0.5, 0.6 and 0.5,
// while (100, 30, 25) fails at 0.3. A colour channel of 0 is divided by 1 instead, so the seen one
// may be 1 at most.
bool lit_colour(Rgb seen, Rgb colour, double darkest) {
    if (ranks(seen) != ranks(colour) || !distinct(seen)) return false;
    for (std::size_t c = 0; c < 3; ++c) {
        const double ratio = static_cast<double>(seen[c]) / std::max<int>(colour[c], 1);
        if (ratio < darkest || ratio > 1.25) return false;
    }
    return true;
}

// Compares each channel's share of the sum, so brightness drops out. Against (200, 100, 50), with
// shares 0.57, 0.29 and 0.14, (80, 40, 20) matches exactly, while (80, 60, 20) fails: its green
// share of 0.375 is 0.09 too high. The checks on the sums also keep both divisions away from zero.
bool shade_of(Rgb seen, Rgb colour) {
    const int seen_sum = seen[0] + seen[1] + seen[2], colour_sum = colour[0] + colour[1] + colour[2];
    if (seen_sum < 60 || colour_sum == 0 || ranks(seen) != ranks(colour) || !distinct(seen)) return false;
    for (std::size_t c = 0; c < 3; ++c) {
        const double share = static_cast<double>(seen[c]) / seen_sum - static_cast<double>(colour[c]) / colour_sum;
        if (std::abs(share) > 0.08) return false;
    }
    return true;
}

// Blue must lead red by more than 40 but green by only 1: (100, 130, 141) passes, (100, 130, 140)
// does not.
bool sky_blue(Rgb seen) { return seen[2] > seen[1] && seen[2] > seen[0] + 40; }

namespace {

// The warnings a run may log, each with its reason: what the test machine lacks, and the limits
// the game keeps for a slow machine, past which it goes on with what it has. Every other warning
// is a fault.
struct ExpectedWarning {
    std::regex line;  // searched in the log line
    const char* reason;
};

const std::vector<ExpectedWarning>& expected_warnings() {
    // Built at the first call and kept, so the patterns are compiled once. Both are tied to the "]
    // " before the message and to the line's end, so a warning that goes on with other words is
    // still a fault.
    static const std::vector<ExpectedWarning> list{
        {std::regex(R"(\] audio: no audio device, sound is silent$)"), "the test machine has no sound device"},
        {std::regex(R"(\] portrait: seat \d: taken while still loading$)"),
         "a seat's portrait is taken 20 s after its studio was set up while its hero still loads: on a loaded "
         "machine the hero's files can take longer"},
    };
    return list;
}

}  // namespace

bool expected_warning(const std::string& line) {
    return std::any_of(expected_warnings().begin(), expected_warnings().end(),
                       [&](const ExpectedWarning& w) { return std::regex_search(line, w.line); });
}

// Only the file name is taken from picture_path; the folder is the run's own cache. The picture is
// 16 by 9 with all four channels of each pixel at 160.
void store_place_picture(const fs::path& folder, std::string_view kind) {
    const engine::render::PixelImage picture{16, 9, std::vector<std::uint8_t>(16 * 9 * 4, 160)};
    const fs::path file = folder / "cache" / "vakle" / vakle::snapshot::picture_path(kind).filename();
    fs::create_directories(file.parent_path());
    const auto written = engine::render::write_png(file, picture);
    if (!written.ok()) ADD_FAILURE() << file.string() << ": " << written.error().to_string();
}

void expect_quiet_log(const Run& run) {
    for (const std::string& line : run.faults()) ADD_FAILURE() << line;
}

// Holds each logged table against the manifest of the install that run_game wrote, so it needs a
// run with write_install. "] Foo: 12 rows, layout 1A" gives the name Foo and the count 12,
// compared as text. A log without such lines passes with an empty set, so the caller has to check
// the names it expects.
std::set<std::string> expect_tables_written(const Run& run) {
    static const std::regex table_line(R"(\] (\w+): (\d+) rows, layout [0-9A-F]+)");
    std::set<std::string> read;
    for (const std::string& line : run.lines_with(" rows, layout ")) {
        std::smatch m;
        // The plain search above is wider than the pattern, so a line whose format has changed is
        // reported here and not silently passed over.
        if (!std::regex_search(line, m, table_line)) {
            ADD_FAILURE() << line;
            continue;
        }
        const auto written = std::find_if(run.manifest.tables.begin(), run.manifest.tables.end(),
                                          [&](const auto& t) { return t.first == m[1].str(); });
        if (written == run.manifest.tables.end()) {
            ADD_FAILURE() << "a table the install lacks: " << line;
            continue;
        }
        EXPECT_EQ(std::to_string(written->second), m[2].str()) << line;
        read.insert(m[1].str());
    }
    return read;
}

// Rewrites the quoted value in place. The key counts only at the start of a line, so a longer key
// ending in wow_dir is not hit. The folder goes in unescaped and must hold no quote or backslash.
// A missing file, key or closing quote gives false and leaves the file as it was.
bool point_client_at(const fs::path& settings, const std::string& folder) {
    std::string text = read_file(settings);
    const std::string key = "wow_dir = \"";
    std::size_t at = text.starts_with(key) ? 0 : text.find("\n" + key);
    if (at == std::string::npos) return false;
    if (text[at] == '\n') ++at;
    const std::size_t from = at + key.size();
    const std::size_t to = text.find('"', from);
    if (to == std::string::npos) return false;
    text.replace(from, to - from, folder);
    write_file(settings, text);
    return true;
}

// The process id keeps test programs that run at the same time apart; within one program the name
// has to differ, as repeat-1 and repeat-2 do. Whatever an earlier run left under the same path is
// removed first.
RunFolder::RunFolder(const std::string& name)
    : path_(fs::temp_directory_path() / ("vakle-e2e-" + name + "-" + std::to_string(::getpid()))) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
}

// Any failure in the current test up to this point keeps the folder, even one that has nothing to
// do with this run. Removal takes an error code because an exception leaving a destructor would
// end the test program.
RunFolder::~RunFolder() {
    if (::testing::Test::HasFailure()) {
        std::cout << "the run's folder is kept: " << path_.string() << "\n";
        return;
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Steps back from newline to newline, one more than the lines asked for, since the log's last
// newline ends a line and starts none. Two lines of "a\nb\nc\n" stop at the newline before b and
// give "\nb\nc\n". A log with fewer lines comes back whole.
std::string log_tail(const std::string& log, std::size_t lines) {
    std::size_t at = log.size();
    for (std::size_t n = 0; n <= lines && at > 0; ++n) {
        const std::size_t nl = log.rfind('\n', at - 1);
        if (nl == std::string::npos) return log;
        at = nl;
    }
    return log.substr(at);
}

// One position for each text, each search starting behind the previous match. In "a b a" the texts
// b, a give 2 and 4, though an a also stands at 0. After a text that is not found, the rest are
// npos as well.
std::vector<std::size_t> Run::find_in_order(const std::vector<std::string>& texts) const {
    std::vector<std::size_t> out;
    std::size_t from = 0;
    for (const std::string& text : texts) {
        const std::size_t at = from == std::string::npos ? std::string::npos : log.find(text, from);
        out.push_back(at);
        from = at == std::string::npos ? std::string::npos : at + text.size();
    }
    return out;
}

std::vector<std::string> lines_with(const std::string& log, const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
}

// The e2e:: is needed: inside the class the member's name hides the free function.
std::vector<std::string> Run::lines_with(const std::string& text) const { return e2e::lines_with(log, text); }

namespace {

// The seconds of the day of a log line's stamp "[YYYY-MM-DD HH:MM:SS.fff]"; none for another line.
std::optional<double> stamp_seconds(const std::string& line) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        return line.size() >= from + count &&
               std::all_of(line.begin() + static_cast<std::ptrdiff_t>(from),
                           line.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The digit checks come first because they also prove the line long enough for the columns
    // read after them; the size check does the same for column 20.
    if (!line.starts_with('[') || !digits(12, 2) || !digits(15, 2) || !digits(18, 2) || line.size() < 21 ||
        line[11] != ' ' || line[14] != ':' || line[17] != ':' || line[20] != '.')
        return std::nullopt;
    // The last stod reads on through the fraction and stops at the bracket: 07:08:09.250 gives
    // 25200 + 480 + 9.25 = 25689.25.
    return std::stod(line.substr(12, 2)) * 3600.0 + std::stod(line.substr(15, 2)) * 60.0 + std::stod(line.substr(18));
}

}  // namespace

// Measured from the log's first line to the first line with the text. The stamps are read as times
// of day, so the result holds for a run within one day. None if the text is absent or either line
// has no stamp.
std::optional<double> Run::seconds_to(const std::string& text) const {
    const auto lines = lines_with(text);
    const std::size_t first_nl = log.find('\n');
    if (lines.empty() || first_nl == std::string::npos) return std::nullopt;
    const auto from = stamp_seconds(log.substr(0, first_nl));
    const auto to = stamp_seconds(lines.front());
    if (!from || !to) return std::nullopt;
    return *to - *from;
}

// Grouped by kind, not in log order. The list of expected warnings is asked only for warning
// lines, so it cannot excuse a line marked as an error.
std::vector<std::string> Run::faults() const {
    std::vector<std::string> out = lines_with("] [error] ");
    for (const std::string& line : lines_with("Encountered an error in")) out.push_back(line);
    for (const std::string& line : lines_with("] [warning] "))
        if (!expected_warning(line)) out.push_back(line);
    return out;
}

bool window_focused(engine::World& world) {
    auto* windows = world.storage<engine::PrimaryWindow>();
    for (engine::Entity e : windows ? windows->entities() : std::vector<engine::Entity>{})
        if (const auto* window = world.get<engine::Window>(e)) return window->focused;
    return false;
}

// Counts saved pictures behind the first occurrence of the text and stops as soon as there are
// enough. It keeps nothing between calls, so it can serve as a stop_when that is given the whole
// log each time.
bool pictures_after(const std::string& log, const std::string& text, std::size_t pictures) {
    const std::string saved = "] render: screenshot saved to ";
    const std::size_t from = log.find(text);
    if (from == std::string::npos) return false;
    std::size_t seen = 0;
    for (std::size_t at = log.find(saved, from); at != std::string::npos && seen < pictures; at = log.find(saved, at + 1))
        ++seen;
    return seen >= pictures;
}

// A run that could not be started returns early with the failure already recorded and no exit
// code, so callers check code or stopped before they trust the rest. The install is written first,
// then the settings, then prepare runs, which therefore can change anything the earlier steps
// wrote.
Run run_game(const fs::path& folder, const RunOptions& options) {
    Run run;
    run.folder = folder;
    if (options.write_install) {
        auto written = support::install::write_install(folder);
        if (!written) {
            ADD_FAILURE() << "the install was not written: " << written.error();
            return run;
        }
        run.manifest = written->manifest;
    }
    if (!options.settings.empty()) write_file(folder / "saves" / "vakle-settings.toml", options.settings);
    if (options.prepare) options.prepare(folder);

    support::display::Xvfb x;
    if (x.display().empty()) {
        ADD_FAILURE() << "no X server: " << x.failure();
        return run;
    }
    const std::string lavapipe = lavapipe_manifest();
    if (lavapipe.empty()) {
        ADD_FAILURE() << "the lavapipe driver is not installed";
        return run;
    }

    // The update check's address: a loopback stub that answers 404 and keeps what it was asked.
    support::http::Server updates;
    run.update_url = updates.url("/");

    platform::os::SpawnOptions spawn = game_spawn(folder, x.display(), lavapipe, run.update_url);
    // Added before the run's own variables, so a VAKLE_MINIGAME among them replaces it. The name
    // comes from the manifest, which is filled only when the install was written.
    if (options.pin_minigame) spawn.env.emplace_back("VAKLE_MINIGAME", run.manifest.minigame);
    for (const auto& [name, value] : options.env) {
        // On top of the common set: a variable named there again takes the run's value.
        std::erase_if(spawn.env, [&name = name](const auto& kv) { return kv.first == name; });
        spawn.env.emplace_back(name, value);
    }

    const auto start = std::chrono::steady_clock::now();
    auto child = platform::os::spawn(spawn);
    if (!child) {
        ADD_FAILURE() << "the game did not start: " << child.error().message();
        return run;
    }
    const fs::path log_file = folder / "logs" / "kelvoru-vakle.log";
    auto looked = start;
    // The code is set only when the game ends by itself. After either kill below it stays empty,
    // and stopped tells a wanted end from a run over its limit.
    while (!(run.code = child->try_wait())) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > options.limit) {
            child->kill();
            break;
        }
        // The whole log is read anew for each look, hence once a second while the process is
        // polled every 100 ms. The game writes on between looks, so the final log can hold more
        // than the condition asked for.
        if (options.stop_when && now - looked > std::chrono::seconds(1)) {
            looked = now;
            if (options.stop_when(read_file(log_file))) {
                child->kill();
                run.stopped = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run.took = std::chrono::steady_clock::now() - start;
    run.ended = std::chrono::system_clock::now();
    run.update_requests = updates.requests();
    // Read again after the loop: the last look may be a second old, and without stop_when there
    // was none. The failure message below quotes this log's tail.
    run.log = read_file(log_file);
    run.output = read_file(folder / "output.txt");
    if (!run.code && !run.stopped) ADD_FAILURE() << "the game did not end within " << options.limit.count() << " s; its log ends:\n" << run.tail();
    return run;
}

}  // namespace e2e
