// The vendors' cries: the quiet test, who cries and what, the bubble's upkeep on screen and its
// look.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atmosphere/cries.hpp"
#include "atmosphere/random.hpp"
#include "atmosphere_fixture.hpp"
#include "engine/render/renderer.hpp"
#include "shell_env.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::atmosphere {
namespace {

namespace render = engine::render;
namespace ui = engine::ui;

TEST(Cries, QuietUnlessBegunCalmAndNoMoonPrompt) {
    // Each case makes one change to a calm base state, so the expected answer can be put down to
    // that change alone.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they reach the
        // state through their parameters.
        void (*change)(world::SetUpState&, show::Stage&, rules::Game&, bool& minigame);
        bool quiet;
    };
    // The first case changes nothing and must not be quiet. Without it the others could pass on a
    // base that is quiet anyway. The two reaction cases differ in the sign of close_up: above zero
    // is quiet, below is over.
    const Case cases[] = {
        {"calm", [](world::SetUpState&, show::Stage&, rules::Game&, bool&) {}, false},
        {"not begun", [](world::SetUpState& p, show::Stage&, rules::Game&, bool&) { p.game_begun = false; }, true},
        {"minigame", [](world::SetUpState&, show::Stage&, rules::Game&, bool& m) { m = true; }, true},
        {"ground wait", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.begin_wait.first = true; }, true},
        {"card", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.card = show::Card{}; }, true},
        {"final places", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.final_ranking = std::vector<show::Seat>{}; }, true},
        {"ride", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.ride = show::Ride{}; }, true},
        {"swap flight", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.swap = show::SwapFlight{}; }, true},
        {"theft", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.theft = show::Theft{}; }, true},
        {"queued step", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.steps.push_back(show::step::Pause{}); }, true},
        {"reaction", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.close_up = 0.1f; }, true},
        {"reaction over", [](world::SetUpState&, show::Stage& s, rules::Game&, bool&) { s.close_up = -0.1f; }, false},
        {"moon prompt", [](world::SetUpState&, show::Stage&, rules::Game& g, bool&) { g.prompt = rules::prompt::Moon{1}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world::SetUpState progress;
        // Built anew for each case, so a change cannot leak into the next one.
        progress.ready = progress.game_begun = true;
        show::Stage stage;
        rules::Game game;
        game.prompt = rules::prompt::Turn{0};
        bool minigame = false;
        c.change(progress, stage, game, minigame);
        EXPECT_EQ(cries_quiet(&progress, minigame, stage, game, false), c.quiet);
    }
    world::SetUpState ready;
    ready.ready = true;
    // Ready but not begun would be quiet otherwise; the last argument lifts that requirement.
    EXPECT_FALSE(cries_quiet(&ready, false, show::Stage{}, rules::Game{}, true));  // the developer fireworks
    // Without any set-up state the answer is quiet, even with the switch on.
    EXPECT_TRUE(cries_quiet(nullptr, false, show::Stage{}, rules::Game{}, true));
}

