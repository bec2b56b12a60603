// The stockade: the dungeon's build per board, the cut's wanted view and fade, the fade card, the
// jailing step with the release countdown, and the jailed pawns seated in the dungeon's cells.
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/render/renderer.hpp"
#include "jail/cut.hpp"
#include "jail/dungeon.hpp"
#include "show_figures_fixture.hpp"
#include "world_settle_fixture.hpp"
#include "vec_expect.hpp"

namespace vakle::jail {
namespace {

using show::Point;
using show::testing::FigureRig;
namespace render = engine::render;

constexpr float PI = std::numbers::pi_v<float>;

using vakle::testing::expect_near;

// The figure rig with a stockade at the given spaces and the dungeon's resources.
struct JailRig : FigureRig {
    // Each space is first made Lucky, so the Stockade spaces are exactly the ones passed in,
    // whatever the rules put on the board. The listed numbers index the board's spaces directly
    // and must exist there. An empty list gives a board with no stockade.
    explicit JailRig(std::initializer_list<std::size_t> stockades = {4}) {
        for (auto& space : game().rules.board.spaces) space.kind = rules::SpaceKind::Lucky;
        for (std::size_t s : stockades) game().rules.board.spaces[s].kind = rules::SpaceKind::Stockade;
        world.insert_resource(Dungeon{});
        world.insert_resource(Cut{});
        world::SetUpState setup;
        // The game has begun but `ready` stays at its default, so a test can look at the state
        // before the board is ready and then switch it on itself.
        setup.game_begun = true;
        world.insert_resource(setup);
    }
    Dungeon& dungeon() { return *world.resource_ptr<Dungeon>(); }
    Cut& cut() { return *world.resource_ptr<Cut>(); }
    world::SetUpState& setup() { return *world.resource_ptr<world::SetUpState>(); }
    // Collects the entities that carry every listed component, in query order. Tests below index
    // into the result, such as `torches[0]`, and so depend on that order. The ids are copied out,
    // so the world may be changed afterwards.
    template <class... C>
    std::vector<engine::Entity> with() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, engine::With<C>...>(world, 0, world.change_tick()).each([&](engine::Entity e) {
            out.push_back(e);
        });
        return out;
    }
};

// ---- dungeon ----

TEST(StockadeDungeon, BuildsOnceTheBoardIsReadyAndReportsReadyOnce) {
    world::fixtures::CaughtLog log;
    // With two stockades the dungeon belongs to the first one, so the expectations below use space
    // 4 and nothing is placed for space 5.
    JailRig rig({4, 5});
    // This run comes before `ready` is set: the board's id is already noted, but no cell is chosen
    // and no part is spawned.
    rig.run(&build_dungeon);
    EXPECT_EQ(rig.dungeon().board, rig.game().rules.board.id);
    EXPECT_FALSE(rig.dungeon().wmo);
    EXPECT_TRUE(rig.with<DungeonPart>().empty()) << "nothing before the board is ready";

    rig.setup().ready = true;
    rig.run(&build_dungeon);
    const Point space = rig.board().positions[4];
    ASSERT_TRUE(rig.dungeon().cell);
    // The cell is the position of the space with 350 added to y, which keeps x and z the same.
    expect_near(*rig.dungeon().cell, space + Point{0, 350, 0});
    expect_near(rig.dungeon().facing, CELL_FACING);
    ASSERT_TRUE(rig.dungeon().wmo);
    const engine::Entity wmo = *rig.dungeon().wmo;
    const auto* request = rig.world.get<quorvex_render::wmo::WmoRequest>(wmo);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->file_id, DUNGEON_WMO);
    EXPECT_EQ(request->doodad_sets, std::vector<std::uint64_t>{0});
    expect_near(rig.world.get<engine::Transform>(wmo)->translation, *rig.dungeon().cell + WMO_OFFSET);
    EXPECT_EQ(log.count(fmt::format("dungeon: the Stockade under space 4, cell at [{}, {}, {}]", space.x,
                                    space.y + 350.0f, space.z)),
              1u);

