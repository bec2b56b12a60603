/*
 * Draws the lobby as one panel and keeps it current. On each frame it is shown, gather collects
 * the texts and rows into a View and fingerprint turns them into a string; build_panel runs only
 * when that string differs from the one kept in Lobby. A new text therefore needs a place in the
 * fingerprint, or a change to it alone would leave the old panel standing. Focus, hover and the
 * pulsing edge stay out of the string, because lobby_ui repaints the button colours in place. Rows
 * pair with seats, and buttons with texts, by index.
 */
#include "lobby/screen.hpp"

#include <algorithm>
#include <cmath>

#include "common/build_id.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "minigame/kinds.hpp"
#include "net/text.hpp"
#include "playermenu/playermenu.hpp"
#include "portrait/portraits.hpp"
#include "screens/screen_look.hpp"
#include "world/board.hpp"
#include "world/heroes.hpp"

namespace vakle::lobby {

namespace qo = quorvex_online;
using engine::ui::Color;
using Button = LobbyButton;

namespace {

constexpr std::int32_t PANEL_Z = 40;
constexpr float PANEL_TOP = 24.0f;

Color gold() { return Color::srgba(1.0f, 0.776f, 0.227f, 1.0f); }
Color light() { return Color::srgba(1.0f, 0.957f, 0.863f, 1.0f); }
Color grey() { return Color::srgba(0.659f, 0.706f, 0.839f, 1.0f); }
Color green() { return Color::srgba(0.486f, 0.831f, 0.282f, 1.0f); }
Color red() { return Color::srgba(1.0f, 0.357f, 0.278f, 1.0f); }
// The remainder keeps the index inside the table: seat 5 takes the colour of seat 1.
Color seat_colour(std::uint32_t seat) {
    static constexpr float SEATS[4][3] = {
        {0.898f, 0.282f, 0.302f}, {0.243f, 0.557f, 0.969f}, {0.275f, 0.725f, 0.357f}, {0.949f, 0.702f, 0.239f}};
    const auto& c = SEATS[seat % 4];
    return Color::srgba(c[0], c[1], c[2], 1.0f);
}
Color idle_fill() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.95f); }
Color idle_edge() { return Color::srgba(1.0f, 0.776f, 0.227f, 0.25f); }
Color lit_fill() { return Color::srgba(0.16f, 0.30f, 0.62f, 0.98f); }
// The alpha swings between 0.70 and 1.00, one pulse taking 2π/4, about 1.57 seconds.
Color lit_edge(float elapsed) { return Color::srgba(1.0f, 0.776f, 0.227f, 0.85f + 0.15f * std::sin(4.0f * elapsed)); }

std::string_view teams_key(std::uint64_t teams) {
    static constexpr std::array<std::string_view, 3> KEYS{"teams-free-for-all", "teams-two-vs-two", "teams-one-vs-three"};
    // Numbers past the table wrap round: 4 gives index 1, "teams-two-vs-two".
    return KEYS[teams % 3];
}

std::string status_text(const net::Online& online) {
    namespace st = net::state;
    // A known account wins over the connection state, which is then not looked at.
    if (online.me)
        return i18n::tr("lobby-signed-in", platform::fluent::Args{{"name", net::shown_text(online.me->name, net::ACCOUNT_CHARS)}});
    // A state that none of the branches names gives an empty text, and build_panel then leaves the
    // status line out.
    return std::visit(
        [](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            // The lambda takes a const reference, so T has to be the decayed type for these exact
            // comparisons to match.
            if constexpr (std::is_same_v<T, st::LoggedOut>) return i18n::tr("net-logged-out");
            else if constexpr (std::is_same_v<T, st::LoggingIn>) return i18n::tr("net-logging-in");
            else if constexpr (std::is_same_v<T, st::Connecting>) return i18n::tr("net-connecting");
            else if constexpr (std::is_same_v<T, st::Online>) return i18n::tr("net-online");
            else if constexpr (std::is_same_v<T, st::Lost>) return i18n::tr("net-lost");
            else if constexpr (std::is_same_v<T, st::Refused>)
                return i18n::tr("net-refused",
                                platform::fluent::Args{{"why", net::service_text(s.reason.code, s.reason.text, {})}});
            else return {};
        },
        online.state);
}

