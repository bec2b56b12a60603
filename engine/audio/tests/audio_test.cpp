/*
 * Tests decoding, playback, spatial sound, streams and the silent fallback through the real
 * plugin. The inputs are sine tones encoded in memory, so no sound files are needed. Most tests
 * use the silent output, where two clocks move separately: update() runs the systems and advances
 * game time by 0.1 s, while render() advances the mix by the seconds asked for. A test therefore
 * renders past the end of a sound and then updates before it expects the entity to react.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>

#include "engine/audio/audio.hpp"
#include "engine/plugins.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

using namespace engine;
using namespace engine::audio;

namespace {

// A sound file written to memory by libsndfile.
struct MemOut {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t out_len(void* u) { return sf_count_t(static_cast<MemOut*>(u)->bytes.size()); }
// Unlike the reading side this does not clamp, because a write may extend the file from wherever
// pos stands.
sf_count_t out_seek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<MemOut*>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->bytes.size());
    m->pos = base + off;
    return m->pos;
}
sf_count_t out_read(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<MemOut*>(u);
    n = std::max<sf_count_t>(0, std::min(n, sf_count_t(m->bytes.size()) - m->pos));
    std::memcpy(p, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t out_write(const void* p, sf_count_t n, void* u) {
    auto* m = static_cast<MemOut*>(u);
    // The buffer grows only when a write passes its end, so the encoder can go back and overwrite
    // the header without losing what follows.
    if (size_t(m->pos + n) > m->bytes.size()) m->bytes.resize(size_t(m->pos + n));
    std::memcpy(m->bytes.data() + m->pos, p, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t out_tell(void* u) { return static_cast<MemOut*>(u)->pos; }

// A sine tone of `seconds` at 440 Hz.
std::vector<uint8_t> tone(int format, int channels, double seconds, int rate = 44100) {
    MemOut mem;
    SF_VIRTUAL_IO io{out_len, out_seek, out_read, out_write, out_tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &mem);
    EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
    const size_t frames = size_t(seconds * rate);
    std::vector<short> samples(frames * size_t(channels));
    // All channels get the same value, which the mixdown check depends on.
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[f * size_t(channels) + size_t(c)] = short(12000 * std::sin(2 * M_PI * 440 * double(f) / rate));
    sf_writef_short(sf, samples.data(), sf_count_t(frames));
    // Closing completes the file, so the bytes are returned only after it.
    sf_close(sf);
    return mem.bytes;
}

std::vector<uint8_t> wav(int channels, double seconds) { return tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, seconds); }

// Loudness of one channel in interleaved samples, by stepping over the others. A full tone with a
// peak of 12000 gives about 12000 / 1.414 = 8485. No samples give 0 instead of a division by zero.
double rms(const std::vector<int16_t>& s, size_t channel, size_t channels = 2) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < s.size(); i += channels, ++n) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// An app with just the plugins that audio needs, on the silent output and with a fixed time step.
struct AudioApp {
    App app;
    AudioApp() {
        app.add_plugins(TaskPoolPlugin{}).add_plugins(TimePlugin{}).add_plugins(TransformPlugin{});
        // Each update counts as 0.1 s whatever the real time, which makes the fade values exact
        // enough to compare.
        app.insert_resource(TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)));
        AudioPlugin plugin;
        // Forces the loopback output even on a machine with a sound card, since render() returns
        // nothing from a real device.
        plugin.silent = true;
        app.add_plugins(plugin);
    }
    World& world() { return app.world(); }
    AudioHandle add(std::vector<uint8_t> bytes) { return world().resource_ptr<AudioAssets>()->add(std::move(bytes)); }
    std::vector<int16_t> render(double seconds) {
        return world().resource<AudioOutputHandle>()->render(size_t(seconds * 44100));
    }
};

}  // namespace

TEST(AudioDecode, FormatsAndMixdown) {
    auto stereo = decode(wav(2, 0.5));
    ASSERT_TRUE(stereo.ok()) << stereo.error();
    EXPECT_EQ(stereo->channels, 2);
    EXPECT_EQ(stereo->sample_rate, 44100);
    EXPECT_EQ(stereo->frames(), 22050u);
    auto mono = decode(wav(2, 0.5), true);
    ASSERT_TRUE(mono.ok());
    EXPECT_EQ(mono->channels, 1);
    EXPECT_EQ(mono->frames(), 22050u);
    // Frame 100 is sample 100 in mono but sample 100 * 2 = 200 in stereo.
    EXPECT_EQ(mono->samples[100], stereo->samples[200]);  // equal channels mix to themselves

    auto ogg = decode(tone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 0.5));
    ASSERT_TRUE(ogg.ok()) << ogg.error();
    EXPECT_EQ(ogg->channels, 1);
    // Vorbis is lossy, so length and loudness are only checked within bounds.
    EXPECT_NEAR(double(ogg->frames()), 22050.0, 2048.0);
    EXPECT_GT(rms(ogg->samples, 0, 1), 4000.0);

    // Has the right tag and so passes is_audio(), then fails when libsndfile opens it. The four
    // bytes after it already fail at the tag.
    std::vector<uint8_t> broken = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5};
    EXPECT_FALSE(decode(broken).ok());
    EXPECT_FALSE(decode(std::vector<uint8_t>{1, 2, 3, 4}).ok());
}

TEST(AudioDecode, FormatTest) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool audio;
    };
    // Covers each tag at its shortest, then near misses: 0xDF is 1101 1111 and lacks the third
    // sync bit, and the last three are too short for a match.
    const Case cases[] = {
        {{'O', 'g', 'g', 'S'}, true}, {{'I', 'D', '3'}, true},     {{'R', 'I', 'F', 'F'}, true},
        {{0xFF, 0xE0}, true},         {{0xFF, 0xFB, 0x90}, true},  {{0xFF, 0xDF}, false},
        {{'O', 'g', 'g'}, false},     {{0xFF}, false},             {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_audio(c.bytes), c.audio) << c.bytes.size();
}

TEST(AudioPlayback, PlaysOnceThenDespawns) {
    AudioApp a;
    const AudioHandle sound = a.add(wav(1, 0.2));
    const Entity e = a.world().spawn(AudioPlayer{sound}, PlaybackSettings::despawn());
    a.app.update();
    ASSERT_TRUE(a.world().has<AudioSink>(e));
    EXPECT_FALSE(a.world().get<AudioSink>(e)->finished());
    // Half of the 0.2 s sound, so that it is still playing.
    auto first = a.render(0.1);
    EXPECT_GT(rms(first, 0), 1000.0);  // audible on the silent output's mix
    // Runs past the 0.1 s that are left. The entity goes only with the next update, when
    // update_voices() sees the stopped source.
    a.render(0.2);
    a.app.update();
    EXPECT_FALSE(a.world().contains(e));
    EXPECT_LT(rms(a.render(0.1), 0), 1.0);  // silent once done
    // The decoded samples stay in the store after the voice is gone, ready for the next play.
    EXPECT_EQ(a.world().resource<AudioAssets>()->decoded_count(), 1u);
}

// A voice keeps what it plays: a sound removed from the store plays to its end, and its samples
// and output buffer go with its voice; a sound no voice plays holds only what the store keeps.
TEST(AudioPlayback, RemovedSoundsLeaveWithTheirLastVoice) {
    AudioApp a;
    AudioAssets& assets = *a.world().resource_ptr<AudioAssets>();
    const AudioOutputHandle& out = *a.world().resource<AudioOutputHandle>();
    // The same tone added three times gives three separate sounds, so each can be removed and
    // counted alone.
    const AudioHandle kept = a.add(wav(1, 0.2)), removed = a.add(wav(1, 0.2)), streamed = a.add(wav(1, 0.2));
    EXPECT_FALSE(assets.in_use(kept));
    EXPECT_EQ(assets.held_bytes(kept), wav(1, 0.2).size()) << "the encoded bytes alone";
    const Entity first = a.world().spawn(AudioPlayer{kept}, PlaybackSettings::despawn());
    const Entity second = a.world().spawn(AudioPlayer{removed}, PlaybackSettings::despawn());
    // Has no PlaybackSettings, so its entity is expected to stay after the stream ends.
    const Entity stream = a.world().spawn(MusicStream{streamed, false, 1.0f, Channel::Music});
    a.app.update();
    EXPECT_TRUE(assets.in_use(kept) && assets.in_use(removed) && assets.in_use(streamed));
    // 0.2 s at 44.1 kHz is 8820 one-channel samples.
    EXPECT_EQ(assets.held_bytes(kept), wav(1, 0.2).size() + 8820 * sizeof(int16_t)) << "bytes and samples";
    // Only the two static sounds count here; the buffers a stream queues belong to its voice.
    EXPECT_EQ(out.buffers(), 2u);
    assets.remove(removed);
    assets.remove(streamed);
    EXPECT_FALSE(assets.contains(removed));
    EXPECT_EQ(assets.held_bytes(removed), 0u);
    EXPECT_GT(rms(a.render(0.1), 0), 1000.0) << "what was removed still plays";
    a.render(0.2);
    a.app.update();
    // The second update is needed because buffers are swept at the start of an update, before the
    // voices that ended are retired. The removed sound's samples are released in the first and
    // their buffer goes in the second.
    a.app.update();
    EXPECT_FALSE(a.world().contains(first));
    EXPECT_FALSE(a.world().contains(second));
    EXPECT_FALSE(assets.in_use(kept));
    EXPECT_EQ(out.buffers(), 1u) << "the removed sound's buffer went with its voice";
    EXPECT_TRUE(a.world().contains(stream));
    a.world().despawn(stream);
    const Entity again = a.world().spawn(AudioPlayer{kept}, PlaybackSettings::despawn());
    a.app.update();
    EXPECT_TRUE(a.world().has<AudioSink>(again));
    EXPECT_EQ(out.buffers(), 1u) << "the kept sound's buffer serves again";
}

TEST(AudioPlayback, LoopsRemovesAndStartOffset) {
    AudioApp a;
    const AudioHandle sound = a.add(wav(1, 0.2));
    const Entity loop = a.world().spawn(AudioPlayer{sound}, PlaybackSettings::looping());
    const Entity removed = a.world().spawn(AudioPlayer{sound}, PlaybackSettings::remove());
    PlaybackSettings late = PlaybackSettings::once();
    // Leaves 0.05 s of the 0.2 s sound to play.
    late.start_position = 0.15f;
    const Entity offset = a.world().spawn(AudioPlayer{sound}, late);
    a.app.update();
    EXPECT_TRUE(voice_state(*a.world().get<AudioSink>(loop)).looping);
    // Nothing has been rendered yet, so the position is still the start offset.
    EXPECT_NEAR(a.world().get<AudioSink>(offset)->position(), 0.15f, 0.01f);
    // Longer than both one-shots, and it takes the loop round two and a half times.
    a.render(0.5);
    a.app.update();
    ASSERT_TRUE(a.world().contains(loop));
    EXPECT_FALSE(a.world().get<AudioSink>(loop)->finished());
    EXPECT_TRUE(a.world().contains(removed));
    EXPECT_FALSE(a.world().has<AudioSink>(removed));
    // Were the player still there without a sink, the sound would start over.
    EXPECT_FALSE(a.world().has<AudioPlayer>(removed));
    ASSERT_TRUE(a.world().has<AudioSink>(offset));  // Once keeps its sink
    EXPECT_TRUE(a.world().get<AudioSink>(offset)->finished());
    EXPECT_EQ(a.world().resource<AudioAssets>()->decoded_count(), 1u);  // one decode for all three
}

TEST(AudioPlayback, VolumesApplyLive) {
    AudioApp a;
    const AudioHandle sound = a.add(wav(1, 1.0));
    PlaybackSettings music = PlaybackSettings::looping();
    music.channel = Channel::Music;
    music.volume = 0.8f;
    const Entity e = a.world().spawn(AudioPlayer{sound}, music);
    a.app.update();
    EXPECT_FLOAT_EQ(voice_state(*a.world().get<AudioSink>(e)).gain, 0.8f);
    auto volumes = a.world().resource_mut<ChannelVolumes>();
    volumes->master = 0.5f;
    volumes->channels[size_t(Channel::Music)] = 0.5f;
    volumes->channels[size_t(Channel::Effects)] = 0.0f;  // another channel changes nothing here
    a.app.update();
    // 0.8 for the sound, 0.5 for master and 0.5 for the channel make 0.2.
    EXPECT_FLOAT_EQ(voice_state(*a.world().get<AudioSink>(e)).gain, 0.2f);
    a.world().get_mut<AudioSink>(e)->set_volume(0.4f);
    // set_volume() reaches the source only through an update; then 0.4 * 0.25 = 0.1.
    a.app.update();
    EXPECT_FLOAT_EQ(voice_state(*a.world().get<AudioSink>(e)).gain, 0.1f);
    const double loud = rms(a.render(0.1), 0);
    a.world().get_mut<AudioSink>(e)->pause();
    // Unlike a volume change, pausing acts on the source at once, so no update is needed before
    // rendering.
    EXPECT_TRUE(a.world().get<AudioSink>(e)->is_paused());
    a.render(0.02);  // the mixer's short fade-out
    EXPECT_LT(rms(a.render(0.1), 0), loud / 10);
}

TEST(AudioPlayback, SpatialSourcesFollowTheirEntityAndTheListener) {
    AudioApp a;
    const AudioHandle sound = a.add(wav(2, 1.0));  // stereo file, played mono when spatial
    PlaybackSettings spatial = PlaybackSettings::looping();
    spatial.spatial = true;
    spatial.reference_distance = 2.0f;
    spatial.max_distance = 50.0f;
    const Entity source = a.world().spawn(Transform::from_xyz(5, 0, 0), AudioPlayer{sound}, spatial);
    Transform camera = Transform::from_xyz(0, 1, 0);
    const Entity listener = a.world().spawn(camera, SpatialListener{});
    a.app.update();
    a.app.update();
    const VoiceState s = voice_state(*a.world().get<AudioSink>(source));
    EXPECT_FALSE(s.relative);
    // The source takes its position from the entity's global transform.
    EXPECT_EQ(s.position, glm::vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(s.reference_distance, 2.0f);
    EXPECT_FLOAT_EQ(s.max_distance, 50.0f);
    const ListenerState l = listener_state(*a.world().resource<AudioOutputHandle>());
    EXPECT_EQ(l.position, glm::vec3(0, 1, 0));
    // An unrotated listener looks along -Z.
    EXPECT_NEAR(l.forward.z, -1.0f, 1e-6);
    // The source lies to the listener's right: the right channel is louder.
    auto mix = a.render(0.2);
    // Index 1 is the right channel of the interleaved mix.
    EXPECT_GT(rms(mix, 1), 1.5 * rms(mix, 0));
    // Turn the listener around: now the source is on the left.
    a.world().get_mut<Transform>(listener)->rotation = glm::angleAxis(float(M_PI), glm::vec3(0, 1, 0));
    // Raising the source to the listener's height keeps it on the same side and shows that a
    // moving entity takes its voice along.
    a.world().get_mut<Transform>(source)->translation = {5, 1, 0};
    a.app.update();
    EXPECT_EQ(voice_state(*a.world().get<AudioSink>(source)).position, glm::vec3(5, 1, 0));
    auto turned = a.render(0.2);
    EXPECT_GT(rms(turned, 0), 1.5 * rms(turned, 1));

    // The same sound without the spatial setting has to stay fixed to the listener.
    const Entity flat = a.world().spawn(AudioPlayer{sound}, PlaybackSettings::looping());
    a.app.update();
    EXPECT_TRUE(voice_state(*a.world().get<AudioSink>(flat)).relative);
}

TEST(AudioStreams, DecodeInChunksAndCrossFade) {
    AudioApp a;
    const AudioHandle first = a.add(wav(2, 2.0));
    const AudioHandle second = a.add(wav(2, 2.0));
    const Entity e = a.world().spawn(MusicStream{first, false, 1.0f, Channel::Music});
    a.app.update();
    ASSERT_TRUE(a.world().has<AudioSink>(e));
    // The first four pieces last about 0.74 s, so the later rounds are audible only if pump()
    // refilled the queue. Each 0.25 s round uses up 11025 frames, between one and two pieces.
    for (int i = 0; i < 6; ++i) {  // 1.5 s: past the first queued buffers, refilled by updates
        EXPECT_GT(rms(a.render(0.25), 0), 1000.0) << i;
        a.app.update();
    }
    EXPECT_FALSE(a.world().get<AudioSink>(e)->finished());
    EXPECT_EQ(a.world().resource<AudioAssets>()->decoded_count(), 0u);  // never decoded whole

    cross_fade(a.world(), MusicStream{second, true, 0.6f, Channel::Music}, 0.2f);
    a.app.update();  // 0.1 s of fade
    Entity next;
    // cross_fade() does not return the new entity, so it is found as the stream that isn't the old
    // one.
    for (Entity x : a.world().storage<MusicStream>()->entities())
        if (x != e) next = x;
    ASSERT_FALSE(next.is_null());
    // Half of the 0.2 s fade has passed: the new stream is at 0.6 * 0.5 = 0.3 and the old one has
    // come down from 1 to 0.5. This also shows that a stream started in an update is already faded
    // in it.
    EXPECT_NEAR(a.world().get<AudioSink>(next)->volume(), 0.3f, 1e-4);
    EXPECT_NEAR(a.world().get<AudioSink>(e)->volume(), 0.5f, 1e-4);
    a.app.update();
    a.app.update();
    // The outgoing fade despawns its entity at the end, while the incoming one merely loses its
    // VolumeFade and plays on.
    EXPECT_FALSE(a.world().contains(e));
    EXPECT_NEAR(a.world().get<AudioSink>(next)->volume(), 0.6f, 1e-4);
    EXPECT_FALSE(a.world().has<VolumeFade>(next));
}

// Leaves silent at its default, so the result depends on the machine; either kind of output is
// accepted, as long as the app runs.
TEST(AudioOutput, NeverFailsTheApp) {
    App app;
    app.add_plugins(TaskPoolPlugin{}).add_plugins(TimePlugin{}).add_plugins(TransformPlugin{}).add_plugins(AudioPlugin{});
    const auto* info = app.world().resource<AudioOutputInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->device || info->silent);
    // Carries a valid tag, so it gets past is_audio() and fails only on opening.
    const AudioHandle bad = app.world().resource_ptr<AudioAssets>()->add(std::vector<uint8_t>{'R', 'I', 'F', 'F', 0});
    const Entity e = app.world().spawn(AudioPlayer{bad});
    app.update();
    app.update();
    EXPECT_FALSE(app.world().has<AudioPlayer>(e));  // a sound that does not decode is dropped, not retried
    EXPECT_FALSE(app.world().has<AudioSink>(e));
}

TEST(AudioOutput, SoundsWithoutAFreeVoiceEnd) {
    AudioApp a;
    // Keeps the newest 16 messages, so the many loops started first can't pile up lines without
    // limit.
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // Puts the level in front of the text, as the comparison at the end expects.
    sink->set_pattern("%l %v");
    auto previous = spdlog::default_logger();
    auto capture = std::make_shared<spdlog::logger>("voices", sink);
    // The message about a dropped sound is logged at debug level and would otherwise be filtered
    // out.
    capture->set_level(spdlog::level::debug);
    spdlog::set_default_logger(capture);

    const AudioHandle sound = a.add(wav(1, 0.5));
    // Loops hold every voice the output has.
    for (int i = 0; i < 2048; ++i) a.world().spawn(AudioPlayer{sound}, PlaybackSettings::looping());
    a.app.update();
    const Entity effect = a.world().spawn(AudioPlayer{sound}, PlaybackSettings::despawn());
    // The settings are here for update_voices(), which takes the despawn mode from them;
    // start_streams() does not read them.
    const Entity stream = a.world().spawn(MusicStream{sound, false, 1.0f, Channel::Music}, PlaybackSettings::despawn());
    const Entity looping_stream = a.world().spawn(MusicStream{sound, true, 1.0f, Channel::Ambience});
    a.app.update();
    // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
    // the capturing logger in place for later tests.
    spdlog::set_default_logger(previous);
    EXPECT_FALSE(a.world().contains(effect));
    EXPECT_FALSE(a.world().contains(stream));
    // A loop without a voice stays, silent.
    ASSERT_TRUE(a.world().contains(looping_stream));
    // Being finished would be wrong for a loop: without a source it is neither done nor stopped.
    EXPECT_FALSE(a.world().get<AudioSink>(looping_stream)->finished());
    size_t dropped = 0;
    for (const auto& line : sink->last_formatted()) dropped += line.starts_with("debug audio: no free voice, sound dropped");
    // The effect and the two streams account for three lines. Loops that found no source in the
    // first update log the same text, so the count is only a lower bound.
    EXPECT_GE(dropped, 3u);
}
