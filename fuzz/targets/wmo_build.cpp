// WMO group files through the map-object builders: the merged group meshes, the collision
// triangles and the liquid surface. A liquid's mesh holds at most four vertices per tile flag its
// chunk carries.
#include <memory>

#include "fuzz.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_render/wmo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace wmo = quorvex_render::wmo;
    auto group = quorvex_formats::wmo::WmoGroup::parse(fuzz::bytes(data, size));
    if (!group) return 0;
    wmo::LoadedWmo loaded;
    loaded.groups.emplace_back(*group);
    std::size_t indices = 0;
    for (const wmo::GroupMesh& part : wmo::group_meshes(loaded)) {
        FUZZ_CHECK(part.mesh.vertex_count() > 0);
        indices += part.mesh.indices().size();
    }
    FUZZ_CHECK(indices <= group->indices.size() * group->batches.size());
    FUZZ_CHECK(wmo::wmo_collision(loaded).size() <= group->indices.size() / 3);
    if (const auto& liquid = group->liquid)
        if (auto mesh = wmo::wmo_liquid_mesh(*liquid)) FUZZ_CHECK(mesh->vertex_count() <= 4 * liquid->tiles.size());
    return 0;
}
