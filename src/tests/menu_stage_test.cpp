#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "menu/stage.hpp"
#include "support/board.hpp"
#include "tests/world_settle_fixture.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::menu {
namespace {

namespace sb = support::board;

constexpr glm::vec3 START{50, 0, 50};

class HeroStageTest : public ::testing::Test {
protected:
    void SetUp() override { world::publish_wall_boxes({}); }
    void TearDown() override { world::publish_wall_boxes({}); }
};

sb::ZoneBuilder flat(float height) {
    sb::ZoneBuilder b;
    b.terrain(0, 0, 100, 100, [height](float, float) { return height; });
    return b;
}

HeroStage find(const sb::Zone& zone) {
    return find_hero_stage(START, &zone.terrain, &zone.collision.store.get(), &zone.walls);
}

TEST_F(HeroStageTest, CandidatesWithinTheStartsLevelTakePart) {
    struct Case {
        float ground;
        bool on_start;
    };
    for (const Case c : {Case{0.0f, false}, Case{0.8f, false}, Case{-0.79f, false}, Case{0.81f, true}, Case{-0.81f, true}}) {
        SCOPED_TRACE(c.ground);
        const HeroStage stage = find(flat(c.ground).build());
        if (c.on_start) {
            EXPECT_EQ(stage, (HeroStage{START, 0.0f, 0.0f}));
        } else {
            // Flat ground everywhere: every pair scores 0.05 x 3; the first (radius 3, angle 0,
            // direction 0) stays the best. (Off zero the terrain's interpolated heights differ in
            // the last bits, which may favour another direction of that candidate.)
            EXPECT_NEAR(stage.spot.x, 53.0f, 1e-4f);
            EXPECT_NEAR(stage.spot.y, c.ground, 1e-4f);
            EXPECT_NEAR(stage.spot.z, 50.0f, 1e-4f);
            if (c.ground == 0.0f) {
                EXPECT_FLOAT_EQ(stage.yaw, 0.0f);
            }
            EXPECT_NEAR(stage.score, 0.15f, 1e-5f);
        }
    }
}

TEST_F(HeroStageTest, BlockedLineCostsTenOnceWhicheverStoreBlocksIt) {
    // A roof at 1.5 over the whole place cuts every line from a head (1.3 up) to its camera (1.9 up).
    const auto roof = [] { return sb::floor_quad(20, 20, 80, 80, 1.5f); };
    struct Case {
        std::string name;
        bool solid;
        bool view;
        float score;
    };
    for (const auto& c : std::vector<Case>{{"open", false, false, 0.15f},
                                           {"collision world", true, false, 10.15f},
                                           {"view walls", false, true, 10.15f},
                                           {"both", true, true, 10.15f}}) {
        SCOPED_TRACE(c.name);
        auto zone = flat(0.0f);
        if (c.solid) zone.solid(roof());
        if (c.view) zone.view_solid(roof());
        EXPECT_NEAR(find(zone.build()).score, c.score, 1e-4f);
    }
}

TEST_F(HeroStageTest, EarlierPairWinsTiesAndAClearDirectionBeatsABlockedOne) {
    // A wall across the first candidate's direction 0 (toward +z): its camera line is cut, the
    // next direction (15 degrees) passes beside the wall's end.
    auto zone = flat(0.0f);
    zone.solid(sb::wall_z(55.0f, 52.0f, 54.0f, 0.0f, 3.0f));
    const HeroStage stage = find(zone.build());
    EXPECT_NEAR(stage.spot.x, 53.0f, 1e-4f);
    EXPECT_NEAR(stage.spot.z, 50.0f, 1e-4f);
    EXPECT_NEAR(stage.yaw, 2.0f * std::numbers::pi_v<float> / 24.0f, 1e-6f);
    EXPECT_NEAR(stage.score, 0.15f, 1e-5f);

    // A wall box beside the first candidates: those within 3.5 drop out and a later angle wins.
    world::WallBox box;
    box.centre_x = 54.0f;
    box.centre_z = 48.0f;
    box.half_u = box.half_v = 0.5f;
    box.bottom = -2.0f;
    box.top = 3.0f;
    world::publish_wall_boxes({box});
    const HeroStage beside = find(flat(0.0f).build());
    EXPECT_FALSE(world::wall_box_near(beside.spot, 3.5f));
    EXPECT_GT(glm::length(glm::vec2(beside.spot.x - 54.0f, beside.spot.z - 48.0f)), 3.5f);
    EXPECT_NEAR(world::ground_distance(beside.spot, START), 3.0f, 1e-4f) << "still on the smallest radius";
}

TEST_F(HeroStageTest, RisingGroundScoresInFrontAndBehind) {
    // Ground rising 0.5 per yard beyond a line (smoothed over the terrain's 4.17-yard quads); the
    // first candidate (53, 0, 50) wins with the first direction whose front points stay on the
    // flat (rise toward +z beyond 56) or whose back points rise at most a yard (rise toward -z
    // beyond 44): 75 degrees in both cases, where 60 degrees is cut by the rise.
    struct Case {
        std::string name;
        sb::ZoneBuilder::Height height;
        std::uint32_t direction;
    };
    const std::vector<Case> cases{
        {"rise in front", [](float, float z) { return z > 56.0f ? (z - 56.0f) * 0.5f : 0.0f; }, 5},
        {"rise behind", [](float, float z) { return z < 44.0f ? (44.0f - z) * 0.5f : 0.0f; }, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sb::ZoneBuilder zone;
        zone.terrain(0, 0, 100, 100, c.height);
        const HeroStage stage = find(zone.build());
        EXPECT_NEAR(stage.spot.x, 53.0f, 1e-4f);
        EXPECT_NEAR(stage.spot.z, 50.0f, 1e-4f);
        EXPECT_NEAR(stage.yaw, static_cast<float>(c.direction) / 24.0f * 2.0f * std::numbers::pi_v<float>, 1e-6f);
        EXPECT_NEAR(stage.score, 0.15f, 1e-5f);
    }
}

struct StageApp {
    engine::App app;
    sb::Zone zone = flat(0.0f).build();
    StageApp() {
        app.insert_resource(TitleMenu{});
        world::Board board;
        board.positions = {{0, 0, 0}, START};
        app.insert_resource(std::move(board));
        show::BoardGame game;
        game.rules.board.start = 1;
        app.insert_resource(std::move(game));
        app.insert_resource(zone.terrain);
        app.insert_resource(zone.collision);
        app.insert_resource(zone.walls);
        app.add_systems(engine::UPDATE, engine::sys<&place_hero_stage>());
    }
    TitleMenu& menu() { return *app.world().resource_ptr<TitleMenu>(); }
};

TEST_F(HeroStageTest, ChosenOnceWhenTheBoardIsReadyWithItsLogLine) {
    world::fixtures::CaughtLog log;
    StageApp s;
    s.app.update();
    s.app.insert_resource(world::SetUpState{});
    s.app.update();
    EXPECT_FALSE(s.menu().stage_turn);
    EXPECT_TRUE(log.with("menu: heroes stand").empty()) << "nothing before the board is ready";

    s.app.world().resource_mut<world::SetUpState>()->ready = true;
    s.app.update();
    EXPECT_TRUE(s.menu().stage_turn);
    EXPECT_FLOAT_EQ(s.menu().stage_yaw, 0.0f);
    ASSERT_TRUE(s.menu().stage_spot);
    EXPECT_NEAR(s.menu().stage_spot->x, 53.0f, 1e-4f);
    EXPECT_EQ(log.with("menu: heroes stand"),
              std::vector<std::string>{"menu: heroes stand 3.0 yd from the start, seen from 0 degrees (ground 0.2 yd)"});
    s.app.update();
    EXPECT_EQ(log.with("menu: heroes stand").size(), 1u) << "chosen once";

    // Clearing the turn flag chooses again: now without terrain, on the start itself.
    s.app.world().resource_mut<TitleMenu>()->stage_turn = false;
    s.app.insert_resource(quorvex_render::terrain::TerrainHeights{});
    s.app.update();
    EXPECT_EQ(*s.menu().stage_spot, START);
    EXPECT_EQ(log.with("menu: heroes stand").back(),
              "menu: heroes stand 0.0 yd from the start, seen from 0 degrees (ground 0.0 yd)");
}

}  // namespace
}  // namespace vakle::menu
