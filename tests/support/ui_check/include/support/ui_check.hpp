// Test helper: the laid-out UI checked as a player sees it, over the computed nodes (their window
// rectangles, visibility and clipping):
//   - no visible node that draws something lies outside the window;
//   - no visible text sticks out of its own parent (cut by it, or drawn over its edge);
//     the rules name the nodes that their design lets be cut;
//   - no two visible panels overlap, unless the rules list the pair with its reason, or one is
//     drawn below a node that covers the window and draws (a page or a backdrop) and the other
//     lies in it.
// The panels are the UI roots, where a node covers the whole window (a page, a backdrop or a
// container that draws nothing) its children in its place, each at the bounds of what its subtree
// draws; the rules name them (an unnamed one is named by its entity and first text, so that a new
// panel cannot hide).
//
//   support::ui_check::Rules rules{.panel_name = name_of, .overlaps = {{"hud.results", "hud.seat-0", "..."}}};
//   for (const std::string& problem : support::ui_check::check(world, {1280, 720}, rules)) ADD_FAILURE() << problem;
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/ui.hpp"

namespace support::ui_check {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Whether the node draws anything: a background, a border, a gradient, a shadow, an image or a text
// that is not blank.
bool draws(const engine::World& world, engine::Entity e);

// The bounds of the node's border box on the window (after its transforms), cut by its clip; none
// when nothing of it is left.
std::optional<Rect> on_window(const engine::ui::ComputedNode& node);

struct Overlap {
    std::string a, b;    // panel names, in either order
    std::string reason;  // why the two may overlap
};

struct Rules {
    // The name of a panel's node; none: named by its entity and first text.
    std::function<std::optional<std::string>(const engine::World&, engine::Entity)> panel_name;
    // Panels that may overlap.
    std::vector<Overlap> overlaps;
    // Nodes that may be cut, by their parent (texts that scroll or cut) or by the window's edge
    // (a picture that covers the window, a marker that follows a point of the 3-D view).
    std::function<bool(const engine::World&, engine::Entity)> cut_by_design;
    // Smallest overhang or overlap, in logical pixels, that counts.
    float tolerance = 1.0f;
};

// Every fault of the UI as laid out for a window of `window` logical pixels, one line each.
std::vector<std::string> check(const engine::World& world, glm::vec2 window, const Rules& rules);

// The nearest named panel at or above a node, for messages ("?" when none).
std::string panel_of(const engine::World& world, engine::Entity e, const Rules& rules);

}  // namespace support::ui_check
