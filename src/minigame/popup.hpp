// Floating texts over a world point: they rise, stay opaque for a moment, fade and go.
#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/ecs.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "quorvex_render/camera.hpp"

namespace vakle::minigame::whack {

// A floating text: the world point it started at and its age in seconds.
struct Popup {
    glm::vec3 at{0.0f};
    float age = 0.0f;
};

inline constexpr float POPUP_RISE = 1.4f;   // yards per second
inline constexpr float POPUP_LIFE = 0.9f;   // seconds, then despawned
inline constexpr float POPUP_SOLID = 0.5f;  // seconds fully opaque
inline constexpr float POPUP_FADE = 0.4f;   // seconds of fading after that

// The text's alpha at an age: 1 for 0.5 s, then down to 0 over 0.4 s.
float popup_alpha(float age);

// Where a popup's node goes for a viewport point (logical pixels) and the UI scale.
struct PopupPlace {
    float left = 0.0f;
    float top = 0.0f;
};
PopupPlace popup_place(glm::vec2 viewport, float ui_scale);

// Ages, places and fades every popup over the first orbit camera (the primary window's logical
// size is the viewport); a popup older than 0.9 s is despawned, one that does not project is hidden.
void float_popups(engine::Commands commands, engine::Res<engine::Time> time,
                  std::optional<engine::Res<engine::ui::UiScale>> scale,
                  engine::Query<engine::Entity, Popup, engine::ui::Node, engine::ui::TextColor,
                                engine::ui::UiVisibility> popups,
                  engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                engine::With<quorvex_render::camera::OrbitCamera>> cameras,
                  engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows);

}  // namespace vakle::minigame::whack

namespace vakle::minigame {

// The shadow (offset (0, 3)), global z and first visibility of a floating text.
struct PopupStyle {
    engine::ui::Color shadow;
    std::int32_t z = 30;
    bool hidden = false;
};
// Queues a floating text at a world point in the title font at the given size and colour.
engine::Entity spawn_styled_popup(engine::Commands& commands, glm::vec3 at, std::string text, engine::ui::Color colour,
                                  float size, const PopupStyle& style);

// Queues a floating text at a world point: the text in the title font at the given size and
// colour, with a soft black shadow, above the other interface (global z 30).
engine::Entity spawn_text_popup(engine::Commands& commands, glm::vec3 at, std::string text,
                                engine::ui::Color colour, float size);

}  // namespace vakle::minigame
