/*
 * Seats up to three game pads beside the keyboard player and turns their state into joins, turns,
 * names and minigame input. The Couch resource is the shared state: claim_pads and dev_pads fill
 * it, seat_names and pad_minigame_input read it. A seated pad is recorded twice, as its seat's
 * entry in pads and as the Claimed marker on its entity, so seating or releasing a living pad
 * changes both. Environment variables switch on simulated pads and scripted test pads.
 */
#include "screens/couch.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/i18n.hpp"
#include "minigame/control.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::couch {

namespace {

constexpr std::uint32_t SEATS = 4;
constexpr std::size_t MOST_DEV_PADS = 3;
constexpr float PRESS_INTERVAL = 0.45f;
// Prompt kinds that no seat decides: a minigame and the game's end.
constexpr std::size_t PROMPT_MINIGAME = 6;
// Both numbers are compared with rules.prompt.index(), so they have to follow the order of the
// prompt's alternatives.
constexpr std::size_t PROMPT_GAME_OVER = 7;

void play(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
}

// The k-th seat in seat order other than the keyboard seat (k < 3).
std::uint32_t other_seat(std::uint32_t keyboard, std::size_t k) {
    // Skips the keyboard seat: with the keyboard on seat 1, k = 0, 1, 2 gives seats 0, 2, 3.
    const auto s = static_cast<std::uint32_t>(k);
    return s < keyboard ? s : s + 1;
}

}  // namespace

// Works on a copy and hands it back with set_if_neq, so a call that changes nothing does not mark
// Couch as changed. Vanished pads are dropped before free seats are counted, so their seats can be
// taken in the same call.
void claim_pads(engine::Res<menu::TitleMenu> menu, engine::ResMut<Couch> couch,
                engine::Query<engine::Entity, const engine::Gamepad, engine::Opt<const Claimed>> pads,
                engine::Commands commands) {
    Couch next = couch.get();
    // The keyboard player changed seat: a pad on the new seat moves to the old one.
    if (menu->seat != next.keyboard_seat) {
        const std::uint32_t seat = std::min<std::uint32_t>(menu->seat, SEATS - 1);
        // With the keyboard on seat 0 and a pad on seat 2, choosing seat 2 puts the pad on seat 0
        // and leaves seat 2's entry empty.
        const auto moved = next.pads[seat];
        next.pads[seat].reset();
        next.pads[next.keyboard_seat] = moved;
        next.keyboard_seat = seat;
    }
    const auto others = [&](auto&& fn) {
        for (std::uint32_t s = 0; s < SEATS; ++s)
            if (s != next.keyboard_seat) fn(s, next.pads[s]);
    };
    others([&](std::uint32_t, std::optional<engine::Entity>& entry) {
        if (entry && !pads.contains(*entry)) entry.reset();
    });
    if (menu->screen == menu::SCREEN_ONLINE) {
        others([&](std::uint32_t, std::optional<engine::Entity>& entry) {
            if (!entry) return;
            if (commands.world().contains(*entry)) commands.entity(*entry).remove<Claimed>();
            entry.reset();
        });
    }
    const bool new_game = menu->screen == menu::SCREEN_NEW_GAME;
    bool free_seat = false;
    others([&](std::uint32_t, const std::optional<engine::Entity>& entry) { free_seat = free_seat || !entry; });
    bool unclaimed = false;
    for (auto [pad, state, claimed] : pads) unclaimed = unclaimed || claimed == nullptr;
    // Taken before the joins below, so it is still true in the call in which a pad fills the last
    // seat.
    next.pad_waiting = free_seat && new_game && unclaimed;

    if (new_game) {
        for (auto [pad, state, claimed] : pads) {
            if (!claimed) {
                if (!state.just_pressed(engine::GamepadButton::Start)) continue;
                // The lowest free seat is taken. The entry is set in next at once, so two pads
                // pressing Start together, with the keyboard on seat 0 and no pad seated, get
                // seats 1 and 2. With no free seat Start does nothing.
                for (std::uint32_t s = 0; s < SEATS; ++s) {
                    if (s == next.keyboard_seat || next.pads[s]) continue;
                    next.pads[s] = pad;
                    commands.entity(pad).insert(Claimed{});
                    play(commands, JOIN_SOUND);
                    spdlog::info("couch: {} takes seat {}", state.name, s);
                    break;
                }
            } else if (state.just_pressed(engine::GamepadButton::East) ||
                       state.just_pressed(engine::GamepadButton::Select)) {
                others([&, pad = pad, &name = state.name](std::uint32_t s, std::optional<engine::Entity>& entry) {
                    if (entry != pad) return;
                    entry.reset();
                    commands.entity(pad).remove<Claimed>();
                    play(commands, LEAVE_SOUND);
                    spdlog::info("couch: {} leaves seat {}", name, s);
                });
            }
        }
    }
    couch.set_if_neq(next);
}