// Everything the panel shows, gathered once per frame.
struct View {
    std::vector<LobbyButton> buttons;
    bool host = false;
    net::Settings settings;
    std::vector<MemberRow> rows;
    // The seat of the row at the same index in rows; fingerprint and build_panel read both lists
    // with one counter.
    std::vector<std::uint32_t> seats;
    // Title and subtitle of the button at the same index in buttons.
    std::vector<std::pair<std::string, std::string>> texts;
    std::string status;
    std::string code;
    // Filled only for a member who is not the host, who sees the chosen game as a line of text.
    std::string summary;
    std::string notice;
};

// Reads the resources without changing them. Without a group the rows, seats, code and summary
// stay empty, while buttons, texts and status are still filled.
View gather(const menu::TitleMenu& menu, const net::Online& online, const Lobby& lobby, const show::BoardGame* game) {
    View v;
    v.buttons = lobby_buttons(online, menu.single);
    // Group and account are tested before they are read; without either one, this player is not
    // the host.
    v.host = online.group && online.me && online.group->leader == online.me->id;
    v.settings = net::Settings::deserialize(online.group, net::Settings{});
    if (online.group) {
        v.code = online.group->code;
        std::vector<std::optional<std::uint64_t>> wishes;
        for (const auto* m : seated_members(*online.group)) {
            v.rows.push_back(member_row(*m, online.group->leader));
            const bool own = online.me && m->player.id == online.me->id;
            // This player's own wish comes from the local menu instead of the member record, so a
            // new choice counts at once. The other wishes come from their states and may be empty.
            wishes.push_back(own ? std::optional<std::uint64_t>(menu.seat) : v.rows.back().state.seat);
        }
        // Called once all wishes are in, since one member's seat can depend on what the others
        // wish for.
        v.seats = assign_seats(wishes);
        if (!v.host) {
            // A minigame id that minigame_kind does not know ends up like no minigame at all: the
            // summary then tells rounds and board.
            const auto kind = v.settings.single ? minigame_kind(*v.settings.single) : std::nullopt;
            if (kind) {
                v.summary = minigame::kind_label(static_cast<minigame::MgKind>(*kind)) + "  \u00B7  " +
                            i18n::tr(teams_key(v.settings.kind));
            } else {
                v.summary = i18n::tr("lobby-rounds", platform::fluent::Args{{"n", std::int64_t{v.settings.rounds}}});
                // A board id that is not built in just leaves the board's name out of the summary.
                if (const auto board = builtin_board(v.settings.board)) v.summary += "  \u00B7  " + board->name;
            }
        }
    }
    // The context holds references to the resources, so it is used within this call only; the View
    // keeps finished strings. The level comes from the group's settings, while the other choices
    // are read from the menu and lobby.
    ButtonContext context{online, menu, lobby, game ? game->rules.board.name : std::string(), builtin_boards().size(),
                          v.settings.level};
    v.texts = button_texts(v.buttons, context);
    v.status = status_text(online);
    if (online.notice) v.notice = online.notice->text;
    return v;
}

