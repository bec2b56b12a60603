// Spell effects: loading, the stage machine with its timers and events, the missile.
#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "spell_fixture.hpp"

namespace quorvex_render::spells {
namespace {

using spell_test::SpellApp;

// The world matrix is written directly, so a figure has its world position from the moment it is
// spawned, before a transform pass has run.
engine::GlobalTransform at(glm::vec3 p) { return engine::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

// A caster with a unit at the origin and a target at `target_at`.
struct Figures2 {
    // Plain handles: the world owns the entities, and a test may despawn one while its handle here
    // lives on.
    engine::Entity caster, target;
};

// Only the caster gets a Unit, so animation changes are checked on it alone. The target carries
// the same position in its local and its world transform.
Figures2 figures(engine::World& w, glm::vec3 target_at = {10, 0, 0}) {
    units::Unit unit;
    // The unit starts out running, so finding it idle later proves that the kit's animation took
    // over its mode.
    unit.mode = units::UnitMode::steer(units::GAIT_RUN, {1, 0, 0});
    return {w.spawn(engine::Transform{}, at({0, 0, 0}), std::move(unit)),
            w.spawn(engine::Transform::from_translation(target_at), at(target_at))};
}

// A load gives either the visual with its kits or an error text, with nothing half filled in
// between.
TEST(SpellEffects, LoadReadsEachKitOnceAndFailsWhole) {
    auto data = spell_test::spell_data();
    auto loaded = load_visual(data, 105);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->visual.events.size(), 3u);
    // Three events but two kits: kits are stored under their id, so events that name the same kit
    // share one entry. This is an ASSERT because the at() calls below need both entries.
    ASSERT_EQ(loaded->kits.size(), 2u);
    EXPECT_TRUE(loaded->kits.at(0).attaches.empty());  // kit 0 is read like any other
    EXPECT_EQ(loaded->kits.at(1).attaches.at(0).model, 9001u);
    EXPECT_EQ(loaded->kits.at(1).anims, std::vector<uint16_t>{spell_test::KIT_ANIM});

    // The error names the table and the id. The effect's warning for visual 999 repeats this text,
    // so the two tests change together.
    EXPECT_EQ(load_visual(data, 999).error(), "SpellVisual has no row 999");
    auto broken = spell_test::spell_data(true);
    // Kit 1 is read on its own first, to get the exact error that the whole visual is then
    // expected to pass on unchanged.
    auto kit_error = quorvex_data::spell_visual::load_kits(*broken, 1);
    ASSERT_FALSE(kit_error.ok());
    EXPECT_EQ(load_visual(broken, 100).error(), kit_error.error().to_string());
}

// Each case looks at two frames: the one in which load() finishes, then one more. Both lists are
// compared in order, so the order in which parts were started counts as well.
TEST(SpellEffects, StagesAndTheirEvents) {
    struct Case {
        const char* what;
        uint32_t visual;
        bool cast;
        glm::vec3 target_at;
        std::vector<uint32_t> first_reached, first_models;  // the first loaded frame
        std::vector<uint32_t> next_reached, next_models;    // the frame after
    };
    // Stage 4 shows up only in the missile case, and the visual that is not cast stays at stage 1.
    // For the missile, the start is (0, 1.5, 0) and the aim lies 1.0 above the target at (0, 1.5,
    // 0.3). That leaves 0.3 to fly, less than 0.4, so stage 4 is reached at once and 5 and 6
    // follow a frame later.
    const std::vector<Case> cases = {
        // Events fire in table order (the stage-3 row comes first), 5 and 6 a frame later.
        {"no missile", 100, true, {10, 0, 0}, {1, 2, 3}, {9003, 9001, 9002}, {1, 2, 3, 5, 6},
         {9003, 9001, 9002, 9005, 9006}},
        {"not cast", 100, false, {10, 0, 0}, {1}, {9001}, {1}, {9001}},
        // The target is within 0.4 of the missile's start: it arrives in the frame it starts.
        {"missile", 101, true, {0, 0.5f, 0.3f}, {1, 2, 3, 4}, {9001, 9004}, {1, 2, 3, 4, 5, 6}, {9001, 9004, 9006}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app per case, so no entity or log of earlier stages carries over.
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world(), c.target_at);
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, c.visual, c.cast});
        ASSERT_TRUE(s.load(effect));
        EXPECT_EQ(s.state(effect).reached, c.first_reached);
        EXPECT_EQ(s.active_models(effect), c.first_models);
        // A step of 0.01 s is far below the 2.5 s life of a kit model, so this frame can add
        // models but none runs out.
        s.frame(0.01f);
        ASSERT_TRUE(s.world().contains(effect));
        EXPECT_EQ(s.state(effect).reached, c.next_reached);
        EXPECT_EQ(s.active_models(effect), c.next_models);
    }
}

