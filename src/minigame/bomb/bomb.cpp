/*
 * Runs a game in which one seat holds a bomb, hands it on by coming close to an opponent, and is
 * out when the fuse ends. Each frame run_bomb gathers the pawns, lets a follower take holder and
 * fuse from record.extra, and derives blasts and the bomb's flight by comparing with the frame
 * before. The leader then burns the fuse, sets the scores, publishes the new state in record.extra
 * and steers the bots. fuse_display is a separate system that shows the same Bomb state as a bar
 * and a line of text.
 */
#include "minigame/bomb/bomb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/control.hpp"
#include "minigame/walls.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "common/numbers.hpp"

namespace vakle::minigame {

// A seat in no team counts as a team of its own, so with empty team lists everybody is an
// opponent. The lists should be empty or name every seat, because a left-out seat 1 would read as
// team 1.
std::size_t team_of_seat(const Minigame& mg, std::size_t seat) {
    for (std::size_t t = 0; t < mg.teams.size(); ++t)
        if (std::find(mg.teams[t].begin(), mg.teams[t].end(), seat) != mg.teams[t].end()) return t;
    return seat;
}

}  // namespace vakle::minigame

namespace vakle::minigame::bomb {

namespace {

constexpr glm::vec3 ABOVE{0.0f, 3.0f, 0.0f};

// A seat is not its own opponent.
bool opponents(const Minigame& mg, std::size_t a, std::size_t b) { return team_of_seat(mg, a) != team_of_seat(mg, b); }

// The nearest seat in all three axes that passes the test; ties to the lower seat.
template <class Test>
std::optional<std::size_t> nearest_seat(const std::array<glm::vec3, 4>& pos, std::size_t from, Test test) {
    std::optional<std::size_t> best;
    float nearest = std::numeric_limits<float>::infinity();
    for (std::size_t s = 0; s < 4; ++s) {
        if (s == from || !test(s)) continue;
        const float d = glm::distance(pos[s], pos[from]);
        if (!best || d < nearest) {
            best = s;
            nearest = d;
        }
    }
    return best;
}

void place_model(const Minigame& mg, const Bomb& bomb, const std::array<glm::vec3, 4>& pos, double elapsed,
                 BombTransforms& model) {
    if (!bomb.model) return;
    auto t = model.get(*bomb.model);
    if (!t) return;
    auto& transform = std::get<0>(*t);
    const glm::vec3 sway{0.08f * static_cast<float>(std::sin(7.0 * elapsed)), 0.0f, 0.0f};
    // The holder is capped because it indexes a four-seat array.
    const glm::vec3 over = pos[std::min<std::size_t>(bomb.holder, 3)] + ABOVE + sway;
    glm::vec3 at = over;
    float scale = 1.0f;
    if (bomb.flight) {
        const float k = std::clamp(bomb.flight->second / FLIGHT, 0.0f, 1.0f);
        const glm::vec3 from = pos[bomb.flight->first] + ABOVE + sway;
        // Both ends follow their pawns during the flight. The added height is zero at either end,
        // 1.2 at a quarter of the way and 1.6 halfway.
        at = (1.0f - k) * from + k * over + glm::vec3(0.0f, 1.6f * 4.0f * k * (1.0f - k), 0.0f);
        scale = 1.0f + 0.25f * std::sin(PI * k);
    }
    // A scale of zero hides the bomb in the results without despawning it.
    if (mg.phase == PHASE_RESULTS) scale = 0.0f;
    transform->translation = at;
    transform->rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    transform->scale = glm::vec3(scale);
}

// One play frame of the leading game: clocks, a pass, an explosion.
void burn(engine::Commands& commands, float dt, Minigame& mg, Bomb& bomb, const std::array<glm::vec3, 4>& pos,
          const std::array<std::optional<engine::Entity>, 4>& entities, BombPawns& pawns) {
    bomb.fuse_left -= dt;
    for (float& c : bomb.pass_cooldown) c = std::max(c - dt, 0.0f);
    bomb.tick_timer -= dt;
    if (bomb.tick_timer <= 0.0f) {
        // Read from the fuse as it stands, so the ticks get closer together as it burns down.
        bomb.tick_timer = tick_interval(bomb.fuse_left);
        mg.play_sound_kit(commands, TICK_KIT);
    }

    // Copied because bomb.holder may change below, while the cooldown has to go to the seat that
    // gave the bomb away.
    const std::size_t h = bomb.holder;
    // The cooldown tested is the taker's, so a seat that just passed the bomb on can't get it
    // straight back. One call makes one pass at most.
    const auto taker = nearest_seat(pos, h, [&](std::size_t s) {
        return mg.alive[s] && opponents(mg, h, s) && bomb.pass_cooldown[s] <= 0.0f &&
               flat_distance(pos[s], pos[h]) < PASS_REACH && std::abs(pos[s].y - pos[h].y) < PASS_HEIGHT;
    });
    if (taker) {
        bomb.holder = *taker;
        bomb.pass_cooldown[h] = PASS_COOLDOWN;
        mg.play_sound_kit(commands, TICK_KIT);
    }

    // Comes after the pass, so a seat that takes the bomb in the fuse's last frame is the one that
    // goes out.
    if (bomb.fuse_left <= 0.0f) {
        const std::size_t out = bomb.holder;
        mg.alive[out] = false;
        mg.out_time[out] = mg.timer;
        if (entities[out])
            if (auto pawn = pawns.get(*entities[out])) {
                auto& unit = std::get<3>(*pawn);
                stop_unit(*unit);
                auto& visibility = std::get<4>(*pawn);
                if (visibility) *visibility = engine::Visibility::Hidden;
            }
        // Counted before the new fuse is worked out, so the next round is already shorter.
        // fuse_total is set along with it, as the display shows the share left.
        ++bomb.explosions;
        bomb.fuse_left = bomb.fuse_total = fuse_length(bomb.explosions, mg.level);
        const std::vector<Seat> alive = alive_seats(mg);
        // With fewer than two left the holder stays as it is, which also keeps the modulo from
        // dividing by zero.
        if (alive.size() >= 2) bomb.holder = alive[draw(mg.rng) % alive.size()];
        // A new round starts with every seat able to take the bomb.
        bomb.pass_cooldown.fill(0.0f);
    }
}

void steer_bots(float dt, Minigame& mg, arcade::Arcade& arcade, Bomb& bomb, const std::array<glm::vec3, 4>& pos) {
    const std::size_t h = bomb.holder;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!mg.alive[s]) continue;
        if (s == h) {
            const auto target = nearest_seat(pos, h, [&](std::size_t o) {
                return mg.alive[o] && opponents(mg, h, o) && bomb.pass_cooldown[o] <= 0.0f;
            });
            // The holder runs at full strength at the nearest opponent who can take the bomb, and
            // stands still when there is none.
            arcade.bot_steering[s] = target ? flat_unit(pos[*target] - pos[h]) : glm::vec3(0.0f);
            continue;
        }
        // From a horizon of 0.4 on, a bot runs at full strength; at 0 it runs at 0.86.
        const float e = std::min(0.35f * mg.bot_horizon[s] + 0.86f, 1.0f);
        bomb.wander_timer[s] -= dt;
        if (bomb.wander_timer[s] <= 0.0f) {
            // Each wander direction is kept for 0.7 to 1.59 seconds, so the bots don't tremble.
            bomb.wander_timer[s] = 0.7f + static_cast<float>(draw(mg.rng) % 90) / 100.0f;
            const float a = static_cast<float>(draw(mg.rng) % 628) / 100.0f;
            bomb.wander[s] = {std::cos(a), 0.0f, std::sin(a)};
        }
        const glm::vec3 d{pos[s].x - pos[h].x, 0.0f, pos[s].z - pos[h].z};
        const float away = glm::length(d);
        // Fleeing weighs 1.6 right beside the holder, 1.0 at 5 yards and 0.52 just below 9, where
        // it ends. Team-mates of the holder don't flee.
        const glm::vec3 flee = away < 9.0f && opponents(mg, s, h) ? flat_unit(d) * (1.6f - 0.12f * away) : glm::vec3(0.0f);
        const glm::vec3 c{pos[s].x - mg.middle.x, 0.0f, pos[s].z - mg.middle.z};
        // More than 10 yards from the middle this outweighs fleeing unless the holder is closer
        // than 2.5 yards.
        const glm::vec3 pull = glm::length(c) > 10.0f ? flat_unit(c) * -1.3f : glm::vec3(0.0f);
        // The sum is brought to unit length first, so the weights decide just the direction and e
        // decides the pace.
        arcade.bot_steering[s] = flat_unit(flee + pull + 0.5f * bomb.wander[s]) * e;
    }
}

}  // namespace

