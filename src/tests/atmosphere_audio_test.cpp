// The board's own audio over simulated frames: test players are children of the sound requests
// playing a short tone on the engine's silent output, at the volume the render library would
// have given them.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "atmosphere/board_audio.hpp"
#include "atmosphere/random.hpp"
#include "atmosphere_fixture.hpp"
#include "engine/app.hpp"
#include "engine/audio/audio.hpp"
#include "engine/plugins.hpp"
#include "engine/render/renderer.hpp"
#include "quorvex_render/camera.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::atmosphere {
namespace {

namespace qa = quorvex_render::audio;

// One second of a 440 Hz tone as a 16-bit mono WAV file.
std::vector<std::uint8_t> tone_wav() {
    // Rate and frame count are both 8000, so the tone lasts one second. Each mono sample takes two
    // bytes, which makes data 16000 bytes.
    const std::uint32_t rate = 8000, frames = 8000, data = frames * 2;
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        // Lowest byte first, the byte order a RIFF file uses, whatever the order on the host.
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // The size after RIFF leaves out its own eight bytes: 36 of header plus 16000 of samples give
    // 16036. The comma operators keep the writes in file order, since every call appends to out.
    tag("RIFF"), u32(36 + data), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2),
        u16(16), tag("data"), u32(data);
    // The cast goes through int16_t first, so the negative half of the wave keeps its two's
    // complement bits when written as unsigned.
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(std::uint16_t(std::int16_t(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / rate))));
    return out;
}

// The file number serves as the tune's identity: tests compare it with the request's file to tell
// which tune was chosen.
files::Tune tune(std::uint32_t file, float volume = 1.0f) { return files::Tune{0, file, volume}; }

// Two worlds work side by side. board_audio runs over the fixture's world, while app owns another
// one whose audio output turns players into sinks. give_player carries a finished sink from the
// second to the first.
class AudioRig : public testing::AtmoRig {
public:
    engine::App app;
    engine::Entity camera;
    engine::audio::AudioHandle tone;

    AudioRig() {
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        engine::audio::AudioPlugin output;
        output.silent = true;
        app.add_plugins(output);
        tone = app.world().resource_ptr<engine::audio::AudioAssets>()->add(tone_wav());
        // The camera starts with ZoneAudio, so a test can watch the board take it away and hand it
        // back.
        camera = world.spawn(engine::render::Camera{}, quorvex_render::camera::OrbitCamera{}, qa::ZoneAudio{});
        // An empty atmosphere replaces the fixture's, so nothing sounds except what a test lists
        // itself.
        atmosphere() = files::Atmosphere{};
    }

    // The clock moves before the system runs, so the first frame already sees 0.125 s. That step
    // is an exact binary fraction, which keeps sums of steps free of rounding.
    void frame(double dt = 0.125) {
        step(dt);
        run(&board_audio);
    }
    // Frames of dt until `seconds` have passed.
    void frames(double seconds, double dt = 0.125) {
        // Rounds to the nearest whole frame: 6.1 s at 0.125 s is 48.8, hence 49 frames or 6.125 s.
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) frame(dt);
    }
    const BoardSink& sink(std::size_t i) { return sound_sinks().at(i); }
    const std::vector<BoardSink>& sound_sinks() { return sound().sinks; }
    // Needs a sink whose sound entity still carries its request; the pointer is dereferenced
    // unchecked.
    const qa::PlaySound& request(std::size_t i) { return *world.get<qa::PlaySound>(sink(i).sound); }
    bool zone_audio() { return world.has<qa::ZoneAudio>(camera); }

    // A player under the sink's sound entity at the volume the render library gave it.
    engine::Entity give_player(std::size_t i, float volume) {
        // The player must hang under the sink's sound entity, because that is where the board
        // looks for it.
        const engine::Entity player =
            world.spawn(qa::SoundInstance{}, engine::audio::AudioPlayer{tone}, engine::audio::PlaybackSettings::looping());
        world.set_parent(player, sink(i).sound);
        // The engine's output starts it in its frame; the board world lives in a world of its own.
        engine::World& out = app.world();
        const engine::Entity twin = out.spawn(engine::audio::AudioPlayer{tone}, engine::audio::PlaybackSettings::looping());
        // The sink appears during an update of the app, so a few updates are allowed before the
        // expectation below counts it as missing.
        for (int k = 0; k < 4 && !out.get<engine::audio::AudioSink>(twin); ++k) app.update();
        EXPECT_NE(out.get<engine::audio::AudioSink>(twin), nullptr);
        engine::audio::AudioSink sink_copy = *out.get<engine::audio::AudioSink>(twin);
        // Set before the sink enters the board's world: the first frame that meets a new player
        // measures its own volume from this value.
        sink_copy.set_volume(volume);
        world.insert(player, std::move(sink_copy));
        return player;
    }
    float volume(engine::Entity player) { return world.get<engine::audio::AudioSink>(player)->volume(); }
};

