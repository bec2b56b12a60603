/*
 * Decides which view the game should show and changes to it behind a black card. Each frame
 * stockade_cut gathers the game state into a Wanted, wanted_view reduces it to a View, and
 * fade_step moves the Cut resource toward that view. The resulting fade level becomes the card's
 * alpha, and fade_card_visibility hides the card when the level is near zero. Separately,
 * cell_step advances the jailing and release timers in the stage and sets the jailed flags from
 * which stockade_cut later derives the cell view.
 */
#include "jail/cut.hpp"

#include <algorithm>
#include <cmath>

#include "common/env.hpp"
#include "minigame/arcade/timed.hpp"
#include "podium/podium.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/staging.hpp"

namespace vakle::jail {

namespace {

namespace render = engine::render;

View shown(const Cut& cut) { return View{cut.cell, cut.moon_shot, cut.close_shot, cut.podium}; }

engine::Visibility visibility_of(bool visible) {
    return visible ? engine::Visibility::Inherited : engine::Visibility::Hidden;
}

}  // namespace

// The focused seat wins if it is jailed; otherwise dev_cell takes the lowest jailed seat. With
// focus 2 and seats 0 and 3 jailed, the result is seat 0 with dev_cell and no cell without it. The
// board view suppresses everything and yields an empty View, while a minigame still lets the moon
// shot through. Cell and podium exclude each other, since one needs the game unfinished and the
// other needs it over.
View wanted_view(const Wanted& w) {
    std::optional<show::Seat> candidate;
    if (w.focus && *w.focus < 4 && w.in_cell[*w.focus]) {
        candidate = w.focus;
    } else if (w.dev_cell) {
        for (show::Seat s = 0; s < 4 && !candidate; ++s)
            if (w.in_cell[s]) candidate = s;
    }
    View view;
    if (candidate && w.dungeon_ready && w.game_begun && !w.minigame && !w.board_view && !w.game_over)
        view.cell = candidate;
    view.podium = w.podium_built && w.game_over && w.podium_clock >= PODIUM_DELAY && !w.board_view && !w.minigame &&
                  w.game_begun;
    if (!w.board_view) view.moon_shot = w.moon_shot;
    if (!w.minigame && !w.board_view) view.close_shot = w.close_shot;
    return view;
}

// With dt 0.1 the fade goes 0.5, 1.0 and switches on the second frame. The hold then uses up two
// frames, and the black clears through 0.7, 0.4 and 0.1 to 0. If the wanted view returns to the
// shown one before full black, the fade runs back and nothing switches.
void fade_step(Cut& cut, const View& wanted, float dt) {
    // Must come before the comparison: when the close shot is the only difference, the views then
    // match and leaving it causes no fade to black.
    if (!wanted.close_shot) cut.close_shot.reset();
    if (wanted == shown(cut)) {
        if (cut.hold > 0.0f) cut.hold -= dt;
        else cut.fade = std::max(0.0f, cut.fade - FADE_OUT_RATE * dt);
        return;
    }
    cut.fade = std::min(1.0f, cut.fade + FADE_IN_RATE * dt);
    // The view is replaced only at full black, with whatever is wanted at that moment, even if it
    // changed during the darkening.
    if (cut.fade >= 1.0f) {
        cut.cell = wanted.cell;
        cut.moon_shot = wanted.moon_shot;
        cut.close_shot = wanted.close_shot;
        cut.podium = wanted.podium;
        cut.hold = BLACK_HOLD;
    }
}

// Adds a new mesh and material on every call, so stockade_cut calls it only while no card exists.
// The card starts transparent, and being unlit and free of fog it stays pure black at any alpha.
void spawn_fade_card(engine::Commands& commands, render::Assets<render::Mesh>& meshes,
                     render::Assets<render::Material>& materials, engine::Entity camera) {
    render::StandardMaterial black;
    black.base_color = glm::vec4(0.0f);
    black.alpha_mode = render::AlphaMode::blend();
    black.unlit = true;
    black.fog_enabled = false;
    black.depth_bias = 1000000.0f;
    commands
        .spawn(FadeCard{}, render::Mesh3d{meshes.add(render::quad_mesh({2.0f, 2.0f}))},
               render::MeshMaterial3d{materials.add(render::Material(black))},
               engine::Transform::from_xyz(0.0f, 0.0f, -0.25f), engine::Visibility::Inherited,
               render::NotShadowCaster{})
        .set_parent(camera);
}

void stockade_cut(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                  engine::Res<show::Stage> stage, engine::Res<Dungeon> dungeon,
                  std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<minigame::Minigame>> minigame,
                  std::optional<engine::Res<podium::Podium>> podium, engine::ResMut<Cut> cut,
                  std::optional<engine::Res<render::RenderContext>> render,
                  engine::Query<engine::Visibility, engine::With<DungeonPart>> parts, MainCamera camera,
                  engine::Query<const render::MeshMaterial3d, engine::With<FadeCard>> cards) {
    const show::Stage& st = *stage;
    Wanted w;
    w.focus = st.focus;
    w.in_cell = game->shown.jailed;
    w.dev_cell = env_set("VAKLE_DEV_CELL");
    w.dungeon_ready = dungeon->ready;
    w.game_begun = setup && (*setup)->game_begun;
    w.minigame = minigame.has_value();
    w.board_view = st.overview;
    w.game_over = st.final_ranking.has_value();
    w.podium_built = podium && (*podium)->centre.has_value();
    w.podium_clock = podium ? (*podium)->clock : 0.0f;
    if (st.moon_view) w.moon_shot = static_cast<std::uint64_t>(st.moon_view->first);
    w.close_shot = st.cut_to;
    const View wanted = wanted_view(w);
    fade_step(*cut, wanted, time->delta_secs());

    // Looks at both the wanted and the shown cell, so the dungeon is already visible while the
    // screen darkens toward it and stays until the switch away has happened under black.
    const bool dungeon_shown = wanted.cell.has_value() || cut.get().cell.has_value();
    parts.each([&](engine::Mut<engine::Visibility> visibility) {
        const engine::Visibility want = visibility_of(dungeon_shown);
        if (visibility.get() != want) *visibility = want;
    });

    // Without a renderer or a camera nothing is spawned and the next frame tries again. The new
    // card gets its first alpha on a later frame.
    if (cards.is_empty()) {
        if (!render || !(*render)->renderer) return;
        std::optional<engine::Entity> first;
        camera.each([&](engine::Entity entity) {
            if (!first) first = entity;
        });
        render::Renderer& r = *(*render)->renderer;
        if (first) spawn_fade_card(commands, r.meshes(), r.materials(), *first);
        return;
    }
    if (!render || !(*render)->renderer) return;
    render::Assets<render::Material>& materials = (*render)->renderer->materials();
    const float f = cut.get().fade;
    // Smoothstep softens both ends of the linear fade: 0.25 becomes about 0.156, and 0.5 stays
    // 0.5.
    const float a = f * f * (3.0f - 2.0f * f);
    cards.each([&](const render::MeshMaterial3d& card) {
        const render::Material* now = materials.get(card.handle);
        // Leaves the material alone unless the alpha moved noticeably. A tiny rest above zero does
        // not show, because the card is hidden by then.
        if (!now || !(std::abs(now->base.base_color.a - a) > 0.001f)) return;
        materials.get_mut(card.handle)->base.base_color = glm::vec4(0.0f, 0.0f, 0.0f, a);
    });
}

void fade_card_visibility(engine::Res<Cut> cut, engine::Query<engine::Visibility, engine::With<FadeCard>> cards) {
    const engine::Visibility want = visibility_of(cut->fade > CARD_SHOWN_ABOVE);
    cards.each([&](engine::Mut<engine::Visibility> visibility) {
        if (visibility.get() != want) *visibility = want;
    });
}

void cell_step(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<show::BoardGame> game,
               engine::ResMut<show::Stage> stage, JailPawns pawns) {
    const float dt = time->delta_secs();
    show::Stage& st = *stage;
    if (st.jail_cut) {
        const show::Seat seat = st.jail_cut->first;
        const float t = st.jail_cut->second;
        const float next = t + dt;
        // Fires once, on the frame whose step crosses the mark: with dt 0.5, the step from 1.0 to
        // 1.5 crosses 1.1. A long frame can cross both this mark and CELL_AT, and then both run in
        // order.
        if (t < JAIL_AT && JAIL_AT <= next) {
            for (auto [pawn, unit, transform] : pawns) {
                if (pawn.seat != seat) continue;
                commands.spawn(quorvex_render::loading::ModelRequest::m2(JAIL_MODEL),
                               quorvex_render::collision::NoCollision{}, minigame::arcade::Timed{2.0f},
                               engine::Transform::from_translation(transform.translation));
                break;
            }
            st.sounds.push_back(JAIL_KIT);
            // The arrays hold four seats. The sound above plays for any seat, and a missing pawn
            // only costs the effect model, not the jailing.
            if (seat < 4) {
                game->shown.jailed[seat] = true;
                game->shown.jail[seat] = JAIL_ROUNDS;
            }
        }
        if (t < CELL_AT && CELL_AT <= next) {
            st.sounds.push_back(CELL_SOUND);
            for (auto [pawn, unit, transform] : pawns) {
                if (pawn.seat != seat) continue;
                show::apply_reaction(*unit, show::Reaction{{}, 77, {77, 75}});
                break;
            }
        }
        if (next < JAIL_END) st.jail_cut->second = next;
        else st.jail_cut.reset();
    }
    // Runs after the jailing step, so if both reach the same seat in one frame, the release has
    // the last word. Clearing the flag takes the cell out of the wanted view, and the fade then
    // leads away from it.
    if (st.leave_cell) {
        const show::Seat seat = st.leave_cell->first;
        const float left = st.leave_cell->second - dt;
        if (left <= 0.0f) {
            if (seat < 4) {
                game->shown.jailed[seat] = false;
                game->shown.jail[seat] = 0;
            }
            st.leave_cell.reset();
        } else {
            st.leave_cell->second = left;
        }
    }
}

}  // namespace vakle::jail
