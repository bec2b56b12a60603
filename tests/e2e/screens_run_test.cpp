// The screens a player sees, in this process on the synthetic install with a hidden window of
// 1280 x 720: the install screen, the loading page, the title, the minigame menu, the settings,
// the online lobby as host and as a member (joined by the code typed in, at a game-service double
// in this process), the new game with its hero, the board with its HUD (a prompt, the shop), the
// game menu, a minigame's intro, play and results, and the podium. Each is checked by the layout
// check at 1280 x 720 and again at 1920 x 1080, 1280 x 800 and 1024 x 768 (the window made that
// size for a few frames); the main ones are pictured at 1280 x 720. On the lists and grids the
// pointer is put over a button that has not the focus: it shows a look of its own, told apart
// from the focused one and from the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "shell/app.hpp"
#include "chat/chat.hpp"
#include "choice/choice.hpp"
#include "devtools/shots.hpp"
#include "engine/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/message.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "hud/dice_box.hpp"
#include "hud/layout.hpp"
#include "common/i18n.hpp"
#include "install/install.hpp"
#include "jail/cut.hpp"
#include "lobby/lobby.hpp"
#include "lobby/screen.hpp"
#include "screens/loadscreen.hpp"
#include "menu/drive.hpp"
#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "minigame/minigame.hpp"
#include "net/online.hpp"
#include "quorvex_online/client.hpp"
#include "screens/pause.hpp"
#include "platform/os/paths.hpp"
#include "podium/podium.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "in_process.hpp"
#include "run.hpp"
#include "common/settings.hpp"
#include "screens/settingsui.hpp"
#include "shop/shop.hpp"
#include "snapshot/painter.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "shell/startup.hpp"
#include "support/gameservice/service.hpp"
#include "support/http/server.hpp"
#include "support/ui_check.hpp"
#include "support/workdir.hpp"
#include "support/xvfb.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using engine::Entity;
using engine::World;
using support::ui_check::Overlap;

// The panels of the game's screens by the components that mark them.
std::optional<std::string> panel_name(const World& w, Entity e) {
    using vakle::hud::Panel;
    if (const auto* p = w.get<Panel>(e)) {
        switch (p->kind) {
            case Panel::Kind::Seat: return "hud.seat-card-" + std::to_string(p->seat);
            case Panel::Kind::TopBar: return "hud.top-bar";
            case Panel::Kind::Feed: return "hud.feed";
            case Panel::Kind::Banner: return "hud.banner";
            case Panel::Kind::Prompt: return "hud.prompt";
            case Panel::Kind::Results: return "hud.results";
        }
    }
    if (w.has<vakle::hud::DiceBox>(e)) return "hud.dice-box";
    if (w.has<vakle::hud::FloaterText>(e)) return "hud.floater";
    if (const auto* p = w.get<vakle::menu::MenuPanel>(e)) {
        switch (p->screen) {
            case vakle::menu::SCREEN_NEW_GAME: return "menu.new-game";
            case vakle::menu::SCREEN_MINIGAMES: return "menu.minigames";
            default: return "menu.panel-" + std::to_string(p->screen);
        }
    }
    if (w.has<vakle::menu::HeroPanel>(e)) {
        // The colour panel holds the swatches.
        std::vector<Entity> todo{e};
        while (!todo.empty()) {
            const Entity at = todo.back();
            todo.pop_back();
            if (w.has<vakle::menu::SeatSwatch>(at)) return "menu.colour";
            if (const auto* kids = w.get<engine::Children>(at)) todo.insert(todo.end(), kids->list.begin(), kids->list.end());
        }
        return "menu.hero";
    }
    if (const auto* c = w.get<vakle::chat::ChatUi>(e); c && c->part == 0) return "chat";
    if (const auto* s = w.get<vakle::shop::ShopUi>(e); s && s->kind == vakle::shop::ShopUi::Kind::Panel) return "shop";
    if (const auto* c = w.get<vakle::choice::ChoiceUi>(e)) {
        using K = vakle::choice::ChoiceUi::Kind;
        if (c->kind == K::MoonPanel) return "choice.moon";
        if (c->kind == K::JailPanel) return "choice.stockade";
        if (c->kind == K::TurnBar) return "choice.turn-bar";
    }
    if (w.has<vakle::lobby::LobbyRoot>(e)) return "lobby";
    if (w.has<vakle::settings::SettingsToggle>(e)) return "settings.corner-button";
    if (const auto* ui = w.resource<vakle::settings::SettingsUi>(); ui && ui->panel == e) return "settings";
    if (const auto* l = w.get<vakle::loadscreen::LoadUi>(e); l && *l == vakle::loadscreen::LoadUi::Root) return "loading";
    return std::nullopt;
}

// Panels that their parts of the game place one over the other.
const std::vector<Overlap> ALLOWED_OVERLAPS = {
    {"shop", "hud.feed", "the shop window (1080 px wide at the middle, top 20 %) is drawn over the HUD"},
    {"shop", "hud.dice-box", "the dice box hangs over the rolling pawn in the 3-D view, below the windows"},
    {"shop", "hud.floater", "the floaters rise from the pawns in the 3-D view, below the windows"},
};

// Nodes whose design lets them be cut: the loading picture covers the window and reaches past its
// top; the dice box and the floaters follow points of the 3-D view, which may lie off screen.
bool cut_by_design(const World& w, Entity e) {
    if (const auto* l = w.get<vakle::loadscreen::LoadUi>(e); l && *l == vakle::loadscreen::LoadUi::Picture) return true;
    for (Entity up = e; !up.is_null(); up = w.parent_of(up))
        if (w.has<vakle::hud::DiceBox>(up) || w.has<vakle::hud::FloaterText>(up)) return true;
    return false;
}

struct Shot {
    std::string name;
    fs::path file;
};

