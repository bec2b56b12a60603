// UI nodes: a tree of entities with Node (layout style) and look components, laid out with a
// flexbox subset in logical pixels, picked under the pointer, and turned into a draw list that the
// renderer's UI pass draws last.
//
//   auto panel = commands.spawn(Node{.width = Val::px(300), .padding = UiRect::all(Val::px(8))},
//                               BackgroundColor{Color::srgba(0, 0, 0, 0.6f)}, BorderRadius::all(12));
//   commands.spawn(Text{"Hallo"}, TextFont{font, 24}, ChildOf{panel.id()});
//
// The layout runs in POST_UPDATE and writes ComputedNode (size and top-left position in logical
// pixels, the UI scale applied). Clicks: UiClick bubbles from the node under the pointer to its
// ancestors; each step runs that node's observers, then the global ones, with `current` = the node.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {

// ---- values ----

struct Val {
    enum class Kind : uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;
    static constexpr Val px(float v) { return {Kind::Px, v}; }
    static constexpr Val percent(float v) { return {Kind::Percent, v}; }
    static constexpr Val auto_() { return {}; }
    bool is_auto() const { return kind == Kind::Auto; }
    // The length against a base (for percentages); none for Auto or a percentage of nothing.
    std::optional<float> resolve(std::optional<float> base) const;
    friend bool operator==(const Val&, const Val&) = default;
};

