/*
 * Turns PlaySound requests into playing sounds and runs the music and ambience of the area the
 * listener stands in. start_sounds hands each request to a background task that reads and checks
 * the bytes; finish_sounds polls the tasks, reuses or adds the audio asset and spawns a child that
 * plays it under the requesting entity. zone_audio makes its own requests the same way and judges
 * from those children whether a track is still playing. The sound cache is shared between
 * finish_sounds and release_idle_sounds, which trims assets that are not in use.
 */
#include "quorvex_render/audio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "log.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::audio {

namespace {

constexpr const char* LOG_TARGET = "quorvex_render::audio";
constexpr uint32_t KIT_LOOP_FLAG = 0x200;
constexpr float CHECK_INTERVAL = 0.5f;
constexpr double TRACK_LOAD_WINDOW = 5.0;
constexpr double ZONE_CHANGE_PAUSE = 2.0;
constexpr float CHUNK_EDGE = -33.33333f;

std::shared_ptr<spdlog::logger> log() { return detail::logger(LOG_TARGET); }

engine::audio::Channel engine_channel(SoundChannel c) {
    switch (c) {
        case SoundChannel::Music: return engine::audio::Channel::Music;
        case SoundChannel::Ambience: return engine::audio::Channel::Ambience;
        // Effects leaves the switch and shares the final return with values outside the enum.
        case SoundChannel::Effects: break;
    }
    return engine::audio::Channel::Effects;
}

// The decoder's complaint about bytes that pass the format test, if any.
std::optional<std::string> decode_error(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    auto decoder = engine::audio::Decoder::open(bytes);
    if (decoder) return std::nullopt;
    return decoder.error();
}

// The pointer is borrowed from the install. Work that outlives the system call has to copy the
// shared pointer instead, as start_sounds does.
const quorvex_data::GameData* game_data(const std::optional<engine::Res<loading::OpenedInstall>>& install) {
    return install && (*install)->game_data ? (*install)->game_data.get() : nullptr;
}

// The held entity may already have been despawned elsewhere, so it is looked up first. The slot is
// emptied in either case.
void despawn_if_present(engine::Commands& cmds, std::optional<engine::Entity>& held) {
    if (held && cmds.world().contains(*held)) cmds.entity(*held).despawn();
    held.reset();
}

// Also false for a holder that has no children yet, as while its sound is still loading; callers
// must tell that apart from a finished track themselves.
bool has_playing_child(const engine::Query<const engine::Children>& children,
                       const SoundInstances& instances, engine::Entity e) {
    auto kids = children.get(e);
    if (!kids) return false;
    const auto& list = std::get<0>(*kids).list;
    return std::any_of(list.begin(), list.end(), [&](engine::Entity c) { return instances.contains(c); });
}

// A night kit of 0 means none is set, so (12, 0) gives 12 at night as well.
uint32_t day_or_night(std::pair<uint32_t, uint32_t> kits, bool night) {
    return night && kits.second != 0 ? kits.second : kits.first;
}

}  // namespace

engine::EntityCommands spawn_one_shot(engine::Commands& cmds, const PlaySound& sound) {
    return cmds.spawn(sound, DespawnWhenDone{});
}

float AudioSettings::channel(SoundChannel c) const {
    switch (c) {
        case SoundChannel::Music: return music;
        case SoundChannel::Ambience: return ambience;
        case SoundChannel::Effects: break;
    }
    return effects;
}

float sound_volume(const AudioSettings& settings, const SoundInstance& sound) {
    return settings.master * settings.channel(sound.channel) * sound.volume;
}

// The state steps with wrapping 32-bit arithmetic. Its top 24 bits fit a float exactly, so the
// result is at least 0 and stays below 1; from state 0 the first value is about 0.236.
float PickRandom::next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

