/*
 * Turns a text script into timed pad steps and plays them back as gamepad messages. Each line is
 * split into fields and checked, and the resulting steps are sorted by time. In every frame the
 * player adds the real time passed to the script's clock and sends the steps that have come due,
 * keeping the entity of each connected pad in the script itself. It writes the raw messages only,
 * so press thresholds and the deadzone apply to a script as they do to any other sender.
 */
#include "engine/gamepad_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace engine {

namespace {

// A script word with its enum value, held as a byte so that one look_up serves both tables. The
// caller must cast the byte back to the enum of the table it searched.
struct Named {
    std::string_view name;
    std::uint8_t value;
};

// The script says shoulder and trigger where the enum says Trigger and Trigger2: "left-shoulder"
// gives LeftTrigger, "left-trigger" gives LeftTrigger2.
constexpr Named BUTTONS[] = {
    {"south", static_cast<std::uint8_t>(GamepadButton::South)},
    {"east", static_cast<std::uint8_t>(GamepadButton::East)},
    {"north", static_cast<std::uint8_t>(GamepadButton::North)},
    {"west", static_cast<std::uint8_t>(GamepadButton::West)},
    {"left-shoulder", static_cast<std::uint8_t>(GamepadButton::LeftTrigger)},
    {"left-trigger", static_cast<std::uint8_t>(GamepadButton::LeftTrigger2)},
    {"right-shoulder", static_cast<std::uint8_t>(GamepadButton::RightTrigger)},
    {"right-trigger", static_cast<std::uint8_t>(GamepadButton::RightTrigger2)},
    {"select", static_cast<std::uint8_t>(GamepadButton::Select)},
    {"start", static_cast<std::uint8_t>(GamepadButton::Start)},
    {"mode", static_cast<std::uint8_t>(GamepadButton::Mode)},
    {"left-thumb", static_cast<std::uint8_t>(GamepadButton::LeftThumb)},
    {"right-thumb", static_cast<std::uint8_t>(GamepadButton::RightThumb)},
    {"dpad-up", static_cast<std::uint8_t>(GamepadButton::DPadUp)},
    {"dpad-down", static_cast<std::uint8_t>(GamepadButton::DPadDown)},
    {"dpad-left", static_cast<std::uint8_t>(GamepadButton::DPadLeft)},
    {"dpad-right", static_cast<std::uint8_t>(GamepadButton::DPadRight)},
};

constexpr Named AXES[] = {
    {"left-x", static_cast<std::uint8_t>(GamepadAxis::LeftStickX)},
    {"left-y", static_cast<std::uint8_t>(GamepadAxis::LeftStickY)},
    {"right-x", static_cast<std::uint8_t>(GamepadAxis::RightStickX)},
    {"right-y", static_cast<std::uint8_t>(GamepadAxis::RightStickY)},
};

// The match is exact and case matters. An unknown word gives none, which the caller turns into its
// error message.
template <std::size_t N>
std::optional<std::uint8_t> look_up(const Named (&table)[N], std::string_view name) {
    for (const Named& n : table)
        if (n.name == name) return n.value;
    return std::nullopt;
}

// The fields are views into the line, so the script text must outlive them. A carriage return
// counts as a blank, which lets files with CRLF line ends through.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        // After trailing blanks end equals at, and no empty field may be added.
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

// The whole field must be the number: "1.5s" fails because characters are left over, and "-1"
// fails for an unsigned type. The decimal point is a dot whatever the locale.
template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Fields are time, pad, kind, and then what the kind needs, as in "1.5 0 button south 1". The
// first check that fails decides the message; the caller puts the line number before it.
platform::Result<GamepadScriptStep, std::string> parse_step(const std::vector<std::string_view>& f) {
    using Kind = GamepadScriptStep::Kind;
    if (f.size() < 3) return platform::err(std::string("a step needs a time, a pad and what happens"));
    GamepadScriptStep step;
    const auto at = number<double>(f[0]);
    // from_chars accepts "inf" and "nan", so finiteness is tested apart from the range.
    if (!at || !std::isfinite(*at) || *at < 0.0) return platform::err(fmt::format("\"{}\" is no time in seconds", f[0]));
    step.at = *at;
    const auto pad = number<std::uint32_t>(f[1]);
    if (!pad) return platform::err(fmt::format("\"{}\" is no pad number", f[1]));
    step.pad = *pad;
    const std::string_view what = f[2];
    if (what == "connect") {
        step.kind = Kind::Connect;
        if (f.size() == 3) {
            step.name = fmt::format("script {}", step.pad);
        } else {
            // The name may have several words. They are joined by single spaces, so wider gaps in
            // the script are not kept.
            for (std::size_t i = 3; i < f.size(); ++i) {
                if (i > 3) step.name += ' ';
                step.name += f[i];
            }
        }
        return step;
    }
    if (what == "disconnect") {
        if (f.size() != 3) return platform::err(std::string("a disconnection takes nothing more"));
        step.kind = Kind::Disconnect;
        return step;
    }
    const bool button = what == "button";
    if (!button && what != "axis") return platform::err(fmt::format("\"{}\" is no step (connect, disconnect, button, axis)", what));
    if (f.size() != 5) return platform::err(fmt::format("a {} step takes a name and a value", what));
    const auto value = number<float>(f[4]);
    // A button goes from 0 to 1 and an axis from -1 to 1, so "-0.5" is good for left-x but an
    // error for south.
    if (!value || !std::isfinite(*value) || *value < (button ? 0.0f : -1.0f) || *value > 1.0f)
        return platform::err(fmt::format("\"{}\" is no {} value ({})", f[4], what, button ? "0 to 1" : "-1 to 1"));
    step.value = *value;
    if (button) {
        const auto b = look_up(BUTTONS, f[3]);
        if (!b) return platform::err(fmt::format("\"{}\" is no pad button", f[3]));
        step.kind = Kind::Button;
        step.button = static_cast<GamepadButton>(*b);
    } else {
        const auto a = look_up(AXES, f[3]);
        if (!a) return platform::err(fmt::format("\"{}\" is no pad axis", f[3]));
        step.kind = Kind::Axis;
        step.axis = static_cast<GamepadAxis>(*a);
    }
    return step;
}

}  // namespace

