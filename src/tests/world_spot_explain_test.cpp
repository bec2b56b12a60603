/*
 * Checks the text report on why a spot of the board picture does or does not take a space: first
 * the parser of the point list, then the lines written for each point. The fixture fills the
 * global water mirror and wall box list, which the report reads beside the terrain and collision
 * passed to it, and empties them afterwards. A point on terrain yields a terrain and fit line,
 * then lines for props close by, then a walk line, so the tests pick lines by index.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/spot_explain.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

// Parts that are no number are dropped before the count: "3,x,4" keeps 3 and 4 and is a place,
// while "5" has one number and "5,6,7" three, so both are left out.
TEST(WorldSpotExplain, PlacesNeedExactlyTwoNumbers) {
    struct Case {
        const char* text;
        std::vector<std::array<float, 2>> want;
    };
    const Case cases[] = {
        {"10,20;5", {{10, 20}}},
        {"10, 20", {{10, 20}}},
        {" 1 ,2 ; 3,x,4 ;5,6,7;", {{1, 2}, {3, 4}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(picture_places(c.text), c.want);
    }
}

class WorldSpotExplanations : public ::testing::Test {
protected:
    void SetUp() override {
        mirror_water(zone_.water);
        publish_wall_boxes({});
    }
    void TearDown() override {
        WATER_MIRROR.write([](auto& m) { m.reset(); });
        publish_wall_boxes({});
    }
    // The picture's corner at the engine origin: east is x, south is z.
    std::vector<std::string> explain(const std::string& text) {
        return spot_explanations(zone_.terrain, zone_.collision, text, BoardArea{0.0f, 0.0f, 100.0f, 100.0f});
    }
    const support::board::Zone zone_ = support::board::standard_zone();
};

TEST_F(WorldSpotExplanations, OpenGroundFitsAndWalks) {
    const std::vector<std::string> want{
        "why (20, 50): terrain Some(0.0), water None, surfaces [(0.0, Ground)], facing [], ground Some(0.0), fit: "
        "Some(None)",
        "why walk (20, 50): walk true, prop false, wet false, roof None, walls []",
    };
    EXPECT_EQ(explain("20,50;5"), want);
    EXPECT_EQ(explain("20, 50"), want);
}

TEST_F(WorldSpotExplanations, FloorsPropsAndWalls) {
    WallBox box;
    box.centre_x = 20.7f;
    box.centre_z = 50.0f;
    box.half_u = 0.5f;
    box.half_v = 0.3f;
    box.top = 3.0f;
    box.tag = 4711;
    WallBox low = box;
    low.top = 0.05f;  // below the band: not listed
    publish_wall_boxes({box, low});
    const auto lines = explain("20,50;15,4;23.8,6");
    // Three lines for the first point, which has a prop beside it, and two for each of the other
    // points.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "why prop (20, 50): model 4711 at [20.7, 50.0] half [0.5, 0.3] heights 0.0..3.0");
    EXPECT_EQ(lines[2], "why walk (20, 50): walk false, prop true, wet false, roof None, walls []");
    // One of the pier's two triangles lies over the point, facing up; the water's edge is within
    // the room probe's reach.
    EXPECT_EQ(lines[3], "why (15, 4): terrain Some(0.0), water Some(0.15), surfaces [(0.0, Bed), (0.6, Bridge)], "
                        "facing [(0.6, true)], ground Some(0.6), fit: Some(Some(\"no ground\"))");
    // 0.2 from the wall at x 24: the walls towards +x and its two diagonals.
    EXPECT_NE(lines[6].find("walls [0, 1, 7]"), std::string::npos) << lines[6];
}

// Without terrain there is nothing to judge, so fit is None. That differs from Some(None), a
// judged spot without objection, and no walk line follows.
TEST_F(WorldSpotExplanations, WaterWithoutTerrainStopsAtTheFirstLine) {
    const support::board::Zone wet = support::board::ZoneBuilder().water(200, 200, 210, 210, 1.0f).build();
    mirror_water(wet.water);
    const auto lines = spot_explanations(wet.terrain, wet.collision, "205,205", BoardArea{0, 0, 300, 300});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("why (205, 205): terrain None, water Some(1.0), ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("facing [], ground None, fit: None"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vakle::world
