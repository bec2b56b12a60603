#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "engine/app.hpp"
#include "engine/render/renderer.hpp"
#include "engine/schedule.hpp"
#include "engine/time.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/data.hpp"
#include "support/models.hpp"
#include "support/world.hpp"
#include "world/bake_views.hpp"
#include "world/heroes.hpp"
#include "world/pieces.hpp"
#include "world/props.hpp"
#include "world/queries.hpp"
#include "world/settle.hpp"
#include "world/setup.hpp"

namespace vakle::world {
namespace {

namespace render = engine::render;
namespace sb = support::board;
namespace sw = support::world;
using glm::vec3;
using quorvex_render::loading::InstallStatus;
using quorvex_render::loading::OpenedInstall;

constexpr float CENTRE = 17066.666f;
constexpr std::uint32_t WDT_ID = 900;
constexpr std::uint32_t HEDGE = 3001, BUSH = 3002, TREE = 3003, FENCE = 3004, MISSING_MODEL = 3999;
constexpr std::uint32_t HALL = 4001, FAR_HALL = 4002, MISSING_ROOT = 4999;

std::vector<std::uint8_t> prop_file(vec3 min, vec3 max, std::vector<float> collision = {}) {
    return support::models::box_model_file({min.x, min.y, min.z}, {max.x, max.y, max.z}, collision);
}

// A placement record at a world point (x, z), height 0.
std::array<float, 3> stored(float x, float z) { return {x + CENTRE, 0.0f, z + CENTRE}; }

sw::DoodadSpec model_at(std::uint32_t file, float x, float z) {
    sw::DoodadSpec d;
    d.name_id = file;
    d.position = stored(x, z);
    d.flags = 0x40;
    return d;
}

sw::MapObjectSpec object_at(std::uint32_t file, float x, float z, std::uint16_t set) {
    sw::MapObjectSpec o;
    o.name_id = file;
    o.position = stored(x, z);
    o.flags = 0x8;
    o.doodad_set = set;
    return o;
}

// A doodad at an offset (world x, z) from its map object: the object's local axes are turned by
// the placement's 180-degree base turn, so local (-x, -z) lands at world (+x, +z).
sw::WmoDoodadSpec doodad(std::uint32_t index, float dx, float dz) {
    sw::WmoDoodadSpec d;
    d.name_index = index;
    d.position = {dz, dx, 0.0f};  // engine axes (-p1, p2, -p0) = (-dx, 0, -dz) before the turn
    return d;
}

// The test board as a bake left it: every space on the ground at its planned point, space 2 held
// `above` it.
Board baked_board(const rules::board::BoardModel& model, float above) {
    Board b = build_board(model, std::nullopt);
    for (glm::vec3& p : b.positions) p.y = 0.0f;
    b.positions[2].y = above;
    for (const glm::vec3& p : b.positions) b.slots.push_back({p, p, p, p});
    return build_board(model, make_bake(b, model, 1, std::vector<std::optional<View>>(b.positions.size())));
}

class BoardSetUp : public ::testing::Test {
protected:
    const std::shared_ptr<render::Renderer>& renderer() {
        if (!renderer_) {
            auto made = render::Renderer::create(render::RendererOptions{});
            if (!made) throw std::runtime_error(made.error().to_string());
            renderer_ = std::move(*made);
        }
        return renderer_;
    }

    void SetUp() override {
        publish_wall_boxes({});
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
        model_ = sb::BoardBuilder().id("test").space_at(20.0f, 20.0f).space_at(30.0f, 20.0f).space_at(40.0f, 20.0f)
                     .space_at(50.0f, 20.0f).stand(1, -25.0f, -30.0f).build();
        model_.map = "testmap";
        model_.frame = {0.0f, 0.0f, 600.0f, 100.0f};  // world x 0..600, z 0..100: tiles (32, 32) and (33, 32)
        model_.spaces[0].kind = rules::SpaceKind::Start;
        model_.spaces[1].kind = rules::SpaceKind::Lucky;
        model_.spaces[2].kind = rules::SpaceKind::Lucky;
        model_.spaces[3].kind = rules::SpaceKind::Stockade;
        fx_.writer.add(HEDGE, prop_file({-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.5f}));
        fx_.writer.add(BUSH, prop_file({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 1.0f}));
        fx_.writer.add(TREE, prop_file({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 6.0f}, {6.0f}));  // solid
        fx_.writer.add(FENCE, prop_file({-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 1.5f}, {0.5f}));
        fx_.writer.add(MISSING_MODEL, {1, 2, 3});
    }
    void TearDown() override {
        publish_wall_boxes({});
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
    }