// Joins everything that should cause a rebuild into one string. It is compared only with an
// earlier result of this function and never parsed, so the format may change freely as long as
// different content gives different text.
std::string fingerprint(const View& v, const net::Online& online) {
    std::string rows;
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
        const MemberRow& r = v.rows[i];
        // The muted list lives outside the View but adds a line to a member's row, so it has to be
        // looked up here as well.
        const bool muted = std::find(online.muted.begin(), online.muted.end(), r.id) != online.muted.end();
        // The whole state goes in, so a changed hero, ready flag or build each rebuilds the panel.
        // After the state, a leader Ann with id 7 on seat 0 reads "Ann,7,L,,0;" and a muted Ben
        // with id 9 on seat 2 reads "Ben,9,,M,2;".
        rows += r.state.to_json().dump() + "," + r.name + "," + std::to_string(r.id) + (r.leader ? ",L" : ",") +
                (muted ? ",M" : ",") + "," + std::to_string(v.seats[i]) + ";";
    }
    std::string buttons;
    for (const auto& [title, subtitle] : v.texts) buttons += title + "/" + subtitle + ";";
    // The language number comes first, because the same View must be drawn anew after a language
    // change. It is also never empty, so the result never is, and lobby_ui can use the empty
    // string for "nothing built".
    const std::string parts[] = {std::to_string(i18n::current_language.load()), v.status, v.code, v.summary, rows,
                                 buttons, v.settings.to_json().dump(), v.notice, v.host ? "host" : "member"};
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += "|";
        out += p;
    }
    return out;
}

// Texts are ignored by picking, so the pointer reaches the button or seat row that holds them.
void line(engine::ChildSpawner& parent, std::string text, float size, Color colour,
          hud::FontRole role = hud::FontRole::Body) {
    hud::spawn_text(parent, std::move(text), size, colour, role).insert(engine::ui::Pickable::ignore());
}

// A null row stands for a seat without a member and is drawn as a bot's.
void seat_row(engine::ChildSpawner& parent, std::uint32_t seat, const MemberRow* row, const net::Online& online,
              const portrait::Portraits* portraits) {
    using namespace engine::ui;
    Node node;
    node.flex_direction = FlexDirection::Row;
    node.align_items = AlignItems::Center;
    node.column_gap = Val::px(12);
    node.padding = UiRect::all(Val::px(6));
    // Only one side has a width, so the seat colour shows as a stripe and not as a frame.
    node.border = UiRect{Val::px(6), Val::px(0), Val::px(0), Val::px(0)};
    auto entity = parent.spawn(node, BorderColor::all(seat_colour(seat)), BackgroundColor{Color::srgba(0, 0, 0, 0.3f)});
    // With no known account, each member counts as another player.
    const bool other = row && !(online.me && online.me->id == row->id);
    // Only other members' rows react to a click. The row of this player and the bots' rows get
    // neither the member data nor the observer.
    if (other) {
        // Carries the full account name, whereas the row's own text shows the short one.
        entity.insert(LobbyMember{row->name, row->id});
        entity.insert(Hovered{false});
        entity.insert(Interaction::None);
        entity.observe(&playermenu::on_member_click);
    }
    entity.with_children([&](engine::ChildSpawner& inside) {
        // Portraits are indexed by seat, not by hero; until the one for this seat is ready the row
        // has words only.
        if (portraits && portraits->ready[seat]) {
            Node picture;
            picture.width = Val::px(56);
            picture.height = Val::px(56);
            ImageNode image;
            image.image = portraits->images[seat].id();
            inside.spawn(picture, image, Pickable::ignore());
        }
        Node words;
        words.flex_direction = FlexDirection::Column;
        inside.spawn(words, Pickable::ignore()).with_children([&](engine::ChildSpawner& text) {
            if (!row) {
                line(text, "Bot", 20.0f, grey(), hud::FontRole::Title);
                line(text, i18n::tr("lobby-free-seat"), 15.0f, grey());
                // Must leave here, as everything below reads through row.
                return;
            }
            line(text,
                 row->leader ? i18n::tr("lobby-name-host", platform::fluent::Args{{"name", row->short_name}})
                             : row->short_name,
                 22.0f, light(), hud::FontRole::Title);
            // The hero number comes from the member's state, so the remainder keeps it inside the
            // table.
            line(text, i18n::tr(world::HEROES[row->state.hero % world::HEROES.size()].key), 16.0f, grey());
            if (std::find(online.muted.begin(), online.muted.end(), row->id) != online.muted.end())
                line(text, i18n::tr("lobby-muted"), 13.0f, red());
            // The build is compared before the ready flag counts: a member on another build reads
            // as "other version" even when ready. The leader has no waiting text and reads as
            // ready whenever the builds match.
            const bool same = row->state.v == build_id();
            if (row->leader) line(text, i18n::tr(same ? "lobby-ready" : "lobby-other-version"), 14.0f, same ? green() : red());
            else if (!same) line(text, i18n::tr("lobby-other-version"), 14.0f, red());
            else if (row->state.ready) line(text, i18n::tr("lobby-ready"), 14.0f, green());
            else line(text, i18n::tr("lobby-waiting"), 14.0f, grey());
        });
    });
}

