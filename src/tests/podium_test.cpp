// The podium: the stage's facing, level search and build on synthetic worlds, the ceremony's
// placing, sounds, facing and cheers, and the results panel's fit.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "atmosphere/board_sound.hpp"
#include "engine/render/renderer.hpp"
#include "hud/fit_panels.hpp"
#include "podium/podium.hpp"
#include "quorvex_render/audio.hpp"
#include "show_figures_fixture.hpp"
#include "support/board.hpp"
#include "world_settle_fixture.hpp"
#include "vec_expect.hpp"

namespace vakle::podium {
namespace {

using show::Point;
using show::testing::FigureRig;
namespace render = engine::render;
namespace sb = support::board;

using vakle::testing::expect_near;

// ---- the stage ----

TEST(PodiumStage, OutwardAndTurn) {
    const std::vector<Point> ring{{-10, 0, 0}, {10, 0, 0}, {0, 0, -10}, {0, 0, 10}};
    // The start coincides with the middle of the ring, so there is no direction to take and +Z is
    // the fallback. Its height of 5 must not leak into the result.
    expect_near(outward(ring, {0, 5, 0}), {0, 0, 1});  // the start at the centre
    expect_near(outward(ring, {10, 0, 0}), {1, 0, 0});
    // The middle of the two points is (1.5, 0, 2), so the offset to the start is (1.5, 0, 2) with
    // length 2.5, giving (0.6, 0, 0.8).
    expect_near(outward({{0, 0, 0}, {3, 0, 4}}, {3, 0, 4}), {0.6f, 0, 0.8f});
    // The half turn onto -Z is included because +Z and its opposite share no unique rotation axis,
    // which a shortest-arc rotation cannot settle by itself.
    for (const Point d : {Point{0, 0, 1}, Point{0, 0, -1}, Point{1, 0, 0}, Point{-0.6f, 0, 0.8f}}) {
        SCOPED_TRACE(d.x + 10 * d.z);
        expect_near(turn_onto(d) * Point{0, 0, 1}, d);
    }
}

TEST(PodiumStage, LevelOverSyntheticWorlds) {
    const Point start{50, 1, 50};
    const Point d{0, 0, 1};
    auto flat = [](float, float) { return 0.0f; };
    quorvex_render::sight::Crown low;
    // The crown is centred on the start and its radius of 30 far exceeds the grid's reach of 9, so
    // the stage cannot get out of it sideways and has to rise.
    low.centre_x = low.centre_z = 50.0f;
    low.radius_u = low.radius_v = 30.0f;
    low.bottom = low.crown_base = 0.0f;
    low.top = 20.5f;
    // Same crown, but too high to climb over: the search gives up and returns the cap, counted
    // from the start's height of 1.
    quorvex_render::sight::Crown tall = low;
    tall.top = 500.0f;
    struct Case {
        const char* name;
        sb::ZoneBuilder zone;
        float level;
    };
    // Levels sit 3 above the highest ground, or above the start if that is higher. The slope gives
    // 2 + 2.95 + 3 = 7.95. The roof at 12 counts as ground, hence 15. For the low crown, level 20
    // begins its columns at 19, still under 20.5, while level 22 begins them at 21 and is free.
    const Case cases[] = {
        // Open ground: the grid reaches 9 to each side, so the highest ground is at x = 59.
        {"open sloping ground",
         sb::ZoneBuilder().terrain(0, 0, 100, 100, [](float x, float) { return 2.0f + 0.05f * x; }), 2.0f + 0.05f * 59.0f + 3.0f},
        {"no terrain: the start's height", sb::ZoneBuilder(), 1.0f + 3.0f},
        {"a roof over the start", sb::ZoneBuilder().terrain(0, 0, 100, 100, flat).solid(sb::ceiling_quad(30, 30, 70, 70, 12)),
         15.0f},
        // Columns from y - 1 to y + 7 must clear the crown's top: 4, 6, ... 20 meet it.
        {"a crown around the start", sb::ZoneBuilder().terrain(0, 0, 100, 100, flat).crown(low), 22.0f},
        {"no free level below the cap", sb::ZoneBuilder().terrain(0, 0, 100, 100, flat).crown(tall), 1.0f + LEVEL_CAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zone is kept in a local because the search receives a bare pointer into its
        // collision store.
        const sb::Zone zone = c.zone.build();
        EXPECT_NEAR(stage_level(zone.terrain, zone.collision.store.get(), zone.walls, start, d), c.level, 0.01f);
    }
}

// Holds a real renderer, since the stage's meshes, materials and pictures are looked up in its
// stores afterwards.
struct StageRig : FigureRig {
    std::shared_ptr<render::Renderer> renderer;
    StageRig() {
        auto made = render::Renderer::create(render::RendererOptions{});
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // renderer is reported by throwing.
        if (!made) throw std::runtime_error(made.error().to_string());
        renderer = std::move(*made);
        world.insert_resource(render::RenderContext{renderer});
        world.insert_resource(Podium{});
        world.insert_resource(world::SetUpState{});
        // An empty zone has no terrain and nothing in the way, so the stage comes to rest exactly
        // 3 above the start.
        const sb::Zone zone = sb::ZoneBuilder().build();
        world.insert_resource(zone.terrain);
        world.insert_resource(zone.collision);
        world.insert_resource(zone.walls);
    }
    Podium& podium() { return *world.resource_ptr<Podium>(); }
    // Returns a snapshot of the entities; take it again after each build_stage run that may spawn
    // or remove parts.
    std::vector<engine::Entity> parts() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, engine::With<PodiumPart>>(world, 0, world.change_tick()).each([&](engine::Entity e) {
            out.push_back(e);
        });
        return out;
    }
};

TEST(PodiumStage, BuiltHiddenOnceTheGameIsOverAndTakenDownOnANewBoard) {
    world::fixtures::CaughtLog log;
    StageRig rig;
    rig.run(&build_stage);
    EXPECT_FALSE(rig.podium().centre);
    // Building needs both a ready world and a final ranking. The runs add them one at a time to
    // show that readiness alone builds nothing.
    rig.world.resource_ptr<world::SetUpState>()->ready = true;
    rig.run(&build_stage);
    EXPECT_FALSE(rig.podium().centre) << "the game is not over";
    rig.stage().final_ranking = std::vector<show::Seat>{2, 0, 1, 3};
    rig.run(&build_stage);
    ASSERT_TRUE(rig.podium().centre);
    const Point p = rig.board().positions[rig.game().rules.board.start];
    expect_near(*rig.podium().centre, {p.x, p.y + 3.0f, p.z});
    expect_near(rig.podium().facing, outward(rig.board().positions, p));
    EXPECT_EQ(log.count(fmt::format("podium: the stage over the start at [{}, {}, {}]", p.x, p.y + 3.0f, p.z)), 1u);
    // Base, rim, three blocks with plates and pictures, three lights.
    const auto parts = rig.parts();
    // 2 for base and rim, 3 x 3 for the blocks with their plates and pictures, and 3 lights make
    // 14.
    EXPECT_EQ(parts.size(), 14u);
    // The stage is spawned hidden; showing it is left to the ceremony system.
    for (engine::Entity e : parts) EXPECT_EQ(*rig.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
    std::size_t lights = 0, pictures = 0;
    for (engine::Entity e : parts) {
        if (const auto* light = rig.world.get<render::PointLight>(e)) {
            ++lights;
            EXPECT_FLOAT_EQ(light->range, 40.0f);
        }
        if (const auto* m = rig.world.get<render::MeshMaterial3d>(e)) {
            const auto& base = rig.renderer->materials().get(m->handle)->base;
            EXPECT_FALSE(base.fog_enabled);
            // A texture handle that differs from the default one marks a picture, as the other
            // materials carry no texture.
            if (base.base_color_texture != render::Handle<render::Image>{}) {
                ++pictures;
                const render::Image* image = rig.renderer->images().get(base.base_color_texture);
                ASSERT_NE(image, nullptr) << "the place picture decodes";
                EXPECT_EQ(image->width, 768u);
            }
        }
    }
    EXPECT_EQ(lights, 3u);
    EXPECT_EQ(pictures, 3u);

    rig.run(&build_stage);
    EXPECT_EQ(rig.parts().size(), 14u) << "built once";
    rig.game().rules.board.id = "elsewhere";
    // The ranking goes together with the board id, so the next run takes the old stage down
    // without building another. The new id is remembered all the same.
    rig.stage().final_ranking.reset();
    rig.run(&build_stage);
    EXPECT_TRUE(rig.parts().empty());
    EXPECT_FALSE(rig.podium().centre);
    EXPECT_EQ(rig.podium().board, "elsewhere");
}

// ---- the ceremony ----

struct CeremonyRig : FigureRig {
    // A bare entity that takes the place of the whole stage: its visibility tells whether the
    // ceremony shows or hides the parts, with no renderer involved.
    engine::Entity part;
    CeremonyRig() {
        Podium podium;
        // The centre and facing are filled in by hand, so build_stage does not have to run first.
        podium.centre = Point{0, 20, 0};
        podium.facing = Point{0, 0, 1};
        world.insert_resource(podium);
        jail::Cut cut;
        cut.podium = true;
        world.insert_resource(cut);
        world.insert_resource(atmosphere::BoardSound{});
        stage().final_ranking = std::vector<show::Seat>{2, 0, 1, 3};
        part = world.spawn(PodiumPart{}, engine::Visibility::Hidden);
    }
    Podium& podium() { return *world.resource_ptr<Podium>(); }
    jail::Cut& cut() { return *world.resource_ptr<jail::Cut>(); }
    // Nothing in this rig removes finished sounds, so the list grows over a case: 2 after the
    // first ceremony, 4 after the second.
    std::vector<quorvex_render::audio::PlaySound> sounds() {
        std::vector<quorvex_render::audio::PlaySound> out;
        engine::Query<const quorvex_render::audio::PlaySound, engine::With<quorvex_render::audio::DespawnWhenDone>>(
            world, 0, world.change_tick())
            .each([&](const quorvex_render::audio::PlaySound& p) { out.push_back(p); });
        return out;
    }
};

TEST(PodiumCeremony, PlacesThePawnsByTheirFinalPlaces) {
    world::fixtures::CaughtLog log;
    CeremonyRig rig;
    // Seat 0 still has a move under way. The ceremony must drop it, or that move would compete
    // with the place on the podium.
    rig.stage().targets[0] = show::PawnTarget{{1, 0, 1}, true};
    rig.set_dt(0.1f);
    rig.run(&ceremony);
    // s = (1, 0, 0) for a stage facing +Z.
    expect_near(rig.at(2), {0, 21.6f, -0.15f});
    // The ranking {2, 0, 1, 3} puts seat 2 on the middle block, 1.6 above the centre. Seat 0 as
    // second stands 1.1 up on the -s side, seat 1 as third 0.7 up on the +s side, and seat 3
    // beside the blocks at stage height.
    expect_near(rig.at(0), {-2.5f, 21.1f, -0.15f});
    expect_near(rig.at(1), {2.5f, 20.7f, -0.15f});
    expect_near(rig.at(3), {4.9f, 20.0f, 0.9f});
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(rig.puppet(s));
        EXPECT_FALSE(rig.stage().targets[s]);
        // Each pawn's front (-Z) turns toward the viewpoint.
        const glm::vec2 v = viewpoint({0, 20, 0}, {0, 0, 1}, rig.podium().ceremony_clock);
        const Point front = rig.transform(s).rotation * Point{0, 0, -1};
        // These glm::vec2 values hold world x and z, so to.y pairs with front.z. A dot product
        // above 0.9999 allows less than one degree of error.
        const glm::vec2 to = glm::normalize(v - glm::vec2(rig.at(s).x, rig.at(s).z));
        EXPECT_GT(front.x * to.x + front.z * to.y, 0.9999f);
    }
    EXPECT_TRUE(rig.podium().placed);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(rig.part), engine::Visibility::Inherited);
    // Cheer timers are indexed by seat, not by place. The first frame already takes its 0.1 s off:
    // 0.4 becomes 0.3 for the winner, 1.15 becomes 1.05 for the fourth.
    EXPECT_NEAR(rig.podium().cheer[2], 0.3f, 1e-5f);
    EXPECT_NEAR(rig.podium().cheer[3], 0.4f + 0.75f - 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.world.resource_ptr<atmosphere::BoardSound>()->hush, 6.5f);

