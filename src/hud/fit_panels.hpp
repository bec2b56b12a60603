// The results panel moves up and narrows while the podium ceremony shows, so the stage stays seen;
// the top bar narrows in a window too small for it between the top seat cards.
#pragma once

#include <optional>

#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "hud/layout.hpp"
#include "jail/cut.hpp"

namespace vakle::hud {

// Every frame: the results panel 580 px wide at 3 % from the top while the cut shows the podium,
// else 680 px at 14 %; written only when its layout differs.
void fit_panels(engine::Res<jail::Cut> cut, engine::Query<const Panel, engine::ui::Node> panels);

// Every frame: the top bar centred, 600 px wide, or as wide as the two top seat cards leave it
// (with a 12 px gap to each, at least 240 px) in the primary window's interface width; written only
// when its width differs.
void fit_top_bar(engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                 std::optional<engine::Res<engine::ui::UiScale>> scale,
                 engine::Query<const Panel, engine::ui::Node> panels);

}  // namespace vakle::hud