// What the driver does next, and what it saw.
struct Screens {
    enum class Step {
        InstallScreen, Loading, Title, NewGame, Minigames, Settings, LobbyHost, LobbyJoin, LobbyMember, Start, Prompt,
        Shop, GameMenu, Intro, Play, Results, Podium, Done
    };
    Step step = Step::InstallScreen;
    int frame = 0;
    int step_frame = 0;       // the frame the step began
    double step_time = 0.0;   // seconds of game time in the step
    // The layout check in steps: checked at the first size, then the window made each further
    // size in turn for a few frames and checked there, then back to the first.
    std::size_t check_size = 0;  // the size checked next; 0: waiting for the screen
    int check_frames = 0;
    int held_frames = 0;  // frames the show has been held for the prompt's or the shop's check
    std::map<std::string, std::vector<std::string>> problems;  // by "screen at size"
    std::vector<std::string> checked;
    std::vector<Shot> shots;
    fs::path pictures;
    fs::path install_settings;
    std::string settings_text;
    bool start_now = false;
    std::optional<std::string> picture_now;
    std::vector<glm::vec2> place_bands;  // in the podium picture: points on the blocks' medal bands
    // The pointer over a button of a list that has not the focus, frame by frame: the button, and
    // the screens whose lists were looked at so.
    std::optional<Entity> hover_target;
    std::pair<std::optional<engine::ui::Color>, engine::ui::Color> hover_idle;  // its look before
    int hover_frames = 0;
    std::vector<std::string> hovered;
    // The lobby: the steps within a lobby screen, the keys still to press (each pressed in one
    // frame and released in the next), and what was seen there.
    int lobby_phase = 0;
    std::deque<engine::KeyboardInput> keys;
    std::optional<engine::KeyboardInput> key_down;
    std::optional<std::string> short_code_hint;  // the notice under a code of five characters
    std::optional<std::string> whole_code_hint;  // the notice once the sixth was typed
    std::optional<std::string> focused_after_join;
    bool ready_after_confirm = false;
    bool in_group_after_confirm = false;
};

// The code of the group the other player makes at the double, which the lobby joins by typing it.
constexpr const char* OTHER_CODE = "KVR2SC";

// The window sizes each screen is checked at: 16:9 at two sizes, 16:10 and 4:3. The first is the
// window's own, where the pictures are taken.
constexpr std::array<glm::vec2, 4> SIZES{glm::vec2{1280.0f, 720.0f}, glm::vec2{1920.0f, 1080.0f},
                                         glm::vec2{1280.0f, 800.0f}, glm::vec2{1024.0f, 768.0f}};
constexpr int FRAME_LIMIT = 24000;
// A lobby step that waits this long waits for the service in vain.
constexpr int LOBBY_FRAME_LIMIT = 3000;

void resize(World& w, glm::vec2 size) {
    auto* windows = w.storage<engine::PrimaryWindow>();
    for (Entity e : windows ? windows->entities() : std::vector<Entity>{})
        if (auto window = w.get_mut<engine::Window>(e)) window->resolution.set(size.x, size.y);
}

glm::vec2 window_size(World& w) {
    auto* windows = w.storage<engine::PrimaryWindow>();
    for (Entity e : windows ? windows->entities() : std::vector<Entity>{})
        if (const auto* window = w.get<engine::Window>(e)) return {window->width(), window->height()};
    return {};
}

support::ui_check::Rules rules() {
    return {.panel_name = panel_name, .overlaps = ALLOWED_OVERLAPS, .cut_by_design = cut_by_design};
}

using Extra = std::vector<std::string> (*)(World&);

std::vector<std::string> checked(World& w, Extra extra) {
    std::vector<std::string> problems = support::ui_check::check(w, window_size(w), rules());
    if (extra)
        for (std::string& p : extra(w)) problems.push_back(std::move(p));
    return problems;
}

std::string size_text(glm::vec2 size) { return fmt::format("{:.0f} x {:.0f}", size.x, size.y); }

// Runs the layout check of the screen (and its own check, when it has one) at every size over
// several frames; true once done.
bool check_all(World& w, Screens& s, const std::string& screen, Extra extra = nullptr) {
    // The window has had three frames at the size (none for the first: it is the window's own).
    if (s.check_size > 0 && ++s.check_frames < 3) return false;
    s.check_frames = 0;
    if (s.check_size < SIZES.size()) {
        s.problems[screen + " at " + size_text(SIZES[s.check_size])] = checked(w, extra);
        ++s.check_size;
        resize(w, SIZES[s.check_size % SIZES.size()]);
        return false;
    }
    s.check_size = 0;
    s.checked.push_back(screen);
    return true;
}

bool visible(World& w, Entity e) {
    const auto* n = w.get<engine::ui::ComputedNode>(e);
    return n && n->visible && n->size.x > 0.0f;
}

template <class C>
bool any_visible(World& w) {
    auto* s = w.storage<C>();
    for (Entity e : s ? s->entities() : std::vector<Entity>{})
        if (visible(w, e)) return true;
    return false;
}

// Whether a visible element of the given kind stands (board panels, shop panels, turn bars).
template <class Ui>
bool ui_shown(World& w, typename Ui::Kind kind) {
    auto* s = w.storage<Ui>();
    for (Entity e : s ? s->entities() : std::vector<Entity>{})
        if (s->get(e)->kind == kind && visible(w, e)) return true;
    return false;
}

bool hud_shown(World& w, vakle::hud::Panel::Kind kind) { return ui_shown<vakle::hud::Panel>(w, kind); }

bool shop_shown(World& w) { return ui_shown<vakle::shop::ShopUi>(w, vakle::shop::ShopUi::Kind::Panel); }

// Whether the local seat's turn bar (roll or use an item) stands.
bool turn_bar_shown(World& w) { return ui_shown<vakle::choice::ChoiceUi>(w, vakle::choice::ChoiceUi::Kind::TurnBar); }

