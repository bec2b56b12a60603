/*
 * Plays sounds through OpenAL for the entities that ask for them. Chained systems give new players
 * and streams a voice wrapped in an AudioSink, advance fades, refill and retire voices, then place
 * the listener. Whole sounds are decoded once per form into the asset store and share one AL
 * buffer, while streams decode piece by piece into buffers of their own. Voices share ownership of
 * the output, so the AL context outlives the last of them. Without a usable device the output
 * falls back to a loopback device that mixes only on request.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/audio/audio.hpp"
#include "engine/plugins.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

namespace engine::audio {

// ---- output ----

class Output {
public:
    // Tries the default device, then the loopback one, and returns an object in each case. A
    // failure to open shows as has_context() being false, not as a null pointer.
    static std::shared_ptr<Output> open(bool force_silent) {
        auto out = std::shared_ptr<Output>(new Output());
        if (!force_silent) {
            if (ALCdevice* dev = alcOpenDevice(nullptr)) {
                // A context that was made but can't be made current also lands in the else branch,
                // where ctx is still in scope and has to be destroyed before the device is closed.
                if (ALCcontext* ctx = alcCreateContext(dev, nullptr); ctx && alcMakeContextCurrent(ctx)) {
                    out->device_ = dev;
                    out->context_ = ctx;
                    out->info_.device = true;
                    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
                    out->info_.name = name ? name : "";
                    spdlog::info("audio: output on {}", out->info_.name);
                    return out;
                } else {
                    if (ctx) alcDestroyContext(ctx);
                    alcCloseDevice(dev);
                }
            }
            spdlog::warn("audio: no audio device, sound is silent");
        }
        out->open_loopback();
        return out;
    }

    // The order matters: buffers are deleted while the context is still current, the context is
    // released before it is destroyed, and the device closes last.
    ~Output() {
        for (auto& [pcm, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
        if (context_) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context_);
        }
        if (device_) alcCloseDevice(device_);
    }

    bool has_context() const { return context_ != nullptr; }
    const AudioOutputInfo& info() const { return info_; }

    // One AL buffer per decoded sound, made on first use and kept while the samples live (in the
    // store or in a voice playing them).
    ALuint buffer_for(const std::shared_ptr<const Pcm>& pcm) {
        // The key is a bare address, which the allocator may hand out again, so a hit counts only
        // if the weak pointer still locks to the very same samples.
        auto it = buffers_.find(pcm.get());
        if (it != buffers_.end()) {
            if (it->second.pcm.lock() == pcm) return it->second.id;
            // Samples gone since the last sweep, and new ones made at their address.
            alDeleteBuffers(1, &it->second.id);
            buffers_.erase(it);
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, pcm->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm->samples.data(),
                     ALsizei(pcm->samples.size() * sizeof(int16_t)), pcm->sample_rate);
        buffers_.emplace(pcm.get(), Buffer{pcm, buffer});
        return buffer;
    }

    // Deletes the buffers of samples that are gone (each frame, before voices start); no source
    // holds them any more, as a voice keeps its samples while it lives and detaches its buffer
    // when it ends.
    void release_unused() {
        std::erase_if(buffers_, [](auto& entry) {
            if (!entry.second.pcm.expired()) return false;
            alDeleteBuffers(1, &entry.second.id);
            return true;
        });
    }
    std::size_t buffer_count() const { return buffers_.size(); }

    // Pulls the next piece of the mix, two interleaved samples per frame: 4410 frames give 8820
    // values, or 0.1 s. Sounds on the loopback device move on only through these calls. With a
    // real device render_ is null and the result is empty.
    std::vector<int16_t> render(size_t frames) {
        if (!render_) return {};
        std::vector<int16_t> out(frames * 2);
        render_(device_, out.data(), ALCsizei(frames));
        return out;
    }

private:
    Output() = default;

    // The silent flag and the name are set before the first attempt, so they hold even if no
    // context comes of it and sounds are skipped.
    void open_loopback() {
        info_.silent = true;
        info_.name = "silent";
        auto open_loop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open_loop || !render_) {
            spdlog::warn("audio: no silent output either, sounds are skipped");
            render_ = nullptr;
            return;
        }
        device_ = open_loop(nullptr);
        // A loopback device has no format of its own, so it is given one here. It has to stay
        // 16-bit stereo to match the int16_t pairs that render() allocates.
        const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                ALC_FREQUENCY, 44100, 0};
        if (device_) context_ = alcCreateContext(device_, attrs);
        // Undoes a half-made output completely. Clearing the pointers keeps the destructor from
        // releasing them a second time and makes has_context() and render() answer that there is
        // nothing to use.
        if (!context_ || !alcMakeContextCurrent(context_)) {
            if (context_) alcDestroyContext(context_);
            if (device_) alcCloseDevice(device_);
            context_ = nullptr;
            device_ = nullptr;
            render_ = nullptr;
        }
    }

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    AudioOutputInfo info_;
    // The weak pointer lets the cache notice that samples are gone without keeping them alive
    // itself.
    struct Buffer {
        std::weak_ptr<const Pcm> pcm;
        ALuint id = 0;
    };
    std::unordered_map<const Pcm*, Buffer> buffers_;
};

std::vector<int16_t> AudioOutputHandle::render(size_t frames) const { return output ? output->render(frames) : std::vector<int16_t>{}; }
size_t AudioOutputHandle::buffers() const { return output ? output->buffer_count() : 0; }

// ---- voices ----

constexpr size_t STREAM_BUFFERS = 4;
// At 44.1 kHz one piece lasts 8192 / 44100 = 0.19 s and four queued pieces about 0.74 s. Updates
// further apart than that let a stream run dry.
constexpr size_t STREAM_FRAMES = 8192;

// One playing sound in one of two forms: static, with the whole sound in a shared buffer, or
// streamed, when decoder_ is set. A source_ of 0 means that no source could be had, and calls on
// the source are then skipped.
class Voice {
public:
    Voice(std::shared_ptr<Output> out, float volume, Channel channel)
        : volume_(volume), channel_(channel), out_(std::move(out)) {
        // Any earlier AL error is cleared first, so that the check after alGenSources sees the
        // result of that call alone.
        if (out_->has_context()) {
            (void)alGetError();
            alGenSources(1, &source_);
            if (alGetError() != AL_NO_ERROR) source_ = 0;
        }
    }
    // The source has to let go of its buffers first, since AL refuses to delete a buffer still
    // attached to a source. Setting AL_BUFFER to 0 also empties a stream's queue. The shared
    // buffer of a static sound is left to Output.
    ~Voice() {
        if (source_) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        if (!stream_buffers_.empty()) alDeleteBuffers(ALsizei(stream_buffers_.size()), stream_buffers_.data());
    }

    // Holding pcm_ keeps release_unused() away from the buffer while the source uses it. A paused
    // start leaves the source in its initial state, which finished() does not take for an end.
    void start_static(const std::shared_ptr<const Pcm>& pcm, const PlaybackSettings& s) {
        pcm_ = pcm;
        length_ = pcm->seconds();
        looping_ = s.mode == PlaybackMode::Loop;
        if (!source_) {
            drop_without_voice();
            return;
        }
        alSourcei(source_, AL_BUFFER, ALint(out_->buffer_for(pcm)));
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        configure(s);
        // An offset set before play takes effect when the source starts.
        if (s.start_position && *s.start_position > 0) alSourcef(source_, AL_SEC_OFFSET, *s.start_position);
        if (!s.paused) alSourcePlay(source_);
        paused_ = s.paused;
    }

    // Looping is left to fill(), which rewinds the decoder. AL_LOOPING would repeat just the
    // pieces in the queue.
    void start_stream(std::unique_ptr<Decoder> decoder, bool looping) {
        decoder_ = std::move(decoder);
        looping_ = looping;
        if (!source_) {
            drop_without_voice();
            return;
        }
        stream_buffers_.resize(STREAM_BUFFERS);
        alGenBuffers(ALsizei(STREAM_BUFFERS), stream_buffers_.data());
        PlaybackSettings s;
        configure(s);
        // A short sound needs fewer than four pieces. Without looping, 8820 frames fill one of
        // 8192 and one of 628, and the third call finds nothing left.
        for (ALuint b : stream_buffers_)
            if (!fill(b)) break;
        alSourcePlay(source_);
    }

    // Refills processed stream buffers; restarts a stream that ran dry before its end.
    void pump() {
        if (!source_ || !decoder_ || done_) return;
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        // A buffer that can't be refilled stays out of the queue, so the queue drains once the
        // decoder has no more to give.
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source_, 1, &b);
            if (!fill(b)) decoded_all_ = true;
        }
        ALint queued = 0, state = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        // An empty queue alone is not the end, as the decoder may still have data. A stopped
        // source with pieces queued has merely starved, and it is started again unless the user
        // paused it.
        if (queued == 0 && decoded_all_) done_ = true;
        else if (state == AL_STOPPED && queued > 0 && !paused_) alSourcePlay(source_);
    }

    // Multiplies the sound's own volume by the channel's: 0.8 * 0.25 = 0.2. A muted voice gets 0
    // but keeps playing, so its position still advances.
    void set_gain(float channel_volume) {
        gain_ = muted_ ? 0.0f : volume_ * channel_volume;
        if (source_) alSourcef(source_, AL_GAIN, gain_);
    }
    // Non-spatial voices ignore this even if their entity has a transform: their position is
    // relative to the listener and has to stay at the origin.
    void set_position(glm::vec3 p) {
        if (source_ && spatial_) alSource3f(source_, AL_POSITION, p.x, p.y, p.z);
    }

    bool finished() const {
        if (done_) return true;
        // For a stream a stopped source may just be waiting for data, so streams end through done_
        // alone, as do voices without a source.
        if (!source_ || decoder_) return false;
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state == AL_STOPPED;
    }

    float volume_ = 1.0f;
    Channel channel_ = Channel::Effects;
    bool paused_ = false;
    bool muted_ = false;
    bool spatial_ = false;
    bool looping_ = false;
    // Set by stop(), by pump() at the end of a stream, or at the start for a one-shot without a
    // source. A static sound that plays out leaves it false and is recognised by its source state.
    bool done_ = false;
    float gain_ = 0.0f;
    float length_ = 0.0f;
    ALuint source_ = 0;

private:
    // No source was free: a one-shot ends at once, a loop stays silent.
    void drop_without_voice() {
        // With no context at all each sound would end up here, so the message is kept for the case
        // where a source was refused.
        if (out_->has_context()) spdlog::debug("audio: no free voice, sound dropped");
        // Being done lets update_voices() retire the entity by its playback mode, just like a
        // sound that played out.
        done_ = !looping_;
    }

    // Sets the source up except for its gain. The muted flag is only stored here, so set_gain()
    // has to run afterwards for it to be heard.
    void configure(const PlaybackSettings& s) {
        spatial_ = s.spatial;
        muted_ = s.muted;
        alSourcef(source_, AL_PITCH, s.speed);
        if (s.spatial) {
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcef(source_, AL_REFERENCE_DISTANCE, s.reference_distance);
            alSourcef(source_, AL_MAX_DISTANCE, s.max_distance);
            alSourcef(source_, AL_ROLLOFF_FACTOR, s.rolloff);
        } else {
            // Non-spatial: fixed at the listener.
            alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source_, AL_POSITION, 0, 0, 0);
            alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        }
    }

    bool fill(ALuint buffer) {
        std::vector<int16_t> samples = decoder_->read(STREAM_FRAMES);
        // If even the rewound decoder gives nothing, the check below ends the call instead of
        // trying for ever.
        if (samples.empty() && looping_) {
            decoder_->rewind();
            samples = decoder_->read(STREAM_FRAMES);
        }
        if (samples.empty()) return false;
        alBufferData(buffer, decoder_->channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                     ALsizei(samples.size() * sizeof(int16_t)), decoder_->sample_rate());
        alSourceQueueBuffers(source_, 1, &buffer);
        return true;
    }

    std::shared_ptr<Output> out_;
    std::shared_ptr<const Pcm> pcm_;  // the samples a static voice plays, its buffer's keeper
    std::unique_ptr<Decoder> decoder_;
    std::vector<ALuint> stream_buffers_;
    // The decoder is exhausted, though queued pieces may still be playing; pump() sets done_ once
    // those are gone too.
    bool decoded_all_ = false;
};

float AudioSink::volume() const { return voice_ ? voice_->volume_ : 0.0f; }
// Only stores the value; the source hears of it when update_voices() next calls set_gain().
void AudioSink::set_volume(float v) {
    if (voice_) voice_->volume_ = v;
}
void AudioSink::pause() {
    if (!voice_) return;
    // The flag is needed besides pausing the source, because pump() checks it before restarting a
    // stream that ran dry.
    voice_->paused_ = true;
    if (voice_->source_) alSourcePause(voice_->source_);
}
void AudioSink::play() {
    if (!voice_) return;
    voice_->paused_ = false;
    if (voice_->source_) alSourcePlay(voice_->source_);
}
bool AudioSink::is_paused() const { return voice_ && voice_->paused_; }
void AudioSink::stop() {
    if (!voice_) return;
    // Stopping the source would not be enough for a stream, whose source state finished() does not
    // consult.
    voice_->done_ = true;
    if (voice_->source_) alSourceStop(voice_->source_);
}
bool AudioSink::finished() const { return !voice_ || voice_->finished(); }
float AudioSink::position() const {
    if (!voice_ || !voice_->source_) return 0.0f;
    float s = 0;
    alGetSourcef(voice_->source_, AL_SEC_OFFSET, &s);
    return s;
}

// Reads the values back from AL instead of the voice's fields, so it shows what the mixer was
// really told. A repeating stream reports looping as false, since AL_LOOPING is not set for it.
// Without a source the defaults come back.
VoiceState voice_state(const AudioSink& sink) {
    VoiceState st;
    const Voice* v = sink.voice();
    if (!v || !v->source_) return st;
    ALint rel = 0, loop = 0;
    alGetSourcef(v->source_, AL_GAIN, &st.gain);
    alGetSourcef(v->source_, AL_PITCH, &st.pitch);
    alGetSourcei(v->source_, AL_SOURCE_RELATIVE, &rel);
    alGetSourcei(v->source_, AL_LOOPING, &loop);
    alGetSource3f(v->source_, AL_POSITION, &st.position.x, &st.position.y, &st.position.z);
    alGetSourcef(v->source_, AL_REFERENCE_DISTANCE, &st.reference_distance);
    alGetSourcef(v->source_, AL_MAX_DISTANCE, &st.max_distance);
    alGetSourcef(v->source_, AL_ROLLOFF_FACTOR, &st.rolloff);
    st.relative = rel == AL_TRUE;
    st.looping = loop == AL_TRUE;
    return st;
}

ListenerState listener_state(const AudioOutputHandle& out) {
    ListenerState st;
    if (!out.output || !out.output->has_context()) return st;
    alGetListener3f(AL_POSITION, &st.position.x, &st.position.y, &st.position.z);
    // AL packs the orientation as the forward vector followed by the up vector.
    float o[6];
    alGetListenerfv(AL_ORIENTATION, o);
    st.forward = {o[0], o[1], o[2]};
    st.up = {o[3], o[4], o[5]};
    return st;
}

// ---- assets ----

AudioHandle AudioAssets::add(std::vector<uint8_t> bytes) {
    return add(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

// Each call takes a new id, even for bytes already stored, so a sound added twice is also decoded
// twice. Decoding waits for the first pcm() call.
AudioHandle AudioAssets::add(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    const uint32_t id = next_++;
    sounds_[id] = Entry{std::move(bytes), nullptr, nullptr};
    return AudioHandle{id};
}

std::shared_ptr<const std::vector<uint8_t>> AudioAssets::bytes(AudioHandle h) const {
    auto it = sounds_.find(h.id);
    return it == sounds_.end() ? nullptr : it->second.bytes;
}

// Decodes on the first request and keeps the result in one of two slots: the channels as the file
// has them, or a mix to mono. The first slot also holds one-channel files, despite its name. A
// failure is not stored, so another call would decode again.
platform::Result<std::shared_ptr<const Pcm>, std::string> AudioAssets::pcm(AudioHandle h, bool mono) {
    auto it = sounds_.find(h.id);
    if (it == sounds_.end()) return platform::err(std::string("unknown sound ") + std::to_string(h.id));
    auto& slot = mono ? it->second.mono : it->second.stereo;
    if (!slot) {
        auto decoded = decode(*it->second.bytes, mono);
        if (!decoded) return platform::err(decoded.error());
        slot = std::make_shared<const Pcm>(std::move(*decoded));
    }
    return slot;
}

size_t AudioAssets::decoded_count() const {
    size_t n = 0;
    for (const auto& [id, e] : sounds_) n += (e.stereo ? 1 : 0) + (e.mono ? 1 : 0);
    return n;
}

// The store itself owns one reference to each block, so a count above 1 means that someone else,
// such as a voice or a stream's decoder, shares it. Empty slots count 0.
bool AudioAssets::in_use(AudioHandle h) const {
    auto it = sounds_.find(h.id);
    if (it == sounds_.end()) return false;
    const Entry& e = it->second;
    return e.bytes.use_count() > 1 || e.stereo.use_count() > 1 || e.mono.use_count() > 1;
}

size_t AudioAssets::held_bytes(AudioHandle h) const {
    auto it = sounds_.find(h.id);
    if (it == sounds_.end()) return 0;
    const Entry& e = it->second;
    size_t n = e.bytes ? e.bytes->size() : 0;
    for (const auto* pcm : {e.stereo.get(), e.mono.get()})
        if (pcm) n += pcm->samples.size() * sizeof(int16_t);
    return n;
}

size_t AudioAssets::held_bytes() const {
    size_t n = 0;
    for (const auto& [id, e] : sounds_) n += held_bytes(AudioHandle{id});
    return n;
}

// ---- systems ----

namespace {

// Takes entities that have no sink yet. Inserting the sink removes them from this query, so a
// finished sound that keeps its sink does not start again.
void start_players(Commands commands, ResMut<AudioAssets> assets, Res<AudioOutputHandle> out, Res<ChannelVolumes> volumes,
                   Query<Entity, const AudioPlayer, Opt<const PlaybackSettings>, Without<AudioSink>> players) {
    if (out->output) out->output->release_unused();
    for (auto [e, player, settings_ptr] : players) {
        const PlaybackSettings settings = settings_ptr ? *settings_ptr : PlaybackSettings{};
        // Spatial sounds ask for the mono form because AL places only one-channel buffers in
        // space. Filling the decode cache is not reported as a change to the store.
        auto pcm = assets.bypass_change_detection().pcm(player.sound, settings.spatial);
        if (!pcm) {
            engine::log_target(engine::AUDIO_DECODER_LOG_TARGET)->warn("audio: {}", pcm.error());
            // Without this a sound that can't be decoded would be tried and logged again on each
            // update.
            commands.entity(e).remove<AudioPlayer>();
            continue;
        }
        auto voice = std::make_shared<Voice>(out->output, settings.volume, settings.channel);
        // Set before the start so that the source does not begin at AL's default gain of 1, and
        // again afterwards because start_static() is what stores the muted flag.
        voice->set_gain(volumes->of(settings.channel));
        voice->start_static(*pcm, settings);
        voice->set_gain(volumes->of(settings.channel));
        commands.entity(e).insert(AudioSink(voice));
    }
}

void start_streams(Commands commands, Res<AudioAssets> assets, Res<AudioOutputHandle> out, Res<ChannelVolumes> volumes,
                   Query<Entity, const MusicStream, Without<AudioSink>> streams) {
    for (auto [e, stream] : streams) {
        // The decoder shares ownership of the encoded bytes, so a stream plays on after its sound
        // is removed from the store.
        auto decoder = Decoder::open(assets->bytes(stream.sound));
        if (!decoder) {
            engine::log_target(engine::AUDIO_DECODER_LOG_TARGET)->warn("audio: {}", decoder.error());
            commands.entity(e).remove<MusicStream>();
            continue;
        }
        auto voice = std::make_shared<Voice>(out->output, stream.volume, stream.channel);
        voice->start_stream(std::move(*decoder), stream.looping);
        voice->set_gain(volumes->of(stream.channel));
        commands.entity(e).insert(AudioSink(voice));
    }
}

void fade_volumes(Commands commands, Res<Time> time, Query<Entity, VolumeFade, AudioSink> fades) {
    for (auto [e, fade, sink] : fades) {
        VolumeFade& f = fade.bypass_change_detection();
        f.elapsed += time->delta_secs();
        // Fading from 0 to 0.6 over 0.2 s gives k = 0.5 and a volume of 0.3 after 0.1 s. A
        // duration of zero goes straight to the end value instead of dividing by it.
        const float k = f.duration > 0 ? std::clamp(f.elapsed / f.duration, 0.0f, 1.0f) : 1.0f;
        sink.bypass_change_detection().set_volume(f.from + (f.to - f.from) * k);
        if (k >= 1.0f) {
            if (f.despawn_at_end) commands.entity(e).despawn();
            else commands.entity(e).remove<VolumeFade>();
        }
    }
}

void update_voices(Commands commands, Res<ChannelVolumes> volumes,
                   Query<Entity, const AudioSink, Opt<const GlobalTransform>, Opt<const PlaybackSettings>> sinks) {
    for (auto [e, sink, global, settings] : sinks) {
        auto* voice = const_cast<Voice*>(sink.voice());
        if (!voice) continue;
        // Comes before the finished() test below, because pump() is what marks a stream as done.
        voice->pump();
        voice->set_gain(volumes->of(voice->channel_));
        if (global) voice->set_position(global->translation());
        if (voice->finished() && !voice->looping_) {
            // A stream without PlaybackSettings counts as Once: its entity and its finished sink
            // stay.
            const PlaybackMode mode = settings ? settings->mode : PlaybackMode::Once;
            if (mode == PlaybackMode::Despawn) {
                commands.entity(e).despawn();
            } else if (mode == PlaybackMode::Remove) {
                // The start components go along with the sink; left in place, they would make the
                // start systems play the sound again.
                commands.entity(e).remove<AudioPlayer>().remove<AudioSink>().remove<MusicStream>();
            }
        }
    }
}

void update_listener(Res<AudioOutputHandle> out, Query<const GlobalTransform, const SpatialListener> listeners) {
    if (!out->output || !out->output->has_context()) return;
    for (auto [global, listener] : listeners) {
        const glm::vec3 right = glm::vec3(global.matrix[0]);
        const glm::vec3 up = glm::normalize(glm::vec3(global.matrix[1]));
        // The view direction is the local -Z axis, hence the minus sign. Normalising takes out any
        // scale in the transform.
        const glm::vec3 forward = -glm::normalize(glm::vec3(global.matrix[2]));
        const glm::vec3 centre = global.translation();
        // The listener sits between the two ears.
        const glm::vec3 left_ear = centre - right * listener.ear_offset, right_ear = centre + right * listener.ear_offset;
        const glm::vec3 p = (left_ear + right_ear) * 0.5f;
        alListener3f(AL_POSITION, p.x, p.y, p.z);
        const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, orientation);
        break;  // one listener
    }
}

}  // namespace

void cross_fade(World& world, const MusicStream& next, float seconds) {
    std::vector<Entity> others;
    // The streams are gathered first, so the world is not changed while its storage is walked and
    // the new stream is not among those faded out.
    if (auto* s = world.storage<MusicStream>())
        for (Entity e : s->entities())
            if (s->get(e)->channel == next.channel) others.push_back(e);
    for (Entity e : others) {
        // Fading from the sink's present volume avoids a jump when a stream is caught in the
        // middle of another fade. A stream that has not started yet has no sink, so its
        // component's volume is used.
        const AudioSink* sink = world.get<AudioSink>(e);
        world.insert(e, VolumeFade{sink ? sink->volume() : world.get<MusicStream>(e)->volume, 0.0f, seconds, 0.0f, true});
    }
    MusicStream fresh = next;
    // The wanted volume is saved before it is zeroed, as the stream has to start silent and fade
    // up to it.
    const float target = fresh.volume;
    fresh.volume = 0.0f;
    world.spawn(fresh, VolumeFade{0.0f, target, seconds, 0.0f, false});
}

void AudioPlugin::build(App& app) {
    app.init_resource<AudioAssets>();
    app.init_resource<ChannelVolumes>();
    auto output = Output::open(silent);
    app.insert_resource(output->info());
    app.insert_resource(AudioOutputHandle{output});
    // Running after transform propagation gives sources and listener the positions of this update.
    // The chain order lets a voice started now be faded and given its gain in the same update.
    app.add_systems(POST_UPDATE, group(sys<&start_players>(), sys<&start_streams>(), sys<&fade_volumes>(),
                                       sys<&update_voices>(), sys<&update_listener>())
                                     .chain()
                                     .after(TRANSFORM_PROPAGATE));
}

}  // namespace engine::audio
