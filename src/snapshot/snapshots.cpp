/*
 * Turns picture names into files in the cache folder and fills the store's name-to-handle map from
 * them once. load_stored_pictures waits for a renderer, then load_stored_pictures_into walks the
 * built-in boards and minigame ids through load_picture, which prefers a web file to the painted
 * PNG. Decoded pixels move into the image store through add_picture, and Snapshots keeps just the
 * handle. A file that is absent or does not decode leaves its name out of the map.
 */
#include "snapshot/snapshots.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "common/boards.hpp"
#include "common/env.hpp"
#include "common/launch.hpp"
#include "snapshot/cache.hpp"
#include "snapshot/jpeg.hpp"

namespace vakle::snapshot {

namespace {

// The number becomes part of the painted file's name, so changing it makes picture_path look for a
// different file and leaves the old one unread. "kanone" gives snap-kanone-2-ss.png; a name not
// listed here gets no number.
constexpr std::array<std::pair<std::string_view, int>, 4> VERSIONS{{
    {"board", 3},
    {"board-sturmwind", 3},
    {"board-sturmwind-hafen", 3},
    {"kanone", 2},
}};

std::optional<int> version_of(std::string_view name) {
    for (const auto& [versioned, version] : VERSIONS) {
        if (versioned == name) return version;
    }
    return std::nullopt;
}

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    // The size test must come first: std::equal reads prefix.size() bytes and would run past a
    // shorter input.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::optional<engine::render::Image> decode_png(std::span<const std::uint8_t> bytes) {
    auto image = engine::render::Image::from_png(bytes, true);
    if (!image.ok()) return std::nullopt;
    return std::move(image).value();
}

}  // namespace

bool has_or_shoots(const Snapshots& snapshots, std::string_view name) {
    return snapshots.pictures.contains(name) ||
           std::any_of(snapshots.shots.begin(), snapshots.shots.end(),
                       [&](const PictureShot& shot) { return shot.name == name; });
}

std::string board_picture_name(std::string_view board_id) {
    if (board_id == "dunkelmond") return "board";
    // The id comes from the board file as it stands: the picture's file name must stay in the cache folder.
    return "board-" + file_safe_name(std::string(board_id), "board");
}

std::filesystem::path picture_path(std::string_view name) {
    std::string file = "snap-" + std::string(name);
    if (auto version = version_of(name)) file += "-" + std::to_string(*version);
    file += "-ss.png";
    return cache_dir() / file;
}

std::optional<std::filesystem::path> newest_web_picture(std::string_view name) {
    namespace fs = std::filesystem;
    const std::string prefix = "web-" + std::string(name) + "-";
    constexpr std::string_view suffix = ".jpg";
    std::error_code ec;
    fs::directory_iterator it(cache_dir(), ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> best;
    fs::file_time_type best_time{};
    // A failed step ends the scan without throwing, and the best file found so far is still
    // returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::u8string text = it->path().filename().u8string();
        const std::string file(text.begin(), text.end());
        // The length test keeps prefix and suffix from overlapping, so the subtraction below
        // cannot wrap around.
        if (file.size() < prefix.size() + suffix.size() || !file.starts_with(prefix) || !file.ends_with(suffix))
            continue;
        const std::string_view version =
            std::string_view(file).substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        // One name can begin another: for "board", web-board-sturmwind-7.jpg also matches the
        // prefix, but its rest "sturmwind-7" holds a dash, so it is left to "board-sturmwind".
        if (version.find('-') != std::string_view::npos) continue;
        std::error_code time_ec;
        const fs::file_time_type written = fs::last_write_time(it->path(), time_ec);
        if (time_ec) continue;
        // The first file is taken through !best because the default best_time is the clock's
        // epoch, which may lie later than real file times.
        if (!best || written >= best_time) {
            best = it->path();
            best_time = written;
        }
    }
    return best;
}

std::optional<engine::render::Image> decode_picture(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, PNG_SIGNATURE)) return decode_png(bytes);
    if (looks_like_jpeg(bytes)) return decode_jpeg(bytes);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // yields an empty vector, not nullopt.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

engine::render::Handle<engine::render::Image> add_picture(Images& images, engine::render::Image picture) {
    picture.usage = engine::render::RENDER_WORLD;
    return images.add(std::move(picture));
}

std::optional<engine::render::Handle<engine::render::Image>> load_picture(std::string_view name, Images& images) {
    // A web file that fails to read or decode falls through to the painted PNG; older web files
    // are not tried.
    if (const auto web = newest_web_picture(name)) {
        if (const auto bytes = read_file(*web)) {
            if (auto image = decode_picture(*bytes)) return add_picture(images, std::move(*image));
        }
    }
    const auto bytes = read_file(picture_path(name));
    if (!bytes) return std::nullopt;
    auto image = decode_png(*bytes);
    if (!image) return std::nullopt;
    return add_picture(images, std::move(*image));
}

bool stored_name(std::string_view name) {
    for (const auto& board : BOARDS)
        if (board_picture_name(board.id) == name) return true;
    return std::find(MINIGAME_IDS.begin(), MINIGAME_IDS.end(), name) != MINIGAME_IDS.end();
}

void load_stored_pictures_into(Snapshots& snapshots, Images& images) {
    if (snapshots.loaded) return;
    // Set before loading, so names that fail now are not retried later.
    snapshots.loaded = true;
    const auto load = [&](const std::string& name) {
        if (auto handle = load_picture(name, images)) snapshots.pictures.insert_or_assign(name, std::move(*handle));
    };
    for (const auto& board : BOARDS) load(board_picture_name(board.id));
    for (const std::string_view key : MINIGAME_IDS) load(std::string(key));
}

Images* images_of(const engine::render::RenderContext& render) {
    return render.renderer ? &render.renderer->images() : nullptr;
}

void load_stored_pictures(engine::ResMut<Snapshots> snapshots, engine::Res<engine::render::RenderContext> render) {
    if (snapshots->loaded) return;
    Images* images = images_of(*render);
    // Returns with loaded still false, so a later run tries again once a renderer exists.
    if (!images) return;
    load_stored_pictures_into(*snapshots, *images);
}

}  // namespace vakle::snapshot
