// Sound requests, sound kits and the zone's music and ambience, headless on the engine's silent
// output with sound files written by libsndfile into a synthetic client storage.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "app_helpers.hpp"
#include "engine/audio/audio.hpp"
#include "engine/plugins.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "fixtures.hpp"
#include "quorvex_data/sounds.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/plugin.hpp"
#include "support/data.hpp"

namespace {

using namespace quorvex_render;
using namespace quorvex_render::audio;
using quorvex_data::SoundKitFile;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// A 440 Hz tone written by libsndfile in the given container.
std::vector<uint8_t> tone_file(int format, double seconds) {
    // libsndfile writes to a path here, so the tone goes through a temporary directory that lives
    // until the bytes have been read back.
    support::casc::TempDir dir;
    const auto path = (dir.path() / "tone").string();
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
    // With no handle to ask, libsndfile reports the failed open through a null argument.
    if (!sf) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<short> samples(size_t(seconds * info.samplerate));
    // 0.1254 is the phase step per sample, about 2 * pi * 440 / 22050. The amplitude of 8000 stays
    // well inside 16 bits.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(8000 * std::sin(double(i) * 0.1254));
    sf_write_short(sf, samples.data(), sf_count_t(samples.size()));
    // Closing finishes the header and writes out buffered data, so the file must be closed before
    // it is read back.
    sf_close(sf);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::vector<uint8_t> wav(double seconds) { return tone_file(SF_FORMAT_WAV | SF_FORMAT_PCM_16, seconds); }
std::vector<uint8_t> ogg(double seconds) { return tone_file(SF_FORMAT_OGG | SF_FORMAT_VORBIS, seconds); }
// Raw bytes without a terminating zero, used for files that are deliberately not playable sounds.
std::vector<uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }

struct Kit {
    uint32_t id;
    float volume;
    uint32_t flags;
    std::vector<SoundKitFile> files;
};

// Sound files, kits and zone tables in one game data.
struct GameFiles {
    support::data::DataFixture fx;
    // Runs on across kits, because the entries of every kit share one table and need distinct row
    // ids.
    uint32_t next_entry = 1;
    TableBuilder kits{"SoundKit"};
    TableBuilder entries{"SoundKitEntry"};
    TableBuilder areas{"AreaTable"};
    TableBuilder music{"ZoneMusic"};
    TableBuilder ambience{"SoundAmbience"};

    GameFiles() {
        // The rows added later give their values by position, so the column order here must match
        // the order used in kit() and area().
        kits.id().column("VolumeFloat", Type::Float).column("Flags", Type::Int);
        entries.id().column("SoundKitID", Type::Int).column("FileDataID", Type::Int).column("Volume", Type::Float)
            .column("Frequency", Type::Int);
        areas.id().column("ZoneMusic", Type::Int).column("AmbienceID", Type::Int);
        music.id().column("Sounds", Type::Int, {.array = 2}).column("SilenceIntervalMin", Type::Int)
            .column("SilenceIntervalMax", Type::Int);
        ambience.id().column("AmbienceID", Type::Int, {.array = 2});
    }
    GameFiles& file(uint32_t id, std::vector<uint8_t> bytes) {
        fx.writer.add(id, std::move(bytes));
        return *this;
    }
    GameFiles& kit(const Kit& k) {
        kits.row(k.id, {k.volume, int64_t(k.flags)});
        for (const auto& f : k.files)
            entries.row(next_entry++, {int64_t(k.id), int64_t(f.file_data_id), f.volume, int64_t(f.frequency)});
        return *this;
    }
    // An area with its own music row (day, night kits, silence) and ambience row.
    GameFiles& area(uint32_t id, std::pair<uint32_t, uint32_t> music_kits, std::pair<uint32_t, uint32_t> ambience_kits,
                    std::pair<uint32_t, uint32_t> silence) {
        // One id serves all three tables: area 12 points to music row 12 and ambience row 12.
        areas.row(id, {int64_t(id), int64_t(id)});
        music.row(id, {Value::ints({music_kits.first, music_kits.second}), int64_t(silence.first), int64_t(silence.second)});
        ambience.row(id, {Value::ints({ambience_kits.first, ambience_kits.second})});
        return *this;
    }
    // The tables are handed to the fixture only here, so kits and areas have to be added before
    // this call.
    std::shared_ptr<quorvex_data::GameData> open() {
        fx.add_table(kits);
        fx.add_table(entries);
        fx.add_table(areas);
        fx.add_table(music);
        fx.add_table(ambience);
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        return *opened;
    }
};

// The render plugin on the silent output, the clock stepping 0.1 s a frame.
struct SoundApp {
    engine::App app;
    explicit SoundApp(std::shared_ptr<quorvex_data::GameData> data) {
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TimePlugin{}).add_plugins(engine::TransformPlugin{});
        // A fixed step makes game time depend on the number of frames and not on the machine: ten
        // updates are one second.
        app.insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)));
        engine::audio::AudioPlugin output;
        output.silent = true;
        app.add_plugins(output);
        app.add_plugins(QuorvexRenderPlugin{});
        // Null data leaves the install resource out, which is how a test gets an app whose game
        // data has not been opened.
        if (data) app.insert_resource(loading::OpenedInstall{std::move(data), std::nullopt});
    }
    engine::World& world() { return app.world(); }
    // Updates until `done` holds (background tasks finish on other threads); false after 400 frames.
    template <class F>
    bool run_until(F done) {
        // Frames until `done`, for at least 400 frames and up to 20 s of wall time: the background
        // loads run on a pool that a loaded machine can hold up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The two limits are joined by "or", so the loop gives up only after both 400 frames and
        // 20 seconds have passed. With the normal step, 400 frames are 40 seconds of game time.
        for (int i = 0; i < 400 || std::chrono::steady_clock::now() < deadline; ++i) {
            app.update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // run_until with the clock standing still, so that slow background work costs no game time.
    template <class F>
    bool wait_frozen(F done) {
        app.insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(0)));
        const bool reached = run_until(done);
        // The step is put back also when the wait failed, so the rest of a test never runs on a
        // stopped clock.
        app.insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)));
        return reached;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app.update();
    }
    // Lets the silent output play `seconds` of sound.
    void play(double seconds) { world().resource<engine::audio::AudioOutputHandle>()->render(size_t(seconds * 44100)); }
    std::vector<engine::Entity> sound_children(engine::Entity e) {
        std::vector<engine::Entity> out;
        // Other children of the entity are left out, so the counts in the tests are counts of
        // sounds.
        if (const auto* kids = world().get<engine::Children>(e))
            for (engine::Entity c : kids->list)
                if (world().get<SoundInstance>(c)) out.push_back(c);
        return out;
    }
    // The one playing child of a request once its sink exists.
    std::optional<engine::Entity> playing(engine::Entity e) {
        std::optional<engine::Entity> found;
        // The clock stands still, so waiting for a load does not use up the zone's music timers.
        // No child, more than one, or a missing sink keeps it waiting, and the result is empty
        // once run_until gives up.
        wait_frozen([&] {
            auto kids = sound_children(e);
            if (kids.size() == 1 && world().get<engine::audio::AudioSink>(kids[0])) found = kids[0];
            return found.has_value();
        });
        return found;
    }
    double now() { return world().resource<engine::Time>()->elapsed_secs(); }
    ZoneAudioState& zone() { return *world().resource_ptr<ZoneAudioState>(); }
};

