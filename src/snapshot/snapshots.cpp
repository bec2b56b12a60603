#include "snapshot/snapshots.hpp"

#include <array>
#include <optional>
#include <utility>

#include "snapshot/cache.hpp"

namespace vakle::snapshot {

namespace {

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

}  // namespace

std::string board_picture_name(std::string_view board_id) {
    if (board_id == "dunkelmond") return "board";
    return "board-" + std::string(board_id);
}

std::filesystem::path picture_path(std::string_view name) {
    std::string file = "snap-" + std::string(name);
    if (auto version = version_of(name)) file += "-" + std::to_string(*version);
    file += "-ss.png";
    return cache_dir() / file;
}

}  // namespace vakle::snapshot
