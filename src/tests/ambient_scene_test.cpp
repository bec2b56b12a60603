// The ambient placement checks: the refusal reasons in order, the ground lift onto drawn
// geometry, the spot search's centres and trace line, walking routes, the prop cell cache and
// the two spot filters.
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ambient/scene.hpp"
#include "ambient_fixture.hpp"
#include "world/statics.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::ambient {
namespace {

namespace qc = quorvex_render::collision;
namespace sb = support::board;
using fixtures::box_at;
using fixtures::Surroundings;
using glm::vec3;

// The standing point that most rows use, at height 0. FAR_SPACE is about 56.6 away from it, so a
// board can hold a space without the distance rule to spaces deciding a row.
constexpr vec3 P{50.0f, 0.0f, 50.0f};
const vec3 FAR_SPACE{90.0f, 0.0f, 90.0f};

class AmbientChecks : public ::testing::Test {
    // gtest builds a new fixture object for each TEST_F, so this member lives for one test.
    // Published wall boxes sit outside any Surroundings and would otherwise outlast the test that
    // set them.
    world::fixtures::ClearedStatics statics_;
};

// Each row starts from flat, empty ground and adds just enough to provoke one answer. Where a
// point breaks several rules, the expected text pins which rule is asked first, so reordering the
// checks in spot_problem can change a result here.
TEST_F(AmbientChecks, SpotProblemNamesTheFirstFailingCheck) {
    struct Case {
        const char* name;
        // Runs on the builder before build(); the scene callback below runs after the scene has
        // been made.
        std::function<void(sb::ZoneBuilder&)> zone;
        std::function<void(Surroundings&, Scene&)> scene;
        vec3 point;
        bool shore;
        // Whether figures count as obstacles: the same pawn 4.7 away refuses the point when true
        // and is ignored when false.
        bool pawns;
        // No value means the point is accepted.
        std::optional<std::string> want;
    };
    const auto none = [](sb::ZoneBuilder&) {};
    const auto plain = [](Surroundings&, Scene&) {};
    // The height is k * (z - 50), which is 0 at P for any k, so P stays on the ground and only its
    // surroundings tilt. k is captured by value because the returned lambda outlives this call.
    const auto slope_z = [](float k) {
        return [k](sb::ZoneBuilder& z) { z.terrain(0, 0, 100, 100, [k](float, float zz) { return k * (zz - P.z); }); };
    };
    // The 3.6 limit is inclusive for passing. Beside a space at z = 50 the sum 53.6f is stored
    // slightly low, and subtracting 50 gives about 3.5999985, which is under 3.6f; at z = 0 no
    // such rounding occurs. In the claims rows the number after the list is the creature's own
    // index: index 1 leaves the claim 1.5 away as a foreign one, while index 0 makes the sole
    // claim its own.
    const std::vector<Case> cases = {
        {"clear ground", none, plain, P, false, true, std::nullopt},
        // The space stands at the terrain's edge (z = 0) so the distances are exact.
        {"space at 3.6 passes", none, [](Surroundings& s, Scene&) { s.board.positions = {{50, 0, 0}}; },
         {50, 0, 3.6f}, false, true, std::nullopt},
        {"space at 3.59", none, [](Surroundings& s, Scene&) { s.board.positions = {{50, 0, 0}}; },
         {50, 0, 3.59f}, false, true, "space"},
        {"stand", none, [](Surroundings&, Scene& sc) { sc.stands = {P + vec3(2.5f, 0, 0)}; }, P, false, true, "stand"},
        {"pawn counted", none, [](Surroundings&, Scene& sc) { sc.pawns = {P + vec3(4.7f, 0, 0)}; }, P, false, true,
         "figure"},
        {"pawn not counted", none, [](Surroundings&, Scene& sc) { sc.pawns = {P + vec3(4.7f, 0, 0)}; }, P, false,
         false, std::nullopt},
        {"walk", none, [](Surroundings&, Scene& sc) { sc.store.walks = {{40, 52.4f, 60, 52.4f}}; }, P, false, true,
         "walk"},
        {"another creature's claim", none,
         [](Surroundings&, Scene& sc) { sc.claims = {{P + vec3(1.5f, 0, 0), P}, 1}; }, P, false, true, "animal"},
        {"its own claim", none, [](Surroundings&, Scene& sc) { sc.claims = {{P}, 0}; }, P, false, true, std::nullopt},
        {"shore without water", none, plain, P, true, true, "no water"},
        {"shore by open water", [](sb::ZoneBuilder& z) { z.water(53, 40, 70, 60, -1.0f); }, plain, P, true, true,
         std::nullopt},
        {"shore by water under a pier",
         [](sb::ZoneBuilder& z) {
             // The water spans x 53 to 70 and z 40 to 60. The floor at 0.5 spans x 51 to 75 and z
             // 30 to 70, so it covers the whole surface and leaves no open water, yet starts 1
             // away from P.
             z.water(53, 40, 70, 60, -1.0f);
             z.solid(sb::floor_quad(51, 30, 75, 70, 0.5f));
         },
         plain, P, true, true, "no water"},
        {"0.4 above water", [](sb::ZoneBuilder& z) { z.water(40, 40, 60, 60, -0.4f); }, plain, P, false, true,
         "over water"},
        {"0.6 above water, nothing drawn", [](sb::ZoneBuilder& z) { z.water(40, 40, 60, 60, 0.0f); }, plain,
         {50, 0.6f, 50}, false, true, "over water"},
        // On the drawn jetty the water checks pass; the ring then finds no floor near the planks.
        {"0.6 above water on a drawn jetty",
         [](sb::ZoneBuilder& z) {
             // Same water and same height as the row before; only the drawn planks differ. They
             // exist for the drawn geometry but not for collision, which moves the refusal from
             // the water check to a later one.
             z.water(40, 40, 60, 60, 0.0f);
             z.drawn_only(sb::floor_quad(45, 45, 55, 55, 0.6f));
         },
         plain, {50, 0.6f, 50}, false, true, "uneven"},
        {"wall box", none,
         [](Surroundings&, Scene&) {
             // The centre is 1.0 away and the half size 0.7, so P stands 0.3 outside the near
             // face: the refusal comes from the clearance around the point, not from being inside
             // the box.
             world::WallBox box;
             box.centre_x = P.x + 1.0f;
             box.centre_z = P.z;
             box.half_u = box.half_v = 0.7f;
             box.bottom = 0.0f;
             box.top = 2.0f;
             world::publish_wall_boxes({box});
         },
         P, false, true, "prop"},
        {"prop beside", none, [](Surroundings& s, Scene&) { s.props = {box_at(P.x + 0.75f, P.z, 0.5f, 0.0f, 2.0f)}; },
         P, false, true, "dressing"},
        {"on a crate", none, [](Surroundings& s, Scene&) { s.props = {box_at(P.x, P.z, 1.0f, 0.0f, 1.0f)}; },
         {50, 1.0f, 50}, false, true, "on something"},
        {"raised over the terrain", none, plain, {50, 0.5f, 50}, false, true, "raised"},
        {"drawn over the head", [](sb::ZoneBuilder& z) { z.drawn_only(sb::cuboid(49, 1.0f, 49, 51, 1.5f, 51)); },
         plain, P, false, true, "drawn"},
        {"wall alongside", [](sb::ZoneBuilder& z) { z.solid(sb::wall_x(50.5f, 48, 52, 0, 3)); }, plain, P, false,
         true, "not walkable"},
        {"solid roof", [](sb::ZoneBuilder& z) { z.solid(sb::ceiling_quad(45, 45, 55, 55, 4.0f)); }, plain, P, false,
         true, "roof"},
        {"drawn roof", [](sb::ZoneBuilder& z) { z.drawn_only(sb::ceiling_quad(45, 45, 55, 55, 5.0f)); }, plain, P,
         false, true, "roof"},
        {"slope 0.7 across the ring", slope_z(0.7f), plain, P, false, true, "uneven"},
        {"slope 0.6 across the ring", slope_z(0.6f), plain, P, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // The wall box row publishes into shared state, not into its own Surroundings. Without
        // this reset its box would still stand beside P for the rows that follow.
        world::fixtures::clear_statics();
        sb::ZoneBuilder zone = fixtures::flat_zone();
        c.zone(zone);
        // The members are the zone, the board, the props and the count of prop lookups. The scene
        // made from s sees later changes to s, so s must outlive it.
        Surroundings s{zone.build(), fixtures::board_with({FAR_SPACE}), {}, 0};
        Scene scene = s.scene();
        // Must follow s.scene(): some rows change the scene itself, others change s.board or
        // s.props behind it, and both kinds have to take effect.
        c.scene(s, scene);
        EXPECT_EQ(spot_problem(scene, c.point, c.shore, c.pawns), c.want) << c.name;
    }
}

// The input height of 7 must not matter: the result takes x from the input and its height from the
// ground. A drawn floor 0.45 up is within reach and lifts the point; one at 0.7 is out of reach,
// so the point stays on the terrain at 0.
TEST_F(AmbientChecks, GroundPointLiftsOntoDrawnGeometryWithinReach) {
    struct Case {
        float rug;  // height of a drawn floor over the terrain; 0 for none
        float want;
    };
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.45f, 0.45f}, Case{0.2f, 0.2f}, Case{0.7f, 0.0f}}) {
        sb::ZoneBuilder zone = fixtures::flat_zone();
        // Skipped for 0, so the first row tests bare terrain and not a drawn floor lying in the
        // same plane.
        if (c.rug > 0.0f) zone.drawn_only(sb::floor_quad(45, 45, 55, 55, c.rug));
        Surroundings s{zone.build(), fixtures::board_with({FAR_SPACE}), {}, 0};
        const Scene scene = s.scene();
        // An absent mode and a mode of 0 must agree on each of these heights.
        for (const std::optional<float> mode : {std::optional<float>{}, std::optional<float>{0.0f}}) {
            const auto g = ground_point(scene, {50, 7, 50}, mode);
            ASSERT_TRUE(g) << c.rug;
            EXPECT_NEAR(g->y, c.want, 0.02f) << c.rug;
            // Together with the line above, this allows an error of 0.02 upwards only: a point
            // below the surface would sink into the drawn floor.
            EXPECT_GE(g->y, c.want) << c.rug;
            EXPECT_EQ(g->x, 50.0f);
        }
    }
    // No terrain, no floor: no ground.
    Surroundings bare{sb::ZoneBuilder{}.build(), fixtures::board_with({}), {}, 0};
    EXPECT_FALSE(ground_point(bare.scene(), P, std::nullopt));
}

