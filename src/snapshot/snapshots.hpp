// The picture store: board and minigame-place pictures ready for display, keyed by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"

namespace vakle::snapshot {

// One shot in progress: the picture name, the render target its camera draws into, that camera,
// and the frames since the shot began.
struct PictureShot {
    std::string name;
    engine::render::Handle<engine::render::Image> image;
    engine::Entity camera;
    std::uint32_t frames = 0;
    std::uint32_t held = 0;  // frames drawn again before the capture, waiting for pipelines
};

struct Snapshots {
    std::vector<PictureShot> shots;
    std::vector<std::string> saved;  // names saved by shots of this process, in order
    std::map<std::string, engine::render::Handle<engine::render::Image>, std::less<>> pictures;
    bool loaded = false;  // the stored pictures were read from the cache folder
};

using Images = engine::render::Assets<engine::render::Image>;

// Whether the store has a picture of the name, or a shot of it is in progress.
bool has_or_shoots(const Snapshots& snapshots, std::string_view name);

// "board" for "dunkelmond", else "board-" + the id made safe as a file name (file_safe_name).
std::string board_picture_name(std::string_view board_id);

// The painted picture's file in the cache folder: "snap-<name>-ss.png", or with the name's version
// "snap-<name>-<version>-ss.png" for the versioned names.
std::filesystem::path picture_path(std::string_view name);

// The newest web picture of a name in the cache folder: "web-<name>-<version>.jpg" with no "-" in
// the version, the latest write time winning (on a tie the one listed later); none when there is
// none or the folder cannot be listed.
std::optional<std::filesystem::path> newest_web_picture(std::string_view name);

// A JPEG or PNG (told by its content) as one RGBA8 sRGB level of its own size; none when the bytes
// are neither or do not decode.
std::optional<engine::render::Image> decode_picture(std::span<const std::uint8_t> bytes);

// Adds a picture to the images for the GPU alone: the menus, the loading page and the carousel
// draw its GPU copy, so its pixels leave the CPU once it is prepared (5.76 MB a whole picture).
engine::render::Handle<engine::render::Image> add_picture(Images& images, engine::render::Image picture);

// The whole file, none when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// The picture of a name from the cache folder, added to the images: the newest web picture when it
// reads and decodes, else the painted PNG; none when neither gives a picture.
std::optional<engine::render::Handle<engine::render::Image>> load_picture(std::string_view name, Images& images);

// Whether the store shows pictures of the name: a built-in board's picture or a minigame place.
bool stored_name(std::string_view name);

// Once: the pictures of the built-in boards in their order, then of the fifteen minigame places.
void load_stored_pictures_into(Snapshots& snapshots, Images& images);

// Every frame; acts in the first frame only (sets `loaded`).
void load_stored_pictures(engine::ResMut<Snapshots> snapshots, engine::Res<engine::render::RenderContext> render);

// The image store of the app's renderer; none while the context holds no renderer.
Images* images_of(const engine::render::RenderContext& render);

}  // namespace vakle::snapshot
