// The board view's overlay and map on the board interface's nodes, seen through an orbit camera
// at the origin looking down -z into an 800 x 600 window.
#include <memory>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "boardview/map.hpp"
#include "boardview/overlay.hpp"
#include "engine/render/renderer.hpp"
#include "engine/window.hpp"
#include "hud_fixture.hpp"
#include "minigame_frames.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "show/staging.hpp"
#include "target/target.hpp"

namespace vakle::boardview {
namespace {

using Mode = engine::ui::UiVisibility::Mode;
using glm::vec3;

std::shared_ptr<engine::render::Renderer> shared_renderer() {
    static std::shared_ptr<engine::render::Renderer> renderer = [] {
        auto made = engine::render::Renderer::create(engine::render::RendererOptions{});
        if (!made) throw std::runtime_error(made.error().to_string());
        return std::shared_ptr<engine::render::Renderer>(std::move(*made));
    }();
    return renderer;
}

// The board a view test stands on: its world, its moon stands (each on its own space) with the
// positions of those in play, and the start space.
struct ViewBoard {
    world::Board board;
    std::vector<std::pair<const char*, rules::SpaceIx>> stands;
    std::vector<std::size_t> in_play;
    rules::SpaceIx start = 0;
};

// Stands 0..2 on spaces 0..2, all in play, the start on space 3; a walk 0 -> 1 and a ride of kind
// 0 1 -> 2.
ViewBoard three_stands() {
    ViewBoard v;
    v.board.positions = {{0, -3.2f, -10}, {0, 0, 10}, {8, 0, -20}, {5, -2.4f, -10}};
    v.board.next = {{1}, {2}, {}, {}};
    v.board.prev = {{}, {0}, {1}, {}};
    v.board.travel = {{0}, {1}, {}, {}};
    v.board.travel_kind = {{0}, {0}, {}, {}};
    v.stands = {{"Zelt", 0}, {"Turm", 1}, {"Brunnen", 2}};
    v.in_play = {0, 1, 2};
    v.start = 3;
    return v;
}

struct ViewUi : vakle::testing::BoardUi {
    engine::Entity camera;

