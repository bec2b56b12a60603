// Opening the installed client at start (and again on request) in a background task: settings,
// first-use community downloads with progress, then the game data. The loading screen reads
// InstallStatus; the loaders read OpenedInstall once it exists.
//
//   app.add_plugins(quorvex_render::loading::OpenInstallPlugin{});
//   cmds.write_message(quorvex_render::loading::ReopenInstall{});   // after the user fixed it
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/app.hpp"
#include "engine/tasks.hpp"
#include "platform/result.hpp"
#include "quorvex_community/community.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_render/plugin.hpp"

namespace quorvex_render::loading {

// What the loading screen shows.
struct InstallStatus {
    struct Opening {
        friend bool operator==(const Opening&, const Opening&) = default;
    };
    struct Fetching {
        std::string label;
        float fraction = 0.0f;  // 0..1
        friend bool operator==(const Fetching&, const Fetching&) = default;
    };
    struct Ready {
        std::string text;  // "product a.b.c.d (build name)"
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Opening, Fetching, Ready, Failed> state;
    friend bool operator==(const InstallStatus&, const InstallStatus&) = default;
};

// Asks for the install to be opened again (the settings are read afresh).
struct ReopenInstall {};

// The opened client as every loader reads it.
struct OpenedInstall {
    std::shared_ptr<quorvex_data::GameData> game_data;
    std::optional<std::filesystem::path> texture_cache;  // the decoded-texture disk cache
};

struct OpenResult {
    OpenedInstall install;
    std::string label;
};
using OpenOutcome = platform::Result<OpenResult, std::string>;

// The running open task and its download progress; present only while a task runs.
struct OpenTask {
    engine::Task<OpenOutcome> task;
    std::shared_ptr<quorvex_community::Progress> progress;
};

// Where first-use downloads come from.
struct InstallSources {
    quorvex_community::Sources sources;
};

// The task body: settings (for the application name when given), community data, game data.
OpenOutcome open_install(const std::optional<std::string>& app_name, quorvex_community::Progress& progress,
                         const quorvex_community::Sources& sources);

// The per-build cache folder: cache_dir/product/a.b.c.d; an error when the product name is not a
// plain folder name.
platform::Result<std::filesystem::path, std::string> build_cache_dir(const std::filesystem::path& cache_dir,
                                                                     const std::string& product,
                                                                     const std::array<uint32_t, 4>& version);

// UPDATE: starts the open task in the first frame and for every ReopenInstall (status Opening).
void start_open_task(engine::MessageReader<quorvex_render::loading::ReopenInstall> reopen,
                     std::optional<engine::Res<quorvex_render::AppName>> app_name,
                     engine::Res<quorvex_render::loading::InstallSources> sources,
                     engine::ResMut<quorvex_render::loading::InstallStatus> status, engine::Commands cmds,
                     engine::Local<bool> started);
// UPDATE, after start_open_task: mirrors the progress into the status and takes the result.
void poll_open_task(std::optional<engine::ResMut<quorvex_render::loading::OpenTask>> task,
                    engine::ResMut<quorvex_render::loading::InstallStatus> status, engine::Commands cmds);

struct OpenInstallPlugin : engine::Plugin {
    quorvex_community::Sources sources;
    void build(engine::App& app) override;
    std::string name() const override { return "quorvex_render::loading::OpenInstallPlugin"; }
};

}  // namespace quorvex_render::loading
