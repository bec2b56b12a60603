/*
 * Turns a texture of the opened install into a cursor icon and puts it on the primary window.
 * apply_cursor compares the wanted texture id with the last one it handled and, on a change, takes
 * the icon from its own cache or has cursor_icon read it. A failed read is cached as an empty
 * optional, so an id is not read a second time.
 */
#include "quorvex_render/cursor.hpp"

#include "log.hpp"
#include "quorvex_render/model/textures.hpp"

namespace quorvex_render::cursor {

std::optional<engine::CursorIcon> cursor_icon(const loading::OpenedInstall& install, uint32_t file_data_id) {
    if (!install.game_data) return std::nullopt;
    // Always RGBA8 (a block-compressed image would never hold width x height x 4 bytes).
    auto texture = model::cached_texture(install.game_data->storage(), install.texture_cache, file_data_id);
    if (!texture.ok()) return std::nullopt;
    const model::ModelTexture& t = *texture;
    // Widened before the multiplication, so that the product is not worked out in a narrower type.
    // A 32 x 32 image needs 4096 bytes.
    const std::size_t want = std::size_t(t.width) * t.height * 4;
    if (t.format != 0 || t.mips.empty() || t.width == 0 || t.height == 0 || t.mips[0].size() < want)
        return std::nullopt;
    engine::CursorIcon icon;
    icon.width = t.width;
    icon.height = t.height;
    icon.rgba.assign(t.mips[0].begin(), t.mips[0].begin() + static_cast<std::ptrdiff_t>(want));
    return icon;
}

void apply_cursor(engine::Commands commands, std::optional<engine::Res<loading::OpenedInstall>> install,
                  std::optional<engine::Res<CursorTexture>> wanted,
                  engine::Query<engine::Entity, engine::With<engine::PrimaryWindow>> windows,
                  engine::Local<CursorState> state) {
    if (!install || !wanted) return;
    const uint32_t id = (*wanted)->file_data_id;
    if (state->last == id) return;
    auto found = state->cache.find(id);
    if (found == state->cache.end()) found = state->cache.emplace(id, cursor_icon(**install, id)).first;
    // Set before the failure check, so an unreadable id is warned about once per change and not on
    // each run.
    state->last = id;
    if (!found->second) {
        detail::logger("quorvex_render::cursor")->warn("cursor {} could not be read: keeping the system's", id);
        return;
    }
    for (auto [window] : windows) commands.entity(window).insert(*found->second);
}

}  // namespace quorvex_render::cursor
