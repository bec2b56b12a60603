// Model textures: BLP decoding with DXT blocks kept, the decoded-texture disk cache
// ("textures/{id}.rgba" in the install's texture cache), engine images and the texture list of
// an M2.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/render/image.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/request.hpp"

namespace quorvex_render::model {

using CacheFolder = std::optional<std::filesystem::path>;

// The cache file of a decoded RGBA8 texture: width, height, mip count (u32 LE), then the mips.
std::vector<uint8_t> texture_cache_bytes(const ModelTexture& texture);
// The texture a cache file holds, or none when the file is not valid: shorter than the header, no
// mips, more than 16 mips or a side above 8192, or mips that do not end exactly at its end.
std::optional<ModelTexture> parse_texture_cache(std::span<const uint8_t> bytes);

// The texture with DXT blocks kept; block textures whose sides are not multiples of 4 come
// decoded through cached_texture.
LoadResult<ModelTexture> texture_by_file(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                         uint32_t file_data_id);
// The texture as RGBA8, from the disk cache when it holds a valid file and the storage's usage
// log is off; a decoded texture is written to the cache.
LoadResult<ModelTexture> cached_texture(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                        uint32_t file_data_id);

// The engine image of a texture: BC formats when `bc` is set, else every level RGBA8; the
// sampler repeats along the axes whose wrap flag is set. An error names levels that do not match
// the size and format.
platform::Result<engine::render::Image, std::string> texture_image(const ModelTexture& texture, bool bc);
// The same with the device's block-compression flag.
platform::Result<engine::render::Image, std::string> texture_image(const ModelTexture& texture);

// cached_texture, then texture_image.
LoadResult<engine::render::Image> load_image(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                             uint32_t file_data_id);

struct ResolvedTextures {
    std::vector<std::optional<ModelTexture>> textures;  // one per M2 texture
    std::vector<bool> missing;
};

// The M2's textures as the options resolve them; failures only leave a texture empty.
ResolvedTextures resolve_textures(const quorvex_casc::casc::Storage& storage, const CacheFolder& cache,
                                  std::span<const quorvex_formats::m2::Texture> textures, const ModelOptions& options,
                                  const std::string& name);

}  // namespace quorvex_render::model
