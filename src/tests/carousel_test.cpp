// The minigame carousel: its build, the spin with its ticks, the stop at 4 s and the tear-down.
#include <gtest/gtest.h>

#include "carousel/carousel.hpp"
#include "hud_fixture.hpp"
#include "minigame_frames.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::carousel {
namespace {

using minigame::MgKind;
using namespace engine::ui;

// A world holding a freshly built carousel in a begun game. Time moves only through `step`, and
// the other helpers read what the build or the last step left behind. The language is fixed to
// English because the titles are compared as text.
struct Spin {
    engine::World world;
    vakle::testing::LanguageModeScope language{i18n::Language::English, pads::InputMode::Keys};

    // `game_begun` must be set before the first step, since the spin tears the carousel down
    // without it.
    explicit Spin(MgKind kind, const snapshot::Snapshots* pictures = nullptr) {
        world::SetUpState board;
        board.game_begun = true;
        world.insert_resource(board);
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands) {
                        spawn_carousel(commands, kind, pictures);
                    }).ok());
    }
    // Null once the carousel is torn down, so tests ask again after a step instead of relying on
    // an older pointer.
    const Carousel* carousel() { return world.resource<Carousel>(); }
    void step(double dt) {
        world.insert_resource(engine::Time{minigame::frame(dt), {}});
        ASSERT_TRUE(engine::run_once(world, spin_carousel).ok());
    }
    // Counts the sound entities still in the world. Only the spin system runs here and nothing
    // plays them to their end, so the count is the total since the start.
    int sounds(std::uint32_t kit) {
        int n = 0;
        engine::Query<const quorvex_render::audio::PlaySound, engine::With<quorvex_render::audio::DespawnWhenDone>>(world, 0, 0)
            .each([&](const quorvex_render::audio::PlaySound& p) { n += p.kit == kit ? 1 : 0; });
        return n;
    }
    // Places each card by its own `index`, because the query's order need not be the order on the
    // strip.
    std::vector<engine::Entity> cards() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, const CarouselCard>(world, 0, 0).each([&](engine::Entity e, const CarouselCard& c) {
            if (out.size() <= c.index) out.resize(c.index + 1);
            out[c.index] = e;
        });
        return out;
    }
    float strip_left() { return world.get<Node>(carousel()->strip)->left.value; }
    Color border(engine::Entity card) { return world.get<BorderColor>(card)->sides[0]; }
    float scale(engine::Entity card) { return world.get<UiTransform>(card)->scale.x; }
};

TEST(Carousel, BuildsTheOverlayTheStripAndTheCardsOfItsKind) {
    snapshot::Snapshots pictures;
    engine::render::Assets<engine::render::Image> images;
    const auto bomb = images.add(engine::render::Image::solid(4, 4, 1, 2, 3, 255));
    pictures.pictures.emplace("bombe", bomb);
    struct Case {
        MgKind kind;
        std::uint32_t target;
        float distance;
        std::size_t cards;
    };
    // The target card fixes the rest: the distance is 226 * target - 457, so 45 gives 10170 - 457
    // = 9713, and three more cards follow the target. The target also has to show the chosen kind:
    // 51 mod 15 is 6, the bomb relay's place.
    for (const Case c : {Case{MgKind::Kloppe, 45, 9713.0f, 48}, Case{MgKind::Kanone, 59, 12877.0f, 62},
                         Case{MgKind::Bombe, 51, 11069.0f, 54}}) {
        EXPECT_EQ(target_card(c.kind), c.target);
        EXPECT_FLOAT_EQ(full_distance(c.kind), c.distance);
        Spin s(c.kind, &pictures);
        const Carousel* car = s.carousel();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->kind, c.kind);
        // The largest value stands for no card yet, as no real index can equal it.
        EXPECT_EQ(car->last_centre, std::numeric_limits<std::uint32_t>::max());
        EXPECT_FALSE(car->done);
        EXPECT_EQ(s.world.get<GlobalZIndex>(car->root)->value, 40);
        const Pickable pick = *s.world.get<Pickable>(car->root);
        // The overlay lies on top at z 40 but must let the pointer through to what is below.
        EXPECT_FALSE(pick.should_block_lower || pick.is_hoverable);
        EXPECT_EQ(s.world.get<Text>(car->title)->text, "MINIGAME!");
        const auto cards = s.cards();
        ASSERT_EQ(cards.size(), c.cards);
        // Card i shows kind i mod 15; only the bomb relay's cards have a picture here.
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const auto* children = s.world.get<engine::Children>(cards[i]);
            ASSERT_NE(children, nullptr);
            const auto* image = s.world.get<ImageNode>(children->list.at(0));
            EXPECT_EQ(image != nullptr, i % 15 == 6) << i;
            if (image) {
                EXPECT_EQ(image->image, bomb.id());
            }
        }
        // Despawning the overlay takes every card with it.
        ASSERT_TRUE(engine::run_once(s.world, [&](engine::Commands commands) { despawn_carousel(commands, *car); }).ok());
        EXPECT_EQ(s.carousel(), nullptr);
        EXPECT_TRUE(s.cards().empty());
    }
}