void next(Screens& s, Screens::Step step) {
    s.step = step;
    s.step_frame = s.frame;
    s.step_time = 0.0;
}

bool pictured(const Screens& s, const std::string& name) {
    return std::any_of(s.shots.begin(), s.shots.end(), [&](const Shot& shot) { return shot.name == name; });
}

// One screen: once `ready` holds (looked at only until its check has begun, so that the screen
// may move on meanwhile), the picture when it has a name, then the check at every size; true
// when all is done.
bool at_screen(World& w, Screens& s, bool ready, const std::string& screen, const std::string& picture = {},
               Extra extra = nullptr) {
    if (s.check_size == 0 && !ready) return false;
    if (s.check_size == 0 && !picture.empty() && !pictured(s, picture)) {
        s.picture_now = picture;
        return false;
    }
    return check_all(w, s, screen, extra);
}

// A board screen the game goes on under: once `ready` holds, the game clock is paused and the
// check at every size begins after three frames still (a pause takes hold from the next frame,
// and what the show raised in the frame of the pause reaches the interface a frame later); when
// `ready` fails before the check has begun, the game goes on and the hold begins anew. True when
// all is done, the clock running again.
bool at_held_screen(World& w, Screens& s, bool ready, const std::string& screen) {
    auto* clock = w.resource_ptr<engine::VirtualTime>();
    if (s.check_size == 0) {
        if (!ready) {
            clock->unpause();
            s.held_frames = 0;
            return false;
        }
        clock->pause();
        if (++s.held_frames < 3) return false;
    }
    if (!at_screen(w, s, true, screen)) return false;
    clock->unpause();
    s.held_frames = 0;
    return true;
}

// The orbit camera's matrices for the window.
std::optional<engine::render::CameraMatrices> orbit_view(World& w) {
    const glm::vec2 size = window_size(w);
    auto* orbits = w.storage<quorvex_render::camera::OrbitCamera>();
    for (Entity e : orbits ? orbits->entities() : std::vector<Entity>{}) {
        const auto* camera = w.get<engine::render::Camera>(e);
        const auto* at = w.get<engine::GlobalTransform>(e);
        if (camera && at) return engine::render::camera_matrices(camera->projection, at->matrix, size.x / size.y);
    }
    return std::nullopt;
}

// On the podium the award card leaves the winner in sight: the point as high as the tallest hero
// (2.47) above the winner's feet lies below the card on screen, through the orbit camera.
std::vector<std::string> winner_below_the_card(World& w) {
    constexpr float TALLEST_HERO = 2.47f;
    const auto* stage = w.resource<vakle::show::Stage>();
    if (!stage || !stage->final_ranking || stage->final_ranking->empty()) return {"the podium has no final places"};
    const std::size_t winner = stage->final_ranking->front();
    std::optional<glm::vec3> feet;
    auto* pawns = w.storage<vakle::world::Pawn>();
    for (Entity e : pawns ? pawns->entities() : std::vector<Entity>{})
        if (pawns->get(e)->seat == winner)
            if (const auto* at = w.get<engine::GlobalTransform>(e)) feet = at->translation();
    const std::optional<engine::render::CameraMatrices> view = orbit_view(w);
    const glm::vec2 size = window_size(w);
    std::optional<support::ui_check::Rect> card;
    auto* panels = w.storage<vakle::hud::Panel>();
    for (Entity e : panels ? panels->entities() : std::vector<Entity>{})
        if (panels->get(e)->kind == vakle::hud::Panel::Kind::Results && visible(w, e))
            card = support::ui_check::on_window(*w.get<engine::ui::ComputedNode>(e));
    if (!feet || !view || !card) return {"the podium lacks the winner's pawn, the orbit camera or the award card"};
    const auto head = engine::render::world_to_viewport(*view, size, *feet + glm::vec3(0.0f, TALLEST_HERO, 0.0f));
    if (!head) return {"the winner stands behind the podium camera"};
    if (head->y < card->y1 && head->x > card->x0 && head->x < card->x1)
        return {fmt::format("the award card (bottom at {:.0f}) covers the winner's head at {:.0f}, {:.0f}", card->y1,
                            head->x, head->y)};
    std::cout << "podium at " << size.x << " x " << size.y << ": the winner's head at " << head->y
              << ", the card's bottom at " << card->y1 << "\n";
    return {};
}

// Where the podium picture shows the medal band along the top of each block's place picture (its
// rows 0 to 28, at 320 pixels a yard): seven points across each block's front, in window pixels.
std::vector<glm::vec2> place_bands(World& w) {
    const auto* podium = w.resource<vakle::podium::Podium>();
    const auto view = orbit_view(w);
    if (!podium || !podium->centre || !view) return {};
    const glm::vec3 d = podium->facing;
    const glm::vec3 side = vakle::podium::side_of(d);
    std::vector<glm::vec2> points;
    for (const vakle::podium::Place& place : vakle::podium::PLACES)
        for (int k = -3; k <= 3; ++k) {
            const glm::vec3 at = *podium->centre + (place.side + 0.33f * static_cast<float>(k)) * side +
                                 glm::vec3(0.0f, place.height - 14.0f / 320.0f, 0.0f) + 1.1f * d;
            if (const auto seen = engine::render::world_to_viewport(*view, window_size(w), at)) points.push_back(*seen);
        }
    return points;
}

// The hero stands beside the start on the new-game screen, whose marker is hidden there.
std::vector<std::string> start_marker_hidden(World& w) {
    const auto* game = w.resource<vakle::show::BoardGame>();
    auto* markers = w.storage<vakle::world::SpaceMarker>();
    if (!game || !markers) return {"the board has no space markers"};
    for (Entity e : markers->entities()) {
        if (markers->get(e)->space != game->rules.board.start) continue;
        const auto* seen = w.get<engine::InheritedVisibility>(e);
        if (!seen || seen->visible) return {"the start space's marker is drawn on the new-game screen"};
        return {};
    }
    return {"the start space has no marker"};
}

