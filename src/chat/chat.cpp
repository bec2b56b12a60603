/*
 * Takes typed keys into a single input line, sends it to the group and shows what the group
 * writes. type_chat owns the typing state in Chat and hands a finished line to Online without
 * showing it itself. show_chat reads the list in Online, passes each newly arrived line to the
 * stage's feed during a match, and draws the panel with the recent lines or the open input.
 * Chat::seen links one run to the next, so a line is handled once.
 */
#include "chat/chat.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <spdlog/spdlog.h>

#include "crashreport/report.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "lobby/typed.hpp"
#include "net/text.hpp"
#include "screens/screen_look.hpp"

namespace vakle::chat {

namespace {

using engine::NamedKey;

// One code point of UTF-8 from `at` (advanced past it); U+FFFD for a broken sequence.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A
    // continuation byte (0x80 to 0xBF) gives 0, as it cannot start a character.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        // Skips one byte only, so decoding picks up again at the next intact character and the
        // caller's loop still moves on.
        ++at;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte, 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

// Counts the bytes that are not continuation bytes, so C3 A9 counts as one. A character built from
// several code points counts as several.
std::size_t count_characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char b) {
        return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    }));
}

std::string trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    // A line of blanks only becomes empty, which type_chat relies on to send nothing for it.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}

// Empty when the local player sits in none of the match's seats; seat_colour then falls back to
// cream.
std::optional<std::size_t> own_seat(const net::Match& match) {
    for (std::size_t s = 0; s < match.seats.size(); ++s)
        if (match.seats[s] == match.me) return s;
    return std::nullopt;
}

show::Colour seat_colour(std::optional<std::size_t> seat) {
    static constexpr std::array<show::Colour, 4> SEATS{show::Colour{0.898f, 0.282f, 0.302f, 1.0f},
                                                       show::Colour{0.243f, 0.557f, 0.969f, 1.0f},
                                                       show::Colour{0.275f, 0.725f, 0.357f, 1.0f},
                                                       show::Colour{0.949f, 0.702f, 0.239f, 1.0f}};
    // The table has four colours, so an unknown sender and a seat from 4 up share the neutral feed
    // colour.
    if (!seat || *seat >= 4) return show::colours::FEED_CREAM;
    return SEATS[*seat];
}

std::string line_text(const net::ChatLine& line) {
    return (line.mine ? i18n::tr("board-you") : line.name) + ": " + line.text;
}

// An empty text is taken out of the layout, so it leaves no blank row or gap in the panel.
// show_chat applies the same rule whenever the text changes.
engine::ui::Node text_node(const std::string& text) {
    engine::ui::Node node;
    node.display = text.empty() ? engine::ui::Display::None : engine::ui::Display::Flex;
    return node;
}

}  // namespace

void append_typed(std::string& line, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = next_code_point(text, at);
        // The length is counted again for each character, so the limit also holds in the middle of
        // a long text. What no longer fits is dropped, and the characters before it stay.
        if (!net::printable(c) || count_characters(line) >= MAX_CHARACTERS) continue;
        line.append(text.substr(start, at - start));
    }
}

// Takes bytes off the end until a byte that is no continuation byte has gone: from 61 C3 A9 it
// removes A9 and C3 and leaves 61. An empty line stays as it is.
void remove_last(std::string& line) {
    while (!line.empty()) {
        const unsigned char last = static_cast<unsigned char>(line.back());
        line.pop_back();
        if ((last & 0xC0) != 0x80) return;
    }
}

std::vector<net::ChatLine> new_lines(std::uint64_t seen, const std::vector<net::ChatLine>& now) {
    std::vector<net::ChatLine> fresh;
    for (const auto& line : now)
        if (line.number > seen) fresh.push_back(line);
    return fresh;
}

