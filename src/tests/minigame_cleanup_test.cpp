/*
 * Covers the end of a minigame and the local match used for couch play. The first tests fill a
 * world with pawns, minigame resources and spawned entities, end the minigame and check what is
 * gone and what was left alone. The couch tests check how pad flags and a keyboard seat become a
 * match, then run the system that adds and removes that match frame by frame. That system acts on
 * three things in the world: a running minigame, seated pads and a match already present.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/cleanup.hpp"
#include "minigame/results.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/tiles/tiles.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame {
namespace {

using quorvex_render::units::Unit;

TEST(MinigameCleanUp, RunSpeedsBackAndTheArcadeRecordGoes) {
    engine::App app;
    auto& w = app.world();
    std::vector<engine::Entity> pawns;
    for (std::size_t s = 0; s < 4; ++s) {
        Unit u;
        u.walk_speed = 3.0f;
        // Each pawn gets a different run speed, 14 to 17, so the common 8.5 afterwards must be a
        // fixed value and not one carried over.
        u.run_speed = 14.0f + static_cast<float>(s);
        u.fly_speed = 30.0f;
        pawns.push_back(w.spawn(world::Pawn{s}, u));
    }
    Unit other;
    other.run_speed = 4.0f;
    const auto bystander = w.spawn(other);
    arcade::Arcade record;
    const auto gone = w.spawn(engine::Transform{});
    record.spawned = {w.spawn(engine::Transform{}), gone, w.spawn(engine::Transform{})};
    // A copy of the list is kept because the record itself is removed from the world during
    // cleanup.
    const auto spawned = record.spawned;
    w.insert_resource(record);
    w.insert_resource(tiles::Tiles{});
    w.insert_resource(giant::Giant{});
    w.insert_resource(bomb::Bomb{});
    w.insert_resource(beam::Beam{});
    w.despawn(gone);  // the minigame removed it itself
    std::size_t errors = 0;
    // One listed entity no longer exists. Counting errors shows that cleanup passes over it
    // quietly instead of reporting a failed despawn.
    w.set_error_handler([&](const engine::Error&, const engine::ErrorContext&) { ++errors; });
    Minigame mg;
    mg.ui_root = w.spawn(engine::Transform{});
    {
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        end_minigame(commands, mg);
        // Ending the minigame only queues its changes. They take effect here, so the checks have
        // to come after this call.
        w.apply_commands(queue);
    }
    EXPECT_EQ(errors, 0u);
    for (const auto e : pawns) {
        const Unit& u = *w.get<Unit>(e);
        EXPECT_EQ(u.run_speed, 8.5f);
        EXPECT_EQ(u.walk_speed, 3.0f);
        EXPECT_EQ(u.fly_speed, 30.0f);
    }
    EXPECT_EQ(w.get<Unit>(bystander)->run_speed, 4.0f) << "only pawns";
    EXPECT_EQ(w.resource_ptr<arcade::Arcade>(), nullptr);
    EXPECT_EQ(w.resource_ptr<tiles::Tiles>(), nullptr);
    EXPECT_EQ(w.resource_ptr<giant::Giant>(), nullptr);
    EXPECT_EQ(w.resource_ptr<bomb::Bomb>(), nullptr);
    EXPECT_EQ(w.resource_ptr<beam::Beam>(), nullptr);
    for (const auto e : spawned) EXPECT_FALSE(w.contains(e));
}

TEST(MinigameCleanUp, WithoutARecordOnlyTheSpeedsChange) {
    engine::App app;
    auto& w = app.world();
    Unit u;
    // Below the normal speed on purpose: the run speed is set to 8.5, not merely lowered to it.
    u.run_speed = 2.0f;
    const auto pawn = w.spawn(world::Pawn{0}, u);
    const auto loose = w.spawn(engine::Transform{});
    clear_minigame_resources(w);
    EXPECT_EQ(w.get<Unit>(pawn)->run_speed, 8.5f);
    EXPECT_TRUE(w.contains(loose));
}

TEST(MinigameCouch, CouchMatchRows) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::uint8_t keyboard;
        std::array<std::optional<std::uint64_t>, 4> seats;
        std::uint64_t me;
    };
    // Each slot has one byte in the flags, slot 0 in the lowest, and only the value 1 means a pad.
    // 0x01000001 therefore seats slots 0 and 3. The keyboard seat is filled without a flag, and a
    // seated player's id is the slot plus one, so keyboard seat 2 gives id 3.
    const Case cases[] = {
        {"one pad in slot 2", 0x00010000u, 0, {1, std::nullopt, 3, std::nullopt}, 1},
        {"only slot 0", 0x00000001u, 0, {1, std::nullopt, std::nullopt, std::nullopt}, 1},
        {"keyboard on seat 2, pads on 0 and 3", 0x01000001u, 2, {1, std::nullopt, 3, 4}, 3},
        {"a byte other than 1 holds no pad", 0x00000200u, 0, {1, std::nullopt, std::nullopt, std::nullopt}, 1},
    };
    for (const Case& c : cases) {
        const net::Match m = net::Match::for_couch(c.flags, c.keyboard);
        EXPECT_EQ(m.seats, c.seats) << c.what;
        EXPECT_EQ(m.me, c.me) << c.what;
        EXPECT_EQ(m.leader, c.me) << c.what;
        EXPECT_EQ(m.my_seat, c.keyboard) << c.what;
        EXPECT_TRUE(m.leading);
        EXPECT_TRUE(m.local_only);
        EXPECT_FALSE(m.snap || m.done || m.last_done);
        EXPECT_TRUE(m.inbox.empty() && m.acts.empty() && m.wishes.empty());
        EXPECT_EQ(m.input_timer, 0.0f);
        for (const auto& input : m.inputs) EXPECT_FALSE(input.received_at.has_value());
        EXPECT_FALSE(m.seat_is_remote(c.keyboard)) << c.what;
    }
    const net::Match m = net::Match::for_couch(0x01000001u, 2);
    // Pad seats count as remote although they are on the same machine, so their input comes
    // through the match. The keyboard seat and empty seats do not.
    EXPECT_TRUE(m.seat_is_remote(0));
    EXPECT_TRUE(m.seat_is_remote(3));
    EXPECT_FALSE(m.seat_is_remote(1)) << "a bot";
}

// An app that runs only the couch match system, so every change to the match between updates comes
// from that system or from the test itself.
struct Keeper {
    engine::App app;
    Keeper() { app.add_systems(engine::UPDATE, engine::sys<&keep_couch_match>()); }
    net::Match* match() { return app.world().resource_ptr<net::Match>(); }
    // Replaces the whole Couch resource, so pads seated earlier are forgotten. A test that wants a
    // second pad beside the first has to edit the resource in place.
    void seat_pad(std::size_t slot) {
        couch::Couch c;
        c.pads[slot] = app.world().spawn_empty();
        app.world().insert_resource(c);
    }
};

TEST(MinigameCouch, KeptWhileAMinigameRunsWithASeatedPad) {
    Keeper k;
    k.seat_pad(2);
    k.app.update();
    EXPECT_EQ(k.match(), nullptr) << "no minigame";
    k.app.world().insert_resource(Minigame{});
    k.app.update();
    ASSERT_NE(k.match(), nullptr);
    EXPECT_TRUE(k.match()->local_only);
    EXPECT_EQ(k.match()->seats, (std::array<std::optional<std::uint64_t>, 4>{1, std::nullopt, 3, std::nullopt}));
    // A pad seated later does not change the match.
    k.app.world().resource_ptr<couch::Couch>()->pads[1] = k.app.world().spawn_empty();
    // The seats were fixed when the match was made. Rebuilding it in mid-game would turn a bot's
    // seat into a player's.
    k.app.update();
    EXPECT_FALSE(k.match()->seats[1].has_value());
    (void)k.app.world().remove_resource<Minigame>();
    // With the minigame gone, the next update takes the local match away again, even though the
    // pads are still seated.
    k.app.update();
    EXPECT_EQ(k.match(), nullptr);
}

TEST(MinigameCouch, NeverBesideANetworkedMatchNorWithoutPads) {
    Keeper k;
    k.app.world().insert_resource(Minigame{});
    k.app.world().insert_resource(couch::Couch{});
    // Several updates are run so that a match created late, and not just in the first frame, would
    // be noticed.
    for (int i = 0; i < 3; ++i) k.app.update();
    EXPECT_EQ(k.match(), nullptr);
    net::Match online;
    online.me = 77;
    // The networked match is in place before a pad is seated. The id 77 identifies it, since a
    // match made for the couch would carry a slot number plus one.
    k.app.world().insert_resource(online);
    k.seat_pad(1);
    k.app.update();
    ASSERT_NE(k.match(), nullptr);
    EXPECT_EQ(k.match()->me, 77u);
    (void)k.app.world().remove_resource<Minigame>();
    k.app.update();
    ASSERT_NE(k.match(), nullptr) << "a networked match is never removed here";
}

}  // namespace
}  // namespace vakle::minigame
