/*
 * Turns the state of the running minigame into what its interface shows, and queues the removal of
 * the entities that state lists when it ends. show_results makes three passes over the nodes
 * tagged with MgUi, for visibility, text and colour, and the helpers compute the wanted look from
 * Minigame without storing anything. Result rows are addressed by rank, and row_order maps a rank
 * to a seat, so the text and colour passes must both use it to stay on the same player.
 * draw_aim_line reads the same record but does not depend on the interface.
 */
#include "minigame/results.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/i18n.hpp"
#include "minigame/cleanup.hpp"
#include "minigame/places.hpp"
#include "minigame/setup.hpp"

namespace vakle::minigame {
namespace {

using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Color;
using engine::ui::Text;
using engine::ui::TextColor;
using engine::ui::UiVisibility;
using platform::fluent::Args;

std::int64_t rounded(float v) {
    // lround has no defined result for NaN or infinity, so these become 0; halves go away from
    // zero, so 2.5 gives 3.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::lround(v));
}

std::string team_mode_text(TeamMode mode) {
    return i18n::tr(mode == TeamMode::OneVsThree ? "teams-one-vs-three" : "teams-two-vs-two");
}

bool shown(const Minigame& mg, MgUi::Kind kind, bool status) {
    switch (kind) {
        case MgUi::Kind::Intro: return mg.phase == PHASE_INTRO;
        case MgUi::Kind::Countdown:
            // The countdown node stays up for the first 0.8 s of play, and beyond that for as long
            // as the arcade state carries a status colour, since the same node shows the status
            // text.
            return mg.phase == PHASE_COUNTDOWN || (mg.phase == PHASE_PLAY && (mg.timer < 0.8f || status));
        case MgUi::Kind::ChipBar: return mg.phase == PHASE_PLAY || mg.phase == PHASE_RESULTS;
        case MgUi::Kind::Results: return mg.phase == PHASE_RESULTS;
        default: return true;
    }
}

// Has to name the same kinds as the cases in shown: a kind missing here is skipped by
// show_results, and its visibility is left as it is.
bool has_visibility_rule(MgUi::Kind kind) {
    return kind == MgUi::Kind::Intro || kind == MgUi::Kind::Countdown || kind == MgUi::Kind::ChipBar ||
           kind == MgUi::Kind::Results;
}

std::string chip_text(const Minigame& mg, Seat seat) {
    const std::string name = short_seat_name(mg.names[seat]);
    const float score = mg.score[seat];
    const Args args{{"name", name}, {"n", rounded(score)}};
    if (!mg.alive[seat]) return i18n::tr("mg-chip-out", args);
    switch (mg.kind) {
        case MgKind::Kloppe: return fmt::format("{}  {:.0f} %", name, score);
        case MgKind::Murloc: return i18n::tr("mg-chip-murlocs", args);
        case MgKind::Gnoll:
        case MgKind::Formel:
        case MgKind::Kanone: return i18n::tr("mg-chip-points", args);
        case MgKind::Schaf: return i18n::tr("mg-chip-wool", args);
        case MgKind::Boden: return name;
        case MgKind::Bombe: return score > 0.5f ? i18n::tr("mg-chip-bomb", args) : name;
        case MgKind::Riese:
        case MgKind::Sprint:
        case MgKind::Faesser:
            // These kinds use one number for two things: below FINISHED_SCORE it is printed with
            // the unit m, from there on it only marks the seat as finished.
            if (score >= FINISHED_SCORE) return i18n::tr("mg-chip-finished", args);
            return fmt::format("{}  {:.0f} m", name, score);
        case MgKind::Muenzen: return i18n::tr("mg-chip-gold", args);
        default: return i18n::tr("mg-chip-hits", args);
    }
}

std::string score_text(const Minigame& mg, Seat seat) {
    const float score = mg.score[seat];
    // Written as a negated less-than so that NaN is blanked along with finished scores.
    if (!is_score_kind(mg.kind) || !(score < FINISHED_SCORE)) return "";
    const Args args{{"n", rounded(score)}};
    switch (mg.kind) {
        case MgKind::Murloc: return i18n::tr("mg-score-catches", args);
        case MgKind::Schaf: return i18n::tr("mg-score-wool", args);
        case MgKind::Schnee: return i18n::tr("mg-score-hits", args);
        case MgKind::Muenzen: return i18n::tr("mg-score-coins", args);
        default: return i18n::tr("mg-score-points", args);
    }
}

std::string team_line(const Minigame& mg) {
    // The code below reads totals[0] and totals[1], so anything but exactly two teams has to leave
    // here.
    if (mg.mode == TeamMode::FreeForAll || !mg.places || !is_score_kind(mg.kind) || mg.teams.size() != 2) return "";
    for (const float s : mg.score)
        if (!(s < FINISHED_SCORE)) return "";
    const auto totals = team_totals(mg);
    return fmt::format("{}  {:.0f}  :  {:.0f}  {}", totals[0].label, totals[0].total, totals[1].total,
                       totals[1].label);
}

std::optional<std::uint32_t> place_of(const Minigame& mg, Seat seat) {
    if (!mg.places || seat >= mg.places->size()) return std::nullopt;
    return (*mg.places)[seat];
}

// The text and colour a text node should show; none leaves it alone.
std::optional<std::pair<std::string, Color>> text_look(const Minigame& mg, const MgUi& ui,
                                                       const arcade::Arcade* arcade, bool fixed_match) {
    // The index is a seat for Chip nodes but a rank for the Row kinds, which go through order to
    // reach a seat; the modulo keeps both within the four entries.
    const Seat row = static_cast<Seat>(ui.index % 4);
    const auto order = row_order(mg);
    switch (ui.kind) {
        case MgUi::Kind::Countdown: {
            if (mg.phase == PHASE_COUNTDOWN) {
                // The timer counts up: below 1 the text is 3, at 1.4 it is 3 - 1 = 2, and from 2
                // on it stays at 1. Capping at 3 before the cast keeps a large timer within int.
                const float whole = std::floor(std::max(mg.timer, 0.0f));
                const int n = std::max(3 - static_cast<int>(std::min(whole, 3.0f)), 1);
                return std::pair{std::to_string(n), gold_colour()};
            }
            // status_key is used only when a colour is set; without one the node shows the go
            // message.
            if (arcade && arcade->status_colour) return std::pair{i18n::tr(arcade->status_key), *arcade->status_colour};
            return std::pair{i18n::tr("mg-go"), gold_colour()};
        }
        case MgUi::Kind::Clock: {
            // The timer is subtracted only in play, so other phases show the full limit.
            const float left = play_time_limit(mg) - (mg.phase == PHASE_PLAY ? mg.timer : 0.0f);
            return std::pair{clock_text(left), cream_colour()};
        }
        case MgUi::Kind::Chip:
            return std::pair{chip_text(mg, row), mg.alive[row] ? cream_colour() : grey_blue_colour(0.6f)};
        case MgUi::Kind::ResultTitle: {
            std::string text = i18n::tr("mg-result");
            if (mg.mode != TeamMode::FreeForAll) text += "  \xC2\xB7  " + team_mode_text(mg.mode);
            return std::pair{std::move(text), accent_colour()};
        }
        case MgUi::Kind::TeamScore: return std::pair{team_line(mg), cream_colour()};
        case MgUi::Kind::RowPlace: {
            const auto place = place_of(mg, order[row]);
            return std::pair{place ? std::to_string(*place) + "." : std::string(), gold_colour()};
        }
        case MgUi::Kind::RowName: return std::pair{short_seat_name(mg.names[order[row]]), cream_colour()};
        case MgUi::Kind::RowScore: return std::pair{score_text(mg, order[row]), grey_blue_colour()};
        case MgUi::Kind::RowReward: {
            const auto place = place_of(mg, order[row]);
            std::string text;
            if (!fixed_match && place)
                text = i18n::tr("mg-reward", Args{{"gold", static_cast<std::int64_t>(reward_for_place(*place))}});
            return std::pair{std::move(text), gold_colour()};
        }
        default: return std::nullopt;
    }
}

}  // namespace

std::array<Seat, 4> row_order(const Minigame& mg) {
    std::array<Seat, 4> order{0, 1, 2, 3};
    if (!mg.places || mg.places->size() < 4) return order;
    const auto& places = *mg.places;
    for (std::size_t i = 1; i < 4; ++i) {
        // Insertion sort: the strict comparison never moves a seat past an equal place, which
        // keeps ties in seat order. Places 2, 1, 2, 4 give the order 1, 0, 2, 3.
        const Seat seat = order[i];
        std::size_t j = i;
        while (j > 0 && places[order[j - 1]] > places[seat]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = seat;
    }
    return order;
}

std::uint32_t reward_for_place(std::uint32_t place) {
    switch (place) {
        case 1: return 10;
        case 2: return 5;
        case 3: return 2;
        default: return 0;
    }
}

std::string clock_text(float seconds) {
    // Rounding up keeps the clock above 0:00 until the time is really gone; 59.2 becomes 60 and
    // prints 1:00. An infinite value counts as 0 because casting it to an integer would be
    // undefined.
    const float up = std::ceil(std::max(seconds, 0.0f));
    const auto whole = static_cast<std::uint64_t>(std::isfinite(up) ? up : 0.0f);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::vector<TeamTotal> team_totals(const Minigame& mg) {
    std::vector<TeamTotal> out;
    for (const Team& team : mg.teams) {
        TeamTotal total;
        for (std::size_t i = 0; i < team.size(); ++i) {
            if (i > 0) total.label += " & ";
            total.label += short_seat_name(mg.names[team[i] % 4]);
        }
        total.total = team_score(mg, team).first;
        out.push_back(std::move(total));
    }
    return out;
}

void show_results(std::optional<engine::Res<arcade::Arcade>> arcade_res,
                  std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<Minigame>> minigame,
                  engine::Query<const MgUi, UiVisibility> visibility,
                  engine::Query<const MgUi, Text, TextColor> texts,
                  engine::Query<const MgUi, BackgroundColor, BorderColor> colours) {
    if (!minigame) return;
    const Minigame& mg = **minigame;
    // start_minigame inserts the arcade state only for some kinds, so a null pointer is normal
    // here.
    const arcade::Arcade* arcade = arcade_res ? &arcade_res->get() : nullptr;
    const bool status = arcade && arcade->status_colour.has_value();
    const bool fixed_match = game && (*game)->single.has_value();

    visibility.each([&](const MgUi& ui, engine::Mut<UiVisibility> vis) {
        if (!has_visibility_rule(ui.kind)) return;
        const auto mode = shown(mg, ui.kind, status) ? UiVisibility::Mode::Inherited : UiVisibility::Mode::Hidden;
        if (vis.get().mode != mode) vis->mode = mode;
    });
    texts.each([&](const MgUi& ui, engine::Mut<Text> text, engine::Mut<TextColor> colour) {
        auto look = text_look(mg, ui, arcade, fixed_match);
        if (!look) return;
        if (text.get().text != look->first) text->text = std::move(look->first);
        if (!(colour.get().color == look->second)) colour->color = look->second;
    });
    const auto order = row_order(mg);
    // This pass sees only nodes that have both a background and a border colour; the panels match
    // too and fall through both kind tests.
    colours.each([&](const MgUi& ui, engine::Mut<BackgroundColor> background, engine::Mut<BorderColor> border) {
        const Seat seat = order[ui.index % 4];
        if (ui.kind == MgUi::Kind::Row) {
            // An empty place never equals 1, so no row is highlighted before places exist, while a
            // shared first place highlights several.
            const bool first = place_of(mg, seat) == 1u;
            const Color bg = first ? Color::srgba(1.0f, 0.776f, 0.227f, 0.12f) : Color::srgba(1.0f, 1.0f, 1.0f, 0.05f);
            const Color edge = first ? gold_colour() : Color::srgba(0.0f, 0.0f, 0.0f, 0.0f);
            if (!(background.get().color == bg)) background->color = bg;
            if (border.get().sides != BorderColor::all(edge).sides) border->sides = BorderColor::all(edge).sides;
        } else if (ui.kind == MgUi::Kind::RowSwatch) {
            // The swatch follows the seat now ranked in this row, not the row number it was
            // spawned with.
            const Color swatch = seat_colour(seat);
            if (!(background.get().color == swatch)) background->color = swatch;
        }
    });
}

void draw_aim_line(std::optional<engine::ResMut<engine::render::GizmoBuffer>> gizmos,
                   std::optional<engine::Res<Minigame>> minigame,
                   engine::Query<const world::Pawn, const engine::Transform> pawns) {
    if (!gizmos || !minigame) return;
    const Minigame& mg = **minigame;
    if (!mg.own_seat || (mg.phase != PHASE_COUNTDOWN && mg.phase != PHASE_PLAY)) return;
    const Seat seat = *mg.own_seat;
    // The range test guards the use of seat as an index into aim_yaw and cooldown below.
    if (seat >= 4 || std::find(mg.aiming_seats.begin(), mg.aiming_seats.end(), seat) == mg.aiming_seats.end()) return;
    const float yaw = mg.aim_yaw[seat];
    // The line runs against this vector: at yaw 0 it is (0, 0, 1), so the line starts 1.2 units
    // from the pawn towards negative z and ends at 15.2, 14 units long.
    const glm::vec3 d{std::sin(yaw), 0.0f, std::cos(yaw)};
    const glm::vec4 colour = (mg.cooldown[seat] <= 0.0f ? gold_colour() : grey_blue_colour()).linear;
    pawns.each([&](const world::Pawn& pawn, const engine::Transform& t) {
        if (pawn.seat != seat) return;
        glm::vec3 near = t.translation - 1.2f * d;
        glm::vec3 far = t.translation - 15.2f * d;
        // Both ends take their height from the floor, so the line stays level whatever the pawn's
        // own height.
        near.y = far.y = mg.floor + 0.9f;
        auto& g = (*gizmos)->gizmos;
        g.line(near, far, colour);
        g.sphere(far, 0.3f, colour, 32);
    });
}

// mg may be the very resource that the last command removes; that works because the commands are
// queued, and the callback captures nothing from mg.
void end_minigame(engine::Commands& commands, const Minigame& mg) {
    if (mg.floe_entity) commands.entity(*mg.floe_entity).despawn();
    if (mg.warn_ring_mesh) commands.entity(mg.warn_ring).despawn();
    for (const engine::Entity e : mg.totems) commands.entity(e).despawn();
    if (mg.platform) commands.entity(*mg.platform).despawn();
    for (const PreyRecord& p : mg.prey) commands.entity(p.entity).despawn();
    for (const auto& [id, e] : mg.mirror_prey) commands.entity(e).despawn();
    for (const engine::Entity e : mg.extra_entities) commands.entity(e).despawn();
    commands.queue("vakle::minigame::clear_minigame_resources", [](engine::World& world) {
        clear_minigame_resources(world);
        return platform::Result<void, engine::Error>{};
    });
    commands.entity(mg.ui_root).despawn();
    commands.remove_resource<Minigame>();
}

}  // namespace vakle::minigame
