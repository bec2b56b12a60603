/*
 * Loads a terrain tile off the main thread and builds its entities. load_tile reads the map's WDT
 * and the tile's root, texture and object files, decodes the textures and looks up the liquid
 * data, without touching the world. terrain_tiles starts that work for new requests, polls it, and
 * for a finished tile fills the height and water tables before build_tile and spawn_tile_liquids
 * create meshes, materials and object requests. The request entity's bits are the tile's key in
 * those tables, and forget_removed_tiles uses the same key to take the heights out again.
 */
#include "quorvex_render/tile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_set>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/name.hpp"
#include "log.hpp"
#include "quorvex_render/wmo.hpp"

namespace quorvex_render::terrain {

namespace adt = quorvex_formats::adt;
namespace render = engine::render;
using model::LoadError;

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::terrain"); }

// An id of 0 stands for "no file id", on which read_tile_file goes by path instead.
uint32_t file_of(const quorvex_formats::wdt::TileFiles& entry, TileFile which) {
    switch (which) {
        case TileFile::Root: return entry.root;
        case TileFile::Obj0: return entry.obj0;
        case TileFile::Tex0: return entry.tex0;
    }
    return 0;
}

// Puts the low byte first, the order in which block-compressed textures store their colours.
uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// An RGB565 colour widened to 0..255 per channel.
glm::vec3 widen_565(uint16_t c) {
    // Five bits reach 31 and six reach 63, so a full channel comes out as 255 whichever width it
    // has.
    return {static_cast<float>((c >> 11) & 31) * 255.0f / 31.0f, static_cast<float>((c >> 5) & 63) * 255.0f / 63.0f,
            static_cast<float>(c & 31) * 255.0f / 31.0f};
}

// The static empty list lets a chunk without texture data be passed by reference like the others.
const std::vector<adt::TextureLayer>& layers_of(const adt::AdtTex& tex, std::size_t n) {
    static const std::vector<adt::TextureLayer> none;
    return n < tex.chunks.size() ? tex.chunks[n] : none;
}

// Where vertex i lies in the chunk grid: 17 per double row, 9 outer then 8 inner vertices.
struct GridPlace {
    float column;    // c: the outer column, or the inner vertex's cell column
    float inner;     // 1 for the inner vertices between two outer rows
    float half_row;  // 2q + inner: the row in half cells
};
GridPlace grid_place(uint32_t i) {
    // Vertex 4 is outer column 4 of row 0. Vertex 9 is the first inner one, half a cell in, with
    // half_row 1. Vertex 17 starts the next outer row, with half_row 2.
    const uint32_t q = i / 17, k = i % 17;
    const float inner = k >= 9 ? 1.0f : 0.0f;
    return {static_cast<float>(k >= 9 ? k - 9 : k), inner, 2.0f * static_cast<float>(q) + inner};
}

// Heights are offsets from the chunk's base, so a vertex beyond the list lies at base height.
float height_of(const adt::Chunk& chunk, std::size_t i) { return i < chunk.heights.size() ? chunk.heights[i] : 0.0f; }

}  // namespace

std::optional<quorvex_formats::wdt::TileFiles> tile_entry(const quorvex_formats::wdt::Wdt& wdt, int32_t x, int32_t y) {
    // Outside 0..63 the index would name another tile's entry (x = 64 is tile (0, y + 1)).
    if (x < 0 || x > 63 || y < 0 || y > 63) return std::nullopt;
    // Entries run row by row: x = 3, y = 2 is index 131. A root id of 0 in the entry means that
    // the table names no tile there.
    const std::size_t index = static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x);
    if (index >= wdt.tiles.size() || wdt.tiles[index].root == 0) return std::nullopt;
    return wdt.tiles[index];
}

