/*
 * Finds events by comparing the current game state with the values remembered in Moments, then
 * turns them into firework launch times and coin entities. One call of the system resets the
 * memory if needed, detects changes, tries to queue the pending occasion and last handles gold
 * gains. There is a single pending slot, so a later event replaces one that still waits. Detection
 * goes on while display is not allowed, which keeps the remembered values current.
 */
#include "atmosphere/moments.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <spdlog/spdlog.h>

#include "atmosphere/coins.hpp"
#include "atmosphere/random.hpp"
#include "engine/render/plugin.hpp"
#include "common/env.hpp"

namespace vakle::atmosphere {

std::string_view occasion_name(Occasion occasion) {
    switch (occasion) {
        case Occasion::Moon: return "Moon";
        case Occasion::Round: return "Round";
        case Occasion::Finale: return "Finale";
        case Occasion::None: break;
    }
    return "None";
}

// The developer switch stands in for game_begun alone; the board must still be ready, and a null
// progress or a running minigame refuses in every case.
bool atmosphere_allowed(const world::SetUpState* progress, bool minigame, bool dev_fireworks) {
    if (minigame || !progress) return false;
    return progress->game_begun || (progress->ready && dev_fireworks);
}

// The cap is reached at a gain of 10: a gain of 3 gives 12 coins, 10 or more give 26.
std::uint32_t burst_size(std::uint32_t gain) { return 6 + std::min(2 * gain, 20u); }

bool finale_staged(const show::Stage& stage) { return stage.final_ranking.has_value(); }
bool event_staged(const show::Stage& stage) { return !stage.steps.empty(); }

namespace {

void queue_volley(Moments& m, float now, Occasion k, std::uint32_t n, float spread) {
    // A volley starts no earlier than the last queued launch, so volleys follow one another. Three
    // rockets over 2.4 s leave at base + 0, 0.8 and 1.6 s, each up to 0.15 s later. That jitter is
    // smaller than the step of each volley queued below, so the last entry is also the latest.
    const float base = m.launches.empty() ? now : std::max(now, m.launches.back().at);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float at = base + static_cast<float>(i) * spread / static_cast<float>(n) + 0.15f * next_unit(m.random_state);
        m.launches.push_back({at, i});
    }
    spdlog::debug("atmosphere: fireworks for {}", occasion_name(k));
    // Emptying the slot here makes an occasion fire once.
    m.pending = Occasion::None;
    m.noted_at = 0.0f;
}

void burst(engine::Commands& commands, Moments& m, const dice::CoinLook& look, glm::vec3 p, std::size_t seat,
           std::uint32_t g) {
    const std::uint32_t n = burst_size(g);
    spdlog::debug("atmosphere: {} coins for seat {} (+{})", n, seat, g);
    constexpr float TAU = 2.0f * std::numbers::pi_v<float>;
    // One draw turns the whole ring of coins, while u1 shifts each coin by up to 0.3 radians from
    // its even place.
    const float u0 = next_unit(m.random_state);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Separate statements fix the order of the draws; inside one call's arguments the order
        // would be up to the compiler.
        const float u1 = next_unit(m.random_state);
        const float u2 = next_unit(m.random_state);
        const float u3 = next_unit(m.random_state);
        const float u4 = next_unit(m.random_state);
        const float u5 = next_unit(m.random_state);
        const float a = static_cast<float>(i) * TAU / static_cast<float>(n) + TAU * u0 + 0.3f * u1;
        const float v = 1.0f + 1.6f * u2;
        BurstCoin coin;
        coin.velocity = {std::cos(a) * v, 5.2f + 2.4f * u3, std::sin(a) * v};
        coin.spin = {5.0f + 6.0f * u4, 2.0f, 4.0f + 6.0f * u5};
        // Ages start staggered from 0 downwards: the last of 12 coins gets -0.11 s.
        coin.age = -0.12f * static_cast<float>(i) / static_cast<float>(n);
        coin.floor = p.y + 0.05f;
        engine::Transform place = engine::Transform::from_translation(p + glm::vec3(0.0f, 0.7f, 0.0f));
        // Zero scale keeps the coin unseen until its size is set later.
        place.scale = glm::vec3(0.0f);
        commands.spawn(coin, engine::render::Mesh3d{look.mesh}, engine::render::MeshMaterial3d{look.material}, place);
    }
}

}  // namespace

