/*
 * Lets the player choose a seat's pawn or a stand's seller and shows a card about it. pick_target
 * turns mouse clicks, the gamepad's Select button and a development variable into the selection
 * held in the Target resource. show_target_card compares that selection with the card on screen:
 * it removes and builds cards when they differ and otherwise refreshes the card in place. The
 * card's click handlers close the loop, the close mark by a flag that pick_target consumes on its
 * next run.
 */
#include "target/target.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/env.hpp"
#include "hud/nodes.hpp"
#include "common/i18n.hpp"
#include "screens/screen_look.hpp"
#include "world/heroes.hpp"

namespace vakle::target {

namespace {

using engine::ui::Color;
using platform::fluent::Args;

constexpr const char* SEPARATOR = "  \u00B7  ";

Color coral() { return Color::srgba(1.0f, 0.357f, 0.278f, 1.0f); }
Color card_fill() { return Color::srgba(0.055f, 0.094f, 0.22f, 0.94f); }

// Seat 3 and any number beyond it share the last colour.
Color seat_colour(std::size_t seat) {
    switch (seat) {
        case 0: return Color::srgba(0.898f, 0.282f, 0.302f, 1.0f);
        case 1: return Color::srgba(0.243f, 0.557f, 0.969f, 1.0f);
        case 2: return Color::srgba(0.275f, 0.725f, 0.357f, 1.0f);
        default: return Color::srgba(0.949f, 0.702f, 0.239f, 1.0f);
    }
}

// Widens a count to the signed type the text arguments take; every 32-bit value fits.
std::int64_t num(std::uint32_t v) { return static_cast<std::int64_t>(v); }

// The online player of a seat when the card gets buttons: a networked match, a person on the
// seat, not this client.
std::optional<std::uint64_t> button_player(const net::Match* match, std::size_t seat) {
    if (!match || match->local_only || seat >= match->seats.size()) return std::nullopt;
    const auto player = match->seats[seat];
    if (!player || *player == match->me) return std::nullopt;
    return player;
}

bool is_muted(const net::Online& online, std::uint64_t player) {
    return std::find(online.muted.begin(), online.muted.end(), player) != online.muted.end();
}

// Spawns the card as one tree and returns its root, which show_target_card keeps so that it can
// remove the whole card later. The marker components on the inner nodes (TargetFace, TargetText,
// TargetMute, TargetReport, TargetClose) are how the later refresh and the click handlers find
// their parts again.
engine::Entity build_card(engine::Commands& commands, const show::BoardGame& game, const hud::Art& art,
                          const portrait::Portraits* portraits, const net::Match* match, const net::Online& online,
                          Kind kind, std::size_t index) {
    using namespace engine::ui;
    const bool seat = kind == Kind::Seat;
    const Color accent = seat ? seat_colour(index) : hud::gold();
    engine::render::Handle<engine::render::Image> face = art.moon;
    if (seat) {
        // A seat starts with its emblem, and the first emblem stands in for an index past 3. The
        // portrait is taken if it is ready by now; show_target_card swaps it in when it comes
        // later.
        face = index < 4 ? art.emblems[index] : art.emblems[0];
        if (portraits && index < 4 && portraits->ready[index]) face = portraits->images[index];
    }
    // Empty for a seller and for any seat without another online player; the card then gets no
    // buttons.
    const std::optional<std::uint64_t> player = seat ? button_player(match, index) : std::nullopt;
    const CardTexts texts = card_texts(game, kind, index);
    const std::string seat_name = seat && index < 4 ? game.rules.players[index].name : std::string();

    Node root = screens::centred_box(Val::px(104), 460.0f, 0.0f, 3.0f, FlexDirection::Row);
    root.padding = UiRect::axes(Val::px(16), Val::px(12));
    root.align_items = AlignItems::Center;
    root.column_gap = Val::px(16);
    auto card = commands.spawn(root, BorderRadius::all(16), BackgroundColor{card_fill()}, BorderColor::all(accent),
                               GlobalZIndex{20});
    card.with_children([&](engine::ChildSpawner& inside) {
        Node frame;
        frame.width = Val::px(64);
        frame.height = Val::px(64);
        frame.border = UiRect::all(Val::px(3));
        frame.overflow_x = Overflow::Clip;
        frame.overflow_y = Overflow::Clip;
        frame.flex_shrink = 0;
        inside.spawn(frame, BorderRadius::all(32), BorderColor::all(accent), Pickable::ignore())
            .with_children([&](engine::ChildSpawner& in_frame) {
                Node full;
                full.width = Val::percent(100);
                full.height = Val::percent(100);
                in_frame.spawn(full, hud::picture(face, Color::white()), TargetFace{}, Pickable::ignore());
            });
        Node column;
        column.flex_direction = FlexDirection::Column;
        column.row_gap = Val::px(2);
        column.flex_grow = 1;
        inside.spawn(column, Pickable::ignore()).with_children([&](engine::ChildSpawner& col) {
            // The numbers 0, 1 and 2 tie the three texts to title, subtitle and body;
            // show_target_card uses them to rewrite each line.
            hud::spawn_text(col, texts.title, 26.0f, accent, hud::FontRole::Title).insert(TargetText{0}).insert(Pickable::ignore());
            hud::spawn_text(col, texts.subtitle, 15.0f, hud::slate(), hud::FontRole::Heavy)
                .insert(TargetText{1}).insert(Pickable::ignore());
            hud::spawn_text(col, texts.body, 17.0f, hud::cream(), hud::FontRole::Body)
                .insert(TargetText{2}).insert(Pickable::ignore());
            // Leaves just this column's lambda; the close mark further down is still spawned.
            if (!player) return;
            Node row;
            row.flex_direction = FlexDirection::Row;
            row.margin.top = Val::px(6);
            row.column_gap = Val::px(16);
            col.spawn(row).with_children([&](engine::ChildSpawner& buttons) {
                // The button carries the player's id, not the seat, so its label can be worked out
                // anew from the muted list on each refresh.
                buttons.spawn(Node{}, TargetMute{*player}, Hovered{false}, Interaction::None)
                    .observe(on_mute_click)
                    .with_children([&](engine::ChildSpawner& label) {
                        hud::spawn_text(label, i18n::tr(is_muted(online, *player) ? "target-unmute" : "target-mute"),
                                        15.0f, hud::gold(), hud::FontRole::Heavy)
                            .insert(Pickable::ignore());
                    });
                // Name and player travel with the button, as on_report_click has no access to the
                // match or the game.
                buttons.spawn(Node{}, TargetReport{seat_name, *player}, Hovered{false}, Interaction::None)
                    .observe(&on_report_click)
                    .with_children([&](engine::ChildSpawner& label) {
                        hud::spawn_words(label, "target-report", 15.0f, hud::gold(), hud::FontRole::Heavy)
                            .insert(Pickable::ignore());
                    });
            });
        });
        Node mark;
        // Absolute, so the mark sits in the card's corner and takes no room in the row of picture
        // and texts.
        mark.position_type = PositionType::Absolute;
        mark.right = Val::px(10);
        mark.top = Val::px(4);
        mark.padding = UiRect::all(Val::px(4));
        hud::spawn_text(inside, "\u00D7", 26.0f, hud::slate(), hud::FontRole::Title)
            .insert(mark).insert(TargetClose{}).insert(Hovered{false}).insert(Interaction::None)
            .observe(&on_close_click);
    });
    return card.id();
}

// Compares through the read access first and writes just on a difference, so the refresh on every
// run leaves unchanged texts untouched.
void set_text(engine::Mut<engine::ui::Text>& text, const std::string& want) {
    if (text.get().text != want) text->text = want;
}

void set_colour(engine::Mut<engine::ui::TextColor>& colour, Color want) {
    if (!(colour.get().color == want)) colour->color = want;
}

}  // namespace

// Works out all three texts from the current game state. Both the building of a card and each
// later refresh call it, so the two cannot drift apart.
CardTexts card_texts(const show::BoardGame& game, Kind kind, std::size_t index) {
    CardTexts out;
    const auto& shown = game.shown;
    if (kind == Kind::Seat) {
        // Seats go from 0 to 3; a larger index is read as seat 3 and stays inside the arrays.
        const std::size_t s = std::min<std::size_t>(index, 3);
        out.title = game.rules.players[s].name;
        const std::uint32_t hero = game.heroes[s];
        // A hero number outside the table shows the first hero's name.
        out.subtitle = i18n::tr(world::HEROES[hero < world::HEROES.size() ? hero : 0].key);
        // Both additions can apply at once: the local player on turn reads as hero, "you" and
        // "turn" with separators between.
        if (game.local_seat == s) out.subtitle += SEPARATOR + i18n::tr("target-you");
        if (shown.turn_seat == s) out.subtitle += SEPARATOR + i18n::tr("target-turn");
        const auto places = hud::standings(game);
        out.body = i18n::tr("target-standing",
                            Args{{"place", num(places[s])}, {"moons", num(shown.moons[s])}, {"gold", num(shown.gold[s])}});
        out.body += "\n";
        const auto items = hud::item_names(std::span<const rules::Item>(shown.items[s]));
        if (items.empty()) {
            out.body += i18n::tr("target-no-items");
        } else {
            // The comma goes before every item but the first, so three items give "A, B, C".
            for (std::size_t i = 0; i < items.size(); ++i) out.body += (i ? ", " : "") + items[i];
        }
        // A further line, present just while the seat is marked as jailed.
        if (shown.jailed[s]) out.body += "\n" + i18n::tr("target-jailed", Args{{"rounds", num(shown.jail[s])}});
        return out;
    }
    const auto& stands = rules::stands_in_play(game.rules);
    // An index past the stands in play gets a general title, so the card can still be built.
    out.title = index < stands.size() ? stands[index].name : i18n::tr("target-moon-stand");
    out.subtitle = i18n::tr("target-moon-seller");
    // The order decides: a stand that has either moon shows the price even if it is also the next
    // stand. With moons at stands 2 and 5, the card of stand 5 shows the price and that of stand
    // 3, if it is not next, names where the moon is.
    if (shown.moon == index || shown.second_moon == index) {
        out.body = i18n::tr("target-seller-moon", Args{{"gold", std::int64_t{MOON_PRICE}}});
    } else if (shown.next_stand == index) {
        out.body = i18n::tr("target-seller-next");
    } else if (const auto moon = show::moon_names(shown.moon, shown.second_moon, stands)) {
        out.body = i18n::tr("target-seller-elsewhere", Args{{"moon", *moon}});
    } else {
        out.body = i18n::tr("target-seller-none");
    }
    return out;
}

void ray_hits_figure(const engine::render::Ray& ray, glm::vec3 p, Kind kind, std::size_t index,
                     std::optional<Candidate>& best) {
    const glm::vec3 c = p + glm::vec3(0.0f, 1.2f, 0.0f);
    // Distance along the ray to the point closest to the capsule's centre, given a direction of
    // unit length. Zero or less means that the centre is not in front of the origin.
    const float r = glm::dot(c - ray.origin, ray.direction);
    if (r <= 0.0f) return;
    std::optional<float> hit;
    // 25 samples from 3 before to 3 behind that point, 0.25 apart. The capsule reaches 1.75 from
    // its centre (1 of line and 0.75 of radius), so the span covers all of it.
    for (int i = -12; i <= 12; ++i) {
        const float t = r + 0.25f * static_cast<float>(i);
        // Close to the camera the first samples can lie behind the ray's origin; those are passed
        // over.
        if (t <= 0.0f) continue;
        const glm::vec3 q = ray.origin + t * ray.direction;
        // The height difference counts just beyond the ends of the line: for a foot at height 0, a
        // sample at 1 gives 0 and one at 2.5 gives 0.3.
        const glm::vec3 off(q.x - p.x, q.y - std::clamp(q.y, p.y + 0.2f, p.y + 2.2f), q.z - p.z);
        if (glm::length(off) <= 0.75f) {
            hit = t;
            break;  // samples rise with i: the first hit is the nearest
        }
    }
    // The comparison is strict, so at equal distance the figure tested first keeps its place.
    if (hit && (!best || *hit < best->t)) best = Candidate{*hit, kind, index};
}

// Returns the first active camera the query yields, or nothing, in which case a click selects
// nothing and clears nothing.
std::optional<std::pair<engine::render::Camera, engine::GlobalTransform>> active_orbit_camera(OrbitCameras& cameras) {
    for (auto [camera, global] : cameras)
        if (camera.active) return std::pair{camera, global};
    return std::nullopt;
}

bool pointer_over_ui(const std::vector<engine::Entity>& under, const engine::World& world) {
    return std::any_of(under.begin(), under.end(), [&](engine::Entity e) {
        // An entity in the list may be gone by now, so its existence is checked before its node is
        // looked up.
        return world.contains(e) && world.get<engine::ui::Node>(e) != nullptr;
    });
}

// The seats come in the query's order; the caller sorts them.
std::vector<std::size_t> visible_seats(PawnFigures& pawns) {
    std::vector<std::size_t> out;
    for (auto [pawn, global, visible] : pawns)
        if (visible.visible) out.push_back(pawn.seat);
    return out;
}

// Steps through the list and then to no target: with seats 0 and 2 and stand 1, repeated calls
// give seat 0, seat 2, stand 1, none, and seat 0 again. A current target that is no longer in the
// list, such as a figure now hidden, starts over at the first.
std::optional<std::pair<Kind, std::size_t>> next_in_cycle(const std::vector<std::pair<Kind, std::size_t>>& cycle,
                                                          std::optional<std::pair<Kind, std::size_t>> current) {
    if (cycle.empty()) return std::nullopt;
    if (!current) return cycle.front();
    const auto it = std::find(cycle.begin(), cycle.end(), *current);
    if (it == cycle.end()) return cycle.front();
    if (std::next(it) == cycle.end()) return std::nullopt;
    return *std::next(it);
}

// Reads "kind:index" and drops anything after a second colon: "seller:2" is stand 2 and "seat:1:x"
// is seat 1. Whatever does not begin with "seller" counts as a seat.
std::optional<std::pair<Kind, std::size_t>> dev_target(std::string_view value) {
    const Kind kind = value.starts_with("seller") ? Kind::Stand : Kind::Seat;
    std::size_t index = 0;
    if (const auto colon = value.find(':'); colon != std::string_view::npos) {
        std::string_view part = value.substr(colon + 1);
        part = part.substr(0, part.find(':'));
        std::size_t parsed = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parsed);
        // The number must fill the whole part; "2b", an empty part or an overflowing number leaves
        // the index at 0.
        if (error == std::errc{} && end == part.data() + part.size() && !part.empty()) index = parsed;
    }
    // Seats are bounded here, so "seat:9" gives no target; a stand index passes as it is, and
    // card_texts copes with one past the list.
    if (kind == Kind::Seat && index > 3) return std::nullopt;
    return std::pair{kind, index};
}

