// .skin files, and the geometry of their drawn batches over a model with a vertex for every
// lookup entry: what the build copies is bounded by the bytes, whatever the batches name, and the
// batches it keeps by a fixed count.
#include <algorithm>

#include "fuzz.hpp"
#include "quorvex_formats/skin.hpp"
#include "quorvex_render/spawn/skin_mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace spawn = quorvex_render::spawn;
    auto skin = quorvex_formats::skin::Skin::parse(fuzz::bytes(data, size));
    if (!skin) return 0;
    FUZZ_CHECK(skin->indices.size() * 2 <= size && skin->vertex_lookup.size() * 2 <= size);
    quorvex_render::model::LoadedModel model;
    std::uint32_t vertices = 0;
    for (const std::uint16_t v : skin->vertex_lookup) vertices = std::max<std::uint32_t>(vertices, v + 1u);
    model.m2.vertices.resize(vertices);
    model.bones.resize(1);
    model.skin = std::move(*skin);
    const spawn::SkinGeometry built = spawn::skin_geometry(model);
    std::uint64_t indices = 0;
    for (const spawn::DrawnBatch& b : built.batches) {
        FUZZ_CHECK(b.vertices.arrays.positions.size() <= b.vertices.arrays.indices.size());
        indices += b.vertices.arrays.indices.size();
    }
    FUZZ_CHECK(indices <= std::max<std::uint64_t>(spawn::SKIN_LAYERS * (size / 2), spawn::MIN_DRAWN_INDICES));
    FUZZ_CHECK(built.batches.size() <= spawn::MAX_DRAWN_BATCHES);
    return 0;
}
