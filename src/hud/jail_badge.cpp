/*
 * Shows a seat card's stockade badge while the game has begun and the shown state has that seat
 * jailed, and hides it otherwise; without a board state the badges stay as they are.
 */
#include "hud/jail_badge.hpp"

namespace vakle::hud {

void show_jail_badges(std::optional<engine::Res<world::SetUpState>> board, engine::Res<show::BoardGame> game,
                      engine::Query<const JailBadge, engine::ui::UiVisibility> badges) {
    if (!board) return;
    const bool begun = (*board)->game_begun;
    badges.each([&](const JailBadge& badge, engine::Mut<engine::ui::UiVisibility> visibility) {
        // The bound is tested before jailed is indexed, so a badge with a seat of 4 or more stays
        // hidden.
        const bool shown = begun && badge.seat < 4 && game->shown.jailed[badge.seat];
        const auto wanted = shown ? engine::ui::UiVisibility::Mode::Inherited : engine::ui::UiVisibility::Mode::Hidden;
        if (visibility.get().mode != wanted) visibility->mode = wanted;
    });
}

}  // namespace vakle::hud