TEST(BoardAudio, AmbienceOnlyFadesBedsInAndNeverStartsATune) {
    AudioRig rig;
    // Two beds with different board volumes, so that base volume and fade level can be told apart
    // in the products below.
    rig.atmosphere().ambience = {tune(11, 0.5f), tune(12)};
    world::fixtures::CaughtLog log;
    rig.frame();
    EXPECT_FALSE(rig.zone_audio());
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    EXPECT_EQ(log.count("sounds its own"), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.sink(i).kind, SinkKind::Bed);
        EXPECT_EQ(rig.sink(i).channel, 2);
        EXPECT_TRUE(rig.request(i).looping);
        EXPECT_EQ(rig.request(i).channel, qa::SoundChannel::Ambience);
    }
    EXPECT_EQ(rig.request(0).file, std::optional<std::uint32_t>(11));
    EXPECT_FLOAT_EQ(rig.sink(0).base_volume, 0.5f);
    // A bed rises by half a unit per second: 0.125 s x 0.5 = 0.0625. It therefore needs two
    // seconds to reach full level.
    EXPECT_FLOAT_EQ(rig.sink(0).level, 0.0625f);
    const engine::Entity p = rig.give_player(0, 0.7f);  // master 1 x ambience 0.7 x own 1
    // Seven more frames make 1.0 s in total, where the bed is halfway up.
    rig.frames(0.875);
    EXPECT_NEAR(rig.sink(0).level, 0.5f, 1e-5f);
    EXPECT_NEAR(rig.sink(0).own_volume, 1.0f, 1e-5f);
    // The factors are the measured 0.7, own volume 1, the bed's board volume 0.5 and its fade
    // level 0.5, together 0.175.
    EXPECT_NEAR(rig.volume(p), 0.7f * 1.0f * 0.5f * 0.5f, 1e-4f);
    EXPECT_EQ(log.count("atmosphere: Bed plays (own volume 1.00, board 0.50)"), 1u);
    rig.frames(1.5);
    EXPECT_FLOAT_EQ(rig.sink(1).level, 1.0f);
    // Long enough for music to have started had there been any. The tune counter stays at 0, and
    // the second bed stays in the list although it never got a player.
    rig.frames(20.0);
    EXPECT_EQ(rig.sound_sinks().size(), 2u);
    EXPECT_EQ(rig.sound().next_tune, 0u);
}