    // The WDT with the given object files at tiles (32, 32) and (33, 32).
    void tiles(std::optional<std::vector<std::uint8_t>> west, std::optional<std::vector<std::uint8_t>> east,
               std::size_t table = 4096) {
        std::vector<sw::WdtTile> grid(table);
        if (west && 2080 < table) {
            grid[2080] = {1, 5001, 0};
            fx_.writer.add(5001, std::move(*west));
        }
        if (east && 2081 < table) {
            grid[2081] = {1, 5002, 0};
            fx_.writer.add(5002, std::move(*east));
        }
        fx_.writer.add(WDT_ID, sw::wdt(0, grid), "world/maps/testmap/testmap.wdt");
    }

    // The app with the set-up system; `data` false leaves the game data out.
    void start(bool data = true, sb::Zone zone = sb::ZoneBuilder()
                                                   .terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; })
                                                   .build()) {
        app_.add_plugins(engine::TimePlugin{});
        app_.insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(125)));
        app_.insert_resource(InstallStatus{InstallStatus::Ready{"test"}});
        if (data) {
            auto opened = fx_.open();
            ASSERT_TRUE(opened.ok()) << opened.error();
            app_.insert_resource(OpenedInstall{*opened, std::nullopt});
        }
        app_.insert_resource(zone.terrain);
        app_.insert_resource(zone.collision);
        app_.insert_resource(zone.walls);
        app_.insert_resource(quorvex_render::water::WaterLevels{});
        show::BoardGame game;
        game.rules.board = model_;
        game.heroes = {0, 1, 2, 3};
        app_.insert_resource(std::move(game));
        app_.insert_resource(build_board(model_, std::nullopt));
        app_.insert_resource(SetUpState{});
        app_.insert_resource(render::RenderContext{renderer()});
        app_.insert_resource(menu::TitleMenu{});
        camera_ = app_.world().spawn(quorvex_render::camera::OrbitCamera{});
        app_.add_systems(engine::UPDATE, engine::sys<&set_up_board>());
    }

    // The same with settle before the set-up, as in the game, over `board` and on a budget clock
    // that stands still.
    void start_settling(Board board, sb::Zone zone) {
        start(true, std::move(zone));
        app_.insert_resource(std::move(board));
        app_.insert_resource(SettleClock{[] { return std::chrono::steady_clock::time_point{}; }});
        app_.add_systems(engine::UPDATE, engine::sys<&settle>().before<&set_up_board>());
    }
    float now() { return app_.world().resource<engine::Time>()->elapsed_secs(); }

    template <class... C>
    std::size_t count() {
        engine::World& w = app_.world();
        std::size_t n = 0;
        for (auto item : engine::Query<engine::Entity, engine::With<C>...>(w, 0, w.change_tick())) {
            (void)item;
            ++n;
        }
        return n;
    }
    const SetUpState& state() { return *app_.world().resource<SetUpState>(); }
    Board& board() { return *app_.world().resource_mut<Board>(); }
    std::vector<WallBox> walls() {
        return WALL_BOXES.read([](const std::vector<WallBox>& b) { return b; }).value_or(std::vector<WallBox>{});
    }
    std::multiset<std::uint32_t> wall_tags() {
        std::multiset<std::uint32_t> tags;
        for (const WallBox& b : walls()) tags.insert(b.tag);
        return tags;
    }
    // Calm since long ago and every space grounded.
    void calm() {
        board().last_run = -100.0f;
        board().all_grounded = true;
    }

    // Frames until `waiting` passes 90 s from 89.875, with settle calm or not, every space
    // grounded or not and terrain under the start space or none.
    void expect_give_up(bool ground, bool calm, bool grounded) {
        tiles(std::nullopt, std::nullopt);
        vakle::testing::CaptureLog log;
        start(true, ground ? sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; }).build()
                           : sb::Zone{});
        app_.update();
        board().last_run = calm ? -100.0f : 1e9f;
        board().all_grounded = grounded;
        board().retry = {0, 1, 0, 1};
        app_.world().resource_mut<SetUpState>()->waiting = 89.875f;
        if (ground) app_.world().resource_mut<SetUpState>()->waited = 89.875f;  // the terrain was there all along
        app_.update();
        EXPECT_EQ(state().waiting, 90.0f);
        EXPECT_FALSE(state().ready);
        app_.update();
        EXPECT_TRUE(state().ready);
        EXPECT_EQ(state().waited, ground ? 90.125f : 0.0f);
        EXPECT_NE(log.text().find("vakle: the board never stood still, going on - grounded " +
                                  std::string(grounded ? "true" : "false")),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find("held None, rough spaces [1, 3]"), std::string::npos) << log.text();
    }

    // Settle over the baked test board, space 2 `above` its floor and, with `far_space`, space 3
    // where no terrain is: 8 s after the start settle has long rested, nothing waits for another
    // try, and the board is ready exactly when every space has a floor.
    void expect_rest(float above, bool far_space) {
        if (far_space) model_.spaces[3].pos = {-20.0f, -150.0f};  // world x 150, past the terrain
        tiles(std::nullopt, std::nullopt);
        vakle::testing::CaptureLog log;
        start_settling(baked_board(model_, above),
                       sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; }).build());
        while (now() < 8.0f) app_.update();
        EXPECT_LT(board().last_run, 3.0f);
        EXPECT_EQ(board().retry, std::vector<std::uint8_t>(4, 0));
        EXPECT_EQ(board().baked, std::vector<std::uint8_t>(4, 1));
        EXPECT_NEAR(board().positions[2].y, above, 1e-5f);
        EXPECT_EQ(state().ready, !far_space);
        EXPECT_EQ(log.text().find("never stood still"), std::string::npos) << log.text();
    }

    support::data::DataFixture fx_;
    rules::board::BoardModel model_;
    std::shared_ptr<render::Renderer> renderer_;
    engine::App app_;
    engine::Entity camera_;
};

