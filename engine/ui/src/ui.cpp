/*
 * Lays out the world's UI entities, finds what lies under the pointer and turns the result into a
 * list of rectangles to draw, once per frame in ui_frame(). layout_ui() writes a ComputedNode for
 * each node and keeps shaped text in ComputedText; picking and drawing then read those components,
 * so the layout must run before them. Layout and picking work in logical window coordinates, and
 * build_draw_list() converts to physical pixels. Stack indices order both the drawing, from the
 * bottom up, and the picking, from the top down.
 */
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"

namespace engine::ui {

// Pixels come back unscaled; Layout::px applies the UI scale. A percentage without a base gives
// nothing, just like Auto, so callers treat it as unset: 50% of 200 is 100, 50% of an unknown size
// is auto.
std::optional<float> Val::resolve(std::optional<float> base) const {
    switch (kind) {
        case Kind::Px: return value;
        case Kind::Percent:
            if (!base) return std::nullopt;
            return *base * value / 100.0f;
        case Kind::Auto: break;
    }
    return std::nullopt;
}

namespace {
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }
}  // namespace

// Only the colour channels go through the transfer curve; alpha is already linear. A channel of
// 0.5 becomes about 0.214.
Color Color::srgba(float r, float g, float b, float a) {
    return {{srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b), a}};
}
Color Color::srgb_u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return srgba(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f);
}
glm::vec4 Color::to_srgba() const {
    return {linear_to_srgb(linear.r), linear_to_srgb(linear.g), linear_to_srgb(linear.b), linear.a};
}

std::optional<Affine2> Affine2::inverse() const {
    const float det = glm::determinant(linear);
    // Written as a negated comparison so that a NaN determinant is refused along with a zero one,
    // such as that of a node scaled to nothing.
    if (!(std::abs(det) > 1e-12f)) return std::nullopt;
    const glm::mat2 inv = glm::inverse(linear);
    return Affine2{inv, -(inv * offset)};
}

// Scales first, then turns. The offset is chosen so that the pivot maps to itself: linear * pivot
// + (pivot - linear * pivot) = pivot.
Affine2 Affine2::about(glm::vec2 pivot, glm::vec2 scale, float rotation) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    // Columns: x' = c*x - s*y, y' = s*x + c*y turns clockwise when y points down.
    const glm::mat2 linear = glm::mat2(c, s, -s, c) * glm::mat2(scale.x, 0.0f, 0.0f, scale.y);
    return {linear, pivot - linear * pivot};
}

bool ComputedNode::contains(glm::vec2 p) const {
    // The right and bottom edges are excluded, so of two boxes that touch only one contains a
    // point on the shared edge, and an empty box contains none.
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
}

// `position` and `size` are the box before any transform, so the point is carried back into the
// node's frame instead of moving the box. The clip rect lives in the frame of the ancestor that
// set it and needs its own way back. A transform that can't be inverted makes the node impossible
// to hit.
bool ComputedNode::hit(glm::vec2 window_point) const {
    const std::optional<Affine2> to_node = transform.inverse();
    if (!to_node || !contains(to_node->apply(window_point))) return false;
    if (!clip) return true;
    const std::optional<Affine2> to_clip = clip_transform.inverse();
    if (!to_clip) return false;
    const glm::vec2 q = to_clip->apply(window_point);
    const auto& c = *clip;
    return q.x >= c[0] && q.y >= c[1] && q.x < c[2] && q.y < c[3];
}