TEST(BoardAudio, MusicStartsAfterOneSecondAndCyclesWithDrawnPauses) {
    AudioRig rig;
    rig.atmosphere().music = {tune(21), tune(22)};
    rig.atmosphere().music_pause = {3.0f, 5.0f};
    rig.frame();  // sounds its own at 0.125 s
    EXPECT_TRUE(rig.sound_sinks().empty());
    // The first tune is due one second after the board's sound begins: 0.125 + 1 = 1.125.
    EXPECT_FLOAT_EQ(rig.sound().next_music_at, 1.125f);
    rig.frames(0.875);  // 1.0 s
    EXPECT_TRUE(rig.sound_sinks().empty());
    rig.frame();  // 1.125 s
    if (rig.sound_sinks().empty()) rig.frame();  // the engine's clock reads 1.125 s a hair short
    ASSERT_EQ(rig.sound_sinks().size(), 1u);
    EXPECT_EQ(rig.request(0).file, std::optional<std::uint32_t>(21));
    EXPECT_EQ(rig.request(0).channel, qa::SoundChannel::Music);
    EXPECT_FALSE(rig.request(0).looping);
    // A tune enters at full level at once, unlike a bed, which fades in.
    EXPECT_FLOAT_EQ(rig.sink(0).level, 1.0f);
    // While a tune plays no next start is set; the pause is drawn when it ends.
    EXPECT_EQ(rig.sound().next_music_at, NO_MUSIC_YET);
    // Without a player the tune would count as ended after 6 s. The seven seconds that follow show
    // that a player keeps it going.
    const engine::Entity p = rig.give_player(0, 0.5f);
    rig.frames(7.0);
    EXPECT_EQ(rig.sound_sinks().size(), 1u);
    // The tune ends: its player goes; the pause is drawn within [3, 5] from the board's state.
    rig.world.despawn(p);
    // A copy of the random state, so the pause can be predicted without moving the board's own
    // sequence on.
    std::uint64_t state = rig.sound().random_state;
    // The end is noticed in the next frame, hence the added 0.125. A draw of 0.5 would give a
    // pause of 3 + 2 x 0.5 = 4 s.
    const float expected = static_cast<float>(rig.elapsed + 0.125) + 3.0f + 2.0f * next_unit(state);
    rig.frame();
    EXPECT_NEAR(rig.sound().next_music_at, expected, 1e-4f);
    // The ended tune stays in the list while it fades, so a target of 0 marks it as on its way
    // out.
    EXPECT_FLOAT_EQ(rig.sink(0).target, 0.0f);
    // Runs until the first sink has a positive target, which means the old tune has gone and a new
    // one has begun. Sixty frames are 7.5 s, more than the longest pause of 5 s.
    for (int i = 0; i < 60 && (rig.sound_sinks().empty() || rig.sink(0).target <= 0.0f); ++i) rig.frame();
    EXPECT_GE(rig.elapsed, expected - 1e-4);
    // The start falls on the first frame at or after the due time, so it is late by less than one
    // frame.
    EXPECT_LT(rig.elapsed, expected + 0.125);
    ASSERT_EQ(rig.sound_sinks().size(), 1u);  // the ended one faded out and was dropped
    EXPECT_EQ(rig.request(0).file, std::optional<std::uint32_t>(22));
    // A tune that never plays counts as ended after 6 s; the list starts over.
    rig.frames(6.1);
    // Together with the 6.125 s before, this covers the 6 s without a player and a pause of up to
    // 5 s, yet ends before the third tune could itself time out.
    rig.frames(6.0);
    bool first_again = false;
    for (const BoardSink& k : rig.sound_sinks())
        first_again = first_again || (k.target > 0.0f && *rig.world.get<qa::PlaySound>(k.sound)->file == 21);
    EXPECT_TRUE(first_again);
    // The counter runs on instead of wrapping: the third start takes index 2, which in a list of
    // two is the first tune again.
    EXPECT_EQ(rig.sound().next_tune, 3u);
}

TEST(BoardAudio, MinigameHandsOverToTheZoneAndTheTuneCounterContinues) {
    AudioRig rig;
    rig.atmosphere().music = {tune(21), tune(22)};
    rig.atmosphere().ambience = {tune(11)};
    // Ends after the tune's start at about 1.125 s, so bed and tune are both in the list.
    rig.frames(1.25);
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    EXPECT_EQ(rig.sound().next_tune, 1u);
    world::fixtures::CaughtLog log;
    // The mere presence of the resource counts as a running minigame; nothing in it is set.
    rig.world.insert_resource(minigame::Minigame{});
    rig.frame();
    EXPECT_TRUE(rig.zone_audio());
    EXPECT_EQ(log.count("gives way to the area's sound"), 1u);
    for (const BoardSink& k : rig.sound_sinks()) EXPECT_FLOAT_EQ(k.target, 0.0f);
    rig.frames(1.5);
    EXPECT_TRUE(rig.sound_sinks().empty());
    // Counts the request entities too, since an emptied sink list alone would not show that the
    // sounds were despawned.
    const std::size_t requests = rig.all<qa::PlaySound>().size();
    EXPECT_EQ(requests, 0u);
    rig.world.remove_resource<minigame::Minigame>();
    rig.frame();
    EXPECT_FALSE(rig.zone_audio());
    ASSERT_EQ(rig.sound_sinks().size(), 1u);  // the bed; the tune 1 s later
    rig.frames(1.0);
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    // The bed comes back first and is sink 0, the tune is sink 1. The counter stood at 1 through
    // the minigame, so the second tune plays rather than the first again.
    EXPECT_EQ(rig.request(1).file, std::optional<std::uint32_t>(22));
    EXPECT_EQ(rig.sound().next_tune, 2u);
}

