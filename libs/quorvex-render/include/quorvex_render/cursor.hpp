// A texture of the installed client as the mouse pointer of the primary window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "engine/cursor_icon.hpp"
#include "engine/system.hpp"
#include "engine/window.hpp"
#include "quorvex_render/install.hpp"

namespace quorvex_render::cursor {

// The wanted pointer texture by FileDataID.
struct CursorTexture {
    uint32_t file_data_id = 0;
};

// The system's memory: the id handled last and, per id, its pointer or none when it is unusable.
struct CursorState {
    std::optional<uint32_t> last;
    std::map<uint32_t, std::optional<engine::CursorIcon>> cache;
};

// The pointer of a texture: its first width x height x 4 bytes of RGBA8; none when the texture
// cannot be read or holds fewer bytes.
std::optional<engine::CursorIcon> cursor_icon(const loading::OpenedInstall& install, uint32_t file_data_id);

// When the wanted id changes: the pointer (decoded once per id) goes on every primary window, or
// "cursor {} could not be read: keeping the system's" is logged.
void apply_cursor(engine::Commands commands, std::optional<engine::Res<loading::OpenedInstall>> install,
                  std::optional<engine::Res<CursorTexture>> wanted,
                  engine::Query<engine::Entity, engine::With<engine::PrimaryWindow>> windows,
                  engine::Local<CursorState> state);

}  // namespace quorvex_render::cursor
