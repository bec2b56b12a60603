// Test helpers for the menu screens: an app with the engine's input over synthetic keys and pads,
// the one-shot sounds requested, clicks as the UI step delivers them, and look-ups of built nodes.
#pragma once

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "common/i18n.hpp"
#include "quorvex_render/audio.hpp"

namespace vakle::testing {

struct TextLanguage {
    std::uint8_t language = i18n::current_language.load();
    explicit TextLanguage(i18n::Language l) { i18n::set_language(l); }
    ~TextLanguage() { i18n::set_language(static_cast<i18n::Language>(language)); }
};

class ScreenApp {
public:
    ScreenApp() {
        app.add_plugins(engine::InputPlugin{});
        app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(100), .elapsed = {}});
    }
    template <class M>
    void send(M m) {
        app.world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    void key(engine::KeyCode code, engine::ButtonState state) {
        engine::KeyboardInput k;
        k.key_code = code;
        k.logical_key = engine::Key::character_key(std::to_string(static_cast<int>(code)));
        k.state = state;
        send(k);
    }
    // The keys go down together in the next frame and up before the one after.
    void press(const std::vector<engine::KeyCode>& codes) {
        for (const engine::KeyCode c : codes) key(c, engine::ButtonState::Pressed);
        frame();
        for (const engine::KeyCode c : codes) key(c, engine::ButtonState::Released);
    }
    engine::Entity connect_pad() {
        const engine::Entity pad = app.world().spawn_empty();
        send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad", .vendor_id = 1,
                                            .product_id = std::nullopt});
        frame();
        return pad;
    }
    void pad_button(engine::Entity pad, engine::GamepadButton button, bool down) {
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = button, .value = down ? 1.0f : 0.0f});
    }
    void press(engine::Entity pad, engine::GamepadButton button) {
        pad_button(pad, button, true);
        frame();
        pad_button(pad, button, false);
    }
    void frame() { app.update(); }

    // The sound kits requested since the last call, in entity order; their entities go.
    std::vector<std::uint32_t> take_sounds() {
        std::vector<std::uint32_t> kits;
        std::vector<engine::Entity> done;
        engine::Query<engine::Entity, const quorvex_render::audio::PlaySound,
                      engine::With<quorvex_render::audio::DespawnWhenDone>>
            q(app.world(), 0, app.world().change_tick());
        for (auto [e, sound] : q) {
            kits.push_back(sound.kit);
            done.push_back(e);
        }
        for (const engine::Entity e : done) app.world().despawn(e);
        return kits;
    }

    // A click on a node as the UI step delivers it: at every step up from the node, that node's
    // observers and then the global ones, with `current` set to it.
    void click(engine::Entity target) {
        engine::ui::UiClick ev{target, target, engine::MouseButton::Left, {0.0f, 0.0f}};
        engine::World& w = app.world();
        for (engine::Entity p = target; ev.propagate && !p.is_null(); p = w.parent_of(p)) {
            ev.current = p;
            w.trigger_targets(ev, p);
        }
    }

    // The children of a node in order (none without any).
    std::vector<engine::Entity> children(engine::Entity e) {
        const auto* c = app.world().get<engine::Children>(e);
        return c ? c->list : std::vector<engine::Entity>{};
    }
    // Every entity with the component, in query order.
    template <class C>
    std::vector<engine::Entity> all() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, const C>(app.world(), 0, app.world().change_tick())
            .each([&](engine::Entity e, const C&) { out.push_back(e); });
        return out;
    }
    // The first text node under `root` (itself included) with that text, or null.
    engine::Entity text_under(engine::Entity root, const std::string& text) {
        engine::World& w = app.world();
        engine::Entity found = engine::Entity::null();
        engine::Query<engine::Entity, const engine::ui::Text>(w, 0, w.change_tick())
            .each([&](engine::Entity e, const engine::ui::Text& t) {
                if (!found.is_null() || t.text != text) return;
                for (engine::Entity up = e; !up.is_null(); up = w.parent_of(up))
                    if (up == root) found = e;
            });
        return found;
    }

    engine::App app;
};

}  // namespace vakle::testing
