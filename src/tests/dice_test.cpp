// The die's mesh and face table, its face picture, the start-up assets, the dice thrown over the
// rolling pawn and the moon prize flying to its buyer.
#include <cmath>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "dice/dice.hpp"
#include "dice/turn.hpp"
#include "engine/embedded.hpp"
#include "engine/render/camera.hpp"
#include "minigame_frames.hpp"

namespace vakle::dice {
namespace {

namespace render = engine::render;
using minigame::frame;

// The bound is inclusive, so a tolerance of 0 asks for exact equality. A NaN in either point makes
// the comparison false.
bool near(glm::vec3 a, glm::vec3 b, float tol) { return glm::length(a - b) <= tol; }

// Copies the raw attribute bytes into vectors, taking the data as tightly packed pairs of floats.
// The copy avoids reading the bytes through a pointer of another type.
std::vector<glm::vec2> uvs(const render::Mesh& mesh) {
    const auto bytes = mesh.attribute_data(render::ATTRIBUTE_UV_0.id);
    std::vector<glm::vec2> out(bytes.size() / sizeof(glm::vec2));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(glm::vec2));
    return out;
}

// Every triangle's front side (counter-clockwise) faces along its vertices' normal and away from
// the mesh's centre.
void expect_wound_outwards(const render::Mesh& mesh) {
    const auto pos = mesh.vec3_values(render::ATTRIBUTE_POSITION);
    const auto nrm = mesh.vec3_values(render::ATTRIBUTE_NORMAL);
    const auto& idx = mesh.indices();
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(idx.size() % 3, 0u);
    for (std::size_t i = 0; i < idx.size(); i += 3) {
        const glm::vec3 a = pos[idx[i]], b = pos[idx[i + 1]], c = pos[idx[i + 2]];
        // The cross product points towards the side from which a, b, c run counter-clockwise. Only
        // its sign matters, so it stays unnormalised, and a triangle without area gives zero and
        // fails both checks.
        const glm::vec3 front = glm::cross(b - a, c - a);
        EXPECT_GT(glm::dot(front, nrm[idx[i]]), 0.0f) << "triangle " << i / 3;
        // The triangle's middle serves as the direction away from the centre, which holds only for
        // a mesh centred on the origin.
        EXPECT_GT(glm::dot(front, (a + b + c) / 3.0f), 0.0f) << "triangle " << i / 3;
    }
}

TEST(DieShape, FaceTableOppositesAndCounts) {
    const DieShape die = die_shape();
    // Ten faces of four corners each, with two triangles per face: 10 * 4 = 40 vertices and 10 * 2
    // * 3 = 60 indices. Corners are not shared between faces, as each face has its own normal and
    // picture cell.
    EXPECT_EQ(die.mesh.vertex_count(), 40u);
    EXPECT_EQ(die.mesh.indices().size(), 60u);
    const DieFaces& f = die.faces;
    // Value 1 points up and out towards ring angle 36 degrees; 10 the opposite way.
    const glm::vec3 one = f.of(1).normal;
    EXPECT_GT(one.y, 0.1f);
    EXPECT_NEAR(std::atan2(one.z, one.x), glm::radians(36.0f), 1e-5f);
    for (std::uint32_t v = 1; v <= 10; ++v) {
        EXPECT_NEAR(glm::length(f.of(v).normal), 1.0f, 1e-5f) << v;
        EXPECT_NEAR(glm::length(f.of(v).up), 1.0f, 1e-5f) << v;
        EXPECT_NEAR(glm::dot(f.of(v).normal, f.of(v).up), 0.0f, 1e-5f) << v;  // up lies in the face
        // Opposite values add up to 11, so 3 lies across from 8.
        EXPECT_TRUE(near(f.of(v).normal, -f.of(11 - v).normal, 1e-5f)) << v << " and " << 11 - v;
        EXPECT_EQ(f.of(v).up.y > 0.0f, f.of(v).normal.y > 0.0f) << v;  // up points to the face's apex
    }
    std::set<int> angles;  // ten distinct faces
    // Each face becomes one whole number: its rounded angle times ten, plus one if it points up.
    // Face 1, at 36 degrees and upwards, gives 361. Two faces with the same direction would merge
    // in the set and leave fewer than ten.
    for (const DieFace& face : f.faces) angles.insert(int(std::lround(glm::degrees(std::atan2(face.normal.z, face.normal.x)))) * 10 + (face.normal.y > 0));
    EXPECT_EQ(angles.size(), 10u);
    expect_wound_outwards(die.mesh);
    const auto pos = die.mesh.vec3_values(render::ATTRIBUTE_POSITION);
    // Corners: the apexes 0.62 up and down, the ring 0.62 out at +-0.62 h.
    for (const glm::vec3& p : pos) {
        // Distance from the vertical axis tells the corners apart: practically zero is an apex,
        // anything else belongs to the ring.
        const float out = glm::length(glm::vec2(p.x, p.z));
        if (out < 1e-6f) EXPECT_NEAR(std::abs(p.y), DIE_SCALE, 1e-6f);
        else {
            EXPECT_NEAR(out, DIE_SCALE, 1e-5f);
            EXPECT_NEAR(std::abs(p.y), DIE_SCALE * RING_HEIGHT, 1e-6f);
        }
    }
}

TEST(DieShape, EveryNumeralReadsUnmirroredOnItsValuesFace) {
    const DieShape die = die_shape();
    const auto pos = die.mesh.vec3_values(render::ATTRIBUTE_POSITION);
    const auto nrm = die.mesh.vec3_values(render::ATTRIBUTE_NORMAL);
    const auto uv = uvs(die.mesh);
    ASSERT_EQ(uv.size(), 40u);
    for (std::uint32_t f = 0; f < 10; ++f) {
        // Corners apex, right, far corner, left; the cell tells the value.
        const std::uint32_t a = 4 * f, r = a + 1, c = a + 2, l = a + 3;
        // The picture is a grid of 4 columns and 3 rows, and the apex lies inside its cell, so
        // cutting off the fraction gives the cell. A u of 0.625 becomes 2.5 and so column 2; in
        // row 1 that is value 1 * 4 + 2 + 1 = 7.
        const auto col = static_cast<std::uint32_t>(uv[a].x * 4.0f), row = static_cast<std::uint32_t>(uv[a].y * 3.0f);
        const std::uint32_t value = row * 4 + col + 1;
        ASSERT_GE(value, 1u);
        // The grid has 12 cells for 10 values, so a face on one of the last two cells must stop
        // here, before the table is asked for it.
        ASSERT_LE(value, 10u);
        const DieFace& face = die.faces.of(value);
        EXPECT_TRUE(near(nrm[a], face.normal, 1e-5f)) << value;
        // Seen from outside with the apex on top: u grows to the right, v downwards.
        const glm::vec3 up = glm::normalize(pos[a] - pos[c]);
        // With the normal pointing at the viewer, up cross normal is the viewer's right.
        const glm::vec3 right = glm::cross(up, face.normal);
        EXPECT_TRUE(near(up, face.up, 1e-5f)) << value;
        // This check and the next belong together: the corner that lies to the right in space must
        // also lie to the right in the picture, or the numeral would read mirrored.
        EXPECT_GT(glm::dot(pos[r] - pos[l], right), 0.0f) << value;
        EXPECT_GT(uv[r].x, uv[l].x) << value;
        EXPECT_LT(uv[a].y, uv[c].y) << value;
        EXPECT_NEAR(uv[c].x, uv[a].x, 1e-6f);
        EXPECT_NEAR(uv[a].x, (float(col) + 0.5f) / 4.0f, 1e-6f) << value;
        // The right corner lies about 79 % down its cell. In row 1 that makes v 1.7945156 / 3, or
        // about 0.598.
        EXPECT_NEAR(uv[r].y, (float(row) + 0.7945156f) / 3.0f, 1e-6f) << value;
    }
}

TEST(DieShape, FacePictureHoldsTenNumeralsInReadingOrder) {
    const auto bytes = engine::embedded::find(FACE_PICTURE);
    ASSERT_TRUE(bytes.has_value());
    auto image = render::Image::from_png(*bytes);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image->width, 1024u);
    ASSERT_EQ(image->height, 768u);
    const auto& px = image->levels[0];
    // Dark navy pixels in the numeral band (113 to 199 px below each cell's top) of cells 1 to 10 only.
    for (std::uint32_t cell = 0; cell < 12; ++cell) {
        int dark = 0;
        // The side margins of 40 pixels keep the count inside the cell's middle, so nothing near a
        // neighbouring cell is counted.
        for (std::uint32_t y = 113; y < 200; ++y)
            for (std::uint32_t x = 40; x < 216; ++x) {
                // Byte offset of a pixel with four bytes each, in rows of 1024. For cell 5 at x
                // 40, y 113 it is ((256 + 113) * 1024 + 256 + 40) * 4 = 1512608.
                const std::size_t o = (((cell / 4) * 256 + y) * 1024 + (cell % 4) * 256 + x) * 4;
                if (std::to_integer<int>(px[o]) < 40 && std::to_integer<int>(px[o + 2]) < 80) ++dark;
            }
        // The two cells left over must hold no dark pixel at all, which also shows that the colour
        // test does not pick up the background.
        if (cell < 10) EXPECT_GT(dark, 600) << "value " << cell + 1;
        else EXPECT_EQ(dark, 0) << "cell " << cell + 1;
    }
}