// The centre comes from the fixed centre if given, else from the record's near points, else from a
// space on the board. The third row sets both a near point and a fixed centre to prove that the
// fixed one wins.
TEST_F(AmbientChecks, FindSpotDrawsAroundTheRightCentre) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> near;
        std::optional<FixedCentre> fixed;
        vec3 centre;
        // Around a space the band starts at 3.6, the same distance the spot check demands from
        // spaces, so draws are not wasted on points too close to the chosen one.
        float inner;
        float outer;
    };
    // The client point [-50, -40] is the world point (40, 0, 50).
    const Case cases[] = {
        {"near point, default radius", {{-50.0f, -40.0f}}, std::nullopt, {40, 0, 50}, 0.0f, 14.0f},
        {"around a space", {}, std::nullopt, {50, 0, 50}, 3.6f, 10.6f},
        {"fixed centre", {{-50.0f, -40.0f}}, FixedCentre{{60, 0, 40}, 30.0f}, {60, 0, 40}, 0.0f, 30.0f},
    };
    for (const Case& c : cases) {
        Surroundings s{fixtures::flat_zone().build(), fixtures::board_with({{50, 0, 50}}), {}, 0};
        Scene scene = s.scene();
        files::Ambient record;
        record.displays = {1};
        record.near = c.near;
        rules::rng::Rng rng{7};
        std::vector<vec3> seen;
        // Refusing each candidate makes the search use up its eight attempts, and recording them
        // shows where it drew. The filter is asked before the placement checks; otherwise
        // candidates refused there would be absent from the list.
        const auto spot = find_spot(scene, rng, record, c.fixed, [&](vec3 p) {
            seen.push_back(p);
            return false;
        });
        EXPECT_FALSE(spot) << c.name;
        ASSERT_EQ(seen.size(), 8u) << c.name;
        // The farthest draw must pass 30% of the band's width: 4.2 for the first row, 3.6 + 2.1 =
        // 5.7 for the second and 9 for the third. A generator stuck near the inner edge would
        // satisfy the two bounds but fail this.
        float widest = 0.0f;
        for (const vec3& p : seen) {
            const float d = std::hypot(p.x - c.centre.x, p.z - c.centre.z);
            EXPECT_GE(d, c.inner - 1e-3f) << c.name;
            EXPECT_LE(d, c.outer + 1e-3f) << c.name;
            widest = std::max(widest, d);
        }
        // The draws spread over the band, not onto one ring.
        EXPECT_GT(widest, c.inner + 0.3f * (c.outer - c.inner)) << c.name;
    }
    // A board without spaces ends the search at once.
    Surroundings empty{fixtures::flat_zone().build(), fixtures::board_with({}), {}, 0};
    Scene scene = empty.scene();
    rules::rng::Rng rng{7};
    int asked = 0;
    // The filter counts its calls and accepts, so a zero count proves that the search stopped
    // before drawing anything. A missing result alone could also come from candidates refused
    // later.
    EXPECT_FALSE(find_spot(scene, rng, [] {
        files::Ambient a;
        a.displays = {1};
        return a;
    }(), std::nullopt, [&](vec3) { return ++asked, true; }));
    EXPECT_EQ(asked, 0);
}

