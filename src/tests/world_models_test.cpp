/*
 * Checks which spawned models count as obstacles near a point and what footprint each one gets.
 * Models are built by hand with a local box and a matrix, then passed to models_near with a
 * ModelTree, whose two functions give an entity's parent and say whether it is excluded. That tree
 * is either a fixed chain or made by model_tree from the queries of a real engine world. The
 * footprints that come out carry a centre, an axis, half sizes and a height range, and
 * too_close_notes turns such footprints into text.
 */
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "world/models_near.hpp"

namespace vakle::world {
namespace {

using glm::vec3;

engine::Entity entity(std::uint32_t i) { return engine::Entity{i, 0}; }

// The box is in the model's own space: the matrix turns it first and then moves it to `at`. A box
// far from its own origin can therefore cover a point that the translation is far from.
SpawnedModel model(std::uint32_t id, std::optional<std::string> path, vec3 at, vec3 box_min, vec3 box_max,
                   glm::mat4 turn = glm::mat4(1.0f)) {
    SpawnedModel m;
    m.entity = entity(id);
    m.data.path = std::move(path);
    m.data.box_min = box_min;
    m.data.box_max = box_max;
    m.transform.matrix = glm::translate(glm::mat4(1.0f), at) * turn;
    return m;
}

// Entities 1 -> 2 -> 3 -> 4 -> 5 (child to parent); 5 is excluded.
ModelTree chain_tree() {
    // Static, because the lambda reads it without a capture and is called after this function has
    // returned.
    static const std::map<std::uint32_t, std::uint32_t> parent{{1, 2}, {2, 3}, {3, 4}, {4, 5}};
    return {[](engine::Entity e) -> std::optional<engine::Entity> {
                const auto it = parent.find(e.index);
                if (it == parent.end()) return std::nullopt;
                return entity(it->second);
            },
            [](engine::Entity e) { return e.index == 5; }};
}

// Limits are pinned from both sides, for example 0.2 and 0.3 high, 30 and 40 wide. The far model's
// box covers q, yet r 0 drops it, so the distance of the translation counts too and its limit
// grows with r. The reach is not taken from the nearest side: at 2.2 that side is 1.7 away, past r
// 1.5, but the half diagonal 0.71 plus 1.5 gives 2.21 and the model is listed.
TEST(WorldModels, WhichModelsAreListed) {
    const vec3 q{0.0f, 0.0f, 0.0f};
    const vec3 lo{-0.5f, 0.0f, -0.5f}, hi{0.5f, 1.0f, 0.5f};
    struct Case {
        const char* name;
        SpawnedModel m;
        float r;
        bool listed;
    };
    SpawnedModel marked = model(20, "world/a.m2", q, lo, hi);
    marked.data.marks[1] = true;
    // Translation 41 away, the box reaching back to q.
    const SpawnedModel far = model(21, "world/far.m2", {41, 0, 0}, {-42, 0, -1}, {-40, 1, 1});
    const Case cases[] = {
        {"a plain box", model(10, "world/a.m2", {1, 0, 0}, lo, hi), 1.0f, true},
        {"no path", model(11, std::nullopt, {1, 0, 0}, lo, hi), 1.0f, true},
        {"a marked model", marked, 1.0f, false},
        {"capitalised creature path", model(12, "CREATURE/Wolf/wolf.m2", q, lo, hi), 1.0f, false},
        {"character path", model(13, "Character/human.m2", q, lo, hi), 1.0f, false},
        {"item path", model(14, "item/sword.m2", q, lo, hi), 1.0f, false},
        {"creature deeper in the path", model(15, "world/creature/x.m2", q, lo, hi), 1.0f, true},
        {"41 away with r 0", far, 0.0f, false},
        {"41 away with r 2", far, 2.0f, true},
        {"0.2 high", model(16, "world/flat.m2", q, lo, {0.5f, 0.2f, 0.5f}), 1.0f, false},
        {"0.3 high", model(16, "world/flat.m2", q, lo, {0.5f, 0.3f, 0.5f}), 1.0f, true},
        {"40 wide", model(17, "world/wall.m2", q, {-20, 0, -1}, {20, 2, 1}), 1.0f, false},
        {"30 wide", model(17, "world/wall.m2", q, {-15, 0, -1}, {15, 2, 1}), 1.0f, true},
        {"not finite", model(18, "world/nan.m2", q, lo, {NAN, 1, 1}), 1.0f, false},
        {"min above max", model(19, "world/bad.m2", q, {1, 0, 0}, {0, 1, 1}), 1.0f, false},
        {"out of its reach", model(22, "world/a.m2", {3, 0, 0}, lo, hi), 1.0f, false},
        {"within its reach", model(22, "world/a.m2", {2.2f, 0, 0}, lo, hi), 1.5f, true},
    };
    const ModelTree tree = chain_tree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = models_near(std::span(&c.m, 1), tree, q, c.r);
        ASSERT_EQ(got.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(got[0].path, c.m.data.path.value_or(""));
        }
    }
}

// The models share one box at the origin, so the tree alone decides. Entity 9 has no parent in the
// chain. The expected list also fixes that the input order is kept.
TEST(WorldModels, ExcludedUpToThreeParents) {
    const vec3 lo{-0.5f, 0.0f, -0.5f}, hi{0.5f, 1.0f, 0.5f};
    const ModelTree tree = chain_tree();
    std::vector<SpawnedModel> models;
    for (std::uint32_t id = 1; id <= 5; ++id) models.push_back(model(id, "m" + std::to_string(id), {}, lo, hi));
    models.push_back(model(9, "loose", {}, lo, hi));
    std::vector<std::string> listed;
    for (const auto& f : models_near(models, tree, {}, 1.0f)) listed.push_back(f.path);
    // 5 itself, 4 (parent), 3 (grandparent) and 2 (great-grandparent) are out; 1 is four levels down.
    EXPECT_EQ(listed, (std::vector<std::string>{"m1", "loose"}));
}

TEST(WorldModels, TreeFromTheEngine) {
    struct Hidden {};
    engine::World w;
    const engine::Entity top = w.spawn(Hidden{});
    const engine::Entity mid = w.spawn(engine::ChildOf{top});
    const engine::Entity leaf = w.spawn(engine::ChildOf{mid});
    const engine::Entity free = w.spawn_empty();
    const engine::Query<const engine::ChildOf> parents(w, 0, 1);
    const engine::Query<engine::Entity, engine::With<Hidden>> hidden(w, 0, 1);
    const ModelTree tree = model_tree(parents, hidden);
    const vec3 lo{-0.5f, 0.0f, -0.5f}, hi{0.5f, 1.0f, 0.5f};
    std::vector<SpawnedModel> models{model(0, "leaf", {}, lo, hi), model(0, "free", {}, lo, hi)};
    // The helper can make nothing but generation 0 entities from an index, so the entities handed
    // out by the world are put in afterwards. The leaf is hidden through its grandparent.
    models[0].entity = leaf;
    models[1].entity = free;
    std::vector<std::string> listed;
    for (const auto& f : models_near(models, tree, {}, 1.0f)) listed.push_back(f.path);
    EXPECT_EQ(listed, std::vector<std::string>{"free"});
}

TEST(WorldModels, FootprintShapes) {
    const ModelTree none;
    {  // 6 high with a 4 x 4 box: its trunk at the translation, a fifth of the extents.
        // The trunk's half size is 0.2 * 2 = 0.4, centred on the translation (3, 0) and not on the
        // box centre (4, 0). The trunk alone is 3 away with a half diagonal of about 0.57, more
        // than r 2 would reach, so slimming the footprint does not cost the model its place in the
        // list.
        const auto got = models_near(std::vector{model(1, "tree", {3, 0, 0}, {-1, 0, -2}, {3, 6, 2})}, none, {}, 2.0f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].centre, glm::vec2(3.0f, 0.0f));
        EXPECT_NEAR(got[0].half.x, 0.4f, 1e-6f);
        EXPECT_NEAR(got[0].half.y, 0.4f, 1e-6f);
        EXPECT_EQ(got[0].bottom, 0.0f);
        EXPECT_EQ(got[0].top, 6.0f);
    }
    {  // 3.5 high: not tall, the measured box centre.
        const auto got =
            models_near(std::vector{model(1, "crate", {3, 0, 0}, {-1, 0, -2}, {3, 3.5f, 2})}, none, {}, 2.0f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].centre, glm::vec2(4.0f, 0.0f));
        EXPECT_EQ(got[0].half, glm::vec2(2.0f, 2.0f));
    }
    {  // Turned a quarter about up: forward (-z) becomes -x; 6 long along local x lies across it.
        const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), vec3(0, 1, 0));
        const auto got = models_near(std::vector{model(1, "cart", {}, {-3, 0, -1}, {3, 2, 1}, turn)}, none, {}, 1.0f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].axis.x, -1.0f, 1e-6f);
        EXPECT_NEAR(got[0].axis.y, 0.0f, 1e-6f);
        // The first half size runs along the axis and the second across it: local z gives 1.0,
        // local x gives 3.0.
        EXPECT_NEAR(got[0].half.x, 1.0f, 1e-5f);
        EXPECT_NEAR(got[0].half.y, 3.0f, 1e-5f);
    }
    {  // Forward straight down: the axis is (1, 0).
        // A vertical forward leaves almost nothing in the ground plane to normalise. The
        // rotation's rounding can leave a tiny remainder there, so the exact (1, 0) needs a
        // tolerance and not a test for zero.
        const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), vec3(1, 0, 0));
        const auto got = models_near(std::vector{model(1, "lamp", {}, {-1, -1, -1}, {1, 1, 1}, turn)}, none, {}, 1.0f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].axis, glm::vec2(1.0f, 0.0f));
    }
}

// The footprint counts as a circle of its half diagonal: half sizes 3 and 4 give 5, plus the
// radius 1 makes 6. A centre 6 away gives no note; from x 0.5 it is 5.5 away and is noted with
// that distance.
TEST(WorldModels, TooCloseNotesAreStrict) {
    ModelFootprint f;
    f.path = "world/crate.m2";
    f.centre = {6.0f, 0.0f};
    f.half = {3.0f, 4.0f};
    f.bottom = 0.0f;
    f.top = 2.0f;
    const std::vector<ModelFootprint> list{f};
    EXPECT_TRUE(too_close_notes(list, {0, 0, 0}, 1.0f).empty());  // exactly 5 + 1 away
    EXPECT_EQ(too_close_notes(list, {0.5f, 0, 0}, 1.0f),
              (std::vector<std::string>{"world/crate.m2 half 3.0x4.0 0.0..2.0 off 5.5"}));
    EXPECT_TRUE(too_close_notes({}, {0, 0, 0}, 9.0f).empty());
}

}  // namespace
}  // namespace vakle::world
