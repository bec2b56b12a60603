// One start of the built game on a synthetic client install: its own folder (install, quorvex.toml,
// settings, logs, caches), its own X server, the lavapipe driver and a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/http/server.hpp"
#include "support/synthetic_install.hpp"

namespace e2e {

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> env;  // on top of the runs' common set
    std::string settings;                                   // the settings file's text; empty: none
    std::chrono::seconds limit{300};
    bool pin_minigame = false;  // VAKLE_MINIGAME: the minigame the install writes the map of
};

struct Run {
    std::filesystem::path folder;  // the install's folder: the child's working folder
    support::install::Manifest manifest;
    std::optional<int> code;  // none: ended at its time limit
    std::chrono::duration<double> took{};
    std::string log;     // the game's log file
    std::string output;  // what it wrote to its standard output and error
    std::vector<support::http::Request> update_requests;  // what the update stub was asked

    // The log's last lines, for failure messages.
    std::string tail(std::size_t lines = 60) const;
    // Positions of the first line holding each text, in the order given; npos for a text not
    // found after the previous one.
    std::vector<std::size_t> find_in_order(const std::vector<std::string>& texts) const;
    // The log lines holding a text.
    std::vector<std::string> lines_with(const std::string& text) const;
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

// Writes the install into `folder`, starts the game there and waits for its end or its limit
// (then it is killed). Fails the test on a set-up error.
Run run_game(const std::filesystem::path& folder, const RunOptions& options);

}  // namespace e2e