// Spawns the whole panel and returns its root, which lobby_ui keeps so that it can despawn the
// panel later. The focus and the time are needed only to give new buttons their right colours from
// the start.
engine::Entity build_panel(engine::Commands& commands, const View& v, const net::Online& online,
                           const portrait::Portraits* portraits, std::uint64_t focus, float elapsed) {
    using namespace engine::ui;
    // Where the new-game panel stands, right of the hero and its panels.
    Node root;
    root.position_type = PositionType::Absolute;
    root.right = Val::px(menu::SIDE_PANEL_RIGHT);
    root.top = Val::px(PANEL_TOP);
    root.width = Val::px(menu::SIDE_PANEL_WIDTH);
    root.padding = UiRect::all(Val::px(22));
    root.border = UiRect::all(Val::px(3));
    root.flex_direction = FlexDirection::Column;
    root.row_gap = Val::px(6);
    root.align_items = AlignItems::Stretch;
    auto panel = commands.spawn(LobbyRoot{}, engine::Visibility::Inherited, root, BackgroundColor{Color::srgba(0.02f, 0.03f, 0.08f, 0.82f)},
                                BorderColor::all(idle_edge()), GlobalZIndex{PANEL_Z});
    panel.with_children([&](engine::ChildSpawner& inside) {
        line(inside, i18n::tr("lobby-label"), 15.0f, gold(), hud::FontRole::Heavy);
        if (!v.status.empty()) line(inside, v.status, 16.0f, grey());
        if (online.group) {
            line(inside, i18n::tr("lobby-code-label"), 14.0f, grey());
            line(inside, v.code, 48.0f, gold(), hud::FontRole::Title);
            if (!v.host) line(inside, v.summary, 18.0f, light());
            // Members are drawn first in row order, then the free seats in rising order. With
            // members on seats 2 and 0, the rows show seats 2, 0, 1, 3.
            std::array<bool, 4> taken{};
            for (std::size_t i = 0; i < v.rows.size(); ++i) {
                seat_row(inside, v.seats[i], &v.rows[i], online, portraits);
                taken[v.seats[i]] = true;
            }
            for (std::uint32_t s = 0; s < 4; ++s)
                if (!taken[s]) seat_row(inside, s, nullptr, online, portraits);
        }
        for (std::size_t i = 0; i < v.buttons.size(); ++i) {
            Node node;
            node.flex_direction = FlexDirection::Column;
            node.padding = UiRect::axes(Val::px(18), Val::px(8));
            node.border = UiRect::all(Val::px(3));
            // The index stored on the button is the one lobby_ui later compares with the focus, so
            // both places light the same button.
            const bool lit = i == focus;
            inside
                .spawn(node, BorderRadius::all(10), BackgroundColor{lit ? lit_fill() : idle_fill()},
                       BorderColor::all(lit ? lit_edge(elapsed) : idle_edge()),
                       LobbyButtonIndex{i}, Hovered{false}, Interaction::None)
                .with_children([&](engine::ChildSpawner& words) {
                    line(words, v.texts[i].first, 26.0f, light(), hud::FontRole::Title);
                    line(words, v.texts[i].second, 14.0f, grey());
                });
        }
        if (online.notice) line(inside, v.notice, 16.0f, light());
    });
    // The root's id is enough to take the panel down again.
    return panel.id();
}

}  // namespace

