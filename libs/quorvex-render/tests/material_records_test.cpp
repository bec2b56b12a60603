// Records as bytes, binding tables, shader stages, specialisation and the sample-type classes of
// the render library's materials. No GPU needed.
#include <bit>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/material/records.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"

namespace {

using namespace engine::render;
namespace qm = quorvex_render::material;

// Building the value from single bytes, lowest first, checks little-endian storage whatever the
// host's own order is. at() throws on an offset past the end, so a short record fails instead of
// being read out of range.
std::uint32_t u32_at(const std::vector<std::byte>& b, std::size_t offset) {
    return std::uint32_t(b.at(offset)) | std::uint32_t(b.at(offset + 1)) << 8 | std::uint32_t(b.at(offset + 2)) << 16 |
           std::uint32_t(b.at(offset + 3)) << 24;
}
// The bits are reinterpreted, not converted, so a float that was stored unchanged compares equal
// without a tolerance.
float f32_at(const std::vector<std::byte>& b, std::size_t offset) { return std::bit_cast<float>(u32_at(b, offset)); }

TEST(MaterialRecords, M2ParamsAreWrittenFieldByFieldWithZeroPadding) {
    qm::M2Params p;
    // Each component gets a different value, so two swapped fields or components show up as a
    // mismatch.
    p.mesh_color = {0.1f, 0.2f, 0.3f, 0.4f};
    p.tex_weights = {0.5f, 0.6f, 0.7f, 0.8f};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // The elements count from 1 to 16 in column order and the second matrix holds their
            // negatives. An offset that reaches the wrong matrix or transposes it therefore reads
            // a visibly different number.
            p.tex_matrix1[c][r] = float(c * 4 + r + 1);
            p.tex_matrix2[c][r] = -float(c * 4 + r + 1);
        }
    p.vertex_shader = 7;
    p.pixel_shader = 36;
    p.blend_mode = 5;
    p.alpha_test = 128.0f / 255.0f;
    p.see_through = 1;
    auto b = qm::record_bytes(p);
    // Two vec4 take 32 bytes, two matrices 128, and five 4-byte fields end at 180. Twelve bytes of
    // padding bring the total to 192, a multiple of 16.
    ASSERT_EQ(b.size(), 192u);
    EXPECT_EQ(f32_at(b, 0), 0.1f);
    EXPECT_EQ(f32_at(b, 12), 0.4f);
    EXPECT_EQ(f32_at(b, 16), 0.5f);
    EXPECT_EQ(f32_at(b, 28), 0.8f);
    // Column-major: column 1, row 2 of the first matrix sits at 32 + 16 + 8.
    EXPECT_EQ(f32_at(b, 32), 1.0f);
    // Column 1, row 2 was filled with 1 x 4 + 2 + 1 = 7. Row-major storage would put 10 here.
    EXPECT_EQ(f32_at(b, 56), 7.0f);
    // The last element of the first matrix sits at 32 + 60, and the second matrix begins right
    // after it at 96.
    EXPECT_EQ(f32_at(b, 92), 16.0f);
    EXPECT_EQ(f32_at(b, 96), -1.0f);
    EXPECT_EQ(f32_at(b, 156), -16.0f);
    EXPECT_EQ(u32_at(b, 160), 7u);
    EXPECT_EQ(u32_at(b, 164), 36u);
    EXPECT_EQ(u32_at(b, 168), 5u);
    EXPECT_EQ(f32_at(b, 172), 128.0f / 255.0f);
    // Little-endian: the low byte first.
    EXPECT_EQ(b[176], std::byte{1});
    EXPECT_EQ(b[177], std::byte{0});
    // Padding has to be written explicitly. Leftover memory there would make two equal records
    // differ as bytes.
    for (std::size_t i = 180; i < 192; ++i) EXPECT_EQ(b[i], std::byte{0}) << "padding byte " << i;
}