// Picks an index in proportion to frequency, with 0 counted as 1 so that such an entry can still
// be chosen. Frequencies 0, 2, 1 weigh 1, 2, 1, total 4; fraction 0.5 gives target 2, the first
// entry takes off 1, and the remaining 1 is below 2, so index 1 is returned.
std::optional<size_t> pick_entry(const std::vector<quorvex_data::SoundKitFile>& files, float fraction) {
    if (files.empty()) return std::nullopt;
    auto weight = [](const quorvex_data::SoundKitFile& f) { return f.frequency == 0 ? 1u : f.frequency; };
    uint32_t total = 0;
    for (const auto& f : files) total += weight(f);
    // The cap keeps a fraction of 1 from reaching the total itself: with total 4 the product is
    // 3.996, not 4.
    uint32_t target = saturate<uint32_t>(static_cast<float>(total) * std::clamp(fraction, 0.0f, 0.999f));
    for (size_t i = 0; i < files.size(); ++i) {
        const uint32_t w = weight(files[i]);
        if (target < w) return i;
        target -= w;
    }
    // Only reachable when the weights' sum wrapped: the last entry is as far as the walk goes.
    return files.size() - 1;
}

// A file id takes precedence over the kit and plays at volume 1 without looping. For a kit, the
// fraction chooses one entry, and volume and looping come from the kit's data. Failures come back
// as text, which finish_sounds logs.
SoundOutcome load_sound(const quorvex_data::GameData& data, std::optional<uint32_t> file, uint32_t kit,
                        float fraction) {
    const auto& storage = data.storage();
    if (file) {
        auto read = storage.read(*file);
        if (!read) return platform::err(fmt::format("sound file {}: {}", *file, read.error().text()));
        if (!engine::audio::is_audio(*read)) return platform::err(fmt::format("sound file {} is not Ogg/MP3/WAV", *file));
        auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
        if (auto bad = decode_error(bytes)) return platform::err(fmt::format("sound file {}: {}", *file, *bad));
        return PreparedSound{std::move(bytes), *file, 1.0f, false};
    }
    auto info = quorvex_data::sound_kit(data, kit);
    if (!info) return platform::err(info.error().to_string());
    // The usage log records files looked up by path: read every entry once through its path so
    // that the log holds the whole kit.
    if (storage.usage_log_enabled())
        for (const auto& f : info->files) {
            if (auto path = storage.path_of(f.file_data_id)) (void)storage.read_path(*path);
            else (void)storage.read(f.file_data_id);
        }
    const auto picked = pick_entry(info->files, fraction);
    if (!picked) return platform::err(fmt::format("sound kit {} has no files", kit));
    const auto& entry = info->files[*picked];
    auto read = storage.read(entry.file_data_id);
    if (!read) return platform::err(fmt::format("sound kit {}: {}", kit, read.error().text()));
    if (!engine::audio::is_audio(*read))
        return platform::err(fmt::format("sound kit {}: file {} is not Ogg/MP3/WAV", kit, entry.file_data_id));
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*read));
    if (auto bad = decode_error(bytes))
        return platform::err(fmt::format("sound kit {}: file {}: {}", kit, entry.file_data_id, *bad));
    // Kit and entry volumes multiply, so 0.5 and 0.8 give 0.4. The loop flag belongs to the whole
    // kit, whichever entry was picked.
    return PreparedSound{std::move(bytes), entry.file_data_id, info->volume * entry.volume,
                         (info->flags & KIT_LOOP_FLAG) != 0};
}

platform::Result<quorvex_data::ZoneSounds, std::string> load_zone_sounds(const quorvex_data::GameData& data,
                                                                        uint32_t area_id) {
    auto found = quorvex_data::load_zone_music(data, area_id);
    if (!found) return platform::err(found.error().to_string());
    return std::move(*found);
}

std::string zone_sounds_debug(const quorvex_data::ZoneSounds& s) {
    return fmt::format("ZoneSounds {{ area_id: {}, music: [{}, {}], ambience: [{}, {}], music_silence: ({}, {}) }}",
                       s.area_id, s.music.first, s.music.second, s.ambience.first, s.ambience.second,
                       s.music_silence.first, s.music_silence.second);
}

// Night runs from 18:00 up to but not including 6:00, so 18.0 is night and 6.0 is day.
bool is_night(float hour) { return hour < 6.0f || hour >= 18.0f; }

// Turns a range in milliseconds into a pause in seconds, with the fractional part of the clock
// choosing the place in the range. For (10000, 30000) at 12.25 s the fraction 0.25 gives 5000 +
// 10000 ms, or 15 s. A reversed range uses its first value, and the pause is at least 5 s.
double music_silence(std::pair<uint32_t, uint32_t> silence_ms, double now) {
    const auto [lo, hi] = silence_ms;
    const double span = hi < lo ? 0.0 : static_cast<double>(hi - lo);
    const double f = now - std::floor(now);
    return std::max(5.0, (f * span + static_cast<double>(lo)) / 1000.0);
}