// Reads by file id where the WDT entry has one and by path otherwise. The path is formed in both
// cases because it also names the file in the error.
model::LoadResult<std::vector<uint8_t>> read_tile_file(const std::optional<quorvex_formats::wdt::TileFiles>& entry,
                                                       const quorvex_casc::casc::Storage& storage,
                                                       const std::string& tile_name, TileFile which,
                                                       std::string_view suffix) {
    std::string path = fmt::format("{}{}.adt", tile_name, suffix);
    const uint32_t id = entry ? file_of(*entry, which) : 0;
    auto bytes = id != 0 ? storage.read(id) : storage.read_path(path);
    if (!bytes) return platform::err(LoadError::read(std::move(path), bytes.error()));
    return std::move(*bytes);
}

LoadError parse_error(std::string_view part, quorvex_formats::Error error) {
    return LoadError::parse(std::string(part), std::move(error));
}

// Gives a rough mean colour from a small mip level rather than the full image, or none when that
// level holds no complete pixel or block.
std::optional<Colour> average_colour(const model::ModelTexture& texture) {
    if (texture.mips.empty()) return std::nullopt;
    const uint32_t larger = std::max(texture.width, texture.height);
    // Aims for the level whose longer side is about 16: for 256 the quotient is 16, bit_width
    // gives 5 and the level is 4. Textures below 32 use level 0, and a short mip chain uses its
    // last level.
    const uint32_t steps = std::max(1u, larger / 16);
    const std::size_t level = std::min<std::size_t>(texture.mips.size() - 1, std::bit_width(steps) - 1);
    const std::vector<uint8_t>& data = texture.mips[level];
    glm::dvec3 sum(0.0);
    std::size_t samples = 0;
    if (texture.format >= 1 && texture.format <= 3) {
        const std::size_t block = texture.format == 1 ? 8 : 16;
        // BC1 blocks are 8 bytes and begin with their two end colours. BC2 and BC3 blocks are 16
        // bytes with 8 bytes of alpha first, so their colours start at 8.
        const std::size_t at = texture.format == 1 ? 0 : 8;
        for (std::size_t b = 0; b + block <= data.size(); b += block) {
            // The midpoint of the end colours stands for the whole block, which spares decoding
            // its 16 pixels.
            const glm::vec3 mid = (widen_565(load_u16(&data[b + at])) + widen_565(load_u16(&data[b + at + 2]))) * 0.5f;
            sum += glm::dvec3(mid);
            ++samples;
        }
    } else {
        for (std::size_t p = 0; p + 4 <= data.size(); p += 4) {
            sum += glm::dvec3(data[p], data[p + 1], data[p + 2]);
            ++samples;
        }
    }
    if (samples == 0) return std::nullopt;
    const glm::dvec3 mean = sum / static_cast<double>(samples);
    Colour c{};
    for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(std::clamp(mean[k], 0.0, 255.0));
    return c;
}

