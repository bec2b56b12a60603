#include "menu/state.hpp"

#include "common/launch.hpp"
#include "world/heroes.hpp"

namespace vakle::menu {

TitleMenu initial_menu(const LaunchOptions& options) {
    TitleMenu menu;
    menu.screen = static_cast<std::uint8_t>(options.start_screen);
    menu.closing = options.start_screen == StartScreen::Auto;
    menu.cursor = static_cast<std::uint32_t>(options.menu_page);
    menu.rounds = static_cast<std::uint32_t>(options.rounds_choice);
    menu.single = options.single_kind.has_value();
    menu.kind = options.single_kind.value_or(0);
    menu.teams = static_cast<std::uint8_t>(options.single_level % 3);
    // A single minigame named at launch comes chosen: the title opens the new-game screen on it with
    // the start row selected, the minigame menu its card.
    if (options.single_kind) {
        menu.card = *options.single_kind;
        if (options.start_screen == StartScreen::Title) menu.screen = SCREEN_NEW_GAME;
        else if (options.start_screen == StartScreen::Minigames) menu.cursor = menu.card;
    }
    // Any unsigned number may come from the environment; the hero indexes the hero table.
    menu.hero = static_cast<std::uint32_t>(options.dev_hero % world::HEROES.size());
    menu.seed = options.seed;
    return menu;
}

}  // namespace vakle::menu
