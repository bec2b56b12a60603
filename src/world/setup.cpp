/*
 * Takes the board from opened game data to a running match through a system that is run repeatedly
 * and keeps its stage in the flags of SetUpState: started, ready, game_begun, in that order. The
 * first stage publishes the board area and the prop boxes as shared state and queues the marker
 * entities. Later runs add up frame times until the Board, which other code keeps placing, is calm
 * and grounded, or the wait gives up. Optional checks follow, and the pawns are spawned once the
 * menu is closing.
 */
#include "world/setup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/wdt.hpp"
#include "quorvex_formats/wmo.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/shared_model.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/tile.hpp"
#include "menu/exit.hpp"
#include "world/check_run.hpp"
#include "world/heroes.hpp"
#include "world/looks.hpp"
#include "world/middles.hpp"
#include "world/pieces.hpp"
#include "world/props.hpp"
#include "world/queries.hpp"

namespace vakle::world {

namespace render = engine::render;
namespace fmts = quorvex_formats;

namespace {

// The side of one map tile in world units. The grid is 64 tiles wide and world 0 lies on the
// border where index 32 begins, hence the 32 in tile_span.
constexpr float TILE = 533.3333f;

// Tile indices from..to along one axis of the frame, clamped to the grid.
std::pair<int, int> tile_span(float corner, float extent) {
    // World coordinates fall as tile indices rise, so the frame's corner gives the lowest index. A
    // corner of 1000 with an extent of 800 gives floor(32 - 1.875) = 30 and floor(32 - 0.375) =
    // 31. A frame wholly off the grid ends with from greater than to, and the caller's loops then
    // do nothing.
    const int from = static_cast<int>(std::floor(32.0f - corner / TILE));
    const int to = static_cast<int>(std::floor(32.0f + (extent - corner) / TILE));
    return {std::max(from, 0), std::min(to, 63)};
}

// A rectangle on the ground in world x and z, borders included; height plays no part in the test.
struct KeepRect {
    float min_x, min_z, max_x, max_z;
    bool holds(float x, float z) const { return x >= min_x && x <= max_x && z >= min_z && z <= max_z; }
};

// A doodad's transform inside its map object carried into the world: the object's transform
// applied to the doodad's, the scales multiplied.
engine::Transform doodad_transform(const engine::Transform& object, const fmts::wmo::Doodad& doodad) {
    const auto& q = doodad.rotation;
    const glm::vec3 local = quorvex_render::spawn::engine_axes(doodad.position);
    engine::Transform t;
    // The offset is scaled and turned by the object before the object's position is added. Adding
    // the position first would swing the doodad around the world's origin instead of the object's.
    t.translation = object.translation + object.rotation * (object.scale * local);
    // The file keeps w last while glm::quat takes it first. The axis part (x, y, z) becomes (-y,
    // z, -x), the change of axes between the file and the engine, so it has to agree with
    // engine_axes above.
    t.rotation = object.rotation * glm::quat(q[3], -q[1], q[2], -q[0]);
    t.scale = object.scale * doodad.scale;
    return t;
}

}  // namespace

std::optional<glm::vec2> props_probe(std::string_view value, const BoardArea& frame) {
    std::vector<float> numbers;
    std::size_t from = 0;
    // `from` may equal the length, as after a trailing blank: substr then gives an empty piece,
    // where one position further it would throw.
    while (from <= value.size()) {
        std::size_t at = value.find(' ', from);
        if (at == std::string_view::npos) at = value.size();
        if (const auto n = parse_f32(value.substr(from, at - from))) numbers.push_back(*n);
        from = at + 1;
    }
    if (numbers.size() != 2) return std::nullopt;
    // With a frame at x 1000 and y 500, the value "300 200" gives (300 - 500, 200 - 1000) = (-200,
    // -800).
    return glm::vec2(numbers[0] - frame[1], numbers[1] - frame[0]);
}

// Walks the tiles under the frame and hands each kept model to model_wall_box, which gathers its
// results in `props`. Failure means the WDT alone: a tile or map object that cannot be read is
// skipped and the rest still counts, so an empty list is a valid answer and differs from none.
std::optional<std::vector<WallBox>> props_around(const quorvex_casc::casc::Storage& storage, const std::string& map,
                                                 const BoardArea& frame, const std::optional<glm::vec2>& probe) {
    const auto wdt_bytes = storage.read_path(fmt::format("world/maps/{0}/{0}", map) + ".wdt");
    if (!wdt_bytes) return std::nullopt;
    const auto wdt = fmts::wdt::Wdt::parse(*wdt_bytes);
    if (!wdt) return std::nullopt;

    const AreaRect area = area_rect(frame);
    const KeepRect keep{area.min_x - 10.0f, area.min_z - 10.0f, area.max_x + 10.0f, area.max_z + 10.0f};
    PropContext props;
    props.storage = &storage;
    props.probe = probe;
    const fmts::adt::FileIdLookup lookup = [&](std::string_view path) { return storage.file_data_id(path); };
    // A map object reaching over several tiles can be listed in more than one of them. File and
    // exact position together identify it, so its doodads are gone through once.
    std::set<std::tuple<std::uint32_t, float, float, float>> placed_objects;
    // Parsed map objects by file, shared by their placements. A failed read or parse stays here as
    // an empty entry, so the same file is not tried again for the next placement.
    std::unordered_map<std::uint32_t, std::optional<fmts::wmo::WmoRoot>> roots;

    // Rows run along the frame's x over its height and columns along its y over its width, which
    // is why the indices are crossed: 0 with 3, and 1 with 2.
    const auto [row0, row1] = tile_span(frame[0], frame[3]);
    const auto [col0, col1] = tile_span(frame[1], frame[2]);
    for (int row = row0; row <= row1; ++row) {
        for (int col = col0; col <= col1; ++col) {
            // The tile table is stored row by row: row 30, column 31 is entry 30 * 64 + 31 = 1951.
            const std::size_t index = static_cast<std::size_t>(row) * 64 + static_cast<std::size_t>(col);
            if (index >= wdt->tiles.size() || wdt->tiles[index].root == 0) continue;
            const auto obj_bytes = storage.read(wdt->tiles[index].obj0);
            if (!obj_bytes) continue;
            const auto obj = fmts::adt::AdtObj::parse(*obj_bytes, lookup);
            if (!obj) continue;
            for (const fmts::adt::Placement& p : obj->doodads) {
                // Placement positions count from the corner of the map grid, so MAP_CENTRE is
                // taken off before they are compared with the world rectangle.
                if (!keep.holds(p.position[0] - quorvex_render::terrain::MAP_CENTRE,
                                p.position[2] - quorvex_render::terrain::MAP_CENTRE))
                    continue;
                model_wall_box(props, p.file_data_id, quorvex_render::terrain::placement_transform(p));
            }
            // The object's own position is not tested against the rectangle: a large building may
            // have its origin far outside while some of its doodads stand within. The test is made
            // per doodad below.
            for (const fmts::adt::Placement& p : obj->map_objects) {
                if (!placed_objects.emplace(p.file_data_id, p.position[0], p.position[1], p.position[2]).second) continue;
                auto [root, fresh] = roots.try_emplace(p.file_data_id);
                if (fresh) {
                    if (const auto bytes = storage.read(p.file_data_id))
                        if (auto parsed = fmts::wmo::WmoRoot::parse(*bytes)) root->second = std::move(*parsed);
                }
                if (!root->second) continue;
                const fmts::wmo::WmoRoot& wmo = *root->second;
                const engine::Transform object = quorvex_render::terrain::placement_transform(p);
                // Set 0 belongs to every placement, and the chosen set is added to it. The check
                // for 0 keeps set 0 from being gone through twice.
                std::vector<std::uint32_t> sets{0};
                if (p.doodad_set != 0) sets.push_back(p.doodad_set);
                for (const std::uint32_t s : sets) {
                    if (s >= wmo.doodad_sets.size()) continue;
                    const fmts::wmo::DoodadSet& set = wmo.doodad_sets[s];
                    // The sum is made in 64 bits so that first + count cannot wrap, then cut to
                    // the list's length: first 10, count 5 and 12 doodads leave 10 and 11.
                    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{set.first} + set.count, wmo.doodads.size());
                    for (std::uint64_t d = set.first; d < end; ++d) {
                        const fmts::wmo::Doodad& doodad = wmo.doodads[d];
                        if (doodad.file_data_id == 0) continue;
                        const engine::Transform t = doodad_transform(object, doodad);
                        // This position is already in world space through the object's transform,
                        // so MAP_CENTRE is not taken off again.
                        if (!keep.holds(t.translation.x, t.translation.z)) continue;
                        model_wall_box(props, doodad.file_data_id, t);
                    }
                }
            }
        }
    }
    // A member of a local is not moved on return by itself; without std::move the whole list would
    // be copied.
    return std::move(props.boxes);
}

