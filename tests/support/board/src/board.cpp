/*
 * Turns short calls into the tables that board tests query. The shape helpers return plain
 * triangle lists, which ZoneBuilder files by purpose; nothing reaches a world table until build()
 * encodes the chunks, parses them back and registers the rest under running entity numbers. Order
 * matters in two places: a hole needs its terrain laid first, and a leg needs its starting space.
 * World points and board-file points differ by a swap and a sign, (x, z) to (-z, -x), and
 * BoardBuilder applies it where it takes world input.
 */
#include "support/board.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "quorvex_formats/adt.hpp"
#include "support/world.hpp"

namespace support::board {

namespace qt = quorvex_render::terrain;

// The corner order sets the facing: z edge crossed with x edge gives +y. This holds for x0 < x1
// and z0 < z1; swapping one pair turns the quad over.
Triangles floor_quad(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}}, {{x1, y, z0}, {x0, y, z1}, {x1, y, z1}}};
}

// Same corners as floor_quad wound the other way, so the normal points to -y.
Triangles ceiling_quad(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x1, y, z0}, {x0, y, z1}}, {{x1, y, z0}, {x1, y, z1}, {x0, y, z1}}};
}

// With z0 < z1 and y0 < y1 both triangles wind towards +x.
Triangles wall_x(float x, float z0, float z1, float y0, float y1) {
    return {{{x, y0, z0}, {x, y1, z0}, {x, y0, z1}}, {{x, y1, z0}, {x, y1, z1}, {x, y0, z1}}};
}

// With x0 < x1 and y0 < y1 both triangles wind towards +z.
Triangles wall_z(float z, float x0, float x1, float y0, float y1) {
    return {{{x0, y0, z}, {x1, y0, z}, {x0, y1, z}}, {{x1, y0, z}, {x1, y1, z}, {x0, y1, z}}};
}

