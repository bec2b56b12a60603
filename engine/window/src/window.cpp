/*
 * Runs an app's main loop over SDL2 and keeps the SDL windows in step with the world's Window
 * entities. window_runner owns a Backend and repeats one cycle: sync carries component changes to
 * SDL, pump turns SDL events into messages and component values, the app updates, and sync runs
 * again. Each open window keeps a copy of the Window state last shared with SDL. A difference from
 * that copy counts as a request, so what SDL reports is written to the component and the copy
 * alike. The Backend must be gone before SDL_Quit.
 */
#include "engine/window.hpp"

#include "engine/cursor_icon.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "engine/input.hpp"
#include "engine/plugins.hpp"
#include "keymap.hpp"

namespace engine {

namespace {

// WindowPlugin::build stores this as a resource and window_runner copies it once before its loop,
// so a change made while the app runs has no effect. The defaults serve when the resource is
// absent.
struct RunnerSettings {
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool vulkan = true;
};

// A message type that was never registered has no Messages<M> resource, and its message is dropped
// silently. So the backend can report key and pad input even in an app that registers none of it.
template <class M>
void send(World& w, M message) {
    if (auto* m = w.resource_ptr<Messages<M>>()) m->write(std::move(message));
}

struct SdlWindow {
    SDL_Window* handle = nullptr;
    Window applied;  // the state last given to / read from SDL
    // The size the window has when windowed: as asked, or as resized by the user while windowed;
    // full screen leaves it, so that leaving full screen gives it back.
    WindowResolution windowed;
    // Empty until the entity first carries a WindowIcon. Taking the component away later leaves
    // the last icon on the window.
    std::optional<WindowIcon> icon;
    CursorOptions cursor;  // as last applied (SDL starts with a visible, free cursor)
    std::optional<CursorIcon> pointer;  // as last applied; none: the system's pointer
};

class Backend {
public:
    // After close_all the window map is empty, so normally only the pads and the cursor are left
    // to free. Windows still in the map are destroyed without their closing hooks, since no World
    // is at hand here.
    ~Backend() {
        if (pointer_) SDL_FreeCursor(pointer_);
        for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.first);
        for (auto& [e, win] : windows_) SDL_DestroyWindow(win.handle);
    }

    // Creates windows for new Window entities, applies component changes, destroys windows whose
    // entity went away. False when a window cannot be created.
    bool sync(World& world, const RunnerSettings& settings) {
        // Collected first and closed afterwards, because erasing from windows_ inside the loop
        // over it would invalidate the iterator.
        std::vector<Entity> gone;
        for (auto& [e, win] : windows_)
            if (!world.has<Window>(e)) gone.push_back(e);
        for (Entity e : gone) {
            SDL_Window* h = windows_[e].handle;
            // The hooks run while the SDL window still exists, so that they can release what was
            // built on it. The window ID must also be read before the destruction, as SDL finds it
            // through the handle.
            closing(world, h);
            by_id_.erase(SDL_GetWindowID(h));
            SDL_DestroyWindow(h);
            windows_.erase(e);
            // The entity may live on with only its Window removed; it must then not keep a
            // NativeWindow whose handle is dead.
            if (world.contains(e)) (void)world.remove<NativeWindow>(e);
            send(world, WindowClosed{e});
        }
        // A copy of the list, so that create can insert NativeWindow into the world without
        // disturbing this walk.
        std::vector<Entity> todo;
        if (auto* s = world.storage<Window>()) todo = s->entities();
        for (Entity e : todo) {
            auto it = windows_.find(e);
            if (it == windows_.end()) {
                if (!create(world, e, settings)) return false;
                continue;
            }
            apply(world, e, it->second);
        }
        return true;
    }

    std::size_t window_count() const { return windows_.size(); }

