// The picture store: board and minigame-place pictures ready for display, keyed by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entity.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"

namespace vakle::snapshot {

// One shot in progress: the picture name, the render target its camera draws into, that camera,
// and the frames since the shot began.
struct PictureShot {
    std::string name;
    engine::render::Handle<engine::render::Image> image;
    engine::Entity camera;
    std::uint32_t frames = 0;
};

struct Snapshots {
    std::vector<PictureShot> shots;
    std::vector<std::string> saved;  // names saved by shots of this process, in order
    std::map<std::string, engine::render::Handle<engine::render::Image>, std::less<>> pictures;
    bool loaded = false;  // the stored pictures were read from the cache folder
};

// "board" for "dunkelmond", else "board-" + id.
std::string board_picture_name(std::string_view board_id);

// The painted picture's file in the cache folder: "snap-<name>-ss.png", or with the name's version
// "snap-<name>-<version>-ss.png" for the versioned names.
std::filesystem::path picture_path(std::string_view name);

}  // namespace vakle::snapshot
