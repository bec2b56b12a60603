// The user settings record and its file (TOML).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/error.hpp"
#include "platform/result.hpp"

namespace vakle::files {

struct Settings {
    float master = 0.8f;
    float music = 0.7f;
    float effects = 0.9f;
    float ambience = 0.7f;
    bool fullscreen = true;
    bool vsync = true;
    bool shadows = true;
    std::size_t pace = 0;        // 0 normal, 1 fast, 2 very fast
    std::string board;           // id of the board last played
    std::uint64_t news_read = 0;  // identifier of the update notes read
    std::size_t minigames = 1;   // 0 easy, 1 normal, 2 hard
    std::vector<std::uint64_t> muted;
    std::size_t seat = 0;        // seat colour 0 to 3
    std::string language;        // "de", "en" or empty

    bool operator==(const Settings&) const = default;
};

// Reads the whole text of the settings file; absent keys keep their defaults.
platform::Result<Settings, Error> read_settings(std::string_view text);

// The fourteen lines of the settings file.
std::string write_settings(const Settings& settings);

}  // namespace vakle::files
