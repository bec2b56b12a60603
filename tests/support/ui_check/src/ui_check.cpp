/*
 * Goes over a world that has already been laid out, only reading it, and turns each fault into a
 * line of text. A first pass judges every visible UI node by itself, against the window and, for a
 * text, against its parent. A second pass walks down from the roots, gathers panels with the
 * extent of what they draw, and compares them in pairs. The window must be the size the layout ran
 * with, since boxes are compared with it directly.
 */
#include "support/ui_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace support::ui_check {

namespace {

using engine::Entity;
using engine::World;
using namespace engine::ui;

// Alpha has to exceed this for a colour to count as drawn; a gradient's stops are not measured
// against it.
constexpr float SEEN_ALPHA = 0.01f;

bool is_ui(const World& w, Entity e) { return w.has<Node>(e) || w.has<Text>(e) || w.has<ImageNode>(e); }

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

// The bounds of a box of the node's frame on the window.
Rect bounds(const Affine2& to_window, glm::vec2 from, glm::vec2 to) {
    // All four corners are mapped, as a turned box may have any of them outermost: a square turned
    // by 45 degrees has two opposite corners on one vertical line, and those two alone would give
    // it no width.
    const std::array<glm::vec2, 4> corners{to_window.apply(from), to_window.apply({to.x, from.y}),
                                           to_window.apply({from.x, to.y}), to_window.apply(to)};
    Rect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const glm::vec2& c : corners) {
        r.x0 = std::min(r.x0, c.x);
        r.y0 = std::min(r.y0, c.y);
        r.x1 = std::max(r.x1, c.x);
        r.y1 = std::max(r.y1, c.y);
    }
    return r;
}