    for (int i = 0; i < 4; ++i) rig.run(&ceremony);
    const auto sounds = rig.sounds();
    ASSERT_EQ(sounds.size(), 2u) << "both sounds once";
    EXPECT_EQ(log.count("podium: the ceremony ([2, 0, 1, 3])"), 1u);
    for (const auto& sound : sounds) {
        ASSERT_TRUE(sound.file);
        EXPECT_EQ(sound.channel, *sound.file == FANFARE_FILE ? quorvex_render::audio::SoundChannel::Music
                                                             : quorvex_render::audio::SoundChannel::Ambience);
    }
    // The winner's first cheer at 0.4 s.
    EXPECT_EQ(rig.unit(2).stand_anim, std::optional<std::uint16_t>{68});
    // The timer ran out in the last of the four frames and was set to a full 2.3; an earlier cheer
    // would already have counted down from there.
    EXPECT_NEAR(rig.podium().cheer[2], 2.3f, 1e-5f);

    // A pawn pushed away is put back.
    rig.transform(1).translation = {40, 0, 40};
    // The pawns are already placed, so this shows that positions are written again in later frames
    // too.
    rig.run(&ceremony);
    expect_near(rig.at(1), {2.5f, 20.7f, -0.15f});

    // The cut leaves the podium: the pawns are released once and the stage hides.
    rig.cut().podium = false;
    // The overview is switched on as well, because a finished game otherwise shows the stage after
    // a delay even without the ceremony.
    rig.stage().overview = true;
    rig.run(&ceremony);
    for (std::size_t s = 0; s < 4; ++s) EXPECT_FALSE(rig.puppet(s));
    // Both the flag and the clock go back to their start, which is what lets a later return begin
    // a new ceremony.
    EXPECT_FALSE(rig.podium().placed);
    EXPECT_FLOAT_EQ(rig.podium().ceremony_clock, 0.0f);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(rig.part), engine::Visibility::Hidden);