void type_chat(engine::MessageReader<engine::KeyboardInput> reader,
               engine::Res<engine::ButtonInput<engine::KeyCode>> keys, std::optional<engine::Res<net::Online>> online,
               std::optional<engine::Res<net::Match>> match, std::optional<engine::Res<menu::TitleMenu>> title,
               std::optional<engine::Res<pause::GameMenu>> game_menu,
               std::optional<engine::Res<settings::SettingsUi>> settings,
               std::optional<engine::Res<boardpick::BoardPick>> board_pick,
               std::optional<engine::Res<playermenu::PlayerMenu>> player_menu, engine::ResMut<Chat> chat,
               engine::Commands commands) {
    // Read before any early return, so that keys pressed while the chat is closed or covered do
    // not turn up in the line later.
    const std::vector<engine::KeyboardInput> typed = lobby::collect_typed_keys(reader);
    const bool group = online && (*online)->group.has_value();
    const bool in_match = match.has_value();
    // In a match the title screen plays no part, but a match played alone has no chat. Outside a
    // match the group must be on the online screen.
    const bool usable = in_match ? group && !(*match)->alone
                                 : group && title && (*title)->screen == menu::SCREEN_ONLINE;
    if (!usable) {
        // A half-typed line is dropped when the group or the screen goes away. The check avoids
        // writing to Chat in each frame without a chat.
        if (chat.get().typing || !chat.get().input.empty()) {
            chat->typing = false;
            chat->input.clear();
        }
        return;
    }
    // A page over the chat has the input: what is typed meanwhile goes nowhere.
    const bool page_over = (game_menu && (*game_menu)->open) || (settings && (*settings)->open) ||
                           (board_pick && (*board_pick)->open) || (player_menu && (*player_menu)->name);
    // Leaves `typing` and the input untouched, so an open line goes on where it was once the page
    // closes. The input is not taken either, as the page needs it.
    if (page_over) return;
    if (!chat.get().typing) {
        const auto& held = keys.get();
        const bool open = in_match ? held.just_pressed(engine::KeyCode::KeyT)
                                   : held.any_just_pressed({engine::KeyCode::Enter, engine::KeyCode::NumpadEnter});
        if (!open) return;
        chat->typing = true;
        chat->input.clear();
        // Already taken on the opening press, so the same key does not also act in the game. The
        // return leaves that press out of the line; otherwise each line opened with T would begin
        // with a "t".
        engine::take_input(commands, engine::Take::All);
        return;
    }
    Chat& c = *chat;
    for (const engine::KeyboardInput& key : typed) {
        if (key.state != engine::ButtonState::Pressed) continue;
        switch (key.logical_key.named) {
            case NamedKey::Character:
                append_typed(c.input, key.text.empty() ? key.logical_key.character : key.text);
                break;
            case NamedKey::Space: append_typed(c.input, " "); break;
            case NamedKey::Backspace: remove_last(c.input); break;
            case NamedKey::Enter: {
                const std::string line = trimmed(c.input);
                if (!line.empty() && online) (*online)->send_chat(line);
                c.typing = false;
                c.input.clear();
                break;
            }
            case NamedKey::Escape:
                c.typing = false;
                c.input.clear();
                break;
            default: break;
        }
        // Keys that arrive in the same frame after Enter or Escape are dropped, so they do not
        // land in the line just cleared.
        if (!c.typing) break;
    }
    // The open input takes every source: no key, pad or mouse press reaches the game under it.
    engine::take_input(commands, engine::Take::All);
}

