// The stage's queued sounds become one-shot sound requests.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "quorvex_render/audio.hpp"
#include "show/sounds.hpp"

namespace vakle::show {
namespace {

namespace audio = quorvex_render::audio;

// The queue is stored as a resource, one update runs play_stage_sounds, and the entities that
// appear are read back as sound requests.
TEST(StageSounds, EveryQueuedKitPlaysOnceInOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> queued;
    };
    const Case cases[] = {{"nothing queued", {}}, {"three kits", {852, 878, 18019}}, {"the same kit twice", {878, 878}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::App app;
        engine::World& w = app.world();
        Stage stage;
        stage.sounds = c.queued;
        // Assigning the list may leave it with less room, so the space for 16 is reserved
        // afterwards. The capacity check further down shows that serving empties the list and
        // keeps its buffer.
        stage.sounds.reserve(16);
        w.insert_resource(std::move(stage));
        app.add_systems(engine::UPDATE, engine::sys<&play_stage_sounds>());
        // Entities that exist before the update are noted, so the new ones can be told apart.
        const std::vector<engine::Entity> before = w.entities();
        app.update();

        std::vector<std::uint32_t> kits;
        std::vector<engine::Entity> spawned;
        for (engine::Entity e : w.entities()) {
            if (std::find(before.begin(), before.end(), e) != before.end()) continue;
            spawned.push_back(e);
            const audio::PlaySound* sound = w.get<audio::PlaySound>(e);
            ASSERT_NE(sound, nullptr);
            // Only the kit is named in the expected value, so the other fields must hold their
            // defaults.
            EXPECT_EQ(*sound, audio::PlaySound{.kit = sound->kit});
            EXPECT_TRUE(w.has<audio::DespawnWhenDone>(e));
            kits.push_back(sound->kit);
        }
        EXPECT_EQ(kits, c.queued);
        EXPECT_TRUE(w.resource<Stage>()->sounds.empty());
        EXPECT_GE(w.resource<Stage>()->sounds.capacity(), 16u);

        // Served and ended, the sound entities go: nothing of theirs keeps them.
        for (engine::Entity e : spawned) (void)w.remove<audio::PlaySound>(e);
        w.insert_resource(audio::AudioSettings{});
        w.insert_resource(audio::SoundCache{});
        app.add_systems(engine::UPDATE, engine::sys<&audio::finish_sounds>());
        // This update runs play_stage_sounds a second time too, now over an emptied list.
        app.update();
        for (engine::Entity e : spawned) EXPECT_FALSE(w.contains(e));
    }
}

}  // namespace
}  // namespace vakle::show
