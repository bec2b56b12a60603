/*
 * Exercises the process-wide tables that hold wall boxes, stall boxes, the water mirror and the
 * board area, along with the distance and inside queries on them. Publishers replace table
 * contents under a lock and queries read them, possibly from other threads. The fixture empties
 * the box lists and the water mirror before and after each test, because they outlive it. A write
 * that throws leaves its table failed for good, so the tests that fail a global table do so in a
 * child process.
 */
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/schedule.hpp"
#include "world/statics.hpp"
#include "world_tables.hpp"

namespace vakle::world {
namespace {

// An unturned wall box: footprint x 9..11, z -1..1, standing from 0 to 2.
WallBox box_at_ten() {
    WallBox b;
    b.centre_x = 10.0f;
    b.half_u = 1.0f;
    b.half_v = 1.0f;
    b.bottom = 0.0f;
    b.top = 2.0f;
    return b;
}

// A 2 by 2 stall facing +z, so its footprint reaches 1 to each side of the given point, and it
// stands from the point's height to 2 above it.
StallShape stall_at(glm::vec3 p) {
    StallShape s;
    s.size = {2.0f, 2.0f};
    s.position = p;
    s.facing = {0.0f, 0.0f, 1.0f};
    s.height = 2.0f;
    return s;
}

class WorldStatics : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        publish_wall_boxes({});
        STALL_BOXES.write([](auto& list) { list.clear(); });
        WATER_MIRROR.write([](auto& m) { m.reset(); });
    }
};

