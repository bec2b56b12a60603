// A match message as the game service carries it.
#pragma once

#include <cstdint>
#include <optional>

#include "net/msg.hpp"
#include "quorvex_online/protocol.hpp"

namespace vakle::net {

// The service's Game message carrying `message` to one player, or to the whole group.
quorvex_online::ToServer game_message(const Msg& message, std::optional<std::uint64_t> to);

}  // namespace vakle::net