// The fraction is scaled by the sum of the weights and walks along the entries. With weights 1, 2,
// 3 the sum is 6: 0.16 gives 0.96 and picks entry 0, 0.17 gives 1.02 and picks entry 1, 0.5 gives
// 3 and picks entry 2.
TEST(SoundPick, WeightsFractionsAndEmptyKits) {
    auto kit = [](std::vector<uint32_t> freqs) {
        std::vector<SoundKitFile> files;
        for (uint32_t f : freqs) files.push_back({100 + uint32_t(files.size()), 1.0f, f});
        return files;
    };
    struct Case {
        std::vector<uint32_t> freqs;
        float fraction;
        size_t expected;
    };
    // A weight of 0 counts as 1. For weights 5 and 0 the sum is thus 6, and 5.5 / 6 reaches entry
    // 1, which could otherwise never play; 0.8 gives 4.8 and stays on entry 0. Fractions outside 0
    // to 1 fall on the first or last entry.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, 0.0f, 0},    {{0, 0, 0, 0}, 0.26f, 1},   {{0, 0, 0, 0}, 0.5f, 2},
        {{0, 0, 0, 0}, 0.76f, 3},   {{0, 0, 0, 0}, 0.9999f, 3}, {{0, 0, 0, 0}, 1.5f, 3},
        {{1, 2, 3}, 0.0f, 0},       {{1, 2, 3}, 0.16f, 0},      {{1, 2, 3}, 0.17f, 1},
        {{1, 2, 3}, 0.49f, 1},      {{1, 2, 3}, 0.5f, 2},       {{1, 2, 3}, 0.9999f, 2},
        {{1, 2, 3}, -0.5f, 0},      {{5, 0}, 5.5f / 6.0f, 1},   {{5, 0}, 0.8f, 0},
    };
    for (const auto& c : cases) {
        auto picked = pick_entry(kit(c.freqs), c.fraction);
        ASSERT_TRUE(picked.has_value()) << c.fraction;
        EXPECT_EQ(*picked, c.expected) << "fraction " << c.fraction << " of " << c.freqs.size() << " entries";
    }
    // 0.9999 counts as 0.999: with 1000 equal entries the last one, not one past it.
    EXPECT_EQ(pick_entry(kit(std::vector<uint32_t>(1000, 1)), 0.9999f), 999u);
    // 0.9985 is under the cap and stays as it is: 998.5 falls on entry 998.
    EXPECT_EQ(pick_entry(kit(std::vector<uint32_t>(1000, 1)), 0.9985f), 998u);
    EXPECT_FALSE(pick_entry({}, 0.5f).has_value());
}

