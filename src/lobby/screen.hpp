// The lobby screen: one panel of the title menu, rebuilt when what it shows changes, its buttons
// coloured every frame by focus and hover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "lobby/lobby.hpp"
#include "lobby/member.hpp"
#include "portrait/portraits.hpp"
#include "world/board.hpp"


namespace vakle::lobby {

// The panel's root node.
struct LobbyRoot {};

// One seat row's member: its state (a null state reads as no seat wish, this build, hero 0,
// not ready), names, id and whether it leads the group.
struct MemberRow {
    net::MemberState state;
    std::string short_name;
    std::uint64_t id = 0;
    bool leader = false;
    std::string name;
    bool operator==(const MemberRow&) const = default;
};

MemberRow member_row(const quorvex_online::Member& member, std::uint64_t leader);

// "level-easy", "level-normal" or "level-hard".
std::string_view level_text(std::uint64_t level);

// What the texts of the buttons depend on besides the list.
struct ButtonContext {
    const net::Online& online;
    const menu::TitleMenu& menu;
    const Lobby& lobby;
    std::string board_name;       // the current board's name
    std::size_t board_count = 1;  // built-in boards
    std::optional<std::uint8_t> level;  // the group settings' level
};

// The title and subtitle of each button.
std::vector<std::pair<std::string, std::string>> button_texts(const std::vector<LobbyButton>& buttons,
                                                              const ButtonContext& context);

// A value framed by guillemets: "«  value  »".
std::string framed(std::string_view value);

using LobbyButtonLooks = engine::Query<const LobbyButtonIndex, engine::ui::BackgroundColor, engine::ui::BorderColor,
                                       engine::Opt<const engine::ui::Hovered>>;

// The lobby screen's engine system.
void lobby_ui(engine::Res<menu::TitleMenu> menu, engine::Res<net::Online> online, engine::ResMut<Lobby> lobby,
              std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<portrait::Portraits>> portraits,
              engine::Res<engine::Time> time, std::optional<engine::Res<world::SetUpState>> board,
              LobbyButtonLooks buttons, engine::Commands commands);

}  // namespace vakle::lobby
