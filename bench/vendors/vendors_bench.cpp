#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "show/stand_scan.hpp"
#include "show/vendors.hpp"
#include "support/board.hpp"
#include "world/board.hpp"

namespace {

using support::board::BoardBuilder;

// A square of flat ground with a street along z = 30 and a wall behind the stand's space, the
// built-in board's three stall kinds, and a free vendor: the walk-map build, the patches, the
// edge and side passes of every kind, then the ring search of a vendor without a stall.
void BM_PlacementPassThreeKinds(benchmark::State& state) {
    spdlog::set_level(spdlog::level::off);
    const support::board::Zone zone =
        support::board::ZoneBuilder{}
            .terrain(0.0f, 0.0f, 64.0f, 64.0f, [](float, float) { return 0.0f; })
            .solid(support::board::wall_z(38.0f, 16.0f, 44.0f, -1.0f, 4.0f))
            .build();
    const vakle::world::Board board = vakle::world::build_board(
        BoardBuilder().id("bench").floor(0.0f).space_at(10.0f, 30.0f).space_at(30.0f, 30.0f).space_at(50.0f, 30.0f)
            .leg(0, 1).leg(1, 2).stand(1, 0.0f, 0.0f).build(),
        std::nullopt);
    std::vector<vakle::files::Stall> kinds(3);
    kinds[0].size = {6.4f, 5.2f};
    kinds[1].size = {5.2f, 4.2f};
    kinds[2].size = {2.2f, 3.0f};
    const vakle::show::PlacementContext context{board,      zone.terrain, zone.collision, zone.walls, zone.water,
                                                {},         kinds,        true};
    const glm::vec3 space{30.0f, 0.0f, 30.0f};
    vakle::rules::board::MoonStand stand;
    stand.space = 1;
    const vakle::show::PlacementPass pass{context, "bench", stand, space, space + glm::vec3{0, 0, 3.5f}, 0.0f, 0.0f};
    for (auto _ : state) {
        const vakle::show::StallFit fit = vakle::show::stand_scan(context, space, {1.0f, 0.0f, 0.0f}, 1u, false);
        if (!fit.fits) state.SkipWithError("no stall fits");
        vakle::show::StandVendor vendor;
        vakle::show::find_vendor_spot(vendor, pass, {});
        benchmark::DoNotOptimize(fit);
        benchmark::DoNotOptimize(vendor.spot);
    }
}
BENCHMARK(BM_PlacementPassThreeKinds)->Unit(benchmark::kMillisecond);

}  // namespace
