/*
 * Exercises the stricter rules for placing spaces: no stairs under a spot, ground clean enough for
 * a stand, a clear view for the camera and limits on how sharply the way may bend. The first tests
 * call the rules directly, the settle tests run the whole placement with a prepared walk map.
 * Those depend on environment variables and on the global walk map, so the order in which both are
 * set matters. The last test covers which variables switch on the lines that explain a refusal.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/water.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/queries.hpp"
#include "world/spot_search.hpp"
#include "world/strict.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace sb = support::board;
using glm::vec3;

// The standard zone's walk map over x 10..70, z 10..60.
WalkMap standard_walk_map(const sb::Zone& zone) {
    auto built = WalkMap::build(zone.terrain, zone.collision, quorvex_render::water::WaterLevels{}, 10.0f, 10.0f,
                                70.0f, 60.0f);
    // Throws because a function with a return value cannot use ASSERT macros. gtest turns the
    // exception into a failure with the build error as its text.
    if (!built) throw std::runtime_error(built.error().text);
    return std::move(*built);
}

void put_walk_map(std::optional<WalkMap> map) {
    WALK_MAP.write([&](std::optional<WalkMap>& slot) { slot = std::move(map); });
}

// Zone and walk map are built once per suite and shared, so a test that marks stairs must work on
// a copy of the map. The derived suite inherits both suite functions and builds and frees a pair
// of its own.
class StrictTests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zone_ = new sb::Zone(sb::standard_zone());
        walk_ = new WalkMap(standard_walk_map(*zone_));
    }
    static void TearDownTestSuite() {
        delete walk_;
        delete zone_;
    }
    static sb::Zone* zone_;
    static WalkMap* walk_;
    fixtures::ClearedStatics statics_;
};
sb::Zone* StrictTests::zone_ = nullptr;
WalkMap* StrictTests::walk_ = nullptr;

// The first node of the flight in the strip that the walk map classes as stairs or a step.
std::optional<vec3> stair_node(const WalkMap& map) {
    for (std::int32_t cx = 50; cx < 60; ++cx) {
        const auto cell = map.cell_of(static_cast<float>(cx) + 0.5f, sb::places::STRIP_Z);
        const auto [first, last] = map.cell_range(cell.first, cell.second);
        for (auto n = first; n < last; ++n)
            if (map.nodes[n].step == 2 || map.nodes[n].step == 3) return map.node_position(n, cell.first, cell.second);
    }
    return std::nullopt;
}

TEST_F(StrictTests, StepsAndStandGroundOnStairsAndFlatGround) {
    const auto found = stair_node(*walk_);
    ASSERT_TRUE(found.has_value()) << "the strip's flight has no stair nodes";
    const vec3 stairs = *found;
    const vec3 flat{20.0f, 0.0f, 50.0f};
    EXPECT_TRUE(on_steps(walk_, stairs));
    EXPECT_FALSE(on_steps(walk_, flat));
    EXPECT_FALSE(on_steps(nullptr, stairs));
    // A stair cell only under the ring point 0.9 off (k = 0) counts as well.
    WalkMap marked = *walk_;
    // From x 18.3 the ring point lies at 18.3 + 0.9 = 19.2, inside the marked cell around 19.5.
    // From 17.3 it lies at 18.2, one cell short, so the spot is free.
    fixtures::mark_stairs(marked, 19.5f, 50.5f, 0.1f);
    EXPECT_TRUE(on_steps(&marked, vec3(18.3f, 0.0f, 50.2f)));
    EXPECT_FALSE(on_steps(&marked, vec3(17.3f, 0.0f, 50.2f)));

    struct Case {
        vec3 spot;
        bool stand;
        const WalkMap* map;
        bool clean;
    };
    // The rule applies only to spots meant for a stand and only with a walk map; otherwise the
    // answer is clean, even on stairs. The last case has no stairs and fails because of the wall.
    for (const Case c : {Case{stairs, true, walk_, false}, Case{flat, true, walk_, true},
                         Case{stairs, false, walk_, true}, Case{stairs, true, nullptr, true},
                         Case{vec3(24.5f, 0.0f, 6.0f), true, walk_, false} /* half of it on the wall */}) {
        SCOPED_TRACE(::testing::Message() << c.spot.x << " stand " << c.stand);
        EXPECT_EQ(stand_ground_clean(c.map, c.spot, c.stand), c.clean);
    }
}