    // The closing hooks for every window, then the windows themselves.
    void close_all(World& world) {
        // Unlike sync, this sends no WindowClosed: the loop has ended and no further update would
        // read it.
        for (auto& [e, win] : windows_) {
            closing(world, win.handle);
            SDL_DestroyWindow(win.handle);
        }
        windows_.clear();
        by_id_.clear();
    }
    // Must be called before SDL_DestroyWindow. The Vulkan flag is asked of SDL rather than taken
    // from the settings, because create may have fallen back to a plain window.
    static void closing(World& world, SDL_Window* handle) {
        const NativeWindow native{handle, (SDL_GetWindowFlags(handle) & SDL_WINDOW_VULKAN) != 0};
        if (const auto* hooks = world.resource<WindowClosingHooks>())
            for (const auto& hook : hooks->hooks)
                if (hook) hook(world, native);
    }
    bool primary_open(World& world) const {
        for (auto& [e, win] : windows_)
            if (world.has<PrimaryWindow>(e)) return true;
        return false;
    }

    // Empties SDL's event queue. Most messages go out as their event is met, but key input and
    // close requests wait until the queue is empty: a key press may still receive its text, and a
    // window may be asked to close twice. Key messages therefore follow the mouse and pad messages
    // of the same pump.
    void pump(World& world) {
        SDL_Event ev;
        // An index and not a pointer, since keys may reallocate as it grows.
        std::optional<std::size_t> last_key;  // index of this pump's last key press without text
        std::vector<KeyboardInput> keys;
        std::vector<Entity> close_requested;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
                case SDL_QUIT:
                    // SDL also raises SDL_QUIT after its last window is asked to close, so windows
                    // already on the list are skipped and each gets one request.
                    for (auto& [e, win] : windows_)
                        if (std::find(close_requested.begin(), close_requested.end(), e) == close_requested.end())
                            close_requested.push_back(e);
                    break;
                case SDL_WINDOWEVENT: window_event(world, ev.window, close_requested); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    KeyboardInput k;
                    k.key_code = keymap::key_code(ev.key.keysym.scancode);
                    k.logical_key = keymap::logical_key(ev.key.keysym.sym);
                    k.state = ev.type == SDL_KEYDOWN ? ButtonState::Pressed : ButtonState::Released;
                    k.repeat = ev.key.repeat != 0;
                    k.window = entity_of(ev.key.windowID);
                    keys.push_back(std::move(k));
                    // A release clears the index, so text that comes after it is not credited to
                    // an earlier press.
                    last_key = ev.type == SDL_KEYDOWN ? std::optional<std::size_t>(keys.size() - 1) : std::nullopt;
                    break;
                }
                case SDL_TEXTINPUT: {
                    std::string text(ev.text.text);
                    // SDL sends a press and its text as two events. Pressing A gives a key press,
                    // then the text "a", and both leave here as one KeyboardInput. Text without a
                    // waiting press, such as a second text event after one key, becomes a message
                    // of its own with key_code and state left at their defaults.
                    if (last_key && keys[*last_key].text.empty()) {
                        keys[*last_key].text = text;
                        last_key.reset();
                    } else {
                        KeyboardInput k;
                        k.logical_key = Key::character_key(text);
                        k.text = text;
                        k.window = entity_of(ev.text.windowID);
                        keys.push_back(std::move(k));
                    }
                    break;
                }
                case SDL_MOUSEMOTION: mouse_motion(world, ev.motion); break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    auto button = keymap::mouse_button(ev.button.button);
                    if (!button) break;
                    send(world, MouseButtonInput{*button, ev.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released,
                                                 entity_of(ev.button.windowID)});
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    // With flipped ("natural") scrolling SDL reports the values reversed and says
                    // so in direction; the factor turns them back.
                    float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                    send(world, MouseWheel{MouseScrollUnit::Line, ev.wheel.preciseX * flip, ev.wheel.preciseY * flip,
                                           entity_of(ev.wheel.windowID)});
                    break;
                }
                // The same field has two meanings: for an added device it is a device index, for a
                // removed one the joystick instance ID.
                case SDL_CONTROLLERDEVICEADDED: pad_added(world, ev.cdevice.which); break;
                case SDL_CONTROLLERDEVICEREMOVED: pad_removed(world, ev.cdevice.which); break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP: {
                    auto it = pads_.find(ev.cbutton.which);
                    auto button = keymap::pad_button(ev.cbutton.button);
                    if (it == pads_.end() || !button) break;
                    // A digital button is reported as 1 or 0 in the message that pad_axis also
                    // uses for the analogue triggers.
                    send(world, RawGamepadButtonChangedEvent{it->second.second, *button,
                                                             ev.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f});
                    break;
                }
                case SDL_CONTROLLERAXISMOTION: {
                    auto it = pads_.find(ev.caxis.which);
                    if (it == pads_.end()) break;
                    pad_axis(world, it->second.second, ev.caxis.axis, ev.caxis.value);
                    break;
                }
                default: break;
            }
        }
        for (auto& k : keys) send(world, std::move(k));
        for (Entity e : close_requested) send(world, WindowCloseRequested{e});
    }