// The coin is 0.17 in radius and 0.035 thick, centred on the origin, as the winding check
// requires.
TEST(DieShape, CoinIsAClosedOutwardCylinder) {
    const render::Mesh coin = coin_mesh();
    expect_wound_outwards(coin);
    const auto bounds = coin.bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->max.x, 0.17f, 1e-6f);
    EXPECT_NEAR(bounds->min.z, -0.17f, 1e-4f);
    EXPECT_NEAR(bounds->max.y, 0.0175f, 1e-7f);
    EXPECT_NEAR(bounds->min.y, -0.0175f, 1e-7f);
}

TEST(DieSpawn, AddsTheLooksTheTableAndTwoHiddenShadowCastingDice) {
    engine::World world;
    render::Assets<render::Mesh> meshes;
    render::Assets<render::Material> materials;
    render::Assets<render::Image> images;
    // The dice, their looks and the table are added through commands, and the checks below find
    // them in the world once run_once has returned.
    ASSERT_TRUE(engine::run_once(world, [&](engine::Commands commands) {
                    add_dice(commands, meshes, materials, images);
                }).ok());
    const CoinLook* coin = world.resource<CoinLook>();
    ASSERT_NE(coin, nullptr);
    ASSERT_NE(meshes.get(coin->mesh), nullptr);
    const render::Material* gold = materials.get(coin->material);
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->base.emissive, glm::vec3(0.5f, 0.32f, 0.05f));
    EXPECT_FLOAT_EQ(gold->base.metallic, 0.7f);
    EXPECT_FALSE(gold->base.fog_enabled);
    ASSERT_NE(world.resource<DieFaces>(), nullptr);
    // Zero tolerance: the stored table must equal that of a newly built die exactly, so the mesh
    // and the table come from the same shape.
    EXPECT_TRUE(near(world.resource<DieFaces>()->of(1).normal, die_shape().faces.of(1).normal, 0.0f));

    std::vector<std::uint32_t> indices;
    engine::Query<engine::Entity, const DieModel, const engine::Visibility, const render::Mesh3d, const render::MeshMaterial3d>(world, 0, 0)
        .each([&](engine::Entity e, const DieModel& m, const engine::Visibility& v, const render::Mesh3d& mesh,
                  const render::MeshMaterial3d& material) {
            indices.push_back(m.index);
            EXPECT_EQ(v, engine::Visibility::Hidden);
            EXPECT_FALSE(world.has<render::NotShadowCaster>(e));
            ASSERT_NE(meshes.get(mesh.handle), nullptr);
            EXPECT_EQ(meshes.get(mesh.handle)->vertex_count(), 40u);
            const render::Material* die = materials.get(material.handle);
            ASSERT_NE(die, nullptr);
            EXPECT_EQ(die->base.emissive, glm::vec3(0.42f, 0.40f, 0.34f));
            EXPECT_FALSE(die->base.fog_enabled);
            const render::Image* picture = images.get(die->base.base_color_texture);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width, 1024u);
            EXPECT_GT(picture->levels.size(), 5u);  // with its chain of smaller copies
        });
    // This also proves that the checks inside the query ran, once for each die; with no match they
    // would have passed unseen.
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1}));
}

