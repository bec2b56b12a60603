/*
 * Checks how the title menu's camera picks its direction, pitch and motion around a scene, with
 * obstacles placed by hand in its way. Obstacles reach the code by two routes: wall boxes through
 * a list published in the world module, solids and crowns through the Obstacles argument built
 * from a zone. The published list outlives a single call, so the fixture empties it around each
 * test and the table tests empty it again per case. The tests follow the order of use: title_view
 * makes a view, choose_flight_yaw stores a direction in the menu, and steer_title_camera then
 * stores a pitch and moves the camera.
 */
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menu/flight.hpp"
#include "support/board.hpp"
#include "world/statics.hpp"

namespace vakle::menu {
namespace {

constexpr float TAU = 2.0f * std::numbers::pi_v<float>;

// Four spaces around the origin: the circle's centre is the origin, the view's focus 6 up.
const std::vector<glm::vec3> SPACES{{10, 0, 10}, {-10, 0, 10}, {10, 0, -10}, {-10, 0, -10}};

// The point a seventeenth of the way from direction i's eye toward the centre target.
glm::vec3 near_eye(std::uint32_t i) {
    // Direction 0 looks from +z and direction 8, a quarter turn on, from +x.
    const float theta = static_cast<float>(i) / 32.0f * TAU;
    // 95, 0.42 and the height 6 repeat the distance, pitch and focus of the view made from the
    // spaces; if those change, the obstacles below no longer stand in the sight lines.
    const glm::vec3 eye(std::sin(theta) * 95.0f * std::cos(0.42f), 6.0f + 95.0f * std::sin(0.42f),
                        std::cos(theta) * 95.0f * std::cos(0.42f));
    // The point lies about 5.7 from the eye. Neighbouring directions' points are about 16 apart,
    // so an obstacle reaching 3 to each side blocks its own direction and leaves the next one
    // clear.
    return eye + (glm::vec3(0, 1, 0) - eye) / 17.0f;
}

// Upright box centred on p. `half` sets only the horizontal reach; the height is 10 up and 10 down
// whatever `half` is, so a caller needing more must set bottom and top itself.
world::WallBox box_around(glm::vec3 p, float half) {
    world::WallBox b;
    b.centre_x = p.x;
    b.centre_z = p.z;
    b.half_u = half;
    b.half_v = half;
    b.bottom = p.y - 10.0f;
    b.top = p.y + 10.0f;
    return b;
}

class TitleFlight : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Publishing empty lists is what removes the boxes of an earlier test or case. It also
    // restores the state in which choose_flight_yaw declines to choose.
    static void clear() {
        world::publish_wall_boxes({});
        world::publish_stall_boxes("", 0, std::nullopt, 0);
    }
};

// Box is delivered through the published list, Solid and Crown through the built zone.
enum class Blocker { Box, Solid, Crown };

// `blocked` holds direction numbers from 0 to 31. `start` is the first of seven neighbouring
// directions, which may run past 31 back to 0.
struct YawCase {
    std::string name;
    Blocker blocker;
    std::set<std::uint32_t> blocked;
    std::uint32_t start;  // the expected window start
};

TEST_F(TitleFlight, ChoosesTheLeastBlockedWindowOfSeven) {
    // Both ends are included: range(0, 5) gives six directions.
    const auto range = [](std::uint32_t a, std::uint32_t b) {
        std::set<std::uint32_t> out;
        for (std::uint32_t i = a; i <= b; ++i) out.insert(i);
        return out;
    };
    // With 0 to 5 and 10 to 20 blocked, the gap 6 to 9 is only four wide, so the first clear
    // window is 21 to 27.
    std::set<std::uint32_t> two = range(0, 5);
    two.merge(range(10, 20));
    const std::vector<YawCase> cases{
        {"nothing in the way", Blocker::Box, {}, 0},
        {"boxes 10 to 20, earliest clear window", Blocker::Box, range(10, 20), 0},
        {"boxes 0 to 5", Blocker::Box, range(0, 5), 6},
        {"solid 0 to 5 and 10 to 20", Blocker::Solid, two, 21},
        {"crowns 3 to 28, window wraps, tie to the earlier", Blocker::Crown, range(3, 28), 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        support::board::ZoneBuilder zone;
        std::vector<world::WallBox> boxes;
        for (std::uint32_t i : c.blocked) {
            const glm::vec3 p = near_eye(i);
            switch (c.blocker) {
                case Blocker::Box: boxes.push_back(box_around(p, 3.0f)); break;
                case Blocker::Solid:
                    zone.solid(support::board::cuboid(p.x - 3, p.y - 3, p.z - 3, p.x + 3, p.y + 3, p.z + 3));
                    break;
                case Blocker::Crown: {
                    quorvex_render::sight::Crown crown;
                    crown.centre_x = p.x;
                    crown.centre_z = p.z;
                    crown.radius_u = crown.radius_v = 3.0f;
                    // With the base level with the bottom, the crown fills the whole height of the
                    // shape.
                    crown.bottom = crown.crown_base = p.y - 5.0f;
                    crown.top = p.y + 5.0f;
                    zone.crown(crown);
                    break;
                }
            }
        }
        // For solids and crowns this list is empty, so only the zone can block.
        world::publish_wall_boxes(boxes);
        const auto built = zone.build();
        // Obstacles holds plain pointers into `built`, which must therefore stay a named local
        // until the call is over.
        const Obstacles obstacles{&built.collision.store.get(), &built.walls};
        // The yaw is the middle of the window, three after its start. Crowns on 3 to 28 leave six
        // clear directions, so a window of seven takes in at least one blocked: 28 to 2 and 29 to
        // 3 tie at one, and start 28 gives direction 31.
        EXPECT_FLOAT_EQ(title_flight_yaw(SPACES, obstacles), static_cast<float>(c.start + 3) / 32.0f * TAU);
    }
}

TEST_F(TitleFlight, ViewComesFromThePictureOrTheSpaces) {
    const TitleView circle = title_view(std::nullopt, SPACES);
    EXPECT_FALSE(circle.from_picture);
    EXPECT_FALSE(circle.yaw);
    EXPECT_EQ(circle.focus, glm::vec3(0, 6, 0));
    EXPECT_FLOAT_EQ(circle.distance, 95.0f);
    EXPECT_FLOAT_EQ(circle.pitch, 0.42f);
    EXPECT_FLOAT_EQ(circle.sway, 0.5f);

    // Board-file axes (x north, y west, z up): look 30 north and 40 west of the eye, 50 below it.
    const TitleView slanted = title_view(files::Picture{{0, 0, 60}, {30, 40, 10}}, SPACES);
    EXPECT_TRUE(slanted.from_picture);
    EXPECT_FLOAT_EQ(slanted.distance, std::sqrt(30.0f * 30 + 40 * 40 + 50 * 50));
    EXPECT_FLOAT_EQ(slanted.pitch, std::asin(50.0f / slanted.distance));
    EXPECT_FLOAT_EQ(*slanted.yaw, std::atan2(40.0f, 30.0f));
    // Engine x is minus west, y is up and z is minus north, so (30, 40, 10) becomes (-40, 10,
    // -30).
    EXPECT_EQ(slanted.focus, glm::vec3(-40, 10, -30));
    EXPECT_FLOAT_EQ(slanted.sway, 0.25f);
    // The orbit eye of that view is the picture's eye in engine axes.
    const glm::vec3 eye = slanted.focus + slanted.distance * glm::vec3(std::sin(*slanted.yaw) * std::cos(slanted.pitch),
                                                                       std::sin(slanted.pitch),
                                                                       std::cos(*slanted.yaw) * std::cos(slanted.pitch));
    EXPECT_NEAR(eye.x, 0.0f, 1e-4f);
    EXPECT_NEAR(eye.y, 60.0f, 1e-4f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-4f);

    const TitleView above = title_view(files::Picture{{5, 7, 30}, {5, 7, 10}}, SPACES);
    EXPECT_FLOAT_EQ(above.distance, 20.0f);
    EXPECT_FLOAT_EQ(above.pitch, std::numbers::pi_v<float> / 2);
    // The gap of 0.5 is raised to a distance of 1, and the pitch is taken from the raised value:
    // asin(0.5 / 1).
    const TitleView close = title_view(files::Picture{{5, 7, 10.5f}, {5, 7, 10}}, SPACES);
    EXPECT_FLOAT_EQ(close.distance, 1.0f);
    EXPECT_FLOAT_EQ(close.pitch, std::asin(0.5f));
}

TEST_F(TitleFlight, DirectionIsChosenOnceAfterTheWallsArePublished) {
    TitleMenu menu;
    const TitleView circle = title_view(std::nullopt, SPACES);
    choose_flight_yaw(menu, circle, SPACES, {});
    EXPECT_FALSE(menu.flight_yaw) << "no wall boxes yet";
    // This box is far outside the circle and blocks nothing; it only makes the list non-empty. The
    // window 0 to 6 then wins, with direction 3 in its middle.
    world::publish_wall_boxes({box_around({500, 0, 500}, 1)});
    choose_flight_yaw(menu, circle, SPACES, {});
    EXPECT_FLOAT_EQ(*menu.flight_yaw, 3.0f / 32.0f * TAU);
    const TitleView picture = title_view(files::Picture{{0, 0, 60}, {30, 40, 10}}, SPACES);
    choose_flight_yaw(menu, picture, SPACES, {});
    EXPECT_FLOAT_EQ(*menu.flight_yaw, 3.0f / 32.0f * TAU) << "kept once chosen";
    TitleMenu fresh;
    choose_flight_yaw(fresh, picture, SPACES, {});
    EXPECT_FLOAT_EQ(*fresh.flight_yaw, *picture.yaw);
}

struct PitchCase {
    std::string name;
    bool walled;  // one box around the whole scene
    std::optional<files::Picture> picture;
    // The search climbs from the view's pitch in steps of 0.04: 23 steps reach 1.34, still under
    // 1.35, and the 24th gives 1.38. A picture straight above starts at pi / 2, already past the
    // limit.
    float pitch;
};

TEST_F(TitleFlight, PitchSearchRisesUntilClearOnce) {
    const std::vector<PitchCase> cases{
        {"clear at the view's pitch", false, std::nullopt, 0.42f},
        {"always blocked ends at the first pitch of 1.35 or more", true, std::nullopt, 0.42f + 24 * 0.04f},
        {"picture straight above ends at once", true, files::Picture{{5, 7, 30}, {5, 7, 10}},
         std::numbers::pi_v<float> / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        if (c.walled) {
            // The height has to be widened by hand, since the eye is far more than 10 above the
            // origin.
            world::WallBox all = box_around({0, 0, 0}, 400);
            all.bottom = -500;
            all.top = 500;
            world::publish_wall_boxes({all});
        }
        const TitleView view = title_view(c.picture, SPACES);
        TitleMenu menu;
        // A direction must be set first, because no pitch is stored without one. The view from the
        // spaces has none, so any value serves.
        menu.flight_yaw = view.yaw.value_or(1.0f);
        quorvex_render::camera::OrbitCamera camera;
        steer_title_camera(camera, view, menu, 0.0f, {});
        ASSERT_TRUE(menu.flight_pitch);
        EXPECT_NEAR(*menu.flight_pitch, c.pitch, 1e-5f);
        // Found once: later frames keep it even when the walls go.
        clear();
        // A second search would now find the way clear at 0.42, so an unchanged 1.38 shows that
        // the stored pitch is used.
        steer_title_camera(camera, view, menu, 0.0f, {});
        EXPECT_NEAR(*menu.flight_pitch, c.pitch, 1e-5f);
    }
}

TEST_F(TitleFlight, ViewBlockedTestsTheEyeTheNearLineAndTheFarPoints) {
    const TitleView view = title_view(std::nullopt, SPACES);
    const float yaw = 0.0f;
    const glm::vec3 eye = view.focus + view.distance * glm::vec3(0, std::sin(0.42f), std::cos(0.42f));
    EXPECT_FALSE(view_blocked(view, yaw, 0.42f, 0, {}));
    // A box 9 yards beside the eye counts within the margin of 10.
    world::publish_wall_boxes({box_around(eye + glm::vec3(9.5f, 0, 0), 0.5f)});
    EXPECT_TRUE(view_blocked(view, yaw, 0.42f, 0, {}));
    // A small box on the line at 0.3 of the way: only the segment from 0.15 on sees it, and only
    // when it is solid; the wall-box points start at 0.55.
    clear();
    // 0.3 is measured from the focus toward the eye.
    const glm::vec3 low = 0.3f * eye + 0.7f * view.focus;
    world::publish_wall_boxes({box_around(low, 0.5f)});
    EXPECT_FALSE(view_blocked(view, yaw, 0.42f, 0, {}));
    clear();
    support::board::ZoneBuilder zone;
    // At this point the horizontal radius is about 26. Step k = 4 turns by the full sway of 0.5,
    // which shifts the line about 12.5 sideways, well past a cube reaching 1.
    zone.solid(support::board::cuboid(low.x - 1, low.y - 1, low.z - 1, low.x + 1, low.y + 1, low.z + 1));
    const auto built = zone.build();
    EXPECT_TRUE(view_blocked(view, yaw, 0.42f, 0, {&built.collision.store.get(), &built.walls}));
    // Yaw step k turns the eye by k quarters of the sway: the solid is not in the way of k = 4.
    EXPECT_FALSE(view_blocked(view, yaw, 0.42f, 4, {&built.collision.store.get(), &built.walls}));
    // A box near the point 0.7 of the way is inside the margin of 4.
    world::publish_wall_boxes({box_around(0.7f * eye + 0.3f * view.focus + glm::vec3(3.0f, 0, 0), 0.5f)});
    // The box's near face is 2.5 from the point. The solid is not passed here, so the box alone
    // must block.
    EXPECT_TRUE(view_blocked(view, yaw, 0.42f, 0, {}));
}

TEST_F(TitleFlight, CameraEasesTowardTheViewAndSwaysAroundTheYaw) {
    const TitleView view = title_view(std::nullopt, SPACES);
    const float dt = 0.5f;
    // Shares of the remaining gap closed in this step: a, about 0.53, for target and distance, b,
    // about 0.33, for pitch, and c, about 0.26, for yaw.
    const float a = 1 - std::exp(-1.5f * dt), b = 1 - std::exp(-0.8f * dt), c = 1 - std::exp(-0.6f * dt);

    quorvex_render::camera::OrbitCamera camera;
    camera.target = {10, 0, 0};
    camera.distance = 50;
    camera.pitch = 0.2f;
    camera.yaw = 1.0f;
    TitleMenu orbit;
    steer_title_camera(camera, view, orbit, dt, {});
    EXPECT_FALSE(camera.user_control);
    EXPECT_FLOAT_EQ(camera.target.x, 10 - 10 * a);
    EXPECT_FLOAT_EQ(camera.target.y, 6 * a);
    EXPECT_FLOAT_EQ(camera.distance, 50 + 45 * a);
    EXPECT_FLOAT_EQ(camera.pitch, 0.2f + 0.22f * b);
    EXPECT_FLOAT_EQ(camera.yaw, 1.0f + 0.05f * dt) << "slow orbit without a direction";
    EXPECT_FALSE(orbit.flight_pitch) << "nothing stored before a direction exists";

    // The wanted yaw lies across the +-pi seam: the camera turns the short way.
    TitleMenu flying;
    flying.flight_yaw = -3.0f;
    // The sway reads the clock as set here, so the expected value uses 10 and not 10 plus dt.
    flying.clock = 10.0f;
    camera.yaw = 3.0f;
    steer_title_camera(camera, view, flying, dt, {});
    const float wanted = -3.0f + std::sin(10.0f * 0.09f) * 0.5f;
    // Wanted is about -2.61, so the short way is +0.67 and the camera ends near 3.175. That is
    // past pi: the yaw is expected unwrapped.
    const float w = wanted + TAU - 3.0f;  // the short way, past pi
    EXPECT_NEAR(camera.yaw, 3.0f + c * w, 1e-5f);
    EXPECT_GT(camera.yaw, 3.0f);
}

}  // namespace
}  // namespace vakle::menu
