// The six material types, their binding tables, records and specialisation.
#include <algorithm>
#include <string>

#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/material/records.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"
#include "types.hpp"

namespace quorvex_render {

using engine::render::BindingEntry;
using engine::render::BindingWriter;
using engine::render::MaterialType;
using engine::render::RenderPipelineDescriptor;
using engine::render::RenderResult;
using engine::render::STAGE_FRAGMENT;
using engine::render::STAGE_VERTEX;
using material::add_texture_entries;
using material::RecordBytes;
using material::storage_entry;
using material::uniform_entry;
using material::detail::TableType;

namespace {

// Builds `count` texture and sampler pairs, two bindings per pair. textures(101, 4) therefore
// fills 101 to 108, and the next free number is 109.
std::vector<BindingEntry> textures(std::uint32_t first, std::uint32_t count) {
    std::vector<BindingEntry> out;
    for (std::uint32_t i = 0; i < count; ++i) add_texture_entries(out, first + 2 * i);
    return out;
}

// Appends the extra entries behind the pairs in argument order. The base list is taken by value,
// so the caller's temporary is reused and no shared list changes.
template <class... Extra>
std::vector<BindingEntry> entries(std::vector<BindingEntry> base, Extra... extra) {
    (base.push_back(extra), ...);
    return base;
}

// Puts the pipeline's label before the attribute's text, so the error tells which pipeline could
// not be built as well as what its mesh lacks.
RenderResult<void> layout_error(const RenderPipelineDescriptor& d, const engine::render::MissingVertexAttribute& e) {
    return engine::render::render_err(engine::render::RenderErrorKind::MissingVertexAttribute,
                                      d.label + ": " + e.to_string());
}

class M2Type final : public TableType {
public:
    // The entries must agree in number and kind with what M2Extension::write_bindings fills: 100
    // for the record, 101 to 108 for four texture pairs, 109 for the vertex stage's storage and
    // 110 for the fragment stage's. The null in the last slot makes shader() return nullopt for
    // the prepass fragment stage.
    M2Type()
        : TableType("M2Extension", true,
                    entries(textures(101, 4), storage_entry(109, STAGE_VERTEX), storage_entry(110, STAGE_FRAGMENT),
                            uniform_entry(100, material::M2_PARAMS_SIZE)),
                    {"embedded://quorvex_render/m2_vertex.glsl", "embedded://quorvex_render/m2.glsl",
                     "embedded://quorvex_render/m2_prepass.glsl", nullptr}) {}

    // Adds skinning to the pipeline when the mesh carries bones and weights. The key is ignored,
    // as the mesh layout alone decides the form.
    RenderResult<void> specialise(RenderPipelineDescriptor& d, const engine::render::MeshVertexBufferLayout& layout,
                                  std::uint64_t) const override {
        using material::ATTRIBUTE_M2_BONES;
        using material::ATTRIBUTE_M2_WEIGHTS;
        // Both attributes are needed. A mesh with neither or just one of them keeps the pipeline
        // as it came and is drawn unskinned, which is not an error.
        if (!layout.contains(ATTRIBUTE_M2_BONES.id) || !layout.contains(ATTRIBUTE_M2_WEIGHTS.id)) return {};
        const engine::render::VertexAttributeRequest requests[] = {
            {ATTRIBUTE_M2_BONES.id, material::LOCATION_M2_BONES},
            {ATTRIBUTE_M2_WEIGHTS.id, material::LOCATION_M2_WEIGHTS}};
        auto skin = layout.get_layout(requests);
        if (!skin) return layout_error(d, skin.error());
        // The two attributes join the first buffer's list instead of forming a second buffer, so
        // they are read from the vertex data already described there, next to the standard
        // attributes.
        if (!d.vertex_buffers.empty()) {
            auto& attributes = d.vertex_buffers.front().attributes;
            attributes.insert(attributes.end(), skin->attributes.begin(), skin->attributes.end());
        }
        // Set after the attributes are in place, because a vertex shader compiled with this define
        // reads inputs that the layout has to supply.
        d.vertex.defs.push_back({"M2_SKINNED", "1"});
        return {};
    }
};

class ParticleType final : public TableType {
public:
    // Passes false for `extends`, so this type stands on its own and numbers its bindings from 0
    // instead of 100. One source file serves both the vertex and the fragment slot; specialise()
    // tells the two compiles apart with a define.
    ParticleType()
        : TableType("ParticleMaterial", false,
                    entries(textures(1, 3), storage_entry(7, STAGE_VERTEX),
                            uniform_entry(0, particle_material::PARTICLE_PARAMS_SIZE)),
                    {"embedded://quorvex_render/particle.glsl", "embedded://quorvex_render/particle.glsl", nullptr,
                     nullptr}) {}

