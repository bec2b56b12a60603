// The camera shot file (TOML): the shots of a scripted camera flight.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/error.hpp"
#include "platform/result.hpp"

namespace vakle::files::shot {

using Point = std::array<float, 3>;  // client world axes: x north, y west, z up
using Key = std::array<float, 2>;    // (time, value)

// A rail along the walk map from `from` to `to`.
struct Street {
    Point from{};
    Point to{};
    float height = 3.0f;
    float spacing = 6.0f;

    bool operator==(const Street&) const = default;
};

struct ShotSpec {
    float secs = 0.0f;
    std::vector<Point> rail;
    bool closed = false;
    std::optional<Street> street;
    std::optional<std::string> around;
    bool facing = false;
    float track = 0.0f;
    std::optional<Point> look;
    std::vector<Point> look_rail;
    std::optional<std::string> follow;
    float follow_height = 1.2f;
    float lag = 0.35f;
    std::optional<std::string> ease;
    std::vector<Key> tempo;
    std::vector<Key> fov;   // (time, degrees)
    std::vector<Key> roll;  // (time, degrees)
    float cross = 0.0f;
    float fade_in = 0.0f;
    float fade_out = 0.0f;

    bool operator==(const ShotSpec&) const = default;
};

struct File {
    std::optional<std::string> board;  // the board id the file was made for
    std::vector<ShotSpec> shot;

    bool operator==(const File&) const = default;
};

// Reads a whole shot-file text.
platform::Result<File, Error> read_shot_file(std::string_view text);

}  // namespace vakle::files::shot
