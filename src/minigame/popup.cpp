/*
 * Keeps floating texts over points of the 3D world by projecting each popup to the screen every
 * frame. The spawn functions build a text entity with a Popup that holds its start point and an
 * age of zero; float_popups then finds it by its components, ages it and updates its node, alpha
 * and visibility until it despawns it. The rise above the start point and the alpha both follow
 * from the age alone.
 */
#include "minigame/popup.hpp"

#include <algorithm>
#include <utility>

#include "engine/window.hpp"
#include "hud/text.hpp"

namespace vakle::minigame::whack {

// The clamp holds alpha at 1 before the fade and at 0 after it; at age 0.7 it is 1 - 0.2 / 0.4 =
// 0.5.
float popup_alpha(float age) { return 1.0f - std::clamp((age - POPUP_SOLID) / POPUP_FADE, 0.0f, 1.0f); }

// Dividing turns viewport pixels into interface units before the fixed offset is taken off: (800,
// 600) at scale 2 gives left 374 and top 266. The scale must not be 0; float_popups passes 1 in
// place of a missing or non-positive one.
PopupPlace popup_place(glm::vec2 viewport, float ui_scale) {
    return {viewport.x / ui_scale - 26.0f, viewport.y / ui_scale - 34.0f};
}

namespace {

void set_visibility(engine::Mut<engine::ui::UiVisibility>& visibility, engine::ui::UiVisibility::Mode mode) {
    if (visibility.get().mode != mode) visibility->mode = mode;
}

}  // namespace

void float_popups(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::Res<engine::ui::UiScale>> scale,
                  engine::Query<engine::Entity, Popup, engine::ui::Node, engine::ui::TextColor,
                                engine::ui::UiVisibility> popups,
                  engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                engine::With<quorvex_render::camera::OrbitCamera>> cameras,
                  engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows) {
    auto camera = cameras.begin();
    // Without an orbit camera nothing ages either, so popups wait rather than expire.
    if (camera == cameras.end()) return;
    const auto [cam, global] = *camera;
    glm::vec2 viewport{0.0f};
    for (auto [window] : windows) {
        viewport = {window.width(), window.height()};
        break;
    }
    const float ui_scale = scale && (*scale)->value > 0.0f ? (*scale)->value : 1.0f;
    // False with no window or a zero-sized one, which avoids a division by zero in the aspect
    // ratio; popups then still age and expire, but hidden.
    const bool has_view = viewport.x > 0.0f && viewport.y > 0.0f;
    const engine::render::CameraMatrices matrices =
        engine::render::camera_matrices(cam.projection, global.matrix, has_view ? viewport.x / viewport.y : 1.0f);
    const float dt = time->delta_secs();
    for (auto [entity, popup, node, colour, visibility] : popups) {
        popup->age += dt;
        const float age = popup.get().age;
        if (age > POPUP_LIFE) {
            commands.entity(entity).despawn();
            continue;
        }
        // The rise is added to the fixed start point, not accumulated from frame to frame: an age
        // of 0.5 s gives 0.7 yards.
        const glm::vec3 point = popup.get().at + glm::vec3(0.0f, POPUP_RISE * age, 0.0f);
        const std::optional<glm::vec2> projected =
            has_view ? engine::render::world_to_viewport(matrices, viewport, point) : std::nullopt;
        if (!projected || projected->x < 0.0f || projected->y < 0.0f || projected->x > viewport.x ||
            projected->y > viewport.y) {
            set_visibility(visibility, engine::ui::UiVisibility::Mode::Hidden);
            continue;
        }
        const PopupPlace place = popup_place(*projected, ui_scale);
        engine::ui::Node placed = node.get();
        placed.left = engine::ui::Val::px(place.left);
        placed.top = engine::ui::Val::px(place.top);
        node.set_if_neq(std::move(placed));
        set_visibility(visibility, engine::ui::UiVisibility::Mode::Inherited);
        engine::ui::Color faded = colour.get().color;
        faded.linear.a = popup_alpha(age);
        if (!(faded == colour.get().color)) colour->color = faded;
    }
}

}  // namespace vakle::minigame::whack

namespace vakle::minigame {

engine::Entity spawn_styled_popup(engine::Commands& commands, glm::vec3 at, std::string text, engine::ui::Color colour,
                                  float size, const PopupStyle& style) {
    hud::TextBundle bundle = hud::text_bundle(std::move(text), size, colour, hud::FontRole::Title);
    engine::ui::Node node;
    // Absolute placement lets left and top position the node; both stay unset here until
    // float_popups first places the popup.
    node.position_type = engine::ui::PositionType::Absolute;
    const engine::ui::UiVisibility visibility{style.hidden ? engine::ui::UiVisibility::Mode::Hidden
                                                           : engine::ui::UiVisibility::Mode::Inherited};
    return commands
        .spawn(whack::Popup{at, 0.0f}, std::move(node), std::move(bundle.text), std::move(bundle.font),
               bundle.colour, bundle.role, engine::ui::TextShadow{style.shadow, {0.0f, 3.0f}},
               engine::ui::GlobalZIndex{style.z}, visibility)
        .id();
}

engine::Entity spawn_text_popup(engine::Commands& commands, glm::vec3 at, std::string text,
                                engine::ui::Color colour, float size) {
    return spawn_styled_popup(commands, at, std::move(text), colour, size,
                              {engine::ui::Color::srgba(0.0f, 0.0f, 0.0f, 0.75f), 30, false});
}

}  // namespace vakle::minigame