// Twelve triangles, two a side: the top at y1 faces up and the underside at y0 faces down, so the
// floor and ceiling facings hold for a solid block.
Triangles cuboid(float x0, float y0, float z0, float x1, float y1, float z1) {
    Triangles out;
    for (const auto& part : {floor_quad(x0, z0, x1, z1, y1), ceiling_quad(x0, z0, x1, z1, y0),
                             wall_x(x0, z0, z1, y0, y1), wall_x(x1, z0, z1, y0, y1), wall_z(z0, x0, x1, y0, y1),
                             wall_z(z1, x0, x1, y0, y1)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

ZoneBuilder& ZoneBuilder::terrain(float x0, float z0, float x1, float z1, Height height) {
    const qt::ChunkKey lo = qt::chunk_key_at(x0, z0);
    // Keys fall as world coordinates rise, so the far corner gives the lower key and the loops run
    // from hi to lo. The small step back keeps an end lying on a chunk border from pulling in the
    // next chunk.
    const qt::ChunkKey hi = qt::chunk_key_at(x1 - 0.001f, z1 - 0.001f);
    for (int32_t i = hi.i; i <= lo.i; ++i)
        for (int32_t j = hi.j; j <= lo.j; ++j) {
            // Vertex (row, col) of the outer grid lies at world z = -i * C + row * U, x = -j * C + col * U;
            // the inner vertices half a unit further on both.
            const float zb = -static_cast<float>(i) * qt::CHUNK_SIZE, xb = -static_cast<float>(j) * qt::CHUNK_SIZE;
            Chunk c{i, j, {}, 0};
            // Nine outer rows of 9 alternate with eight inner rows of 8, 145 heights in the order
            // the chunk record stores them. Row 3, for example, is inner and lies 1.5 cells from
            // the chunk's edge. Whole chunks are filled, so height is also called outside the
            // rectangle asked for.
            for (int row = 0; row < 17; ++row) {
                const bool inner = row % 2 == 1;
                const int count = inner ? 8 : 9;
                const float r = static_cast<float>(row / 2) + (inner ? 0.5f : 0.0f);
                for (int col = 0; col < count; ++col) {
                    const float cl = static_cast<float>(col) + (inner ? 0.5f : 0.0f);
                    c.heights.push_back(height(xb + cl * qt::CELL_SIZE, zb + r * qt::CELL_SIZE));
                }
            }
            // A later call replaces a chunk entirely, its holes included, so holes must be cut
            // after the last terrain call over that chunk.
            std::erase_if(chunks_, [&](const Chunk& old) { return old.i == i && old.j == j; });
            chunks_.push_back(std::move(c));
        }
    return *this;
}

ZoneBuilder& ZoneBuilder::hole(float x, float z) {
    const qt::ChunkKey k = qt::chunk_key_at(x, z);
    for (Chunk& c : chunks_)
        if (c.i == k.i && c.j == k.j) {
            // Offsets from the chunk's corner in cells. For the point (6.25, 6.25) both are 1.5,
            // giving row 1, column 1 and bit 9.
            const float u = (z + static_cast<float>(k.i) * qt::CHUNK_SIZE) / qt::CELL_SIZE;
            const float v = (x + static_cast<float>(k.j) * qt::CHUNK_SIZE) / qt::CELL_SIZE;
            // The clamp comes before the cast: rounding at a chunk border could give a slightly
            // negative value or 8, and the shift must stay within 64 bits.
            const auto row = static_cast<uint64_t>(std::clamp(u, 0.0f, 7.0f));
            const auto col = static_cast<uint64_t>(std::clamp(v, 0.0f, 7.0f));
            c.holes |= uint64_t{1} << (8 * row + col);
            return *this;
        }
    throw std::logic_error("hole outside the terrain");
}

ZoneBuilder& ZoneBuilder::water(float x0, float z0, float x1, float z1, float height) {
    water_.push_back({x0, z0, x1, z1, height});
    return *this;
}

ZoneBuilder& ZoneBuilder::solid(Triangles triangles) {
    solid_.push_back(std::move(triangles));
    return *this;
}

ZoneBuilder& ZoneBuilder::view_solid(Triangles triangles) {
    view_solid_.push_back(std::move(triangles));
    return *this;
}

ZoneBuilder& ZoneBuilder::drawn_only(Triangles triangles) {
    drawn_only_.push_back(std::move(triangles));
    return *this;
}

ZoneBuilder& ZoneBuilder::crown(const quorvex_render::sight::Crown& crown) {
    crowns_.push_back(crown);
    return *this;
}

Zone ZoneBuilder::build() const {
    Zone zone;
    std::vector<support::world::McnkSpec> records;
    for (const Chunk& c : chunks_) {
        support::world::McnkSpec s;
        // The flag makes the reader take the 64-bit hole mask, one bit per quad.
        s.flags = quorvex_formats::adt::HIGH_RES_HOLES_FLAG;
        s.holes_high = c.holes;
        // The base height is 0, so the stored heights are already world heights.
        s.position = {static_cast<float>(c.i) * qt::CHUNK_SIZE, static_cast<float>(c.j) * qt::CHUNK_SIZE, 0.0f};
        s.heights = c.heights;
        records.push_back(std::move(s));
    }
    // Chunk records as a map tile holds them: written and read back.
    const std::vector<uint8_t> bytes = support::world::adt_root(records);
    auto root = quorvex_formats::adt::AdtRoot::parse(bytes);
    if (!root) throw std::logic_error("the synthetic map tile does not read back");
    zone.terrain.insert_tile(1, root->chunks, {}, {});

    // One counter runs through all the loops below, so no two shapes share an entity number, even
    // across tables.
    uint64_t entity = 1;
    for (const Water& w : water_) zone.water.add(entity++, w.x0, w.z0, w.x1, w.z1, w.height);
    for (const Triangles& t : solid_) quorvex_render::collision::register_triangles(zone.collision.store, entity++, t);
    for (const Triangles& t : view_solid_)
        quorvex_render::collision::register_triangles(zone.walls.walls, entity++, t);
    for (const Triangles& t : drawn_only_)
        quorvex_render::collision::register_triangles(zone.walls.translucent, entity++, t);
    for (const auto& c : crowns_) quorvex_render::sight::add_crown(zone.walls, entity++, c);
    return zone;
}

namespace places {
float slope_height(float x) {
    // The slope starts on a chunk border, where a column of vertices lies, so no terrain triangle
    // straddles the bend. At x = 83 the height is about 0.577 * 16.33 = 9.4.
    constexpr float START = 2.0f * qt::CHUNK_SIZE;
    return x > START ? std::tan(3.14159265f / 6.0f) * (x - START) : 0.0f;
}
}  // namespace places

Zone standard_zone() {
    using namespace places;
    ZoneBuilder b;
    b.terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float x, float) { return slope_height(x); });
    b.hole(HOLE.x, HOLE.z);
    // Lies wholly inside the missing quad, which spans about 4.17 to 8.33 on both axes.
    b.solid(floor_quad(5.0f, 5.0f, 7.5f, 7.5f, 0.5f));
    b.water(10.0f, 2.0f, 18.0f, 10.0f, WATER_LEVEL);
    b.solid(floor_quad(14.0f, 2.0f, 18.0f, 10.0f, PIER.y));
    b.solid(wall_x(WALL_X, 2.0f, 10.0f, 0.0f, 3.0f));
    b.solid(cuboid(30.0f, 0.0f, 2.0f, 38.0f, 4.0f, 10.0f));
    // The house is registered twice because collision and view walls are separate tables; the hall
    // below is in collision only.
    b.view_solid(cuboid(30.0f, 0.0f, 2.0f, 38.0f, 4.0f, 10.0f));
    b.solid(cuboid(30.0f, 0.0f, 70.0f, 50.0f, 10.0f, 90.0f));
    b.solid(cuboid(44.0f, 2.0f, 2.0f, 52.0f, 2.2f, 10.0f));
    b.solid(floor_quad(4.0f, 16.0f, 8.0f, 20.0f, 1.4f));
    b.solid(floor_quad(12.0f, 16.0f, 16.0f, 20.0f, 1.6f));
    b.solid(floor_quad(20.0f, 16.0f, 24.0f, 20.0f, 8.0f));
    b.solid(floor_quad(28.0f, 16.0f, 32.0f, 20.0f, 6.0f));
    b.solid(cuboid(BLOCK_X0, 0.0f, 16.0f, BLOCK_X0 + 4.0f, 0.8f, 20.0f));
    for (int k = 1; k <= 4; ++k) {
        // Each step is a full block from the ground: k = 1 covers x 52 to 52.5 at 0.3, k = 4
        // covers 53.5 to 54 at 1.2, level with the landing that follows.
        const float x0 = STAIRS_X0 + 0.5f * static_cast<float>(k - 1);
        b.solid(cuboid(x0, 0.0f, 16.0f, x0 + 0.5f, 0.3f * static_cast<float>(k), 20.0f));
    }
    b.solid(cuboid(STAIRS_X0 + 2.0f, 0.0f, 16.0f, STAIRS_X0 + 6.0f, 1.2f, 20.0f));
    b.solid(cuboid(TALL_X0, 0.0f, 16.0f, TALL_X0 + 4.0f, 1.2f, 20.0f));
    b.drawn_only(cuboid(4.0f, 0.0f, 28.25f, 8.0f, 1.2f, 31.75f));
    quorvex_render::sight::Crown c;
    c.centre_x = CROWN.x;
    c.centre_z = CROWN.z;
    c.radius_u = 2.0f;
    c.radius_v = 2.0f;
    c.bottom = 0.0f;
    c.crown_base = 1.5f;
    c.top = 5.0f;
    b.crown(c);
    return b.build();
}

quorvex_render::walkmap::WalkMap small_walk_map() { return walk_map_over(SMALL_WALK_AREA); }

quorvex_render::walkmap::WalkMap walk_map_over(const std::array<float, 4>& area) {
    // The walk-map rectangle of a board area, as the world's `area_rect` gives it.
    const float min_x = -area[1], min_z = -area[0];
    quorvex_render::walkmap::WalkMap map;
    map.origin_x = min_x;
    map.origin_z = min_z;
    // Part cells round up and an empty side still gets one cell: 2.5 yards make 3 cells, 0 makes
    // 1.
    map.width = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(area[2])));
    map.height = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(area[3])));
    map.offsets.clear();
    // Cell i owns the nodes from offsets[i] up to offsets[i + 1], hence one entry more than there
    // are cells. A 2 x 2 map gets 0 to 4 and four nodes.
    for (uint32_t i = 0; i <= map.width * map.height; ++i) map.offsets.push_back(i);
    map.nodes.resize(std::size_t{map.width} * map.height);
    if (!map.covers(min_x, min_z, min_x + area[2], min_z + area[3]))
        throw std::logic_error("walk_map_over: not the area a build would cover");
    return map;
}