// The generator is deterministic: equal states give equal picks. The state wraps at 32 bits, which
// the unsigned arithmetic here repeats exactly.
TEST(SoundPick, RandomStateAndVolumes) {
    PickRandom r;
    uint32_t x = 0;
    for (int i = 0; i < 5; ++i) {
        x = x * 1664525u + 1013904223u;
        const float f = r.next();
        EXPECT_EQ(r.state, x);
        // Taking the upper 24 bits gives a number that a float holds exactly, so the division
        // cannot round up to 1; the largest result is 16777215 / 16777216.
        EXPECT_EQ(f, float(x >> 8) / 16777216.0f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
    // The state advances before the value is taken, so a fresh generator starts with about 0.236
    // and not with 0.
    EXPECT_EQ(PickRandom{}.next(), float(1013904223u >> 8) / 16777216.0f);

    // The values are master, music, ambience and effects in that order. Each is different, so a
    // volume computed with the wrong channel would show.
    const AudioSettings s{0.8f, 0.5f, 0.25f, 0.9f};
    EXPECT_FLOAT_EQ(sound_volume(s, {0.5f, SoundChannel::Effects}), 0.8f * 0.9f * 0.5f);
    EXPECT_FLOAT_EQ(sound_volume(s, {0.5f, SoundChannel::Music}), 0.8f * 0.5f * 0.5f);
    // A sound's own volume above 1 is not cut: 0.8 * 0.25 * 2 = 0.4.
    EXPECT_FLOAT_EQ(sound_volume(s, {2.0f, SoundChannel::Ambience}), 0.8f * 0.25f * 2.0f);
    EXPECT_EQ(AudioSettings{}, (AudioSettings{1.0f, 0.5f, 0.7f, 1.0f}));
}

// Night runs from 18 up to but not including 6, across midnight.
TEST(ZoneRules, NightSilenceChunksAndDebugText) {
    EXPECT_TRUE(is_night(18.0f));
    EXPECT_TRUE(is_night(5.99f));
    EXPECT_FALSE(is_night(6.0f));
    EXPECT_FALSE(is_night(17.99f));
    EXPECT_TRUE(is_night(0.0f));

    struct Case {
        std::pair<uint32_t, uint32_t> silence;
        double now, expected;
    };
    // The fractional part of the current time serves as the random share between minimum and
    // maximum: at 3.5 the share is 0.5, giving 10 + 0.5 * 10 = 15 seconds. The floor comes last:
    // at 10.25 the result would be 1.25 seconds and becomes 5.
    const std::vector<Case> cases = {
        {{10000, 20000}, 3.5, 15.0},  // half way
        {{10000, 20000}, 7.0, 10.0},  // whole seconds give the minimum
        {{1000, 2000}, 10.25, 5.0},   // below the 5 s floor
        {{9000, 1000}, 7.9, 9.0},     // max < min: the minimum
        {{3000, 1000}, 0.5, 5.0},     // max < min and under the floor
        {{0, 0}, 2.25, 5.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(music_silence(c.silence, c.now), c.expected) << c.now;

    // The first part of the key follows z and the second x, both with the sign turned: z of -40
    // gives 2 and x of -10 gives 1.
    EXPECT_EQ(zone_chunk_key(-10.0f, -40.0f), (terrain::ChunkKey{2, 1}));
    EXPECT_EQ(zone_chunk_key(10.0f, 0.0f), (terrain::ChunkKey{0, 0}));
    // Coordinates far outside the integer range must be clamped, because converting such a float
    // to an integer directly is undefined in C++.
    EXPECT_EQ(zone_chunk_key(-1e30f, 1e30f), (terrain::ChunkKey{INT32_MIN, INT32_MAX}));

    quorvex_data::ZoneSounds z;
    z.area_id = 12;
    z.music = {3, 4};
    z.ambience = {5, 6};
    z.music_silence = {180000, 300000};
    EXPECT_EQ(zone_sounds_debug(z),
              "ZoneSounds { area_id: 12, music: [3, 4], ambience: [5, 6], music_silence: (180000, 300000) }");
}

TEST(SoundRequests, FileAndKitReachAPlayingChild) {
    GameFiles g;
    g.file(7001, wav(0.5)).file(7002, ogg(0.5));
    g.kit({40, 0.5f, 0, {{7002, 0.8f, 1}}});
    SoundApp s(g.open());
    auto& w = s.world();
    // Both a file and a kit are given, to show which one wins. Had kit 40 been used, the volume
    // would be 0.4 and not 1.
    const engine::Entity by_file = w.spawn(PlaySound{.file = 7001, .kit = 40});
    const engine::Entity by_kit = w.spawn(PlaySound{.kit = 40, .channel = SoundChannel::Music});

    auto file_child = s.playing(by_file);
    auto kit_child = s.playing(by_kit);
    ASSERT_TRUE(file_child && kit_child);
    for (engine::Entity e : {by_file, by_kit}) {
        // Both the request and its loading task are gone once the sound plays, so a later frame
        // cannot start it a second time.
        EXPECT_EQ(w.get<PlaySound>(e), nullptr);
        EXPECT_EQ(w.get<SoundTask>(e), nullptr);
    }
    // The file wins over the kit: volume 1, an effect with the whole-sound player.
    EXPECT_EQ(*w.get<SoundInstance>(*file_child), (SoundInstance{1.0f, SoundChannel::Effects}));
    ASSERT_NE(w.get<engine::audio::AudioPlayer>(*file_child), nullptr);
    const auto* fs = w.get<engine::audio::PlaybackSettings>(*file_child);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->mode, engine::audio::PlaybackMode::Despawn);
    // A start of zero is left out of the settings and not passed on as position 0.
    EXPECT_FALSE(fs->start_position.has_value());
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*file_child)->volume(), 1.0f);
    EXPECT_EQ(w.get<engine::ChildOf>(*file_child)->parent, by_file);

    // The kit's music streams at master x music x kit volume x entry volume.
    EXPECT_EQ(*w.get<SoundInstance>(*kit_child), (SoundInstance{0.5f * 0.8f, SoundChannel::Music}));
    const auto* stream = w.get<engine::audio::MusicStream>(*kit_child);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(w.get<engine::audio::AudioPlayer>(*kit_child), nullptr);
    EXPECT_FALSE(stream->looping);
    EXPECT_EQ(stream->channel, engine::audio::Channel::Music);
    // Default settings have master 1 and music 0.5, and the kit gives 0.5 * 0.8 = 0.4, so the sink
    // plays at 0.2.
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*kit_child)->volume(), 1.0f * 0.5f * 0.4f);
    EXPECT_EQ(w.get<engine::audio::PlaybackSettings>(*kit_child)->mode, engine::audio::PlaybackMode::Despawn);
}