// Fails when the WDT, the root or the texture file cannot be read or parsed. Textures and liquid
// rows that cannot be loaded are logged and left out, so users of the tile must expect gaps in
// those tables.
model::LoadResult<LoadedTile> load_tile(const quorvex_data::GameData& data, const model::CacheFolder& cache,
                                        const std::string& map, int32_t x, int32_t y) {
    const quorvex_casc::casc::Storage& storage = data.storage();
    const std::string base = fmt::format("world/maps/{}/{}", map, map);
    std::string wdt_path = fmt::format("{}.wdt", base);
    auto wdt_bytes = storage.read_path(wdt_path);
    if (!wdt_bytes) return platform::err(LoadError::read(std::move(wdt_path), wdt_bytes.error()));
    auto wdt = quorvex_formats::wdt::Wdt::parse(*wdt_bytes);
    if (!wdt) return platform::err(LoadError::parse("WDT", wdt.error()));
    const uint32_t flags = wdt->flags;

    const std::string tile_name = fmt::format("{}_{}_{}", base, x, y);
    const auto entry = tile_entry(*wdt, x, y);
    LoadedTile tile;
    tile.map = map;
    tile.x = x;
    tile.y = y;
    tile.height_texturing = (flags & WDT_HEIGHT_TEXTURES) != 0;

    auto root_bytes = read_tile_file(entry, storage, tile_name, TileFile::Root, "");
    if (!root_bytes) return platform::err(std::move(root_bytes).error());
    auto root = adt::AdtRoot::parse(*root_bytes);
    if (!root) return platform::err(LoadError::parse(tile_name, root.error()));
    tile.root = std::move(*root);

    auto tex_bytes = read_tile_file(entry, storage, tile_name, TileFile::Tex0, "_tex0");
    if (!tex_bytes) return platform::err(std::move(tex_bytes).error());
    // The alpha layout is a property of the map, not of the tile, so the WDT flags must be known
    // before this parse.
    auto tex = adt::AdtTex::parse(*tex_bytes, (flags & quorvex_formats::wdt::BIG_ALPHA_FLAGS) != 0);
    if (!tex) return platform::err(parse_error("tex0", tex.error()));
    tile.tex = std::move(*tex);

    auto obj_bytes = read_tile_file(entry, storage, tile_name, TileFile::Obj0, "_obj0");
    // A tile without a readable object file is still loaded, just without placements. One that is
    // read but does not parse fails the tile.
    if (!obj_bytes) {
        log()->warn("{}", obj_bytes.error().to_string());
    } else {
        auto obj = adt::AdtObj::parse(*obj_bytes, [&storage](std::string_view path) { return storage.file_data_id(path); });
        if (!obj) return platform::err(parse_error("obj0", obj.error()));
        tile.obj = std::move(*obj);
        if (!tile.obj.missing.empty())
            log()->warn("{}: {} placements name files missing from the listfile", tile_name, tile.obj.missing.size());
    }

    // Each file decoded once, diffuse first; height textures only where the map uses them.
    std::unordered_set<uint32_t> tried;
    auto decode = [&](uint32_t id) {
        // The id is marked before loading, so a texture that fails is tried and logged once even
        // if both lists name it. Id 0 means no texture.
        if (id == 0 || !tried.insert(id).second) return;
        auto texture = model::texture_by_file(storage, cache, id);
        if (!texture) {
            log()->warn("{}: texture {}: {}", tile_name, id, texture.error().to_string());
            return;
        }
        // Ground textures repeat several times across a chunk, so they must wrap in both
        // directions.
        texture->wrap_s = texture->wrap_t = true;
        // The colour has to be taken before the next line moves the texture away. insert_tile
        // later uses it for the ground colours.
        if (auto colour = average_colour(*texture)) tile.colors[id] = *colour;
        tile.textures.emplace(id, std::move(*texture));
    };
    for (uint32_t id : tile.tex.diffuse_textures) decode(id);
    if (tile.height_texturing)
        for (uint32_t id : tile.tex.height_textures) decode(id);

    std::unordered_set<uint16_t> types_tried;
    std::unordered_map<uint16_t, std::optional<uint8_t>> object_formats;  // none: the object has no row
    for (const adt::LiquidInstance& instance : tile.root.liquids) {
        const uint16_t t = instance.liquid_type, o = instance.liquid_object;
        // The type is marked as tried before the lookup, so an unknown one gives a single warning
        // however many instances use it.
        if (types_tried.insert(t).second) {
            auto info = quorvex_data::liquid_type(data, t);
            if (info) tile.liquid_types.emplace(t, std::move(*info));
            else log()->warn("{}: {}", tile_name, info.error().to_string());
        }
        // The entry starts empty and stays so if the lookup fails, which also records the failure
        // and prevents a second try.
        auto [object, fresh] = object_formats.try_emplace(o);
        if (fresh) {
            auto format = quorvex_data::liquid_vertex_format(data, o);
            if (format) object->second = *format;
            else log()->debug("{}: {}", tile_name, format.error().to_string());
        }
        // Without the object's row the type's layout stands in, so the type is part of the key.
        uint8_t format = 0;
        if (object->second) {
            format = *object->second;
        } else if (auto type = tile.liquid_types.find(t); type != tile.liquid_types.end()) {
            format = type->second.vertex_format;
        }
        tile.liquid_formats.emplace(water::LiquidLayoutKey{o, t}, format);
    }
    return tile;
}

