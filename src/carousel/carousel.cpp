/*
 * Builds a strip of minigame cards under a fixed middle and slides it left until the chosen card
 * rests there. spawn_carousel creates the whole tree, notes the entities that change later in the
 * Carousel resource and inserts it last. spin_carousel then derives everything from the elapsed
 * seconds: the strip's offset, the card under the middle, the sounds and the final highlight.
 * target_card and full_distance tie the two halves together, so the number of cards, the travel
 * and the gold card all follow from the same kind.
 */
#include "carousel/carousel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "hud/nodes.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::carousel {

using namespace engine::ui;

namespace {

constexpr std::uint32_t FIRST_TARGET = 45;  // a multiple of 15: card 45 + kind shows the kind
constexpr std::uint32_t CARDS_AFTER_TARGET = 3;  // 48 + kind cards: two after the chosen one

Color overlay() { return Color::srgba(0.02f, 0.03f, 0.08f, 0.45f); }
Color window_background() { return Color::srgba(0.055f, 0.094f, 0.22f, 0.92f); }
Color marker_border() { return Color::srgba(0.055f, 0.094f, 0.22f, 1.0f); }
Color card_background() { return Color::srgba(0.09f, 0.15f, 0.32f, 1.0f); }
Color resting_border() { return Color::srgba(1.0f, 1.0f, 1.0f, 0.15f); }

Node sized(float width, float height) {
    Node n;
    n.width = Val::px(width);
    n.height = Val::px(height);
    return n;
}

// The frame is 1130 px wide, so left = (1130 - 26) / 2 = 552 centres the 26 px square. At -13 px
// half of it stands outside the edge, and the turn by pi / 4 makes it a diamond. It hangs on the
// outer frame because the window inside clips its overflow and would cut it.
engine::EntityCommands marker(engine::ChildSpawner& frame, bool top) {
    Node n = sized(26, 26);
    n.position_type = PositionType::Absolute;
    n.left = Val::px(552);
    (top ? n.top : n.bottom) = Val::px(-13);
    n.border = UiRect::all(Val::px(3));
    return frame.spawn(n, BackgroundColor{hud::gold()}, BorderColor::all(marker_border()),
                       UiTransform{glm::vec2(1.0f), std::numbers::pi_v<float> / 4.0f});
}

// The kinds repeat along the strip, so index % KIND_COUNT must be a valid MgKind value for each
// remainder. BorderColor, UiTransform and CarouselCard have to be on the card from the start,
// since the query of spin_carousel asks for all three.
void spawn_card(engine::ChildSpawner& strip, std::uint32_t index, const snapshot::Snapshots* pictures) {
    const auto kind = static_cast<minigame::MgKind>(index % minigame::KIND_COUNT);
    Node card = sized(CARD_WIDTH, 280);
    card.flex_direction = FlexDirection::Column;
    card.border = UiRect::all(Val::px(3));
    card.overflow_x = card.overflow_y = Overflow::Clip;
    strip
        .spawn(card, BorderRadius::all(14), BackgroundColor{card_background()}, BorderColor::all(resting_border()),
               UiTransform{}, CarouselCard{index})
        .with_children([&](engine::ChildSpawner& c) {
            // The area keeps its 190 px with or without a picture, so the names stay on one line
            // across the strip when `pictures` is null or lacks this kind.
            Node area;
            area.width = Val::percent(100);
            area.height = Val::px(190);
            auto picture_area = c.spawn(area);
            if (pictures) {
                const auto found = pictures->pictures.find(minigame::kind_id(kind));
                if (found != pictures->pictures.end()) picture_area.insert(hud::picture(found->second));
            }
            Node name;
            name.flex_grow = 1;
            name.padding.left = name.padding.right = Val::px(8);
            name.align_items = AlignItems::Center;
            name.justify_content = JustifyContent::Center;
            c.spawn(name).with_children([&](engine::ChildSpawner& n) {
                hud::spawn_text(n, minigame::kind_label(kind), 22, hud::cream(), hud::FontRole::Title)
                    .insert(TextLayout{Justify::Center});
            });
        });
}

// Writes only on a difference: spin_carousel calls this for each card in each frame, and an
// unchanged border should not count as changed.
void set_border(engine::Mut<BorderColor>& border, Color colour) {
    if (border.get().sides != BorderColor::all(colour).sides) *border = BorderColor::all(colour);
}

void set_scale(engine::Mut<UiTransform>& transform, float scale) {
    if (transform.get().scale != glm::vec2(scale)) transform->scale = glm::vec2(scale);
}

}  // namespace

std::uint32_t target_card(minigame::MgKind kind) { return FIRST_TARGET + minigame::kind_byte(kind); }

float full_distance(minigame::MgKind kind) {
    // A card's middle lies at 226 x index + 105 in the strip and has to reach the window's middle
    // at 565, measured from inside the 3 px border: 565 - 3 - 105 = 457. For card 45 the travel is
    // 10170 - 457 = 9713 px. A change to the card width, gap, window width or border changes these
    // numbers too.
    return static_cast<float>(226 * static_cast<std::int64_t>(target_card(kind)) - 457);
}