    explicit ViewUi(ViewBoard v = three_stands()) {
        world::SetUpState setup;
        setup.game_begun = true;
        app.insert_resource(setup);
        app.insert_resource(std::move(v.board));
        auto& rules = game().rules;
        for (const auto& [name, space] : v.stands) {
            rules::board::MoonStand stand;
            stand.name = name;
            stand.space = space;
            rules.board.stands.push_back(stand);
        }
        for (const std::size_t i : v.in_play) rules.board.in_play.push_back(rules.board.stands.at(i));
        rules.board.start = v.start;
        rules.board.name = "Testbrett";
        app.insert_resource(engine::ui::UiScale{2.0f});
        app.insert_resource(MapLineGroups{});
        app.insert_resource(engine::render::GizmoBuffer{});
        app.insert_resource(engine::render::RenderContext{shared_renderer()});
        app.add_systems(engine::STARTUP, engine::sys<&configure_map_lines>());
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&show>(), engine::sys<&draw_map>()).chain());
        engine::Window window;
        window.resolution.set(800.0f, 600.0f);
        world().spawn(window, engine::PrimaryWindow{});
        camera = world().spawn(engine::render::Camera{}, engine::GlobalTransform{}, quorvex_render::camera::OrbitCamera{});
        step();
        step();
    }
    void step() {
        world().resource_ptr<engine::render::GizmoBuffer>()->gizmos.clear();
        world().insert_resource(engine::Time{minigame::frame(0.016), {}});
        app.update();
    }
    engine::Entity pawn(std::size_t seat, vec3 at) {
        return world().spawn(world::Pawn{seat}, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    engine::Entity marker(const MarkerKind& kind) {
        for (const engine::Entity e : find<Marker>())
            if (world().get<Marker>(e)->kind == kind) return e;
        return {};
    }
    glm::vec2 corner(engine::Entity e) {
        const auto& n = *world().get<engine::ui::Node>(e);
        return {n.left.value, n.top.value};
    }
    std::size_t panels() { return find<ViewPanel>().size(); }
    std::vector<engine::Entity> arrows() { return find<MapArrow>(); }
};

TEST(BoardViewOverlay, LabelsHangOverWhatProjects) {
    ViewUi ui;
    ui.pawn(0, {-30, -3, -10});   // off to the side: kept, placed outside the window
    ui.pawn(1, {0, -3, -2000});   // beyond the far plane
    ui.stage().overview = true;
    ui.step();
    struct Case {
        const char* name;
        MarkerKind kind;
        bool shown;
    };
    const Case cases[] = {
        {"the stand ahead", marker::Stand{0}, true},    {"the stand behind", marker::Stand{1}, false},
        {"the far stand", marker::Stand{2}, true},      {"a pawn to the side", marker::Seat{0}, true},
        {"a pawn too far", marker::Seat{1}, false},     {"a seat without a pawn", marker::Seat{2}, false},
        {"the start", marker::Start{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::Entity e = ui.marker(c.kind);
        ASSERT_FALSE(e.is_null());
        EXPECT_EQ(ui.visibility(e), c.shown ? Mode::Inherited : Mode::Hidden);
    }
    // Stand 0's anchor, raised 3.2, is the window's centre: (400, 300) / 2 - (110, 22).
    EXPECT_EQ(ui.corner(ui.marker(marker::Stand{0})), glm::vec2(90, 128));
    EXPECT_LT(ui.corner(ui.marker(marker::Seat{0})).x, -60.0f);

    // The label of the pawn too far comes back when it projects again.
    for (const engine::Entity e : ui.find<world::Pawn>())
        if (ui.world().get<world::Pawn>(e)->seat == 1)
            ui.world().insert(e, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), vec3(0, -3, -10))});
    ui.step();
    EXPECT_EQ(ui.visibility(ui.marker(marker::Seat{1})), Mode::Inherited);

    // Closed: every label hidden.
    ui.stage().overview = false;
    ui.step();
    for (const engine::Entity e : ui.find<Marker>()) EXPECT_EQ(ui.visibility(e), Mode::Hidden);
}

TEST(BoardViewOverlay, StandColoursAndNotes) {
    show::ShownState shown;
    EXPECT_EQ(stand_role(0, shown), StandRole::Other);  // no moon placed: no next stand either
    shown.moon = 1;
    shown.second_moon = 2;
    shown.next_stand = 0;
    struct Case {
        std::size_t stand;
        StandRole role;
        const char* note;
    };
    const Case cases[] = {{1, StandRole::Moon, "view-moon"}, {2, StandRole::Moon, "view-moon"},
                          {0, StandRole::Next, "view-next"}, {3, StandRole::Other, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stand);
        EXPECT_EQ(stand_role(c.stand, shown), c.role);
        EXPECT_STREQ(stand_note(c.stand, shown).key, c.note);
    }
    EXPECT_EQ(stand_look(StandRole::Moon).background, engine::ui::Color::srgba(0.42f, 0.29f, 0.02f, 0.92f));
    EXPECT_EQ(stand_look(StandRole::Next).border, engine::ui::Color::srgba(0.82f, 0.68f, 1.0f));
    EXPECT_EQ(stand_look(StandRole::Other).background, engine::ui::Color::srgba(0.055f, 0.094f, 0.22f, 0.9f));

    // Through the systems: the notes follow the moon with the view closed, the colours while open.
    ViewUi ui;
    ui.game().shown.moon = 0;
    ui.game().shown.next_stand = 2;
    ui.step();
    std::vector<std::string> notes(3);
    for (const engine::Entity e : ui.find<StandNote>()) notes.at(ui.world().get<StandNote>(e)->index) = ui.text(e);
    EXPECT_EQ(notes, (std::vector<std::string>{i18n::tr("view-moon"), "", i18n::tr("view-next")}));
    ui.stage().overview = true;
    ui.step();
    const auto* border = ui.world().get<engine::ui::BorderColor>(ui.marker(marker::Stand{2}));
    EXPECT_EQ(border->sides[0], stand_look(StandRole::Next).border);
    const engine::Entity line = ui.find<ViewMoonLine>().at(0);
    EXPECT_EQ(ui.text(line), i18n::tr("view-moon-line", platform::fluent::Args{{"moon", "Zelt"}, {"next", "Brunnen"}}));
}

// The game's stand indices are positions in the stands in play, which the lay-out may choose
// from anywhere in the board's list: here stands 1, 2 and 4 of five. The feed line the staging
// writes, the HUD's prophecy, the seller cards, the overview's labels and the map's notes all name
// the same stands.
TEST(BoardViewOverlay, EveryReaderNamesTheStandsInPlay) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    ViewBoard v;
    v.board.positions = {{-8, 0, -20}, {-4, 0, -20}, {0, 0, -20}, {4, 0, -20}, {8, 0, -20}, {0, -2, -10}};
    v.board.next = v.board.prev = std::vector<std::vector<world::SpaceIx>>(6);
    v.board.travel = v.board.travel_kind = std::vector<std::vector<std::uint8_t>>(6);
    v.stands = {{"Anger", 0}, {"Brunnen", 1}, {"Zelt", 2}, {"Turm", 3}, {"Hafen", 4}};
    v.in_play = {1, 2, 4};
    v.start = 5;
    ViewUi ui(std::move(v));
    using platform::fluent::Args;