void write_walk_map(const std::filesystem::path& path, const std::array<float, 4>& area) {
    if (!walk_map_over(area).write(path).ok()) throw std::runtime_error("cannot write the walk map " + path.string());
}

BoardBuilder& BoardBuilder::id(std::string id) {
    model_.id = std::move(id);
    return *this;
}

BoardBuilder& BoardBuilder::frame(const std::array<float, 4>& area) {
    model_.frame = area;
    return *this;
}

BoardBuilder& BoardBuilder::floor(float floor) {
    model_.floor = floor;
    return *this;
}

BoardBuilder& BoardBuilder::hash(uint64_t hash) {
    model_.hash = hash;
    return *this;
}

BoardBuilder& BoardBuilder::space(float bx, float by, std::optional<float> height) {
    vakle::rules::board::Space s;
    s.pos = {bx, by};
    s.height = height;
    model_.spaces.push_back(std::move(s));
    return *this;
}

BoardBuilder& BoardBuilder::space_at(float x, float z, std::optional<float> height) { return space(-z, -x, height); }

BoardBuilder& BoardBuilder::leg(uint32_t from, uint32_t to, std::vector<glm::vec3> route, bool ride, Kind kind) {
    // Throws std::out_of_range if the starting space is not there yet. The target index is not
    // checked, so it may name a space added later.
    auto& s = model_.spaces.at(from);
    s.next.push_back(to);
    // next, routes, rides and link_kinds are parallel lists, so every leg adds one entry to each,
    // an empty route included.
    auto& points = s.routes.emplace_back();
    for (const glm::vec3& p : route) points.push_back({-p.z, -p.x, p.y});
    s.rides.push_back(ride);
    s.link_kinds.push_back(static_cast<uint8_t>(kind));
    return *this;
}

BoardBuilder& BoardBuilder::stand(uint32_t space, float bx, float by) {
    vakle::rules::board::MoonStand st;
    // Numbered from 0 by the stands added so far; the same record goes into both lists, and
    // play_count follows the size of in_play.
    st.name = "stand " + std::to_string(model_.in_play.size());
    st.space = space;
    st.at = {bx, by};
    model_.stands.push_back(st);
    model_.in_play.push_back(st);
    model_.play_count = model_.in_play.size();
    return *this;
}

BoardBuilder& BoardBuilder::step_segment(float x1, float y1, float x2, float y2) {
    model_.stairs.push_back({vakle::rules::board::Point2{x1, y1}, vakle::rules::board::Point2{x2, y2}});
    return *this;
}

}  // namespace support::board