TEST(MaterialRecords, SmallRecordsHaveTheirFieldsAtTheirOffsets) {
    // All four fields have different values and take 4 bytes each, so the offsets 0, 4, 8 and 12
    // can be told apart.
    quorvex_render::wmo::WmoParams w{3, 99, 1, 0.25f};
    auto wb = quorvex_render::wmo::record_bytes(w);
    ASSERT_EQ(wb.size(), 16u);
    EXPECT_EQ(u32_at(wb, 0), 3u);
    EXPECT_EQ(u32_at(wb, 4), 99u);
    EXPECT_EQ(u32_at(wb, 8), 1u);
    EXPECT_EQ(f32_at(wb, 12), 0.25f);

    // The order is colour scale, three-colour switch, output mode and alpha test. The particle
    // drawing tests fill the record by position, so a reordering here would silently change them
    // as well.
    quorvex_render::particle_material::ParticleParams pp{4.0f, 1, 2, 0.125f};
    auto pb = quorvex_render::particle_material::record_bytes(pp);
    ASSERT_EQ(pb.size(), 16u);
    EXPECT_EQ(f32_at(pb, 0), 4.0f);
    EXPECT_EQ(u32_at(pb, 4), 1u);
    EXPECT_EQ(u32_at(pb, 8), 2u);
    EXPECT_EQ(f32_at(pb, 12), 0.125f);

    quorvex_render::terrain::TerrainParams t;
    // Three vec4 occupy bytes 0 to 47 and four 32-bit fields follow, 64 bytes in all. Offset 20 is
    // thus the second height scale and 44 the fourth height offset.
    t.repeats = {8, 4, 2, 1};
    t.height_scale = {0.5f, 0.25f, 2, 3};
    t.height_offset = {-1, -2, -3, -4};
    t.layer_count = 3;
    t.height_blend = 1;
    // A non-zero value shows that this field is carried into the bytes and not cleared like the
    // padding of the other records.
    t._pad1 = 0xAABBCCDD;
    t._pad2 = 0;
    auto tb = quorvex_render::terrain::record_bytes(t);
    ASSERT_EQ(tb.size(), 64u);
    EXPECT_EQ(f32_at(tb, 0), 8.0f);
    EXPECT_EQ(f32_at(tb, 12), 1.0f);
    EXPECT_EQ(f32_at(tb, 20), 0.25f);
    EXPECT_EQ(f32_at(tb, 44), -4.0f);
    EXPECT_EQ(u32_at(tb, 48), 3u);
    EXPECT_EQ(u32_at(tb, 52), 1u);
    EXPECT_EQ(tb[56], std::byte{0xDD});  // written as the creator set it
    EXPECT_EQ(u32_at(tb, 60), 0u);

    quorvex_render::liquid::LiquidParams l;
    // Each of the six colours has one non-zero component. The places 0, 20, 40, 60, 64 and 84 fix
    // both the order of the vectors and the order inside them.
    l.close = {0.1f, 0, 0, 0};
    l.far = {0, 0.2f, 0, 0};
    l.sky_top = {0, 0, 0.3f, 0};
    l.sky_middle = {0, 0, 0, 0.4f};
    l.sky_horizon = {0.5f, 0, 0, 0};
    l.sun = {0, 0.6f, 0, 0};
    l.look = {0.2f, 0.9f, 0, 1.5f};
    l.kind = 1;
    auto lb = quorvex_render::liquid::record_bytes(l);
    ASSERT_EQ(lb.size(), 128u);
    EXPECT_EQ(f32_at(lb, 0), 0.1f);
    EXPECT_EQ(f32_at(lb, 20), 0.2f);
    EXPECT_EQ(f32_at(lb, 40), 0.3f);
    EXPECT_EQ(f32_at(lb, 60), 0.4f);
    EXPECT_EQ(f32_at(lb, 64), 0.5f);
    EXPECT_EQ(f32_at(lb, 84), 0.6f);
    EXPECT_EQ(f32_at(lb, 96), 0.2f);
    EXPECT_EQ(f32_at(lb, 108), 1.5f);
    EXPECT_EQ(u32_at(lb, 112), 1u);
    // The kind ends at 116, and the remaining 12 bytes up to 128 must be zero.
    for (std::size_t i = 116; i < 128; ++i) EXPECT_EQ(lb[i], std::byte{0});
}

// Each type's binding entries as "binding:kind:visibility[:min size]".
std::string describe(const std::vector<BindingEntry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        // Whatever is not a uniform buffer, texture or sampler is written as "b", so another kind
        // of binding would also appear under that letter.
        const char* kind = e.type == BindingType::UniformBuffer ? "u"
                           : e.type == BindingType::Texture2D   ? "t"
                           : e.type == BindingType::Sampler     ? "s"
                                                                : "b";
        std::string vis;
        // The flags are tested one by one in a fixed order, so a binding seen by all three stages
        // always reads "VFC".
        if (e.visibility & STAGE_VERTEX) vis += "V";
        if (e.visibility & STAGE_FRAGMENT) vis += "F";
        if (e.visibility & STAGE_COMPUTE) vis += "C";
        if (!out.empty()) out += " ";
        out += std::to_string(e.binding) + ":" + kind + ":" + vis;
        // The size is left out when it is zero. A uniform record gives "100:u:VFC:192", a storage
        // buffer just "100:b:V".
        if (e.min_size) out += ":" + std::to_string(e.min_size);
    }
    return out;
}

