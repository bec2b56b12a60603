/*
 * Applies seat and hero input to the menu state, picks the other members' models and their places,
 * and eases the stage camera. seat_input and hero_input step with the same wrapping helper. The
 * pairs from lobby_heroes have the form stale_previews compares against, and ground_axes gives
 * axes in the form place_previews takes.
 */
#include "menu/heroes.hpp"

#include <algorithm>
#include <cmath>

#include "menu/flight.hpp"
#include "net/setup.hpp"
#include "world/heroes.hpp"
#include "world/queries.hpp"

namespace vakle::menu {

namespace {

constexpr std::uint32_t SEATS = 4;
constexpr std::uint32_t HERO_COUNT = static_cast<std::uint32_t>(world::HEROES.size());
constexpr std::size_t MOST_EXTRA_MODELS = 3;

// (value + step) modulo n, wrapping in both directions.
std::uint32_t wrap(std::uint32_t value, std::int64_t step, std::uint32_t n) {
    // The remainder keeps the sign of the sum, so a negative one is lifted by n: value 0, step -1,
    // n 4 gives -1, then 3.
    const std::int64_t m = (static_cast<std::int64_t>(value) + step) % static_cast<std::int64_t>(n);
    return static_cast<std::uint32_t>(m < 0 ? m + n : m);
}

}  // namespace

bool seat_input(TitleMenu& menu, std::int32_t colour_step, std::optional<std::uint32_t> clicked, float dt,
                bool tip_forever, Settings& settings) {
    // The order matters: the timer runs down first, a colour step then restarts it, and
    // tip_forever overrides both with 1.0, so the tip lasts one more second once that flag drops.
    menu.tip_timer = std::max(menu.tip_timer - dt, 0.0f);
    if (colour_step != 0) menu.tip_timer = TIP_SECONDS;
    if (tip_forever) menu.tip_timer = 1.0f;

    std::optional<std::uint32_t> wanted;
    // A click shuts out the step even when its seat is out of range; then nothing is wanted and
    // the seat stays.
    if (clicked) {
        if (*clicked < SEATS) wanted = *clicked;
    } else if (colour_step != 0) {
        wanted = wrap(menu.seat, colour_step, SEATS);
    }
    if (!wanted || *wanted == menu.seat) return false;
    menu.seat = *wanted;
    settings.seat = *wanted;
    return true;
}

bool hero_input(TitleMenu& menu, std::int32_t step) {
    if (step == 0) return false;
    menu.hero = wrap(menu.hero, step, HERO_COUNT);
    return true;
}

std::string colour_name(std::size_t seat) {
    const std::string text = world::seat_colour_text(seat);
    // Without a blank, find returns npos and the whole text is kept.
    return text.substr(0, text.find(' '));
}

std::vector<WantedHero> lobby_heroes(std::span<const quorvex_online::Member> members, std::optional<std::uint64_t> own) {
    std::vector<WantedHero> out;
    for (const auto& member : members) {
        if (out.size() == MOST_EXTRA_MODELS) break;
        if (own && member.player.id == *own) continue;
        // The remainder keeps a received value within the hero table: 18 becomes 2.
        const auto hero = net::MemberState::deserialize(member.state).hero % HERO_COUNT;
        out.emplace_back(static_cast<std::uint32_t>(hero), member.player.id);
    }
    return out;
}

std::vector<std::size_t> stale_previews(std::span<const Preview> previews, std::span<const WantedHero> wanted) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < previews.size(); ++i) {
        // Both halves must match, so a member who switches hero makes the old model stale.
        const WantedHero pair{previews[i].hero, previews[i].member};
        if (std::find(wanted.begin(), wanted.end(), pair) == wanted.end()) out.push_back(i);
    }
    return out;
}

std::pair<glm::vec3, glm::vec3> ground_axes(float yaw) {
    return {{std::cos(yaw), 0.0f, -std::sin(yaw)}, {-std::sin(yaw), 0.0f, -std::cos(yaw)}};
}

std::vector<glm::vec3> place_previews(std::size_t count, const glm::vec3& stage, const glm::vec3& right,
                                      const glm::vec3& forward) {
    std::vector<glm::vec3> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec2 o = PREVIEW_OFFSETS[std::min(i, PREVIEW_OFFSETS.size() - 1)];
        glm::vec3 p = stage + o.x * right + o.y * forward;
        p.y = stage.y;
        out.push_back(p);
    }
    return out;
}

void steer_stage_camera(quorvex_render::camera::OrbitCamera& camera, const TitleMenu& menu, const glm::vec3& stage,
                        float aspect, bool centred, float dt) {
    camera.user_control = false;
    // The exponential makes the easing independent of the frame rate: two steps of dt/2 cover as
    // much as one of dt.
    const float k = 1.0f - std::exp(-3.0f * dt);
    // Wrapping the difference turns the short way: from 3.0 to -3.0 it moves +0.28, not -6.
    if (menu.stage_turn) camera.yaw += k * wrap_angle(menu.stage_yaw - camera.yaw);
    const float m = centred ? 0.5f : STAGE_SIDE;
    // At aspect 16:9 and side 0.32 this is 0.18 * 1.78 * 4.684, about 1.5 yards along the camera's
    // right axis, which puts the hero left of the middle.
    const float s = (0.5f - m) * aspect * STAGE_WIDTH;
    const glm::vec3 focus{stage.x + s * std::cos(camera.yaw), stage.y + STAGE_LIFT, stage.z - s * std::sin(camera.yaw)};
    camera.target += (focus - camera.target) * k;
    camera.distance += (STAGE_DISTANCE - camera.distance) * k;
    camera.pitch += (STAGE_PITCH - camera.pitch) * k;
}

}  // namespace vakle::menu
