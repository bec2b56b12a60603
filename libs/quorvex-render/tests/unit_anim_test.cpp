// Unit animation choice: the movement state and requests of a unit become sequence switches.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/unit_anim.hpp"

namespace quorvex_render::units {
namespace {
namespace m2 = quorvex_formats::m2;
using anim::EndMode;

// One sequence of a test model. The defaults let a case name just the id; a move_speed left at 0
// means there is no speed to scale by, and such sequences are expected to play at rate 1.
struct Seq {
    uint16_t id;
    uint32_t duration = 1000;
    float move_speed = 0.0f;
};

// Builds a model with a single sequence source whose entries keep the order of `seqs`. Each entry
// pairs source 0 with index i, so a sequence's index in the model equals its position in the list;
// tests that pass or expect raw indices rely on that.
std::shared_ptr<const model::LoadedModel> model_with(std::vector<Seq> seqs) {
    auto m = std::make_shared<model::LoadedModel>();
    model::SequenceSource own;
    for (std::size_t i = 0; i < seqs.size(); ++i) {
        m2::Sequence s;
        s.animation_id = seqs[i].id;
        s.duration = seqs[i].duration;
        s.movement_speed = seqs[i].move_speed;
        own.sequences.push_back(s);
        m->sequences.push_back({0, i});
    }
    // `own` is copied here, so it has to be filled completely before this line.
    m->sequence_sources = {own};
    return m;
}

// Translates the animator's current sequence index into its animation id, so that expectations
// read the same for models with different sequence lists. The index must name an existing record,
// because the result is dereferenced unchecked.
uint16_t playing(const anim::M2Animator& a) { return a.model->sequence_record(a.sequence)->animation_id; }

// The well-equipped model. Ids 70, 71, 90, 99, 135, 998 and 999 are absent on purpose of the cases
// that request or add them. Move speeds of 1 and 2 give easy rates, and the lengths 400 and 2100
// feed the gesture timer test.
const std::vector<Seq> FULL = {{0},         {4, 1000, 1.0f}, {5, 1000, 2.0f}, {13, 1000, 1.0f}, {1},
                               {37, 400},   {38},            {39},            {40},             {41},
                               {42},        {187},           {60, 2100},      {72}};

// A unit with three distinct speeds, so the expected rate shows which one was used: with FULL,
// walking gives 2 / 1 = 2, running 6 / 2 = 3 and going backwards 1.5 / 1 = 1.5.
Unit walker() {
    Unit u;
    u.walk_speed = 2.0f;
    u.run_speed = 6.0f;
    u.back_speed = 1.5f;
    return u;
}

TEST(UnitAnimation, ChosenSequenceEndAndSpeed) {
    // Forward for a unit with an identity transform, which faces down negative z.
    const glm::vec3 ahead(0, 0, -1);
    // One row: `set` changes a fresh walker, `model` lists the sequences available, and the
    // remaining fields are the animation id, end mode, playback rate and phase kind expected after
    // a single call.
    struct Case {
        const char* what;
        std::function<void(Unit&)> set;
        std::vector<Seq> model;
        uint16_t id;
        EndMode::Kind end;
        float speed;
        AnimKind kind;
    };
    // Rates are the unit's speed over the sequence's move speed, held within 0.25 to 4: walk speed
    // 10 over 1 gives 4, and 0.1 over 1 gives 0.25. The two slanted directions differ just in z,
    // 0.31 against 0.29, and so bracket the point where sideways turns into backwards.
    const Case cases[] = {
        {"stand", [](Unit&) {}, FULL, 0, EndMode::Kind::Loop, 1.0f, AnimKind::Stand},
        {"walk at walk speed over move speed", [&](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, ahead); }, FULL, 4,
         EndMode::Kind::Loop, 2.0f, AnimKind::Move},
        {"run", [&](Unit& u) { u.mode = UnitMode::path(GAIT_RUN, {}); }, FULL, 5, EndMode::Kind::Loop, 3.0f,
         AnimKind::Move},
        {"rate clamped to 4", [&](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, ahead), u.walk_speed = 10; }, FULL, 4,
         EndMode::Kind::Loop, 4.0f, AnimKind::Move},
        {"rate clamped to 0.25", [&](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, ahead), u.walk_speed = 0.1f; },
         FULL, 4, EndMode::Kind::Loop, 0.25f, AnimKind::Move},
        {"only the run sequence walks", [&](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, ahead); },
         {{0}, {5, 1000, 4.0f}}, 5, EndMode::Kind::Loop, 0.5f, AnimKind::Move},
        {"no move speed plays at 1", [&](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, ahead); }, {{0}, {4}}, 4,
         EndMode::Kind::Loop, 1.0f, AnimKind::Move},
        {"backwards", [](Unit& u) { u.mode = UnitMode::steer(GAIT_RUN, {0, 0, 1}); }, FULL, 13, EndMode::Kind::Loop,
         1.5f, AnimKind::Backwards},
        {"backwards past the threshold", [](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, {0.95f, 0, 0.31f}); }, FULL,
         13, EndMode::Kind::Loop, 1.5f, AnimKind::Backwards},
        {"sideways below the threshold walks", [](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, {0.95f, 0, 0.29f}); },
         FULL, 4, EndMode::Kind::Loop, 2.0f, AnimKind::Move},
        {"backwards without 13 walks back", [](Unit& u) { u.mode = UnitMode::steer(GAIT_WALK, {0, 0, 1}); },
         {{0}, {4, 1000, 0.5f}}, 4, EndMode::Kind::Loop, 3.0f, AnimKind::Backwards},
        {"no speeds ignores steering and play-once", [&](Unit& u) {
             // Resets the speeds that walker() set. This must come before the other assignments,
             // since it replaces the whole unit.
             u = Unit{};
             u.mode = UnitMode::steer(GAIT_RUN, ahead);
             u.stand_anim = 60;
         }, FULL, 0, EndMode::Kind::Loop, 1.0f, AnimKind::Stand},
        {"flying without speeds moves", [&](Unit& u) {
             // Speeds are cleared first, then flight is switched on; unlike the walker without
             // speeds, a flyer still reacts to steering.
             u = Unit{};
             u.flies = true;
             u.mode = UnitMode::steer(GAIT_RUN, ahead);
         }, FULL, 42, EndMode::Kind::Loop, 1.0f, AnimKind::Fly},
        {"flying idle hovers", [](Unit& u) { u.flies = true; }, FULL, 41, EndMode::Kind::Loop, 1.0f, AnimKind::Fly},
        {"flying backwards flies", [](Unit& u) { u.flies = true, u.mode = UnitMode::steer(GAIT_WALK, {0, 0, 1}); },
         FULL, 42, EndMode::Kind::Loop, 1.0f, AnimKind::Fly},
        {"flying without 42 takes the run", [](Unit& u) { u.flies = true, u.mode = UnitMode::path(GAIT_WALK, {}); },
         {{0}, {5}}, 5, EndMode::Kind::Loop, 1.0f, AnimKind::Fly},
        {"held pose", [](Unit& u) { u.mode = UnitMode::held(); }, FULL, 1, EndMode::Kind::Hold, 1.0f, AnimKind::Held},
        {"first 0.35 s off a ledge keep the ground", [&](Unit& u) {
             // An air time of 0.3 is still inside the grace period, so the walk goes on; the next
             // row uses 0.4 and gets the fall.
             u.mode = UnitMode::steer(GAIT_WALK, ahead), u.airborne = true, u.air_time = 0.3f;
         }, FULL, 4, EndMode::Kind::Loop, 2.0f, AnimKind::Move},
        {"then the fall", [](Unit& u) { u.airborne = true, u.air_time = 0.4f; }, FULL, 40, EndMode::Kind::Loop, 1.0f,
         AnimKind::Air},
        {"a jump starts with 37", [](Unit& u) { u.airborne = u.jumped = true, u.air_time = 0.0f; }, FULL, 37,
         EndMode::Kind::Then, 1.0f, AnimKind::Air},
        {"a jump without 37 rises", [](Unit& u) { u.airborne = u.jumped = true; }, {{0}, {38}, {40}}, 38,
         EndMode::Kind::Loop, 1.0f, AnimKind::Air},
        {"a long jump falls", [](Unit& u) { u.airborne = u.jumped = true, u.air_time = 1.2f; }, FULL, 40,
         EndMode::Kind::Loop, 1.0f, AnimKind::Air},
        {"landing standing", [](Unit& u) { u.landed = true, u.anim_phase = write_phase({AnimKind::Air, 1, 0}); }, FULL,
         39, EndMode::Kind::Then, 1.0f, AnimKind::Land},
        {"landing moving", [&](Unit& u) {
             u.landed = true, u.mode = UnitMode::steer(GAIT_WALK, ahead);
             // The landing rows start from a phase that says the unit was in the air, as an
             // earlier call would have left it.
             u.anim_phase = write_phase({AnimKind::Air, 1, 0});
         }, FULL, 187, EndMode::Kind::Then, 1.0f, AnimKind::Land},
        {"landing without 39 stands", [](Unit& u) { u.landed = true, u.anim_phase = write_phase({AnimKind::Air, 1, 0}); },
         {{0}, {40}}, 0, EndMode::Kind::Loop, 1.0f, AnimKind::Stand},
        {"one-shot", [](Unit& u) { u.stand_anim = 60, u.anims = {99, 60}; }, FULL, 60, EndMode::Kind::Then, 1.0f,
         AnimKind::OneShot},
        {"one-shot through fallbacks", [](Unit& u) { u.stand_anim = 70, u.anims = {70}; }, FULL, 72,
         EndMode::Kind::Then, 1.0f, AnimKind::OneShot},
        {"one-shot missing stands", [](Unit& u) { u.stand_anim = 90, u.anims = {90}; }, FULL, 0, EndMode::Kind::Loop,
         1.0f, AnimKind::OneShot},
    };
    AnimFallbacks fallbacks;
    // A two-step chain: FULL has neither 70 nor 71, so a request for 70 ends at 72, while 90 has
    // no entry and finds nothing.
    fallbacks.fallbacks = {{70, 71}, {71, 72}};
    for (const Case& c : cases) {
        Unit unit = walker();
        c.set(unit);
        anim::M2Animator a = model::new_animator(model_with(c.model), false, {});
        // No row expects 7, so a choice that forgot to write the speed would fail here.
        a.speed = 7.0f;
        choose_animation(unit, engine::Transform{}, a, false, fallbacks, 0.016f);
        EXPECT_EQ(playing(a), c.id) << c.what;
        EXPECT_EQ(a.end.kind, c.end) << c.what;
        EXPECT_FLOAT_EQ(a.speed, c.speed) << c.what;
        // The phase is what the next call reads to know what is running, so it is checked along
        // with the sequence. A missing one-shot still records OneShot although the stand is
        // playing.
        EXPECT_EQ(read_phase(unit.anim_phase).kind, c.kind) << c.what;
        // The landing flag is used up by the call even when no landing sequence was found.
        EXPECT_FALSE(unit.landed) << c.what;
    }
}

