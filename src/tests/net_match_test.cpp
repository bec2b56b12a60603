/*
 * Checks how one networked match record starts, takes up numbered acts and tells remote seats from
 * the rest. The matches come from Match::begin with a hand-made set-up; after that, acts are
 * either written directly with record_act or moved out of the received map by take_next_act. Both
 * ways advance next_act and append to acts, so the number and the list stay in step. No connection
 * is involved.
 */
#include <gtest/gtest.h>

#include "net/match.hpp"
#include "net_fixture.hpp"

namespace vakle::net {
namespace {

using vakle::testing::pick;


net::Setup setup_with(std::array<std::optional<std::uint64_t>, 4> owners) {
    net::Setup s;
    s.seed = 9;
    s.rounds = 5;
    s.board = "dunkelmond";
    s.owners = owners;
    s.build = "b";
    s.level = 2;
    return s;
}

TEST(NetMatch, BeginsFromASetup) {
    const net::Setup s = setup_with({std::nullopt, 7, 3, 7});
    // The player's own id is 7 and the leader's is 3. Id 7 holds seats 1 and 3, and the lower one
    // becomes my_seat.
    auto follower = Match::begin(s, 7, 3);
    ASSERT_TRUE(follower);
    EXPECT_EQ(follower->my_seat, 1);  // the first own seat
    EXPECT_EQ(follower->leader, 3u);
    EXPECT_FALSE(follower->leading);
    EXPECT_EQ(follower->setup, s);
    EXPECT_EQ(follower->seats, s.owners);
    EXPECT_FALSE(follower->replaying);
    EXPECT_TRUE(follower->received.empty());

    // With no leader named, the player's own id 3 is taken as the leader, which sets leading.
    auto alone = Match::begin(s, 3, std::nullopt);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->leader, 3u);
    EXPECT_TRUE(alone->leading);
    EXPECT_EQ(alone->my_seat, 2);

    EXPECT_FALSE(Match::begin(s, 5, 3)) << "no seat of its own, no match";
}

TEST(NetMatch, BeginsFromACatchUp) {
    CatchUp c;
    // Seat is i % 4, so act 5 belongs to seat 1. The acts wait in received under their numbers,
    // and next_act stays 0 until they are taken.
    for (std::uint32_t i = 0; i < 12; ++i) c.acts.emplace_back(i % 4, pick(i));
    c.done = Done{4, {1, 0, 2, 3}};
    auto m = Match::begin(setup_with({1, 2, std::nullopt, std::nullopt}), 2, 1, c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->next_act, 0u);
    EXPECT_TRUE(m->replaying);
    ASSERT_EQ(m->received.size(), 12u);
    EXPECT_EQ(m->received.begin()->first, 0u);
    EXPECT_EQ(m->received.rbegin()->first, 11u);
    EXPECT_EQ(m->received.at(5), (SeatAct{1, pick(5)}));
    EXPECT_EQ(m->done, c.done);
    EXPECT_TRUE(m->setup) << "the board show reads the level from the set-up";
}

TEST(NetMatch, RecordsActsInNumberOrder) {
    auto m = Match::begin(setup_with({1, 2, 3, 4}), 1, 1);
    ASSERT_TRUE(m);
    Online online;  // no client: the sending is dropped
    record_act(*m, online, 2, pick(3));
    EXPECT_EQ(m->next_act, 1u);
    ASSERT_EQ(m->acts.size(), 1u);
    EXPECT_EQ(m->acts[0], (SeatAct{2, pick(3)}));
    record_act(*m, online, 0, rules::action::Roll{});
    EXPECT_EQ(m->next_act, 2u);
    EXPECT_EQ(m->acts.size(), m->next_act);
}

TEST(NetMatch, TakesOnlyTheNextAct) {
    auto m = Match::begin(setup_with({1, 2, 3, 4}), 2, 1);
    ASSERT_TRUE(m);
    m->received.emplace(0, SeatAct{0, pick(0)});
    // Act 1 is left out on purpose: once act 0 is taken, act 2 has to wait in received.
    m->received.emplace(2, SeatAct{2, pick(2)});
    m->pending_wish = PendingWish{pick(1), 1, 0, std::chrono::steady_clock::now()};
    EXPECT_TRUE(next_act_ready(*m));
    auto first = take_next_act(*m);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (SeatAct{0, pick(0)}));
    EXPECT_EQ(m->next_act, 1u);
    EXPECT_EQ(m->acts.size(), 1u);
    EXPECT_FALSE(m->pending_wish->sent_at) << "the next wish goes out at once";
    EXPECT_EQ(m->received.size(), 1u);
    EXPECT_TRUE(m->received.contains(2));

    EXPECT_FALSE(next_act_ready(*m));
    EXPECT_FALSE(take_next_act(*m));
    EXPECT_EQ(m->next_act, 1u);
    EXPECT_EQ(m->acts.size(), 1u);
}

TEST(NetMatch, RemoteSeats) {
    auto m = Match::begin(setup_with({1, std::nullopt, 3, 1}), 1, 3);
    ASSERT_TRUE(m);
    // Seat 1 has no owner and seat 3 is the player's own, so neither is remote; seat 2 belongs to
    // id 3.
    const std::array<bool, 4> remote{false, false, true, false};
    for (std::size_t seat = 0; seat < 4; ++seat) EXPECT_EQ(m->seat_is_remote(seat), remote[seat]) << seat;
}

}  // namespace
}  // namespace vakle::net