TEST_F(AmbientChecks, FailedSearchWritesOneTraceLineWithItsTally) {
    // Has to exist before the search runs, or the line would be written uncaught.
    world::fixtures::CaughtLog log;
    Surroundings s{fixtures::flat_zone().build(), fixtures::board_with({{50, 0, 50}}), {}, 0};
    Scene scene = s.scene();
    files::Ambient record;
    record.displays = {1560, 328, 4626};
    record.shore = true;  // no water anywhere
    // A fixed seed makes the eight draws, and so the tally, repeatable.
    rules::rng::Rng rng = board_seeded("dunkelmond");
    // West of the space the filter keeps candidates off; east of it they lack water.
    EXPECT_FALSE(find_spot(scene, rng, record, std::nullopt, [](vec3 p) { return p.x >= 50.0f; }));
    const auto lines = log.with("ambient ");
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    // regex_match must cover the whole line, so extra text or a third reason fails. The elapsed
    // time varies between runs and is matched by shape only; the two counts are captured and must
    // add up to the eight attempts.
    const std::regex form(R"(ambient \[1560, 328, 4626\]: no spot in \d+\.\d ms - \{"kept off": (\d), "no water": (\d)\})");
    ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]), 8);
}

// Samples lie 0.4 apart horizontally, so slope 0.7 rises 0.28 per sample and passes, while slope
// 0.8 rises 0.32 and is refused. In the third row the ground is flat and the goal lies 2.0 from
// the end of a walk.
TEST_F(AmbientChecks, RouteFollowsTheGroundAndRefusesSteps) {
    struct Case {
        const char* name;
        float slope;  // along x
        std::vector<world::Segment> walks;
        bool found;
    };
    const Case cases[] = {
        {"gentle slope", 0.7f, {}, true},
        {"0.32 per sample", 0.8f, {}, false},
        {"walk beside the goal", 0.0f, {{52.0f, 52.0f, 60.0f, 52.0f}}, false},
    };
    for (const Case& c : cases) {
        sb::ZoneBuilder zone;
        // Height 0 at P.x keeps the start on the ground for each slope; the goal 2 along x is then
        // at 2 * slope.
        zone.terrain(0, 0, 100, 100, [k = c.slope](float x, float) { return k * (x - P.x); });
        Surroundings s{zone.build(), fixtures::board_with({FAR_SPACE}), {}, 0};
        Scene scene = s.scene();
        scene.store.walks = c.walks;
        const auto route = route_to(scene, P, {52.0f, 2.0f * c.slope, 50.0f});
        ASSERT_EQ(route.has_value(), c.found) << c.name;
        if (!route) continue;
        // A length of 2.0 in steps of 0.4 gives five steps, and the start counts as a point too,
        // hence six.
        ASSERT_EQ(route->size(), 6u);
        EXPECT_EQ(route->front(), P);
        for (std::size_t i = 1; i < route->size(); ++i) {
            EXPECT_NEAR((*route)[i].x, P.x + 0.4f * static_cast<float>(i), 1e-4f);
            EXPECT_NEAR((*route)[i].y, c.slope * 0.4f * static_cast<float>(i), 1e-3f);
        }
    }
}

