// The client's sounds: a PlaySound request (one file by FileDataID or a weighted sound kit) is read
// and picked on a background task and then plays on a child entity carrying SoundInstance; the zone
// audio plays the music and ambience of the area under the ZoneAudio listener.
//
//   cmds.entity(e).insert(audio::PlaySound{.kit = 1234, .spatial = true});   // the owner keeps e
//   audio::spawn_one_shot(cmds, audio::PlaySound{.file = 56789});            // despawned when done
//
// Volumes are AudioSettings::master x the channel's setting x the sound's own volume; a change of
// AudioSettings reaches playing sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "engine/audio/audio.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "platform/result.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/sounds.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::audio {

enum class SoundChannel : uint8_t { Effects = 0, Music = 1, Ambience = 2 };

// A request to play a sound on this entity; removed once served.
struct PlaySound {
    std::optional<uint32_t> file{};  // when present, exactly this file plays and `kit` is ignored
    uint32_t kit = 0;              // sound kit id
    float start = 0.0f;            // seconds into the sound; applied only above 0
    bool spatial = false;          // placed at the entity
    bool looping = false;          // otherwise the playing child despawns itself at the end
    SoundChannel channel = SoundChannel::Effects;
    friend bool operator==(const PlaySound&, const PlaySound&) = default;
};

// Marks an entity spawned for a sound alone: it is despawned once its request failed or its
// one-shot sound ended.
struct DespawnWhenDone {};

// Spawns an entity holding `sound` and DespawnWhenDone.
engine::EntityCommands spawn_one_shot(engine::Commands& cmds, const PlaySound& sound);

// A sound ready to play: the file's bytes, its id, its own volume and the kit's loop flag.
struct PreparedSound {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    uint32_t file = 0;
    float volume = 1.0f;
    bool kit_loop = false;
};
using SoundOutcome = platform::Result<PreparedSound, std::string>;

// The background task preparing the PlaySound of the same entity.
struct SoundTask {
    engine::Task<SoundOutcome> task;
};

// On the playing child entity.
struct SoundInstance {
    float volume = 1.0f;  // 1.0 for a single file; kit volume x entry volume for a kit
    SoundChannel channel = SoundChannel::Effects;
    friend bool operator==(const SoundInstance&, const SoundInstance&) = default;
};

// Linear volume factors the game fills from its user settings.
struct AudioSettings {
    float master = 1.0f;
    float music = 0.5f;
    float ambience = 0.7f;
    float effects = 1.0f;
    float channel(SoundChannel c) const;
    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// master x the channel's setting x the sound's own volume.
float sound_volume(const AudioSettings& settings, const SoundInstance& sound);

// What the sound cache keeps of sounds no voice plays, by default (encoded and decoded bytes).
inline constexpr std::size_t IDLE_SOUND_BYTES = std::size_t{16} << 20;

// FileDataID -> audio asset made from that file. The sounds no voice plays are kept up to
// `idle_bytes`; beyond that the least recently played leave the cache and the audio store.
struct SoundCache {
    std::unordered_map<uint32_t, engine::audio::AudioHandle> handles;
    std::unordered_map<uint32_t, uint64_t> played;  // the frame each file last started in
    uint64_t frame = 0;                             // finish_sounds runs counted
    std::size_t idle_bytes = IDLE_SOUND_BYTES;
};

// Drops sounds no voice plays, least recently played first, until what they hold fits in
// `idle_bytes`; a sound started in the cache's current frame stays (its voice starts later).
// Entries whose asset the store no longer knows are forgotten.
void release_idle_sounds(SoundCache& cache, engine::audio::AudioAssets& assets);

// Marker of the zone-audio listener; the first entity found with it is used.
struct ZoneAudio {};

struct ZoneAudioState {
    std::optional<uint32_t> area;  // the area under the listener at the last check
    std::optional<engine::Task<platform::Result<quorvex_data::ZoneSounds, std::string>>> task;
    std::optional<engine::Entity> ambience_entity;
    std::optional<engine::Entity> music_entity;
    double next_music = 0.0;  // engine clock seconds
    quorvex_data::ZoneSounds sounds;
    float check_timer = 0.0f;  // seconds to the next area and day/night check
    bool night = false;
};

// The per-system random state: x = x * 1664525 + 1013904223 (wrapping), fraction (x >> 8) / 2^24.
struct PickRandom {
    uint32_t state = 0;
    float next();
};

// The entry a pick fraction selects, weights being the frequencies with 0 counted as 1; none for
// an empty list.
std::optional<size_t> pick_entry(const std::vector<quorvex_data::SoundKitFile>& files, float fraction);

// Reads and picks one sound: `file` when present, else a file of `kit` by `fraction`.
SoundOutcome load_sound(const quorvex_data::GameData& data, std::optional<uint32_t> file, uint32_t kit,
                        float fraction);
// The zone's music and ambience kits, or the look-up error's text.
platform::Result<quorvex_data::ZoneSounds, std::string> load_zone_sounds(const quorvex_data::GameData& data,
                                                                        uint32_t area_id);

// "ZoneSounds { area_id: 12, music: [3, 4], ambience: [5, 6], music_silence: (180000, 300000) }"
std::string zone_sounds_debug(const quorvex_data::ZoneSounds& sounds);
// Night runs from 18 h to 6 h.
bool is_night(float hour);
// Seconds of silence after a music track: max(5, (frac(now) x (max - min) + min) / 1000).
double music_silence(std::pair<uint32_t, uint32_t> silence_ms, double now);
// The terrain chunk key under a ground position: (ceil(z / -33.33333), ceil(x / -33.33333)).
terrain::ChunkKey zone_chunk_key(float x, float z);

// Systems (update schedule, in this order).
void start_sounds(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                  engine::Query<engine::Entity, const PlaySound, engine::Without<SoundTask>> requests,
                  engine::Local<PickRandom> random);
// finish_sounds' queries: finished requests, children left without a voice, marked holders.
using LoadingSounds = engine::Query<engine::Entity, const PlaySound, SoundTask, engine::Opt<const DespawnWhenDone>>;
using VoicelessSounds =
    engine::Query<engine::Entity, engine::With<SoundInstance>, engine::Without<engine::audio::AudioPlayer>,
                  engine::Without<engine::audio::MusicStream>, engine::Without<engine::audio::AudioSink>>;
using MarkedHolders =
    engine::Query<engine::Entity, engine::Opt<const engine::Children>, engine::With<DespawnWhenDone>, engine::Without<PlaySound>>;
using SoundInstances = engine::Query<engine::Entity, engine::With<SoundInstance>>;
void finish_sounds(engine::Commands cmds, engine::Res<AudioSettings> settings, engine::ResMut<SoundCache> cache,
                   std::optional<engine::ResMut<engine::audio::AudioAssets>> assets, LoadingSounds requests,
                   VoicelessSounds voiceless, MarkedHolders holders, SoundInstances instances);
void apply_volumes(engine::Res<AudioSettings> settings,
                   engine::Query<const SoundInstance, engine::audio::AudioSink> sinks);
void zone_audio(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                std::optional<engine::Res<sky::TimeOfDay>> time_of_day,
                std::optional<engine::Res<loading::OpenedInstall>> install, engine::Res<terrain::TerrainHeights> terrain,
                engine::ResMut<ZoneAudioState> state, engine::Query<const engine::Children> children,
                engine::Query<const engine::GlobalTransform, engine::With<ZoneAudio>> listeners,
                SoundInstances instances);

}  // namespace quorvex_render::audio