MemberRow member_row(const qo::Member& member, std::uint64_t leader) {
    MemberRow row;
    // Filling in this build's id matters: a member who has not sent a state yet shows as waiting
    // and not as running another version.
    row.state = member.state.is_null() ? net::MemberState{0, false, build_id(), std::nullopt}
                                       : net::MemberState::deserialize(member.state);
    row.short_name = net::player_name(member.player.name, member.player.id);
    row.id = member.player.id;
    row.leader = member.player.id == leader;
    // The name as the account has it, kept beside the short form for the member menu.
    row.name = member.player.name;
    return row;
}

std::string_view level_text(std::uint64_t level) {
    // Any number other than 0 and 2, such as 1 or 7, reads as normal.
    return level == 0 ? "level-easy" : level == 2 ? "level-hard" : "level-normal";
}

std::string framed(std::string_view value) { return "\u00AB  " + std::string(value) + "  \u00BB"; }

// Each case adds exactly one pair, so result i belongs to button i. A new kind of button must add
// its pair too, or the texts after it would move to the wrong buttons.
std::vector<std::pair<std::string, std::string>> button_texts(const std::vector<LobbyButton>& buttons,
                                                              const ButtonContext& c) {
    using platform::fluent::Args;
    // A missing level counts as 1, normal. The text is made once because both the level and the
    // ready button use it.
    const std::string level = i18n::tr(level_text(c.level.value_or(1)));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& b : buttons) {
        switch (b.what) {
            case Button::LogIn: out.emplace_back(i18n::tr("lobby-log-in"), i18n::tr("lobby-log-in-sub")); break;
            case Button::Create: out.emplace_back(i18n::tr("lobby-create"), i18n::tr("lobby-create-sub")); break;
            case Button::Code: {
                // Works on a copy, so the padding stays out of the typed code. An entry two
                // characters short ends in "__".
                std::string code = c.lobby.code;
                while (code.size() < CODE_LENGTH) code.push_back('_');
                out.emplace_back(i18n::tr("lobby-code", Args{{"code", code}}), i18n::tr("lobby-code-sub"));
                break;
            }
            case Button::Join: {
                const auto& lobbies = c.online.lobbies;
                // The button knows only the lobby's code; the details are looked up in the current
                // list. If the lobby is no longer listed, the code itself is the title.
                const auto it = std::find_if(lobbies.begin(), lobbies.end(), [&](const auto& l) { return l.code == b.code; });
                if (it == lobbies.end()) out.emplace_back(b.code, std::string());
                else
                    out.emplace_back(net::listing_line(it->listing),
                                     i18n::tr("lobby-join", Args{{"free", std::int64_t{it->free}}, {"seats", std::int64_t{4}}}));
                break;
            }
            case Button::Rounds: {
                // The menu's value is an index into the choices, held at the last one when too
                // large.
                const auto n = ROUND_CHOICES[std::min<std::size_t>(c.menu.rounds, ROUND_CHOICES.size() - 1)];
                out.emplace_back(framed(i18n::tr("lobby-rounds", Args{{"n", std::int64_t{n}}})), i18n::tr("lobby-rounds-sub"));
                break;
            }
            case Button::Board:
                // The frame appears only if there is more than one board to choose from.
                out.emplace_back(c.board_count > 1 ? framed(c.board_name) : c.board_name, i18n::tr("lobby-board-sub"));
                break;
            case Button::Minigame:
                out.emplace_back(framed(c.menu.single ? minigame::kind_label(static_cast<minigame::MgKind>(c.menu.kind)) : ""),
                                 i18n::tr("lobby-minigame-sub"));
                break;
            case Button::Kind: out.emplace_back(framed(i18n::tr(teams_key(c.menu.teams))), i18n::tr("lobby-kind-sub")); break;
            case Button::Level: out.emplace_back(framed(level), i18n::tr("settings-minigames")); break;
            case Button::Public:
                out.emplace_back(i18n::tr(c.lobby.public_ ? "lobby-public-on" : "lobby-public-off"), i18n::tr("lobby-public-sub"));
                break;
            case Button::Ready:
                out.emplace_back(i18n::tr(c.lobby.ready ? "lobby-ready-yes" : "lobby-ready-no"),
                                 i18n::tr("lobby-ready-sub", Args{{"level", level}}));
                break;
            case Button::Start:
                // Here all_ready only picks the subtitle; the button is listed and titled the same
                // either way.
                out.emplace_back(i18n::tr(c.menu.single ? "lobby-start-minigame" : "lobby-start-game"),
                                 i18n::tr(all_ready(c.online) ? "lobby-start-sub" : "lobby-wait-sub"));
                break;
            case Button::Leave: out.emplace_back(i18n::tr("lobby-leave"), std::string()); break;
            case Button::Back: out.emplace_back(i18n::tr("lobby-back"), std::string()); break;
        }
    }
    return out;
}