TEST_F(BoardSetUp, WaitsSilentlyWithoutTheGameData) {
    tiles(std::nullopt, std::nullopt);
    start(false);
    for (int i = 0; i < 50; ++i) app_.update();
    EXPECT_FALSE(state().started);
    EXPECT_EQ(state().waiting, 0.0f);
    EXPECT_EQ(count<SpaceMarker>(), 0u);
    EXPECT_EQ(board_area(), INITIAL_BOARD_AREA);
    // The data open but the install still opening: still nothing.
    app_.insert_resource(OpenedInstall{*fx_.open(), std::nullopt});
    app_.insert_resource(InstallStatus{InstallStatus::Opening{}});
    for (int i = 0; i < 5; ++i) app_.update();
    EXPECT_FALSE(state().started);
}

TEST_F(BoardSetUp, FirstFrameSpawnsThePiecesAndWaitsOnce) {
    tiles(std::nullopt, std::nullopt);
    publish_wall_boxes({WallBox{}});
    vakle::testing::CaptureLog log;
    start();
    // Calm, grounded and waited long enough: the first frame's wait already finds the board still.
    calm();
    app_.world().resource_mut<SetUpState>()->waited = 3.0f;
    app_.update();
    EXPECT_TRUE(state().started);
    EXPECT_TRUE(state().ready);
    EXPECT_EQ(board_area(), model_.frame);
    EXPECT_TRUE(walls().empty());  // a WDT without tiles publishes an empty list
    EXPECT_NE(log.text().find("board: 0 props around the board"), std::string::npos) << log.text();
    EXPECT_EQ(count<SpaceMarker>(), 4u);
    EXPECT_EQ(count<ChoiceArrow>(), 3u);
    EXPECT_EQ(count<StandMarker>(), 1u);
    EXPECT_EQ(count<MoonMarker>(), 3u);
    EXPECT_EQ(count<render::PointLight>(), 2u);
    ASSERT_TRUE(app_.world().has_resource<MoonSpaceMaterial>());

    engine::World& w = app_.world();
    std::vector<const SpaceMarker*> markers(4);
    for (auto [marker, transform] : engine::Query<const SpaceMarker, const engine::Transform>(w, 0, w.change_tick())) {
        markers[marker.space] = &marker;
        EXPECT_EQ(transform.translation, board().positions[marker.space]);
        EXPECT_TRUE(marker.heights.empty());
        EXPECT_EQ(marker.stamp, std::numeric_limits<float>::lowest());
    }
    // Spaces of one kind share their look but not their disc; each kind's look is its own.
    EXPECT_EQ(markers[1]->material, markers[2]->material);
    EXPECT_NE(markers[1]->mesh, markers[2]->mesh);
    EXPECT_NE(markers[0]->material, markers[1]->material);
    EXPECT_NE(markers[3]->material, markers[1]->material);
    EXPECT_NE(markers[0]->material, app_.world().resource<MoonSpaceMaterial>()->handle);
    const render::Material* look = renderer()->materials().get(markers[3]->material);
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(look->base.unlit);
    EXPECT_EQ(look->base.depth_bias, 40.0f);
    EXPECT_TRUE(renderer()->images().get(look->base.base_color_texture) != nullptr);

    // The moons and the ring marker stand at the mean of the spaces; the lights 1.9 above them.
    for (auto [moon, transform, look_of] :
         engine::Query<const MoonMarker, const engine::Transform, const engine::Visibility>(w, 0, w.change_tick())) {
        EXPECT_EQ(transform.translation, vec3(35.0f, 13.0f, 20.0f)) << int(moon.form);
        EXPECT_EQ(look_of, engine::Visibility::Hidden);
    }
    for (auto [light, transform, parent] :
         engine::Query<const render::PointLight, const engine::Transform, const engine::ChildOf>(w, 0, w.change_tick())) {
        EXPECT_EQ(transform.translation, vec3(0.0f, 1.9f, 0.0f));
        EXPECT_NEAR(light.intensity, 26000.0f / (4.0f * 3.14159265f), 0.01f);
        EXPECT_EQ(light.range, 11.0f);
        EXPECT_NE(w.get<MoonMarker>(parent.parent), nullptr);
    }
    const auto* camera = w.get<quorvex_render::camera::OrbitCamera>(camera_);
    EXPECT_EQ(camera->min_distance, 6.0f);
    EXPECT_EQ(camera->max_distance, 260.0f);
    EXPECT_TRUE(camera->user_control);

    // Later frames spawn nothing more.
    for (int i = 0; i < 5; ++i) app_.update();
    EXPECT_EQ(count<SpaceMarker>(), 4u);
}

