// Test helpers of the developer tools: an app in an empty working folder with a fake picture
// taker, a settable real and game clock, and the process-wide values of the tools put back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devtools/bench.hpp"
#include "devtools/pictures.hpp"
#include "devtools/recorder.hpp"
#include "engine/app.hpp"
#include "engine/time.hpp"
#include "common/env.hpp"
#include "shell_env.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "support/workdir.hpp"
#include "world/board.hpp"

namespace vakle::testing {

// The pictures asked for: each file with the game clock at the request. Complete ones are written
// as empty files and reported at once; otherwise their callbacks wait in `pending`.
struct FakePictures {
    struct Request {
        std::filesystem::path file;
        engine::render::RenderTarget target;
        float game_seconds = 0.0f;
    };
    std::vector<Request> requests;
    std::vector<engine::render::ScreenshotCallback> pending;
    bool complete = true;

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Request& r : requests) out.push_back(r.file.generic_string());
        return out;
    }
    // Reports the oldest waiting picture as captured.
    void finish_one() {
        if (pending.empty()) return;
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        if (done) done(std::filesystem::path());
    }
};

// Environment names the tools override in-process; cleared around every test.
inline constexpr const char* OVERRIDDEN[] = {"VAKLE_FAST", "VAKLE_RECORD_LEN"};

class DevtoolsApp : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        reset_globals();
        app_.insert_resource(engine::RealTime{});
        app_.insert_resource(engine::Time{});
        app_.insert_resource(engine::TimeUpdateStrategy{});
        app_.insert_resource(world::SetUpState{});
        app_.insert_resource(show::BoardGame{});
        app_.insert_resource(show::Stage{});
        app_.insert_resource(devtools::PictureTaker{
            [pictures = pictures_, world = &app_.world()](engine::render::RenderTarget target, std::filesystem::path file,
                                                          engine::render::ScreenshotCallback done) {
                const auto* clock = world->resource<engine::Time>();
                pictures->requests.push_back({file, target, clock ? clock->elapsed_secs() : 0.0f});
                if (!pictures->complete) {
                    pictures->pending.push_back(std::move(done));
                    return;
                }
                std::ofstream(file, std::ios::binary).put('p');
                if (done) done(file);
            }});
    }
    void TearDown() override {
        reset_globals();
        IsolatedFolder::TearDown();
    }
    static void reset_globals() {
        RECORDING.store(false);
        SHOTS_CAPTURED.store(0);
        BENCH_SPACE.store(-1);
        for (const char* name : OVERRIDDEN) env_override_clear(name);
    }

    // One frame of `seconds` on both clocks; the exit code when the frame asked for the end.
    std::optional<int> frame(double seconds) {
        const auto step = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
        auto real = app_.world().resource_mut<engine::RealTime>();
        real->delta = step;
        real->elapsed += step;
        auto time = app_.world().resource_mut<engine::Time>();
        time->delta = step;
        time->elapsed += step;
        app_.update();
        return app_.should_exit();
    }
    // Frames until one asks for the end (at most `limit`); the number of frames run.
    std::size_t frames_to_exit(double seconds, std::size_t limit) {
        for (std::size_t n = 1; n <= limit; ++n)
            if (frame(seconds)) return n;
        return limit + 1;
    }

    world::SetUpState& setup() { return *app_.world().resource_mut<world::SetUpState>(); }
    show::BoardGame& game() { return *app_.world().resource_mut<show::BoardGame>(); }
    show::Stage& stage() { return *app_.world().resource_mut<show::Stage>(); }
    const engine::TimeUpdateStrategy& strategy() { return *app_.world().resource<engine::TimeUpdateStrategy>(); }

    engine::App app_;
    EnvScope env_;
    std::shared_ptr<FakePictures> pictures_ = std::make_shared<FakePictures>();
};

}  // namespace vakle::testing
