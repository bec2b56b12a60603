// The dice box over the rolling pawn and the floaters, on the HUD's own nodes, seen through a
// camera at the origin looking down -z into an 800 x 600 window.
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "engine/window.hpp"
#include "hud/dice_box.hpp"
#include "hud_fixture.hpp"
#include "minigame_frames.hpp"

namespace vakle::hud {
namespace {

using Mode = engine::ui::UiVisibility::Mode;

// A HUD with one pawn, one camera and a known window, so positions can be checked in pixels. Tests
// set the stage or the game, call step to run the system once, and read the nodes it wrote.
struct DiceBoxUi : vakle::testing::BoardUi {
    engine::Entity pawn, box, box_text;
    std::array<engine::Entity, FLOATERS> floaters{};

    explicit DiceBoxUi(float ui_scale = 1.0f) {
        app.insert_resource(Counting{});
        app.insert_resource(engine::ui::UiScale{ui_scale});
        app.add_systems(engine::UPDATE, engine::sys<&show_dice_and_floaters>());
        engine::Window window;
        window.resolution.set(800.0f, 600.0f);
        world().spawn(window, engine::PrimaryWindow{});
        world().spawn(engine::render::Camera{}, engine::GlobalTransform{});
        // Seat 0's box point (3.4 up) lies on the view's centre line, 10 ahead.
        pawn = world().spawn(world::Pawn{0}, pawn_at({0.0f, -3.4f, -10.0f}));
        // A first frame of no length runs before the nodes are looked up, and with no roll set it
        // leaves the box without a number.
        step(0.0);
        box = find<DiceBox>().at(0);
        box_text = find<DiceText>().at(0);
        // Each floater is stored under its own index, so floaters[i] belongs to entry i of the
        // stage's list in whatever order the search finds them.
        for (engine::Entity e : find<FloaterText>()) floaters[world().get<FloaterText>(e)->index] = e;
    }
    static engine::GlobalTransform pawn_at(glm::vec3 p) {
        return engine::GlobalTransform{glm::translate(glm::mat4(1.0f), p)};
    }
    // An empty total is a roll that has not settled. The total is given apart from the faces, so a
    // test can show 9 although the dice read 3 and 4.
    void roll(std::optional<std::uint32_t> total, float age) { stage().dice = show::DiceShow{{3, 4}, total, 0, 0, age}; }
    // The length goes in as the frame's time before the update. A step of 0.0 lets the HUD follow
    // a changed state without moving its animation on.
    void step(double dt) {
        world().insert_resource(engine::Time{minigame::frame(dt), {}});
        app.update();
    }
    const Counting& counting() { return *world().resource<Counting>(); }
    const engine::ui::Node& node(engine::Entity e) { return *world().get<engine::ui::Node>(e); }
    float scale() { return world().get<engine::ui::UiTransform>(box)->scale.x; }
    float alpha(engine::Entity e) { return world().get<engine::ui::TextColor>(e)->color.linear.a; }
};

// Each case starts from a roll of 7 and changes one thing. The delay lies between 1.85 and 1.86 s,
// and a moon or stockade prompt hides the box while a turn prompt does not.
TEST(HudDiceBox, DueOnlyForASettledRollOlderThanItsDelayWithNothingInTheWay) {
    struct Case {
        const char* name;
        float age;
        void (*change)(DiceBoxUi&);
        bool due;
        const char* number;
    };
    const Case cases[] = {
        {"at 1.85 s", 1.85f, nullptr, false, ""},
        {"at 1.86 s", 1.86f, nullptr, true, "7"},
        {"steps left", 1.86f, [](DiceBoxUi& s) { s.game().shown.steps_left = 4; }, true, "4"},
        {"moon prompt", 1.86f, [](DiceBoxUi& s) { s.game().rules.prompt = rules::prompt::Moon{0}; }, false, ""},
        {"stockade prompt", 1.86f, [](DiceBoxUi& s) { s.game().rules.prompt = rules::prompt::Stockade{0}; }, false, ""},
        {"turn prompt", 1.86f, [](DiceBoxUi& s) { s.game().rules.prompt = rules::prompt::Turn{0}; }, true, "7"},
        {"close-up", 1.86f, [](DiceBoxUi& s) { s.stage().close_up = 0.2f; }, false, ""},
        {"minigame", 1.86f, [](DiceBoxUi& s) { s.world().insert_resource(minigame::Minigame{}); }, false, ""},
        {"not settled", 1.86f, [](DiceBoxUi& s) { s.stage().dice->result.reset(); }, false, ""},
        {"no pawn", 1.86f, [](DiceBoxUi& s) { s.world().despawn(s.pawn); }, false, ""},
        {"behind the camera", 1.86f,
         [](DiceBoxUi& s) { *s.world().get_mut<engine::GlobalTransform>(s.pawn) = DiceBoxUi::pawn_at({0, -3.4f, 10}); },
         false, ""},
    };
    for (const Case& c : cases) {
        DiceBoxUi s;
        s.roll(7, c.age);
        if (c.change) c.change(s);
        s.step(0.0);
        EXPECT_EQ(s.visibility(s.box), c.due ? Mode::Visible : Mode::Hidden) << c.name;
        // The remembered value is the total of the roll, even where the box shows something else:
        // with 4 steps left the text reads 4 and this stays 7. It is empty whenever the box is
        // hidden.
        EXPECT_EQ(s.counting().shown, c.due ? std::optional<std::uint32_t>(7) : std::nullopt) << c.name;
        if (!c.due) continue;
        EXPECT_EQ(s.text(s.box_text), c.number) << c.name;
        EXPECT_FLOAT_EQ(s.scale(), 1.35f) << c.name;
        // The point lies in the middle of the window, at 400 and 300. The box starts 39 px to the
        // left of it and 78 px above it, which gives 361 and 222.
        EXPECT_FLOAT_EQ(s.node(s.box).left.value, 361.0f) << c.name;
        EXPECT_FLOAT_EQ(s.node(s.box).top.value, 222.0f) << c.name;
    }
}

TEST(HudDiceBox, PopsInSettlesAndPopsAgainAfterTheMoonPrompt) {
    DiceBoxUi s;
    s.roll(7, 2.0f);
    s.step(0.0);
    EXPECT_FLOAT_EQ(s.scale(), 1.35f);
    s.step(0.1);
    // The pop starts 0.35 above full size. After 0.1 s, 0.126 of that is left, and after 0.3 s
    // nothing; the drop is not linear.
    EXPECT_NEAR(s.scale(), 1.126f, 1e-5f);
    s.step(0.2);
    EXPECT_FLOAT_EQ(s.scale(), 1.0f);
    s.game().rules.prompt = rules::prompt::Moon{0};
    s.step(0.1);
    EXPECT_EQ(s.visibility(s.box), Mode::Hidden);
    // The prompt makes the HUD forget the total. When the prompt is gone, the same 7 counts as new
    // and the box pops in again at 1.35.
    EXPECT_FALSE(s.counting().shown.has_value());
    s.game().rules.prompt = rules::prompt::Turn{1};
    s.step(0.0);
    EXPECT_EQ(s.visibility(s.box), Mode::Visible);
    EXPECT_FLOAT_EQ(s.scale(), 1.35f);
    // A new total while shown pops it again.
    s.step(0.3);
    s.roll(9, 2.0f);
    s.step(0.0);
    EXPECT_EQ(s.text(s.box_text), "9");
    EXPECT_FLOAT_EQ(s.scale(), 1.35f);
}

// The limit of 96 applies after the division by the UI scale. At scale 2 the centre is at 200 and
// 150, so left is 200 - 39 = 161, and the top of 72 is raised to 96.
TEST(HudDiceBox, NeverHigherThanNinetySixPixelsAndDividedByTheUiScale) {
    struct Case {
        float ui_scale;
        glm::vec3 pawn;
        float left;
        float top;
    };
    const Case cases[] = {
        {1.0f, {0.0f, -0.4f, -10.0f}, 361.0f, 96.0f},  // the point stands 217 px above the centre
        {2.0f, {0.0f, -3.4f, -10.0f}, 161.0f, 96.0f},  // 150 - 78 clamps
        {2.0f, {0.0f, -5.4f, -10.0f}, 161.0f, -1.0f},  // lower on the screen: not clamped
    };
    for (const Case& c : cases) {
        DiceBoxUi s(c.ui_scale);
        *s.world().get_mut<engine::GlobalTransform>(s.pawn) = DiceBoxUi::pawn_at(c.pawn);
        s.roll(5, 3.0f);
        s.step(0.0);
        ASSERT_EQ(s.visibility(s.box), Mode::Visible);
        EXPECT_FLOAT_EQ(s.node(s.box).left.value, c.left);
        // A negative top in the table marks a case without an exact value, where it is enough that
        // the box lies below the limit.
        if (c.top >= 0.0f) EXPECT_FLOAT_EQ(s.node(s.box).top.value, c.top);
        else EXPECT_GT(s.node(s.box).top.value, 96.0f);
    }
}

// The three texts have the same age, so the 6 px between them come from their place in the list
// alone. Nodes beyond the list's end stay hidden.
TEST(HudFloaters, BoundToTheListRisingSixPixelsApartAndFading) {
    DiceBoxUi s;
    const show::Colour gold_colour{1.0f, 0.776f, 0.227f, 1.0f};
    s.stage().floats = {{"+3", 0, gold_colour, 0.6f}, {"+5", 0, gold_colour, 0.6f}, {"Luck card", 0, gold_colour, 0.6f}};
    s.step(0.0);
    const float top0 = s.node(s.floaters[0]).top.value;
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.visibility(s.floaters[i]), Mode::Visible) << i;
        EXPECT_FLOAT_EQ(s.node(s.floaters[i]).left.value, 330.0f) << i;
        EXPECT_NEAR(s.node(s.floaters[i]).top.value, top0 - 6.0f * float(i), 1e-4f) << i;
        EXPECT_FLOAT_EQ(s.alpha(s.floaters[i]), 1.0f) << i;
    }
    EXPECT_EQ(s.text(s.floaters[2]), "Luck card");
    for (std::uint32_t i = 3; i < FLOATERS; ++i) EXPECT_EQ(s.visibility(s.floaters[i]), Mode::Hidden) << i;