// Writes through a bypassed reference and calls set_changed only where a value differs, so
// repeated calls do not keep marking the game as changed. No match at all counts as local play.
void seat_names(engine::Res<Couch> couch, std::optional<engine::Res<net::Match>> match,
                std::optional<engine::ResMut<show::BoardGame>> game) {
    const Couch& seats = *couch;
    if (!game || std::none_of(seats.pads.begin(), seats.pads.end(), [](const auto& p) { return p.has_value(); }))
        return;
    if (match && !(*match)->local_only) return;
    show::BoardGame& shown = game->bypass_change_detection();

    // Starts from the present seat, so a prompt for a seat with neither keyboard nor pad leaves
    // the local seat where it was.
    std::optional<rules::Seat> local = shown.local_seat;
    const std::size_t kind = shown.rules.prompt.index();
    if (kind == PROMPT_MINIGAME || kind == PROMPT_GAME_OVER) {
        local = env_set("VAKLE_AUTO") ? std::nullopt : std::optional<rules::Seat>(seats.keyboard_seat);
    } else if (const auto s = rules::prompt_seat(shown.rules.prompt); s && *s < SEATS) {
        if (*s == seats.keyboard_seat || seats.pads[*s]) local = *s;
    }
    if (local != shown.local_seat) {
        shown.local_seat = local;
        game->set_changed();
    }

    // The keyboard is number 1 wherever it sits, and pads count from 2. With the keyboard on seat
    // 2 and pads on seats 0 and 3, seats 0, 2 and 3 get numbers 2, 1 and 3; seat 1 keeps its name.
    std::uint32_t padded = 0;
    for (std::uint32_t i = 0; i < SEATS; ++i) {
        std::int64_t number = 0;
        if (i == seats.keyboard_seat) {
            number = 1;
        } else if (seats.pads[i]) {
            number = 2 + padded;
            ++padded;
        } else {
            continue;
        }
        std::string name = i18n::tr("couch-player", platform::fluent::Args{{"n", number}});
        if (name == shown.rules.players[i].name) continue;
        spdlog::info("couch: seat {} plays as {}", i, name);
        shown.rules.players[i].name = std::move(name);
        game->set_changed();
    }
}

// The 64-bit arithmetic wraps on overflow, and the draw comes from bits 16 to 47. Angles run from
// 0 to 6.27, timers from 0.8 to 2.5 seconds. State 0 becomes 11 and gives angle 0 and 0.8 seconds;
// the next draw has r = 4232237, so the angle is 145 / 100 = 1.45 and the timer 11 / 10 + 0.8 =
// 1.9.
ChaosDraw chaos_draw(std::uint64_t& state) {
    state = state * 0x5DEECE66Dull + 0xBull;
    const auto r = static_cast<std::uint32_t>(state >> 16);
    return ChaosDraw{.angle = static_cast<float>(r % 628) / 100.0f,
                     .timer = std::fmod(static_cast<float>(r >> 10), 18.0f) / 10.0f + 0.8f};
}

