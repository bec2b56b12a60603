/*
 * Checks how refresh_prompt turns the stage's prompt line and selection into rows of text and
 * chips, and how the prompt button and its chips are coloured. A changed text is built as a hidden
 * block in one update and replaces the shown block in the next, so most tests call update twice
 * before reading the screen. A changed selection only recolours the existing chips, which takes
 * one update. The line splitting and the look functions are also tested directly, without a world.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hud/prompt.hpp"
#include "hud_fixture.hpp"

namespace vakle::hud {
namespace {

using engine::Entity;
using namespace engine::ui;
using Mode = UiVisibility::Mode;

struct Prompt : vakle::testing::BoardUi {
    Prompt() {
        app.add_systems(engine::UPDATE, engine::sys<&refresh_prompt>());
        app.insert_resource(pads::InputMode::Keys);
        // The pointer test relies on this seat: it expects the border of a choice prompt in
        // seat_colour(1).
        game().local_seat = 1;
    }
    Entity button() { return find<PromptButton>().at(0); }
    std::vector<Entity> blocks() { return find<PromptLines>(); }
    // The one block on screen; fails the test unless exactly one block is shown.
    Entity shown_block() {
        std::vector<Entity> shown;
        for (const Entity b : blocks())
            if (visibility(b) == Mode::Inherited) shown.push_back(b);
        // A failed count does not stop the test, so with no block shown the caller gets a null
        // entity.
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? Entity::null() : shown.front();
    }
    // The chips of a block by line: their indices, a star on the selected one.
    std::vector<std::vector<std::string>> chips_of(Entity block) {
        // Yields one list per line, and a line without chips gives an empty list. Words and key
        // badges are skipped, and selection is read from the border colour, not from the stage.
        // The block itself must have children, since they are dereferenced unchecked.
        std::vector<std::vector<std::string>> lines;
        for (const Entity line : world().get<engine::Children>(block)->list) {
            auto& out = lines.emplace_back();
            const auto* row = world().get<engine::Children>(line);
            for (const Entity item : row ? row->list : std::vector<Entity>{})
                if (const auto* chip = world().get<PromptChoice>(item)) {
                    const bool selected = world().get<BorderColor>(item)->sides[0] == gold();
                    out.push_back(std::to_string(chip->index) + (selected ? "*" : ""));
                }
        }
        return lines;
    }
    // While an old and a new block coexist, both can hold a chip with the same index and the later
    // one in storage wins, so call this only once the swap is done.
    std::map<unsigned, Entity> chips() {
        std::map<unsigned, Entity> out;
        for (const Entity e : find<PromptChoice>()) out[world().get<PromptChoice>(e)->index] = e;
        return out;
    }
};

// A newline ends a line instead of opening another, so a trailing one adds nothing, while a blank
// line in the middle is kept. A carriage return is dropped only directly before a newline.
TEST(HudPrompt, TextSplitsIntoLines) {
    using V = std::vector<std::string_view>;
    const std::pair<std::string_view, V> cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\n\ntwo\r\n", {"one", "", "two"}},
        {"\n", {""}},
        {"a\rb", {"a\rb"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(prompt_lines(text), lines) << text;
}

TEST(HudPrompt, RowsAppearOneFrameAfterTheyAreBuiltWithChipsNumberedAcrossLines) {
    Prompt p;
    p.stage().prompt_line = "Whom do you rob?\n{Ana} [Esc] {Bo}";
    p.stage().selection = 1;
    p.app.update();
    ASSERT_EQ(p.blocks().size(), 1u);
    const Entity block = p.blocks()[0];
    EXPECT_EQ(p.visibility(block), Mode::Hidden);
    // Absolute positioning takes the hidden block out of the flow, so it does not push the visible
    // rows about; it turns Relative when shown.
    EXPECT_EQ(p.world().get<Node>(block)->position_type, PositionType::Absolute);
    EXPECT_EQ(p.world().parent_of(block), p.button());
    // The question line has no chips. Ana gets 0 and Bo gets 1, because [Esc] between them takes
    // no number, and selection 1 therefore stars Bo.
    EXPECT_EQ(p.chips_of(block), (std::vector<std::vector<std::string>>{{}, {"0", "1*"}}));
    p.app.update();
    EXPECT_EQ(p.shown_block(), block);
    EXPECT_EQ(p.world().get<Node>(block)->position_type, PositionType::Relative);
    EXPECT_EQ(p.world().get<Node>(block)->row_gap, Val::px(10));

    p.stage().prompt_line = "{a}\n{b} {c}\n\n{d}";
    // Numbering runs on across lines and the blank line keeps its empty row, so selection 3 lands
    // on {d} in the fourth row.
    p.stage().selection = 3;
    p.app.update();
    p.app.update();
    EXPECT_EQ(p.chips_of(p.shown_block()), (std::vector<std::vector<std::string>>{{"0"}, {"1", "2"}, {}, {"3*"}}));
}

TEST(HudPrompt, OldRowsStayUntilTheNewOnesShowNeverBothNeverNeither) {
    Prompt p;
    p.stage().prompt_line = "first {x}";
    p.app.update();
    p.app.update();
    const Entity first = p.shown_block();

    p.stage().prompt_line = "second {y}";
    p.app.update();  // built, hidden; the old rows still on screen
    EXPECT_EQ(p.blocks().size(), 2u);
    EXPECT_EQ(p.shown_block(), first);
    p.app.update();
    EXPECT_EQ(p.blocks().size(), 1u);
    const Entity second = p.shown_block();
    EXPECT_NE(second, first);
    EXPECT_FALSE(p.world().contains(first));

    // Two changes on consecutive frames: the first new block goes unseen.
    p.stage().prompt_line = "third";
    p.app.update();
    const auto after_third = p.blocks();
    ASSERT_EQ(after_third.size(), 2u);
    // Storage order is not assumed: the new block is whichever of the two is not the one on
    // screen.
    const Entity third = after_third[0] == second ? after_third[1] : after_third[0];
    p.stage().prompt_line = "fourth";
    // The unseen third block is dropped and the fourth built in the same update, while the second
    // stays visible. There are thus never more than two blocks, and the second goes only when the
    // fourth shows.
    p.app.update();
    EXPECT_FALSE(p.world().contains(third));
    EXPECT_EQ(p.shown_block(), second);
    EXPECT_EQ(p.blocks().size(), 2u);
    p.app.update();
    EXPECT_EQ(p.blocks().size(), 1u);
    EXPECT_FALSE(p.world().contains(second));

    // No text: an empty block.
    p.stage().prompt_line.reset();
    p.app.update();
    p.app.update();
    // A prompt without text still has a shown block, but one with no Children component, which is
    // why chips_of is not used here.
    EXPECT_EQ(p.world().get<engine::Children>(p.shown_block()), nullptr);
}

TEST(HudPrompt, SelectionRecoloursWithoutRebuildingAndTheInputModeRebuildsOnce) {
    // The language and input mode are process-wide, so the scope puts them back for tests that
    // follow in the same process.
    vakle::testing::LanguageModeScope scope(i18n::Language::English, pads::InputMode::Keys);
    Prompt p;
    p.stage().prompt_line = "{a} {b} {c}";
    p.stage().selection = 0;
    p.app.update();
    p.app.update();
    const Entity block = p.shown_block();
    auto chips = p.chips();
    // Reads the change tick without writing the colour. Moving the selection from 0 to 1 must
    // touch those two chips and leave the tick of chip 2 alone.
    const auto changed = [&](Entity e) { return p.world().get_mut<BorderColor>(e).ticks().changed; };
    const auto quiet_before = changed(chips[2]);
    p.stage().selection = 1;
    p.app.update();
    EXPECT_EQ(p.blocks(), std::vector<Entity>{block});
    EXPECT_EQ(p.chips_of(block), (std::vector<std::vector<std::string>>{{"0", "1*", "2"}}));
    EXPECT_EQ(changed(chips[2]), quiet_before);  // untouched chip: not marked

    *p.world().resource_ptr<pads::InputMode>() = pads::InputMode::Xbox;
    p.app.update();
    p.app.update();
    const auto rebuilt = p.blocks();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_NE(rebuilt[0], block);
    // A further update with the mode unchanged must keep the same block; a rebuild on every frame
    // would show up here as a different list.
    p.app.update();
    EXPECT_EQ(p.blocks(), rebuilt);
}

TEST(HudPrompt, ButtonAndChipLooks) {
    const Color idle = Color::srgba(0.055f, 0.094f, 0.22f, 0.92f), hover = Color::srgba(0.094f, 0.161f, 0.353f, 0.98f);
    struct Case {
        bool button, chip;
        std::optional<std::string> text;
        std::optional<rules::Seat> seat;
        Color background, border;
    };
    const Case cases[] = {
        {true, false, "[Leertaste] Weiter", 2, hover, gold()},
        {true, false, std::nullopt, 2, hover, gold()},
        {true, true, "{a} {b}", 2, idle, seat_colour(2)},      // the pointer is on a chip
        {true, false, "{a} {b}", 2, idle, seat_colour(2)},     // a prompt with chips never lights
        {false, false, "[Leertaste] Weiter", 0, idle, seat_colour(0)},
        {false, false, "x", std::nullopt, idle, gold()},
    };
    for (const Case& c : cases) {
        // The button lights only when the pointer is on it, not on a chip, and the text holds no
        // chips; a missing text still lights. Otherwise the border takes the seat's colour, or
        // gold when there is no seat. With the pointer on the button, "{a} {b}" and seat 2 give
        // the idle background and seat_colour(2).
        const PromptButtonLook look = prompt_button_look(c.button, c.chip, c.text, c.seat);
        EXPECT_EQ(look.background, c.background) << c.text.value_or("-");
        EXPECT_EQ(look.border, c.border) << c.text.value_or("-");
    }
    // The first argument is selection, the second the pointer. Selection wins: a selected chip
    // under the pointer keeps the full gold border, not the fainter one of a chip that is merely
    // pointed at.
    EXPECT_EQ(chip_look(true, true).border, gold());
    EXPECT_EQ(chip_look(true, false).background, Color::srgba(0.16f, 0.3f, 0.62f, 0.98f));
    EXPECT_EQ(chip_look(false, true).border, gold(0.8f));
    EXPECT_EQ(chip_look(false, false).border, slate(0.45f));
    EXPECT_EQ(chip_look(false, true).background, Color::srgba(1, 1, 1, 0.05f));
}

TEST(HudPrompt, ButtonColoursFollowThePointerEveryFrame) {
    Prompt p;
    p.stage().prompt_line = "[Leertaste] go";
    p.app.update();
    p.app.update();
    const Entity button = p.button();
    // The pointer state is inserted by hand, and the next update is enough to recolour because the
    // rows need no rebuild.
    p.world().insert(button, Hovered{true});
    p.app.update();
    EXPECT_EQ(p.world().get<BackgroundColor>(button)->color, Color::srgba(0.094f, 0.161f, 0.353f, 0.98f));
    EXPECT_EQ(p.world().get<BorderColor>(button)->sides[3], gold());
    p.stage().prompt_line = "{a} {b}";
    p.app.update();
    p.app.update();
    // The button is still marked as hovered from the step above, so its return to the idle colours
    // comes from the new prompt having chips and the pointer being on one.
    p.world().insert(p.chips().at(1), Hovered{true});
    p.app.update();
    EXPECT_EQ(p.world().get<BackgroundColor>(button)->color, Color::srgba(0.055f, 0.094f, 0.22f, 0.92f));
    EXPECT_EQ(p.world().get<BorderColor>(button)->sides[0], seat_colour(1));
    EXPECT_EQ(p.world().get<BorderColor>(p.chips().at(1))->sides[0], gold(0.8f));
}

}  // namespace
}  // namespace vakle::hud