TEST_F(StrictTests, CameraSeesOpenGroundButNotUnderACrownOrIndoors) {
    EXPECT_TRUE(camera_sees(zone_->walls, zone_->collision, zone_->terrain, sb::places::OPEN));
    EXPECT_FALSE(camera_sees(zone_->walls, zone_->collision, zone_->terrain, sb::places::CROWN));
    EXPECT_FALSE(camera_sees(zone_->walls, zone_->collision, zone_->terrain, sb::places::HOUSE));
}

// The bend is measured twice. The far turn uses points at least 4.0 away and may exceed the
// planned turn by 30 degrees, the near turn uses the closest route points and must stay below 120.
// At z 1.8 the far turn is only about 20 degrees, so it is the near one that refuses the spot.
TEST(StrictBends, FarTurnUpToPlannedPlusThirtyAndNearTurnBelowOneTwenty) {
    const Board b = build_board(sb::BoardBuilder()
                                    .space_at(0.0f, 0.0f)
                                    .space_at(10.0f, 0.0f)
                                    .space_at(20.0f, 0.0f)
                                    .leg(0, 1, {{9.0f, 0.0f, 0.0f}})
                                    .leg(1, 2, {{11.0f, 0.0f, 0.0f}})
                                    .build(),
                                std::nullopt);
    const BendContext bend = bend_context(b, 1, b.planned[1]);
    ASSERT_TRUE(bend.sides.has_value());
    EXPECT_EQ(bend.sides->far_in, b.planned[0]);  // the route point 9 lies within 4.0
    EXPECT_NEAR(bend.sides->planned, 0.0f, 1e-3f);
    struct Case {
        float z;
        bool ok;
    };
    // Far turn 2 atan(z / 10): 29.2 at 2.6, 31.3 at 2.8. Near turn 2 atan(z): 62 at 0.6, 122 at 1.8.
    for (const Case c : {Case{0.6f, true}, Case{1.7f, true}, Case{1.8f, false}}) {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(bend_ok(bend, 10.0f, c.z), c.ok);
    }
    // Without the near points (no routes) only the far turn limits.
    const Board plain = fixtures::line_board({{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}}, false);
    const BendContext far = bend_context(plain, 1, plain.planned[1]);
    // With route points 1 away, 2.6 would make a near turn of about 138 degrees and fail. It
    // passes here because this board has no such points.
    EXPECT_TRUE(bend_ok(far, 10.0f, 2.6f));
    EXPECT_FALSE(bend_ok(far, 10.0f, 2.8f));
    // The first space has no previous way: no bend test.
    EXPECT_FALSE(bend_context(plain, 0, plain.planned[0]).sides.has_value());
    EXPECT_TRUE(bend_ok(bend_context(plain, 0, plain.planned[0]), 0.0f, 50.0f));
    // Two equal points give no direction to measure from. The function then returns a plain 90
    // instead of dividing by zero.
    EXPECT_EQ(turn_degrees(vec3(0.0f), vec3(0.0f), vec3(1.0f, 0.0f, 0.0f)), 90.0f);
}

// The settle runs of a lone space on open ground with a walk map whose stair cells are marked.
class StrictSettle : public StrictTests {
protected:
    Board settled(const WalkMap& map, bool check, bool why_steps = false) {
        vakle::testing::EnvScope env;
        env.unset("VAKLE_CHECK").unset("VAKLE_WHY_STEPS");
        if (check) env.set("VAKLE_CHECK", "1");
        if (why_steps) env.set("VAKLE_WHY_STEPS", "");
        // The board has to be built before the walk map is put in place, or a check run would
        // settle without one. The map is taken out again at the end, so it does not reach the next
        // run.
        Board board = fixtures::line_board({{20.0f, 50.0f}}, false);  // under VAKLE_CHECK it empties the walk map
        put_walk_map(map);
        fixtures::SettleApp app(sb::standard_zone(), std::move(board));
        EXPECT_TRUE(app.settle_down());
        put_walk_map(std::nullopt);
        return app.board();
    }
};