void spawn_carousel(engine::Commands& commands, minigame::MgKind kind, const snapshot::Snapshots* pictures) {
    Node root;
    root.position_type = PositionType::Absolute;
    root.width = root.height = Val::percent(100);
    root.flex_direction = FlexDirection::Column;
    root.align_items = AlignItems::Center;
    root.justify_content = JustifyContent::Center;
    root.row_gap = Val::px(22);
    Carousel carousel;
    carousel.kind = kind;
    auto overlay_node = commands.spawn(root, BackgroundColor{overlay()}, GlobalZIndex{40}, Pickable::ignore());
    carousel.root = overlay_node.id();
    // Two cards after the target fill the right side at rest. With target 45 a third would start
    // at 226 x 48 - 9713 = 1135 px, past the inner width of 1124.
    const std::uint32_t cards = target_card(kind) + CARDS_AFTER_TARGET;
    overlay_node.with_children([&](engine::ChildSpawner& o) {
        carousel.title = hud::spawn_text(o, i18n::tr("carousel-title"), 72, hud::gold(), hud::FontRole::Title).id();
        o.spawn(sized(WINDOW_WIDTH, 326)).with_children([&](engine::ChildSpawner& frame) {
            Node window = sized(WINDOW_WIDTH, 326);
            window.border = UiRect::all(Val::px(3));
            window.overflow_x = window.overflow_y = Overflow::Clip;
            frame
                .spawn(window, BorderColor::all(hud::gold()), BorderRadius::all(20),
                       BackgroundColor{window_background()})
                .with_children([&](engine::ChildSpawner& w) {
                    Node strip;
                    strip.position_type = PositionType::Absolute;
                    strip.left = Val::px(0);
                    strip.top = Val::px(20);
                    strip.flex_direction = FlexDirection::Row;
                    strip.column_gap = Val::px(CARD_GAP);
                    carousel.strip = w.spawn(strip)
                                         .with_children([&](engine::ChildSpawner& s) {
                                             for (std::uint32_t i = 0; i < cards; ++i) spawn_card(s, i, pictures);
                                         })
                                         .id();
                });
            marker(frame, true);
            marker(frame, false);
        });
    });
    // Has to follow the with_children calls, which fill in the title and strip entities; inserted
    // earlier, the resource would hold a copy without them.
    commands.insert_resource(carousel);
}

void despawn_carousel(engine::Commands& commands, const Carousel& carousel) {
    commands.entity(carousel.root).despawn();
    commands.remove_resource<Carousel>();
}

void spin_carousel(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<Carousel>> carousel,
                   std::optional<engine::Res<world::SetUpState>> board,
                   engine::Query<engine::ui::Node> nodes,
                   engine::Query<const CarouselCard, engine::ui::BorderColor, engine::ui::UiTransform> cards,
                   engine::Query<engine::ui::Text> texts) {
    if (!carousel) return;
    engine::ResMut<Carousel>& c = *carousel;
    // A carousel must not outlive its game, so a missing board ends it just like a game that has
    // not begun. The removal is deferred, hence the return before anything is animated.
    if (!board || !(*board)->game_begun) {
        despawn_carousel(commands, c.get());
        return;
    }
    c->elapsed += time->delta_secs();
    const float elapsed = c.get().elapsed;
    const std::uint32_t target = target_card(c.get().kind);
    // The clamp holds the strip at its start before SPIN_START and at its end after SPIN_END,
    // however long the last frame was.
    const float p = std::clamp((elapsed - SPIN_START) / (SPIN_END - SPIN_START), 0.0f, 1.0f);
    const float rest = 1.0f - p;
    // Starts fast and slows down with the fourth power of the remaining time. At 2.3 s p is 0.5,
    // so 1 - 0.0625 = 93.75 % of the way is already done.
    const float offset = full_distance(c.get().kind) * (1.0f - rest * rest * rest * rest);

    if (auto strip = nodes.get(c.get().strip)) {
        auto [node] = *strip;
        node->left = Val::px(-offset);
    }
    // Each card owns its own width plus the gap to its right. At offset 0 this is 565 / 226 = 2.5,
    // so card 2; at 9713 it is 45.5, so card 45.
    const float middle = std::floor((offset + WINDOW_WIDTH / 2.0f) / CARD_STEP);
    const auto centre = static_cast<std::uint32_t>(std::max(middle, 0.0f));
    // last_centre starts at the largest value, so the first frame after SPIN_START ticks as well.
    // A frame in which several cards pass plays a single tick.
    if (elapsed > SPIN_START && centre != c.get().last_centre && !c.get().done) {
        c->last_centre = centre;
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = TICK_KIT});
    }
    if (elapsed < SPIN_END) {
        for (auto [card, border, transform] : cards) {
            set_border(border, resting_border());
            set_scale(transform, 1.0f);
        }
        return;
    }
    // `done` makes the sound and the new heading happen once, while the highlight below runs on in
    // each later frame.
    if (!c.get().done) {
        c->done = true;
        quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = STOP_KIT});
        if (auto title = texts.get(c.get().title)) {
            auto [text] = *title;
            text->text = minigame::kind_label(c.get().kind) + "!";
        }
    }
    // One swell, not a lasting beat: the scale goes from 1.06 to 1.10 and back within about 0.35
    // s. The min stops the sine at pi, where it is zero, so the card then stays at 1.06.
    const float pulse =
        1.06f + 0.04f * std::sin(std::min(9.0f * (elapsed - SPIN_END), std::numbers::pi_v<float>));
    for (auto [card, border, transform] : cards) {
        // Compared by index and not by kind, because the same kind also stands on cards 15, 30 and
        // 45 places earlier.
        const bool chosen = card.index == target;
        set_border(border, chosen ? hud::gold() : resting_border());
        set_scale(transform, chosen ? pulse : 1.0f);
    }
}

}  // namespace vakle::carousel