TEST(SoundRequests, SpatialStartAndLoopFlag) {
    GameFiles g;
    g.file(7001, wav(1.0));
    // The flag 0x200 on the kit is what makes both sounds loop, as neither request sets looping
    // itself.
    g.kit({41, 1.0f, 0x200, {{7001, 1.0f, 0}}});
    SoundApp s(g.open());
    auto& w = s.world();
    const engine::Entity owner = w.spawn(engine::Transform::from_xyz(3, 4, 5), engine::GlobalTransform{},
                                         PlaySound{.kit = 41, .start = 0.25f, .spatial = true});
    const engine::Entity ambience = w.spawn(PlaySound{.kit = 41, .channel = SoundChannel::Ambience});
    auto child = s.playing(owner);
    auto amb = s.playing(ambience);
    ASSERT_TRUE(child && amb);
    const auto* ps = w.get<engine::audio::PlaybackSettings>(*child);
    EXPECT_EQ(ps->mode, engine::audio::PlaybackMode::Loop);
    EXPECT_TRUE(ps->spatial);
    ASSERT_TRUE(ps->start_position.has_value());
    EXPECT_FLOAT_EQ(*ps->start_position, 0.25f);
    // The child stays at its parent's origin. The voice position checked below, x 3 and z 5,
    // therefore comes from the owner's transform, so the sound goes where the owner goes.
    EXPECT_EQ(*w.get<engine::Transform>(*child), engine::Transform{});
    const auto state = engine::audio::voice_state(*w.get<engine::audio::AudioSink>(*child));
    EXPECT_TRUE(state.looping);
    EXPECT_FALSE(state.relative);
    EXPECT_NEAR(state.position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(state.position.z, 5.0f, 1e-5f);
    // The loop flag loops a stream too, and the sound stays after it has played through.
    const auto* stream = w.get<engine::audio::MusicStream>(*amb);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->looping);
    // Renders 2 seconds of a 1 second sound, with a frame after each step in which a finished
    // sound would be removed.
    for (int i = 0; i < 4; ++i) {
        s.play(0.5);
        s.frames(1);
    }
    EXPECT_EQ(s.sound_children(ambience).size(), 1u);
    EXPECT_EQ(s.sound_children(owner).size(), 1u);
}

TEST(SoundRequests, OneFileOneAssetAndLiveSettings) {
    GameFiles g;
    g.file(7001, wav(1.0));
    SoundApp s(g.open());
    auto& w = s.world();
    const engine::Entity a = w.spawn(PlaySound{.file = 7001, .looping = true});
    const engine::Entity b = w.spawn(PlaySound{.file = 7001, .looping = true});
    auto ca = s.playing(a);
    auto cb = s.playing(b);
    ASSERT_TRUE(ca && cb);
    // Two requests for one file share a single cache entry and one decoded asset, even though the
    // second arrives while nothing has been loaded yet.
    EXPECT_EQ(w.resource<SoundCache>()->handles.size(), 1u);
    EXPECT_EQ(w.resource<engine::audio::AudioAssets>()->size(), 1u);
    EXPECT_EQ(w.get<engine::audio::AudioPlayer>(*ca)->sound, w.get<engine::audio::AudioPlayer>(*cb)->sound);

    // The game's own write stays until the settings change.
    w.get_mut<engine::audio::AudioSink>(*cb)->set_volume(0.1f);
    // Volumes are computed again only when the settings change. Doing it every frame would
    // overwrite the 0.1 set by hand.
    s.frames(2);
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*cb)->volume(), 0.1f);
    {
        auto settings = w.resource_mut<AudioSettings>();
        settings->master = 0.5f;
        settings->effects = 0.6f;
    }
    s.frames(1);
    // Master 0.5 times effects 0.6. The change reaches every playing sound, so the hand-set 0.1 is
    // replaced as well.
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*ca)->volume(), 0.3f);
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*cb)->volume(), 0.3f);
    // A later request takes the settings of its own frame.
    const engine::Entity c = w.spawn(PlaySound{.file = 7001, .looping = true});
    auto cc = s.playing(c);
    ASSERT_TRUE(cc);
    EXPECT_FLOAT_EQ(w.get<engine::audio::AudioSink>(*cc)->volume(), 0.3f);
    EXPECT_EQ(w.resource<engine::audio::AudioAssets>()->size(), 1u);
}

// Sounds played once and over leave the cache and the audio store beyond its idle bound, least
// recently played first; a playing sound stays whatever it holds, and a sound that left plays
// again when asked.
TEST(SoundRequests, FinishedSoundsBeyondTheIdleBoundAreReleased) {
    GameFiles g;
    for (uint32_t f = 7001; f <= 7005; ++f) g.file(f, wav(0.5));
    g.file(7100, wav(1.0));
    SoundApp s(g.open());
    auto& w = s.world();
    SoundCache& cache = *w.resource_ptr<SoundCache>();
    const auto& assets = *w.resource<engine::audio::AudioAssets>();
    // This sound loops for the whole test, so its asset is in use and must not be released,
    // although it is the oldest in the cache.
    const engine::Entity loop = w.spawn(PlaySound{.file = 7100, .looping = true});
    ASSERT_TRUE(s.playing(loop));
    const auto handle_of = [&](uint32_t file) { return cache.handles.at(file); };
    // A held sound counts its encoded bytes plus its decoded samples: half a second at 22050 Hz is
    // 11025 samples of 2 bytes.
    const std::size_t one = wav(0.5).size() + 11025 * sizeof(int16_t);  // bytes and samples
    // Room for exactly two idle sounds, so the third one to finish pushes out the one played
    // longest ago.
    cache.idle_bytes = 2 * one;
    for (uint32_t f = 7001; f <= 7005; ++f) {
        const engine::Entity shot = w.spawn(PlaySound{.file = f}, DespawnWhenDone{});
        ASSERT_TRUE(s.playing(shot)) << f;
        EXPECT_EQ(assets.held_bytes(handle_of(f)), one) << f;
        // The shot is over after three steps of 0.2 seconds. Waiting for its entity to go makes
        // the files finish one after another, which fixes their order of last use.
        ASSERT_TRUE(s.wait_frozen([&] {
            s.play(0.2);
            return !w.contains(shot);
        })) << f;
    }
    s.frames(2);
    EXPECT_EQ(cache.handles.size(), 3u) << "the loop and the two played last";
    EXPECT_EQ(assets.size(), 3u);
    for (uint32_t f : {7100u, 7004u, 7005u}) EXPECT_TRUE(cache.handles.contains(f)) << f;
    // A released sound plays again from a fresh asset.
    const engine::Entity again = w.spawn(PlaySound{.file = 7001, .looping = true});
    const auto child = s.playing(again);
    ASSERT_TRUE(child);
    // The cache lists the file again under the new handle, so the lookup by file and the playing
    // child agree.
    EXPECT_EQ(w.get<engine::audio::AudioPlayer>(*child)->sound, handle_of(7001));
    EXPECT_TRUE(assets.in_use(handle_of(7001)));
}

