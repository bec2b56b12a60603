// The baked board cache (JSON): settled space positions, routes, pawn slots and camera
// looks of a board, matched to the board file by its hash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/error.hpp"
#include "platform/result.hpp"

namespace vakle::files::bake {

using Vec3 = std::array<float, 3>;
using View = std::array<float, 2>;  // yaw, pitch in radians

struct Bake {
    std::string board;           // board id
    std::uint64_t hash = 0;      // board-file hash
    std::uint32_t wow_build = 0; // client build the bake was made with
    std::vector<Vec3> spaces;
    std::vector<std::vector<std::vector<Vec3>>> routes;  // per space, per next space: inner points
    std::vector<std::array<Vec3, 4>> slots;              // per space: four pawn slots
    std::vector<std::optional<View>> views;              // per space: the free look, if any

    bool operator==(const Bake&) const = default;
};

// Reads a bake text. Every key is required and extra keys are refused.
platform::Result<Bake, Error> parse_bake(std::string_view text);

// The JSON text of a bake (keys in ascending order, non-finite numbers as null).
std::string write_bake(const Bake& bake);

// The embedded bakes in table order: (board id, JSON text); a text may be empty when the
// board has no bake yet.
const std::vector<std::pair<std::string_view, std::string_view>>& embedded_bakes();

// The first of `texts` that parses and whose board and hash match.
std::optional<Bake> find_bake(const std::vector<std::pair<std::string_view, std::string_view>>& texts,
                              std::string_view board, std::uint64_t hash);

// The embedded bake of a board file; none under VAKLE_NO_BAKE.
std::optional<Bake> read_bake(std::string_view board, std::uint64_t hash);

}  // namespace vakle::files::bake
