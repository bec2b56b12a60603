/*
 * Checks the UI's layout, text shaping, picking, clicks and draw lists on the CPU, with no
 * renderer involved. A typical test builds a small tree in a bare World, runs the layout by hand,
 * then reads ComputedNode or ComputedText, feeds pointer states to update_picking, or inspects the
 * items of UiDrawList. Picking and drawing start from computed boxes, so a tree is laid out before
 * it is picked or drawn. One test runs a whole App instead, to cover the way from mouse button
 * messages to a click. Expected numbers follow by hand from the box sizes, with y growing
 * downwards.
 */
#include <numbers>

#include <gtest/gtest.h>

#include "engine/embedded.hpp"
#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/plugins.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "engine/ui/ui.hpp"

using namespace engine;
using namespace engine::ui;

namespace {

// A World holding just the Fonts resource and no plugins or schedules, so nothing runs between two
// lines of a test unless the test calls it. Tests that need a fresh tree per case construct a new
// one inside the loop.
struct UiWorld {
    World world;
    UiWorld() { world.init_resource<Fonts>(); }
    // Looks the face up among the embedded files and hands Fonts a copy of its bytes. A face that
    // Fonts rejects fails the test without stopping it and yields a default handle.
    FontHandle font(const char* name) {
        auto bytes = engine::embedded::find(name);
        EXPECT_TRUE(bytes.has_value()) << name;
        auto h = world.resource_ptr<Fonts>()->add(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        EXPECT_TRUE(h.ok());
        return h.value_or(FontHandle{});
    }
    // Children are placed in the order in which they were attached, so the order of these calls
    // decides the expected positions.
    Entity child(Entity parent, Node n) {
        Entity e = world.spawn(n);
        world.set_parent(e, parent);
        return e;
    }
    // Needs an entity that already has a ComputedNode, which means a layout has run since it
    // became a node; the pointer is dereferenced unchecked.
    const ComputedNode& at(Entity e) const { return *world.get<ComputedNode>(e); }
    // The viewport is taken in the same pixels as the results, while px values are multiplied by
    // the scale; ScaleAndResize shows both.
    void layout(glm::vec2 viewport = {800, 600}, float scale = 1.0f) { layout_ui(world, viewport, scale); }
};

// A component that means nothing to the UI. It lets a test spawn an entity that is not a node, or
// becomes one only later.
struct Plain {
    int value = 0;
};

// Fixes both sides and leaves every other field at its default, so a test states only what it is
// about.
Node sized(float w, float h) {
    Node n;
    n.width = Val::px(w);
    n.height = Val::px(h);
    return n;
}

}  // namespace

// The padding leaves a content box of 380 x 280 at (10, 10). Each item starts 50 + 5 below the one
// before: 10, 65, 120. The narrow one takes 50% of 380, not of 400, hence 190.
TEST(UiLayout, ColumnWithPaddingGapAndStretch) {
    UiWorld u;
    Node root = sized(400, 300);
    root.flex_direction = FlexDirection::Column;
    root.padding = UiRect::all(Val::px(10));
    root.row_gap = Val::px(5);
    const Entity r = u.world.spawn(root);
    Node item;
    item.height = Val::px(50);
    const Entity a = u.child(r, item), b = u.child(r, item);
    Node narrow = item;
    narrow.width = Val::percent(50);
    const Entity c = u.child(r, narrow);
    u.layout();
    EXPECT_EQ(u.at(r).size, glm::vec2(400, 300));
    EXPECT_EQ(u.at(a).position, glm::vec2(10, 10));
    EXPECT_EQ(u.at(a).size, glm::vec2(380, 50));  // stretched across
    EXPECT_EQ(u.at(b).position, glm::vec2(10, 65));
    EXPECT_EQ(u.at(c).position, glm::vec2(10, 120));
    EXPECT_EQ(u.at(c).size, glm::vec2(190, 50));  // percentage of the content box
}

// Covers the main axis in three steps: free space that is only distributed, free space that items
// grow into, and missing space that items give up.
TEST(UiLayout, RowGrowShrinkJustifyAndAlign) {
    struct Case {
        JustifyContent justify;
        AlignItems align;
        std::vector<float> xs;
        float y;
    };
    // Two 50 px boxes in 300 px leave 200 px free. SpaceAround gives each box 100, half on either
    // side, so they start at 50 and 50 + 50 + 100 = 200. SpaceEvenly cuts the 200 into three gaps
    // of 66.67, which puts the second box at 66.67 + 50 + 66.67 = 183.33. Across, 100 - 20 = 80 px
    // are free, so End gives y 80 and Center 40.
    const Case cases[] = {
        {JustifyContent::Start, AlignItems::Start, {0, 50}, 0},
        {JustifyContent::End, AlignItems::End, {200, 250}, 80},
        {JustifyContent::Center, AlignItems::Center, {100, 150}, 40},
        {JustifyContent::SpaceBetween, AlignItems::Start, {0, 250}, 0},
        {JustifyContent::SpaceAround, AlignItems::Start, {50, 200}, 0},
        {JustifyContent::SpaceEvenly, AlignItems::Start, {66.666664f, 183.33333f}, 0},
    };
    for (const Case& k : cases) {
        UiWorld u;
        Node root = sized(300, 100);
        root.justify_content = k.justify;
        root.align_items = k.align;
        const Entity r = u.world.spawn(root);
        const Entity a = u.child(r, sized(50, 20)), b = u.child(r, sized(50, 20));
        u.layout();
        EXPECT_FLOAT_EQ(u.at(a).position.x, k.xs[0]) << int(k.justify);
        EXPECT_FLOAT_EQ(u.at(b).position.x, k.xs[1]) << int(k.justify);
        EXPECT_FLOAT_EQ(u.at(a).position.y, k.y) << int(k.align);
    }

    UiWorld u;
    const Entity r = u.world.spawn(sized(300, 100));
    Node one = sized(50, 20), two = sized(50, 20);
    // The 200 free pixels are shared 1 : 2. The first box gets 66.67 on top of its 50; the second
    // would reach 183.33 and stops at its maximum of 120. What the cap cuts off is not handed back
    // to the first box, so a layout that shares it out again would fail here.
    one.flex_grow = 1;
    two.flex_grow = 2;
    two.max_width = Val::px(120);
    const Entity a = u.child(r, one), b = u.child(r, two);
    u.layout();
    EXPECT_FLOAT_EQ(u.at(a).size.x, 50 + 200.0f / 3);
    EXPECT_FLOAT_EQ(u.at(b).size.x, 120);  // capped after growing

    UiWorld s;
    const Entity tight = s.world.spawn(sized(100, 50));
    const Entity x = s.child(tight, sized(100, 20)), y = s.child(tight, sized(100, 20));
    Node rigid = sized(100, 20);
    rigid.flex_shrink = 0;
    // Inserting a Node again replaces the one the child was spawned with. The two boxes want 200
    // px in a row of 100; with y refusing to shrink, x has to give up all 100 of its own.
    s.world.insert(y, rigid);
    s.layout();
    EXPECT_FLOAT_EQ(s.at(x).size.x, 0);  // all the shrinking falls on the shrinkable one
    EXPECT_FLOAT_EQ(s.at(y).size.x, 100);
    (void)x;
}

// Boxes here leave the plain flow in different ways: stacked from the far end, overlapped by a
// negative margin, taken out by Display::None, or placed by insets against the parent.
TEST(UiLayout, AbsoluteReverseMarginsAndDisplay) {
    UiWorld u;
    Node root = sized(200, 200);
    root.flex_direction = FlexDirection::ColumnReverse;
    const Entity r = u.world.spawn(root);
    const Entity first = u.child(r, sized(20, 30));
    Node neg = sized(20, 30);
    // In a reversed column the top margin lies between this box and the following one. The second
    // box sits at 170 - 30 = 140, and the third at 140 + 10 - 30 = 120 instead of 110.
    neg.margin.top = Val::px(-10);  // pulls the next one (above it) closer
    const Entity second = u.child(r, neg);
    const Entity third = u.child(r, sized(20, 30));
    Node gone = sized(20, 30);
    // Takes no room at all, in contrast to UiVisibility further down, which hides a node but keeps
    // its place.
    gone.display = Display::None;
    const Entity hidden = u.child(r, gone);
    Node abs = sized(40, 40);
    abs.position_type = PositionType::Absolute;
    abs.right = Val::px(5);
    // A negative inset pushes the box out past the edge: y = 200 + 5 - 40 = 165. The right inset
    // gives x = 200 - 5 - 40 = 155.
    abs.bottom = Val::px(-5);
    const Entity badge = u.child(r, abs);
    Node fill;
    fill.position_type = PositionType::Absolute;
    fill.left = Val::px(10);
    // With both side insets set and no width, the width follows from them: 200 - 10 - 10 = 180.
    fill.right = Val::px(10);
    fill.top = Val::percent(50);
    fill.height = Val::px(8);
    const Entity bar = u.child(r, fill);
    u.layout();
    EXPECT_EQ(u.at(first).position, glm::vec2(0, 170));  // from the bottom up
    EXPECT_EQ(u.at(second).position, glm::vec2(0, 140));  // stacked on top of the first
    EXPECT_EQ(u.at(third).position, glm::vec2(0, 120));
    EXPECT_FALSE(u.at(hidden).visible);
    EXPECT_EQ(u.at(badge).position, glm::vec2(155, 165));
    EXPECT_EQ(u.at(bar).position, glm::vec2(10, 100));
    EXPECT_EQ(u.at(bar).size, glm::vec2(180, 8));

    UiVisibility invisible;
    invisible.mode = UiVisibility::Mode::Hidden;
    // Set on the root alone and read back on a child, to show that the mode is passed down the
    // tree.
    u.world.insert(r, invisible);
    u.layout();
    EXPECT_FALSE(u.at(first).visible);                    // inherited
    EXPECT_EQ(u.at(first).position, glm::vec2(0, 170));   // still laid out
}

// A scale of 2 doubles the px values, height 50 to 100 and padding 4 to 8, while 100% still means
// the viewport's 800. The second call lays the same entities out again, so results of the first
// pass must be fully replaced.
TEST(UiLayout, ScaleAndResize) {
    UiWorld u;
    Node root;
    root.width = Val::percent(100);
    root.height = Val::px(50);
    root.padding = UiRect::all(Val::px(4));
    const Entity r = u.world.spawn(root);
    const Entity c = u.child(r, sized(10, 10));
    u.layout({800, 600}, 2.0f);
    EXPECT_EQ(u.at(r).size, glm::vec2(800, 100));
    EXPECT_EQ(u.at(c).position, glm::vec2(8, 8));
    EXPECT_EQ(u.at(c).size, glm::vec2(20, 20));
    u.layout({400, 300}, 1.0f);
    EXPECT_EQ(u.at(r).size, glm::vec2(400, 50));
}

TEST(UiText, ShapesWrapsAndKeepsBlanks) {
    UiWorld u;
    const FontHandle nunito = u.font("fonts/Nunito-Bold.ttf");
    Fonts& fonts = *u.world.resource_ptr<Fonts>();
    // No width limit, so the text stays on one line and its size is the natural one that the next
    // step undercuts.
    const ShapedText one = fonts.shape(nunito, 20, "Hallo Welt", std::nullopt);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_GT(one.size.x, 50);
    EXPECT_NEAR(one.size.y, one.line_height, 0.01);
    // One pixel less than the natural width is just too little, so the line has to break at its
    // only blank.
    const ShapedText wrapped = fonts.shape(nunito, 20, "Hallo Welt", one.size.x - 1);
    ASSERT_EQ(wrapped.lines.size(), 2u);
    // The cluster is the position in the source string: "Hallo" takes 0 to 4 and the blank 5, so
    // 'W' is 6. It counts from the start of the whole text, not of the line.
    EXPECT_EQ(wrapped.lines[1].glyphs.front().cluster, 6u);  // "Welt" starts the second line
    EXPECT_GT(wrapped.lines[1].baseline, wrapped.lines[0].baseline);
    const ShapedText breaks = fonts.shape(nunito, 20, "a\n\nb", std::nullopt);
    // Two line breaks in a row leave an empty line between "a" and "b", and it counts.
    EXPECT_EQ(breaks.lines.size(), 3u);
    const float single = fonts.shape(nunito, 20, "a b", std::nullopt).size.x;
    const float double_ = fonts.shape(nunito, 20, "a  b", std::nullopt).size.x;
    EXPECT_GT(double_, single);  // runs of blanks are kept
    const ShapedText typographic = fonts.shape(nunito, 20, "„Grüße“ – 5 € · 3×", std::nullopt);
    // Glyph 0 is what a font supplies for a character it does not cover, so this checks that the
    // face has the quotes, umlauts, dash and symbols used in the text.
    for (const PlacedGlyph& g : typographic.lines[0].glyphs) EXPECT_NE(g.glyph, 0u) << "missing glyph at " << g.cluster;
    const ShapedText centred = fonts.shape(nunito, 20, "ab", 200, LineBreak::WordBoundary, Justify::Center);
    // Half of the unused width lies to the left of the line. The tolerance of a pixel leaves room
    // for the first glyph's own offset.
    EXPECT_NEAR(centred.lines[0].glyphs.front().origin.x, (200 - centred.lines[0].width) / 2, 1.0);
    for (const char* face : {"fonts/LilitaOne-Regular.ttf", "fonts/Nunito-Black.ttf"}) {
        const FontHandle f = u.font(face);
        EXPECT_GT(fonts.shape(f, 160, "Kelvoru", std::nullopt).size.x, 300) << face;
    }
}

// Shaping is tied to change ticks: a layout that finds a text and its width unchanged must not
// write ComputedText, otherwise whatever watches for changes would see one in every frame.
TEST(UiText, NodesWrapInsideTheirWidthAndReshapeOnlyOnChange) {
    UiWorld u;
    const FontHandle font = u.font("fonts/Nunito-Bold.ttf");
    Node panel = sized(120, 0);
    // Auto replaces the 0 passed to sized, so the panel takes its height from the wrapped text.
    panel.height = Val::auto_();
    panel.flex_direction = FlexDirection::Column;
    const Entity p = u.world.spawn(panel);
    const Entity t = u.world.spawn(Node{}, Text{"eins zwei drei vier fünf"}, TextFont{font, 18});
    u.world.set_parent(t, p);
    u.layout();
    const ComputedText* ct = u.world.get<ComputedText>(t);
    ASSERT_NE(ct, nullptr);
    EXPECT_GT(ct->shaped.lines.size(), 1u);
    for (const TextLine& l : ct->shaped.lines) EXPECT_LE(l.width, 120.0f);
    EXPECT_NEAR(u.at(p).size.y, ct->shaped.size.y, 0.5);  // the panel grows with the wrapped text
    // Index 0 is enough while this is the only text in the world; further down, with two of them,
    // the entity's dense index is looked up instead.
    const Tick before = u.world.storage<ComputedText>()->ticks_at(0).changed;
    // Without a step of the tick, a write in the second layout would carry the same tick as the
    // first and go unnoticed.
    u.world.increment_change_tick();
    u.layout();
    EXPECT_EQ(u.world.storage<ComputedText>()->ticks_at(0).changed, before);
    // A new string has to lead to a new shape: the short word fits on one line where the old text
    // needed several.
    u.world.insert(t, Text{"neu"});
    u.world.increment_change_tick();
    u.layout();
    EXPECT_EQ(u.world.get<ComputedText>(t)->shaped.lines.size(), 1u);

    // Along a row a text is measured unbounded and placed at its width: both shapes are kept, so
    // the next layout shapes nothing and changes nothing.
    Node row = sized(300, 40);
    row.flex_direction = FlexDirection::Row;
    const Entity r = u.world.spawn(row);
    const Entity label = u.world.spawn(Node{}, Text{"eins zwei"}, TextFont{font, 18});
    u.world.set_parent(label, r);
    u.layout();
    const auto* texts = u.world.storage<ComputedText>();
    // Taken after the first layout, which has already measured the label without a limit and then
    // placed it at its final width.
    const Tick placed = texts->ticks_at(texts->dense_index(label)).changed;
    const glm::vec2 size = u.at(label).size;
    u.world.increment_change_tick();
    u.layout();
    EXPECT_EQ(texts->ticks_at(texts->dense_index(label)).changed, placed);
    EXPECT_EQ(u.at(label).size, size);
    // The stored width is the one the label was placed at, not the unbounded one it was measured
    // with.
    EXPECT_EQ(u.world.get<ComputedText>(label)->width, std::optional<float>(size.x));
}

// A text's layout changed after it was shaped gives it a new shape, and back again.
TEST(UiText, ReshapesWhenItsLayoutChanges) {
    UiWorld u;
    const FontHandle font = u.font("fonts/Nunito-Bold.ttf");
    Node panel = sized(200, 0);
    panel.height = Val::auto_();
    panel.flex_direction = FlexDirection::Column;
    const Entity p = u.world.spawn(panel);
    const Entity t = u.world.spawn(Node{}, Text{"eins zwei drei vier fünf sechs"}, TextFont{font, 18});
    u.world.set_parent(t, p);
    // One step of a sequence on the same text entity. A step without a layout inserts nothing, so
    // the text keeps whatever it had; only the first step uses this.
    struct Case {
        const char* what;
        std::optional<TextLayout> layout;
        bool one_line;
        bool centred;
    };
    // The order matters: each step starts from the shape the previous one left behind, and the
    // last returns to the default values to show that centring and NoWrap do not stick.
    const Case cases[] = {
        {"default", std::nullopt, false, false},
        {"centred", TextLayout{Justify::Center, LineBreak::WordBoundary}, false, true},
        {"centred, unbroken", TextLayout{Justify::Center, LineBreak::NoWrap}, true, true},
        {"left again", TextLayout{}, false, false},
    };
    for (const Case& c : cases) {
        if (c.layout) u.world.insert(t, *c.layout);
        u.world.increment_change_tick();
        // Nothing but TextLayout differs from the step before; string, font and panel width stay
        // the same, so the new shape can only come from noticing that component.
        u.layout();
        const ComputedText* ct = u.world.get<ComputedText>(t);
        ASSERT_NE(ct, nullptr) << c.what;
        ASSERT_FALSE(ct->shaped.lines.empty()) << c.what;
        EXPECT_EQ(ct->shaped.lines.size() == 1, c.one_line) << c.what << ": " << ct->shaped.lines.size() << " lines";
        const TextLine& first = ct->shaped.lines.front();
        const float left = first.glyphs.front().origin.x;
        if (c.centred && !c.one_line) {
            EXPECT_NEAR(left, (200 - first.width) / 2, 1.0) << c.what;
        } else if (!c.centred) {
            EXPECT_NEAR(left, 0.0f, 1.0) << c.what;
        }
    }
}

// Two roots cover the same 200 x 200 px, and the lower one has a child. entities_under lists hits
// from the front backwards and ends at the first node that blocks.
TEST(UiPicking, ZOrderBlockingAndPassThrough) {
    UiWorld u;
    Node big = sized(200, 200);
    big.position_type = PositionType::Absolute;
    const Entity low = u.world.spawn(big, GlobalZIndex{0});
    const Entity high = u.world.spawn(big, GlobalZIndex{5});
    const Entity lower_child = u.child(low, sized(50, 50));
    u.layout();
    // The global level outranks nesting: the child lies above its own parent but still below the
    // root of level 5.
    EXPECT_GT(u.at(high).stack_index, u.at(lower_child).stack_index);
    EXPECT_EQ(entities_under(u.world, {10, 10}), std::vector<Entity>{high});
    u.world.insert(high, Pickable::pass_through());
    // The upper root is listed and lets the search go on. The child then blocks, as nodes do by
    // default, so its parent is missing from the list.
    EXPECT_EQ(entities_under(u.world, {10, 10}), (std::vector<Entity>{high, lower_child}));
    u.world.insert(high, Pickable::ignore());
    // Unlike a passed-through node, an ignored one is not reported itself.
    EXPECT_EQ(entities_under(u.world, {10, 10}), std::vector<Entity>{lower_child});
    EXPECT_TRUE(entities_under(u.world, {300, 10}).empty());
}

// Roots of one level stack in the world's order of entities, however their components came to
// be stored: a node made a node later, a text without a Node, an image, a lifted nested node.
TEST(UiPicking, RootsStackInEntityOrderNotStorageOrder) {
    UiWorld u;
    const Entity first = u.world.spawn(Plain{});  // a node only later
    const Entity second = u.world.spawn(sized(10, 10));
    const Entity third = u.world.spawn(Text{"t"});
    const Entity fourth = u.world.spawn(ImageNode{});
    const Entity plain = u.world.spawn(Plain{});  // never a node
    // Becomes a node after the second entity did, so the Node storage holds the two in the
    // opposite order to the world.
    u.world.insert(first, sized(10, 10));
    const Entity lifted = u.child(second, sized(5, 5));
    // Level 0 is the level of the ordinary roots, so only the rule for ties decides where the
    // lifted node goes.
    u.world.insert(lifted, GlobalZIndex{0});
    u.layout();
    // Text and ImageNode are enough to take part in the layout, even when spawned without a Node.
    for (const Entity e : {first, second, third, fourth, lifted}) ASSERT_NE(u.world.get<ComputedNode>(e), nullptr);
    EXPECT_EQ(u.world.get<ComputedNode>(plain), nullptr);
    EXPECT_LT(u.at(first).stack_index, u.at(second).stack_index);
    EXPECT_LT(u.at(second).stack_index, u.at(third).stack_index);
    EXPECT_LT(u.at(third).stack_index, u.at(fourth).stack_index);
    // A nested node with its own GlobalZIndex comes after the roots of its level.
    EXPECT_LT(u.at(fourth).stack_index, u.at(lifted).stack_index);
}

// A click starts at the topmost node under the pointer and climbs to the root. The target stays
// the same all the way, while current names the node being visited.
TEST(UiPicking, ClicksBubbleThroughOwnAndGlobalObserversAndRespectTheThreshold) {
    UiWorld u;
    const Entity panel = u.world.spawn(sized(200, 200));
    const Entity button = u.child(panel, sized(100, 40));
    const Entity label = u.child(button, sized(60, 20));
    u.world.insert(button, Interaction::None);
    std::vector<std::string> seen;
    Entity stop_at = Entity::null();
    // Runs for every node on the path, after that node's own observer. It logs before it stops the
    // click, so the stopping node still shows up in the list.
    u.world.add_observer([&](On<UiClick> c) {
        seen.push_back("global " + to_string(c->current) + " target=" + to_string(c->target));
        if (c->current == stop_at) c->propagate = false;
    });
    u.world.observe(button, [&](On<UiClick> c) { seen.push_back("button " + to_string(c->current)); });
    u.world.observe(panel, [&](On<UiClick> c) { seen.push_back("panel " + to_string(c->current)); });
    u.layout();
    const std::string l = to_string(label), b = to_string(button), p = to_string(panel);
    // A press at one point followed by a release at another, in two separate calls, as two frames
    // would deliver them. The log is emptied first so that each check sees one gesture.
    const auto click = [&](glm::vec2 down, glm::vec2 up) {
        seen.clear();
        update_picking(u.world, down, true, true, false);
        update_picking(u.world, up, false, false, true);
    };

    // The way moved is sqrt(4 * 4 + 3 * 3) = 5 px. Together with the 10 px drag below, this puts
    // the limit somewhere between the two.
    click({10, 10}, {14, 13});  // 5 px: a click on the label
    EXPECT_EQ(seen, (std::vector<std::string>{"global " + l + " target=" + l, "button " + b,
                                              "global " + b + " target=" + l, "panel " + p,
                                              "global " + p + " target=" + l}));
    stop_at = button;  // stopped at the button: its own and the global observers ran, the panel's not
    click({10, 10}, {10, 10});
    EXPECT_EQ(seen, (std::vector<std::string>{"global " + l + " target=" + l, "button " + b,
                                              "global " + b + " target=" + l}));
    stop_at = Entity::null();
    // The label covers 60 x 20 px at the button's corner, so this point misses it and the button
    // itself becomes the target. The label gets no event, since a click only travels upwards.
    click({80, 30}, {80, 30});  // on the button beside the label
    EXPECT_EQ(seen, (std::vector<std::string>{"button " + b, "global " + b + " target=" + b, "panel " + p,
                                              "global " + p + " target=" + b}));
    click({10, 10}, {20, 10});  // dragged 10 px: no click
    EXPECT_TRUE(seen.empty());

}

// The interface reads the pointer's buttons from the window's messages: a page that takes the
// mouse from the game below (take_input) still gets the clicks on its own buttons.
TEST(UiPicking, ClicksComeFromTheButtonMessagesWhenTheGameTookTheMouse) {
    App app;
    app.add_plugins(TransformPlugin{}).add_plugins(InputPlugin{}).add_plugins(UiPlugin{});
    Window window;
    window.resolution = WindowResolution(800, 600);
    // Inside the 100 x 40 px button at the window's origin; the pointer stays there for the whole
    // test, and only button messages arrive.
    window.cursor_position = glm::vec2{20, 20};
    app.world().spawn(window, PrimaryWindow{});
    const Entity button = app.world().spawn(sized(100, 40), Interaction::None);
    int clicks = 0;
    app.world().observe(button, [&](On<UiClick>) { ++clicks; });
    bool game_saw_press = false;
    // Runs after the input systems have filled the button state and before the game's system in
    // UPDATE, which is what hides the press from the game.
    app.add_systems(PRE_UPDATE, sys("page", [](Commands commands) { take_input(commands, Take::All); })
                                    .after(INPUT_SYSTEMS));
    app.add_systems(UPDATE, sys("game", [&](Res<ButtonInput<MouseButton>> mouse) {
                                game_saw_press = game_saw_press || mouse->pressed(MouseButton::Left);
                            }));
    auto& messages = *app.world().resource_ptr<Messages<MouseButtonInput>>();
    // The button needs a computed box before a press can hit it, so one frame passes before the
    // first message.
    app.update();  // laid out
    // Press and release go into separate frames, so that the Pressed state in between can be
    // observed.
    messages.write(MouseButtonInput{MouseButton::Left, ButtonState::Pressed, {}});
    app.update();
    EXPECT_EQ(*app.world().get<Interaction>(button), Interaction::Pressed);
    messages.write(MouseButtonInput{MouseButton::Left, ButtonState::Released, {}});
    app.update();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(game_saw_press);
}

// The two components answer different questions. Hovered is true for the hit node and all its
// ancestors; Interaction reacts only when its own node is the one hit.
TEST(UiPicking, HoveredCoversAncestorsInteractionOnlyTheNodeUnderThePointer) {
    UiWorld u;
    const Entity panel = u.world.spawn(sized(200, 200));
    const Entity button = u.child(panel, sized(100, 40));
    const Entity label = u.child(button, sized(60, 20));
    const Entity aside = u.child(panel, sized(50, 50));
    u.world.insert(button, Interaction::None);
    u.layout();
    struct Case {
        glm::vec2 at;
        bool pressed;
        // The boxes lie in a row: button at x 0..100 with the label in its corner, aside at x
        // 100..150.
        std::array<bool, 4> hovered;  // panel, button, label, aside
        Interaction button;
    };
    const Case cases[] = {
        {{10, 10}, true, {true, true, true, false}, Interaction::None},  // the label blocks the button
        {{80, 30}, true, {true, true, false, false}, Interaction::Pressed},
        {{80, 30}, false, {true, true, false, false}, Interaction::Hovered},
        {{120, 20}, false, {true, false, false, true}, Interaction::None},
        {{150, 150}, false, {true, false, false, false}, Interaction::None},
        {{300, 300}, false, {false, false, false, false}, Interaction::None},
    };
    for (const Case& k : cases) {
        // The button is only reported as held, with no press or release edge, so Interaction is
        // seen to follow the held state. The same world serves all cases, so flags set by one
        // point must be cleared at the next.
        update_picking(u.world, k.at, k.pressed, false, false);
        const std::array<Entity, 4> nodes{panel, button, label, aside};
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Hovered* h = u.world.get<Hovered>(nodes[i]);
            // A node without a Hovered component counts as not hovered.
            EXPECT_EQ(h && h->value, k.hovered[i]) << "node " << i << " at " << k.at.x << "," << k.at.y;
        }
        EXPECT_EQ(*u.world.get<Interaction>(button), k.button) << k.at.x << "," << k.at.y;
    }
}

