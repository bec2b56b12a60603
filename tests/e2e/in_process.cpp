/*
 * Sets up a synthetic install that starts out naming an empty client folder, then builds the game
 * on it; the constructor stops at its first failure, leaving ready_ false.
 */
#include "in_process.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "shell/app.hpp"
#include "common/i18n.hpp"
#include "install/install.hpp"
#include "run.hpp"
#include "common/settings.hpp"
#include "shell/startup.hpp"

namespace e2e {

namespace fs = std::filesystem;

InstallScreenGame::InstallScreenGame(const fs::path& here) {
    auto made = support::install::write_install(here);
    if (!made.ok()) {
        ADD_FAILURE() << made.error();
        return;
    }
    written = std::move(made).value();
    // Read before point_client_at changes the file, so a test can write this text back to name the
    // install again.
    settings_text = read_file(written.settings);
    fs::create_directories(here / "empty");
    if (!point_client_at(written.settings, "empty")) {
        ADD_FAILURE() << "quorvex.toml names no client folder: " << settings_text;
        return;
    }
    process_.emplace(here);
    if (!process_->failure.empty()) {
        ADD_FAILURE() << process_->failure;
        return;
    }
    ready_ = true;
}

void InstallScreenGame::build(engine::App& app, std::uint64_t seed,
                              const std::vector<std::pair<std::string, std::string>>& env) {
    // The final 1 replaces values already set; this runs first so they are in place while
    // build_game_app works.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    build_game_app(app, seed, false, 1);
    app.insert_resource(vakle::install::InstallServices{});
}

}  // namespace e2e