// The face rotation from any camera: the face's normal onto the view, its up onto the camera's up.
TEST(DiceTurn, ASettledFaceFacesACameraPlacedAnywhere) {
    const DieFaces faces = die_shape().faces;
    const glm::vec3 at(3.0f, 5.0f, -2.0f);
    struct View {
        glm::vec3 eye;
        glm::vec3 up;
    };
    // The eyes stand in front, level with the die, almost straight above and straight below, and
    // the last has a tilted up. Each up differs from the line of sight, since look_at needs two
    // separate directions.
    std::vector<View> views = {{{3, 9, 10}, {0, 1, 0}}, {{-20, 5, -2}, {0, 1, 0}}, {{3, 40, -2.1f}, {0, 0, -1}},
                               {{3, -9, -2}, {1, 0, 0}}, {{7, 6, 1}, glm::normalize(glm::vec3(1, 1, 0))}};
    // Views straight along a face's own normal and its opposite.
    views.push_back({at + faces.of(4).normal * 8.0f, {0, 1, 0}});
    // Here face 4 points exactly away from the eye and needs a half turn, for which the two
    // directions alone give no axis. The view before it needs no turn of the normal at all.
    views.push_back({at - faces.of(4).normal * 8.0f, {0, 1, 0}});
    for (const View& view : views) {
        const glm::mat4 world_from_camera = render::look_at(view.eye, at, view.up);
        // look_at gives the camera's place in the world, so its second column is the camera's real
        // up, at right angles to the view. The up passed in is only a hint and may lean.
        const glm::vec3 camera_up = glm::vec3(world_from_camera[1]);
        const glm::vec3 d = glm::normalize(view.eye - at);
        for (std::uint32_t v = 1; v <= 10; ++v) {
            const glm::quat q = face_rotation(faces.of(v), at, view.eye, camera_up);
            EXPECT_TRUE(near(q * faces.of(v).normal, d, 1e-3f)) << "value " << v << " eye " << view.eye.x;
            // A dot product of 0.999 allows a tilt of about 2.5 degrees.
            EXPECT_GT(glm::dot(q * faces.of(v).up, camera_up), 0.999f) << "value " << v << " eye " << view.eye.x;
        }
    }
}

