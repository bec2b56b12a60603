// Entity ids.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace engine {

// An entity id: an index into the world's entity table and the generation of that slot, so a stale
// id of a despawned entity never names a newer one.
struct Entity {
    static constexpr std::uint32_t NO_INDEX = std::numeric_limits<std::uint32_t>::max();

    std::uint32_t index = NO_INDEX;
    std::uint32_t generation = 0;

    static constexpr Entity null() { return {}; }
    constexpr bool is_null() const { return index == NO_INDEX; }
    constexpr std::uint64_t to_bits() const {
        return (std::uint64_t{generation} << 32) | index;
    }
    friend constexpr bool operator==(Entity, Entity) = default;
    friend constexpr auto operator<=>(Entity a, Entity b) { return a.to_bits() <=> b.to_bits(); }
};

std::string to_string(Entity e);  // "12v3"

struct EntityHash {
    std::size_t operator()(Entity e) const noexcept { return std::hash<std::uint64_t>{}(e.to_bits()); }
};

}  // namespace engine
