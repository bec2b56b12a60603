/*
 * Loads the shot file named in the environment into the CinematicPlan resource and works out its
 * running time. load_shot_file inserts the plan even when read_plan comes back without a file, and
 * such a plan never passes the start gate. The point conversion and the clamped shot length are
 * shared with the flight build, so the announced time and the built shots count seconds alike.
 */
#include "cinematic/plan.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"

namespace vakle::cinematic {

// Swaps axes and flips two signs: the file's third number is the height. (1, 2, 3) becomes (-2, 3,
// -1).
glm::vec3 engine_point(const files::shot::Point& p) { return {-p[1], p[2], -p[0]}; }

// NaN fails the comparison too and counts as 0.
float shot_secs(const files::shot::ShotSpec& shot) { return shot.secs >= 0.0f ? shot.secs : 0.0f; }

// Each shot after the first overlaps the one before by its cross time, limited to the shorter of
// the two. Lengths 5, 4 and 3 with crosses of 1 and 10 on the last two give 5 + (4 - 1) + (3 - 3)
// = 8.
float flight_length(const std::vector<files::shot::ShotSpec>& shots) {
    float total = 0.0f;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const float secs = shot_secs(shots[i]);
        if (i == 0) {
            total = secs;
            continue;
        }
        const float bound = std::min(shot_secs(shots[i - 1]), secs);
        // std::clamp would pass NaN through, so it is caught first.
        const float cross = std::isnan(shots[i].cross) ? 0.0f : std::clamp(shots[i].cross, 0.0f, bound);
        total += secs - cross;
    }
    return total;
}

namespace {

// `text` being set means success, even for an empty file; `error` counts only without it.
struct ShotFileText {
    std::optional<std::string> text;
    std::string error;
};

ShotFileText read_whole(const std::string& path) {
    const auto failure = [](int code) {
        return ShotFileText{std::nullopt, std::error_code(code, std::generic_category()).message()};
    };
    // A folder opens but throws on the first read; a pipe or device may never end.
    std::error_code ec;
    const std::filesystem::file_status kind = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(kind)) return failure(EISDIR);
    if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
        return {std::nullopt, "not a regular file"};
    // Cleared so that an older error is not reported for this open.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure(errno ? errno : ENOENT);
    try {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return failure(errno ? errno : EIO);
        return {std::move(text), {}};
    } catch (const std::exception&) {
        return failure(errno ? errno : EIO);
    }
}

}  // namespace

CinematicPlan read_plan() {
    CinematicPlan plan;
    const auto path = env_text("VAKLE_CINEMATIC");
    if (!path) return plan;
    const ShotFileText read = read_whole(*path);
    if (!read.text) {
        spdlog::error("cinematic: {}: {}", *path, read.error);
        return plan;
    }
    auto parsed = files::shot::read_shot_file(*read.text);
    if (!parsed.ok()) {
        spdlog::error("cinematic: {}: {}", *path, parsed.error().to_string());
        return plan;
    }
    files::shot::File file = std::move(*parsed);
    for (std::size_t i = 0; i < file.shot.size(); ++i)
        if (!(file.shot[i].secs >= 0.0f))
            spdlog::warn("cinematic: shot {} lasts {} s: counted as 0 s", i, plain_number(file.shot[i].secs));
    const float length = flight_length(file.shot);
    spdlog::info("cinematic: {}, {} shots, {:.1f} s", *path, file.shot.size(), length);
    // A record length set by the user wins; otherwise the recording is made as long as the flight,
    // 8 s as "8.000".
    if (env_set("VAKLE_RECORD") && !env_set("VAKLE_RECORD_LEN"))
        env_override_set("VAKLE_RECORD_LEN", fmt::format("{:.3f}", length));
    plan.file = std::move(file);
    return plan;
}

void load_shot_file(engine::Commands commands) { commands.insert_resource(read_plan()); }

}  // namespace vakle::cinematic
