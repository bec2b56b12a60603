#include "in_process.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app.hpp"
#include "i18n.hpp"
#include "install/install.hpp"
#include "run.hpp"
#include "settings.hpp"
#include "startup.hpp"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The developer's own switches stay out of this process, as they stay out of a child's.
void drop_developer_variables() {
    std::vector<std::string> names;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name.starts_with("VAKLE_") || name.starts_with("QUORVEX_") || name == "WOW_DIR") names.push_back(name);
    }
    for (const std::string& name : names) ::unsetenv(name.c_str());
}

}  // namespace

InProcess::InProcess(const fs::path& here) : here_(here) {
    auto made = support::install::write_install(here);
    if (!made.ok()) {
        ADD_FAILURE() << made.error();
        return;
    }
    written = std::move(made).value();
    settings_text = read_file(written.settings);
    fs::create_directories(here / "empty");
    if (!point_client_at(written.settings, "empty")) {
        ADD_FAILURE() << "quorvex.toml names no client folder: " << settings_text;
        return;
    }
    if (x_.display().empty()) {
        ADD_FAILURE() << "no X server: " << x_.failure();
        return;
    }
    ready_ = true;
}

void InProcess::build(engine::App& app, std::uint64_t seed,
                      const std::vector<std::pair<std::string, std::string>>& env) {
    const std::string lavapipe = lavapipe_manifest();
    ASSERT_FALSE(lavapipe.empty()) << "the lavapipe driver is not installed";
    drop_developer_variables();
    for (const auto& [name, value] : common_env(x_.display(), lavapipe, here_, updates_.url("/")))
        ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("HOME", here_.c_str(), 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);

    vakle::i18n::set_language(vakle::i18n::pick_language(vakle::settings::load_settings().language));
    const auto board = vakle::start_board(vakle::BOARDS.get());
    ASSERT_TRUE(board);
    vakle::StartedMatch match = vakle::start_match(*board, seed, vakle::start_heroes(seed), false, 1, std::nullopt);
    vakle::build_app(app, vakle::StartValues{quorvex_update::StartOutcome{}, std::move(match.game),
                                             std::move(match.board), std::move(match.setup),
                                             vakle::settings::load_settings(), seed});
    app.insert_resource(vakle::install::InstallServices{});
}

}  // namespace e2e