// A world with the rolling pawn of seat 1, the two die models, the face table and a main camera.
struct Throw {
    engine::World world;
    engine::Entity pawn, camera;
    std::array<engine::Entity, 2> dice;
    // Throws begin 3.5 above the rolling pawn, whose height is 2.
    glm::vec3 start{4.0f, 3.5f + 2.0f, -6.0f};

    explicit Throw(glm::vec3 eye = {4.0f, 9.5f, 4.0f}, glm::vec3 up = {0.0f, 1.0f, 0.0f}) {
        world.insert_resource(show::Stage{});
        world.insert_resource(die_shape().faces);
        pawn = world.spawn(world::Pawn{1}, engine::Transform::from_xyz(4.0f, 2.0f, -6.0f));
        // The other seat's pawn stands 36 units away, so dice placed over the wrong pawn miss
        // every expected position.
        world.spawn(world::Pawn{0}, engine::Transform::from_xyz(40.0f, 2.0f, -6.0f));
        // The orbit component marks the main camera; a camera without it must not be chosen.
        camera = world.spawn(render::Camera{}, engine::GlobalTransform{render::look_at(eye, start, up)},
                             quorvex_render::camera::OrbitCamera{});
        for (std::uint32_t i = 0; i < 2; ++i)
            dice[i] = world.spawn(DieModel{i}, engine::Transform{}, engine::Visibility::Hidden);
    }
    show::Stage& stage() { return *world.resource_mut<show::Stage>(); }
    // Puts a roll of seat 1 on the stage at time t of its throw. Empty values with no result stand
    // for a roll not yet thrown.
    void roll(std::vector<std::uint32_t> values, std::optional<std::uint32_t> result, float t) {
        stage().dice = show::DiceShow{std::move(values), result, 1, 0, t};
    }
    // Runs show_dice once with a new time resource. The throw's own time is the one set by roll,
    // so a test can go straight to any moment.
    void step(double dt = 1.0 / 60.0) {
        world.insert_resource(engine::Time{frame(dt), {}});
        ASSERT_TRUE(engine::run_once(world, show_dice).ok());
    }
    bool shown(std::size_t i) { return *world.get<engine::Visibility>(dice[i]) == engine::Visibility::Visible; }
    const engine::Transform& at(std::size_t i) { return *world.get<engine::Transform>(dice[i]); }
    glm::vec3 eye() { return world.get<engine::GlobalTransform>(camera)->translation(); }
};

