// Building a loaded tile: chunk meshes, material parameters, alpha images, deep water, the
// placement transforms and the entities build_tile spawns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/command_queue.hpp"
#include "engine/name.hpp"
#include "engine/world.hpp"
#include "quorvex_render/tile.hpp"
#include "quorvex_render/wmo.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::terrain {
namespace {

using namespace tile_test;
namespace render = engine::render;

// A chunk is 8 cells wide, so 8 * S is its far edge and S / 2 the offset of the inner vertices.
constexpr float S = CELL_SIZE;

// Compares each component on its own, so a failure shows which axis is off. The tolerance is
// absolute.
void expect_vec3(glm::vec3 got, glm::vec3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// The 145 vertices come in rows of 9 outer and 8 inner ones, 17 to a pair of rows. Vertex 9 is the
// first inner one, 72 = 4 * 17 + 4 is the middle of the chunk and 144 = 8 * 17 + 8 its last
// corner.
TEST(ChunkMesh, VertexPositionsNormalsAndUvs) {
    adt::Chunk chunk = chunk_at(100.0f, 200.0f, 50.0f);
    // Every vertex gets a height of its own, so a mix-up of rows shows in y: vertex 8 is at 50 + 4
    // = 54 and vertex 144 at 50 + 72 = 122.
    for (uint32_t i = 0; i < adt::CHUNK_VERTICES; ++i) chunk.heights[i] = static_cast<float>(i) * 0.5f;
    chunk.normals[9] = {0.0f, 0.0f, 0.0f};          // zero length: the zero normal
    chunk.normals[16] = {2.0f, 0.0f, 0.0f};         // client +x, normalised
    chunk.normals[144] = {0.0f, 3.0f, 4.0f};
    chunk.normals.resize(144);                       // the last one missing: (0, 0, 1)
    const render::Mesh mesh = chunk_mesh(chunk);
    EXPECT_EQ(mesh.usage, render::RENDER_WORLD);
    const auto positions = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_POSITION.id);
    const auto normals = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_NORMAL.id);
    const auto uvs = attribute_of<glm::vec2>(mesh, render::ATTRIBUTE_UV_0.id);
    ASSERT_EQ(positions.size(), 145u);
    ASSERT_EQ(normals.size(), 145u);
    ASSERT_EQ(uvs.size(), 145u);
    struct Case {
        uint32_t i;
        glm::vec3 position;
        glm::vec3 normal;
        glm::vec2 uv;
    };
    // A client point (x, y, z) becomes (-y, z, -x) in the engine, and client x and y fall along
    // the rows and columns. The corner (100, 200, 50) is therefore (-200, 50, -100). Normals turn
    // the same way, so client +x becomes -z. UVs run from 0 to 1 over the chunk: vertex 16 is 7.5
    // cells in, 7.5 / 8 = 0.9375.
    const Case cases[] = {
        {0, {-200.0f, 50.0f, -100.0f}, {0, 1, 0}, {0, 0}},
        {8, {-(200.0f - 8 * S), 54.0f, -100.0f}, {0, 1, 0}, {1, 0}},
        {9, {-(200.0f - S / 2), 54.5f, -(100.0f - S / 2)}, {0, 0, 0}, {0.0625f, 0.0625f}},
        {16, {-(200.0f - 7 * S - S / 2), 58.0f, -(100.0f - S / 2)}, {0, 0, -1}, {0.9375f, 0.0625f}},
        {72, {-(200.0f - 4 * S), 86.0f, -(100.0f - 4 * S)}, {0, 1, 0}, {0.5f, 0.5f}},
        {144, {-(200.0f - 8 * S), 122.0f, -(100.0f - 8 * S)}, {0, 1, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        expect_vec3(positions[c.i], c.position);
        expect_vec3(normals[c.i], c.normal, 1e-5f);
        EXPECT_NEAR(uvs[c.i].x, c.uv.x, 1e-6f);
        EXPECT_NEAR(uvs[c.i].y, c.uv.y, 1e-6f);
    }
    // (0, 3, 4) / 5 maps to (-0.6, 0.8, 0) on vertex 143.
    chunk.normals.push_back({0.0f, 0.0f, 1.0f});
    chunk.normals[143] = {0.0f, 3.0f, 4.0f};
    expect_vec3(attribute_of<glm::vec3>(chunk_mesh(chunk), render::ATTRIBUTE_NORMAL.id)[143], {-0.6f, 0.8f, 0.0f}, 1e-5f);
    // The range leaves out its end: 140 to 145 is five vertices.
    EXPECT_EQ(chunk_positions(chunk, 140, 145).size(), 5u);
    // Part of the range must give the same positions as the full mesh, counted from the first
    // vertex asked for.
    expect_vec3(chunk_positions(chunk, 144, 145)[0], positions[144]);
}

TEST(ChunkMesh, TrianglesLeaveOutHoles) {
    struct Case {
        uint64_t holes;
        std::size_t indices;
    };
    // A whole chunk has 64 cells of 4 triangles, 64 * 12 = 768 indices. Each set bit takes one
    // cell away, so one hole leaves 756 and all 64 bits leave none.
    for (const Case& c : {Case{0, 768}, Case{1, 756}, Case{~uint64_t{0}, 0}}) {
        adt::Chunk chunk = chunk_at(0, 0, 0);
        chunk.holes = c.holes;
        const render::Mesh mesh = chunk_mesh(chunk);
        EXPECT_EQ(mesh.indices().size(), c.indices) << c.holes;
        // Holes remove indices but not vertices, so vertex numbers mean the same in every chunk.
        EXPECT_EQ(mesh.vertex_count(), 145u);
    }
    // A short height list counts the missing heights as 0.
    adt::Chunk short_heights = chunk_at(0, 0, 7.0f, 2.0f);
    // Heights 0 to 9 remain. Vertex 9 still adds its 2 to the base of 7, while vertex 10 has no
    // height and falls back to the base alone.
    short_heights.heights.resize(10);
    EXPECT_FLOAT_EQ(chunk_positions(short_heights, 9, 11)[0].y, 9.0f);
    EXPECT_FLOAT_EQ(chunk_positions(short_heights, 9, 11)[1].y, 7.0f);
}

// The repeats halve with each step of the texture's scale exponent: 0 gives 8, 1 gives 4, 2 gives
// 2, 3 gives 1, and larger exponents stay at 1. Slots without a layer keep 8 repeats, height scale
// 0 and height offset 1.
TEST(TerrainParamsOfLayers, RepeatsHeightsAndCounts) {
    adt::AdtTex tex;
    tex.diffuse_textures = {1, 2, 3, 4, 5};
    tex.texture_scales = {0, 1, 2, 3, 5};
    tex.height_params = {{0.5f, 0.25f}, {2.0f, 3.0f}, {1.0f, 1.5f}, {4.0f, 0.0f}, {7.0f, 7.0f}};
    struct Case {
        const char* name;
        std::vector<adt::TextureLayer> layers;
        bool height_texturing;
        glm::vec4 repeats, scale, offset;
        uint32_t count;
    };
    // Layers refer to textures by index, and the parameters follow that index, not the layer's
    // position: layer(1) alone puts scale 2 and offset 3 in the first slot. An index outside the
    // tables still counts as a layer but takes the defaults of an unused slot.
    const Case cases[] = {
        {"none", {}, false, glm::vec4(8), glm::vec4(0), glm::vec4(1), 0},
        {"one layer", {layer(1)}, true, {4, 8, 8, 8}, {2, 0, 0, 0}, {3, 1, 1, 1}, 1},
        {"exponent 5 clamps to 3", {layer(4), layer(3)}, false, {1, 1, 8, 8}, {7, 4, 0, 0}, {7, 0, 1, 1}, 2},
        {"five layers use four", {layer(0), layer(1), layer(2), layer(3), layer(4)}, false, {8, 4, 2, 1},
         {0.5f, 2, 1, 4}, {0.25f, 3, 1.5f, 0}, 4},
        {"index outside the tables", {layer(0), layer(9)}, false, {8, 8, 8, 8}, {0.5f, 0, 0, 0}, {0.25f, 1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerrainParams p = terrain_params(c.layers, tex, c.height_texturing);
        EXPECT_EQ(p.repeats, c.repeats);
        EXPECT_EQ(p.height_scale, c.scale);
        EXPECT_EQ(p.height_offset, c.offset);
        EXPECT_EQ(p.layer_count, c.count);
        // The flag alone decides this; it does not depend on how many layers there are.
        EXPECT_EQ(p.height_blend, c.height_texturing ? 1u : 0u);
        EXPECT_EQ(p._pad1, 0u);
        EXPECT_EQ(p._pad2, 0u);
    }
}

TEST(AlphaImageOfLayers, ChannelsLengthsAndSampler) {
    // The maps test the lengths: one is exactly 64 * 64, one longer, whose surplus is dropped, and
    // one of 100 bytes, whose missing pixels read as 0.
    std::vector<uint8_t> ramp(4096), long_map(5000, 9), short_map(100, 200);
    // The values wrap at 256, which makes neighbouring pixels differ: pixel 3 is 21, and the last
    // one is 4095 * 7 = 28665, which leaves 249.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* name;
        std::vector<adt::TextureLayer> layers;
        // (pixel, channel) -> byte
        std::vector<std::tuple<std::size_t, int, uint8_t>> expect;
    };
    // Layers 1 to 3 go to red, green and blue, and the alpha byte is 255. Layer 0 has no channel,
    // since it lies under the others, and a layer without a map leaves its channel at 0.
    const Case cases[] = {
        {"one layer", {layer(0, ramp)}, {{0, 0, 0}, {5, 1, 0}, {4095, 2, 0}, {77, 3, 255}}},
        {"layer 1 in red", {layer(0), layer(1, ramp)}, {{3, 0, 21}, {3, 1, 0}, {4095, 0, uint8_t(4095 * 7)}}},
        {"three maps", {layer(0), layer(1, short_map), layer(2), layer(3, long_map)},
         {{99, 0, 200}, {100, 0, 0}, {50, 1, 0}, {4095, 2, 9}, {4095, 3, 255}}},
        {"a fifth layer is left out", {layer(0), layer(1), layer(2), layer(3), layer(4, ramp)},
         {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const render::Image image = alpha_image(c.layers);
        EXPECT_EQ(image.width, 64u);
        EXPECT_EQ(image.height, 64u);
        EXPECT_EQ(image.format, render::ImageFormat::Rgba8Unorm);
        // A single level: the image has no smaller mips, in keeping with the nearest mipmap filter
        // below.
        ASSERT_EQ(image.levels.size(), 1u);
        ASSERT_EQ(image.levels[0].size(), 16384u);
        // Four bytes to a pixel, so pixel 77, channel 3 is byte 311.
        for (auto [pixel, channel, value] : c.expect)
            EXPECT_EQ(std::to_integer<uint8_t>(image.levels[0][pixel * 4 + channel]), value) << pixel << " " << channel;
        EXPECT_EQ(image.sampler.mag_filter, render::FilterMode::Linear);
        EXPECT_EQ(image.sampler.min_filter, render::FilterMode::Linear);
        EXPECT_EQ(image.sampler.mipmap_filter, render::FilterMode::Nearest);
        // Clamping keeps the linear filter from mixing in weights from the opposite edge, which
        // would show as seams along the chunk borders.
        EXPECT_EQ(image.sampler.address_u, render::AddressMode::ClampToEdge);
        EXPECT_EQ(image.sampler.address_v, render::AddressMode::ClampToEdge);
        EXPECT_EQ(image.sampler.anisotropy, 1.0f);
        EXPECT_EQ(image.validate(), "");
    }
}

// A cell is deep when a liquid over it is at least 30 above the highest point of the whole chunk,
// not of the cell. With the top at 15 the limit is 45, and 45 itself still counts.
TEST(DeepWater, CellsUnderLiquidsThirtyAboveTheTop) {
    adt::Chunk chunk = chunk_at(0, 0, 10.0f, 0.0f, 3, 2);  // index 2 * 16 + 3 = 35
    // One raised vertex sets the top: 10 + 5 = 15, although the rest of the chunk is at 10.
    chunk.heights[20] = 5.0f;
    const float top = chunk_top(chunk);
    EXPECT_FLOAT_EQ(top, 15.0f);
    struct Case {
        const char* name;
        std::vector<adt::LiquidInstance> liquids;
        std::size_t deep;
        std::vector<std::size_t> cells;  // some cells that are deep
    };
    std::vector<uint8_t> checker(64);
    // Odd cells are present and even ones are not, which makes 32 of the 64.
    for (std::size_t i = 0; i < 64; ++i) checker[i] = (i % 2) ? 1 : 0;
    // The rectangle starts at column 2 of row 3 and is two cells wide, so cells 26 and 27 are
    // deep. An empty presence list means that the whole rectangle is there, but in a list that is
    // too short the cells past its end are absent.
    const Case cases[] = {
        {"whole chunk exactly 30 above", {liquid_at(35, 45.0f, 0, 0, 8, 8)}, 64, {0, 63}},
        {"just below", {liquid_at(35, 44.99f, 0, 0, 8, 8)}, 0, {}},
        {"another chunk", {liquid_at(34, 100.0f, 0, 0, 8, 8)}, 0, {}},
        {"a rectangle", {liquid_at(35, 50.0f, 2, 3, 2, 1)}, 2, {3 * 8 + 2, 3 * 8 + 3}},
        {"bytes other than 1", {liquid_at(35, 50.0f, 0, 0, 8, 8, checker)}, 32, {1, 63}},
        {"width 0", {liquid_at(35, 50.0f, 0, 0, 0, 8)}, 0, {}},
        {"short presence list", {liquid_at(35, 50.0f, 0, 0, 8, 8, {1, 1, 1})}, 3, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto deep = deep_cells(chunk, top, c.liquids);
        EXPECT_EQ(static_cast<std::size_t>(std::count(deep.begin(), deep.end(), true)), c.deep);
        for (std::size_t cell : c.cells) EXPECT_TRUE(deep[cell]) << cell;
    }
}

// The rotation of a placement as the engine's rotations about its axes compose it.
glm::quat turn(float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), axis); }

// The position loses 17066.666 in x and z and keeps its height: 17000 becomes -66.666 and 17100
// becomes 33.334. The rotation turns by ry + 180 about y, then by -rx about x and -rz about z,
// multiplied in that order; another order would differ once two angles are set.
TEST(Placements, TransformsOfPositionsAnglesAndScales) {
    const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    struct Case {
        const char* name;
        adt::Placement p;
        glm::vec3 translation;
        glm::quat rotation;
        float scale;
    };
    auto placement = [](glm::vec3 pos, glm::vec3 rot, float scale) {
        adt::Placement p;
        p.position = {pos.x, pos.y, pos.z};
        p.rotation = {rot.x, rot.y, rot.z};
        p.scale = scale;
        return p;
    };
    const Case cases[] = {
        {"map centre, no rotation", placement({17066.666f, 50, 17066.666f}, {0, 0, 0}, 1), {0, 50, 0}, turn(180, Y), 1},
        {"ry 90 is 270 about y", placement({17066.666f, 0, 17066.666f}, {0, 90, 0}, 1), {0, 0, 0}, turn(270, Y), 1},
        {"half scale", placement({17000, 1, 17100}, {0, 0, 0}, 0.5f), {-66.666f, 1, 33.334f}, turn(180, Y), 0.5f},
        {"all three angles", placement({0, 0, 0}, {30, 45, 60}, 2),
         {-17066.666f, 0, -17066.666f}, turn(225, Y) * turn(-30, X) * turn(-60, Z), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::Transform t = placement_transform(c.p);
        expect_vec3(t.translation, c.translation, 2e-3f);
        expect_vec3(t.scale, glm::vec3(c.scale), 1e-5f);
        // A quaternion and its negative are the same rotation, so only the size of the dot product
        // matters; it is 1 when the two agree.
        EXPECT_NEAR(std::abs(glm::dot(t.rotation, c.rotation)), 1.0f, 1e-5f);
    }
}

// A tile with two chunks (the second under deep water), textures and placements, built into a
// world with stand-alone stores.
struct Built {
    engine::World world;
    render::Assets<render::Mesh> meshes;
    render::Assets<render::Material> materials;
    render::Assets<render::Image> images;
    spawn::SharedModelAssets shared;
    BuiltTile tile;

    // build_tile only queues its commands. The world has no root, chunks or requests to look at
    // until the queue is applied, and a command that fails there fails the test.
    void build(const LoadedTile& loaded, bool objects) {
        engine::CommandQueue queue;
        engine::Commands cmds(world, queue);
        tile = build_tile(cmds, meshes, materials, images, shared, loaded, objects);
        std::vector<std::string> failures;
        queue.apply(world, [&](const auto& e, std::string_view name) { failures.push_back(std::string(name) + e.to_string()); });
        EXPECT_TRUE(failures.empty());
    }
    std::vector<engine::Entity> children() {
        const auto* kids = world.get<engine::Children>(tile.root);
        // A root that never got a child has no Children component, which reads here as an empty
        // list.
        return kids ? kids->list : std::vector<engine::Entity>{};
    }
};

// The smallest texture that counts as decoded: one pixel, one mip level, repeating in both
// directions.
model::ModelTexture texture(uint32_t id) {
    model::ModelTexture t;
    t.file_data_id = id;
    t.width = t.height = 1;
    t.mips = {{10, 20, 30, 255}};
    t.wrap_s = t.wrap_t = true;
    return t;
}

// One tile that reaches many branches: a chunk hidden by water, a diffuse texture that is listed
// but not decoded, a height texture with id 0, and the same doodad placed twice.
LoadedTile two_chunk_tile() {
    LoadedTile tile;
    tile.map = "testmap";
    tile.x = 31;
    tile.y = 40;
    // The second chunk has index 1 * 16 + 0 = 16, which is the chunk the liquid below names.
    tile.root.chunks = {chunk_at(0, 0, 10.0f, 0.0f, 0, 0), chunk_at(-CHUNK_SIZE, 0, 20.0f, 4.0f, 0, 1)};
    tile.root.liquids = {liquid_at(16, 60.0f, 0, 0, 8, 8)};  // 36 above chunk 1's top of 24
    tile.tex.diffuse_textures = {500, 501};
    tile.tex.height_textures = {0, 600};
    tile.tex.texture_scales = {0, 2};
    tile.tex.height_params = {{0, 1}, {0, 1}};
    std::vector<uint8_t> half(4096, 128);
    // One list of layers for each chunk, in the order of the root's chunks.
    tile.tex.chunks = {{layer(0), layer(1, half)}, {layer(0)}};
    tile.textures.emplace(500, texture(500));
    tile.textures.emplace(600, texture(600));  // 501 failed to decode
    tile.height_texturing = true;
    adt::Placement doodad;
    doodad.file_data_id = 7001;
    doodad.position = {17066.666f, 5, 17066.666f};
    // An exact duplicate: each placement gets an entity of its own, so 7001 is expected twice.
    adt::Placement twice = doodad;
    adt::Placement wmo;
    wmo.file_data_id = 8001;
    wmo.doodad_set = 3;
    tile.obj.doodads = {doodad, twice};
    tile.obj.map_objects = {wmo};
    return tile;
}

TEST(BuildTile, ChunksMaterialsAndCentre) {
    Built b;
    b.build(two_chunk_tile(), false);
    ASSERT_TRUE(b.world.contains(b.tile.root));
    const auto* name = b.world.get<engine::Name>(b.tile.root);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "terrain testmap_31_40");
    // The root does not move anything: chunk vertices and placements are already in the request's
    // space, so an offset here would be added on top.
    EXPECT_EQ(*b.world.get<engine::Transform>(b.tile.root), engine::Transform{});
    // The second chunk is completely under deep water: one chunk entity, but both centres count.
    const auto kids = b.children();
    ASSERT_EQ(kids.size(), 1u);
    // The mean of both centres is (16.67, 17, 33.33): the heights 10 and 24 average to 17, and z
    // averages 16.67 and 50. Counting only the visible chunk would give (16.67, 10, 16.67).
    expect_vec3(b.tile.center, (glm::vec3(16.666666f, 10.0f, 16.666666f) + glm::vec3(16.666666f, 24.0f, 50.0f)) / 2.0f);

    const engine::Entity chunk = kids[0];
    EXPECT_EQ(b.world.get<engine::Transform>(chunk), nullptr);
    const auto* mesh = b.world.get<render::Mesh3d>(chunk);
    const auto* mat = b.world.get<render::MeshMaterial3d>(chunk);
    ASSERT_TRUE(mesh && mat);
    EXPECT_EQ(b.meshes.get(mesh->handle)->usage, render::RENDER_WORLD);
    const render::Material* material = b.materials.get(mat->handle);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->base.perceptual_roughness, 1.0f);
    EXPECT_EQ(material->base.reflectance, 0.1f);
    // The base material carries no texture of its own; the layers are held by the extension.
    EXPECT_FALSE(material->base.base_color_texture.valid());
    auto* ext = material->extension_as<TerrainExtension>();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->params.layer_count, 2u);
    // The exponents 0 and 2 give 8 and 2 repeats; the two unused slots stay at 8.
    EXPECT_EQ(ext->params.repeats, glm::vec4(8, 2, 8, 8));
    EXPECT_EQ(ext->params.height_blend, 1u);
    // Layer 1's diffuse texture did not decode: no handle, its parameters still set.
    EXPECT_TRUE(ext->layer0.valid());
    EXPECT_FALSE(ext->layer1.valid());
    EXPECT_FALSE(ext->height0.valid());  // height id 0
    EXPECT_TRUE(ext->height1.valid());
    // The tile's textures go through the shared table, so the material holds the same handle that
    // others find there under this key.
    EXPECT_EQ(ext->layer0, b.shared.images.at(spawn::TextureKey{500, 1, 1}));
    const render::Image* alpha = b.images.get(ext->alpha);
    ASSERT_NE(alpha, nullptr);
    // Red holds the weight of layer 1, which is 128 over the whole chunk.
    EXPECT_EQ(std::to_integer<int>(alpha->levels[0][0]), 128);
    EXPECT_TRUE(b.shared.images.contains(spawn::TextureKey{600, 1, 1}));
}

// Chunks with equal weights share one alpha image (a tile of one-layer chunks needs a single
// one); chunks with other weights keep their own, with their own contents.
TEST(BuildTile, ChunksWithEqualWeightsShareOneAlphaImage) {
    LoadedTile tile;
    std::vector<uint8_t> half(4096, 128), quarter(4096, 64);
    for (uint32_t i = 0; i < 6; ++i) tile.root.chunks.push_back(chunk_at(-CHUNK_SIZE * i, 0, 10.0f, 0.0f, i, 0));
    tile.tex.diffuse_textures = {500, 501};
    // Six chunks with four different sets of weights: base only (0 and 2), half (1 and 3), quarter
    // (4), and half in two layers (5). The last differs from chunk 1 only in green, so comparing
    // the first map alone would wrongly join them.
    tile.tex.chunks = {{layer(0)},          {layer(0), layer(1, half)}, {layer(0)},
                       {layer(0), layer(1, half)}, {layer(0), layer(1, quarter)}, {layer(0), layer(1, half), layer(1, half)}};
    Built b;
    b.build(tile, false);
    const auto kids = b.children();
    ASSERT_EQ(kids.size(), 6u);
    std::vector<render::Handle<render::Image>> alpha;
    for (engine::Entity e : kids)
        alpha.push_back(b.materials.get(b.world.get<render::MeshMaterial3d>(e)->handle)->extension_as<TerrainExtension>()->alpha);
    EXPECT_EQ(alpha[0], alpha[2]);
    EXPECT_EQ(alpha[1], alpha[3]);
    EXPECT_NE(alpha[0], alpha[1]);
    EXPECT_NE(alpha[1], alpha[4]);
    EXPECT_NE(alpha[1], alpha[5]);
    // No textures are in the loaded tile, so the store holds alpha images and nothing else.
    EXPECT_EQ(b.images.size(), 4u);
    struct Want {
        std::size_t chunk;
        int r, g, a;
    };
    for (const Want& w : {Want{0, 0, 0, 255}, Want{1, 128, 0, 255}, Want{4, 64, 0, 255}, Want{5, 128, 128, 255}}) {
        SCOPED_TRACE(w.chunk);
        const render::Image* image = b.images.get(alpha[w.chunk]);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->levels.size(), 1u);
        ASSERT_EQ(image->levels[0].size(), ALPHA_SIZE * ALPHA_SIZE * 4);
        // The last pixel is at byte 4095 * 4 = 16380. Reading it shows that the weights reach the
        // end of the image and are not just set at its start.
        const std::size_t last = (ALPHA_SIZE * ALPHA_SIZE - 1) * 4;
        EXPECT_EQ(std::to_integer<int>(image->levels[0][last + 0]), w.r);
        EXPECT_EQ(std::to_integer<int>(image->levels[0][last + 1]), w.g);
        EXPECT_EQ(std::to_integer<int>(image->levels[0][last + 3]), w.a);
    }
}

// The same tile is built with and without objects, so any difference comes from the flag alone.
TEST(BuildTile, PlacementsOnlyWithObjects) {
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects);
        Built b;
        b.build(two_chunk_tile(), objects);
        std::vector<uint32_t> models, wmos;
        for (engine::Entity e : b.children()) {
            if (const auto* r = b.world.get<loading::ModelRequest>(e)) {
                ASSERT_TRUE(std::holds_alternative<loading::ModelRequest::M2>(r->value));
                // Doodads are queued before map objects, so no map object may have been seen when
                // a doodad turns up.
                EXPECT_TRUE(wmos.empty()) << "doodads come first";
                models.push_back(std::get<loading::ModelRequest::M2>(r->value).file_data_id);
                // 17066.666 in the file is the map's centre, so only the height of 5 is left.
                expect_vec3(b.world.get<engine::Transform>(e)->translation, {0, 5, 0});
            }
            if (const auto* w = b.world.get<wmo::WmoRequest>(e)) {
                wmos.push_back(w->file_id);
                EXPECT_EQ(w->doodad_sets, std::vector<uint64_t>{3});
                ASSERT_NE(b.world.get<engine::Transform>(e), nullptr);
            }
        }
        EXPECT_EQ(models, objects ? std::vector<uint32_t>({7001, 7001}) : std::vector<uint32_t>{});
        EXPECT_EQ(wmos, objects ? std::vector<uint32_t>({8001}) : std::vector<uint32_t>{});
        // One visible chunk, two doodads and one map object make 4. The chunk under deep water has
        // no entity in either case.
        EXPECT_EQ(b.children().size(), objects ? 4u : 1u);
    }
}

