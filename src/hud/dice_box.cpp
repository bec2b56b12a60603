/*
 * Decides each frame whether the dice box and the floater texts show, and moves them to follow
 * their pawns. Projector turns a seat into a point in UI pixels, or into nothing when no pawn,
 * window size or projection gives one, and without a point the node is hidden. The box also needs
 * a finished roll in the stage's DiceShow, while each floater node takes the entry of the stage's
 * floats at its own index. Counting carries the number last popped and the time since then from
 * frame to frame. Components are compared before they are written, so a still picture causes no
 * writes.
 */
#include "hud/dice_box.hpp"

#include <algorithm>
#include <string>
#include <variant>

namespace vakle::hud {

namespace {

using Mode = engine::ui::UiVisibility::Mode;

// Both numbers are positions in the prompt variant's list of alternatives, compared with index();
// reordering that list means changing them too.
constexpr std::size_t MOON_PROMPT = 3;
constexpr std::size_t STOCKADE_PROMPT = 5;

void set_mode(engine::Mut<engine::ui::UiVisibility>& visibility, Mode mode) {
    if (visibility.get().mode != mode) visibility->mode = mode;
}

// Works on a copy, so every field but left and top keeps its value and set_if_neq can compare the
// whole node.
void place(engine::Mut<engine::ui::Node>& node, float left, float top) {
    engine::ui::Node placed = node.get();
    placed.left = engine::ui::Val::px(left);
    placed.top = engine::ui::Val::px(top);
    node.set_if_neq(std::move(placed));
}

// Projects points above the pawns to UI pixels through the one 3-D camera.
struct Projector {
    engine::render::CameraMatrices matrices;
    glm::vec2 viewport{0.0f};
    float ui_scale = 1.0f;
    // A reference to the system's own query, so a Projector must not outlive the call that built
    // it.
    const PawnPlaces& pawns;

    // The first pawn with the seat decides; rise lifts the point along world y before projection.
    std::optional<glm::vec2> seat_point(std::uint64_t seat, float rise) const {
        for (auto [pawn, global] : pawns) {
            if (pawn.seat != seat) continue;
            if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return std::nullopt;
            const auto at = engine::render::world_to_viewport(matrices, viewport,
                                                              global.translation() + glm::vec3(0.0f, rise, 0.0f));
            if (!at) return std::nullopt;
            // Window pixels become UI pixels: at a UI scale of 2, a point at x 800 lies at x 400
            // for the node.
            return *at / ui_scale;
        }
        return std::nullopt;
    }
};

}  // namespace

float dice_box_scale(float timer) {
    // The overshoot shrinks with the square of the time left: at 0 s the scale is 1.35, at 0.125 s
    // rest is 0.5 and the scale 1.0875, from 0.25 s on it is 1.
    const float rest = 1.0f - std::min(4.0f * timer, 1.0f);
    return 1.0f + 0.35f * rest * rest;
}

// At age 1.1 the alpha is 0.5; the clamp holds it at 0 from 1.6 on.
float floater_alpha(float age) { return std::clamp(1.6f - age, 0.0f, 1.0f); }

void show_dice_and_floaters(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                            engine::Res<show::Stage> stage, engine::ResMut<Counting> counting,
                            std::optional<engine::Res<engine::ui::UiScale>> scale,
                            std::optional<engine::Res<minigame::Minigame>> minigame,
                            engine::Query<const engine::render::Camera, const engine::GlobalTransform> cameras,
                            engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                            PawnPlaces pawns, DiceBoxNodes box, DiceTexts box_text, FloaterNodes floaters) {
    // Exactly one 3-D camera: while a second one stands, everything keeps what it showed.
    if (cameras.count() != 1) return;
    const auto [camera, camera_place] = *cameras.begin();
    glm::vec2 viewport{0.0f};
    for (auto [window] : windows) {
        viewport = {window.width(), window.height()};
        break;
    }
    // Without a window, or with one of zero size, the aspect falls back to 1 to avoid dividing by
    // zero; seat_point then yields nothing, so box and floaters hide.
    const float aspect = viewport.x > 0.0f && viewport.y > 0.0f ? viewport.x / viewport.y : 1.0f;
    const Projector project{engine::render::camera_matrices(camera.projection, camera_place.matrix, aspect), viewport,
                            scale && (*scale)->value > 0.0f ? (*scale)->value : 1.0f, pawns};

    const std::optional<show::DiceShow>& roll = stage->dice;
    const std::size_t prompt = game->rules.prompt.index();
    std::optional<glm::vec2> box_at;
    if (roll && !minigame && roll->result && roll->t > DICE_BOX_AFTER && stage->close_up <= 0.0f &&
        prompt != MOON_PROMPT && prompt != STOCKADE_PROMPT)
        box_at = project.seat_point(roll->seat, DICE_BOX_RISE);
    const bool due = box_at.has_value();

    if (due) {
        // A new number restarts the pop. The steps counted down later do not, because the
        // comparison uses the roll's result and not the text shown.
        if (counting.get().shown != roll->result) {
            counting->shown = roll->result;
            counting->timer = 0.0f;
        }
    } else if (counting.get().shown) {
        // Forgetting the number while the box is away lets the same number pop again on the next
        // roll.
        counting->shown.reset();
    }
    counting->timer += time->delta_secs();

    for (auto [node, visibility, transform] : box) {
        if (!due) {
            set_mode(visibility, Mode::Hidden);
            continue;
        }
        // Half of the box's 78 px centres it and the full height sets its bottom edge on the
        // point. A point at y 150 would give top 72, which is raised to 96.
        place(node, box_at->x - 39.0f, std::max(box_at->y - 78.0f, DICE_BOX_LOWEST_TOP));
        set_mode(visibility, Mode::Visible);
        const float s = dice_box_scale(counting.get().timer);
        if (transform.get().scale != glm::vec2(s)) transform->scale = glm::vec2(s);
    }
    if (due) {
        // The remaining steps replace the rolled number once they are set. The result is read
        // either way, which holds because due implies that it exists.
        const std::string number = std::to_string(game->shown.steps_left.value_or(*roll->result));
        for (auto [text] : box_text)
            if (text.get().text != number) text->text = number;
    }

    const std::vector<show::Float>& list = stage->floats;
    for (auto [floater, node, text, colour, visibility] : floaters) {
        const std::uint32_t i = floater.index;
        std::optional<glm::vec2> at;
        // The index is checked before the list is read, so nodes beyond the end of a short list
        // hide.
        if (i < list.size() && !minigame) at = project.seat_point(list[i].seat, FLOATER_RISE);
        if (!at) {
            set_mode(visibility, Mode::Hidden);
            continue;
        }
        const show::Float& f = list[i];
        // The text climbs 46 px per unit of age, and each index sits 6 px higher to part texts
        // over one pawn: age 0.5 at index 2 gives 34 + 23 + 12 = 69 px above the point.
        place(node, at->x - 70.0f, at->y - 34.0f - 46.0f * f.age - 6.0f * float(i));
        if (text.get().text != f.text) text->text = f.text;
        const engine::ui::Color wanted = engine::ui::Color::srgba(f.colour.r, f.colour.g, f.colour.b, floater_alpha(f.age));
        if (!(colour.get().color == wanted)) colour->color = wanted;
        set_mode(visibility, Mode::Visible);
    }
}

}  // namespace vakle::hud