TEST(UnitAnimation, RestartsOnlyOnAChangedVariantOrId) {
    Unit unit = walker();
    unit.mode = UnitMode::steer(GAIT_WALK, {0, 0, -1});
    anim::M2Animator a = model::new_animator(model_with(FULL), false, {});
    const AnimFallbacks none;
    choose_animation(unit, engine::Transform{}, a, false, none, 0.016f);
    ASSERT_EQ(playing(a), 4);
    // An arbitrary mark: a restart would set the time back to 0.
    a.time = 123.0f;
    choose_animation(unit, engine::Transform{}, a, false, none, 0.016f);
    EXPECT_FLOAT_EQ(a.time, 123.0f);  // same gait: no restart
    unit.mode = UnitMode::steer(GAIT_RUN, {0, 0, -1});
    choose_animation(unit, engine::Transform{}, a, false, none, 0.016f);
    EXPECT_EQ(playing(a), 5);
    EXPECT_FLOAT_EQ(a.time, 0.0f);
    // The second field carries the gait, so going from walk to run counts as a change of variant.
    EXPECT_EQ(read_phase(unit.anim_phase), (UnitAnimState{AnimKind::Move, GAIT_RUN, 0}));

    // Facing turned half round: the same world direction is now backwards.
    engine::Transform turned;
    // Half a turn about y makes the unit face positive z, which puts the unchanged world direction
    // behind it.
    turned.rotation = glm::angleAxis(3.14159265f, glm::vec3(0, 1, 0));
    choose_animation(unit, turned, a, false, none, 0.016f);
    EXPECT_EQ(playing(a), 13);
}