private:
    // Gives the null entity for an ID that is not in by_id_, such as 0 when no window has the
    // focus, or that of a window destroyed while its events were still queued.
    Entity entity_of(Uint32 window_id) const {
        auto it = by_id_.find(window_id);
        return it == by_id_.end() ? Entity::null() : it->second;
    }

    // Opens the SDL window, records it in both maps, then writes the size it really got back to
    // the component. False means that not even a plain window could be opened, which ends the
    // runner with code 1.
    bool create(World& world, Entity e, const RunnerSettings& settings) {
        Window want = *world.get<Window>(e);
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        if (!want.visible) flags |= SDL_WINDOW_HIDDEN;
        if (want.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (want.mode == WindowMode::BorderlessFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        const Placement at = placement(want);
        bool vulkan = settings.vulkan;
        SDL_Window* handle = nullptr;
        if (vulkan) {
            handle = SDL_CreateWindow(want.title.c_str(), at.x, at.y, at.w, at.h, flags | SDL_WINDOW_VULKAN);
            if (!handle) {
                spdlog::warn("window: no vulkan support for the window ({}); opening a plain window", SDL_GetError());
                vulkan = false;
            }
        }
        if (!handle) handle = SDL_CreateWindow(want.title.c_str(), at.x, at.y, at.w, at.h, flags);
        if (!handle) {
            std::string reason = SDL_GetError();
            spdlog::error("window: could not create the window: {}", reason);
            std::fprintf(stderr, "window: could not create the window: %s\n", reason.c_str());
            return false;
        }
        SdlWindow win;
        win.handle = handle;
        // Taken before read_size overwrites the resolution: for a window that starts full screen,
        // the size asked for is what leaving full screen must give back.
        win.windowed = want.resolution;
        by_id_[SDL_GetWindowID(handle)] = e;
        read_size(handle, want.resolution);
        // The real size can differ from the one asked for, as when placement cuts it to the
        // display. Storing it is not a request, so it is kept out of change detection.
        if (auto m = world.get_mut<Window>(e)) m.bypass_change_detection().resolution = want.resolution;
        win.applied = want;
        windows_[e] = win;
        // Title, mode and size already match the copy, so this call only brings the icon, the
        // cursor options and the pointer, which SDL_CreateWindow does not take.
        apply(world, e, windows_[e]);
        world.insert(e, NativeWindow{handle, vulkan});
        send(world, WindowCreated{e});
        return true;
    }

    // Where a window goes on the first display, in screen units: a full-screen window covers the
    // display; a shown one is at most the display's usable area and centred on it; a hidden one
    // keeps its size (it carries the size of what is drawn off screen).
    struct Placement {
        int x = 0, y = 0, w = 1, h = 1;
    };
    // Turns physical pixels into SDL's screen units and centres the result. For example, 1920x1080
    // at scale 1.5 becomes 1280x720; on a usable area of 1920x1040 at the origin it lands at x =
    // 320, y = 160. A scale of zero or less counts as 1, and no side goes below 1.
    static Placement placement(const Window& want) {
        const float s = want.resolution.system_scale_factor > 0 ? want.resolution.system_scale_factor : 1.0f;
        Placement p;
        p.w = std::max(1, static_cast<int>(want.resolution.physical_width / s));
        p.h = std::max(1, static_cast<int>(want.resolution.physical_height / s));
        SDL_Rect bounds{};
        const bool full = want.mode == WindowMode::BorderlessFullscreen;
        if ((full ? SDL_GetDisplayBounds(0, &bounds) : SDL_GetDisplayUsableBounds(0, &bounds)) != 0 || bounds.w <= 0 ||
            bounds.h <= 0) {
            // Without usable bounds there is nothing to fit into, so the size asked for stands and
            // SDL does the centring.
            p.x = p.y = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0));
            return p;
        }
        if (full) {
            p.w = bounds.w;
            p.h = bounds.h;
        } else if (want.visible) {
            p.w = std::min(p.w, bounds.w);
            p.h = std::min(p.h, bounds.h);
        }
        // A hidden window wider than the display gets a negative offset: 4000 on 1920 gives -1040.
        p.x = bounds.x + (bounds.w - p.w) / 2;
        p.y = bounds.y + (bounds.h - p.h) / 2;
        return p;
    }
    // Sizes and centres a window as `placement` says for its windowed size (after a change of size
    // or of mode).
    static void place(const SdlWindow& win, const Window& want) {
        if (want.mode == WindowMode::BorderlessFullscreen) return;  // the display's size, kept by SDL
        Window windowed = want;
        // On leaving full screen the component still holds the display's size, so the remembered
        // windowed size is put in its place.
        windowed.resolution = win.windowed;
        const Placement at = placement(windowed);
        SDL_Window* handle = win.handle;
        SDL_SetWindowSize(handle, at.w, at.h);
        SDL_SetWindowPosition(handle, at.x, at.y);
    }

    // The scale is pixels over screen units, taken from the widths alone: 1920 pixels across 1280
    // units give 1.5. When either width is zero the old scale stays, which avoids a division by
    // zero.
    static void read_size(SDL_Window* handle, WindowResolution& res) {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(handle, &ww, &wh);
        SDL_GetWindowSizeInPixels(handle, &pw, &ph);
        if (ww > 0 && pw > 0) res.system_scale_factor = static_cast<float>(pw) / static_cast<float>(ww);
        res.physical_width = static_cast<std::uint32_t>(pw > 0 ? pw : 0);
        res.physical_height = static_cast<std::uint32_t>(ph > 0 ? ph : 0);
    }

    // Compares the component with the copy and calls SDL only for what differs. The order matters:
    // the mode changes before place, so that a window leaving full screen is already windowed when
    // it gets its size, and the copy is overwritten only after the last comparison with it.
    void apply(World& world, Entity e, SdlWindow& win) {
        const Window& want = *world.get<Window>(e);
        Window& had = win.applied;
        if (want.title != had.title) SDL_SetWindowTitle(win.handle, want.title.c_str());
        if (want.mode != had.mode)
            SDL_SetWindowFullscreen(win.handle, want.mode == WindowMode::BorderlessFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (want.resizable != had.resizable) SDL_SetWindowResizable(win.handle, want.resizable ? SDL_TRUE : SDL_FALSE);
        // Only the pixel sizes count; a change of scale alone does not resize the window.
        const bool resized = want.resolution.physical_width != had.resolution.physical_width ||
                             want.resolution.physical_height != had.resolution.physical_height;
        // Also kept when the window is full screen: place does nothing then, and the new size
        // takes effect once the mode is windowed again.
        if (resized) win.windowed = want.resolution;
        // Becoming visible calls for a new placement too, because a hidden window was never cut
        // down to the display's usable area.
        if (want.mode != had.mode || resized || (want.visible && !had.visible)) place(win, want);
        if (want.visible != had.visible) {
            if (want.visible) SDL_ShowWindow(win.handle);
            else SDL_HideWindow(win.handle);
        }
        had = want;
        const WindowIcon* icon = world.get<WindowIcon>(e);
        if (icon && (!win.icon || !(*win.icon == *icon))) {
            set_icon(win.handle, *icon);
            // Remembered even when set_icon refused it, so a malformed icon is warned about once
            // and not on every frame.
            win.icon = *icon;
        }
        const CursorOptions* cursor = world.get<CursorOptions>(e);
        // A missing component means the defaults, so removing CursorOptions undoes a grab or a
        // hidden cursor.
        CursorOptions want_cursor = cursor ? *cursor : CursorOptions{};
        if (!(want_cursor == win.cursor)) {
            apply_cursor(win.handle, want_cursor);
            win.cursor = want_cursor;
        }
        const CursorIcon* pointer = world.get<CursorIcon>(e);
        // True when an icon has appeared, gone or changed. As with the window icon, a refused one
        // is still remembered and warns once; the pointer shown before it stays.
        if ((pointer != nullptr) != win.pointer.has_value() || (pointer && !(*pointer == *win.pointer))) {
            set_pointer(pointer);
            win.pointer = pointer ? std::optional<CursorIcon>(*pointer) : std::nullopt;
        }
    }

    // The colour cursor of an icon, or the system's pointer for none; the previous one is freed.
    void set_pointer(const CursorIcon* icon) {
        SDL_Cursor* made = nullptr;
        if (icon) {
            // Four bytes a pixel, so 32x32 needs 4096. Widening to size_t before multiplying keeps
            // large sides from wrapping in 32 bits on a 64-bit build.
            const std::size_t want = std::size_t(icon->width) * icon->height * 4;
            if (icon->width == 0 || icon->height == 0 || icon->rgba.size() != want) {
                spdlog::warn("window: pointer of {}x{} needs {} bytes, got {}", icon->width, icon->height, want,
                             icon->rgba.size());
                return;
            }
            // SDL wants a writable pointer and does not copy the pixels, so this vector has to
            // outlive the surface.
            std::vector<std::uint8_t> pixels = icon->rgba;
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
            const Uint32 r = 0xFF000000, g = 0x00FF0000, b = 0x0000FF00, a = 0x000000FF;
#else
            // The bytes lie in memory as R, G, B, A. Read as a 32-bit number on a little-endian
            // machine, the first byte is the lowest, hence masks in the reverse order of the
            // big-endian ones.
            const Uint32 r = 0x000000FF, g = 0x0000FF00, b = 0x00FF0000, a = 0xFF000000;
#endif
            SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), static_cast<int>(icon->width),
                                                            static_cast<int>(icon->height), 32,
                                                            static_cast<int>(icon->width * 4), r, g, b, a);
            if (surface) {
                made = SDL_CreateColorCursor(surface, static_cast<int>(icon->hot_x), static_cast<int>(icon->hot_y));
                SDL_FreeSurface(surface);
            }
            if (!made) {
                spdlog::warn("window: could not set the pointer: {}", SDL_GetError());
                return;
            }
        }
        // The new cursor becomes active before the old one is freed. SDL's default cursor is not
        // stored in pointer_, so it is not freed here.
        SDL_SetCursor(made ? made : SDL_GetDefaultCursor());
        if (pointer_) SDL_FreeCursor(pointer_);
        pointer_ = made;
    }

    static void apply_cursor(SDL_Window* handle, const CursorOptions& cursor) {
        const bool grab = cursor.grab_mode != CursorGrabMode::None;
        const bool locked = cursor.grab_mode == CursorGrabMode::Locked;
        // Failing to switch relative mode off passes silently; only a lock that was asked for and
        // refused is worth a warning. Locked also grabs the window below, as does each other mode
        // but None.
        if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) != 0 && locked)
            spdlog::warn("window: could not lock the cursor: {}", SDL_GetError());
        SDL_SetWindowGrab(handle, grab ? SDL_TRUE : SDL_FALSE);
        SDL_ShowCursor(cursor.visible ? SDL_ENABLE : SDL_DISABLE);
    }

    static void set_icon(SDL_Window* handle, const WindowIcon& icon) {
        std::size_t want = std::size_t(icon.width) * icon.height * 4;
        if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != want) {
            spdlog::warn("window: icon of {}x{} needs {} bytes, got {}", icon.width, icon.height, want, icon.rgba.size());
            return;
        }
        std::vector<std::uint8_t> pixels = icon.rgba;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(icon.width),
                                                                  static_cast<int>(icon.height), 32,
                                                                  static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
        if (!surface) {
            spdlog::warn("window: could not set the icon: {}", SDL_GetError());
            return;
        }
        // SDL makes its own copy of the icon, so the surface and the pixels can go at once.
        SDL_SetWindowIcon(handle, surface);
        SDL_FreeSurface(surface);
    }

    // Stores what SDL reports in both the component and win.applied. If only the component were
    // written, the next apply would see a difference and push the user's own change back at SDL.
    void window_event(World& world, const SDL_WindowEvent& ev, std::vector<Entity>& close_requested) {
        Entity e = entity_of(ev.windowID);
        // Events may still be queued for a window that sync has already destroyed.
        if (e.is_null() || !windows_.count(e)) return;
        SdlWindow& win = windows_[e];
        auto comp = world.get_mut<Window>(e);
        switch (ev.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (std::find(close_requested.begin(), close_requested.end(), e) == close_requested.end())
                    close_requested.push_back(e);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                // Starts from the known resolution because read_size sets only the pixel sizes and
                // the system scale; the other fields must survive.
                WindowResolution res = win.applied.resolution;
                read_size(win.handle, res);
                win.applied.resolution = res;
                const bool full = (SDL_GetWindowFlags(win.handle) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                // Both the wanted mode and SDL's own flag must say windowed, as the two can
                // disagree around a change of mode. Otherwise the display's size could be
                // remembered as the windowed one.
                if (win.applied.mode == WindowMode::Windowed && !full) win.windowed = res;
                if (comp) {
                    comp->resolution.physical_width = res.physical_width;
                    comp->resolution.physical_height = res.physical_height;
                    comp->resolution.system_scale_factor = res.system_scale_factor;
                    win.applied.resolution = comp.get().resolution;
                }
                send(world, WindowResized{e, res.width(), res.height()});
                break;
            }
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_FOCUS_LOST: {
                bool focused = ev.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                if (comp) comp->focused = focused;
                win.applied.focused = focused;
                send(world, WindowFocused{e, focused});
                // Keys let go while another window has the focus bring no release here, so readers
                // need this sign that held keys can no longer be relied on.
                if (!focused) send(world, KeyboardFocusLost{});
                break;
            }
            case SDL_WINDOWEVENT_LEAVE:
                // With the position gone, the first CursorMoved after the cursor returns carries
                // no delta instead of a jump across the window.
                if (comp) comp->cursor_position.reset();
                win.applied.cursor_position.reset();
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_HIDDEN:
                if (comp) comp.bypass_change_detection().visible = ev.event == SDL_WINDOWEVENT_SHOWN;
                win.applied.visible = ev.event == SDL_WINDOWEVENT_SHOWN;
                break;
            default: break;
        }
    }

    // Sends two messages in different units: MouseMotion in physical pixels, even for an unknown
    // window (at factor 1), and CursorMoved in logical units for known windows only. With a system
    // scale of 2, x = 100 is pixel 200; it is logical 100 if scale_factor() is 2, and 200 if that
    // is 1.
    void mouse_motion(World& world, const SDL_MouseMotionEvent& ev) {
        Entity e = entity_of(ev.windowID);
        auto it = windows_.find(e);
        float to_pixels = 1.0f, scale = 1.0f;
        if (it != windows_.end()) {
            to_pixels = it->second.applied.resolution.system_scale_factor;
            scale = it->second.applied.resolution.scale_factor();
        }
        send(world, MouseMotion{glm::vec2(static_cast<float>(ev.xrel), static_cast<float>(ev.yrel)) * to_pixels});
        if (it == windows_.end()) return;
        glm::vec2 logical = glm::vec2(static_cast<float>(ev.x), static_cast<float>(ev.y)) * (to_pixels / scale);
        std::optional<glm::vec2> delta;
        if (it->second.applied.cursor_position) delta = logical - *it->second.applied.cursor_position;
        it->second.applied.cursor_position = logical;
        if (auto comp = world.get_mut<Window>(e)) comp->cursor_position = logical;
        send(world, CursorMoved{e, logical, delta});
    }

    void pad_added(World& world, int device_index) {
        SDL_GameController* pad = SDL_GameControllerOpen(device_index);
        if (!pad) {
            spdlog::warn("window: could not open game pad {}: {}", device_index, SDL_GetError());
            return;
        }
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        // SDL can report a pad that is already open. Opening it again only raised its reference
        // count, so closing it once restores the balance.
        if (pads_.count(id)) {
            SDL_GameControllerClose(pad);
            return;
        }
        // Spawned empty: the connection message carries the entity, and nothing here gives it a
        // component or despawns it, not even pad_removed.
        Entity e = world.spawn_empty();
        pads_[id] = {pad, e};
        GamepadConnectionEvent c;
        c.gamepad = e;
        c.connected = true;
        const char* name = SDL_GameControllerName(pad);
        c.name = name ? name : "";
        // SDL returns 0 for an unknown vendor or product, and the field is then left unset.
        if (Uint16 v = SDL_GameControllerGetVendor(pad)) c.vendor_id = v;
        if (Uint16 p = SDL_GameControllerGetProduct(pad)) c.product_id = p;
        spdlog::info("window: game pad connected: {}", c.name);
        send(world, std::move(c));
    }

    void pad_removed(World& world, SDL_JoystickID id) {
        auto it = pads_.find(id);
        if (it == pads_.end()) return;
        SDL_GameControllerClose(it->second.first);
        GamepadConnectionEvent c;
        c.gamepad = it->second.second;
        c.connected = false;
        pads_.erase(it);
        send(world, std::move(c));
    }

    // Sends the value without a dead zone. The raw range is lopsided: -32768 / 32767 falls just
    // below -1 and is clamped. SDL's stick y grows downwards, so both y axes are negated to make
    // up positive. Triggers go out as button values from 0 to 1.
    static void pad_axis(World& world, Entity e, Uint8 axis, Sint16 raw) {
        float v = static_cast<float>(raw) / 32767.0f;
        if (v < -1.0f) v = -1.0f;
        switch (axis) {
            case SDL_CONTROLLER_AXIS_LEFTX: send(world, RawGamepadAxisChangedEvent{e, GamepadAxis::LeftStickX, v}); break;
            case SDL_CONTROLLER_AXIS_LEFTY: send(world, RawGamepadAxisChangedEvent{e, GamepadAxis::LeftStickY, -v}); break;
            case SDL_CONTROLLER_AXIS_RIGHTX: send(world, RawGamepadAxisChangedEvent{e, GamepadAxis::RightStickX, v}); break;
            case SDL_CONTROLLER_AXIS_RIGHTY: send(world, RawGamepadAxisChangedEvent{e, GamepadAxis::RightStickY, -v}); break;
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                send(world, RawGamepadButtonChangedEvent{e, GamepadButton::LeftTrigger2, v < 0 ? 0 : v});
                break;
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                send(world, RawGamepadButtonChangedEvent{e, GamepadButton::RightTrigger2, v < 0 ? 0 : v});
                break;
            default: break;
        }
    }

    // An entry here and its entry in by_id_ are added and removed together; a stale ID would lead
    // events to the wrong entity.
    std::unordered_map<Entity, SdlWindow, EntityHash> windows_;
    SDL_Cursor* pointer_ = nullptr;  // the colour cursor made last, if any
    std::unordered_map<Uint32, Entity> by_id_;
    // Keyed by instance ID, which later events carry and which stays the same while the pad is
    // connected.
    std::unordered_map<SDL_JoystickID, std::pair<SDL_GameController*, Entity>> pads_;
};