// Checks where the parts hang, who owns them and what they do to the caster's unit, then follows a
// sound part to the end of its life.
TEST(SpellEffects, KitPartsSoundsAndAnimationOnTheirPlace) {
    SpellApp s(spell_test::spell_data());
    auto f = figures(s.world());
    const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 100, true});
    ASSERT_TRUE(s.load(effect));
    // A reference into the effect's component. Nothing but reads follows in this app; a further
    // frame could change the list under it.
    const auto& active = s.state(effect).active;
    // The parts stand in the order they were fired: index 0 is the stage-3 row and index 1 the
    // stage-1 row with kit 1.
    ASSERT_EQ(active.size(), 3u);
    // Kit 1 fires on the caster (target type 1), the others on the target.
    const auto* on_caster = s.world().get<engine::ChildOf>(active[1].entity);
    ASSERT_NE(on_caster, nullptr);
    EXPECT_EQ(on_caster->parent, f.caster);
    EXPECT_EQ(s.world().get<engine::ChildOf>(active[0].entity)->parent, f.target);
    for (const auto& part : active) {
        EXPECT_EQ(part.end, END_BY_TIMER);
        // The parent of a part is the caster or the target, not the effect, so the owner field is
        // what ties it to its effect.
        EXPECT_EQ(s.world().get<EffectPart>(part.entity)->owner, effect);
    }
    const auto* unit = s.world().get<units::Unit>(f.caster);
    // The kit's animation replaces the unit's list and its standing animation, and the mode drops
    // from running to idle.
    EXPECT_EQ(unit->anims, std::vector<uint16_t>{spell_test::KIT_ANIM});
    EXPECT_EQ(unit->stand_anim, spell_test::KIT_ANIM);
    EXPECT_EQ(unit->mode, units::UnitMode::idle());

    // Sound kits live 10 s and then the effect is over.
    SpellApp sound(spell_test::spell_data());
    auto g = figures(sound.world());
    const engine::Entity chime = sound.world().spawn(SpellEffect{g.caster, g.target, 104, true});
    ASSERT_TRUE(sound.load(chime));
    ASSERT_EQ(sound.state(chime).active.size(), 1u);
    // The entity is copied out because the state holding it disappears with the effect.
    const engine::Entity voice = sound.state(chime).active[0].entity;
    const auto* request = sound.world().get<audio::PlaySound>(voice);
    ASSERT_NE(request, nullptr);
    // The whole request is compared, so a change to any of its fields shows here.
    EXPECT_EQ(*request, (audio::PlaySound{std::nullopt, spell_test::KIT_SOUND, 0.0f, true, false,
                                          audio::SoundChannel::Effects}));
    EXPECT_EQ(sound.world().get<engine::ChildOf>(voice)->parent, g.target);
    // 19 steps of 0.5 s make 9.5 s, so the sound still lives. The next step reaches 10 s exactly,
    // with no rounding since 0.5 is exact in a float, and sound and effect go in the same frame.
    sound.frames(19, 0.5f);
    EXPECT_TRUE(sound.world().contains(voice));
    sound.frame(0.5f);
    EXPECT_FALSE(sound.world().contains(voice));
    EXPECT_FALSE(sound.world().contains(chime));
}