// The body of the background task: it turns a load error into text, the form in which
// terrain_tiles logs it and attaches it to the request.
TileOutcome tile_task(const std::shared_ptr<quorvex_data::GameData>& data, const model::CacheFolder& cache,
                      const std::string& map, int32_t x, int32_t y) {
    auto tile = load_tile(*data, cache, map, x, y);
    if (!tile) return platform::err(tile.error().to_string());
    return std::move(*tile);
}

// --- building ---

std::vector<glm::vec3> chunk_positions(const adt::Chunk& chunk, uint32_t begin, uint32_t end) {
    std::vector<glm::vec3> out;
    // The range is half open, and one with end at or below begin gives an empty list; the test
    // keeps the unsigned difference from wrapping.
    if (end > begin) out.reserve(end - begin);
    const float X = chunk.position[0], Y = chunk.position[1], Z = chunk.position[2];
    for (uint32_t i = begin; i < end; ++i) {
        const GridPlace g = grid_place(i);
        // World x is the negated second chunk axis and world z the negated first, with height on
        // y. Vertex 9 has column 0, inner 1 and half_row 1, so it lies half a cell from the corner
        // both ways.
        out.emplace_back(-(Y - g.column * CELL_SIZE - g.inner * CELL_SIZE / 2.0f), Z + height_of(chunk, i),
                         -(X - g.half_row * CELL_SIZE / 2.0f));
    }
    return out;
}

render::Mesh chunk_mesh(const adt::Chunk& chunk) {
    constexpr uint32_t N = adt::CHUNK_VERTICES;
    const std::vector<glm::vec3> positions = chunk_positions(chunk, 0, N);
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    normals.reserve(N);
    uvs.reserve(N);
    for (uint32_t i = 0; i < N; ++i) {
        // A vertex without a stored normal points straight up, which is +z in chunk axes and
        // becomes (0, 1, 0) after the swap below.
        const glm::vec3 n = i < chunk.normals.size() ? glm::vec3(chunk.normals[i][0], chunk.normals[i][1], chunk.normals[i][2])
                                                     : glm::vec3(0.0f, 0.0f, 1.0f);
        // A zero-length normal makes inv infinite; the check then gives a zero vector, where
        // multiplying would give NaN.
        const float inv = 1.0f / glm::length(n);
        const glm::vec3 unit = inv > 0.0f && std::isfinite(inv) ? n * inv : glm::vec3(0.0f);
        normals.emplace_back(-unit.y, unit.z, -unit.x);
        const GridPlace g = grid_place(i);
        // Maps the chunk to 0..1: outer column 8 gives 8 * 0.125 = 1 and the last row, half_row
        // 16, gives 16 * 0.0625 = 1. Texture repeats are a matter for terrain_params.
        uvs.emplace_back((g.column + 0.5f * g.inner) * 0.125f, g.half_row * 0.0625f);
    }
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.set_indices(chunk.triangle_indices());
    mesh.usage = render::RENDER_WORLD;
    return mesh;
}

float chunk_top(const adt::Chunk& chunk) {
    // Starts at minus infinity, so a chunk that lies wholly below 0 still reports its own highest
    // vertex.
    float top = -INFINITY;
    for (uint32_t i = 0; i < adt::CHUNK_VERTICES; ++i) top = std::max(top, chunk.position[2] + height_of(chunk, i));
    return top;
}