TEST_F(AmbientChecks, WalkDistanceToSpacesAndSegments) {
    Surroundings s{fixtures::flat_zone().build(), fixtures::board_with({{0, 0, 0}}), {}, 0};
    Scene scene = s.scene();
    EXPECT_FLOAT_EQ(walk_distance(scene, 3, 4), 5.0f);
    // The space at the origin still counts but is farther off: from (12, 5) it is 13 away, against
    // 2 to the first segment. The second segment has zero length, so projecting onto it must not
    // divide by that length.
    scene.store.walks = {{10, 0, 10, 10}, {20, 20, 20, 20}};
    EXPECT_FLOAT_EQ(walk_distance(scene, 12, 5), 2.0f);   // across the segment
    EXPECT_FLOAT_EQ(walk_distance(scene, 10, 13), 3.0f);  // past its end
    EXPECT_FLOAT_EQ(walk_distance(scene, 20, 19), 1.0f);  // a point segment
    // With neither spaces nor walks the answer is the largest float, so a caller testing for "too
    // close" finds nothing near.
    s.board.positions.clear();
    scene.store.walks.clear();
    EXPECT_EQ(walk_distance(scene, 1, 1), std::numeric_limits<float>::max());
}

// The box reaches 1.0 from its centre, so its side is at x = 41. With a margin of 0.3 the limit is
// 41.3: 41.2 is covered and 42.5 is not.
TEST_F(AmbientChecks, PropCellsAreAskedOncePerCellAndAge) {
    Surroundings s{fixtures::flat_zone().build(), fixtures::board_with({FAR_SPACE}), {box_at(40, 40, 1.0f, 0, 2)}, 0};
    Scene scene = s.scene();
    // The clock is set before the first question because a cell's age counts from the time it was
    // filled.
    scene.store.now = 100.0f;
    EXPECT_TRUE(prop_covers(scene, {40.5f, 0, 40.5f}, 0.0f));
    EXPECT_FALSE(prop_covers(scene, {42.5f, 0, 40.0f}, 0.3f));
    EXPECT_TRUE(prop_covers(scene, {41.2f, 0, 40.0f}, 0.3f));
    EXPECT_EQ(s.lookups, 1);  // one cell, (2, 2)
    EXPECT_FALSE(prop_covers(scene, {50, 0, 40}, 0.3f));
    EXPECT_EQ(s.lookups, 2);  // the cell (3, 2)
    // The height band: a point far above the box is not covered.
    EXPECT_FALSE(prop_covers(scene, {40.0f, 2.0f, 40.0f}, 0.0f));
    // At 7.9 s the stored cell is still used; at exactly 8 s it is looked up again.
    scene.store.now = 107.9f;
    prop_covers(scene, {40, 0, 40}, 0.0f);
    EXPECT_EQ(s.lookups, 2);
    scene.store.now = 108.0f;
    prop_covers(scene, {40, 0, 40}, 0.0f);
    EXPECT_EQ(s.lookups, 3);  // rebuilt at 8 s
    // The refresh replaced the (2, 2) cell in place and stamped it 108 s, while (3, 2) keeps its
    // stamp of 100 s. That difference decides the pruning below: at 132.1 s the ages are 24.1 and
    // 32.1, and only the second is over the limit.
    ASSERT_EQ(scene.store.cells.size(), 2u);
    // Pruning: the (3, 2) cell from 100 s goes after 32 s; a NaN age goes at once.
    prune_prop_cells(scene.store.cells, 132.0f);
    // An age of exactly 32 s is still kept.
    EXPECT_EQ(scene.store.cells.size(), 2u);
    prune_prop_cells(scene.store.cells, 132.1f);
    EXPECT_EQ(scene.store.cells.size(), 1u);
    EXPECT_TRUE(scene.store.cells.contains(prop_cell_of(40, 40)));
    prune_prop_cells(scene.store.cells, std::nanf(""));
    EXPECT_TRUE(scene.store.cells.empty());
    // Negative coordinates round down, so -0.5 belongs to cell -1 and not to cell 0, and NaN maps
    // to 0. Huge values stop at the ends of the 32-bit range, since converting an out-of-range
    // float to an integer is undefined in C++.
    EXPECT_EQ(prop_cell_of(-0.5f, std::nanf("")), (CellKey{-1, 0}));
    EXPECT_EQ(prop_cell_of(1e30f, -1e30f), (CellKey{std::numeric_limits<std::int32_t>::max(),
                                                     std::numeric_limits<std::int32_t>::min()}));
}

