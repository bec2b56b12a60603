// The title menu's widget tree in a test world: fonts and pictures in fresh stores, the tree
// built at start into the menu state, the view every frame; layout on demand for a window size.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/ui/ui.hpp"
#include "hud/text.hpp"
#include "menu/state.hpp"
#include "menu/view.hpp"
#include "menu/widgets.hpp"
#include "world/board.hpp"

namespace vakle::menu::testing {

inline void build_into(engine::Commands commands, engine::Res<hud::Art> art, engine::ResMut<TitleMenu> menu) {
    menu->root = build_menu(commands, *art);
}

struct MenuUi {
    engine::App app;
    engine::render::Assets<engine::render::Image> images;

    MenuUi() {
        engine::ui::Fonts fonts;
        auto assets = hud::add_ui_assets(fonts, images);
        EXPECT_TRUE(assets.ok());
        app.insert_resource(std::move(fonts));
        app.insert_resource(std::move(assets.value().fonts));
        app.insert_resource(std::move(assets.value().art));
        app.insert_resource(TitleMenu{});
        app.insert_resource(MenuClicks{});
        app.insert_resource(SeatClick{});
        world::SetUpState setup;
        setup.ready = true;
        app.insert_resource(setup);
        show::BoardGame game;
        game.rules.board.name = "Darkmoon Island";
        app.insert_resource(std::move(game));
        app.add_observer(&on_menu_click);
        app.add_systems(engine::STARTUP, engine::sys<&build_into>());
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&hud::apply_fonts>(), engine::sys<&refresh_menu>()));
    }
    engine::World& world() { return app.world(); }
    TitleMenu& menu() { return *world().resource_ptr<TitleMenu>(); }

    template <class C, class P>
    std::vector<engine::Entity> find(P&& pred) {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, const C>(world(), 0, 0).each([&](engine::Entity e, const C& c) {
            if (pred(c)) out.push_back(e);
        });
        return out;
    }
    template <class C>
    std::vector<engine::Entity> all() {
        return find<C>([](const C&) { return true; });
    }
    template <class C>
    engine::Entity one(const C& wanted) {
        const auto found = find<C>([&](const C& c) { return c == wanted; });
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? engine::Entity::null() : found.front();
    }
    // The first descendant of `e` (depth first, itself included) that holds C.
    template <class C>
    engine::Entity below(engine::Entity e) {
        if (world().has<C>(e)) return e;
        if (const auto* kids = world().get<engine::Children>(e))
            for (engine::Entity k : kids->list)
                if (const engine::Entity hit = below<C>(k); !hit.is_null()) return hit;
        return engine::Entity::null();
    }
    void lay_out(glm::vec2 window = {1920, 1080}) { engine::ui::layout_ui(world(), window, 1.0f); }
    const engine::ui::ComputedNode& node(engine::Entity e) { return *world().get<engine::ui::ComputedNode>(e); }
    engine::ui::UiVisibility::Mode visibility(engine::Entity e) {
        const auto* v = world().get<engine::ui::UiVisibility>(e);
        return v ? v->mode : engine::ui::UiVisibility::Mode::Inherited;
    }
    std::string text(engine::Entity e) {
        const auto* t = world().get<engine::ui::Text>(e);
        return t ? t->text : std::string("<no text>");
    }
    engine::Tick changed(engine::Entity e) {
        return world().get_mut<engine::ui::BorderColor>(e).ticks().changed;
    }
};

}  // namespace vakle::menu::testing
