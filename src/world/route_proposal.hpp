// The route proposal: a walk over the walk map through hand-picked board-file places, thinned to
// its turning points, written as a "[[paths]]" block with its stairs and stops. A check-run tool.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_render/walkmap.hpp"
#include "world/probes.hpp"

namespace vakle::world {

using BoardPlace = std::array<float, 2>;  // board-file a, b: engine x = -b, z = -a

// The places of VAKLE_ROUTE: pieces between ";", numbers between "," (trimmed, others dropped),
// the first two numbers of every piece with at least two.
std::vector<BoardPlace> route_places(std::string_view text);

// The path block through the places, or the reason there is none.
platform::Result<std::string, std::string> propose_route(const quorvex_render::walkmap::WalkMap& map,
                                                         const ViewWalls& pair, std::span<const BoardPlace> places);

// The route file of a board id: "route-{id}.toml" in the cache folder, the id made safe.
std::filesystem::path route_path(const std::string& board_id);

}  // namespace vakle::world