// Items come in painting order: shadow, background, then the children. The layout runs at scale 1
// and the list is built at 2, so each expected length is twice its logical value.
TEST(UiDraw, ItemsInOrderWithClipAndLook) {
    UiWorld u;
    const FontHandle font = u.font("fonts/LilitaOne-Regular.ttf");
    Node frame = sized(100, 100);
    frame.overflow_x = frame.overflow_y = Overflow::Clip;
    // The border narrows what the children may draw on: the clip runs from 2 * 2 = 4 to 200 - 4 =
    // 196 on both axes.
    frame.border = UiRect::all(Val::px(2));
    const Entity f = u.world.spawn(frame, BackgroundColor{Color::srgba(1, 0, 0)}, BorderColor::all(Color::white()),
                                   BorderRadius::all(BorderRadius::MAX), BoxShadow{Color::srgba(0, 0, 0, 0.5f), {4, 4}, 2, 6});
    Node pic = sized(150, 150);
    const Entity img = u.world.spawn(pic, ImageNode{42, Color::white(), std::array<float, 4>{0, 0, 0.5f, 0.5f}, {}});
    u.world.set_parent(img, f);
    const Entity label = u.world.spawn(Node{}, Text{"Hi"}, TextFont{font, 20}, TextShadow{});
    u.world.set_parent(label, f);
    u.layout();
    build_draw_list(u.world, 2.0f);
    const UiDrawList& list = *u.world.resource<UiDrawList>();
    ASSERT_GE(list.items.size(), 4u);
    const DrawRect& shadow = list.items[0];
    // Offset 4 less spread 2 puts the shadow's left edge at 2 logical pixels.
    EXPECT_FLOAT_EQ(shadow.rect[0], (4 - 2) * 2.0f);
    EXPECT_FLOAT_EQ(shadow.blur, 12);
    const DrawRect& bg = list.items[1];
    EXPECT_EQ(bg.rect, (std::array<float, 4>{0, 0, 200, 200}));
    // The oversized radius is cut to half the side, 200 / 2.
    EXPECT_FLOAT_EQ(bg.radius[0], 100);  // a full circle
    EXPECT_FLOAT_EQ(bg.border[0], 4);
    const DrawRect& image = list.items[2];
    EXPECT_EQ(image.image, 42u);
    EXPECT_EQ(image.uv, (std::array<float, 4>{0, 0, 0.5f, 0.5f}));
    ASSERT_TRUE(image.clip.has_value());
    EXPECT_EQ(*image.clip, (std::array<float, 4>{4, 4, 196, 196}));
    ASSERT_TRUE(image.clip_radius.has_value());  // clipped by the circle
    size_t glyphs = 0;
    // Only glyph items name an atlas, which tells them apart from boxes and images.
    for (const DrawRect& d : list.items) glyphs += d.atlas != 0;
    EXPECT_EQ(glyphs, 4u);  // two glyphs and their shadows
    // Glyphs are rasterized at their size on screen: font size 20 times the scale of 2.
    const GlyphAtlas* atlas = u.world.resource_ptr<Fonts>()->atlas(font, 40);
    ASSERT_NE(atlas, nullptr);
    // At least one pixel must be nearly fully covered, which shows that letters were really drawn
    // into the atlas.
    EXPECT_GT(*std::max_element(atlas->pixels.begin(), atlas->pixels.end()), 200);
}

