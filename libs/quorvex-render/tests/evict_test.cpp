// Model cache eviction over a controlled clock: every call below is one 2 s check.
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "quorvex_render/model/evict.hpp"
#include "support/data.hpp"

namespace quorvex_render::loading {
namespace {

using Model = std::shared_ptr<const model::LoadedModel>;

struct Caches {
    EvictionState state;
    spawn::SharedModelAssets assets;
    ModelCache cache;

    void cache_model(uint64_t id, const Model& m) { cache.loaded[ModelKind{ModelKind::Variant::M2, id, 0}] = m; }
    void share(const Model& m) {
        assets.models[m.get()] = spawn::SharedModelEntry{m, std::make_shared<const spawn::SharedModel>()};
    }
    std::size_t check() { return forget_unused(state, EVICTION_CHECK_SECONDS, assets, cache); }
    bool cached(uint64_t id) const { return cache.loaded.contains(ModelKind{ModelKind::Variant::M2, id, 0}); }
};

TEST(ForgetUnusedModels, ModelsGoAfterTwentySecondsOfUnusedTime) {
    support::data::LogCapture log{"quorvex_render::loading"};
    Caches c;
    Model shown_again = std::make_shared<const model::LoadedModel>();
    const model::LoadedModel* spawned_once = nullptr;
    {
        const Model once = std::make_shared<const model::LoadedModel>();
        spawned_once = once.get();
        c.cache_model(1, once);
        c.share(once);
        c.cache_model(2, std::make_shared<const model::LoadedModel>());  // never spawned
    }
    c.cache_model(3, shown_again);
    c.share(shown_again);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.check(), 0u);  // `shown_again` is held here
    const std::weak_ptr<const model::LoadedModel> watch = shown_again;
    shown_again.reset();
    // Between checks nothing happens at all.
    EXPECT_EQ(forget_unused(c.state, 1.0f, c.assets, c.cache), 0u);
    EXPECT_FLOAT_EQ(c.state.timer, 1.0f);
    c.state.timer = 0.0f;
    for (int i = 4; i < 9; ++i) EXPECT_EQ(c.check(), 0u);
    EXPECT_TRUE(log.lines().empty()) << log.joined();  // quiet while nothing goes
    EXPECT_EQ(c.check(), 2u);  // the tenth check: 20 s for the two that were never held
    EXPECT_FALSE(c.cached(1));
    EXPECT_FALSE(c.cached(2));
    EXPECT_TRUE(c.cached(3));
    EXPECT_FALSE(c.assets.models.contains(spawned_once));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "debug models: 2 unused forgotten (3 cached before, 1 now)");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.check(), 0u);
    EXPECT_EQ(c.check(), 1u);  // 10 checks after it was last held
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(c.cache.loaded.empty());
    EXPECT_TRUE(c.assets.models.empty());
}

TEST(ForgetUnusedModels, SharedModelsInUseAndImages) {
    Caches c;
    const Model m = std::make_shared<const model::LoadedModel>();
    c.cache_model(1, m);
    c.share(m);
    // A spawned entity still uses the shared meshes: the entry is left alone, the cache too.
    const auto in_use = c.assets.models[m.get()].shared;
    engine::render::Assets<engine::render::Image> images;
    const auto used = images.add(engine::render::Image{});
    c.assets.images[{1, 0, 0}] = used;
    c.assets.images[{2, 0, 0}] = images.add(engine::render::Image{});
    EXPECT_EQ(c.check(), 0u);
    EXPECT_EQ(c.assets.images.size(), 1u);  // the unused image goes at the first check
    EXPECT_TRUE(c.assets.images.contains({1, 0, 0}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(c.check(), 0u);
    EXPECT_TRUE(c.cached(1));
}

TEST(ForgetUnusedModels, ANewModelAtAReusedAddressStartsFromZero) {
    Caches c;
    alignas(model::LoadedModel) unsigned char storage[sizeof(model::LoadedModel)];
    auto in_place = [&] {
        auto* p = new (storage) model::LoadedModel();
        return Model(p, [](const model::LoadedModel* q) { q->~LoadedModel(); });
    };
    {
        c.cache_model(1, in_place());
        for (int i = 0; i < 9; ++i) EXPECT_EQ(c.check(), 0u);  // 18 s unused
        c.cache.loaded.clear();
    }
    Model second = in_place();
    ASSERT_EQ(static_cast<const void*>(second.get()), static_cast<const void*>(storage));
    c.cache_model(2, second);
    second.reset();
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.check(), 0u) << i;
    EXPECT_EQ(c.check(), 1u);
}

}  // namespace
}  // namespace quorvex_render::loading
