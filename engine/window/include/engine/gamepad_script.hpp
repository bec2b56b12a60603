// Scripted game pads: a timed list of connections, button and stick changes, written as the raw
// game-pad messages a window backend sends, so that pad play runs without hardware (tests and
// unattended runs). The owner adds `play_gamepad_script` to PRE_UPDATE before INPUT_SYSTEMS (with
// whatever run condition holds its clock back) and inserts a `GamepadScript`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "platform/result.hpp"

namespace engine {

struct GamepadScriptStep {
    enum class Kind : std::uint8_t { Connect, Disconnect, Button, Axis };
    double at = 0.0;        // seconds on the script's clock
    std::uint32_t pad = 0;  // the scripted pad's number
    Kind kind = Kind::Connect;
    GamepadButton button = GamepadButton::South;
    GamepadAxis axis = GamepadAxis::LeftStickX;
    float value = 0.0f;  // a button's 0..1 or an axis's -1..1
    std::string name;    // the connected pad's name
    friend bool operator==(const GamepadScriptStep&, const GamepadScriptStep&) = default;
};

// One step a line, fields split by blanks:
//   <seconds> <pad> connect [name ...]      (the name defaults to "script <pad>")
//   <seconds> <pad> disconnect
//   <seconds> <pad> button <button> <value>
//   <seconds> <pad> axis <axis> <value>
// Buttons: south east north west left-shoulder left-trigger right-shoulder right-trigger select
// start mode left-thumb right-thumb dpad-up dpad-down dpad-left dpad-right; axes: left-x left-y
// right-x right-y. Blank lines and lines starting with '#' are skipped. The steps come back in
// time order (steps of one time in their line order). An error names the line and what is wrong.
platform::Result<std::vector<GamepadScriptStep>, std::string> parse_gamepad_script(std::string_view text);

// Resource: the script being played.
struct GamepadScript {
    std::vector<GamepadScriptStep> steps;     // in time order
    std::size_t next = 0;                     // the first step not yet played
    double clock = 0.0;                       // seconds played so far
    std::vector<std::optional<Entity>> pads;  // per pad number, its entity while connected

    bool done() const { return next >= steps.size(); }
};

// Advances the script's clock by the real frame time and writes the messages of the steps now
// due, in order, one step a pad a frame: a pad's next step waits for the next frame (and the
// steps after it with it), so a long frame never folds a press and its release or a leave and a
// join into one. A connection spawns the pad's entity (a second connection of a connected pad
// does nothing), a disconnection lets the input systems despawn it; steps for a pad that is not
// connected are dropped.
void play_gamepad_script(Res<RealTime> time, ResMut<GamepadScript> script, Commands commands,
                         MessageWriter<GamepadConnectionEvent> connections,
                         MessageWriter<RawGamepadButtonChangedEvent> buttons,
                         MessageWriter<RawGamepadAxisChangedEvent> axes);

}  // namespace engine
