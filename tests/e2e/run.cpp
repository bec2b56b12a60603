#include "run.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "boards.hpp"
#include "engine/embedded.hpp"
#include "platform/os/process.hpp"
#include "snapshot/snapshots.hpp"
#include "support/http/server.hpp"
#include "support/xvfb.hpp"

namespace e2e {

namespace fs = std::filesystem;

std::string lavapipe_manifest() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/share/vulkan/icd.d", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("lvp_icd") && name.ends_with(".json")) return entry.path().string();
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> common_env(const std::string& display, const std::string& lavapipe,
                                                            const fs::path& folder, const std::string& update_url) {
    return {
        {"DISPLAY", display},
        {"SDL_VIDEODRIVER", "x11"},
        {"VK_ICD_FILENAMES", lavapipe},
        {"XDG_DATA_HOME", (folder / "data").string()},
        {"VAKLE_LANG", "de"},
        {"VAKLE_HIDDEN", "1"},
        {"VAKLE_SHOT_SIZE", "480 270"},
        {"VAKLE_NO_WEB_PICTURES", "1"},
        {"VAKLE_ONLINE", "ws://127.0.0.1:9/"},  // the discard port: nothing listens there
        {"VAKLE_UPDATE_URL", update_url},
    };
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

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

bool one_colour(const engine::render::Image& picture) {
    if (picture.levels.empty()) return true;
    const auto& data = picture.levels[0];
    for (std::size_t i = 4; i + 3 < data.size(); i += 4)
        if (data[i] != data[0] || data[i + 1] != data[1] || data[i + 2] != data[2]) return false;
    return true;
}

Rgb pixel(const engine::render::Image& picture, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 4;
    const auto& data = picture.levels.at(0);
    return {std::to_integer<std::uint8_t>(data.at(at)), std::to_integer<std::uint8_t>(data.at(at + 1)),
            std::to_integer<std::uint8_t>(data.at(at + 2))};
}

bool near_colour(Rgb seen, Rgb colour, int tolerance) {
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int{seen[c]} - int{colour[c]}) > tolerance) return false;
    return true;
}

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

RunFolder::RunFolder(const std::string& name)
    : path_(fs::temp_directory_path() / ("vakle-e2e-" + name + "-" + std::to_string(::getpid()))) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
}

RunFolder::~RunFolder() {
    if (::testing::Test::HasFailure()) {
        std::cout << "the run's folder is kept: " << path_.string() << "\n";
        return;
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string Run::tail(std::size_t lines) const {
    std::size_t at = log.size();
    for (std::size_t n = 0; n <= lines && at > 0; ++n) {
        const std::size_t nl = log.rfind('\n', at - 1);
        if (nl == std::string::npos) return log;
        at = nl;
    }
    return log.substr(at);
}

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

std::vector<std::string> Run::lines_with(const std::string& text) const {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
}

namespace {

// The seconds of the day of a log line's stamp "[YYYY-MM-DD HH:MM:SS.fff]"; none for another line.
std::optional<double> stamp_seconds(const std::string& line) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        return line.size() >= from + count &&
               std::all_of(line.begin() + static_cast<std::ptrdiff_t>(from),
                           line.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!line.starts_with('[') || !digits(12, 2) || !digits(15, 2) || !digits(18, 2) || line.size() < 21 ||
        line[11] != ' ' || line[14] != ':' || line[17] != ':' || line[20] != '.')
        return std::nullopt;
    return std::stod(line.substr(12, 2)) * 3600.0 + std::stod(line.substr(15, 2)) * 60.0 + std::stod(line.substr(18));
}

}  // namespace

std::optional<double> Run::seconds_to(const std::string& text) const {
    const auto lines = lines_with(text);
    const std::size_t first_nl = log.find('\n');
    if (lines.empty() || first_nl == std::string::npos) return std::nullopt;
    const auto from = stamp_seconds(log.substr(0, first_nl));
    const auto to = stamp_seconds(lines.front());
    if (!from || !to) return std::nullopt;
    return *to - *from;
}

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

    platform::os::SpawnOptions spawn;
    spawn.program = VAKLE_PROGRAM;
    spawn.folder = folder;
    spawn.output = folder / "output.txt";
    spawn.new_session = true;
    // The developer's own switches never reach a run.
    spawn.env_remove = {"WOW_DIR"};
    spawn.env_remove_prefixes = {"VAKLE_", "QUORVEX_"};
    spawn.env = common_env(x.display(), lavapipe, folder, run.update_url);
    if (options.pin_minigame) spawn.env.emplace_back("VAKLE_MINIGAME", run.manifest.minigame);
    for (const auto& [name, value] : options.env) {
        // On top of the common set: a variable named there again takes the run's value.
        std::erase_if(spawn.env, [&](const auto& kv) { return kv.first == name; });
        spawn.env.emplace_back(name, value);
    }

    const auto start = std::chrono::steady_clock::now();
    auto child = platform::os::spawn(spawn);
    if (!child) {
        ADD_FAILURE() << "the game did not start: " << child.error().message();
        return run;
    }
    while (!(run.code = child->try_wait())) {
        if (std::chrono::steady_clock::now() - start > options.limit) {
            child->kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    run.took = std::chrono::steady_clock::now() - start;
    run.ended = std::chrono::system_clock::now();
    run.update_requests = updates.requests();
    run.log = read_file(folder / "logs" / "kelvoru-vakle.log");
    run.output = read_file(folder / "output.txt");
    if (!run.code) ADD_FAILURE() << "the game did not end within " << options.limit.count() << " s; its log ends:\n" << run.tail();
    return run;
}

}  // namespace e2e