// One expected row for each material type: the whole binding table as text, and the shader paths
// in the order of the slots array below.
struct TypeCase {
    const MaterialType* type;
    const char* label;
    bool extends;
    const char* entries;
    // A null pointer means that the type names no shader of its own for that slot.
    std::array<const char*, 4> shaders;  // vertex, fragment, prepass vertex, prepass fragment
};

TEST(MaterialTypes, LabelsEntriesAndStagesFollowTheTables) {
    // The tables are compared as strings, so order counts as well as content. The uniform record
    // comes last in each table that has one, although its number is the lowest.
    const TypeCase cases[] = {
        {&qm::M2Extension::material_type(), "M2Extension", true,
         "101:t:VF 102:s:VF 103:t:VF 104:s:VF 105:t:VF 106:s:VF 107:t:VF 108:s:VF 109:b:V 110:b:F 100:u:VFC:192",
         {"embedded://quorvex_render/m2_vertex.glsl", "embedded://quorvex_render/m2.glsl",
          "embedded://quorvex_render/m2_prepass.glsl", nullptr}},
        {&quorvex_render::wmo::WmoExtension::material_type(), "WmoExtension", true,
         "101:t:VF 102:s:VF 103:t:VF 104:s:VF 105:t:VF 106:s:VF 110:b:F 100:u:VFC:16",
         {nullptr, "embedded://quorvex_render/wmo.glsl", nullptr, nullptr}},
        {&quorvex_render::terrain::TerrainExtension::material_type(), "TerrainExtension", true,
         "101:t:VF 102:s:VF 103:t:VF 104:s:VF 105:t:VF 106:s:VF 107:t:VF 108:s:VF 109:t:VF 110:s:VF 111:t:VF "
         "112:s:VF 113:t:VF 114:s:VF 115:t:VF 116:s:VF 117:t:VF 118:s:VF 100:u:VFC:64",
         {nullptr, "embedded://quorvex_render/terrain.glsl", nullptr, nullptr}},
        {&quorvex_render::liquid::LiquidExtension::material_type(), "LiquidExtension", true,
         "101:t:VF 102:s:VF 100:u:VFC:128", {nullptr, "embedded://quorvex_render/liquid.glsl", nullptr, nullptr}},
        {&quorvex_render::quads::QuadExtension::material_type(), "QuadExtension", true, "100:b:V",
         {"embedded://quorvex_render/quads.glsl", nullptr, nullptr, nullptr}},
        {&quorvex_render::particle_material::ParticleMaterial::material_type(), "ParticleMaterial", false,
         "1:t:VF 2:s:VF 3:t:VF 4:s:VF 5:t:VF 6:s:VF 7:b:V 0:u:VFC:16",
         {"embedded://quorvex_render/particle.glsl", "embedded://quorvex_render/particle.glsl", nullptr, nullptr}},
    };
    // These have to stay in the order of TypeCase::shaders, because one index s walks through both
    // arrays.
    const ShaderSlot slots[] = {ShaderSlot::Vertex, ShaderSlot::Fragment, ShaderSlot::PrepassVertex,
                                ShaderSlot::PrepassFragment};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.type->label(), c.label);
        EXPECT_EQ(c.type->extends_standard(), c.extends);
        EXPECT_EQ(describe(c.type->layout_entries()), c.entries);
        for (int s = 0; s < 4; ++s) {
            auto got = c.type->shader(slots[s]);
            // A named shader must match exactly, and a null row demands an empty result. An
            // unexpected extra shader therefore fails too, with its path in the message.
            if (c.shaders[s]) EXPECT_EQ(got, std::optional<std::string>(c.shaders[s])) << "slot " << s;
            else EXPECT_FALSE(got.has_value()) << "slot " << s << ": " << got.value_or("");
        }
    }
}

