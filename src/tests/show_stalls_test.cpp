#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show/stall_checks.hpp"
#include "show/stand_scan.hpp"
#include "support/board.hpp"
#include "world/board.hpp"
#include "world/statics.hpp"

namespace vakle::show {
namespace {

using support::board::BoardBuilder;
using support::board::ZoneBuilder;

constexpr glm::vec3 SPACE{30.0f, 0.0f, 30.0f};
constexpr glm::vec3 TO_WALK{0.0f, 0.0f, -1.0f};

// Flat ground over x, z in [0, 64) with a hole near (45, 33); the walk runs along z = 30 from
// x = 10 through the stand's space at x = 30 to x = 50; a lone space stands at (56, 40).
struct Street {
    support::board::Zone zone;
    world::Board board;
    std::vector<files::Stall> stalls;
    std::vector<world::ModelFootprint> models;
    bool free = false;

    explicit Street(ZoneBuilder builder = ZoneBuilder{}) {
        builder.terrain(0.0f, 0.0f, 64.0f, 64.0f, [](float, float) { return 0.0f; }).hole(45.0f, 33.0f);
        zone = builder.build();
        board = world::build_board(BoardBuilder()
                                       .id("street")
                                       .floor(0.0f)
                                       .space_at(10.0f, 30.0f)
                                       .space_at(30.0f, 30.0f)
                                       .space_at(50.0f, 30.0f)
                                       .space_at(56.0f, 40.0f)
                                       .leg(0, 1)
                                       .leg(1, 2)
                                       .build(),
                                   std::nullopt);
        world::publish_wall_boxes({});
        world::publish_stall_boxes("none", 0, std::nullopt, 0);
    }