TEST_F(BoardSetUp, MissingWdtStillSpawnsAndPublishesAnEmptyList) {
    publish_wall_boxes({WallBox{}});
    vakle::testing::CaptureLog log;
    start();
    app_.update();
    EXPECT_TRUE(state().started);
    EXPECT_EQ(count<SpaceMarker>(), 4u);
    EXPECT_FALSE(board_walls_ready());
    EXPECT_EQ(log.text().find("props around the board"), std::string::npos) << log.text();
}

TEST_F(BoardSetUp, PropsAroundTheBoard) {
    // West tile: a hedge on the board, a bush 9 yards off it (kept), a bush 11 off (not), a solid
    // tree, a fence whose collision stays low, a model that does not parse; the hall whose set 1
    // is asked for, and a root that is missing, twice. East tile: the same hall at the same place
    // again, the same hall elsewhere asking for set 0, and a far hall with one doodad near the board.
    sw::WmoRootSpec hall;
    hall.doodad_sets = {{"set 0", 0, 2}, {"set 1", 2, 1}};
    hall.doodad_ids = {BUSH, 0, HEDGE};
    hall.doodads = {doodad(0, 1.0f, 1.0f), doodad(1, 2.0f, 2.0f), doodad(2, 3.0f, 3.0f)};
    fx_.writer.add(HALL, sw::wmo_root(hall));
    sw::WmoRootSpec far;
    far.doodad_sets = {{"set 0", 0, 2}};
    far.doodad_ids = {FENCE, BUSH};
    far.doodads = {doodad(0, 0.0f, 200.0f), doodad(1, 0.0f, 0.0f)};  // one lands on the board, one stays by the hall
    fx_.writer.add(FAR_HALL, sw::wmo_root(far));
    const auto west = sw::adt_obj({}, {model_at(HEDGE, 20.0f, 50.0f), model_at(BUSH, -9.0f, 50.0f), model_at(BUSH, -11.0f, 50.0f),
                                       model_at(TREE, 60.0f, 60.0f), model_at(FENCE, 70.0f, 70.0f), model_at(MISSING_MODEL, 80.0f, 80.0f)},
                                  {}, {object_at(HALL, 10.0f, 10.0f, 1), object_at(MISSING_ROOT, 15.0f, 15.0f, 0),
                                       object_at(MISSING_ROOT, 16.0f, 16.0f, 0)});
    const auto east = sw::adt_obj({}, {}, {},
                                  {object_at(HALL, 10.0f, 10.0f, 1), object_at(HALL, 90.0f, 10.0f, 0),
                                   object_at(FAR_HALL, 300.0f, 50.0f - 200.0f, 0)});
    tiles(west, east);
    vakle::testing::CaptureLog log;
    start();
    app_.update();
    // Hedge and bush 9 off; the fence; the hall at (10, 10) once: set 0's bush, set 1's hedge; the
    // hall at (90, 10): set 0's bush; the far hall: its fence on the board.
    EXPECT_EQ(wall_tags(), (std::multiset<std::uint32_t>{HEDGE, BUSH, FENCE, BUSH, HEDGE, BUSH, FENCE}));
    EXPECT_NE(log.text().find("board: 7 props around the board"), std::string::npos) << log.text();
    // The hedge on the board: the placement's base turn of 180 degrees about the up axis.
    const auto boxes = walls();
    const auto hedge = std::find_if(boxes.begin(), boxes.end(), [](const WallBox& b) { return b.tag == HEDGE; });
    ASSERT_NE(hedge, boxes.end());
    EXPECT_NEAR(hedge->centre_x, 20.0f, 1e-2f);
    EXPECT_NEAR(hedge->centre_z, 50.0f, 1e-2f);
    EXPECT_NEAR(hedge->half_u, 1.5f, 1e-4f);
    EXPECT_NEAR(hedge->half_v, 0.5f, 1e-4f);
    EXPECT_NEAR(hedge->top, 1.5f, 1e-4f);
}

