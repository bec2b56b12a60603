// A member row of the online lobby: the member's account name and player id.
#pragma once

#include <cstdint>
#include <string>

namespace vakle::lobby {

struct LobbyMember {
    std::string name;
    std::uint64_t id = 0;
};

}  // namespace vakle::lobby