float level_factor(std::uint8_t level) {
    switch (level) {
        case 0: return 1.25f;
        case 1: return 1.0f;
        default: return 0.75f;
    }
}

float fuse_length(std::uint32_t explosions, std::uint8_t level) {
    const float n = static_cast<float>(std::min<std::uint32_t>(explosions, 1000));
    // The floor of 7 seconds applies before the level factor, so the shortest fuse is 8.75 seconds
    // at level 0, 7 at level 1 and 5.25 above.
    return std::max(FIRST_FUSE - 2.0f * n, 7.0f) * level_factor(level);
}

// One second between ticks while more than 8.3 seconds are left, 0.6 at 5 seconds, and no less
// than 0.14 at the end.
float tick_interval(float fuse_left) { return std::clamp(fuse_left * 0.12f, 0.14f, 1.0f); }

void run_bomb(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Bomb>> bomb,
              BombPawns pawns, BombTransforms model) {
    if (!minigame || !arcade || !bomb) return;
    if (minigame->get().kind != MgKind::Bombe || minigame->get().phase == PHASE_LOADING) return;
    Minigame& mg = **minigame;
    arcade::Arcade& record = **arcade;
    Bomb& b = **bomb;
    const float dt = time->delta_secs();

    // A seat without a pawn keeps the zero position and no entity.
    std::array<glm::vec3, 4> pos{};
    std::array<std::optional<engine::Entity>, 4> entities{};
    for (auto [entity, pawn, transform, unit, visibility] : pawns) {
        if (pawn.seat >= 4) continue;
        pos[pawn.seat] = transform.translation;
        entities[pawn.seat] = entity;
    }

    record.ring = RING;
    if (!b.model) {
        // In one against three the lone seat starts with the bomb; otherwise the start is drawn. A
        // follower draws too, but the holder it receives replaces that.
        const std::optional<Seat> lone = mg.mode == TeamMode::OneVsThree ? lone_seat(mg) : std::nullopt;
        b.holder = lone ? std::min<std::size_t>(*lone, 3) : static_cast<std::size_t>(draw(mg.rng) & 3);
        const engine::Entity e =
            commands
                .spawn(quorvex_render::see_through::KeepWhole{}, quorvex_render::loading::ModelRequest::m2(BOMB_MODEL),
                       quorvex_render::collision::NoCollision{}, BombModel{},
                       engine::Transform::from_translation(pos[b.holder] + ABOVE))
                .id();
        record.spawned.push_back(e);
        b.model = e;
        b.fuse_left = b.fuse_total = fuse_length(0, mg.level);
    }
    if (mg.follower && !record.extra.empty()) {
        b.holder = arcade::extra_whole(record.extra[0], 3);
        // A shorter list updates the holder alone and leaves the fuse as it was.
        if (record.extra.size() >= 3) {
            b.fuse_left = record.extra[1];
            b.fuse_total = std::max(record.extra[2], 0.1f);
        }
    }
    for (std::size_t s = 0; s < 4; ++s) {
        // Reacts to the change from alive to out, so leader and followers show the blast by the
        // same path. On the leader burn runs later in the frame, so its blast appears one frame
        // after the explosion.
        if (b.was_alive[s] && !mg.alive[s]) {
            engine::Transform at = engine::Transform::from_translation(pos[s] + glm::vec3(0.0f, 1.0f, 0.0f));
            at.scale = glm::vec3(2.0f);
            arcade::spawn_effect(commands, BLAST_MODEL, BLAST_LIFE, at);
            mg.play_sound_kit(commands, OUT_KIT);
        }
        b.was_alive[s] = mg.alive[s];
    }
    // A flight starts when the holder changed and the last one is still in. After an explosion the
    // last holder is out, so the bomb appears over the new one at once. last_holder may be updated
    // only after this test.
    if (b.last_holder && *b.last_holder != b.holder && mg.alive[*b.last_holder]) b.flight = {{*b.last_holder, 0.0f}};
    b.last_holder = b.holder;
    if (b.flight) {
        b.flight->second += dt;
        if (b.flight->second >= FLIGHT) b.flight.reset();
    }
    place_model(mg, b, pos, time->elapsed_secs_f64(), model);

    if (mg.follower) return;
    if (mg.phase == PHASE_PLAY) {
        burn(commands, dt, mg, b, pos, entities, pawns);
        for (std::size_t s = 0; s < 4; ++s) mg.score[s] = s == b.holder ? 1.0f : 0.0f;
    }
    // Followers read these three values in this order. Written after burn, they carry this frame's
    // pass or new fuse, and they also go out during the countdown.
    record.extra = {static_cast<float>(b.holder), b.fuse_left, b.fuse_total};
    if (mg.phase == PHASE_PLAY) steer_bots(dt, mg, record, b, pos);
}