TEST(Cries, RecentLinesAreNotRepeated) {
    std::vector<std::string> recent;
    // The memory holds one line fewer than the pool, so a pool of one remembers nothing and its
    // line can be called again and again.
    remember_cry(recent, "a", 1);
    EXPECT_TRUE(recent.empty());
    EXPECT_EQ(cry_candidates({"a"}, recent), std::vector<std::string>{"a"});
    const std::vector<std::string> three{"a", "b", "c"};
    remember_cry(recent, "b", 3);
    remember_cry(recent, "a", 3);
    // Oldest first. A pool of three allows two entries, which leaves exactly one candidate.
    EXPECT_EQ(recent, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(cry_candidates(three, recent), std::vector<std::string>{"c"});
    remember_cry(recent, "c", 3);
    // The third entry pushes out the oldest, "b", which becomes a candidate again.
    EXPECT_EQ(recent, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cry_candidates(three, recent), std::vector<std::string>{"b"});
    EXPECT_EQ(cry_candidates({"a"}, {"a"}), std::vector<std::string>{"a"});  // none left: all
    std::vector<std::string> many;
    for (int i = 0; i < 9; ++i) remember_cry(many, std::to_string(i), 20);
    EXPECT_EQ(many.size(), 5u);
    EXPECT_EQ(many.front(), "4");
}

TEST(Cries, HeadHeightsAndPopScale) {
    // Pairs of race and height. The last two give 2.2, the same height a stand without a known
    // vendor gets below.
    const std::pair<std::uint32_t, float> heights[] = {{7, 1.4f}, {35, 1.55f}, {3, 1.7f}, {26, 2.35f},
                                                       {32, 2.6f}, {6, 2.85f}, {1, 2.2f}, {38, 2.2f}};
    for (const auto& [race, h] : heights) EXPECT_FLOAT_EQ(head_height(race), h) << race;
    files::Vendor vendor;
    vendor.looks = {{7, 0}, {6, 1}};
    // With two looks, the number 3 leads to the second entry, race 6, and so to 2.85. The number
    // may be larger than the list.
    EXPECT_FLOAT_EQ(vendor_head_height(vendor, 3), 2.85f);
    EXPECT_FLOAT_EQ(vendor_head_height(std::nullopt, 3), 2.2f);
    // A vendor with an empty list of looks is treated like no vendor at all.
    EXPECT_FLOAT_EQ(vendor_head_height(files::Vendor{}, 3), 2.2f);
    EXPECT_FLOAT_EQ(bubble_scale(0.0f), 0.6f);
    // At 0.08 s the scale is 0.88: 0.8, midway between the starting 0.6 and the full 1, plus 0.08
    // on top.
    EXPECT_NEAR(bubble_scale(0.08f), (0.8f + 0.08f), 1e-5f);
    EXPECT_FLOAT_EQ(bubble_scale(1.0f), 1.0f);
    // 2.9 s is the end of the bubble's life, where it has shrunk to 0.85.
    EXPECT_NEAR(bubble_scale(2.9f), 0.85f, 1e-5f);
    // Vulkan's device y points down: a point above the view centre has a negative y.
    EXPECT_TRUE(bubble_on_screen(glm::vec3(0.0f, -0.84f, 0.5f)));
    // The upper edge and the sides exclude 0.85 itself, while the lower limit of 0.6 still counts
    // as on screen.
    EXPECT_FALSE(bubble_on_screen(glm::vec3(0.0f, -0.85f, 0.5f)));
    EXPECT_TRUE(bubble_on_screen(glm::vec3(0.0f, 0.6f, 0.5f)));
    EXPECT_FALSE(bubble_on_screen(glm::vec3(0.0f, 0.61f, 0.5f)));
    EXPECT_FALSE(bubble_on_screen(glm::vec3(0.85f, 0.0f, 0.5f)));
    // A point that could not be projected counts as off screen.
    EXPECT_FALSE(bubble_on_screen(std::nullopt));
}

// One vendor at the origin, one pawn near it and a camera looking at both, with the turn, the walk
// and the pawn on the same seat so that a cry is possible from the first frame.
class CryRig : public testing::AtmoRig {
public:
    engine::Entity camera;
    engine::Entity vendor;
    engine::Entity pawn;
    CryRig() {
        render::Camera cam;
        cam.projection = render::PerspectiveProjection{0.785398f, 0.1f, 1000.0f};
        cam.viewport = render::Viewport{{0, 0}, {1280, 720}};
        camera = world.spawn(cam, engine::GlobalTransform{render::look_at({0, 5, 20}, {0, 2, 0})},
                             quorvex_render::camera::OrbitCamera{});
        // Visible from the start, because a bubble is removed as soon as its crier is hidden.
        vendor = world.spawn([] {
            show::StandVendor v;
            v.stand = 1;
            return v;
        }(), place({0, 0, 0}), engine::InheritedVisibility{true});
        // The pawn is 5.9 to the side and 3 up, about 6.6 in a straight line. It still counts as
        // within six, so the distance is measured without height.
        pawn = world.spawn(world::Pawn{2}, place({5.9f, 3.0f, 0.0f}));
        // A scale other than 1 makes a forgotten division by it show up in the bubble's position.
        world.insert_resource(ui::UiScale{2.0f});
        game().rules.prompt = rules::prompt::Turn{2};
        // The vendor stands at 1, so with the moon at 0 it calls an ordinary line.
        game().rules.moon = 0;
        atmosphere().cries = {"a", "b", "c"};
        atmosphere().cries_moon = {"moon!"};
        show::Walk walk;
        walk.seat = 2;
        stage().walk = walk;
    }
    static engine::GlobalTransform place(glm::vec3 p) { return engine::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }
    void frame(double dt = 0.125) {
        step(dt);
        run(&atmosphere::cries);
    }
    std::vector<engine::Entity> bubbles() { return all<CryBubble>(); }
    std::string text_of(engine::Entity bubble) {
        // The text is the bubble's first child; the second is the pointer.
        return world.get<ui::Text>(world.get<engine::Children>(bubble)->list.at(0))->text;
    }
};

TEST(Cries, AVendorWithinSixYardsOfTheWalkingPawnCries) {
    vakle::testing::EnvScope env;
    // A switch set in the surrounding shell would let a vendor cry without a pawn nearby.
    env.unset("VAKLE_DEV_CRY");
    // One distance on either side of the limit of six.
    for (const float x : {5.9f, 6.1f}) {
        SCOPED_TRACE(x);
        CryRig rig;
        rig.world.insert(rig.pawn, CryRig::place({x, 3.0f, 0.0f}));
        world::fixtures::CaughtLog log;
        // Taken before the frame, so the same draw can be repeated on the copy. Nothing is
        // remembered yet, so the draw is among all three lines.
        std::uint64_t state = rig.cries().random_state;
        rig.frame();
        ASSERT_EQ(rig.bubbles().size(), x < 6.0f ? 1u : 0u);
        if (x > 6.0f) continue;
        const std::string expected = std::vector<std::string>{"a", "b", "c"}[pick_index(state, 3)];
        EXPECT_EQ(rig.text_of(rig.bubbles()[0]), expected);
        EXPECT_EQ(log.count("atmosphere: seller at stand 1 calls " + expected), 1u);
        EXPECT_EQ(rig.cries().recent, std::vector<std::string>{expected});
        ASSERT_EQ(rig.cries().resting.size(), 1u);
        // The vendor rests for 24 s from its cry at 0.125 s.
        EXPECT_FLOAT_EQ(rig.cries().resting[0].until, 24.125f);
        // The gap before any vendor may cry again is 7.9 s, far shorter than the rest of the one
        // that just cried.
        EXPECT_FLOAT_EQ(rig.cries().next_cry_at, 0.125f + 7.9f);
    }
    // Without a walk nobody cries, unless the developer switch says so; the moon's stand calls
    // its moon line.
    CryRig rig;
    rig.stage().walk.reset();
    rig.frame();
    EXPECT_TRUE(rig.bubbles().empty());
    env.set("VAKLE_DEV_CRY", "1");
    // Equal to the vendor's stand, which moves it to the moon list. The frame before produced no
    // cry, so no gap is running either.
    rig.game().rules.moon = 1;
    rig.frame();
    ASSERT_EQ(rig.bubbles().size(), 1u);
    EXPECT_EQ(rig.text_of(rig.bubbles()[0]), "moon!");
}

TEST(Cries, TheBubbleFollowsItsVendorOnScreenAndGoes) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_CRY", "1");
    CryRig rig;
    rig.frame();
    ASSERT_EQ(rig.bubbles().size(), 1u);
    const engine::Entity bubble = rig.bubbles()[0];
    EXPECT_EQ(rig.world.get<ui::UiVisibility>(bubble)->mode, ui::UiVisibility::Mode::Hidden);  // spawned hidden
    // No layout runs in this rig, so the measured size is put in by hand. Until there is one the
    // bubble cannot be placed and stays hidden.
    rig.world.insert(bubble, [] {
        ui::ComputedNode node;
        node.size = {200.0f, 80.0f};
        return node;
    }());
    rig.frame();
    // Placed from the anchor's projection, in logical pixels over the UI scale.
    render::Camera cam = *rig.world.get<render::Camera>(rig.camera);
    const View view = *camera_view(cam, *rig.world.get<engine::GlobalTransform>(rig.camera), nullptr);
    // The anchor is 2.2 above the vendor's feet, its head height.
    const glm::vec3 ndc = *to_ndc(view, {0.0f, 2.2f, 0.0f});
    const glm::vec2 at = ndc_to_viewport(view, glm::vec2(ndc));
    const ui::Node& node = *rig.world.get<ui::Node>(bubble);
    // 200 physical pixels at a UI scale of 2 are 100 wide; half of that, 50, centres the bubble on
    // the anchor.
    EXPECT_NEAR(node.left.value, at.x / 2.0f - 50.0f, 1e-3f);
    // The full height of 80 / 2 = 40 puts the bubble above the anchor, and 10 more leave a gap
    // below it.
    EXPECT_NEAR(node.top.value, at.y / 2.0f - 40.0f - 10.0f, 1e-3f);
    EXPECT_EQ(rig.world.get<ui::UiVisibility>(bubble)->mode, ui::UiVisibility::Mode::Inherited);
    EXPECT_NEAR(rig.world.get<ui::UiTransform>(bubble)->scale.x, bubble_scale(0.125f), 1e-5f);  // spawned at age 0, one upkeep since
    // Off screen (far to the side) it hides and keeps its age; back again it shows.
    rig.world.insert(rig.vendor, CryRig::place({60.0f, 0.0f, 0.0f}));
    rig.frame();
    EXPECT_EQ(rig.world.get<ui::UiVisibility>(bubble)->mode, ui::UiVisibility::Mode::Hidden);
    rig.world.insert(rig.vendor, CryRig::place({0.0f, 0.0f, 0.0f}));
    rig.frame();
    EXPECT_EQ(rig.world.get<ui::UiVisibility>(bubble)->mode, ui::UiVisibility::Mode::Inherited);
    // Three upkeeps of 0.125 s, including the one spent off screen: age runs on while hidden.
    EXPECT_FLOAT_EQ(rig.world.get<CryBubble>(bubble)->age, 0.375f);
    // A minigame clears it in the same frame; no new cry while quiet.
    rig.world.insert_resource(minigame::Minigame{});
    rig.frame();
    // The bubble is despawned, not just hidden. The developer switch is on and still brings no new
    // cry.
    EXPECT_FALSE(rig.world.contains(bubble));
    EXPECT_TRUE(rig.bubbles().empty());
}

