// WMO group files through the map-object builders: the merged group meshes, the view walls, the
// collision triangles and the liquid surface. What a build holds is bounded by the bytes: the
// meshes and the walls hold a few times the group's index list at most, a liquid's mesh at most
// four vertices per tile flag its chunk carries.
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
    // The batches copy the group's index list a few times at most between them, whatever their
    // ranges.
    std::size_t indices = 0, vertices = 0;
    for (const wmo::GroupMesh& part : wmo::group_meshes(loaded).meshes) {
        FUZZ_CHECK(part.mesh.vertex_count() > 0);
        indices += part.mesh.indices().size();
        vertices += part.mesh.vertex_count();
    }
    FUZZ_CHECK(indices <= wmo::GROUP_INDEX_COPIES * group->indices.size() &&
               2 * indices <= wmo::GROUP_INDEX_COPIES * size);
    FUZZ_CHECK(vertices <= indices);
    // The walls come from the batches the meshes are built from.
    const wmo::WallLists walls = wmo::wall_triangles(loaded, glm::mat4(1.0f));
    FUZZ_CHECK(3 * (walls.opaque.size() + walls.translucent.size()) <= wmo::GROUP_INDEX_COPIES * group->indices.size());
    FUZZ_CHECK(wmo::wmo_collision(loaded).size() <= group->indices.size() / 3);
    if (const auto& liquid = group->liquid)
        if (auto mesh = wmo::wmo_liquid_mesh(*liquid)) FUZZ_CHECK(mesh->vertex_count() <= 4 * liquid->tiles.size());
    return 0;
}