    // Half a second older: 23 px higher and half faded.
    for (auto& f : s.stage().floats) f.age = 1.1f;
    s.step(0.0);
    // Half a second lifts a text by 23 px, which is 46 px a second, and the alpha falls from 1 at
    // an age of 0.6 to 0.5 at 1.1.
    EXPECT_NEAR(s.node(s.floaters[0]).top.value, top0 - 23.0f, 1e-3f);
    EXPECT_NEAR(s.alpha(s.floaters[1]), 0.5f, 1e-5f);
    // The oldest goes: the others move up one text.
    s.stage().floats.erase(s.stage().floats.begin());
    s.step(0.0);
    // Nodes follow places in the list and not texts: after the erase, node 0 takes over the second
    // text and node 2 has nothing left to show.
    EXPECT_EQ(s.text(s.floaters[0]), "+5");
    EXPECT_EQ(s.visibility(s.floaters[2]), Mode::Hidden);
    // A seat without a pawn and a running minigame hide them.
    s.stage().floats[0].seat = 3;
    s.step(0.0);
    EXPECT_EQ(s.visibility(s.floaters[0]), Mode::Hidden);
    EXPECT_EQ(s.visibility(s.floaters[1]), Mode::Visible);
    s.world().insert_resource(minigame::Minigame{});
    s.step(0.0);
    EXPECT_EQ(s.visibility(s.floaters[1]), Mode::Hidden);
}

