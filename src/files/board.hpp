// Records of the board file (TOML): the root, paths, picture, stands, vendor, stalls,
// ambient life and atmosphere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/error.hpp"
#include "platform/result.hpp"

namespace vakle::files {

// These four are the initial values of BoardFile members, so a board file that leaves the key out
// ends up with them.
inline constexpr float DEFAULT_FLOOR = 13.0f;
inline constexpr std::string_view DEFAULT_BANNER = "world/environment/doodad/carnival/carnival_banner01.m2";
inline constexpr float DEFAULT_TIME = 20.0f;
inline constexpr float DEFAULT_SPACING = 9.0f;

struct Picture {
    std::array<float, 3> eye{};
    std::array<float, 3> look{};

    // Compares member by member with exact float equality, as in the other records here: a value
    // that changed by rounding counts as different, and a NaN makes a record unequal even to
    // itself.
    bool operator==(const Picture&) const = default;
};

struct PathFile {
    std::string id;
    // Each inner list is one point: board x, y and, if given, a height. The type does not enforce
    // the length of two or three, so code that reads a third number must check the size first.
    std::vector<std::vector<float>> points;
    // The lists from here to vias refer to the path's points or legs by number. Inserting or
    // removing a point shifts those numbers, so the lists have to be rewritten together with the
    // points.
    std::vector<std::size_t> rides;
    std::vector<std::size_t> stops;
    std::vector<std::size_t> stairs;
    std::vector<std::size_t> passages;
    std::vector<std::size_t> flights;
    std::vector<std::size_t> cannons;
    std::vector<std::size_t> vias;
    std::string pattern = "B";
    std::map<std::string, std::string> kinds;
    // Empty means the path names no spacing of its own, which stays distinct from any number;
    // BoardFile::spacing by contrast holds 9.0 when not given.
    std::optional<float> spacing;
    bool vary = true;

    bool operator==(const PathFile&) const = default;
};

struct StandFile {
    std::string name;
    std::array<float, 2> at{};
    // Unset is distinct from {0, 0} here, whereas Stall::vendor falls back to {0, 0} and cannot
    // show whether it was given.
    std::optional<std::array<float, 2>> vendor;
    // Three states: true, false, and not stated. Test has_value() before reading it as a plain
    // bool.
    std::optional<bool> by_water;

    bool operator==(const StandFile&) const = default;
};

struct StallPart {
    std::uint32_t model = 0;
    std::array<float, 2> at{0.0f, 0.0f};
    float turn = 0.0f;
    float scale = 1.0f;

    bool operator==(const StallPart&) const = default;
};

struct Stall {
    std::array<float, 2> size{};
    std::array<float, 2> vendor{0.0f, 0.0f};
    std::vector<StallPart> parts;
    std::optional<bool> by_water;

    bool operator==(const Stall&) const = default;
};

struct Vendor {
    std::vector<std::array<std::uint32_t, 2>> looks;  // [race, sex]
    std::vector<std::uint32_t> items;
    std::vector<Stall> stalls;
    bool free = false;

    bool operator==(const Vendor&) const = default;
};

// The value is the order: wander 0, bird 1, soar 2.
enum class AmbientKind : std::uint8_t { Wander = 0, Bird = 1, Soar = 2 };

struct Ambient {
    std::vector<std::uint32_t> displays;
    std::size_t count = 1;
    AmbientKind kind = AmbientKind::Wander;
    float scale = 1.0f;
    std::vector<std::array<float, 2>> near;
    float radius = 14.0f;
    float walk = 1.2f;
    float run = 4.5f;
    std::vector<std::uint16_t> rest;
    bool shore = false;

    bool operator==(const Ambient&) const = default;
};

// Both ids default to 0, so an empty table is a valid tune that names no sound.
struct Tune {
    std::uint32_t kit = 0;   // sound kit id, 0: none
    std::uint32_t file = 0;  // FileDataID, 0: none
    float volume = 1.0f;

    bool operator==(const Tune&) const = default;
};

struct Atmosphere {
    std::vector<Tune> music;
    std::array<float, 2> music_pause{6.0f, 16.0f};
    std::vector<Tune> ambience;
    std::vector<Tune> sounds;
    std::array<float, 2> sounds_every{12.0f, 28.0f};
    std::vector<std::array<std::uint8_t, 3>> fireworks;  // [red, green, blue]
    std::vector<Tune> bangs;
    std::vector<std::string> cries_moon;
    std::vector<std::string> cries;

    bool operator==(const Atmosphere&) const = default;
};

struct BoardFile {
    std::string id;
    std::string name;
    std::optional<std::array<float, 4>> frame;  // north-west x, y, width, height
    float floor = DEFAULT_FLOOR;
    // Braces are needed: std::string converts from string_view only explicitly, so "=
    // DEFAULT_BANNER" would not compile.
    std::string banner{DEFAULT_BANNER};
    std::optional<Picture> picture;
    std::string map;
    float time = DEFAULT_TIME;
    std::string arrival;
    std::vector<std::string> facts;
    float spacing = DEFAULT_SPACING;
    std::vector<PathFile> paths;
    std::vector<StandFile> stands;
    // Keeps "not given" apart from an explicit 0.
    std::optional<std::size_t> stands_in_play;
    std::optional<Vendor> vendor;
    std::vector<Ambient> ambient;
    // Not optional, unlike vendor: a board without this table still has an Atmosphere, with empty
    // lists and the default number pairs.
    Atmosphere atmosphere;

    bool operator==(const BoardFile&) const = default;
};

// Reads a whole board-file text (TOML). Gives the filled record or the first refusal.
platform::Result<BoardFile, Error> read_board_file(std::string_view text);

}  // namespace vakle::files