TEST(MaterialTypes, ExtensionsWriteAValueForEveryEntryOfTheirKind) {
    // The objects are left as constructed, with no texture or buffer set. A binding must still be
    // written for each entry, since a draw needs the complete table.
    qm::M2Extension m2;
    quorvex_render::wmo::WmoExtension wmo;
    quorvex_render::terrain::TerrainExtension terrain;
    quorvex_render::liquid::LiquidExtension liquid;
    quorvex_render::quads::QuadExtension quads;
    quorvex_render::particle_material::ParticleMaterial particle;
    particle.alpha_mode_value = AlphaMode::add();
    // Plain base pointers let one loop cover all the types. The addresses also serve to pick out
    // the terrain extension further down.
    const MaterialExtension* all[] = {&m2, &wmo, &terrain, &liquid, &quads, &particle};
    for (const auto* ext : all) {
        SCOPED_TRACE(ext->type().label());
        BindingWriter w;
        ext->write_bindings(w);
        auto entries = ext->type().layout_entries();
        // Equal sizes, together with exactly one match per entry below, make this a one-to-one
        // check: nothing is missing, extra or written twice.
        ASSERT_EQ(w.values().size(), entries.size());
        for (const auto& e : entries) {
            int found = 0;
            for (const auto& v : w.values())
                if (v.binding == e.binding) {
                    ++found;
                    EXPECT_EQ(v.type, e.type) << "binding " << e.binding;
                    if (e.type == BindingType::UniformBuffer) {
                        // A record that grows without its layout entry, or the other way round, is
                        // caught here.
                        EXPECT_EQ(v.bytes.size(), e.min_size);
                    }
                }
            EXPECT_EQ(found, 1) << "binding " << e.binding;
        }
        // A key of zero means that the type has a single pipeline form. Terrain is left out
        // because its key depends on its parameters.
        if (ext != &terrain) {
            EXPECT_EQ(ext->pipeline_key(), 0u);
        }
    }
    // Terrain forms: one per layer count (at most four) and height blend.
    auto terrain_key = [](std::uint32_t layers, std::uint32_t height) {
        quorvex_render::terrain::TerrainExtension t;
        t.params.layer_count = layers;
        t.params.height_blend = height;
        return t.pipeline_key();
    };
    // A set keeps only distinct keys, so a collision between two forms would lower the count below
    // 4 x 2.
    std::set<std::uint64_t> forms;
    for (std::uint32_t layers = 1; layers <= 4; ++layers)
        for (std::uint32_t height = 0; height <= 1; ++height) forms.insert(terrain_key(layers, height));
    EXPECT_EQ(forms.size(), 8u);
    // Layer counts above four share the key of four, so no additional pipeline is made for them.
    EXPECT_EQ(terrain_key(6, 1), terrain_key(4, 1));
    // Any non-zero height flag counts as on, so 7 and 1 give the same form.
    EXPECT_EQ(terrain_key(2, 7), terrain_key(2, 1));
    // An empty alpha mode leaves the choice to the base material. The particle material has no
    // base and must report its own.
    EXPECT_FALSE(m2.alpha_mode().has_value());
    EXPECT_EQ(particle.alpha_mode(), std::optional<AlphaMode>(AlphaMode::add()));
}

TEST(MaterialTypes, AttributeIdsSpellQuorvex) {
    // The lowest byte tells the two attributes apart, and the seven bytes above it are the same in
    // both.
    std::uint64_t ids[] = {qm::ATTRIBUTE_M2_BONES.id, qm::ATTRIBUTE_M2_WEIGHTS.id};
    for (int i = 0; i < 2; ++i) {
        unsigned char bytes[8];
        std::memcpy(bytes, &ids[i], 8);  // little-endian hosts
        EXPECT_EQ(bytes[0], i + 1);
        // On a little-endian host the low bytes come first, so the name appears backwards in
        // memory and forwards when the number is read from its top byte. The explicit length is
        // needed because no terminator follows.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 7), "xevrouQ");
    }
    EXPECT_EQ(qm::ATTRIBUTE_M2_BONES.format, VertexFormat::Uint16x4);
    EXPECT_EQ(qm::ATTRIBUTE_M2_WEIGHTS.format, VertexFormat::Float32x4);
}

