// The loading page: a full-window picture of the place with a heading, a title line, a progress
// bar and a rotating tip, shown while the shell asks for a load (the shell writes the request
// every frame; this page only shows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "hud/text.hpp"
#include "quorvex_render/install.hpp"
#include "show/match.hpp"
#include "snapshot/snapshots.hpp"

namespace vakle::loadscreen {

enum class LoadKind : std::uint8_t { None = 0, Board = 1, Minigame = 2, BackToBoard = 3 };

// One wanted load: its kind and, for a minigame, the minigame kind (0..14) and its picture key
// (the minigame's id).
struct LoadRequest {
    LoadKind kind = LoadKind::None;
    std::uint8_t minigame = 0;
    std::string_view key;
    friend bool operator==(const LoadRequest&, const LoadRequest&) = default;
};

// Resource: the wanted load, the shown one, the tip position and the two timers (seconds).
struct LoadScreen {
    LoadRequest request;
    LoadRequest shown;
    std::uint32_t tip = 0;
    float shown_for = 0.0f;
    float tip_timer = 0.0f;
    friend bool operator==(const LoadScreen&, const LoadScreen&) = default;
};

// The widgets the frame system updates.
enum class LoadUi : std::uint8_t { Root = 0, Picture = 1, Heading = 2, Subtitle = 3, Fill = 4, Tip = 5 };

inline constexpr std::size_t TIP_COUNT = 28;
inline constexpr float TIP_SECONDS = 5.0f;
inline constexpr float FILL_SECONDS = 2.5f;
inline constexpr float PICTURE_OVERSIZE = 1.16f;
inline constexpr glm::vec2 ASSUMED_WINDOW{1920.0f, 1080.0f};

// The base tip keys: "load-tip-01" to "load-tip-28", or only "load-driver-reset" after a restart
// that followed a GPU loss.
std::vector<std::string> base_tips(bool after_gpu_loss);

// Whether a request asks for another load than the one shown.
bool is_new_load(const LoadRequest& request, const LoadRequest& shown);

// Request change and timers of one frame (`elapsed` and `delta` in seconds, pool >= 1).
void advance(LoadScreen& screen, double elapsed, float delta, std::size_t pool);

// The text of the tip at a pool position: a base key's text, else the board fact after them.
std::string tip_text(std::size_t position, std::span<const std::string> base, std::span<const std::string> facts);

// The heading of a Board or None load by the install status (the game's arrival line when it is
// ready; none without a game).
std::string board_heading(const quorvex_render::loading::InstallStatus& status, const show::BoardGame* game);


// Size and top-left of the picture: covering the window by its aspect, 16 % larger, centred
// horizontally and standing on the bottom edge.
struct PictureBox {
    glm::vec2 size{0.0f};
    glm::vec2 offset{0.0f};
};
PictureBox cover_fit(glm::vec2 window, glm::vec2 image);

// The logical window size in UI units: the single window's size over the UI scale, else 1920 x 1080.
glm::vec2 window_size(std::span<const engine::Window* const> windows, float ui_scale);


// The bar's fill in percent after that long.
float fill_percent(float shown_for);

// Start-up system: spawns the page's widget tree.
void spawn_load_screen(engine::Commands commands, std::optional<engine::Res<hud::Art>> art,
                       std::optional<engine::Res<engine::render::RenderContext>> render);

using LoadWidgets = engine::Query<const LoadUi, engine::Opt<engine::ui::Node>, engine::Opt<engine::ui::UiVisibility>,
                                  engine::Opt<engine::ui::ImageNode>, engine::Opt<engine::ui::Text>>;

// Frame system: follows the request, turns the tips and fills the widgets.
void update_load_screen(engine::Res<engine::Time> time, engine::ResMut<LoadScreen> screen,
                        std::optional<engine::Res<quorvex_render::loading::InstallStatus>> status,
                        std::optional<engine::Res<engine::ui::UiScale>> ui_scale,
                        std::optional<engine::Res<engine::render::RenderContext>> render,
                        std::optional<engine::Res<snapshot::Snapshots>> pictures,
                        std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<show::BoardGame>> game,
                        engine::Query<const engine::Window> windows, LoadWidgets widgets);

}  // namespace vakle::loadscreen
