#include <memory>

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "engine/system.hpp"
#include "engine/world.hpp"
#include "show/match.hpp"
#include "show/view_clear.hpp"
#include "support/board.hpp"

namespace {

using glm::vec3;
using quorvex_render::camera::OrbitCamera;
using support::board::ZoneBuilder;
namespace zone = support::board;
namespace show = vakle::show;

constexpr vec3 TARGET{51.0f, 1.6f, 51.0f};

// Houses 6 x 6 x 8 on an 8-yard grid with 2-yard alleys, all under an arcade roof 2.4 up; the
// target stands at an alley crossing, so no candidate eye (all above the roof) sees it.
zone::Zone dense_town() {
    ZoneBuilder b;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const float x = 4.0f + 8.0f * static_cast<float>(i), z = 4.0f + 8.0f * static_cast<float>(j);
            b.solid(zone::cuboid(x, 0.0f, z, x + 6.0f, 8.0f, z + 6.0f));
        }
    b.solid(zone::ceiling_quad(0.0f, 0.0f, 100.0f, 100.0f, 2.4f));
    return b.build();
}

std::unique_ptr<engine::World> frame_world(const zone::Zone& z) {
    auto world = std::make_unique<engine::World>();
    support::board::BoardBuilder b;
    for (int i = 0; i < 4; ++i) b.space_at(6.0f * static_cast<float>(i), 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < 4; ++i) b.leg(i, (i + 1) % 4);
    auto game = show::new_game(b.build(), {0, 1, 2, 3}, 0, 10, 42);
    world->insert_resource(vakle::world::build_board(game.rules.board));
    world->insert_resource(std::move(game));
    show::Stage stage;
    stage.close_up = 5.0f;  // the normal handling
    world->insert_resource(std::move(stage));
    vakle::world::SetUpState setup;
    setup.ready = true;
    world->insert_resource(setup);
    world->insert_resource(vakle::jail::Cut{});
    world->insert_resource(show::CameraNote{});
    world->insert_resource(quorvex_render::terrain::TerrainHeights{});
    world->insert_resource(z.collision);
    world->insert_resource(z.walls);
    engine::Time time;
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(1.0f / 60.0f));
    world->insert_resource(time);
    OrbitCamera c;
    c.target = TARGET, c.yaw = 0.0f, c.pitch = 0.6f, c.distance = 17.0f;
    world->spawn(c);
    return world;
}

using ClearSystem = engine::FunctionSystem<decltype(&show::keep_view_clear)>;

// The first handled frame in the town: strict, loose and wide searches all fail, then the pull-in.
void BM_ViewClearEverySearchFails(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const zone::Zone town = dense_town();
    auto world = frame_world(town);
    for (auto _ : state) {
        state.PauseTiming();
        ClearSystem system{"keep_view_clear", &show::keep_view_clear};
        (void)engine::run_once(*world, [](engine::Query<OrbitCamera> cams) {
            for (auto [c] : cams) c->distance = 17.0f, c->yaw = 0.0f, c->pitch = 0.6f;
        });
        state.ResumeTiming();
        benchmark::DoNotOptimize(system.run(*world));
    }
}
BENCHMARK(BM_ViewClearEverySearchFails)->Unit(benchmark::kMillisecond);

// A frame in the open after the first: the pose sees, nothing is searched.
void BM_ViewClearPlainFollow(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const zone::Zone open = ZoneBuilder{}.build();
    auto world = frame_world(open);
    ClearSystem system{"keep_view_clear", &show::keep_view_clear};
    for (int i = 0; i < 3; ++i) (void)system.run(*world);
    for (auto _ : state) benchmark::DoNotOptimize(system.run(*world));
}
BENCHMARK(BM_ViewClearPlainFollow)->Unit(benchmark::kMicrosecond);

}  // namespace