// With no chunks there is nothing to average, so the centre has to be set to the origin instead of
// dividing by zero. The root is still spawned and named, and it stays without children even though
// objects are asked for.
TEST(BuildTile, NoChunksCentresOnTheOrigin) {
    Built b;
    LoadedTile empty;
    empty.map = "m";
    b.build(empty, true);
    EXPECT_EQ(b.tile.center, glm::vec3(0.0f));
    EXPECT_TRUE(b.children().empty());
    EXPECT_EQ(b.world.get<engine::Name>(b.tile.root)->text, "terrain m_0_0");
}

TEST(BuildTile, LiquidSurfacesOfKnownChunksAndTypes) {
    Built b;
    LoadedTile tile;
    // 1 * 16 + 2 = 18, so the liquids at 18 lie over this chunk, while the one at 19 has none
    // under it.
    tile.root.chunks = {chunk_at(0, 0, 0.0f, 0.0f, 2, 1)};  // index 18
    tile.root.liquids = {liquid_at(18, 1.0f, 0, 0, 2, 2), liquid_at(18, 2.0f, 4, 4, 1, 1),
                         liquid_at(18, 1.0f, 0, 0, 1, 1), liquid_at(19, 1.0f, 0, 0, 1, 1),
                         liquid_at(18, 1.0f, 0, 0, 2, 1, {0, 0})};
    tile.root.liquids[2].liquid_type = 5;  // no such type
    quorvex_data::LiquidTypeInfo water;
    water.id = 0;
    // Id 0 is the type that the surfaces carry unless set otherwise, as is done for the third one.
    tile.liquid_types.emplace(0, water);
    b.build(tile, false);
    liquid::LiquidLooks looks;
    engine::CommandQueue queue;
    engine::Commands cmds(b.world, queue);
    // Liquids are a second pass under the root that build_tile made, so that first queue must
    // already have been applied. This pass has its own queue, which must be applied before its
    // surfaces can be found.
    spawn_tile_liquids(cmds, b.meshes, b.materials, looks, loading::OpenedInstall{}, tile, b.tile.root);
    queue.apply(b.world, [](const auto&, std::string_view) {});
    // The first two share the type's material; the unknown type, the missing chunk and the
    // instance without a present cell spawn nothing.
    std::vector<engine::Entity> surfaces;
    for (engine::Entity e : b.children())
        if (b.world.has<render::NotShadowCaster>(e)) surfaces.push_back(e);
    ASSERT_EQ(surfaces.size(), 2u);
    // Two surfaces of one type share a single material, so a change to it, such as a new sparkle
    // frame, reaches both.
    EXPECT_EQ(b.world.get<render::MeshMaterial3d>(surfaces[0])->handle,
              b.world.get<render::MeshMaterial3d>(surfaces[1])->handle);
    EXPECT_EQ(*b.world.get<engine::Transform>(surfaces[0]), engine::Transform{});
    EXPECT_EQ(looks.materials.size(), 1u);
    // The first surface is 2 by 2 cells, which takes 3 * 3 = 9 corner vertices.
    EXPECT_EQ(b.meshes.get(b.world.get<render::Mesh3d>(surfaces[0])->handle)->vertex_count(), 9u);
}

}  // namespace
}  // namespace quorvex_render::terrain