TEST(UnitAnimation, GesturesAndOneShotsRunTheirCourse) {
    const AnimFallbacks none;
    struct Case {
        std::vector<uint16_t> queued;
        uint16_t id;
        float timer;
    };
    // A 2100 ms gesture lasts min(2100 / 1000 / 1.4, 1) = 1 s; a 400 ms one 0.2857 s.
    for (const Case& c : {Case{{999, 60}, 60, 1.0f}, Case{{37}, 37, 0.4f / 1.4f}}) {
        Unit unit = walker();
        // FULL lacks 999, so the first queue falls through to 60; the first id the model has wins.
        unit.pending_anims = c.queued;
        anim::M2Animator a = model::new_animator(model_with(FULL), false, {});
        choose_animation(unit, engine::Transform{}, a, false, none, 0.016f);
        EXPECT_FALSE(unit.pending_anims);
        EXPECT_EQ(playing(a), c.id);
        EXPECT_FLOAT_EQ(a.speed, GESTURE_SPEED);
        EXPECT_FLOAT_EQ(unit.anim_timer, c.timer);
        // The gesture hands over to 0, the stand, if nothing replaces it sooner.
        EXPECT_EQ(a.end, EndMode::then(0));
        EXPECT_EQ(read_phase(unit.anim_phase), (UnitAnimState{AnimKind::Gesture, 0, c.id}));
        // Walking while the gesture runs changes nothing until the timer runs out.
        unit.mode = UnitMode::steer(GAIT_WALK, {0, 0, -1});
        // Takes 0.1 s off the timer, leaving 0.9 s of the long gesture and about 0.19 s of the
        // short one.
        choose_animation(unit, engine::Transform{}, a, false, none, 0.1f);
        EXPECT_EQ(playing(a), c.id);
        // A step of 1 s exhausts either remainder, and the walk is chosen in that same call.
        choose_animation(unit, engine::Transform{}, a, false, none, 1.0f);
        EXPECT_EQ(playing(a), 4);
    }
    // Ids the model lacks are dropped and the unit animates as usual.
    Unit unit = walker();
    unit.pending_anims = std::vector<uint16_t>{998, 999};
    anim::M2Animator a = model::new_animator(model_with(FULL), false, {});
    // Starts on index 2, which is id 5 in FULL, so that finding the stand afterwards proves the
    // call switched to it.
    a.set_sequence(2, EndMode::hold());
    choose_animation(unit, engine::Transform{}, a, false, none, 0.016f);
    EXPECT_FALSE(unit.pending_anims);
    EXPECT_EQ(playing(a), 0);

    // A one-shot holds until its sequence hands over to the stand, then stands without a restart.
    Unit once = walker();
    once.stand_anim = 60;
    once.anims = {60};
    anim::M2Animator b = model::new_animator(model_with(FULL), false, {});
    choose_animation(once, engine::Transform{}, b, false, none, 0.016f);
    ASSERT_EQ(playing(b), 60);
    // The request is cleared as soon as the one-shot starts; from then on the phase alone
    // remembers it.
    EXPECT_FALSE(once.stand_anim);
    EXPECT_TRUE(once.anims.empty());
    // A mid-sequence mark that must survive the next call, which has no request left to look at.
    b.time = 500.0f;
    choose_animation(once, engine::Transform{}, b, false, none, 0.016f);
    EXPECT_FLOAT_EQ(b.time, 500.0f);
    EXPECT_EQ(read_phase(once.anim_phase), (UnitAnimState{AnimKind::OneShot, 0, 60}));
    b.start_sequence(0, EndMode::loop());  // the hand-over at its end
    b.time = 40.0f;
    choose_animation(once, engine::Transform{}, b, false, none, 0.016f);
    EXPECT_EQ(read_phase(once.anim_phase).kind, AnimKind::Stand);
    // The stand is already running after the hand-over, so it keeps its time and just the phase
    // changes.
    EXPECT_FLOAT_EQ(b.time, 40.0f);
}