// The first bad line ends the parse and no steps are returned. Line numbers start at 1 and count
// blank and comment lines too, so they agree with a text editor.
platform::Result<std::vector<GamepadScriptStep>, std::string> parse_gamepad_script(std::string_view text) {
    std::vector<GamepadScriptStep> steps;
    std::size_t line_number = 0;
    std::size_t at = 0;
    // The last line needs no newline: end becomes the text size, at goes one past it and the loop
    // ends. With a final newline one more, empty line is read and skipped.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        const auto fields = fields_of(line);
        // Only a # that starts the first field makes a comment; further along the line it is part
        // of the step.
        if (fields.empty() || fields[0].starts_with('#')) continue;
        auto step = parse_step(fields);
        if (!step) return platform::err(fmt::format("line {}: {}", line_number, step.error()));
        steps.push_back(std::move(*step));
    }
    // The player stops at the first step that is not yet due, so the order by time is required.
    // The stable sort keeps steps of equal time in script order.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const GamepadScriptStep& a, const GamepadScriptStep& b) { return a.at < b.at; });
    return steps;
}

void play_gamepad_script(Res<RealTime> time, ResMut<GamepadScript> script, Commands commands,
                         MessageWriter<GamepadConnectionEvent> connections,
                         MessageWriter<RawGamepadButtonChangedEvent> buttons,
                         MessageWriter<RawGamepadAxisChangedEvent> axes) {
    if (script.get().done()) return;
    GamepadScript& s = *script;
    s.clock += secs_f64(time->delta);
    using Kind = GamepadScriptStep::Kind;
    std::vector<std::uint32_t> played;  // the pads that had a step in this frame
    // next moves on only after a step was handled; a break out of the loop leaves it on the
    // waiting step for the next frame.
    for (; s.next < s.steps.size() && s.steps[s.next].at <= s.clock; ++s.next) {
        const GamepadScriptStep& step = s.steps[s.next];
        // A pad plays at most one step a frame, so a press at 1.00 and a release at 1.01 reach the
        // game in two frames even when both are due. The break also holds back later steps of
        // other pads, which keeps the script's order.
        if (std::find(played.begin(), played.end(), step.pad) != played.end()) break;
        played.push_back(step.pad);
        if (step.pad >= s.pads.size()) s.pads.resize(step.pad + 1);
        std::optional<Entity>& pad = s.pads[step.pad];
        switch (step.kind) {
            case Kind::Connect:
                // This leaves the switch, not the loop: connecting a connected pad does nothing
                // and keeps its entity.
                if (pad) break;
                pad = commands.spawn().id();
                connections.write(GamepadConnectionEvent{
                    .gamepad = *pad, .connected = true, .name = step.name, .vendor_id = std::nullopt, .product_id = std::nullopt});
                break;
            case Kind::Disconnect:
                if (!pad) break;
                connections.write(GamepadConnectionEvent{.gamepad = *pad, .connected = false, .name = {},
                                                         .vendor_id = std::nullopt, .product_id = std::nullopt});
                // Only the link is forgotten here; the reader of the message despawns the entity.
                // A later connect spawns a new one.
                pad.reset();
                break;
            case Kind::Button:
                // Steps for a pad that is not connected are dropped without an error.
                if (pad) buttons.write({.gamepad = *pad, .button = step.button, .value = step.value});
                break;
            case Kind::Axis:
                if (pad) axes.write({.gamepad = *pad, .axis = step.axis, .value = step.value});
                break;
        }
    }
}

}  // namespace engine