// The end field of a part holds either the stage it waits for or END_BY_TIMER. The timer runs only
// in the second state, and the blocks below cover both.
TEST(SpellEffects, EndMarksAndTimers) {
    // Start 1, end 2: stage 2 comes in the same frame, so the model goes by its 2.5 s timer.
    {
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world());
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 102, true});
        ASSERT_TRUE(s.load(effect));
        ASSERT_EQ(s.state(effect).active.size(), 1u);
        // A copy, since the checks after the last frame come when the effect and its state are
        // gone.
        const ActivePart part = s.state(effect).active[0];
        EXPECT_EQ(part.end, END_BY_TIMER);
        // The full life is left after load(), so loading frames take nothing off the timer.
        EXPECT_FLOAT_EQ(part.timer, KIT_MODEL_LIFE);
        // 4 x 0.5 s leaves 0.5 s of 2.5 s. The fifth step brings the timer to exactly zero, which
        // already counts as run out.
        s.frames(4, 0.5f);
        EXPECT_TRUE(s.world().contains(part.entity));
        s.frame(0.5f);
        EXPECT_FALSE(s.world().contains(part.entity));
        EXPECT_FALSE(s.world().contains(effect));  // nothing left: the effect despawns itself
    }
    // The same visual not cast: the model waits for stage 2, and the effect never ends.
    {
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world());
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 102, false});
        ASSERT_TRUE(s.load(effect));
        ASSERT_EQ(s.state(effect).active.size(), 1u);
        EXPECT_EQ(s.state(effect).active[0].end, 2u);
        // 40 s is far beyond the 2.5 s life: a part that waits for a stage does not count down.
        s.frames(40, 1.0f);
        EXPECT_TRUE(s.world().contains(effect));
        EXPECT_EQ(s.parts_of(effect).size(), 1u);
        // The game despawns the effect: its part goes on the next frame.
        s.world().despawn(effect);
        // A step of zero length is enough, so clearing parts whose effect is gone does not depend
        // on time passing.
        s.frame(0.0f);
        EXPECT_TRUE(s.parts_of(effect).empty());
    }
    // A 0.5 s start delay: spawned 0.5 s later, then gone 2.5 s after that.
    {
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world());
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 103, true});
        ASSERT_TRUE(s.load(effect));
        // The event has fired, but its part is held in the delayed list and no entity exists for
        // it yet.
        EXPECT_TRUE(s.state(effect).active.empty());
        ASSERT_EQ(s.state(effect).delayed.size(), 1u);
        s.frame(0.25f);
        EXPECT_TRUE(s.parts_of(effect).empty());
        // 0.25 + 0.25 reaches the 0.5 s delay exactly, and that is enough to spawn the part.
        s.frame(0.25f);
        ASSERT_EQ(s.parts_of(effect).size(), 1u);
        EXPECT_EQ(s.state(effect).active[0].end, END_BY_TIMER);
        // The life counts from the spawn, not from the event. Counted from the event, 0.5 + 2.0 s
        // would already use up the 2.5 s and the part would be missing here.
        s.frames(4, 0.5f);
        EXPECT_EQ(s.parts_of(effect).size(), 1u);
        s.frame(0.5f);
        EXPECT_FALSE(s.world().contains(effect));
    }
}

TEST(SpellEffects, MissileKeepsStageSixPartsUntilArrival) {
    SpellApp s(spell_test::spell_data());
    // The capture must exist before load(), because the lines checked below are logged while the
    // effect loads and starts.
    support::data::LogCapture log("quorvex_render::spells");
    auto f = figures(s.world(), {10, -1.5f, 0});
    const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 101, true});
    ASSERT_TRUE(s.load(effect));
    // Copied, because the state's own field is cleared on arrival and the entity is still needed
    // to check that it was despawned.
    const auto missile = s.state(effect).missile;
    ASSERT_TRUE(missile);
    // It starts 1.5 above the caster, which has no model, and carries its own untracked sound.
    const auto* request = s.world().get<loading::ModelRequest>(*missile);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(spell_test::requested_file(*request), spell_test::MISSILE_MODEL);
    EXPECT_EQ(s.world().get<Missile>(*missile)->target, f.target);
    bool missile_sound = false;
    // The sound is not in the effect's active list, so it is looked up through its parent. The
    // dereference relies on each child of the missile having a PlaySound.
    for (engine::Entity e : s.world().entities())
        if (const auto* p = s.world().get<engine::ChildOf>(e); p && p->parent == *missile)
            missile_sound = s.world().get<audio::PlaySound>(e)->kit == spell_test::MISSILE_SOUND;
    EXPECT_TRUE(missile_sound);
    EXPECT_EQ(log.count_prefix("debug spell visual 101: missile 9020 from (0, 1.5, 0)"), 1u) << log.joined();
    // The prefix ends before the entity, whose id the test does not fix.
    EXPECT_EQ(log.count_prefix("debug spell visual 101: stage 1 kit 1 on "), 1u) << log.joined();

    const engine::Entity waiting = s.state(effect).active[0].entity;
    EXPECT_EQ(s.state(effect).active[0].end, 6u);
    // 10 units at 20 per second: about half a second in flight.
    s.frames(20, 0.016f);
    // 20 frames of 0.016 s are 0.32 s, or 6.4 of about 10 units at speed 20, so the missile is
    // still on its way and the part still waits.
    ASSERT_TRUE(s.state(effect).missile);
    EXPECT_EQ(s.state(effect).active[0].end, 6u);
    ASSERT_TRUE(s.frames_until([&] { return !s.state(effect).missile; }, 0.016f));
    EXPECT_TRUE(s.state(effect).arrived);
    EXPECT_FALSE(s.world().contains(*missile));
    EXPECT_EQ(log.count_prefix("debug missile arrived at "), 1u);
    // Arrival switches the part waiting for stage 6 to the timer before stage 6 is reached.
    s.frame(0.016f);
    ASSERT_TRUE(s.world().contains(waiting));
    EXPECT_EQ(s.state(effect).active[0].end, END_BY_TIMER);
    // 200 x 0.016 s is 3.2 s, longer than the 2.5 s life, so the part that waited and those
    // started at stage 6 all run out and the effect ends.
    s.frames(200, 0.016f);
    EXPECT_FALSE(s.world().contains(waiting));
    EXPECT_FALSE(s.world().contains(effect));
}

