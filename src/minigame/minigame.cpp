/*
 * Small helpers over the Minigame resource: one plays a sound and queues its message, the others
 * read teams, seats and limits without changing them.
 */
#include "minigame/minigame.hpp"

#include <algorithm>

#include "quorvex_render/audio.hpp"

namespace vakle::minigame {

void Minigame::play_sound_kit(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
    outbox.push_back(net::Msg{net::msg::Gesture{.seat = 0, .kind = 7, .id = kit}});
}

float play_time_limit(const Minigame& mg) {
    // The order decides: Formel and Bombe keep their limits in one-versus-three too, while Gnoll
    // drops from 35 to 30 there.
    if (mg.kind == MgKind::Formel) return 60.0f;
    if (mg.kind == MgKind::Bombe) return 70.0f;
    if (mg.mode == TeamMode::OneVsThree) return 30.0f;
    if (mg.kind == MgKind::Gnoll) return 35.0f;
    return 40.0f;
}

std::optional<Seat> lone_seat(const Minigame& mg) {
    if (mg.mode != TeamMode::OneVsThree || mg.teams.empty() || mg.teams.front().empty()) return std::nullopt;
    return mg.teams.front().front();
}

std::vector<Seat> alive_seats(const Minigame& mg, Seat first, Seat last) {
    std::vector<Seat> out;
    for (Seat s = first; s < last && s < 4; ++s)
        if (mg.alive[s]) out.push_back(s);
    return out;
}

bool aiming_seat(const Minigame& mg, std::size_t seat) {
    return std::find(mg.aiming_seats.begin(), mg.aiming_seats.end(), seat) != mg.aiming_seats.end();
}

std::array<int, 4> team_numbers(const Minigame& mg) {
    // Teams start at 4 so they can't collide with a teamless seat's own number: teams {0, 2} and
    // {1} give {4, 5, 4, 3}.
    std::array<int, 4> team{0, 1, 2, 3};
    for (std::size_t t = 0; t < mg.teams.size(); ++t)
        for (Seat s : mg.teams[t])
            if (s < 4) team[s] = static_cast<int>(4 + t);
    return team;
}

}  // namespace vakle::minigame
