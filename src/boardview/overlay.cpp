/*
 * Keeps one UI tree over the board and updates it in place. spawn_tree builds everything hidden
 * with its fixed texts, and from then on show finds the nodes by their marker components and
 * changes visibility, text, position and colours. Each label goes through a chain: anchor picks a
 * world point, marker_raise lifts it, project turns it into viewport pixels and label_corner into
 * node offsets. The root entity sits in a system Local, so its value decides between spawning,
 * updating and despawning. Clicks are not handled here; the buttons only carry ViewButton for the
 * observer that listens for it.
 */
#include "boardview/overlay.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "common/env.hpp"
#include "hud/layout.hpp"
#include "hud/nodes.hpp"
#include "common/i18n.hpp"
#include "world/looks.hpp"

namespace vakle::boardview {

namespace {

using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::Pickable;
using engine::ui::PositionType;
using engine::ui::UiRect;
using engine::ui::UiVisibility;
using engine::ui::Val;
using hud::FontRole;
using Mode = UiVisibility::Mode;

using hud::cream;
using hud::gold;
using hud::night;
// About 0.27. The stand labels spawn with this border and stand_look returns it for Other, so a
// stand that loses its role goes back to the look it was spawned with.
constexpr float FAINT = 70.0f / 255.0f;

Node absolute_fill() {
    Node n;
    n.position_type = PositionType::Absolute;
    n.width = Val::percent(100);
    n.height = Val::percent(100);
    return n;
}

// Takes vertical before horizontal, the reverse of UiRect::axes, so padded(8, 14, 2) gives 8 px
// above and below and 14 px at the sides.
Node padded(float vertical, float horizontal, float border) {
    Node n;
    n.padding = UiRect::axes(Val::px(horizontal), Val::px(vertical));
    n.border = UiRect::all(Val::px(border));
    return n;
}

// Labels have a fixed width so that label_corner can centre them without knowing the laid-out
// size. The widths passed in (220, 120, 68) must stay twice the values in marker_half_width (110,
// 60, 34), or the labels drift sideways from their anchors.
Node label_node(float width, Node n) {
    n.position_type = PositionType::Absolute;
    n.width = Val::px(width);
    return n;
}

// Names and stands are read from the rules once, at spawn. A change in them shows only after the
// tree has been despawned and built again.
void spawn_tree(engine::Commands& commands, engine::Entity& held, const show::BoardGame& game, const hud::Art& art) {
    const auto& rules = game.rules;
    // The root and the label layer fill the window, so both ignore picking; otherwise they would
    // lie between the pointer and what is below them.
    held = commands.spawn(absolute_fill(), Pickable::ignore(), engine::ui::GlobalZIndex{12})
               .with_children([&](engine::ChildSpawner& root) {
                   Node button = padded(8, 14, 2);
                   button.position_type = PositionType::Absolute;
                   button.right = Val::px(hud::VIEW_BUTTON_RIGHT);
                   button.top = Val::px(hud::VIEW_BUTTON_TOP);
                   // Hidden until show's first update, which decides whether the opener may
                   // appear.
                   root.spawn(button, UiVisibility{Mode::Hidden}, BorderRadius::all(10), BackgroundColor{night(0.85f)},
                              BorderColor::all(gold(FAINT)), ViewButton{})
                       .with_children([](engine::ChildSpawner& b) {
                           hud::spawn_text(b, i18n::tr("view-board"), 14, Color::srgba(0.659f, 0.706f, 0.839f),
                                           FontRole::Heavy)
                               .insert(ViewButtonText{});
                       });

                   Node panel;
                   panel.position_type = PositionType::Absolute;
                   panel.left = Val::px(0);
                   panel.right = Val::px(0);
                   panel.bottom = Val::px(24);
                   panel.justify_content = engine::ui::JustifyContent::Center;
                   // Left and right of 0 stretch this node across the window so that its content
                   // can be centred. It ignores picking because the strips beside the box are
                   // empty.
                   root.spawn(panel, Pickable::ignore(), UiVisibility{Mode::Hidden}, ViewPanel{})
                       .with_children([&](engine::ChildSpawner& p) {
                           p.spawn(hud::column(padded(14, 28, 3), 6), BorderRadius::all(18),
                                   BackgroundColor{night(0.9f)}, BorderColor::all(gold()))
                               .with_children([&](engine::ChildSpawner& box) {
                                   hud::spawn_text(box, rules.board.name, 26, gold(), FontRole::Title);
                                   // Starts empty; show fills it from moon_line through the
                                   // ViewMoonLine component.
                                   hud::spawn_text(box, "", 17, cream(), FontRole::Heavy).insert(ViewMoonLine{});
                                   Node back = padded(8, 22, 2);
                                   back.margin.top = Val::px(6);
                                   // Carries both components on purpose: ViewButton makes a click
                                   // on it toggle the view like the opener, and BackButton keeps
                                   // show from hiding it together with the openers.
                                   box.spawn(back, BorderRadius::all(12),
                                             BackgroundColor{Color::srgba(0.094f, 0.161f, 0.353f, 0.95f)},
                                             BorderColor::all(gold()), ViewButton{}, BackButton{})
                                       .with_children([](engine::ChildSpawner& b) {
                                           hud::spawn_words(b, "view-back", 20, cream(), FontRole::Title);
                                       });
                               });
                       });

                   root.spawn(absolute_fill(), Pickable::ignore()).with_children([&](engine::ChildSpawner& layer) {
                       const auto& stands = vakle::rules::stands_in_play(rules);
                       // The index stored in the marker is a position in stands_in_play, and
                       // anchor and stand_role look it up again later. The order of that list must
                       // therefore hold for as long as the tree lives.
                       for (std::size_t i = 0; i < stands.size(); ++i) {
                           Node n = label_node(220, padded(4, 8, 2));
                           n.column_gap = Val::px(6);
                           n.align_items = engine::ui::AlignItems::Center;
                           n.justify_content = engine::ui::JustifyContent::Center;
                           layer.spawn(n, Pickable::ignore(), UiVisibility{Mode::Hidden}, BorderRadius::all(12),
                                       BackgroundColor{night(0.9f)}, BorderColor::all(gold(FAINT)),
                                       Marker{marker::Stand{i}})
                               .with_children([&](engine::ChildSpawner& l) {
                                   l.spawn(hud::square(22), hud::picture(art.moon), Pickable::ignore());
                                   hud::spawn_text(l, stands[i].name, 15, cream(), FontRole::Heavy);
                                   hud::spawn_text(l, "", 13, gold(), FontRole::Title).insert(StandNote{i});
                               });
                       }
                       // Seats 0 to 3 match the four slots show fills from the pawns. The seat
                       // also indexes SEAT_COLOURS and rules.players, so both need an entry for
                       // each of the four.
                       for (std::uint32_t seat = 0; seat < 4; ++seat) {
                           // The outer node is an unpainted 120 px strip. The coloured pill inside
                           // takes its size from the name and is centred, so short and long names
                           // both sit over the pawn.
                           Node n = label_node(120, Node{});
                           n.justify_content = engine::ui::JustifyContent::Center;
                           layer.spawn(n, Pickable::ignore(), UiVisibility{Mode::Hidden}, Marker{marker::Seat{seat}})
                               .with_children([&](engine::ChildSpawner& l) {
                                   const glm::vec3 c = world::SEAT_COLOURS[seat];
                                   l.spawn(padded(3, 10, 0), Pickable::ignore(), BorderRadius::all(10),
                                           BackgroundColor{Color::srgba(c.r, c.g, c.b, 0.92f)})
                                       .with_children([&](engine::ChildSpawner& pill) {
                                           hud::spawn_text(pill, rules.players[seat].name, 15,
                                                           Color::srgba(0, 0, 0), FontRole::Title);
                                       });
                               });
                       }
                       Node start = label_node(68, padded(2, 6, 2));
                       start.justify_content = engine::ui::JustifyContent::Center;
                       layer.spawn(start, Pickable::ignore(), UiVisibility{Mode::Hidden}, BorderRadius::all(8),
                                   BackgroundColor{night(0.9f)}, BorderColor::all(cream(0.5f)), Marker{marker::Start{}})
                           .with_children([](engine::ChildSpawner& l) {
                               hud::spawn_words(l, "view-start", 13, cream(), FontRole::Heavy);
                           });
                   });
               })
               .id();
}

// Compares through get() and goes through the mutable access only when the mode differs, so an
// unchanged frame writes nothing. An entity without the component is left alone.
void set_mode(engine::Mut<UiVisibility>& visibility, Mode wanted) {
    if (visibility && visibility.get().mode != wanted) visibility->mode = wanted;
}

// Same rule as set_mode: no write when the text is already right, none when the entity has no
// Text.
void set_text(engine::Mut<engine::ui::Text>& text, const std::string& wanted) {
    if (text && text.get().text != wanted) text->text = wanted;
}

// World point a marker hangs over, before the raise. It is empty when a stand index, space or seat
// is out of range or when the seat has no pawn, and show then hides the label.
std::optional<glm::vec3> anchor(const MarkerKind& kind, const show::BoardGame& game, const world::Board& board,
                                const std::array<std::optional<glm::vec3>, 4>& seats) {
    // Spaces come from the rules and positions from the world's board, so the index is checked
    // against the positions before use.
    const auto space = [&](std::size_t s) -> std::optional<glm::vec3> {
        if (s < board.positions.size()) return board.positions[s];
        return std::nullopt;
    };
    if (const auto* stand = std::get_if<marker::Stand>(&kind)) {
        const auto& stands = rules::stands_in_play(game.rules);
        if (stand->index >= stands.size()) return std::nullopt;
        return space(stands[stand->index].space);
    }
    if (const auto* seat = std::get_if<marker::Seat>(&kind)) return seat->index < 4 ? seats[seat->index] : std::nullopt;
    // Start is the only alternative left once Stand and Seat are ruled out. A new marker kind
    // would land here too unless it gets its own branch.
    return space(game.rules.board.start);
}

}  // namespace

// Added to the anchor's y in world units before projection, so the gap on screen shrinks as the
// camera moves away.
float marker_raise(const MarkerKind& kind) {
    if (std::holds_alternative<marker::Stand>(kind)) return 3.2f;
    if (std::holds_alternative<marker::Seat>(kind)) return 3.0f;
    return 2.4f;
}

// Half of the widths given to label_node in spawn_tree; change both together.
float marker_half_width(const MarkerKind& kind) {
    if (std::holds_alternative<marker::Stand>(kind)) return 110.0f;
    if (std::holds_alternative<marker::Seat>(kind)) return 60.0f;
    return 34.0f;
}

std::optional<glm::vec2> project(const engine::render::CameraMatrices& matrices, glm::vec2 viewport, glm::vec3 point) {
    // Written as a negated test so that NaN sizes are refused along with zero and negative ones.
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return std::nullopt;
    const glm::vec4 clip = matrices.clip_from_world * glm::vec4(point, 1.0f);
    // A w of zero or less means the point is level with or behind the camera, where the division
    // below would fail or mirror the point onto the screen.
    if (!(clip.w > 0.0f)) return std::nullopt;
    const float depth = clip.z / clip.w;
    // Depth must lie in 0 to 1, so points outside the near and far planes get no label. Points off
    // to the side still pass and yield coordinates outside the viewport.
    if (depth < 0.0f || depth > 1.0f) return std::nullopt;
    return engine::render::world_to_viewport(matrices, viewport, point);
}

// Divides by the UI scale first, because the half width and the 22 px lift are in unscaled UI
// units. For a point at (800, 400), scale 2 and half width 110, the corner is (400 - 110, 200 -
// 22) = (290, 178). The scale must not be zero; show guarantees that.
glm::vec2 label_corner(glm::vec2 projected, float ui_scale, float half_width) {
    return {projected.x / ui_scale - half_width, projected.y / ui_scale - 22.0f};
}

StandRole stand_role(std::size_t stand, const show::ShownState& shown) {
    // Tested before the next stand, so a stand that is both a moon and the next one counts as
    // Moon.
    if ((shown.moon && *shown.moon == stand) || (shown.second_moon && *shown.second_moon == stand)) return StandRole::Moon;
    // Next needs a first moon; without one, next_stand is ignored and the stand stays Other.
    if (shown.moon && shown.next_stand == stand) return StandRole::Next;
    return StandRole::Other;
}

StandLook stand_look(StandRole role) {
    switch (role) {
        case StandRole::Moon: return {gold(), Color::srgba(0.42f, 0.29f, 0.02f, 0.92f)};
        case StandRole::Next: return {Color::srgba(0.82f, 0.68f, 1.0f), Color::srgba(0.24f, 0.13f, 0.42f, 0.9f)};
        case StandRole::Other: break;
    }
    // Reached by Other through the break. Keep it equal to the colours the stand labels are
    // spawned with.
    return {gold(FAINT), night(0.9f)};
}

std::string moon_line(const show::BoardGame& game) {
    const auto& shown = game.shown;
    // Names both moons when two are shown. An empty result gives an empty line, which show writes
    // over any earlier text.
    const auto moon = show::moon_names(shown.moon, shown.second_moon, rules::stands_in_play(game.rules));
    if (!moon) return "";
    const std::string next = show::stand_name(game, shown.next_stand);
    return i18n::tr("view-moon-line", platform::fluent::Args{{"moon", *moon}, {"next", next}});
}

// Runs in stages that each return early: remove the tree, wait for the art, spawn, or update what
// exists. Each exit goes through done so that the profile is printed.
void show(engine::Commands commands, engine::Local<std::optional<engine::Entity>> root,
          engine::Res<world::SetUpState> setup, std::optional<engine::Res<minigame::Minigame>> minigame,
          engine::Res<show::Stage> stage, engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
          std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<engine::ui::UiScale>> scale,
          ViewCameras cameras, engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
          engine::Query<const world::Pawn, const engine::GlobalTransform> pawns, OverlayNodes nodes) {
    const ProfileScope profile{"boardview::show"};
    const auto done = [&] { print_profile(profile); };
    // The overlay goes away before the game has begun, during a minigame and once a final ranking
    // exists.
    if (!setup->game_begun || minigame || stage->final_ranking) {
        if (*root) {
            commands.entity(**root).despawn();
            // Clearing the Local is what lets a later run spawn a new tree; a stale id would also
            // be despawned again on the next run.
            root->reset();
        }
        return done();
    }
    if (!art) return done();
    if (!*root) {
        engine::Entity held;
        spawn_tree(commands, held, *game, **art);
        *root = held;
        // The new nodes get their first update on the next run; until then the tree shows nothing,
        // as its button, panel and labels all start hidden.
        return done();
    }

    const bool open = stage->overview;
    // The environment variable keeps the openers hidden even while the view is closed. The back
    // button is not affected.
    const bool hide_openers = open || env_set("VAKLE_RECORD");
    const std::string button_text = i18n::tr(open ? "view-back" : "view-board");
    const std::string line = moon_line(*game);

    std::optional<engine::render::CameraMatrices> matrices;
    glm::vec2 viewport{0.0f};
    // Labels need exactly one orbit camera. With none or several, matrices stays empty and the
    // markers are left as they were, while buttons and texts are still updated.
    if (cameras.count() == 1) {
        for (auto [window] : windows) {
            viewport = {window.width(), window.height()};
            break;
        }
        const auto [camera, place] = *cameras.begin();
        // The fallback of 1 avoids dividing by zero for a window without area; project then
        // refuses such a viewport and the labels are hidden.
        const float aspect = viewport.x > 0.0f && viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
        matrices = engine::render::camera_matrices(camera.projection, place.matrix, aspect);
    }
    std::array<std::optional<glm::vec3>, 4> seats{};
    // Seats above 3 are skipped. If two pawns share a seat, the one visited last sets the
    // position.
    for (auto [pawn, place] : pawns)
        if (pawn.seat < 4) seats[pawn.seat] = place.translation();
    // A missing or non-positive scale becomes 1, since label_corner divides by it.
    const float ui_scale = scale && (*scale)->value > 0.0f ? (*scale)->value : 1.0f;

    // Every component but the entity is optional, so one pass visits all kinds of node and each
    // branch checks for the parts it needs.
    nodes.each([&](engine::Entity e, const ViewButton* button, const BackButton* back, const ViewButtonText* button_label,
                   const ViewPanel* panel, const ViewMoonLine* moon, const Marker* marker,
                   engine::Mut<UiVisibility> visibility, engine::Mut<Node> node, engine::Mut<engine::ui::Text> text,
                   engine::Mut<BackgroundColor> background, engine::Mut<BorderColor> border) {
        // Matches openers anywhere, not just the one spawned here; the back button is left out
        // because the panel's visibility already governs it.
        if (button && !back) {
            // The turn bar's button has no visibility of its own until it is first hidden.
            if (!visibility && hide_openers) commands.entity(e).insert(UiVisibility{Mode::Hidden});
            // Does nothing for an entity still lacking UiVisibility; the insert above covers that
            // case.
            set_mode(visibility, hide_openers ? Mode::Hidden : Mode::Inherited);
        }
        if (button_label) set_text(text, button_text);
        if (panel) set_mode(visibility, open ? Mode::Inherited : Mode::Hidden);
        if (moon) set_text(text, line);
        if (!marker || !matrices) return;
        const auto point = anchor(marker->kind, *game, *board, seats);
        // Stays empty while the view is closed, so closing it hides the labels through the same
        // path as a point that can't be projected.
        const auto at = open && point ? project(*matrices, viewport, *point + glm::vec3{0.0f, marker_raise(marker->kind), 0.0f})
                                      : std::nullopt;
        if (!at) {
            set_mode(visibility, Mode::Hidden);
            return;
        }
        set_mode(visibility, Mode::Inherited);
        const glm::vec2 corner = label_corner(*at, ui_scale, marker_half_width(marker->kind));
        if (node) {
            node->left = Val::px(corner.x);
            node->top = Val::px(corner.y);
        }
        // Roles are worked out anew on each update, so the colours follow the moon without any
        // event. Seat and start labels keep their spawn colours.
        if (const auto* stand = std::get_if<marker::Stand>(&marker->kind)) {
            const StandLook look = stand_look(stand_role(stand->index, game->shown));
            if (border) *border = BorderColor::all(look.border);
            if (background) background->color = look.background;
        }
    });
    done();
}

}  // namespace vakle::boardview
