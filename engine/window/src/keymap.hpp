// SDL key, mouse and controller codes to the engine's input types.
#pragma once

#include <SDL.h>

#include <optional>

#include "engine/input.hpp"

namespace engine::keymap {

KeyCode key_code(SDL_Scancode code);
Key logical_key(SDL_Keycode key);
std::optional<MouseButton> mouse_button(Uint8 button);
std::optional<GamepadButton> pad_button(Uint8 button);

}  // namespace engine::keymap
