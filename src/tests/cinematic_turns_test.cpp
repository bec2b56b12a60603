#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include "cinematic/turns.hpp"
#include "cinematic_fixture.hpp"
#include "engine/app.hpp"
#include "common/numbers.hpp"
#include "quorvex_render/cinematic/shots.hpp"

namespace vakle::cinematic {
namespace {

namespace qcin = quorvex_render::cinematic;
using vakle::testing::CaptureLog;

float turn_degrees(float degrees) { return degrees * PI / 180.0f; }

TEST(CinematicYaw, TheFirstOffsetWithAClearViewIsChosen) {
    // The eye 6 yd south of the pawn, 2 yd up; other pawns 1 yd beside the sight line halfway.
    const std::vector<glm::vec3> rail{{0, 2, 6}};
    struct Case {
        const char* name;
        float base_degrees;
        std::vector<glm::vec3> others;
        float expected_degrees;
    };
    const Case cases[] = {
        {"nobody near", 0, {{30, 0, 30}, {-30, 0, 0}}, 0},
        {"a pawn west of the line", 0, {{-1, 0, 3}}, 25},
        {"a pawn east of the line", 0, {{1, 0, 3}}, -25},
        {"pawns on both sides", 0, {{1, 0, 3}, {-1, 0, 3}}, 50},
        {"turned with the figure", 180, {{-1, 0, -3}}, -25},
        {"no clear view", 0, {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::quat base = glm::angleAxis(turn_degrees(c.base_degrees), UP);
        EXPECT_NEAR(clear_yaw(glm::vec3(0.0f), base, rail, 1.2f, c.others), turn_degrees(c.expected_degrees), 1e-5f);
    }
    EXPECT_EQ(clear_yaw(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), {}, 1.2f, {{-1, 0, 3}}), 0.0f);
}

// A flight of four 2-s shots (starts 0, 2, 4, 6): shot 1 goes round the turn pawn, shot 2 is a
// street shot round it, shot 3 follows it; the flight clock at 1.6 s.
class CinematicTurns : public testing::CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        show::BoardGame game;
        game.shown.turn_seat = 1;
        app_.insert_resource(std::move(game));
        app_.insert_resource(show::Stage{});
        app_.add_systems(engine::UPDATE, engine::sys<&follow_turns>());
        for (std::size_t seat = 0; seat < 3; ++seat)
            pawns_.push_back(app_.world().spawn(world::Pawn{seat}, engine::Transform::from_translation({40.0f * seat, 0, 0}),
                                                engine::Visibility::Inherited));
        CinematicPlan plan;
        plan.turn_shots = {TurnShot{{{0, 2, 6}}, 1, 1.2f, true, false, false},
                           TurnShot{{}, 2, 1.2f, true, false, false},
                           TurnShot{{}, 3, 1.2f, false, true, false}};
        app_.insert_resource(std::move(plan));
    }
    void fly() {
        std::vector<qcin::CinematicShot> shots(4);
        for (auto& s : shots) {
            s.secs = 2.0f;
            s.rail = qcin::CurvePath::make({{0, 2, 6}}, false);
        }
        shots[3].look.value = qcin::ShotLook::Target{pawns_[0], {0, 1.2f, 0}, 0.35f};
        qcin::Cinematic flight = qcin::Cinematic::make(std::move(shots));
        flight.time = 1.6f;
        flight_ = app_.world().spawn(std::move(flight));
    }
    qcin::Cinematic& flight() { return *app_.world().get_mut<qcin::Cinematic>(flight_); }
    engine::Transform& place(std::size_t seat) { return *app_.world().get_mut<engine::Transform>(pawns_[seat]); }

    engine::App app_;
    std::vector<engine::Entity> pawns_;
    engine::Entity flight_;
};

TEST_F(CinematicTurns, ShotsAreAimedAtTheTurnPawnBeforeTheyStart) {
    app_.world().resource_mut<show::Stage>()->moments.push_back("bought");
    app_.update();  // no flight yet: the cue is not logged later
    fly();
    app_.world().resource_mut<show::Stage>()->moments.push_back("rolled");
    {
        CaptureLog log;
        app_.update();
        EXPECT_EQ(log.text(), "cinematic: seat 1 at turn at 1.60 s\ncinematic: rolled at 1.60 s\n");
    }
    EXPECT_EQ(flight().shots[1].follow, pawns_[1]);
    EXPECT_EQ(flight().shots[2].follow, pawns_[1]);
    EXPECT_EQ(std::get<qcin::ShotLook::Target>(flight().shots[3].look.value).entity, pawns_[1]);
    EXPECT_FALSE(flight().shots[0].follow);  // not a turn shot
    EXPECT_EQ(flight().shots[1].rail.points, (std::vector<glm::vec3>{{0, 2, 6}}));

    // A pawn 1 yd west of the sight line: the rail turns by 25 degrees, once, and only within
    // half a second of the shot's start.
    place(0).translation = place(1).translation + glm::vec3(-1, 0, 3);
    flight().time = 1.4f;
    {
        CaptureLog log;
        app_.update();
        EXPECT_EQ(log.text(), "");
        flight().time = 1.6f;
        app_.update();
        app_.update();
        EXPECT_EQ(log.text(), "cinematic: shot 1 turned 25 degrees round the figure\n");
    }
    const glm::vec3 turned = glm::angleAxis(turn_degrees(25), UP) * glm::vec3(0, 2, 6);
    ASSERT_EQ(flight().shots[1].rail.points.size(), 1u);
    EXPECT_NEAR(glm::length(flight().shots[1].rail.points[0] - turned), 0.0f, 1e-5f);
    EXPECT_TRUE(flight().shots[2].rail.points.size() == 1u);  // the street shot is never turned

    // Hidden, the pawn blocks nothing: back to 0 degrees.
    *app_.world().get_mut<engine::Visibility>(pawns_[0]) = engine::Visibility::Hidden;
    {
        CaptureLog log;
        app_.update();
        EXPECT_EQ(log.text(), "cinematic: shot 1 turned 0 degrees round the figure\n");
    }

    // The seat changes to none and then to 0; a started shot is left alone.
    app_.world().resource_mut<show::BoardGame>()->shown.turn_seat.reset();
    app_.world().resource_mut<show::BoardGame>()->rules.prompt = rules::prompt::GameOver{};
    flight().time = 2.5f;
    {
        CaptureLog log;
        app_.update();
        app_.world().resource_mut<show::BoardGame>()->shown.turn_seat = 0;
        app_.update();
        EXPECT_EQ(log.text(), "cinematic: seat - at turn at 2.50 s\ncinematic: seat 0 at turn at 2.50 s\n");
    }
    EXPECT_EQ(flight().shots[1].follow, pawns_[1]);
    EXPECT_EQ(flight().shots[2].follow, pawns_[0]);
}

TEST_F(CinematicTurns, FarPawnsLeaveTheRailAsItIs) {
    fly();
    flight().time = 0.2f;  // shot 1 starts in 1.8 s: anchored, not yet turned
    {
        CaptureLog log;
        app_.update();
        EXPECT_EQ(log.text(), "cinematic: seat 1 at turn at 0.20 s\n");
    }
    flight().time = 1.7f;
    CaptureLog log;
    app_.update();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(flight().shots[1].follow, pawns_[1]);
    EXPECT_EQ(flight().shots[1].rail.points, (std::vector<glm::vec3>{{0, 2, 6}}));
}

}  // namespace
}  // namespace vakle::cinematic
