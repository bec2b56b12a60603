/*
 * Works out what the HUD's labels and panels show from the game, the stage and the board, and
 * writes it to their components. update_hud gathers a HudFrame, lets step_counting advance the
 * running gold counts and the banner's age, and then asks label_look and panel_visible about one
 * node after another. Those two change nothing themselves; what must last between frames lives in
 * Counting. Components are compared with the wanted value and written when they differ.
 */
#include "hud/texts.hpp"

#include <algorithm>
#include <cmath>

#include "hud/display_name.hpp"
#include "common/i18n.hpp"

namespace vakle::hud {

using namespace engine::ui;

// The table's order is the hero numbering. Numbers past the end are clamped to the last entry, so
// hero 20 reads as index 15.
std::string_view hero_key(std::uint32_t hero) {
    static constexpr std::array<std::string_view, 16> KEYS{
        "hero-dwarf", "hero-gnome",   "hero-goblin", "hero-blood-elf", "hero-tauren",   "hero-orc",
        "hero-human", "hero-night-elf", "hero-undead", "hero-troll",   "hero-draenei",  "hero-worgen",
        "hero-pandaren", "hero-vulpera", "hero-mechagnome", "hero-zandalari"};
    return KEYS[std::min<std::uint32_t>(hero, 15)];
}

// A new banner starts 8 % too large and settles within 0.18 seconds, quickly at first. Age 0 gives
// 1.08, age 0.09 gives k = 0.5 and so 1.02, and from 0.18 on it is exactly 1.
float banner_scale(float age) {
    const float k = 1.0f - std::min(age / 0.18f, 1.0f);
    return 1.0f + 0.08f * k * k;
}

namespace {

bool over(const HudFrame& f) { return f.stage.final_ranking.has_value(); }
// Shared by the banner's age, its texts and its panel, so that they agree on when it is up. The
// final ranking and a minigame both take it down even while a card is set.
bool banner_up(const HudFrame& f) { return f.stage.card.has_value() && !over(f) && !f.minigame; }

Color colour_of(const show::Colour& c, float alpha_scale = 1.0f) { return Color::srgba(c.r, c.g, c.b, c.a * alpha_scale); }

std::string decimal(std::uint64_t v) { return std::to_string(v); }

}  // namespace

void step_counting(Counting& c, const HudFrame& f) {
    for (std::size_t i = 0; i < 4; ++i) {
        const float target = static_cast<float>(f.game.shown.gold[i]);
        const float d = target - c.shown_gold[i];
        if (std::abs(d) > 0.01f) {
            // Moves at six times the gap per second, but no slower than 14 gold per second, and
            // never past the target. At dt 0.016 a gap of 100 moves 9.6; a gap of 1 would move
            // 0.096, so the floor of 0.224 applies. The outer min also catches a long frame, where
            // the step would overshoot.
            const float step = std::min(std::abs(d), std::max(6.0f * std::abs(d) * f.dt, 14.0f * f.dt));
            c.shown_gold[i] += d > 0 ? step : -step;
            // Held at half a second while the count runs, so the fading time starts once the
            // target is reached.
            c.flash[i] = 0.5f;
        } else {
            c.flash[i] = std::max(0.0f, c.flash[i] - f.dt);
        }
    }
    if (banner_up(f)) {
        // The title identifies the banner: new text under the same title does not restart the
        // animation.
        if (f.stage.card->title == c.banner_key) {
            c.banner_age += f.dt;
        } else {
            c.banner_key = f.stage.card->title;
            c.banner_age = 0;
        }
    } else {
        // Forgetting the title lets the same card grow in afresh when it comes back after a pause.
        c.banner_key.clear();
    }
}

// An empty colour in the result means that the label keeps the one it has; update_hud then leaves
// TextColor alone.
LabelLook label_look(const Label& label, const Counting& c, const HudFrame& f) {
    using K = Label::Kind;
    using platform::fluent::Args;
    // Clamped for the four-seat arrays. Feed lines use label.index itself, since there it is a
    // line number and not a seat.
    const std::size_t seat = std::min<std::size_t>(label.index, 3);
    const auto& shown = f.game.shown;
    switch (label.kind) {
        case K::Place: return {decimal(standings(f.game)[seat]) + ".", std::nullopt};
        case K::Name: return {display_name(f.game.rules.players[seat].name), std::nullopt};
        case K::Moons: return {decimal(shown.moons[seat]), std::nullopt};
        case K::Gold:
            // Rounding hides the fraction of a running count, and the floor at 0 is needed because
            // converting a negative float to an unsigned type is undefined.
            return {decimal(static_cast<std::uint64_t>(std::max(0.0f, std::round(c.shown_gold[seat])))),
                    c.flash[seat] > 0 ? gold() : cream()};
        case K::CardLine: {
            // Jail replaces the whole line, hero and items included. The number of rounds is named
            // from 2 upwards; 0 and 1 use the plain wording.
            if (shown.jailed[seat]) {
                const std::uint32_t rounds = shown.jail[seat];
                std::string text = rounds > 1
                                       ? i18n::tr("hud-card-jailed-rounds", Args{{"rounds", std::int64_t{rounds}}})
                                       : i18n::tr("hud-card-jailed");
                return {std::move(text), Color::srgba(0.745f, 0.780f, 0.859f)};
            }
            std::string text = i18n::tr(hero_key(f.game.heroes[seat]));
            if (!shown.items[seat].empty()) {
                text += "  \xC2\xB7  ";
                const auto names = item_names(std::span<const rules::Item>(shown.items[seat]));
                for (std::size_t k = 0; k < names.size(); ++k) text += (k ? ", " : "") + names[k];
            }
            return {std::move(text), slate()};
        }
        case K::Round:
            return {i18n::tr(shown.finale ? "hud-round-finale" : "hud-round",
                             Args{{"round", std::int64_t{shown.round}}, {"total", std::int64_t{f.game.rules.rounds}}}),
                    std::nullopt};
        case K::Prophecy: {
            const auto moon = show::moon_names(shown.moon, shown.second_moon, rules::stands_in_play(f.game.rules));
            // Without a moon the line is emptied, not left as it was, so an old prophecy does not
            // linger.
            if (!shown.moon || !moon) return {"", std::nullopt};
            const std::string next = show::stand_name(f.game, shown.next_stand);
            return {i18n::tr("hud-prophecy", Args{{"moon", *moon}, {"next", next}}), std::nullopt};
        }
        case K::FeedLine: {
            // Lines fade with their index: 1.0, 0.84, 0.68 and so on. Labels beyond the feed's
            // length fall through to an empty text.
            const float alpha = 1.0f - 0.16f * static_cast<float>(label.index);
            if (label.index < f.stage.feed.size()) {
                const auto& line = f.stage.feed[label.index];
                return {line.text, colour_of(line.colour, alpha)};
            }
            return {"", cream(alpha)};
        }
        case K::Title:
            // The title label serves two purposes, and the winner takes precedence over a banner.
            // With an empty ranking it falls back to seat 0's name, and "you" stays "no".
            if (over(f)) {
                const auto& places = *f.stage.final_ranking;
                const std::size_t first = places.empty() ? 0 : places.front();
                const bool you = !places.empty() && f.game.local_seat == first;
                return {i18n::tr("hud-winner", Args{{"name", display_name(f.game.rules.players[std::min<std::size_t>(first, 3)].name)},
                                                   {"you", std::string(you ? "yes" : "no")}}),
                        gold()};
            }
            if (banner_up(f)) return {f.stage.card->title, colour_of(f.stage.card->colour)};
            return {"", std::nullopt};
        case K::BannerText: return {banner_up(f) ? f.stage.card->text : "", std::nullopt};
        case K::Results: {
            if (!over(f)) return {"", std::nullopt};
            std::vector<rules::Seat> order(f.stage.final_ranking->begin(), f.stage.final_ranking->end());
            std::string text;
            for (const std::string& line : final_lines(f.game, order)) text += (text.empty() ? "" : "\n") + line;
            if (!f.stage.prizes.empty()) {
                // This break plus the one that opens each prize line leaves a blank line between
                // the ranking and the prizes.
                text += "\n";
                for (const auto& prize : f.stage.prizes) text += "\n" + prize.prize + ": " + prize.winners;
            }
            return {std::move(text), std::nullopt};
        }
    }
    return {"", std::nullopt};
}

// Seats and prompt stay up after the final ranking, while top bar, feed and banner go. Results is
// the one kind that does not ask whether the game has begun.
bool panel_visible(const Panel& panel, const HudFrame& f) {
    const bool begun = f.board.game_begun;
    switch (panel.kind) {
        case Panel::Kind::Seat: return begun && !f.minigame;
        case Panel::Kind::TopBar: return begun && !f.minigame && !over(f);
        case Panel::Kind::Feed: return begun && !f.minigame && !f.stage.overview && !f.stage.feed.empty() && !over(f);
        case Panel::Kind::Banner: return begun && banner_up(f);
        case Panel::Kind::Prompt: return begun && f.stage.prompt_line.has_value() && !f.minigame;
        case Panel::Kind::Results: return over(f);
    }
    return false;
}

void update_hud(engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage, engine::Res<world::SetUpState> board,
                std::optional<engine::Res<minigame::Minigame>> minigame, engine::ResMut<Counting> counting,
                engine::Res<engine::Time> time,
                engine::Query<const Label, Text, TextColor> labels,
                engine::Query<const Panel, UiVisibility, engine::Opt<BorderColor>, engine::Opt<UiTransform>> panels) {
    // The mere presence of the Minigame resource counts as a minigame running; its contents are
    // not read here.
    const HudFrame frame{*game, *stage, *board, time->delta_secs(), minigame.has_value()};
    // Has to precede the labels and panels, which read the counts and the banner's age of this
    // same frame. That way a new banner first appears at scale 1.08 and not at the previous one's
    // settled size.
    step_counting(*counting, frame);
    const Counting& c = counting.get();
    labels.each([&](const Label& label, engine::Mut<Text> text, engine::Mut<TextColor> colour) {
        LabelLook look = label_look(label, c, frame);
        if (text.get().text != look.text) text->text = std::move(look.text);
        if (look.colour && !(colour.get().color == *look.colour)) colour->color = *look.colour;
    });
    const auto turn = game->shown.turn_seat;
    panels.each([&](const Panel& panel, engine::Mut<UiVisibility> visibility, engine::Mut<BorderColor> border,
                    engine::Mut<UiTransform> transform) {
        const auto wanted = panel_visible(panel, frame) ? UiVisibility::Mode::Visible : UiVisibility::Mode::Hidden;
        if (visibility.get().mode != wanted) visibility->mode = wanted;
        // Border and transform are optional in the query, so each is tested before use; a panel
        // without them still has its visibility set.
        if (panel.kind == Panel::Kind::Seat && border) {
            const bool lit = turn && *turn == panel.seat;
            const Color want = lit ? seat_colour(panel.seat) : gold(70.0f / 255.0f);
            if (border.get().sides != BorderColor::all(want).sides) *border = BorderColor::all(want);
        }
        if (panel.kind == Panel::Kind::Banner && transform) {
            const float s = banner_scale(c.banner_age);
            if (transform.get().scale != glm::vec2(s)) transform->scale = glm::vec2(s);
        }
    });
}

}  // namespace vakle::hud