std::string stand_still_status(const Board& board, float now) {
    std::vector<std::size_t> rough;
    // Collects the indices of spaces whose retry entry is set: with entries 1 and 3 set, the line
    // ends in "rough spaces [1, 3]".
    for (std::size_t i = 0; i < board.retry.size(); ++i)
        if (board.retry[i]) rough.push_back(i);
    const std::string held = board.quiet_since ? fmt::format("Some({})", now - *board.quiet_since) : "None";
    return fmt::format("grounded {}, last change {:.1f} s ago, unsettled {}, pending {}, held {}, rough spaces [{}]",
                       board.all_grounded, now - board.last_run, board.force, board.rerun, held, fmt::join(rough, ", "));
}

quorvex_render::units::Unit pawn_unit() {
    constexpr float UNLIMITED = std::numeric_limits<float>::infinity();
    quorvex_render::units::Unit u;
    u.mode = quorvex_render::units::UnitMode::idle();
    u.walk_speed = 2.5f;
    u.run_speed = 8.5f;
    u.fly_speed = 21.0f;
    u.back_speed = 4.5f;
    u.acceleration = 5.0f;
    u.air_control = UNLIMITED;
    u.step_height = 1.0f;
    u.probe_height = 0.5f;
    u.head_height = 1.8f;
    u.max_fall_speed = UNLIMITED;
    u.jump_speed = 7.96f;
    u.turn_rate = 2.0f * std::numbers::pi_v<float>;
    return u;
}

