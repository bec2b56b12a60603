/*
 * Runs show_jail_badges in a bare app against four hand-made badges and checks that a badge shows
 * exactly when its seat is flagged as jailed, provided a SetUpState exists and its game_begun is
 * true. The stages run in a fixed order, because each builds on the flags and resources left by
 * the one before.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "hud/jail_badge.hpp"

namespace vakle::hud {
namespace {

using Mode = engine::ui::UiVisibility::Mode;

TEST(HudJailBadges, FollowTheCellFlagsOnceTheGameHasBegun) {
    engine::App app;
    app.insert_resource(show::BoardGame{});
    app.add_systems(engine::UPDATE, engine::sys<&show_jail_badges>());
    auto& w = app.world();
    std::array<engine::Entity, 4> badges;
    for (std::uint32_t seat = 0; seat < 4; ++seat)
        badges[seat] = w.spawn(JailBadge{seat}, engine::ui::UiVisibility{Mode::Hidden});
    const auto modes = [&] {
        std::array<Mode, 4> out;
        for (std::size_t i = 0; i < 4; ++i) out[i] = w.get<engine::ui::UiVisibility>(badges[i])->mode;
        return out;
    };
    const auto game = [&]() -> show::BoardGame& { return *w.resource_mut<show::BoardGame>(); };
    // Seats 1 and 3 are flagged before the gate opens, so the Hidden results come from the gate
    // and not from empty flags.
    game().shown.jailed = {false, true, false, true};
    app.update();  // no board state yet: nothing happens
    EXPECT_EQ(modes(), (std::array{Mode::Hidden, Mode::Hidden, Mode::Hidden, Mode::Hidden}));
    app.insert_resource(world::SetUpState{});
    app.update();  // not begun
    EXPECT_EQ(modes(), (std::array{Mode::Hidden, Mode::Hidden, Mode::Hidden, Mode::Hidden}));
    w.resource_mut<world::SetUpState>()->game_begun = true;
    app.update();
    EXPECT_EQ(modes(), (std::array{Mode::Hidden, Mode::Inherited, Mode::Hidden, Mode::Inherited}));
    // Seat 1 stays jailed while seat 3 is released, so an equal tick afterwards shows that a badge
    // whose mode does not change is not written.
    const auto tick = w.get_mut<engine::ui::UiVisibility>(badges[1]).ticks().changed;
    game().shown.jailed[3] = false;
    app.update();
    EXPECT_EQ(modes(), (std::array{Mode::Hidden, Mode::Inherited, Mode::Hidden, Mode::Hidden}));
    EXPECT_EQ(w.get_mut<engine::ui::UiVisibility>(badges[1]).ticks().changed, tick);
}

}  // namespace
}  // namespace vakle::hud
