/*
 * Checks how final scores turn into places and what happens to the figures afterwards. A table
 * feeds compute_places with one Minigame per rule, and team_score is checked separately for the
 * values that teams are compared by. The Ranked fixture then runs rank_places as a system over
 * four pawns, to see the phase change, the cheering, the win sound and the log line. Places and
 * scores are indexed by seat throughout, whatever the team order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app.hpp"
#include "minigame/places.hpp"
#include "quorvex_render/audio.hpp"
#include "shell_env.hpp"

namespace vakle::minigame {
namespace {

using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;
using P = std::vector<std::uint32_t>;

const std::vector<Team> SOLO_TEAMS{{0}, {1}, {2}, {3}};
// The partners are not neighbouring seats, so a win for the first pair reads {1, 2, 2, 1} and a
// mix-up of seat order and team order shows.
const std::vector<Team> PAIRS{{0, 3}, {1, 2}};
const std::vector<Team> LONE_0{{0}, {1, 2, 3}};

// What score means depends on the kind: points or distance where more is better, damage in the
// survival kinds where less is better. out_time matters for seats that are not alive.
struct Case {
    const char* what;
    MgKind kind;
    TeamMode mode;
    std::vector<Team> teams;
    std::array<float, 4> score;
    std::array<bool, 4> alive;
    std::array<float, 4> out_time;
    P places;
};

TEST(MinigamePlaces, EveryRule) {
    const std::array<bool, 4> all{true, true, true, true};
    // A place is one plus the number of strictly greater scores. Comparisons with NaN are false,
    // so a NaN seat gets place 1 and pushes nobody down: {nan, 2, 1, 0} gives {1, 1, 2, 3}.
    const float nan = std::nanf("");
    // In one against three, the lone score counts 2.5 times against the sum of the others: 10
    // becomes 25 and beats 9 + 8 + 7 = 24, while 9 becomes 22.5 and loses. Races compare the best
    // runner without that factor. Survival between teams goes by survivors, then by damage; with
    // everyone out, the team with the latest out_time wins, so {8, 9, 3, 7} gives seats 1 and 2
    // the win with 9 against 8.
    const Case cases[] = {
        {"ffa four equal", MgKind::Murloc, TeamMode::FreeForAll, SOLO_TEAMS, {3, 3, 3, 3}, all, {}, {1, 1, 1, 1}},
        {"ffa ties share the better place", MgKind::Murloc, TeamMode::FreeForAll, SOLO_TEAMS, {5, 5, 3, 1}, all, {}, {1, 1, 3, 4}},
        {"ffa a NaN counts nobody above it", MgKind::Murloc, TeamMode::FreeForAll, SOLO_TEAMS, {nan, 2, 1, 0}, all, {},
         {1, 1, 2, 3}},
        {"1v3 score: 25 beats 24", MgKind::Murloc, TeamMode::OneVsThree, LONE_0, {10, 9, 8, 7}, all, {}, {1, 2, 2, 2}},
        {"1v3 score: 22.5 loses to 24", MgKind::Murloc, TeamMode::OneVsThree, LONE_0, {9, 9, 8, 7}, all, {},
         {2, 1, 1, 1}},
        {"1v3 race: best runner against the lone one", MgKind::Sprint, TeamMode::OneVsThree, LONE_0, {50, 60, 10, 5},
         all, {}, {2, 1, 1, 1}},
        {"1v3 race: the lone runner ahead", MgKind::Sprint, TeamMode::OneVsThree, LONE_0, {61, 60, 50, 40}, all, {},
         {1, 2, 2, 2}},
        {"2v2 equal sums, best single score wins", MgKind::Schnee, TeamMode::TwoVsTwo, PAIRS, {6, 4, 5, 3}, all, {},
         {1, 2, 2, 1}},
        {"2v2 equal sums and best", MgKind::Schnee, TeamMode::TwoVsTwo, PAIRS, {6, 6, 2, 2}, all, {}, {1, 1, 1, 1}},
        {"1v3 survival, lone alive", MgKind::Feuerball, TeamMode::OneVsThree, LONE_0, {}, all, {}, {1, 2, 2, 2}},
        {"1v3 survival, lone out", MgKind::Feuerball, TeamMode::OneVsThree, LONE_0, {}, {false, false, true, false},
         {3, 1, 0, 2}, {2, 1, 1, 1}},
        {"2v2 survival, one each, less damage wins", MgKind::Kloppe, TeamMode::TwoVsTwo, PAIRS, {40, 0, 20, 0},
         {true, false, true, false}, {0, 10, 0, 12}, {2, 1, 1, 2}},
        {"2v2 survival, one each, equal damage", MgKind::Kloppe, TeamMode::TwoVsTwo, PAIRS, {20, 0, 20, 0},
         {true, false, true, false}, {0, 10, 0, 12}, {1, 1, 1, 1}},
        {"2v2 survival, more survivors", MgKind::Walze, TeamMode::TwoVsTwo, PAIRS, {2, 0, 0, 1},
         {true, false, false, true}, {0, 5, 6, 0}, {1, 2, 2, 1}},
        {"2v2 survival, all out: the later one", MgKind::Walze, TeamMode::TwoVsTwo, PAIRS, {},
         {false, false, false, false}, {8, 9, 3, 7}, {2, 1, 1, 2}},
        {"ffa survival 4, 3, 2, 1", MgKind::Kloppe, TeamMode::FreeForAll, SOLO_TEAMS, {0, 0, 30, 10},
         {false, false, true, true}, {12.0f, 20.5f, 0, 0}, {4, 3, 2, 1}},
        {"ffa survival equal damage shares", MgKind::Bombe, TeamMode::FreeForAll, SOLO_TEAMS, {0, 0, 0, 0},
         {true, true, false, false}, {0, 0, 5, 5}, {1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        Minigame mg;
        mg.kind = c.kind;
        mg.mode = c.mode;
        mg.teams = c.teams;
        mg.score = c.score;
        mg.alive = c.alive;
        mg.out_time = c.out_time;
        EXPECT_EQ(compute_places(mg), c.places) << c.what;
    }
}

TEST(MinigamePlaces, TeamScores) {
    Minigame mg;
    mg.kind = MgKind::Murloc;
    mg.mode = TeamMode::OneVsThree;
    mg.score = {10, 9, 8, 7};
    // The pair holds the value teams are ranked by and the best single score, which breaks ties.
    // Here that is 10 * 2.5 = 25 with 10 as the best.
    EXPECT_EQ(team_score(mg, {0}), (std::pair{25.0f, 10.0f}));
    EXPECT_EQ(team_score(mg, {1, 2, 3}), (std::pair{24.0f, 9.0f}));
    // An empty team sums to 0, but its best score is the lowest finite float, so any ordinary
    // score beats it.
    EXPECT_EQ(team_score(mg, {}), (std::pair{0.0f, -3.4028235e38f}));
    mg.kind = MgKind::Faesser;
    // This kind ranks a team by its best member, so the first value is 9 and not the sum of 24.
    EXPECT_EQ(team_score(mg, {1, 2, 3}), (std::pair{9.0f, 9.0f}));
    EXPECT_EQ(team_score(mg, {}).first, -3.4028235e38f);
    mg.mode = TeamMode::TwoVsTwo;
    // The kind is still the one set above, so the single score of 10 counts as it is.
    EXPECT_EQ(team_score(mg, {0}), (std::pair{10.0f, 10.0f}));
}

// Seat 3 is held while the others steer, so one figure can win without being free to cheer.
struct Ranked {
    engine::App app;
    std::array<engine::Entity, 4> pawns{};
    Ranked() {
        for (std::size_t s = 0; s < 4; ++s) {
            Unit u;
            u.mode = s == 3 ? UnitMode::held() : UnitMode::steer(1, {1, 0, 0});
            pawns[s] = app.world().spawn(world::Pawn{s}, u);
        }
    }
    std::vector<std::uint32_t> sounds() {
        std::vector<std::uint32_t> kits;
        // Sounds are requested by spawning an entity with a PlaySound component, so walking the
        // entities shows what would be played.
        for (const auto e : app.world().entities())
            if (const auto* p = app.world().get<quorvex_render::audio::PlaySound>(e)) kits.push_back(p->kit);
        return kits;
    }
    // Runs rank_places inside a real system so that its commands are applied by the end of
    // update(). The system stays registered and keeps a reference to mg, so call this once per
    // Ranked; a second call would rank twice in one update.
    void rank(Minigame& mg) {
        app.add_systems(engine::UPDATE, engine::sys("rank", [&mg](engine::Commands commands,
                                                                  engine::Query<const world::Pawn, Unit> pawns) {
                            rank_places(commands, mg, pawns, 12.34f);
                        }));
        app.update();
    }
};

TEST(MinigamePlaces, WinnersCheerAndTheOwnWinSounds) {
    vakle::testing::CaptureLog log;
    // One winner's seat, one loser's seat and no own seat: the win sound belongs to the first case
    // alone.
    for (const std::optional<Seat> own : {std::optional<Seat>(0), std::optional<Seat>(1), std::optional<Seat>()}) {
        Ranked r;
        Minigame mg;
        mg.kind = MgKind::Murloc;
        mg.teams = SOLO_TEAMS;
        mg.round = 4;
        mg.own_seat = own;
        mg.phase = PHASE_PLAY;
        mg.timer = 12.34f;
        mg.score = {5, 1, 2, 5};
        mg.alive = {true, true, true, true};
        r.rank(mg);
        // Scores {5, 1, 2, 5}: seats 0 and 3 share place 1, seat 2 has two above it and gets 3,
        // and seat 1 gets 4.
        EXPECT_EQ(mg.places, (P{1, 4, 3, 1}));
        EXPECT_EQ(mg.phase, PHASE_RESULTS);
        EXPECT_EQ(mg.timer, 0.0f);
        const auto& w = r.app.world();
        const Unit& winner = *w.get<Unit>(r.pawns[0]);
        EXPECT_TRUE(winner.mode.is(UnitMode::Tag::Idle));
        EXPECT_EQ(winner.anims, std::vector<std::uint16_t>{CHEER_ANIM});
        EXPECT_TRUE(w.get<Unit>(r.pawns[1])->mode.is(UnitMode::Tag::Steer)) << "not a winner";
        EXPECT_TRUE(w.get<Unit>(r.pawns[3])->mode.is(UnitMode::Tag::Held)) << "held figures do not cheer";
        EXPECT_EQ(r.sounds(), own == Seat{0} ? std::vector<std::uint32_t>{WIN_SOUND} : std::vector<std::uint32_t>{});
        EXPECT_TRUE(mg.outbox.empty());
    }
    // The 12.34 seconds are logged with one decimal, and the list after "damage" is the raw score
    // by seat, whatever the kind.
    EXPECT_NE(log.text().find("minigame 4: over after 12.3 s, places [1, 4, 3, 1], damage [5, 1, 2, 5]"),
              std::string::npos)
        << log.text();
}

TEST(MinigamePlaces, AnEliminatedWinnerDoesNotCheer) {
    Ranked r;
    Minigame mg;
    mg.kind = MgKind::Feuerball;
    mg.mode = TeamMode::OneVsThree;
    mg.teams = LONE_0;
    // The lone seat 0 is out, so the team of three wins. Seat 2 shares that place although it was
    // eliminated itself, and keeps its steering mode instead of cheering.
    mg.alive = {false, true, false, true};
    r.rank(mg);
    EXPECT_EQ(mg.places, (P{2, 1, 1, 1}));
    EXPECT_TRUE(r.app.world().get<Unit>(r.pawns[1])->mode.is(UnitMode::Tag::Idle));
    EXPECT_TRUE(r.app.world().get<Unit>(r.pawns[2])->mode.is(UnitMode::Tag::Steer));
}

}  // namespace
}  // namespace vakle::minigame
