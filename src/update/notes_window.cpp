/*
 * Keeps the patch-notes window in step with the flag notes_open. Other code only sets or clears
 * that flag; news_windows compares it each frame with the entity in notes_window and then closes,
 * builds or scrolls. The text comes from notes_sections, which joins the what's-new lines and the
 * patch notes into headed sections. Scrolling moves the content column inside a clipping list,
 * with the offset held in the list's ScrollPosition.
 */
#include "update/notes_window.hpp"

#include <algorithm>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "update/card.hpp"
#include "update/news.hpp"

namespace vakle::update {

namespace {

using namespace engine::ui;

// The exchange empties the handle before the despawn, so a second call does nothing. notes_list
// keeps its old value, which is harmless because it is read only while notes_window is set, and
// build_window sets both.
void close_window(engine::Commands& commands, Updates& updates) {
    if (const auto window = std::exchange(updates.notes_window, std::nullopt)) commands.entity(*window).despawn();
}

void build_window(engine::Commands& commands, Updates& updates, const std::vector<Section>& sections) {
    Node backdrop;
    backdrop.position_type = PositionType::Absolute;
    backdrop.width = Val::percent(100);
    backdrop.height = Val::percent(100);
    backdrop.align_items = AlignItems::Center;
    backdrop.justify_content = JustifyContent::Center;

    Node panel;
    panel.width = Val::px(760);
    panel.height = Val::percent(78);
    panel.flex_direction = FlexDirection::Column;
    panel.row_gap = Val::px(14);
    panel.padding = UiRect::all(Val::px(26));
    panel.border = UiRect::all(Val::px(3));

    Node list;
    // The panel has a fixed height, so the list takes what the title and the button row leave
    // over.
    list.flex_grow = 1;
    list.flex_direction = FlexDirection::Column;
    list.padding.right = Val::px(12);
    list.overflow_y = Overflow::Clip;

    Node content;
    content.flex_direction = FlexDirection::Column;
    content.row_gap = Val::px(8);
    // Without this the column could be squeezed to the list's height, and there would be nothing
    // to scroll. The headings, points and dividing lines below refuse to shrink for the same
    // reason.
    content.flex_shrink = 0;
    content.top = Val::px(0);

    Node close;
    close.padding = UiRect{Val::px(28), Val::px(28), Val::px(8), Val::px(8)};
    close.border = UiRect::all(Val::px(2));

    auto root = commands.spawn(backdrop, BackgroundColor{Color::srgba(0.02f, 0.03f, 0.08f, 0.75f)},
                               GlobalZIndex{NOTES_Z});
    // Filled in by the nested callback, because the list's id is known only once it is spawned;
    // the end of the function stores it for the wheel code.
    engine::Entity list_entity = engine::Entity::null();
    root.with_children([&](engine::ChildSpawner& on_root) {
        on_root.spawn(panel, BorderRadius::all(18), BackgroundColor{dark_blue()}, BorderColor::all(gold()))
            .with_children([&](engine::ChildSpawner& in) {
                hud::spawn_text(in, i18n::tr("update-patch-notes"), 34.0f, gold(), hud::FontRole::Title);
                auto l = in.spawn(list, ScrollPosition{});
                list_entity = l.id();
                l.with_children([&](engine::ChildSpawner& in_list) {
                    in_list.spawn(content, ScrollContent{}).with_children([&](engine::ChildSpawner& col) {
                        for (std::size_t i = 0; i < sections.size(); ++i) {
                            // A dividing line goes between sections, so none stands above the
                            // first.
                            if (i > 0) {
                                Node line;
                                line.height = Val::px(2);
                                line.margin.top = Val::px(10);
                                line.margin.bottom = Val::px(10);
                                line.flex_shrink = 0;
                                col.spawn(line, BackgroundColor{gold(0.35f)});
                            }
                            Node fixed;
                            fixed.flex_shrink = 0;
                            hud::spawn_text(col, sections[i].heading, 22.0f, i == 0 ? gold() : warm_white(),
                                            hud::FontRole::Title)
                                .insert(fixed);
                            for (const std::string& point : sections[i].points)
                                hud::spawn_text(col, "\u2022 " + point, 17.0f, warm_white(), hud::FontRole::Body)
                                    .insert(fixed);
                        }
                    });
                });
                // The engine has no auto margins: a row that centres the button across the panel.
                Node centring;
                centring.justify_content = JustifyContent::Center;
                in.spawn(centring).with_children([&](engine::ChildSpawner& row) {
                    row.spawn(close, BorderRadius::all(11), BackgroundColor{gold()}, BorderColor::all(gold()),
                              CardButton{CardButton::Action::CloseNotes, {}}, Main{}, Hovered{false},
                              Interaction::None)
                        .with_children([&](engine::ChildSpawner& label) {
                            hud::spawn_text(label, i18n::tr("update-close"), 20.0f, dark_blue(), hud::FontRole::Title)
                                .insert(Pickable::ignore());
                        })
                        .observe(restart);
                });
            });
    });
    updates.notes_window = root.id();
    updates.notes_list = list_entity;
}

}  // namespace

std::vector<Section> notes_sections(std::string news_heading, std::vector<std::string> news,
                                    std::string_view patch_notes) {
    // The first section exists from the start, so back() below is valid even when the notes begin
    // without a "==" line. With news {A} and notes "x\n== 1.2\ny" the result is the news heading
    // with A and x, then "1.2" with y.
    std::vector<Section> sections{{std::move(news_heading), std::move(news)}};
    while (const auto line = next_text_line(patch_notes)) {
        if (line->substr(0, 2) == "==")
            sections.push_back({std::string(trim_unicode(line->substr(2))), {}});
        else
            sections.back().points.emplace_back(*line);
    }
    // Runs last, since a heading has no points yet when it is added. The result can be empty; the
    // window then has just its title and button.
    std::erase_if(sections, [](const Section& s) { return s.points.empty(); });
    return sections;
}

// At offset 100 with largest 400, one line up gives 52, three lines up stop at 0 and ten lines
// down (-10) stop at 400. A negative largest is raised to 0, because clamp needs its lower bound
// not to exceed the upper.
float scrolled(float offset, float lines, float largest) {
    return std::clamp(offset - SCROLL_LINE_PX * lines, 0.0f, std::max(largest, 0.0f));
}

void news_windows(engine::Commands commands, engine::ResMut<Updates> updates,
                  std::optional<engine::Res<StartCheck>> check, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                  std::optional<engine::Res<engine::AccumulatedMouseScroll>> wheel,
                  std::optional<engine::Res<engine::ui::UiScale>> scale, Panels panels, Lists lists,
                  Contents contents, engine::Local<bool> dev_done) {
    const bool panel = !panels.is_empty();
    // Waits for a title panel and then fires once, so a window the player has closed isn't opened
    // again by the switch.
    if (!*dev_done && panel && env_text("VAKLE_DEV_NEWS") == std::optional<std::string>("history")) {
        *dev_done = true;
        updates->notes_open = true;
    }
    if (!panel || !updates.get().notes_open) {
        // Clearing the wish along with the panel keeps the window from coming back by itself on
        // the next title screen.
        if (!panel && updates.get().notes_open) updates->notes_open = false;
        if (updates.get().notes_window) close_window(commands, *updates);
        return;
    }
    if (keys->just_pressed(engine::KeyCode::Escape)) {
        updates->notes_open = false;
        close_window(commands, *updates);
        return;
    }
    // The window is built in one call and scrolled in later ones, which find the list through the
    // stored entity.
    if (!updates.get().notes_window) {
        const quorvex_update::StartOutcome* outcome = check ? &(*check)->outcome : nullptr;
        build_window(commands, *updates, notes_sections(i18n::tr("update-news"), whats_new(outcome), builtin_notes()));
        return;
    }

    if (!wheel) return;
    float lines = (*wheel)->delta.y;
    // Brings both wheel units to lines: 80 pixels become 2 lines, which move the list by 96
    // logical pixels.
    if ((*wheel)->unit == engine::MouseScrollUnit::Pixel) lines /= WHEEL_PIXELS_PER_LINE;
    if (lines == 0.0f) return;
    auto list = lists.get(updates.get().notes_list);
    if (!list) return;
    auto& [position, node, children] = *list;
    std::optional<float> content_height;
    for (const engine::Entity c : children.list)
        if (auto content = contents.get(c)) content_height = std::get<1>(*content).size.y;
    if (!content_height) return;
    // Turns the computed sizes into the logical pixels of the offset. Content of 1500 in a list of
    // 900 at scale 1.5 can scroll (1500 - 900) / 1.5 = 400. The lower bound prevents a division by
    // zero.
    const float inverse = 1.0f / (scale ? std::max((*scale)->value, 1e-6f) : 1.0f);
    const float largest = std::max((*content_height - node.size.y) * inverse, 0.0f);
    const float next = scrolled(position.get().offset_y, lines, largest);
    if (next != position.get().offset_y) position->offset_y = next;
    // A negative top moves the column up by the offset, which is what makes the stored position
    // visible.
    for (const engine::Entity c : children.list)
        if (auto content = contents.get(c)) std::get<0>(*content)->top = Val::px(-next);
}

}  // namespace vakle::update