    PlacementContext context() const {
        return {board, zone.terrain, zone.collision, zone.walls, zone.water, models, stalls, free};
    }
};

// A footprint whose front looks at the walk from `front` away, centred on x.
StallFootprint facing_walk(float x, float front, float width, float depth, float y = 0.0f) {
    return {width, depth, {x, y, 30.0f + front + depth / 2.0f}, TO_WALK};
}

TEST(StallSpotCheck, FirstProblemOfTheFootprint) {
    struct Case {
        const char* name;
        StallFootprint footprint;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases{
        // The own space lies within 3 of the front row but is skipped by the 0.1 rule.
        {"fits beside its own space", facing_walk(30.0f, 2.0f, 1.0f, 0.5f), std::nullopt},
        {"centre 1.05 above the space", facing_walk(30.0f, 2.0f, 1.0f, 0.5f, 1.05f), "not at the space's level"},
        {"front 1.59 from the walk", facing_walk(20.0f, 1.59f, 1.0f, 0.5f), "front on a walk"},
        {"front 8.61 from the walk", facing_walk(20.0f, 8.61f, 1.0f, 0.5f), "front far from the street"},
        {"a corner over a hole", facing_walk(44.0f, 2.5f, 3.0f, 2.0f), "no ground"},
        {"floor 0.5 below the centre", facing_walk(20.0f, 2.0f, 1.0f, 0.5f, 0.5f), "not level"},
        {"front row 1.65 from its space", facing_walk(30.0f, 1.65f, 1.0f, 0.5f), "on its own space"},
        {"within 3 of another space", facing_walk(55.0f, 7.5f, 1.0f, 0.5f), "by a space"},
    };
    const Street street;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stall_spot_problem(street.context(), c.footprint, SPACE, 1u), c.problem);
    }
}

TEST(StallSpotCheck, GridAndBorderPoints) {
    EXPECT_EQ(footprint_grid(1.0f, 0.5f), std::make_pair(2u, 1u));
    EXPECT_EQ(footprint_grid(0.0f, 6.1f), std::make_pair(1u, 11u));
    // A walk along x = 40 crossing under a 4 x 4 footprint: only border points count as "on a
    // walk", an inner point on the walk is fine.
    Street street;
    street.board = world::build_board(BoardBuilder()
                                          .id("street")
                                          .floor(0.0f)
                                          .space_at(30.0f, 30.0f)
                                          .space_at(40.0f, 20.0f)
                                          .space_at(40.0f, 56.0f)
                                          .leg(0, 1)
                                          .leg(1, 2)
                                          .build(),
                                      std::nullopt);
    const StallFootprint over{4.0f, 4.0f, {40.0f, 0.0f, 38.0f}, {1.0f, 0.0f, 0.0f}};
    const PlacementContext context = street.context();
    const glm::vec3 space{30.0f, 0.0f, 30.0f};
    EXPECT_EQ(footprint_point_problem(context, over, space, 0u, 3, 3), std::nullopt);
    EXPECT_EQ(footprint_point_problem(context, over, space, 0u, 0, 3), "on a walk");
    EXPECT_EQ(footprint_point_problem(context, over, space, 0u, 7, 3), "on a walk");
}

TEST(StallSpotCheck, PropsDressingAndCollision) {
    Street street(ZoneBuilder{}.solid(support::board::ceiling_quad(18.0f, 31.0f, 22.0f, 34.0f, 2.0f)));
    const StallFootprint under_roof = facing_walk(20.0f, 2.0f, 1.0f, 0.5f);
    EXPECT_EQ(stall_spot_problem(street.context(), under_roof, SPACE, 1u), "collision over it");

    const StallFootprint open = facing_walk(14.0f, 2.0f, 1.0f, 0.5f);
    world::publish_wall_boxes({world::WallBox{1, 0, 0, 1, 14.0f, 32.6f, 0.5f, 0.2f, 0.0f, 2.0f, 7}});
    EXPECT_EQ(stall_spot_problem(street.context(), open, SPACE, 1u), "a prop");
    world::publish_wall_boxes({});
    // Another stand's stall counts as a prop, the own stand's does not.
    world::StallShape shape{{1.0f, 0.4f}, {14.0f, 0.0f, 32.6f}, {0.0f, 0.0f, 1.0f}, 4.0f};
    world::publish_stall_boxes("street", 1, shape, 0);
    EXPECT_EQ(stall_spot_problem(street.context(), open, SPACE, 1u), std::nullopt);
    EXPECT_EQ(stall_spot_problem(street.context(), open, SPACE, 2u), "a prop");
    world::publish_stall_boxes("street", 1, std::nullopt, 0);

    street.models.push_back({"world/barrel.m2", {14.3f, 32.3f}, {1.0f, 0.0f}, {0.1f, 0.1f}, 0.0f, 1.0f});
    EXPECT_EQ(stall_spot_problem(street.context(), open, SPACE, 1u), "dressing");
    street.models.back().bottom = 1.7f;  // hanging above the stall's band
    street.models.back().top = 3.0f;
    EXPECT_EQ(stall_spot_problem(street.context(), open, SPACE, 1u), std::nullopt);
}

TEST(StreetSeen, WallsCrownsAndModelsOnTheWay) {
    const glm::vec3 p{20.0f, 0.0f, 34.0f};
    {
        const Street street;
        EXPECT_TRUE(street_seen_from(street.board, street.zone.walls, street.models, p));
        const world::Board empty;
        EXPECT_FALSE(street_seen_from(empty, street.zone.walls, street.models, p));
    }
    {
        const Street street(ZoneBuilder{}.view_solid(support::board::wall_z(32.0f, 18.0f, 22.0f, 0.0f, 3.0f)));
        EXPECT_FALSE(street_seen_from(street.board, street.zone.walls, street.models, p));
    }
    {
        // A low hedge drawn only: under the eye line, in the way of the low line.
        const Street street(ZoneBuilder{}.drawn_only(support::board::wall_z(32.0f, 18.0f, 22.0f, 0.0f, 1.0f)));
        EXPECT_FALSE(street_seen_from(street.board, street.zone.walls, street.models, p));
    }
    {
        quorvex_render::sight::Crown crown;
        crown.centre_x = 20.0f;
        crown.centre_z = 32.0f;
        crown.bottom = 0.0f;
        crown.crown_base = 0.5f;
        crown.top = 4.0f;
        const Street street(ZoneBuilder{}.crown(crown));
        EXPECT_FALSE(street_seen_from(street.board, street.zone.walls, street.models, p));
    }
    Street street;
    street.models.push_back({"crate", {20.0f, 32.0f}, {1.0f, 0.0f}, {0.3f, 0.3f}, 0.0f, 1.0f});
    EXPECT_FALSE(street_seen_from(street.board, street.zone.walls, street.models, p));
    // A street 0.5 away takes no model samples, even with the model between.
    street.models.back().centre = {20.0f, 30.25f};
    EXPECT_TRUE(street_seen_from(street.board, street.zone.walls, street.models, {20.0f, 0.0f, 30.5f}));
}

TEST(VendorSpot, ProblemsInOrder) {
    Street street(ZoneBuilder{}.solid(support::board::cuboid(38.0f, 0.0f, 33.5f, 39.0f, 3.0f, 34.5f)));
    street.models.push_back({"world/stall/tent.m2", {26.0f, 33.0f}, {1.0f, 0.0f}, {0.3f, 0.3f}, 0.0f, 2.0f});
    world::publish_wall_boxes({world::WallBox{1, 0, 0, 1, 22.0f, 33.0f, 0.2f, 0.2f, 0.0f, 2.0f, 7}});
    struct Case {
        const char* name;
        glm::vec3 candidate;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases{
        {"open ground", {34.0f, 0.0f, 32.0f}, std::nullopt},
        {"0.3 higher than its space", {34.0f, 0.3f, 32.0f}, "level"},
        {"by a wall box", {22.6f, 0.0f, 33.0f}, "prop"},
        {"in a model grown by 0.35", {26.6f, 0.0f, 33.0f}, "in world/stall/tent.m2"},
        {"beside a wall", {38.5f, 0.0f, 33.1f}, "not walkable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vendor_spot_problem(street.context(), SPACE, c.candidate), c.problem);
    }
    world::publish_wall_boxes({});
}

TEST(StallWater, CountsOnlyWaterWellBelow) {
    // Water over the whole east half: 32 of the 64 samples lie there (more than 21).
    const auto zone = [](float level) {
        return ZoneBuilder{}
            .terrain(0.0f, 0.0f, 64.0f, 64.0f, [](float, float) { return 0.0f; })
            .water(32.5f, 0.0f, 64.0f, 64.0f, level)
            .build();
    };
    const glm::vec3 shore{32.0f, 1.0f, 32.0f};
    EXPECT_TRUE(stall_water_level(zone(0.0f).water, shore));
    // A raised basin (above the point less 0.5) does not count.
    EXPECT_FALSE(stall_water_level(zone(0.6f).water, shore));
    // A strip reached only by three samples of the 22-yard ring is too little.
    const auto strip = ZoneBuilder{}
                           .terrain(0.0f, 0.0f, 64.0f, 64.0f, [](float, float) { return 0.0f; })
                           .water(50.0f, 0.0f, 60.0f, 64.0f, 0.0f)
                           .build();
    EXPECT_FALSE(stall_water_level(strip.water, shore));
}

files::Stall kind(float w, float d, std::optional<bool> by_water = std::nullopt) {
    files::Stall s;
    s.size = {w, d};
    s.by_water = by_water;
    return s;
}

TEST(StandScan, NoKindsOrNoneAllowed) {
    Street street;
    StallFit fit = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    EXPECT_FALSE(fit.fits);
    EXPECT_TRUE(fit.notes.empty());
    EXPECT_EQ(fit.up, glm::vec3(0, 1, 0));
    street.stalls = {kind(2.2f, 3.0f, true)};
    fit = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    EXPECT_FALSE(fit.fits);
    EXPECT_TRUE(fit.notes.empty());
}

TEST(StandScan, SidePassOnTheStreetsOwnGroundNeedsFree) {
    Street street;
    street.stalls = {kind(2.2f, 3.0f)};
    const StallFit bound = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    EXPECT_FALSE(bound.fits);
    ASSERT_TRUE(bound.notes.count("free on the street's own ground"));
    // Both sides, four set-backs, three shifts: every probe on the same ground.
    EXPECT_EQ(bound.notes.at("free on the street's own ground"), 24u);

    street.free = true;
    const StallFit freed = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    ASSERT_TRUE(freed.fits);
    EXPECT_EQ(freed.kind, 0u);
    // The first side (+z), without shift, at the nearest set-back that keeps the front row off
    // the own space: 1.8 puts it right on that limit (kept or refused by the last bit), else 2.3.
    // Open ground behind it: the clear depth is the limit 6.
    EXPECT_NEAR(freed.centre.x, 30.0f, 1e-4f);
    const float setback = freed.centre.z - 30.0f - 1.5f;
    EXPECT_TRUE(std::fabs(setback - 1.8f) < 1e-4f || std::fabs(setback - 2.3f) < 1e-4f) << setback;
    EXPECT_NEAR(freed.cost, 0.8f * setback + 4.0f + 0.3f * 6.0f, 1e-4f);
    EXPECT_NEAR(freed.facing.z, -1.0f, 1e-5f);
    EXPECT_EQ(freed.up, glm::vec3(0, 1, 0));

    // The same kind behind one that is not allowed here: the index adds to the cost.
    street.stalls = {kind(2.2f, 3.0f, true), kind(2.2f, 3.0f), kind(2.2f, 3.0f)};
    const StallFit second = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    ASSERT_TRUE(second.fits);
    EXPECT_EQ(second.kind, 1u);
    EXPECT_NEAR(second.cost, freed.cost + 1.0f, 1e-4f);
}

TEST(StandScan, EdgeAgainstAWallBeatsTheSidePass) {
    // A wall along z = 36 cuts the street's ground: its own patch ends there in a straight edge.
    Street street(ZoneBuilder{}.solid(support::board::wall_z(36.0f, 16.0f, 44.0f, -1.0f, 4.0f)));
    street.stalls = {kind(2.2f, 3.0f)};
    street.free = true;
    const StallFit fit = stand_scan(street.context(), SPACE, {1, 0, 0}, 1u, false);
    ASSERT_TRUE(fit.fits);
    EXPECT_LT(fit.cost, 4.0f);  // no side-pass candidate costs less than 4
    EXPECT_NEAR(fit.facing.z, -1.0f, 0.05f);
    EXPECT_GT(fit.centre.z, 32.0f);
    EXPECT_LT(fit.centre.z, 36.0f - 1.5f);
}

}  // namespace
}  // namespace vakle::show