TEST(SoundRequests, EachFailureWarnsOnceAndLeavesNothing) {
    GameFiles g;
    // The first two are refused because their opening bytes do not identify a known format. The
    // third starts like a WAV file, so it passes that check and fails later, in the decoder.
    g.file(7001, wav(0.5)).file(7010, text("Ogg")).file(7011, {0xFF}).file(7012, text("RIFF and then nothing a decoder wants"));
    g.kit({50, 1.0f, 0, {}});
    g.kit({51, 1.0f, 0, {{7010, 1.0f, 1}}});
    g.kit({52, 1.0f, 0, {{7999, 1.0f, 1}}});
    g.kit({53, 1.0f, 0, {{7012, 1.0f, 1}}});
    auto data = g.open();
    // The expected texts come from the data layer itself, so its wording can change without
    // breaking this test.
    const std::string missing = data->storage().read(7999).error().text();
    const std::string no_row = quorvex_data::sound_kit(*data, 59).error().to_string();
    SoundApp s(data);
    // Starts after the app has been built, because the final count compares all captured lines
    // with the number of cases.
    support::data::LogCapture log("quorvex_render::audio");
    struct Case {
        PlaySound request;
        std::string prefix;  // the warning starts so; the decoder's own words may follow
    };
    const std::vector<Case> cases = {
        {{.file = 7999}, fmt::format("sound file 7999: {}", missing)},
        {{.file = 7010}, "sound file 7010 is not Ogg/MP3/WAV"},
        {{.file = 7011}, "sound file 7011 is not Ogg/MP3/WAV"},
        {{.file = 7012}, "sound file 7012: "},
        {{.kit = 50}, "sound kit 50 has no files"},
        {{.kit = 51}, "sound kit 51: file 7010 is not Ogg/MP3/WAV"},
        {{.kit = 52}, fmt::format("sound kit 52: {}", missing)},
        {{.kit = 53}, "sound kit 53: file 7012: "},
        {{.kit = 59}, no_row},
    };
    auto& w = s.world();
    std::vector<engine::Entity> entities;
    for (const auto& c : cases) entities.push_back(w.spawn(c.request));
    // A failed request loses its PlaySound too, which is what keeps it from being tried again in
    // every frame.
    ASSERT_TRUE(s.run_until([&] {
        return std::none_of(entities.begin(), entities.end(), [&](engine::Entity e) { return w.get<PlaySound>(e); });
    }));
    // Extra frames give a repeated warning the chance to appear before the lines are counted.
    s.frames(3);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(log.count_prefix("warning " + cases[i].prefix), 1u) << cases[i].prefix << "\n" << log.joined();
        EXPECT_TRUE(w.contains(entities[i]));
        EXPECT_EQ(w.get<SoundTask>(entities[i]), nullptr);
        EXPECT_TRUE(s.sound_children(entities[i]).empty()) << cases[i].prefix;
    }
    // The prefix counts above would not notice an unrelated extra line; this total does.
    EXPECT_EQ(log.lines().size(), cases.size()) << log.joined();
    EXPECT_EQ(w.resource<engine::audio::AudioAssets>()->size(), 0u);
}

TEST(SoundRequests, UsageLogRecordsTheWholeKit) {
    GameFiles g;
    g.fx.writer.add(7001, wav(0.2), "sound/a.wav");
    g.fx.writer.add(7002, wav(0.2), "sound/b.wav");
    g.fx.writer.add(7003, wav(0.2), "sound/c.wav");
    g.kit({45, 1.0f, 0, {{7001, 1.0f, 1}, {7002, 1.0f, 1}, {7003, 1.0f, 1}}});
    support::casc::TempDir dir;
    const auto log_path = dir.path() / "usage.txt";
    // The variable has to be set before the storage opens, since that is when the log is switched
    // on. It applies to the whole process, so it is removed on the failing path as well, or later
    // tests would write to this log.
    setenv("QUORVEX_USAGE_LOG", log_path.c_str(), 1);
    std::shared_ptr<quorvex_data::GameData> data;
    try {
        data = g.open();
    } catch (...) {
        unsetenv("QUORVEX_USAGE_LOG");
        throw;
    }
    unsetenv("QUORVEX_USAGE_LOG");
    ASSERT_TRUE(data->storage().usage_log_enabled());
    // Called directly on this thread, without an app. Fraction 0 picks the first entry, 7001, yet
    // the log must name all three files, since another play could pick any of them.
    auto prepared = load_sound(*data, std::nullopt, 45, 0.0f);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->file, 7001u);
    std::ifstream in(log_path);
    const std::string logged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* line : {"7001;sound/a.wav\n", "7002;sound/b.wav\n", "7003;sound/c.wav\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << " in\n" << logged;
}

