// Lobby checks over the group's member records.
#pragma once

#include <string_view>
#include <vector>

#include "quorvex_online/protocol.hpp"

namespace vakle::lobby {

// True when a member with a state value runs another build than `own_build` (a state that
// does not read counts as an empty build id); members whose state is null are skipped.
bool any_member_on_other_build(const std::vector<quorvex_online::Member>& members, std::string_view own_build);

}  // namespace vakle::lobby
