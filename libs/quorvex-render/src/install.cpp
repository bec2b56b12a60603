/*
 * Opens the game install on a background task and publishes the outcome as resources.
 * start_open_task launches open_install on its first run and again when a ReopenInstall message
 * arrives; poll_open_task runs after it, shows progress in InstallStatus and finally inserts the
 * install or records the failure. open_install works in order: configuration, client folder,
 * community files, game data, cache folder. The first step that fails ends it with a text for the
 * status.
 */
#include "quorvex_render/install.hpp"

#include <fmt/format.h>

#include <system_error>

#include "log.hpp"

namespace quorvex_render::loading {

namespace {

// A name that stays one folder inside its parent on every platform.
bool plain_folder_name(const std::string& name) {
    // An empty name would add no folder of its own, and the dot names mean the parent's own level
    // or the one above.
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned, so that the bytes of UTF-8 letters are above 0x7F and pass; as negative
    // values they would fall under the control character test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*': return false;
            default: break;
        }
    }
    // Windows drops trailing dots and spaces, so "a." and "a" would become the same folder. back()
    // is valid because empty names have already returned.
    return name.back() != '.' && name.back() != ' ';
}

bool regular_file(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form reports a path that cannot be read as false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

std::string version_text(const std::array<uint32_t, 4>& v) { return fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]); }

}  // namespace

platform::Result<std::filesystem::path, std::string> build_cache_dir(const std::filesystem::path& cache_dir,
                                                                     const std::string& product,
                                                                     const std::array<uint32_t, 4>& version) {
    if (!plain_folder_name(product))
        return platform::err(fmt::format("the install's product name \"{}\" cannot be used as a cache folder name",
                                         product));
    return cache_dir / product / version_text(version);
}

OpenOutcome open_install(const std::optional<std::string>& app_name, quorvex_community::Progress& progress,
                         const quorvex_community::Sources& sources) {
    auto config = app_name ? quorvex_casc::config::Config::load_for(*app_name) : quorvex_casc::config::Config::load();
    if (!config) return platform::err(config.error().text());
    // A client folder that is not there is the reason, not a download tried before it is opened.
    std::error_code ec;
    if (!std::filesystem::exists(config->wow_dir, ec))
        return platform::err(fmt::format("opening the install: the client folder {} does not exist", config->wow_dir.string()));
    if (!std::filesystem::is_directory(config->wow_dir, ec))
        return platform::err(fmt::format("opening the install: {} is not a folder", config->wow_dir.string()));

    const bool listfile_present = regular_file(config->listfile);
    const bool definitions_present = quorvex_community::has_entries(config->dbd_dir);
    // With both sets on disk a refresh is enough and its outcome is not looked at here. If either
    // is missing, it has to be fetched, and a failure ends the opening.
    if (listfile_present && definitions_present) {
        quorvex_community::refresh_if_stale(*config, sources);
    } else if (auto fetched = quorvex_community::fetch_missing(*config, progress, sources); !fetched) {
        return platform::err(fetched.error());
    }

    auto data = quorvex_data::GameData::open(*config);
    if (!data) return platform::err(data.error().to_string());
    const auto& storage = (*data)->storage();
    auto cache = build_cache_dir(config->cache_dir, storage.product(), storage.version());
    if (!cache) return platform::err(cache.error());
    OpenResult result;
    // `storage` is reached through the game data, so the label and the cache folder are worked out
    // before that moves into the result.
    result.label = fmt::format("{} {} ({})", storage.product(), version_text(storage.version()), storage.build_name());
    result.install.game_data = std::move(*data);
    result.install.texture_cache = std::move(*cache);
    return result;
}

void start_open_task(engine::MessageReader<ReopenInstall> reopen, std::optional<engine::Res<AppName>> app_name,
                     engine::Res<InstallSources> sources, engine::ResMut<InstallStatus> status, engine::Commands cmds,
                     engine::Local<bool> started) {
    // Must be read before clear empties the reader. Clearing also makes several messages in one
    // run start a single task.
    const bool requested = !reopen.is_empty();
    reopen.clear();
    if (*started && !requested) return;
    if (requested) status->state = InstallStatus::Opening{};
    *started = true;
    std::optional<std::string> name;
    if (app_name) name = std::string((*app_name)->name);
    auto progress = std::make_shared<quorvex_community::Progress>();
    // The task works on its own copies of the name and sources, so it needs no access to the app's
    // resources while it runs. Only the progress is shared, for poll_open_task to read.
    auto task = engine::async_compute_pool().spawn(
        [name, progress, hosts = sources->sources] { return open_install(name, *progress, hosts); });
    cmds.insert_resource(OpenTask{std::move(task), std::move(progress)});
}

void poll_open_task(std::optional<engine::ResMut<OpenTask>> task, engine::ResMut<InstallStatus> status,
                    engine::Commands cmds) {
    if (!task) return;
    auto done = (*task)->task.poll();
    if (!done) {
        auto snap = (*task)->progress->snapshot();
        // Until the task has named a step, the label is empty and the status stays as it was.
        if (!snap.label.empty()) status->state = InstallStatus::Fetching{std::move(snap.label), snap.fraction};
        return;
    }
    // Removed before the outcome is looked at, so that a finished task is not polled again after
    // either success or failure.
    cmds.remove_resource<OpenTask>();
    std::optional<std::string> failure;
    // There are two layers of failure: the task itself may not have completed, or open_install may
    // have returned an error text.
    if (!*done) failure = done->error().to_string();
    else if (!**done) failure = (**done).error();
    if (failure) {
        detail::logger("quorvex_render::loading")->error("{}", *failure);
        status->state = InstallStatus::Failed{std::move(*failure)};
        return;
    }
    OpenResult result = std::move(**done).value();
    // The install goes in through the command queue while the status is set directly, so the
    // resource appears when the commands are applied.
    cmds.insert_resource(std::move(result.install));
    status->state = InstallStatus::Ready{std::move(result.label)};
}

void OpenInstallPlugin::build(engine::App& app) {
    // Both systems take the status as a required resource, so it is inserted here with its
    // starting state.
    app.insert_resource(InstallStatus{InstallStatus::Opening{}});
    app.insert_resource(InstallSources{sources});
    app.add_message<ReopenInstall>();
    // Chained so that a task is started before the poll in the same update.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&start_open_task>(), engine::sys<&poll_open_task>()).chain());
}

}  // namespace quorvex_render::loading