TEST(SoundRequests, DespawnWhenDone) {
    GameFiles g;
    g.file(7001, wav(0.05)).file(7010, text("Ogg"));
    SoundApp s(g.open());
    auto& w = s.world();
    engine::Entity one_shot, looping, failed;
    {
        // Commands take effect only when the queue is applied, but the ids are known at once and
        // can be kept for the checks below.
        engine::CommandQueue queue;
        engine::Commands cmds(w, queue);
        one_shot = spawn_one_shot(cmds, PlaySound{.file = 7001}).id();
        looping = spawn_one_shot(cmds, PlaySound{.file = 7001, .looping = true}).id();
        failed = spawn_one_shot(cmds, PlaySound{.file = 7010}).id();
        std::vector<std::string> failures;
        queue.apply(w, [&](const auto& error, std::string_view name) {
            failures.push_back(std::string(name) + ": " + error.to_string());
        });
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
    // Has no DespawnWhenDone, to show that a finished sound then takes only its child away.
    const engine::Entity kept = w.spawn(PlaySound{.file = 7001});
    ASSERT_NE(w.get<DespawnWhenDone>(one_shot), nullptr);
    auto child = s.playing(one_shot);
    ASSERT_TRUE(child);
    // Its load runs beside the others' and may land later.
    EXPECT_TRUE(s.wait_frozen([&] { return !w.contains(failed); }));
    ASSERT_TRUE(s.playing(kept));
    // Rendering inside the condition moves the sound on between frames; 0.1 seconds is already
    // longer than the 0.05 second file.
    ASSERT_TRUE(s.run_until([&] {
        s.play(0.1);
        return !w.contains(one_shot);
    }));
    // The playing child goes together with the entity that asked for it.
    EXPECT_FALSE(w.contains(*child));
    // The looping one plays on; the unmarked one-shot's entity stays its owner's.
    s.frames(3);
    EXPECT_TRUE(w.contains(looping));
    EXPECT_EQ(s.sound_children(looping).size(), 1u);
    EXPECT_TRUE(w.contains(kept));
    EXPECT_TRUE(s.sound_children(kept).empty());
}

TEST(SoundRequests, NothingStartsWithoutGameData) {
    SoundApp s(nullptr);
    auto& w = s.world();
    const engine::Entity e = w.spawn(PlaySound{.file = 7001});
    w.spawn(engine::GlobalTransform{}, ZoneAudio{});
    s.frames(5);
    // The request is kept and not failed, so it can still start once the game data has been
    // opened.
    EXPECT_NE(w.get<PlaySound>(e), nullptr);
    EXPECT_EQ(w.get<SoundTask>(e), nullptr);
    EXPECT_FALSE(s.zone().task.has_value());
    EXPECT_FALSE(s.zone().area.has_value());
}

// Zone audio over two terrain chunks: area 12 under (-10, -10), area 13 under (-50, -10).
struct Zone {
    GameFiles g;
    // Optional because the app can be built only after the constructor has filled the game files
    // it opens.
    std::optional<SoundApp> s;
    engine::Entity listener;
    // Kit 66 has no files.
    explicit Zone(std::pair<uint32_t, uint32_t> silence = {10000, 20000}, uint32_t day_music = 60) {
        g.file(7001, wav(0.3));
        for (uint32_t kit : {60u, 61u, 62u, 63u, 64u}) g.kit({kit, 1.0f, 0, {{7001, 1.0f, 1}}});
        g.kit({66, 1.0f, 0, {}});
        // Each pair is a day kit followed by a night kit. Both areas use the same ambience pair
        // but different music, so walking between them should change the music alone.
        g.area(12, {day_music, 61}, {62, 63}, silence);
        g.area(13, {64, 0}, {62, 63}, silence);
        s.emplace(g.open());
        auto& w = s->world();
        auto& terrain = *w.resource_ptr<terrain::TerrainHeights>();
        auto a = fixtures::flat_chunk(1, 1, 0.0f);
        a.area_id = 12;
        auto b = fixtures::flat_chunk(1, 2, 0.0f);
        b.area_id = 13;
        terrain.insert_tile(1, {a, b}, {}, {});
        // Throws because the fatal gtest assertions return from the function and cannot be used in
        // a constructor.
        if (!terrain.chunk_at(1, 1) || !terrain.chunk_at(1, 2)) throw std::runtime_error("chunks not found");
        listener = w.spawn(engine::Transform::from_xyz(-10, 0, -10), engine::GlobalTransform{}, ZoneAudio{});
    }
    engine::World& w() { return s->world(); }
    // Null both when there is no entity and when its request has already been taken up, so a test
    // has to hold the loads back to read it reliably.
    const PlaySound* request(std::optional<engine::Entity> e) { return e ? w().get<PlaySound>(*e) : nullptr; }
    void move_to(float x, float z) { w().get_mut<engine::Transform>(listener)->translation = {x, 0, z}; }
};

TEST(ZoneAudioPlay, DayAndNightKits) {
    struct Case {
        float hour;
        uint32_t music, ambience;
    };
    // A request keeps its PlaySound only until its sound has loaded, so the loads are held back
    // once the zone look-up is queued (the pool takes its work in order) while the requests are read.
    for (const Case c : {Case{18.0f, 61, 63}, Case{5.99f, 61, 63}, Case{6.0f, 60, 62}}) {
        Zone z;
        // Set before the first update, so the first ambience and music are already chosen for this
        // hour.
        z.w().resource_ptr<sky::TimeOfDay>()->hours = c.hour;
        ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().task.has_value(); })) << c.hour;
        // Declared after the zone and so destroyed before it, which frees the pool's workers while
        // the app still exists.
        app_helpers::HeldLoadPool held;
        ASSERT_TRUE(z.s->run_until([&] { return z.request(z.s->zone().ambience_entity) != nullptr; })) << c.hour;
        const PlaySound* amb = z.request(z.s->zone().ambience_entity);
        EXPECT_EQ(*amb, (PlaySound{.kit = c.ambience, .looping = true, .channel = SoundChannel::Ambience})) << c.hour;
        ASSERT_TRUE(z.s->run_until([&] { return z.request(z.s->zone().music_entity) != nullptr; })) << c.hour;
        EXPECT_EQ(*z.request(z.s->zone().music_entity), (PlaySound{.kit = c.music, .channel = SoundChannel::Music}));
        EXPECT_EQ(z.s->zone().area, 12u);
        EXPECT_EQ(z.s->zone().night, c.hour != 6.0f);
    }
    // Turning to night restarts the ambience with the night kit.
    Zone z;
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().ambience_entity.has_value(); }));
    const engine::Entity day = *z.s->zone().ambience_entity;
    // Waits until the day sound has been loaded, because a load still queued when the pool is held
    // could not finish.
    ASSERT_TRUE(z.s->playing(day));
    app_helpers::HeldLoadPool held;
    z.w().resource_ptr<sky::TimeOfDay>()->hours = 20.0f;
    ASSERT_TRUE(z.s->run_until([&] { return !z.w().contains(day); }));
    ASSERT_TRUE(z.s->run_until([&] { return z.request(z.s->zone().ambience_entity) != nullptr; }));
    EXPECT_EQ(z.request(z.s->zone().ambience_entity)->kit, 63u);
}