// Also printed by scripts/play.sh before it builds anything.
constexpr const char* NO_DISPLAY_REASON = "no X11 or Wayland display could be opened";

// With LogPlugin the log line already reaches standard error; without it, print it there too.
void no_display(App& app, const std::string& reason) {
    spdlog::error("window: no display available: {}", reason);
    if (!app.world().has_resource<LogSettings>())
        std::fprintf(stderr, "window: no display available: %s\n", reason.c_str());
}

}  // namespace

void WindowPlugin::build(App& app) {
    // Must be registered here, because send drops what has no Messages resource. The key, mouse
    // and pad messages are not registered by this plugin.
    app.add_message<WindowCreated>()
        .add_message<WindowResized>()
        .add_message<WindowCloseRequested>()
        .add_message<WindowClosed>()
        .add_message<WindowFocused>();
    app.init_resource<FrameLimit>();
    app.insert_resource(RunnerSettings{exit_condition, vulkan});
    // Only the entity is made now; its SDL window opens at the runner's first sync.
    if (primary_window) app.world().spawn(Window(*primary_window), PrimaryWindow{});
    if (close_when_requested)
        app.add_systems(LAST, sys("engine::close_when_requested", [](MessageReader<WindowCloseRequested> requests, Commands cmds,
                                                                     Query<Entity, With<Window>> windows) {
                            // Closing means despawning the entity; sync then finds the Window gone
                            // and destroys the SDL window. Requests for windows that no longer
                            // exist are skipped.
                            for (const auto& r : requests.read())
                                if (windows.contains(r.window)) cmds.entity(r.window).despawn();
                        }));
    if (set_runner) app.set_runner(window_runner);
}

