// Test rig of the show's turn functions: the board game, Stage, board, clicks, connection and
// settings as resources of one world with four pawn entities, and one runner frame at a time
// with the clocks the test sets.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "carousel/carousel.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"
#include "rules/bot.hpp"
#include "show/frame.hpp"
#include "support/board.hpp"
#include "support/gameservice/service.hpp"

namespace vakle::show::testing {

namespace units = quorvex_render::units;

inline constexpr std::uint64_t SEED = 42;

// Six spaces six apart along x, the last leading back to the first; stands on 2 and 4.
inline rules::board::BoardModel ring_model() {
    support::board::BoardBuilder b;
    for (int i = 0; i < 6; ++i) b.space_at(6.0f * static_cast<float>(i), 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < 6; ++i) b.leg(i, (i + 1) % 6);
    b.stand(2, 0.0f, 0.0f).stand(4, 0.0f, 0.0f);
    return b.build();
}

class ShowRig {
public:
    engine::World world;
    float real_dt = 0.1f;
    float show_dt = 0.1f;
    float move_dt = 0.1f;
    float elapsed = 100.0f;
    net::MonoTime now{};
    bool game_data = false;
    bool install_opening = false;
    std::array<engine::Entity, 4> pawns;

    explicit ShowRig(std::uint32_t rounds = 10, std::optional<rules::Seat> local = 0) {
        world.insert_resource(new_game(ring_model(), {0, 1, 2, 3}, local, rounds, SEED));
        world.insert_resource(world::build_board(game().rules.board, std::nullopt));
        world.insert_resource(Stage{});
        world.insert_resource(choice::Clicks{});
        world.insert_resource(net::Online{});
        world.insert_resource(Settings{});
        for (std::size_t s = 0; s < 4; ++s)
            pawns[s] = world.spawn(world::Pawn{s}, units::Unit{}, engine::Transform::from_xyz(50.0f, 5.0f, 50.0f),
                                   engine::Visibility::Visible);
    }

    BoardGame& game() { return *world.resource_ptr<BoardGame>(); }
    Stage& stage() { return *world.resource_ptr<Stage>(); }
    net::Online& online() { return *world.resource_ptr<net::Online>(); }
    net::Match* match() { return world.resource_ptr<net::Match>(); }
    const world::Board& board() { return *world.resource<world::Board>(); }
    units::Unit& unit(std::size_t seat) { return world.get_mut<units::Unit>(pawns[seat]).bypass_change_detection(); }
    engine::Transform& transform(std::size_t seat) {
        return world.get_mut<engine::Transform>(pawns[seat]).bypass_change_detection();
    }
    engine::Visibility visibility(std::size_t seat) { return *world.get<engine::Visibility>(pawns[seat]); }

    // One frame: `body` gets the runner's frame built from the world; commands apply after it.
    void frame(const std::function<void(ShowFrame&)>& body) {
        auto result = engine::run_once(
            world, [&](engine::ResMut<BoardGame> game, engine::ResMut<Stage> stage, engine::Res<world::Board> board,
                       engine::ResMut<choice::Clicks> clicks, engine::ResMut<net::Online> online,
                       engine::Res<Settings> settings, std::optional<engine::ResMut<minigame::Minigame>> minigame,
                       std::optional<engine::ResMut<net::Match>> match,
                       std::optional<engine::ResMut<carousel::Carousel>> carousel,
                       std::optional<engine::Res<snapshot::Snapshots>> snapshots, PawnBodies bodies,
                       engine::Commands commands) {
                ShowFrame f{real_dt,
                            elapsed,
                            show_dt,
                            move_dt,
                            now,
                            nullptr,
                            {},
                            *game,
                            *stage,
                            *board,
                            &bodies,
                            minigame ? &**minigame : nullptr,
                            game_data,
                            install_opening,
                            carousel ? &**carousel : nullptr,
                            snapshots ? &**snapshots : nullptr,
                            nullptr,
                            *clicks,
                            match ? &**match : nullptr,
                            *online,
                            *settings,
                            commands};
                body(f);
            });
        ASSERT_TRUE(result) << result.error().to_string();
    }