namespace {

// Builds a default Node and lets the callable change it, so that a table entry can describe a node
// in a single expression.
template <class F>
Node style(F edit) {
    Node n;
    edit(n);
    return n;
}

}  // namespace

TEST(UiLayout, PercentagesResolveOnceAgainstTheParentsContentBox) {
    // A tree by parent index (-1: the root); the last node is checked.
    struct Item {
        // Has to point to an earlier entry, because the entities are made in list order and a
        // parent must exist before its child.
        int parent;
        Node node;
        std::optional<glm::vec2> image;  // natural size of an image node
    };
    struct Case {
        const char* name;
        std::vector<Item> tree;
        glm::vec2 size, position;
    };
    // The assignment replaces the whole node, so the direction has to be set after it.
    const auto frame = [](FlexDirection d, float w, float h) {
        return style([&](Node& n) {
            n = sized(w, h);
            n.flex_direction = d;
        });
    };
    const auto row = [&](float w, float h) { return frame(FlexDirection::Row, w, h); };
    const auto column = [&](float w, float h) { return frame(FlexDirection::Column, w, h); };
    // Each share is taken exactly once: 3.9% of 1000 is 39, and a second application would leave
    // about 1.5. With padding 10 and border 5 the base is 400 - 30 = 370 wide and 170 high, so
    // half is 185 x 85. A margin does not reduce the base: 50% of 400 stays 200 beside a margin of
    // 20. In the auto case the box first becomes 120 wide from its fixed child, and its other
    // child then takes half of that, 60.
    const Case cases[] = {
        {"row: a share of the width",
         {{-1, row(1000, 10), {}}, {0, style([](Node& n) { n.width = Val::percent(3.9f), n.height = Val::percent(100); }), {}}},
         {39, 10}, {0, 0}},
        {"column: a share of the height",
         {{-1, column(300, 400), {}}, {0, style([](Node& n) { n.height = Val::percent(25); }), {}}},
         {300, 100}, {0, 0}},
        {"row: the cross axis",
         {{-1, style([&](Node& n) { n = row(300, 400), n.align_items = AlignItems::Start; }), {}},
          {0, style([](Node& n) { n.width = Val::px(10), n.height = Val::percent(50); }), {}}},
         {10, 200}, {0, 0}},
        {"column: margins leave the base whole",
         {{-1, column(400, 100), {}},
          {0, style([](Node& n) { n.width = Val::percent(50), n.height = Val::px(10), n.margin.left = Val::px(20); }), {}}},
         {200, 10}, {20, 0}},
        {"padding and border of the parent",
         {{-1, style([&](Node& n) { n = row(400, 200), n.padding = UiRect::all(Val::px(10)), n.border = UiRect::all(Val::px(5)); }), {}},
          {0, style([](Node& n) { n.width = Val::percent(50), n.height = Val::percent(50); }), {}}},
         {185, 85}, {15, 15}},
        {"min width over the width",
         {{-1, row(400, 100), {}},
          {0, style([](Node& n) { n.width = Val::percent(10), n.min_width = Val::percent(30), n.height = Val::px(10); }), {}}},
         {120, 10}, {0, 0}},
        {"max width over the width",
         {{-1, row(400, 100), {}},
          {0, style([](Node& n) { n.width = Val::percent(50), n.max_width = Val::percent(20), n.height = Val::px(10); }), {}}},
         {80, 10}, {0, 0}},
        {"max height over a stretched height",
         {{-1, row(400, 100), {}}, {0, style([](Node& n) { n.width = Val::px(10), n.max_height = Val::percent(40); }), {}}},
         {10, 40}, {0, 0}},
        {"column: min height over the height",
         {{-1, column(400, 200), {}},
          {0, style([](Node& n) { n.height = Val::percent(10), n.min_height = Val::percent(25); }), {}}},
         {400, 50}, {0, 0}},
        {"nested: a share of a share",
         {{-1, row(400, 200), {}},
          {0, style([](Node& n) { n.width = Val::percent(50), n.flex_direction = FlexDirection::Column; }), {}},
          {1, style([](Node& n) { n.width = Val::percent(50), n.height = Val::percent(25); }), {}}},
         {100, 50}, {0, 0}},
        {"auto: a share of a box as wide as its content",
         {{-1, style([&](Node& n) { n = row(400, 200), n.align_items = AlignItems::Start; }), {}},
          {0, style([](Node& n) { n.flex_direction = FlexDirection::Column, n.align_items = AlignItems::Start; }), {}},
          {1, sized(120, 10), {}},
          {1, style([](Node& n) { n.width = Val::percent(50), n.height = Val::px(10); }), {}}},
         {60, 10}, {0, 10}},
        {"absolute: against the content box",
         {{-1, style([&](Node& n) { n = row(400, 200), n.padding = UiRect::all(Val::px(20)); }), {}},
          {0, style([](Node& n) {
               // Padding of 20 leaves 360 x 160. The left inset is 10% of 360 = 36, counted from
               // the content box, so x is 20 + 36 = 56; the size is 90 x 80. Without a top inset
               // the box starts at the content's upper edge, y 20.
               n.position_type = PositionType::Absolute;
               n.left = Val::percent(10), n.width = Val::percent(25), n.height = Val::percent(50);
           }), {}}},
         {90, 80}, {56, 20}},
        {"absolute: an image's height follows its resolved width",
         {{-1, row(400, 200), {}},
          {0, style([](Node& n) { n.position_type = PositionType::Absolute, n.width = Val::percent(50); }), glm::vec2(2, 1)}},
         {200, 100}, {0, 0}},
        {"absolute: insets and a share of the height",
         {{-1, column(400, 200), {}},
          {0, style([](Node& n) {
               // The width is what the insets leave, 400 - 100 = 300. The height is 30% of 200 =
               // 60, and the bottom inset of 0 then puts the top at 140.
               n.position_type = PositionType::Absolute;
               n.left = n.right = Val::px(50), n.bottom = Val::px(0), n.height = Val::percent(30);
           }), {}}},
         {300, 60}, {50, 140}},
    };
    for (const Case& k : cases) {
        UiWorld u;
        std::vector<Entity> made;
        for (const Item& it : k.tree) {
            const Entity e = it.parent < 0 ? u.world.spawn(it.node) : u.child(made[std::size_t(it.parent)], it.node);
            // The natural size sits in the component itself, so the layout needs no stored image
            // behind this id. With a natural 2 x 1, a resolved width of 200 gives a height of 100.
            if (it.image) u.world.insert(e, ImageNode{7, Color::white(), std::nullopt, *it.image});
            made.push_back(e);
        }
        u.layout();
        EXPECT_EQ(u.at(made.back()).size, k.size) << k.name;
        EXPECT_EQ(u.at(made.back()).position, k.position) << k.name;
    }
}

