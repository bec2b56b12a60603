// The scene audit: one case per tag on small synthetic worlds, the pawn and camera edge cases,
// the diagnostic lines, counting, pictures and the report, and the system over scene changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "audit/audit.hpp"
#include "engine/app.hpp"
#include "minigame_fixture.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"
#include "world/statics.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::audit {
namespace {

namespace qc = quorvex_render::collision;
using minigame::testing::flat_terrain;
using minigame::testing::floor_quad;
using world::fixtures::CaughtLog;

// A vertical wall from height 0 to 40 across x in [x0, x1] at z, or across z at x (along = z).
std::vector<qc::CollisionTriangle> wall_at_z(float z, float x0, float x1) {
    // Two triangles share the diagonal from (x1, 0) to (x0, 40) and fill the rectangle.
    return {{{x0, 0, z}, {x1, 0, z}, {x0, 40, z}}, {{x1, 0, z}, {x1, 40, z}, {x0, 40, z}}};
}
std::vector<qc::CollisionTriangle> wall_at_x(float x, float z0, float z1) {
    return {{{x, 0, z0}, {x, 0, z1}, {x, 40, z0}}, {{x, 0, z1}, {x, 40, z1}, {x, 40, z0}}};
}

// Only x and z of the centre are used; bottom and top are heights in the world, not offsets from
// the centre.
world::WallBox box_around(glm::vec3 c, float half, float bottom, float top) {
    world::WallBox box;
    box.centre_x = c.x;
    box.centre_z = c.z;
    box.half_u = box.half_v = half;
    box.bottom = bottom;
    box.top = top;
    return box;
}

// The synthetic world of one case: terrain, collision, view walls and water, flat ground at 0
// over [-100, 100] unless a case replaces it. Wall boxes are cleared after each case.
class AuditChecks : public ::testing::Test {
protected:
    // Also called by hand between the rows of a table. The wall boxes are published outside the
    // fixture's members, so resetting the members does not remove them and an empty list has to be
    // published.
    void SetUp() override {
        flat_terrain(terrain_, -100.0f, -100.0f, 100.0f, 100.0f, 0.0f);
        world::publish_wall_boxes({});
    }
    void TearDown() override { world::publish_wall_boxes({}); }
    AuditWorld world() const { return {terrain_, collision_, walls_, water_}; }

    // The camera at (0, 3, 8) looking at the focus (0, 1, 0).
    static CameraView camera(glm::vec3 eye = {0, 3, 8}, glm::vec3 focus = {0, 1, 0}) {
        // The default view is sqrt(2^2 + 8^2) = 8.25 from its focus. The matrix and the distance
        // both come from the eye and the focus, so a row that moves the eye stays consistent.
        CameraView v;
        v.eye = eye;
        v.world_from_camera = engine::render::look_at(eye, focus);
        v.projection = engine::render::PerspectiveProjection{};
        v.focus = focus;
        v.distance = glm::distance(eye, focus);
        return v;
    }
    static std::vector<std::string> tags(const std::vector<Finding>& findings) {
        std::vector<std::string> out;
        for (const Finding& f : findings) out.push_back(f.tag);
        return out;
    }

