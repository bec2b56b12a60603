/*
 * Builds basic nodes and hands them back by value, so calls nest, as in column(centred(600), 3),
 * and the caller can still adjust fields before spawning.
 */
#include "hud/nodes.hpp"

namespace vakle::hud {

using namespace engine::ui;

Node column(Node n, float gap) {
    n.flex_direction = FlexDirection::Column;
    n.align_items = AlignItems::Center;
    n.row_gap = Val::px(gap);
    return n;
}

Node centred(float width) {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::percent(50);
    n.width = Val::px(width);
    // A width of 600 gives a margin of -300; code that changes the width later must renew the
    // margin too, as fit_top_bar does.
    n.margin.left = Val::px(-width / 2);
    return n;
}

Node square(float side) {
    Node n;
    n.width = Val::px(side);
    n.height = Val::px(side);
    return n;
}

ImageNode picture(const engine::render::Handle<engine::render::Image>& image, Color tint) {
    return ImageNode{.image = image.id(), .tint = tint, .crop = std::nullopt, .image_size = {}};
}

}  // namespace vakle::hud
