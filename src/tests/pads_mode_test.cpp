/*
 * Drives the input mode, the press helpers and the hint-line refresh through small engine apps and
 * checks the outcome frame by frame. ModeApp queues raw input messages, sets the clock and runs
 * one update, in which track_input_mode reads them and writes the mode to a resource and a
 * process-wide byte. MarkupApp leaves that system out, writes both copies by hand and watches
 * refresh_markup rebuild the rows. As the byte and the text language outlive an app, the tests
 * that change them declare a ByteScope before the app, so that its destructor runs last.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/time.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "screens/pads.hpp"
#include "shell_env.hpp"

namespace vakle::pads {
namespace {

using engine::Entity;
using engine::GamepadButton;
using engine::KeyCode;

// Restores the process-wide mode byte and the text language after a test.
struct ByteScope {
    // Member initialisers run before the constructor body, so the old values are saved before the
    // body stores Keys. Saving the mode after that store would restore Keys instead of the earlier
    // mode.
    std::uint8_t mode = input_mode_byte.load();
    std::uint8_t language = i18n::current_language.load();
    ByteScope() { store_input_mode(InputMode::Keys); }
    ~ByteScope() {
        input_mode_byte.store(mode);
        i18n::set_language(static_cast<i18n::Language>(language));
    }
};

// An app with the engine's input systems and track_input_mode after them; the real clock is set
// by hand before each frame.
class ModeApp {
public:
    // Running after INPUT_SYSTEMS lets track_input_mode see the key and pad state made from this
    // frame's messages. Ordered before them, it could lag a frame behind what a test has just
    // sent.
    ModeApp() {
        app.add_plugins(engine::InputPlugin{});
        app.init_resource<engine::RealTime>();
        app.init_resource<InputMode>();
        app.add_systems(engine::PRE_UPDATE, engine::sys<&track_input_mode>().after(engine::INPUT_SYSTEMS));
    }
    template <class M>
    void send(M m) {
        // The message waits in the queue until the next frame() call; several sends before one
        // frame() count as input of the same frame.
        app.world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    // A pad connected in the next frame.
    Entity connect(std::optional<std::uint16_t> vendor) {
        // The entity starts empty and stands for a pad only through the connection event. Tests
        // with two pads rely on the order of these calls, since the first active pad in query
        // order decides.
        const Entity pad = app.world().spawn_empty();
        send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad", .vendor_id = vendor,
                                            .product_id = std::nullopt});
        return pad;
    }
    void button(Entity pad, GamepadButton b, float value) {
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = b, .value = value});
    }
    void key(KeyCode code, engine::ButtonState state = engine::ButtonState::Pressed) {
        engine::KeyboardInput k;
        k.key_code = code;
        k.state = state;
        send(k);
    }
    void mouse(float dx) { send(engine::MouseMotion{.delta = {dx, 0.0f}}); }
    // One frame at this much real time since start-up.
    void frame(double seconds) {
        // The value is the total since start-up, not a step, so a test must pass rising numbers:
        // frame(0.1) and then frame(0.4) are 0.3 s apart.
        app.world().resource_ptr<engine::RealTime>()->elapsed =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
        app.update();
        // The resource and the process-wide copy always agree after the system.
        EXPECT_EQ(current_input_mode(), mode());
    }
    InputMode mode() { return *app.world().resource_ptr<InputMode>(); }

    engine::App app;
};

// Counts the places where line begins in text. The search goes on one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa", at 0 and at 1.
std::size_t count(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(InputMode, APadPresentAtTheStartCheckSetsItsStyleOnce) {
    struct Case {
        std::optional<std::uint16_t> vendor;
        InputMode mode;
        std::string name;
    };
    // PLAYSTATION_VENDOR gives the PlayStation style; another vendor id and a pad that reports
    // none both fall back to Xbox.
    const Case cases[] = {
        {PLAYSTATION_VENDOR, InputMode::PlayStation, "PlayStation"},
        {0x045E, InputMode::Xbox, "Xbox"},
        {std::nullopt, InputMode::Xbox, "Xbox"},
    };
    for (const Case& c : cases) {
        // Scopes, log and app are made anew for each case, so every case starts in Keys and the
        // log counts of 1 below hold per case.
        ByteScope bytes;
        vakle::testing::EnvScope env;
        env.unset("VAKLE_DEV_PAD");
        vakle::testing::CaptureLog log;
        ModeApp app;
        app.connect(c.vendor);
        app.frame(0.1);
        // The pad is already connected, yet at 0.4 s the mode must still be Keys and by 0.6 s it
        // must have changed. The check therefore has to fall between these two frames.
        app.frame(0.4);
        EXPECT_EQ(app.mode(), InputMode::Keys) << c.name;
        app.frame(0.6);
        EXPECT_EQ(app.mode(), c.mode) << c.name;
        app.key(KeyCode::KeyQ);
        app.frame(0.7);
        EXPECT_EQ(app.mode(), InputMode::Keys) << c.name;
        // The pad stays connected through these frames. A check that ran again, even as late as
        // 5.0 s, would take the mode away from the keyboard.
        app.frame(0.8);
        app.frame(5.0);
        EXPECT_EQ(app.mode(), InputMode::Keys) << "the start check runs once: " << c.name;
        // One line tells of the pad found at the start and one of each mode change. Exact counts
        // also catch a system that logs on every frame instead of on a change.
        const std::string text = log.text();
        EXPECT_EQ(count(text, "input: a controller is there at the start (" + c.name + ")"), 1u) << text;
        EXPECT_EQ(count(text, "input: Keys -> " + c.name), 1u) << text;
        EXPECT_EQ(count(text, "input: " + c.name + " -> Keys"), 1u) << text;
    }
}

TEST(InputMode, APadConnectedAfterTheStartCheckNeedsAPress) {
    ByteScope bytes;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_PAD");
    vakle::testing::CaptureLog log;
    ModeApp app;
    // This frame is past the start check and finds no pad, which uses the check up before the pad
    // below connects.
    app.frame(0.6);
    const Entity pad = app.connect(PLAYSTATION_VENDOR);
    app.frame(0.7);
    app.frame(0.8);
    EXPECT_EQ(app.mode(), InputMode::Keys);
    EXPECT_EQ(log.text().find("at the start"), std::string::npos);
    // A new press switches the mode, in the style of the pad that was pressed.
    app.button(pad, GamepadButton::North, 1.0f);
    app.frame(0.9);
    EXPECT_EQ(app.mode(), InputMode::PlayStation);
}

TEST(InputMode, MouseTravelSwitchesBackOnlyAboveItsThreshold) {
    ByteScope bytes;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_PAD");
    ModeApp app;
    const Entity pad = app.connect(0x045E);
    app.frame(0.1);
    // South is pressed once and never released. A held button does not count as a new press, so it
    // cannot keep the pad mode alive in the steps below.
    app.button(pad, GamepadButton::South, 1.0f);
    app.frame(0.2);
    ASSERT_EQ(app.mode(), InputMode::Xbox);
    double t = 0.2;
    // Drift: 6 px and a still frame in turn gains 2 px per pair and peaks at 104.
    for (int i = 0; i < 50; ++i) {
        // The 50 moves add up to 300 px, far above 120, so the mode survives only because travel
        // drains away over time. After 49 pairs 98 px are left, and the last move makes 104.
        app.mouse(6.0f);
        app.frame(t += 0.01);
        app.frame(t += 0.01);
    }
    EXPECT_EQ(app.mode(), InputMode::Xbox);
    for (int i = 0; i < 30; ++i) app.frame(t += 0.01);  // loses it all again
    // Both messages fall into one frame and are summed, 60 + 60 = 120. The frames before have
    // emptied the earlier travel; a remainder would push this sum over the limit.
    app.mouse(60.0f);
    app.mouse(60.0f);  // 120 in one frame is not above 120
    app.frame(t += 0.01);
    EXPECT_EQ(app.mode(), InputMode::Xbox);
    for (int i = 0; i < 30; ++i) app.frame(t += 0.01);
    // One pixel above the threshold is enough, which together with the 120 px step fixes the
    // comparison as strictly greater.
    app.mouse(121.0f);
    app.frame(t += 0.01);
    EXPECT_EQ(app.mode(), InputMode::Keys);
}

TEST(InputMode, KeysMouseButtonsPadsAndSticksInOneFrame) {
    ByteScope bytes;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_PAD");
    ModeApp app;
    // The PlayStation pad is connected first and so comes first in query order, which the last
    // step of this test depends on.
    const Entity sony = app.connect(PLAYSTATION_VENDOR);
    const Entity other = app.connect(0x045E);
    app.frame(0.1);

    // A key and a pad press in the same frame: the pad wins.
    app.key(KeyCode::Space);
    app.button(other, GamepadButton::East, 1.0f);
    app.frame(0.2);
    EXPECT_EQ(app.mode(), InputMode::Xbox);

    // A held button is no new press: the mouse button takes the mode back.
    app.send(engine::MouseButtonInput{.button = engine::MouseButton::Left, .state = engine::ButtonState::Pressed, .window = {}});
    app.frame(0.3);
    EXPECT_EQ(app.mode(), InputMode::Keys);

    // A stick of length exactly 0.5 is not deflected; above it, it holds the pad mode against keys.
    app.send(engine::RawGamepadAxisChangedEvent{.gamepad = sony, .axis = engine::GamepadAxis::RightStickX, .value = 0.3f});
    app.send(engine::RawGamepadAxisChangedEvent{.gamepad = sony, .axis = engine::GamepadAxis::RightStickY, .value = 0.4f});
    app.frame(0.4);
    EXPECT_EQ(app.mode(), InputMode::Keys);
    // The sign does not matter: -0.6 on one axis has length 0.6, above 0.5. The right stick still
    // rests at its 0.5 and adds nothing.
    app.send(engine::RawGamepadAxisChangedEvent{.gamepad = sony, .axis = engine::GamepadAxis::LeftStickY, .value = -0.6f});
    app.frame(0.45);
    EXPECT_EQ(app.mode(), InputMode::PlayStation);
    app.key(KeyCode::KeyW);
    app.frame(0.5);
    EXPECT_EQ(app.mode(), InputMode::PlayStation);

    // The first active pad in query order decides.
    app.send(engine::RawGamepadAxisChangedEvent{.gamepad = sony, .axis = engine::GamepadAxis::LeftStickY, .value = 0.0f});
    app.button(other, GamepadButton::South, 1.0f);
    app.frame(0.55);
    EXPECT_EQ(app.mode(), InputMode::Xbox);
}

TEST(InputMode, TheDeveloperSwitchDecidesAlone) {
    struct Case {
        std::string value;
        InputMode mode;
    };
    // "PS" gives Xbox while "ps" gives PlayStation, so the comparison is case-sensitive and other
    // values fall back to Xbox.
    const Case cases[] = {{"ps", InputMode::PlayStation}, {"xbox", InputMode::Xbox}, {"", InputMode::Xbox},
                          {"PS", InputMode::Xbox}};
    for (const Case& c : cases) {
        ByteScope bytes;
        vakle::testing::EnvScope env;
        env.set("VAKLE_DEV_PAD", c.value);
        vakle::testing::CaptureLog log;
        ModeApp app;
        // The connected pad has the opposite style of the expected mode, so a result taken from
        // the real pad would fail the test.
        const Entity pad = app.connect(c.mode == InputMode::Xbox ? PLAYSTATION_VENDOR : 0x045E);
        app.frame(0.1);
        EXPECT_EQ(app.mode(), c.mode) << c.value;
        // Key, mouse travel far above the threshold and a pad press arrive together, at a time
        // when the start check would be due. None of them may move the mode or add a log line.
        app.key(KeyCode::Enter);
        app.mouse(500.0f);
        app.button(pad, GamepadButton::South, 1.0f);
        app.frame(0.6);
        EXPECT_EQ(app.mode(), c.mode) << c.value;
        EXPECT_EQ(log.text().find("at the start"), std::string::npos) << c.value;
        EXPECT_EQ(count(log.text(), "input: "), 1u) << log.text();
    }
}

TEST(AnyJustPressed, KeysOrOneButtonOnTheCallersPads) {
    engine::ButtonInput<KeyCode> keys;
    keys.press(KeyCode::ArrowUp);
    engine::Gamepad a, b;
    // Pad b holds both buttons but has no fresh press once clear() has run, while East on pad a
    // and ArrowUp on the keyboard stay freshly pressed. The table below is built on this
    // difference.
    b.digital.press(GamepadButton::DPadUp);
    b.digital.press(GamepadButton::South);
    b.digital.clear();  // held, not just pressed
    a.digital.press(GamepadButton::East);
    const std::vector<const engine::Gamepad*> both{&a, &b};
    const std::vector<const engine::Gamepad*> only_b{&b};
    struct Case {
        // The lists point at arrays whose life is extended to that of the table by its braces.
        // Assigning a braced list to codes later would leave it dangling.
        std::initializer_list<KeyCode> codes;
        const std::vector<const engine::Gamepad*>* pads;
        GamepadButton button;
        bool pressed;
    };
    // Row one is true through ArrowUp alone, as DPadUp is merely held on b. East counts with both
    // pads in the list and not with b alone, and an empty key list leaves the decision to the
    // button.
    const Case cases[] = {
        {{KeyCode::KeyW, KeyCode::ArrowUp}, &only_b, GamepadButton::DPadUp, true},
        {{KeyCode::KeyW}, &only_b, GamepadButton::DPadUp, false},
        {{KeyCode::KeyW}, &both, GamepadButton::East, true},
        {{KeyCode::KeyW}, &only_b, GamepadButton::East, false},
        {{}, &both, GamepadButton::South, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(any_just_pressed(keys, *c.pads, c.codes, c.button), c.pressed) << static_cast<int>(c.button);

    // A query of pads: only the pads it yields count.
    struct Marked {};
    engine::World world;
    const Entity seen = world.spawn_empty();
    const Entity hidden = world.spawn_empty();
    world.insert(seen, b);
    world.insert(hidden, a);
    world.insert(hidden, Marked{});
    // The filter hides the pad with the fresh East press and leaves b, where East is not pressed,
    // so the result must be false.
    engine::Query<engine::Entity, const engine::Gamepad, engine::Without<Marked>> pads(world, 0, 1);
    EXPECT_FALSE(any_just_pressed(keys, pads, {KeyCode::KeyW}, GamepadButton::East));
    world.remove<Marked>(hidden);
    // With the marker removed, a newly built query yields both pads and the same call turns true.
    engine::Query<engine::Entity, const engine::Gamepad, engine::Without<Marked>> all(world, 0, 1);
    EXPECT_TRUE(any_just_pressed(keys, all, {KeyCode::KeyW}, GamepadButton::East));
}

TEST(AnyJustPressed, ButtonIndicesMapOntoThePadButtons) {
    // The mapping has gaps: 2 and 7 lie between mapped indices and 19 just above the highest one
    // tested, and all three give no button instead of a neighbour.
    const std::pair<std::uint32_t, std::optional<GamepadButton>> cases[] = {
        {0, GamepadButton::South},       {1, GamepadButton::East},        {6, GamepadButton::LeftTrigger},
        {8, GamepadButton::RightTrigger}, {15, GamepadButton::DPadUp},    {16, GamepadButton::DPadDown},
        {17, GamepadButton::DPadLeft},   {18, GamepadButton::DPadRight}, {2, std::nullopt},
        {7, std::nullopt},               {19, std::nullopt},
    };
    for (const auto& [index, button] : cases) EXPECT_EQ(pad_button(index), button) << index;
}

// An app with refresh_markup alone; the mode is written by hand.
class MarkupApp {
public:
    MarkupApp() {
        app.init_resource<InputMode>();
        app.add_systems(engine::UPDATE, engine::sys<&refresh_markup>());
        app.update();  // the first run sees the resource as new
    }
    Entity hint(const std::string& text) {
        // Spawning is only recorded until queue.apply runs, so the returned entity, the line and
        // not its root, must not be inspected before that. A command that fails is reported as a
        // test failure with its name.
        engine::CommandQueue queue;
        engine::Commands commands(app.world(), queue);
        auto root = commands.spawn(engine::ui::Node{});
        Entity line;
        root.with_children([&](engine::ChildSpawner& s) {
            line = hud::spawn_hint_line(s, text, hud::cream(), 20.0f).id();
        });
        queue.apply(app.world(), [](const auto&, const auto& name) { ADD_FAILURE() << "command failed: " << name; });
        return line;
    }
    void set_mode(InputMode mode) {
        // The tick moves on first, so that the write below counts as newer than the last run of
        // refresh_markup. Without it the system could miss the change and keep the old rows.
        app.world().increment_change_tick();
        *app.world().resource_mut<InputMode>() = mode;
        store_input_mode(mode);
    }
    std::vector<Entity> children(Entity e) {
        // An entity without a Children component gives an empty list. The list is copied, so a
        // result taken before a rebuild can still be compared afterwards.
        const auto* c = app.world().get<engine::Children>(e);
        return c ? c->list : std::vector<Entity>{};
    }
    // The texts under an entity, depth first.
    std::string texts(Entity e) {
        std::string out;
        // The bar after each text keeps the boundaries visible: "Leertaste|springen|" means two
        // separate texts, not one.
        if (const auto* t = app.world().get<engine::ui::Text>(e)) out += t->text + "|";
        for (Entity c : children(e)) out += texts(c);
        return out;
    }

    engine::App app;
};

TEST(MarkupRefresh, EveryRowIsRebuiltOncePerModeChange) {
    ByteScope bytes;
    i18n::set_language(i18n::Language::German);
    MarkupApp app;
    const Entity jump = app.hint("[Leertaste] springen");
    const Entity back = app.hint("[Esc] zurück");
    const auto before = std::pair{app.children(jump), app.children(back)};
    EXPECT_EQ(app.texts(jump), "Leertaste|springen|");
    // The count is taken once both hints exist, as the baseline for spotting rows left behind
    // after two rebuilds.
    const std::size_t entities = app.app.world().entity_count();

    app.app.update();
    EXPECT_EQ(std::pair(app.children(jump), app.children(back)), before) << "a quiet frame rebuilds nothing";

    app.set_mode(InputMode::Xbox);
    app.app.update();
    const auto after = std::pair{app.children(jump), app.children(back)};
    // One child each shows that the new row replaced the old one; a rebuild that only added would
    // leave two.
    ASSERT_EQ(after.first.size(), 1u);
    ASSERT_EQ(after.second.size(), 1u);
    EXPECT_NE(after.first, before.first);
    EXPECT_NE(after.second, before.second);
    EXPECT_EQ(app.texts(jump), "A|springen|");
    EXPECT_EQ(app.texts(back), "B|zurück|");
    // Being detached from its parent is not enough, the old row entity itself must be despawned.
    EXPECT_FALSE(app.app.world().contains(before.first.at(0)));

    app.app.update();
    app.app.update();
    EXPECT_EQ(std::pair(app.children(jump), app.children(back)), after) << "quiet frames rebuild nothing";

    // Going back to Keys brings the bracketed name from the original text back, so the refresh
    // must work from that text and not from the "A" on screen.
    app.set_mode(InputMode::Keys);
    app.app.update();
    EXPECT_EQ(app.texts(jump), "Leertaste|springen|");
    EXPECT_EQ(app.app.world().entity_count(), entities) << "the old rows are gone";
}

}  // namespace
}  // namespace vakle::pads