// Works on a copy of the target and writes it back at the end. The order within a run is: a
// pending close, the check whether picking is allowed, the development variable, the gamepad, and
// last the mouse, which therefore has the final word.
void pick_target(engine::ResMut<Target> target, std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
                 engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows, OrbitCameras cameras,
                 PawnFigures pawns, Sellers sellers, std::optional<engine::Res<engine::ui::UiPointer>> pointer,
                 engine::Query<const engine::Gamepad> pads, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<show::Stage>> stage,
                 std::optional<engine::Res<pause::GameMenu>> game_menu, engine::Commands commands) {
    Target next = target.get();
    // Compares through the access that does not mark the resource as changed, and assigns just on
    // a difference. The fields `shown` and `card` are left out because this function does not
    // alter them.
    const auto finish = [&] {
        Target& t = target.bypass_change_detection();
        const bool differs = t.kind != next.kind || t.index != next.index || t.press != next.press || t.close != next.close;
        if (differs) *target = next;
    };
    // Handled before the check below, so a close request does not linger while picking is not
    // allowed.
    if (next.close) {
        next.close = false;
        next.kind.reset();
    }
    const bool allowed = !minigame && setup && (*setup)->game_begun && !(stage && (*stage)->final_ranking) &&
                         !(game_menu && (*game_menu)->open);
    if (!allowed) {
        // Dropping the target makes show_target_card remove the card. Dropping the press keeps a
        // button held through the pause from counting as a click afterwards.
        next.kind.reset();
        next.press.reset();
        finish();
        return;
    }
    // Applies whenever nothing is selected, so while the variable names a target, a closed one is
    // chosen again in the same run.
    if (!next.kind) {
        if (const auto value = env_text("VAKLE_DEV_TARGET")) {
            if (const auto wanted = dev_target(*value)) {
                next.kind = wanted->first;
                next.index = wanted->second;
            }
        }
    }
    const auto current = [&]() -> std::optional<std::pair<Kind, std::size_t>> {
        if (!next.kind) return std::nullopt;
        return std::pair{*next.kind, next.index};
    };
    const auto set = [&](std::optional<std::pair<Kind, std::size_t>> to) {
        if (to) {
            next.kind = to->first;
            next.index = to->second;
        } else {
            next.kind.reset();
        }
    };

    bool select = false;
    for (auto [pad] : pads) select = select || pad.just_pressed(engine::GamepadButton::Select);
    if (select) {
        std::vector<std::size_t> seats = visible_seats(pawns);
        // Puts the seats in ascending order whatever order the query gave; the visible sellers
        // follow after them.
        std::sort(seats.begin(), seats.end());
        std::vector<std::pair<Kind, std::size_t>> cycle;
        for (std::size_t s : seats) cycle.emplace_back(Kind::Seat, s);
        for (auto [vendor, global, visible] : sellers)
            if (visible.visible) cycle.emplace_back(Kind::Stand, vendor.stand);
        set(next_in_cycle(cycle, current()));
        // Sounds on each press of Select, also on the step that ends with no target.
        screens::play_kit(commands, PICK_SOUND);
    }

    std::optional<glm::vec2> cursor;
    glm::vec2 viewport{0.0f};
    for (auto [window] : windows) {
        cursor = window.cursor_position;
        viewport = {window.width(), window.height()};
        break;
    }
    // Without a known cursor position the press stays empty, and the release that follows is no
    // click.
    if (mouse && (*mouse)->just_pressed(engine::MouseButton::Left)) next.press = cursor;
    if (mouse && (*mouse)->just_released(engine::MouseButton::Left)) {
        // The press is used up by any release, whether or not it turns out to be a click.
        const std::optional<glm::vec2> press = std::exchange(next.press, std::nullopt);
        // A release farther away than the threshold is a drag and leaves the selection alone.
        const bool click = press && cursor && glm::distance(*press, *cursor) <= engine::ui::UiPointer::CLICK_THRESHOLD;
        // A click on an interface node, the card included, must not also select or clear a figure
        // behind it.
        const bool over_ui = pointer && pointer_over_ui((*pointer)->under, commands.world());
        const auto camera = click && !over_ui ? active_orbit_camera(cameras) : std::nullopt;
        // A window without width or height would make the aspect ratio below a division by zero or
        // zero itself.
        if (camera && viewport.x > 0.0f && viewport.y > 0.0f) {
            const auto matrices =
                engine::render::camera_matrices(camera->first.projection, camera->second.matrix, viewport.x / viewport.y);
            const engine::render::Ray ray = engine::render::viewport_to_world(matrices, viewport, *cursor);
            // A ray without a usable direction leaves the target as it is instead of clearing it.
            if (std::isfinite(ray.direction.x) && glm::length(ray.direction) > 0.0f) {
                // Pawns and sellers compete for the same `best`, so the figure in front wins
                // whatever its kind.
                std::optional<Candidate> best;
                for (auto [pawn, global, visible] : pawns)
                    if (visible.visible) ray_hits_figure(ray, global.translation(), Kind::Seat, pawn.seat, best);
                for (auto [vendor, global, visible] : sellers)
                    if (visible.visible) ray_hits_figure(ray, global.translation(), Kind::Stand, vendor.stand, best);
                // Must come before the selection is set, since it compares with the old one. A
                // click that hits no figure clears the target without a sound.
                if (best && current() != std::pair{best->kind, best->index}) screens::play_kit(commands, PICK_SOUND);
                set(best ? std::optional(std::pair{best->kind, best->index}) : std::nullopt);
            }
        }
    }
    finish();
}