TEST(Cries, OneBubbleAtATimeAndTheVendorRests) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_CRY", "1");
    CryRig rig;
    // A second vendor, so that the end of the gap can be told from the end of the first one's
    // rest.
    const engine::Entity other = rig.world.spawn([] {
        show::StandVendor v;
        v.stand = 2;
        return v;
    }(), CryRig::place({2, 0, 0}), engine::InheritedVisibility{true});
    rig.frame();
    ASSERT_EQ(rig.bubbles().size(), 1u);
    const engine::Entity first = rig.world.get<CryBubble>(rig.bubbles()[0])->crier;
    EXPECT_EQ(first, rig.vendor);
    for (int i = 0; i < 63; ++i) rig.frame();  // 8.0 s: the bubble went at 2.9 s, the gap ends at 8.025 s
    EXPECT_TRUE(rig.bubbles().empty());
    // At 8.125 s the gap is over, but the first vendor rests until 24.125 s, so the cry falls to
    // the other one.
    rig.frame();
    ASSERT_EQ(rig.bubbles().size(), 1u);
    EXPECT_EQ(rig.world.get<CryBubble>(rig.bubbles()[0])->crier, other);  // the first one rests
    // Inserting the component again replaces the old value. The following gap has just begun, so
    // no new bubble can hide the removal.
    rig.world.insert(other, engine::InheritedVisibility{false});
    rig.frame();
    EXPECT_TRUE(rig.bubbles().empty());  // a hidden crier's bubble goes at once
}

