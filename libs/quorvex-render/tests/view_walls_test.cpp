// View walls and crowns: wall triangles by blend mode and area, crown shapes and their filters,
// the log line, and the four systems registering and removing map objects and models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/plugins.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/view_walls.hpp"
#include "wmo_fixture.hpp"

namespace quorvex_render::sight {
namespace {

using namespace wmo_test;

// A right triangle with legs u (client x) and v (client y).
fw::WmoGroup right_triangle(float u, float v, uint16_t material = 0) {
    // The area is u * v / 2, the value the limit in WallTriangles is measured against.
    return group_of({{0, 0, 0}, {u, 0, 0}, {0, v, 0}}, {0, 1, 2}, material);
}

// Legs 0.19 and 0.2 give area 0.019 and land in neither list; 0.2 and 0.2 give 0.02 and stay. A
// material index past the table counts as opaque: the last case uses index 5 with one material,
// whose blend mode 2 must not be picked up.
TEST(WallTriangles, AreaLimitAndBlendModes) {
    struct Case {
        const char* name;
        float u, v;
        uint32_t blend;
        uint16_t material;
        std::size_t opaque, translucent;
    };
    const Case cases[] = {
        {"area 0.019 dropped", 0.19f, 0.2f, 0, 0, 0, 0},
        {"area 0.02 kept", 0.2f, 0.2f, 0, 0, 1, 0},
        {"alpha key is a wall", 1, 1, 1, 0, 1, 0},
        {"blend 2 is translucent", 1, 1, 2, 0, 0, 1},
        {"additive is translucent", 1, 1, 3, 0, 0, 1},
        {"no such material: a wall", 1, 1, 2, 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::Material m;
        m.blend_mode = c.blend;
        const auto w = record({right_triangle(c.u, c.v, c.material)}, {m});
        const WallLists lists = wall_triangles(*w, glm::mat4(1.0f));
        EXPECT_EQ(lists.opaque.size(), c.opaque);
        EXPECT_EQ(lists.translucent.size(), c.translucent);
    }
    // A batch past the index list adds nothing; the good one beside it still counts, placed by
    // the transform; a trailing index and a bad index are left out.
    fw::WmoGroup g = group_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 7, 2});
    // The index list has 7 entries. The first batch covers all of them: 0 1 2 is good, 0 1 7 names
    // a vertex that the 3-vertex group lacks, and the last 2 is left over. The second batch wants
    // entries 5 to 7, one past the end.
    g.batches = {fw::Batch{0, 7, 0}, fw::Batch{5, 3, 0}};
    const auto w = record({g, std::nullopt});
    const WallLists lists = wall_triangles(*w, engine::Transform::from_xyz(0, 10, 0).to_matrix());
    ASSERT_EQ(lists.opaque.size(), 1u);
    // Corner b is vertex 1, model (1, 0, 0): model x runs along world -z, and the translation adds
    // y = 10.
    EXPECT_EQ(lists.opaque[0].b, glm::vec3(0, 10, -1));
}

// Batches whose ranges overlap (thousands of records naming one group's whole index list) give
// the walls what they give the meshes: the index list four times at most, not once per record.
TEST(WallTriangles, OverlappingBatchesWithinTheGroupsBudget) {
    struct Case {
        const char* name;
        std::vector<fw::Batch> batches;
        std::size_t walls;
    };
    const Case cases[] = {
        {"2,000 records over the whole list", std::vector<fw::Batch>(2000, fw::Batch{0, 900, 0}), 4 * 300},
        {"two halves", {fw::Batch{0, 450, 0}, fw::Batch{450, 450, 0}}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 triangles make 900 indices, so the budget is 4 * 900 = 3600 indices, or 1200
        // triangles. The 2,000 records ask for 1,800,000 indices and stop there; the two halves
        // ask for 900 and keep all 300 triangles.
        fw::WmoGroup g = triangle_row(300);
        g.batches = c.batches;
        const auto w = record({g});
        const WallLists lists = wall_triangles(*w, glm::mat4(1.0f));
        EXPECT_EQ(lists.opaque.size(), c.walls);
        std::size_t drawn = 0;
        for (const auto& part : wmo::group_meshes(*w).meshes) drawn += part.mesh.indices().size();
        // Walls and meshes have to stop at the same budget, or the walls would no longer match
        // what is drawn.
        EXPECT_EQ(3 * lists.opaque.size(), drawn);
    }
}

TEST(CrownShape, TenUnitTree) {
    // The box has z up, the world y up: height 10 on a base at y = 5 puts the top at 15. The crown
    // starts at 5 + 0.3 * 10 = 8, and the radii are 0.85 of the half widths: 0.85 * 1.5 = 1.275
    // and 0.85 * 1.2 = 1.02.
    const auto shape = crown_of({-1.5f, -1.2f, 0}, {1.5f, 1.2f, 10}, engine::Transform::from_xyz(100, 5, 20).to_matrix());
    ASSERT_TRUE(shape);
    const Crown& c = shape->crown;
    EXPECT_NEAR(c.radius_u, 1.275f, 1e-5f);
    EXPECT_NEAR(c.radius_v, 1.02f, 1e-5f);
    EXPECT_NEAR(c.centre_x, 100.0f, 1e-5f);
    EXPECT_NEAR(c.centre_z, 20.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c.bottom, 5.0f);
    EXPECT_FLOAT_EQ(c.crown_base, 8.0f);
    EXPECT_FLOAT_EQ(c.top, 15.0f);
    // Heading: the negated third column, (0, -1) on the ground plane.
    EXPECT_FLOAT_EQ(c.axis_u_x, 0.0f);
    EXPECT_FLOAT_EQ(c.axis_u_z, -1.0f);
    EXPECT_FLOAT_EQ(c.axis_v_x, 1.0f);
    EXPECT_FLOAT_EQ(c.axis_v_z, 0.0f);
    // spread is the larger half width, without the factor 0.85.
    EXPECT_FLOAT_EQ(shape->spread, 1.5f);
}

// Each rejected size breaks one limit only: half width 9.1 exceeds 2 * 4.5 = 9 at an allowed
// height, and 61 exceeds 60 in a box 150 tall. NaN needs care because ordered comparisons with it
// are false, so a plain "too large" test lets it through.
TEST(CrownShape, SizeFiltersAndBadBoxes) {
    struct Case {
        const char* name;
        quorvex_formats::m2::Vec3 lo, hi;
        bool kept;
    };
    const Case cases[] = {
        {"3.9 tall", {-1, -1, 0}, {1, 1, 3.9f}, false},
        {"4 tall", {-1, -1, 0}, {1, 1, 4}, true},
        {"spread over twice the height", {-9.1f, -1, 0}, {9.1f, 1, 4.5f}, false},
        {"too thin", {-0.8f, -0.8f, 0}, {0.8f, 0.8f, 10}, false},
        {"taller than 200", {-1, -1, 0}, {1, 1, 201}, false},
        {"spread over 60", {-61, -1, 0}, {61, 1, 150}, false},
        {"not finite", {-1, -1, 0}, {1, NAN, 10}, false},
        {"minimum above maximum", {1, -1, 0}, {-1, 1, 10}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(crown_of(c.lo, c.hi, glm::mat4(1.0f)).has_value(), c.kept) << c.name;
}

// Positions round to whole numbers, so -567.6 prints as -568. 7.25 is exact in binary and lies
// halfway; the tie goes to the even digit, 7.2.
TEST(CrownShape, LogLine) {
    CrownShape s;
    s.crown.centre_x = 1234.4f;
    s.crown.centre_z = -567.6f;
    s.spread = 7.25f;
    s.height = 12.0f;
    EXPECT_EQ(crown_line(std::string("world/tree.m2"), s), "crown: world/tree.m2 at [1234, -568] wide 7.2 tall 12.0");
    EXPECT_EQ(crown_line(std::nullopt, s), "crown: ? at [1234, -568] wide 7.2 tall 12.0");
}

// Runs the four systems in a small app. Registration is ordered after TRANSFORM_PROPAGATE so that
// it can use placements worked out in the same update; a test spawns, calls update() once and
// reads the result.
struct SightApp {
    engine::App app;
    SightApp() {
        app.add_plugins(engine::TransformPlugin{});
        app.init_resource<ViewWalls>();
        app.add_systems(engine::UPDATE,
                        engine::group(engine::sys<&forget_removed_walls>(), engine::sys<&forget_removed_crowns>()));
        app.add_systems(engine::POST_UPDATE,
                        engine::group(engine::sys<&register_view_walls>(), engine::sys<&register_crowns>())
                            .after(engine::TRANSFORM_PROPAGATE));
    }
    engine::World& world() { return app.world(); }
    // The pointer is not checked; init_resource in the constructor is what makes the resource
    // exist.
    const ViewWalls& walls() { return *world().resource<ViewWalls>(); }
};

// The box is that of TenUnitTree, so it passes the size filters. No materials are set, and the
// tests still expect a crown: having none must not count as all translucent.
std::shared_ptr<model::LoadedModel> tree(std::optional<std::string> name = std::nullopt) {
    auto m = std::make_shared<model::LoadedModel>();
    m->name = std::move(name);
    m->m2.bounds_min = {-1.5f, -1.2f, 0};
    m->m2.bounds_max = {1.5f, 1.2f, 10};
    return m;
}

TEST(ViewWallSystems, TranslucentOnlyMapObjectAndItsRemoval) {
    SightApp a;
    fw::Material glass;
    glass.blend_mode = 2;
    const auto w = record({right_triangle(2, 2), right_triangle(3, 3)}, {glass});
    const engine::Entity building = a.world().spawn(wmo::WmoSpawned{engine::Entity{}, w}, engine::Transform{});
    a.app.update();
    EXPECT_TRUE(a.world().has<ViewRegistered>(building));
    const uint64_t key = building.to_bits();
    // An object without opaque triangles still gets an entry, an empty list. This is an ASSERT
    // because at() throws on a missing key.
    ASSERT_TRUE(a.walls().walls->triangles.contains(key));
    EXPECT_TRUE(a.walls().walls->triangles.at(key)->empty());
    EXPECT_EQ(a.walls().translucent->triangles.at(key)->size(), 2u);
    a.world().despawn(building);
    // The removal takes effect in the next update, which has to clear both maps and take the
    // triangles off the total.
    a.app.update();
    EXPECT_FALSE(a.walls().walls->triangles.contains(key));
    EXPECT_FALSE(a.walls().translucent->triangles.contains(key));
    EXPECT_EQ(a.walls().translucent->triangle_total, 0u);
}

TEST(CrownSystems, AncestorsFiguresMaterialsAndRemoval) {
    SightApp a;
    // A chain of five ancestors above each model, CrownKnown at the given depth (1 = parent).
    auto model_under = [&](int known_depth, std::shared_ptr<model::LoadedModel> m) {
        engine::Entity top = a.world().spawn(engine::Transform{});
        std::vector<engine::Entity> chain{top};
        for (int i = 0; i < 4; ++i) {
            const engine::Entity next = a.world().spawn(engine::Transform{});
            a.world().set_parent(next, chain.back());
            chain.push_back(next);
        }
        // chain[4] is the parent (depth 1), chain[0] the fifth ancestor.
        if (known_depth > 0) a.world().insert(chain[5 - known_depth], CrownKnown{});
        // The search for a known ancestor goes up four levels: a marker at depth 4 suppresses the
        // crown, one at depth 5 does not. Each model has its own chain, so the cases do not affect
        // each other.
        const engine::Entity e = a.world().spawn(spawn::M2Model{std::move(m)}, engine::Transform{});
        a.world().set_parent(e, chain[4]);
        return e;
    };
    struct Case {
        const char* name;
        int known_depth;
        std::shared_ptr<model::LoadedModel> model;
        bool crown;
    };
    auto translucent = tree();
    // The second number is the blend mode. Modes 2 and 3 are translucent, as for walls; a single
    // material of mode 1 is enough to keep the mixed model.
    translucent->m2.materials = {{0, 2}, {0, 3}};
    auto mixed = tree();
    mixed->m2.materials = {{0, 2}, {0, 1}};
    auto small = tree();
    small->m2.bounds_max[2] = 3.9f;
    const Case cases[] = {
        {"no known ancestor", 0, tree(), true},
        {"known parent", 1, tree(), false},
        {"known grandparent", 2, tree(), false},
        {"known fourth ancestor", 4, tree(), false},
        {"known fifth ancestor", 5, tree(), true},
        {"figure model", 0, tree("creature/wolf/wolf.m2"), false},
        {"all translucent", 0, translucent, false},
        {"one opaque material", 0, mixed, true},
        {"too small", 0, small, false},
    };
    std::vector<engine::Entity> entities;
    for (const Case& c : cases) entities.push_back(model_under(c.known_depth, c.model));
    a.app.update();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(a.world().has<CrownKnown>(entities[i])) << "examined once, kept or not";
        EXPECT_EQ(a.walls().crowns->crowns.contains(entities[i].to_bits()), cases[i].crown);
    }
    const uint64_t key = entities[0].to_bits();
    EXPECT_NEAR(a.walls().crowns->crowns.at(key).radius_u, 1.275f, 1e-5f);
    a.world().despawn(entities[0]);
    a.app.update();
    EXPECT_FALSE(a.walls().crowns->crowns.contains(key));
    // A crown is also listed under the grid cells, so removal must clear its key there too, or a
    // cell would name a crown that is gone.
    for (const auto& [cell, owners] : a.walls().crowns->cells)
        EXPECT_EQ(std::count(owners.begin(), owners.end(), key), 0);
}

}  // namespace
}  // namespace quorvex_render::sight