TEST(ZoneAudioPlay, LookUpLogsAndTrackSilences) {
    support::data::LogCapture log("quorvex_render::audio");
    // The maximum is below the minimum, so the silence is the minimum of 4 seconds, raised to the
    // floor of 5. The result does not depend on the moment the track ends, which keeps the checks
    // below exact.
    Zone z({4000, 2000});
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity.has_value(); }));
    EXPECT_EQ(log.count_prefix("debug zone audio: area 12 ZoneSounds { area_id: 12, music: [60, 61], ambience: "
                               "[62, 63], music_silence: (4000, 2000) }"),
              1u)
        << log.joined();
    const engine::Entity track = *z.s->zone().music_entity;
    ASSERT_TRUE(z.s->playing(track));
    // The track ends: its holder goes after the loading window, then a silence of the minimum.
    ASSERT_TRUE(z.s->run_until([&] {
        // The track is over once 0.3 seconds have been rendered, but the zone lets go of its
        // holder only when the loading window has passed too.
        z.s->play(0.1);
        return !z.s->zone().music_entity;
    }));
    const double ended = z.s->now();
    EXPECT_FALSE(z.w().contains(track));
    EXPECT_DOUBLE_EQ(z.s->zone().next_music, ended + 5.0);
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity.has_value(); }));
    EXPECT_GE(z.s->now(), ended + 5.0);
    // The music returns on the first frame at or after the due time. Frames are 0.1 seconds apart,
    // so the limit allows one frame and half a frame to spare.
    EXPECT_LT(z.s->now(), ended + 5.15);
}

TEST(ZoneAudioPlay, LoadingWindowOfAFailingTrack) {
    // Kit 66 has no files, so the music request fails while it loads and never gets a playing
    // child.
    Zone z({10000, 20000}, 66);
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity.has_value(); }));
    const double spawned = z.s->now();
    const engine::Entity holder = *z.s->zone().music_entity;
    EXPECT_DOUBLE_EQ(z.s->zone().next_music, spawned + 5.0);
    // The request fails at once, yet the holder counts as loading for 5 s.
    ASSERT_TRUE(z.s->wait_frozen([&] { return z.w().get<PlaySound>(holder) == nullptr; }));
    z.s->frames(1);
    EXPECT_TRUE(z.s->zone().music_entity.has_value());
    EXPECT_LT(z.s->now(), spawned + 1.0);
    ASSERT_TRUE(z.s->run_until([&] { return !z.s->zone().music_entity; }));
    const double dropped = z.s->now();
    EXPECT_GT(dropped, spawned + 5.0);
    EXPECT_LT(dropped, spawned + 5.15);
    EXPECT_FALSE(z.w().contains(holder));
    // The window's own due time is replaced by a silence counted from the moment of the drop.
    // Without it a failing kit would be requested again at once.
    EXPECT_DOUBLE_EQ(z.s->zone().next_music, dropped + music_silence({10000, 20000}, dropped));
}

TEST(ZoneAudioPlay, AreaChangeRestartsMusicAfterTwoSeconds) {
    Zone z;
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity.has_value(); }));
    const engine::Entity first = *z.s->zone().music_entity;
    const engine::Entity amb = *z.s->zone().ambience_entity;
    // Moves the listener onto the second chunk, whose area is 13.
    z.move_to(-50, -10);
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().sounds.area_id == 13; }));
    const double changed = z.s->now();
    EXPECT_FALSE(z.s->zone().music_entity.has_value());
    EXPECT_DOUBLE_EQ(z.s->zone().next_music, changed + 2.0);
    // The ambience pair is the same: its sound stays.
    EXPECT_EQ(z.s->zone().ambience_entity, amb);
    // The zone forgets the old track in the frame of the change; the entity itself is checked one
    // frame later.
    z.s->frames(1);
    EXPECT_FALSE(z.w().contains(first));
    ASSERT_TRUE(z.s->run_until([&] { return z.request(z.s->zone().music_entity) != nullptr; }));
    EXPECT_GE(z.s->now(), changed + 2.0);
    EXPECT_LT(z.s->now(), changed + 2.15);
    // The clock stands at its default of noon, so the new area plays its day kit.
    EXPECT_EQ(z.request(z.s->zone().music_entity)->kit, 64u);
}