TEST(Carousel, StillAndSilentForTheFirstSixTenthsThenOneTickPerCard) {
    Spin s(MgKind::Kloppe);
    for (int i = 0; i < 6; ++i) s.step(0.1);
    EXPECT_FLOAT_EQ(s.strip_left(), 0.0f);
    EXPECT_EQ(s.sounds(TICK_KIT), 0);
    // Small frames until the stop: cards 2 (under the middle from the start) to 45 tick once each.
    while (s.carousel()->elapsed < 3.99f) s.step(1.0 / 240.0);
    EXPECT_EQ(s.sounds(TICK_KIT), 44);
    EXPECT_EQ(s.carousel()->last_centre, 45u);
    EXPECT_NEAR(s.strip_left(), -9713.0f, 0.5f);
    // The loop ends within one small frame after 3.99 s, so still before the stop at 4 s.
    EXPECT_EQ(s.sounds(STOP_KIT), 0);
}

// A tick marks that the middle card differs from the last frame's, not how many cards went by;
// otherwise a slow frame would set off a burst of sounds.
TEST(Carousel, ManyCardsInOneFrameGiveOneTick) {
    Spin s(MgKind::Schnee);
    s.step(0.6);
    s.step(3.3);  // nearly at the end: dozens of cards in one frame
    EXPECT_EQ(s.sounds(TICK_KIT), 1);
    EXPECT_GT(s.carousel()->last_centre, 40u);
}

TEST(Carousel, StopsAtFourSecondsGoldAndPulsing) {
    Spin s(MgKind::Bombe);
    // Seven steps of 0.5 s make 3.5 s. Half seconds add up without rounding, so the eighth lands
    // exactly on the stop and tests the limit itself.
    for (int i = 0; i < 7; ++i) s.step(0.5);
    const auto cards = s.cards();
    const engine::Entity chosen = cards.at(51);
    EXPECT_EQ(s.border(chosen), Color::srgba(1, 1, 1, 0.15f));
    EXPECT_EQ(s.world.get<Text>(s.carousel()->title)->text, "MINIGAME!");
    s.step(0.5);  // exactly 4.0 s
    EXPECT_TRUE(s.carousel()->done);
    EXPECT_EQ(s.sounds(STOP_KIT), 1);
    EXPECT_EQ(s.world.get<Text>(s.carousel()->title)->text, "Bomb Relay!");
    EXPECT_EQ(s.border(chosen), hud::gold());
    EXPECT_FLOAT_EQ(s.scale(chosen), 1.06f);
    // The neighbour shows that only the chosen card turns gold and grows.
    EXPECT_EQ(s.border(cards.at(50)), Color::srgba(1, 1, 1, 0.15f));
    EXPECT_FLOAT_EQ(s.scale(cards.at(50)), 1.0f);
    const int ticks = s.sounds(TICK_KIT);
    // The swell peaks once at 1.10 and settles at 1.06; no more sounds.
    float peak = 0.0f;
    // Covers 0.6 s after the stop, in steps fine enough to catch the peak to within 0.001.
    for (int i = 0; i < 60; ++i) {
        s.step(0.01);
        peak = std::max(peak, s.scale(chosen));
    }
    EXPECT_NEAR(peak, 1.10f, 1e-3f);
    EXPECT_NEAR(s.scale(chosen), 1.06f, 1e-5f);
    EXPECT_EQ(s.sounds(STOP_KIT), 1);
    EXPECT_EQ(s.sounds(TICK_KIT), ticks);
    EXPECT_EQ(s.world.get<Text>(s.carousel()->title)->text, "Bomb Relay!");
}

TEST(Carousel, TornDownAtOnceWhenTheGameIsNotBegun) {
    Spin s(MgKind::Murloc);
    s.step(1.0);
    // Kept before the tear-down, because the resource that names the root is gone afterwards.
    const engine::Entity root = s.carousel()->root;
    s.world.resource_mut<world::SetUpState>()->game_begun = false;
    s.step(0.1);
    EXPECT_EQ(s.carousel(), nullptr);
    EXPECT_FALSE(s.world.contains(root));
    EXPECT_TRUE(s.cards().empty());
    // With the `Carousel` resource gone, the system must still run without error, which `step`
    // asserts.
    s.step(0.1);  // nothing left to spin
    EXPECT_EQ(s.sounds(STOP_KIT), 0);
}

}  // namespace
}  // namespace vakle::carousel