// The renderer's own step before specialise: position and the present standard attributes.
RenderPipelineDescriptor engine_descriptor(const Mesh& mesh, PassKind pass) {
    RenderPipelineDescriptor d;
    d.label = "test";
    d.pass = pass;
    // The locations are fixed: 0 for position, 1 for the normal and 2 for the texture coordinates.
    // The particle test relies on 0 still being the position afterwards.
    std::vector<VertexAttributeRequest> requests{{ATTRIBUTE_POSITION.id, 0}};
    if (mesh.has_attribute(ATTRIBUTE_NORMAL.id)) {
        requests.push_back({ATTRIBUTE_NORMAL.id, 1});
        // The define goes to both stages, so that what the vertex stage passes on and what the
        // fragment stage reads stay in step.
        d.vertex.defs.push_back({"VERTEX_NORMALS"});
        d.fragment.defs.push_back({"VERTEX_NORMALS"});
    }
    if (mesh.has_attribute(ATTRIBUTE_UV_0.id)) {
        requests.push_back({ATTRIBUTE_UV_0.id, 2});
        d.vertex.defs.push_back({"VERTEX_UVS"});
        d.fragment.defs.push_back({"VERTEX_UVS"});
    }
    auto l = mesh.layout().get_layout(requests);
    // The buffer is added only if the mesh can serve all the requests. Otherwise the descriptor
    // keeps an empty list.
    if (l) d.vertex_buffers.push_back(*l);
    return d;
}

Mesh test_mesh(bool position, bool bones, bool weights) {
    Mesh m;
    std::vector<glm::vec3> p(3, glm::vec3(0));
    std::vector<glm::vec3> n(3, glm::vec3(0, 0, 1));
    std::vector<glm::vec2> uv(3, glm::vec2(0));
    // Leaving out the position is what drives the particle type's error case. Normals and texture
    // coordinates are always present.
    if (position) m.insert_attribute(ATTRIBUTE_POSITION, p);
    m.insert_attribute(ATTRIBUTE_NORMAL, n);
    m.insert_attribute(ATTRIBUTE_UV_0, uv);
    if (bones) m.insert_attribute(qm::ATTRIBUTE_M2_BONES, std::vector<glm::u16vec4>(3, glm::u16vec4(0)));
    // Full weight on the first of four bones makes the weights sum to 1.
    if (weights) m.insert_attribute(qm::ATTRIBUTE_M2_WEIGHTS, std::vector<glm::vec4>(3, glm::vec4(1, 0, 0, 0)));
    return m;
}

TEST(MaterialSpecialise, M2SkinsOnlyWithBothAttributes) {
    struct Case {
        // All four combinations are listed, so the test shows that one attribute without the other
        // does not switch skinning on.
        bool bones, weights;
        bool skinned;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        for (PassKind pass : {PassKind::Main, PassKind::Prepass, PassKind::Shadow}) {
            SCOPED_TRACE(std::string("bones ") + (c.bones ? "1" : "0") + " weights " + (c.weights ? "1" : "0") +
                         " pass " + std::to_string(int(pass)));
            Mesh mesh = test_mesh(true, c.bones, c.weights);
            auto d = engine_descriptor(mesh, pass);
            // specialise changes the descriptor in place, so the copy is needed to tell how many
            // attributes were added.
            auto before = d;
            auto r = qm::M2Extension::material_type().specialise(d, mesh.layout(), 0);
            ASSERT_TRUE(r.ok()) << r.error().to_string();
            EXPECT_EQ(d.vertex.has_def("M2_SKINNED"), c.skinned);
            // Skinning concerns the vertex stage only, so the fragment stage keeps the same
            // defines either way.
            EXPECT_FALSE(d.fragment.has_def("M2_SKINNED"));
            ASSERT_EQ(d.vertex_buffers.size(), 1u);
            const auto& attrs = d.vertex_buffers[0].attributes;
            if (!c.skinned) {
                EXPECT_EQ(attrs.size(), before.vertex_buffers[0].attributes.size());
                continue;
            }
            ASSERT_EQ(attrs.size(), before.vertex_buffers[0].attributes.size() + 2);
            // The two skinning inputs are expected at the end, bones before weights, after
            // whatever the renderer had already requested.
            const auto& bones = attrs[attrs.size() - 2];
            const auto& weights = attrs.back();
            EXPECT_EQ(bones.location, 12u);
            EXPECT_EQ(bones.format, VertexFormat::Uint16x4);
            EXPECT_EQ(weights.location, 13u);
            EXPECT_EQ(weights.format, VertexFormat::Float32x4);
            // The offsets are those of the mesh's interleaved buffer.
            const auto layout = mesh.layout();
            // The offsets are looked up by attribute id, without assuming an order inside the
            // mesh. A wrong offset would feed other vertex data to the shader as bone numbers.
            for (const auto& e : layout.entries()) {
                if (e.attribute.id == qm::ATTRIBUTE_M2_BONES.id) {
                    EXPECT_EQ(bones.offset, e.offset);
                }
                if (e.attribute.id == qm::ATTRIBUTE_M2_WEIGHTS.id) {
                    EXPECT_EQ(weights.offset, e.offset);
                }
            }
        }
    }
}