// The edge is negative, so keys grow as coordinates fall, and z supplies the first part of the
// key. For x = 10, z = -50 the quotients are -0.3 and 1.5, which round up to the key {2, 0}.
terrain::ChunkKey zone_chunk_key(float x, float z) {
    return {saturate<int32_t>(std::ceil(z / CHUNK_EDGE)), saturate<int32_t>(std::ceil(x / CHUNK_EDGE))};
}

void start_sounds(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                  engine::Query<engine::Entity, const PlaySound, engine::Without<SoundTask>> requests,
                  engine::Local<PickRandom> random) {
    if (!game_data(install)) return;
    const std::shared_ptr<quorvex_data::GameData> data = (*install)->game_data;
    for (auto [e, request] : requests) {
        const float fraction = random->next();
        // The task copies the shared pointer and the request's fields, so it does not depend on
        // the entity or the install resource staying alive.
        auto task = engine::async_compute_pool().spawn(
            [data, file = request.file, kit = request.kit, fraction] { return load_sound(*data, file, kit, fraction); });
        // SoundTask takes the entity out of this system's query, so one request starts one load.
        cmds.entity(e).insert(SoundTask{std::move(task)});
    }
}

void finish_sounds(engine::Commands cmds, engine::Res<AudioSettings> settings, engine::ResMut<SoundCache> cache,
                   std::optional<engine::ResMut<engine::audio::AudioAssets>> assets, LoadingSounds requests,
                   VoicelessSounds voiceless, MarkedHolders holders, SoundInstances instances) {
    // A child whose sound would not start (the engine took its player away) plays nothing.
    for (auto [child] : voiceless) cmds.entity(child).despawn();
    // A marked holder goes once none of its children is a sound instance.
    for (auto [holder, kids] : holders) {
        const bool playing = kids && std::any_of(kids->list.begin(), kids->list.end(),
                                                 [&](engine::Entity c) { return instances.contains(c); });
        if (!playing) cmds.entity(holder).despawn();
    }
    // Without audio assets the tasks are left unpolled and keep their results for a later run.
    if (!assets) return;
    // The counter serves as a timestamp: sounds started in this run carry its value and are spared
    // by the trimming at the end.
    ++cache->frame;
    for (auto [e, request, task, marked] : requests) {
        auto done = task.bypass_change_detection().task.poll();
        if (!done) continue;
        // Both components must go. With PlaySound left behind, start_sounds would match the entity
        // again and load the same sound once more.
        cmds.entity(e).remove<SoundTask>().remove<PlaySound>();
        SoundOutcome outcome = done->ok() ? std::move(done->value()) : SoundOutcome(platform::err(done->error().text));
        if (!outcome) {
            log()->warn("{}", outcome.error());
            // An unmarked holder survives a failed load; zone_audio clears away its own music
            // holder that way.
            if (marked) cmds.entity(e).despawn();
            continue;
        }
        PreparedSound& prepared = outcome.value();
        engine::audio::AudioHandle handle;
        // A file already held as an asset is reused and the freshly read bytes are dropped. The
        // asset has to be checked too, since the cache can still list a handle whose asset is
        // gone.
        if (auto it = cache->handles.find(prepared.file); it != cache->handles.end() && (*assets)->contains(it->second)) {
            handle = it->second;
        } else {
            handle = (*assets)->add(std::move(prepared.bytes));
            cache->handles.insert_or_assign(prepared.file, handle);
        }
        cache->played.insert_or_assign(prepared.file, cache->frame);
        // Either the request or the kit can ask for looping; neither can switch off the other's
        // wish.
        const bool loop = request.looping || prepared.kit_loop;
        const SoundInstance instance{prepared.volume, request.channel};
        engine::audio::PlaybackSettings playback;
        playback.mode = loop ? engine::audio::PlaybackMode::Loop : engine::audio::PlaybackMode::Despawn;
        playback.volume = sound_volume(*settings, instance);
        playback.spatial = request.spatial;
        playback.channel = engine_channel(request.channel);
        if (request.start > 0.0f) playback.start_position = request.start;
        auto child = cmds.spawn(instance, engine::Transform{}, engine::GlobalTransform{}, playback);
        // Music and ambience stream; a stream has no start offset or placement, so such a request
        // plays whole like an effect.
        const bool stream = request.channel != SoundChannel::Effects && !request.spatial && !(request.start > 0.0f);
        if (stream) child.insert(engine::audio::MusicStream{handle, loop, playback.volume, playback.channel});
        else child.insert(engine::audio::AudioPlayer{handle});
        child.set_parent(e);
    }
    // Trimming comes after the loop so that every sound started above already has its new
    // timestamp.
    release_idle_sounds(*cache, **assets);
}