// Marks the cells of the 8 x 8 grid where water stands at least DEEP_WATER above the chunk's
// highest ground. build_tile leaves out the ground of a chunk in which all 64 are marked.
std::array<bool, 64> deep_cells(const adt::Chunk& chunk, float top, const std::vector<adt::LiquidInstance>& liquids) {
    std::array<bool, 64> deep{};
    const uint32_t index = chunk.index_y * 16 + chunk.index_x;
    for (const adt::LiquidInstance& l : liquids) {
        // Compares the lowest water with the highest ground, so one shallow spot rules the
        // instance out. The negated >= also turns away a NaN height.
        if (l.chunk != index || !(l.min_height >= top + DEEP_WATER) || l.width == 0 || l.height == 0) continue;
        for (uint32_t r = 0; r < l.height; ++r) {
            for (uint32_t c = 0; c < l.width; ++c) {
                // An instance covers a rectangle that starts at (x, y) within the chunk; parts
                // beyond the 8 x 8 grid are skipped, as they would index outside deep or wrap into
                // the next row.
                if (l.y + r >= 8 || l.x + c >= 8) continue;
                const std::size_t p = std::size_t{r} * l.width + c;
                // With x = 2, y = 1 and width 3, the cell r = 1, c = 2 reads exists[5] and sets
                // deep[2 * 8 + 4 = 20]. Cells without an exists entry stay unmarked.
                if (p < l.exists.size() && l.exists[p] == 1) deep[(l.y + r) * 8 + (l.x + c)] = true;
            }
        }
    }
    return deep;
}

// Fills the values for up to four layers. Unused layers, and layers whose texture has no entry in
// the tile's lists, keep the defaults set first: 8 repeats, height scale 0 and height offset 1.
TerrainParams terrain_params(const std::vector<adt::TextureLayer>& layers, const adt::AdtTex& tex,
                             bool height_texturing) {
    TerrainParams p;
    p.repeats = glm::vec4(8.0f);
    p.height_scale = glm::vec4(0.0f);
    p.height_offset = glm::vec4(1.0f);
    const std::size_t used = std::min<std::size_t>(layers.size(), 4);
    for (std::size_t k = 0; k < used; ++k) {
        const uint32_t t = layers[k].texture;
        // The scale is an exponent: 0 gives 8 repeats per chunk, 1 gives 4 and 3 gives 1. The cap
        // at 3 keeps the shift small and the repeats at 1 or more.
        const uint32_t e = t < tex.texture_scales.size() ? std::min(tex.texture_scales[t], 3u) : 0u;
        p.repeats[static_cast<int>(k)] = 8.0f / static_cast<float>(1u << e);
        if (t < tex.height_params.size()) {
            p.height_scale[static_cast<int>(k)] = tex.height_params[t].first;
            p.height_offset[static_cast<int>(k)] = tex.height_params[t].second;
        }
    }
    p.layer_count = static_cast<uint32_t>(used);
    p.height_blend = height_texturing ? 1 : 0;
    // Zeroed so that the block holds no undefined bytes.
    p._pad1 = p._pad2 = 0;
    return p;
}

// Packs the weights of layers 1 to 3 into red, green and blue; the base layer has no map of its
// own. A layer without a map stays at 0, and alpha is a constant 255.
render::Image alpha_image(const std::vector<adt::TextureLayer>& layers) {
    std::vector<std::byte> pixels(ALPHA_SIZE * ALPHA_SIZE * 4, std::byte{0});
    for (std::size_t i = 0; i < ALPHA_SIZE * ALPHA_SIZE; ++i) pixels[i * 4 + 3] = std::byte{255};
    for (std::size_t k = 1; k < std::min<std::size_t>(layers.size(), 4); ++k) {
        if (!layers[k].alpha) continue;
        const auto& map = *layers[k].alpha;
        const std::size_t n = std::min<std::size_t>(map.size(), ALPHA_SIZE * ALPHA_SIZE);
        // Layer 2 writes channel 1, so its texel 65 goes to byte 65 * 4 + 1 = 261. A map shorter
        // than the image leaves the remaining texels at 0.
        for (std::size_t i = 0; i < n; ++i) pixels[i * 4 + (k - 1)] = std::byte{map[i]};
    }
    // The bytes are weights, not colours; marked as sRGB they would be bent by the conversion on
    // sampling.
    render::Image image = render::Image::rgba8(ALPHA_SIZE, ALPHA_SIZE, std::move(pixels), /*srgb=*/false);
    auto& s = image.sampler;
    s.mag_filter = s.min_filter = render::FilterMode::Linear;
    s.mipmap_filter = render::FilterMode::Nearest;
    // Clamping keeps the filter from mixing in weights from the opposite edge of the chunk.
    s.address_u = s.address_v = render::AddressMode::ClampToEdge;
    s.anisotropy = 1.0f;
    image.usage = render::RENDER_WORLD;  // only the GPU reads the weights
    return image;
}