// Runs in one of two ways: when the selection differs from the card shown, it removes the old card
// and builds the new one; when they agree, it brings the existing card's picture, texts and
// colours up to date.
void show_target_card(engine::ResMut<Target> target, engine::Res<show::BoardGame> game,
                      std::optional<engine::Res<hud::Art>> art, std::optional<engine::Res<portrait::Portraits>> portraits,
                      std::optional<engine::Res<net::Match>> match, engine::Res<net::Online> online, CardLines lines,
                      CloseMarks close_marks, FacePictures faces, MuteButtons mutes, ReportButtons reports,
                      ButtonLabels labels, engine::Commands commands) {
    const Target& t = target.get();
    // Also false when there is neither a card nor a target; both steps below are then skipped.
    const bool same = t.shown && t.kind && t.shown->first == *t.kind && t.shown->second == t.index;
    if (!same) {
        if (t.shown) {
            // The card may already have been removed by other means, so it is despawned just if it
            // still exists.
            if (commands.world().contains(t.card)) commands.entity(t.card).despawn();
            target->shown.reset();
        }
        // Without the art no card is built and `shown` stays empty, so the next run tries again.
        if (t.kind && art) {
            const engine::Entity card = build_card(commands, game.get(), art->get(),
                                                   portraits ? &portraits->get() : nullptr,
                                                   match ? &match->get() : nullptr, online.get(), *t.kind, t.index);
            target->card = card;
            target->shown = std::pair{*t.kind, t.index};
        }
        // The new card was made with current texts; refreshing starts on the next run.
        return;
    }

    // A portrait that becomes ready while the card is open replaces the emblem here.
    if (t.shown->first == Kind::Seat && portraits && t.index < 4 && (*portraits)->ready[t.index]) {
        const std::uint64_t want = (*portraits)->images[t.index].id();
        for (auto [image] : faces)
            if (image.get().image != want) image->image = want;
    }
    // Worked out anew on each run, so moons, gold, items and turn follow the game while the card
    // stays open.
    const CardTexts texts = card_texts(game.get(), t.shown->first, t.index);
    for (auto [line, text] : lines) {
        const std::string& want = line.line == 0 ? texts.title : line.line == 1 ? texts.subtitle : texts.body;
        set_text(text, want);
    }
    for (auto [hovered, colour] : close_marks) set_colour(colour, hovered.value ? coral() : hud::slate());
    for (auto [mute, hovered, children] : mutes) {
        // Follows the muted list, so the label changes over as soon as the player is added or
        // removed.
        const std::string want = i18n::tr(is_muted(online.get(), mute.player) ? "target-unmute" : "target-mute");
        // The label is a child of the button that holds the hover state, so the button's children
        // are searched; one without a label's components is skipped.
        for (engine::Entity child : children.list) {
            auto label = labels.get(child);
            if (!label) continue;
            auto& [text, colour] = *label;
            set_text(text, want);
            set_colour(colour, hovered.value ? hud::cream() : hud::gold());
        }
    }
    // The wording of this label does not depend on any state here, so just its colour is
    // refreshed.
    for (auto [report, hovered, children] : reports) {
        for (engine::Entity child : children.list) {
            auto label = labels.get(child);
            if (!label) continue;
            set_colour(std::get<1>(*label), hovered.value ? coral() : hud::gold());
        }
    }
}

// Sets a flag and leaves the rest to pick_target, which clears the selection on its next run;
// show_target_card then removes the card.
void on_close_click(engine::On<engine::ui::UiClick> click, engine::Query<const TargetClose> marks,
                    engine::ResMut<Target> target) {
    if (!marks.get(click->current)) return;
    target->close = true;
}

void on_report_click(engine::On<engine::ui::UiClick> click, engine::Query<const TargetReport> buttons,
                     engine::ResMut<playermenu::PlayerMenu> menu) {
    const auto got = buttons.get(click->current);
    // Ignores a click whose current entity does not carry the report data.
    if (!got) return;
    const TargetReport& report = std::get<0>(*got);
    playermenu::open_menu(*menu, report.player, report.name, true);
}

}  // namespace vakle::target