// First handles new lines, then makes the panel if there is none, then works out what each part
// should show and writes only the differences.
void show_chat(engine::ResMut<Chat> chat, std::optional<engine::Res<net::Online>> online,
               std::optional<engine::Res<net::Match>> match, std::optional<engine::Res<menu::TitleMenu>> title,
               engine::Res<engine::Time> time, std::optional<engine::ResMut<show::Stage>> stage, ChatNodes nodes,
               engine::Commands commands) {
    using namespace engine::ui;
    static const std::vector<net::ChatLine> NO_LINES;
    const std::vector<net::ChatLine>& list = online ? (*online)->chat : NO_LINES;
    const auto fresh = new_lines(chat.get().seen, list);
    if (match && stage) {
        const auto mine = own_seat(match->get());
        for (const net::ChatLine& line : fresh) {
            std::optional<std::size_t> seat = mine;
            if (!line.mine) {
                seat.reset();
                for (std::size_t s = 0; s < (*match)->seats.size(); ++s)
                    if ((*match)->seats[s] == line.from) {
                        seat = s;
                        break;
                    }
            }
            // Logged under its own tag, which a crash report leaves out.
            spdlog::info("{}{}", crashreport::CHAT_LOG_TAG, line_text(line));
            (*stage)->push_feed(line_text(line), seat_colour(seat), false);
        }
    }
    // Advances outside a match too, so lines already read in the lobby are not poured into the
    // feed when a match starts.
    if (!fresh.empty()) chat->seen = fresh.back().number;

    // Made once and reused for lobby and match. The spawn is deferred, so its parts reach `nodes`,
    // and with it their text and place, in a later run.
    if (!chat.get().panel) {
        Node panel;
        panel.position_type = PositionType::Absolute;
        panel.width = Val::px(600);
        panel.padding = UiRect::axes(Val::px(14), Val::px(10));
        panel.border = UiRect::all(Val::px(2));
        panel.flex_direction = FlexDirection::Column;
        panel.row_gap = Val::px(4);
        auto root = commands.spawn(panel, BorderRadius::all(12),
                                   BackgroundColor{Color::srgba(0.031f, 0.059f, 0.149f, 0.85f)},
                                   BorderColor::all(Color::srgba(1.0f, 0.776f, 0.227f, 0.35f)), GlobalZIndex{60},
                                   UiVisibility{UiVisibility::Mode::Hidden}, ChatUi{0});
        root.with_children([&](engine::ChildSpawner& inside) {
            hud::spawn_text(inside, "", 16.0f, hud::cream(), hud::FontRole::Body).insert(ChatUi{1}).insert(text_node(""));
            hud::spawn_text(inside, "", 17.0f, hud::gold(), hud::FontRole::Body).insert(ChatUi{2}).insert(text_node(""));
        });
        chat->panel = root.id();
    }

    const bool lobby = !match && title && (*title)->screen == menu::SCREEN_ONLINE && online && (*online)->group;
    std::string lines;
    if (lobby) {
        // With 12 lines this starts at 7 and shows 7 to 11; with five or fewer it starts at 0,
        // which also keeps the unsigned subtraction from wrapping.
        const std::size_t from = list.size() > LOBBY_LINES ? list.size() - LOBBY_LINES : 0;
        for (std::size_t i = from; i < list.size(); ++i) lines += (i > from ? "\n" : "") + line_text(list[i]);
        if (lines.empty()) lines = i18n::tr("chat-empty");
    }
    // Half a second on, half a second off: 3.2 s gives floor(6.4) = 6, on; 3.6 s gives 7, off.
    const bool blink_on = static_cast<std::int64_t>(std::floor(2.0 * time->elapsed_secs_f64())) % 2 == 0;
    const std::string input =
        chat.get().typing
            ? i18n::tr("chat-say", platform::fluent::Args{{"text", chat.get().input}}) + (blink_on ? "|" : " ")
            : std::string();
    const bool visible = lobby || (match && chat.get().typing);

    for (auto [part, node, visibility, text] : nodes) {
        if (part.part == 0) {
            const auto mode = visible ? UiVisibility::Mode::Visible : UiVisibility::Mode::Hidden;
            if (visibility && visibility.get().mode != mode) visibility->mode = mode;
            Node placed = node.get();
            // The one panel changes corners, so the two sides not in use must go back to auto;
            // left set, they would still pull on it after a switch between lobby and match.
            if (lobby) {
                placed.left = Val::auto_();
                placed.top = Val::auto_();
                placed.right = Val::px(90);
                placed.bottom = Val::px(24);
            } else {
                placed.left = Val::px(16);
                placed.top = Val::px(470);
                placed.right = Val::auto_();
                placed.bottom = Val::auto_();
            }
            node.set_if_neq(std::move(placed));
            continue;
        }
        if (!text) continue;
        const std::string& want = part.part == 1 ? lines : input;
        if (text.get().text != want) text->text = want;
        Node shown = node.get();
        shown.display = want.empty() ? Display::None : Display::Flex;
        node.set_if_neq(std::move(shown));
    }
}

}  // namespace vakle::chat
