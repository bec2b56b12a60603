// The moments worth celebrating: a moon bought swells the music and fires a small volley, every
// new round fires one, the end of the game a large finale, and every gain of 1 to 40 gold throws
// a burst of coins from the winner's pawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "atmosphere/board_sound.hpp"
#include "dice/dice.hpp"
#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "jail/cut.hpp"
#include "minigame/minigame.hpp"
#include "podium/record.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::atmosphere {

enum class Occasion : std::uint8_t { Moon = 0, Round = 1, Finale = 2, None = 255 };
std::string_view occasion_name(Occasion occasion);

// A firework launch not yet due: `at` in elapsed seconds, `rocket` its index within the volley.
struct Launch {
    float at = 0.0f;
    std::uint64_t rocket = 0;
    bool operator==(const Launch&) const = default;
};

// Resource: what the moments saw last and what they scheduled.
struct Moments {
    std::vector<Launch> launches;
    Occasion pending = Occasion::None;
    float noted_at = 0.0f;
    std::uint64_t bought_seen = 0;
    std::array<std::uint32_t, 4> gold_seen{};
    std::uint64_t random_state = 0;  // shared with the fireworks
    float clock_seen = 0.0f;
    std::uint32_t round_seen = 0;
    float dev_at = 0.0f;
    bool finale_seen = false;
    bool primed = false;
};

inline constexpr float OCCASION_LIFE = 12.0f;
inline constexpr float FINALE_WAIT = 6.0f;
inline constexpr float DEV_VOLLEY_EVERY = 2.5f;
inline constexpr float DEV_COINS_EVERY = 3.0f;

// Whether the atmosphere may show anything: no minigame and the game begun, or the board ready
// with the developer fireworks.
bool atmosphere_allowed(const world::SetUpState* progress, bool minigame, bool dev_fireworks);

// The coin count of a gold gain g: 6 + min(2 g, 20).
std::uint32_t burst_size(std::uint32_t gain);

// The Stage's second staging record (the final places) and its event flag: a staged step queue.
bool finale_staged(const show::Stage& stage);
bool event_staged(const show::Stage& stage);

using MomentPawns = engine::Query<const world::Pawn, const engine::GlobalTransform, engine::Opt<const engine::Visibility>>;

void moments(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
             std::optional<engine::Res<minigame::Minigame>> minigame,
             std::optional<engine::Res<world::SetUpState>> progress, std::optional<engine::Res<dice::CoinLook>> coin_look,
             engine::Res<jail::Cut> cut, engine::Res<podium::Podium> podium, engine::ResMut<Moments> moments_mut,
             engine::ResMut<BoardSound> sound, MomentPawns pawns, engine::Commands commands);

}  // namespace vakle::atmosphere
