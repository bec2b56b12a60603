/*
 * Checks what start_minigame leaves in a world once its queued commands are applied: the Minigame
 * resource, the resources and props that depend on the kind, and the intro card. The start helper
 * drives that path on a fresh Started, and the tests then read the world back. The override
 * functions and start_line are also called directly with plain inputs. The environment can replace
 * the teams and the level passed in, so each test that calls start holds an EnvScope and first
 * sets or unsets the switches its expectations depend on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app.hpp"
#include "common/i18n.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/setup.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/tiles/tiles.hpp"
#include "screens/pads.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/wmo.hpp"
#include "shell_env.hpp"

namespace vakle::minigame {
namespace {

using vakle::testing::CaptureLog;
using vakle::testing::EnvScope;

const TeamsRecord SETUP_FFA{{{0}, {1}, {2}, {3}}, TeamMode::FreeForAll};
// The lone seat is 2, so the three others are 0, 1, 3 with a gap. Code that took simply the first
// or the last three seats would not match the aiming list expected below.
const TeamsRecord ONE_VS_THREE{{{2}, {0, 1, 3}}, TeamMode::OneVsThree};

struct Started {
    engine::App app;
    // Dereferences without a check, so call it only after start has applied the commands.
    Minigame& mg() { return *app.world().resource_ptr<Minigame>(); }
    std::size_t count(auto pred) {
        std::size_t n = 0;
        for (const auto e : app.world().entities()) n += pred(e) ? 1 : 0;
        return n;
    }
};

// Seat 0, seed 77 and the four names are fixed here, and later tests compare against them. The
// function returns void because ASSERT_NE can only be used in such a function.
void start(Started& s, MgKind kind, const TeamsRecord& teams, bool follower = false, std::uint8_t level = 1,
           std::uint32_t round = 3) {
    engine::CommandQueue queue;
    engine::Commands commands(s.app.world(), queue);
    start_minigame(commands, follower, teams, Seat{0}, {"Anna (Gast)", "Bob", "Cem", "Dora"}, 77, round, kind, level);
    EXPECT_EQ(s.app.world().resource_ptr<Minigame>(), nullptr) << "nothing before the commands apply";
    s.app.world().apply_commands(queue);
    ASSERT_NE(s.app.world().resource_ptr<Minigame>(), nullptr);
}

// The switch matches exactly: a capital letter, a leading space or an empty value counts as no
// choice, and the teams passed in are kept together with their mode.
TEST(MinigameSetUp, TeamsSwitch) {
    struct Case {
        std::optional<std::string_view> value;
        std::vector<Team> teams;
        TeamMode mode;
    };
    const std::vector<Team> rules_teams{{0}, {1}, {2}, {3}};
    const Case cases[] = {
        {"ffa", {{0}, {1}, {2}, {3}}, TeamMode::FreeForAll},
        {"2v2", {{0, 3}, {1, 2}}, TeamMode::TwoVsTwo},
        {"1v3", {{0}, {1, 2, 3}}, TeamMode::OneVsThree},
        {"2V2", rules_teams, TeamMode::FreeForAll},
        {"FFA", rules_teams, TeamMode::FreeForAll},
        {" 2v2", rules_teams, TeamMode::FreeForAll},
        {"", rules_teams, TeamMode::FreeForAll},
        {std::nullopt, rules_teams, TeamMode::FreeForAll},
    };
    for (const Case& c : cases) {
        const auto settled = teams_override(c.value, SETUP_FFA);
        EXPECT_EQ(settled.teams, c.teams) << c.value.value_or("(unset)");
        EXPECT_EQ(settled.mode, c.mode) << c.value.value_or("(unset)");
    }
}

// A value that parses as a number from 0 to 255 replaces the given level and is capped at 2, so 7
// and 255 both give 2. Text that does not parse, such as 256, -1, a lone plus or a trailing space,
// leaves the given level. That one is capped too: unset with 5 given yields 2.
TEST(MinigameSetUp, LevelSwitch) {
    struct Case {
        std::optional<std::string_view> value;
        std::uint8_t given, expect;
    };
    const Case cases[] = {
        {"+2", 0, 2}, {"7", 0, 2}, {"0", 2, 0}, {"255", 0, 2}, {"256", 1, 1}, {"-1", 1, 1},
        {"", 0, 0},   {"a", 1, 1}, {"+", 1, 1}, {"1 ", 0, 0},  {std::nullopt, 5, 2}, {std::nullopt, 1, 1},
    };
    // Level and expectation are eight-bit values, which a stream prints as characters, hence the
    // int cast in the message.
    for (const Case& c : cases)
        EXPECT_EQ(level_override(c.value, c.given), c.expect) << c.value.value_or("(unset)") << " given " << int(c.given);
}

TEST(MinigameSetUp, LogLineAndEnvironment) {
    EXPECT_EQ(start_line(3, MgKind::Bombe, TeamMode::TwoVsTwo, {{0, 3}, {1, 2}}, 1),
              "minigame 3: Bombe TwoVsTwo [[0, 3], [1, 2]], 1");
    EnvScope env;
    env.set("VAKLE_TEAMS", "2v2").set("VAKLE_DEV_LEVEL", "+2");
    // The capture has to be in place before start runs, since the line is written during the
    // setup.
    CaptureLog log;
    Started s;
    start(s, MgKind::Bombe, SETUP_FFA, false, 0, 3);
    // The call passes free-for-all and level 0, yet the line shows 2v2 and level 2: it logs the
    // settled values, not the arguments. A search is used so that other log lines do not matter.
    EXPECT_NE(log.text().find("minigame 3: Bombe TwoVsTwo [[0, 3], [1, 2]], 2"), std::string::npos) << log.text();
    EXPECT_EQ(s.mg().mode, TeamMode::TwoVsTwo);
    EXPECT_EQ(s.mg().level, 2);
}

TEST(MinigameSetUp, TheGivenLevelHoldsWhateverTheLocalSetting) {
    EnvScope env;
    env.unset("VAKLE_DEV_LEVEL").unset("VAKLE_TEAMS");
    for (const std::uint8_t level : {0, 2}) {
        Started s;
        start(s, MgKind::Sprint, SETUP_FFA, false, level);
        EXPECT_EQ(s.mg().level, level);
        // The horizons are worked out again from start's seed 77 and the same level, so a level
        // changed on the way in would show here as well.
        EXPECT_EQ(s.mg().bot_horizon, bot_horizons(77, level));
    }
}

// Feuerball shows that teams matter as well as the kind: free-for-all gives four totems and nobody
// aiming, one against three gives no totems and the three allied seats aiming. Kanone lets all
// four seats aim in free-for-all.
TEST(MinigameSetUp, PropsAndAimingSeatsByKindAndMode) {
    EnvScope env;
    env.unset("VAKLE_TEAMS");
    struct Case {
        MgKind kind;
        const TeamsRecord* teams;
        std::size_t totems;
        bool platform;
        std::vector<Seat> aiming;
        bool arcade;
    };
    // The last row makes its kind from a bare number and expects the platform alone, without
    // totems, aiming seats or any of the resources checked below.
    const Case cases[] = {
        {MgKind::Feuerball, &SETUP_FFA, 4, true, {}, false},
        {MgKind::Feuerball, &ONE_VS_THREE, 0, true, {0, 1, 3}, false},
        {MgKind::Walze, &SETUP_FFA, 0, true, {}, true},
        {MgKind::Kanone, &SETUP_FFA, 0, false, {0, 1, 2, 3}, true},
        {MgKind::Murloc, &ONE_VS_THREE, 0, false, {}, false},
        {MgKind::Boden, &SETUP_FFA, 0, false, {}, true},
        {MgKind::Riese, &SETUP_FFA, 0, false, {}, true},
        {MgKind::Bombe, &SETUP_FFA, 0, false, {}, true},
        {static_cast<MgKind>(20), &SETUP_FFA, 0, true, {}, false},
    };
    for (const Case& c : cases) {
        Started s;
        start(s, c.kind, *c.teams);
        auto& w = s.app.world();
        const Minigame& mg = s.mg();
        SCOPED_TRACE(int(kind_byte(c.kind)));
        EXPECT_EQ(mg.totems.size(), c.totems);
        EXPECT_EQ(mg.platform.has_value(), c.platform);
        EXPECT_EQ(mg.aiming_seats, c.aiming);
        EXPECT_EQ(w.resource_ptr<arcade::Arcade>() != nullptr, c.arcade);
        // These four resources must exist for their own kind and be absent for the others, so each
        // row checks both directions.
        EXPECT_EQ(w.resource_ptr<tiles::Tiles>() != nullptr, c.kind == MgKind::Boden);
        EXPECT_EQ(w.resource_ptr<giant::Giant>() != nullptr, c.kind == MgKind::Riese);
        EXPECT_EQ(w.resource_ptr<bomb::Bomb>() != nullptr, c.kind == MgKind::Bombe);
        EXPECT_EQ(w.resource_ptr<beam::Beam>() != nullptr, c.kind == MgKind::Walze);
        // Counts requests over the whole world, so a second platform that mg.platform does not
        // point to would fail too.
        EXPECT_EQ(s.count([&](engine::Entity e) { return w.has<quorvex_render::wmo::WmoRequest>(e); }), c.platform ? 1u : 0u);
        if (mg.platform) {
            const auto* req = w.get<quorvex_render::wmo::WmoRequest>(*mg.platform);
            ASSERT_NE(req, nullptr);
            EXPECT_EQ(req->file_id, PLATFORM_WMO);
            EXPECT_EQ(req->doodad_sets, std::vector<std::uint64_t>{0});
            const auto* t = w.get<engine::Transform>(*mg.platform);
            EXPECT_EQ(t->translation, glm::vec3(192.0f, 38.456f, 302.4f));
            EXPECT_EQ(t->scale, glm::vec3(0.6f));
        }
        for (std::size_t i = 0; i < mg.totems.size(); ++i) {
            // Totems stand a quarter turn apart on a circle of radius 15.5 around x 192, z 300.
            // Totem 0 is at x 207.5, z 300 and totem 1 at x 192, z 315.5.
            const float a = static_cast<float>(i) * 1.5707964f;
            const auto* t = w.get<engine::Transform>(mg.totems[i]);
            const auto* req = w.get<quorvex_render::loading::ModelRequest>(mg.totems[i]);
            ASSERT_NE(req, nullptr);
            EXPECT_EQ(std::get<quorvex_render::loading::ModelRequest::M2>(req->value).file_data_id, TOTEM_M2);
            EXPECT_NEAR(t->translation.x, 192.0f + 15.5f * std::cos(a), 1e-3);
            EXPECT_NEAR(t->translation.y, 40.6f, 1e-4);
            EXPECT_NEAR(t->translation.z, 300.0f + 15.5f * std::sin(a), 1e-3);
            EXPECT_EQ(t->scale, glm::vec3(1.4f));
            const glm::vec3 forward = t->rotation * glm::vec3(0.0f, 0.0f, -1.0f);
            // With this yaw, sin(yaw) is cos(a) and cos(yaw) is sin(a), so the expected forward is
            // (-cos a, -sin a) in x and z: each totem faces the centre of the circle. Totem 0, on
            // the +x side, looks along -x.
            const float yaw = std::atan2(std::cos(a), std::sin(a));
            EXPECT_NEAR(forward.x, -std::sin(yaw), 1e-4);
            EXPECT_NEAR(forward.z, -std::cos(yaw), 1e-4);
        }
    }
}

TEST(MinigameSetUp, ResourceStartsInLoadingWithItsTableValues) {
    EnvScope env;
    env.unset("VAKLE_TEAMS").unset("VAKLE_DEV_LEVEL");
    Started s;
    start(s, MgKind::Schnee, SETUP_FFA, false, 1, 9);
    const Minigame& mg = s.mg();
    EXPECT_EQ(mg.phase, PHASE_LOADING);
    EXPECT_EQ(mg.round, 9u);
    EXPECT_EQ(mg.seed, 77u);
    // The running generator starts at the seed itself, so an extra draw during setup would change
    // the value and with it all later draws.
    EXPECT_EQ(mg.rng, 77u);
    EXPECT_EQ(mg.middle, glm::vec3(645.0f, 397.0f, 5424.5f));
    // The floor is the height of the middle.
    EXPECT_EQ(mg.floor, 397.0f);
    EXPECT_EQ(mg.alive, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(mg.fire_timer, 2.0f);
    EXPECT_EQ(mg.sand_radius, 12.0f);
    EXPECT_EQ(mg.last_second, -1);
    EXPECT_EQ(mg.names[0], "Anna (Gast)");
    EXPECT_TRUE(s.app.world().contains(mg.ui_root));
    EXPECT_NE(s.app.world().get<engine::ui::GlobalZIndex>(mg.ui_root), nullptr);
    EXPECT_EQ(s.app.world().get<engine::ui::GlobalZIndex>(mg.ui_root)->value, 30);
    // Gathers the sounds of all entities and compares the whole list, so a missing start sound and
    // an additional one both fail.
    std::vector<std::uint32_t> kits;
    for (const auto e : s.app.world().entities())
        if (const auto* p = s.app.world().get<quorvex_render::audio::PlaySound>(e)) kits.push_back(p->kit);
    EXPECT_EQ(kits, std::vector<std::uint32_t>{START_SOUND});
    EXPECT_TRUE(mg.outbox.empty()) << "the start sound is not sent";
}

TEST(MinigameSetUp, IntroCardTexts) {
    EnvScope env;
    env.unset("VAKLE_TEAMS");
    // The expected labels come from tr as well, so the language is fixed before the card is built
    // and stays the same for both passes.
    i18n::set_language(i18n::Language::German);
    for (const bool follower : {false, true}) {
        Started s;
        start(s, MgKind::Murloc, SETUP_FFA, follower);
        auto& w = s.app.world();
        std::vector<std::string> markups, texts;
        for (const auto e : w.entities()) {
            if (const auto* m = w.get<pads::Markup>(e)) markups.push_back(m->text);
            if (const auto* t = w.get<engine::ui::Text>(e)) texts.push_back(t->text);
        }
        const auto has = [](const std::vector<std::string>& v, const std::string& x) {
            return std::find(v.begin(), v.end(), x) != v.end();
        };
        // The two labels exclude each other: a follower reads that the game starts soon, anyone
        // else gets the start label.
        EXPECT_EQ(has(markups, i18n::tr("mg-starting-soon")), follower);
        EXPECT_EQ(has(markups, i18n::tr("mg-start")), !follower);
        EXPECT_TRUE(has(markups, i18n::tr("mg-murloc-controls")));
        EXPECT_TRUE(has(texts, "Anna"));
        // The card drops the bracketed suffix from the name, while the resource keeps the full
        // text in names.
        EXPECT_FALSE(has(texts, "Anna (Gast)"));
        EXPECT_TRUE(has(texts, "0:40"));
        EXPECT_TRUE(has(texts, "3"));
        // The two escaped bytes are the UTF-8 form of the middle dot. The space after them also
        // ends the second escape, which would otherwise swallow following hex digits.
        EXPECT_TRUE(has(texts, i18n::tr("mg-label") + "  \xC2\xB7  " + i18n::tr("teams-free-for-all")));
        // The total is the same for both roles. Adding or removing a node marked MgUi on the card
        // means changing this number.
        EXPECT_EQ(s.count([&](engine::Entity e) { return w.has<MgUi>(e); }), 35u);
    }
}

}  // namespace
}  // namespace vakle::minigame
