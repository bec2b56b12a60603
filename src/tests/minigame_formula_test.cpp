/*
 * Runs the typing game frame by frame on a bare world and checks keys, bots, scoring, pauses, the
 * follower's copy and the row on screen. All seats type the same spell, a key sequence derived
 * from the seed and the spell's index: a right key advances the seat, a wrong one sends it back to
 * the start with a fright. The third finisher opens a pause, after which the next spell begins or,
 * after the eighth, play is asked to end. Each step runs the game first and the painting second,
 * so the painter sees that frame's state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "common/i18n.hpp"
#include "engine/render/camera.hpp"
#include "minigame/camera.hpp"
#include "minigame/control.hpp"
#include "minigame/floors.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame_frames.hpp"
#include "minigame_remote.hpp"
#include "minigame_sounds.hpp"
#include "screens/display.hpp"
#include "screens/pads.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "ui_helpers.hpp"

namespace vakle::minigame::formula {
namespace {

namespace units = quorvex_render::units;
using K = engine::KeyCode;
using B = engine::GamepadButton;
constexpr float DT = 0.1f;

// Holds a world with just the resources that the two systems need, for a single machine unless a
// test adds a match. Seed 0 and a fixed generator state make the spells and the bots' draws
// repeatable. The accessors look the resource up on each call, so they stay right after a test
// replaces it.
struct Spell {
    engine::World world;
    explicit Spell(std::uint8_t phase = PHASE_PLAY, std::optional<Seat> own = Seat{0}) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(engine::ButtonInput<K>{});
        world.insert_resource(engine::ButtonInput<engine::MouseButton>{});
        Minigame mg;
        mg.kind = MgKind::Formel;
        mg.phase = phase;
        mg.seed = 0;
        mg.rng = 7;
        mg.own_seat = own;
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        Formula f;
        // The longest test loop runs for about two seconds, so 50 s keeps the bots silent and
        // leaves the generator alone until a new spell sets their timers again.
        f.bot_timer.fill(50.0f);  // bots wait unless a test wants them
        world.insert_resource(f);
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Formula& f() { return *world.resource_ptr<Formula>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    engine::ButtonInput<K>& keys() { return *world.resource_ptr<engine::ButtonInput<K>>(); }
    void press_pad(B button) {
        engine::Gamepad pad;
        pad.digital.press(button);
        world.spawn(std::move(pad));
    }
    // Every seat a remote player's, with fresh records.
    net::Match& remote_match() {
        net::Match match;
        match.me = 99;
        match.leading = true;
        match.seats = {1, 2, 3, 4};
        for (auto& in : match.inputs) in.received_at = std::chrono::steady_clock::now();
        world.insert_resource(std::move(match));
        mg().own_seat.reset();
        return *world.resource_ptr<net::Match>();
    }
    void step() {
        ASSERT_TRUE(engine::run_once(world, run_formula).ok());
        ASSERT_TRUE(engine::run_once(world, paint_formula).ok());
        // A press lasts for one step: the keys are let go and their edges forgotten, and the pads
        // that were spawned are removed, so the next step starts without input.
        keys().release_all();
        keys().clear();
        for (const engine::Entity e : world.entities())
            if (world.has<engine::Gamepad>(e)) world.despawn(e);
    }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
    // The key box i's background, and the note text.
    engine::ui::Color box(std::uint64_t i) {
        for (const engine::Entity e : world.entities())
            if (const auto* k = world.get<FormulaKey>(e); k && k->index == i)
                return world.get<engine::ui::BackgroundColor>(e)->color;
        // Marks the test as failed but lets it go on, so the caller gets an empty colour instead
        // of a null pointer.
        ADD_FAILURE() << "no key box " << i;
        return {};
    }
    std::string note() {
        for (const engine::Entity e : world.entities())
            if (world.has<FormulaNote>(e)) return world.get<engine::ui::Text>(e)->text;
        ADD_FAILURE() << "no note";
        return {};
    }
};

// The keys depend on nothing but seed and index, so each machine can work out the same spell and
// just the index and the seats' progress need to be sent.
TEST(MinigameFormula, SpellsArePureFunctionsOfTheSeed) {
    const std::uint32_t lengths[] = {4, 4, 5, 6, 6, 7, 8, 9};
    for (std::uint32_t r = 0; r < SPELLS; ++r) {
        EXPECT_EQ(spell_length(r), lengths[r]);
        EXPECT_EQ(spell_keys(0, r).size(), lengths[r]);
        EXPECT_EQ(spell_keys(0, r), spell_keys(0, r));
    }
    EXPECT_EQ(spell_keys(0, 0), (std::vector<std::uint8_t>{1, 1, 0, 2}));
    EXPECT_EQ(spell_keys(0, 7), (std::vector<std::uint8_t>{2, 0, 3, 1, 1, 0, 2, 1, 0}));
    EXPECT_EQ(spell_keys(5, 0), (std::vector<std::uint8_t>{1, 0, 3, 0}));
    const std::array<std::uint64_t, 4> counters{1, 2, 0, 4};
    // The order is the spell's index first and then one count for each seat, which is the order a
    // follower reads back.
    EXPECT_EQ(extra_values(6, counters), (std::vector<float>{6, 1, 2, 0, 4}));
}

// Of several keys pressed in one frame, the one with the lowest number counts. F, the mouse and a
// pad's West are key 0, Space is key 1, A and d-pad left are key 2, and D is key 3.
TEST(MinigameFormula, LocalPressesTheLowestKey) {
    // Seed 0, spell 0: keys 1, 1, 0, 2.
    enum class Outcome { Typed, Wrong, Nothing };
    struct Case {
        const char* name;
        std::vector<K> keys;
        std::optional<B> pad;
        bool mouse;
        std::uint32_t progress;
        Outcome outcome;
    };
    // Progress picks the key that is due: 0 and 1 ask for key 1, 2 for key 0 and 3 for key 2. In
    // the first case F and D are keys 0 and 3 with key 0 due, so the lower one is taken and it is
    // right.
    const Case cases[] = {
        {"F and D: F", {K::KeyF, K::KeyD}, {}, false, 2, Outcome::Typed},
        {"Space and A: Space", {K::Space, K::KeyA}, {}, false, 0, Outcome::Typed},
        {"A and D: A", {K::KeyA, K::KeyD}, {}, false, 3, Outcome::Typed},
        {"the mouse", {}, {}, true, 2, Outcome::Typed},
        {"a pad's d-pad left types key 2", {}, B::DPadLeft, false, 3, Outcome::Typed},
        {"a pad's LB types nothing", {}, B::LeftTrigger, false, 3, Outcome::Nothing},
        {"a pad's RB types nothing", {}, B::RightTrigger, false, 3, Outcome::Nothing},
        {"a pad's West is key 0", {}, B::West, false, 0, Outcome::Wrong},
        {"the arrow keys type nothing", {K::ArrowLeft}, {}, false, 3, Outcome::Nothing},
        {"D when Space is due", {K::KeyD}, {}, false, 0, Outcome::Wrong},
    };
    for (const Case& c : cases) {
        Spell spell;
        spell.f().progress[0] = c.progress;
        for (const K k : c.keys) spell.keys().press(k);
        if (c.pad) spell.press_pad(*c.pad);
        if (c.mouse) spell.world.resource_ptr<engine::ButtonInput<engine::MouseButton>>()->press(engine::MouseButton::Left);
        spell.step();
        switch (c.outcome) {
            case Outcome::Typed:
                EXPECT_EQ(spell.f().progress[0], c.progress + 1) << c.name;
                EXPECT_EQ(spell.sounds(KEY_KIT), 1u) << c.name;
                break;
            case Outcome::Wrong:
                // Some wrong cases start at progress 0, where the reset cannot be seen, so the
                // fright and the flag are what tells them from a press that did nothing.
                EXPECT_EQ(spell.f().progress[0], 0u) << c.name;
                EXPECT_FLOAT_EQ(spell.f().fright[0], FRIGHT) << c.name;
                EXPECT_TRUE(spell.f().wrong) << c.name;
                break;
            case Outcome::Nothing:
                EXPECT_EQ(spell.f().progress[0], c.progress) << c.name;
                EXPECT_FALSE(spell.f().wrong) << c.name;
                break;
        }
    }
}

// One wrong key costs the whole progress, even on the last key. While the fright lasts, keys are
// ignored altogether: they neither advance the seat nor count as a further mistake.
TEST(MinigameFormula, WrongLastKeyStartsOverAfterAFright) {
    Spell spell;
    // The time of the mistake is taken from the minigame's timer, which these two systems leave as
    // it is, so the value can be checked exactly.
    spell.mg().timer = 4.0f;
    spell.f().progress[0] = 3;
    spell.keys().press(K::KeyD);
    spell.step();
    EXPECT_EQ(spell.f().progress[0], 0u);
    EXPECT_FLOAT_EQ(spell.f().wrong_at, 4.0f);
    EXPECT_EQ(spell.sounds(WRONG_KIT), 1u);
    EXPECT_EQ(spell.note(), i18n::tr("mg-formula-wrong"));
    EXPECT_EQ(spell.box(0), engine::ui::Color::srgba(1.0f, 0.357f, 0.278f, 0.25f)) << "the red flash";
    spell.keys().press(K::Space);  // correct, but frightened
    spell.step();
    EXPECT_EQ(spell.f().progress[0], 0u);
    // The fright has lost one frame's time and was not renewed by the ignored press.
    EXPECT_NEAR(spell.f().fright[0], FRIGHT - DT, 1e-6f);
    EXPECT_EQ(spell.sounds(WRONG_KIT), 1u) << "an ignored press is no wrong key";
}

// New presses are found by comparing each counter with its used value. All of them are marked as
// used in the same step although one key is judged, so the others cannot act in a later frame.
TEST(MinigameFormula, RemotePressesTakeTheLowestNewCounter) {
    Spell spell;
    net::Match& m = spell.remote_match();
    m.inputs[2].presses[PRESS_ACTION] = 1;
    // A counter that is two ahead still makes one press, and its used value jumps to 2.
    m.inputs[2].presses[PRESS_JUMP] = 2;
    m.inputs[2].presses[PRESS_RIGHT] = 1;
    spell.step();
    const net::Match& after = *spell.world.resource_ptr<net::Match>();
    EXPECT_EQ(after.inputs[2].used, (std::array<std::uint32_t, 4>{1, 2, 0, 1}));
    EXPECT_EQ(spell.f().progress[2], 0u) << "key 0 (action) is wrong for the first key";
    EXPECT_FLOAT_EQ(spell.f().fright[2], FRIGHT);
    EXPECT_FALSE(spell.f().wrong) << "not the local seat";
}

// A remote player's key pressed while the spell is closed to its seat (the pause between spells, or
// a spell it finished) is dropped, as the same key at this machine is: the next spell begins
// without a fright.
TEST(MinigameFormula, RemoteKeysWhileTheSpellIsClosedAreDropped) {
    using vakle::minigame::testing::REMOTE_SEAT;
    const std::vector<std::uint8_t> next = spell_keys(0, 1);
    // Taking the next number, with 3 wrapping to 0, gives a key that is certain to differ from the
    // first one due. If it were kept until the spell opens, it would cause a fright.
    const std::uint8_t wrong = static_cast<std::uint8_t>((next[0] + 1) % 4);
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "the seat finished the spell" : "the pause between spells");
        Spell spell;
        vakle::minigame::testing::RemoteSeat remote(spell.world);
        if (finished) {
            spell.f().done[REMOTE_SEAT] = true;
            spell.f().finished = 1;
        } else {
            spell.f().pause = PAUSE;
        }
        remote.press(wrong);
        spell.step();
        if (finished) spell.f().pause = 0.05f;  // the third finisher closes it
        // Steps until the pause has run out. The bound of 20 frames keeps the loop from running on
        // if the next spell does not open.
        for (int i = 0; i < 20 && spell.f().spell_index == 0; ++i) spell.step();
        ASSERT_EQ(spell.f().spell_index, 1u);
        // Keys are not judged in the frame in which a pause ends, so a press that had been kept
        // would take effect in this step.
        spell.step();
        EXPECT_EQ(spell.f().fright[REMOTE_SEAT], 0.0f) << "no fright for a key pressed before the spell";
        remote.press(next[0]);
        spell.step();
        EXPECT_EQ(spell.f().progress[REMOTE_SEAT], 1u);
    }
}

// Seats are handled in order within a frame, so equal timing gives 3, 2 and 1 points by seat
// number. The spell closes for the frames that follow, which is why a fourth seat in the same
// frame still scores, while in the second half a fourth that comes later gets nothing.
TEST(MinigameFormula, TheThirdFinisherClosesTheSpell) {
    Spell spell;
    net::Match& m = spell.remote_match();
    for (auto& in : m.inputs) in.presses[PRESS_LEFT] = 1;  // key 2, the last of spell 0
    spell.f().progress.fill(3);
    units::Unit unit;
    unit.mode = units::UnitMode::idle();
    const engine::Entity pawn = spell.world.spawn(world::Pawn{1}, unit);
    spell.step();
    EXPECT_EQ(spell.mg().score, (std::array<float, 4>{3, 2, 1, 1})) << "a fourth in the same frame scores 1";
    EXPECT_EQ(spell.f().finished, 4u);
    EXPECT_FLOAT_EQ(spell.f().pause, PAUSE);
    EXPECT_EQ(spell.sounds(DONE_KIT), 4u);
    EXPECT_EQ(spell.world.get<units::Unit>(pawn)->pending_anims, DONE_ANIMS);
    // One gesture message per finisher goes into the outbox, so that other machines can show it as
    // well.
    std::size_t gestures = 0;
    for (const net::Msg& msg : spell.mg().outbox)
        if (const auto* g = std::get_if<net::msg::Gesture>(&msg.value); g && g->kind == 2) ++gestures;
    EXPECT_EQ(gestures, 4u);

    Spell late;
    net::Match& lm = late.remote_match();
    for (std::size_t s = 0; s < 3; ++s) lm.inputs[s].presses[PRESS_LEFT] = 1;
    late.f().progress.fill(3);
    late.step();
    EXPECT_EQ(late.mg().score[3], 0.0f);
    EXPECT_GT(late.f().pause, 0.0f);
    late.world.resource_ptr<net::Match>()->inputs[3].presses[PRESS_LEFT] = 1;
    late.step();
    EXPECT_EQ(late.mg().score[3], 0.0f) << "closed: no keys during the pause";
    // Twelve frames are 1.2 s, long enough to outlast the pause. The late press must not reappear
    // as progress in the new spell.
    for (int f = 0; f < 12; ++f) late.step();
    EXPECT_EQ(late.f().spell_index, 1u);
    EXPECT_EQ(late.f().progress, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(late.f().finished, 0u);
}

// Indices run from 0 to 7. Leaving spell 6 opens the last one, while leaving spell 7 asks for the
// end of play and keeps the index at 7, so it stays within the range of the spells.
TEST(MinigameFormula, TheEighthSpellEndsPlay) {
    Spell spell;
    spell.f().spell_index = 6;
    // Less than one frame's time, so the pause runs out within the next step.
    spell.f().pause = 0.05f;
    spell.keys().press(K::Space);
    spell.step();
    EXPECT_EQ(spell.f().spell_index, 7u);
    EXPECT_FALSE(spell.mg().end_request);
    EXPECT_EQ(spell.f().progress[0], 0u) << "no key in the frame a pause ends";
    // Opening a spell draws a fresh first delay for each bot, which replaces the 50 s set at the
    // start.
    for (const float t : spell.f().bot_timer) {
        EXPECT_GE(t, 0.6f);
        EXPECT_LT(t, 1.1f);
    }
    spell.f().pause = 0.05f;
    spell.step();
    EXPECT_TRUE(spell.mg().end_request);
    EXPECT_EQ(spell.f().spell_index, 7u);
    EXPECT_EQ(spell.arcade().extra, (std::vector<float>{7, 0, 0, 0, 0}));
}

// With a frame of 0.1 s, seats 0 and 1 fall due, seat 2 has 0.2 s left, and seat 3 is due but
// frightened.
TEST(MinigameFormula, BotsTypeOnTheirTimer) {
    Spell spell(PHASE_PLAY, std::nullopt);
    spell.f().bot_timer = {0.0f, 0.05f, 0.3f, 0.0f};
    spell.f().fright[3] = 0.5f;
    const std::uint64_t before = spell.mg().rng;
    spell.step();
    std::uint64_t expected = before;
    // Replays the draws on a copy of the generator. Comparing the states shows that the waiting
    // and the frightened bot drew nothing, since one draw more would leave a different state.
    for (int i = 0; i < 4; ++i) draw(expected);  // seats 0 and 1: two draws each
    EXPECT_EQ(spell.mg().rng, expected);
    EXPECT_GE(spell.f().bot_timer[0], 0.5f - 0.15f);
    EXPECT_NEAR(spell.f().bot_timer[2], 0.2f, 1e-6f);
    EXPECT_LT(spell.f().bot_timer[3], 0.0f) << "a frightened bot waits";
    EXPECT_EQ(spell.note(), "") << "with no player at this machine the note asks no one to type";
}

// A follower copies its state from the five numbers it receives and neither types nor draws random
// numbers.
TEST(MinigameFormula, FollowerTakesFiveValues) {
    Spell spell;
    spell.mg().follower = true;
    // Covers the values that a plain conversion to an unsigned count would mishandle: 2.9 is cut
    // to 2, while -1 and a value that is not a number become 0.
    spell.arcade().extra = {3.0f, 1.0f, 2.9f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    spell.step();
    EXPECT_EQ(spell.f().spell_index, 3u);
    EXPECT_EQ(spell.f().progress, (std::array<std::uint32_t, 4>{1, 2, 0, 0}));
    // Too short a list is refused as a whole, so not even its first value replaces the index.
    spell.arcade().extra = {5.0f, 1.0f};
    spell.keys().press(K::Space);
    spell.step();
    EXPECT_EQ(spell.f().spell_index, 3u);
    EXPECT_EQ(spell.f().progress[0], 1u) << "a follower types nothing";
    EXPECT_EQ(spell.mg().rng, 7u);
    EXPECT_TRUE(spell.arcade().seat_lock[2]);
    EXPECT_TRUE(spell.arcade().control);
}

// The row shows the keys of the input device in use, so a change of device builds a new row. What
// has been typed lives outside the row and must show in the new boxes too.
TEST(MinigameFormula, RowRebuiltOnAModeChangeKeepsTheColours) {
    // The input mode is shared by the whole process, so the old value is kept and put back for the
    // tests that run afterwards.
    const pads::InputMode before = pads::current_input_mode();
    pads::store_input_mode(pads::InputMode::Keys);
    Spell spell;
    // Two of spell 0's four keys are typed: boxes 0 and 1 are gold, box 2 is marked as due and box
    // 3 has no colour.
    spell.f().progress[0] = 2;
    spell.step();
    spell.step();  // painted once the row stands
    const auto first = spell.f().row;
    ASSERT_TRUE(first);
    const engine::ui::Color gold = engine::ui::Color::srgba(1.0f, 0.776f, 0.227f);
    EXPECT_EQ(spell.box(1), gold);
    EXPECT_EQ(spell.box(2), engine::ui::Color::srgba(1.0f, 1.0f, 1.0f, 0.12f)) << "the key due";
    EXPECT_EQ(spell.box(3), engine::ui::Color::none());

    pads::store_input_mode(pads::InputMode::Xbox);
    spell.step();
    spell.step();
    const auto second = spell.f().row;
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(spell.world.contains(*first));
    EXPECT_EQ(spell.f().row_mode, 1u);
    EXPECT_EQ(spell.box(0), gold);
    EXPECT_EQ(spell.box(1), gold);
    std::size_t boxes = 0;
    for (const engine::Entity e : spell.world.entities())
        if (const auto* k = spell.world.get<FormulaKey>(e); k && k->index != PANEL_KEY) ++boxes;
    // Four boxes are one spell's worth, so none of the old row were left behind. The panel carries
    // the same component under an index of its own and is left out of the count.
    EXPECT_EQ(boxes, 4u);
    pads::store_input_mode(before);

    spell.mg().phase = PHASE_RESULTS;
    spell.step();
    EXPECT_FALSE(spell.f().row);
    // The mode is forgotten along with the row, so no later row can be mistaken for one already
    // built for that mode.
    EXPECT_EQ(spell.f().row_mode, NO_ROW_MODE);
    EXPECT_FALSE(spell.world.contains(*second));
}

TEST(MinigameFormula, NotesByState) {
    struct Case {
        std::uint32_t progress;
        float pause;
        const char* key;
        std::optional<Seat> own = Seat{0};
    };
    // Without a player at this machine (only bots) seat 0's keys are shown, but only the pause
    // between spells is told.
    const Case cases[] = {{4, 0.5f, "mg-formula-done"},         {1, 0.5f, "mg-formula-next"},
                          {1, 0.0f, nullptr},                   {0, 0.0f, "mg-formula-type"},
                          {0, 0.0f, nullptr, std::nullopt},     {4, 0.0f, nullptr, std::nullopt},
                          {4, 0.5f, "mg-formula-next", std::nullopt}};
    for (const Case& c : cases) {
        Spell spell(PHASE_PLAY, c.own);
        spell.f().progress[0] = c.progress;
        spell.f().pause = c.pause;
        spell.f().done[0] = c.progress >= 4;
        spell.step();
        // The first painting builds the row and the second one fills in the note, so the painter
        // runs once more before the text is read.
        ASSERT_TRUE(engine::run_once(spell.world, paint_formula).ok());
        EXPECT_EQ(spell.note(), c.key ? i18n::tr(c.key) : "") << c.progress << " " << c.pause << " " << c.own.has_value();
    }
}

// The spell row over the minigame's view, laid out with the interface's fonts at the window's
// interface scale, and the pawns on their start points seen through the kind's camera at every
// yaw (the yaw stays the board's): no pawn, feet to the tallest hero's head, lies under the title,
// the keys or the note.
TEST(MinigameFormula, TheSpellRowLeavesEveryPawnInSight) {
    constexpr float TALLEST_HERO = 2.47f;
    constexpr float HALF_WIDTH = 0.7f;  // a pawn and its seat ring, each side of its feet
    engine::App app;
    engine::render::Assets<engine::render::Image> images;
    vakle::testing::insert_ui_assets(app, images);
    engine::World& world = app.world();
    world.insert_resource(engine::Time{frame(DT), {}});
    Minigame mg;
    mg.kind = MgKind::Formel;
    mg.phase = PHASE_PLAY;
    mg.own_seat = Seat{0};
    // A middle far from the origin makes sure that framing and projection use positions relative
    // to it.
    mg.middle = glm::vec3(-765.0f, 97.0f, 8635.0f);
    world.insert_resource(mg);
    world.insert_resource(arcade::Arcade{});
    Formula f;
    f.spell_index = 7;  // the longest spell
    f.bot_timer.fill(50.0f);
    world.insert_resource(f);
    ASSERT_TRUE(engine::run_once(world, run_formula).ok());
    ASSERT_TRUE(engine::run_once(world, paint_formula).ok());

    std::vector<engine::Entity> drawn;  // the title, the keys' panel and the note
    const auto row = world.resource<Formula>()->row;
    ASSERT_TRUE(row);
    for (const engine::Entity e : world.get<engine::Children>(*row)->list) drawn.push_back(e);
    ASSERT_EQ(drawn.size(), 3u);

    std::array<FramedPawn, 4> pawns;
    const auto starts = start_points(mg);
    for (std::size_t s = 0; s < 4; ++s) pawns[s].position = starts[s];
    const std::vector<glm::vec3> framing = framing_points(pawns, mg.middle.y);
    const CameraTarget target = camera_target(mg, pawns);
    ASSERT_FALSE(target.yaw) << "the kind's yaw is free: the board's";
    for (const glm::vec2 window : {glm::vec2{1920, 1080}, glm::vec2{1280, 720}, glm::vec2{1280, 800}, glm::vec2{1024, 768}}) {
        const float scale = vakle::ui_scale_for(engine::WindowResolution(window.x, window.y));
        // Sizes and positions depend on the window and its scale, so the layout is redone for each
        // window before the boxes are read.
        engine::ui::layout_ui(world, window, scale);
        for (int degrees = 0; degrees < 360; degrees += 5) {
            const float yaw = static_cast<float>(degrees) * 0.017453292f;
            // The fitting distance depends on the yaw, because the pawns spread differently across
            // the view from each side, so the eye is worked out anew for each angle.
            const float distance = fit_distance(target.look_at, target.distance, target.pitch, yaw, framing);
            const glm::vec3 eye = quorvex_render::camera::eye_position(target.look_at, yaw, target.pitch, distance);
            const auto view = engine::render::camera_matrices(engine::render::PerspectiveProjection{},
                                                              quorvex_render::camera::look_from(eye, target.look_at).to_matrix(),
                                                              window.x / window.y);
            for (std::size_t s = 0; s < 4; ++s) {
                // This vector points sideways as seen from the camera, so its projection gives the
                // pawn's half width in pixels at that distance.
                const glm::vec3 side = HALF_WIDTH * glm::normalize(glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw)));
                const auto feet = engine::render::world_to_viewport(view, window, starts[s]);
                const auto head = engine::render::world_to_viewport(view, window, starts[s] + glm::vec3(0.0f, TALLEST_HERO, 0.0f));
                const auto right = engine::render::world_to_viewport(view, window, starts[s] + side);
                ASSERT_TRUE(feet && head && right);
                const float half = std::abs(right->x - feet->x);
                for (const engine::Entity e : drawn) {
                    const auto& n = *world.get<engine::ui::ComputedNode>(e);
                    const glm::vec2 from = n.position, to = n.position + n.size;
                    // Two rectangles overlap when each begins before the other ends, on both axes.
                    // Pixels count downwards, so the head has the smaller y. A node without width,
                    // such as an empty note, covers nothing.
                    const bool covered = from.x < feet->x + half && to.x > feet->x - half && from.y < feet->y &&
                                         to.y > head->y && n.size.x > 0.0f;
                    EXPECT_FALSE(covered) << "at " << window.x << " x " << window.y << ", yaw " << degrees
                                          << ": seat " << s << " from " << head->y << " to " << feet->y << " at x "
                                          << feet->x << " under the row's node [" << from.x << ", " << from.y << " – "
                                          << to.x << ", " << to.y << "]";
                    // Stops at the first overlap, since neighbouring angles would repeat the same
                    // failure many times.
                    if (covered) return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vakle::minigame::formula
