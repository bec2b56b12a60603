/*
 * Builds the shop window and keeps it in step with the game through tags: spawn_shop_panel lays
 * out nodes with empty texts and pictures, and update_shop_panel finds them again by their ShopUi
 * role and option number. Visibility follows the local seat's prompt, while the colours come from
 * option_look, which rests on the purchase rule in option_allowed. Icons arrive separately:
 * load_item_icons starts background tasks, collects their results on later calls and stores the
 * handles in ItemIcons, where the update looks them up.
 */
#include "shop/shop.hpp"

#include "common/env.hpp"
#include "hud/layout.hpp"
#include "hud/nodes.hpp"
#include "common/i18n.hpp"
#include "quorvex_render/model/textures.hpp"

namespace vakle::shop {

using namespace engine::ui;
using hud::FontRole;

namespace {

constexpr float FAINT_GOLD = 0.2745f;
// Compared with the index of the active prompt alternative, so it must follow the order of the
// alternatives in that variant.
constexpr std::size_t SHOP_PROMPT = 4;

Color button_background() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.95f); }
Color button_dim() { return Color::srgba(0.05f, 0.08f, 0.18f, 0.70f); }
Color button_selected() { return Color::srgba(0.16f, 0.30f, 0.62f, 0.98f); }
Color button_refused() { return Color::srgba(0.40f, 0.13f, 0.12f, 0.98f); }

engine::EntityCommands centred_text(engine::ChildSpawner& parent, float size, Color colour, FontRole role, ShopUi ui) {
    auto e = hud::spawn_text(parent, "", size, colour, role);
    e.insert(TextLayout{Justify::Center}).insert(ui);
    return e;
}

// The button itself carries Kind::Option, so its colours follow the selection; the nodes inside it
// are filled later through their own tags.
void spawn_option(engine::ChildSpawner& row, std::uint32_t n, const hud::Art& art) {
    Node button = hud::column(Node{}, 8);
    button.width = Val::px(230);
    button.padding = UiRect::all(Val::px(16));
    button.border = UiRect::all(Val::px(3));
    row.spawn(button, BackgroundColor{button_background()}, BorderColor::all(hud::gold(FAINT_GOLD)),
              BorderRadius::all(14), ShopUi{ShopUi::Kind::Option, n}, Hovered{})
        .with_children([&](engine::ChildSpawner& c) {
            // Buying nothing has fixed words and no price, so this branch ends before any Icon,
            // Name, Price or What node is made.
            if (n == NOTHING) {
                Node gap;
                gap.height = Val::px(72);
                c.spawn(gap);
                hud::spawn_words(c, "shop-nothing", 21, hud::cream(), FontRole::Title);
                hud::spawn_words(c, "choice-move-on", 15, hud::slate(), FontRole::Body);
                return;
            }
            Node icon = hud::square(72);
            icon.border = UiRect::all(Val::px(2));
            c.spawn(icon, ImageNode{}, BorderColor::all(hud::gold()), BorderRadius::all(10),
                    ShopUi{ShopUi::Kind::Icon, n});
            centred_text(c, 21, hud::cream(), FontRole::Title, {ShopUi::Kind::Name, n});
            Node price;
            price.column_gap = Val::px(6);
            price.align_items = AlignItems::Center;
            c.spawn(price).with_children([&](engine::ChildSpawner& p) {
                p.spawn(hud::square(20), hud::picture(art.coin, hud::gold()));
                hud::spawn_text(p, "", 22, hud::gold(), FontRole::Title).insert(ShopUi{ShopUi::Kind::Price, n});
            });
            centred_text(c, 15, hud::slate(), FontRole::Body, {ShopUi::Kind::What, n});
        });
}

// Compares through get() and writes only on a difference, so an unchanged text is left alone; a
// node without a Text is passed over.
void set_text(engine::Mut<Text>& text, std::string next) {
    if (text && text.get().text != next) text->text = std::move(next);
}

}  // namespace

