// The board interface's nodes in a test world: fonts and pictures in fresh stores, the HUD, shop
// and choice windows spawned at start, the game and stage resources empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "choice/choice.hpp"
#include "engine/app.hpp"
#include "hud/layout.hpp"
#include "hud/texts.hpp"
#include "common/i18n.hpp"
#include "screens/pads.hpp"
#include "portrait/portraits.hpp"
#include "shop/shop.hpp"
#include "ui_helpers.hpp"

namespace vakle::testing {

struct BoardUi {
    engine::App app;
    engine::render::Assets<engine::render::Image> images;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Mesh> meshes;

    BoardUi() {
        insert_ui_assets(app, images);
        app.insert_resource(portrait::make_portraits(images, materials, meshes));
        app.insert_resource(show::BoardGame{});
        app.insert_resource(show::Stage{});
        app.insert_resource(choice::Clicks{});
        app.insert_resource(shop::ItemIcons{});
        app.add_systems(engine::STARTUP,
                        engine::group(engine::sys<&hud::spawn_hud>(), engine::sys<&shop::spawn_shop_panel>(),
                                      engine::sys<&choice::spawn_choice_panels>())
                            .chain());
    }
    engine::World& world() { return app.world(); }
    show::BoardGame& game() { return *world().resource_ptr<show::BoardGame>(); }
    show::Stage& stage() { return *world().resource_ptr<show::Stage>(); }

    // The entities with component C (and the predicate), in storage order.
    template <class C, class P>
    std::vector<engine::Entity> find(P&& pred) {
        return find_all<C>(world(), std::forward<P>(pred));
    }
    template <class C>
    std::vector<engine::Entity> find() {
        return find<C>([](const C&) { return true; });
    }
    template <class C>
    engine::Entity one(const C& wanted) {
        return find_one(world(), wanted);
    }
    engine::ui::UiVisibility::Mode visibility(engine::Entity e) { return visibility_of(world(), e); }
    std::string text(engine::Entity e) { return text_of(world(), e); }
};

// Restores the text language and the input mode after a test.
struct LanguageModeScope {
    std::uint8_t language = i18n::current_language.load();
    std::uint8_t mode = pads::input_mode_byte.load();
    LanguageModeScope(i18n::Language l, pads::InputMode m) {
        i18n::set_language(l);
        pads::store_input_mode(m);
    }
    ~LanguageModeScope() {
        i18n::set_language(static_cast<i18n::Language>(language));
        pads::input_mode_byte.store(mode);
    }
};

}  // namespace vakle::testing