engine::Transform placement_transform(const adt::Placement& placement) {
    const auto& p = placement.position;
    const auto& r = placement.rotation;
    // The product turns the model about z first, then x, then y. The added 180 degrees means that
    // a placement with no rotation still faces half a turn round.
    const glm::mat4 rotation = glm::rotate(glm::mat4(1.0f), glm::radians(r[1] + 180.0f), glm::vec3(0, 1, 0)) *
                               glm::rotate(glm::mat4(1.0f), glm::radians(-r[0]), glm::vec3(1, 0, 0)) *
                               glm::rotate(glm::mat4(1.0f), glm::radians(-r[2]), glm::vec3(0, 0, 1));
    glm::mat4 m = glm::scale(rotation, glm::vec3(placement.scale));
    // Set after scaling, so that the scale does not stretch the position. Stored positions count
    // from a corner of the map: p[0] equal to MAP_CENTRE gives world x = 0.
    m[3] = glm::vec4(p[0] - MAP_CENTRE, p[1], p[2] - MAP_CENTRE, 1.0f);
    return engine::Transform::from_matrix(m);
}

// Spawns a root with the ground chunks, and with the object requests if asked, as its children.
// Returns the root and the mean of the chunk centres. The root is left without a parent, which the
// caller sets.
BuiltTile build_tile(engine::Commands& cmds, render::Assets<render::Mesh>& meshes,
                     render::Assets<render::Material>& materials, render::Assets<render::Image>& images,
                     spawn::SharedModelAssets& shared, const LoadedTile& tile, bool objects) {
    const engine::Entity root = cmds.spawn(engine::Name{fmt::format("terrain {}_{}_{}", tile.map, tile.x, tile.y)},
                                           engine::Transform{}, engine::Visibility::Inherited)
                                    .id();
    std::unordered_map<uint32_t, render::Handle<render::Image>> handles;
    for (const auto& [id, texture] : tile.textures)
        if (auto h = spawn::shared_texture(shared, images, texture)) handles.emplace(id, std::move(h));
    auto handle_of = [&](const std::vector<uint32_t>& ids, uint32_t index) -> render::Handle<render::Image> {
        // An index outside the list, or a texture that did not load, gives an empty handle instead
        // of failing the tile.
        if (index >= ids.size()) return {};
        auto it = handles.find(ids[index]);
        return it == handles.end() ? render::Handle<render::Image>{} : it->second;
    };

    // Keyed by pixel contents, and kept just for this call, so weight images are shared within a
    // tile but not between tiles.
    std::map<std::vector<std::byte>, render::Handle<render::Image>> alpha_images;

    glm::vec3 sum(0.0f);
    const auto& chunks = tile.root.chunks;
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        const adt::Chunk& chunk = chunks[n];
        const std::array<bool, 64> deep = deep_cells(chunk, chunk_top(chunk), tile.root.liquids);
        // The chunk position is a corner, so half a chunk is taken off both ways. Vertex 72 is 4 *
        // 17 + 4, the outer vertex in the middle of the grid, and supplies the height.
        sum += glm::vec3(-(chunk.position[1] - CHUNK_SIZE / 2.0f), chunk.position[2] + height_of(chunk, 72),
                         -(chunk.position[0] - CHUNK_SIZE / 2.0f));
        // This comes after the sum, so chunks hidden under deep water still count towards the
        // centre, in step with the division by the full chunk count.
        if (std::all_of(deep.begin(), deep.end(), [](bool d) { return d; })) continue;

        auto mesh = meshes.add(chunk_mesh(chunk));
        const auto& layers = layers_of(tile.tex, n);
        auto ext = std::make_shared<TerrainExtension>();
        ext->params = terrain_params(layers, tile.tex, tile.height_texturing);
        render::Handle<render::Image>* slots[4] = {&ext->layer0, &ext->layer1, &ext->layer2, &ext->layer3};
        render::Handle<render::Image>* height_slots[4] = {&ext->height0, &ext->height1, &ext->height2, &ext->height3};
        for (std::size_t k = 0; k < std::min<std::size_t>(layers.size(), 4); ++k) {
            *slots[k] = handle_of(tile.tex.diffuse_textures, layers[k].texture);
            *height_slots[k] = handle_of(tile.tex.height_textures, layers[k].texture);
        }
        // Chunks with the same weights (every chunk of one layer, for one) share one image.
        render::Image weights = alpha_image(layers);
        // Moves the pixels into the map key if they are new. If they were seen before, the image
        // built here is dropped and the stored handle is used.
        auto [shared_weights, fresh] = alpha_images.try_emplace(std::move(weights.levels[0]));
        if (fresh) {
            // The move above emptied the level, so the pixels are copied back from the key before
            // the image is handed over.
            weights.levels[0] = shared_weights->first;
            shared_weights->second = images.add(std::move(weights));
        }
        ext->alpha = shared_weights->second;
        render::StandardMaterial base;
        base.perceptual_roughness = 1.0f;
        base.reflectance = 0.1f;
        auto material = materials.add(render::Material(base, ext));
        // No transform of its own: the positions are world positions, whatever the root's parents.
        // The identity global transform and the visibility let the distance culling and the root's
        // visibility reach the chunk.
        cmds.spawn(render::Mesh3d{std::move(mesh)}, render::MeshMaterial3d{std::move(material)}, engine::GlobalTransform{},
                   engine::Visibility::Inherited)
            .set_parent(root);
    }

    // These are requests, not finished models: the file ids and transforms are placed here and the
    // loading happens elsewhere.
    if (objects) {
        for (const adt::Placement& d : tile.obj.doodads)
            cmds.spawn(loading::ModelRequest::m2(d.file_data_id), placement_transform(d)).set_parent(root);
        for (const adt::Placement& m : tile.obj.map_objects)
            cmds.spawn(wmo::WmoRequest{{m.doodad_set}, m.file_data_id}, placement_transform(m)).set_parent(root);
    }
    // A tile without chunks divides by 1, which gives a centre of zero instead of NaN.
    const float count = chunks.empty() ? 1.0f : static_cast<float>(chunks.size());
    return {root, sum / count};
}

