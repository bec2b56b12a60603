// Another machine's player in a match this game leads: seat 1 is player 22's, and its presses
// arrive as Input messages through the session's receipt.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/world.hpp"
#include "net/match.hpp"
#include "net/session.hpp"
#include "quorvex_online/client.hpp"

namespace vakle::minigame::testing {

inline constexpr std::uint64_t REMOTE_PLAYER = 22;
inline constexpr std::size_t REMOTE_SEAT = 1;

struct RemoteSeat {
    engine::World& world;
    net::Online online;
    std::array<std::uint32_t, 4> presses{};  // action, jump, left, right, as the player's game counts

    // Inserts the match this game leads with the own player on seat 0.
    explicit RemoteSeat(engine::World& w) : world(w) {
        net::Match match;
        match.seats = {1, REMOTE_PLAYER, 3, 4};
        match.me = 1;
        match.leader = 1;
        match.leading = true;
        world.insert_resource(std::move(match));
    }
    net::SeatInput& input() { return world.resource_ptr<net::Match>()->inputs[REMOTE_SEAT]; }

    // One more press of `which`, received `age` ago.
    void press(std::size_t which, std::chrono::milliseconds age = std::chrono::milliseconds(0)) {
        presses[which] += 1;
        net::SessionFrame f{online, world.resource_ptr<net::Match>(), 0.0f, std::chrono::steady_clock::now() - age};
        const net::Msg input{net::msg::Input{REMOTE_SEAT, {}, presses}};
        net::handle_event(f, quorvex_online::client::event::Server{
                                 quorvex_online::from_server::Game{REMOTE_PLAYER, input.to_json()}});
    }
};

}  // namespace vakle::minigame::testing
