// Three games of one online match in the minigame of a round: the show's online turn, the session's
// receipt and every minigame system that decides what the floor looks like, frame by frame, with
// the match messages carried between the games through their wire form. The lead moves from the
// first game to the second in play; the third game must show what the new leader plays.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "minigame/arcade/timed.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/flow.hpp"
#include "minigame/kinds.hpp"
#include "minigame/setup.hpp"
#include "minigame/sync/sync.hpp"
#include "minigame/tiles/tiles.hpp"
#include "minigame_fixture.hpp"
#include "minigame_frames.hpp"
#include "net/session.hpp"
#include "show/handover.hpp"
#include "show/online_turn.hpp"
#include "show_turn_fixture.hpp"

namespace vakle::show::lead_move {
namespace {

using vakle::show::testing::play;
using vakle::show::testing::prompt_is;
using vakle::show::testing::ShowRig;
namespace mg = vakle::minigame;
namespace qo = quorvex_online;

constexpr float DT = 0.05f;

// What a game's minigame sending handed over, with the addressee.
struct Sent {
    std::vector<std::pair<net::Msg, std::optional<std::uint64_t>>> messages;
};

// The stores the floe and the floor build their meshes and materials in, where the game has its
// renderer's.
struct Stores {
    engine::render::Assets<engine::render::Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Image> images;
};

void send_to_wire(engine::ResMut<Sent> sent, engine::Res<engine::Time> time,
                  engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
                  std::optional<engine::ResMut<mg::Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
                  mg::sync::SyncCameras cameras, mg::sync::SnapPawns pawns, mg::sync::SnapPrey prey,
                  std::optional<engine::Res<mg::arcade::Arcade>> arcade) {
    Sent& out = *sent;
    mg::sync::send_sync_through(
        [&](const net::Msg& m, std::optional<std::uint64_t> to) { out.messages.emplace_back(m, to); }, time->delta_secs(),
        nullptr, nullptr, pads, minigame ? &**minigame : nullptr, match ? &**match : nullptr, cameras, pawns, prey,
        nullptr, nullptr, arcade ? &arcade->get() : nullptr);
}

// The floe's shrinking and the floor's tiles as `run_floe` and `run_tiles` play them, on the
// test's own stores in place of the renderer's.
void floe_and_floor(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<Stores> stores,
                    std::optional<engine::ResMut<mg::Minigame>> minigame,
                    std::optional<engine::ResMut<mg::arcade::Arcade>> arcade,
                    std::optional<engine::ResMut<mg::tiles::Tiles>> tiles, mg::tiles::TilePawns pawns,
                    mg::tiles::TileMaterials materials) {
    if (!minigame) return;
    mg::Minigame& m = **minigame;
    if (m.kind == mg::MgKind::Kloppe && m.phase == mg::PHASE_PLAY)
        (void)mg::floe::play_floe(commands, m, time->elapsed_secs_f64(), stores->meshes, std::nullopt);
    if (m.kind != mg::MgKind::Boden || !arcade || !tiles) return;
    if ((*tiles)->tiles.empty())
        mg::tiles::build_tiles(commands, **tiles, **arcade, m.middle, std::nullopt,
                               mg::floe::Stores{stores->meshes, stores->materials, stores->images});
    mg::tiles::play_tiles(commands, time->delta_secs(), m, **arcade, **tiles, pawns, materials);
}

// One game: the show's rig with the minigame's place (a floor and flat ground round the kind's
// middle) and its match.
struct Game {
    std::uint64_t me;
    std::unique_ptr<ShowRig> rig = std::make_unique<ShowRig>(10, std::nullopt);
    bool gone = false;  // lost its match; the test follows it no further

    Game(std::uint64_t player, mg::MgKind kind, const rules::Game& rules) : me(player) {
        engine::World& w = rig->world;
        rig->game().rules = rules;
        w.insert_resource(engine::Time{mg::frame(DT), {}});
        w.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        w.insert_resource(Sent{});
        w.insert_resource(Stores{});
        const glm::vec3 m = mg::kind_info(kind).middle;
        quorvex_render::collision::WorldCollision collision;
        quorvex_render::collision::register_triangles(collision.store, 1,
                                                      mg::testing::floor_quad(m.x - 40, m.z - 40, m.x + 40, m.z + 40, m.y));
        w.insert_resource(std::move(collision));
        quorvex_render::terrain::TerrainHeights terrain;
        mg::testing::flat_terrain(terrain, m.x - 100, m.z - 100, m.x + 100, m.z + 100, m.y);
        w.insert_resource(std::move(terrain));
        net::Match match;
        match.seats = {1, 2, 3, std::nullopt};
        match.me = player;
        match.my_seat = static_cast<std::uint8_t>(player - 1);
        match.leader = 1;
        match.leading = player == 1;
        w.insert_resource(std::move(match));
    }

    mg::Minigame* minigame() { return rig->world.resource_ptr<mg::Minigame>(); }
    mg::tiles::Tiles* tiles() { return rig->world.resource_ptr<mg::tiles::Tiles>(); }

