/*
 * Stops at the first non-null state whose build differs from the given one; an empty member list
 * gives false.
 */
#include "lobby/records.hpp"

#include "net/setup.hpp"

namespace vakle::lobby {

bool any_member_on_other_build(const std::vector<quorvex_online::Member>& members, std::string_view own_build) {
    for (const auto& m : members) {
        if (m.state.is_null()) continue;
        if (net::MemberState::deserialize(m.state).v != own_build) return true;
    }
    return false;
}

}  // namespace vakle::lobby
