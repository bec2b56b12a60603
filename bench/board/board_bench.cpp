// The board world's running systems and the set-up's props scan:
// - one frame of follow_rings, keep_tokens_on_ground and colour_spaces for 60 space markers and
//   4 seat rings during a minigame, on a calm board and in the frame after a settle run (every
//   disc due for its nine samples);
// - props_around over 3 x 3 map tiles holding about 3,000 model placements and 40 map objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/app.hpp"
#include "engine/render/renderer.hpp"
#include "engine/schedule.hpp"
#include "support/board.hpp"
#include "support/data.hpp"
#include "support/models.hpp"
#include "support/world.hpp"
#include "world/running.hpp"
#include "world/setup.hpp"

namespace {

namespace render = engine::render;
namespace sw = support::world;
using namespace vakle;

// An app that runs just the three measured systems. The constructor ends with one update, so the
// first draping is already done when a benchmark starts its loop.
struct RunningBoard {
    engine::App app;
    std::shared_ptr<render::Renderer> renderer;

    RunningBoard() {
        // A renderer that can't be made throws here, before anything is timed.
        auto made = render::Renderer::create(render::RendererOptions{});
        if (!made) throw std::runtime_error(made.error().to_string());
        renderer = std::move(*made);
        const support::board::Zone zone =
            support::board::ZoneBuilder()
                .terrain(0.0f, 0.0f, 200.0f, 200.0f, [](float x, float z) { return 0.02f * x + 0.01f * z; })
                .solid(support::board::floor_quad(40.0f, 40.0f, 60.0f, 60.0f, 1.0f))
                .build();
        app.insert_resource(engine::Time{});
        app.insert_resource(zone.terrain);
        app.insert_resource(zone.collision);
        app.insert_resource(render::RenderContext{renderer});
        app.insert_resource(minigame::Minigame{});
        show::BoardGame game;
        // Sized first because the entries are written by index. The spaces named, 7 and 30, both
        // exist among the 60 laid out below.
        game.rules.board.in_play.resize(2);
        game.rules.board.in_play[0].space = 7;
        game.rules.board.in_play[1].space = 30;
        game.shown.moon = 0;
        game.shown.second_moon = 1;
        app.insert_resource(std::move(game));
        app.insert_resource(show::Stage{});
        // Filled as the markers are spawned and moved into the app only after the loops, since
        // positions must hold an entry for each marker index.
        world::Board board;
        engine::World& w = app.world();
        // One material for all the markers; the moon spaces get a separate one in the next
        // statement.
        const auto kind = renderer->materials().add(render::Material{});
        app.insert_resource(world::MoonSpaceMaterial{renderer->materials().add(render::Material{})});
        for (std::size_t s = 0; s < 60; ++s) {
            // Ten to a row, 3 apart: s = 37 is column 7 of row 3 and stands at x = 31, z = 19.
            const glm::vec3 at{10.0f + 3.0f * static_cast<float>(s % 10), 0.0f, 10.0f + 3.0f * static_cast<float>(s / 10)};
            board.positions.push_back(at);
            // Each marker has its own mesh, so draping one disc over its ground leaves the others'
            // shapes alone. The marker and its Mesh3d hold the same handle and so refer to the
            // same mesh.
            const auto disc = renderer->meshes().add(world::space_disc_mesh());
            // The lowest float stands for a disc never sampled: any settle time is later, so the
            // first update finds every disc due.
            w.spawn(world::SpaceMarker{{}, disc, kind, s, std::numeric_limits<float>::lowest()}, render::Mesh3d{disc},
                    render::MeshMaterial3d{kind}, engine::Transform::from_translation(at));
        }
        for (std::size_t seat = 0; seat < 4; ++seat) {
            // The pawns stand at x = 45, 47, 49 and 51, z = 50 and height 1, on the floor laid
            // from 40 to 60.
            const glm::vec3 at{45.0f + 2.0f * static_cast<float>(seat), 1.0f, 50.0f};
            const auto ring = renderer->meshes().add(world::seat_ring_mesh());
            w.spawn(world::Pawn{seat}, engine::Transform::from_translation(at), engine::Visibility::Inherited,
                    quorvex_render::units::Unit{});
            // The ring starts hidden at the origin and is tied to its pawn only by the seat
            // number, so both must use the same one.
            w.spawn(world::SeatRing{std::nullopt, ring, seat}, engine::Transform{}, engine::Visibility::Hidden);
        }
        app.insert_resource(std::move(board));
        // Chained, so the three run one after another in this order.
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&world::follow_rings>(),
                                                      engine::sys<&world::keep_tokens_on_ground>(),
                                                      engine::sys<&world::colour_spaces>())
                                            .chain());
        app.update();  // the first draping of every disc and ring
    }
};

// Nothing changes between updates and last_run stays put, so this measures the systems when no
// disc is due.
void BM_RunningSystemsCalm(benchmark::State& state) {
    RunningBoard board;
    for (auto _ : state) board.app.update();
}
BENCHMARK(BM_RunningSystemsCalm)->Unit(benchmark::kMicrosecond);

// Raising last_run happens inside the timed loop, but it is a single float addition next to the
// sampling of 60 discs.
void BM_RunningSystemsAfterSettle(benchmark::State& state) {
    RunningBoard board;
    for (auto _ : state) {
        // A settle run later than every stamp: each disc takes its nine samples again.
        board.app.world().resource_mut<world::Board>()->last_run += 1.0f;
        board.app.update();
    }
}
BENCHMARK(BM_RunningSystemsAfterSettle)->Unit(benchmark::kMicrosecond);

