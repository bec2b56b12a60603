/*
 * Builds the page's widgets and fills them each frame with the texts, picture and bar width of the
 * wanted load. spawn_load_screen tags every node that changes with a LoadUi role, and
 * update_load_screen finds it again only by that role, so a node without its tag stays as spawned.
 * The frame system works on a copy of LoadScreen: advance takes over a new request and moves the
 * timers and the tip, the copy is written back, and the texts then follow its shown part, not the
 * request. The functions in between keep no state, so the size, tip and heading rules can be
 * followed from their arguments and the current language.
 */
#include "screens/loadscreen.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/i18n.hpp"
#include "minigame/kinds.hpp"
#include "recover/recover.hpp"

namespace vakle::loadscreen {

namespace {

using engine::ui::Color;
using engine::ui::Val;

constexpr double TIP_SPREAD = 7.3;  // tips per second of the clock for a new load's first tip
// board_heading compares these with the start of an install label to find a translated name. They
// must match the German labels, since a label that begins otherwise is shown as it is.
constexpr std::string_view LISTFILE_PREFIX = "Dateiliste";
constexpr std::string_view DEFINITIONS_PREFIX = "Tabellen-Definitionen";
// Stands in for the logo's own pixel size while the renderer cannot supply the image.
constexpr glm::vec2 LOGO_SIZE{960.0f, 790.0f};

Color navy(float alpha) { return Color::srgba(0.031f, 0.059f, 0.149f, alpha); }
Color coral() { return Color::srgba(1.0f, 0.357f, 0.278f, 1.0f); }
Color gold() { return Color::srgba(1.0f, 0.776f, 0.227f, 1.0f); }
Color ivory(float alpha = 1.0f) { return Color::srgba(1.0f, 0.957f, 0.863f, alpha); }

engine::ui::GradientStop stop(Color colour, float position) { return {colour, position, 0.5f}; }

engine::ui::Node fill_parent() {
    engine::ui::Node n;
    n.width = Val::percent(100);
    n.height = Val::percent(100);
    return n;
}

// The text starts empty because update_load_screen writes it by role on its next run.
void put_text(engine::ChildSpawner& parent, LoadUi role, float size, Color colour, hud::FontRole font) {
    hud::spawn_text(parent, std::string{}, size, colour, font).insert(LoadUi{role});
}

}  // namespace

// Numbers are padded to two digits, so 1 gives "load-tip-01" and 28 gives "load-tip-28". After a
// GPU loss the single key still shares the pool with the board's facts.
std::vector<std::string> base_tips(bool after_gpu_loss) {
    if (after_gpu_loss) return {"load-driver-reset"};
    std::vector<std::string> keys;
    keys.reserve(TIP_COUNT);
    for (std::size_t i = 1; i <= TIP_COUNT; ++i) keys.push_back(fmt::format("load-tip-{:02}", i));
    return keys;
}

// The key and minigame number count only between two minigame loads. Two Board requests with
// different keys are the same load, while a change from None to Board is a new one and restarts
// the timers.
bool is_new_load(const LoadRequest& request, const LoadRequest& shown) {
    if (request.kind != shown.kind) return true;
    return request.kind == LoadKind::Minigame && (request.key != shown.key || request.minigame != shown.minigame);
}

void advance(LoadScreen& screen, double elapsed, float delta, std::size_t pool) {
    // The pool is a divisor below, so an empty one is raised to 1 and gives tip 0.
    pool = std::max<std::size_t>(pool, 1);
    if (is_new_load(screen.request, screen.shown)) {
        screen.shown = screen.request;
        screen.shown_for = 0.0f;
        screen.tip_timer = 0.0f;
        const double spread = elapsed * TIP_SPREAD;
        // The clock picks the first tip, so loads at different times tend to open with different
        // ones. At 12 s with 28 tips, 12 * 7.3 = 87.6 is cut to 87, and 87 mod 28 gives position
        // 3. The remainder is taken as a double, before the cast, so a long-running clock cannot
        // exceed 32 bits.
        screen.tip = spread > 0.0 ? static_cast<std::uint32_t>(std::fmod(std::trunc(spread), static_cast<double>(pool)))
                                  : 0;
    }
    // The frame that adopts a load also counts its delta, so shown_for is already above zero when
    // the bar is first drawn, unless the delta is zero.
    screen.shown_for += delta;
    screen.tip_timer += delta;
    // Time beyond TIP_SECONDS is dropped, and one frame turns at most one tip however long it was.
    // The position wraps, so 27 of 28 is followed by 0.
    if (screen.tip_timer > TIP_SECONDS) {
        screen.tip_timer = 0.0f;
        screen.tip = static_cast<std::uint32_t>((screen.tip + 1) % pool);
    }
}

std::string tip_text(std::size_t position, std::span<const std::string> base, std::span<const std::string> facts) {
    const std::size_t pool = base.size() + facts.size();
    if (pool == 0) return {};
    // The position is wrapped again because the number of facts depends on the caller. With 28
    // base keys and 3 facts, position 29 is fact 1, the second one. Base entries are keys to
    // translate, but facts are returned as they are.
    position %= pool;
    if (position < base.size()) return i18n::tr(base[position]);
    return facts[position - base.size()];
}

std::string board_heading(const quorvex_render::loading::InstallStatus& status, const show::BoardGame* game) {
    using Status = quorvex_render::loading::InstallStatus;
    if (const auto* fetching = std::get_if<Status::Fetching>(&status.state)) {
        const std::string_view label = fetching->label;
        std::string what = label.starts_with(LISTFILE_PREFIX)      ? i18n::tr("load-what-listfile")
                           : label.starts_with(DEFINITIONS_PREFIX) ? i18n::tr("load-what-dbdefs")
                                                                   : std::string(label);
        // A NaN fraction counts as 0, because rounding NaN to an integer has no defined result. A
        // fraction of 0.376 is shown as 38.
        const float fraction = std::isnan(fetching->fraction) ? 0.0f : fetching->fraction;
        const auto share = static_cast<std::int64_t>(std::lround(static_cast<double>(fraction) * 100.0));
        return i18n::tr("load-fetching", platform::fluent::Args{{"what", std::move(what)}, {"share", share}});
    }
    if (std::holds_alternative<Status::Ready>(status.state)) {
        // An empty arrival line counts as none, so the heading falls back to the general set-up
        // text.
        if (game && !game->rules.board.arrival.empty()) return game->rules.board.arrival;
        return i18n::tr("load-board-setup");
    }
    if (std::holds_alternative<Status::Failed>(status.state)) return i18n::tr("load-waiting-for-wow");
    // Reached in every state other than fetching, ready and failed.
    return i18n::tr("load-opening");
}

// The side that would fall short decides the scale. For a 1920 x 1080 window and a 1600 x 1200
// image, 1920 exceeds 1080 * 1.333 = 1440, so the size is 1920 x 1440, or 2227.2 x 1670.4 after
// the oversize. The offset is then (-153.6, -590.4): equal overhang left and right, and all the
// vertical overhang at the top.
PictureBox cover_fit(glm::vec2 window, glm::vec2 image) {
    const float aspect = image.x / std::max(image.y, 1.0f);
    glm::vec2 size = window.x > window.y * aspect ? glm::vec2{window.x, window.x / aspect}
                                                  : glm::vec2{window.y * aspect, window.y};
    size *= PICTURE_OVERSIZE;
    return {size, {(window.x - size.x) / 2.0f, window.y - size.y}};
}

glm::vec2 window_size(std::span<const engine::Window* const> windows, float ui_scale) {
    // With no window or several there is no single size to use, so the assumed one is returned,
    // without dividing by the scale. A single 1920 x 1080 window at scale 1.5 gives 1280 x 720.
    if (windows.size() != 1) return ASSUMED_WINDOW;
    const auto& resolution = windows.front()->resolution;
    return glm::vec2{resolution.width(), resolution.height()} / ui_scale;
}

// The bar follows time alone, not the progress of the load: about 63 % after 2.5 s and 86 % after
// 5 s, slowing as it nears 100.
float fill_percent(float shown_for) { return (1.0f - std::exp(-shown_for / FILL_SECONDS)) * 100.0f; }

void spawn_load_screen(engine::Commands commands, std::optional<engine::Res<hud::Art>> art,
                       std::optional<engine::Res<engine::render::RenderContext>> render) {
    using namespace engine::ui;
    // The opaque navy ground covers the window even while the picture has no size or no image.
    auto root = commands.spawn(fill_parent(), BackgroundColor{navy(1.0f)}, GlobalZIndex{90}, LoadUi{LoadUi::Root},
                               UiVisibility{});
    root.with_children([&](engine::ChildSpawner& page) {
        // The picture starts at zero size, since its box depends on the window and the image,
        // which update_load_screen works out.
        Node picture;
        picture.position_type = PositionType::Absolute;
        picture.left = Val::px(0);
        picture.top = Val::px(0);
        picture.width = Val::px(0);
        picture.height = Val::px(0);
        page.spawn(picture, ImageNode{}, LoadUi{LoadUi::Picture});

        Node shade = fill_parent();
        shade.position_type = PositionType::Absolute;
        shade.left = Val::px(0);
        shade.top = Val::px(0);
        BackgroundGradient rising;
        rising.angle = 0.0f;
        // Opacity falls from 0.95 to 0.55 at 30 % of the way and to nothing at 60 %, so the last
        // 40 % of the picture keeps its own colours.
        rising.stops = {stop(navy(0.95f), 0.0f), stop(navy(0.55f), 0.3f), stop(navy(0.0f), 0.6f)};
        page.spawn(shade, std::move(rising));

        // The art is looked up only here, so without it at spawn time the page has no logo.
        if (art) {
            const auto& logo = art->get().logo;
            glm::vec2 natural = LOGO_SIZE;
            if (render && render->get().renderer)
                if (const auto* image = render->get().renderer->images().get(logo))
                    natural = {static_cast<float>(image->width), static_cast<float>(image->height)};
            Node place;
            place.position_type = PositionType::Absolute;
            place.left = Val::px(44);
            place.top = Val::px(34);
            place.width = Val::px(300);
            ImageNode look;
            look.image = logo.id();
            look.image_size = natural;
            page.spawn(place, look);
        }

        // Only the bottom edge is pinned, so a longer tip pushes the heading and the bar upwards.
        Node column;
        column.position_type = PositionType::Absolute;
        column.left = Val::px(80);
        column.right = Val::px(80);
        column.bottom = Val::px(60);
        column.flex_direction = FlexDirection::Column;
        page.spawn(column).with_children([&](engine::ChildSpawner& lines) {
            put_text(lines, LoadUi::Heading, 18.0f, coral(), hud::FontRole::Heavy);
            put_text(lines, LoadUi::Subtitle, 46.0f, gold(), hud::FontRole::Title);
            Node bar;
            bar.width = Val::percent(100);
            bar.height = Val::px(10);
            lines.spawn(bar, BackgroundColor{ivory(0.18f)}).with_children([&](engine::ChildSpawner& inside) {
                Node fill;
                // A percentage of the bar around it, so the fill follows the window's width
                // without being worked out anew.
                fill.width = Val::percent(0);
                fill.height = Val::percent(100);
                BackgroundGradient across;
                across.angle = std::numbers::pi_v<float> / 2.0f;
                across.stops = {stop(coral(), 0.0f), stop(gold(), 1.0f)};
                inside.spawn(fill, std::move(across), LoadUi{LoadUi::Fill});
            });
            put_text(lines, LoadUi::Tip, 20.0f, ivory(), hud::FontRole::Body);
        });
    });
}

void update_load_screen(engine::Res<engine::Time> time, engine::ResMut<LoadScreen> screen,
                        std::optional<engine::Res<quorvex_render::loading::InstallStatus>> status,
                        std::optional<engine::Res<engine::ui::UiScale>> ui_scale,
                        std::optional<engine::Res<engine::render::RenderContext>> render,
                        std::optional<engine::Res<snapshot::Snapshots>> pictures,
                        std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<show::BoardGame>> game,
                        engine::Query<const engine::Window> windows, LoadWidgets widgets) {
    using engine::ui::UiVisibility;
    const show::BoardGame* played = game ? &game->get() : nullptr;

    const std::vector<std::string> base = base_tips(recover::restarted_after_render_error());
    // A named empty list gives the reference below something that lives as long as the function
    // needs it.
    const std::vector<std::string> no_facts;
    const std::vector<std::string>& facts = played ? played->rules.board.facts : no_facts;
    // The timers run on while nothing is shown, which does no harm because the next load differs
    // in kind and resets them.
    LoadScreen next = screen.get();
    advance(next, time->elapsed_secs_f64(), time->delta_secs(), base.size() + facts.size());
    screen.set_if_neq(next);

    const std::string board_key = snapshot::board_picture_name(played ? played->rules.board.id : std::string{});
    const std::string board_name = played ? played->rules.board.name : std::string{};
    std::string picture_key;
    std::string heading;
    std::string subtitle;
    switch (next.shown.kind) {
        case LoadKind::Minigame:
            picture_key = std::string(next.shown.key);
            heading = i18n::tr("mg-label") + "  ·  " + i18n::tr(fmt::format("mg-{}", next.shown.key));
            subtitle = i18n::tr(minigame::place_key(next.shown.minigame));
            break;
        case LoadKind::BackToBoard:
            picture_key = board_key;
            heading = i18n::tr("load-back-to-board");
            subtitle = board_name;
            break;
        // None is filled like Board although the root is hidden then.
        case LoadKind::None:
        case LoadKind::Board:
            picture_key = board_key;
            heading = board_heading(status ? status->get() : quorvex_render::loading::InstallStatus{}, played);
            subtitle = board_name;
            break;
    }

    // The place's snapshot comes first, then the general backdrop. With neither, the handle stays
    // empty and the picture node keeps its last size.
    engine::render::Handle<engine::render::Image> picture;
    if (pictures)
        if (const auto found = pictures->get().pictures.find(picture_key); found != pictures->get().pictures.end())
            picture = found->second;
    if (!picture && art) picture = art->get().backdrop;

    std::vector<const engine::Window*> open_windows;
    for (auto [window] : windows) open_windows.push_back(&window);
    const glm::vec2 window = window_size(open_windows, ui_scale ? ui_scale->get().value : 1.0f);
    const engine::render::Image* image =
        picture && render && render->get().renderer ? render->get().renderer->images().get(picture) : nullptr;
    const std::string tip = tip_text(next.tip, base, facts);

    // Each role checks the optional components it needs before using them, and writes only on a
    // difference, so unchanged widgets are left untouched.
    for (auto [role, node, visibility, look, text] : widgets) {
        switch (role) {
            case LoadUi::Root: {
                if (!visibility) break;
                const auto mode =
                    next.shown.kind == LoadKind::None ? UiVisibility::Mode::Hidden : UiVisibility::Mode::Inherited;
                if (visibility.get().mode != mode) visibility->mode = mode;
                break;
            }
            case LoadUi::Picture: {
                if (!look) break;
                if (look.get().image != picture.id()) look->image = picture.id();
                // The new picture is set even before its pixels are there, but sizing waits until
                // the image's width and height are known.
                if (!image || !node) break;
                const PictureBox box =
                    cover_fit(window, {static_cast<float>(image->width), static_cast<float>(image->height)});
                // Starting from the present node keeps its other layout fields, such as the
                // absolute position.
                engine::ui::Node want = node.get();
                want.width = engine::ui::Val::px(box.size.x);
                want.height = engine::ui::Val::px(box.size.y);
                want.left = engine::ui::Val::px(box.offset.x);
                want.top = engine::ui::Val::px(box.offset.y);
                node.set_if_neq(want);
                break;
            }
            case LoadUi::Heading:
            case LoadUi::Subtitle:
            case LoadUi::Tip: {
                if (!text) break;
                const std::string& want = role == LoadUi::Heading ? heading : role == LoadUi::Subtitle ? subtitle : tip;
                if (text.get().text != want) text->text = want;
                break;
            }
            case LoadUi::Fill: {
                if (!node) break;
                engine::ui::Node want = node.get();
                want.width = engine::ui::Val::percent(fill_percent(next.shown_for));
                node.set_if_neq(want);
                break;
            }
        }
    }
}

}  // namespace vakle::loadscreen