// Creates the liquid surfaces under the tile's root, which must exist by then. It runs after
// build_tile, because that call supplies the root.
void spawn_tile_liquids(engine::Commands& cmds, render::Assets<render::Mesh>& meshes,
                        render::Assets<render::Material>& materials, liquid::LiquidLooks& looks,
                        const loading::OpenedInstall& install, const LoadedTile& tile, engine::Entity root) {
    // Holds pointers into the tile's chunk list, so the tile must stay in place until the loop is
    // done.
    const auto chunks = chunks_by_index(tile.root.chunks);
    for (const adt::LiquidInstance& instance : tile.root.liquids) {
        auto chunk = chunks.find(instance.chunk);
        auto type = tile.liquid_types.find(instance.liquid_type);
        // Skips an instance whose chunk is not in the tile or whose type row could not be loaded;
        // load_tile has already logged the latter.
        if (chunk == chunks.end() || type == tile.liquid_types.end()) continue;
        auto mesh = liquid::grid_mesh(instance, *chunk->second, water::liquid_format(tile.liquid_formats, instance));
        if (!mesh) continue;
        auto material = liquid::liquid_material(looks, type->second, install, materials);
        liquid::spawn_liquid(cmds, meshes, std::move(*mesh), std::move(material), root);
    }
}

