// The see-through targets the game names each frame: pawns during a minigame, radius from the
// farthest orbit camera, switched off by VAKLE_NO_SEE, the stockade view and the board.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app.hpp"
#include "screens/flow.hpp"
#include "shell_env.hpp"

namespace vakle {
namespace {

using quorvex_render::see_through::SeeThrough;

// Runs see_through_targets alone in POST_UPDATE over the resources it works on. A Minigame
// resource is inserted on request, and its absence is how a test stands on the board. Cut starts
// with its default value, which leaves the targets on.
struct SeeWorld {
    engine::App app;
    engine::World& w = app.world();
    SeeWorld(bool minigame) {
        w.insert_resource(SeeThrough{});
        w.insert_resource(jail::Cut{});
        if (minigame) w.insert_resource(minigame::Minigame{});
        app.add_systems(engine::POST_UPDATE, engine::sys<&see_through_targets>());
    }
    void camera(glm::vec3 at) {
        w.spawn(quorvex_render::camera::OrbitCamera{}, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    void pawn(glm::vec3 at, std::optional<engine::Visibility> visibility = std::nullopt) {
        engine::Entity e = w.spawn(world::Pawn{}, engine::Transform::from_translation(at));
        // A pawn given no visibility here still has to yield a target; among the values tried,
        // Hidden alone drops it.
        if (visibility) w.insert(e, *visibility);
    }
    // Runs a whole frame on each call and returns a reference into the SeeThrough resource, so a
    // list held over a later call shows that later frame.
    const std::vector<glm::vec4>& targets() {
        app.update();
        return w.resource_ptr<SeeThrough>()->targets;
    }
};

TEST(SeeThroughTargets, OnePerVisiblePawnWithTheFarthestCameraSettingTheRadius) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_SEE");
    SeeWorld s(true);
    s.camera({0, 1, 10});
    s.camera({0, 1, -40});
    s.pawn({0, 0, 0});
    s.pawn({0, 0, 0}, engine::Visibility::Hidden);
    s.pawn({0, 0, 30}, engine::Visibility::Inherited);
    s.pawn({0, 0, -30}, engine::Visibility::Visible);
    const auto& got = s.targets();
    ASSERT_EQ(got.size(), 3u);
    // The targets sit 1 above their pawns and are measured from there. The pawn at z 30 is 20 from
    // the first camera and 70 from the second, so its w is 0.15 * 70 = 10.5.
    EXPECT_EQ(got[0], glm::vec4(0, 1, 0, 0.15f * 40.0f));  // the farther camera sets the radius
    EXPECT_EQ(got[1], glm::vec4(0, 1, 30, 0.15f * 70.0f));
    EXPECT_EQ(got[2], glm::vec4(0, 1, -30, 0.15f * 40.0f));
}

TEST(SeeThroughTargets, RadiusGrowsWithDistanceFromItsFloor) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_SEE");
    struct Case {
        const char* name;
        std::optional<glm::vec3> camera;
        // The floor of 2.8 holds until 0.15 times the distance passes it, at about 18.7: 10 away
        // gives 1.5 and stays at 2.8, 40 away gives 6.0. Without a camera the floor is used.
        float radius;
    } cases[] = {{"10 away", glm::vec3(0, 1, 10), 2.8f}, {"40 away", glm::vec3(0, 1, 40), 6.0f},
                 {"no camera", std::nullopt, 2.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeeWorld s(true);
        if (c.camera) s.camera(*c.camera);
        s.pawn({0, 0, 0});
        ASSERT_EQ(s.targets().size(), 1u);
        EXPECT_NEAR(s.targets()[0].w, c.radius, 1e-5f);
    }
}

TEST(SeeThroughTargets, EmptyOnTheBoardInTheStockadeAndWithVakleNoSee) {
    struct Case {
        const char* name;
        bool minigame;
        bool cut;
        // Unset and empty differ here: nullopt removes the variable, while an empty value, or 0,
        // still switches the targets off.
        std::optional<const char*> no_see;
    } cases[] = {{"the board", false, false, std::nullopt},
                 {"the stockade's cell view", true, true, std::nullopt},
                 {"VAKLE_NO_SEE empty", true, false, ""},
                 {"VAKLE_NO_SEE 0", true, false, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vakle::testing::EnvScope env;
        if (c.no_see) env.set("VAKLE_NO_SEE", *c.no_see);
        else env.unset("VAKLE_NO_SEE");
        SeeWorld s(c.minigame);
        if (c.cut) s.w.resource_ptr<jail::Cut>()->cell = show::Seat{1};
        s.w.resource_ptr<SeeThrough>()->targets = {{9, 9, 9, 9}};  // last frame's list goes
        s.camera({0, 1, 10});
        s.pawn({0, 0, 0});
        EXPECT_TRUE(s.targets().empty());
    }
}

}  // namespace
}  // namespace vakle