TEST(DiceTurn, HoverThenThrowPopShrinkAndGone) {
    Throw s;
    s.roll({}, std::nullopt, 0.0f);
    s.step(0.5);
    EXPECT_TRUE(s.shown(0));
    EXPECT_FALSE(s.shown(1));
    // After half a second the bob has reached 0.1 * sin(1.2) and the spin 1.1 radians, which fits
    // rates of 2.4 and 2.2 radians per second.
    EXPECT_TRUE(near(s.at(0).translation, s.start + glm::vec3(0, 0.1f * std::sin(1.2f), 0), 1e-5f));
    EXPECT_NEAR(std::abs(glm::angle(s.at(0).rotation)), 1.1f, 1e-4f);

    // Two dice land 2.9 apart across the view: the camera looks along -z from +z, so across is x.
    const glm::vec3 across = glm::normalize(glm::cross(glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)));
    const glm::vec3 ends[2] = {s.start - across * 1.45f, s.start + across * 1.45f};
    struct Row {
        float t;
        bool shown;
        float scale;
        float lift;    // above the line from start to end
        float travel;  // share of the way from start to end
    };
    // The dice come to rest at the end points, grow to 1.9 times their size and shrink until they
    // are hidden. At 1.8 s the scale is 84 % of the peak: 1.9 * 0.84 = 1.596.
    const Row rows[] = {
        {0.5f, true, 1.0f, 0.671604f, 0.775623f},  // in the first arc
        {0.8f, true, 1.0f, 0.149584f, 0.975069f},  // in the bounce
        {1.0f, true, 1.303859f, 0.0f, 1.0f},       // popping up
        {1.5f, true, 1.9f, 0.0f, 1.0f},
        {1.8f, true, 1.596f, 0.0f, 1.0f},          // shrinking
        {1.96f, false, 0.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        s.roll({3, 7}, 10, row.t);
        s.step();
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(s.shown(i), row.shown) << row.t;
            // Place and scale of a hidden die are not compared, so the last row's zeros are not
            // claims.
            if (!row.shown) continue;
            const glm::vec3 want = s.start + (ends[i] - s.start) * row.travel + glm::vec3(0, row.lift, 0);
            EXPECT_TRUE(near(s.at(i).translation, want, 1e-4f)) << row.t << " die " << i;
            EXPECT_NEAR(s.at(i).scale.x, row.scale, 1e-4f) << row.t;
            // Before this time the dice are still tumbling, and no face is expected to point at
            // the camera.
            if (row.t >= 0.95f) {
                // The direction is taken from each die's own end point, so the two dice turn by
                // slightly different amounts to face the same eye.
                const glm::vec3 view = glm::normalize(s.eye() - ends[i]);
                const DieFace& face = s.world.resource<DieFaces>()->of(i == 0 ? 3 : 7);
                EXPECT_TRUE(near(s.at(i).rotation * face.normal, view, 1e-3f)) << row.t << " die " << i;
            }
        }
    }
    // Back to a roll not thrown: the tosses are dropped, one die hovers again.
    s.roll({}, std::nullopt, 0.0f);
    s.step();
    EXPECT_TRUE(s.shown(0));
    EXPECT_FALSE(s.shown(1));
}