namespace {

using Edges = std::array<float, 4>;  // left, right, top, bottom

bool is_ui(const World& w, Entity e) { return w.has<Node>(e) || w.has<Text>(e) || w.has<ImageNode>(e); }

// A Text or ImageNode without a Node is laid out with default style; the shared static lets a
// reference be returned in that case too.
const Node& style_of(const World& w, Entity e) {
    static const Node fallback{};
    const Node* n = w.get<Node>(e);
    return n ? *n : fallback;
}

// A child that isn't a UI entity is skipped together with what hangs below it; UI entities under
// such a child count as roots in ui_roots().
std::vector<Entity> ui_children(const World& w, Entity e) {
    std::vector<Entity> out;
    if (const Children* c = w.get<Children>(e))
        for (Entity child : c->list)
            if (is_ui(w, child)) out.push_back(child);
    return out;
}

// What a node is measured within.
struct Space {
    std::optional<float> base_w, base_h;  // the containing block's content box: the base of percentages
    std::optional<float> avail_w;         // room for the content while the node's width is auto (none: unbounded)
    std::optional<float> width, height;   // border-box sizes its parent has settled already (insets)
};

// What a node takes over from its parent.
struct Frame {
    bool visible = true;
    Affine2 transform;  // the parent's frame -> window
    // Given in the coordinates that `clip_transform` takes to the window, which are those of the
    // nearest clipping ancestor and not necessarily the parent's.
    std::optional<std::array<float, 4>> clip;
    Affine2 clip_transform;
};

// The rect `r` of frame `from` in frame `to` when the two differ by no turn (scale and shift only).
std::optional<std::array<float, 4>> rect_between(const std::array<float, 4>& r, const Affine2& from, const Affine2& to) {
    if (from == to) return r;
    const std::optional<Affine2> back = to.inverse();
    if (!back) return std::nullopt;
    const Affine2 rel = *back * from;
    const glm::mat2& m = rel.linear;
    // The tolerance is relative to the scale, so rounding left over from the inversion doesn't
    // pass for a turn.
    const float diagonal = std::max(std::abs(m[0][0]), std::abs(m[1][1]));
    if (std::abs(m[0][1]) > 1e-5f * diagonal || std::abs(m[1][0]) > 1e-5f * diagonal) return std::nullopt;
    const glm::vec2 a = rel.apply({r[0], r[1]}), b = rel.apply({r[2], r[3]});
    // A negative scale swaps the corners, hence the minimum and maximum.
    return std::array<float, 4>{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Runs the layout as two recursions: measure() finds sizes from the leaves up, and place() fixes
// positions from the roots down, calling measure() for the children at each level. Of the
// components, measure() changes only ComputedText; place() also writes ComputedNode.
struct Layout {
    World& world;
    float scale;
    Fonts* fonts;

    std::optional<float> px(Val v, std::optional<float> base) const {
        auto r = v.resolve(base);
        // Percentages are left alone because their base is already scaled. With a UI scale of 2,
        // 10 px becomes 20, while 50% of a 300 wide box stays 150.
        if (r && v.kind == Val::Kind::Px) *r *= scale;
        return r;
    }
    // Percentages on all four sides, top and bottom included, refer to the width. Auto counts as
    // 0.
    Edges edges(const UiRect& r, std::optional<float> width) const {
        return {px(r.left, width).value_or(0), px(r.right, width).value_or(0), px(r.top, width).value_or(0),
                px(r.bottom, width).value_or(0)};
    }
    static float horizontal(const Edges& e) { return e[0] + e[1]; }
    static float vertical(const Edges& e) { return e[2] + e[3]; }
    static bool row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }

    // The minimum is applied after the maximum and wins when they conflict: 70 with a maximum of
    // 50 and a minimum of 100 gives 100.
    float clamp_w(const Node& s, float w, std::optional<float> base) const {
        if (auto mx = px(s.max_width, base)) w = std::min(w, *mx);
        if (auto mn = px(s.min_width, base)) w = std::max(w, *mn);
        return std::max(w, 0.0f);
    }
    float clamp_h(const Node& s, float h, std::optional<float> base) const {
        if (auto mx = px(s.max_height, base)) h = std::min(h, *mx);
        if (auto mn = px(s.min_height, base)) h = std::max(h, *mn);
        return std::max(h, 0.0f);
    }

    // How many shapes a text keeps besides the drawn one. Each placed ancestor level measures the
    // subtree below it again, so one text can be asked for at several widths in a frame.
    static constexpr std::size_t MEASURED_WIDTHS = 3;

    // The text shaped within `width`: a kept shape of that width, else a new one. Placing
    // (`placed`) makes it the drawn shape; measuring keeps it beside it. A text whose content,
    // font, size, layout and widths stay the same is neither shaped again nor marked changed.
    const ShapedText* text_shape(Entity e, std::optional<float> width, bool placed) {
        const Text* text = world.get<Text>(e);
        if (!text || !fonts) return nullptr;
        const TextFont* tf = world.get<TextFont>(e);
        const TextLayout* tl = world.get<TextLayout>(e);
        const TextLayout layout = tl ? *tl : TextLayout{};
        const FontHandle font = tf ? tf->font : FontHandle{};
        const float size = (tf ? tf->size : 16.0f) * scale;
        const auto shape = [&] { return fonts->shape(font, size, text->text, width, layout.line_break, layout.justify); };
        auto* store = world.storage<ComputedText>();
        const ComputedText* cached = store ? store->get(e) : nullptr;
        // Any change of content, font, size or layout makes the kept shapes worthless too, so the
        // whole component is replaced and `measured` starts empty. The new shape counts as the
        // drawn one even if it was only measured.
        if (!cached || cached->source != text->text || cached->font != font || cached->size != size ||
            cached->layout != layout) {
            world.insert(e, ComputedText{shape(), text->text, font, size, layout, width, {}});
            return &world.get<ComputedText>(e)->shaped;
        }
        // The unchanged cases are answered through the const pointer, before get_mut() is asked
        // for, so that they don't mark the component as changed. Widths are compared exactly, and
        // no width matches only no width.
        if (cached->width == width) return &cached->shaped;
        const auto kept = std::find_if(cached->measured.begin(), cached->measured.end(),
                                       [&](const auto& m) { return m.first == width; });
        if (kept != cached->measured.end() && !placed) return &kept->second;
        ComputedText& c = *world.get_mut<ComputedText>(e);
        if (kept != cached->measured.end()) {
            // Placed at a width it was measured within: the two change places.
            auto& m = c.measured[static_cast<std::size_t>(kept - cached->measured.begin())];
            // Drawn at 200 and measured at 300, a text placed at 300 now draws that shape and
            // keeps the one for 200. The next frame can then measure at 200 and place at 300
            // without shaping.
            std::swap(c.shaped, m.second);
            std::swap(c.width, m.first);
            return &c.shaped;
        }
        // The oldest kept shape makes room. Pointers handed out earlier into `measured` may dangle
        // after this or after an append, so callers must use the result at once.
        if (c.measured.size() >= MEASURED_WIDTHS) c.measured.erase(c.measured.begin());
        if (!placed) {
            c.measured.emplace_back(width, shape());
            return &c.measured.back().second;
        }
        // The former drawn shape is kept under its own width instead of being lost, since a later
        // measure may ask for it again.
        c.measured.emplace_back(c.width, std::move(c.shaped));
        c.shaped = shape();
        c.width = width;
        return &c.shaped;
    }

    // Border-box size of a node within `space`.
    glm::vec2 measure(Entity e, const Space& space) {
        const Node& s = style_of(world, e);
        const Edges pad = edges(s.padding, space.base_w), bor = edges(s.border, space.base_w);
        const float pb_w = horizontal(pad) + horizontal(bor), pb_h = vertical(pad) + vertical(bor);
        // A size settled by the parent comes before the node's own style, and both are held to the
        // minimum and maximum. Sizes include padding and border.
        std::optional<float> w = space.width ? space.width : px(s.width, space.base_w);
        std::optional<float> h = space.height ? space.height : px(s.height, space.base_h);
        if (w) w = clamp_w(s, *w, space.base_w);
        if (h) h = clamp_h(s, *h, space.base_h);
        // The content box: the base of the children's percentages and the room for text.
        std::optional<float> inner_w = w ? std::optional(std::max(*w - pb_w, 0.0f))
                                         : (space.avail_w ? std::optional(std::max(*space.avail_w - pb_w, 0.0f))
                                                          : std::nullopt);
        std::optional<float> inner_h = h ? std::optional(std::max(*h - pb_h, 0.0f)) : std::nullopt;
        glm::vec2 content(0.0f);
        if (world.has<Text>(e)) {
            if (const ShapedText* t = text_shape(e, inner_w, false)) content = t->size;
        } else if (const ImageNode* img = world.get<ImageNode>(e)) {
            content = img->image_size * scale;
            // With only the width given, the height follows the image's proportions: a 200 x 100
            // image in a content width of 100 gets a height of 50. The check on x avoids a
            // division by zero.
            if (w && !h && img->image_size.x > 0) content.y = (*w - pb_w) * img->image_size.y / img->image_size.x;
        }
        const bool is_row = row(s.flex_direction);
        const float gap = is_row ? px(s.column_gap, inner_w).value_or(0) : px(s.row_gap, inner_h).value_or(0);
        int flow = 0;
        for (Entity c : ui_children(world, e)) {
            const Node& cs = style_of(world, c);
            // Hidden and absolute children take no room in the flow, so they neither enlarge the
            // parent nor count for the gaps.
            if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
            const Edges m = edges(cs.margin, inner_w);
            // Along a row a child's content keeps its own width; down a column it wraps at the column's.
            const std::optional<float> child_avail =
                is_row || !inner_w ? std::nullopt : std::optional(*inner_w - horizontal(m));
            // The child is given no settled size here, so it resolves its own width and height
            // against this content box.
            const glm::vec2 size = measure(c, {inner_w, inner_h, child_avail, std::nullopt, std::nullopt});
            const float mw = size.x + horizontal(m), mh = size.y + vertical(m);
            if (is_row) {
                content.x += mw;
                content.y = std::max(content.y, mh);
            } else {
                content.y += mh;
                content.x = std::max(content.x, mw);
            }
            ++flow;
        }
        // Gaps lie only between children: three of them with a gap of 10 add 20.
        if (flow > 1) (is_row ? content.x : content.y) += gap * float(flow - 1);
        return {w ? *w : clamp_w(s, content.x + pb_w, space.base_w), h ? *h : clamp_h(s, content.y + pb_h, space.base_h)};
    }

    uint32_t stack = 0;

    // `pos` and `size` are in untransformed layout coordinates. The node's box, its own transform
    // and the clip taken over from its ancestors go into ComputedNode; its own clipping affects
    // only the children.
    void place(Entity e, glm::vec2 pos, glm::vec2 size, std::optional<float> parent_w, const Frame& from) {
        const Node& s = style_of(world, e);
        ComputedNode cn;
        cn.position = pos;
        cn.size = size;
        cn.border = edges(s.border, parent_w);
        cn.padding = edges(s.padding, parent_w);
        cn.clip = from.clip;
        cn.clip_transform = from.clip_transform;
        bool visible = from.visible;
        if (const UiVisibility* v = world.get<UiVisibility>(e)) {
            // A node set to Visible shows even under a hidden parent; any other mode than these
            // two keeps the parent's state.
            if (v->mode == UiVisibility::Mode::Hidden) visible = false;
            else if (v->mode == UiVisibility::Mode::Visible) visible = true;
        }
        cn.visible = visible;
        cn.transform = from.transform;
        // The transform turns and scales about the centre of the border box after sizes are
        // settled, so siblings don't move. The parent's transform is applied after the node's own
        // and so carries it along.
        if (const UiTransform* t = world.get<UiTransform>(e))
            cn.transform = from.transform * Affine2::about(pos + size * 0.5f, t->scale, t->rotation);
        const glm::vec2 inner_pos = pos + glm::vec2(cn.border[0] + cn.padding[0], cn.border[2] + cn.padding[2]);
        const glm::vec2 inner = glm::max(size - glm::vec2(horizontal(cn.border) + horizontal(cn.padding),
                                                          vertical(cn.border) + vertical(cn.padding)),
                                         glm::vec2(0.0f));
        // Shaping at the final content width replaces whatever width the text was measured within,
        // so the drawn lines fit the box actually given.
        if (world.has<Text>(e)) text_shape(e, inner.x, true);
        // The children's frame; a clipping node cuts them to its padding box, in its own frame.
        Frame down{visible, cn.transform, from.clip, from.clip_transform};
        if (s.overflow_x == Overflow::Clip || s.overflow_y == Overflow::Clip) {
            std::array<float, 4> box{pos.x + cn.border[0], pos.y + cn.border[2], pos.x + size.x - cn.border[1],
                                     pos.y + size.y - cn.border[3]};
            // An axis that doesn't clip gets bounds far outside any window, so one rect can
            // express clipping on a single axis.
            if (s.overflow_x != Overflow::Clip) box[0] = -1e9f, box[2] = 1e9f;
            if (s.overflow_y != Overflow::Clip) box[1] = -1e9f, box[3] = 1e9f;
            // The child carries only one clip rect, so the ancestors' rect is brought into this
            // frame and intersected. From 0 to 100 outside and 50 to 200 here leaves 50 to 100.
            if (from.clip)
                if (const auto outer = rect_between(*from.clip, from.clip_transform, cn.transform))
                    box = {std::max(box[0], (*outer)[0]), std::max(box[1], (*outer)[1]), std::min(box[2], (*outer)[2]),
                           std::min(box[3], (*outer)[3])};
            down.clip = box;
            down.clip_transform = cn.transform;
        }
        // The stack index isn't known yet; assign_stack() fills it in once the whole layout is
        // done.
        world.insert(e, cn);

        std::vector<Entity> kids = ui_children(world, e);
        std::stable_sort(kids.begin(), kids.end(), [&](Entity a, Entity b) {
            const ZIndex* za = world.get<ZIndex>(a);
            const ZIndex* zb = world.get<ZIndex>(b);
            return (za ? za->value : 0) < (zb ? zb->value : 0);
        });
        layout_children(s, kids, inner_pos, inner, down);
    }

    void layout_children(const Node& s, const std::vector<Entity>& kids, glm::vec2 inner_pos, glm::vec2 inner,
                         const Frame& frame) {
        const bool is_row = row(s.flex_direction);
        const bool reverse = s.flex_direction == FlexDirection::RowReverse || s.flex_direction == FlexDirection::ColumnReverse;
        const float main_size = is_row ? inner.x : inner.y, cross_size = is_row ? inner.y : inner.x;
        const float gap = is_row ? px(s.column_gap, inner.x).value_or(0) : px(s.row_gap, inner.y).value_or(0);

        struct Item {
            Entity e;
            Edges margin;
            // `base` is the size along the main axis and `cross` the one across it, both
            // border-box sizes without margins.
            float base, cross;
            float grow, shrink;
        };
        std::vector<Item> items;
        for (Entity c : kids) {
            const Node& cs = style_of(world, c);
            if (cs.display == Display::None) {
                hide_tree(c);
                continue;
            }
            if (cs.position_type == PositionType::Absolute) {
                // Absolute children are placed at once and left out of `items`, so they take part
                // in neither growing, shrinking nor the spacing.
                place_absolute(c, cs, inner_pos, inner, frame);
                continue;
            }
            const Edges m = edges(cs.margin, inner.x);
            const float m_cross = is_row ? vertical(m) : horizontal(m);
            // Percentages resolve against this content box; down a column the content wraps at its width.
            const glm::vec2 measured =
                measure(c, {inner.x, inner.y, is_row ? std::nullopt : std::optional(inner.x - horizontal(m)), std::nullopt,
                            std::nullopt});
            float base = is_row ? measured.x : measured.y;
            float cross = is_row ? measured.y : measured.x;
            const Val cross_val = is_row ? cs.height : cs.width;
            // Stretching replaces the measured size only when the style leaves that side
            // automatic: a cross size of 100 with margins of 5 on both sides gives 90, then held
            // to the minimum and maximum.
            if (cross_val.is_auto() && s.align_items == AlignItems::Stretch) {
                const float stretched = std::max(cross_size - m_cross, 0.0f);
                cross = is_row ? clamp_h(cs, stretched, inner.y) : clamp_w(cs, stretched, inner.x);
            }
            items.push_back({c, m, base, cross, cs.flex_grow, cs.flex_shrink});
        }
        float used = 0;
        for (const Item& it : items) used += it.base + (is_row ? horizontal(it.margin) : vertical(it.margin));
        if (items.size() > 1) used += gap * float(items.size() - 1);
        float free = main_size - used;
        if (free > 0) {
            float grow = 0;
            for (const Item& it : items) grow += it.grow;
            if (grow > 0) {
                // Spare room is shared by grow factor: in 300, bases of 50 and 100 with factors 1
                // and 2 leave 150 and end at 100 and 200.
                for (Item& it : items) it.base += free * it.grow / grow;
                free = 0;
            }
        } else if (free < 0) {
            float weight = 0;
            for (const Item& it : items) weight += it.shrink * it.base;
            if (weight > 0) {
                // Missing room is taken in proportion to shrink factor times size, so larger items
                // give up more: in 200, bases of 100 and 300 with factor 1 lack 200 and end at 50
                // and 150.
                for (Item& it : items) it.base = std::max(0.0f, it.base + free * it.shrink * it.base / weight);
                free = 0;
            }
        }
        // Max sizes after growing.
        for (Item& it : items) {
            const Node& cs = style_of(world, it.e);
            it.base = is_row ? clamp_w(cs, it.base, inner.x) : clamp_h(cs, it.base, inner.y);
        }
        // Clamping may have changed the sizes, so the free space is counted afresh. Room a maximum
        // gives back isn't shared among the other items; it goes to the justification below.
        used = 0;
        for (const Item& it : items) used += it.base + (is_row ? horizontal(it.margin) : vertical(it.margin));
        if (items.size() > 1) used += gap * float(items.size() - 1);
        free = main_size - used;
        float lead = 0, between = gap;
        const size_t n = items.size();
        switch (s.justify_content) {
            case JustifyContent::Start: break;
            // `free` may be negative here and in the centred case, which lets overflowing items
            // stick out at the start. The spacing modes ignore negative room.
            case JustifyContent::End: lead = free; break;
            case JustifyContent::Center: lead = free / 2; break;
            case JustifyContent::SpaceBetween:
                if (n > 1 && free > 0) between += free / float(n - 1);
                break;
            case JustifyContent::SpaceAround:
                // Each item gets half a share on both sides. Two items with 100 free and a gap of
                // 10 give a lead of 25 and 60 between them.
                if (n > 0 && free > 0) lead = free / float(2 * n), between += free / float(n);
                break;
            case JustifyContent::SpaceEvenly:
                if (n > 0 && free > 0) lead = free / float(n + 1), between += free / float(n + 1);
                break;
        }
        float cursor = lead;
        for (size_t k = 0; k < n; ++k) {
            const Item& it = items[k];
            const float m_before = is_row ? it.margin[0] : it.margin[2];
            const float m_after = is_row ? it.margin[1] : it.margin[3];
            const float m_cross_before = is_row ? it.margin[2] : it.margin[0];
            const float m_cross = is_row ? vertical(it.margin) : horizontal(it.margin);
            // Reversed directions fill from the main end: the first item sits at the far edge.
            const float main_pos = reverse ? main_size - cursor - m_after - it.base : cursor + m_before;
            cursor += m_before + it.base + m_after + between;
            float cross_pos = m_cross_before;
            switch (style_of(world, it.e).position_type == PositionType::Relative ? s.align_items : AlignItems::Start) {
                case AlignItems::Stretch:
                case AlignItems::Start: break;
                case AlignItems::End: cross_pos = cross_size - it.cross - m_cross + m_cross_before; break;
                case AlignItems::Center: cross_pos = (cross_size - it.cross - m_cross) / 2 + m_cross_before; break;
            }
            glm::vec2 offset = is_row ? glm::vec2(main_pos, cross_pos) : glm::vec2(cross_pos, main_pos);
            const glm::vec2 size = is_row ? glm::vec2(it.base, it.cross) : glm::vec2(it.cross, it.base);
            // Relative offsets move the box without changing the flow.
            const Node& cs = style_of(world, it.e);
            // Left wins over right and top over bottom when both are set; right and bottom push
            // the box the opposite way.
            if (auto l = px(cs.left, inner.x)) offset.x += *l;
            else if (auto r = px(cs.right, inner.x)) offset.x -= *r;
            if (auto t = px(cs.top, inner.y)) offset.y += *t;
            else if (auto b = px(cs.bottom, inner.y)) offset.y -= *b;
            place(it.e, inner_pos + offset, size, inner.x, frame);
        }
    }

    void place_absolute(Entity c, const Node& cs, glm::vec2 inner_pos, glm::vec2 inner, const Frame& frame) {
        const Edges m = edges(cs.margin, inner.x);
        const auto l = px(cs.left, inner.x), r = px(cs.right, inner.x), t = px(cs.top, inner.y), b = px(cs.bottom, inner.y);
        std::optional<float> w = px(cs.width, inner.x), h = px(cs.height, inner.y);
        // Two opposite insets settle an automatic size: in 300, left 10 and right 20 without
        // margins give 270. An explicit size takes precedence, and measure() applies the limits,
        // including no less than zero.
        if (!w && l && r) w = inner.x - *l - *r - horizontal(m);
        if (!h && t && b) h = inner.y - *t - *b - vertical(m);
        // The size must be known before the position, because a node held only by its right or
        // bottom inset is placed back from that edge. With no insets it sits at the start of the
        // content box, moved by its margins.
        const glm::vec2 size = measure(c, {inner.x, inner.y, w ? w : std::optional(inner.x), w, h});
        glm::vec2 pos(m[0], m[2]);
        if (l) pos.x = *l + m[0];
        else if (r) pos.x = inner.x - *r - m[1] - size.x;
        if (t) pos.y = *t + m[2];
        else if (b) pos.y = inner.y - *b - m[3] - size.y;
        place(c, inner_pos + pos, size, inner.x, frame);
    }

    // Overwrites the boxes of the whole subtree, since those of an earlier frame would otherwise
    // still be drawn and picked. UiVisibility isn't consulted, so a descendant set to Visible
    // stays hidden too.
    void hide_tree(Entity e) {
        ComputedNode cn;
        cn.visible = false;
        world.insert(e, cn);
        for (Entity c : ui_children(world, e)) hide_tree(c);
    }
};

// The interface's nodes (a Node, Text or ImageNode) in the world's order of entities, by index;
// gathered from their storages instead of asking every entity of the world.
std::vector<Entity> ui_entities(const World& w) {
    std::vector<Entity> out;
    const auto add = [&](const StorageBase* s) {
        if (s) out.insert(out.end(), s->entities().begin(), s->entities().end());
    };
    add(w.storage<Node>());
    add(w.storage<Text>());
    add(w.storage<ImageNode>());
    std::sort(out.begin(), out.end(), [](Entity a, Entity b) { return a.index < b.index; });
    // An entity with both a Node and a Text comes from two storages. Sorting by index puts the
    // repeats side by side, which is what std::unique needs.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Roots in drawing order: GlobalZIndex first, then spawn order.
std::vector<Entity> ui_roots(World& w, const std::vector<Entity>& nodes) {
    std::vector<Entity> roots;
    for (Entity e : nodes) {
        const Entity parent = w.parent_of(e);
        // A parent that isn't a UI entity doesn't make its child part of a tree, so such a child
        // is laid out against the viewport.
        if (parent.is_null() || !is_ui(w, parent)) roots.push_back(e);
    }
    std::stable_sort(roots.begin(), roots.end(), [&](Entity a, Entity b) {
        const GlobalZIndex* za = w.get<GlobalZIndex>(a);
        const GlobalZIndex* zb = w.get<GlobalZIndex>(b);
        return (za ? za->value : 0) < (zb ? zb->value : 0);
    });
    return roots;
}

// Stack indices: a depth-first walk over roots (by GlobalZIndex) and siblings (by ZIndex); a node
// with its own GlobalZIndex is drawn with the roots of its level instead of inside its tree.
void assign_stack(World& w, const std::vector<Entity>& nodes) {
    struct Entry {
        int32_t global;
        size_t order;
        Entity e;
    };
    std::vector<Entry> tops;
    size_t order = 0;
    // Roots get the lower order numbers, so a nested node lifted to the same global level is drawn
    // over them.
    for (Entity r : ui_roots(w, nodes)) tops.push_back({w.get<GlobalZIndex>(r) ? w.get<GlobalZIndex>(r)->value : 0, order++, r});
    // Nested nodes with a global z-index are lifted out.
    for (Entity e : nodes) {
        if (!w.has<GlobalZIndex>(e)) continue;
        const Entity parent = w.parent_of(e);
        if (!parent.is_null() && is_ui(w, parent)) tops.push_back({w.get<GlobalZIndex>(e)->value, order++, e});
    }
    std::stable_sort(tops.begin(), tops.end(), [](const Entry& a, const Entry& b) {
        return a.global != b.global ? a.global < b.global : a.order < b.order;
    });
    uint32_t next = 0;
    std::function<void(Entity, bool)> walk = [&](Entity e, bool top) {
        // Without this a lifted node would be numbered twice, once inside its parent's tree and
        // once as an entry of its own. Only the stacking is detached; its position still comes
        // from its parent.
        if (!top && w.has<GlobalZIndex>(e)) return;  // drawn at its own level
        // The number is given before the children are visited, so children lie above their parent
        // even with a negative ZIndex.
        if (auto cn = w.get_mut<ComputedNode>(e)) cn.bypass_change_detection().stack_index = next++;
        std::vector<Entity> kids = ui_children(w, e);
        std::stable_sort(kids.begin(), kids.end(), [&](Entity a, Entity b) {
            const ZIndex* za = w.get<ZIndex>(a);
            const ZIndex* zb = w.get<ZIndex>(b);
            return (za ? za->value : 0) < (zb ? zb->value : 0);
        });
        for (Entity c : kids) walk(c, false);
    };
    for (const Entry& t : tops) walk(t.e, true);
}

}  // namespace

// `viewport` is in logical window units. `scale` multiplies pixel lengths, font sizes and image
// sizes, but not the viewport, so a larger scale leaves less room. Without a Fonts resource texts
// have no size.
void layout_ui(World& world, glm::vec2 viewport, float scale) {
    Fonts* fonts = world.resource_ptr<Fonts>();
    Layout layout{world, scale, fonts};
    const std::vector<Entity> nodes = ui_entities(world);
    for (Entity root : ui_roots(world, nodes)) {
        const Node& s = style_of(world, root);
        if (s.display == Display::None) {
            layout.hide_tree(root);
            continue;
        }
        // A root is laid out like an absolute child of the viewport.
        layout.place_absolute(root, s, glm::vec2(0.0f), viewport, Frame{});
    }
    // Must follow the placing of all roots, because the numbers are written into the ComputedNodes
    // made there.
    assign_stack(world, nodes);
}

namespace {

std::array<float, 4> scaled(const std::array<float, 4>& r, float k) { return {r[0] * k, r[1] * k, r[2] * k, r[3] * k}; }

// A map between logical frames as one between physical ones, `k` physical pixels a logical one.
Affine2 physical(const Affine2& a, float k) { return {a.linear, a.offset * k}; }

}  // namespace

// `k` is the number of physical pixels to a logical one. The list is emptied and rebuilt on each
// call. Within a node the items go from back to front: shadow, background with border, image, text
// shadow, text.
void build_draw_list(World& world, float k) {
    UiDrawList& list = world.init_resource<UiDrawList>();
    list.items.clear();
    Fonts* fonts = world.resource_ptr<Fonts>();
    std::vector<std::pair<uint32_t, Entity>> order;
    if (auto* s = world.storage<ComputedNode>())
        for (Entity e : s->entities())
            if (s->get(e)->visible) order.push_back({s->get(e)->stack_index, e});
    std::sort(order.begin(), order.end());
    for (auto [index, e] : order) {
        const ComputedNode& cn = *world.get<ComputedNode>(e);
        const std::array<float, 4> box{cn.position.x * k, cn.position.y * k, (cn.position.x + cn.size.x) * k,
                                       (cn.position.y + cn.size.y) * k};
        std::array<float, 4> radius{};
        if (const BorderRadius* br = world.get<BorderRadius>(e)) {
            const float half = std::min(box[2] - box[0], box[3] - box[1]) / 2;
            // Corners are held to half the shorter side so that they can't overlap: in a 100 x 40
            // box a radius of 30 becomes 20.
            for (size_t c = 0; c < 4; ++c) radius[c] = std::min(br->corners[c] * k, half);
        }
        std::optional<std::array<float, 4>> clip;
        Affine2 to_clip;
        if (cn.clip) {
            clip = scaled(*cn.clip, k);
            // Leads from the node's own frame to that of the clip rect by way of the window, so
            // that a turned node can be tested against an unturned clip and the other way round.
            if (const std::optional<Affine2> back = cn.clip_transform.inverse()) to_clip = physical(*back * cn.transform, k);
        }
        const Affine2 to_target = physical(cn.transform, k);
        // Rounded clip of the nearest clipping ancestor with corners.
        std::optional<std::array<float, 4>> clip_radius;
        for (Entity p = world.parent_of(e); !p.is_null(); p = world.parent_of(p)) {
            const Node* pn = world.get<Node>(p);
            if (pn && (pn->overflow_x == Overflow::Clip || pn->overflow_y == Overflow::Clip)) {
                if (const BorderRadius* br = world.get<BorderRadius>(p)) {
                    const ComputedNode* pc = world.get<ComputedNode>(p);
                    const float half = pc ? std::min(pc->size.x, pc->size.y) * k / 2 : 0;
                    clip_radius = std::array<float, 4>{std::min(br->corners[0] * k, half), std::min(br->corners[1] * k, half),
                                                       std::min(br->corners[2] * k, half), std::min(br->corners[3] * k, half)};
                }
                // The walk ends at the first clipping ancestor, whether or not it has a
                // BorderRadius, because the clip rect is in that ancestor's frame and the corners
                // must belong to the same one.
                break;
            }
        }
        auto base = [&](DrawRect d) {
            d.clip = clip;
            d.clip_radius = clip_radius;
            d.transform = to_target;
            d.clip_transform = to_clip;
            list.items.push_back(std::move(d));
        };
        if (const BoxShadow* sh = world.get<BoxShadow>(e)) {
            DrawRect d;
            const float sp = sh->spread * k;
            // The shadow's rect is the node's box shifted by the offset and grown by the spread on
            // each side; a negative spread shrinks it. The blur is passed on separately.
            d.rect = {box[0] + sh->offset.x * k - sp, box[1] + sh->offset.y * k - sp, box[2] + sh->offset.x * k + sp,
                      box[3] + sh->offset.y * k + sp};
            d.color = sh->color.linear;
            d.radius = radius;
            d.blur = sh->blur * k;
            base(d);
        }
        const BackgroundColor* bg = world.get<BackgroundColor>(e);
        const BackgroundGradient* grad = world.get<BackgroundGradient>(e);
        const BorderColor* bc = world.get<BorderColor>(e);
        if (bg || grad || bc) {
            DrawRect d;
            d.rect = box;
            // Background, gradient and border share one item, so a node with only a border gets a
            // transparent fill.
            d.color = bg ? bg->color.linear : glm::vec4(0.0f);
            if (grad) d.gradient = *grad;
            d.radius = radius;
            d.border = scaled(cn.border, k);
            if (bc)
                for (size_t s = 0; s < 4; ++s) d.border_color[s] = bc->sides[s].linear;
            base(d);
        }
        if (const ImageNode* img = world.get<ImageNode>(e)) {
            DrawRect d;
            // The image fills the box inside the border and runs under the padding, unlike text,
            // which starts inside the padding.
            d.rect = {box[0] + cn.border[0] * k, box[1] + cn.border[2] * k, box[2] - cn.border[1] * k, box[3] - cn.border[3] * k};
            d.color = img->tint.linear;
            d.image = img->image;
            if (img->crop) d.uv = *img->crop;
            d.radius = radius;
            base(d);
        }
        const ComputedText* text = world.get<ComputedText>(e);
        if (text && fonts) {
            const glm::vec2 origin = (cn.position + glm::vec2(cn.border[0] + cn.padding[0], cn.border[2] + cn.padding[2])) * k;
            const TextColor* tc = world.get<TextColor>(e);
            const TextShadow* ts = world.get<TextShadow>(e);
            auto glyphs = [&](glm::vec2 shift, glm::vec4 colour) {
                for (const TextLine& line : text->shaped.lines) {
                    for (const PlacedGlyph& g : line.glyphs) {
                        // Text is shaped at the logical size but rasterised at the physical one,
                        // so origins are multiplied by `k` while the bitmap's size and offset are
                        // used as they are. This call also puts glyphs missing from the atlas into
                        // it.
                        const AtlasGlyph& a = fonts->glyph(g.font, text->size * k, g.glyph);
                        // Blanks and glyphs that failed to load have no bitmap and need no item.
                        if (a.size.x == 0 || a.size.y == 0) continue;
                        DrawRect d;
                        const glm::vec2 p = origin + shift + g.origin * k + glm::vec2(a.offset);
                        // Rounding down to whole pixels lets the bitmap's texels fall on target
                        // pixels when the node isn't transformed, which keeps text sharp.
                        d.rect = {std::floor(p.x), std::floor(p.y), std::floor(p.x) + float(a.size.x), std::floor(p.y) + float(a.size.y)};
                        d.color = colour;
                        // The key uses the glyph's own font, since a fallback face may have
                        // supplied it and has its own atlas.
                        d.atlas = atlas_key(g.font, text->size * k);
                        d.uv = {float(a.atlas_pos.x), float(a.atlas_pos.y), float(a.atlas_pos.x + a.size.x),
                                float(a.atlas_pos.y + a.size.y)};  // atlas pixels
                        base(d);
                    }
                }
            };
            if (ts) glyphs(ts->offset * k, ts->color.linear);
            glyphs(glm::vec2(0.0f), tc ? tc->color.linear : Color::white().linear);
        }
    }
}

// True only for a plain opaque rect that reaches every edge of the target. When in doubt it
// answers false, which merely costs drawing that could have been spared; a wrong true would remove
// visible items. The negated comparisons also refuse NaN.
bool covers(const DrawRect& d, glm::vec2 target_size) {
    if (d.image != 0 || d.atlas != 0 || d.gradient || d.clip || d.blur > 0 || !(d.color.a >= 1.0f)) return false;
    if (std::any_of(d.radius.begin(), d.radius.end(), [](float r) { return r > 0; })) return false;
    const glm::mat2& m = d.transform.linear;
    // With no turn, no shear and positive scales, the transformed top left and bottom right
    // corners bound the whole rect, so checking these two is enough.
    if (m[0][1] != 0.0f || m[1][0] != 0.0f || !(m[0][0] > 0.0f) || !(m[1][1] > 0.0f)) return false;
    const glm::vec2 lo = d.transform.apply({d.rect[0], d.rect[1]});
    const glm::vec2 hi = d.transform.apply({d.rect[2], d.rect[3]});
    return target_size.x > 0 && target_size.y > 0 && lo.x <= 0.0f && lo.y <= 0.0f && hi.x >= target_size.x &&
           hi.y >= target_size.y;
}

void drop_covered(UiDrawList& list) {
    list.covers_target = false;
    // Searches from the top for the highest covering item. With ten items and covering ones at 2
    // and 6, items 0 to 5 go and the old item 6 becomes the first. `target_size` must be set
    // beforehand.
    for (std::size_t i = list.items.size(); i-- > 0;) {
        if (!covers(list.items[i], list.target_size)) continue;
        list.items.erase(list.items.begin(), list.items.begin() + static_cast<std::ptrdiff_t>(i));
        list.covers_target = true;
        return;
    }
}

// Returns the entities from the top down, in logical window coordinates, ending at the first one
// that blocks what lies below it.
std::vector<Entity> entities_under(World& world, glm::vec2 point) {
    std::vector<std::pair<uint32_t, Entity>> hits;
    if (auto* s = world.storage<ComputedNode>()) {
        for (Entity e : s->entities()) {
            const ComputedNode& cn = *s->get(e);
            if (!cn.visible || !cn.hit(point)) continue;
            hits.push_back({cn.stack_index, e});
        }
    }
    std::sort(hits.begin(), hits.end(), [](auto a, auto b) { return a.first > b.first; });
    std::vector<Entity> out;
    for (auto [index, e] : hits) {
        const Pickable* p = world.get<Pickable>(e);
        const Pickable pick = p ? *p : Pickable{};
        if (pick.is_hoverable) out.push_back(e);
        // Blocking is checked apart from hovering: a node that can't be hovered but blocks ends
        // the list without being in it.
        if (pick.should_block_lower) break;
    }
    return out;
}

void update_picking(World& world, std::optional<glm::vec2> pointer, bool pressed, bool just_pressed, bool just_released,
                    MouseButton button) {
    UiPointer& state = world.init_resource<UiPointer>();
    state.position = pointer;
    state.under = pointer ? entities_under(world, *pointer) : std::vector<Entity>{};
    // Hover flags: Interaction for the nodes under the pointer, Hovered also for their ancestors.
    std::unordered_set<Entity, EntityHash> within;
    for (Entity e : state.under)
        for (Entity a = e; !a.is_null() && within.insert(a).second; a = world.parent_of(a)) {}
    std::vector<Entity> all;
    if (auto* s = world.storage<ComputedNode>()) all = s->entities();
    for (Entity e : all) {
        const bool direct = std::find(state.under.begin(), state.under.end(), e) != state.under.end();
        const bool hovered = within.count(e) != 0;
        // Hovered is added the first time a node is hovered and set to false afterwards, not
        // removed. Equal values aren't written, so that change detection sees only real changes.
        if (auto h = world.get_mut<Hovered>(e)) h.set_if_neq(Hovered{hovered});
        else if (hovered) world.insert(e, Hovered{true});
        if (auto i = world.get_mut<Interaction>(e))
            i.set_if_neq(direct ? (pressed ? Interaction::Pressed : Interaction::Hovered) : Interaction::None);
    }
    // The press is recorded before the release is looked at, so a press and release within the
    // same frame still make a click.
    if (just_pressed && pointer) state.press_position = pointer;
    if (just_released && pointer && state.press_position) {
        const bool click = glm::distance(*state.press_position, *pointer) <= UiPointer::CLICK_THRESHOLD;
        state.press_position.reset();
        if (click && !state.under.empty()) {
            // The target is the topmost node under the pointer at release; the press contributes
            // only its position, for the distance check.
            const Entity target = state.under.front();
            // At every step up the hierarchy: that node's observers, then the global ones, with
            // `current` set to the node; stopping the propagation stops both.
            UiClick ev{target, target, button, *pointer};
            for (Entity p = target; ev.propagate && !p.is_null(); p = world.parent_of(p)) {
                ev.current = p;
                world.trigger_targets(ev, p);
            }
        }
    }
    // Forgets a press whose release gave no click to judge, for instance with the pointer outside
    // the window, so that a later release isn't measured against an old position.
    if (!pressed && !just_released) state.press_position.reset();
}

namespace {

void ui_frame(World& world) {
    // Without a primary window the layout still runs, for 1280 x 720 at scale 1 and with no
    // pointer.
    glm::vec2 viewport(1280, 720);
    float window_scale = 1.0f;
    std::optional<glm::vec2> cursor;
    if (auto* s = world.storage<Window>()) {
        for (Entity e : s->entities()) {
            if (!world.has<PrimaryWindow>(e)) continue;
            const Window& w = *s->get(e);
            viewport = {w.width(), w.height()};
            window_scale = w.resolution.scale_factor();
            cursor = w.cursor_position;
            break;
        }
    }
    const float ui_scale = world.resource_ptr<UiScale>() ? world.resource_ptr<UiScale>()->value : 1.0f;
    // Picking comes after the layout so the pointer is tested against this frame's boxes. Click
    // observers run during picking, so layout changes they make show in the next frame's boxes.
    layout_ui(world, viewport, ui_scale);
    UiPointer& pointer = world.init_resource<UiPointer>();
    pointer.buttons.clear();
    if (const auto* messages = world.resource_ptr<Messages<MouseButtonInput>>()) {
        // Reading goes on from where the last frame stopped, so a message that is still stored
        // isn't applied twice.
        for (const MouseButtonInput& b : messages->read_from(pointer.next_message)) {
            if (b.state == ButtonState::Pressed) pointer.buttons.press(b.button);
            else pointer.buttons.release(b.button);
        }
        pointer.next_message = messages->next_id();
    }
    const ButtonInput<MouseButton>& buttons = pointer.buttons;
    update_picking(world, cursor, buttons.pressed(MouseButton::Left), buttons.just_pressed(MouseButton::Left),
                   buttons.just_released(MouseButton::Left));
    build_draw_list(world, window_scale);
    if (UiDrawList* list = world.resource_ptr<UiDrawList>()) {
        // The target is measured in physical pixels like the items: 1280 x 720 at a scale of 1.5
        // gives 1920 x 1080. It must be set before drop_covered(), which compares against it.
        list->target_size = viewport * window_scale;
        drop_covered(*list);
    }
}

}  // namespace

void UiPlugin::build(App& app) {
    app.init_resource<Fonts>();
    app.init_resource<UiScale>();
    app.init_resource<UiPointer>();
    app.init_resource<UiDrawList>();
    // One system runs layout, picking and list building in a row, which fixes their order; systems
    // that need the results can be ordered after UI_SYSTEMS.
    app.add_systems(POST_UPDATE, sys(std::string(UI_FRAME), [](World& w) { ui_frame(w); })
                                          .in_set(UI_SYSTEMS)
                                          .after(TRANSFORM_PROPAGATE));
}

}  // namespace engine::ui
