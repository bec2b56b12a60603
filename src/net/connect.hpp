// When and how the game connects to the game service.
#pragma once

#include <optional>
#include <string>

#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "net/online.hpp"
#include "quorvex_online/login.hpp"

namespace vakle::net {

// The connect system's own state between frames.
struct ConnectState {
    bool first_run_done = false;
    DevBlip blip;
    std::optional<quorvex_online::login::LoginPoll> poll;  // the sign-in poll in flight
    std::string poll_state;  // the state of the sign-in that poll asks about
};

// One frame of the connect system, with the frame delta and the elapsed seconds.
void run_connect(Online& online, ConnectState& own, const OnlineServices& services, float delta, float elapsed);

// The engine system around run_connect, with the services the assembly inserted.
void connect(engine::ResMut<Online> online, engine::Res<OnlineServices> services, engine::Res<engine::Time> time,
             engine::Local<ConnectState> own);

// Registers the online resource, the system's services and the connect and session systems
// (connect first) in UPDATE.
void add_online(engine::App& app);

}  // namespace vakle::net