// With two cameras in the world the system leaves everything as it was, instead of picking one of
// them to place the box by.
TEST(HudDiceBox, ASecondCameraFreezesTheBoxAndTheFloaters) {
    DiceBoxUi s;
    s.roll(7, 2.0f);
    s.stage().floats = {{"+3", 0, {1, 1, 1, 1}, 0.2f}};
    s.step(0.1);
    ASSERT_EQ(s.visibility(s.box), Mode::Visible);
    const float timer = s.counting().timer;
    const engine::Entity studio = s.world().spawn(engine::render::Camera{}, engine::GlobalTransform{});
    // Roll and texts are taken away while the second camera exists. With one camera this would
    // hide the box and the floater, so their staying visible shows that nothing was updated.
    s.stage().dice.reset();
    s.stage().floats.clear();
    s.step(0.1);
    EXPECT_EQ(s.visibility(s.box), Mode::Visible);
    EXPECT_EQ(s.text(s.box_text), "7");
    EXPECT_EQ(s.visibility(s.floaters[0]), Mode::Visible);
    EXPECT_EQ(s.counting().shown, std::optional<std::uint32_t>(7));
    // The timer does not move either, although the step lasted 0.1 s.
    EXPECT_FLOAT_EQ(s.counting().timer, timer);
    // Once the studio camera is gone the stage's state shows again.
    s.world().despawn(studio);
    s.step(0.1);
    EXPECT_EQ(s.visibility(s.box), Mode::Hidden);
    EXPECT_EQ(s.visibility(s.floaters[0]), Mode::Hidden);
    EXPECT_FALSE(s.counting().shown.has_value());
}

}  // namespace
}  // namespace vakle::hud