    quorvex_render::terrain::TerrainHeights terrain_;
    quorvex_render::collision::WorldCollision collision_;
    quorvex_render::sight::ViewWalls walls_;
    quorvex_render::water::WaterLevels water_;
};

// The flags in order: on the board, playing, riding. The edge case table below uses the same
// order.
constexpr FrameState BOARD{true, true, false};
constexpr FrameState PLAYING_MINIGAME{false, true, false};

// One row is one world with exactly one fault. A row with a view runs the camera check, one
// without runs the pawn check.
struct TagCase {
    const char* tag;
    // The fixture's parts are passed in one by one because a lambda in a test body cannot reach
    // protected members through an AuditChecks reference.
    std::function<void(AuditChecks&, quorvex_render::terrain::TerrainHeights&, qc::WorldCollision&,
                       quorvex_render::sight::ViewWalls&, quorvex_render::water::WaterLevels&)>
        arrange;
    FrameState frame;
    std::optional<glm::vec3> before;  // seat 0's position in the frame before
    PawnSlots pawns;
    std::optional<CameraView> view;  // camera checks instead of pawn checks
    std::vector<std::size_t> seats;  // seats whose figure counts
    // The size of the fault as the finding reports it, such as the distance jumped or the depth
    // sunk. Faults without a measure give 1.
    float value;
    std::uint64_t seat;
};

// Puts the pawn on seat 0 and leaves the other three seats empty.
PawnSlots one_pawn(glm::vec3 p, bool airborne = false) { return {PawnSlot{p, airborne}, std::nullopt, std::nullopt, std::nullopt}; }

TEST_F(AuditChecks, EveryTagOnItsOwnWorld) {
    const auto nothing = [](AuditChecks&, auto&, auto&, auto&, auto&) {};
    // The eye stays where it is and only the direction turns, so the figure leaves the picture
    // without any wall or ground in between.
    CameraView away = camera();
    away.world_from_camera = engine::render::look_at({0, 3, 8}, {0, 3, 20});  // looking away from the figure
    const std::vector<TagCase> cases = {
        {tag::TELEPORT, nothing, BOARD, glm::vec3{-15, 0, 0}, one_pawn({0, 0, 0}), std::nullopt, {}, 15.0f, 0},
        {tag::THROUGH_COLLISION,
         [](AuditChecks&, auto&, auto& collision, auto&, auto&) {
             // The wall at x = 0.5 cuts the step from -1 to 1. The value is the length of that
             // step, 2, which is too short to count as a teleport.
             qc::register_triangles(collision.store, 1, wall_at_x(0.5f, -5, 5));
         },
         BOARD, glm::vec3{-1, 0, 0}, one_pawn({1, 0, 0}), std::nullopt, {}, 2.0f, 0},
        {tag::THROUGH_DRAWN_WALL,
         [](AuditChecks&, auto&, auto&, auto& walls, auto&) {
             // The same wall, but only among the translucent view triangles: the pawn collides
             // with nothing, yet passes through something that is drawn.
             qc::register_triangles(walls.translucent, 1, wall_at_x(0.5f, -5, 5));
         },
         BOARD, glm::vec3{-1, 0, 0}, one_pawn({1, 0, 0}), std::nullopt, {}, 2.0f, 0},
        {tag::NO_FLOOR, nothing, BOARD, std::nullopt, one_pawn({1000, 0, 1000}), std::nullopt, {}, 1.0f, 0},
        {tag::FLOATS, nothing, BOARD, std::nullopt, one_pawn({0, 1, 0}), std::nullopt, {}, 1.0f, 0},
        {tag::SINKS, nothing, BOARD, std::nullopt, one_pawn({0, -0.5f, 0}), std::nullopt, {}, 0.5f, 0},
        {tag::IN_WATER, [](AuditChecks&, auto&, auto&, auto&, auto& water) { water.add(1, -5, -5, 5, 5, 2.0f); },
         BOARD, std::nullopt, one_pawn({0, 0, 0}), std::nullopt, {}, 1.0f, 0},
        {tag::IN_DECOR,
         [](AuditChecks&, auto&, auto&, auto&, auto&) { world::publish_wall_boxes({box_around({0, 0, 0}, 1, 0, 2)}); },
         BOARD, std::nullopt, one_pawn({0, 0, 0}), std::nullopt, {}, 1.0f, 0},
        {tag::OVERLAP, nothing, PLAYING_MINIGAME, std::nullopt,
         PawnSlots{PawnSlot{{0, 0, 0}}, PawnSlot{{0.5f, 0, 0}}, PawnSlot{{5, 0, 0}}, std::nullopt}, std::nullopt, {},
         0.25f, 0},
        {tag::CAMERA_COVERED,
         [](AuditChecks&, auto&, auto&, auto& walls, auto&) {
             // Stands between the focus at z = 0 and the eye at z = 8. The row lists no seat, so a
             // covered figure cannot be reported as well.
             qc::register_triangles(walls.walls, 1, wall_at_z(1.0f, -5, 5));
         },
         BOARD, std::nullopt, {}, camera(), {}, 1.0f, 0},
        {tag::CAMERA_IN_GROUND, nothing, PLAYING_MINIGAME, std::nullopt, {}, camera({0, 0.1f, 8}), {}, 1.0f, 0},
        {tag::CAMERA_BEHIND_HILL,
         [](AuditChecks&, auto& terrain, auto&, auto&, auto&) {
             // Three strips make a plateau 6 high from z = 10 to 80. The line from the eye to the
             // focus is only 1.1 to 2.1 high over it, so the hill hides the focus while the eye
             // itself stands clear over ground at 0.
             flat_terrain(terrain, -100.0f, -40.0f, 100.0f, 10.0f, 0.0f, 1);
             flat_terrain(terrain, -100.0f, 10.0f, 100.0f, 80.0f, 6.0f, 2);
             flat_terrain(terrain, -100.0f, 80.0f, 100.0f, 160.0f, 0.0f, 3);
         },
         BOARD, std::nullopt, {}, camera({0, 3, 140}), {}, 1.0f, 0},
        {tag::CAMERA_IN_DECOR,
         [](AuditChecks&, auto&, auto&, auto&, auto&) {
             // The box spans x from 0.05 to 0.95 and ends at height 2.95; the eye at (0, 3, 8) is
             // 0.05 outside on both counts.
             world::publish_wall_boxes({box_around({0.5f, 0, 8}, 0.45f, 2, 2.95f)});  // reached by the margin
         },
         BOARD, std::nullopt, {}, camera(), {}, 1.0f, 0},
        {tag::FIGURE_OUT_OF_PICTURE, nothing, PLAYING_MINIGAME, std::nullopt, one_pawn({0, 0, 0}), away, {0}, 1.0f,
         0},
        {tag::CAMERA_AWAY, nothing, BOARD, std::nullopt, one_pawn({10, 0, 0}), camera(), {0}, 1.0f, 0},
        {tag::FIGURE_COVERED,
         [](AuditChecks&, auto&, auto&, auto& walls, auto&) {
             // The line from the eye to the figure passes z = 0.8 at x = 2.7, inside the wall from
             // 2 to 4. The line to the focus stays at x = 0 and is free, so the camera itself is
             // not reported.
             qc::register_triangles(walls.walls, 1, wall_at_z(0.8f, 2, 4));
         },
         BOARD, std::nullopt, PawnSlots{std::nullopt, PawnSlot{{3, 0, 0}}, std::nullopt, std::nullopt}, camera(), {1},
         1.0f, 1},
    };
    ASSERT_EQ(cases.size(), 16u);
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.tag);
        // All rows share one fixture, so everything a row before this one may have changed is
        // emptied; SetUp then lays the flat ground again.
        terrain_ = {};
        collision_ = {};
        walls_ = {};
        water_ = {};
        SetUp();
        c.arrange(*this, terrain_, collision_, walls_, water_);
        Audit audit;
        // A row without an earlier position leaves the seat's entry invalid, and then no movement
        // can be judged.
        if (c.before) audit.last_seen[0] = {true, *c.before};
        std::vector<Finding> found;
        if (c.view)
            check_camera(audit, world(), *c.view, c.pawns, c.seats, c.frame, ShowState{}, found);
        else
            check_pawns(audit, world(), c.pawns, c.frame, found);
        // The whole list is compared, so a second tag raised by the same world fails the row too.
        // The assert also guards the access to found[0] below.
        ASSERT_EQ(tags(found), std::vector<std::string>{c.tag});
        EXPECT_NEAR(found[0].value, c.value, 1e-4f);
        EXPECT_EQ(found[0].seat, c.seat);
        // A fault of the camera alone is placed at the eye; one that concerns a figure is placed
        // at that seat's pawn, even when the camera check finds it.
        const glm::vec3 at = c.view && c.seats.empty() ? c.view->eye : c.pawns[c.seat]->position;
        EXPECT_EQ(found[0].position, at);
        world::publish_wall_boxes({});
    }
}

