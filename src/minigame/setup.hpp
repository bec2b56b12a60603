// Preparing one minigame: teams and level with their launch overrides, the arena's props, the
// kind's state records, the whole minigame UI, the start sound and the resource in phase 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/minigame.hpp"
#include "rules/mod.hpp"

namespace vakle::minigame {

// The teams record the rules drew for the minigame.
using TeamsRecord = rules::prompt::Minigame;

// Queues everything; the resource exists with phase 0 once the commands apply.
void start_minigame(engine::Commands& commands, bool follower, const TeamsRecord& teams,
                    std::optional<Seat> own_seat, std::array<std::string, 4> names, std::uint64_t seed,
                    std::uint32_t round, MgKind kind, std::uint8_t level);

// The teams and mode after VAKLE_TEAMS: exactly "ffa", "2v2" or "1v3" replaces them.
struct SettledTeams {
    std::vector<Team> teams;
    TeamMode mode = TeamMode::FreeForAll;
    bool operator==(const SettledTeams&) const = default;
};
SettledTeams teams_override(std::optional<std::string_view> value, const TeamsRecord& teams);
// The level after VAKLE_DEV_LEVEL (an unsigned 8-bit number), capped at 2.
std::uint8_t level_override(std::optional<std::string_view> value, std::uint8_t level);

// "minigame 3: Bombe TwoVsTwo [[0, 3], [1, 2]], 1"
std::string start_line(std::uint32_t round, MgKind kind, TeamMode mode, const std::vector<Team>& teams,
                       std::uint8_t level);

// The seats that aim and fire instead of running.
std::vector<Seat> aiming_seats_for(MgKind kind, TeamMode mode, const std::vector<Team>& teams);

inline constexpr std::uint32_t PLATFORM_WMO = 531378;
inline constexpr std::uint32_t TOTEM_M2 = 126014;
inline constexpr std::uint32_t START_SOUND = 8959;

// Card and seat colours.
engine::ui::Color accent_colour(float alpha = 1.0f);
engine::ui::Color gold_colour(float alpha = 1.0f);
engine::ui::Color cream_colour(float alpha = 1.0f);
engine::ui::Color grey_blue_colour(float alpha = 1.0f);
engine::ui::Color navy_colour(float alpha = 1.0f);
engine::ui::Color seat_colour(std::size_t seat);

}  // namespace vakle::minigame