// A key press: its key code, and for a letter or digit the character it types.
engine::KeyboardInput key_of(engine::KeyCode code, engine::NamedKey named, std::string text = {}) {
    engine::KeyboardInput k;
    k.key_code = code;
    k.logical_key = text.empty() ? engine::Key::of(named) : engine::Key::character_key(text);
    k.text = std::move(text);
    return k;
}

void type_text(Screens& s, std::string_view text) {
    for (const char c : text) {
        const auto code = c >= '0' && c <= '9'
                              ? static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Digit0) + (c - '0'))
                              : static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::KeyA) + (c - 'A'));
        s.keys.push_back(key_of(code, engine::NamedKey::Character, std::string(1, c)));
    }
}

// Presses the next queued key, or releases the one pressed last frame; true while keys are left.
bool press_keys(World& w, Screens& s) {
    auto* messages = w.resource_ptr<engine::Messages<engine::KeyboardInput>>();
    if (s.key_down) {
        engine::KeyboardInput up = *std::exchange(s.key_down, std::nullopt);
        up.state = engine::ButtonState::Released;
        up.text.clear();
        messages->write(up);
        return true;
    }
    if (s.keys.empty()) return false;
    s.key_down = s.keys.front();
    s.keys.pop_front();
    messages->write(*s.key_down);
    return true;
}

void point_at(World& w, std::optional<glm::vec2> at) {
    auto* windows = w.storage<engine::PrimaryWindow>();
    for (Entity e : windows ? windows->entities() : std::vector<Entity>{})
        if (auto window = w.get_mut<engine::Window>(e)) window->cursor_position = at;
}

// What a button looks like: its fill (none without one) and its edge.
std::pair<std::optional<engine::ui::Color>, engine::ui::Color> look_of(World& w, Entity e) {
    const auto* fill = w.get<engine::ui::BackgroundColor>(e);
    const auto* edge = w.get<engine::ui::BorderColor>(e);
    return {fill ? std::optional(fill->color) : std::nullopt, edge ? edge->sides[0] : engine::ui::Color::none()};
}

// The pointer over a shown button of the list (marked with C) that has not the focus: three frames
// later it must look other than the focused one and than it did before; a picture of it when named.
// True once looked at.
template <class C, class Focused>
bool hover_apart(World& w, Screens& s, const std::string& screen, Focused focused, const std::string& picture = {}) {
    std::vector<Entity> lit, others;
    auto* buttons = w.storage<C>();
    for (Entity e : buttons ? buttons->entities() : std::vector<Entity>{}) {
        if (!visible(w, e)) continue;
        (focused(w, *buttons->get(e)) ? lit : others).push_back(e);
    }
    // The list may be laid out a few frames after its screen counts as ready.
    if (lit.empty() && others.empty() && s.frame - s.step_frame < 300) return false;
    auto& problems = s.problems[screen + ", the pointer over a button"];
    if (lit.size() != 1 || others.empty()) {
        problems.push_back(fmt::format("{} focused and {} other buttons shown", lit.size(), others.size()));
        s.hovered.push_back(screen);
        return true;
    }
    if (!s.hover_target) {
        const auto rect = support::ui_check::on_window(*w.get<engine::ui::ComputedNode>(others.front()));
        if (!rect) {
            problems.push_back("the button to point at is not on the window");
            s.hovered.push_back(screen);
            return true;
        }
        s.hover_target = others.front();
        s.hover_idle = look_of(w, others.front());
        s.hover_frames = 0;
        point_at(w, glm::vec2{(rect->x0 + rect->x1) / 2.0f, (rect->y0 + rect->y1) / 2.0f});
        return false;
    }
    ++s.hover_frames;
    if (s.hover_frames < 3) return false;
    if (s.hover_frames == 3 && !picture.empty() && !pictured(s, picture)) {
        s.picture_now = picture;
        return false;
    }
    const Entity target = *s.hover_target;
    const auto* over = w.get<engine::ui::Hovered>(target);
    if (!over || !over->value) problems.push_back("the button under the pointer is not hovered");
    if (look_of(w, target) == look_of(w, lit.front())) problems.push_back("the hovered button looks like the focused one");
    if (look_of(w, target) == s.hover_idle) problems.push_back("the hovered button looks as it did before");
    point_at(w, std::nullopt);
    s.hover_target.reset();
    s.hovered.push_back(screen);
    return true;
}

bool looked_at(const Screens& s, const std::string& screen) {
    return std::find(s.hovered.begin(), s.hovered.end(), screen) != s.hovered.end();
}

// Every text of the install screen reads at 1280 x 720: at least 9 pixels high on the window.
std::vector<std::string> install_texts_readable(World& w) {
    const float scale = w.resource<engine::ui::UiScale>() ? w.resource<engine::ui::UiScale>()->value : 1.0f;
    std::vector<std::string> problems;
    auto* roots = w.storage<vakle::install::NoInstall>();
    std::vector<Entity> todo = roots ? roots->entities() : std::vector<Entity>{};
    while (!todo.empty()) {
        const Entity e = todo.back();
        todo.pop_back();
        if (const auto* kids = w.get<engine::Children>(e)) todo.insert(todo.end(), kids->list.begin(), kids->list.end());
        const auto* text = w.get<engine::ui::Text>(e);
        const auto* font = w.get<engine::ui::TextFont>(e);
        if (!text || text->text.empty() || !font || !visible(w, e)) continue;
        if (font->size * scale < 9.0f)
            problems.push_back(fmt::format("\"{}\" is {:.1f} px high", text->text.substr(0, 60), font->size * scale));
    }
    return problems;
}