TEST(DiceTurn, OneDieLandsWhereItStartedShowingItsClampedFace) {
    // Pairs of rolled value and face shown: 0 is raised to 1, 12 is lowered to 10, and 6 stays. A
    // single die has no partner to spread from, so it ends at the start point.
    for (const auto& [value, face] : {std::pair{0u, 1u}, std::pair{12u, 10u}, std::pair{6u, 6u}}) {
        Throw s;
        s.roll({value}, value, 1.2f);
        s.step();
        EXPECT_TRUE(s.shown(0));
        EXPECT_FALSE(s.shown(1));
        EXPECT_TRUE(near(s.at(0).translation, s.start, 1e-5f)) << value;
        const glm::vec3 view = glm::normalize(s.eye() - s.start);
        EXPECT_TRUE(near(s.at(0).rotation * s.world.resource<DieFaces>()->of(face).normal, view, 1e-3f)) << value;
    }
}

TEST(DiceTurn, HiddenWithoutRollTableOrPawnAndDuringAMinigame) {
    struct Case {
        const char* name;
        void (*change)(Throw&);
    };
    const Case cases[] = {
        {"no roll", [](Throw& s) { s.stage().dice.reset(); }},
        {"no face table", [](Throw& s) { (void)s.world.remove_resource<DieFaces>(); }},
        {"a minigame", [](Throw& s) { s.world.insert_resource(minigame::Minigame{}); }},
        {"no pawn of the rolling seat", [](Throw& s) { s.world.despawn(s.pawn); }},
    };
    for (const Case& c : cases) {
        Throw s;
        s.roll({2, 5}, 7, 1.0f);
        s.step();
        // Both dice must be visible first, or the checks after the change would prove nothing.
        ASSERT_TRUE(s.shown(0) && s.shown(1)) << c.name;
        c.change(s);
        s.step();
        EXPECT_FALSE(s.shown(0)) << c.name;
        EXPECT_FALSE(s.shown(1)) << c.name;
    }
}

TEST(DiceTurn, NoActiveMainCameraChangesNothing) {
    Throw s;
    s.roll({2, 5}, 7, 1.0f);
    s.step();
    // This is a copy, not a reference into the world, so it keeps the pose from before the second
    // step.
    const engine::Transform before = s.at(0);
    s.world.get_mut<render::Camera>(s.camera)->active = false;
    // The throw moves on within the pop, yet without a camera to face the dice stay visible and
    // keep their last pose instead of being hidden.
    s.roll({2, 5}, 7, 1.2f);
    s.step();
    EXPECT_TRUE(s.shown(0));
    EXPECT_EQ(s.at(0), before);
}

TEST(DiceTurn, FacesTheMainCameraWhileAStudioCameraStandsFarAway) {
    Throw s;
    // This camera is active too but has no orbit component. If it were chosen, the face would turn
    // towards +x instead of towards the main camera.
    s.world.spawn(render::Camera{}, engine::GlobalTransform{render::look_at({30000, 10, 0}, {30000, 10, -5})});
    s.roll({9}, 9, 1.5f);
    s.step();
    const glm::vec3 view = glm::normalize(s.eye() - s.start);
    EXPECT_TRUE(near(s.at(0).rotation * s.world.resource<DieFaces>()->of(9).normal, view, 1e-3f));
}

TEST(DiceTurn, CameraStraightAboveSpreadsTheDiceAlongItsRightAxis) {
    // The eye is exactly above the start, so the view runs along the world's up and their cross
    // product is zero. Normalising that would give NaN positions, which the finite check below
    // catches.
    Throw s({4.0f, 30.0f, -6.0f}, {0.0f, 0.0f, -1.0f});
    s.roll({4, 8}, 12, 1.5f);
    s.step();
    const glm::vec3 right = glm::vec3(s.world.get<engine::GlobalTransform>(s.camera)->matrix[0]);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.shown(i));
        const glm::vec3 p = s.at(i).translation;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        // The camera's right is +x here, so die 0 lands at x 2.55 and die 1 at x 5.45.
        EXPECT_TRUE(near(p, s.start + right * (i == 0 ? -1.45f : 1.45f), 1e-4f)) << i;
        EXPECT_TRUE(near(s.at(i).rotation * s.world.resource<DieFaces>()->of(i == 0 ? 4 : 8).normal,
                         glm::normalize(s.eye() - p), 1e-3f));
    }
}