    // The map object, two torches with their lights and the fill light, all hidden.
    const auto parts = rig.with<DungeonPart>();
    EXPECT_EQ(parts.size(), 6u);
    for (engine::Entity e : parts) EXPECT_EQ(*rig.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
    const auto torches = rig.with<DungeonPart, quorvex_render::loading::ModelRequest, quorvex_render::collision::NoCollision>();
    ASSERT_EQ(torches.size(), 2u);
    // `s` is the level direction at right angles to the facing: f.x * f.z - f.z * f.x = 0. Torch
    // and light offsets are measured along these two axes, so they turn with the facing.
    const Point f = CELL_FACING, s{f.z, 0, -f.x};
    const Point first = *rig.dungeon().cell + 5.7f * f + 2.125f * s + Point{0, 2.2f, 0};
    expect_near(rig.world.get<engine::Transform>(torches[0])->translation, first);
    // The angle alone is compared, so this pins how far the torch is tilted but not the axis of
    // the tilt.
    EXPECT_NEAR(glm::degrees(glm::angle(rig.world.get<engine::Transform>(torches[0])->rotation)), 72.47f, 0.01f);
    const auto lights = rig.with<DungeonPart, render::PointLight>();
    ASSERT_EQ(lights.size(), 3u);
    // Light strengths are given as a total output and spread over the full sphere, so 260000 / (4
    // * PI) is about 20690 for a torch and 120000 / (4 * PI) about 9549 for the fill light. The
    // fill light comes last in the query.
    EXPECT_NEAR(rig.world.get<render::PointLight>(lights[0])->intensity, 260000.0f / (4.0f * PI), 1.0f);
    EXPECT_NEAR(rig.world.get<render::PointLight>(lights[2])->intensity, 120000.0f / (4.0f * PI), 1.0f);
    expect_near(rig.world.get<engine::Transform>(lights[0])->translation, first - 0.35f * f + Point{0, 0.55f, 0});

    rig.run(&build_dungeon);
    EXPECT_EQ(rig.with<DungeonPart>().size(), 6u) << "built once";
    // A standing set of parts is not enough: without the spawned marker on the map object the
    // dungeon stays unready.
    EXPECT_FALSE(rig.dungeon().ready);
    // The marker is inserted by hand in place of the map object's loading. The three runs after it
    // all see it, yet the ready line may be logged a single time.
    rig.world.insert(wmo, quorvex_render::wmo::WmoSpawned{});
    for (int i = 0; i < 3; ++i) rig.run(&build_dungeon);
    EXPECT_TRUE(rig.dungeon().ready);
    EXPECT_EQ(log.count("dungeon: ready"), 1u);

    // A new board: the old parts go in the same frame and a new dungeon stands.
    rig.game().rules.board.id = "elsewhere";
    rig.run(&build_dungeon);
    EXPECT_EQ(rig.dungeon().board, "elsewhere");
    EXPECT_FALSE(rig.world.contains(wmo));
    EXPECT_EQ(rig.with<DungeonPart>().size(), 6u);
    EXPECT_FALSE(rig.dungeon().ready);
}

// Without a stockade even a ready board leaves `cell` empty, and `cell_spot` then returns no place
// instead of one computed from nothing. The second run shows that a later frame does not build
// either.
TEST(StockadeDungeon, NoStockadeSpaceNoDungeon) {
    JailRig rig({});
    rig.setup().ready = true;
    rig.run(&build_dungeon);
    rig.run(&build_dungeon);
    EXPECT_FALSE(rig.dungeon().cell);
    EXPECT_TRUE(rig.with<DungeonPart>().empty());
    EXPECT_FALSE(cell_spot(rig.dungeon(), 0));
}

TEST(StockadeDungeon, CellSlots) {
    Dungeon d;
    d.cell = Point{10, 360, -4};
    d.facing = CELL_FACING;
    const Point f = CELL_FACING, s{f.z, 0, -f.x};
    struct Slot {
        std::size_t k;
        float side, back;
    };
    // Slot 1 lies 0.7 along the facing and 1 + 0.475 = 1.475 against `s`; slot 2 has side -1 and
    // so ends 0.525 along `s`. Index 7 expects the same place as 3, so a number past the fourth
    // slot still gets a spot.
    for (const Slot slot : {Slot{0, 0, 0}, Slot{1, 1, 0.7f}, Slot{2, -1, 0.7f}, Slot{3, 0, 1.5f}, Slot{7, 0, 1.5f}}) {
        SCOPED_TRACE(slot.k);
        expect_near(*cell_spot(d, slot.k), *d.cell + slot.back * f - (slot.side + 0.475f) * s);
    }
}

// ---- the cut ----

Wanted cell_of_focus() {
    // The base for the table below: seat 1 has the focus, is jailed, and both the dungeon and the
    // game are ready, which is all the cell view needs. A case then changes just what it is about.
    Wanted w;
    w.focus = 1;
    w.in_cell[1] = true;
    w.dungeon_ready = true;
    w.game_begun = true;
    return w;
}

TEST(StockadeCut, WantedView) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Wanted&);
        View view;
    };
    // In `View` the first field is the seat whose cell is shown, the second follows `moon_shot`
    // and the last is the podium. Seat 1 is still jailed in the minigame, board view and game over
    // cases, so their empty first field shows that these states override the cell.
    const Case cases[] = {
        {"the focus seat jailed", [](Wanted&) {}, View{1, {}, {}, false}},
        {"the focus seat free", [](Wanted& w) { w.in_cell = {false, false, false, false}; }, View{}},
        {"dev switch: the lowest jailed seat",
         [](Wanted& w) {
             // The focus seat is free here, so the switch has to look through the seats itself: of
             // the jailed seats 2 and 3 it takes 2.
             w.focus = 0;
             w.in_cell = {false, false, true, true};
             w.dev_cell = true;
         },
         View{2, {}, {}, false}},
        {"dungeon not ready", [](Wanted& w) { w.dungeon_ready = false; }, View{}},
        {"game not begun", [](Wanted& w) { w.game_begun = false; }, View{}},
        {"minigame drops cell and close shot",
         [](Wanted& w) {
             w.minigame = true;
             w.close_shot = 2;
             w.moon_shot = 5;
         },
         View{{}, 5, {}, false}},
        {"board view drops everything",
         [](Wanted& w) {
             w.board_view = true;
             w.close_shot = 2;
             w.moon_shot = 5;
         },
         View{}},
        {"game over: podium before 2.6 s",
         [](Wanted& w) {
             // The limit is inclusive: 2.59 s still gives an empty view and 2.6 s gives the
             // podium. The cell is dropped as soon as the game is over, not when the podium
             // appears.
             w.game_over = true;
             w.podium_built = true;
             w.podium_clock = 2.59f;
         },
         View{}},
        {"game over: podium at 2.6 s",
         [](Wanted& w) {
             w.game_over = true;
             w.podium_built = true;
             w.podium_clock = 2.6f;
         },
         View{{}, {}, {}, true}},
        {"podium not built",
         [](Wanted& w) {
             // The clock is far past 2.6 s here, so the missing podium alone keeps the view empty.
             w.game_over = true;
             w.podium_clock = 9.0f;
         },
         View{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wanted w = cell_of_focus();
        c.change(w);
        EXPECT_EQ(wanted_view(w), c.view);
    }
}

TEST(StockadeCut, FadeTimeline) {
    Cut cut;
    const View cell{1, {}, {}, false};
    const float dt = 0.01f;
    float t = 0.0f;
    // Traced with steps of 0.01: darkening adds 0.05 a step, so 0.1 s gives about 0.5 and 0.2 s
    // full black. The hold lasts until about 0.4 s, then clearing takes 0.03 a step: at 0.6 s some
    // 0.4 is left, and by 0.78 s nothing. The low and high bounds leave room for a step more or
    // less.
    struct Mark {
        float t;
        float fade_low, fade_high;
        std::optional<show::Seat> shown;
    };
    // 0.2 s to black, the switch, 0.2 s held black, 1/3 s back to clear.
    const Mark marks[] = {{0.1f, 0.45f, 0.55f, {}},  {0.23f, 1.0f, 1.0f, 1},  {0.4f, 1.0f, 1.0f, 1},
                          {0.6f, 0.35f, 0.6f, 1},    {0.78f, 0.0f, 0.0f, 1}};
    for (const Mark& m : marks) {
        // `t` is a sum of rounded steps, so it can end just short of the mark. The small margin
        // stops that from adding one more step.
        while (t < m.t - 1e-4f) {
            fade_step(cut, cell, dt);
            t += dt;
        }
        SCOPED_TRACE(m.t);
        EXPECT_GE(cut.fade, m.fade_low);
        EXPECT_LE(cut.fade, m.fade_high);
        EXPECT_EQ(cut.cell, m.shown);
    }
}

TEST(StockadeCut, AViewChangingWhileDarkeningIsFollowedWithoutASecondFade) {
    Cut cut;
    // Ten steps bring the fade to about 0.5 while seat 1 is wanted, so the change to seat 2 falls
    // in the middle of the darkening.
    for (int i = 0; i < 10; ++i) fade_step(cut, View{1, {}, {}, false}, 0.01f);
    int frames = 0;
    // The other half needs about ten more steps, and the eleventh allowed below covers rounding.
    // Starting over from clear would take twenty. The frame limit also ends the loop if the switch
    // does not come.
    while (!cut.cell && frames < 20) {
        fade_step(cut, View{2, {}, {}, false}, 0.01f);
        ++frames;
    }
    EXPECT_LE(frames, 11);
    // The view is taken when the screen turns black, not when the fade starts, so the latest wish
    // wins. The same step sets the fade to exactly 1 and starts the full 0.2 s hold.
    EXPECT_EQ(cut.cell, std::optional<show::Seat>{2});
    EXPECT_FLOAT_EQ(cut.fade, 1.0f);
    EXPECT_NEAR(cut.hold, 0.2f, 1e-6f);
}

// A close shot that is no longer wanted is cleared within one step, and the fade is left at 0.
TEST(StockadeCut, DroppedCloseShotGoesAtOnce) {
    Cut cut;
    cut.close_shot = 3;
    fade_step(cut, View{}, 0.01f);
    EXPECT_FALSE(cut.close_shot);
    EXPECT_FLOAT_EQ(cut.fade, 0.0f) << "no fade for dropping a close shot";
}

TEST(StockadeCut, FadeCardVisibilityThreshold) {
    struct Case {
        float fade;
        engine::Visibility want;
    };
    // The card shows strictly above 0.001, so 0.001 itself is still hidden. A NaN fade has to end
    // up hidden too. The card starts as Visible, a value no case expects, so each result must have
    // been written by the system.
    for (const Case c : {Case{0.0f, engine::Visibility::Hidden}, Case{0.001f, engine::Visibility::Hidden},
                         Case{0.0011f, engine::Visibility::Inherited}, Case{1.0f, engine::Visibility::Inherited},
                         Case{std::nanf(""), engine::Visibility::Hidden}}) {
        SCOPED_TRACE(c.fade);
        engine::World world;
        Cut cut;
        cut.fade = c.fade;
        world.insert_resource(cut);
        const engine::Entity card = world.spawn(FadeCard{}, engine::Visibility::Visible);
        ASSERT_TRUE(engine::run_once(world, &fade_card_visibility));
        EXPECT_EQ(*world.get<engine::Visibility>(card), c.want);
    }
}

TEST(StockadeCut, SystemShowsTheDungeonAndKeepsTheFadeCard) {
    auto made = render::Renderer::create(render::RendererOptions{});
    ASSERT_TRUE(made) << made.error().to_string();
    std::shared_ptr<render::Renderer> renderer = std::move(*made);
    JailRig rig;
    rig.world.insert_resource(render::RenderContext{renderer});
    // `ready` is set by hand and `build_dungeon` is not run, so a bare `DungeonPart` is enough to
    // watch the visibility.
    rig.dungeon().ready = true;
    const engine::Entity part = rig.world.spawn(DungeonPart{}, engine::Visibility::Hidden);
    const engine::Entity camera = rig.world.spawn(quorvex_render::camera::OrbitCamera{}, engine::Transform{});
    rig.game().shown.jailed[2] = true;
    rig.stage().focus = 2;
    // A frame of 0.05 s is a quarter of the 0.2 s darkening, so the fade goes 0.25, 0.5, 0.75, 1
    // and turns black on the fourth run.
    rig.set_dt(0.05f);

    rig.run(&stockade_cut);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(part), engine::Visibility::Inherited) << "shown as the fade starts";
    EXPECT_NEAR(rig.cut().fade, 0.25f, 1e-5f);
    const auto cards = rig.with<FadeCard>();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(rig.world.get<engine::ChildOf>(cards[0])->parent, camera);
    // The card is a child of the camera, so this offset puts it 0.25 in front of the lens wherever
    // the camera moves.
    expect_near(rig.world.get<engine::Transform>(cards[0])->translation, Point{0, 0, -0.25f});
    const auto material = rig.world.get<render::MeshMaterial3d>(cards[0])->handle;
    const render::StandardMaterial& black = renderer->materials().get(material)->base;
    // On the frame that makes the card its colour is still fully transparent although the fade is
    // already 0.25. The alpha is first seen to follow the fade on the next run.
    EXPECT_EQ(black.base_color, glm::vec4(0.0f));
    EXPECT_TRUE(black.unlit);
    EXPECT_FALSE(black.fog_enabled);
    EXPECT_EQ(black.alpha_mode, render::AlphaMode::blend());
    EXPECT_FLOAT_EQ(black.depth_bias, 1000000.0f);

    // The card's alpha is the smoothstep of the fade.
    rig.run(&stockade_cut);
    EXPECT_NEAR(renderer->materials().get(material)->base.base_color.a, 0.5f * 0.5f * (3.0f - 2.0f * 0.5f), 1e-5f);
    EXPECT_EQ(rig.with<FadeCard>().size(), 1u);

    // Black: the cell is shown. Once clear, the seat is freed: the dungeon stays while the cut
    // darkens and goes once it has switched back.
    for (int i = 0; i < 3; ++i) rig.run(&stockade_cut);
    EXPECT_EQ(rig.cut().cell, std::optional<show::Seat>{2});
    // Twenty frames are 1 s, more than the 0.2 s hold and the 1/3 s of clearing together.
    for (int i = 0; i < 20; ++i) rig.run(&stockade_cut);
    EXPECT_FLOAT_EQ(rig.cut().fade, 0.0f);
    rig.game().shown.jailed[2] = false;
    rig.run(&stockade_cut);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(part), engine::Visibility::Inherited);
    // Thirty frames are 1.5 s, enough for a whole cut of about 0.73 s. The parts may be hidden
    // only after the switch, or the cell would vanish while still in sight.
    for (int i = 0; i < 30; ++i) rig.run(&stockade_cut);
    EXPECT_FALSE(rig.cut().cell);
    EXPECT_EQ(*rig.world.get<engine::Visibility>(part), engine::Visibility::Hidden);
}