TEST(UnitAnimation, FallbacksTryTwelveIdsAtMost) {
    AnimFallbacks chain;
    // Links 100 to 101 and so on up to 120, longer than the search may follow.
    for (uint16_t id = 100; id < 120; ++id) chain.fallbacks[id] = id + 1;
    struct Case {
        uint16_t present;
        bool found;
    };
    // The starting id counts as the first try: 100 to 111 are twelve ids, so 111 is the last one
    // reached and 112 would be the thirteenth.
    for (Case c : {Case{100, true}, Case{111, true}, Case{112, false}}) {
        auto m = model_with({{0}, {c.present}});
        EXPECT_EQ(find_sequence_with_fallbacks(chain, *m, 100).has_value(), c.found) << c.present;
        if (c.found) EXPECT_EQ(*find_sequence_with_fallbacks(chain, *m, 100), 1u);
    }
    auto m = model_with({{0}, {5}});
    // With an empty table 4 is not replaced by 5, even though a walking unit would accept that
    // sequence.
    EXPECT_FALSE(find_sequence_with_fallbacks(AnimFallbacks{}, *m, 4));
    EXPECT_EQ(find_sequence_with_fallbacks(AnimFallbacks{}, *m, 5), 1u);
}

TEST(UnitAnimation, RidingMovesTheChoiceToTheMount) {
    engine::App app;
    app.add_systems(engine::UPDATE, engine::sys<&animate_units>());
    engine::World& w = app.world();
    // The rider's model has both a walk and 91, so playing 91 shows that riding overrides the
    // unit's own movement. The model entities are spawned first because the components below refer
    // to them.
    const engine::Entity rider_model = w.spawn(model::new_animator(model_with({{0}, {4}, {91}}), false, {}));
    std::vector<Seq> mount_seqs = FULL;
    mount_seqs.push_back({135});
    const engine::Entity mount_model = w.spawn(model::new_animator(model_with(mount_seqs), false, {}));
    const engine::Entity mount = w.spawn(loading::ModelSpawned{mount_model});
    Unit unit = walker();
    unit.mode = UnitMode::steer(GAIT_WALK, {0, 0, -1});
    // The mount is a separate entity that leads to its own model through ModelSpawned, just as the
    // rider does.
    const engine::Entity rider = w.spawn(std::move(unit), loading::ModelSpawned{rider_model}, engine::Transform{},
                                         Mount{loading::ModelRequest::m2(1), mount});
    auto playing_on = [&](engine::Entity e) { return playing(*w.get<anim::M2Animator>(e)); };
    app.update();
    EXPECT_EQ(playing_on(rider_model), 91);
    EXPECT_EQ(w.get<anim::M2Animator>(rider_model)->end, EndMode::loop());
    EXPECT_EQ(playing_on(mount_model), 4);
    // While riding, the unit records which model its movement choice drives; after dismounting
    // this is empty again.
    EXPECT_EQ(w.get<Unit>(rider)->anim_model, mount_model);
    // The mount also has 41 and 42, so 135 shows that a flying mount prefers its own id to the
    // ordinary flight ones.
    w.get_mut<Unit>(rider)->flies = true;
    app.update();
    EXPECT_EQ(playing_on(mount_model), 135);  // flying on a mount
    w.remove<Mount>(rider);
    w.get_mut<Unit>(rider)->flies = false;
    app.update();
    EXPECT_FALSE(w.get<Unit>(rider)->anim_model);
    EXPECT_EQ(playing_on(rider_model), 4);  // the own model walks again
}

}  // namespace
}  // namespace quorvex_render::units
