/*
 * Drives submit_action through a ShowRig and reads back through a Wire what reached the service.
 * An offline or leading game applies an allowed action to its own rules at once, and the leader
 * also numbers it and sends it to everyone. A follower leaves its rules alone and sends the leader
 * a wish, held back while the same wish is still fresh.
 */
#include <gtest/gtest.h>

#include "shell_env.hpp"
#include "show/submit.hpp"
#include "show_turn_fixture.hpp"

namespace vakle::show {
namespace {

using namespace std::chrono_literals;
using vakle::show::testing::ShowRig;
using vakle::show::testing::Wire;

// Needs a prompt that belongs to a seat, since the optional is dereferenced unchecked. other_seat
// wraps round the table: seat 3 gives seat 0.
rules::Seat turn_seat(ShowRig& rig) { return *rules::prompt_seat(rig.game().rules.prompt); }
rules::Seat other_seat(ShowRig& rig) { return (turn_seat(rig) + 1) % 4; }

void submit(ShowRig& rig, rules::Seat seat, rules::Action action, net::MonoTime now = {}) {
    submit_action(rig.game(), rig.stage(), rig.match(), rig.online(), seat, std::move(action), now);
}

TEST(ShowSubmit, OfflineAndLeadingGamesApplyHere) {
    struct Row {
        const char* what;
        bool leading;
        bool accepted;
    };
    const Row rows[] = {
        {"offline, refused", false, false},
        {"leading, refused", true, false},
        {"offline, accepted", false, true},
        {"leading, accepted", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ShowRig rig;
        Wire wire(rig.online());
        ASSERT_TRUE(wire.connected);
        // Only a joined rig holds a Match, so the offline rows must not touch match() further
        // down.
        if (r.leading) rig.join(true).next_act = 5;
        // Both values differ from their cleared state, so a refusal that wiped them or an accepted
        // action that left them would show up.
        rig.stage().prompt_line = "Who?";
        rig.stage().selection = 2;
        // This count is also the index of the first event the action adds, which is how the Rolled
        // check below finds it.
        const auto events = rig.game().events.size();
        const rules::Game before = rig.game().rules;
        const rules::Seat seat = r.accepted ? turn_seat(rig) : other_seat(rig);
        ::vakle::testing::CaptureLog log;
        submit(rig, seat, rules::action::Roll{});
        const auto acts = wire.sent(rig.online(), "Act");
        if (!r.accepted) {
            EXPECT_NE(log.text().find("action refused: not this seat's turn"), std::string::npos) << log.text();
            EXPECT_EQ(rig.game().events.size(), events);
            EXPECT_TRUE(rules::same_state(before, rig.game().rules));
            EXPECT_EQ(rig.stage().prompt_line, "Who?");
            EXPECT_EQ(rig.stage().selection, 2u);
            if (r.leading) {
                EXPECT_EQ(rig.match()->next_act, 5u) << "no number spent";
            }
            EXPECT_TRUE(acts.empty());
            continue;
        }
        EXPECT_EQ(log.text().find("refused"), std::string::npos);
        ASSERT_GT(rig.game().events.size(), events);
        EXPECT_TRUE(std::holds_alternative<rules::event::Rolled>(rig.game().events[events]));
        EXPECT_FALSE(rig.stage().prompt_line);
        EXPECT_EQ(rig.stage().selection, 0u);
        if (!r.leading) {
            EXPECT_TRUE(acts.empty());
            continue;
        }
        EXPECT_EQ(rig.match()->next_act, 6u);
        EXPECT_EQ(rig.match()->acts, (std::vector<net::SeatAct>{{seat, rules::action::Roll{}}}));
        ASSERT_EQ(acts.size(), 1u);
        EXPECT_EQ(acts[0].first, (net::Msg{net::msg::Act{5, seat, rules::action::Roll{}}})) << "the old number";
        EXPECT_TRUE(acts[0].second.is_null()) << "an act goes to everyone";
    }
}

TEST(ShowSubmit, FollowerWishesAreSentOncePerFourSeconds) {
    ShowRig rig;
    Wire wire(rig.online());
    ASSERT_TRUE(wire.connected);
    rig.join(false).next_act = 3;
    const rules::Game before = rig.game().rules;
    const auto events = rig.game().events.size();
    const net::MonoTime t0 = net::MonoTime{} + 100s;
    const rules::Action roll = rules::action::Roll{};

    struct Step {
        const char* what;
        rules::Seat seat;
        rules::Action action;
        net::MonoTime at;
        bool sent;
    };
    // The steps share one match, so their order matters: each is judged against the wish the last
    // sent step left behind. Unsent steps do not restart the wait: had the one at 1 s done so, 4.5
    // s would be only 3.5 s later and stay unsent. Exactly 4.0 s still counts as fresh, and so
    // does a negative difference. A change of seat, action or payload goes out after just 0.1 s.
    const std::vector<Step> steps{
        {"first", 0, roll, t0, true},
        {"again at once", 0, roll, t0 + 1s, false},
        {"clock read earlier", 0, roll, t0 - 5s, false},
        {"again at 4.0 s", 0, roll, t0 + 4s, false},
        {"again at 4.5 s", 0, roll, t0 + 4500ms, true},
        {"another seat", 1, roll, t0 + 4600ms, true},
        {"another action", 1, rules::action::UseItem{0}, t0 + 4700ms, true},
        {"another payload", 1, rules::action::UseItem{1}, t0 + 4800ms, true},
        {"the same", 1, rules::action::UseItem{1}, t0 + 4900ms, false},
    };
    std::size_t count = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        submit(rig, s.seat, s.action, s.at);
        if (s.sent) ++count;
        const auto wants = wire.sent(rig.online(), "Want");
        ASSERT_EQ(wants.size(), count);
        if (s.sent) {
            EXPECT_EQ(wants.back().first, (net::Msg{net::msg::Want{s.seat, s.action, 3}}));
            EXPECT_EQ(wants.back().second, 7) << "a wish goes to the leader only";
            EXPECT_EQ(rig.match()->pending_wish, (net::PendingWish{s.action, s.seat, 3, s.at}));
        }
    }
    // Seats 0 and 1 both got wishes out under one unchanged prompt, so a follower's wish does not
    // depend on whose turn it is.
    EXPECT_TRUE(rules::same_state(before, rig.game().rules));
    EXPECT_EQ(rig.game().events.size(), events);
    EXPECT_EQ(rig.match()->next_act, 3u);
    EXPECT_TRUE(wire.sent(rig.online(), "Act").empty());

    // A new act arrived: the same wish is new and goes out at once.
    rig.match()->received.emplace(3, net::SeatAct{2, rules::action::Roll{}});
    // Takes act 3 and moves next_act to 4. The wish below repeats the one sent at 4.8 s only 0.2 s
    // later, but its number is no longer the pending 3.
    ASSERT_TRUE(net::take_next_act(*rig.match()));
    submit(rig, 1, rules::action::UseItem{1}, t0 + 5s);
    const auto wants = wire.sent(rig.online(), "Want");
    ASSERT_EQ(wants.size(), count + 1);
    EXPECT_EQ(wants.back().first, (net::Msg{net::msg::Want{1, rules::action::UseItem{1}, 4}}));
}

}  // namespace
}  // namespace vakle::show