// On the new-game and online screens the own hero stands clear of the big panel: points up its
// middle and across its shoulders, through the orbit camera, lie on the window and in no panel.
std::vector<std::string> hero_in_the_clear(World& w) {
    const auto* menu = w.resource<vakle::menu::TitleMenu>();
    const auto view = orbit_view(w);
    if (!menu || !menu->hero_preview || !view) return {"no hero model or no orbit camera"};
    const auto* at = w.get<engine::GlobalTransform>(*menu->hero_preview);
    if (!at) return {"the hero model has no place"};
    const glm::vec3 feet = at->translation();
    const float yaw = [&] {
        auto* orbits = w.storage<quorvex_render::camera::OrbitCamera>();
        for (Entity e : orbits ? orbits->entities() : std::vector<Entity>{}) return orbits->get(e)->yaw;
        return 0.0f;
    }();
    const glm::vec3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
    std::vector<support::ui_check::Rect> panels;
    for (Entity e : w.storage<vakle::menu::MenuPanel>() ? w.storage<vakle::menu::MenuPanel>()->entities() : std::vector<Entity>{})
        if (w.get<vakle::menu::MenuPanel>(e)->screen == vakle::menu::SCREEN_NEW_GAME && visible(w, e))
            if (const auto r = support::ui_check::on_window(*w.get<engine::ui::ComputedNode>(e))) panels.push_back(*r);
    for (Entity e : w.storage<vakle::lobby::LobbyRoot>() ? w.storage<vakle::lobby::LobbyRoot>()->entities() : std::vector<Entity>{})
        if (visible(w, e))
            if (const auto r = support::ui_check::on_window(*w.get<engine::ui::ComputedNode>(e))) panels.push_back(*r);
    const glm::vec2 size = window_size(w);
    std::vector<std::string> problems;
    for (const float up : {0.5f, 1.2f, 1.8f})
        for (const float side : {-0.4f, 0.0f, 0.4f}) {
            const auto seen = engine::render::world_to_viewport(*view, size, feet + glm::vec3(0.0f, up, 0.0f) + side * right);
            if (!seen || seen->x < 0.0f || seen->y < 0.0f || seen->x > size.x || seen->y > size.y) {
                problems.push_back(fmt::format("the hero's point {:.1f} up, {:.1f} across is off the window", up, side));
                continue;
            }
            for (const auto& r : panels)
                if (seen->x > r.x0 && seen->x < r.x1 && seen->y > r.y0 && seen->y < r.y1)
                    problems.push_back(fmt::format("the hero at {:.0f}, {:.0f} stands behind the panel {:.0f}..{:.0f}",
                                                   seen->x, seen->y, r.x0, r.x1));
        }
    return problems;
}

bool menu_focused(World& w, const vakle::menu::MenuButton& b) {
    const auto* menu = w.resource<vakle::menu::TitleMenu>();
    return b.index == menu->cursor || (b.screen == vakle::menu::SCREEN_MINIGAMES && b.index == menu->card);
}

