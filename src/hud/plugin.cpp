/*
 * Wires the HUD, shop and choice windows into the app: resources first, then the start-up chain,
 * the per-frame systems and the click observer.
 */
#include "choice/choice.hpp"
#include "hud/jail_badge.hpp"
#include "hud/layout.hpp"
#include "hud/prompt.hpp"
#include "hud/texts.hpp"
#include "shop/shop.hpp"

namespace vakle::hud {

void HudPlugin::build(engine::App& app) {
    engine::World& world = app.world();
    // A resource already in the world is kept, so state inserted before the plugin is built
    // survives.
    if (!world.resource_ptr<Counting>()) app.insert_resource(Counting{});
    if (!world.resource_ptr<choice::Clicks>()) app.insert_resource(choice::Clicks{});
    if (!world.resource_ptr<shop::ItemIcons>()) app.insert_resource(shop::ItemIcons{});
    // The chain fixes the order: spawn_hud takes Art as a resource, so the pictures must be loaded
    // before it runs.
    app.add_systems(engine::STARTUP,
                    engine::group(engine::sys<&load_ui_assets>(), engine::sys<&spawn_hud>(),
                                  engine::sys<&shop::spawn_shop_panel>(), engine::sys<&choice::spawn_choice_panels>())
                        .chain());
    // This group is not chained, so its listing promises no order between the systems.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&apply_fonts>(), engine::sys<&update_hud>(), engine::sys<&refresh_prompt>(),
                                  engine::sys<&show_jail_badges>(), engine::sys<&shop::update_shop_panel>(),
                                  engine::sys<&shop::load_item_icons>(), engine::sys<&choice::update_choice_panels>()));
    app.add_observer(&choice::record_click);
}

}  // namespace vakle::hud