TEST(SpellEffects, FailedLoadsStalePlacesAndTwoEffects) {
    {
        support::data::LogCapture log("quorvex_render::spells");
        SpellApp s(spell_test::spell_data(true));
        auto f = figures(s.world());
        // Visual 100 uses kit 1, which cannot be read from this data; 999 has no row. Both have to
        // fail without taking the app down.
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 100, true});
        const engine::Entity missing = s.world().spawn(SpellEffect{f.caster, f.target, 999, true});
        EXPECT_FALSE(s.load(effect));
        EXPECT_FALSE(s.load(missing));
        EXPECT_EQ(log.count_prefix("warning spell visual 100: "), 1u) << log.joined();
        EXPECT_EQ(log.count_prefix("warning spell visual 999: SpellVisual has no row 999"), 1u) << log.joined();
        // A failed load leaves nothing half built: no entity in the world asks for a model.
        for (engine::Entity e : s.world().entities()) EXPECT_FALSE(s.world().has<loading::ModelRequest>(e));
    }
    {
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world());
        const engine::Entity effect = s.world().spawn(SpellEffect{f.caster, f.target, 100, true});
        // The target goes before the visual is loaded, so the effect holds a stale handle when its
        // events fire. Events placed on it are skipped and the caster's still run.
        s.world().despawn(f.target);
        ASSERT_TRUE(s.load(effect));
        EXPECT_EQ(s.active_models(effect), std::vector<uint32_t>{9001});  // only the caster's event
    }
    {
        SpellApp s(spell_test::spell_data());
        auto f = figures(s.world());
        // Same visual, caster and target twice: each effect must start and own its part, even
        // though the loaded data is the same.
        const engine::Entity one = s.world().spawn(SpellEffect{f.caster, f.target, 102, true});
        const engine::Entity two = s.world().spawn(SpellEffect{f.caster, f.target, 102, true});
        ASSERT_TRUE(s.load(one));
        ASSERT_TRUE(s.load(two));
        const auto first = s.parts_of(one), second = s.parts_of(two);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NE(first[0], second[0]);
    }
}

// Runs fly_missiles alone on a state built by hand, without the stage machine. What it hands over
// is the arrived flag and the cleared missile field.
TEST(Missiles, FlightAndArrival) {
    struct Case {
        const char* what;
        float distance;        // from the missile to the aim point along x
        bool target_gone;
        // Zero means that the first update already ends the flight.
        int frames_in_flight;  // frames that move it before the one it arrives in
    };
    const std::vector<Case> cases = {
        {"moves 0.32 per frame", 1.0f, false, 2},  // 1.0 -> 0.68 -> 0.36: arrives within 0.4
        {"already within 0.4", 0.35f, false, 0},
        {"target gone", 5.0f, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::App app;
        app.insert_resource(engine::Time{});
        app.add_systems(engine::UPDATE, engine::sys<&fly_missiles>());
        engine::World& w = app.world();
        // No system here advances the clock, so each update sees the same 0.016 s: at speed 20
        // that is a step of 0.32.
        w.resource_mut<engine::Time>()->delta = spell_test::secs(0.016f);
        // The aim is 1.0 above the target's position.
        const engine::Entity target = w.spawn(at({c.distance, -1.0f, 0}));
        SpellEffectState state;
        const engine::Entity effect = w.spawn(std::move(state));
        const engine::Entity missile = w.spawn(engine::Transform{}, Missile{effect, target, -1, 20.0f});
        // Effect and missile name each other, so the effect is spawned first and its missile
        // filled in afterwards.
        w.get_mut<SpellEffectState>(effect)->missile = missile;
        if (c.target_gone) w.despawn(target);
        for (int i = 0; i < c.frames_in_flight; ++i) {
            app.update();
            ASSERT_TRUE(w.contains(missile)) << i;
            const engine::Transform* t = w.get<engine::Transform>(missile);
            EXPECT_NEAR(t->translation.x, 0.32f * float(i + 1), 1e-5f);
            EXPECT_NEAR(glm::length(t->forward() - glm::vec3(1, 0, 0)), 0.0f, 1e-5f);  // facing the aim
        }
        // The arriving update. A missing target counts as arrival too, wherever the missile is, so
        // that the effect can go on.
        app.update();
        EXPECT_FALSE(w.contains(missile));
        EXPECT_TRUE(w.get<SpellEffectState>(effect)->arrived);
        EXPECT_FALSE(w.get<SpellEffectState>(effect)->missile);
    }
}

}  // namespace
}  // namespace quorvex_render::spells