// Boxes that lie apart give a negative width or height (0–10 and 20–30 meet as 20–10), so callers
// must test the result before using it.
Rect meet(const Rect& a, const Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::string text_of(const World& w, Entity e) {
    const Text* t = w.get<Text>(e);
    if (!t) return {};
    std::string s = t->text.substr(0, 40);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// The first text at or below a node, depth first.
std::string first_text(const World& w, Entity e) {
    if (const std::string t = text_of(w, e); !blank(t)) return t;
    if (const auto* kids = w.get<engine::Children>(e))
        for (Entity c : kids->list)
            if (std::string t = first_text(w, c); !t.empty()) return t;
    return {};
}

std::string rect_text(const Rect& r) { return fmt::format("[{:.0f}, {:.0f} – {:.0f}, {:.0f}]", r.x0, r.y0, r.x1, r.y1); }

std::string describe(const World& w, Entity e, const Rules& rules) {
    std::string what = w.has<Text>(e) ? fmt::format("text '{}'", text_of(w, e)) : fmt::format("node {}", e.to_bits());
    if (rules.panel_name)
        if (const auto name = rules.panel_name(w, e)) return *name;
    return what + " in " + panel_of(w, e, rules);
}

// The box a text's glyphs take on its node's frame: the node's content box, widened to the shaped
// block where that is larger.
std::pair<glm::vec2, glm::vec2> text_box(const World& w, Entity e, const ComputedNode& n) {
    // Border and padding are indexed left, right, top, bottom: with a border of 2 and a padding of
    // 4 the text starts 6 in from the corner.
    const glm::vec2 from = n.position + glm::vec2(n.border[0] + n.padding[0], n.border[2] + n.padding[2]);
    glm::vec2 size = n.size - glm::vec2(n.border[0] + n.border[1] + n.padding[0] + n.padding[1],
                                        n.border[2] + n.border[3] + n.padding[2] + n.padding[3]);
    // The maximum is taken per axis, so an overlong word widens the box and leaves its height:
    // content of 108 x 20 and a block of 260 x 18 give 260 x 20.
    if (const auto* shaped = w.get<ComputedText>(e)) size = glm::max(size, shaped->shaped.size);
    return {from, from + size};
}

struct Named {
    std::string name;
    Entity entity;
    Rect rect;
    std::uint32_t stack = 0;              // its drawing order
    std::optional<std::uint32_t> cover;   // the drawing order of the window-covering node it lies in
};

// Whether `low` is drawn below the window-covering node that `high` lies in (so that node, a page
// or a backdrop, covers or dims it by design).
bool covered(const Named& low, const Named& high) { return high.cover && low.stack < *high.cover; }

// The bounds of what a node and its visible subtree draw on the window; none when nothing.
std::optional<Rect> drawn_extent(const World& w, Entity e) {
    const ComputedNode* n = w.get<ComputedNode>(e);
    if (!n || !n->visible) return std::nullopt;
    std::optional<Rect> out;
    if (draws(w, e)) out = on_window(*n);
    if (const auto* kids = w.get<engine::Children>(e))
        for (Entity c : kids->list) {
            // A child's extent is already cut by its own clip, so content scrolled out of view
            // does not enlarge the panel.
            const std::optional<Rect> r = drawn_extent(w, c);
            if (!r) continue;
            if (!out) out = r;
            else out = Rect{std::min(out->x0, r->x0), std::min(out->y0, r->y0), std::max(out->x1, r->x1),
                            std::max(out->y1, r->y1)};
        }
    return out;
}

bool allowed(const Rules& rules, const std::string& a, const std::string& b) {
    return std::any_of(rules.overlaps.begin(), rules.overlaps.end(),
                       [&](const Overlap& o) { return (o.a == a && o.b == b) || (o.a == b && o.b == a); });
}

}  // namespace

bool draws(const World& w, Entity e) {
    const ComputedNode* n = w.get<ComputedNode>(e);
    if (const auto* b = w.get<BackgroundColor>(e); b && b->color.linear.a > SEEN_ALPHA) return true;
    // The widths come from the computed node, so without one a border counts as not drawn; a side
    // needs both a width and a visible colour.
    if (const auto* b = w.get<BorderColor>(e); b && n) {
        for (std::size_t side = 0; side < 4; ++side)
            if (b->sides[side].linear.a > SEEN_ALPHA && n->border[side] > 0.0f) return true;
    }
    if (const auto* g = w.get<BackgroundGradient>(e); g && !g->stops.empty()) return true;
    if (const auto* s = w.get<BoxShadow>(e); s && s->color.linear.a > SEEN_ALPHA) return true;
    if (const auto* i = w.get<ImageNode>(e); i && i->tint.linear.a > SEEN_ALPHA) return true;
    if (const auto* t = w.get<Text>(e); t && !blank(t->text)) return true;
    return false;
}

std::optional<Rect> on_window(const ComputedNode& n) {
    Rect r = bounds(n.transform, n.position, n.position + n.size);
    // The clip is given in a frame of its own, hence its own transform; the node's would misplace
    // it where the two differ.
    if (n.clip) {
        const auto& c = *n.clip;
        r = meet(r, bounds(n.clip_transform, {c[0], c[1]}, {c[2], c[3]}));
    }
    // A node at 900–950 under a clip of 10–110 meets it as 900–110 and counts as unseen.
    if (r.empty()) return std::nullopt;
    return r;
}

std::string panel_of(const World& w, Entity e, const Rules& rules) {
    for (Entity up = e; !up.is_null(); up = w.parent_of(up)) {
        if (rules.panel_name)
            if (const auto name = rules.panel_name(w, up)) return *name;
        if (w.parent_of(up).is_null() || !is_ui(w, w.parent_of(up)))
            return fmt::format("unnamed root {} '{}'", up.to_bits(), first_text(w, up));
    }
    // Left for a null entity alone, as any other climb ends at a name or a root.
    return "?";
}

std::vector<std::string> check(const World& w, glm::vec2 window, const Rules& rules) {
    std::vector<std::string> problems;
    const float tol = rules.tolerance;
    const auto* nodes = w.storage<ComputedNode>();
    // Without a layout there are no computed nodes, and the empty result looks the same as that of
    // a faultless UI.
    if (!nodes) return problems;
    std::vector<Named> panels;
    for (Entity e : nodes->entities()) {
        const ComputedNode& n = *nodes->get(e);
        if (!n.visible || !is_ui(w, e)) continue;
        const bool drawn = draws(w, e);
        // The window test needs both: a node that draws may be clipped away entirely, and one with
        // a box on the window may draw nothing. The text test below goes by drawn alone.
        const std::optional<Rect> seen = on_window(n);

        // Inside the window.
        if (drawn && seen && !(rules.cut_by_design && rules.cut_by_design(w, e)) &&
            (seen->x0 < -tol || seen->y0 < -tol || seen->x1 > window.x + tol || seen->y1 > window.y + tol))
            problems.push_back(fmt::format("{} lies outside the {:.0f} x {:.0f} window: {}", describe(w, e, rules),
                                           window.x, window.y, rect_text(*seen)));

        // A text inside its parent's box, within the border.
        const Entity parent = w.parent_of(e);
        if (drawn && w.has<Text>(e) && !parent.is_null() && is_ui(w, parent) &&
            !(rules.cut_by_design && rules.cut_by_design(w, e))) {
            if (const ComputedNode* p = w.get<ComputedNode>(parent)) {
                const auto [from, to] = text_box(w, e, n);
                const Rect glyphs = bounds(n.transform, from, to);
                const Rect inside = bounds(p->transform, p->position + glm::vec2(p->border[0], p->border[2]),
                                           p->position + p->size - glm::vec2(p->border[1], p->border[3]));
                // The largest overhang of the four sides, negative when the text fits with room to
                // spare. A parent whose inside ends at 128 and glyphs that reach 140 give 12; the
                // parent's padding counts as room.
                const float over = std::max({inside.x0 - glyphs.x0, inside.y0 - glyphs.y0, glyphs.x1 - inside.x1,
                                             glyphs.y1 - inside.y1});
                if (over > tol)
                    problems.push_back(fmt::format("text '{}' in {} sticks out of its parent by {:.0f} px: {} in {}",
                                                   text_of(w, e), panel_of(w, parent, rules), over,
                                                   rect_text(glyphs), rect_text(inside)));
            }
        }
    }

    // Panels: each root, or, for a node that covers the window, its children in turn; a panel's
    // place is what its subtree draws. A covering node that draws (a backdrop or a page) covers
    // what is drawn below it; one that draws nothing (a container) covers nothing.
    std::vector<Entity> roots;
    for (Entity e : nodes->entities()) {
        const Entity parent = w.parent_of(e);
        if (is_ui(w, e) && (parent.is_null() || !is_ui(w, parent))) roots.push_back(e);
    }
    // The tolerance works inwards here: in an 800 x 600 window a box of 0.5–799.2 by 0–600 still
    // covers it.
    const auto covers = [&](const Rect& r) {
        return r.x0 <= tol && r.y0 <= tol && r.x1 >= window.x - tol && r.y1 >= window.y - tol;
    };
    std::vector<std::pair<Entity, std::optional<std::uint32_t>>> todo;
    // Pushed in reverse, here and for the children below, so that popping from the back visits
    // panels in tree order.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r) todo.emplace_back(*r, std::nullopt);
    while (!todo.empty()) {
        // Copied, not referenced, because pop_back destroys the element on the next line.
        const auto [e, cover] = todo.back();
        todo.pop_back();
        const ComputedNode* n = w.get<ComputedNode>(e);
        if (!n || !n->visible) continue;
        const std::optional<Rect> own = on_window(*n);
        if (own && covers(*own)) {
            // A covering node never becomes a panel itself. One that draws hands its own drawing
            // order down; a container passes on what it was given, so a panel in a container in a
            // page still has the page as its cover.
            const std::optional<std::uint32_t> inside = draws(w, e) ? std::optional(n->stack_index) : cover;
            if (const auto* kids = w.get<engine::Children>(e))
                for (auto k = kids->list.rbegin(); k != kids->list.rend(); ++k)
                    if (is_ui(w, *k)) todo.emplace_back(*k, inside);
            continue;
        }
        const std::optional<std::string> name = rules.panel_name ? rules.panel_name(w, e) : std::nullopt;
        if (const std::optional<Rect> shown = drawn_extent(w, e))
            panels.push_back({name ? *name : fmt::format("panel {} '{}'", e.to_bits(), first_text(w, e)), e, *shown,
                              n->stack_index, cover});
    }

    for (std::size_t i = 0; i < panels.size(); ++i)
        for (std::size_t k = i + 1; k < panels.size(); ++k) {
            const Named& a = panels[i];
            const Named& b = panels[k];
            const Rect both = meet(a.rect, b.rect);
            // Both sides must exceed the tolerance, so panels that only share an edge pass. Spans
            // of 10–210 and 150–350 across, 10–110 and 60–160 down, overlap by 60 x 50. Cover is
            // tried both ways because the list is not in drawing order.
            if (both.width() <= tol || both.height() <= tol || allowed(rules, a.name, b.name) || covered(a, b) ||
                covered(b, a))
                continue;
            problems.push_back(fmt::format("panels {} and {} overlap by {:.0f} x {:.0f}: {} and {}", a.name, b.name,
                                           both.width(), both.height(), rect_text(a.rect), rect_text(b.rect)));
        }
    return problems;
}

}  // namespace support::ui_check