// Either takes the panel down or brings it up to date, then colours the buttons. Panel and
// fingerprint in Lobby change together: an empty fingerprint goes with no panel.
void lobby_ui(engine::Res<menu::TitleMenu> menu, engine::Res<net::Online> online, engine::ResMut<Lobby> lobby,
              std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<portrait::Portraits>> portraits,
              engine::Res<engine::Time> time, std::optional<engine::Res<world::SetUpState>> board,
              LobbyButtonLooks buttons, engine::Commands commands) {
    // The panel also waits for the board's set-up to be ready, not just for the menu to reach the
    // online screen.
    const bool shown = menu.get().screen == menu::SCREEN_ONLINE && board && board->get().ready;
    if (!shown) {
        if (const auto panel = lobby.get().panel) {
            // The entity may already have been removed elsewhere, so it is looked up before it is
            // despawned.
            if (commands.world().contains(*panel)) commands.entity(*panel).despawn();
            lobby->panel.reset();
        }
        // Clearing forces a rebuild when the screen is next shown, even if nothing in it has
        // changed by then.
        if (!lobby.get().fingerprint.empty()) lobby->fingerprint.clear();
        return;
    }
    const float elapsed = time.get().elapsed_secs();
    const std::uint64_t focus = lobby.get().selected;
    // Without a running board game a null pointer goes in, and gather uses an empty board name.
    const View view = gather(menu.get(), online.get(), lobby.get(), game ? &game->get() : nullptr);
    std::string print = fingerprint(view, online.get());
    if (print != lobby.get().fingerprint) {
        // The old panel goes before its id is overwritten; afterwards nothing here could find it,
        // and two panels would stand on top of each other.
        if (const auto panel = lobby.get().panel; panel && commands.world().contains(*panel)) commands.entity(*panel).despawn();
        lobby->fingerprint = std::move(print);
        lobby->panel = build_panel(commands, view, online.get(), portraits ? &portraits->get() : nullptr, focus, elapsed);
    }
    // The focused button is lit with the pulsing gold edge; one under the pointer only brightens.
    for (auto [button, fill, border, hovered] : buttons) {
        const bool lit = button.index == focus;
        // The hover component is optional in the query, and a button without it counts as not
        // hovered.
        const bool over = hovered && hovered->value;
        // Focus wins over hover for the fill, and the edge follows focus alone.
        screens::paint(fill, border, lit ? lit_fill() : over ? screens::hover_fill() : idle_fill(),
                       lit ? lit_edge(elapsed) : idle_edge());
    }
}

}  // namespace vakle::lobby