    // The opening moon on the first stand in play, the prophecy on the third.
    show::PawnTable pawns;
    show::stage_event(rules::event::MoonMoves{0, 2, false}, ui.game(), ui.stage(),
                      *ui.world().resource<world::Board>(), pawns);
    ASSERT_FALSE(ui.stage().feed.empty());
    EXPECT_EQ(ui.stage().feed.front().text, i18n::tr("board-feed-moon", Args{{"at", "Brunnen"}, {"next", "Hafen"}}));

    const hud::HudFrame frame{ui.game(), ui.stage(), *ui.world().resource<world::SetUpState>(), 0.0f};
    EXPECT_EQ(hud::label_look({hud::Label::Kind::Prophecy, 0}, hud::Counting{}, frame).text,
              i18n::tr("hud-prophecy", Args{{"moon", "Brunnen"}, {"next", "Hafen"}}));

    struct Seller {
        std::size_t stand;
        std::string title;
        std::string body;
    };
    const Seller sellers[] = {
        {0, "Brunnen", i18n::tr("target-seller-moon", Args{{"gold", std::int64_t{rules::MOON_PRICE}}})},
        {1, "Zelt", i18n::tr("target-seller-elsewhere", Args{{"moon", "Brunnen"}})},
        {2, "Hafen", i18n::tr("target-seller-next")},
    };
    for (const Seller& c : sellers) {
        SCOPED_TRACE(c.title);
        const target::CardTexts card = target::card_texts(ui.game(), target::Kind::Stand, c.stand);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.body, c.body);
    }

    // The overview: one label per stand in play, named, coloured and hung over that stand's space.
    ui.stage().overview = true;
    ui.step();
    ui.step();
    const std::vector<std::string> names{"Brunnen", "Zelt", "Hafen"};
    const std::vector<StandRole> roles{StandRole::Moon, StandRole::Other, StandRole::Next};
    std::vector<std::string> notes(names.size());
    const auto note_entities = ui.find<StandNote>();
    ASSERT_EQ(note_entities.size(), names.size());
    for (const engine::Entity e : note_entities) notes.at(ui.world().get<StandNote>(e)->index) = ui.text(e);
    EXPECT_EQ(notes, (std::vector<std::string>{i18n::tr("view-moon"), "", i18n::tr("view-next")}));
    std::size_t labels = 0;
    for (const engine::Entity e : ui.find<Marker>()) labels += std::holds_alternative<marker::Stand>(ui.world().get<Marker>(e)->kind);
    EXPECT_EQ(labels, names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const engine::Entity label = ui.marker(marker::Stand{i});
        ASSERT_FALSE(label.is_null());
        EXPECT_EQ(ui.visibility(label), Mode::Inherited);
        EXPECT_EQ(ui.text(ui.world().get<engine::Children>(label)->list.at(1)), names[i]);
        EXPECT_EQ(ui.world().get<engine::ui::BorderColor>(label)->sides[0], stand_look(roles[i]).border);
    }
    // Zelt's space lies straight ahead, Brunnen's 4 to the left and Hafen's 8 to the right of it.
    const float middle = ui.corner(ui.marker(marker::Stand{1})).x;
    EXPECT_NEAR(middle, 90.0f, 0.01f);
    EXPECT_NEAR(ui.corner(ui.marker(marker::Stand{2})).x - middle, 2.0f * (middle - ui.corner(ui.marker(marker::Stand{0})).x),
                0.01f);
    EXPECT_GT(ui.corner(ui.marker(marker::Stand{2})).x, middle + 1.0f);
    EXPECT_EQ(ui.text(ui.find<ViewMoonLine>().at(0)),
              i18n::tr("view-moon-line", Args{{"moon", "Brunnen"}, {"next", "Hafen"}}));
}