    RenderResult<void> specialise(RenderPipelineDescriptor& d, const engine::render::MeshVertexBufferLayout& layout,
                                  std::uint64_t) const override {
        const engine::render::VertexAttributeRequest position[] = {
            {engine::render::ATTRIBUTE_POSITION.id, engine::render::LOCATION_POSITION}};
        auto only = layout.get_layout(position);
        if (!only) return layout_error(d, only.error());
        // Replaces the whole buffer list, so position is the one vertex input left. The rest of a
        // particle's data comes through the storage buffer at binding 7.
        d.vertex_buffers = {std::move(*only)};
        // The other standard attributes are no longer supplied.
        auto vertex_attribute_def = [](const engine::render::ShaderDef& def) {
            // rfind with start 0 can match only at the beginning, so this is a prefix test: a name
            // that has VERTEX_ further in is kept.
            return def.name.rfind("VERTEX_", 0) == 0;
        };
        std::erase_if(d.vertex.defs, vertex_attribute_def);
        // The fragment stage is stripped too, since it is compiled from the same file and must
        // agree with the vertex stage on which attributes exist.
        std::erase_if(d.fragment.defs, vertex_attribute_def);
        // With culling off, a quad shows whichever way it is turned.
        d.cull_mode = engine::render::CullMode::None;
        // The define marks the fragment compile of the shared file. Outside the main pass it is
        // added only if the fragment stage already has DEPTH_PREPASS.
        if (d.pass == engine::render::PassKind::Main || d.fragment.has_def("DEPTH_PREPASS"))
            d.fragment.defs.push_back({"FRAGMENT_STAGE", "1"});
        return {};
    }
};

}  // namespace

// --- M2 ---------------------------------------------------------------------------------------

namespace material {

// The offsets are written by hand and must match the shader's block. A vec4 takes 16 bytes and a
// mat4 64, so the matrices sit at 32 and 96 and the single words start at 160. The last word ends
// at 180, so M2_PARAMS_SIZE may not be smaller.
std::vector<std::byte> record_bytes(const M2Params& p) {
    return RecordBytes(M2_PARAMS_SIZE)
        .vec4(0, p.mesh_color)
        .vec4(16, p.tex_weights)
        .mat4(32, p.tex_matrix1)
        .mat4(96, p.tex_matrix2)
        .u32(160, p.vertex_shader)
        .u32(164, p.pixel_shader)
        .u32(168, p.blend_mode)
        .f32(172, p.alpha_test)
        .u32(176, p.see_through)
        .take();
}

// The static is built on the first call and the same object is returned from then on, so its
// address can stand for the type when it is registered.
const MaterialType& M2Extension::material_type() {
    static const M2Type type;
    return type;
}

// Mirrors the entries in M2Type. A binding added or renumbered in one place has to change in the
// other as well.
void M2Extension::write_bindings(BindingWriter& out) const {
    out.uniform(100, record_bytes(params));
    out.texture(101, 102, texture1);
    out.texture(103, 104, texture2);
    out.texture(105, 106, texture3);
    out.texture(107, 108, texture4);
    out.storage(109, bones);
    out.storage(110, see);
}

}  // namespace material

// --- WMO --------------------------------------------------------------------------------------

namespace wmo {

// Four words of 4 bytes each, which fill 16 bytes without padding.
std::vector<std::byte> record_bytes(const WmoParams& p) {
    return RecordBytes(WMO_PARAMS_SIZE)
        .u32(0, p.vertex_shader)
        .u32(4, p.pixel_shader)
        .u32(8, p.blend_mode)
        .f32(12, p.alpha_test)
        .take();
}

// Needs no specialisation, so a plain TableType does. Three texture pairs end at 106; `see` still
// sits at 110, the number it has in the M2 type.
const MaterialType& WmoExtension::material_type() {
    static const TableType type("WmoExtension", true,
                                entries(textures(101, 3), storage_entry(110, STAGE_FRAGMENT),
                                        uniform_entry(100, WMO_PARAMS_SIZE)),
                                {nullptr, "embedded://quorvex_render/wmo.glsl", nullptr, nullptr});
    return type;
}

void WmoExtension::write_bindings(BindingWriter& out) const {
    out.uniform(100, record_bytes(params));
    out.texture(101, 102, texture1);
    out.texture(103, 104, texture2);
    out.texture(105, 106, texture3);
    out.storage(110, see);
}

}  // namespace wmo

// --- terrain ----------------------------------------------------------------------------------

namespace terrain {

// Three vec4 take 48 bytes and four words bring the record to 64. The two pads are written as
// well, so the record ends on a 16-byte boundary.
std::vector<std::byte> record_bytes(const TerrainParams& p) {
    return RecordBytes(TERRAIN_PARAMS_SIZE)
        .vec4(0, p.repeats)
        .vec4(16, p.height_scale)
        .vec4(32, p.height_offset)
        .u32(48, p.layer_count)
        .u32(52, p.height_blend)
        .u32(56, p._pad1)
        .u32(60, p._pad2)
        .take();
}

// Each form of the fragment stage reads only the layers and heights its chunks blend.
class TerrainType final : public TableType {
public:
    // Nine pairs take 101 to 118, one for each image in the list of write_bindings.
    TerrainType()
        : TableType("TerrainExtension", true, entries(textures(101, 9), uniform_entry(100, TERRAIN_PARAMS_SIZE)),
                    {nullptr, "embedded://quorvex_render/terrain.glsl", nullptr, nullptr}) {}