TEST_F(BoardSetUp, CutObjectFilesAndShortTileTablesGiveWhatIsWhole) {
    // The west file cut inside its map-object records: the models before it still count. The
    // east tile lies beyond a tile table cut short, which is skipped.
    auto west = sw::adt_obj({}, {model_at(HEDGE, 20.0f, 50.0f)}, {}, {object_at(HALL, 10.0f, 10.0f, 0)});
    west.resize(west.size() - 10);
    tiles(west, std::nullopt, 2081);
    start();
    app_.update();
    EXPECT_EQ(wall_tags(), (std::multiset<std::uint32_t>{HEDGE}));
}

TEST_F(BoardSetUp, TilesOutsideTheGridAreSkipped) {
    model_.frame = {-40000.0f, -40000.0f, 100.0f, 100.0f};  // rows and columns far past 63
    tiles(sw::adt_obj({}, {model_at(HEDGE, 20.0f, 50.0f)}, {}, {}), std::nullopt);
    start();
    app_.update();
    EXPECT_TRUE(state().started);
    EXPECT_TRUE(walls().empty());
}

TEST_F(BoardSetUp, ReadyAfterThreeCalmSecondsWithEverySpaceGrounded) {
    tiles(std::nullopt, std::nullopt);
    vakle::testing::CaptureLog log;
    start();
    app_.update();
    calm();
    // Steps of 0.125 s: ready on the frame that brings `waited` to 3.0, not at 2.875.
    SetUpState& s = *app_.world().resource_mut<SetUpState>();
    s.waited = 2.75f;
    app_.update();
    EXPECT_EQ(state().waited, 2.875f);
    EXPECT_FALSE(state().ready);
    app_.update();
    EXPECT_EQ(state().waited, 3.0f);
    EXPECT_TRUE(state().ready);
    EXPECT_NE(log.text().find("vakle: the board is ready"), std::string::npos);
    EXPECT_EQ(log.text().find("never stood still"), std::string::npos);
}

TEST_F(BoardSetUp, GivesUpAfterNinetySecondsWhenSettleNeverCalms) { expect_give_up(true, false, true); }
TEST_F(BoardSetUp, GivesUpAfterNinetySecondsWithASpaceWithoutGround) { expect_give_up(true, true, false); }
// The wait gives up also when the start space never gets terrain under it.
TEST_F(BoardSetUp, GivesUpAfterNinetySecondsWithoutTerrainUnderTheStart) { expect_give_up(false, true, true); }

// A baked space off its floor by less than would have it placed anew, or without any floor.
TEST_F(BoardSetUp, ABakedSpaceALittleOffItsFloorLetsTheBoardStandStill) { expect_rest(0.4f, false); }
TEST_F(BoardSetUp, ABakedSpaceJustOffItsFloorLetsTheBoardStandStill) { expect_rest(0.3f, false); }
TEST_F(BoardSetUp, ABakedSpaceWithoutAFloorLeavesSettleAtRest) { expect_rest(0.0f, true); }

// A check run whose first settling waited long: after a middle round the wait starts again in
// full, so settle places the moved space before the next round, with no give-up warning.
TEST_F(BoardSetUp, AMiddleRoundWaitsForTheBoardToStandStillAgain) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_CHECK", "");
    for (const char* name : {"VAKLE_FAIR", "VAKLE_BAKE", "VAKLE_WALKMAP", "VAKLE_BOARD", "VAKLE_NO_MIDDLE"}) env.unset(name);
    tiles(std::nullopt, std::nullopt);
    start_settling(build_board(model_, std::nullopt),
                   sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; }).build());
    WALK_MAP.write([](std::optional<quorvex_render::walkmap::WalkMap>& m) { m = sb::small_walk_map(); });
    struct Unload {
        ~Unload() { WALK_MAP.write([](std::optional<quorvex_render::walkmap::WalkMap>& m) { m.reset(); }); }
    } const unload;
    vakle::testing::CaptureLog log;
    app_.update();
    app_.update();
    ASSERT_TRUE(board().settled_once);
    // The wait has gone on for 86 s; settle found space 2's middle 1.0 off its plan.
    app_.world().resource_mut<SetUpState>()->waiting = 86.0f;
    board().moved_spots[2] = board().planned[2] + vec3(1.0f, 0.0f, 0.0f);
    const std::string moved = "board: middle round 1: 1 points moved, placing again";
    while (log.text().find(moved) == std::string::npos && now() < 10.0f) app_.update();
    ASSERT_NE(log.text().find(moved), std::string::npos) << log.text();
    const float round = now();
    EXPECT_LT(state().waiting, 90.0f);
    while (!state().ready && now() < round + 20.0f) app_.update();
    EXPECT_TRUE(state().ready);
    EXPECT_GE(now() - round, LEAST_WAIT);
    EXPECT_GT(board().last_run, round);  // settle placed the moved space before the board was ready
    EXPECT_NEAR(board().positions[2].x, board().planned[2].x, 1e-4f);
    EXPECT_EQ(log.text().find("never stood still"), std::string::npos) << log.text();
}

