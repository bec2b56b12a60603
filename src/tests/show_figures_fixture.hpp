// Test rig of the show's figure and ride systems: the board game on a ring of six spaces, its
// board world, the Stage, the settings, the collision and water stores and four pawns, with the
// frame clocks set by the test and one system run at a time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include <gtest/gtest.h>

#include "engine/system.hpp"
#include "engine/world.hpp"
#include "minigame/arcade/timed.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/figures.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"
#include "support/board.hpp"

namespace vakle::show::testing {

namespace units = quorvex_render::units;

// Six spaces six apart along x, the last leading back to the first.
inline rules::board::BoardModel figure_ring() {
    support::board::BoardBuilder b;
    for (int i = 0; i < 6; ++i) b.space_at(6.0f * static_cast<float>(i), 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < 6; ++i) b.leg(i, (i + 1) % 6);
    return b.build();
}

inline engine::Duration seconds(float s) {
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(s));
}

class FigureRig {
public:
    engine::World world;
    std::array<engine::Entity, 4> pawns{};

    explicit FigureRig(rules::board::BoardModel model = figure_ring()) {
        world.insert_resource(new_game(std::move(model), {0, 1, 2, 3}, 0, 10, 42));
        world.insert_resource(world::build_board(game().rules.board));
        world.insert_resource(Stage{});
        world.insert_resource(Settings{});
        world.insert_resource(quorvex_render::collision::WorldCollision{});
        world.insert_resource(engine::Time{});
        world.insert_resource(engine::RealTime{});
        for (std::size_t s = 0; s < 4; ++s) {
            units::Unit unit;
            unit.walk_speed = 2.5f;
            unit.run_speed = 7.0f;
            pawns[s] = world.spawn(world::Pawn{s}, std::move(unit), engine::Transform::from_xyz(50.0f, 0.0f, 50.0f),
                                   engine::Visibility::Visible);
        }
    }

    BoardGame& game() { return *world.resource_ptr<BoardGame>(); }
    Stage& stage() { return *world.resource_ptr<Stage>(); }
    Settings& settings() { return *world.resource_ptr<Settings>(); }
    const world::Board& board() { return *world.resource<world::Board>(); }
    units::Unit& unit(std::size_t seat) { return world.get_mut<units::Unit>(pawns[seat]).bypass_change_detection(); }
    engine::Transform& transform(std::size_t seat) {
        return world.get_mut<engine::Transform>(pawns[seat]).bypass_change_detection();
    }
    Point at(std::size_t seat) { return transform(seat).translation; }
    engine::Visibility visibility(std::size_t seat) { return *world.get<engine::Visibility>(pawns[seat]); }
    bool puppet(std::size_t seat) { return world.has<units::Puppet>(pawns[seat]); }
    bool mounted(std::size_t seat) { return world.has<units::Mount>(pawns[seat]); }

    // Both frame clocks advance by `dt` seconds.
    void set_dt(float dt) {
        world.resource_ptr<engine::Time>()->delta = seconds(dt);
        world.resource_ptr<engine::RealTime>()->delta = seconds(dt);
    }
    // Where the seat's pawn stands on its shown space, jailed seats absent.
    Point spot(std::size_t seat) {
        const world::SeatSpaces seats = free_seats(game().shown);
        return world::seat_spot(board(), game().shown.pos[seat], seat, seats);
    }
    // Every pawn to its standing spot.
    void place_all() {
        for (std::size_t s = 0; s < 4; ++s) transform(s).translation = spot(s);
    }

    template <typename F>
    void run(F system) {
        auto result = engine::run_once(world, system);
        ASSERT_TRUE(result) << result.error().to_string();
    }

    // The effect models spawned so far with the given file.
    std::size_t effects(std::uint32_t file) {
        std::size_t n = 0;
        run([&](engine::Query<const quorvex_render::loading::ModelRequest, const minigame::arcade::Timed> q) {
            for (auto [request, timed] : q) {
                const auto* m2 = std::get_if<quorvex_render::loading::ModelRequest::M2>(&request.value);
                if (m2 && m2->file_data_id == file) ++n;
            }
        });
        return n;
    }
};

}  // namespace vakle::show::testing
