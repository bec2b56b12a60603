/*
 * Folds the input messages into state that other systems can query: keys and buttons, the mouse
 * motion and scroll of the frame, and the values of each pad. The systems run in PRE_UPDATE within
 * INPUT_SYSTEMS; button state is cleared first and then gets the new messages in order. take_input
 * empties the same state on demand, for code that has used the input and wants to keep it from
 * those that run later.
 */
#include "engine/input.hpp"

#include <cmath>

namespace engine {

namespace {

// One message feeds two tables, the physical key and the logical one. Each skips a key it cannot
// identify, so a key unknown to one can still count in the other.
void keyboard_input_system(MessageReader<KeyboardInput> keys, MessageReader<KeyboardFocusLost> focus,
                           ResMut<ButtonInput<KeyCode>> codes, ResMut<ButtonInput<Key, KeyHash>> logical) {
    // This runs every frame, so it bypasses change detection; otherwise the tables would look
    // changed even without input.
    codes.bypass_change_detection().clear();
    logical.bypass_change_detection().clear();
    for (const KeyboardInput& k : keys.read()) {
        // A held key's repeats are no new presses, also after a page took what was held.
        if (k.repeat) continue;
        if (k.key_code != KeyCode::Unidentified) {
            if (k.state == ButtonState::Pressed) codes->press(k.key_code);
            else codes->release(k.key_code);
        }
        if (k.logical_key.named != NamedKey::Unidentified) {
            if (k.state == ButtonState::Pressed) logical->press(k.logical_key);
            else logical->release(k.logical_key);
        }
    }
    // This comes after the key messages so that keys pressed in the same frame are let go too.
    // Without focus the releases may never arrive, and the keys would stay held.
    if (!focus.read().empty()) {
        codes->release_all();
        logical->release_all();
    }
}

void mouse_button_input_system(MessageReader<MouseButtonInput> buttons, ResMut<ButtonInput<MouseButton>> state) {
    state.bypass_change_detection().clear();
    for (const MouseButtonInput& b : buttons.read()) {
        if (b.state == ButtonState::Pressed) state->press(b.button);
        else state->release(b.button);
    }
}

// Both totals cover one frame only and go back to zero when no message came. Motions of (4, 0) and
// (-1, 2) give (3, 2).
void accumulate_mouse(MessageReader<MouseMotion> motion, MessageReader<MouseWheel> wheel,
                      ResMut<AccumulatedMouseMotion> moved, ResMut<AccumulatedMouseScroll> scrolled) {
    glm::vec2 d{0.0f};
    for (const MouseMotion& m : motion.read()) d += m.delta;
    // Written only when the value differs, so a mouse at rest does not mark the resource as
    // changed.
    if (moved.get().delta != d) moved->delta = d;
    AccumulatedMouseScroll s;
    for (const MouseWheel& w : wheel.read()) {
        // Amounts in different units cannot be added, so a change of unit starts the sum again:
        // two lines followed by 5 pixels give 5 pixels.
        if (w.unit != s.unit) s.delta = {0, 0};
        s.unit = w.unit;
        s.delta += glm::vec2(w.x, w.y);
    }
    *scrolled = s;
}

// Null means the app has no such resource, and there is nothing to take.
template <class T, class H>
void take_buttons(ButtonInput<T, H>* buttons, Take what) {
    if (!buttons) return;
    if (what == Take::All) buttons->reset_all();
    else buttons->clear();
}

}  // namespace

// Works on whatever exists, so it can also be called in an app without the input resources or
// pads. After Take::All a key that is still down counts as up until it is let go and pressed
// again, because its repeats are skipped.
void take_input(World& world, Take what) {
    take_buttons(world.resource_ptr<ButtonInput<KeyCode>>(), what);
    take_buttons(world.resource_ptr<ButtonInput<Key, KeyHash>>(), what);
    take_buttons(world.resource_ptr<ButtonInput<MouseButton>>(), what);
    if (what == Take::All) {
        if (auto* moved = world.resource_ptr<AccumulatedMouseMotion>()) moved->delta = glm::vec2{0.0f};
        if (auto* scrolled = world.resource_ptr<AccumulatedMouseScroll>()) scrolled->delta = glm::vec2{0.0f};
    }
    const auto* pads = world.storage<Gamepad>();
    if (!pads) return;
    for (const Entity e : pads->entities()) {
        auto pad = world.get_mut<Gamepad>(e);
        if (!pad) continue;
        take_buttons(&pad->digital, what);
        if (what != Take::All) continue;
        // The entries stay and only their values go to zero, so a lookup still finds the button.
        for (auto& [button, value] : pad->analog) value = 0.0f;
        for (auto& [axis, value] : pad->axes) value = 0.0f;
    }
}

// The input is taken when the queued command runs, not at the call. what is captured by value
// because the caller's copy is gone by then.
void take_input(Commands& commands, Take what) {
    commands.queue("engine::take_input", [what](World& world) -> platform::Result<void, Error> {
        take_input(world, what);
        return {};
    });
}

void InputPlugin::build(App& app) {
    app.add_message<KeyboardInput>()
        .add_message<KeyboardFocusLost>()
        .add_message<MouseButtonInput>()
        .add_message<MouseMotion>()
        .add_message<MouseWheel>()
        .add_message<CursorMoved>()
        .add_message<GamepadConnectionEvent>()
        .add_message<RawGamepadButtonChangedEvent>()
        .add_message<RawGamepadAxisChangedEvent>();
    app.init_resource<ButtonInput<KeyCode>>()
        .init_resource<ButtonInput<Key, KeyHash>>()
        .init_resource<ButtonInput<MouseButton>>()
        .init_resource<AccumulatedMouseMotion>()
        .init_resource<AccumulatedMouseScroll>()
        .init_resource<GamepadSettings>();
    // Only the two pad systems are chained: a pad must have its component before its first button
    // or axis message is applied. The other three write separate resources and need no order among
    // themselves.
    app.add_systems(PRE_UPDATE,
                    group(sys<&keyboard_input_system>(), sys<&mouse_button_input_system>(), sys<&accumulate_mouse>(),
                          group(sys("engine::gamepad_connection_system",
                                    [](World& w, Local<std::uint64_t> cursor) {
                                        auto* events = w.resource_ptr<Messages<GamepadConnectionEvent>>();
                                        if (!events) return;
                                        std::vector<GamepadConnectionEvent> list;
                                        // Copied out first, so that no reference into the message
                                        // store is held while entities are inserted and despawned
                                        // below.
                                        for (const auto& e : events->read_from(*cursor)) list.push_back(e);
                                        *cursor = events->next_id();
                                        for (auto& e : list) {
                                            if (e.connected) {
                                                // Connecting starts from an empty Gamepad, so
                                                // nothing held before carries over.
                                                Gamepad pad;
                                                pad.name = e.name;
                                                pad.vendor_id = e.vendor_id;
                                                pad.product_id = e.product_id;
                                                w.insert(e.gamepad, std::move(pad));
                                            } else {
                                                w.despawn(e.gamepad);
                                            }
                                        }
                                    }),
                                sys("engine::gamepad_event_system",
                                    [](Query<Gamepad> pads, MessageReader<RawGamepadButtonChangedEvent> buttons,
                                       MessageReader<RawGamepadAxisChangedEvent> axes, Res<GamepadSettings> settings) {
                                        for (auto [pad] : pads) pad.bypass_change_detection().digital.clear();
                                        for (const auto& b : buttons.read()) {
                                            auto got = pads.get(b.gamepad);
                                            // Messages for a pad that is gone are skipped.
                                            if (!got) continue;
                                            Mut<Gamepad> pad = std::get<0>(*got);
                                            pad->analog[b.button] = b.value;
                                            // Between the two thresholds the button keeps its
                                            // state. With 0.75 and 0.65, say, a trigger wavering
                                            // around 0.7 neither presses nor releases; analog
                                            // holds the exact value all the same.
                                            if (b.value >= settings->press_threshold) pad->digital.press(b.button);
                                            else if (b.value <= settings->release_threshold) pad->digital.release(b.button);
                                        }
                                        for (const auto& a : axes.read()) {
                                            auto got = pads.get(a.gamepad);
                                            if (!got) continue;
                                            Mut<Gamepad> pad = std::get<0>(*got);
                                            // Values inside the deadzone become 0; the rest are
                                            // not rescaled. With a deadzone of 0.1, 0.05 gives 0
                                            // and 0.2 stays 0.2. The next line limits the result
                                            // to -1 to 1.
                                            float v = std::fabs(a.value) < settings->deadzone ? 0.0f : a.value;
                                            pad->axes[a.axis] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
                                        }
                                    }))
                              .chain())
                        .in_set(INPUT_SYSTEMS));
}

}  // namespace engine