    // Back on the podium: a new first frame with its sounds and log line.
    rig.cut().podium = true;
    rig.run(&ceremony);
    EXPECT_EQ(rig.sounds().size(), 4u);
    EXPECT_EQ(log.count("podium: the ceremony ([2, 0, 1, 3])"), 2u);
}

TEST(PodiumCeremony, CheerTurns) {
    struct Case {
        const char* name;
        float clock;       // ceremony clock before the frame
        std::size_t seat;  // seat 3 is fourth, seat 1 third
        float dt;
        std::vector<std::uint16_t> anims;
        float next;
    };
    // The two rows for the fourth differ in the clock, which picks the animation pair and the next
    // wait. In the first row the long step overshoots the timer, yet the next wait is a whole 2.3.
    const Case cases[] = {
        {"a 0.5 s first frame: the winner cheers at once", 0.0f, 2, 0.5f, {68}, 2.3f},
        {"fourth in an odd cycle", 3.05f, 3, 0.05f, {77, 80}, 3.2f},
        {"fourth in an even cycle", 6.05f, 3, 0.05f, {80, 68}, 3.3f},
        {"third", 3.05f, 1, 0.05f, {80, 68}, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CeremonyRig rig;
        rig.podium().ceremony_clock = c.clock;
        rig.podium().placed = true;
        // 0.01 s is shorter than every step in the table, so the chosen seat's timer runs out in
        // the single frame that is run.
        rig.podium().cheer[c.seat] = 0.01f;
        rig.set_dt(c.dt);
        rig.run(&ceremony);
        EXPECT_EQ(rig.unit(c.seat).anims, c.anims);
        EXPECT_EQ(rig.unit(c.seat).stand_anim, std::optional<std::uint16_t>{c.anims.front()});
        EXPECT_NEAR(rig.podium().cheer[c.seat], c.next, 1e-5f);
    }
}

TEST(PodiumCeremony, ViewpointMovesIn) {
    const Point centre{10, 50, -5};
    const Point d{0.6f, 0, 0.8f};
    const float yaw = std::atan2(d.x, d.z);
    const glm::vec2 start = viewpoint(centre, d, 0.0f);
    // The viewpoint starts 12 out along the facing, scaled by a fixed factor: about (17.11, 4.48)
    // here. Its second component is world z, and the centre's height of 50 plays no part.
    EXPECT_NEAR(start.x, 10 + 0.98722726f * 12 * std::sin(yaw), 1e-4f);
    EXPECT_NEAR(start.y, -5 + 0.98722726f * 12 * std::cos(yaw), 1e-4f);
    const glm::vec2 late = viewpoint(centre, d, 20.0f);
    // After 20 s the distance has shrunk from 12 to 10.6 under the same factor. The length is
    // compared, not the direction.
    EXPECT_NEAR(glm::length(late - glm::vec2(10, -5)), 0.98722726f * 10.6f, 1e-3f);
}

TEST(PodiumCeremony, StageShowsAfterTheDelayWhileTheBoardViewIsClosed) {
    CeremonyRig rig;
    rig.cut().podium = false;
    // Two steps of 1.3 s put the delay between them: the stage is hidden at 1.3 s and visible at
    // 2.6 s.
    rig.set_dt(1.3f);
    rig.run(&ceremony);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(rig.part), engine::Visibility::Hidden);
    rig.run(&ceremony);  // 2.6 s
    EXPECT_EQ(*rig.world.get<engine::Visibility>(rig.part), engine::Visibility::Inherited);
    EXPECT_FALSE(rig.puppet(0)) << "pawns untouched until the cut shows the podium";
    // Without a ranking the game no longer counts as over, so the clock returns to zero and the
    // stage hides at once.
    rig.stage().final_ranking.reset();
    rig.run(&ceremony);
    EXPECT_FLOAT_EQ(rig.podium().clock, 0.0f);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(rig.part), engine::Visibility::Hidden);
}

