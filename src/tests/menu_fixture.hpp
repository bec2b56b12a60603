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
#include "ui_helpers.hpp"
#include "world/board.hpp"

namespace vakle::menu::testing {

inline void build_into(engine::Commands commands, engine::Res<hud::Art> art, engine::ResMut<TitleMenu> menu) {
    menu->root = build_menu(commands, *art);
}

// The menu state and click records, a ready board world with a game on Darkmoon Island, the
// click observer, and the font pass and the view every frame.
inline void add_menu(engine::App& app) {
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
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&hud::apply_fonts>(), engine::sys<&refresh_menu>()));
}

struct MenuUi {
    engine::App app;
    engine::render::Assets<engine::render::Image> images;

    MenuUi() {
        vakle::testing::insert_ui_assets(app, images);
        add_menu(app);
        app.add_systems(engine::STARTUP, engine::sys<&build_into>());
    }
    engine::World& world() { return app.world(); }
    TitleMenu& menu() { return *world().resource_ptr<TitleMenu>(); }

    template <class C, class P>
    std::vector<engine::Entity> find(P&& pred) {
        return vakle::testing::find_all<C>(world(), std::forward<P>(pred));
    }
    template <class C>
    std::vector<engine::Entity> all() {
        return find<C>([](const C&) { return true; });
    }
    template <class C>
    engine::Entity one(const C& wanted) {
        return vakle::testing::find_one(world(), wanted);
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
    void lay_out(glm::vec2 window = {1920, 1080}, float scale = 1.0f) { engine::ui::layout_ui(world(), window, scale); }
    const engine::ui::ComputedNode& node(engine::Entity e) { return *world().get<engine::ui::ComputedNode>(e); }
    engine::ui::UiVisibility::Mode visibility(engine::Entity e) { return vakle::testing::visibility_of(world(), e); }
    std::string text(engine::Entity e) { return vakle::testing::text_of(world(), e); }
    engine::Tick changed(engine::Entity e) {
        return world().get_mut<engine::ui::BorderColor>(e).ticks().changed;
    }
};

}  // namespace vakle::menu::testing
