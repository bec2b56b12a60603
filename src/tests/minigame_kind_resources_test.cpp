/*
 * Starts a fresh game of several kinds and checks that exactly the resource belonging to that kind
 * enters the world, in its initial state, and that cleanup takes it out again. Each case goes
 * through a command queue, so nothing can be seen before the queue is applied.
 */
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/barrels/barrels.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/cleanup.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/setup.hpp"

namespace vakle::minigame {
namespace {

// Whether each kind's own resource is in the world: the footrace, the cannon practice, the
// summoning spell, the barrel run.
struct Present {
    bool mash = false;
    bool cannon = false;
    bool formula = false;
    bool barrels = false;
    bool operator==(const Present&) const = default;
};

// The values fill Present by position, so their order must match its fields.
Present present(engine::World& w) {
    return {w.resource_ptr<mash::Mash>() != nullptr, w.resource_ptr<cannon::Cannon>() != nullptr,
            w.resource_ptr<formula::Formula>() != nullptr, w.resource_ptr<barrels::Barrels>() != nullptr};
}

TEST(MinigameKindResources, InsertedForTheirKindAndRemovedAtTheEnd) {
    const TeamsRecord ffa{{{0}, {1}, {2}, {3}}, TeamMode::FreeForAll};
    struct Case {
        MgKind kind;
        Present expected;
    };
    const Case cases[] = {
        {MgKind::Sprint, {true, false, false, false}},
        {MgKind::Kanone, {false, true, false, false}},
        {MgKind::Formel, {false, false, true, false}},
        {MgKind::Faesser, {false, false, false, true}},
        {MgKind::Boden, {}},
        {MgKind::Kloppe, {}},
    };
    for (const Case& c : cases) {
        // A new app for each case keeps one kind's resource from showing up in the next.
        engine::App app;
        engine::World& w = app.world();
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        start_minigame(commands, false, ffa, Seat{0}, {"A", "B", "C", "D"}, 5, 1, c.kind, 1);
        // start_minigame works through commands, so the resources are looked for after this call.
        w.apply_commands(queue);
        EXPECT_EQ(present(w), c.expected) << kind_byte(c.kind);
        const auto fresh = w.resource_ptr<mash::Mash>();
        if (fresh) {
            // Outcome 2 stands for a jump not yet planned, which differs from 0 (a miss) and 1 (a
            // clear).
            EXPECT_EQ(fresh->jump_plans[0].outcome, 2) << "no plan at the start";
        }
        if (const auto* f = w.resource_ptr<formula::Formula>()) {
            EXPECT_EQ(f->row_mode, formula::NO_ROW_MODE);
        }
        clear_minigame_resources(w);
        EXPECT_EQ(present(w), Present{}) << kind_byte(c.kind);
    }
}

}  // namespace
}  // namespace vakle::minigame
