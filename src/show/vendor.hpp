// The seller figure standing at a moon stand.
#pragma once

#include <cstddef>

namespace vakle::show {

// Component: the index of the figure's moon stand in the rules game's list of stands.
struct StandVendor {
    std::size_t stand = 0;
};

}  // namespace vakle::show