TEST(Cries, BubbleLook) {
    CryRig rig;
    // Spawned directly, without the cries system, so what is checked is the look as built, before
    // any upkeep touches it.
    rig.run([&](engine::Commands commands) { spawn_cry_bubble(commands, rig.vendor, "Hallo"); });
    ASSERT_EQ(rig.bubbles().size(), 1u);
    const engine::Entity b = rig.bubbles()[0];
    const ui::Node& root = *rig.world.get<ui::Node>(b);
    EXPECT_EQ(root.position_type, ui::PositionType::Absolute);
    EXPECT_EQ(root.max_width, ui::Val::px(420.0f));
    EXPECT_EQ(root.padding, (ui::UiRect{ui::Val::px(14), ui::Val::px(14), ui::Val::px(8), ui::Val::px(9)}));
    EXPECT_EQ(root.border, ui::UiRect::all(ui::Val::px(2)));
    EXPECT_EQ(rig.world.get<ui::GlobalZIndex>(b)->value, 4);
    EXPECT_FLOAT_EQ(rig.world.get<ui::BoxShadow>(b)->blur, 8.0f);
    const auto& kids = rig.world.get<engine::Children>(b)->list;
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_FLOAT_EQ(rig.world.get<ui::TextFont>(kids[0])->size, 19.0f);
    // The pointer is a square turned by 45 degrees with lines on its right and bottom sides. After
    // the turn these two sides meet in a tip that points down.
    const ui::Node& pointer = *rig.world.get<ui::Node>(kids[1]);
    EXPECT_EQ(pointer.bottom, ui::Val::px(-9.0f));
    EXPECT_EQ(pointer.left, ui::Val::percent(50.0f));
    // Half of the square's width of 14, taken back from the 50 percent, centres it under the
    // bubble.
    EXPECT_EQ(pointer.margin.left, ui::Val::px(-7.0f));
    EXPECT_EQ(pointer.border.right, ui::Val::px(2.0f));
    EXPECT_EQ(pointer.border.bottom, ui::Val::px(2.0f));
    // Accepts an unset border as well as one of zero, as neither draws a line.
    EXPECT_FALSE(pointer.border.left.resolve(14.0f).value_or(0.0f) > 0.0f);
    EXPECT_FLOAT_EQ(rig.world.get<ui::UiTransform>(kids[1])->rotation, std::numbers::pi_v<float> / 4.0f);
}

}  // namespace
}  // namespace vakle::atmosphere
