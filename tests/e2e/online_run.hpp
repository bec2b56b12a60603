// Runs of two real games that play one match through the game-service double: the double as a
// child process of its own, each game a child process on its own synthetic install and data
// folder, and the comparisons of what the two logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/os/process.hpp"
#include "run.hpp"
#include "support/http/server.hpp"
#include "support/xvfb.hpp"

namespace e2e::online {

using Env = std::vector<std::pair<std::string, std::string>>;

// One text frame the double received: the connection's number and the message.
struct Frame {
    std::size_t connection = 0;
    nlohmann::json message;  // null when the text was not JSON
    // The match message inside a Game frame; null for any other frame.
    const nlohmann::json& data() const;
};

// How the double is started.
struct ServiceOptions {
    std::chrono::milliseconds grace{0};  // a dropped member stays in its group this long, marked away
    std::string first_code;              // the first group's room code
    bool lead_on_drop = false;           // a leader whose connection ends hands the lead on at once
    std::string leave_at_start;          // the developer name whose player leaves as the next Start comes
};

// The double, with its frame log and its control file in the run's folder.
class Service {
public:
    Service(const std::filesystem::path& folder, const ServiceOptions& options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    bool ok() const { return !url_.empty(); }
    const std::string& url() const { return url_; }
    std::vector<Frame> frames() const;
    // The connection numbers on which a Hello named this developer name.
    std::vector<std::size_t> connections_of(const std::string& name) const;
    // Makes the player of a developer name its group's leader, now.
    void hand_lead(const std::string& name) const;

private:
    std::filesystem::path frames_;
    std::filesystem::path control_;
    platform::os::Child child_;
    std::string url_;
};

// What the runs share: one X server, the lavapipe driver, the update stub.
struct Machine {
    support::display::Xvfb x;
    std::string lavapipe;
    support::http::Server updates;
    // False (with the test failed) when the X server or the driver is missing.
    bool ok();
};

// One game: its folder (install, settings, logs, caches) and the running process.
class Game {
public:
    // Writes the install unless `again` (a start in the folder an earlier one used) and starts
    // the game hidden, in German, online at the service's address, with its developer name.
    Game(Machine& machine, const std::filesystem::path& folder, const std::string& name, const std::string& url,
         const Env& env, bool again = false);

    const std::string& name() const { return name_; }
    bool started() const { return child_.valid(); }
    // The exit code once ended (none while it runs).
    std::optional<int> code();
    void kill();
    std::chrono::duration<double> took() const { return std::chrono::steady_clock::now() - start_; }
    // The log file of this start; of an earlier start in the folder, its kept copy.
    std::string log() const;
    std::string old_log() const;

private:
    std::string name_;
    std::filesystem::path folder_;
    platform::os::Child child_;
    std::optional<int> code_;
    std::chrono::steady_clock::time_point start_;
};

// Waits until `done` holds, checking every 200 ms; false at the limit.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit);

// The board feed's lines of a log, in order, with the own seat's second-person forms put in the
// third person with `own_name` (as the other games word them), and without the notices of the
// online session and of the service (which only some games show).
std::vector<std::string> feed(const std::string& log, const std::string& own_name);
// The final ranking line ("vakle: game over: ..."), the own seat named `own_name`; empty when
// there is none.
std::string ranking(const std::string& log, const std::string& own_name);
// The log's errors and warnings but the warnings every run may log (e2e::expected_warning) and
// the lines holding one of the texts given.
std::vector<std::string> unexpected_warnings(const std::string& log, const std::vector<std::string>& allowed = {});

// The log's last lines, for failure messages.
std::string tail(const std::string& log, std::size_t lines = 40);

}  // namespace e2e::online