// --- systems ---

void terrain_tiles(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                   FreshTiles fresh, LoadingTiles loading, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                   engine::ResMut<spawn::SharedModelAssets> shared, engine::ResMut<TerrainHeights> heights,
                   engine::ResMut<water::WaterLevels> water, engine::ResMut<liquid::LiquidLooks> looks) {
    if (!install || !(*install)->game_data) return;
    const loading::OpenedInstall& opened = **install;
    for (auto [e, request] : fresh) {
        // The task may outlive both the request and this system's borrowed resources, so it
        // captures copies and a share of the game data.
        auto task = engine::async_compute_pool().spawn(
            [data = opened.game_data, cache = opened.texture_cache, map = request.map, x = request.x, y = request.y] {
                return tile_task(data, cache, map, x, y);
            });
        cmds.entity(e).insert(TerrainTask{std::move(task)});
    }
    // The stores are the renderer's: a ready tile waits for one.
    render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    // Returns after the new tasks were started but before they are polled, so loading proceeds
    // without a renderer and the results stay in their tasks.
    if (!renderer) return;
    for (auto [e, request, task] : loading) {
        // Polling happens on each run, and marking the component as changed for that would report
        // changes that did not take place.
        auto done = task.bypass_change_detection().task.poll();
        if (!done) continue;
        // A finished task is taken off in both outcomes, so the request is not polled for it
        // again.
        cmds.entity(e).remove<TerrainTask>();
        // Folds two kinds of failure into one: the task itself ending in an error, and load_tile
        // reporting one as its result.
        TileOutcome outcome = done->ok() ? std::move(done->value()) : TileOutcome(platform::err(done->error().text));
        if (!outcome) {
            log()->error("terrain {}_{}_{}: {}", request.map, request.x, request.y, outcome.error());
            cmds.entity(e).insert(loading::ModelFailed{outcome.error()});
            continue;
        }
        const LoadedTile& tile = *outcome;
        log()->info("terrain {}_{}_{} ready: {} doodads, {} WMOs", request.map, request.x, request.y,
                    tile.obj.doodads.size(), tile.obj.map_objects.size());
        const uint64_t key = e.to_bits();
        // Clears the chunk keys from an earlier load under this entity, which insert_tile alone
        // would leave behind. With no earlier tile it does nothing.
        heights->remove_tile(key);
        heights->insert_tile(key, tile.root.chunks, tile.tex, tile.colors);
        water::add_tile_water(*water, key, tile.root, tile.liquid_formats);
        const BuiltTile built = build_tile(cmds, renderer->meshes(), renderer->materials(), renderer->images(),
                                           *shared, tile, request.objects);
        // Change detection is bypassed for the call and the change reported once by set_changed
        // below.
        spawn_tile_liquids(cmds, renderer->meshes(), renderer->materials(), looks.bypass_change_detection(), opened, tile,
                           built.root);
        looks.set_changed();
        // Ties the built tile to its request, so it follows the request's transform and
        // visibility.
        cmds.entity(built.root).set_parent(e);
        cmds.entity(e).insert(TerrainSpawned{built.root, built.center});
    }
}

// Drops the heights and ground maps once TerrainSpawned is gone from an entity. The entity's bits
// are enough for this, so it need not exist any more, and a key without a tile is ignored by
// remove_tile.
void forget_removed_tiles(engine::RemovedComponents<TerrainSpawned> removed, engine::ResMut<TerrainHeights> heights) {
    for (engine::Entity e : removed.read()) heights->remove_tile(e.to_bits());
}

}  // namespace quorvex_render::terrain