struct UiRect {
    Val left, right, top, bottom;
    static constexpr UiRect all(Val v) { return {v, v, v, v}; }
    static constexpr UiRect axes(Val horizontal, Val vertical) { return {horizontal, horizontal, vertical, vertical}; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

// Linear RGBA; srgba() takes sRGB components (as colours are usually written).
struct Color {
    glm::vec4 linear{0, 0, 0, 0};
    static Color srgba(float r, float g, float b, float a = 1.0f);
    static Color srgb_u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    static Color linear_rgba(float r, float g, float b, float a = 1.0f) { return {{r, g, b, a}}; }
    static Color white() { return {{1, 1, 1, 1}}; }
    static Color none() { return {}; }
    glm::vec4 to_srgba() const;
    friend bool operator==(const Color&, const Color&) = default;
};

// ---- layout style ----

enum class Display : uint8_t { Flex, None };
enum class PositionType : uint8_t { Relative, Absolute };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class AlignItems : uint8_t { Stretch, Start, End, Center };
enum class JustifyContent : uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Overflow : uint8_t { Visible, Clip };

struct Node {
    Display display = Display::Flex;
    PositionType position_type = PositionType::Relative;
    Val left, right, top, bottom;
    Val width, height, min_width, min_height, max_width, max_height;
    UiRect margin, padding, border;
    FlexDirection flex_direction = FlexDirection::Row;
    AlignItems align_items = AlignItems::Stretch;
    JustifyContent justify_content = JustifyContent::Start;
    Val row_gap = Val::px(0), column_gap = Val::px(0);
    float flex_grow = 0;
    float flex_shrink = 1;
    Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;
    friend bool operator==(const Node&, const Node&) = default;
};

// A 2D affine map p -> linear * p + offset.
struct Affine2 {
    glm::mat2 linear{1.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 apply(glm::vec2 p) const { return linear * p + offset; }
    // This map after `inner`: (a * b)(p) = a(b(p)).
    Affine2 operator*(const Affine2& inner) const { return {linear * inner.linear, linear * inner.offset + offset}; }
    // None when the map is singular (a zero scale).
    std::optional<Affine2> inverse() const;
    // Scales, then turns clockwise on screen (y down), about `pivot`.
    static Affine2 about(glm::vec2 pivot, glm::vec2 scale, float rotation);
    bool is_identity() const { return linear == glm::mat2(1.0f) && offset == glm::vec2(0.0f); }
    friend bool operator==(const Affine2&, const Affine2&) = default;
};

// Computed by the layout, in logical pixels (UI scale applied): the border box in the node's own
// frame, which `transform` maps onto the window (the UiTransforms of the node and its ancestors).
struct ComputedNode {
    glm::vec2 position{0.0f};  // top-left; from the window's top-left when no transform applies
    glm::vec2 size{0.0f};
    std::array<float, 4> border{};   // left, right, top, bottom
    std::array<float, 4> padding{};
    Affine2 transform;               // this node's frame -> window
    // The padding box of the clipping ancestor that cuts this node: x0, y0, x1, y1 in that
    // ancestor's frame, which `clip_transform` maps onto the window. Nested clips meet in one box
    // where their frames differ by no turn; otherwise the innermost one cuts.
    std::optional<std::array<float, 4>> clip;
    Affine2 clip_transform;
    uint32_t stack_index = 0;  // drawing order (higher draws later)
    bool visible = true;
    glm::vec2 center() const { return position + size * 0.5f; }
    // A point in the node's own frame inside its border box.
    bool contains(glm::vec2 p) const;
    // A window point over the node (its turned and scaled box) and inside its clip.
    bool hit(glm::vec2 window_point) const;
    friend bool operator==(const ComputedNode&, const ComputedNode&) = default;
};

// ---- look ----

struct BackgroundColor {
    Color color;
};
// Per side: left, right, top, bottom.
struct BorderColor {
    std::array<Color, 4> sides{};
    static BorderColor all(Color c) { return {{c, c, c, c}}; }
};
// Corner radii in logical pixels (top-left, top-right, bottom-right, bottom-left); MAX makes a pill.
struct BorderRadius {
    std::array<float, 4> corners{};
    static constexpr float MAX = 1e9f;
    static BorderRadius all(float r) { return {{r, r, r, r}}; }
};
struct BoxShadow {
    Color color = Color::srgba(0, 0, 0, 0.5f);
    glm::vec2 offset{0.0f};
    float spread = 0;
    float blur = 0;
};
struct GradientStop {
    Color color;
    float position = 0;  // 0..1 along the gradient
    std::optional<float> hint;  // 0..1 between this stop and the next
};
struct BackgroundGradient {
    enum class Kind : uint8_t { Linear, Radial };
    Kind kind = Kind::Linear;
    float angle = 0;  // radians, linear: 0 runs bottom to top, clockwise
    glm::vec2 center{0.5f, 0.5f};  // radial, relative to the node
    std::vector<GradientStop> stops;
};
// Drawing order: ZIndex orders siblings; GlobalZIndex orders across roots (higher on top).
struct ZIndex {
    int32_t value = 0;
};
struct GlobalZIndex {
    int32_t value = 0;
};
// Scales and turns a node about its centre, after the layout; the whole subtree follows (children
// are drawn, clipped and picked in the turned frame). Nested transforms compose.
struct UiTransform {
    glm::vec2 scale{1.0f};
    float rotation = 0;  // radians, clockwise on screen
};
// Hidden nodes still take part in the layout; Display::None takes them out of it.
struct UiVisibility {
    enum class Mode : uint8_t { Inherited, Hidden, Visible } mode = Mode::Inherited;
};

// ---- text and images ----

struct Text {
    std::string text;
};
struct TextFont {
    FontHandle font;
    float size = 16;
};
struct TextColor {
    Color color = Color::white();
};
struct TextLayout {
    Justify justify = Justify::Left;
    LineBreak line_break = LineBreak::WordBoundary;
    friend bool operator==(const TextLayout&, const TextLayout&) = default;
};
struct TextShadow {
    Color color = Color::srgba(0, 0, 0, 0.75f);
    glm::vec2 offset{2.0f, 2.0f};
};
// The shaped text of a node (kept until the text, font, size, layout or width changes): `shaped`
// at the width the node was placed with, which is drawn, and the shapes at the few other widths
// the layout measured it within (a row measures its children unbounded), kept until the text,
// font, size or layout changes.
struct ComputedText {
    ShapedText shaped;
    std::string source;
    FontHandle font;
    float size = 0;
    TextLayout layout;
    std::optional<float> width;
    std::vector<std::pair<std::optional<float>, ShapedText>> measured;
};

// An image in the renderer's image store, named by its id there.
struct ImageNode {
    uint64_t image = 0;
    Color tint = Color::white();
    std::optional<std::array<float, 4>> crop;  // x0, y0, x1, y1 in 0..1 of the image
    glm::vec2 image_size{0.0f};  // natural size in pixels (used when the node's size is auto)
};

// ---- picking ----

// How a node takes part in picking.
struct Pickable {
    bool should_block_lower = true;  // nodes below it get no hover or click
    bool is_hoverable = true;        // it can be hovered and clicked
    static Pickable ignore() { return {false, false}; }          // not a pointer target
    static Pickable pass_through() { return {false, true}; }     // pickable, but neither blocking
};
// Set on nodes with Interaction by the picking each frame: only a node under the pointer itself.
enum class Interaction : uint8_t { None, Hovered, Pressed };
// Hover state of every laid-out node: it or one of its descendants is under the pointer.
struct Hovered {
    bool value = false;
    friend bool operator==(const Hovered&, const Hovered&) = default;
};

// A click on a node: bubbles from the node under the pointer (`target`) up through its ancestors;
// at each step the observers of that node and then the global observers run, with `current` set
// to that node. Clearing `propagate` ends the bubbling after the current step.
struct UiClick {
    Entity target;
    Entity current;
    MouseButton button = MouseButton::Left;
    glm::vec2 position{0.0f};
    mutable bool propagate = true;  // an observer may stop the bubbling
};

// Pointer state, in logical pixels. The buttons are the interface's own, read from the window's
// mouse button messages: a system that takes the mouse from the game (engine::take_input) leaves
// the interface's clicks alone, and the topmost node under the pointer takes them.
struct UiPointer {
    std::optional<glm::vec2> position;
    std::optional<glm::vec2> press_position;
    std::vector<Entity> under;  // hoverable nodes under the pointer, topmost first
    ButtonInput<MouseButton> buttons;
    std::uint64_t next_message = 0;  // the first mouse button message not yet read
    static constexpr float CLICK_THRESHOLD = 6.0f;
};

// ---- scale ----

// The game's UI scale; times the window's scale factor gives pixels per logical unit.
struct UiScale {
    float value = 1.0f;
};

// ---- draw list ----

struct DrawRect {
    std::array<float, 4> rect{};        // x0, y0, x1, y1 in physical pixels
    glm::vec4 color{0.0f};              // linear, premultiplied not
    std::array<float, 4> radius{};      // physical pixels
    std::array<float, 4> border{};      // widths left, right, top, bottom
    std::array<glm::vec4, 4> border_color{};
    float blur = 0;                     // shadows
    std::optional<BackgroundGradient> gradient;
    uint64_t image = 0;                 // 0: none
    std::array<float, 4> uv{0, 0, 1, 1};
    uint64_t atlas = 0;                 // glyph atlas key (text); 0: none
    std::optional<std::array<float, 4>> clip;          // physical pixels, in the clip's frame
    std::optional<std::array<float, 4>> clip_radius;   // rounded clip of the clipping ancestor
    Affine2 transform;       // rect's pixels -> target pixels (the node's and its ancestors' transforms)
    Affine2 clip_transform;  // rect's pixels -> the clip's frame
};

// Everything the UI draws this frame, in drawing order.
struct UiDrawList {
    std::vector<DrawRect> items;
    glm::vec2 target_size{0.0f};  // physical pixels
    // An opaque item covers the whole target: what lies under it is left out of `items`, and the
    // target's own picture (the cameras drawing into it) cannot show.
    bool covers_target = false;
};

// Whether an item paints every pixel of a target of that size opaquely: a plain fill of full
// alpha (a border may lie over it) without corners, blur, clip or turn, reaching every edge.
bool covers(const DrawRect& d, glm::vec2 target_size);
// Leaves out the items under the topmost one that covers the target and sets `covers_target`.
void drop_covered(UiDrawList& list);

// Lays out every UI tree for a viewport of logical size `viewport` and a combined scale.
void layout_ui(World& world, glm::vec2 viewport, float scale);
// Builds the draw list from the computed nodes.
void build_draw_list(World& world, float physical_scale);
// Updates hover state and fires clicks from the pointer position and button state.
void update_picking(World& world, std::optional<glm::vec2> pointer, bool pressed, bool just_pressed, bool just_released,
                    MouseButton button = MouseButton::Left);
// Hoverable nodes under a point, topmost first (blocking nodes hide those below).
std::vector<Entity> entities_under(World& world, glm::vec2 point);

// The UI's frame (layout, picking, draw list) runs in POST_UPDATE in this set, after TRANSFORM_PROPAGATE.
inline constexpr std::string_view UI_SYSTEMS = "engine::ui::UiSystems";
// The one system of UI_SYSTEMS.
inline constexpr std::string_view UI_FRAME = "engine::ui::ui_frame";

struct UiPlugin : PluginBase<UiPlugin> {
    void build(App& app) override;
};

}  // namespace engine::ui