// Read only after the board is ready. A menu that closes earlier is still noticed as long as the
// flag stays up until then.
bool menu_handed_over(const menu::TitleMenu& menu) { return menu.closing; }

namespace {

// Called twice: at set-up with the distance limits, and at game start without them, which gives
// control back to the player and leaves the distances as they are.
void start_cameras(OrbitCameras& cameras, bool limits) {
    for (auto [camera] : cameras) {
        if (limits) {
            camera->min_distance = 6.0f;
            camera->max_distance = 260.0f;
        }
        camera->user_control = true;
    }
}

// Step 1: board area, props, the moon-space look and the pieces.
void start_board(engine::Commands& commands, const show::BoardGame& game, const Board& board,
                 const quorvex_casc::casc::Storage& storage, render::Renderer& renderer) {
    const rules::board::BoardModel& model = game.rules.board;
    BOARD_AREA.write([&](BoardArea& area) { area = model.frame; });

    std::optional<glm::vec2> probe;
    if (const auto value = env_text("VAKLE_DEV_PROPS")) probe = props_probe(*value, model.frame);
    std::vector<WallBox> boxes;
    if (auto found = props_around(storage, model.map, model.frame, probe)) {
        boxes = std::move(*found);
        spdlog::info("board: {} props around the board", boxes.size());
    }
    // Published even when the map could not be read; the list is then empty and no count is
    // logged.
    publish_wall_boxes(std::move(boxes));

    auto& meshes = renderer.meshes();
    auto& materials = renderer.materials();
    auto& images = renderer.images();
    const auto moon_space = materials.add(render::Material(space_material(load_embedded_marker(images, MOON_SPACE_PICTURE))));
    commands.insert_resource(MoonSpaceMaterial{moon_space});

    // One material per kind, made when the first space of that kind comes up and shared by the
    // later ones. The modulo below keeps a kind beyond the picture table inside this array.
    std::array<render::Handle<render::Material>, KIND_PICTURES.size()> kinds{};
    for (std::size_t i = 0; i < model.spaces.size() && i < board.positions.size(); ++i) {
        const auto kind = static_cast<std::size_t>(model.spaces[i].kind) % KIND_PICTURES.size();
        if (!kinds[kind]) kinds[kind] = materials.add(render::Material(space_material(load_embedded_marker(images, KIND_PICTURES[kind]))));
        // Each space needs a mesh of its own: place_space_marker later replaces the mesh under
        // this handle with one shaped for that spot, and a shared mesh would reshape the other
        // discs too.
        const auto disc = meshes.add(space_disc_mesh());
        // A visibility of its own: the menus hide the start's marker.
        commands.spawn(SpaceMarker{{}, disc, kinds[kind], i, std::numeric_limits<float>::lowest()}, render::Mesh3d{disc},
                       render::MeshMaterial3d{kinds[kind]}, engine::Transform::from_translation(board.positions[i]),
                       engine::Visibility::Inherited, render::NotShadowCaster{});
    }
    const auto cone = meshes.add(arrow_mesh());
    const auto arrow = materials.add(render::Material(arrow_material()));
    // The arrows carry no place yet, so they start hidden at a default transform. The moons below
    // do the same at the board's middle.
    for (std::size_t c = 0; c < 3; ++c)
        commands.spawn(ChoiceArrow{c}, render::Mesh3d{cone}, render::MeshMaterial3d{arrow}, engine::Transform{},
                       engine::Visibility::Hidden, render::NotShadowCaster{});
    for (std::size_t j = 0; j < board.stand_spots.size(); ++j)
        commands.spawn(StandMarker{j}, engine::Transform::from_translation(board.stand_spots[j]));

    const glm::vec3 middle = board_centre(board);
    const auto crescent = meshes.add(crescent_mesh());
    const auto moon = materials.add(render::Material(moon_material()));
    render::PointLight light;
    light.color = linear_of_srgb({1.0f, 0.804f, 0.471f});
    light.intensity = point_intensity_of_lumens(26000.0f);
    light.range = 11.0f;
    light.radius = 0.0f;
    light.shadows_enabled = false;
    light.shadow_depth_bias = 0.08f;
    light.shadow_normal_bias = 0.6f;
    light.shadow_map_near_z = 0.1f;
    for (std::uint8_t m = 0; m < 2; ++m) {
        const engine::Entity moon_entity =
            commands
                .spawn(MoonMarker{0, m}, render::Mesh3d{crescent}, render::MeshMaterial3d{moon},
                       engine::Transform::from_translation(middle), engine::Visibility::Hidden, render::NotShadowCaster{})
                .id();
        // The light is a child of its moon, so the 1.9 is an offset above the moon and the light
        // goes along when the moon is moved.
        commands.spawn(light, engine::Transform::from_xyz(0.0f, 1.9f, 0.0f)).set_parent(moon_entity);
    }
    commands.spawn(MoonMarker{1, 0}, render::Mesh3d{meshes.add(ring_marker_mesh())},
                   render::MeshMaterial3d{materials.add(render::Material(violet_material()))},
                   engine::Transform::from_translation(middle), engine::Visibility::Hidden, render::NotShadowCaster{});
}

// Step 2: true when the board stands still or the wait gives up.
bool board_still(const Board& board, SetUpState& setup, const TerrainHeights& terrain, SpaceIx start, float now,
                 float delta) {
    // The give-up time counts from the first wait, so a start space that never gets ground
    // still ends the wait; the least wait counts from the terrain's arrival.
    setup.waiting += delta;
    // A start index outside the board falls back to the world's origin, and the ground there then
    // decides whether `waited` grows.
    const glm::vec3 at = start < board.positions.size() ? board.positions[start] : glm::vec3(0.0f);
    const bool ground = quorvex_render::terrain::ground_height(terrain, at.x, at.z).has_value();
    if (ground) {
        setup.waited += delta;
        if (now - board.last_run > CALM_SECONDS) {
            // This return comes before the give-up test, so a calm board with ground under its
            // start gets its full least wait even when the longest wait has run out. A calm board
            // that is not grounded falls through to that test.
            if (setup.waited < LEAST_WAIT) return false;
            if (board.all_grounded) return true;
        }
    }
    if (setup.waiting > LONGEST_WAIT) {
        spdlog::warn("vakle: the board never stood still, going on - {}", stand_still_status(board, now));
        return true;
    }
    return false;
}

// Step 4: the pawns, each followed by its seat ring.
void begin_game(engine::Commands& commands, const show::BoardGame& game, const Board& board,
                const quorvex_data::GameData& data, render::Renderer& renderer) {
    SeatSpaces seats{};
    // The table is filled in a loop of its own because seat_spot is given the spaces of all four
    // seats, even for the first pawn.
    for (std::size_t s = 0; s < 4; ++s) seats[s] = game.rules.players[s].space;
    for (std::size_t s = 0; s < 4; ++s) {
        const auto ring_mesh = renderer.meshes().add(seat_ring_mesh());
        const auto ring_material = renderer.materials().add(render::Material(seat_ring_material(s)));
        const glm::vec3 spot = seat_spot(board, game.rules.players[s].space, s, seats);
        commands.spawn(Pawn{s}, hero_gear(hero_row(game.heroes[s]), data), pawn_unit(),
                       quorvex_render::units::FollowGround{}, engine::Transform::from_translation(spot),
                       engine::Visibility::Inherited);
        commands.spawn(SeatRing{std::nullopt, ring_mesh, s}, render::Mesh3d{ring_mesh},
                       render::MeshMaterial3d{ring_material}, engine::Transform::from_translation(spot),
                       engine::Visibility::Hidden, render::NotShadowCaster{});
    }
}

}  // namespace

