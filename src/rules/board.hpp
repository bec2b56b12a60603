// The checked board model built from a board file, and the step counter over it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/board.hpp"
#include "platform/result.hpp"

namespace vakle::rules {

enum class SpaceKind : std::uint8_t {
    Start = 0,
    Lucky = 1,
    Unlucky = 2,
    FortuneTeller = 3,
    Merchant = 4,
    Wheel = 5,
    Duel = 6,
    Thief = 7,
    Stockade = 8,
};

inline constexpr std::size_t SPACE_KIND_COUNT = 9;

// The nine lower-case kind words of board files; anything else is no kind.
std::optional<SpaceKind> space_kind_from_name(std::string_view word);
std::string_view space_kind_name(SpaceKind kind);

}  // namespace vakle::rules

namespace vakle::rules::board {

using SpaceIx = std::uint32_t;

enum class LinkKind : std::uint8_t { Plain = 0, Passage = 1, Flight = 2, Cannon = 3 };

// A point of a route between two spaces: x, y and height (NaN when the path gives none).
using RoutePoint = std::array<float, 3>;
using Point2 = std::array<float, 2>;

struct Space {
    std::vector<SpaceIx> next;
    std::vector<std::vector<RoutePoint>> routes;  // per next space
    std::vector<bool> rides;                      // per next space
    std::vector<std::uint8_t> link_kinds;         // per next space, LinkKind
    std::optional<float> height;
    Point2 pos{0.0f, 0.0f};
    SpaceKind kind = SpaceKind::Lucky;

    bool operator==(const Space&) const = default;
};

struct PathInfo {
    std::vector<SpaceKind> pattern;
    std::vector<std::pair<std::uint32_t, SpaceKind>> fixed;  // ascending space number
    SpaceIx first = 0;
    std::uint32_t count = 0;
    bool vary = true;

    bool operator==(const PathInfo&) const = default;
};

struct PathShape {
    std::string id;
    std::vector<Point2> points;
    std::vector<std::size_t> stairs;
    std::vector<std::size_t> ride_stretches;  // rides, passages, flights, cannons joined

    bool operator==(const PathShape&) const = default;
};

struct MoonStand {
    std::string name;
    SpaceIx space = 0;
    Point2 at{0.0f, 0.0f};
    std::optional<Point2> vendor;
    std::optional<bool> by_water;

    bool operator==(const MoonStand&) const = default;
};

struct BoardModel {
    std::optional<std::uint64_t> laid_out;
    std::string id;
    std::string name;
    std::string map;
    std::string arrival;
    std::vector<std::string> facts;
    std::string banner;
    std::optional<files::Picture> picture;
    float floor = 13.0f;
    float time = 20.0f;
    std::optional<files::Vendor> vendor;
    std::vector<files::Ambient> ambient;
    files::Atmosphere atmosphere;
    std::array<float, 4> frame{0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<Space> spaces;
    std::vector<PathInfo> paths;
    std::vector<PathShape> shapes;
    std::vector<std::array<Point2, 2>> stairs;
    std::vector<MoonStand> stands;
    std::vector<MoonStand> in_play;
    std::size_t play_count = 0;
    SpaceIx start = 0;
    std::uint64_t hash = 0;
};

// A board that does not read: the record reader's refusal or a check's message.
struct BoardError {
    enum class Kind : std::uint8_t { File, Check };
    Kind kind = Kind::Check;
    files::Error file;    // for File
    std::string message;  // for Check

    std::string to_string() const;
    bool operator==(const BoardError&) const = default;
};

// The most spaces one path may lay; a spacing that would lay more is refused.
inline constexpr std::uint32_t MAX_PATH_SPACES = 100000;

// Reads and checks one board-file text into a board model. Pure; the first fault wins.
platform::Result<BoardModel, BoardError> read_board(std::string_view text);

// The checks and the space laying on an already read record; `hash` becomes the model's.
platform::Result<BoardModel, BoardError> model_from_file(const files::BoardFile& file, std::uint64_t hash);

// 64-bit FNV-1a over the text's bytes, carriage returns skipped.
std::uint64_t text_hash(std::string_view text);

}  // namespace vakle::rules::board

namespace vakle::rules {

// Fewest steps from `from` to `to` along `next` links; none when unreachable.
std::optional<std::uint32_t> moon_distance(const board::BoardModel& model, board::SpaceIx from,
                                           board::SpaceIx to);

}  // namespace vakle::rules