TEST(Prizes, FlightHoverAndSinkByAge) {
    const Prize prize{2, {0.0f, 0.0f, 0.0f}, 2.0f, 0.0f};
    const glm::vec3 pawn(10.0f, 0.0f, 0.0f);
    struct Row {
        float age;
        glm::vec3 position;
        float scale;
    };
    // The goal is 2.5 above the pawn. At 75 % of the way the arc adds 1.2 * sin(0.75 pi) =
    // 0.848528. At 2.59 s the sink from 2.2 to 2.6 s is 0.975 done: the height is 2.5 - 1.3 *
    // 0.975 = 1.2325 and the scale 1 - 0.975 * 0.975 = 0.049375.
    const Row rows[] = {
        {0.35f, {7.5f, 1.875f + 0.848528f, 0.0f}, 1.0f},  // 75 % of the way, 0.85 above the line
        {1.0f, {10.0f, 2.5f + 0.011289f, 0.0f}, 1.0f},     // hovering
        {2.2f, {10.0f, 2.5f, 0.0f}, 1.0f},                 // at the hover point
        {2.59f, {10.0f, 1.2325f, 0.0f}, 0.049375f},        // nearly sunk, about 5 %
    };
    for (const Row& row : rows) {
        Prize p = prize;
        p.age = row.age;
        const auto pose = prize_pose(p, pawn);
        ASSERT_TRUE(pose.has_value()) << row.age;
        EXPECT_TRUE(near(pose->position, row.position, 1e-4f)) << row.age;
        EXPECT_NEAR(pose->scale, row.scale, 1e-5f) << row.age;
        const float turn = 5.0f * row.age;  // about the vertical axis
        // A turn about the vertical axis takes +x to (cos, 0, -sin), so this checks both the rate
        // of 5 radians per second and the direction.
        EXPECT_TRUE(near(pose->rotation * glm::vec3(1, 0, 0), {std::cos(turn), 0.0f, -std::sin(turn)}, 1e-4f)) << row.age;
    }
    Prize gone = prize;
    // The end is inclusive: at exactly 2.6 s there is no pose left.
    gone.age = 2.6f;
    EXPECT_FALSE(prize_pose(gone, pawn).has_value());
}

struct Shop {
    engine::World world;
    render::Assets<render::Mesh> meshes;
    // Set from the mesh store, so it must stay declared after it; members are initialised in the
    // order of their declaration.
    render::Handle<render::Mesh> main_moon = meshes.add(render::Mesh{});
    engine::Entity pawn;
    Shop() {
        world.insert_resource(show::Stage{});
        // The finale's second moon and the ring marker come first; neither is copied.
        world.spawn(world::MoonMarker{0, 1}, engine::Transform::from_xyz(50, 0, 0).with_scale(glm::vec3(3.0f)),
                    render::Mesh3d{meshes.add(render::Mesh{})}, render::MeshMaterial3d{});
        world.spawn(world::MoonMarker{1, 0}, engine::Transform::from_xyz(60, 0, 0), render::Mesh3d{meshes.add(render::Mesh{})},
                    render::MeshMaterial3d{});
        // The only marker with form 0 and moon 0. Its place and scale differ from the other two,
        // so a copy of the wrong one shows in the prize's start and size.
        world.spawn(world::MoonMarker{0, 0}, engine::Transform::from_xyz(5, 1, 5).with_scale(glm::vec3(2.0f)),
                    render::Mesh3d{main_moon}, render::MeshMaterial3d{});
        pawn = world.spawn(world::Pawn{2}, engine::Transform::from_xyz(0, 0, 0));
    }
    void step(double dt) {
        world.insert_resource(engine::Time{frame(dt), {}});
        ASSERT_TRUE(engine::run_once(world, fly_prizes).ok());
    }
    // Returns copies, so a test can keep them while later steps change or remove the prizes.
    std::vector<std::pair<engine::Entity, Prize>> prizes() {
        std::vector<std::pair<engine::Entity, Prize>> out;
        engine::Query<engine::Entity, const Prize>(world, 0, 0).each([&](engine::Entity e, const Prize& p) { out.push_back({e, p}); });
        return out;
    }
};

