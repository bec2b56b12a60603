/*
 * Keeps the show's passing display state moving: frame time is scaled by pace and fast-forward
 * into show time, and upkeep ages what is on stage by it. Card, floats and dice share that one
 * clock, so they speed up together. The feed and the card are changed through the stage's own
 * methods, which keep the feed's length and the wait in order.
 */
#include "show/stage.hpp"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/settings.hpp"

namespace vakle::show {

namespace {
constexpr float FAST = 4.0f;
constexpr float FLOAT_LIFE = 1.6f;
constexpr float FACE_PERIOD = 0.07f;
constexpr std::uint32_t FACES = 10;
}  // namespace

void Stage::push_feed(std::string text, Colour colour, bool logged) {
    if (logged) spdlog::info("feed: {}", text);
    feed.push_front(FeedLine{std::move(text), colour});
    while (feed.size() > FEED_LINES) feed.pop_back();
}

void Stage::show_card(std::string title, std::string text, Colour colour, float duration) {
    card = Card{std::move(title), std::move(text), colour, duration};
    // A longer wait stays: a 2.6 card lifts a wait of 0.9 to 2.6 but leaves 3.4 alone.
    if (!std::isnan(duration) && wait < duration) wait = duration;
}

float fast_factor(bool shift_held) { return env_set("VAKLE_FAST") || shift_held ? FAST : 1.0f; }

float pace_of(std::size_t index) { return settings::PACES[std::min<std::size_t>(index, settings::PACES.size() - 1)]; }

float show_seconds(float frame_seconds, std::size_t pace_index, bool shift_held) {
    return frame_seconds * pace_of(pace_index) * fast_factor(shift_held);
}

bool shift_held(const engine::ButtonInput<engine::KeyCode>& keys) {
    return keys.any_pressed({engine::KeyCode::ShiftLeft, engine::KeyCode::ShiftRight});
}

float show_seconds(float frame_seconds, std::size_t pace_index, const engine::ButtonInput<engine::KeyCode>* keys) {
    return show_seconds(frame_seconds, pace_index, keys != nullptr && shift_held(*keys));
}

void upkeep(Stage& stage, float show_time) {
    if (stage.card) {
        stage.card->timer -= show_time;
        if (stage.card->timer <= 0.0f) stage.card.reset();
    }
    for (auto& f : stage.floats) f.age += show_time;
    std::erase_if(stage.floats, [](const Float& f) { return f.age >= FLOAT_LIFE; });
    if (stage.dice) {
        stage.dice->t += show_time;
        if (stage.dice->t > FACE_PERIOD && !stage.dice->result) {
            // Reset rather than reduced by the period, so a long frame turns the face once at
            // most.
            stage.dice->t = 0.0f;
            // Wraps within 1 to 10: 9 gives 10, and 10 gives 1.
            stage.dice->face = stage.dice->face % FACES + 1;
        }
    }
}

std::string point_text(Point p) { return fmt::format("[{}, {}, {}]", p.x, p.y, p.z); }

}  // namespace vakle::show