TEST_F(BoardSetUp, GameBeginsOnceAfterReadyAndTheHandOver) {
    tiles(std::nullopt, std::nullopt);
    vakle::testing::CaptureLog log;
    start();
    app_.world().resource_mut<menu::TitleMenu>()->closing = true;  // handed over before ready
    app_.update();
    EXPECT_EQ(count<Pawn>(), 0u);
    calm();
    app_.world().resource_mut<SetUpState>()->waited = 3.0f;
    app_.update();
    ASSERT_TRUE(state().ready);
    EXPECT_EQ(count<Pawn>(), 0u);  // the ready frame only reports
    for (int i = 0; i < 4; ++i) app_.update();
    EXPECT_TRUE(state().game_begun);
    EXPECT_TRUE(state().pawns_placed);
    EXPECT_EQ(count<Pawn>(), 4u);
    EXPECT_EQ(count<SeatRing>(), 4u);
    EXPECT_EQ(count<quorvex_render::units::FollowGround>(), 4u);
    std::size_t begins = 0;
    for (std::size_t at = log.text().find("vakle: the game begins"); at != std::string::npos;
         at = log.text().find("vakle: the game begins", at + 1))
        ++begins;
    EXPECT_EQ(begins, 1u);
    engine::World& w = app_.world();
    for (auto [pawn, transform, unit] :
         engine::Query<const Pawn, const engine::Transform, const quorvex_render::units::Unit>(w, 0, w.change_tick())) {
        const SeatSpaces seats{0u, 0u, 0u, 0u};
        EXPECT_EQ(transform.translation, seat_spot(board(), 0, pawn.seat, seats));
        EXPECT_EQ(unit.walk_speed, 2.5f);
        EXPECT_EQ(unit.run_speed, 8.5f);
        EXPECT_EQ(unit.acceleration, 5.0f);
    }
    for (auto [ring, look] : engine::Query<const SeatRing, const engine::Visibility>(w, 0, w.change_tick())) {
        EXPECT_FALSE(ring.last.has_value());
        EXPECT_EQ(look, engine::Visibility::Hidden);
        EXPECT_EQ(renderer()->meshes().get(ring.mesh)->vertex_count(), 384u);
    }
}

// ---- the prop reader ----

