// Test helpers for settle: the default logger caught in memory, and a headless app that runs the
// settle system over a synthetic zone with a stepped game clock.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "engine/app.hpp"
#include "engine/schedule.hpp"
#include "engine/time.hpp"
#include "quorvex_render/walkmap.hpp"
#include "support/board.hpp"
#include "world/board.hpp"
#include "world/settle.hpp"
#include "world/statics.hpp"

namespace vakle::world::fixtures {

// Routes the default logger, at every level, into a buffer for the life of the object.
class CaughtLog {
public:
    CaughtLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), old_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("caught", sink_);
        logger->set_level(spdlog::level::trace);
        sink_->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    ~CaughtLog() { spdlog::set_default_logger(old_); }
    CaughtLog(const CaughtLog&) = delete;
    CaughtLog& operator=(const CaughtLog&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> out = sink_->last_formatted();
        for (std::string& l : out)
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        return out;
    }
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& l : lines()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // The lines holding `part`, oldest first.
    std::vector<std::string> with(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> old_;
};

// Flat terrain at height 0 over [x0, x1) x [z0, z1).
inline support::board::ZoneBuilder flat(float x0, float z0, float x1, float z1) {
    support::board::ZoneBuilder b;
    b.terrain(x0, z0, x1, z1, [](float, float) { return 0.0f; });
    return b;
}

// The settle system in a headless app; the game clock advances by `step` every frame (the first
// frame stands at 0). The budgets' clock stands still, so no search is cut however slow the build.
class SettleApp {
public:
    SettleApp(support::board::Zone zone, Board board, std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
        app_.add_plugins(engine::TimePlugin{});
        app_.insert_resource(engine::TimeUpdateStrategy::fixed(step));
        app_.insert_resource(std::move(zone.terrain));
        app_.insert_resource(std::move(zone.collision));
        app_.insert_resource(std::move(zone.walls));
        app_.insert_resource(std::move(board));
        app_.insert_resource(SettleClock{[] { return std::chrono::steady_clock::time_point{}; }});
        app_.add_systems(engine::UPDATE, engine::sys<&settle>());
    }

    void frame() { app_.update(); }
    // Frames until a run ends with no work left, at most `most`; false when it never does.
    bool settle_down(int most = 40) {
        for (int i = 0; i < most; ++i) {
            frame();
            if (board().settled_once && !board().rerun) return true;
        }
        return false;
    }
    const Board& board() const { return *app_.world().resource<Board>(); }
    Board& board_mut() { return app_.world().resource_mut<Board>().bypass_change_detection(); }
    float now() const { return app_.world().resource<engine::Time>()->elapsed_secs(); }
    quorvex_render::collision::StoreHandle& collision() {
        return app_.world().resource_mut<WorldCollision>().bypass_change_detection().store;
    }
    engine::App& app() { return app_; }

private:
    engine::App app_;
};

// A board model of spaces at world (x, z) points, linked in order (a loop when `closed`).
inline Board line_board(const std::vector<glm::vec2>& points, bool closed) {
    support::board::BoardBuilder b;
    b.floor(0.0f);
    for (const glm::vec2& p : points) b.space_at(p.x, p.y);
    for (std::uint32_t i = 0; i + 1 < points.size(); ++i) b.leg(i, i + 1);
    if (closed) b.leg(static_cast<std::uint32_t>(points.size() - 1), 0);
    return build_board(b.build(), std::nullopt);
}

// Marks every node of the cells within `radius` of (x, z) as stairs.
inline void mark_stairs(quorvex_render::walkmap::WalkMap& map, float x, float z, float radius) {
    for (std::int32_t cz = 0; cz < static_cast<std::int32_t>(map.height); ++cz)
        for (std::int32_t cx = 0; cx < static_cast<std::int32_t>(map.width); ++cx) {
            const glm::vec3 c = map.cell_centre(cx, cz, 0.0f);
            if (std::hypot(c.x - x, c.z - z) > radius) continue;
            const auto [first, last] = map.cell_range(cx, cz);
            for (auto n = first; n < last; ++n) map.nodes[n].step = 2;
        }
}

// An upright wall box over the ground rectangle [x0, x1] x [z0, z1], 2 high.
inline WallBox wall_box(float x0, float z0, float x1, float z1) {
    WallBox box;
    box.centre_x = 0.5f * (x0 + x1);
    box.centre_z = 0.5f * (z0 + z1);
    box.half_u = 0.5f * (x1 - x0);
    box.half_v = 0.5f * (z1 - z0);
    box.top = 2.0f;
    return box;
}

// Clears the process-wide tables the probes read.
inline void clear_statics() {
    publish_wall_boxes({});
    STALL_BOXES.write([](auto& l) { l.clear(); });
    WATER_MIRROR.write([](auto& m) { m.reset(); });
}

// Clears those tables while alive and again when it goes.
struct ClearedStatics {
    ClearedStatics() { clear_statics(); }
    ~ClearedStatics() { clear_statics(); }
    ClearedStatics(const ClearedStatics&) = delete;
    ClearedStatics& operator=(const ClearedStatics&) = delete;
};

}  // namespace vakle::world::fixtures