// 3 x 3 tiles around the frame, 333 model placements each over 20 prop models, and 40 map
// objects (10 roots of 12 doodads in two sets).
struct PropsWorld {
    // Declared before data, so it is destroyed after it: the game data is opened from this
    // fixture.
    support::data::DataFixture fx;
    std::shared_ptr<quorvex_data::GameData> data;
    world::BoardArea frame{-800.0f, -800.0f, 1200.0f, 1200.0f};  // world 800..2000 on both axes: tiles 33..35

    PropsWorld() {
        // Placement files count from a corner of the map, while the coordinates here count from
        // its middle, so this is added to both horizontal axes. It equals 32 tiles of 533.33,
        // which puts world 800 in tile 33 and world 2000 in tile 35.
        constexpr float CENTRE = 17066.666f;
        for (std::uint32_t m = 0; m < 20; ++m) {
            // Half widths run from 0.5 to 2.4, so the 20 models give boxes of different sizes.
            const float half = 0.5f + 0.1f * static_cast<float>(m);
            fx.writer.add(3000 + m, support::models::box_model_file({-half, -0.5f, 0.0f}, {half, 0.5f, 1.5f},
                                                                    m % 4 == 0 ? std::vector<float>{0.4f} : std::vector<float>{}));
        }
        for (std::uint32_t r = 0; r < 10; ++r) {
            sw::WmoRootSpec root;
            // Each set is a start and a count: doodads 0 to 7, then 8 to 11, which together cover
            // the twelve added below.
            root.doodad_sets = {{"set 0", 0, 8}, {"set 1", 8, 4}};
            for (std::uint32_t d = 0; d < 12; ++d) {
                // The modulo keeps the ids within the 20 models written above: root 9 with doodad
                // 11 wraps to 3000.
                root.doodad_ids.push_back(3000 + (r + d) % 20);
                sw::WmoDoodadSpec doodad;
                doodad.name_index = d;
                doodad.position = {static_cast<float>(d), static_cast<float>(d % 3), 0.0f};
                root.doodads.push_back(doodad);
            }
            fx.writer.add(4000 + r, sw::wmo_root(root));
        }
        // One entry for each tile of a 64 x 64 map, row by row; only the nine tiles below are
        // filled in.
        std::vector<sw::WdtTile> grid(4096);
        // Counts on across the tiles, so roots, sets and positions go on from one tile to the
        // next.
        std::uint32_t object = 0;
        for (int row = 33; row <= 35; ++row) {
            for (int col = 33; col <= 35; ++col) {
                std::vector<sw::DoodadSpec> models;
                for (std::uint32_t i = 0; i < 333; ++i) {
                    sw::DoodadSpec d;
                    d.name_id = 3000 + i % 20;
                    d.flags = 0x40;
                    // fmod folds the spread back into the frame's 800 to 2000, whichever tile file
                    // holds the placement. With i = 10 and col = 33 the sum is 3374, which leaves
                    // 974 and gives x = 1774. The column and row terms keep the tiles from
                    // repeating one another.
                    const float x = 800.0f + std::fmod(static_cast<float>(i) * 37.1f + static_cast<float>(col) * 91.0f, 1200.0f);
                    const float z = 800.0f + std::fmod(static_cast<float>(i) * 11.3f + static_cast<float>(row) * 53.0f, 1200.0f);
                    d.position = {x + CENTRE, 0.0f, z + CENTRE};
                    d.rotation = {0.0f, static_cast<float>(i % 360), 0.0f};
                    models.push_back(d);
                }
                std::vector<sw::MapObjectSpec> objects;
                for (int k = 0; k < (object < 36 ? 4 : 5) && object < 40; ++k, ++object) {
                    sw::MapObjectSpec o;
                    o.name_id = 4000 + object % 10;
                    o.flags = 0x8;
                    // Since the roots repeat every ten objects, an even number, a given root
                    // always comes with the same set: object 12 uses root 4002 and set 0.
                    o.doodad_set = object % 2;
                    o.position = {900.0f + 25.0f * static_cast<float>(object) + CENTRE, 0.0f, 1400.0f + CENTRE};
                    objects.push_back(o);
                }
                // The ids run from 8145 to 8275, clear of the models at 3000, the roots at 4000
                // and the map file at 900.
                const std::uint32_t id = 6000 + static_cast<std::uint32_t>(row * 64 + col);
                grid[static_cast<std::size_t>(row * 64 + col)] = {1, id, 0};
                fx.writer.add(id, sw::adt_obj({}, models, {}, objects));
            }
        }
        // Written after the loops, when the grid is complete. The folder and file name must match
        // the "bench" that BM_PropsScan asks for.
        fx.writer.add(900, sw::wdt(0, grid), "world/maps/bench/bench.wdt");
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        data = *opened;
    }
};

void BM_PropsScan(benchmark::State& state) {
    PropsWorld props;
    std::size_t boxes = 0;
    for (auto _ : state) {
        auto found = world::props_around(props.data->storage(), "bench", props.frame, std::nullopt);
        // A failed scan reports 0 boxes, so the counter tells it apart from a fast one.
        boxes = found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["boxes"] = static_cast<double>(boxes);
}
BENCHMARK(BM_PropsScan)->Unit(benchmark::kMillisecond);

}  // namespace