void dev_pads(engine::Res<engine::Time> time, engine::ResMut<Couch> couch,
              engine::MessageWriter<engine::GamepadConnectionEvent> connections,
              engine::MessageWriter<engine::RawGamepadAxisChangedEvent> axes,
              engine::MessageWriter<engine::RawGamepadButtonChangedEvent> buttons, engine::Commands commands,
              engine::Local<DevPads> own) {
    const auto count = env_number("VAKLE_DEV_COUCH");
    if (!count) return;
    DevPads& dev = *own;
    // The first call only spawns and announces the pads; steering and presses start with the next
    // one. A count of 0 leaves the list empty, so nothing is driven.
    if (dev.pads.empty()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(*count, MOST_DEV_PADS));
        for (std::size_t k = 0; k < n; ++k) {
            const engine::Entity pad = commands.spawn().id();
            connections.write(engine::GamepadConnectionEvent{
                .gamepad = pad, .connected = true, .name = "dev " + std::to_string(k), .vendor_id = std::nullopt,
                .product_id = std::nullopt});
            dev.pads.push_back(pad);
        }
        return;
    }

    const float dt = time->delta_secs();
    dev.chaos_timer -= dt;
    if (dev.chaos_timer <= 0.0f) {
        const ChaosDraw draw = chaos_draw(dev.state);
        dev.angle = draw.angle;
        dev.chaos_timer = draw.timer;
    }
    const glm::vec2 stick =
        env_set("VAKLE_DEV_CHAOS") ? glm::vec2(std::cos(dev.angle), std::sin(dev.angle)) : glm::vec2(0.0f, 1.0f);

    for (std::size_t k = 0; k < dev.pads.size(); ++k) {
        const engine::Entity pad = dev.pads[k];
        const std::uint32_t seat = other_seat(couch.get().keyboard_seat, k);
        const bool seated = std::find(couch.get().pads.begin(), couch.get().pads.end(), pad) != couch.get().pads.end();
        // The second test keeps a pad that claim_pads moved to another seat from holding two. If
        // another pad has the seat, the simulated one stays unseated but still sends its input.
        if (!couch.get().pads[seat] && !seated) {
            couch->pads[seat] = pad;
            commands.entity(pad).insert(Claimed{});
        }
        axes.write({.gamepad = pad, .axis = engine::GamepadAxis::LeftStickX, .value = stick.x});
        axes.write({.gamepad = pad, .axis = engine::GamepadAxis::LeftStickY, .value = stick.y});
    }

    dev.press_timer -= dt;
    if (dev.press_timer <= 0.0f) {
        const auto interval = env_f32("VAKLE_DEV_PRESS");
        dev.press_timer = interval && std::isfinite(*interval) ? *interval : PRESS_INTERVAL;
        // pressing still holds the state before this step, so presses and releases alternate: at
        // the default interval a new press comes about every 0.9 seconds.
        const float value = dev.pressing ? 0.0f : 1.0f;
        dev.pressing = !dev.pressing;
        for (const engine::Entity pad : dev.pads) {
            buttons.write({.gamepad = pad, .button = engine::GamepadButton::South, .value = value});
            buttons.write({.gamepad = pad, .button = engine::GamepadButton::West, .value = value});
        }
    }
}

namespace {

// (x, z) scaled to length 1; (0, 0) when the length has no finite positive reciprocal.
glm::vec2 unit_or_zero(glm::vec2 v) {
    // Length 0 gives an infinite reciprocal and an infinite length gives 0; both, like NaN, end as
    // (0, 0). (3, 4) has the reciprocal 0.2 and becomes (0.6, 0.8).
    const float inverse = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return std::isfinite(inverse) && inverse > 0.0f ? v * inverse : glm::vec2(0.0f);
}

}  // namespace

// The camera looks along its local -z, so forward is the negated image of +z. Height is dropped
// before scaling, so a tilted camera still gives full-length directions.
GroundBasis ground_basis(const glm::quat& rotation) {
    const glm::vec3 back = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 side = rotation * glm::vec3(1.0f, 0.0f, 0.0f);
    return {unit_or_zero({-back.x, -back.z}), unit_or_zero({side.x, side.z})};
}

