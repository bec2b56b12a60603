/*
 * Builds the board HUD's node trees with their fixed sizes, colours and marker components; the
 * values they show are left empty. spawn_hud first makes four seat cards through spawn_seat_card,
 * then the shared panels, the dice box and the floaters. Panel, Label, DiceBox, FloaterText and
 * the other markers are the link to the per-frame systems, which find their nodes by them and
 * fill, move or reveal them. Apart from the seat cards, the top-level nodes start hidden. Changing
 * a size or a marker here therefore affects the systems that compute with it.
 */
#include "hud/layout.hpp"

#include "hud/nodes.hpp"

#include "common/i18n.hpp"

namespace vakle::hud {

using namespace engine::ui;
using Mode = UiVisibility::Mode;

Color night(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }
Color coral(float alpha) { return Color::srgba(1.0f, 0.357f, 0.278f, alpha); }
Color grey(float alpha) { return Color::srgba(0.541f, 0.576f, 0.659f, alpha); }
// The seat goes through a checked lookup, so it must lie within the table of seat colours.
Color seat_colour(std::uint32_t seat, float alpha) {
    const glm::vec3 c = portrait::SEAT_COLOURS.at(seat);
    return Color::srgba(c.r, c.g, c.b, alpha);
}

namespace {

// An alpha of 70 out of 255, about 0.27, for the borders of the seat cards and the top bar.
constexpr float FAINT_GOLD = 70.0f / 255.0f;

Node absolute() {
    Node n;
    n.position_type = PositionType::Absolute;
    return n;
}

// An absolutely placed square badge with a 2 px border, its content centred.
Node round_badge(float side) {
    Node n = square(side);
    n.position_type = PositionType::Absolute;
    n.border = UiRect::all(Val::px(2));
    n.align_items = AlignItems::Center;
    n.justify_content = JustifyContent::Center;
    return n;
}

// Spawns the text empty and tags it with the Label that names its value. The returned commands let
// a caller add more components, as the banner does with its TextLayout.
engine::EntityCommands labelled(engine::ChildSpawner& parent, float size, Color colour, FontRole role, Label label) {
    auto e = spawn_text(parent, "", size, colour, role);
    e.insert(label);
    return e;
}

// Builds one card as a row: the round portrait frame, the column of texts, and the place at the
// far end.
void spawn_seat_card(engine::Commands& commands, std::uint32_t seat, const Art& art,
                     const portrait::Portraits& portraits) {
    Node card = absolute();
    // Odd seats go right and seats from 2 up go to the bottom: 0 is top left, 1 top right, 2
    // bottom left, 3 bottom right. Only the two edges concerned are set.
    const bool right = seat % 2 == 1, bottom = seat >= 2;
    (right ? card.right : card.left) = Val::px(SEAT_CARD_EDGE);
    (bottom ? card.bottom : card.top) = Val::px(SEAT_CARD_EDGE);
    // fit_top_bar computes the room between the upper cards from this same width and edge
    // distance, so the shared constants must be used here.
    card.width = Val::px(SEAT_CARD_WIDTH);
    card.padding = UiRect{Val::px(12), Val::px(16), Val::px(10), Val::px(10)};
    card.border = UiRect::all(Val::px(2));
    card.flex_direction = FlexDirection::Row;
    card.column_gap = Val::px(12);
    card.align_items = AlignItems::Center;
    commands
        .spawn(card, BorderColor::all(gold(FAINT_GOLD)), BorderRadius::all(14), BackgroundColor{night(0.92f)},
               UiVisibility{}, Panel{Panel::Kind::Seat, seat})
        .with_children([&](engine::ChildSpawner& c) {
            // 72 px less 3 px of padding on each side leaves 66 px, the size of the face picture
            // placed at 3, 3 below.
            Node frame = square(72);
            frame.padding = UiRect::all(Val::px(3));
            frame.flex_shrink = 0;
            frame.align_items = AlignItems::Center;
            frame.justify_content = JustifyContent::Center;
            c.spawn(frame, BorderRadius::all(BorderRadius::MAX)).with_children([&](engine::ChildSpawner& f) {
                // Emblem and face are separate nodes in the same frame, marked Stand and Face with
                // their own visibility, so either can be shown without the other.
                f.spawn(square(34), picture(art.emblems[seat]), portrait::Stand{seat}, UiVisibility{});
                Node face = square(66);
                // Absolute placement takes the face out of the row, so it lies over the emblem
                // without pushing it off centre.
                face.position_type = PositionType::Absolute;
                face.left = Val::px(3);
                face.top = Val::px(3);
                f.spawn(face, picture(portraits.images[seat]), portrait::Face{seat}, UiVisibility{});
                Node badge = round_badge(24);
                // Negative offsets let the badge overhang the frame by 4 px at the lower right;
                // the stockade badge overhangs by 6 px at the upper left, so the two stay apart.
                badge.right = Val::px(-4);
                badge.bottom = Val::px(-4);
                f.spawn(badge, BorderRadius::all(BorderRadius::MAX), BorderColor::all(night()),
                        BackgroundColor{night()}, portrait::Badge{seat}, UiVisibility{})
                    .with_children([&](engine::ChildSpawner& b) { b.spawn(square(13), picture(art.emblems[seat])); });
                Node jail = round_badge(30);
                jail.left = Val::px(-6);
                jail.top = Val::px(-6);
                // Starts hidden; show_jail_badges reveals it by the seat stored in JailBadge. The
                // lock is a child, so it goes with the badge.
                f.spawn(jail, BorderRadius::all(BorderRadius::MAX), BorderColor::all(night()),
                        BackgroundColor{grey()}, JailBadge{seat}, UiVisibility{Mode::Hidden})
                    .with_children([&](engine::ChildSpawner& b) { b.spawn(square(17), picture(art.lock, night())); });
            });
            Node texts;
            // The texts take up the width left over, which pushes the place to the card's right
            // end.
            texts.flex_grow = 1;
            texts.flex_direction = FlexDirection::Column;
            texts.row_gap = Val::px(3);
            c.spawn(texts).with_children([&](engine::ChildSpawner& t) {
                labelled(t, 20, cream(), FontRole::Title, {Label::Kind::Name, seat});
                Node counts;
                counts.column_gap = Val::px(6);
                counts.align_items = AlignItems::Center;
                t.spawn(counts).with_children([&](engine::ChildSpawner& r) {
                    r.spawn(square(18), picture(art.moon));
                    labelled(r, 22, gold(), FontRole::Title, {Label::Kind::Moons, seat});
                    Node coin = square(20);
                    // Added to the row's 6 px gap, this sets the coin 18 px from the moon count,
                    // so each picture reads with its own number.
                    coin.margin.left = Val::px(12);
                    r.spawn(coin, picture(art.coin));
                    labelled(r, 22, cream(), FontRole::Title, {Label::Kind::Gold, seat});
                });
                labelled(t, 13, slate(), FontRole::Body, {Label::Kind::CardLine, seat});
            });
            labelled(c, 38, gold(), FontRole::Title, {Label::Kind::Place, seat});
        });
}

}  // namespace

void spawn_hud(engine::Commands commands, engine::Res<Art> art, engine::Res<portrait::Portraits> portraits) {
    // Seats 0 to 3 also index the emblems and portrait images, so both need at least four entries.
    for (std::uint32_t seat = 0; seat < 4; ++seat) spawn_seat_card(commands, seat, *art, *portraits);

    // 600 px is the widest the bar gets; fit_top_bar later narrows its width and left margin to
    // suit the window.
    Node top = column(centred(600), 3);
    top.top = Val::px(18);
    top.padding = UiRect::axes(Val::px(20), Val::px(9));
    top.border = UiRect::all(Val::px(2));
    commands
        .spawn(top, BorderColor::all(gold(FAINT_GOLD)), BorderRadius::all(14), BackgroundColor{night(0.92f)},
               UiVisibility{Mode::Hidden}, Panel{Panel::Kind::TopBar})
        .with_children([](engine::ChildSpawner& c) {
            labelled(c, 26, gold(), FontRole::Title, {Label::Kind::Round});
            labelled(c, 15, cream(), FontRole::Body, {Label::Kind::Prophecy});
        });

    Node banner = column(centred(700), 10);
    banner.top = Val::percent(23);
    banner.padding = UiRect::axes(Val::px(30), Val::px(22));
    banner.border = UiRect::all(Val::px(3));
    commands
        .spawn(banner, BorderColor::all(gold()), BorderRadius::all(14), BackgroundColor{night(0.95f)},
               GlobalZIndex{10}, UiTransform{}, UiVisibility{Mode::Hidden}, Panel{Panel::Kind::Banner})
        .with_children([](engine::ChildSpawner& c) {
            // The results panel has a Title label with the same index 0, so the Label alone does
            // not tell the two texts apart.
            labelled(c, 40, cream(), FontRole::Title, {Label::Kind::Title});
            labelled(c, 21, cream(), FontRole::Body, {Label::Kind::BannerText}).insert(TextLayout{Justify::Center});
        });

    Node strip = absolute();
    // Pinned to both sides, the strip spans the window and centres its button whatever the
    // button's width.
    strip.left = Val::px(0);
    strip.right = Val::px(0);
    strip.bottom = Val::px(26);
    strip.justify_content = JustifyContent::Center;
    strip.align_items = AlignItems::Center;
    // The strip is much wider than its button, so it ignores the pointer; otherwise it would take
    // clicks meant for what lies beneath it.
    commands.spawn(strip, Pickable::ignore(), UiVisibility{Mode::Hidden}, Panel{Panel::Kind::Prompt})
        .with_children([](engine::ChildSpawner& c) {
            // The button is spawned without children, sized by its content up to 900 px;
            // PromptButton marks it for the code that fills it.
            Node button = column(Node{}, 10);
            button.max_width = Val::px(900);
            button.padding = UiRect::axes(Val::px(26), Val::px(12));
            button.border = UiRect::all(Val::px(3));
            c.spawn(button, BorderColor::all(gold()), BorderRadius::all(14), BackgroundColor{night(0.92f)},
                    PromptButton{}, Hovered{});
        });

    Node feed = absolute();
    feed.left = Val::px(18);
    feed.top = Val::percent(38);
    feed.width = Val::px(430);
    feed.padding = UiRect::axes(Val::px(14), Val::px(10));
    feed.flex_direction = FlexDirection::ColumnReverse;
    feed.row_gap = Val::px(4);
    commands
        .spawn(feed, BorderRadius::all(10), BackgroundColor{night(0.6f)}, UiVisibility{Mode::Hidden},
               Panel{Panel::Kind::Feed})
        .with_children([](engine::ChildSpawner& c) {
            for (std::uint32_t line = 0; line < FEED_LINES; ++line)
                labelled(c, 15, cream(), FontRole::Body, {Label::Kind::FeedLine, line});
        });

    // show_dice_and_floaters offsets the box by 39 and 78 px, half and all of this side, so the
    // sizes must change together. No left or top is set, as that system places the box before
    // showing it.
    Node dice = square(78);
    dice.position_type = PositionType::Absolute;
    dice.border = UiRect::all(Val::px(4));
    dice.align_items = AlignItems::Center;
    dice.justify_content = JustifyContent::Center;
    commands
        .spawn(dice, BorderRadius::all(18), BackgroundColor{cream()}, BorderColor::all(night()),
               BoxShadow{Color::srgba(0, 0, 0, 0.45f), {0, 6}, 0, 10}, UiTransform{}, UiVisibility{Mode::Hidden},
               DiceBox{})
        .with_children([](engine::ChildSpawner& c) { spawn_text(c, "", 46, night(), FontRole::Title).insert(DiceText{}); });

    // A fixed pool of eight nodes is reused for all floaters; entries of the stage's list from
    // index 8 on have no node and do not appear.
    for (std::uint32_t i = 0; i < FLOATERS; ++i) {
        TextBundle b = text_bundle("", 26, cream(), FontRole::Title);
        // The text components sit on the top-level node itself, because FloaterNodes expects
        // position, text, colour and visibility on one entity.
        commands.spawn(absolute(), std::move(b.text), b.font, b.colour, b.role,
                       TextShadow{Color::srgba(0, 0, 0, 0.7f), {0, 3}}, UiVisibility{Mode::Hidden}, FloaterText{i});
    }

    // 680 px and 14 % are also fit_panels' values outside the podium, so the panel does not jump
    // on its first update.
    Node results = column(centred(680), 12);
    results.top = Val::percent(14);
    results.padding = UiRect::all(Val::px(30));
    results.border = UiRect::all(Val::px(3));
    commands
        .spawn(results, BorderColor::all(gold()), BorderRadius::all(14), BackgroundColor{night(0.96f)},
               GlobalZIndex{20}, UiVisibility{Mode::Hidden}, Panel{Panel::Kind::Results})
        .with_children([](engine::ChildSpawner& c) {
            // This heading comes from a fixed text key and has no Label, unlike the two live texts
            // below it.
            spawn_words(c, "hud-award-ceremony", 16, coral(), FontRole::Heavy);
            labelled(c, 46, cream(), FontRole::Title, {Label::Kind::Title});
            labelled(c, 21, cream(), FontRole::Body, {Label::Kind::Results}).insert(TextLayout{Justify::Center});
        });
}

}  // namespace vakle::hud