TEST_F(AmbientChecks, LandingBounds) {
    const vec3 bird{0, 0, 0};
    struct Case {
        vec3 candidate;
        std::optional<vec3> threat;
        bool ok;
    };
    const Case cases[] = {
        {{5, 0, 0}, std::nullopt, false},     {{5.01f, 0, 0}, std::nullopt, true},
        {{39.9f, 0, 0}, std::nullopt, true},  {{40, 0, 0}, std::nullopt, false},
        {{0, 5.5f, 0}, std::nullopt, true},   {{20, 0, 0}, vec3{12, 0, 0}, true},
        {{20, 0, 0}, vec3{12.1f, 9, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(landing_ok(bird, c.threat, c.candidate), c.ok) << c.candidate.x;
}

// The two functions share the focus, distance, cone, wall and crown rules, and the rows show where
// they part: a view-only wall hides the point for out_of_sight but not for hidden_critter_spot.
TEST_F(AmbientChecks, OutOfSightEdgeCases) {
    const vec3 focus{0, 0, 0};
    const vec3 east{1, 0, 0};
    struct Case {
        const char* name;
        vec3 candidate;  // the eye point is 0.3 higher
        std::optional<CameraView> camera;
        std::function<void(sb::ZoneBuilder&)> zone;
        // Not read in the row without a camera, because that function needs one.
        bool hidden;  // hidden_critter_spot
        bool out;     // out_of_sight
    };
    const auto none = [](sb::ZoneBuilder&) {};
    // Builds a crown reaching r from c in each direction, with the foliage starting at its very
    // bottom. c and r are captured by value since the lambda is stored in the table.
    const auto crown_at = [](vec3 c, float r) {
        return [c, r](sb::ZoneBuilder& z) {
            quorvex_render::sight::Crown crown;
            crown.centre_x = c.x;
            crown.centre_z = c.z;
            crown.radius_u = crown.radius_v = r;
            crown.bottom = c.y - r;
            crown.crown_base = c.y - r;
            crown.top = c.y + r;
            z.crown(crown);
        };
    };
    const float nan = std::nanf("");
    // In the first rows the camera is far off and faces away, so only the 12 unit rule around the
    // focus can answer "seen"; it is measured flat, as the point 40 overhead shows. From x = -44
    // the eye is exactly 64 away along x, so the cosine equals the forward vector's x and 0.55
    // tests the edge itself. A NaN forward fails that comparison and falls through to the sight
    // line.
    const std::vector<Case> cases = {
        {"exactly 12 from the focus", {12, -0.3f, 0}, CameraView{{200, 0, 0}, east}, none, false, false},
        {"straight above the focus", {0, 40, 0}, CameraView{{200, 0, 0}, east}, none, false, false},
        {"a little farther, the camera far", {12.01f, -0.3f, 0}, CameraView{{200, 0, 0}, east}, none, true, true},
        {"no camera", {30, 0, 0}, std::nullopt, none, false, true},
        {"eye exactly 90 away goes on and is seen", {20, -0.3f, 0}, CameraView{{-70, 0, 0}, east}, none, false, false},
        {"eye 90.5 away", {20.5f, -0.3f, 0}, CameraView{{-70, 0, 0}, east}, none, true, true},
        {"cone edge 0.55 goes on and is seen", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, {0.55f, 0.8351647f, 0}}, none,
         false, false},
        {"just outside the cone", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, {0.5499f, 0.8352306f, 0}}, none, true, true},
        {"behind the camera", {20, -0.3f, 0}, CameraView{{40, 0, 0}, east}, none, true, true},
        {"NaN forward goes on and is seen", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, {nan, nan, nan}}, none, false,
         false},
        {"eye at the camera", {20, -0.3f, 0}, CameraView{{20, 0, 0}, east}, none, true, true},
        {"collision wall between", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, east},
         [](sb::ZoneBuilder& z) { z.solid(sb::wall_x(0, -5, 5, -5, 5)); }, true, true},
        {"view wall between", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, east},
         [](sb::ZoneBuilder& z) { z.view_solid(sb::wall_x(0, -5, 5, -5, 5)); }, false, true},
        {"foliage crown between", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, east}, crown_at({-12, 0, 0}, 2.0f), true,
         true},
        {"crown around the camera (step 0)", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, east},
         crown_at({-44, 0, 0}, 0.3f), true, true},
        {"crown around the eye (step n)", {20, -0.3f, 0}, CameraView{{-44, 0, 0}, east}, crown_at({20, 0, 0}, 0.3f),
         true, true},
        // 0.7 from the eye: two points only, the camera and the eye; a small crown between is missed.
        {"short sight line, crown between", {20, -0.3f, 0}, CameraView{{19.3f, 0, 0}, east},
         crown_at({19.65f, 0, 0}, 0.1f), false, false},
        {"short sight line, crown at the camera", {20, -0.3f, 0}, CameraView{{19.3f, 0, 0}, east},
         crown_at({19.3f, 0, 0}, 0.1f), true, true},
    };
    for (const Case& c : cases) {
        // Starts without terrain, so nothing but the row's own wall or crown can block the line.
        sb::ZoneBuilder zone;
        c.zone(zone);
        const sb::Zone z = zone.build();
        if (c.camera) {
            EXPECT_EQ(hidden_critter_spot(focus, *c.camera, z.collision, z.walls, c.candidate), c.hidden) << c.name;
        }
        // Takes the walls before the collision, the reverse of the call above.
        EXPECT_EQ(out_of_sight(focus, c.camera, z.walls, z.collision, c.candidate), c.out) << c.name;
    }
}