// A node's transform acts about the centre of its own box and carries its whole subtree along.
TEST(UiTransform, ReachesTheSubtreeInDrawing) {
    constexpr float QUARTER = std::numbers::pi_v<float> / 2;
    struct Case {
        const char* name;
        // Empty means that the entity gets no UiTransform at all.
        std::optional<UiTransform> parent, child;
        std::array<glm::vec2, 4> corners;  // the child's rect: top-left, top-right, bottom-right, bottom-left
    };
    // The child's box is laid out at (100, 100) with its centre at (110, 105), the parent's centre
    // at (200, 150). A quarter turn takes an offset (x, y) to (-y, x). For the nested case, the
    // top-left offset (-10, -5) is stretched to (-20, -5), turned to (5, -20), giving (115, 85).
    // Seen from the parent's centre that is (-85, -65), which turns to (65, -85) and lands at
    // (265, 65). Stretching comes before turning.
    const Case cases[] = {
        {"untransformed", {}, {}, {{{100, 100}, {120, 100}, {120, 110}, {100, 110}}}},
        {"own turn about its centre", {}, UiTransform{{1, 1}, QUARTER}, {{{115, 95}, {115, 115}, {105, 115}, {105, 95}}}},
        {"turned parent", UiTransform{{1, 1}, QUARTER}, {}, {{{250, 50}, {250, 70}, {240, 70}, {240, 50}}}},
        {"scaled parent", UiTransform{{2, 2}, 0}, {}, {{{0, 50}, {40, 50}, {40, 70}, {0, 70}}}},
        {"nested: stretched and turned inside a turned parent", UiTransform{{1, 1}, QUARTER},
         UiTransform{{2, 1}, QUARTER}, {{{265, 65}, {225, 65}, {225, 55}, {265, 55}}}},
    };
    for (const Case& k : cases) {
        UiWorld u;
        Node outer = sized(200, 100);
        outer.position_type = PositionType::Absolute;
        outer.left = outer.top = Val::px(100);
        const Entity p = u.world.spawn(outer, BackgroundColor{Color::white()});
        const Entity c = u.child(p, sized(20, 10));
        u.world.insert(c, BackgroundColor{Color::white()});
        if (k.parent) u.world.insert(p, *k.parent);
        if (k.child) u.world.insert(c, *k.child);
        u.layout();
        build_draw_list(u.world, 2.0f);  // physical pixels: twice the logical ones
        const UiDrawList& list = *u.world.resource<UiDrawList>();
        // One background each for parent and child, the parent first, so index 1 is the child.
        ASSERT_EQ(list.items.size(), 2u) << k.name;
        const DrawRect& d = list.items[1];
        // The item keeps its rect as laid out and carries the combined transform separately; only
        // the two together give the corners on screen.
        const std::array<glm::vec2, 4> got{d.transform.apply({d.rect[0], d.rect[1]}), d.transform.apply({d.rect[2], d.rect[1]}),
                                           d.transform.apply({d.rect[2], d.rect[3]}), d.transform.apply({d.rect[0], d.rect[3]})};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i].x, 2 * k.corners[i].x, 1e-3f) << k.name << " corner " << i;
            EXPECT_NEAR(got[i].y, 2 * k.corners[i].y, 1e-3f) << k.name << " corner " << i;
        }
    }
}