TEST(WorldProps, WallBoxesOfPlacedModels) {
    struct Case {
        const char* name;
        vec3 min, max;
        std::vector<float> collision;  // heights of the collision triangle's corners; none: no collision
        float scale;
        std::optional<WallBox> box;  // tag 7, centre at the origin unless moved
    };
    const auto box = [](float ax, float az, float hu, float hv, float top) {
        WallBox b;
        b.m0 = ax;
        b.m1 = az;
        b.m2 = -az;
        b.m3 = ax;
        b.half_u = hu;
        b.half_v = hv;
        b.top = top;
        b.tag = 7;
        return b;
    };
    const Case cases[] = {
        {"a hedge 3.0 x 1.0 x 1.5", {-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.5f}, {}, 1.0f, box(0.0f, -1.0f, 1.5f, 0.5f, 1.5f)},
        {"a solid wall", {-1.5f, -0.25f, 0.0f}, {1.5f, 0.25f, 5.0f}, {5.0f}, 1.0f, std::nullopt},
        {"a fence with low collision", {-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 1.5f}, {0.9f}, 1.0f, box(0.0f, -1.0f, 2.0f, 0.1f, 1.5f)},
        {"a fence whose collision reaches 0.5 below its top", {-2.0f, -0.1f, 0.0f}, {2.0f, 0.1f, 1.5f}, {1.0f}, 1.0f, std::nullopt},
        {"a tall model without collision", {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 6.0f}, {}, 1.0f, box(0.0f, -1.0f, 1.0f, 1.0f, 6.0f)},
        {"a pebble", {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 0.3f}, {}, 1.0f, std::nullopt},
        {"a 13-wide model", {-6.5f, -0.5f, 0.0f}, {6.5f, 0.5f, 2.0f}, {}, 1.0f, std::nullopt},
        {"a 12-wide model", {-6.0f, -0.5f, 0.0f}, {6.0f, 0.5f, 2.0f}, {}, 1.0f, box(0.0f, -1.0f, 6.0f, 0.5f, 2.0f)},
        {"a rug", {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.1f}, {}, 1.0f, std::nullopt},
        {"a hedge at scale 2", {-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.5f}, {}, 2.0f, box(0.0f, -1.0f, 3.0f, 1.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorvex_formats::m2::M2 m2;
        m2.bounds_min = {c.min.x, c.min.y, c.min.z};
        m2.bounds_max = {c.max.x, c.max.y, c.max.z};
        if (!c.collision.empty()) {
            m2.collision_indices = {0, 1, 2};
            m2.collision_positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, c.collision[0]}};
        }
        const auto got = prop_wall_box(prop_model(m2), 7, engine::Transform{}.with_scale(vec3(c.scale)), std::nullopt);
        ASSERT_EQ(got.has_value(), c.box.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->m0, c.box->m0, 1e-6f);
        EXPECT_NEAR(got->m1, c.box->m1, 1e-6f);
        EXPECT_NEAR(got->m2, c.box->m2, 1e-6f);
        EXPECT_NEAR(got->m3, c.box->m3, 1e-6f);
        EXPECT_NEAR(got->centre_x, 0.0f, 1e-6f);
        EXPECT_NEAR(got->centre_z, 0.0f, 1e-6f);
        EXPECT_NEAR(got->half_u, c.box->half_u, 1e-5f);
        EXPECT_NEAR(got->half_v, c.box->half_v, 1e-5f);
        EXPECT_NEAR(got->bottom, 0.0f, 1e-6f);
        EXPECT_NEAR(got->top, c.box->top, 1e-5f);
        EXPECT_EQ(got->tag, 7u);
    }
}

TEST(WorldProps, CornersAndAxisOfATurnedPlacement) {
    // A quarter turn about the up axis: model forward (+x) becomes local -z, turned to -x.
    engine::Transform t;
    t.rotation = glm::angleAxis(glm::radians(90.0f), vec3(0.0f, 1.0f, 0.0f));
    t.translation = {10.0f, 2.0f, -4.0f};
    const auto corners = box_corners({-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.0f}, t);
    // Corner 1 (max x, min y, min z): local (0.5, 0, -1.5) turned to (-1.5, 0, -0.5).
    EXPECT_NEAR(corners[1].x, 10.0f - 1.5f, 1e-5f);
    EXPECT_NEAR(corners[1].y, 2.0f, 1e-5f);
    EXPECT_NEAR(corners[1].z, -4.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(corners[6].y, 3.0f, 1e-5f);  // bit 2: max z, the top
    const auto box = prop_wall_box({{-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.0f}, false}, 9, t, std::nullopt);
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->m0, -1.0f, 1e-6f);
    EXPECT_NEAR(box->m1, 0.0f, 1e-6f);
    EXPECT_NEAR(box->half_u, 1.5f, 1e-5f);
    EXPECT_NEAR(box->half_v, 0.5f, 1e-5f);
    EXPECT_NEAR(box->centre_x, 10.0f, 1e-5f);
    EXPECT_NEAR(box->bottom, 2.0f, 1e-5f);
}