void pad_minigame_input(engine::Res<Couch> couch, engine::Query<const engine::Gamepad> pads,
                        engine::Query<const engine::Transform, engine::With<quorvex_render::camera::OrbitCamera>> cameras,
                        std::optional<engine::Res<minigame::Minigame>> minigame,
                        std::optional<engine::ResMut<net::Match>> match, engine::Local<std::array<float, 4>> flicks) {
    if (!minigame || !match || !match->get().leading) return;
    const std::uint8_t phase = (*minigame)->phase;
    if (phase < minigame::PHASE_INTRO || phase > minigame::PHASE_PLAY) return;
    const bool play = phase == minigame::PHASE_PLAY;

    // The first camera found decides; without one the struct's defaults stay.
    GroundBasis basis;
    for (auto [transform] : cameras) {
        basis = ground_basis(transform.rotation);
        break;
    }
    net::Match& m = **match;
    const auto now = std::chrono::steady_clock::now();
    for (std::uint32_t seat = 0; seat < SEATS; ++seat) {
        if (seat == couch->keyboard_seat || !couch->pads[seat]) continue;
        const auto found = pads.get(*couch->pads[seat]);
        if (!found) continue;
        const engine::Gamepad& pad = std::get<0>(*found);

        glm::vec2 stick = pad.left_stick();
        if (glm::length(stick) < PAD_DEAD_ZONE) stick = pad.dpad();
        const float flick = stick.x > PAD_FLICK ? 1.0f : stick.x < -PAD_FLICK ? -1.0f : 0.0f;
        // A held stick counts once: sideways values 0.7, 0.8, 0.3, 0.7 give a press, nothing, a
        // re-arm and a second press. The flick is stored outside play too, so a stick already held
        // when play begins does not press.
        const bool new_flick = std::abs(stick.x) > PAD_FLICK && flick != (*flicks)[seat];
        (*flicks)[seat] = flick;

        net::SeatInput& input = m.inputs[seat];
        input.received_at = now;
        // An aiming seat turns with x and sets its range with y: its stick goes as it is.
        glm::vec2 move = stick;  // (x, z) on the ground
        // With the default basis a stick of (0, 1) becomes (0, -1), away from the camera. Only
        // lengths above 1 are cut, so a half push stays half as long.
        if (minigame::remote_seat(&m, seat) && !minigame::aiming_seat(**minigame, seat)) {
            move = stick.x * basis.right + stick.y * basis.forward;
            const float squared = glm::dot(move, move);
            if (squared > 1.0f) move /= std::sqrt(squared);
        }
        input.steer = {move.x, 0.0f, move.y};
        if (!play) continue;

        using engine::GamepadButton;
        // Presses are counters that nothing here resets. D-pad, trigger and flick share one
        // condition, so a D-pad push that also counts as a flick adds one press, not two.
        if (pad.just_pressed(GamepadButton::West)) ++input.presses[minigame::PRESS_ACTION];
        if (pad.just_pressed(GamepadButton::South)) ++input.presses[minigame::PRESS_JUMP];
        if (pad.just_pressed(GamepadButton::DPadLeft) || pad.just_pressed(GamepadButton::LeftTrigger) ||
            (new_flick && flick < 0.0f))
            ++input.presses[minigame::PRESS_LEFT];
        if (pad.just_pressed(GamepadButton::DPadRight) || pad.just_pressed(GamepadButton::RightTrigger) ||
            (new_flick && flick > 0.0f))
            ++input.presses[minigame::PRESS_RIGHT];
    }
}

// A missing variable, an unopened file or a script error inserts no GamepadScript, and without one
// test_pads_due is false.
void load_test_pads(engine::Commands commands) {
    const auto path = env_text("VAKLE_TEST_PADS");
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        spdlog::error("test pads: {} does not open", *path);
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto steps = engine::parse_gamepad_script(text);
    if (!steps) {
        spdlog::error("test pads: {}: {}", *path, steps.error());
        return;
    }
    spdlog::info("test pads: {} steps from {}", steps->size(), *path);
    engine::GamepadScript script;
    script.steps = std::move(*steps);
    commands.insert_resource(std::move(script));
}

bool test_pads_due(std::optional<engine::Res<world::SetUpState>> setup,
                   std::optional<engine::Res<engine::GamepadScript>> script) {
    // ready is cleared again when reset_view in flow.cpp returns to the menu, so this can turn
    // false after having been true.
    return script && setup && (*setup)->ready;
}

}  // namespace vakle::couch
