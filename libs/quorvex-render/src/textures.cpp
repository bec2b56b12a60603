/*
 * Loads textures from game storage and turns them into engine images. texture_by_file keeps
 * block-compressed data where the size allows it and otherwise falls back to cached_texture, which
 * yields RGBA pixels and can keep them in a disk cache named by file id. texture_image accepts
 * both kinds and expands the blocks when the device cannot take them. resolve_textures picks a
 * source for each texture slot of a model and records the skin slots that were given none.
 */
#include "quorvex_render/model/textures.hpp"

#include <cstring>

#include <fmt/format.h>

#include "log.hpp"
#include "quorvex_casc/cache.hpp"
#include "quorvex_formats/blp.hpp"
#include "quorvex_render/plugin.hpp"

namespace quorvex_render::model {
namespace blp = quorvex_formats::blp;

namespace {

constexpr const char* CACHE_SUB = "textures";
// Width, height and level count, four bytes each.
constexpr std::size_t HEADER = 12;

uint32_t load_u32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Writes the lowest byte first, as load_u32 reads it, so a cache file means the same whatever the
// machine's byte order.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

// A side stops at 1 as the levels shrink: 8 x 2 at level 2 is 2 x 1 and takes 8 bytes. Starting
// the product in 64 bits keeps it from wrapping. The shift needs a level below 32.
uint64_t rgba_level_size(uint32_t width, uint32_t height, uint32_t level) {
    return uint64_t{std::max(1u, width >> level)} * std::max(1u, height >> level) * 4;
}

ModelTexture from_mips(blp::Mips&& decoded, uint32_t id) {
    ModelTexture t;
    t.file_data_id = id;
    t.width = decoded.width;
    t.height = decoded.height;
    t.format = decoded.format;
    for (auto& mip : decoded.mips) t.mips.push_back(std::move(mip.data));
    return t;
}

std::string display(const quorvex_casc::casc::Storage& storage, uint32_t id) {
    return display_name(storage.path_of(id), id);
}

}  // namespace

// The levels follow the header without sizes, since parse_texture_cache works them out from width
// and height. Format, file id and wrap flags are not stored, so the texture must hold RGBA pixels
// and the reader has to set the id again.
std::vector<uint8_t> texture_cache_bytes(const ModelTexture& texture) {
    std::vector<uint8_t> out;
    put_u32(out, texture.width);
    put_u32(out, texture.height);
    put_u32(out, static_cast<uint32_t>(texture.mips.size()));
    for (const auto& mip : texture.mips) out.insert(out.end(), mip.begin(), mip.end());
    return out;
}

std::optional<ModelTexture> parse_texture_cache(std::span<const uint8_t> bytes) {
    if (bytes.size() < HEADER) return std::nullopt;
    const uint32_t width = load_u32(bytes.data());
    const uint32_t height = load_u32(bytes.data() + 4);
    const uint32_t count = load_u32(bytes.data() + 8);
    // Checked before the loops, so that a damaged header cannot drive them with huge numbers.
    if (count < 1 || count > blp::MAX_MIPS || width > blp::MAX_DIMENSION || height > blp::MAX_DIMENSION)
        return std::nullopt;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += rgba_level_size(width, height, i);
    // The length must match exactly, which keeps the copies below inside the span. A 4 x 4 texture
    // with 3 levels needs 12 + 64 + 16 + 4 = 96 bytes.
    if (total != bytes.size() - HEADER) return std::nullopt;
    ModelTexture t;
    t.width = width;
    t.height = height;
    std::size_t at = HEADER;
    for (uint32_t i = 0; i < count; ++i) {
        auto size = static_cast<std::size_t>(rgba_level_size(width, height, i));
        t.mips.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return t;
}

LoadResult<ModelTexture> cached_texture(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                        uint32_t id) {
    const std::string cache_name = fmt::format("{}.rgba", id);
    // With the usage log on, the cache is not read, so the request reaches storage.read.
    if (cache && !storage.usage_log_enabled()) {
        if (auto bytes = quorvex_casc::cache::read_cached(*cache, CACHE_SUB, cache_name)) {
            // An entry that does not parse is no error: the file is decoded below and the entry
            // written anew.
            if (auto t = parse_texture_cache(*bytes)) {
                t->file_data_id = id;
                return std::move(*t);
            }
        }
    }
    const std::string name = display(storage, id);
    auto file = storage.read(id);
    if (!file) return platform::err(LoadError::read(name, file.error()));
    auto decoded = blp::Blp::mips_rgba(*file);
    if (!decoded) return platform::err(LoadError::message(fmt::format("{}: {}", name, decoded.error().to_string())));
    ModelTexture t = from_mips(std::move(*decoded), id);
    // Marks plain RGBA; with 1 to 3, texture_image would take the pixels for compressed blocks.
    t.format = 0;
    if (cache) quorvex_casc::cache::write_cached(*cache, CACHE_SUB, cache_name, texture_cache_bytes(t));
    return t;
}

LoadResult<ModelTexture> texture_by_file(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                         uint32_t id) {
    const std::string name = display(storage, id);
    auto file = storage.read(id);
    if (!file) return platform::err(LoadError::read(name, file.error()));
    auto decoded = blp::Blp::mips_compressed(*file);
    if (!decoded) return platform::err(LoadError::message(fmt::format("{}: {}", name, decoded.error().to_string())));
    // These formats store 4 x 4 pixel blocks, and a width of 130 would be 32.5 of them. Such sizes
    // take the RGBA path, which may read the file a second time.
    if (decoded->format >= blp::FORMAT_BC1 && decoded->format <= blp::FORMAT_BC3 &&
        (decoded->width % 4 != 0 || decoded->height % 4 != 0))
        return cached_texture(storage, cache, id);
    return from_mips(std::move(*decoded), id);
}

// bc says whether the device takes block formats. If the finished image does not pass validate,
// its message is returned as the error.
platform::Result<engine::render::Image, std::string> texture_image(const ModelTexture& texture, bool bc) {
    using engine::render::ImageFormat;
    engine::render::Image image;
    image.width = std::max(1u, texture.width);
    image.height = std::max(1u, texture.height);
    image.usage = engine::render::RENDER_WORLD;
    const bool blocks = texture.format >= 1 && texture.format <= 3;
    if (blocks && bc) {
        image.format = texture.format == 1 ? ImageFormat::Bc1RgbaSrgb
                       : texture.format == 2 ? ImageFormat::Bc2Srgb
                                             : ImageFormat::Bc3Srgb;
    } else {
        image.format = ImageFormat::Rgba8Srgb;
    }
    for (std::size_t i = 0; i < texture.mips.size(); ++i) {
        const auto& mip = texture.mips[i];
        std::vector<uint8_t> expanded;
        // Views either the mip itself or expanded, so expanded has to live until the copy below is
        // made.
        std::span<const uint8_t> bytes = mip;
        if (blocks && !bc) {
            auto level = static_cast<uint32_t>(i);
            expanded = blp::decompress_dxt(texture.format, std::max(1u, texture.width >> level),
                                           std::max(1u, texture.height >> level), mip);
            bytes = expanded;
        }
        std::vector<std::byte> level(bytes.size());
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(level.data(), bytes.data(), bytes.size());
        image.levels.push_back(std::move(level));
    }
    auto& s = image.sampler;
    s.mag_filter = s.min_filter = s.mipmap_filter = engine::render::FilterMode::Linear;
    s.anisotropy = 16.0f;
    s.lod_min = 0.0f;
    s.lod_max = 32.0f;
    s.address_u = texture.wrap_s ? engine::render::AddressMode::Repeat : engine::render::AddressMode::ClampToEdge;
    s.address_v = texture.wrap_t ? engine::render::AddressMode::Repeat : engine::render::AddressMode::ClampToEdge;
    if (std::string problem = image.validate(); !problem.empty()) return platform::err(std::move(problem));
    return image;
}

platform::Result<engine::render::Image, std::string> texture_image(const ModelTexture& texture) {
    return texture_image(texture, bc_support());
}

// Asks cached_texture directly, so the pixels are decoded to RGBA even where the device could take
// blocks.
LoadResult<engine::render::Image> load_image(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                             uint32_t id) {
    auto t = cached_texture(storage, cache, id);
    if (!t) return platform::err(t.error());
    auto image = texture_image(*t);
    if (!image) return platform::err(LoadError::message(fmt::format("{}: {}", display(storage, id), image.error())));
    return std::move(*image);
}

// Both output lists run parallel to textures. Slot i stays empty when it has no source or its load
// fails; a failure is logged and the other slots go on.
ResolvedTextures resolve_textures(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                  std::span<const quorvex_formats::m2::Texture> textures, const ModelOptions& options,
                                  const std::string& name) {
    auto log = detail::logger("quorvex_render::model");
    ResolvedTextures out;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto& tex = textures[i];
        const bool skin = tex.type >= 11 && tex.type <= 13;
        const auto prepared = options.prepared_textures.find(tex.type);
        std::optional<ModelTexture> resolved;
        if (prepared != options.prepared_textures.end() && prepared->second) {
            // Takes a copy, so the wrap flags set below do not change the prepared texture.
            resolved = *prepared->second;
        } else {
            std::optional<uint32_t> id;
            // Type 0 names its own file, while type 2 and types 11 to 13 take theirs from the
            // options; type 12 reads skin_textures[1].
            if (tex.type == 0 && tex.file_data_id != 0) id = tex.file_data_id;
            else if (tex.type == 2) id = options.item_texture;
            else if (skin) id = options.skin_textures[tex.type - 11];
            if (id && *id != 0) {
                auto t = texture_by_file(storage, cache, *id);
                if (t) resolved = std::move(*t);
                else log->warn("{}: texture {}: {}", name, i, t.error().to_string());
            } else {
                log->debug("{}: texture {} (type {}) unresolved", name, i, tex.type);
            }
        }
        if (resolved) {
            // Bit 0 repeats along u and bit 1 along v, so flags 3 repeats both ways and flags 0
            // clamps both.
            resolved->wrap_s = (tex.flags & 1) != 0;
            resolved->wrap_t = (tex.flags & 2) != 0;
        }
        out.textures.push_back(std::move(resolved));
        // True for a skin slot with neither a skin texture nor a prepared entry; a skin file that
        // failed to load does not count. The skin test comes first because the index is valid just
        // for types 11 to 13.
        out.missing.push_back(skin && !options.skin_textures[tex.type - 11] && prepared == options.prepared_textures.end());
    }
    return out;
}

}  // namespace quorvex_render::model
