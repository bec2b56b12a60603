// The game built in the test's own process, as a start builds it, for runs that drive it from a
// system of their own: on a synthetic install whose client folder is first an empty one (the
// install screen), with the runs' common variables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <optional>

#include "engine/app.hpp"
#include "run.hpp"
#include "support/synthetic_install.hpp"

namespace e2e {

class InstallScreenGame {
public:
    // Writes the install into `here` (the test's working folder) and points its quorvex.toml at
    // an empty client folder; the original text is kept in `settings_text`. Fails the test on a
    // set-up error (then `ready()` is false).
    explicit InstallScreenGame(const std::filesystem::path& here);
    bool ready() const { return ready_; }

    // `env` set over the process's run variables, and the game of one round with a player at this machine built into `app`, with no registry
    // and no folder dialog for the install screen.
    void build(engine::App& app, std::uint64_t seed, const std::vector<std::pair<std::string, std::string>>& env = {});

    support::install::Written written;
    std::string settings_text;  // quorvex.toml as written, naming the install

private:
    std::optional<InProcess> process_;
    bool ready_ = false;
};

}  // namespace e2e