// Both runs get the same marked map and differ only in VAKLE_CHECK. Without it the space stays on
// its plan point although that lies on stairs.
TEST_F(StrictSettle, StrictOnlyInACheckRunWithAWalkMap) {
    WalkMap marked = *walk_;
    fixtures::mark_stairs(marked, 20.0f, 50.0f, 1.0f);
    const Board played = settled(marked, false);
    EXPECT_EQ(played.positions[0], vec3(20.0f, 0.0f, 50.0f));
    const Board checked = settled(marked, true);
    const float off = ground_distance(checked.positions[0], vec3(20.0f, 0.0f, 50.0f));
    EXPECT_GE(off, 1.5f);  // clear of the stairs and the 0.9 ring around the spot
    EXPECT_LE(off, 3.0f);
}

// The marks cover the whole neighbourhood, so all 288 candidates, 12 rings of 24 directions, fail
// for the same reason. The second search drops the strict rules and takes the plan point, so a
// space gets a place even where nothing clean exists.
TEST_F(StrictSettle, NothingStrictPassesSoTheSearchRunsAgainWithoutTheStrictTests) {
    WalkMap stairs = *walk_;
    fixtures::mark_stairs(stairs, 20.0f, 50.0f, 100.0f);
    fixtures::CaughtLog log;
    const Board b = settled(stairs, true, true);
    const auto tallies = log.with("space 0: no spot off the steps within 6 yd - ");
    EXPECT_FALSE(tallies.empty());
    for (const std::string& line : tallies)
        EXPECT_EQ(line, "space 0: no spot off the steps within 6 yd - {\"on steps\": 288}");
    EXPECT_EQ(b.positions[0], vec3(20.0f, 0.0f, 50.0f));
    ASSERT_EQ(b.remembered_offset.size(), 1u);
    EXPECT_TRUE(b.remembered_offset[0].has_value()) << "the second search found the spot";
}

TEST(WhyLines, SpaceNumberAndGating) {
    struct Case {
        const char* why_space;
        const char* why_all;
        bool check;
        std::size_t lines;
    };
    fixtures::ClearedStatics statics;
    // VAKLE_WHY_SPACE must be a single number, where "+1" is accepted and "1,2" is not, and it
    // works outside check runs. VAKLE_WHY_ALL needs VAKLE_CHECK beside it. For the last two, being
    // set is enough, even to an empty text.
    for (const Case c : {Case{"+1", nullptr, false, 1}, Case{"1", nullptr, false, 1}, Case{"1,2", nullptr, false, 0},
                         Case{nullptr, "", false, 0}, Case{nullptr, "", true, 1}}) {
        SCOPED_TRACE(::testing::Message() << (c.why_space ? c.why_space : "-") << " all " << (c.why_all != nullptr)
                                        << " check " << c.check);
        vakle::testing::EnvScope env;
        // All three are removed first, so that values from the surrounding shell cannot switch
        // lines on in a case that expects none.
        env.unset("VAKLE_WHY_SPACE").unset("VAKLE_WHY_ALL").unset("VAKLE_CHECK");
        if (c.why_space) env.set("VAKLE_WHY_SPACE", c.why_space);
        if (c.why_all) env.set("VAKLE_WHY_ALL", c.why_all);
        if (c.check) env.set("VAKLE_CHECK", "");
        fixtures::CaughtLog log;
        // Space 3 stands 2.0 from space 1, whose neighbour it is not.
        fixtures::SettleApp app(
            fixtures::flat(0.0f, 0.0f, 100.0f, 100.0f).build(),
            fixtures::line_board({{20.0f, 50.0f}, {30.0f, 50.0f}, {60.0f, 50.0f}, {80.0f, 50.0f}}, false));
        // Moved after the board was built, so the legs stay as they were: space 3 is joined to
        // space 2 and breaks the spacing to space 1. The expected text gives board coordinates, so
        // engine (30, 50) reads -50.0/-30.0.
        app.board_mut().positions[3] = vec3(32.0f, 0.0f, 50.0f);
        app.frame();
        const auto lines = log.with("why space 1 (pass 0): ");
        EXPECT_EQ(lines.size(), c.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0],
                      "why space 1 (pass 0): another space within the spacing (at -50.0/-30.0, from -50.0/-30.0)");
        }
    }
}

}  // namespace
}  // namespace vakle::world
