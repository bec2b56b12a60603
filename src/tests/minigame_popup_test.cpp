/*
 * Checks the floating text popups: first the pure functions for opacity and screen position, then
 * the float_popups system in a world with a window of 800 by 600 and a camera. Each popup is
 * spawned through Commands and given an age by hand, and one step then moves, fades, hides or
 * removes it.
 */
#include <gtest/gtest.h>

#include "engine/window.hpp"
#include "minigame/popup.hpp"
#include "minigame_frames.hpp"

namespace vakle::minigame::whack {
namespace {

using minigame::frame;

TEST(MinigamePopup, OpaqueThenFading) {
    // Opaque up to 0.5 s, then a linear fade over 0.4 s: at 0.7 half of it is gone, and past 0.9
    // the value stays at 0.
    const std::pair<float, float> rows[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.7f, 0.5f}, {0.9f, 0.0f}, {2.0f, 0.0f}};
    for (const auto& [age, alpha] : rows) EXPECT_NEAR(popup_alpha(age), alpha, 1e-5f) << age;
    // The screen point is divided by the UI scale before the fixed offset is taken off: 400 / 2 -
    // 26 = 174 and 300 / 2 - 34 = 116.
    const PopupPlace place = popup_place({400.0f, 300.0f}, 2.0f);
    EXPECT_FLOAT_EQ(place.left, 174.0f);
    EXPECT_FLOAT_EQ(place.top, 116.0f);
}

struct Screen {
    engine::World world;
    Screen(double dt, float ui_scale) {
        world.insert_resource(engine::Time{frame(dt), {}});
        world.insert_resource(engine::ui::UiScale{ui_scale});
        engine::Window window;
        window.resolution.set(800.0f, 600.0f);
        world.spawn(window, engine::PrimaryWindow{});
        // The camera at the origin looking down -z.
        world.spawn(engine::render::Camera{}, engine::GlobalTransform{}, quorvex_render::camera::OrbitCamera{});
    }
    engine::Entity popup(glm::vec3 at, float age) {
        engine::Entity e;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands) {
                        e = spawn_text_popup(commands, at, "+1", engine::ui::Color::srgba(1.0f, 0.5f, 0.2f), 52.0f);
                    }).ok());
        // The component can be reached only once run_once has applied the commands, so the age is
        // set outside the system.
        world.get_mut<Popup>(e)->age = age;
        return e;
    }
    void step() { ASSERT_TRUE(engine::run_once(world, float_popups).ok()); }
};

TEST(MinigamePopup, RisesOverItsPointAndFades) {
    Screen screen(0.1, 1.0f);
    // The step brings the age to 0.6, and at 1.4 per second the popup has then risen 0.84, exactly
    // the depth it starts below the centre line.
    const engine::Entity p = screen.popup({0.0f, -1.4f * 0.6f, -10.0f}, 0.5f);
    screen.step();
    ASSERT_TRUE(screen.world.contains(p));
    // At age 0.6 it has risen 0.84 onto the view's centre line.
    const auto* node = screen.world.get<engine::ui::Node>(p);
    EXPECT_NEAR(node->left.value, 400.0f - 26.0f, 0.01f);
    EXPECT_NEAR(node->top.value, 300.0f - 34.0f, 0.01f);
    EXPECT_EQ(screen.world.get<engine::ui::UiVisibility>(p)->mode, engine::ui::UiVisibility::Mode::Inherited);
    // A quarter of the fade has passed: 1 - (0.6 - 0.5) / 0.4 = 0.75.
    EXPECT_NEAR(screen.world.get<engine::ui::TextColor>(p)->color.linear.a, 0.75f, 1e-4f);
    EXPECT_EQ(screen.world.get<engine::ui::GlobalZIndex>(p)->value, 30);
    EXPECT_FLOAT_EQ(screen.world.get<engine::ui::TextShadow>(p)->offset.y, 3.0f);
}

TEST(MinigamePopup, BehindTheCameraHiddenAndOldOnesGone) {
    Screen screen(0.1, 1.0f);
    const engine::Entity behind = screen.popup({0.0f, 0.0f, 10.0f}, 0.0f);
    // One step takes this one to 0.95, past the end of the fade at 0.9, so it is removed. The one
    // behind the camera is just 0.1 old and is merely hidden.
    const engine::Entity old = screen.popup({0.0f, 0.0f, -10.0f}, 0.85f);
    screen.step();
    ASSERT_TRUE(screen.world.contains(behind));
    EXPECT_EQ(screen.world.get<engine::ui::UiVisibility>(behind)->mode, engine::ui::UiVisibility::Mode::Hidden);
    EXPECT_FALSE(screen.world.contains(old));
}

}  // namespace
}  // namespace vakle::minigame::whack