TEST(Prizes, CopiesTheMainMoonAndFliesEachPrizeOnItsOwnClock) {
    Shop s;
    s.world.resource_mut<show::Stage>()->moon_cheer = 2;
    s.step(0.1);
    // The request is taken off the stage when it is handled, so one purchase makes one prize and
    // not one per frame.
    EXPECT_FALSE(s.world.resource<show::Stage>()->moon_cheer.has_value());
    auto prizes = s.prizes();
    ASSERT_EQ(prizes.size(), 1u);
    const auto [first, prize] = prizes[0];
    EXPECT_EQ(prize.seat, 2u);
    EXPECT_EQ(prize.from, glm::vec3(5, 1, 5));
    EXPECT_FLOAT_EQ(prize.size, 2.0f);
    // A new prize starts at age 0 even though its first frame lasted 0.1 s; it ages from the next
    // frame on.
    EXPECT_FLOAT_EQ(prize.age, 0.0f);
    EXPECT_EQ(s.world.get<render::Mesh3d>(first)->handle.id(), s.main_moon.id());
    EXPECT_TRUE(s.world.has<render::NotShadowCaster>(first));

    s.step(0.5);
    s.world.resource_mut<show::Stage>()->moon_cheer = 2;
    s.step(0.25);
    prizes = s.prizes();
    ASSERT_EQ(prizes.size(), 2u);
    // Sorting the ages makes the check independent of the order in which the query visits the
    // prizes.
    std::multiset<float> ages;
    for (const auto& [e, p] : prizes) ages.insert(p.age);
    EXPECT_NEAR(*ages.begin(), 0.0f, 1e-6f);
    // The first prize has aged 0.5 + 0.25 = 0.75 s, while the second began in the last step.
    EXPECT_NEAR(*ages.rbegin(), 0.75f, 1e-5f);
    EXPECT_NEAR(s.world.get<engine::Transform>(first)->scale.x, 1.0f, 1e-6f);  // half the marker's size

    // The pawn goes: every prize goes in the same frame.
    s.world.despawn(s.pawn);
    s.step(0.01);
    EXPECT_TRUE(s.prizes().empty());
}

TEST(Prizes, APurchaseWithoutAMainMoonIsDropped) {
    Shop s;
    // The marker is collected first and removed after the query, so the world does not change
    // while it is being walked.
    std::vector<engine::Entity> main;
    engine::Query<engine::Entity, const world::MoonMarker>(s.world, 0, 0).each([&](engine::Entity e, const world::MoonMarker& m) {
        if (m.form == 0 && m.moon == 0) main.push_back(e);
    });
    ASSERT_EQ(main.size(), 1u);
    s.world.despawn(main[0]);
    s.world.resource_mut<show::Stage>()->moon_cheer = 2;
    s.step(0.1);
    // The request is cleared although nothing could be copied, so it does not wait for a moon to
    // appear later. The two remaining markers are not used in its place.
    EXPECT_FALSE(s.world.resource<show::Stage>()->moon_cheer.has_value());
    EXPECT_TRUE(s.prizes().empty());
}

TEST(Prizes, GoneAfterTwoPointSixSeconds) {
    Shop s;
    s.world.resource_mut<show::Stage>()->moon_cheer = 2;
    s.step(0.1);
    // The first step creates the prize at age 0, so this one brings it to 2.55 s, still alive, and
    // the next to the limit of 2.6.
    s.step(2.55);
    ASSERT_EQ(s.prizes().size(), 1u);
    s.step(0.05);
    EXPECT_TRUE(s.prizes().empty());
}

}  // namespace
}  // namespace vakle::dice