TEST(ResultsPanel, FitsTheCeremony) {
    using engine::ui::Val;
    engine::World world;
    world.insert_resource(jail::Cut{});
    engine::ui::Node node;
    node.left = Val::percent(50);
    node.width = Val::px(680);
    node.top = Val::percent(14);
    // Left at 50 percent with a margin of minus half the width centres the panel, so the margin
    // must follow each change of width: -340 for 680, -290 for 580.
    node.margin.left = Val::px(-340);
    const engine::Entity results = world.spawn(hud::Panel{hud::Panel::Kind::Results}, node);
    const engine::Entity feed = world.spawn(hud::Panel{hud::Panel::Kind::Feed}, node);
    struct Step {
        bool podium;
        float width, top;
    };
    // The podium step comes twice to show that a second run does not shrink the panel further. The
    // last step must restore the original width and top.
    for (const Step step : {Step{true, 580, 3}, Step{true, 580, 3}, Step{false, 680, 14}}) {
        world.resource_ptr<jail::Cut>()->podium = step.podium;
        ASSERT_TRUE(engine::run_once(world, &hud::fit_panels));
        const auto* n = world.get<engine::ui::Node>(results);
        EXPECT_EQ(n->width, Val::px(step.width));
        EXPECT_EQ(n->top, Val::percent(step.top));
        EXPECT_EQ(n->margin.left, Val::px(-step.width / 2));
        EXPECT_EQ(n->left, Val::percent(50));
        EXPECT_TRUE(n->right.is_auto());
        EXPECT_EQ(world.get<engine::ui::Node>(feed)->width, Val::px(680)) << "other panels untouched";
    }
}

}  // namespace
}  // namespace vakle::podium
