// Audio: sounds decoded from memory (Ogg Vorbis, MP3, WAV), played by entities, spatial sources
// that follow their entity, one listener, channel volumes applied live, and music streams.
//
//   auto sound = world.resource<AudioAssets>().add(bytes);              // once per file
//   commands.spawn(AudioPlayer{sound}, PlaybackSettings::despawn());    // plays, then despawns
//
// Once a sound starts, the entity gets an AudioSink to read and steer it (volume, pause, stop).
// With no audio device the plugin falls back to a silent output, so the app never fails for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.hpp"
#include "platform/result.hpp"

namespace engine::audio {

// Decoded 16-bit PCM.
struct Pcm {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    int sample_rate = 0;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    float seconds() const { return sample_rate ? float(frames()) / float(sample_rate) : 0.0f; }
};

// Whether bytes look like Ogg, MP3 (ID3 tag or frame sync) or WAV.
bool is_audio(std::span<const uint8_t> bytes);
// Decodes a whole file held in memory; mono mixes every channel down to one.
platform::Result<Pcm, std::string> decode(std::span<const uint8_t> bytes, bool mono = false);

// Chunked decoding of one file held in memory (for music streams).
class Decoder {
public:
    static platform::Result<std::unique_ptr<Decoder>, std::string> open(std::shared_ptr<const std::vector<uint8_t>> bytes);
    ~Decoder();
    int channels() const;
    int sample_rate() const;
    // Up to `frames` frames of interleaved samples; fewer (or none) at the end.
    std::vector<int16_t> read(size_t frames);
    void rewind();

private:
    Decoder() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A handle to a sound in AudioAssets; copies share it.
struct AudioHandle {
    uint32_t id = 0;
    bool valid() const { return id != 0; }
    friend bool operator==(AudioHandle, AudioHandle) = default;
};

// The sounds the app holds, as encoded bytes; decoded on first play and cached (separately for
// spatial playback, which needs one channel). A voice keeps what it plays: a sound removed while
// it plays ends normally, and its samples and output buffer go with its last voice.
class AudioAssets {
public:
    AudioHandle add(std::vector<uint8_t> bytes);
    AudioHandle add(std::shared_ptr<const std::vector<uint8_t>> bytes);
    std::shared_ptr<const std::vector<uint8_t>> bytes(AudioHandle h) const;
    // The decoded sound, from the cache after the first call.
    platform::Result<std::shared_ptr<const Pcm>, std::string> pcm(AudioHandle h, bool mono);
    size_t size() const { return sounds_.size(); }
    size_t decoded_count() const;
    bool contains(AudioHandle h) const { return sounds_.contains(h.id); }
    // Whether a voice plays the sound (holds its decoded samples or streams its bytes).
    bool in_use(AudioHandle h) const;
    // The encoded and decoded bytes the store holds for the sound; 0 for an unknown one.
    size_t held_bytes(AudioHandle h) const;
    size_t held_bytes() const;
    // Forgets the sound; its handle is unknown from then on.
    void remove(AudioHandle h) { sounds_.erase(h.id); }

private:
    struct Entry {
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        std::shared_ptr<const Pcm> stereo, mono;
    };
    std::unordered_map<uint32_t, Entry> sounds_;
    uint32_t next_ = 1;
};

// Which volume channel applies to a sound (ChannelVolumes).
enum class Channel : uint8_t { Effects = 0, Music = 1, Ambience = 2, Interface = 3 };

// Master volume and one volume per channel (linear); changes apply to playing sounds at once.
struct ChannelVolumes {
    float master = 1.0f;
    std::array<float, 4> channels{1.0f, 1.0f, 1.0f, 1.0f};
    float of(Channel c) const { return master * channels[size_t(c)]; }
    friend bool operator==(const ChannelVolumes&, const ChannelVolumes&) = default;
};

enum class PlaybackMode {
    Once,     // play once, keep the entity and its sink
    Loop,     // loop forever
    Despawn,  // play once, then despawn the entity
    Remove,   // play once, then remove the player and the sink
};

struct PlaybackSettings {
    PlaybackMode mode = PlaybackMode::Once;
    float volume = 1.0f;  // linear, times the channel's volume
    float speed = 1.0f;
    bool paused = false;
    bool muted = false;
    bool spatial = false;
    Channel channel = Channel::Effects;
    std::optional<float> start_position;  // seconds
    // Distance model of a spatial sound (inverse distance, clamped).
    float reference_distance = 1.0f;
    float max_distance = 100.0f;
    float rolloff = 1.0f;