TEST(BoardAudio, SwellStartsATuneAtOnceAndShapesTheLoudness) {
    AudioRig rig;
    rig.atmosphere().music = {tune(21)};
    // Equal ends fix the pause at 30 s, so a tune starting earlier can come from nothing but the
    // swell.
    rig.atmosphere().music_pause = {30.0f, 30.0f};
    rig.frames(1.25);
    ASSERT_EQ(rig.sound_sinks().size(), 1u);
    rig.give_player(0, 0.5f);
    // The player goes before a frame has seen it, so the tune ends by the 6 s rule. It is still
    // fading when these seven seconds are over and so remains sink 0.
    rig.world.despawn(rig.world.get<engine::Children>(rig.sink(0).sound)->list.at(0));
    rig.frames(7.0);  // ended; the next tune waits 30 s
    EXPECT_FLOAT_EQ(rig.sink(0).target, 0.0f);
    // The value is the swell's age in seconds; 0 begins one.
    rig.sound().swell = 0.0f;
    rig.frame();
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    EXPECT_FLOAT_EQ(rig.sink(1).target, 1.0f);
    const engine::Entity p = rig.give_player(1, 0.5f);
    rig.frame();  // the swell at 0.125 s before this frame's advance: 1.15
    EXPECT_NEAR(rig.volume(p), 0.5f * 1.15f, 1e-5f);
    // Pairs of age and factor: up from 1 to 1.6 within half a second, held at 3 s, half of the
    // extra 0.6 gone by 4.4 s, back to 1 at 5.6 s.
    const float cases[][2] = {{0.0f, 1.0f}, {0.25f, 1.3f}, {0.5f, 1.6f}, {3.0f, 1.6f}, {4.4f, 1.3f}, {5.6f, 1.0f}, {6.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(swell_factor(c[0]), c[1], 1e-5f) << c[0];
    EXPECT_FLOAT_EQ(swell_factor(std::nullopt), 1.0f);
    rig.frames(6.5);
    // Past its end the swell clears itself, so the next one can be told from an old one.
    EXPECT_FALSE(rig.sound().swell.has_value());
}

TEST(BoardAudio, HushDucksMusicAndBedsButNotOneShots) {
    AudioRig rig;
    rig.atmosphere().music = {tune(21)};
    rig.atmosphere().ambience = {tune(11)};
    // By now the bed has finished its two-second fade and the tune is playing, so both levels are
    // 1 and drop out of the products below.
    rig.frames(3.25);
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    const engine::Entity bed = rig.give_player(0, 0.7f);
    const engine::Entity music = rig.give_player(1, 0.5f);
    // play_once needs the sound resource and a command queue, so it runs as a system. Its sink
    // joins the list behind bed and tune, at index 2.
    rig.run([](engine::ResMut<BoardSound> s, engine::Commands commands) { play_once(*s, commands, tune(31), 0); });
    rig.sound().hush = 0.05f;
    rig.frame();
    // The duck eases towards 0.12 at 3 per second: 0.125 s x 3 = 0.375, so it covers about 0.313
    // of the way and lands near 0.725.
    const float duck = 1.0f + (0.12f - 1.0f) * (1.0f - std::exp(-0.375f));
    EXPECT_NEAR(rig.sound().duck, duck, 1e-5f);
    EXPECT_NEAR(rig.volume(music), 0.5f * duck, 1e-4f);
    EXPECT_NEAR(rig.volume(bed), 0.7f * duck, 1e-4f);
    // A hush of 0.05 s is shorter than the frame and stops at 0 instead of going negative.
    EXPECT_FLOAT_EQ(rig.sound().hush, 0.0f);
    const engine::Entity once = rig.give_player(2, 1.0f);
    rig.frame();  // hush 0 before this frame: eases back up
    EXPECT_NEAR(rig.sound().duck, duck + (1.0f - duck) * (1.0f - std::exp(-0.375f)), 1e-5f);
    // The duck is still about 0.81 here, yet the one-shot keeps its full volume.
    EXPECT_NEAR(rig.volume(once), 1.0f, 1e-5f);
}

TEST(BoardAudio, VolumeChangesNextFrameAndAQuietChannelKeepsOwnVolumeOne) {
    AudioRig rig;
    rig.atmosphere().music = {tune(21, 0.8f)};
    auto& settings = *rig.world.resource_ptr<qa::AudioSettings>();
    // Dividing the player's 0.25 by so small a setting would give an own volume of 500; the
    // measurement is skipped and 1 stays.
    settings.music = 0.0005f;
    rig.frames(1.25);
    const engine::Entity p = rig.give_player(0, 0.25f);
    rig.frame();
    EXPECT_FLOAT_EQ(rig.sink(0).own_volume, 1.0f);
    settings.music = 0.5f;
    rig.frame();
    EXPECT_FLOAT_EQ(rig.sink(0).own_volume, 1.0f);
    // The same player is not measured again when the setting rises, so the result is 0.5 x 1 x 0.8
    // = 0.4.
    EXPECT_NEAR(rig.volume(p), 0.5f * 1.0f * 0.8f, 1e-5f);
    // A new player is measured: 0.3 / (master x music) = 0.6.
    rig.world.despawn(p);
    // Old and new player swap between two frames, so the tune is never seen without one and does
    // not end.
    const engine::Entity q = rig.give_player(0, 0.3f);
    rig.frame();
    EXPECT_NEAR(rig.sink(0).own_volume, 0.6f, 1e-5f);
    settings.master = 0.5f;
    rig.frame();
    // Master 0.5 x music 0.5 = 0.25; the own volume of 0.6 was measured before the change and
    // stays, giving 0.12.
    EXPECT_NEAR(rig.volume(q), 0.25f * 0.6f * 0.8f, 1e-5f);
}

TEST(BoardAudio, OneShotsAtTheirIntervalAndDroppedWithoutAPlayer) {
    AudioRig rig;
    rig.atmosphere().ambience = {tune(11)};
    rig.atmosphere().sounds = {tune(41), tune(42), tune(43)};
    // Equal ends make the interval exactly 5 s, so due times can be checked without predicting a
    // draw.
    rig.atmosphere().sounds_every = {5.0f, 5.0f};
    rig.frame();  // 0.125 s: the first one-shot due at 5.125 s
    EXPECT_FLOAT_EQ(rig.sound().next_sound_at, 5.125f);
    world::fixtures::CaughtLog log;
    // Copied before the one-shot is due. The file is the next thing drawn from this state, so
    // pick_index on the copy names the same one of the three.
    std::uint64_t state = rig.sound().random_state;
    rig.frames(5.0);
    EXPECT_EQ(log.count("atmosphere: once kit 0 file"), 1u);
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    EXPECT_EQ(rig.sink(1).kind, SinkKind::Once);
    EXPECT_EQ(rig.request(1).file, std::optional<std::uint32_t>(41 + pick_index(state, 3)));
    EXPECT_EQ(rig.request(1).channel, qa::SoundChannel::Ambience);
    // Counted from the start at 5.125 s, five seconds on.
    EXPECT_FLOAT_EQ(rig.sound().next_sound_at, 10.125f);
    rig.frames(5.0);
    EXPECT_EQ(log.count("atmosphere: once kit 0 file"), 2u);
    // The first one never had a player: dropped once older than 6 s.
    rig.frames(1.25);
    // At 11.375 s the first one-shot is 6.25 s old and gone. The bed and the second one-shot are
    // left; a bed without a player is not dropped.
    EXPECT_EQ(rig.sound_sinks().size(), 2u);
}

TEST(BoardAudio, BoardChangeFadesTheOldAndStartsTheNewInOneFrame) {
    AudioRig rig;
    rig.atmosphere().ambience = {tune(11)};
    rig.frames(2.0);
    rig.frame();
    EXPECT_EQ(rig.sound_sinks().size(), 1u);
    // The sound remembers the id of the board it plays for; a different id makes the running sinks
    // fade.
    rig.game().rules.board.id = "other";
    rig.atmosphere().ambience = {tune(12)};
    rig.frame();
    ASSERT_EQ(rig.sound_sinks().size(), 2u);
    // The old bed keeps its place while it fades and the new one is appended behind it, so for a
    // while both are in the list.
    EXPECT_FLOAT_EQ(rig.sink(0).target, 0.0f);
    EXPECT_EQ(rig.request(1).file, std::optional<std::uint32_t>(12));
    EXPECT_EQ(rig.sound().board, "other");
    rig.frames(1.5);
    ASSERT_EQ(rig.sound_sinks().size(), 1u);
    // With the old bed gone the new one moves up to index 0.
    EXPECT_EQ(rig.request(0).file, std::optional<std::uint32_t>(12));
}

}  // namespace
}  // namespace vakle::atmosphere