// After a throw the content may be half changed. The table therefore refuses further writes
// without calling them, and reads give nullopt, so nobody gets to see the 4 that was already
// pushed.
TEST_F(WorldStatics, StaticTableFailsForGoodAfterAThrowingWrite) {
    StaticTable<std::vector<int>> table{{1, 2}};
    EXPECT_TRUE(table.write([](auto& v) { v.push_back(3); }));
    EXPECT_EQ(table.read([](const auto& v) { return v.size(); }), 3u);
    EXPECT_THROW(table.write([](auto& v) {
        v.push_back(4);
        throw std::runtime_error("half way");
    }),
                 std::runtime_error);
    EXPECT_TRUE(table.failed());
    bool ran = false;
    EXPECT_FALSE(table.write([&](auto&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(table.read([](const auto& v) { return v.size(); }), std::nullopt);
    // The lock was released on the way out: a reader on another thread gets through.
    std::thread other([&] { EXPECT_FALSE(table.read([](const auto& v) { return v.empty(); }).has_value()); });
    other.join();
}

TEST_F(WorldStatics, NearHeightBandAndFootprintEdges) {
    publish_wall_boxes({box_at_ten()});
    struct Case {
        const char* name;
        glm::vec3 point;
        float distance;
        bool near;
    };
    // The distance is exclusive and the height band is not symmetric: a point may be up to 2.5
    // under the bottom, but the top must rise clearly above it, by 0.125 and not by 0.05. Off the
    // corner at (11, 1) the point (12, 2) is 1.414 away, so 1.5 reaches it and 1.4 does not.
    // Widening the box by 1.4 on each axis would wrongly count it.
    const Case cases[] = {
        {"beside the box", {8.5f, 0.0f, 0.0f}, 1.0f, true},
        {"exactly the distance away", {8.0f, 0.0f, 0.0f}, 1.0f, false},
        {"inside the footprint", {10.0f, 0.0f, 0.0f}, 0.01f, true},
        {"2.6 under the bottom", {10.0f, -2.6f, 0.0f}, 1.0f, false},
        {"2.5 under the bottom", {10.0f, -2.5f, 0.0f}, 1.0f, true},
        {"top 0.05 above the point", {10.0f, 1.95f, 0.0f}, 1.0f, false},
        {"top 0.125 above the point", {10.0f, 1.875f, 0.0f}, 1.0f, true},
        {"diagonal off a corner", {12.0f, 0.0f, 2.0f}, 1.5f, true},
        {"diagonal just out of reach", {12.0f, 0.0f, 2.0f}, 1.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without stalls in the table both queries must agree. They differ only once stalls are
        // published, which walls_near leaves out.
        EXPECT_EQ(walls_near(c.point, c.distance), c.near);
        EXPECT_EQ(wall_box_near(c.point, c.distance), c.near);
    }
}

TEST_F(WorldStatics, InsideCountsTheEdgeAndWidensByTheMargin) {
    WallBox turned = box_at_ten();
    // Turned by 90 degrees and stretched along u: the footprint runs along world z.
    turned.m0 = 0.0f, turned.m1 = 1.0f, turned.m2 = -1.0f, turned.m3 = 0.0f;
    turned.half_u = 3.0f;
    publish_wall_boxes({turned});
    struct Case {
        glm::vec3 point;
        float margin;
        bool inside;
    };
    // The margin widens the footprint and the height range alike: 3.1 fits within 3 + 0.15, and
    // height 2.1 within 2 + 0.15. Points exactly on an edge count as inside, unlike the exclusive
    // distance of the near queries.
    const Case cases[] = {
        {{10.0f, 1.0f, 3.0f}, 0.0f, true},    // on the edge |u| = half u
        {{10.0f, 1.0f, 3.1f}, 0.0f, false},
        {{10.0f, 1.0f, 3.1f}, 0.15f, true},
        {{11.0f, 1.0f, 0.0f}, 0.0f, true},    // on the edge |v| = half v
        {{11.2f, 1.0f, 0.0f}, 0.0f, false},
        {{10.0f, 2.1f, 0.0f}, 0.0f, false},   // above the top
        {{10.0f, 2.1f, 0.0f}, 0.15f, true},
        {{10.0f, -0.1f, 0.0f}, 0.15f, true},  // under the bottom within the margin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y << "," << c.point.z << " m " << c.margin);
        EXPECT_EQ(inside_wall_box(c.point, c.margin), c.inside);
    }
}

// A space can ignore its own stall by passing the owner number, or no stall by passing nullopt.
// The point is 0.5 from the stall's edge, so with reach 1.0 only the owner decides the result.
TEST_F(WorldStatics, OwnerSkippingLeavesWallBoxes) {
    publish_stall_boxes("b", 7, stall_at({0.0f, 0.0f, 0.0f}), 0);
    EXPECT_TRUE(wall_box_within({1.5f, 0.0f, 0.0f}, 1.0f, std::nullopt));
    EXPECT_FALSE(wall_box_within({1.5f, 0.0f, 0.0f}, 1.0f, 7u));
    EXPECT_TRUE(wall_box_within({1.5f, 0.0f, 0.0f}, 1.0f, 8u));
    EXPECT_FALSE(walls_near({1.5f, 0.0f, 0.0f}, 1.0f));  // stalls are not walls
    // A wall box at the same place is found whatever the owner.
    WallBox wall = box_at_ten();
    wall.centre_x = 0.0f;
    publish_wall_boxes({wall});
    EXPECT_TRUE(wall_box_within({1.5f, 0.0f, 0.0f}, 1.0f, 7u));
}

// One owner has at most one stall in the list. Publishing first removes the owner's old entry and
// then appends the new one, so the order changes too. The list holds stalls of one board at a
// time: a different board name drops whatever was there.
TEST_F(WorldStatics, StallPublishingRules) {
    const auto owners = [] {
        return STALL_BOXES
            .read([](const auto& list) {
                std::vector<std::pair<std::string, std::uint64_t>> out;
                for (const StallBox& s : list) out.emplace_back(s.board, s.owner);
                return out;
            })
            .value();
    };
    using List = std::vector<std::pair<std::string, std::uint64_t>>;
    publish_stall_boxes("a", 1, stall_at({0, 0, 0}), 0);
    publish_stall_boxes("a", 2, stall_at({5, 0, 0}), 0);
    EXPECT_EQ(owners(), (List{{"a", 1}, {"a", 2}}));
    publish_stall_boxes("a", 1, stall_at({9, 0, 0}), 0);  // again: replaces, goes last
    EXPECT_EQ(owners(), (List{{"a", 2}, {"a", 1}}));
    EXPECT_EQ(first_stall_of(1), (StallPlace{9.0f, 0.0f, 0.0f, 1.0f}));
    publish_stall_boxes("a", 2, std::nullopt, 0);  // no shape: removes only
    EXPECT_EQ(owners(), (List{{"a", 1}}));
    publish_stall_boxes("b", 3, stall_at({0, 0, 0}), 0);  // another board: the old ones go
    EXPECT_EQ(owners(), (List{{"b", 3}}));
    EXPECT_EQ(first_stall_of(1), std::nullopt);
}

// The level part of the facing, (3, 4), is scaled to length 1 and gives (0.6, 0.8) for m2 and m3.
// The direction across it, (-0.8, 0.6), goes into m0 and m1. Size 4 by 2 becomes halves of 2 and
// 1, and the top is the base plus the height, 1 + 2.5 = 3.5.
TEST_F(WorldStatics, StallRecordFromItsShape) {
    StallShape s = stall_at({3.0f, 1.0f, 4.0f});
    s.size = {4.0f, 2.0f};
    s.facing = {3.0f, 9.0f, 4.0f};  // the up part is ignored
    s.height = 2.5f;
    publish_stall_boxes("b", 1, s, 42);
    const StallBox got = STALL_BOXES.read([](const auto& l) { return l.at(0); }).value();
    EXPECT_FLOAT_EQ(got.m0, -0.8f);
    EXPECT_FLOAT_EQ(got.m1, 0.6f);
    EXPECT_FLOAT_EQ(got.m2, 0.6f);
    EXPECT_FLOAT_EQ(got.m3, 0.8f);
    EXPECT_EQ(got.centre_x, 3.0f);
    EXPECT_EQ(got.centre_z, 4.0f);
    EXPECT_EQ(got.half_u, 2.0f);
    EXPECT_EQ(got.half_v, 1.0f);
    EXPECT_EQ(got.bottom, 1.0f);
    EXPECT_EQ(got.top, 3.5f);
    EXPECT_EQ(got.tag, 42u);
    // Across the facing is u (half 2), along it v (half 1).
    EXPECT_TRUE(inside_wall_box(glm::vec3(3.0f, 2.0f, 4.0f) + 1.9f * glm::vec3(-0.8f, 0.0f, 0.6f), 0.0f));
    EXPECT_FALSE(inside_wall_box(glm::vec3(3.0f, 2.0f, 4.0f) + 1.9f * glm::vec3(0.6f, 0.0f, 0.8f), 0.0f));

    // With no level part there is no length to divide by, hence the fixed direction.
    s.facing = {0.0f, 1.0f, 0.0f};  // straight up: laid as (1, 0)
    publish_stall_boxes("b", 1, s, 0);
    EXPECT_EQ(first_stall_of(1), (StallPlace{3.0f, 4.0f, 1.0f, 0.0f}));
}

// Distance runs to the stall's centre, not its edge: stall 2 has its edge 2 away, yet a reach of
// 2.9 finds nothing. Stalls 2 and 3 are both 3 away, and the one published earlier wins.
TEST_F(WorldStatics, NearestStallWithin) {
    publish_stall_boxes("b", 1, stall_at({4, 0, 0}), 0);
    publish_stall_boxes("b", 2, stall_at({0, 0, 3}), 0);
    publish_stall_boxes("b", 3, stall_at({-3, 0, 0}), 0);
    EXPECT_EQ(nearest_stall_within({0, 0, 0}, 10.0f), (StallPlace{0.0f, 3.0f, 0.0f, 1.0f}));  // 3 beats 3 later
    EXPECT_EQ(nearest_stall_within({0, 0, 0}, 3.0f), (StallPlace{0.0f, 3.0f, 0.0f, 1.0f}));   // inclusive
    EXPECT_EQ(nearest_stall_within({0, 0, 0}, 2.9f), std::nullopt);
}

// Ready means that the list is not empty. An empty list thus reads as walls not yet there, and
// callers cannot tell it from a board that has none.
TEST_F(WorldStatics, WallsReadyFollowsThePublishedList) {
    EXPECT_FALSE(board_walls_ready());
    EXPECT_FALSE(walls_near({10.0f, 0.0f, 0.0f}, 5.0f));
    publish_wall_boxes({box_at_ten()});
    EXPECT_TRUE(board_walls_ready());
    publish_wall_boxes({});  // the board switch
    EXPECT_FALSE(board_walls_ready());
}

// The area's first two values are a board corner, and the engine axes are these swapped and
// negated: 6457.3 becomes min x -6457.3, and -4014.4 becomes min z 4014.4. Width 280 is then added
// along x and height 321 along z.
TEST_F(WorldStatics, BoardAreaBeforeTheSetUp) {
    EXPECT_EQ(board_area(), (BoardArea{-4014.4f, 6457.3f, 280.0f, 321.0f}));
    const AreaRect r = area_rect(board_area());
    EXPECT_FLOAT_EQ(r.min_x, -6457.3f);
    EXPECT_FLOAT_EQ(r.max_x, -6177.3f);
    EXPECT_FLOAT_EQ(r.min_z, 4014.4f);
    EXPECT_FLOAT_EQ(r.max_z, 4335.4f);
}

// The global tables stay failed for the process, so each failure runs in a child process.
using WorldStaticsDeath = WorldStatics;

// The threadsafe style starts the test binary again for the child, so the parent's tables stay
// usable. Expectations that fail in the child do not count in the parent, which is why all
// conditions are folded into one exit code. A box is published before the table fails, so the
// negative answers cannot come from an empty list.
TEST_F(WorldStaticsDeath, FailedWallListStillTestsStalls) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            publish_wall_boxes({box_at_ten()});
            publish_stall_boxes("b", 1, stall_at({0, 0, 0}), 0);
            fixtures::fail_table(WALL_BOXES);
            publish_wall_boxes({box_at_ten()});  // dropped
            const bool ok = WALL_BOXES.failed() && !board_walls_ready() && !walls_near({8.5f, 0, 0}, 1.0f) &&
                            !inside_wall_box({10, 1, 0}, 0.0f) && inside_wall_box({0, 1, 0}, 0.0f) &&
                            wall_box_near({1.5f, 0, 0}, 1.0f);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The area write throws after it has stored new values. board_area() must then give the initial
// area and not the half-finished {1, 2, 3, 4}.
TEST_F(WorldStaticsDeath, FailedStallAndAreaTables) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            publish_stall_boxes("b", 1, stall_at({0, 0, 0}), 0);
            fixtures::fail_table(STALL_BOXES);
            try {
                BOARD_AREA.write([](BoardArea& a) {
                    a = {1, 2, 3, 4};
                    throw std::runtime_error("area");
                });
            } catch (const std::runtime_error&) {
            }
            publish_stall_boxes("b", 2, stall_at({0, 0, 0}), 0);
            const bool ok = !inside_wall_box({0, 1, 0}, 0.0f) && !wall_box_near({1.5f, 0, 0}, 1.0f) &&
                            !nearest_stall_within({0, 0, 0}, 5.0f) && !first_stall_of(2) &&
                            board_area() == INITIAL_BOARD_AREA;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WorldStatics, ReadersWhileAPublisherReplacesTheLists) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Every published list is whole: either empty or three boxes.
                const auto size = WALL_BOXES.read([](const auto& l) { return l.size(); }).value_or(99);
                if (size != 0 && size != 3) torn.fetch_add(1);
                (void)walls_near({10.0f, 0.0f, 0.0f}, 1.0f);
                (void)inside_wall_box({10.0f, 1.0f, 0.0f}, 0.1f);
                (void)nearest_stall_within({0.0f, 0.0f, 0.0f}, 10.0f);
            }
        });
    // Even rounds publish three boxes and odd rounds none, which makes a partly replaced list
    // visible as a size of 1 or 2. The stall owners run from 0 to 4 and replace their own entries,
    // so 2000 rounds leave exactly five stalls.
    for (int i = 0; i < 2000; ++i) {
        if (i % 2 == 0) publish_wall_boxes({box_at_ten(), box_at_ten(), box_at_ten()});
        else publish_wall_boxes({});
        publish_stall_boxes("b", static_cast<std::uint64_t>(i % 5), stall_at({0, 0, 0}), 0);
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(STALL_BOXES.read([](const auto& l) { return l.size(); }), 5u);
}