// ---- jailing step and release ----

TEST(JailingStep, FramesOfSixTenths) {
    JailRig rig;
    rig.place_all();
    // The pair is the seat and the time the step has run so far. `cell_step` adds the frame time
    // and acts on the moments passed in that frame.
    rig.stage().jail_cut = std::pair<show::Seat, float>{1, 0.0f};
    rig.set_dt(0.6f);
    rig.run(&cell_step);  // 0.6
    EXPECT_TRUE(rig.stage().sounds.empty());
    EXPECT_FALSE(rig.game().shown.jailed[1]);
    rig.run(&cell_step);  // 1.2: the puff
    EXPECT_EQ(rig.stage().sounds, std::vector<std::uint32_t>{JAIL_KIT});
    EXPECT_TRUE(rig.game().shown.jailed[1]);
    // Besides the jailed mark, the puff also sets the seat's shown jail count to 2.
    EXPECT_EQ(rig.game().shown.jail[1], 2u);
    EXPECT_EQ(rig.effects(JAIL_MODEL), 1u);
    rig.run([&](engine::Query<const quorvex_render::loading::ModelRequest, const minigame::arcade::Timed,
                              const engine::Transform, engine::With<quorvex_render::collision::NoCollision>> q) {
        for (auto [request, timed, transform] : q) {
            // The full 2 s are still left, so the effect is made in this frame without losing any
            // of its time to it.
            EXPECT_FLOAT_EQ(timed.left, 2.0f);
            expect_near(transform.translation, rig.at(1));
        }
    });
    rig.run(&cell_step);  // 1.8: the cell sound and the pawn's animations
    EXPECT_EQ(rig.stage().sounds, (std::vector<std::uint32_t>{JAIL_KIT, CELL_SOUND}));
    // The same animation is set as the stand and put first in the queue, followed by 75. The pawn
    // of seat 0, which is not being jailed, gets nothing.
    EXPECT_EQ(rig.unit(1).stand_anim, std::optional<std::uint16_t>{77});
    EXPECT_EQ(rig.unit(1).anims, (std::vector<std::uint16_t>{77, 75}));
    EXPECT_TRUE(rig.unit(0).anims.empty());
    for (int i = 0; i < 3; ++i) rig.run(&cell_step);  // 3.6
    // The step outlasts its last visible moment: it is still running at 3.6 s and is cleared by
    // 4.2 s, without a further sound.
    ASSERT_TRUE(rig.stage().jail_cut);
    rig.run(&cell_step);  // 4.2
    EXPECT_FALSE(rig.stage().jail_cut);
    EXPECT_EQ(rig.stage().sounds.size(), 2u);
}