    // The match of an online game: `me` plays seat `mine`; the other seats belong to 7, 8, 9.
    net::Match& join(bool leading, std::uint64_t me = 1, std::size_t mine = 0) {
        net::Match m;
        for (std::size_t s = 0; s < 4; ++s) m.seats[s] = s == mine ? me : 7 + s;
        m.me = me;
        m.leader = leading ? me : 7;
        m.leading = leading;
        m.my_seat = static_cast<std::uint8_t>(mine);
        return world.insert_resource(std::move(m));
    }
};

// A connection to the service double, connected; what it sends is read back from the service.
class Wire {
public:
    support::gameservice::Service service;

    explicit Wire(net::Online& online) {
        online.client = quorvex_online::client::Client::start(service.url(), "vakle", quorvex_online::Auth::dev("Show#1"));
        connected = support::gameservice::Service::wait_until(
            [&] {
                for (const auto& e : online.client->poll())
                    if (std::holds_alternative<quorvex_online::client::event::Connected>(e)) return true;
                return false;
            },
            std::chrono::milliseconds(5000));
    }
    bool connected = false;

    // The match messages of kind `k` ("Act", "Want") sent so far, with their recipients (null
    // for everyone). A marker sent behind them and waited for makes sure all have arrived.
    std::vector<std::pair<net::Msg, nlohmann::json>> sent(const net::Online& online, const char* k) {
        const std::uint64_t marker = ++markers_;
        online.send_msg(net::Msg{net::msg::Rejoin{marker}}, std::nullopt);
        const bool arrived = support::gameservice::Service::wait_until(
            [&] {
                for (const auto& [m, to] : collect("Rejoin"))
                    if (std::get<net::msg::Rejoin>(m.value).have == marker) return true;
                return false;
            },
            std::chrono::milliseconds(5000));
        EXPECT_TRUE(arrived) << "the service never saw the marker";
        return collect(k);
    }

private:
    std::uint64_t markers_ = 1000;

    std::vector<std::pair<net::Msg, nlohmann::json>> collect(const char* k) const {
        std::vector<std::pair<net::Msg, nlohmann::json>> out;
        for (const auto& r : service.received("Game")) {
            auto m = net::Msg::deserialize(r.json["data"]);
            if (m && m.value().name() == k) out.emplace_back(m.value(), r.json.value("to", nlohmann::json()));
        }
        return out;
    }
};

template <class P>
bool prompt_is(const rules::Game& game) {
    return std::holds_alternative<P>(game.prompt);
}

// The actions of a game as its leader would number them (the bot for every seat, places 1 to 4
// for each minigame), applied to `game`, until `stop` holds (by default: the game is over).
inline std::vector<net::SeatAct> play(rules::Game& game,
                                      const std::function<bool(const rules::Game&)>& stop =
                                          prompt_is<rules::prompt::GameOver>) {
    std::vector<net::SeatAct> acts;
    while (!stop(game) && !prompt_is<rules::prompt::GameOver>(game)) {
        net::SeatAct act;
        if (std::holds_alternative<rules::prompt::Minigame>(game.prompt)) {
            act = {0, rules::action::MinigameDone{{1, 2, 3, 4}}};
        } else {
            const rules::Seat seat = *rules::prompt_seat(game.prompt);
            act = {seat, *rules::bot::choose(game, seat)};
        }
        EXPECT_TRUE(rules::act(game, static_cast<rules::Seat>(act.first), act.second));
        acts.push_back(std::move(act));
    }
    return acts;
}

// The acts numbered from `first` into the match's received acts.
inline void receive(net::Match& match, const std::vector<net::SeatAct>& acts, std::uint64_t first = 0) {
    for (std::size_t i = 0; i < acts.size(); ++i) match.received.insert_or_assign(first + i, acts[i]);
}

}  // namespace vakle::show::testing