// Idle sounds may together hold up to idle_bytes; beyond that the longest unplayed are removed
// until the rest fits. With a limit of 10 and idle sizes 6, 5, 4 from oldest to newest, the total
// 15 drops to 9 after the first removal and the other two stay.
void release_idle_sounds(SoundCache& cache, engine::audio::AudioAssets& assets) {
    struct Idle {
        uint64_t played;
        uint32_t file;
        std::size_t bytes;
    };
    std::vector<Idle> idle;
    std::size_t total = 0;
    for (auto it = cache.handles.begin(); it != cache.handles.end();) {
        const auto [file, handle] = *it;
        // An asset removed elsewhere leaves a stale handle, so its entries in both maps are erased
        // together.
        if (!assets.contains(handle)) {
            cache.played.erase(file);
            it = cache.handles.erase(it);
            continue;
        }
        ++it;
        const auto played = cache.played.find(file);
        const uint64_t when = played == cache.played.end() ? 0 : played->second;
        // A sound started in this run may not count as in use yet, so its timestamp protects it as
        // well. Sounds skipped here do not count towards the limit.
        if (when == cache.frame || assets.in_use(handle)) continue;
        idle.push_back({when, file, assets.held_bytes(handle)});
        total += idle.back().bytes;
    }
    if (total <= cache.idle_bytes) return;
    std::sort(idle.begin(), idle.end(), [](const Idle& a, const Idle& b) { return a.played < b.played; });
    for (const Idle& sound : idle) {
        if (total <= cache.idle_bytes) break;
        // The asset is removed first because the handle needed for that is looked up in the map
        // entry erased next.
        assets.remove(cache.handles.at(sound.file));
        cache.handles.erase(sound.file);
        cache.played.erase(sound.file);
        total -= sound.bytes;
    }
}

void apply_volumes(engine::Res<AudioSettings> settings,
                   engine::Query<const SoundInstance, engine::audio::AudioSink> sinks) {
    // New sounds get their volume in finish_sounds, so existing sinks need work only when the
    // settings change.
    if (!settings.is_changed()) return;
    for (auto [instance, sink] : sinks) sink->set_volume(sound_volume(*settings, instance));
}

