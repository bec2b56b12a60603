// Shared model assets: images shared by texture file and wrap flags.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::spawn {
namespace {

using engine::render::Assets;
using engine::render::Handle;
using engine::render::Image;

// Two levels of four bytes a pixel: 2 by 2 takes 16 bytes and 1 by 1 takes 4. Every byte has the
// value of red, so a single byte tells which texture an image was made from.
model::ModelTexture rgba(uint32_t id, bool wrap_s, bool wrap_t, uint8_t red = 10) {
    model::ModelTexture t;
    t.file_data_id = id;
    t.width = t.height = 2;
    t.mips = {std::vector<uint8_t>(16, red), std::vector<uint8_t>(4, red)};
    t.wrap_s = wrap_s;
    t.wrap_t = wrap_t;
    return t;
}

TEST(SharedTexture, OneImagePerFileAndWrapFlags) {
    struct Case {
        const char* name;
        model::ModelTexture first, second;
        bool same;
    };
    // In the first case the second texture has the same key but other pixels (99), so a replaced
    // image would be noticed.
    const Case cases[] = {
        {"same file, same flags", rgba(7, true, false), rgba(7, true, false, 99), true},
        {"same file, other wrap_s", rgba(7, true, false), rgba(7, false, false), false},
        {"same file, other wrap_t", rgba(7, true, false), rgba(7, true, true), false},
        {"other file", rgba(7, true, false), rgba(8, true, false), false},
        {"file 0 is never shared", rgba(0, true, true), rgba(0, true, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache and the image store start empty for each case, because the counts below are
        // absolute.
        SharedModelAssets assets;
        Assets<Image> images;
        Handle<Image> a = shared_texture(assets, images, c.first);
        Handle<Image> b = shared_texture(assets, images, c.second);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a == b, c.same);
        EXPECT_EQ(images.size(), c.same ? 1u : 2u);
        // The cache gains an entry for each new key with a file id other than 0. The same file
        // twice gives 1, two files give 2, and file 0 gives 0 although two images exist.
        const std::size_t keyed = (c.first.file_data_id != 0) + (c.second.file_data_id != 0 && !c.same);
        EXPECT_EQ(assets.images.size(), keyed);
        // The first texture's pixels are the image's, the second one's never replace them.
        ASSERT_NE(images.get(a), nullptr);
        EXPECT_EQ(images.get(a)->levels.at(0).at(0), std::byte{10});
        EXPECT_EQ(images.get(a)->levels.size(), 2u);
    }
}

TEST(SharedTexture, SamplerFollowsTheWrapFlags) {
    SharedModelAssets assets;
    Assets<Image> images;
    // Both calls use file 3, and the flags alone make them two images with their own samplers.
    const Image* s_only = images.get(shared_texture(assets, images, rgba(3, true, false)));
    const Image* t_only = images.get(shared_texture(assets, images, rgba(3, false, true)));
    ASSERT_TRUE(s_only && t_only);
    // Wrapping in s sets the u address mode and wrapping in t sets v. A flag that is off clamps to
    // the edge.
    EXPECT_EQ(s_only->sampler.address_u, engine::render::AddressMode::Repeat);
    EXPECT_EQ(s_only->sampler.address_v, engine::render::AddressMode::ClampToEdge);
    EXPECT_EQ(t_only->sampler.address_u, engine::render::AddressMode::ClampToEdge);
    EXPECT_EQ(t_only->sampler.address_v, engine::render::AddressMode::Repeat);
}

TEST(SharedTexture, AShortLevelIsLeftOutAndNotRemembered) {
    SharedModelAssets assets;
    Assets<Image> images;
    model::ModelTexture bad = rgba(5, false, false);
    // The 1 by 1 level now has 3 bytes instead of 4. One short level is enough to refuse the whole
    // texture.
    bad.mips[1].pop_back();
    EXPECT_FALSE(shared_texture(assets, images, bad));
    EXPECT_EQ(images.size(), 0u);
    // A refusal must leave no entry behind, or an empty handle would be found for this key from
    // then on.
    EXPECT_TRUE(assets.images.empty());
    // A good texture under the same key afterwards still gets its image.
    EXPECT_TRUE(shared_texture(assets, images, rgba(5, false, false)));
    EXPECT_EQ(assets.images.size(), 1u);
}

TEST(SharedModelTextures, KeepsOrderAndGapsAndSharesAcrossModels) {
    SharedModelAssets assets;
    Assets<Image> images;
    const std::vector<std::optional<model::ModelTexture>> first{rgba(1, false, false), std::nullopt,
                                                                rgba(2, true, true)};
    const std::vector<std::optional<model::ModelTexture>> second{rgba(2, true, true), rgba(0, false, false)};
    auto a = model_textures(assets, images, first);
    auto b = model_textures(assets, images, second);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_TRUE(a[0]);
    // A missing texture keeps its place as an empty handle, so the positions after it still match
    // the model's list.
    EXPECT_FALSE(a[1]);
    EXPECT_TRUE(a[2]);
    // File 2 was loaded for the first model, and the second model gets the same image.
    EXPECT_EQ(a[2], b[0]);
    EXPECT_TRUE(b[1]);
    EXPECT_FALSE(b[1] == a[0]);
    // Files 1 and 2 give one image each and file 0 gives its own. The gap and the second use of
    // file 2 add none.
    EXPECT_EQ(images.size(), 3u);
}

}  // namespace
}  // namespace quorvex_render::spawn