TEST(BoardViewOverlay, ButtonsFollowTheViewAndTheRecordSwitch) {
    ViewUi ui;
    const auto openers = [&] {
        std::vector<Mode> modes;
        for (const engine::Entity e : ui.find<ViewButton>())
            if (!ui.world().has<BackButton>(e)) modes.push_back(ui.visibility(e));
        return modes;
    };
    ASSERT_EQ(openers().size(), 2u);  // the overlay's and the turn bar's
    EXPECT_EQ(openers(), (std::vector<Mode>{Mode::Inherited, Mode::Inherited}));
    EXPECT_EQ(ui.visibility(ui.find<ViewPanel>().at(0)), Mode::Hidden);
    ui.stage().overview = true;
    ui.step();
    EXPECT_EQ(openers(), (std::vector<Mode>{Mode::Hidden, Mode::Hidden}));
    EXPECT_EQ(ui.visibility(ui.find<ViewPanel>().at(0)), Mode::Inherited);
    EXPECT_EQ(ui.text(ui.find<ViewButtonText>().at(0)), i18n::tr("view-back"));

    vakle::testing::EnvScope env;
    env.set("VAKLE_RECORD", "");
    ui.stage().overview = false;
    ui.step();
    EXPECT_EQ(openers(), (std::vector<Mode>{Mode::Hidden, Mode::Hidden}));
    EXPECT_EQ(ui.text(ui.find<ViewButtonText>().at(0)), i18n::tr("view-board"));
}

TEST(BoardViewOverlay, AMinigameRemovesTheOverlayAndTheViewSurvivesIt) {
    ViewUi ui;
    ui.stage().overview = true;
    ui.step();
    ASSERT_EQ(ui.panels(), 1u);
    ui.world().insert_resource(minigame::Minigame{});
    ui.step();
    EXPECT_EQ(ui.panels(), 0u);
    EXPECT_TRUE(ui.find<Marker>().empty());
    EXPECT_TRUE(ui.stage().overview);
    ui.world().remove_resource<minigame::Minigame>();
    ui.step();
    ui.step();
    ASSERT_EQ(ui.panels(), 1u);
    EXPECT_EQ(ui.visibility(ui.find<ViewPanel>().at(0)), Mode::Inherited);
    // The game's end removes it for good.
    ui.stage().final_ranking.emplace();
    ui.step();
    ui.step();
    EXPECT_EQ(ui.panels(), 0u);
}

TEST(BoardViewMap, MarksAndLinesOnlyWhileOpenRebuiltOnABoardChange) {
    ViewUi ui;
    const auto lines = [&] { return ui.world().resource_ptr<engine::render::GizmoBuffer>()->gizmos.line_count(); };
    EXPECT_TRUE(ui.arrows().empty());
    EXPECT_EQ(lines(), 0u);

    ui.stage().overview = true;
    ui.step();
    const auto first = ui.arrows();
    EXPECT_EQ(first.size(), 5u);  // two arrow layers for the walk, three hull layers for the boat
    EXPECT_GT(lines(), 4u * 32u);  // the four rings and the dashes
    const auto& groups = ui.world().resource_ptr<engine::render::GizmoBuffer>()->gizmos.groups();
    bool wide = false, through = false;
    for (const auto& g : groups) {
        wide = wide || (g.config.width == 5.0f && g.config.depth_bias == 0.0f && !g.vertices.empty());
        through = through || (g.config.width == 4.0f && g.config.depth_bias == -1.0f && !g.vertices.empty());
    }
    EXPECT_TRUE(wide && through);

    // Closed and opened again: the same marks, hidden in between.
    ui.stage().overview = false;
    ui.step();
    EXPECT_EQ(lines(), 0u);
    for (const engine::Entity e : first) EXPECT_EQ(*ui.world().get<engine::Visibility>(e), engine::Visibility::Hidden);
    ui.stage().overview = true;
    ui.step();
    EXPECT_EQ(ui.arrows(), first);
    for (const engine::Entity e : first) EXPECT_EQ(*ui.world().get<engine::Visibility>(e), engine::Visibility::Inherited);

    // A board change rebuilds them.
    ui.world().resource_mut<world::Board>()->positions[2] = {8, 0, -30};
    ui.step();
    const auto rebuilt = ui.arrows();
    EXPECT_EQ(rebuilt.size(), 5u);
    for (const engine::Entity e : first) EXPECT_FALSE(ui.world().contains(e));
}

}  // namespace
}  // namespace vakle::boardview
