// Interface test helpers: the fonts and interface pictures in a fresh store, and finding nodes in
// a test world (the entities holding a component that match a predicate or equal a value, and the
// visibility and text of a node).
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/query.hpp"
#include "engine/ui/ui.hpp"
#include "engine/world.hpp"
#include "hud/text.hpp"

namespace vakle::testing {

// Adds the fonts and the pictures to fresh stores (the pictures to `images`) and inserts the font
// store, the faces and the art set into the app.
inline void insert_ui_assets(engine::App& app, engine::render::Assets<engine::render::Image>& images) {
    engine::ui::Fonts fonts;
    auto assets = hud::add_ui_assets(fonts, images);
    EXPECT_TRUE(assets.ok());
    if (!assets.ok()) return;
    app.insert_resource(std::move(fonts));
    app.insert_resource(std::move(assets.value().fonts));
    app.insert_resource(std::move(assets.value().art));
}

// The entities with component C for which the predicate holds, in storage order.
template <class C, class P>
std::vector<engine::Entity> find_all(engine::World& world, P&& pred) {
    std::vector<engine::Entity> out;
    engine::Query<engine::Entity, const C>(world, 0, 0).each([&](engine::Entity e, const C& c) {
        if (pred(c)) out.push_back(e);
    });
    return out;
}

// The one entity whose C equals `wanted` (a test failure unless there is exactly one).
template <class C>
engine::Entity find_one(engine::World& world, const C& wanted) {
    const auto found = find_all<C>(world, [&](const C& c) { return c == wanted; });
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? engine::Entity::null() : found.front();
}

inline engine::ui::UiVisibility::Mode visibility_of(const engine::World& world, engine::Entity e) {
    const auto* v = world.get<engine::ui::UiVisibility>(e);
    return v ? v->mode : engine::ui::UiVisibility::Mode::Inherited;
}

inline std::string text_of(const engine::World& world, engine::Entity e) {
    const auto* t = world.get<engine::ui::Text>(e);
    return t ? t->text : std::string("<no text>");
}

}  // namespace vakle::testing
