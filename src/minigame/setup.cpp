/*
 * Starts a minigame: start_minigame settles teams and level, fills a Minigame record, spawns the
 * scenery the kind needs, inserts its state resources and builds the interface, then hands the
 * record over as a resource. Later steps read what earlier ones put into the record, so their
 * order matters. The interface is spawned once, with the intro texts final and the clock, chips
 * and result rows as placeholders; the MgUi markers let show_results find those nodes and update
 * them each frame. Entity ids are kept in the record because end_minigame despawns by them.
 */
#include "minigame/setup.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/barrels/barrels.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/bomb/bomb.hpp"
#include "minigame/cannon/cannon.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/sheep/sheep.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame/tiles/tiles.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/wmo.hpp"

namespace vakle::minigame {
namespace {

using engine::ui::AlignItems;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::FlexDirection;
using engine::ui::JustifyContent;
using engine::ui::Node;
using engine::ui::UiRect;
using engine::ui::Val;
using hud::FontRole;

constexpr glm::vec3 PLATFORM_AT{192.0f, 38.456f, 302.4f};
constexpr float PLATFORM_SCALE = 0.6f;
constexpr float TOTEM_RADIUS = 15.5f;
constexpr float TOTEM_SCALE = 1.4f;
constexpr FontRole TEXT_ROLE = FontRole::Title;

std::string team_text(TeamMode mode) {
    // The switch has no default; FreeForAll and a value outside the enumerators both reach the
    // return at the end.
    switch (mode) {
        case TeamMode::TwoVsTwo: return i18n::tr("teams-two-vs-two");
        case TeamMode::OneVsThree: return i18n::tr("teams-one-vs-three");
        case TeamMode::FreeForAll: break;
    }
    return i18n::tr("teams-free-for-all");
}

// A centred line of children with a gap between them.
Node line_of(FlexDirection direction, float gap) {
    // The gap goes to the field for the direction the children run in: row_gap between children
    // stacked in a column, column_gap between those side by side.
    Node n;
    n.flex_direction = direction;
    n.align_items = AlignItems::Center;
    (direction == FlexDirection::Column ? n.row_gap : n.column_gap) = Val::px(gap);
    return n;
}
Node column(float gap) { return line_of(FlexDirection::Column, gap); }
Node row(float gap) { return line_of(FlexDirection::Row, gap); }

Node panel() {
    Node n = column(10.0f);
    n.padding = UiRect::axes(Val::px(36), Val::px(24));
    n.border = UiRect::all(Val::px(2));
    n.max_width = Val::px(980);
    return n;
}

// The marker and UiVisibility sit on the panel itself, so show_results hides or shows the whole
// card through this one entity; the returned commands let the caller add the children.
engine::EntityCommands spawn_panel(engine::ChildSpawner& parent, MgUi marker) {
    return parent.spawn(panel(), BackgroundColor{navy_colour(0.95f)}, BorderColor::all(gold_colour()),
                        BorderRadius::all(14.0f), engine::ui::UiVisibility{}, marker);
}

engine::EntityCommands spawn_chip(engine::ChildSpawner& parent, Color background) {
    Node n = row(6.0f);
    n.padding = UiRect::axes(Val::px(12), Val::px(4));
    return parent.spawn(n, BackgroundColor{background}, BorderRadius::all(BorderRadius::MAX));
}

// Apart from the panel nothing here carries a marker, so these texts are fixed at spawn, and mg
// must already hold its kind, mode, teams, names and follower flag.
void spawn_intro(engine::ChildSpawner& root, const Minigame& mg) {
    spawn_panel(root, MgUi{MgUi::Kind::Intro}).with_children([&](engine::ChildSpawner& card) {
        hud::spawn_text(card, i18n::tr("mg-label") + "  \xC2\xB7  " + team_text(mg.mode), 16.0f, accent_colour(),
                        TEXT_ROLE);
        hud::spawn_text(card, kind_label(mg.kind), 58.0f, gold_colour(), TEXT_ROLE);
        hud::spawn_text(card, i18n::tr(how_to_key(mg.kind, mg.mode)), 20.0f, cream_colour(), TEXT_ROLE);
        card.spawn(row(10.0f)).with_children([&](engine::ChildSpawner& line) {
            const std::string separator =
                mg.mode == TeamMode::FreeForAll ? std::string("\xC2\xB7") : i18n::tr("mg-versus");
            for (std::size_t t = 0; t < mg.teams.size(); ++t) {
                // The separator goes before each team but the first, so teams {0, 3} and {1, 2}
                // read as 0 3, separator, 1 2.
                if (t > 0) hud::spawn_text(line, separator, 18.0f, accent_colour(), TEXT_ROLE);
                line.spawn(row(6.0f)).with_children([&](engine::ChildSpawner& group) {
                    for (const Seat seat : mg.teams[t]) {
                        spawn_chip(group, seat_colour(seat)).with_children([&](engine::ChildSpawner& chip) {
                            hud::spawn_text(chip, short_seat_name(mg.names[seat % 4]), 17.0f, navy_colour(),
                                            TEXT_ROLE);
                        });
                    }
                });
            }
        });
        hud::spawn_hint_line(card, i18n::tr(controls_key(mg.kind, mg.mode)), grey_blue_colour(), 16.0f);
        hud::spawn_hint_line(card, i18n::tr(mg.follower ? "mg-starting-soon" : "mg-start"), gold_colour(), 18.0f);
    });
}

void spawn_chip_bar(engine::ChildSpawner& root) {
    Node bar = row(12.0f);
    // Taken out of the flow so the bar does not push the centred panels; left and right at 0
    // stretch it over the full width, which lets Center place the chips in the middle.
    bar.position_type = engine::ui::PositionType::Absolute;
    bar.top = Val::px(18);
    bar.left = Val::px(0);
    bar.right = Val::px(0);
    bar.justify_content = JustifyContent::Center;
    root.spawn(bar, engine::ui::UiVisibility{}, MgUi{MgUi::Kind::ChipBar}).with_children([&](engine::ChildSpawner& chips) {
        hud::spawn_text(chips, "0:40", 26.0f, cream_colour(), TEXT_ROLE).insert(MgUi{MgUi::Kind::Clock});
        for (std::uint8_t seat = 0; seat < 4; ++seat) {
            Node frame = row(6.0f);
            frame.padding = UiRect::axes(Val::px(12), Val::px(5));
            frame.border = UiRect::all(Val::px(2));
            chips.spawn(frame, BackgroundColor{navy_colour(0.85f)}, BorderColor::all(seat_colour(seat)),
                        BorderRadius::all(10.0f))
                .with_children([&](engine::ChildSpawner& chip) {
                    // The index is the seat itself here, and the marker sits on the text, so the
                    // frame keeps its seat colour while show_results changes the text.
                    hud::spawn_text(chip, "", 17.0f, cream_colour(), TEXT_ROLE).insert(MgUi{MgUi::Kind::Chip, seat});
                });
        }
    });
}

void spawn_results(engine::ChildSpawner& root) {
    spawn_panel(root, MgUi{MgUi::Kind::Results}).with_children([&](engine::ChildSpawner& card) {
        hud::spawn_text(card, i18n::tr("mg-result"), 16.0f, accent_colour(), TEXT_ROLE)
            .insert(MgUi{MgUi::Kind::ResultTitle});
        hud::spawn_text(card, "", 20.0f, cream_colour(), TEXT_ROLE).insert(MgUi{MgUi::Kind::TeamScore});
        // r is a rank, not a seat: show_results decides which seat a row stands for and fills the
        // empty texts.
        for (std::uint8_t r = 0; r < 4; ++r) {
            Node line = row(14.0f);
            line.padding = UiRect::axes(Val::px(16), Val::px(6));
            // The border width is there from the start with a transparent colour, so the row keeps
            // its size when a first place gets its gold edge.
            line.border = UiRect::all(Val::px(2));
            line.min_width = Val::px(520);
            card.spawn(line, BackgroundColor{Color::srgba(1.0f, 1.0f, 1.0f, 0.05f)}, BorderColor::all(Color::none()),
                       BorderRadius::all(10.0f), MgUi{MgUi::Kind::Row, r})
                .with_children([&](engine::ChildSpawner& cells) {
                    hud::spawn_text(cells, "", 26.0f, gold_colour(), TEXT_ROLE).insert(MgUi{MgUi::Kind::RowPlace, r});
                    Node swatch;
                    swatch.width = Val::px(18);
                    swatch.height = Val::px(18);
                    // The invisible border colour is needed: the colour pass of show_results
                    // matches only nodes with both BackgroundColor and BorderColor, and without it
                    // the swatch would keep the colour of seat r.
                    cells.spawn(swatch, BackgroundColor{seat_colour(r)}, BorderColor::all(Color::none()),
                                BorderRadius::all(4.0f), MgUi{MgUi::Kind::RowSwatch, r});
                    Node name;
                    name.flex_grow = 1.0f;
                    cells.spawn(name).with_children([&](engine::ChildSpawner& holder) {
                        hud::spawn_text(holder, "", 24.0f, cream_colour(), TEXT_ROLE)
                            .insert(MgUi{MgUi::Kind::RowName, r});
                    });
                    hud::spawn_text(cells, "", 18.0f, grey_blue_colour(), TEXT_ROLE)
                        .insert(MgUi{MgUi::Kind::RowScore, r});
                    hud::spawn_text(cells, "", 22.0f, gold_colour(), TEXT_ROLE).insert(MgUi{MgUi::Kind::RowReward, r});
                });
        }
        hud::spawn_hint_line(card, i18n::tr("mg-continue"), grey_blue_colour(), 16.0f);
    });
}

// All parts hang under one root, so end_minigame only has to despawn the returned entity to remove
// the interface.
engine::Entity spawn_ui(engine::Commands& commands, const Minigame& mg) {
    Node root = column(0.0f);
    root.width = Val::percent(100);
    root.height = Val::percent(100);
    root.justify_content = JustifyContent::Center;
    auto ui = commands.spawn(root, engine::ui::GlobalZIndex{30});
    ui.with_children([&](engine::ChildSpawner& children) {
        spawn_intro(children, mg);
        // The 3 is what text_look gives at timer 0, so the countdown begins with the right text.
        auto countdown = hud::spawn_text(children, "3", 160.0f, gold_colour(), TEXT_ROLE);
        countdown.insert(engine::ui::TextShadow{}).insert(engine::ui::UiVisibility{}).insert(MgUi{MgUi::Kind::Countdown});
        spawn_chip_bar(children);
        spawn_results(children);
    });
    return ui.id();
}

}  // namespace

Color accent_colour(float alpha) { return Color::srgba(1.0f, 0.357f, 0.278f, alpha); }
Color gold_colour(float alpha) { return Color::srgba(1.0f, 0.776f, 0.227f, alpha); }
Color cream_colour(float alpha) { return Color::srgba(1.0f, 0.957f, 0.863f, alpha); }
Color grey_blue_colour(float alpha) { return Color::srgba(0.659f, 0.706f, 0.839f, alpha); }
Color navy_colour(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }

Color seat_colour(std::size_t seat) {
    switch (seat) {
        case 1: return Color::srgba(0.243f, 0.557f, 0.969f);
        case 2: return Color::srgba(0.275f, 0.725f, 0.357f);
        case 3: return Color::srgba(0.949f, 0.702f, 0.239f);
        // Seat 0 and any number above 3 share this colour.
        default: return Color::srgba(0.898f, 0.282f, 0.302f);
    }
}

// An exact, case-sensitive match on one of three words replaces the recorded teams and mode
// together; anything else, including no value, copies the record. For example, 2v2 gives seats 0
// and 3 against 1 and 2.
SettledTeams teams_override(std::optional<std::string_view> value, const TeamsRecord& record) {
    if (value == "ffa") return {{{0}, {1}, {2}, {3}}, TeamMode::FreeForAll};
    if (value == "2v2") return {{{0, 3}, {1, 2}}, TeamMode::TwoVsTwo};
    if (value == "1v3") return {{{0}, {1, 2, 3}}, TeamMode::OneVsThree};
    SettledTeams out;
    out.mode = record.mode;
    for (const auto& team : record.teams) {
        Team t;
        for (const rules::Seat s : team) t.push_back(static_cast<Seat>(s));
        out.teams.push_back(std::move(t));
    }
    return out;
}

std::uint8_t level_override(std::optional<std::string_view> value, std::uint8_t level) {
    if (value) {
        const auto n = parse_u32(*value);
        // The range test comes before the narrowing cast, which would turn 256 into 0.
        if (n && *n <= 255) level = static_cast<std::uint8_t>(*n);
    }
    // The cap applies to both sources: an override of 7 gives 2, while 300 or text that does not
    // parse leaves the passed level, also capped at 2.
    return std::min<std::uint8_t>(level, 2);
}

std::string start_line(std::uint32_t round, MgKind kind, TeamMode mode, const std::vector<Team>& teams,
                       std::uint8_t level) {
    // Builds a nested list by hand, such as [[0, 3], [1, 2]] for two pairs; an empty team prints
    // as [].
    std::string list = "[";
    for (std::size_t t = 0; t < teams.size(); ++t) {
        if (t > 0) list += ", ";
        list += "[";
        for (std::size_t i = 0; i < teams[t].size(); ++i) {
            if (i > 0) list += ", ";
            list += std::to_string(teams[t][i]);
        }
        list += "]";
    }
    list += "]";
    return fmt::format("minigame {}: {} {} {}, {}", round, kind_info(kind).variant, team_mode_name(mode), list, level);
}

std::vector<Seat> aiming_seats_for(MgKind kind, TeamMode mode, const std::vector<Team>& teams) {
    if (kind == MgKind::Kanone) return {0, 1, 2, 3};
    // The size test protects teams[1]; with the seats split as {0} and {1, 2, 3} the result is 1,
    // 2 and 3.
    if (kind == MgKind::Feuerball && mode == TeamMode::OneVsThree && teams.size() >= 2) return teams[1];
    return {};
}

void start_minigame(engine::Commands& commands, bool follower, const TeamsRecord& record,
                    std::optional<Seat> own_seat, std::array<std::string, 4> names, std::uint64_t seed,
                    std::uint32_t round, MgKind kind, std::uint8_t level) {
    Minigame mg;
    const auto teams_env = env_text("VAKLE_TEAMS");
    SettledTeams settled = teams_override(teams_env ? std::optional<std::string_view>(*teams_env) : std::nullopt, record);
    const auto level_env = env_text("VAKLE_DEV_LEVEL");
    level = level_override(level_env ? std::optional<std::string_view>(*level_env) : std::nullopt, level);
    // Logged after both overrides, so the line shows the values in force, and before settled.teams
    // is moved away below.
    spdlog::info("{}", start_line(round, kind, settled.mode, settled.teams, level));

    mg.kind = kind;
    mg.mode = settled.mode;
    mg.teams = std::move(settled.teams);
    mg.level = level;
    mg.round = round;
    mg.seed = seed;
    mg.rng = seed;
    mg.own_seat = own_seat;
    mg.follower = follower;
    mg.names = std::move(names);
    mg.middle = kind_info(kind).middle;
    mg.floor = mg.middle.y;

    // Other kinds leave mg.platform empty, which end_minigame checks before despawning.
    if (kind == MgKind::Feuerball || kind == MgKind::Walze || kind_byte(kind) >= KIND_COUNT) {
        engine::Transform at = engine::Transform::from_translation(PLATFORM_AT).with_scale(glm::vec3(PLATFORM_SCALE));
        mg.platform = commands
                          .spawn(quorvex_render::wmo::WmoRequest{.doodad_sets = {0}, .file_id = PLATFORM_WMO}, at,
                                 engine::Visibility::Inherited)
                          .id();
    }
    mg.aiming_seats = aiming_seats_for(kind, mg.mode, mg.teams);
    // An empty list means no seat aims, which for this kind is the case outside one against three;
    // only then do the totems stand around the middle.
    if (kind == MgKind::Feuerball && mg.aiming_seats.empty()) {
        for (int i = 0; i < 4; ++i) {
            // Quarter turns: i = 0 puts a totem at +x, 1 at +z, 2 at -x and 3 at -z, each 15.5
            // from the middle.
            const float a = static_cast<float>(i) * 1.5707964f;
            const glm::vec3 at{mg.middle.x + TOTEM_RADIUS * std::cos(a), mg.middle.y - 0.4f,
                               mg.middle.z + TOTEM_RADIUS * std::sin(a)};
            // The argument order gives a turn about y that points local +z away from the middle
            // and -z towards it; at a = 0 the turn is 90 degrees and +z becomes +x.
            const glm::quat turn = glm::angleAxis(std::atan2(std::cos(a), std::sin(a)), glm::vec3(0.0f, 1.0f, 0.0f));
            engine::Transform t = engine::Transform::from_translation(at).with_rotation(turn).with_scale(
                glm::vec3(TOTEM_SCALE));
            mg.totems.push_back(commands.spawn(quorvex_render::loading::ModelRequest::m2(TOTEM_M2), t,
                                               engine::Visibility::Inherited)
                                    .id());
        }
    }
    const std::uint8_t b = kind_byte(kind);
    // Kinds in this range get the shared arcade state besides any record of their own below; for
    // the rest show_results copes with the resource being absent.
    if (b >= kind_byte(MgKind::Boden) && b < KIND_COUNT) commands.insert_resource(arcade::Arcade{});
    // Each record goes in default-built, so a new round does not start with values from the last
    // one.
    if (kind == MgKind::Sprint) commands.insert_resource(mash::Mash{});
    if (kind == MgKind::Kanone) commands.insert_resource(cannon::Cannon{});
    if (kind == MgKind::Formel) commands.insert_resource(formula::Formula{});
    if (kind == MgKind::Faesser) commands.insert_resource(barrels::Barrels{});
    if (kind == MgKind::Schnee) commands.insert_resource(snow::Snow{});
    if (kind == MgKind::Muenzen) commands.insert_resource(coins::Coins{});
    if (kind == MgKind::Schaf) commands.insert_resource(sheep::Sheep{});
    if (kind == MgKind::Boden) commands.insert_resource(tiles::Tiles{});
    if (kind == MgKind::Riese) commands.insert_resource(giant::Giant{});
    if (kind == MgKind::Bombe) commands.insert_resource(bomb::Bomb{});
    if (kind == MgKind::Walze) commands.insert_resource(beam::Beam{});

    mg.ui_root = spawn_ui(commands, mg);
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = START_SOUND});
    // Uses the level after override and cap, not the one passed in.
    mg.bot_horizon = bot_horizons(seed, level);
    // The record is moved from here, so anything that reads or fills mg has to come before this
    // line.
    commands.insert_resource(std::move(mg));
}

}  // namespace vakle::minigame