    // Unpacks the key made by pipeline_key: bit 0 is the height blend and the bits above it are
    // the layer count. Key 7 gives TERRAIN_LAYERS 3u and TERRAIN_HEIGHT_BLEND 1.
    RenderResult<void> specialise(RenderPipelineDescriptor& d, const engine::render::MeshVertexBufferLayout&,
                                  std::uint64_t key) const override {
        // The table names no prepass shader of its own, so the defines are left out of the other
        // passes.
        if (d.pass != engine::render::PassKind::Main) return {};
        d.fragment.defs.push_back({"TERRAIN_LAYERS", std::to_string(key >> 1) + "u"});
        d.fragment.defs.push_back({"TERRAIN_HEIGHT_BLEND", (key & 1) ? "1" : "0"});
        return {};
    }
};

const MaterialType& TerrainExtension::material_type() {
    static const TerrainType type;
    return type;
}

// Packs the two values that change the shader's form. Three layers with height blend give 3 << 1 |
// 1 = 7; a count of 6 is held to 4 and gives 8 or 9. With the limit there are at most ten keys,
// and so few pipeline variants.
std::uint64_t TerrainExtension::pipeline_key() const {
    return std::uint64_t{std::min<std::uint32_t>(params.layer_count, 4)} << 1 | (params.height_blend != 0 ? 1u : 0u);
}

void TerrainExtension::write_bindings(BindingWriter& out) const {
    out.uniform(100, record_bytes(params));
    // The order of this list sets the binding numbers: layers from 101 to 107, alpha at 109 and
    // heights from 111 to 117, each with its sampler one higher. Moving an image here binds it to
    // another shader input.
    const engine::render::Handle<engine::render::Image>* images[] = {&layer0, &layer1,  &layer2,  &layer3, &alpha,
                                                                      &height0, &height1, &height2, &height3};
    std::uint32_t binding = 101;
    for (const auto* image : images) {
        out.texture(binding, binding + 1, *image);
        binding += 2;
    }
}

}  // namespace terrain

// --- liquid -----------------------------------------------------------------------------------

namespace liquid {

// Seven vec4 fill 112 bytes, and `kind` with three pads brings the record to 128.
std::vector<std::byte> record_bytes(const LiquidParams& p) {
    return RecordBytes(LIQUID_PARAMS_SIZE)
        .vec4(0, p.close)
        .vec4(16, p.far)
        .vec4(32, p.sky_top)
        .vec4(48, p.sky_middle)
        .vec4(64, p.sky_horizon)
        .vec4(80, p.sun)
        .vec4(96, p.look)
        .u32(112, p.kind)
        .u32(116, p._pad1)
        .u32(120, p._pad2)
        .u32(124, p._pad3)
        .take();
}

const MaterialType& LiquidExtension::material_type() {
    static const TableType type("LiquidExtension", true,
                                entries(textures(101, 1), uniform_entry(100, LIQUID_PARAMS_SIZE)),
                                {nullptr, "embedded://quorvex_render/liquid.glsl", nullptr, nullptr});
    return type;
}

void LiquidExtension::write_bindings(BindingWriter& out) const {
    out.uniform(100, record_bytes(params));
    out.texture(101, 102, sparkle);
}

}  // namespace liquid

// --- quads ------------------------------------------------------------------------------------

namespace quads {

// Replaces only the vertex stage and needs a single storage buffer, with no parameter record.
const MaterialType& QuadExtension::material_type() {
    static const TableType type("QuadExtension", true, {storage_entry(100, STAGE_VERTEX)},
                                {"embedded://quorvex_render/quads.glsl", nullptr, nullptr, nullptr});
    return type;
}

void QuadExtension::write_bindings(BindingWriter& out) const { out.storage(100, quads); }

}  // namespace quads

// --- particles --------------------------------------------------------------------------------

namespace particle_material {

std::vector<std::byte> record_bytes(const ParticleParams& p) {
    return RecordBytes(PARTICLE_PARAMS_SIZE)
        .f32(0, p.color_scale)
        .u32(4, p.three_colors)
        .u32(8, p.output)
        .f32(12, p.alpha_test)
        .take();
}

const MaterialType& ParticleMaterial::material_type() {
    static const ParticleType type;
    return type;
}

// The numbers start at 0 to match ParticleType, and the storage buffer follows the third texture
// pair at 7.
void ParticleMaterial::write_bindings(BindingWriter& out) const {
    out.uniform(0, record_bytes(params));
    out.texture(1, 2, tex0);
    out.texture(3, 4, tex1);
    out.texture(5, 6, tex2);
    out.storage(7, quads);
}

}  // namespace particle_material

}  // namespace quorvex_render