TEST(JailingStep, OneLongFrameFiresBothMomentsInOrderAndAHeldUnitKeepsItsAnimations) {
    JailRig rig;
    // A held unit is jailed like any other, with sounds and mark, but its mode and its queued
    // animation 5 must survive.
    rig.unit(2).mode = quorvex_render::units::UnitMode::held();
    rig.unit(2).anims = {5};
    rig.stage().jail_cut = std::pair<show::Seat, float>{2, 0.0f};
    // One frame of 2 s runs past both the puff and the cell sound. Neither may be lost, and the
    // puff still has to come first.
    rig.set_dt(2.0f);
    rig.run(&cell_step);
    EXPECT_EQ(rig.stage().sounds, (std::vector<std::uint32_t>{JAIL_KIT, CELL_SOUND}));
    EXPECT_TRUE(rig.game().shown.jailed[2]);
    EXPECT_EQ(rig.unit(2).anims, std::vector<std::uint16_t>{5});
    EXPECT_TRUE(rig.unit(2).mode.is(quorvex_render::units::UnitMode::Tag::Held));
}

TEST(JailingStep, ReleaseCountdown) {
    JailRig rig;
    rig.game().shown.jailed[3] = true;
    rig.game().shown.jail[3] = 1;
    // Here the second value counts down: 1.3 - 0.6 leaves 0.7, and the next frame of 0.7 s uses it
    // up. Until then the seat stays jailed; at the end the mark, the jail count and the countdown
    // are cleared together.
    rig.stage().leave_cell = std::pair<show::Seat, float>{3, 1.3f};
    rig.set_dt(0.6f);
    rig.run(&cell_step);
    ASSERT_TRUE(rig.stage().leave_cell);
    EXPECT_NEAR(rig.stage().leave_cell->second, 0.7f, 1e-5f);
    EXPECT_TRUE(rig.game().shown.jailed[3]);
    rig.set_dt(0.7f);
    rig.run(&cell_step);
    EXPECT_FALSE(rig.stage().leave_cell);
    EXPECT_FALSE(rig.game().shown.jailed[3]);
    EXPECT_EQ(rig.game().shown.jail[3], 0u);
}