bool own_prompt_due(const show::BoardGame& game, std::size_t kind) {
    if (game.rules.prompt.index() != kind || !game.local_seat || !game.events.empty()) return false;
    const auto seat = rules::prompt_seat(game.rules.prompt);
    return seat && *seat == *game.local_seat;
}

// Buying nothing is allowed even with no gold or a full bag. For an item the range check comes
// first, since ITEMS[n] would otherwise be read out of bounds. Gold equal to the price is enough:
// 8 gold buys item 0, 7 does not.
bool option_allowed(std::uint32_t n, std::uint32_t gold, bool full) {
    if (n == NOTHING) return true;
    return n < ITEMS.size() && gold >= ITEMS[n].price && !full;
}

// A chosen option that cannot be bought still stands out, but in red; an unchosen one is dimmed.
// With 10 gold and room in the bag, item 1 at 25 is red when selected and dim otherwise. The
// border depends on the selection alone.
OptionLook option_look(std::uint32_t n, std::size_t selected, std::uint32_t gold, bool full) {
    const bool allowed = option_allowed(n, gold, full);
    const bool chosen = n == selected;
    const Color background = chosen ? (allowed ? button_selected() : button_refused())
                                    : (allowed ? button_background() : button_dim());
    return {background, hud::gold(chosen ? 1.0f : FAINT_GOLD)};
}

void spawn_shop_panel(engine::Commands commands, engine::Res<hud::Art> art) {
    Node root = hud::column(hud::centred(1080), 18);
    root.top = Val::percent(20);
    root.padding = UiRect::all(Val::px(28));
    root.border = UiRect::all(Val::px(3));
    commands
        .spawn(root, BackgroundColor{hud::night(0.96f)}, BorderColor::all(hud::gold()), BorderRadius::all(16),
               UiVisibility{UiVisibility::Mode::Hidden}, GlobalZIndex{12}, ShopUi{ShopUi::Kind::Panel})
        .with_children([&](engine::ChildSpawner& c) {
            hud::spawn_words(c, "shop-label", 16, hud::coral(), FontRole::Heavy);
            hud::spawn_words(c, "shop-title", 36, hud::gold(), FontRole::Title);
            Node row;
            row.column_gap = Val::px(18);
            c.spawn(row).with_children([&](engine::ChildSpawner& r) {
                for (std::uint32_t n = 0; n <= NOTHING; ++n) spawn_option(r, n, *art);
            });
            hud::spawn_text(c, "", 18, hud::cream(), FontRole::Body).insert(ShopUi{ShopUi::Kind::Gold});
        });
}