// The same worlds without their fault give nothing: the tag rows above are not noise.
TEST_F(AuditChecks, CleanWorldGivesNothing) {
    Audit audit;
    // The same step from -1 to 1 as in the wall rows, now with no wall in between.
    audit.last_seen[0] = {true, {-1, 0, 0}};
    std::vector<Finding> found;
    check_pawns(audit, world(), one_pawn({1, 0, 0}), BOARD, found);
    check_camera(audit, world(), camera(), one_pawn({0, 0, 0}), {0}, BOARD, ShowState{}, found);
    EXPECT_EQ(tags(found), std::vector<std::string>{});
    // The check also stores the present position, which the next frame measures its step from.
    EXPECT_TRUE(audit.last_seen[0].valid);
    EXPECT_EQ(audit.last_seen[0].position, glm::vec3(1, 0, 0));
}

TEST_F(AuditChecks, PawnEdgeCases) {
    struct Case {
        const char* what;
        FrameState frame;
        std::optional<glm::vec3> before;
        glm::vec3 now;
        bool airborne;
        bool two_floors;  // no terrain; floors at 0.0 then 2.0 under the pawn
        std::vector<std::string> want;
        float value;
    };
    // With two floors the nearer one counts. At 1.65 the pawn is 0.35 under floor 2 and sinks,
    // while 0.25 under it is tolerated. At 1.0 both are equally far and the lower floor decides.
    // Above a floor 0.3 is tolerated and 0.5 is not.
    const Case cases[] = {
        {"15 units while playing", BOARD, glm::vec3{0, 0, 0}, {15, 0, 0}, false, false, {tag::TELEPORT}, 15.0f},
        {"15 units during a ride", {true, true, true}, glm::vec3{0, 0, 0}, {15, 0, 0}, false, false, {}, 0.0f},
        {"15 units while not playing", {false, false, false}, glm::vec3{0, 0, 0}, {15, 0, 0}, false, false, {}, 0.0f},
        {"0.001 units through a wall", BOARD, glm::vec3{0, 0, 0}, {0.001f, 0, 0}, false, false, {}, 0.0f},
        {"in the air over a gap", BOARD, std::nullopt, {1000, 5, 1000}, true, false, {}, 0.0f},
        {"in the air above the ground", BOARD, std::nullopt, {0, 3, 0}, true, false, {}, 0.0f},
        {"1.0 between floors 0 and 2", BOARD, std::nullopt, {1000, 1.0f, 1000}, false, true, {tag::FLOATS}, 1.0f},
        {"0.5 over floor 0", BOARD, std::nullopt, {1000, 0.5f, 1000}, false, true, {tag::FLOATS}, 0.5f},
        {"0.3 over floor 0", BOARD, std::nullopt, {1000, 0.3f, 1000}, false, true, {}, 0.0f},
        {"1.75 under floor 2", BOARD, std::nullopt, {1000, 1.75f, 1000}, false, true, {}, 0.0f},
        {"1.65 under floor 2 is nearer 2", BOARD, std::nullopt, {1000, 1.65f, 1000}, false, true, {tag::SINKS}, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        collision_ = {};
        // This thin wall is there in every row, and the 15-unit steps cross it as well. They give
        // a teleport or nothing, never a wall fault beside it, and a step of 0.001 is too short to
        // be checked.
        qc::register_triangles(collision_.store, 7, wall_at_x(0.0005f, -5, 5));
        if (c.two_floors) {
            // The floors lie around (1000, 1000), far outside the terrain that ends at 100, so the
            // pawn's height is judged by these two alone.
            auto floors = floor_quad(990, 990, 1010, 1010, 0.0f);
            const auto upper = floor_quad(990, 990, 1010, 1010, 2.0f);
            floors.insert(floors.end(), upper.begin(), upper.end());
            qc::register_triangles(collision_.store, 8, std::move(floors));
        }
        Audit audit;
        if (c.before) audit.last_seen[0] = {true, *c.before};
        std::vector<Finding> found;
        check_pawns(audit, world(), one_pawn(c.now, c.airborne), c.frame, found);
        ASSERT_EQ(tags(found), c.want);
        if (!found.empty()) {
            EXPECT_NEAR(found[0].value, c.value, 1e-5f);
        }
    }
}

TEST_F(AuditChecks, SeatsWithoutAPawnAreForgotten) {
    Audit audit;
    // Seat 2 was seen in the frame before and has no pawn now. If its place were kept, a pawn
    // returning elsewhere would seem to have jumped there.
    audit.last_seen[2] = {true, {5, 0, 5}};
    std::vector<Finding> found;
    check_pawns(audit, world(), one_pawn({0, 0, 0}), BOARD, found);
    EXPECT_FALSE(audit.last_seen[2].valid);
    EXPECT_TRUE(audit.last_seen[0].valid);
}

TEST_F(AuditChecks, CameraLinesAtMostEveryHalfSecond) {
    qc::register_triangles(walls_.walls, 1, wall_at_z(1.0f, -5, 5));
    // Covers the figure on seat 1, so that one check writes both kinds of line.
    qc::register_triangles(walls_.walls, 2, wall_at_z(0.5f, 2, 4));
    CameraView view = camera();
    view.distance = 8.3f;
    view.pitch = 0.24f;
    ShowState show;
    show.note = show::CameraNote{7, "", 8.5f, 9.0f, 10.0f, true};
    show.ride = true;
    show.close = 1.5f;
    Audit audit;
    audit.clock = 12.34f;
    // Has to exist before the first check. It keeps every line from then on, so the counts below
    // are totals and not counts per call.
    CaughtLog log;
    const PawnSlots pawns{std::nullopt, PawnSlot{{3, 0, 0}}, std::nullopt, std::nullopt};
    std::vector<Finding> found;
    check_camera(audit, world(), view, pawns, {1}, BOARD, show, found);
    const std::string guard = "CameraNote { frame: 7, skipped: \"\", distance: 8.5, reach: 9.0, arm: 10.0, sees: true }";
    // The expected text fixes the rounding too: the clock of 12.34 is written as 12.3 and the
    // guard's note appears in both lines.
    EXPECT_EQ(log.with("audit: "),
              (std::vector<std::string>{
                  "audit: camera hidden at 12.3 s: eye [0.0, 3.0, 8.0] focus [0.0, 1.0, 0.0] distance 8.3 pitch 0.24 "
                  "rays [false, false, false, false, false] off-plan 0.07 guard " + guard +
                      " walk false ride true reveal false close 1.5",
                  "audit: figure hidden at 12.3 s: seat 1 chest [3.0, 1.0, 0.0] eye [0.0, 3.0, 8.0] focus [0.0, 1.0, "
                  "0.0] distance 8.3 yaw 0.00 pitch 0.24 guard " + guard + " walk false",
              }));
    EXPECT_EQ(tags(found), (std::vector<std::string>{tag::CAMERA_COVERED, tag::FIGURE_COVERED}));
    audit.clock += 0.4f;  // less than 0.5 s later
    check_camera(audit, world(), view, pawns, {1}, BOARD, show, found);
    // At 12.74 only 0.4 s have passed since the lines at 12.34, so the total is still the first
    // two.
    EXPECT_EQ(log.count("audit: "), 2u);
    // At 12.94 the gap is 0.6 s, so both lines are due again and carry 12.9.
    audit.clock += 0.2f;
    check_camera(audit, world(), view, pawns, {1}, BOARD, show, found);
    EXPECT_EQ(log.count("audit: camera hidden at 12.9 s"), 1u);
    EXPECT_EQ(log.count("audit: figure hidden at 12.9 s"), 1u);
}

// Rays from A that a wall behind the eye blocks: the ray along w reaches past the eye.
TEST_F(AuditChecks, RaysListTheBlockedOnes) {
    qc::register_triangles(walls_.walls, 1, wall_at_z(1.0f, -5, 5));   // covers the look-at point
    qc::register_triangles(walls_.walls, 2, wall_at_z(8.5f, -5, 5));   // behind the eye
    qc::register_triangles(walls_.walls, 3, wall_at_x(0.3f, 3.0f, 9.0f));  // on the +x side
    Audit audit;
    audit.clock = 1.0f;
    CaughtLog log;
    std::vector<Finding> found;
    check_camera(audit, world(), camera(), {}, {}, BOARD, ShowState{}, found);
    // Without this wait for one line, the message of the next check could index an empty list.
    ASSERT_EQ(log.count("audit: camera hidden"), 1u);
    // w points from A to the eye (+z, slightly up); r = w x up points to -x, so eye - 0.7r is on +x.
    EXPECT_EQ(log.count("rays [true, false, true, false, false]"), 1u) << log.with("audit: ")[0];
}

// A minigame gives the scene its name from the intro to the results, whatever begun and waiting
// say. While it loads, the board's name still holds. Without a running minigame the board is a
// scene only once the game has begun and nothing is waited for.
TEST(AuditScene, Names) {
    minigame::Minigame mg;
    mg.kind = minigame::MgKind::Kloppe;
    struct Case {
        std::optional<std::uint8_t> phase;
        bool begun, waiting;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {std::nullopt, true, false, "brett-insel"},  {std::nullopt, false, false, std::nullopt},
        {std::nullopt, true, true, std::nullopt},    {minigame::PHASE_LOADING, true, false, "brett-insel"},
        {minigame::PHASE_INTRO, false, true, "spiel-kloppe"}, {minigame::PHASE_PLAY, true, false, "spiel-kloppe"},
        {minigame::PHASE_RESULTS, false, false, "spiel-kloppe"}, {minigame::PHASE_FINISHED, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // One Minigame serves all rows; a row without a phase passes a null pointer instead, which
        // stands for no minigame.
        if (c.phase) mg.phase = *c.phase;
        EXPECT_EQ(scene_name(c.phase ? &mg : nullptr, "insel", c.begun, c.waiting), c.want)
            << (c.phase ? int(*c.phase) : -1) << c.begun << c.waiting;
    }
}

TEST(AuditCounting, PicturesOfALongFault) {
    Audit audit;
    std::vector<float> taken;
    std::vector<std::string> names;
    for (int frame = 0; frame < 800; ++frame) {  // 400 s in half-second frames
        audit.clock += 0.5f;
        // Two seats have the same fault in each frame, so the tag is counted twice per frame but
        // may ask for one picture only.
        const std::vector<Finding> found{{tag::FLOATS, 2, 0.6f, {1, 2, 3}}, {tag::FLOATS, 3, 0.9f, {4, 5, 6}}};
        for (const std::string& n : pictures_due(audit, count_findings(audit, "brett-insel", 0.5f, found))) {
            names.push_back(n);
            taken.push_back(audit.clock);
        }
        if (frame == 199) {  // a 100 s fault: pictures at 0, 40 and 80 s
            EXPECT_EQ(names, (std::vector<std::string>{"brett-insel-schwebt-1", "brett-insel-schwebt-2",
                                                       "brett-insel-schwebt-3"}));
        }
    }
    // Pictures come 40.5 s apart, because a gap of exactly 40 s is not yet enough and the next
    // frame is half a second later. Ten would fit into the 400 s, so eight is the limit for one
    // fault.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names.back(), "brett-insel-schwebt-8");
    EXPECT_FLOAT_EQ(taken[0], 0.5f);
    EXPECT_FLOAT_EQ(taken[1], 41.0f);
    EXPECT_FLOAT_EQ(taken[2], 81.5f);
    const KindStats& kind = audit.scenes.at("brett-insel").kinds.at(tag::FLOATS);
    EXPECT_EQ(kind.frames, 1600u);
    // Each finding adds the frame's length: 800 frames * 2 seats * 0.5 s = 800 s, twice the time
    // of the scene itself.
    EXPECT_FLOAT_EQ(kind.total, 800.0f);
    EXPECT_FLOAT_EQ(kind.largest, 0.9f);
    ASSERT_TRUE(kind.first.has_value());
    // The first finding is kept as it was, seat 2 with its place, even though seat 3 has the
    // larger value in the same frame.
    EXPECT_EQ(kind.first->seat, 2u);
    EXPECT_FLOAT_EQ(kind.first->at, 0.5f);
    EXPECT_EQ(kind.first->position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(audit.scenes.at("brett-insel").time, 400.0f);
}

TEST(AuditReport, WholeText) {
    Audit audit;
    audit.clock = 3.0f;
    count_findings(audit, "spiel-kloppe", 12.6f, {});
    audit.clock = 20.0f;
    count_findings(audit, "brett-insel", 2.0f,
                   {{tag::TELEPORT, 1, 15.0f, {1.26f, -2.0f, 30.04f}}, {tag::FLOATS, 3, 0.456f, {0, 0, 0}}});
    count_findings(audit, "brett-insel", 0.7f, {{tag::FLOATS, 0, 0.8f, {9, 9, 9}}});
    // Brett-insel comes first although it was counted later and for less time. Its 2.0 + 0.7 s are
    // written as 3 s in the heading and as 2.7 s in the line. The strongest value, 0.80, comes
    // from the second call, while time, seat and place stay those of the first.
    EXPECT_EQ(report_text(audit),
              "# Prüflauf\n"
              "\n## brett-insel (3 s)\n"
              "- schwebt: 2.7 s (2 Bilder), stärkster Wert 0.80, zuerst bei 20 s, Platz 3, Ort 0.0 0.0 0.0\n"
              "- sprung-teleport: 2.0 s (1 Bilder), stärkster Wert 15.00, zuerst bei 20 s, Platz 1, Ort 1.3 -2.0 30.0\n"
              "\n## spiel-kloppe (13 s)\n"
              "sauber\n");
}

TEST(AuditReport, PicturesBesideTheReport) {
    struct Case {
        std::string report, name, want;
    };
    const Case cases[] = {
        {"audit.md", "brett-insel-schwebt-1", "brett-insel-schwebt-1.png"},
        {"runs/today/audit.md", "spiel-kloppe-kein-boden-2", "runs/today/spiel-kloppe-kein-boden-2.png"},
        {"audit.md", "brett-a/b:c-schwebt-1", "brett-a_b_c-schwebt-1.png"},
    };
    // The picture goes into the report's folder. A slash or colon in the scene name becomes an
    // underscore, since a slash would otherwise point into another folder. The generic form
    // compares with forward slashes on every platform.
    for (const Case& c : cases) EXPECT_EQ(picture_path(c.report, c.name).generic_string(), c.want);
}

// The system in an app: scenes, forgotten positions, the report file.
class AuditSystem : public support::workdir::IsolatedFolder {
protected:
    // The base class goes first, so that the relative report path used by the tests lands in the
    // isolated folder.
    void SetUp() override {
        IsolatedFolder::SetUp();
        app_.insert_resource(Audit{});
        app_.insert_resource(engine::Time{});
        world::SetUpState setup;
        // Together with the board id "insel" this makes the scene "brett-insel" from the first
        // frame; without it there would be no scene to count for.
        setup.game_begun = true;
        app_.insert_resource(setup);
        show::BoardGame game;
        game.rules.board.id = "insel";
        app_.insert_resource(std::move(game));
        app_.insert_resource(show::Stage{});
        app_.add_systems(engine::UPDATE, engine::sys<&audit_frame>());
        // Visible and on seat 0; the system finds the pawn through these components.
        pawn_ = app_.world().spawn(world::Pawn{0}, engine::GlobalTransform{}, quorvex_render::units::Unit{},
                                   engine::InheritedVisibility{true});
    }
    // Writes the global matrix directly, as no transform system runs in this app, then gives the
    // frame its length and updates once.
    void frame(glm::vec3 at, float seconds = 1.0f) {
        app_.world().get_mut<engine::GlobalTransform>(pawn_)->matrix = glm::translate(glm::mat4(1.0f), at);
        app_.world().resource_mut<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app_.update();
    }
    const Audit& audit() { return *app_.world().resource<Audit>(); }
    // Gives 0 both for a scene that was never counted and for one without this fault, so a test
    // may ask before anything has happened.
    std::uint32_t teleports(const std::string& scene) {
        const auto s = audit().scenes.find(scene);
        if (s == audit().scenes.end()) return 0;
        const auto k = s->second.kinds.find(tag::TELEPORT);
        return k == s->second.kinds.end() ? 0 : k->second.frames;
    }

    vakle::testing::EnvScope env_;
    engine::App app_;
    engine::Entity pawn_{};
};

TEST_F(AuditSystem, NothingWithoutTheVariable) {
    env_.unset("VAKLE_AUDIT");
    frame({0, 0, 0});
    // A jump of 50 would be a teleport if the audit ran; even the clock has to stay at 0.
    frame({50, 0, 0});
    EXPECT_EQ(audit().clock, 0.0f);
    EXPECT_TRUE(audit().scenes.empty());
}

TEST_F(AuditSystem, BoardMinigameBoardCountsTwoScenesAndForgetsPositions) {
    env_.set("VAKLE_AUDIT", "audit.md");
    frame({0, 0, 0});
    frame({20, 0, 0});
    EXPECT_EQ(teleports("brett-insel"), 1u);
    minigame::Minigame mg;
    // The play phase names the scene after the minigame, so the jump of 80 in the next frame
    // crosses a change of scene.
    mg.phase = minigame::PHASE_PLAY;
    app_.insert_resource(mg);
    frame({100, 0, 0});  // a new scene: no movement check
    frame({101, 0, 0});
    EXPECT_EQ(teleports("spiel-kloppe"), 0u);
    app_.world().remove_resource<minigame::Minigame>();
    frame({0, 0, 0});  // back on the board: forgotten again
    EXPECT_EQ(teleports("brett-insel"), 1u);
    // The second frame after the return has a remembered position again, so this jump of 30
    // counts.
    frame({30, 0, 0});
    EXPECT_EQ(teleports("brett-insel"), 2u);
    EXPECT_EQ(audit().scenes.size(), 2u);
    // Four frames of 1 s ran on the board and two in the minigame; the frames at a change count
    // for the new scene.
    EXPECT_FLOAT_EQ(audit().scenes.at("brett-insel").time, 4.0f);
    EXPECT_FLOAT_EQ(audit().scenes.at("spiel-kloppe").time, 2.0f);
    // A frame without a scene forgets the positions too.
    app_.world().resource_mut<world::SetUpState>()->game_begun = false;
    frame({0, 0, 0});
    EXPECT_FALSE(audit().last_seen[0].valid);
    // The seventh frame had no scene. It adds to the audit's clock but to the time of neither
    // scene.
    EXPECT_FLOAT_EQ(audit().clock, 7.0f);
}

TEST_F(AuditSystem, ReportWrittenOnceTheClockPassesTenSeconds) {
    env_.set("VAKLE_AUDIT", "audit.md");
    frame({0, 0, 0}, 6.0f);
    // At 6 s the report is not due yet; the second frame takes the clock to 12 s.
    EXPECT_FALSE(std::filesystem::exists("audit.md"));
    frame({0, 0, 0}, 6.0f);
    ASSERT_TRUE(std::filesystem::exists("audit.md"));
    // Opened as binary so that line ends are compared exactly as they were written.
    std::ifstream file("audit.md", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), report_text(audit()));
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the text.
    EXPECT_EQ(text.str().rfind("# Prüflauf\n\n## brett-insel (12 s)\n", 0), 0u) << text.str();
    // The time of writing is kept as the clock stood, 12 s, and not as the 10 s mark it passed.
    EXPECT_FLOAT_EQ(audit().report_at, 12.0f);
}

}  // namespace
}  // namespace vakle::audit
