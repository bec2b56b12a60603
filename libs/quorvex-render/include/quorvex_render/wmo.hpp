// Map-object requests: an entity with a WmoRequest asks for a WMO root file and the doodad sets
// wanted besides set 0 (a terrain placement names exactly its own set).
//
//   cmds.spawn(wmo::WmoRequest{{placement.doodad_set}, placement.file_data_id}, transform);
#pragma once

#include <cstdint>
#include <vector>

namespace quorvex_render::wmo {

struct WmoRequest {
    std::vector<uint64_t> doodad_sets;
    uint32_t file_id = 0;
    friend bool operator==(const WmoRequest&, const WmoRequest&) = default;
};

}  // namespace quorvex_render::wmo
