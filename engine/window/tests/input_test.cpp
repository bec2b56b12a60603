/*
 * Checks button state, the per-frame input systems and the default plugin set without a real
 * window. Apart from the first test, which works on a bare button set, each test builds an App,
 * writes raw messages into their queues and calls update(), which runs one frame. Systems placed
 * after the input systems consume some of the state, and systems in UPDATE write what is left into
 * a resource as short strings. Messages must be written before the update that should see them.
 * The last test also swaps the process-wide logger and has to put it back.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <sstream>

#include "engine/default_plugins.hpp"
#include "engine/ecs.hpp"
#include "engine/input.hpp"
#include "engine/plugins.hpp"
#include "engine/time.hpp"
#include "engine/window.hpp"

using namespace engine;

namespace {

// The message type is deduced from the argument, so the message lands in the queue of exactly that
// type. The queue is dereferenced directly, so the plugin that registers it must be added first.
template <class M>
void send(App& app, M m) {
    app.world().resource_ptr<Messages<M>>()->write(std::move(m));
}

// Fields not named here, such as the typed text, keep their defaults, so these keys press buttons
// without typing anything.
KeyboardInput key(KeyCode code, Key logical, ButtonState state, bool repeat = false) {
    KeyboardInput k;
    k.key_code = code;
    k.logical_key = std::move(logical);
    k.state = state;
    k.repeat = repeat;
    return k;
}

}  // namespace

TEST(ButtonInput, PressedJustPressedJustReleasedAndConsuming) {
    // No App runs here, so nothing ends a frame by itself; the clear() below plays that part.
    ButtonInput<KeyCode> b;
    b.press(KeyCode::KeyA);
    b.press(KeyCode::KeyA);  // a repeat is no new press
    EXPECT_TRUE(b.pressed(KeyCode::KeyA));
    EXPECT_TRUE(b.just_pressed(KeyCode::KeyA));
    // Returns whether the mark was there and removes it, so a second reader of the same press
    // finds nothing while the key still counts as held.
    EXPECT_TRUE(b.clear_just_pressed(KeyCode::KeyA));
    EXPECT_FALSE(b.just_pressed(KeyCode::KeyA));
    EXPECT_TRUE(b.pressed(KeyCode::KeyA));
    // Drops the per-frame marks but keeps KeyA held. The release that follows needs that, because
    // only a held key yields just_released.
    b.clear();
    b.release(KeyCode::KeyA);
    EXPECT_TRUE(b.just_released(KeyCode::KeyA));
    EXPECT_FALSE(b.pressed(KeyCode::KeyA));
    b.release(KeyCode::KeyB);  // never pressed: no release either
    EXPECT_FALSE(b.just_released(KeyCode::KeyB));
    b.press(KeyCode::KeyC);
    // Unlike release(), reset() leaves no trace: the key is neither held, just pressed nor just
    // released.
    b.reset(KeyCode::KeyC);
    EXPECT_FALSE(b.pressed(KeyCode::KeyC) || b.just_pressed(KeyCode::KeyC) || b.just_released(KeyCode::KeyC));
}

TEST(InputSystems, KeyboardAndMouseMessagesBecomeButtonStatesPerFrame) {
    App app;
    app.add_plugins(InputPlugin{});
    struct Seen {
        std::vector<std::string> lines;
    };
    app.init_resource<Seen>();
    // A later system of the frame that sees the keys, and one before it that consumes Escape.
    app.add_systems(PRE_UPDATE, sys("consume_escape", [](ResMut<ButtonInput<KeyCode>> keys) {
                                    // Only the "just pressed" mark goes. Escape therefore shows as
                                    // "E-" in the first recorded line, held but not new.
                                    keys->clear_just_pressed(KeyCode::Escape);
                                }).after(INPUT_SYSTEMS));
    // Builds one line per frame: W held, just pressed, just released; Escape held, just pressed;
    // logical "w" held; left button just pressed; then motion x and scroll y. "Wj-E-wL 7 2" reads
    // as W newly down, Escape held with its press consumed, "w" held and a new left click.
    app.add_systems(UPDATE, sys("look", [](Res<ButtonInput<KeyCode>> keys, Res<ButtonInput<Key, KeyHash>> logical,
                                           Res<ButtonInput<MouseButton>> mouse, Res<AccumulatedMouseMotion> motion,
                                           Res<AccumulatedMouseScroll> scroll, ResMut<Seen> seen) {
        std::string l;
        l += keys->pressed(KeyCode::KeyW) ? "W" : "-";
        l += keys->just_pressed(KeyCode::KeyW) ? "j" : "-";
        l += keys->just_released(KeyCode::KeyW) ? "r" : "-";
        l += keys->pressed(KeyCode::Escape) ? "E" : "-";
        l += keys->just_pressed(KeyCode::Escape) ? "j" : "-";
        l += logical->pressed(Key::character_key("w")) ? "w" : "-";
        l += mouse->just_pressed(MouseButton::Left) ? "L" : "-";
        l += " " + std::to_string(static_cast<int>(motion->delta.x)) + " " + std::to_string(static_cast<int>(scroll->delta.y));
        seen->lines.push_back(l);
    }));
    send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Pressed));
    send(app, key(KeyCode::Escape, Key::of(NamedKey::Escape), ButtonState::Pressed));
    send(app, MouseButtonInput{MouseButton::Left, ButtonState::Pressed, {}});
    // Two motions in one frame add up: 3 + 4 gives the 7 in the first line. The next frame gets no
    // motion and reads 0, so the sum starts again each frame.
    send(app, MouseMotion{{3, 1}});
    send(app, MouseMotion{{4, 1}});
    send(app, MouseWheel{MouseScrollUnit::Line, 0, 2, {}});
    app.update();
    // A repeat keeps W held without marking it just pressed, hence "W--" in the second line.
    send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Pressed, true));
    app.update();
    // Escape never gets a release message, so the third line still shows it held beside W's
    // release.
    send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Released));
    app.update();
    send(app, key(KeyCode::KeyA, Key::character_key("a"), ButtonState::Pressed));
    // Losing focus lifts whatever is held. Escape, down since the first frame, is gone from the
    // fourth line although no key-up was sent.
    send(app, KeyboardFocusLost{});
    app.update();
    EXPECT_EQ(app.world().resource<Seen>()->lines,
              (std::vector<std::string>{"Wj-E-wL 7 2", "W--E-w- 0 0", "--rE--- 0 0", "------- 0 0"}));
}

TEST(InputSystems, GamepadsConnectPressWithThresholdsAndDisconnect) {
    App app;
    app.add_plugins(InputPlugin{});
    // The pad begins as an empty entity; handling the connection message gives it its Gamepad
    // component.
    Entity pad = app.world().spawn_empty();
    send(app, GamepadConnectionEvent{pad, true, "Pad", 0x045e, 0x02ea});
    // Sent in the same frame as the connection and still expected to count, so connections have to
    // be handled before button and axis changes.
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::South, 1.0f});
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::LeftTrigger2, 0.7f});  // below the press threshold
    send(app, RawGamepadAxisChangedEvent{pad, GamepadAxis::LeftStickX, 0.5f});
    send(app, RawGamepadAxisChangedEvent{pad, GamepadAxis::LeftStickY, 0.01f});  // inside the dead zone
    app.update();
    const Gamepad* g = app.world().get<Gamepad>(pad);
    // An ASSERT, because the lines below dereference the pointer.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vendor_id, std::optional<std::uint16_t>(0x045e));
    EXPECT_TRUE(g->just_pressed(GamepadButton::South));
    EXPECT_FALSE(g->pressed(GamepadButton::LeftTrigger2));
    // The analog value is kept even when it is too small to press the button: 0.7 can be read
    // while pressed() is false.
    EXPECT_FLOAT_EQ(*g->get(GamepadButton::LeftTrigger2), 0.7f);
    EXPECT_EQ(g->left_stick(), glm::vec2(0.5f, 0.0f));

    // Up from 0.7, which did not press, to 0.8, which does: the press threshold lies between them.
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::LeftTrigger2, 0.8f});
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::DPadUp, 1.0f});
    app.update();
    // Looked up again after the update instead of reusing the earlier pointer, since a frame may
    // move or replace components.
    g = app.world().get<Gamepad>(pad);
    EXPECT_TRUE(g->pressed(GamepadButton::South));
    EXPECT_FALSE(g->just_pressed(GamepadButton::South));
    EXPECT_TRUE(g->just_pressed(GamepadButton::LeftTrigger2));
    EXPECT_EQ(g->dpad(), glm::vec2(0.0f, 1.0f));

    // The same 0.7 that could not press the trigger now keeps it down. The release threshold is
    // lower than the press threshold, so a value wavering around one of them does not flicker.
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::LeftTrigger2, 0.7f});  // between thresholds: held
    app.update();
    EXPECT_TRUE(app.world().get<Gamepad>(pad)->pressed(GamepadButton::LeftTrigger2));
    // 0.6 falls below the release threshold, which therefore lies between 0.6 and 0.7.
    send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::LeftTrigger2, 0.6f});
    app.update();
    EXPECT_TRUE(app.world().get<Gamepad>(pad)->just_released(GamepadButton::LeftTrigger2));

    // A disconnect removes the whole entity, not only its Gamepad component, so an entity id kept
    // from before no longer resolves.
    send(app, GamepadConnectionEvent{pad, false, "", std::nullopt, std::nullopt});
    app.update();
    EXPECT_FALSE(app.world().contains(pad));
}

// A page takes what it reads from every source; a later system of the frame sees nothing of it,
// and after everything was taken a held key or button counts only once it goes down again.
TEST(InputSystems, TakeInputTakesPressesOrEverythingFromEverySource) {
    struct Case {
        Take what;
        std::vector<std::string> lines;  // per frame: W, mouse left, pad South (held, just), stick x, motion x
    };
    // With Presses, the first line "W- L- S- 80 5" keeps held states, stick and motion and loses
    // only the new-press marks. With All, everything reads empty, and W stays up in the second
    // frame although its repeat arrives. In the third frame W and South went up and down again and
    // count; the left button was never pressed anew and the stick sent no new value, so both stay
    // at rest.
    const Case cases[] = {
        {Take::Presses, {"W- L- S- 80 5", "W- L- S- 80 0", "Wj L- Ss 80 0"}},
        {Take::All, {"-- -- -- 0 0", "-- -- -- 0 0", "Wj -- Ss 0 0"}},
    };
    // Each case gets its own App, so keys taken in one cannot leak into the other.
    for (const Case& c : cases) {
        App app;
        app.add_plugins(InputPlugin{});
        struct Seen {
            std::vector<std::string> lines;
            bool take = true;
        };
        app.init_resource<Seen>();
        const Take what = c.what;
        // Ordered after the input systems so that it takes what this frame's messages produced.
        // The take goes through commands, and its effect has to be in place when UPDATE runs.
        app.add_systems(PRE_UPDATE, sys("page", [what](Res<Seen> seen, Commands commands) {
                                        if (seen->take) take_input(commands, what);
                                    }).after(INPUT_SYSTEMS));
        app.add_systems(UPDATE, sys("below", [](Res<ButtonInput<KeyCode>> keys, Res<ButtonInput<MouseButton>> mouse,
                                                Res<AccumulatedMouseMotion> motion, Query<const Gamepad> pads,
                                                ResMut<Seen> seen) {
            std::string l;
            l += keys->pressed(KeyCode::KeyW) ? "W" : "-";
            l += keys->just_pressed(KeyCode::KeyW) ? "j " : "- ";
            l += mouse->pressed(MouseButton::Left) ? "L" : "-";
            l += mouse->just_pressed(MouseButton::Left) ? "l " : "- ";
            for (auto [pad] : pads) {
                l += pad.pressed(GamepadButton::South) ? "S" : "-";
                l += pad.just_pressed(GamepadButton::South) ? "s " : "- ";
                // Rounding, not truncating, keeps a float product slightly under 80 from printing
                // as 79.
                l += std::to_string(static_cast<int>(std::lround(pad.left_stick().x * 100.0f))) + " ";
            }
            l += std::to_string(static_cast<int>(motion->delta.x));
            seen->lines.push_back(l);
        }));
        const Entity pad = app.world().spawn_empty();
        // The pad is connected in a frame of its own. That frame also records a line, which is
        // cleared below so that only the three frames under test are compared.
        send(app, GamepadConnectionEvent{pad, true, "pad", std::nullopt, std::nullopt});
        app.update();
        app.world().resource_ptr<Seen>()->lines.clear();

        send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Pressed));
        send(app, MouseButtonInput{MouseButton::Left, ButtonState::Pressed, {}});
        send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::South, 1.0f});
        send(app, RawGamepadAxisChangedEvent{pad, GamepadAxis::LeftStickX, 0.8f});
        send(app, MouseMotion{{5, 0}});
        app.update();  // taken
        // From here on nothing is taken, so whatever is still missing in the later lines is the
        // lasting effect of the first take.
        app.world().resource_ptr<Seen>()->take = false;
        send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Pressed, true));
        app.update();  // held on, its repeat nothing new
        // Up and down within one frame: the messages are applied in order, so the key ends up held
        // and just pressed.
        send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Released));
        send(app, key(KeyCode::KeyW, Key::character_key("w"), ButtonState::Pressed));
        // The pad needs the same round trip, 0.0 and then 1.0, before South counts again.
        send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::South, 0.0f});
        send(app, RawGamepadButtonChangedEvent{pad, GamepadButton::South, 1.0f});
        app.update();  // down anew
        EXPECT_EQ(app.world().resource<Seen>()->lines, c.lines) << static_cast<int>(c.what);
    }
}

TEST(DefaultPlugins, ConfiguredWindowAndLogReplaceTheDefaults) {
    // The default logger belongs to the whole process; it is kept here to be restored for the
    // tests that follow.
    auto previous_logger = spdlog::default_logger();
    auto lines = std::make_shared<std::ostringstream>();
    App app;
    WindowPlugin window;
    Window w;
    w.title = "Kelvoru Vakle";
    // The override fixes the scale at 1, so 1600 x 900 holds in physical pixels too.
    w.resolution = WindowResolution(1600, 900).with_scale_factor_override(1.0f);
    window.primary_window = w;
    window.set_runner = false;  // stepped by hand here
    LogPlugin log;
    // The sink keeps only a reference to the stream, so the stream must live for as long as any
    // logger uses the sink.
    log.custom_layer = [lines](App&) { return std::make_shared<spdlog::sinks::ostream_sink_mt>(*lines); };
    app.add_plugins(DefaultPlugins().set(std::move(window)).set(std::move(log)));
    EXPECT_FALSE(app.fatal_error().has_value());
    spdlog::info("engine: hello");
    app.update();
    app.update();
    // The plugin pointed every named logger at its sinks: point them back before the stream goes.
    spdlog::set_default_logger(previous_logger);
    // The saved logger already has the sinks being copied, so it is skipped.
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
        if (l != previous_logger) l->sinks() = previous_logger->sinks();
    });

    EXPECT_NE(lines->str().find("engine: hello"), std::string::npos);
    // ok() is asserted before value() is read: single() has no value to give unless exactly one
    // window matches.
    auto primary = Query<const Window, With<PrimaryWindow>>(app.world(), 0, 1).single();
    ASSERT_TRUE(primary.ok());
    const Window& got = std::get<0>(primary.value());
    EXPECT_EQ(got.title, "Kelvoru Vakle");
    EXPECT_EQ(got.resolution.physical_width, 1600u);
    EXPECT_EQ(got.resolution.scale_factor(), 1.0f);
    // Input, time and window messages show that replacing two plugins left the rest of the set in
    // place.
    EXPECT_TRUE(app.world().has_resource<ButtonInput<KeyCode>>());
    EXPECT_TRUE(app.world().has_resource<Time>());
    EXPECT_TRUE(app.world().has_resource<Messages<WindowCloseRequested>>());
}
