/*
 * Checks a game of striking gnolls that come up from barrels, three barrels for each of four
 * seats. The first tests call the rule functions directly with hand-made gnolls and times: which
 * barrel is free, what a strike scores, what a bot chooses and how many random draws each decision
 * takes. The later ones run the whole whack_game system in a world with four pawns, fed by keys,
 * gamepads or another player's press counters. Both share the Whack state, where one list of
 * gnolls serves all seats while cursors, cooldowns and hits are kept per seat. Since the random
 * state lives in Minigame, the number and order of draws are part of what is tested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "engine/ecs.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/control.hpp"
#include "minigame/popup.hpp"
#include "minigame/whack/whack.hpp"
#include "minigame_frames.hpp"
#include "minigame_remote.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::minigame::whack {
namespace {

constexpr float DT = 1.0f / 60.0f;
// As a reaction delay it means that the bot never goes for this gnoll: no time ever reaches it.
constexpr float INF = std::numeric_limits<float>::infinity();

// Makes a gnoll that is up from spawn until spawn + up. Reactions, blunder flags and hits keep
// their defaults, and tests that need others set them afterwards.
Gnoll gnoll(std::uint32_t barrel, std::uint32_t kind, float spawn, float up = 1.0f) {
    Gnoll g;
    g.barrel = barrel;
    g.kind = kind;
    g.spawn = spawn;
    g.up = up;
    return g;
}

TEST(MinigameWhack, Geometry) {
    // The values fit seats 6.6 apart and barrels 2.0 apart, centred on the row: seat 1, barrel 2
    // gives -0.5 * 6.6 + 2.0 = -1.3, and the two outermost barrels mirror each other at 11.9.
    EXPECT_FLOAT_EQ(barrel_offset(0, 0), -11.9f);
    EXPECT_FLOAT_EQ(barrel_offset(1, 2), -1.3f);
    EXPECT_FLOAT_EQ(barrel_offset(3, 2), 11.9f);
    const glm::vec3 middle{100.0f, 7.0f, 50.0f};
    const glm::vec3 barrel = barrel_position(middle, nullptr, 2, 1);
    const glm::vec3 stand = stand_point(middle, 2, 1);
    EXPECT_EQ(barrel.y, 7.0f) << "no ground: the middle's height";
    EXPECT_NEAR(std::hypot(stand.x - barrel.x, stand.z - barrel.z), 1.7f, 1e-4f);
    // A zero dot product with the row's axis: the pawn stands straight in front of its barrel,
    // without a shift along the row.
    EXPECT_NEAR((stand.x - barrel.x) * ROW_AXIS.x + (stand.z - barrel.z) * ROW_AXIS.z, 0.0f, 1e-4f) << "across the row";
    // The pawn's rotation at the stand point faces the barrel.
    const glm::vec3 ahead = facing(FACING_BARREL);
    // Dividing by the distance of 1.7 makes the way to the barrel a unit vector, which can be
    // compared directly with the facing.
    EXPECT_NEAR(ahead.x, (barrel.x - stand.x) / 1.7f, 1e-3f);
    EXPECT_NEAR(ahead.z, (barrel.z - stand.z) / 1.7f, 1e-3f);
}

TEST(MinigameWhack, FreeBarrels) {
    struct Row {
        const char* name;
        std::vector<Gnoll> gnolls;
        float t;
        std::vector<std::uint32_t> want;
    };
    // The gnoll ends at 0 + 1.0, so its barrel is blocked until 2.05. That moment itself already
    // counts as free.
    const Row rows[] = {
        {"none", {}, 1.0f, {0, 1, 2}},
        {"busy until end + 1.05", {gnoll(1, NORMAL, 0.0f, 1.0f)}, 2.04f, {0, 2}},
        {"free at end + 1.05", {gnoll(1, NORMAL, 0.0f, 1.0f)}, 2.05f, {0, 1, 2}},
        {"all busy", {gnoll(0, NORMAL, 0, 1), gnoll(1, BABY, 0, 1), gnoll(2, NORMAL, 0, 1)}, 1.5f, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(free_barrels(r.gnolls, r.t), r.want) << r.name;
}

TEST(MinigameWhack, BotDraws) {
    // Blunder flags: one draw per seat, below 14 of 100.
    std::uint64_t rng = 7, copy = 7;
    // The copy starts from the same state and repeats the expected draws by hand. Equal states at
    // the end prove that no draw was added or left out, which the flags alone would not show.
    const std::array<bool, 4> flags = bot_blunder_flags(rng);
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(flags[s], draw(copy) % 100 < 14);
    EXPECT_EQ(rng, copy);

    // Reaction delays: a "never" takes one draw, a delay two, so the later seats shift.
    const std::array<float, 4> horizon{0.1f, 0.5f, 0.9f, 0.3f};
    // Forty seeds make it likely that both outcomes turn up at several seats, and with them the
    // shift of the draws for the seats that follow.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        std::uint64_t state = seed, check = seed;
        const std::array<float, 4> delays = bot_reaction_delays(state, horizon);
        for (std::size_t s = 0; s < 4; ++s) {
            // Below 13 of 100 the bot never reacts, and the second draw must be skipped or all
            // later seats would be checked against the wrong numbers.
            if (draw(check) % 100 < 13) {
                EXPECT_EQ(delays[s], INF);
                continue;
            }
            // For a horizon of 0.5 the delay is 0.45 + 0.24 = 0.69 s plus 0 to 0.34 s, thus at
            // most 1.03 s.
            EXPECT_FLOAT_EQ(delays[s], horizon[s] * 0.9f + 0.24f + static_cast<float>(draw(check) % 35) / 100.0f);
        }
        EXPECT_EQ(state, check);
    }
}

TEST(MinigameWhack, DebugSeatLines) {
    const glm::vec3 middle{10.0f, 0.0f, -5.0f};
    const std::array<std::uint32_t, 4> cursor{2, 0, 1, 1};
    const glm::vec3 at0 = stand_point(middle, 0, 2);
    // Seat 3 is listed first and the lines keep that order. Its height of 9 does not count towards
    // the distance; only the 1.25 on the ground does, printed with one decimal. The slot comes
    // from the seat's cursor, not from where the pawn stands.
    const std::vector<PawnAt> pawns{{3, stand_point(middle, 3, 1) + glm::vec3(0.0f, 9.0f, 1.25f)}, {0, at0}};
    EXPECT_EQ(debug_seat_lines(pawns, cursor, middle), (std::vector<std::string>{"3:slot 1 off 1.2", "0:slot 2 off 0.0"}));
}

TEST(MinigameWhack, Strikes) {
    struct Row {
        const char* name;
        std::vector<Gnoll> gnolls;
        std::uint32_t cursor;
        float t;
        std::optional<std::size_t> want;
        float score;
    };
    // The expected value is the gnoll's place in the list, not its barrel. A gnoll that spawns at
    // 2.0 can be hit at 2.1 but no longer at its end of 3.0, and a baby takes the score below
    // zero.
    const Row rows[] = {
        {"0.05 after spawn is too early", {gnoll(1, NORMAL, 2.0f)}, 1, 2.05f, std::nullopt, 0.0f},
        {"0.1 after spawn hits", {gnoll(1, NORMAL, 2.0f)}, 1, 2.1f, 0, 1.0f},
        {"during the duck misses", {gnoll(1, NORMAL, 2.0f, 1.0f)}, 1, 3.0f, std::nullopt, 0.0f},
        {"another barrel misses", {gnoll(1, NORMAL, 2.0f)}, 0, 2.5f, std::nullopt, 0.0f},
        {"a baby costs 2", {gnoll(1, BABY, 2.0f)}, 1, 2.5f, 0, -2.0f},
        {"a chieftain scores 3", {gnoll(0, NORMAL, 1.0f), gnoll(2, CHIEFTAIN, 2.0f)}, 2, 2.5f, 1, 3.0f},
        {"the first unstruck of the barrel", {gnoll(1, NORMAL, 2.0f), gnoll(1, CHIEFTAIN, 2.2f)}, 1, 2.5f, 0, 1.0f},
    };
    // A new game and state for each row, because a strike changes both the score and the gnoll's
    // hits.
    for (const Row& r : rows) {
        Minigame mg;
        Whack wh;
        wh.gnolls = r.gnolls;
        wh.cursor[2] = r.cursor;
        EXPECT_EQ(strike(wh, mg, 2, r.t), r.want) << r.name;
        EXPECT_EQ(mg.score[2], r.score) << r.name;
    }
    // Two seats strike the same gnoll and both score; the same seat not twice.
    Minigame mg;
    Whack wh;
    wh.gnolls = {gnoll(1, NORMAL, 0.0f)};
    // Hits are kept per seat, so seat 0 does not use the gnoll up for seat 3. Seat 0's second try
    // at 0.7 fails although the gnoll is still up.
    EXPECT_TRUE(strike(wh, mg, 0, 0.5f));
    EXPECT_TRUE(strike(wh, mg, 3, 0.6f));
    EXPECT_FALSE(strike(wh, mg, 0, 0.7f));
    EXPECT_EQ(mg.score, (std::array<float, 4>{1, 0, 0, 1}));
    // The time of the hit is stored with it; barrel_state shows a struck gnoll by it.
    EXPECT_EQ(wh.gnolls[0].hits[3], (GnollHit{true, 0.6f}));
}

TEST(MinigameWhack, BotChoice) {
    // The ends decide here: 1.0 for early, 1.2 for late and 1.5 for chief. All choices are asked
    // for seat 1, so only index 1 of the reactions and blunder flags matters.
    Gnoll early = gnoll(0, NORMAL, 0.0f, 1.0f), late = gnoll(1, NORMAL, 0.2f, 1.0f), chief = gnoll(2, CHIEFTAIN, 0.3f, 1.2f);
    Gnoll baby = gnoll(2, BABY, 0.0f, 1.0f), never = gnoll(0, NORMAL, 0.0f, 1.0f);
    never.reaction[1] = INF;
    Gnoll slow = gnoll(0, NORMAL, 0.0f, 1.0f);
    slow.reaction[1] = 0.6f;
    struct Row {
        const char* name;
        std::vector<Gnoll> gnolls;
        float t;
        std::optional<std::size_t> want;
    };
    // Copied before the flag is set, so the plain baby of the row above it stays one that the bot
    // leaves alone.
    Gnoll blunder = baby;
    blunder.takes_baby[1] = true;
    // The results are places in the row's own list: in {late, early} the 1 means early. The
    // chieftain wins although it ends 0.5 s later. In the last row 0.93 lies beyond 1.0 - 0.08 =
    // 0.92, too late for the bot to start.
    const Row rows[] = {
        {"the earlier end", {late, early}, 0.5f, 1},
        {"a chieftain beats an earlier end", {early, chief}, 0.5f, 1},
        {"a baby is left alone", {baby}, 0.5f, std::nullopt},
        {"unless its blunder flag is set", {blunder}, 0.5f, 0},
        {"an infinite reaction never", {never}, 0.5f, std::nullopt},
        {"before the reaction", {slow}, 0.59f, std::nullopt},
        {"not in the last 0.08", {early}, 0.93f, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(bot_choice(r.gnolls, 1, r.t), r.want) << r.name;
}

TEST(MinigameWhack, SpawningAndBusyBarrels) {
    Minigame mg;
    mg.rng = 21;
    mg.bot_horizon = {0.2f, 0.3f, 0.4f, 0.5f};
    Whack wh;
    spawn_gnoll(wh, mg, 0.6f);
    ASSERT_EQ(wh.gnolls.size(), 1u);
    // Gnolls stay up for less time as the game goes on: 1.35 s at the start and 0.8 s by this
    // formula at 35 s. At 0.6 s it gives about 1.34 s.
    EXPECT_FLOAT_EQ(wh.gnolls[0].up, 1.35f - 0.55f * (0.6f / 35.0f));
    // The next spawn is drawn, so only its range can be checked: from about 1.31 to 1.73 on the
    // clock.
    EXPECT_GE(wh.next_spawn, 0.6f + 0.76f * 0.95f - 0.01f);
    EXPECT_LE(wh.next_spawn, 0.6f + 1.19f * 0.95f);

    // All three busy: no gnoll, one draw for the next time.
    wh.gnolls = {gnoll(0, NORMAL, 5.0f), gnoll(1, NORMAL, 5.0f), gnoll(2, NORMAL, 5.0f)};
    // Taken after the first spawn has made its draws, so it follows only the second call.
    std::uint64_t copy = mg.rng;
    draw(copy);
    // At 5.5 all three gnolls are up until 6.0. The draw for the next time must still be made,
    // otherwise the spawn would stay due and the sequence would change.
    spawn_gnoll(wh, mg, 5.5f);
    EXPECT_EQ(wh.gnolls.size(), 3u);
    EXPECT_EQ(mg.rng, copy);
}

TEST(MinigameWhack, BarrelStates) {
    using Show = BarrelState::Show;
    std::vector<Gnoll> gnolls{gnoll(1, CHIEFTAIN, 1.0f, 1.0f)};
    // Only seat 2 has struck, so the same gnoll must look struck to that seat while the others
    // still see it up.
    gnolls[0].hits[2] = {true, 1.5f};
    struct Row {
        std::size_t seat;
        float t;
        BarrelState want;
    };
    // The number beside the state is the gnoll's kind. With spawn 1.0 and end 2.0, seat 0 sees it
    // rise at exactly 1.0, duck at exactly 2.0 and gone by 2.35.
    const Row rows[] = {
        {0, 0.9f, {Show::Hidden}},       {0, 1.0f, {Show::Rising, 2}}, {0, 2.0f, {Show::Ducking, 2}},
        {0, 2.35f, {Show::Hidden}},      {2, 1.6f, {Show::Struck, 2}}, {2, 2.4f, {Show::Hidden}},
    };
    for (const Row& r : rows) EXPECT_EQ(barrel_state(gnolls, r.seat, 1, r.t), r.want) << r.seat << " " << r.t;
    EXPECT_EQ(state_name({Show::Rising, 2}), "Rising(2)");
}

TEST(MinigameWhack, PopupTextsAndSounds) {
    struct Row {
        std::uint32_t kind;
        bool sound;
        std::string text;
        float size;
        std::optional<std::uint32_t> kit;
    };
    // The sound flag matters for the normal gnoll, which is silent without it; the chieftain is
    // heard even when the flag is false.
    const Row rows[] = {
        {NORMAL, true, "+1", 46.0f, 120}, {NORMAL, false, "+1", 46.0f, std::nullopt},
        {BABY, true, "\xE2\x88\x92" "2", 46.0f, 847}, {CHIEFTAIN, false, "+3", 58.0f, 888},
    };
    for (const Row& r : rows) {
        engine::World world;
        engine::CommandQueue queue;
        engine::Commands commands(world, queue);
        const engine::Entity e = spawn_popup(commands, {1, 2, 3}, r.kind, r.sound);
        // Commands only queue the spawn, so the entity has its components only after this call.
        world.apply_commands(queue);
        EXPECT_EQ(world.get<engine::ui::Text>(e)->text, r.text);
        EXPECT_EQ(world.get<engine::ui::TextFont>(e)->size, r.size);
        EXPECT_EQ(world.get<engine::ui::GlobalZIndex>(e)->value, 5);
        EXPECT_EQ(world.get<engine::ui::UiVisibility>(e)->mode, engine::ui::UiVisibility::Mode::Hidden);
        EXPECT_EQ(world.get<Popup>(e)->at, glm::vec3(1, 2, 3));
        std::optional<std::uint32_t> kit;
        // The sound is requested through an entity of its own, so the world is searched for it;
        // none found leaves the kit empty, which the silent row expects.
        for (const auto x : world.entities())
            if (const auto* p = world.get<quorvex_render::audio::PlaySound>(x)) kit = p->kit;
        EXPECT_EQ(kit, r.kit) << r.text;
    }
    // The literal is written in two parts because a hex escape takes in every hex digit that
    // follows, and the 2 would become part of it. The length proves the join: three bytes and the
    // digit.
    EXPECT_EQ(std::string("\xE2\x88\x92" "2").size(), 4u);
}

// Plays 35 s with bots alone and without a world, and logs each hit as seat and place in the gnoll
// list. Seats act in a fixed order within a frame, after the spawn, so equal seeds meet equal
// lists.
std::vector<std::pair<std::size_t, std::size_t>> bot_match(std::uint64_t seed) {
    Minigame mg;
    mg.rng = seed;
    mg.bot_horizon = {0.2f, 0.4f, 0.6f, 0.8f};
    Whack wh;
    std::vector<std::pair<std::size_t, std::size_t>> log;
    for (float t = 0.0f; t < 35.0f; t += DT) {
        if (wh.next_spawn <= t) spawn_gnoll(wh, mg, t);
        for (std::size_t s = 0; s < 4; ++s) {
            // Counted down before the choice and stopped at zero, so a seat whose cooldown ends in
            // this frame can swing in it.
            wh.cooldown[s] = std::max(wh.cooldown[s] - DT, 0.0f);
            const auto choice = bot_choice(wh.gnolls, s, t);
            if (!choice || wh.cooldown[s] > 0.0f) continue;
            // The cursor jumps straight to the gnoll's barrel, because strike looks only at the
            // barrel under the cursor.
            wh.cursor[s] = wh.gnolls[*choice].barrel;
            wh.cooldown[s] = SWING_COOLDOWN;
            if (const auto hit = strike(wh, mg, s, t)) log.push_back({s, *hit});
        }
    }
    return log;
}

TEST(MinigameWhack, SameSeedSameEvents) {
    const auto first = bot_match(8);
    // Makes sure the comparison below is not between two empty or nearly empty logs.
    EXPECT_GT(first.size(), 40u);
    EXPECT_EQ(bot_match(8), first);
    EXPECT_NE(bot_match(9), first);
}

// The system in a world with four pawns at their middle stand points.
struct Row {
    engine::World world;
    std::array<engine::Entity, 4> pawns{};
    // The pawns stand at barrel 1, matching the cursors that the set-up starts with. The clock's
    // frame length is fixed at DT.
    explicit Row(Minigame mg) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        for (std::size_t s = 0; s < 4; ++s)
            pawns[s] = world.spawn(world::Pawn{s}, quorvex_render::units::Unit{},
                                   engine::Transform::from_translation(stand_point(mg.middle, s, 1)));
        // Comes last, because the loop above still reads mg.middle and the move hands the game
        // over to the world.
        world.insert_resource(std::move(mg));
    }
    // Runs the system once and does not advance the game's timer itself; tests that need another
    // moment set it.
    void step() { ASSERT_TRUE(engine::run_once(world, whack_game).ok()); }
    Whack& whack() { return *world.resource_ptr<Whack>(); }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    // Releases and clears everything first, so keys of an earlier step do not carry over and a key
    // used twice counts as pressed anew.
    void keys(const std::vector<engine::KeyCode>& codes) {
        auto* k = world.resource_ptr<engine::ButtonInput<engine::KeyCode>>();
        k->release_all();
        k->clear();
        for (const auto c : codes) k->press(c);
    }
};

// The local player has seat 2. The timer of 0.1 is just late enough for a gnoll with spawn 0 to be
// struck.
Minigame gnolls(std::uint8_t phase) {
    Minigame mg;
    mg.kind = MgKind::Gnoll;
    mg.phase = phase;
    mg.own_seat = 2;
    mg.timer = 0.1f;
    mg.rng = 3;
    return mg;
}

TEST(MinigameWhack, SetUpThenRetriesUntilTheFiguresAreReady) {
    Row row(gnolls(PHASE_INTRO));
    // The first run only has to build the game's state and entities; every test with this world
    // therefore begins with one step before it touches Whack.
    row.step();
    ASSERT_NE(row.world.resource_ptr<Whack>(), nullptr);
    EXPECT_EQ(row.mg().extra_entities.size(), 48u);
    // One set of figures for each barrel: 4 seats * 3 barrels = 12.
    EXPECT_EQ(row.whack().figures.size(), 12u);
    EXPECT_EQ(row.whack().cursor, (std::array<std::uint32_t, 4>{1, 1, 1, 1}));
    row.step();
    // No figure has a model yet: the barrels' state is not stored.
    EXPECT_EQ(row.whack().barrel_states[0].show, BarrelState::Show::Unknown);
    // Gives only the first barrel's three figures their model and animator. Its state is then
    // stored while the second barrel stays Unknown, so readiness is judged per barrel and tried
    // again in later frames.
    for (std::size_t k = 0; k < 3; ++k) {
        row.world.insert(row.whack().figures[0][k], quorvex_render::loading::ModelSpawned{});
        row.world.insert(row.whack().figures[0][k], quorvex_render::anim::M2Animator{});
    }
    row.step();
    EXPECT_EQ(row.whack().barrel_states[0].show, BarrelState::Show::Hidden);
    EXPECT_EQ(row.whack().barrel_states[1].show, BarrelState::Show::Unknown);
}

TEST(MinigameWhack, OwnCursorAndSwing) {
    Row row(gnolls(PHASE_PLAY));
    row.step();  // set-up
    // Puts the next spawn far beyond the timer, so the one gnoll set here stays the only one.
    row.whack().next_spawn = 100.0f;
    row.whack().gnolls = {gnoll(0, NORMAL, 0.0f, 5.0f)};
    struct Step {
        std::vector<engine::KeyCode> keys;
        std::uint32_t cursor;
    };
    using K = engine::KeyCode;
    // The cursor starts at 1 and is held within 0 to 2. Left and right in the same frame cancel
    // out, and a press at either end changes nothing.
    const Step steps[] = {{{K::KeyA}, 0}, {{K::ArrowLeft}, 0}, {{K::KeyA, K::KeyD}, 0}, {{K::KeyD}, 1},
                          {{K::ArrowRight}, 2}, {{K::KeyD}, 2}};
    for (const Step& s : steps) {
        row.keys(s.keys);
        row.step();
        EXPECT_EQ(row.whack().cursor[2], s.cursor);
    }
    // Two pads pressing right in one frame move by two.
    row.whack().cursor[2] = 0;
    row.keys({});
    for (int i = 0; i < 2; ++i) {
        engine::Gamepad pad;
        pad.digital.press(engine::GamepadButton::DPadRight);
        row.world.spawn(pad);
    }
    row.step();
    EXPECT_EQ(row.whack().cursor[2], 2u);
    // The pads still hold right pressed and would move the cursor again during the swings below.
    for (const auto e : row.world.entities())
        if (row.world.has<engine::Gamepad>(e)) row.world.despawn(e);

    // A swing at barrel 0 scores; a second one within 0.28 s does nothing, not even the animation.
    row.whack().cursor[2] = 0;
    row.keys({K::Space});
    row.step();
    EXPECT_EQ(row.mg().score[2], 1.0f);
    EXPECT_EQ(row.mg().outbox.size(), 1u);
    EXPECT_EQ(row.world.get<quorvex_render::units::Unit>(row.pawns[2])->pending_anims,
              std::optional<std::vector<std::uint16_t>>(SWING_ANIMS));
    // Emptied by hand, so that the check after the second swing can tell a new animation from the
    // one left over.
    row.world.get_mut<quorvex_render::units::Unit>(row.pawns[2])->pending_anims.reset();
    row.keys({K::KeyF});
    row.step();
    EXPECT_EQ(row.mg().outbox.size(), 1u);
    EXPECT_FALSE(row.world.get<quorvex_render::units::Unit>(row.pawns[2])->pending_anims);
}

// Another player's presses come through the session: right and left step the cursor, the action
// and the jump swing; an input 1.5 s old no longer counts and the bot plays the seat.
TEST(MinigameWhack, RemotePressesStepAndSwingUntilTheBotTakesOver) {
    using namespace std::chrono_literals;
    using vakle::minigame::testing::REMOTE_SEAT;
    Row row(gnolls(PHASE_PLAY));
    vakle::minigame::testing::RemoteSeat remote(row.world);
    row.step();  // set-up
    row.whack().next_spawn = 100.0f;
    // Up for 50 s, so it outlasts all steps, and at barrel 2, so the cursor must move once before
    // the action can strike it.
    row.whack().gnolls = {gnoll(2, NORMAL, 0.0f, 50.0f)};
    const auto swings = [&] {
        std::size_t n = 0;
        // Counts only the swing gestures of the remote seat, since the other seats put their
        // messages into the same outbox.
        for (const net::Msg& m : row.mg().outbox)
            n += m == net::Msg{net::msg::Gesture{.seat = REMOTE_SEAT, .kind = 4, .id = 0}} ? 1 : 0;
        return n;
    };
    struct Step {
        const char* what;
        std::size_t press;
        std::chrono::milliseconds age;
        std::uint32_t cursor;
        std::size_t swings;
        float score;
    };
    // The cursor, swings and score are totals after each step. In the last one the stale press
    // would have moved the cursor to 0; instead the bot moves it to barrel 2 and does not swing in
    // that frame yet.
    const Step steps[] = {
        {"right", PRESS_RIGHT, 0ms, 2, 0, 0.0f},
        {"right again stays on the last barrel", PRESS_RIGHT, 0ms, 2, 0, 0.0f},
        {"the action strikes the gnoll", PRESS_ACTION, 0ms, 2, 1, 1.0f},
        {"left, 1.4 s old", PRESS_LEFT, 1400ms, 1, 1, 1.0f},
        {"the jump swings and misses", PRESS_JUMP, 0ms, 1, 2, 1.0f},
        {"left, 1.6 s old: the bot goes for the gnoll", PRESS_LEFT, 1600ms, 2, 2, 1.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The steps are only one frame apart, so without this reset the cooldown of one swing
        // would swallow the next.
        row.whack().cooldown[REMOTE_SEAT] = 0.0f;
        // This seat has already struck the first gnoll, so the bot needs another one to go for.
        if (s.age == 1600ms) row.whack().gnolls.push_back(gnoll(2, CHIEFTAIN, 0.0f, 50.0f));
        remote.press(s.press, s.age);
        row.step();
        EXPECT_EQ(row.whack().cursor[REMOTE_SEAT], s.cursor);
        EXPECT_EQ(swings(), s.swings);
        EXPECT_EQ(row.mg().score[REMOTE_SEAT], s.score);
        // A press is spent when the used count catches up with the received one. A stale press
        // must stay unspent.
        EXPECT_EQ(remote.input().used[s.press] == remote.presses[s.press], s.age < 1500ms) << "spent only when fresh";
    }
}

// A follower whose match is built anew counts its presses from 0 again: the leader takes them
// afresh when they come lower than the kept ones, or after that player asked for the whole log.
TEST(MinigameWhack, AFollowerBuiltAnewStrikesWithItsFirstPress) {
    using vakle::minigame::testing::REMOTE_PLAYER;
    using vakle::minigame::testing::REMOTE_SEAT;
    struct Case {
        const char* what;
        std::uint32_t before;  // action presses counted before the game was built anew
        bool rejoins;
    };
    // After 150 presses a new count of 1 is plainly lower. After a single press the new count is 1
    // again and looks like nothing happened, so only the request for the log tells the leader to
    // start afresh.
    for (const Case c : {Case{"after 150 presses", 150, false}, Case{"after one press, asking for the log", 1, true}}) {
        SCOPED_TRACE(c.what);
        Row row(gnolls(PHASE_PLAY));
        vakle::minigame::testing::RemoteSeat remote(row.world);
        row.step();  // set-up
        row.whack().next_spawn = 100.0f;
        const auto swings = [&] {
            std::size_t n = 0;
            for (const net::Msg& m : row.mg().outbox)
                n += m == net::Msg{net::msg::Gesture{.seat = REMOTE_SEAT, .kind = 4, .id = 0}} ? 1 : 0;
            return n;
        };
        // One less than wanted, because press() adds the last one itself. The leader then sees the
        // count jump from 0 to 150 and must still swing only once.
        remote.presses[PRESS_ACTION] = c.before - 1;
        remote.press(PRESS_ACTION);
        row.step();
        ASSERT_EQ(swings(), 1u);

        // The follower's side starts counting from 0 again, while the leader still keeps the old
        // counts.
        remote.presses = {};
        if (c.rejoins) {
            net::Match& match = *row.world.resource_ptr<net::Match>();
            match.acts.emplace_back(0, rules::action::Roll{});
            net::SessionFrame f{remote.online, &match, 0.0f, std::chrono::steady_clock::now()};
            // Sends the request through the session's own event handling, as a message from the
            // remote player, so the reset is tested where it happens and not by changing the
            // leader's counts directly.
            net::handle_event(f, quorvex_online::client::event::Server{quorvex_online::from_server::Game{
                                     REMOTE_PLAYER, net::Msg{net::msg::Rejoin{0}}.to_json()}});
        }
        // Otherwise the swing before the rebuild, one frame ago, would block this one and hide
        // whether the press was taken.
        row.whack().cooldown[REMOTE_SEAT] = 0.0f;
        remote.press(PRESS_ACTION);
        row.step();
        EXPECT_EQ(swings(), 2u) << "the first press of the game built anew swings";
        EXPECT_EQ(remote.input().presses[PRESS_ACTION], 1u);
    }
}

}  // namespace
}  // namespace vakle::minigame::whack
