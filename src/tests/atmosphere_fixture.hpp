// Test rig of the atmosphere systems: a board game on a ring of six spaces, the Stage, the board
// progress (game begun), the cut, the podium, the atmosphere resources and a frame clock that
// the test steps; one system runs at a time.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atmosphere/board_sound.hpp"
#include "atmosphere/cries.hpp"
#include "atmosphere/moments.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/world.hpp"
#include "jail/cut.hpp"
#include "podium/record.hpp"
#include "quorvex_render/audio.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show_figures_fixture.hpp"
#include "world/board.hpp"

namespace vakle::atmosphere::testing {

inline engine::Duration nanos(double s) { return engine::Duration(std::llround(s * 1e9)); }

class AtmoRig {
public:
    engine::World world;
    double elapsed = 0.0;

    AtmoRig() {
        world.insert_resource(show::new_game(show::testing::figure_ring(), {0, 1, 2, 3}, 0, 10, 42));
        world.insert_resource(show::Stage{});
        world::SetUpState progress;
        progress.ready = true;
        progress.game_begun = true;
        world.insert_resource(progress);
        world.insert_resource(jail::Cut{});
        world.insert_resource(podium::Podium{});
        world.insert_resource(BoardSound{});
        world.insert_resource(Moments{});
        world.insert_resource(Cries{});
        world.insert_resource(quorvex_render::audio::AudioSettings{});
        world.insert_resource(engine::Time{});
    }

    show::BoardGame& game() { return *world.resource_ptr<show::BoardGame>(); }
    files::Atmosphere& atmosphere() { return game().rules.board.atmosphere; }
    show::Stage& stage() { return *world.resource_ptr<show::Stage>(); }
    world::SetUpState& progress() { return *world.resource_ptr<world::SetUpState>(); }
    BoardSound& sound() { return *world.resource_ptr<BoardSound>(); }
    Moments& moments() { return *world.resource_ptr<Moments>(); }
    Cries& cries() { return *world.resource_ptr<Cries>(); }
    podium::Podium& podium() { return *world.resource_ptr<podium::Podium>(); }
    jail::Cut& cut() { return *world.resource_ptr<jail::Cut>(); }

    // The clock moves on by dt (the frame's delta).
    void step(double dt) {
        elapsed += dt;
        engine::Time& t = *world.resource_ptr<engine::Time>();
        t.delta = nanos(dt);
        t.elapsed = nanos(elapsed);
    }

    template <typename F>
    void run(F system) {
        auto result = engine::run_once(world, system);
        ASSERT_TRUE(result) << result.error().to_string();
    }

    // Every entity carrying C.
    template <class C>
    std::vector<engine::Entity> all() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, engine::With<C>>(world, 0, world.change_tick()).each([&](engine::Entity e) {
            out.push_back(e);
        });
        return out;
    }
};

}  // namespace vakle::atmosphere::testing
