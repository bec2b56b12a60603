// The patch-notes window over the title panel: the what's-new section and the built-in patch
// notes, opened by the card or the developer switch, scrolled by the wheel, closed by its button,
// Escape or when the title panel goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "menu/widgets.hpp"
#include "update/updates.hpp"

namespace vakle::update {

// Logical pixels per wheel line, and wheel pixels per line.
inline constexpr float SCROLL_LINE_PX = 48.0f;
inline constexpr float WHEEL_PIXELS_PER_LINE = 40.0f;
inline constexpr std::int32_t NOTES_Z = 97;

// The vertical scroll offset of the window's list, in logical pixels. The list clips; its one
// child, the content column, is moved up by the offset.
struct ScrollPosition {
    float offset_y = 0.0f;
};
// The list's content column.
struct ScrollContent {};

// A heading and its points.
struct Section {
    std::string heading;
    std::vector<std::string> points;
    friend bool operator==(const Section&, const Section&) = default;
};

// The window's sections: the what's-new section under `news_heading`, then one per "==" line
// of the patch notes; points before the first "==" join the what's-new section, and sections
// without points are dropped.
std::vector<Section> notes_sections(std::string news_heading, std::vector<std::string> news,
                                    std::string_view patch_notes);

// The new offset after `lines` of wheel movement (positive: away from the player), clamped to
// 0 ... largest.
float scrolled(float offset, float lines, float largest);

using Panels = engine::Query<engine::Entity, engine::With<menu::TitlePanel>>;
using Lists = engine::Query<ScrollPosition, const engine::ui::ComputedNode, const engine::Children>;
using Contents = engine::Query<engine::ui::Node, const engine::ui::ComputedNode, engine::With<ScrollContent>>;

// Every frame: the developer switch, closing, scrolling and building the window.
void news_windows(engine::Commands commands, engine::ResMut<Updates> updates,
                  std::optional<engine::Res<StartCheck>> check, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                  std::optional<engine::Res<engine::AccumulatedMouseScroll>> wheel,
                  std::optional<engine::Res<engine::ui::UiScale>> scale, Panels panels, Lists lists,
                  Contents contents, engine::Local<bool> dev_done);

}  // namespace vakle::update
