/*
 * Tests the gamepad script from text to pads. The first two tests check parse_gamepad_script
 * alone, on a good script and on bad lines. The last one plays a script through Rig, an app with a
 * fixed clock of 0.1 s a frame, and checks the pads after each update. Its updates build on one
 * another, so their number and order are part of what is tested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/ecs.hpp"
#include "engine/gamepad_script.hpp"
#include "engine/input.hpp"
#include "engine/time.hpp"

using namespace engine;

namespace {

using Step = GamepadScriptStep;
using Kind = GamepadScriptStep::Kind;

// Steps of equal time must keep their order in the text: the press at 1.5 stays before the
// release, and at 2 pad 1 stays before pad 0. The input also has a \r\n ending, stray spaces and a
// last line without a newline.
TEST(GamepadScript, ParsesStepsInTimeOrder) {
    const auto steps = parse_gamepad_script(
        "# a comment, then a blank line\n"
        "\n"
        "1.5 0 button start 1\n"
        "0 0 connect\n"
        "0 1 connect Couch  Pad\r\n"
        "1.5 0 button start 0\n"
        "2 1 axis left-y -0.75\n"
        "  3   1   disconnect  \n"
        "2 0 button dpad-right 0.5");
    ASSERT_TRUE(steps) << steps.error();
    // A connection without a name is called "script" and the pad's number; a run of spaces inside
    // a name shrinks to one.
    const std::vector<Step> expected{
        {.at = 0.0, .pad = 0, .kind = Kind::Connect, .name = "script 0"},
        {.at = 0.0, .pad = 1, .kind = Kind::Connect, .name = "Couch Pad"},
        {.at = 1.5, .pad = 0, .kind = Kind::Button, .button = GamepadButton::Start, .value = 1.0f, .name = {}},
        {.at = 1.5, .pad = 0, .kind = Kind::Button, .button = GamepadButton::Start, .value = 0.0f, .name = {}},
        {.at = 2.0, .pad = 1, .kind = Kind::Axis, .axis = GamepadAxis::LeftStickY, .value = -0.75f, .name = {}},
        {.at = 2.0, .pad = 0, .kind = Kind::Button, .button = GamepadButton::DPadRight, .value = 0.5f, .name = {}},
        {.at = 3.0, .pad = 1, .kind = Kind::Disconnect, .name = {}},
    };
    EXPECT_EQ(*steps, expected);
}

TEST(GamepadScript, ABadLineIsNamedWithWhatIsWrong) {
    struct Row {
        const char* text;
        const char* error;
    };
    // Lines count from 1, and a good first line does not save the script when the second is bad.
    const Row rows[] = {
        {"0 0 connect\n1 0", "line 2: a step needs a time, a pad and what happens"},
        {"soon 0 connect", "line 1: \"soon\" is no time in seconds"},
        {"-1 0 connect", "line 1: \"-1\" is no time in seconds"},
        {"1 x connect", "line 1: \"x\" is no pad number"},
        {"1 0 jump", "line 1: \"jump\" is no step (connect, disconnect, button, axis)"},
        {"1 0 disconnect now", "line 1: a disconnection takes nothing more"},
        {"1 0 button start", "line 1: a button step takes a name and a value"},
        {"1 0 button start 1.5", "line 1: \"1.5\" is no button value (0 to 1)"},
        {"1 0 button a 1", "line 1: \"a\" is no pad button"},
        {"1 0 axis left-x -2", "line 1: \"-2\" is no axis value (-1 to 1)"},
        {"1 0 axis left-z 0", "line 1: \"left-z\" is no pad axis"},
    };
    for (const Row& r : rows) {
        // Names the row in a failure, as the rows share the same checks.
        SCOPED_TRACE(r.text);
        const auto steps = parse_gamepad_script(r.text);
        ASSERT_FALSE(steps);
        EXPECT_EQ(steps.error(), r.error);
    }
}

// The script's pads as the input systems made them, frame by frame.
struct Rig {
    App app;
    explicit Rig(const std::string& script) {
        app.add_plugins(TimePlugin{});
        app.add_plugins(InputPlugin{});
        app.insert_resource(TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)));
        // Runs before the input systems, so that a step is seen in the frame that plays it.
        app.add_systems(PRE_UPDATE, sys<&play_gamepad_script>().before(INPUT_SYSTEMS));
        auto steps = parse_gamepad_script(script);
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(steps) << steps.error();
        GamepadScript played;
        played.steps = std::move(*steps);
        app.insert_resource(std::move(played));
    }
    GamepadScript& script() { return *app.world().resource_ptr<GamepadScript>(); }
    // Null when the script has no slot for the pad yet, when the slot is empty after a
    // disconnection, or when the entity has no Gamepad.
    const Gamepad* pad(std::uint32_t n) {
        const auto& pads = script().pads;
        if (n >= pads.size() || !pads[n]) return nullptr;
        return app.world().get<Gamepad>(*pads[n]);
    }
};

TEST(GamepadScript, PlaysTheDueStepsInOrderOneAPadAFrame) {
    // The first frame has no frame time: its clock stands at 0, then 0.1 s a frame.
    Rig rig(
        "0 0 connect Pad A\n"
        "0 1 button south 1\n"  // pad 1 is not connected yet: dropped
        "0.1 0 button start 1\n"
        "0.15 0 button start 0\n"
        "0.15 0 axis left-x 0.8\n"  // pad 0's second step in one frame: it waits, and so does all after it
        "0.2 1 connect\n"
        "0.3 0 connect\n"  // connected already: no second pad
        "0.3 0 disconnect\n"
        "0.4 0 button start 1\n");
    // Counts over the whole world, so a second entity made for one pad would show up even though
    // the script's slots do not point to it.
    const auto gamepads = [&] {
        std::size_t n = 0;
        for (const Entity e : rig.app.world().entities()) n += rig.app.world().get<Gamepad>(e) != nullptr ? 1 : 0;
        return n;
    };
    rig.app.update();
    ASSERT_NE(rig.pad(0), nullptr);
    EXPECT_EQ(rig.pad(0)->name, "Pad A");
    EXPECT_EQ(rig.pad(1), nullptr);

    rig.app.update();
    EXPECT_TRUE(rig.pad(0)->just_pressed(GamepadButton::Start));

    rig.app.update();  // 0.2 s: the release, never folded into the press's frame
    EXPECT_TRUE(rig.pad(0)->just_released(GamepadButton::Start));
    EXPECT_EQ(rig.pad(0)->left_stick(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(rig.pad(1), nullptr);

    rig.app.update();  // 0.3 s: the stick and pad 1 a frame late; pad 0's connection of 0.3 s
    EXPECT_EQ(rig.pad(0)->left_stick(), glm::vec2(0.8f, 0.0f));
    ASSERT_NE(rig.pad(1), nullptr);
    EXPECT_EQ(rig.pad(1)->name, "script 1");

    // Copied now, since the disconnection empties the slot and the entity could not be looked up
    // afterwards.
    const Entity first = *rig.script().pads[0];
    // 0.4 s: the repeated connection changes nothing but still uses up pad 0's turn, so the
    // disconnection waits for the next frame.
    rig.app.update();
    EXPECT_TRUE(rig.app.world().contains(first));
    EXPECT_EQ(gamepads(), 2u);
    // 0.5 s: the disconnection removes the entity and uses pad 0's turn, so the press of 0.4 s is
    // still waiting and the script is not done.
    rig.app.update();
    EXPECT_FALSE(rig.app.world().contains(first));
    EXPECT_FALSE(rig.script().pads[0]);
    EXPECT_EQ(gamepads(), 1u);
    EXPECT_FALSE(rig.script().done());

    rig.app.update();  // the press of a disconnected pad goes nowhere
    EXPECT_TRUE(rig.script().done());
    EXPECT_EQ(gamepads(), 1u);
}

}  // namespace
