// The merchant's window: the three items with icon, name, price and use, an option to buy
// nothing and the buyer's gold; shown for the local seat's shop prompt, kept in step each frame,
// and the item icons loaded once from the client's textures.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/ui/ui.hpp"
#include "hud/text.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::shop {

// What the window knows of an item code (0 troll dice, 1 hearthstone, 2 luck card).
struct ItemInfo {
    std::string_view what;  // description key
    std::uint32_t price = 0;
    std::uint32_t icon = 0;  // FileDataID of the icon texture
};
inline constexpr std::array<ItemInfo, 3> ITEMS{{
    {"item-troll-dice-what", 8, 237285},
    {"item-hearthstone-what", 25, 134414},
    {"item-luck-card-what", 5, 134483},
}};
inline constexpr std::uint32_t BAG_SIZE = 3;
// Option 3 is to buy nothing.
inline constexpr std::uint32_t NOTHING = 3;

// The role of a node the window updates; the option roles carry the option index.
struct ShopUi {
    enum class Kind : std::uint8_t { Panel, Option, Icon, Name, Price, What, Gold };
    Kind kind = Kind::Panel;
    std::uint32_t n = 0;
    friend bool operator==(const ShopUi&, const ShopUi&) = default;
};

using IconResult = quorvex_render::model::LoadResult<engine::render::Image>;

// The item icons: loads in flight and the pictures loaded so far.
struct ItemIcons {
    std::vector<std::pair<std::uint32_t, engine::Task<IconResult>>> tasks;
    std::map<std::uint32_t, engine::render::Handle<engine::render::Image>> icons;
    bool started = false;
};

// Whether the local seat's own prompt of this kind (the variant index) is up and every rule event
// has been staged.
bool own_prompt_due(const show::BoardGame& game, std::size_t kind);

// Colours of option n for the buyer's gold and bag.
struct OptionLook {
    engine::ui::Color background;
    engine::ui::Color border;
};
bool option_allowed(std::uint32_t n, std::uint32_t gold, bool full);
OptionLook option_look(std::uint32_t n, std::size_t selected, std::uint32_t gold, bool full);

void spawn_shop_panel(engine::Commands commands, engine::Res<hud::Art> art);

void update_shop_panel(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                       engine::Res<ItemIcons> icons,
                       engine::Query<const ShopUi, engine::Opt<engine::ui::UiVisibility>,
                                     engine::Opt<engine::ui::BackgroundColor>, engine::Opt<engine::ui::BorderColor>,
                                     engine::Opt<engine::ui::ImageNode>, engine::Opt<engine::ui::Text>>
                           nodes);

// Reads and decodes one icon texture; runs on the compute pool.
using IconLoader = std::function<IconResult(std::uint32_t file_data_id)>;
// Sets `started` and starts one task per item, in item order.
void start_icon_loads(ItemIcons& icons, const IconLoader& load);
// Polls every task once; finished ones leave the list (last to first), decoded ones go into the
// store and replace any earlier icon of their id, failed ones are dropped.
void poll_icon_loads(ItemIcons& icons, engine::render::Assets<engine::render::Image>& images);

void load_item_icons(std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                     engine::ResMut<ItemIcons> icons,
                     std::optional<engine::Res<engine::render::RenderContext>> render);

}  // namespace vakle::shop