// Each run applies a finished area load, checks night and area at intervals, and then brings the
// ambience and music holders in line with the state. That order lets a new kit or a change to
// night take effect in the same run.
void zone_audio(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                std::optional<engine::Res<sky::TimeOfDay>> time_of_day,
                std::optional<engine::Res<loading::OpenedInstall>> install, engine::Res<terrain::TerrainHeights> terrain,
                engine::ResMut<ZoneAudioState> state_mut, engine::Query<const engine::Children> children,
                engine::Query<const engine::GlobalTransform, engine::With<ZoneAudio>> listeners,
                SoundInstances instances) {
    if (!game_data(install) || !time || !time_of_day) return;
    // Writing past change detection keeps the routine countdown from marking the state as changed;
    // set_changed is called by hand where it matters.
    ZoneAudioState& state = state_mut.bypass_change_detection();
    std::optional<glm::vec3> listener;
    for (auto [global] : listeners) {
        listener = global.translation();
        break;
    }
    if (!listener) {
        // With no listener the zone falls silent. The test makes this happen once, not on every
        // run without a listener.
        if (state.ambience_entity || state.music_entity || state.area) {
            despawn_if_present(cmds, state.ambience_entity);
            despawn_if_present(cmds, state.music_entity);
            state.area.reset();
            // Dropping the task keeps a late result from bringing back the sounds of an area that
            // was left.
            state.task.reset();
            state.sounds = {};
            state_mut.set_changed();
        }
        return;
    }
    const double now = (*time)->elapsed_secs();
    bool changed = false;

    if (state.task) {
        if (auto done = state.task->poll()) {
            state.task.reset();
            changed = true;
            auto outcome = done->ok() ? std::move(done->value())
                                      : platform::Result<quorvex_data::ZoneSounds, std::string>(
                                            platform::err(done->error().text));
            if (!outcome) {
                // After a failed load the previous sounds stay in force. The area was recorded
                // when the load began, so it is not requested again until a check finds a
                // different one.
                log()->warn("zone audio: {}", outcome.error());
            } else {
                const quorvex_data::ZoneSounds previous = state.sounds;
                state.sounds = *outcome;
                // Only a kit pair that differs is stopped, so ambience or music shared by two
                // neighbouring areas plays on across the border.
                if (state.sounds.ambience != previous.ambience) despawn_if_present(cmds, state.ambience_entity);
                if (state.sounds.music != previous.music) {
                    despawn_if_present(cmds, state.music_entity);
                    state.next_music = now + ZONE_CHANGE_PAUSE;
                }
                log()->debug("zone audio: area {} {}", state.sounds.area_id, zone_sounds_debug(state.sounds));
            }
        }
    }

    state.check_timer -= (*time)->delta_secs();
    if (state.check_timer <= 0.0f) {
        state.check_timer = CHECK_INTERVAL;
        changed = true;
        const bool night = is_night((*time_of_day)->hours);
        if (night != state.night) {
            state.night = night;
            // The block below starts the ambience for the new time of day. Music is left to
            // finish, and only the next track follows the change.
            despawn_if_present(cmds, state.ambience_entity);
        }
        const terrain::ChunkKey key = zone_chunk_key(listener->x, listener->z);
        if (const auto* chunk = terrain->chunk_at(key.i, key.j)) {
            const uint32_t area = chunk->area_id;
            // One load runs at a time. If the listener crosses into another area meanwhile, the
            // recorded area still differs at a check after the load ends, and the new one is
            // requested then.
            if ((!state.area || *state.area != area) && !state.task) {
                state.area = area;
                state.task = engine::async_compute_pool().spawn(
                    [data = (*install)->game_data, area] { return load_zone_sounds(*data, area); });
            }
        }
    }

    // An ambience holder despawned from outside is replaced.
    if (state.ambience_entity && !cmds.world().contains(*state.ambience_entity)) state.ambience_entity.reset();
    const uint32_t ambience = day_or_night(state.sounds.ambience, state.night);
    if (!state.ambience_entity && ambience != 0) {
        PlaySound request;
        request.kit = ambience;
        // Ambience has to continue whether or not its kit carries the loop flag.
        request.looping = true;
        request.channel = SoundChannel::Ambience;
        state.ambience_entity = cmds.spawn(request).id();
        changed = true;
    }

    const uint32_t music = day_or_night(state.sounds.music, state.night);
    // next_music has two meanings: with a holder it is the time until which a silent holder is
    // tolerated, and without one it is the earliest start of the next track.
    if (state.music_entity) {
        const engine::Entity holder = *state.music_entity;
        if (!has_playing_child(children, instances, holder)) {
            if (!cmds.world().contains(holder)) {
                // Despawned from outside: the track is over.
                state.music_entity.reset();
                state.next_music = now + music_silence(state.sounds.music_silence, now);
                changed = true;
            } else if (now > state.next_music) {
                // The holder is silent and its loading window has passed, so the track has ended
                // or never started. A track shorter than the window keeps its holder until the
                // window closes.
                cmds.entity(holder).despawn();
                state.music_entity.reset();
                state.next_music = now + music_silence(state.sounds.music_silence, now);
                changed = true;
            }
        }
    } else if (music != 0 && now >= state.next_music) {
        PlaySound request;
        request.kit = music;
        request.channel = SoundChannel::Music;
        state.music_entity = cmds.spawn(request).id();
        // The holder has no playing child while the file loads; this window of 5 s keeps it from
        // being taken for a finished track.
        state.next_music = now + TRACK_LOAD_WINDOW;
        changed = true;
    }
    if (changed) state_mut.set_changed();
}

}  // namespace quorvex_render::audio