void drive(World& w, Screens& s) {
    ++s.frame;
    if (const auto* time = w.resource<engine::Time>()) s.step_time += time->delta_secs();
    auto* menu = w.resource_ptr<vakle::menu::TitleMenu>();
    const auto* setup = w.resource<vakle::world::SetUpState>();
    const auto* minigame = w.resource<vakle::minigame::Minigame>();
    const auto in_phase = [&](std::uint8_t phase, float after) {
        return minigame && minigame->phase == phase && minigame->timer >= after;
    };
    const bool settled = s.frame - s.step_frame >= 4;
    using Step = Screens::Step;
    switch (s.step) {
        case Step::InstallScreen: {
            const bool shown = any_visible<vakle::install::NoInstall>(w) && settled;
            if (shown && s.check_size == 0 && !s.problems.contains("install screen texts"))
                s.problems["install screen texts"] = install_texts_readable(w);
            if (!at_screen(w, s, shown, "install screen", "install")) return;
            // The install is there now; "install-retry" opens it.
            write_file(s.install_settings, s.settings_text);
            auto* buttons = w.storage<vakle::install::InstallButton>();
            for (Entity e : buttons ? buttons->entities() : std::vector<Entity>{})
                if (buttons->get(e)->action == vakle::install::ACTION_RETRY) {
                    engine::ui::UiClick click{e, e, engine::MouseButton::Left, {0.0f, 0.0f}};
                    w.trigger_targets(click, e);
                }
            return next(s, Step::Loading);
        }
        case Step::Loading: {
            const auto* install = w.resource<quorvex_render::loading::InstallStatus>();
            const bool opened =
                install && std::holds_alternative<quorvex_render::loading::InstallStatus::Ready>(install->state);
            if (!at_screen(w, s, opened && any_visible<vakle::loadscreen::LoadUi>(w) && s.step_time >= 1.0,
                           "loading page"))
                return;
            return next(s, Step::Title);
        }
        case Step::Title: {
            const bool ready = setup && setup->ready && menu && menu->root && s.step_time >= 2.0;
            if (ready && !looked_at(s, "title") &&
                !hover_apart<vakle::menu::MenuButton>(w, s, "title", menu_focused))
                return;
            if (!at_screen(w, s, ready, "title", "title")) return;
            menu->screen = vakle::menu::SCREEN_MINIGAMES;
            menu->cursor = 0;
            return next(s, Step::Minigames);
        }
        case Step::Minigames:
            if (s.step_time >= 1.0 && !looked_at(s, "minigame menu") &&
                !hover_apart<vakle::menu::MenuButton>(w, s, "minigame menu", menu_focused, "minigames-hover"))
                return;
            if (!at_screen(w, s, s.step_time >= 1.0, "minigame menu")) return;
            menu->screen = vakle::menu::SCREEN_SETTINGS;
            return next(s, Step::Settings);
        case Step::Settings: {
            const auto focused = [](World& world, const vakle::settings::SettingsRow& row) {
                return row.row == world.resource<vakle::settings::SettingsUi>()->focus;
            };
            if (s.step_time >= 1.0 && !looked_at(s, "settings") &&
                !hover_apart<vakle::settings::SettingsRow>(w, s, "settings", focused))
                return;
            if (!at_screen(w, s, s.step_time >= 1.0, "settings")) return;
            menu->screen = vakle::menu::SCREEN_ONLINE;
            menu->cursor = 0;
            return next(s, Step::LobbyHost);
        }
        case Step::LobbyHost: {
            // Online at the double: open a lobby, look at it as its host, leave it.
            auto* online = w.resource_ptr<vakle::net::Online>();
            auto* lobby = w.resource_ptr<vakle::lobby::Lobby>();
            const bool signed_in = vakle::net::is<vakle::net::state::Online>(online->state) && online->me;
            if (s.lobby_phase == 0) {
                if (!signed_in || online->group || !settled) return;
                lobby->clicked = 0;  // "open a lobby"
                s.lobby_phase = 1;
                s.step_time = 0.0;
                return;
            }
            const bool hosting = online->group && online->group->leader == online->me->id;
            const bool ready = hosting && s.step_time >= 5.0;
            const auto focused = [](World& world, const vakle::lobby::LobbyButtonIndex& b) {
                return b.index == world.resource<vakle::lobby::Lobby>()->selected;
            };
            if (ready && !looked_at(s, "online lobby as host") &&
                !hover_apart<vakle::lobby::LobbyButtonIndex>(w, s, "online lobby as host", focused))
                return;
            if (!at_screen(w, s, ready, "online lobby as host", "lobby-host", hero_in_the_clear)) return;
            lobby->clicked = vakle::lobby::lobby_buttons(*online, menu->single).size() - 1;  // "leave the lobby"
            s.lobby_phase = 0;
            return next(s, Step::LobbyJoin);
        }
        case Step::LobbyJoin: {
            // The other player's code typed into the code entry: five characters and Enter bring the
            // hint that a code has six; the sixth takes it away; Enter joins.
            auto* online = w.resource_ptr<vakle::net::Online>();
            const std::string hint = vakle::i18n::tr("lobby-code-six");
            if (press_keys(w, s)) return;
            switch (s.lobby_phase) {
                case 0: {
                    if (online->group || !settled) return;
                    // Up or down to the code entry, the second button, from wherever the focus is.
                    auto* lobby = w.resource_ptr<vakle::lobby::Lobby>();
                    const std::uint64_t count = vakle::lobby::lobby_buttons(*online, menu->single).size();
                    const std::uint64_t at = std::min<std::uint64_t>(lobby->selected, count - 1);
                    for (std::uint64_t i = at; i > 1; --i)
                        s.keys.push_back(key_of(engine::KeyCode::ArrowUp, engine::NamedKey::ArrowUp));
                    if (at == 0) s.keys.push_back(key_of(engine::KeyCode::ArrowDown, engine::NamedKey::ArrowDown));
                    type_text(s, std::string(OTHER_CODE).substr(0, 5));
                    s.keys.push_back(key_of(engine::KeyCode::Enter, engine::NamedKey::Enter));
                    s.lobby_phase = 1;
                    return;
                }
                case 1:
                    s.short_code_hint = online->notice ? online->notice->text : std::string();
                    type_text(s, std::string(OTHER_CODE).substr(5));
                    s.lobby_phase = 2;
                    return;
                case 2:
                    s.whole_code_hint = online->notice ? online->notice->text : std::string();
                    s.keys.push_back(key_of(engine::KeyCode::Enter, engine::NamedKey::Enter));
                    s.lobby_phase = 3;
                    return;
                default:
                    if (!online->group || online->group->code != OTHER_CODE || online->group->members.size() != 2) return;
                    s.lobby_phase = 0;
                    return next(s, Step::LobbyMember);
            }
        }
        case Step::LobbyMember: {
            auto* online = w.resource_ptr<vakle::net::Online>();
            auto* lobby = w.resource_ptr<vakle::lobby::Lobby>();
            if (press_keys(w, s)) return;
            if (s.lobby_phase == 0) {
                // The lobby has seen the group for some frames.
                if (!settled) return;
                const auto buttons = vakle::lobby::lobby_buttons(*online, menu->single);
                s.focused_after_join = lobby->selected < buttons.size() && buttons[lobby->selected].what ==
                                                                                   vakle::lobby::LobbyButton::Ready
                                           ? "ready"
                                           : "another button";
                s.lobby_phase = 1;
            }
            if (s.lobby_phase == 1) {
                const auto focused = [](World& world, const vakle::lobby::LobbyButtonIndex& b) {
                    return b.index == world.resource<vakle::lobby::Lobby>()->selected;
                };
                const bool ready = s.step_time >= 5.0;
                if (ready && !looked_at(s, "online lobby as a member") &&
                    !hover_apart<vakle::lobby::LobbyButtonIndex>(w, s, "online lobby as a member", focused))
                    return;
                if (!at_screen(w, s, ready, "online lobby as a member", "lobby-member", hero_in_the_clear)) return;
                // The next confirm, meant as "ready", marks ready in the group.
                s.keys.push_back(key_of(engine::KeyCode::Space, engine::NamedKey::Space));
                s.lobby_phase = 2;
                s.step_frame = s.frame;
                return;
            }
            if (s.lobby_phase == 2) {
                if (s.frame - s.step_frame < 8) return;
                s.ready_after_confirm = lobby->ready;
                s.in_group_after_confirm = online->group.has_value();
                if (online->group) lobby->clicked = vakle::lobby::lobby_buttons(*online, menu->single).size() - 1;
                s.lobby_phase = 3;
                return;
            }
            if (online->group) return;
            s.lobby_phase = 0;
            menu->screen = vakle::menu::SCREEN_NEW_GAME;
            menu->cursor = 0;
            return next(s, Step::NewGame);
        }
        case Step::NewGame: {
            // The stage camera eases in over a few seconds; the hero loads meanwhile.
            const auto start_and_hero = [](World& world) {
                std::vector<std::string> problems = start_marker_hidden(world);
                for (std::string& p : hero_in_the_clear(world)) problems.push_back(std::move(p));
                return problems;
            };
            if (s.step_time >= 5.0 && !looked_at(s, "new game") &&
                !hover_apart<vakle::menu::MenuButton>(w, s, "new game", menu_focused))
                return;
            if (!at_screen(w, s, s.step_time >= 5.0, "new game", "new-game", start_and_hero)) return;
            s.start_now = true;
            return next(s, Step::Start);
        }
        case Step::Start:
            if (!at_screen(w, s, hud_shown(w, vakle::hud::Panel::Kind::Seat) && s.step_time >= 4.0, "board", "board"))
                return;
            return next(s, Step::Prompt);
        case Step::Prompt: {
            auto* stage = w.resource_ptr<vakle::show::Stage>();
            // The fork's prompt comes up as a pawn moves, never beside the turn bar that stands
            // before the roll: on a slow machine the local seat's turn can come while the prompt is
            // laid on here, so the check waits until that turn bar has gone and holds the game
            // still while it looks at every size (else the turn can come meanwhile).
            if (stage) stage->prompt_line = vakle::i18n::tr("board-fork-choose") + "\n{A} {B}";
            if (!at_held_screen(w, s, hud_shown(w, vakle::hud::Panel::Kind::Prompt) && settled && !turn_bar_shown(w),
                                "board with a prompt"))
                return;
            stage->prompt_line.reset();
            ::setenv("VAKLE_DEV_SHOP", "1", 1);
            return next(s, Step::Shop);
        }
        case Step::Shop: {
            // In play the shop opens on the player's own prompt, when no event's card is up; here
            // it is opened while the bots play on, so the show is held for the check, once no card
            // is up, that none comes up meanwhile.
            const auto* stage = w.resource<vakle::show::Stage>();
            const bool card = hud_shown(w, vakle::hud::Panel::Kind::Banner) || (stage && stage->card);
            if (!at_held_screen(w, s, shop_shown(w) && settled && !card, "board with the shop")) return;
            ::unsetenv("VAKLE_DEV_SHOP");
            w.resource_ptr<vakle::pause::GameMenu>()->open = true;
            return next(s, Step::GameMenu);
        }
        case Step::GameMenu: {
            const auto* pause = w.resource<vakle::pause::GameMenu>();
            const bool ready = pause->root && visible(w, *pause->root) && settled;
            const auto focused = [](World& world, const vakle::pause::GameMenuButton& b) {
                return b.index == world.resource<vakle::pause::GameMenu>()->selected;
            };
            if (ready && !looked_at(s, "game menu") && !hover_apart<vakle::pause::GameMenuButton>(w, s, "game menu", focused))
                return;
            if (!at_screen(w, s, ready, "game menu")) return;
            w.resource_ptr<vakle::pause::GameMenu>()->open = false;
            return next(s, Step::Intro);
        }
        case Step::Intro:
            if (!at_screen(w, s, in_phase(vakle::minigame::PHASE_INTRO, 0.5f), "minigame intro")) return;
            return next(s, Step::Play);
        case Step::Play:
            if (!at_screen(w, s, in_phase(vakle::minigame::PHASE_PLAY, 1.5f), "minigame play", "minigame-play")) return;
            return next(s, Step::Results);
        case Step::Results:
            if (!at_screen(w, s, in_phase(vakle::minigame::PHASE_RESULTS, 0.5f), "minigame results")) return;
            return next(s, Step::Podium);
        case Step::Podium: {
            const auto* cut = w.resource<vakle::jail::Cut>();
            const auto* podium = w.resource<vakle::podium::Podium>();
            const bool ready = cut && cut->podium && podium && podium->ceremony_clock >= 4.0f;
            // The bands where the picture taken in this frame shows them.
            if (ready && !pictured(s, "podium")) s.place_bands = place_bands(w);
            if (!at_screen(w, s, ready, "podium", "podium", winner_below_the_card)) return;
            next(s, Step::Done);
            w.resource_ptr<engine::Messages<engine::AppExit>>()->write(engine::AppExit::success());
            return;
        }
        case Step::Done: return;
    }
}

