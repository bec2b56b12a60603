// Couch seats: the game pads that play local seats next to the keyboard player, their join and
// leave on the new-game screen, the seat names of couch play and the simulated pads of the
// developer switch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/entity.hpp"
#include "engine/gamepad_script.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/query.hpp"
#include "engine/transform.hpp"
#include "menu/state.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle::couch {

// Resource: which pad plays each seat. The keyboard seat's entry stays empty.
struct Couch {
    std::array<std::optional<engine::Entity>, 4> pads{};
    std::uint32_t keyboard_seat = 0;
    // A connected, unclaimed pad could join on the new-game screen.
    bool pad_waiting = false;

    friend bool operator==(const Couch&, const Couch&) = default;
};

// Marker on a game pad's entity while a seat holds it. Keyboard-player input reads only pads
// without it, so an unclaimed pad is a second controller of the keyboard player.
struct Claimed {};

// Sound kits of a pad joining and leaving a seat.
inline constexpr std::uint32_t JOIN_SOUND = 852;
inline constexpr std::uint32_t LEAVE_SOUND = 851;

// Follows the keyboard seat, drops vanished pads, releases every pad on the online screen, and
// lets pads join with Start and leave with East or Select on the new-game screen.
void claim_pads(engine::Res<menu::TitleMenu> menu, engine::ResMut<Couch> couch,
                engine::Query<engine::Entity, const engine::Gamepad, engine::Opt<const Claimed>> pads,
                engine::Commands commands);

// In local couch play: moves the board game's local seat with the turns and names the local seats
// "Player 1" (the keyboard) and on in seat order.
void seat_names(engine::Res<Couch> couch, std::optional<engine::Res<net::Match>> match,
                std::optional<engine::ResMut<show::BoardGame>> game);

// One draw of the simulated pads' stick: its angle in radians and the seconds until the next.
struct ChaosDraw {
    float angle = 0.0f;
    float timer = 0.0f;
};
// Advances the generator state once and returns the draw it gives.
ChaosDraw chaos_draw(std::uint64_t& state);

// The state dev_pads keeps between frames.
struct DevPads {
    std::vector<engine::Entity> pads;
    std::uint64_t state = 0;
    float press_timer = 0.0f;
    float chaos_timer = 0.0f;
    float angle = 0.0f;
    bool pressing = false;
};

// Simulated pads for couch play without hardware (VAKLE_DEV_COUCH pads, at most three): announced
// as connected, seated on the seats other than the keyboard seat, steering their left stick and
// pressing South and West in turn.
void dev_pads(engine::Res<engine::Time> time, engine::ResMut<Couch> couch,
              engine::MessageWriter<engine::GamepadConnectionEvent> connections,
              engine::MessageWriter<engine::RawGamepadAxisChangedEvent> axes,
              engine::MessageWriter<engine::RawGamepadButtonChangedEvent> buttons, engine::Commands commands,
              engine::Local<DevPads> own);

// Pad input of the couch seats in minigames: below this stick length the D-pad steers, beyond
// this sideways push the stick counts as a left or right press.
inline constexpr float PAD_DEAD_ZONE = 0.2f;
inline constexpr float PAD_FLICK = 0.6f;

// The camera's forward and right on the ground as (x, z) pairs of length 1, from its rotation;
// a direction without a usable length is (0, 0).
struct GroundBasis {
    glm::vec2 forward{0.0f, -1.0f};
    glm::vec2 right{1.0f, 0.0f};
};
GroundBasis ground_basis(const glm::quat& rotation);

// Each frame while this game leads a minigame in its intro, countdown or play: the pads of the
// seats other than the keyboard seat write their seats' input records (time and move; in play
// also the West, South, left and right presses). The move turns with the camera, except for a
// seat no player holds and for an aiming seat, which take the stick as it is. `flicks` holds each
// seat's last sideways flick.
void pad_minigame_input(engine::Res<Couch> couch, engine::Query<const engine::Gamepad> pads,
                        engine::Query<const engine::Transform, engine::With<quorvex_render::camera::OrbitCamera>> cameras,
                        std::optional<engine::Res<minigame::Minigame>> minigame,
                        std::optional<engine::ResMut<net::Match>> match, engine::Local<std::array<float, 4>> flicks);

// Test-only pads: VAKLE_TEST_PADS names a pad script (engine::parse_gamepad_script) that is
// played as real pads would be. A script that does not read is logged as an error and not played.
void load_test_pads(engine::Commands commands);
// The script's clock runs while the board world is ready, so its times count from the moment the
// menus can first react.
bool test_pads_due(std::optional<engine::Res<world::SetUpState>> setup,
                   std::optional<engine::Res<engine::GamepadScript>> script);

}  // namespace vakle::couch