// Copying happens only in a frame where the water resource counts as changed. Inserting it counts,
// and so does taking it through resource_mut, which is how the second water area reaches the
// mirror.
TEST_F(WorldStatics, WaterMirrorFollowsTheResourceChanges) {
    engine::App app;
    quorvex_render::water::WaterLevels water;
    water.add(1, 0.0f, 0.0f, 4.0f, 4.0f, 2.0f);
    app.insert_resource(water);
    app.add_systems(engine::UPDATE, engine::sys<&mirror_water_levels>());
    app.update();
    ASSERT_TRUE(water_mirror().has_value());
    EXPECT_EQ(water_mirror()->level_at(1.0f, 1.0f), 2.0f);

    // Without a change the system writes nothing: a mirror cleared behind it stays clear.
    WATER_MIRROR.write([](auto& m) { m.reset(); });
    app.update();
    EXPECT_FALSE(water_mirror().has_value());

    app.world().resource_mut<quorvex_render::water::WaterLevels>()->add(2, 8.0f, 8.0f, 10.0f, 10.0f, 3.0f);
    app.update();
    ASSERT_TRUE(water_mirror().has_value());
    EXPECT_EQ(water_mirror()->level_at(9.0f, 9.0f), 3.0f);
}

}  // namespace
}  // namespace vakle::world