class ScreensRun : public support::workdir::IsolatedFolder {};

TEST_F(ScreensRun, EveryScreenIsLaidOutInsideTheWindowAndPictured) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path pictures = platform::os::executable_dir().value_or(fs::temp_directory_path()) / "screens";
    fs::create_directories(pictures);
    InstallScreenGame game(folder());
    ASSERT_TRUE(game.ready());
    write_file(folder() / "saves" / "vakle-settings.toml", "pace = 2\n");
    // The game service: a double in this process, where another player has made a group.
    support::gameservice::Service service;
    service.first_group_code(OTHER_CODE);
    auto other = quorvex_online::client::Client::start(service.url(), "vakle", quorvex_online::Auth::dev("Wirt"));
    bool made = false;
    ASSERT_TRUE(support::gameservice::Service::wait_until([&] {
        for (auto& e : other.poll()) {
            if (std::holds_alternative<quorvex_online::client::event::Connected>(e))
                other.send(quorvex_online::to_server::CreateGroup{});
            else if (auto* m = std::get_if<quorvex_online::client::event::Server>(&e))
                if (auto* g = std::get_if<quorvex_online::from_server::Group>(&m->message); g && g->group)
                    made = g->group->code == OTHER_CODE;
        }
        return made;
    }, std::chrono::milliseconds(10000)));
    engine::App app;
    game.build(app, 7,
               {{"VAKLE_SHOT_SIZE", "1280 720"},
                {"VAKLE_MINIGAME", game.written.manifest.minigame},
                {"VAKLE_FAST", "1"},
                {"VAKLE_ONLINE", service.url()},
                {"VAKLE_DEV_NAME", "Gast"},
                // The own seat is played by a bot, with the interface of a player at this machine.
                {"VAKLE_DEV_SELF_BOT", "1"}});
    ASSERT_FALSE(HasFatalFailure());
    // No hidden picture runs of the other minigames' places (the main run paints one): the
    // minigame menu would start them, each a whole program of its own.
    app.world().resource_ptr<vakle::snapshot::Painter>()->failed_runs = 2;
    auto s = std::make_shared<Screens>();
    s->pictures = pictures;
    s->install_settings = game.written.settings;
    s->settings_text = game.settings_text;
    app.add_systems(engine::UPDATE, engine::sys("screens driver", [s](World& w) {
                        drive(w, *s);
                        const bool lobby = s->step == Screens::Step::LobbyHost || s->step == Screens::Step::LobbyJoin ||
                                           s->step == Screens::Step::LobbyMember;
                        if (s->frame >= FRAME_LIMIT || (lobby && s->frame - s->step_frame > LOBBY_FRAME_LIMIT))
                            w.resource_ptr<engine::Messages<engine::AppExit>>()->write(engine::AppExit::error(2));
                    }));
    // The match begins as the menu's start does, on the game made above (one round); pictures go
    // through the game's own screenshot request.
    app.add_systems(engine::UPDATE,
                    engine::sys("screens commands", [s](engine::ResMut<vakle::menu::TitleMenu> menu, engine::Commands commands) {
                        if (std::exchange(s->start_now, false)) vakle::menu::rebuild_screen(*menu, commands);
                        if (const auto name = std::exchange(s->picture_now, std::nullopt)) {
                            const fs::path file = s->pictures / (*name + ".png");
                            vakle::take_shot(commands, file);
                            s->shots.push_back({*name, file});
                        }
                    }));
    const int code = app.run();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(code, 0) << "ended at frame " << s->frame << " waiting in step " << static_cast<int>(s->step);
    EXPECT_EQ(s->step, Screens::Step::Done);
    for (const auto& [screen, problems] : s->problems)
        for (const std::string& problem : problems) ADD_FAILURE() << screen << ": " << problem;
    const std::vector<std::string> screens{"install screen",
                                           "loading page",
                                           "title",
                                           "minigame menu",
                                           "settings",
                                           "online lobby as host",
                                           "online lobby as a member",
                                           "new game",
                                           "board",
                                           "board with a prompt",
                                           "board with the shop",
                                           "game menu",
                                           "minigame intro",
                                           "minigame play",
                                           "minigame results",
                                           "podium"};
    EXPECT_EQ(s->checked, screens);
    const std::vector<std::string> hovered{"title", "minigame menu", "settings", "online lobby as host",
                                           "online lobby as a member", "new game", "game menu"};
    EXPECT_EQ(s->hovered, hovered);

    // Joining by the code: the hint that a code has six characters comes under five and goes once
    // the code is whole; the focus is then on the ready row, and the next confirm marks ready.
    EXPECT_EQ(s->short_code_hint, vakle::i18n::tr("lobby-code-six"));
    EXPECT_EQ(s->whole_code_hint, std::string()) << "the hint stayed under the whole code";
    EXPECT_EQ(s->focused_after_join, "ready");
    EXPECT_TRUE(s->ready_after_confirm) << "the confirm after joining did not mark ready";
    EXPECT_TRUE(s->in_group_after_confirm) << "the confirm after joining left the group";

    // Each picture saved at the window's size, not of one colour.
    const std::vector<std::string> pictured{"install",      "title",    "minigames-hover", "lobby-host", "lobby-member",
                                            "new-game",     "board",    "minigame-play",   "podium"};
    ASSERT_EQ(s->shots.size(), pictured.size());
    for (std::size_t i = 0; i < pictured.size(); ++i) {
        EXPECT_EQ(s->shots[i].name, pictured[i]);
        const auto picture = read_picture(s->shots[i].file);
        ASSERT_TRUE(picture) << s->shots[i].file.string() << " was not written";
        EXPECT_EQ(picture->width, 1280u) << s->shots[i].name;
        EXPECT_EQ(picture->height, 720u) << s->shots[i].name;
        EXPECT_FALSE(one_colour(*picture)) << s->shots[i].file.string();
    }
    // The podium's blocks show their place pictures across the whole front: the medal band is
    // bright at every point (the block's own navy is not).
    EXPECT_EQ(s->place_bands.size(), 3u * 7u);
    if (const auto podium = read_picture(pictures / "podium.png"))
        for (std::size_t i = 0; i < s->place_bands.size(); ++i) {
            const glm::vec2 at = s->place_bands[i];
            if (!(at.x >= 0.0f && at.y >= 0.0f && at.x < podium->width && at.y < podium->height)) {
                ADD_FAILURE() << "place " << i / 7 + 1 << ": band point " << i % 7 << " lies outside the picture";
                continue;
            }
            const Rgb seen = pixel(*podium, static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y));
            const float luma = 0.299f * seen[0] + 0.587f * seen[1] + 0.114f * seen[2];
            EXPECT_GT(luma, 90.0f) << "place " << i / 7 + 1 << ": the band at " << at.x << ", " << at.y << " is ("
                                   << int(seen[0]) << ", " << int(seen[1]) << ", " << int(seen[2]) << ")";
        }
    std::cout << "the screens run took " << took << " s over " << s->frame << " frames; pictures in "
              << pictures.string() << "\n";
}

}  // namespace
}  // namespace e2e