void moments(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
             std::optional<engine::Res<minigame::Minigame>> minigame,
             std::optional<engine::Res<world::SetUpState>> progress, std::optional<engine::Res<dice::CoinLook>> coin_look,
             engine::Res<jail::Cut> cut, engine::Res<podium::Podium> podium, engine::ResMut<Moments> moments_mut,
             engine::ResMut<BoardSound> sound, MomentPawns pawns, engine::Commands commands) {
    const ProfileScope profile{"moments"};
    const float now = time->elapsed_secs();
    const show::Stage& st = *stage;
    const rules::Game& rules = game->rules;
    Moments& m = *moments_mut;

    // The entries are C strings, so they are wrapped in string_view to compare their text rather
    // than their pointers.
    const auto c = static_cast<std::uint64_t>(
        std::count_if(st.moments.begin(), st.moments.end(), [](const char* w) { return std::string_view(w) == "bought"; }));
    // On the first run, or when the clock, the purchase count or the round goes backwards, the
    // present state is taken as already seen. Nothing old is then celebrated, and launches left in
    // the queue are dropped. The random state is kept.
    if (!m.primed || m.clock_seen > st.clock || c < m.bought_seen || rules.round < m.round_seen) {
        m.primed = true;
        m.bought_seen = c;
        m.round_seen = rules.round;
        m.finale_seen = finale_staged(st);
        for (std::size_t s = 0; s < 4; ++s) m.gold_seen[s] = rules.players[s].gold;
        m.pending = Occasion::None;
        m.noted_at = 0.0f;
        m.launches.clear();
    }
    m.clock_seen = st.clock;

    const bool dev_fireworks = env_set("VAKLE_DEV_FIREWORKS");
    const bool allowed = atmosphere_allowed(progress ? &progress->get() : nullptr, minigame.has_value(), dev_fireworks);
    // Even when the atmosphere is allowed, the stage's begin_wait flag can still hold volleys and
    // coins back.
    const bool quiet = allowed ? st.begin_wait.first : true;

    if (c > m.bought_seen) {
        m.bought_seen = c;
        spdlog::debug("atmosphere: a moon bought, the music swells");
        // The swell restarts even while quiet; only the volley has to wait.
        sound->swell = 0.0f;
        m.pending = Occasion::Moon;
        m.noted_at = now;
    }
    // Tested after the purchase, so a new round wins the slot when both happen in one frame; the
    // finale below overrides both in turn.
    if (rules.round > m.round_seen) {
        m.round_seen = rules.round;
        m.pending = Occasion::Round;
        m.noted_at = now;
    }
    const bool finale = finale_staged(st);
    // Fires on the change from unstaged to staged, not on each frame in which the ranking is
    // present.
    if (finale && !m.finale_seen) {
        m.pending = Occasion::Finale;
        m.noted_at = now;
    }
    m.finale_seen = finale;
    // Waiting for an empty queue stops developer volleys from piling up faster than they are
    // launched.
    if (dev_fireworks && !quiet && now >= m.dev_at && m.launches.empty()) {
        m.dev_at = now + DEV_VOLLEY_EVERY;
        m.pending = Occasion::Moon;
        m.noted_at = now;
    }

    if (m.pending != Occasion::None) {
        const Occasion k = m.pending;
        const float waited = now - m.noted_at;
        bool queued = false;
        if (!quiet) {
            if (k == Occasion::Moon) {
                queue_volley(m, now, k, 3, 2.4f);
                queued = true;
            } else if (k == Occasion::Round) {
                queue_volley(m, now, k, 2, 2.0f);
                queued = true;
            } else {
                bool due = false;
                if (cut->podium)
                    due = true;
                else if (podium->centre && finale && podium->clock >= 2.6f)
                    due = waited > FINALE_WAIT && event_staged(st);
                else
                    due = waited > FINALE_WAIT;
                if (due) {
                    queue_volley(m, now, k, 8, 8.0f);
                    queued = true;
                }
            }
        }
        // An occasion held back for more than 12 s is dropped, so that no volley goes off long
        // after its cause.
        if (!queued && waited > OCCASION_LIFE) {
            m.pending = Occasion::None;
            m.noted_at = 0.0f;
        }
    }

    bool dev_coins = false;
    if (env_set("VAKLE_DEV_COINS") && !quiet && now >= m.dev_at) {
        m.dev_at = now + DEV_COINS_EVERY;
        dev_coins = true;
    }
    for (std::size_t s = 0; s < 4; ++s) {
        const std::uint32_t old_gold = m.gold_seen[s];
        const std::uint32_t new_gold = rules.players[s].gold;
        // Stored before any of the skips below, so gold gained while quiet is passed over and not
        // celebrated later.
        m.gold_seen[s] = new_gold;
        // The comparison guards the unsigned subtraction: a fall from 10 to 7 counts as 0 instead
        // of wrapping to a huge gain.
        const std::uint32_t g = dev_coins && st.focus == s ? 5u : new_gold >= old_gold ? new_gold - old_gold : 0u;
        if (!coin_look || quiet || g < 1 || g > 40) continue;
        for (auto [pawn, place, visibility] : pawns) {
            // A pawn without a visibility component counts as shown. The break after the burst
            // limits a seat to one burst even if several pawns carry its number.
            if (pawn.seat != s || (visibility && *visibility == engine::Visibility::Hidden)) continue;
            burst(commands, m, coin_look->get(), place.translation(), s, g);
            break;
        }
    }
    print_profile(profile);
}

}  // namespace vakle::atmosphere
