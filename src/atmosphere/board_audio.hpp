// The board's own audio: ambience beds, music tunes with pauses, random one-shots, the moon swell
// and the podium's hush, all faded in and out; the zone's sound takes over while the board has
// none of its own or a minigame runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "atmosphere/board_sound.hpp"
#include "engine/audio/audio.hpp"
#include "engine/ecs.hpp"
#include "engine/render/renderer.hpp"
#include "engine/time.hpp"
#include "files/board.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"

namespace vakle::atmosphere {

inline constexpr float FADE_IN = 0.5f;      // level per second
inline constexpr float FADE_OUT = 0.7f;     // level per second
inline constexpr float ENDED_AFTER = 6.0f;  // a tune without a player this long has ended
inline constexpr float ONCE_LIFE = 60.0f;
inline constexpr float SWELL_LIFE = 6.5f;
inline constexpr float DUCK_LEVEL = 0.12f;
inline constexpr float NO_MUSIC_YET = 3.4028235e38f;

std::string_view kind_name(SinkKind kind);

// Plays a tune once on a volume channel (0 effects, 1 music, 2 ambience) as a board sink.
void play_once(BoardSound& sound, engine::Commands& commands, const files::Tune& tune, std::uint8_t channel);

// The swell's loudness factor t seconds after it began: 1 rising to 1.6, held, back to 1 at 5.6 s.
float swell_factor(std::optional<float> swell);

using PlayerSinks = engine::Query<engine::audio::AudioSink, engine::With<quorvex_render::audio::SoundInstance>>;
using Lookups = engine::Query<engine::Entity>;
using ChildLists = engine::Query<const engine::Children>;

// The first child of the sound entity that still exists and is a player.
std::optional<engine::Entity> player_of(engine::Entity sound, const Lookups& all, const ChildLists& children,
                                        const PlayerSinks& players);

struct FadeContext {
    float dt = 0.0f;
    float swell = 1.0f;  // the swell factor
    float duck = 1.0f;
    quorvex_render::audio::AudioSettings settings;
    const Lookups* all = nullptr;
    const ChildLists* children = nullptr;
    const PlayerSinks* players = nullptr;
    engine::Commands* commands = nullptr;
};

// Moves the sink's fade and sets its player's volume; false when the sink is dropped (its sound
// entity despawned).
bool fade_board_sound(const FadeContext& context, BoardSink& sink);

using AudioCameras =
    engine::Query<engine::Entity, const engine::render::Camera, engine::Opt<const quorvex_render::audio::ZoneAudio>,
                  engine::With<quorvex_render::camera::OrbitCamera>>;

void board_audio(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                 std::optional<engine::Res<minigame::Minigame>> minigame,
                 engine::Res<quorvex_render::audio::AudioSettings> settings, engine::ResMut<BoardSound> sound,
                 AudioCameras cameras, ChildLists children, PlayerSinks players, Lookups all, engine::Commands commands);

}  // namespace vakle::atmosphere
