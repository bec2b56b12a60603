// The layout check on small laid-out trees: what it finds and what it lets pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/embedded.hpp"
#include "support/ui_check.hpp"

namespace {

using namespace engine::ui;
using engine::Entity;
using support::ui_check::check;
using support::ui_check::Rules;

struct Panels {
    engine::World world;
    Panels() { world.init_resource<Fonts>(); }
    Entity panel(float left, float top, float w, float h, const char* name) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(left);
        n.top = Val::px(top);
        n.width = Val::px(w);
        n.height = Val::px(h);
        n.padding = UiRect::all(Val::px(4));
        const Entity e = world.spawn(n, BackgroundColor{Color::srgba(0, 0, 0, 0.8f)});
        names.push_back({e, name});
        return e;
    }
    Entity text(Entity parent, const std::string& words, float size) {
        auto bytes = engine::embedded::find("fonts/Nunito-Bold.ttf");
        EXPECT_TRUE(bytes.has_value());
        auto font = world.resource_ptr<Fonts>()->add(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        const Entity t = world.spawn(Node{}, Text{words}, TextFont{font.value_or(FontHandle{}), size});
        world.set_parent(t, parent);
        return t;
    }
    // A node over the whole window.
    static Node whole_window() {
        Node n;
        n.position_type = PositionType::Absolute;
        n.width = Val::percent(100);
        n.height = Val::percent(100);
        return n;
    }
    std::vector<std::string> problems(glm::vec2 window = {800, 600}, float scale = 1.0f) {
        layout_ui(world, window, scale);
        rules.panel_name = [this](const engine::World&, Entity e) -> std::optional<std::string> {
            for (const auto& [entity, name] : names)
                if (entity == e) return name;
            return std::nullopt;
        };
        return check(world, window, rules);
    }
    std::vector<std::pair<Entity, std::string>> names;
    Rules rules;
};

::testing::AssertionResult one_like(const std::vector<std::string>& problems, const std::string& part) {
    std::string all;
    for (const auto& p : problems) all += "\n  " + p;
    if (problems.size() == 1 && problems[0].find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted one problem with '" << part << "', got:" << all;
}

TEST(UiCheck, FindsOverlapsNodesOutsideAndTextsThatStickOut) {
    {
        Panels p;
        p.panel(10, 10, 200, 100, "left");
        p.panel(300, 10, 200, 100, "right");
        EXPECT_TRUE(p.problems().empty());
    }
    {
        Panels p;
        p.panel(10, 10, 200, 100, "left");
        p.panel(150, 60, 200, 100, "right");
        EXPECT_TRUE(one_like(p.problems(), "panels left and right overlap by 60 x 50"));
        // Listed, the pair passes in either order; a hidden one takes no part.
        p.rules.overlaps = {{"right", "left", "one over the other"}};
        EXPECT_TRUE(p.problems().empty());
    }
    {
        Panels p;
        p.panel(10, 10, 200, 100, "left");
        const Entity over = p.panel(150, 60, 200, 100, "right");
        p.world.insert(over, UiVisibility{UiVisibility::Mode::Hidden});
        EXPECT_TRUE(p.problems().empty());
    }
    {
        // A root that draws without a name counts as a panel.
        Panels p;
        p.panel(10, 10, 200, 100, "left");
        Node stray;
        stray.position_type = PositionType::Absolute;
        stray.left = Val::px(16);
        stray.top = Val::px(40);
        stray.width = Val::px(400);
        stray.height = Val::px(16);
        p.world.spawn(stray, BorderColor::all(Color::srgba(1, 0.8f, 0.2f, 0.35f)));
        const auto found = p.problems();
        EXPECT_TRUE(found.empty()) << "a border of no width draws nothing";
        stray.border = UiRect::all(Val::px(2));
        p.world.spawn(stray, BorderColor::all(Color::srgba(1, 0.8f, 0.2f, 0.35f)));
        EXPECT_TRUE(one_like(p.problems(), "panels left and panel "));
    }
    {
        // A page over the window covers what is drawn below it, not what is drawn above it.
        Panels p;
        const Entity below = p.panel(10, 10, 200, 100, "below");
        const Entity dim =
            p.world.spawn(Panels::whole_window(), BackgroundColor{Color::srgba(0, 0, 0, 0.5f)}, GlobalZIndex{50});
        const Entity inner = p.panel(100, 50, 200, 100, "inner");
        p.world.set_parent(inner, dim);
        EXPECT_TRUE(p.problems().empty());
        p.world.insert(below, GlobalZIndex{60});
        EXPECT_TRUE(one_like(p.problems(), "overlap by 110 x 60"));
    }
    {
        // A container over the window that draws nothing covers nothing: its panels are checked
        // against what is drawn below it, and inside a page it leaves them covered by the page.
        Panels p;
        p.panel(10, 10, 200, 100, "below");
        const Entity container = p.world.spawn(Panels::whole_window(), GlobalZIndex{50});
        const Entity inner = p.panel(100, 50, 200, 100, "inner");
        p.world.set_parent(inner, container);
        EXPECT_TRUE(one_like(p.problems(), "panels below and inner overlap by 110 x 60"));
        const Entity page =
            p.world.spawn(Panels::whole_window(), BackgroundColor{Color::srgba(0, 0, 0, 0.5f)}, GlobalZIndex{40});
        p.world.set_parent(container, page);
        (void)p.world.remove<GlobalZIndex>(container);
        EXPECT_TRUE(p.problems().empty());
    }
    {
        // Half off the right edge, at a UI scale: the window is in logical pixels.
        Panels p;
        p.panel(700, 10, 200, 100, "wide");
        EXPECT_TRUE(one_like(p.problems(), "wide lies outside the 800 x 600 window: [700, 10 – 900, 110]"));
        EXPECT_TRUE(one_like(p.problems({1600, 1200}, 2.0f), "wide lies outside the 1600 x 1200 window"));
        EXPECT_TRUE(p.problems({1800, 1200}, 1.0f).empty());
    }
    {
        // A word too long for its panel sticks out of it; one that fits, or wraps, does not.
        Panels p;
        const Entity box = p.panel(10, 10, 120, 200, "box");
        const Entity fits = p.text(box, "kurz", 16);
        EXPECT_TRUE(p.problems().empty());
        p.world.get_mut<Text>(fits)->text = "Donaudampfschifffahrtsgesellschaft";
        EXPECT_TRUE(one_like(p.problems(), "text 'Donaudampfschifffahrtsgesellschaft' in box sticks out"));
        p.rules.cut_by_design = [&](const engine::World&, Entity e) { return e == fits; };
        EXPECT_TRUE(p.problems().empty());
        p.rules.cut_by_design = {};
        p.world.get_mut<Text>(fits)->text = "eins zwei drei vier fünf sechs sieben";
        EXPECT_TRUE(p.problems().empty()) << "wrapped";
    }
    {
        // Cut away by a clipping parent: nothing of it is seen, so nothing of it lies outside.
        Panels p;
        const Entity clip = p.panel(10, 10, 100, 100, "clip");
        Node n = *p.world.get<Node>(clip);
        n.overflow_x = n.overflow_y = Overflow::Clip;
        p.world.insert(clip, n);
        Node far;
        far.position_type = PositionType::Absolute;
        far.left = Val::px(900);
        far.width = Val::px(50);
        far.height = Val::px(50);
        const Entity inner = p.world.spawn(far, BackgroundColor{Color::white()});
        p.world.set_parent(inner, clip);
        EXPECT_TRUE(p.problems().empty());
    }
}

}  // namespace