void set_up_board(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<engine::RealTime> real,
                  engine::Res<quorvex_render::loading::InstallStatus> status,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                  engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision,
                  engine::Res<quorvex_render::water::WaterLevels> water, engine::Res<show::BoardGame> game,
                  engine::ResMut<Board> board, engine::ResMut<SetUpState> setup,
                  engine::Res<render::RenderContext> render, OrbitCameras cameras, engine::Res<menu::TitleMenu> menu,
                  engine::MessageWriter<engine::AppExit> exit, engine::Res<ViewWalls> walls,
                  engine::Local<std::uint32_t> rounds) {
    using quorvex_render::loading::InstallStatus;
    if (!install || !(*install)->game_data || !std::holds_alternative<InstallStatus::Ready>(status->state)) return;
    const quorvex_data::GameData& data = *(*install)->game_data;
    render::Renderer& renderer = *render->renderer;
    // Runs once, and only after the guard above, since props and checks read from the opened
    // storage. The flag is set first, so a later run goes straight to the wait.
    if (!setup.get().started) {
        setup->started = true;
        start_board(commands, *game, board.get(), data.storage(), renderer);
        start_cameras(cameras, true);
    }
    if (!setup.get().ready) {
        const bool still = board_still(board.get(), setup.bypass_change_detection(), *terrain, game->rules.board.start,
                                       time->elapsed_secs(), real->delta_secs());
        // The counters were written past change detection, so the change is marked by hand, before
        // the early return, and waiting runs are marked as well.
        setup.set_changed();
        if (!still) return;
        const bool fair_world = fair_world_mode();
        const bool check = env_set("VAKLE_CHECK");
        // A round that moves points sends the system back to waiting; a round that moves none sets
        // the counter to 5 and ends the rounds. If five rounds in a row move points, the next
        // still board skips this block and is checked as it stands.
        if (check && !fair_world && *rounds < 5) {
            ++*rounds;
            const std::size_t moved = middle_round(*board);
            if (moved > 0) {
                spdlog::info("board: middle round {}: {} points moved, placing again", *rounds, moved);
                // The wait, and its give-up, start again for the placing of the moved points.
                setup->waited = 0.0f;
                setup->waiting = 0.0f;
                return;
            }
            *rounds = 5;
        }
        // Set before the checks, so they are not started a second time if the system runs again
        // before the program ends.
        setup->ready = true;
        spdlog::info("vakle: the board is ready");
        if (fair_world || check) {
            const CheckInputs in{*board, game->rules.board, *terrain, *collision, *water, *walls, data.storage()};
            // The fair-world run wins when both modes are asked for, and it exits with 0 whatever
            // it finds; the other check passes its own result on as the exit code.
            if (fair_world) {
                run_fair_world(in);
                menu::request_exit(exit, 0);
            } else {
                menu::request_exit(exit, run_check(in));
            }
        }
        return;
    }
    // Reached from the run after the ready one at the earliest, because the ready step returns.
    // game_begun keeps the pawns from being spawned twice while the menu's flag stays up.
    if (setup.get().game_begun || !menu_handed_over(*menu)) return;
    setup->game_begun = true;
    setup->pawns_placed = true;
    begin_game(commands, *game, board.get(), data, renderer);
    start_cameras(cameras, false);
    spdlog::info("vakle: the game begins");
}

}  // namespace vakle::world