    static PlaybackSettings once() { return {}; }
    static PlaybackSettings looping() { return with_mode(PlaybackMode::Loop); }
    static PlaybackSettings despawn() { return with_mode(PlaybackMode::Despawn); }
    static PlaybackSettings remove() { return with_mode(PlaybackMode::Remove); }

private:
    static PlaybackSettings with_mode(PlaybackMode m) {
        PlaybackSettings s;
        s.mode = m;
        return s;
    }
};

// Plays a sound on this entity (with PlaybackSettings; the default plays once).
struct AudioPlayer {
    AudioHandle sound;
};

class Output;
class Voice;

// Added when a sound starts: reads and steers the playing sound. Dropping it stops the sound.
class AudioSink {
public:
    AudioSink() = default;
    explicit AudioSink(std::shared_ptr<Voice> voice) : voice_(std::move(voice)) {}

    float volume() const;
    void set_volume(float v);  // the sound's own linear volume (before the channel volume)
    void pause();
    void play();
    bool is_paused() const;
    void stop();
    bool finished() const;
    // Seconds played so far.
    float position() const;
    const Voice* voice() const { return voice_.get(); }

private:
    std::shared_ptr<Voice> voice_;
};

// Marks the entity whose global transform is the listener (the camera); the ears sit on its local
// x axis at -ear_offset and +ear_offset.
struct SpatialListener {
    float ear_offset = 0.15f;
};

// A music stream: decoded in chunks while it plays, never whole.
struct MusicStream {
    AudioHandle sound;
    bool looping = false;
    float volume = 1.0f;
    Channel channel = Channel::Music;
};

// Fades a stream (or any sink) from one volume to another over a duration, then optionally
// despawns the entity (the fading-out half of a cross-fade).
struct VolumeFade {
    float from = 0.0f;
    float to = 1.0f;
    float duration = 1.0f;  // seconds
    float elapsed = 0.0f;
    bool despawn_at_end = false;
};

// Starts `next` as a stream fading in and fades out (then despawns) every other stream of the
// same channel.
void cross_fade(World& world, const MusicStream& next, float seconds);

// The state of the audio output, for diagnostics and tests.
struct AudioOutputInfo {
    bool device = false;    // a real device is open
    bool silent = false;    // no device: a silent output renders nothing audible
    std::string name;
};

struct AudioPlugin : PluginBase<AudioPlugin> {
    // Force the silent output (tests, headless runs); otherwise it is used when no device opens.
    bool silent = false;
    void build(App& app) override;
};

// The output in use (a resource the plugin inserts).
class AudioOutputHandle {
public:
    std::shared_ptr<Output> output;
    // Renders frames of the silent output's mix (stereo, 16-bit) for inspection; empty on a
    // device output.
    std::vector<int16_t> render(size_t frames) const;
    // The output buffers of decoded sounds it holds (diagnostics and tests).
    size_t buffers() const;
};

// Inspection of a playing voice's backend parameters (tests and diagnostics).
struct VoiceState {
    float gain = 0;
    float pitch = 1;
    bool relative = false;
    bool looping = false;
    glm::vec3 position{0.0f};
    float reference_distance = 0, max_distance = 0, rolloff = 0;
};
VoiceState voice_state(const AudioSink& sink);
// The listener's position and orientation (forward, up) as the backend sees them.
struct ListenerState {
    glm::vec3 position{0.0f}, forward{0, 0, -1}, up{0, 1, 0};
};
ListenerState listener_state(const AudioOutputHandle& out);

}  // namespace engine::audio