TEST(MaterialSpecialise, ParticlesReadPositionAloneAndDrawBothFaces) {
    const auto& type = quorvex_render::particle_material::ParticleMaterial::material_type();
    for (PassKind pass : {PassKind::Main, PassKind::Prepass, PassKind::Shadow}) {
        SCOPED_TRACE(int(pass));
        Mesh mesh = test_mesh(true, false, false);
        auto d = engine_descriptor(mesh, pass);
        // Start from back-face culling, so that None at the end must come from specialise and
        // cannot be a default.
        d.cull_mode = CullMode::Back;
        auto r = type.specialise(d, mesh.layout(), 0);
        ASSERT_TRUE(r.ok()) << r.error().to_string();
        ASSERT_EQ(d.vertex_buffers.size(), 1u);
        // The renderer's step asked for position, normal and texture coordinates. The particle
        // type has to replace that list, not add to it.
        ASSERT_EQ(d.vertex_buffers[0].attributes.size(), 1u);
        EXPECT_EQ(d.vertex_buffers[0].attributes[0].location, 0u);
        EXPECT_EQ(d.vertex_buffers[0].attributes[0].format, VertexFormat::Float32x3);
        // The stride stays that of the full interleaved vertex even though only the position is
        // read. A shorter one would take the second position from the first vertex's other data.
        EXPECT_EQ(d.vertex_buffers[0].stride, mesh.layout().stride());
        EXPECT_EQ(d.cull_mode, CullMode::None);
        // With those inputs gone the defines must go as well, or the vertex stage would declare
        // attributes that no buffer supplies.
        EXPECT_FALSE(d.vertex.has_def("VERTEX_NORMALS"));
        EXPECT_FALSE(d.vertex.has_def("VERTEX_UVS"));
        // Only the main pass sets this define; the prepass and the shadow pass must leave it out.
        EXPECT_EQ(d.fragment.has_def("FRAGMENT_STAGE"), pass == PassKind::Main);
    }
    // A mesh without positions cannot feed the particle stage.
    Mesh no_position = test_mesh(false, false, false);
    // The descriptor is built by hand here. Its label is the name that the error message is
    // expected to contain.
    RenderPipelineDescriptor d;
    d.label = "ParticleMaterial";
    auto r = type.specialise(d, no_position.layout(), 0);
    // This must stop the test on failure, because the lines after it read the error.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, RenderErrorKind::MissingVertexAttribute);
    EXPECT_NE(r.error().message.find("ParticleMaterial"), std::string::npos) << r.error().message;
}

TEST(MaterialSampleType, ClassesFollowFormatAndFloat32Filtering) {
    struct Case {
        // Only Rgba32Float appears with both feature settings, since it is the one whose class
        // changes. The integer and depth rows have the feature on, to show that it does not make
        // them filterable.
        ImageFormat format;
        bool filterable32;
        qm::SampleTypeClass want;
    } cases[] = {
        {ImageFormat::Rgba8Srgb, false, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::Rgba8Unorm, false, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::Bc1RgbaSrgb, false, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::Bc3Unorm, false, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::Rgba16Float, false, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::Rgba32Float, false, qm::SampleTypeClass::FloatUnfilterable},
        {ImageFormat::Rgba32Float, true, qm::SampleTypeClass::FloatFilterable},
        {ImageFormat::R32Uint, true, qm::SampleTypeClass::Uint},
        {ImageFormat::Depth32Float, true, qm::SampleTypeClass::Depth},
    };
    for (const auto& c : cases) {
        DeviceFeatures features;
        features.filterable_float32 = c.filterable32;
        // The message prints the format as a number along with the feature flag, which is enough
        // to find the failing row.
        EXPECT_EQ(qm::sample_type_class(c.format, features), c.want) << int(c.format) << " " << c.filterable32;
    }
    // EXPECT_STREQ compares the characters, where EXPECT_EQ would compare two pointers. The names
    // are fixed text, so spacing and braces count.
    EXPECT_STREQ(sample_type_name(SampleType::FloatFilterable), "Float { filterable: true }");
    EXPECT_STREQ(sample_type_name(SampleType::FloatUnfilterable), "Float { filterable: false }");
    EXPECT_STREQ(sample_type_name(SampleType::Uint), "Uint");
    EXPECT_STREQ(sample_type_name(SampleType::Depth), "Depth");
}

}  // namespace