// ---- the fuse display ----

namespace {

using engine::ui::Color;
using engine::ui::Node;
using engine::ui::Val;

const Color AMBER = Color::srgb_u8(255, 198, 58);

void build_display(engine::Commands& commands, arcade::Arcade& arcade, Bomb& bomb) {
    Node frame;
    frame.position_type = engine::ui::PositionType::Absolute;
    frame.bottom = Val::percent(7);
    frame.width = Val::percent(100);
    frame.flex_direction = engine::ui::FlexDirection::Column;
    frame.align_items = engine::ui::AlignItems::Center;
    frame.justify_content = engine::ui::JustifyContent::Center;
    frame.row_gap = Val::px(8);
    Node bar;
    bar.width = Val::px(460);
    bar.height = Val::px(20);
    bar.padding = engine::ui::UiRect::all(Val::px(3));
    bar.border = engine::ui::UiRect::all(Val::px(2));
    Node fill;
    fill.width = Val::percent(100);
    fill.height = Val::percent(100);
    const engine::Entity e =
        commands
            .spawn(FuseFrame{}, frame, engine::ui::GlobalZIndex{31},
                   engine::ui::UiVisibility{engine::ui::UiVisibility::Mode::Hidden})
            .with_children([&](engine::ChildSpawner& children) {
                children.spawn(FuseText{}, engine::ui::Text{""}, engine::ui::TextFont{engine::ui::FontHandle{}, 22.0f},
                               engine::ui::TextColor{Color::srgba(1.0f, 0.957f, 0.863f)}, hud::FontRole::Title);
                children
                    .spawn(bar, engine::ui::BackgroundColor{Color::srgba(0.031f, 0.059f, 0.149f, 0.85f)},
                           engine::ui::BorderColor::all(AMBER), engine::ui::BorderRadius::all(10.0f))
                    .with_children([&](engine::ChildSpawner& inside) {
                        // The fill sits inside the padded bar, so its width in percent is measured
                        // against the bar's inner width.
                        inside.spawn(FuseFill{}, fill, engine::ui::BackgroundColor{AMBER},
                                     engine::ui::BorderRadius::all(7.0f));
                    });
            })
            .id();
    arcade.spawned.push_back(e);
    bomb.fuse_display = e;
}

}  // namespace

