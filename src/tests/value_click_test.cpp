/*
 * Clicks UI nodes in a small app and checks that the value in the clicked node's component lands
 * in an optional field of a resource. Two observers are set up side by side, one for the game menu
 * and one for a tagged resource, so a click meant for one can be seen to leave the other alone. A
 * spy system notes on its runs whether either resource was marked changed. The marks are therefore
 * read after one more frame that follows the click.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "screens/pause.hpp"
#include "screen_fixture.hpp"
#include "screens/value_click.hpp"

namespace vakle {
namespace {

using engine::Entity;

// A second user of the routine: a 64-bit tag filling a field that is not the resource's first.
struct Tag {
    std::uint64_t value = 0;
};
struct Tagged {
    // Sits ahead of `last` and has to stay true: a write that missed the member and hit the front
    // of the resource would show here.
    bool flag = true;
    std::optional<std::uint64_t> last;
};

// Whether each resource was marked changed since the spy's previous run.
struct Marks {
    std::vector<bool> menu;
    std::vector<bool> tagged;
};
void spy(engine::Res<pause::GameMenu> menu, engine::Res<Tagged> tagged, engine::ResMut<Marks> marks) {
    marks->menu.push_back(menu.is_changed());
    marks->tagged.push_back(tagged.is_changed());
}

class ClickApp : public vakle::testing::ScreenApp {
public:
    ClickApp() {
        app.init_resource<pause::GameMenu>();
        app.init_resource<Tagged>();
        app.init_resource<Marks>();
        app.add_systems(engine::UPDATE, engine::sys<&spy>());
        app.add_observer(pause::on_button_click);
        app.add_observer(&on_value_click<&Tag::value, &Tagged::last>);
        // Lets the spy run once, so that marks left from creating the resources are behind it.
        frame();
    }
    // A node with the component and a label under it.
    template <class C>
    std::pair<Entity, Entity> button(C component) {
        engine::World& w = app.world();
        const Entity node = w.spawn(engine::ui::Node{}, component);
        const Entity label = w.spawn(engine::ui::Text{"label"}, engine::ui::Pickable::ignore());
        w.set_parent(label, node);
        return {node, label};
    }
    // Whether the resources were marked in the frame after the clicks.
    std::pair<bool, bool> marked() {
        frame();
        const Marks& m = *app.world().resource<Marks>();
        return {m.menu.back(), m.tagged.back()};
    }
    // Reading through this reference must not count as a change: the case with neither component
    // reads both resources before `marked()` and still expects no mark.
    pause::GameMenu& menu() { return *app.world().resource_ptr<pause::GameMenu>(); }
    Tagged& tagged() { return *app.world().resource_ptr<Tagged>(); }
};

TEST(ValueClick, CopiesTheValueIntoTheFieldAndMarksOnlyThatResource) {
    enum class Target { MenuButton, MenuLabel, TagButton, TagLabel, Plain };
    struct Case {
        const char* name;
        Target target;
        std::optional<std::uint32_t> menu_clicked;
        // The tag's upper half is not zero, so a path that cut it to 32 bits would give 0x76543210
        // and fail.
        std::optional<std::uint64_t> tag_last;
        bool menu_marked;
        bool tag_marked;
    };
    const Case cases[] = {
        {"a game menu button", Target::MenuButton, 3, std::nullopt, true, false},
        {"its label", Target::MenuLabel, 3, std::nullopt, true, false},
        {"a tagged node", Target::TagButton, std::nullopt, 0xFEDCBA9876543210ull, false, true},
        {"its label", Target::TagLabel, std::nullopt, 0xFEDCBA9876543210ull, false, true},
        {"a node with neither", Target::Plain, std::nullopt, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        // A new app per case, as a field filled by an earlier click would otherwise still be set.
        ClickApp app;
        const auto [menu_button, menu_label] = app.button(pause::GameMenuButton{3});
        const auto [tag_button, tag_label] = app.button(Tag{0xFEDCBA9876543210ull});
        const Entity plain = app.app.world().spawn(engine::ui::Node{});
        app.frame();
        const Entity target = c.target == Target::MenuButton ? menu_button
                              : c.target == Target::MenuLabel ? menu_label
                              : c.target == Target::TagButton ? tag_button
                              : c.target == Target::TagLabel  ? tag_label
                                                              : plain;
        app.click(target);
        EXPECT_EQ(app.menu().clicked, c.menu_clicked) << c.name;
        EXPECT_EQ(app.tagged().last, c.tag_last) << c.name;
        EXPECT_TRUE(app.tagged().flag) << c.name;
        EXPECT_EQ(app.marked(), std::make_pair(c.menu_marked, c.tag_marked)) << c.name;
    }
}

TEST(ValueClick, NeverClearsWhatIsStored) {
    ClickApp app;
    const auto [button, label] = app.button(pause::GameMenuButton{1});
    const Entity plain = app.app.world().spawn(engine::ui::Node{});
    app.menu().clicked = 2;
    // Gives the spy a run after the direct write above, so the marks read below tell of the click
    // on the plain node alone.
    app.frame();
    app.click(plain);
    EXPECT_EQ(app.menu().clicked, std::optional<std::uint32_t>{2});
    EXPECT_EQ(app.marked(), std::make_pair(false, false));
    app.click(button);
    app.click(label);
    EXPECT_EQ(app.menu().clicked, std::optional<std::uint32_t>{1});
}

}  // namespace
}  // namespace vakle
