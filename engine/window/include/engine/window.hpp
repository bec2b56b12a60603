// Windows over SDL2. A window is an entity with a Window component (the primary one also carries
// PrimaryWindow); the windowed runner creates the SDL window for it, keeps it in step with the
// component, turns its events into messages (window.hpp, input.hpp) and ends the frame loop when
// the windows are closed or an AppExit message is written.
//
// The renderer reaches the SDL window through NativeWindow, inserted on the window entity once the
// window exists (windows are created with Vulkan support when the driver has it).
//
// Without a display the runner logs "window: no display available: <reason>", prints the same to
// standard error and returns exit code 1.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app.hpp"

struct SDL_Window;

namespace engine {

enum class WindowMode : std::uint8_t { Windowed, BorderlessFullscreen };

// Size of the drawable area: physical pixels and the scale factor (the override when set, else the
// system's); logical size = physical / scale.
struct WindowResolution {
    std::uint32_t physical_width = 1280;
    std::uint32_t physical_height = 720;
    float system_scale_factor = 1.0f;
    std::optional<float> scale_factor_override;

    WindowResolution() = default;
    WindowResolution(float logical_width, float logical_height) { set(logical_width, logical_height); }
    WindowResolution&& with_scale_factor_override(float s) && {
        float w = width(), h = height();
        scale_factor_override = s;
        set(w, h);
        return std::move(*this);
    }
    float scale_factor() const { return scale_factor_override.value_or(system_scale_factor); }
    float width() const { return static_cast<float>(physical_width) / scale_factor(); }
    float height() const { return static_cast<float>(physical_height) / scale_factor(); }
    // Sets the logical size.
    void set(float logical_width, float logical_height) {
        physical_width = static_cast<std::uint32_t>(logical_width * scale_factor() + 0.5f);
        physical_height = static_cast<std::uint32_t>(logical_height * scale_factor() + 0.5f);
    }
    friend bool operator==(const WindowResolution&, const WindowResolution&) = default;
};

struct Window {
    std::string title = "App";
    WindowResolution resolution;
    WindowMode mode = WindowMode::Windowed;
    bool visible = true;
    bool resizable = true;
    bool focused = false;
    // The cursor in logical pixels from the top left, none when outside the window.
    std::optional<glm::vec2> cursor_position;

    float width() const { return resolution.width(); }
    float height() const { return resolution.height(); }
    friend bool operator==(const Window&, const Window&) = default;
};

struct PrimaryWindow {};

enum class CursorGrabMode : std::uint8_t {
    None,      // the cursor moves freely
    Confined,  // kept inside the window
    Locked,    // held in place; motion still arrives (relative mouse mode)
};
// The mouse cursor over a window entity; the windowed runner applies it whenever it changes (a
// window without one has a visible, free cursor). Plain data in headless apps.
struct CursorOptions {
    bool visible = true;
    CursorGrabMode grab_mode = CursorGrabMode::None;
    friend bool operator==(const CursorOptions&, const CursorOptions&) = default;
};

// The small icon of a window: RGBA pixels, 8 bits a channel, rows top to bottom.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const WindowIcon&, const WindowIcon&) = default;
};

// The native window of a Window entity, inserted by the runner when the window exists.
struct NativeWindow {
    SDL_Window* handle = nullptr;
    bool vulkan = false;  // created with Vulkan support
};

// Called by the windowed runner just before it destroys a native window (its entity went away,
// or the app ends), while the handle is still valid: what was made on the window (a GPU surface)
// goes first.
struct WindowClosingHooks {
    std::vector<std::function<void(World&, const NativeWindow&)>> hooks;
};

// ---- window messages ----
struct WindowCreated {
    Entity window;
};
struct WindowResized {
    Entity window;
    float width = 0, height = 0;  // logical
};
struct WindowCloseRequested {
    Entity window;
};
struct WindowClosed {
    Entity window;
};
struct WindowFocused {
    Entity window;
    bool focused = false;
};

enum class ExitCondition : std::uint8_t { OnPrimaryClosed, OnAllClosed, DontExit };

// Least time between frames of the windowed runner (none by default: a renderer that waits for
// the display paces the loop).
struct FrameLimit {
    std::optional<std::chrono::nanoseconds> min_frame_time;
};

struct WindowPlugin : PluginBase<WindowPlugin> {
    // The primary window; none for an app that opens no window at start.
    std::optional<Window> primary_window = Window{};
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    // Despawn a window entity when its close button is pressed (else only the message is written).
    bool close_when_requested = true;
    // Ask for Vulkan support when creating windows (falls back to a plain window with a warning).
    bool vulkan = true;
    // Use the windowed runner (off: keep the app's runner, e.g. for tests that step frames).
    bool set_runner = true;
    void build(App& app) override;
};

// The windowed frame loop (WindowPlugin installs it).
int window_runner(App& app);

}  // namespace engine