TEST(ZoneAudioPlay, FailedLookUpKeepsTheKits) {
    Zone z;
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity.has_value(); }));
    const engine::Entity music = *z.s->zone().music_entity;
    // Game data without the area tables: the next look-up fails.
    support::data::DataFixture bare;
    TableBuilder kits("SoundKit");
    kits.id();
    bare.add_table(kits);
    auto opened = bare.open();
    ASSERT_TRUE(opened) << opened.error();
    // The same look-up is made here directly, to learn the exact error text that the warning must
    // contain.
    const std::string error = quorvex_data::load_zone_music(**opened, 13).error().to_string();
    z.w().resource_ptr<loading::OpenedInstall>()->game_data = *opened;
    support::data::LogCapture log("quorvex_render::audio");
    z.move_to(-50, -10);
    // The new area is recorded even though its look-up fails. That record is what stops the zone
    // from asking again in every frame.
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().area == 13u && !z.s->zone().task; }));
    z.s->frames(2);
    EXPECT_EQ(log.count_prefix("warning zone audio: " + error), 1u) << log.joined();
    // The old area's kits stay in force, so a failed look-up does not silence what is already
    // playing.
    EXPECT_EQ(z.s->zone().sounds.area_id, 12u);
    EXPECT_EQ(z.s->zone().sounds.music, (std::pair<uint32_t, uint32_t>{60, 61}));
    EXPECT_EQ(z.s->zone().music_entity, music);
    // Not looked up again while the area stays.
    z.s->frames(10);
    EXPECT_FALSE(z.s->zone().task.has_value());
    EXPECT_EQ(log.count_prefix("warning zone audio: "), 1u);
}

TEST(ZoneAudioPlay, ListenerRemovedAndOutsideDespawns) {
    Zone z;
    ASSERT_TRUE(z.s->run_until([&] { return z.s->zone().music_entity && z.s->zone().ambience_entity; }));
    // Despawned from outside: the ambience comes back, the music returns after a silence.
    const engine::Entity music = *z.s->zone().music_entity;
    const engine::Entity amb = *z.s->zone().ambience_entity;
    z.w().despawn(music);
    z.w().despawn(amb);
    // One frame is enough for the zone to notice both losses. Ambience has no pause and gets a new
    // entity in that same frame, while music has to wait.
    z.s->frames(1);
    const double gone = z.s->now();
    EXPECT_FALSE(z.s->zone().music_entity.has_value());
    ASSERT_TRUE(z.s->zone().ambience_entity.has_value());
    EXPECT_NE(*z.s->zone().ambience_entity, amb);
    EXPECT_DOUBLE_EQ(z.s->zone().next_music, gone + music_silence({10000, 20000}, gone));

    const engine::Entity amb2 = *z.s->zone().ambience_entity;
    // Without a listener there is no zone to play for, so the sounds and the remembered area and
    // kits are all cleared.
    z.w().despawn(z.listener);
    z.s->frames(1);
    EXPECT_FALSE(z.w().contains(amb2));
    EXPECT_FALSE(z.s->zone().ambience_entity.has_value());
    EXPECT_FALSE(z.s->zone().music_entity.has_value());
    EXPECT_FALSE(z.s->zone().area.has_value());
    EXPECT_EQ(z.s->zone().sounds.music, (std::pair<uint32_t, uint32_t>{0, 0}));
    EXPECT_EQ(z.s->zone().sounds.ambience, (std::pair<uint32_t, uint32_t>{0, 0}));
}

}  // namespace

namespace {

TEST(SoundResources, PluginCreatesThemAndKeepsInsertedOnes) {
    engine::App app;
    // Inserted before the plugin is added, so a plugin that wrote its defaults without looking
    // would overwrite these values.
    app.insert_resource(AudioSettings{0.2f, 0.3f, 0.4f, 0.5f});
    app.add_plugins(QuorvexRenderPlugin{});
    auto& w = app.world();
    EXPECT_EQ(*w.resource<AudioSettings>(), (AudioSettings{0.2f, 0.3f, 0.4f, 0.5f}));
    ASSERT_TRUE(w.has_resource<sky::TimeOfDay>());
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->hours, 12.0f);
    EXPECT_EQ(w.resource<sky::TimeOfDay>()->speed, 0.0f);
    ASSERT_TRUE(w.has_resource<SoundCache>());
    EXPECT_TRUE(w.resource<SoundCache>()->handles.empty());
    ASSERT_TRUE(w.has_resource<ZoneAudioState>());
    const ZoneAudioState& z = *w.resource<ZoneAudioState>();
    // The area and night are still unset, so the first real look-up counts as a change and starts
    // the sounds.
    EXPECT_FALSE(z.area || z.task || z.ambience_entity || z.music_entity || z.night);
    EXPECT_EQ(z.next_music, 0.0);
    EXPECT_EQ(z.check_timer, 0.0f);

    engine::App fresh;
    std::vector<std::string> errors;
    // System errors are collected here, so a sound system that failed for want of a resource would
    // be seen at the end.
    fresh.set_error_handler([&](const engine::Error& e, const engine::ErrorContext&) { errors.push_back(e.to_string()); });
    fresh.add_plugins(QuorvexRenderPlugin{});
    EXPECT_EQ(*fresh.world().resource<AudioSettings>(), AudioSettings{});
    // Without an audio output, a clock or game data the sound systems wait instead of failing.
    fresh.world().spawn(PlaySound{.file = 1});
    // Together with the request above, this gives both the sound systems and the zone systems
    // something to work on; an empty world might hide an error.
    fresh.world().spawn(engine::GlobalTransform{}, ZoneAudio{});
    fresh.update();
    fresh.update();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