void update_shop_panel(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage, engine::Res<ItemIcons> icons,
                       engine::Query<const ShopUi, engine::Opt<UiVisibility>, engine::Opt<BackgroundColor>,
                                     engine::Opt<BorderColor>, engine::Opt<ImageNode>, engine::Opt<Text>>
                           nodes) {
    // The board view opened over the shop hides it until the view is closed again.
    const bool due = (own_prompt_due(*game, SHOP_PROMPT) && !stage->overview) || env_set("VAKLE_DEV_SHOP");
    // Without a local seat the buyer counts as having no gold, so the items show as too dear.
    std::uint32_t gold = 0;
    bool full = false;
    if (game->local_seat) {
        const auto& player = game->rules.players.at(*game->local_seat);
        gold = player.gold;
        full = player.items.size() >= BAG_SIZE;
    }
    using platform::fluent::Args;
    nodes.each([&](const ShopUi& ui, engine::Mut<UiVisibility> visibility, engine::Mut<BackgroundColor> background,
                   engine::Mut<BorderColor> border, engine::Mut<ImageNode> image, engine::Mut<Text> text) {
        // False for option 3, which guards the ITEMS accesses below; Panel and Gold nodes keep n
        // at 0 and do not use this value.
        const bool item = ui.n < ITEMS.size();
        switch (ui.kind) {
            case ShopUi::Kind::Panel: {
                const auto wanted = due ? UiVisibility::Mode::Visible : UiVisibility::Mode::Hidden;
                if (visibility && visibility.get().mode != wanted) visibility->mode = wanted;
                break;
            }
            case ShopUi::Kind::Option: {
                const OptionLook look = option_look(ui.n, stage->selection, gold, full);
                if (background) background->color = look.background;
                if (border) *border = BorderColor::all(look.border);
                break;
            }
            case ShopUi::Kind::Icon: {
                if (!item || !image) break;
                // An icon still loading or failed is absent from the map; the node keeps its
                // present picture and the look-up is repeated on the next update.
                const auto found = icons->icons.find(ITEMS[ui.n].icon);
                if (found != icons->icons.end() && image.get().image != found->second.id())
                    image->image = found->second.id();
                break;
            }
            case ShopUi::Kind::Name:
                set_text(text, item ? i18n::tr(hud::item_key(static_cast<std::uint8_t>(ui.n))) : std::string());
                break;
            case ShopUi::Kind::Price: set_text(text, item ? std::to_string(ITEMS[ui.n].price) : std::string()); break;
            case ShopUi::Kind::What: set_text(text, item ? i18n::tr(ITEMS[ui.n].what) : std::string()); break;
            case ShopUi::Kind::Gold:
                set_text(text, full ? i18n::tr("shop-gold-full", Args{{"gold", std::int64_t{gold}},
                                                                      {"max", std::int64_t{BAG_SIZE}}})
                                    : i18n::tr("shop-gold", Args{{"gold", std::int64_t{gold}}}));
                break;
        }
    });
}

void start_icon_loads(ItemIcons& icons, const IconLoader& load) {
    icons.started = true;
    for (const ItemInfo& info : ITEMS) {
        const std::uint32_t id = info.icon;
        // Each task owns copies of the loader and the id, because it can still be running after
        // this call has returned.
        icons.tasks.emplace_back(id, engine::compute_pool().spawn([load, id] { return load(id); }));
    }
}

void poll_icon_loads(ItemIcons& icons, engine::render::Assets<engine::render::Image>& images) {
    // Every task is polled before any is erased, so done[i] and tasks[i] describe the same load in
    // the loop below. That loop runs from the back, where erasing entry 2 does not shift entries 0
    // and 1.
    std::vector<std::pair<std::uint32_t, std::optional<platform::Result<IconResult, engine::TaskError>>>> done;
    for (auto& [id, task] : icons.tasks) done.emplace_back(id, task.poll());
    for (std::size_t i = icons.tasks.size(); i-- > 0;) {
        auto& outcome = done[i].second;
        if (!outcome) continue;
        icons.tasks.erase(icons.tasks.begin() + static_cast<std::ptrdiff_t>(i));
        // The task is already erased here and started stays true, so a failed load is not tried
        // again.
        if (!outcome->ok() || !outcome->value().ok()) continue;
        icons.icons[done[i].first] = images.add(std::move(outcome->value()).value());
    }
}

// Works over several calls: nothing happens until the install has game data, the first call after
// that starts the loads, and pictures are collected once a renderer exists to hold them. Until
// then the tasks stay in the list.
void load_item_icons(std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                     engine::ResMut<ItemIcons> icons, std::optional<engine::Res<engine::render::RenderContext>> render) {
    if (!install || !(*install)->game_data) return;
    if (!icons.get().started) {
        auto storage = (*install)->game_data->storage_handle();
        const quorvex_render::model::CacheFolder cache = (*install)->texture_cache;
        start_icon_loads(*icons, [storage, cache](std::uint32_t id) {
            return quorvex_render::model::load_image(*storage, cache, id);
        });
    }
    if (icons.get().tasks.empty() || !render || !(*render)->renderer) return;
    poll_icon_loads(*icons, (*render)->renderer->images());
}

}  // namespace vakle::shop
