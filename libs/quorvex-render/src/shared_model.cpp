#include "quorvex_render/spawn/shared_model.hpp"

#include "log.hpp"
#include "quorvex_render/model/textures.hpp"

namespace quorvex_render::spawn {

namespace {

using engine::render::Handle;
using engine::render::Image;

Handle<Image> new_image(engine::render::Assets<Image>& images, const model::ModelTexture& texture) {
    auto image = model::texture_image(texture);
    if (!image) {
        detail::logger("quorvex_render::spawn")
            ->warn("texture FileDataID {}: {}; left out", texture.file_data_id, image.error());
        return {};
    }
    return images.add(std::move(*image));
}

}  // namespace

Handle<Image> shared_texture(SharedModelAssets& assets, engine::render::Assets<Image>& images,
                             const model::ModelTexture& texture) {
    if (texture.file_data_id == 0) return new_image(images, texture);
    const TextureKey key{texture.file_data_id, static_cast<uint8_t>(texture.wrap_s),
                         static_cast<uint8_t>(texture.wrap_t)};
    if (auto found = assets.images.find(key); found != assets.images.end()) return found->second;
    Handle<Image> handle = new_image(images, texture);
    if (handle) assets.images.emplace(key, handle);
    return handle;
}

std::vector<Handle<Image>> model_textures(SharedModelAssets& assets, engine::render::Assets<Image>& images,
                                          const std::vector<std::optional<model::ModelTexture>>& textures) {
    std::vector<Handle<Image>> out;
    out.reserve(textures.size());
    for (const auto& texture : textures) out.push_back(texture ? shared_texture(assets, images, *texture) : Handle<Image>{});
    return out;
}

}  // namespace quorvex_render::spawn