int window_runner(App& app) {
#ifdef __linux__
    // An explicit SDL_VIDEODRIVER skips this check, so the off-screen drivers can run without a
    // display. A variable that is set but empty counts as unset.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland)) {
            no_display(app, NO_DISPLAY_REASON);
            return 1;
        }
        // Without a Wayland session only X11 can serve; asking for it alone keeps the Wayland
        // client library from printing its own complaint before ours.
        if (!wayland || !*wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        no_display(app, SDL_GetError());
        return 1;
    }
    // SDL falls back to its off-screen drivers when there is no display; those only count when
    // asked for by name (SDL_VIDEODRIVER), as the tests do.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // The name has to match exactly: if the variable is "x11,dummy" and SDL settles on "dummy",
    // the run is still refused.
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        SDL_Quit();
        no_display(app, NO_DISPLAY_REASON);
        return 1;
    }
    // Pads are optional, so a failure here only warns.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        spdlog::warn("window: game pads are not available: {}", SDL_GetError());
    RunnerSettings settings;
    if (auto* s = app.world().resource<RunnerSettings>()) settings = *s;
    int code = 0;
    {
        // The inner block ends the Backend's life before SDL_Quit, since its destructor still
        // calls SDL.
        Backend backend;
        for (;;) {
            auto start = std::chrono::steady_clock::now();
            // Opens new windows before the update, so that the very first frame already finds
            // their NativeWindow.
            if (!backend.sync(app.world(), settings)) {
                code = 1;
                break;
            }
            backend.pump(app.world());
            app.update();
            // Carries out this frame's changes at once. Windows closed during the update are gone
            // before the exit conditions below count them.
            if (!backend.sync(app.world(), settings)) {
                code = 1;
                break;
            }
            // An exit asked for by the app comes first and brings its own code; ending because
            // windows closed leaves 0.
            if (auto exit = app.should_exit()) {
                code = *exit;
                break;
            }
            if (settings.exit_condition == ExitCondition::OnAllClosed && backend.window_count() == 0) break;
            if (settings.exit_condition == ExitCondition::OnPrimaryClosed && !backend.primary_open(app.world())) break;
            // Looked up each frame, so the limit can change while running. With a minimum of 10 ms
            // and 4 ms of work it sleeps about 6 ms; a longer frame does not sleep, and its excess
            // is not made up later.
            if (auto* limit = app.world().resource<FrameLimit>(); limit && limit->min_frame_time)
                std::this_thread::sleep_until(start + *limit->min_frame_time);
        }
        // Reached on each way out of the loop, failure included, while the world the hooks need is
        // still whole.
        backend.close_all(app.world());
    }
    SDL_Quit();
    return code;
}

}  // namespace engine