// ---- the stockade's pawns ----

TEST(StockadePawns, SeatedInTheDungeonsCellsOnceItIsReady) {
    JailRig rig;
    rig.place_all();
    // Seats 1 and 3 are jailed so that seat number and cell number differ: cells are handed out in
    // seat order among the jailed, giving seat 1 cell 0 and seat 3 cell 1.
    rig.game().shown.jailed[1] = rig.game().shown.jailed[3] = true;
    rig.run(&show::keep_jailed_pawns);
    EXPECT_EQ(rig.visibility(1), engine::Visibility::Hidden) << "no dungeon built yet";

    Dungeon& d = rig.dungeon();
    d.cell = rig.board().positions[4] + Point{0, 350, 0};
    d.facing = CELL_FACING;
    // A known cell is not enough to show the pawns; they stay hidden until `ready` is set as well.
    rig.run(&show::keep_jailed_pawns);
    EXPECT_EQ(rig.visibility(3), engine::Visibility::Hidden) << "built but not ready";

    d.ready = true;
    rig.run(&show::keep_jailed_pawns);
    expect_near(rig.at(1), *cell_spot(d, 0));
    expect_near(rig.at(3), *cell_spot(d, 1));
    EXPECT_EQ(rig.visibility(1), engine::Visibility::Visible);
    EXPECT_TRUE(rig.puppet(1) && rig.puppet(3));
    // The turn about the y axis that points +z along the facing. The check multiplies the pawn's
    // rotation by the inverse of this one, so equal rotations leave an angle of 0.
    const float yaw = std::atan2(CELL_FACING.x, CELL_FACING.z);
    EXPECT_NEAR(glm::angle(rig.transform(3).rotation * glm::inverse(glm::angleAxis(yaw, Point{0, 1, 0}))), 0.0f, 1e-3f);

    // Seat 1 freed: it comes home once with the arrival puff; seat 3 keeps cell 1.
    rig.game().shown.jailed[1] = false;
    rig.run(&show::keep_jailed_pawns);
    // The second run would repeat the puff if coming home were not remembered; one sound and one
    // effect are expected below.
    rig.run(&show::keep_jailed_pawns);
    expect_near(rig.at(1), rig.spot(1));
    EXPECT_FALSE(rig.puppet(1));
    // Seat 3 is now the first jailed seat, but it is not moved up into the emptied cell 0.
    expect_near(rig.at(3), *cell_spot(d, 1));
    EXPECT_EQ(rig.stage().sounds, std::vector<std::uint32_t>{show::POOF_KIT});
    EXPECT_EQ(rig.effects(show::ARRIVAL_MODEL), 1u);
}

}  // namespace
}  // namespace vakle::jail