// Needs no cleared statics: these functions work on their arguments alone.
TEST(AmbientGenerator, BoardSeedDrawsAndClientPoints) {
    // h = 0xA5A55A5A * 31 + 'a', wrapping.
    EXPECT_EQ(board_seeded("a").state, 0xA5A55A5Aull * 31u + 97u);
    EXPECT_EQ(board_seeded("").state, 0xA5A55A5Aull);
    std::uint64_t h = 0xA5A55A5Aull;
    // Forty characters overflow 64 bits many times over; unsigned arithmetic wraps, so the
    // expected value is well defined.
    for (int i = 0; i < 40; ++i) h = h * 31u + 'z';
    EXPECT_EQ(board_seeded(std::string(40, 'z')).state, h);
    // Two generators with one seed: b reveals the raw number that a turns into its draw.
    rules::rng::Rng a{5}, b{5};
    const std::uint64_t raw = rules::rng::next(b);
    // The shift keeps the top 24 bits, and dividing by 2^24 gives at most 16777215 / 16777216. A
    // float holds that exactly, so the draw cannot round up to 1.
    EXPECT_FLOAT_EQ(unit_draw(a), static_cast<float>(raw >> 40) / 16777216.0f);
    // A third generator, because a and b have already moved on from the first number of this seed.
    rules::rng::Rng c{5};
    EXPECT_EQ(index_draw(c, 7), raw % 7);
    for (int i = 0; i < 1000; ++i) {
        const float u = unit_draw(a);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    // World x is the negated second client value and world z the negated first.
    EXPECT_EQ(map_point({-4010.0f, 6420.0f}), vec3(-6420.0f, 0.0f, 4010.0f));
    // The way back, with the height last: -z gives -4010.5, which rounds away from zero to -4011,
    // -x gives 6420.4 and so 6420, and the height 12.6 becomes 13.
    EXPECT_EQ(client_text({-6420.4f, 12.6f, 4010.5f}), "[-4011, 6420, 13]");
}

}  // namespace
}  // namespace vakle::ambient
