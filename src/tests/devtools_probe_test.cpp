// The collision column and the scene probe: the point's numbers and axes, the column's texts
// for solid, drawn-only and crown geometry, the owner labels and the two log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devtools/probe.hpp"
#include "devtools_fixture.hpp"
#include "engine/name.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "vec_expect.hpp"
#include "world/probe.hpp"
#include "world/statics.hpp"

namespace vakle {
namespace {

namespace board = support::board;

// Checks the scene probe from its parts up to its log lines. The first tests call the parsing, the
// axis change, the list quoting and the collision column directly; the Probe fixture then runs
// dev_probe in an app with box-shaped mesh entities and reads what it logs. Map points turn into
// world points through the process-wide board area, so initial_area() has to run before a point is
// converted.
void initial_area() {
    world::BOARD_AREA.write([](world::BoardArea& a) { a = world::INITIAL_BOARD_AREA; });
}

TEST(ProbeNumbers, ExactlyThreeNumbersInMapAxes) {
    struct Case {
        const char* text;
        std::optional<glm::vec3> want;
    };
    // Words that are not numbers are skipped before counting, so "1 x 2 3" is a valid point while
    // "1 2 3 4" is not cut down to one.
    const Case cases[] = {
        {"6457.3 -4014.4 100", glm::vec3(6457.3f, -4014.4f, 100.0f)},
        {"1 2", std::nullopt},
        {"1 2 3 4", std::nullopt},
        {"1  2 3", glm::vec3(1, 2, 3)},
        {"1 x 2 3", glm::vec3(1, 2, 3)},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = probe_numbers(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) vakle::testing::expect_near(*got, *c.want, 0.0f);
    }
    initial_area();
    // The third map number becomes the height, and the first two land on the origin of the initial
    // area.
    vakle::testing::expect_near(probe_point(6457.3f, -4014.4f, 100.0f), glm::vec3(0.0f, 100.0f, 0.0f), 0.0f);
    // Quotes and backslashes inside a text get a backslash, so the end of each text stays
    // recognisable in the log line.
    EXPECT_EQ(quoted_list({"a", "say \"hi\"", "back\\slash"}), R"(["a", "say \"hi\"", "back\\slash"])");
    EXPECT_EQ(quoted_list({}), "[]");
}

TEST(ProbeColumn, SolidDrawnOnlyAndCrown) {
    quorvex_render::sight::Crown crown;
    crown.centre_x = 0.0f;
    crown.centre_z = 0.0f;
    crown.radius_u = crown.radius_v = 1.0f;
    crown.bottom = crown.crown_base = 1.9f;
    crown.top = 2.1f;
    // Around the point (0, 0, 0): a solid floor at 0.5, a drawn-only one at 1.0, a crown at 1.9 to 2.1.
    const board::Zone zone = board::ZoneBuilder()
                                 .view_solid(board::floor_quad(-2, -2, 2, 2, 0.5f))
                                 .drawn_only(board::floor_quad(-2, -2, 2, 2, 1.0f))
                                 .crown(crown)
                                 .build();
    std::vector<std::string> lines;
    // Each label is the lower end of a segment 0.4 long, relative to the point. The floor at 0.5
    // falls into the segment from 0.4 to 0.8, the drawn-only one at 1.0 into 0.8 to 1.2, and the
    // crown, starting at 1.9, into 1.6 to 2.0, where it blocks without being drawn.
    world::probe_column(0, world::COLUMN_SEGMENTS, glm::vec3(0.0f), zone.walls, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "-1.2: blocked false drawn false", "-0.8: blocked false drawn false",
                         "-0.4: blocked false drawn false", "0.0: blocked false drawn false",
                         "0.4: blocked true drawn true", "0.8: blocked false drawn true",
                         "1.2: blocked false drawn false", "1.6: blocked true drawn false"}));
    // A part of the range appends to what is there.
    world::probe_column(4, 5, glm::vec3(0.0f, -1.0f, 0.0f), zone.walls, lines);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back(), "0.4: blocked false drawn false");
}