    // One frame: the minigame systems in their order, then the show's decision step as the
    // runner takes it (the ground under a board set down is there at once; the carousel's wait
    // is not this test's).
    void frame(mg::MgKind kind) {
        engine::World& w = rig->world;
        const auto run = [&](auto system) { ASSERT_TRUE(engine::run_once(w, system).ok()); };
        run(mg::sync::apply_mirror);
        run(mg::run_minigame);
        run(mg::finish_play);
        run(floe_and_floor);
        run(mg::arcade::expire_timed);
        run(send_to_wire);
        rig->frame([&](ShowFrame& f) {
            if (f.stage.begin_wait.first) {
                f.stage.begin_wait = {false, 0.0f};
                return;
            }
            const rules::Prompt prompt = f.game.rules.prompt;
            if (online_turn(f, prompt)) return;
            const auto* minigame_prompt = std::get_if<rules::prompt::Minigame>(&prompt);
            if (!minigame_prompt || f.minigame || f.stage.awaiting_result) return;
            const std::uint32_t round = f.game.rules.round;
            mg::start_minigame(f.commands, f.match && !f.match->leading, *minigame_prompt, std::nullopt,
                               seat_names4(f.game), minigame_seed(f.game.seed, round), round, kind, 0);
        });
    }

    // A service event through the session; a match the session lets go is gone.
    void event(const qo::client::Event& e) {
        net::SessionFrame f{rig->online(), rig->match(), 0.0f, std::chrono::steady_clock::now()};
        net::handle_event(f, e);
        if (f.remove_match) {
            rig->world.remove_resource<net::Match>();
            gone = true;
        }
    }
};

// The games' sends since the last call reach the others that still play, as the service carries
// them.
void carry(std::vector<Game*>& games) {
    for (Game* from : games) {
        if (from->gone) continue;
        Sent& sent = *from->rig->world.resource_ptr<Sent>();
        for (const auto& [m, to] : sent.messages)
            for (Game* other : games)
                if (other != from && !other->gone && (!to || *to == other->me))
                    other->event(qo::client::event::Server{qo::from_server::Game{from->me, m.to_json()}});
        sent.messages.clear();
    }
}

// Frames of every game still playing until `done` holds; false after `limit` seconds.
bool run_until(std::vector<Game*> games, mg::MgKind kind, const std::function<bool()>& done, float limit) {
    for (float t = 0.0f; t < limit; t += DT) {
        for (Game* g : games)
            if (!g->gone) g->frame(kind);
        carry(games);
        if (done()) return true;
    }
    return false;
}

bool in_play(Game& g, float from) {
    const mg::Minigame* m = g.minigame();
    return m && m->phase == mg::PHASE_PLAY && m->timer >= from;
}

// The ice floe (kind 0) and the crumbling floor (kind 5): the lead moves from Anna's game to
// Bert's once the floe has broken or tiles have fallen on Cara's; Cara's game must then show Bert's
// minigame played anew: the whole floe, every tile standing that stands on Bert's.
TEST(ShowLeadMove, TheThirdGamesMinigameIsTheNewLeaders) {
    for (const mg::MgKind kind : {mg::MgKind::Kloppe, mg::MgKind::Boden}) {
        SCOPED_TRACE(mg::kind_info(kind).variant);
        rules::Game rules = ShowRig(10, std::nullopt).game().rules;
        play(rules, prompt_is<rules::prompt::Minigame>);
        Game anna(1, kind, rules), bert(2, kind, rules), cara(3, kind, rules);
        std::vector<Game*> all{&anna, &bert, &cara};

        const auto old_state_on_cara = [&] {
            const mg::Minigame* m = cara.minigame();
            if (!m || m->phase != mg::PHASE_PLAY) return false;
            if (kind == mg::MgKind::Kloppe) return m->floe_radius < mg::floe::START_RADIUS;
            const mg::tiles::Tiles* t = cara.tiles();
            return t && std::find(t->states.begin(), t->states.end(), mg::tiles::FALLEN) != t->states.end();
        };
        ASSERT_TRUE(run_until(all, kind, old_state_on_cara, 40.0f)) << "Anna's minigame never got far";
        ASSERT_TRUE(cara.minigame()->follower);

        qo::Group group;
        group.code = "ABCDEF";
        group.leader = 2;
        group.playing = true;
        for (std::uint64_t id : {1, 2, 3}) group.members.push_back(qo::Member{qo::Player{id, "P"}, nullptr});
        for (Game* g : all) g->event(qo::client::event::Server{qo::from_server::Group{group}});
        ASSERT_TRUE(anna.gone) << "the game that lost the lead takes the match anew";
        ASSERT_TRUE(bert.rig->match()->leading);

        ASSERT_TRUE(run_until(all, kind, [&] { return in_play(bert, 1.0f) && in_play(cara, 0.5f); }, 30.0f))
            << "the minigame never played again on both";
        const mg::Minigame& lead = *bert.minigame();
        const mg::Minigame& third = *cara.minigame();
        EXPECT_FALSE(lead.follower);
        EXPECT_TRUE(third.follower);
        EXPECT_EQ(third.floe_radius, lead.floe_radius);
        if (kind != mg::MgKind::Boden) continue;
        const mg::tiles::Tiles& ours = *cara.tiles();
        const mg::tiles::Tiles& theirs = *bert.tiles();
        ASSERT_EQ(ours.states.size(), mg::tiles::TILE_COUNT);
        EXPECT_EQ(ours.states, theirs.states);
        std::size_t holes = 0;
        for (std::size_t i = 0; i < mg::tiles::TILE_COUNT; ++i)
            if (ours.states[i] != mg::tiles::FALLEN && !cara.rig->world.contains(ours.tiles[i])) ++holes;
        EXPECT_EQ(holes, 0u) << "tiles standing on the leader's floor are holes here";
    }
}

}  // namespace
}  // namespace vakle::show::lead_move
