// The results panel moves up and narrows while the podium ceremony shows, so the stage stays seen.
#pragma once

#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "hud/layout.hpp"
#include "jail/cut.hpp"

namespace vakle::hud {

// Every frame: the results panel 580 px wide at 3 % from the top while the cut shows the podium,
// else 680 px at 14 %; written only when its layout differs.
void fit_panels(engine::Res<jail::Cut> cut, engine::Query<const Panel, engine::ui::Node> panels);

}  // namespace vakle::hud