TEST(WorldProps, ProbeLineWithinEightYards) {
    const PropModel hedge{{-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 1.5f}, false};
    const PropModel wall{{-1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 5.0f}, true};
    struct Case {
        const char* name;
        PropModel model;
        float away;
        std::string line;  // empty: none
    };
    const Case cases[] = {
        {"7.9 away", hedge, 7.9f, "props probe: model 7 half [1.5, 0.5] 0.0..1.5 solid false at 7.9"},
        {"8.0 away", hedge, 8.0f, ""},
        {"a solid model", wall, 2.0f, "props probe: model 7 half [1.5, 0.5] 0.0..5.0 solid true at 2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::CaptureLog log;
        prop_wall_box(c.model, 7, engine::Transform{}, glm::vec2(c.away, 0.0f));
        if (c.line.empty()) {
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(log.text(), c.line + "\n");
        }
    }
}

TEST(WorldProps, ProbePointFromTheSwitch) {
    const BoardArea frame{100.0f, 200.0f, 50.0f, 60.0f};
    struct Case {
        const char* value;
        std::optional<glm::vec2> probe;
    };
    const Case cases[] = {
        {"30 40", glm::vec2(30.0f - 200.0f, 40.0f - 100.0f)},
        {"30 x 40", glm::vec2(30.0f - 200.0f, 40.0f - 100.0f)},
        {"30", std::nullopt},
        {"30 40 50", std::nullopt},
        {"", std::nullopt},
        {"a b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(props_probe(c.value, frame), c.probe) << c.value;
}

TEST(WorldSetUpStatus, StandStillStatusText) {
    Board board;
    board.all_grounded = true;
    board.last_run = 10.0f;
    board.force = false;
    board.rerun = true;
    board.quiet_since = 9.0f;
    board.retry = {0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(stand_still_status(board, 12.5f),
              "grounded true, last change 2.5 s ago, unsettled false, pending true, held Some(3.5), rough spaces [3, 7]");
    board.quiet_since.reset();
    board.retry.clear();
    EXPECT_EQ(stand_still_status(board, 13.0f),
              "grounded true, last change 3.0 s ago, unsettled false, pending true, held None, rough spaces []");
}

// ---- hero gear ----

TEST(WorldHeroes, GearLeavesOutSkippedAndUnknownItems) {
    support::data::DataFixture fx;
    support::db2::TableBuilder item("Item");
    item.id().column("InventoryType", support::db2::Type::Int);
    support::db2::TableBuilder mods("ItemModifiedAppearance");
    mods.id()
        .column("ItemID", support::db2::Type::Int)
        .column("OrderIndex", support::db2::Type::Int)
        .column("ItemAppearanceID", support::db2::Type::Int);
    support::db2::TableBuilder apps("ItemAppearance");
    apps.id().column("ItemDisplayInfoID", support::db2::Type::Int);
    // The dwarf's eight items, all chests (slot 3) but 16958, a head (slot 0); display 7000 + n.
    for (std::uint32_t n = 0; n < 8; ++n) {
        item.row(16951 + n, {std::int64_t{n == 7 ? 1 : 5}});
        mods.row(100 + n, {std::int64_t{16951 + n}, std::int64_t{0}, std::int64_t{200 + n}});
        apps.row(200 + n, {std::int64_t{7000 + n}});
    }
    fx.add_table(item);
    fx.add_table(mods);
    fx.add_table(apps);
    auto data = fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    struct Case {
        const char* name;
        std::optional<std::string> skip;
        std::vector<std::uint32_t> displays;
    };
    const Case cases[] = {
        {"no skip list", std::nullopt, {7000, 7001, 7002, 7003, 7004, 7005, 7006, 7007}},
        {"an empty skip list", "", {7000, 7001, 7002, 7003, 7004, 7005, 7006, 7007}},
        {"three skipped, a letter and an empty piece ignored", "16951, 16953,x,,+16955", {7001, 7003, 7005, 7006, 7007}},
        {"numbers too large for 32 bits are no items", "4294967296,16952", {7000, 7002, 7003, 7004, 7005, 7006, 7007}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::EnvScope env;
        if (c.skip) env.set("VAKLE_DEV_SKIP_ITEMS", *c.skip);
        else env.unset("VAKLE_DEV_SKIP_ITEMS");
        const auto request = hero_gear(HEROES[0], **data);
        const auto* character = std::get_if<quorvex_render::loading::ModelRequest::Character>(&request.value);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->key.race, 3u);
        EXPECT_EQ(character->key.sex, 0u);
        EXPECT_TRUE(character->key.choices.empty());
        EXPECT_TRUE(character->key.sheaths.empty());
        std::vector<std::uint32_t> displays;
        for (const auto& [slot, display] : character->key.items) {
            displays.push_back(display);
            EXPECT_EQ(static_cast<int>(slot), display == 7007 ? 0 : 3);
        }
        EXPECT_EQ(displays, c.displays);
    }
    // A row the tables do not know at all: a character without items.
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_SKIP_ITEMS");
    const auto bare = hero_gear(HEROES[6], **data);
    EXPECT_TRUE(std::get<quorvex_render::loading::ModelRequest::Character>(bare.value).key.items.empty());
}

TEST(WorldHeroes, TableAndRowsPastIt) {
    EXPECT_EQ(HEROES[1].items, (std::array<std::uint32_t, 8>{16912, 16913, 16914, 16915, 16916, 16917, 16918, 16818}));
    EXPECT_EQ(HEROES[15].key, "hero-zandalari");
    vakle::testing::CaptureLog log;
    EXPECT_EQ(&hero_row(15), &HEROES[15]);
    EXPECT_EQ(&hero_row(16), &HEROES[0]);
    EXPECT_NE(log.text().find("hero 16 is past the hero table"), std::string::npos);
}

}  // namespace
}  // namespace vakle::world