class Probe : public testing::DevtoolsApp {
protected:
    void SetUp() override {
        DevtoolsApp::SetUp();
        initial_area();
        app_.add_systems(engine::UPDATE, engine::sys<&dev_probe>());
    }
    // A mesh entity with a 2 x 2 x 2 box around its origin, placed at `at`.
    engine::Entity mesh(glm::vec3 at) {
        // The bounds are local to the entity, and the world matrix is given directly, so the box
        // is in place without a pass that computes it from a Transform.
        return app_.world().spawn(engine::render::Mesh3d{},
                                  engine::render::EntityBounds{{glm::vec3(-1.0f), glm::vec3(1.0f)}},
                                  engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
};

TEST_F(Probe, LabelsUpTheTree) {
    auto& w = app_.world();
    const engine::Entity inn = w.spawn(engine::Name{"Inn"});
    const engine::Entity plain = mesh({0, 0, 0});
    w.insert(plain, engine::ChildOf{inn});
    auto model = std::make_shared<quorvex_render::model::LoadedModel>();
    model->name = "world/door.m2";
    const engine::Entity hall = w.spawn(engine::Name{"Hall"}, quorvex_render::wmo::WmoSpawned{});
    const engine::Entity door = w.spawn(engine::Name{"door"}, quorvex_render::spawn::M2Model{model},
                                        engine::ChildOf{hall});
    // No name and no loaded model: the level still shows up, as a bare "m2:". The plain mesh above
    // has nothing to show for itself and is left out of its label.
    const engine::Entity nameless = w.spawn(quorvex_render::spawn::M2Model{}, engine::ChildOf{door});
    // Seven levels: only the six nearest count.
    engine::Entity chain = w.spawn(engine::Name{"0"});
    for (int level = 1; level < 7; ++level)
        chain = w.spawn(engine::Name{std::to_string(level)}, engine::ChildOf{chain});
    // Built after all the spawns, so that the parent links and names made above are there to be
    // gathered.
    const ProbeOwners owners(w, 0, w.change_tick());
    EXPECT_EQ(probe_label(plain, owners), "Inn");
    EXPECT_EQ(probe_label(door, owners), "door m2:world/door.m2 < Hall wmo");
    EXPECT_EQ(probe_label(nameless, owners), " m2: < door m2:world/door.m2 < Hall wmo");
    // The chain runs from "6" up to "0"; the seventh level, "0", is cut off.
    EXPECT_EQ(probe_label(chain, owners), "6 < 5 < 4 < 3 < 2 < 1");
}

TEST_F(Probe, EveryFiveSecondsTheColumnAndTheMeshesHoldingThePoint) {
    auto& w = app_.world();
    const engine::Entity inn = w.spawn(engine::Name{"Inn"});
    // This box reaches from 99 to 101 in height and holds the point at 100. The next one starts at
    // 102. The mesh has no name, so the log shows its parent's.
    w.insert(mesh({0.5f, 100.0f, 0.0f}), engine::ChildOf{inn});
    mesh({0.0f, 103.0f, 0.0f});  // the point lies below this box
    env_.set("VAKLE_DEV_PROBE", "6457.3 -4014.4 100");
    vakle::testing::CaptureLog log;
    frame(0.125);
    const std::string first = log.text();
    // The first frame logs at once. The test puts in no walls, so each segment of the column is
    // free.
    EXPECT_EQ(first,
              "probe at 6457.3,-4014.4,100: column [\"-1.2: blocked false drawn false\", \"-0.8: blocked false drawn "
              "false\", \"-0.4: blocked false drawn false\", \"0.0: blocked false drawn false\", \"0.4: blocked false "
              "drawn false\", \"0.8: blocked false drawn false\", \"1.2: blocked false drawn false\", \"1.6: blocked "
              "false drawn false\"]\nprobe at 6457.3,-4014.4,100: 1 meshes: [\"Inn\"]\n");
    // 39 steps of 0.125 s are 4.875 s, just short of the next report; the 40th makes it exactly
    // five seconds.
    for (int n = 0; n < 39; ++n) frame(0.125);
    EXPECT_EQ(log.text(), first);
    frame(0.125);  // five seconds later
    EXPECT_EQ(log.text().size(), 2 * first.size());
}

TEST_F(Probe, OtherCountsLogNothing) {
    mesh({0.0f, 100.0f, 0.0f});
    vakle::testing::CaptureLog log;
    for (const char* text : {"1 2", "1 2 3 4"}) {
        env_.set("VAKLE_DEV_PROBE", text);
        // Six seconds for each text, longer than the time between two reports.
        for (int n = 0; n < 60; ++n) frame(0.1);
    }
    EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace vakle
