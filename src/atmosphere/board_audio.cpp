/*
 * Runs the board's sound as a list of sinks, each tied to a spawned sound entity and fading
 * towards a target of 1 or 0. A run of board_audio first decides whether the board or the zone
 * sounds, then starts beds, tunes and one-shots, and last passes the sinks through
 * fade_board_sound, which sets volumes and drops finished ones. Stopping a sound therefore means
 * setting its target to 0 and letting the fade despawn it. Swell and hush are shared state in
 * BoardSound that scale music and beds but not one-shots.
 */
#include "atmosphere/board_audio.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <spdlog/spdlog.h>

#include "atmosphere/random.hpp"
#include "common/env.hpp"

namespace vakle::atmosphere {

namespace audio = quorvex_render::audio;

// The return after the switch answers for a value outside the three enumerators.
std::string_view kind_name(SinkKind kind) {
    switch (kind) {
        case SinkKind::Music: return "Music";
        case SinkKind::Bed: return "Bed";
        case SinkKind::Once: return "Once";
    }
    return "Once";
}

namespace {

audio::PlaySound request(const files::Tune& tune, bool looping, std::uint8_t channel) {
    audio::PlaySound play;
    // File 0 means the tune names no file, so the request keeps its default there and carries just
    // the kit.
    if (tune.file != 0) play.file = tune.file;
    play.kit = tune.kit;
    play.looping = looping;
    // The number is cast straight across, so the SoundChannel values must keep the order 0
    // effects, 1 music, 2 ambience.
    play.channel = static_cast<audio::SoundChannel>(channel);
    return play;
}

// The starting level decides the entrance: beds pass 0 and fade in over 2 s, music and one-shots
// pass 1 and start at full level.
BoardSink new_sink(engine::Entity sound, const files::Tune& tune, float level, SinkKind kind, std::uint8_t channel) {
    BoardSink sink;
    sink.sound = sound;
    sink.base_volume = tune.volume;
    sink.level = level;
    sink.target = 1.0f;
    sink.kind = kind;
    sink.channel = channel;
    return sink;
}

// A tune that is fading out has target 0 and does not count, so the next one may start over its
// tail.
bool music_on(const BoardSound& s) {
    return std::any_of(s.sinks.begin(), s.sinks.end(),
                       [](const BoardSink& k) { return k.kind == SinkKind::Music && k.target > 0.0f; });
}

float channel_volume(const audio::AudioSettings& a, std::uint8_t channel) {
    const float c = channel == 1 ? a.music : channel == 2 ? a.ambience : a.effects;
    return a.master * c;
}

}  // namespace

void play_once(BoardSound& sound, engine::Commands& commands, const files::Tune& tune, std::uint8_t channel) {
    spdlog::debug("atmosphere: once kit {} file {}", tune.kit, tune.file);
    const engine::Entity e = commands.spawn(request(tune, false, channel)).id();
    sound.sinks.push_back(new_sink(e, tune, 1.0f, SinkKind::Once, channel));
}

// Examples: 0.25 s gives 1.3, 2 s gives 1.6 and 4.4 s gives 1.3. The min holds the factor at 1
// from 5.6 s until the swell is cleared.
float swell_factor(std::optional<float> swell) {
    if (!swell) return 1.0f;
    const float t = *swell;
    if (t < 0.5f) return 1.0f + 1.2f * t;
    if (t < 3.2f) return 1.6f;
    return 1.0f + 0.6f * (1.0f - std::min((t - 3.2f) / 2.4f, 1.0f));
}

std::optional<engine::Entity> player_of(engine::Entity sound, const Lookups& all, const ChildLists& children,
                                        const PlayerSinks& players) {
    if (!all.contains(sound)) return std::nullopt;
    const auto kids = children.get(sound);
    if (!kids) return std::nullopt;
    const auto& [list] = *kids;
    for (const engine::Entity child : list.list)
        if (players.contains(child)) return child;
    return std::nullopt;
}

bool fade_board_sound(const FadeContext& c, BoardSink& k) {
    k.age += c.dt;
    // The min and max stop the level exactly at its target, however long the frame was. A full
    // fade-out takes about 1.4 s.
    if (k.level < k.target)
        k.level = std::min(k.level + FADE_IN * c.dt, k.target);
    else
        k.level = std::max(k.level - FADE_OUT * c.dt, k.target);
    const std::optional<engine::Entity> player = player_of(k.sound, *c.all, *c.children, *c.players);
    // Both conditions are needed: a new bed also has level 0, but its target of 1 keeps it.
    const bool silent = k.target <= 0.0f && k.level <= 0.001f;
    // The first 6 s without a player are tolerated, since the player may not have appeared yet;
    // after 60 s a one-shot goes even if it still has one.
    const bool once_over = k.kind == SinkKind::Once && (k.age > ONCE_LIFE || (k.age > ENDED_AFTER && !player));
    if (silent || once_over) {
        if (c.all->contains(k.sound)) c.commands->entity(k.sound).despawn();
        return false;
    }
    if (!player) return true;
    auto item = c.players->get(*player);
    auto& [sink] = *item;
    const float j = channel_volume(c.settings, k.channel);
    // Measured once per player, before set_volume below first overwrites the value; a later
    // reading would contain the fade and the factors. With master 0.5 and music 0.8, j is 0.4, so
    // a player at 0.2 has an own volume of 0.5. A channel near zero would make the quotient
    // meaningless, so 1 is used.
    if (k.measured_player != player) {
        float own = 1.0f;
        if (j > 0.001f) own = std::fabs(sink.get().volume()) / j;
        spdlog::debug("atmosphere: {} plays (own volume {:.2f}, board {:.2f})", kind_name(k.kind), own, k.base_volume);
        k.measured_player = player;
        k.own_volume = own;
    }
    float factor = 1.0f;
    if (k.kind == SinkKind::Music) factor = c.swell * c.duck;
    // Beds step back while the music swells: at a swell of 1.6 they drop to 0.7.
    if (k.kind == SinkKind::Bed) factor = (1.0f - 0.5f * (c.swell - 1.0f)) * c.duck;
    sink->set_volume(j * k.own_volume * k.base_volume * k.level * factor);
    return true;
}

void board_audio(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                 std::optional<engine::Res<minigame::Minigame>> minigame,
                 engine::Res<quorvex_render::audio::AudioSettings> settings, engine::ResMut<BoardSound> sound,
                 AudioCameras cameras, ChildLists children, PlayerSinks players, Lookups all, engine::Commands commands) {
    const ProfileScope profile{"board_audio"};
    const float now = time->elapsed_secs();
    const float dt = time->delta_secs();
    const auto& board = game->rules.board;
    const files::Atmosphere& g = board.atmosphere;
    BoardSound& s = *sound;

    // On a new board the old sinks fade out, and clearing sounding makes the start branch below
    // run again for the new one.
    if (s.board != board.id) {
        for (BoardSink& k : s.sinks) k.target = 0.0f;
        s.board = board.id;
        s.sounding = false;
        s.swell.reset();
    }
    // One-shot sounds alone do not make a board sound its own; it needs music or ambience.
    const bool own = (!g.music.empty() || !g.ambience.empty()) && !minigame;
    for (auto [entity, camera, zone] : cameras) {
        if (!std::holds_alternative<engine::render::WindowTarget>(camera.target)) continue;
        if (own && zone) commands.entity(entity).remove<audio::ZoneAudio>();
        if (!own && !zone) commands.entity(entity).insert(audio::ZoneAudio{});
    }
    if (!own) {
        // The targets are cleared just once, at the change, so a one-shot added while the zone
        // sounds is not silenced by this branch.
        if (s.sounding) {
            spdlog::debug("atmosphere: {} gives way to the area's sound", s.board);
            for (BoardSink& k : s.sinks) k.target = 0.0f;
            s.swell.reset();
        }
        s.sounding = false;
    } else {
        if (!s.sounding) {
            spdlog::debug("atmosphere: {} sounds its own", s.board);
            for (const files::Tune& bed : g.ambience) {
                const engine::Entity e = commands.spawn(request(bed, true, 2)).id();
                s.sinks.push_back(new_sink(e, bed, 0.0f, SinkKind::Bed, 2));
            }
            // Also replaces a NO_MUSIC_YET left by a tune that was faded out with the board, which
            // would otherwise hold music back for good.
            s.next_music_at = now + 1.0f;
            s.next_sound_at = draw_within(s.random_state, now, g.sounds_every);
            s.sounding = true;
        }
        for (BoardSink& k : s.sinks) {
            // Finds the tune that has ended: still wanted, older than 6 s and without a player.
            // Its end starts the pause before the next one.
            if (k.kind != SinkKind::Music || k.target <= 0.0f || k.age <= ENDED_AFTER) continue;
            if (player_of(k.sound, all, children, players)) continue;
            k.target = 0.0f;
            s.next_music_at = draw_within(s.random_state, now, g.music_pause);
        }
        // A swell that has just begun cuts the pause short, so there is music for it to lift.
        if (s.swell && *s.swell < 0.1f && !music_on(s)) s.next_music_at = now;
        if (!g.music.empty() && !music_on(s) && now >= s.next_music_at) {
            // Tunes are taken in turn; the counter runs on across boards and the modulo fits it to
            // the current list.
            const files::Tune& tune = g.music[s.next_tune % g.music.size()];
            s.next_tune += 1;
            spdlog::debug("atmosphere: music kit {} file {}", tune.kit, tune.file);
            const engine::Entity e = commands.spawn(request(tune, false, 1)).id();
            s.sinks.push_back(new_sink(e, tune, 1.0f, SinkKind::Music, 1));
            // Blocks the schedule while this tune plays; the check for an ended tune above draws
            // the real time.
            s.next_music_at = NO_MUSIC_YET;
        }
        if (!g.sounds.empty() && now >= s.next_sound_at) {
            const std::size_t i = pick_index(s.random_state, g.sounds.size());
            play_once(s, commands, g.sounds[i], 2);
            s.next_sound_at = draw_within(s.random_state, now, g.sounds_every);
        }
    }

    const float f = swell_factor(s.swell);
    const float duck_target = s.hush > 0.0f ? DUCK_LEVEL : 1.0f;
    s.hush = std::max(s.hush - dt, 0.0f);
    // Closes a share of the gap that depends on the elapsed time, so it never overshoots. With dt
    // 0.1 the share is about 0.26, taking duck from 1 to about 0.77 under a hush.
    s.duck += (duck_target - s.duck) * (1.0f - std::exp(-3.0f * dt));
    if (s.swell) {
        *s.swell += dt;
        if (*s.swell > SWELL_LIFE) s.swell.reset();
    }
    // Holds pointers to this call's parameters, so it must not outlive the call.
    const FadeContext context{dt, f, s.duck, settings.get(), &all, &children, &players, &commands};
    std::vector<BoardSink> kept;
    kept.reserve(s.sinks.size());
    for (BoardSink& k : s.sinks)
        if (fade_board_sound(context, k)) kept.push_back(std::move(k));
    s.sinks = std::move(kept);
    print_profile(profile);
}

}  // namespace vakle::atmosphere