// Picking has to undo the transforms of a node and its ancestors, and the parent's clip must turn
// with the parent. The points are chosen so that testing against the untransformed boxes gives a
// different answer in several cases.
TEST(UiTransform, PicksAndClipsInTheTurnedFrame) {
    UiWorld u;
    // 200 x 100 at (100, 100), a quarter turn about (200, 150): it covers x 150..250, y 50..250 on
    // screen, (x, y) of its frame at (350 - y, x - 50), and cuts its children to itself.
    Node outer = sized(200, 100);
    outer.position_type = PositionType::Absolute;
    outer.left = outer.top = Val::px(100);
    outer.overflow_x = outer.overflow_y = Overflow::Clip;
    const Entity p = u.world.spawn(outer, UiTransform{{1, 1}, std::numbers::pi_v<float> / 2});
    // Its top-left corner: x 240..250, y 50..70 on screen.
    const Entity corner = u.child(p, sized(20, 10));
    // Sticking out to the left, x 50..150 and y 140..150 in the parent's frame: half of it is cut.
    Node out = sized(100, 10);
    // Absolute, like the box after it, so that neither depends on the row that places the corner.
    out.position_type = PositionType::Absolute;
    out.left = Val::px(-50);
    out.top = Val::px(40);
    const Entity sticking = u.child(p, out);
    // Laid out at x 200..240, y 180..190, turned about its centre on top of the parent's turn: x 215..225,
    // y 165..205 in the parent's frame, x 145..185, y 165..175 on screen.
    Node spot = sized(40, 10);
    spot.position_type = PositionType::Absolute;
    spot.left = Val::px(100);
    spot.top = Val::px(80);
    const Entity turned = u.child(p, spot);
    u.world.insert(turned, UiTransform{{1, 1}, std::numbers::pi_v<float> / 2});
    u.layout();
    struct Case {
        glm::vec2 at;
        Entity want;  // null: nothing under the point
    };
    // A screen point (x, y) goes back into the parent's frame as (y + 50, 350 - x). So (245, 60)
    // becomes (110, 105), inside the corner; (205, 20) becomes (70, 145), left of the parent's
    // edge at 100 and cut away. (170, 185) becomes (235, 180): within the last child's box as laid
    // out, but outside its turned span of x 215..225.
    const Case cases[] = {
        {{245, 60}, corner},           // where the turn took the corner
        {{110, 105}, Entity::null()},  // where the corner was laid out, outside the turned parent
        {{200, 200}, p},
        {{260, 60}, Entity::null()},
        {{205, 80}, sticking},         // its part inside the parent
        {{205, 20}, Entity::null()},   // its cut part
        {{170, 170}, turned},
        {{170, 185}, p},               // inside the grandchild's box as laid out, not as turned
    };
    for (const Case& k : cases) {
        const std::vector<Entity> under = entities_under(u.world, k.at);
        if (k.want.is_null()) {
            EXPECT_TRUE(under.empty()) << k.at.x << "," << k.at.y;
        } else {
            ASSERT_FALSE(under.empty()) << k.at.x << "," << k.at.y;
            // Only the front-most hit is compared; the list may hold more.
            EXPECT_EQ(under.front(), k.want) << k.at.x << "," << k.at.y;
        }
    }

    std::vector<Entity> clicked;
    u.world.observe(corner, [&](On<UiClick> c) { clicked.push_back(c->target); });
    // Both points fall within the turned corner and lie under 2 px apart, so the press and release
    // count as a click on it.
    update_picking(u.world, glm::vec2(245, 60), true, true, false);
    update_picking(u.world, glm::vec2(246, 61), false, false, true);
    EXPECT_EQ(clicked, std::vector<Entity>{corner});
}