Color fuse_colour(float f) {
    // The bar stays amber down to a share of 0.625 and then shifts towards red. At 0.25, m is 0.4
    // and the colour is 255, 134, 66. The amber end has to match AMBER, the fill's first colour.
    const float m = std::min(1.6f * f, 1.0f);
    const auto mix = [m](float red, float amber) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(red + (amber - red) * m, 0.0f, 255.0f)));
    };
    return Color::srgb_u8(mix(255, 255), mix(91, 198), mix(71, 58));
}

std::string holder_line(const Minigame& mg, std::size_t holder) {
    if (mg.own_seat && *mg.own_seat == holder) return i18n::tr("mg-bomb-yours");
    // A holder without an entry in names gives an empty name instead of reading past the end.
    const std::string name = holder < mg.names.size() ? short_seat_name(mg.names[holder]) : std::string();
    return i18n::tr("mg-bomb-holder", platform::fluent::Args{{"name", name}});
}

void fuse_display(engine::Commands commands, std::optional<engine::Res<Minigame>> minigame,
                  std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Bomb>> bomb,
                  FuseFrames frames, FuseTexts texts, FuseFills fills) {
    if (!minigame || !arcade || !bomb || (*minigame)->kind != MgKind::Bombe) return;
    const Minigame& mg = **minigame;
    // Bomb is read here every frame, and going round the change detection keeps that from marking
    // it as changed. set_changed does so by hand in the one frame that stores the display.
    Bomb& b = bomb->bypass_change_detection();
    if (!b.fuse_display) {
        bomb->set_changed();
        build_display(commands, **arcade, b);
    }
    const bool shown = mg.phase == PHASE_COUNTDOWN || mg.phase == PHASE_PLAY;
    const auto mode = shown ? engine::ui::UiVisibility::Mode::Inherited : engine::ui::UiVisibility::Mode::Hidden;
    // Here and below, the value is compared through get() first and written just when it differs,
    // so an unchanged display isn't touched.
    for (auto [visibility] : frames)
        if (visibility.get().mode != mode) visibility->mode = mode;
    // The lower bound of 0.1 keeps a zero total from dividing, and the clamp holds a fuse below
    // zero at an empty bar.
    const float f = std::clamp(b.fuse_left / std::max(b.fuse_total, 0.1f), 0.0f, 1.0f);
    const Val width = Val::percent(f * 100.0f);
    const Color colour = fuse_colour(f);
    for (auto [node, background] : fills) {
        if (node.get().width != width) node->width = width;
        if (background.get().color.linear != colour.linear) background->color = colour;
    }
    const std::string line = holder_line(mg, b.holder);
    for (auto [text] : texts)
        if (text.get().text != line) text->text = line;
}

}  // namespace vakle::minigame::bomb
