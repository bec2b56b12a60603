#include "audit/audit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "minigame/floors.hpp"
#include "minigame/kinds.hpp"
#include "world/banners.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::audit {

namespace qc = quorvex_render::collision;

namespace {

constexpr float TELEPORT_DISTANCE = 12.0f;
constexpr float MOVE_LEAST = 0.002f;
constexpr float MOVE_MOST = 3.0f;
constexpr float FLOAT_LIMIT = 0.4f;
constexpr float SINK_LIMIT = 0.3f;
constexpr float FLOOR_SPREAD = 0.3f;
constexpr float OVERLAP_REACH = 0.75f;
constexpr float OVERLAP_HEIGHT = 1.4f;
constexpr float LOG_EVERY = 0.5f;
constexpr float REPORT_EVERY = 10.0f;
constexpr float PICTURE_EVERY = 40.0f;
constexpr std::uint32_t PICTURES_PER_KEY = 8;

// The unit vector of v; zero when it cannot be formed.
glm::vec3 audit_unit(glm::vec3 v) {
    const float length = glm::length(v);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3{0.0f};
    return v / length;
}

bool drawn_wall_between(const quorvex_render::sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b) {
    return qc::segment_blocked(walls.walls.get(), a, b).has_value() ||
           qc::segment_blocked(walls.translucent.get(), a, b).has_value();
}

// The heights under the five floor points, then the terrain; the first nearest to y.
std::optional<float> nearest_floor(const AuditWorld& world, glm::vec3 p) {
    minigame::NextFloorCell cells(world.collision.store.get(), {p.x, p.z},
                                  {{0.0f, 0.0f}, {FLOOR_SPREAD, 0.0f}, {-FLOOR_SPREAD, 0.0f}, {0.0f, FLOOR_SPREAD},
                                   {0.0f, -FLOOR_SPREAD}});
    std::optional<float> best;
    const auto take = [&](float h) {
        if (!best || std::abs(h - p.y) < std::abs(*best - p.y)) best = h;
    };
    while (const auto h = cells.next()) take(*h);
    if (const auto ground = quorvex_render::terrain::ground_height(world.terrain, p.x, p.z)) take(*ground);
    return best;
}

std::string point_text(glm::vec3 p, int decimals) {
    return fmt::format("[{:.{}f}, {:.{}f}, {:.{}f}]", p.x, decimals, p.y, decimals, p.z, decimals);
}

void add(std::vector<Finding>& out, const char* tag, std::uint64_t seat, float value, glm::vec3 position) {
    out.push_back({tag, seat, value, position});
}

}  // namespace

std::optional<std::string> scene_name(const minigame::Minigame* minigame, const std::string& board_id, bool begun,
                                      bool waiting_after_minigame) {
    if (minigame && minigame->phase >= minigame::PHASE_INTRO && minigame->phase <= minigame::PHASE_RESULTS)
        return fmt::format("spiel-{}", minigame::kind_id(minigame->kind));
    if (begun && !waiting_after_minigame) return fmt::format("brett-{}", board_id);
    return std::nullopt;
}

void check_pawns(Audit& audit, const AuditWorld& world, const PawnSlots& pawns, const FrameState& frame,
                 std::vector<Finding>& out) {
    for (std::size_t s = 0; s < pawns.size(); ++s) {
        SeenPawn& seen = audit.last_seen[s];
        if (!pawns[s]) {
            seen.valid = false;
            continue;
        }
        const glm::vec3 p = pawns[s]->position;
        const bool airborne = pawns[s]->airborne;
        if (seen.valid) {
            const float d = glm::distance(seen.position, p);
            if (d > TELEPORT_DISTANCE && frame.playing && !frame.riding) {
                add(out, tag::TELEPORT, s, d, p);
            } else if (d > MOVE_LEAST && d < MOVE_MOST) {
                const glm::vec3 a = seen.position + glm::vec3{0.0f, 1.0f, 0.0f};
                const glm::vec3 b = p + glm::vec3{0.0f, 1.0f, 0.0f};
                if (qc::segment_blocked(world.collision.store.get(), a, b))
                    add(out, tag::THROUGH_COLLISION, s, d, p);
                else if (frame.board && drawn_wall_between(world.walls, a, b))
                    add(out, tag::THROUGH_DRAWN_WALL, s, d, p);
            }
        }
        seen = {true, p};

        const std::optional<float> floor = nearest_floor(world, p);
        if (!airborne) {
            if (!floor)
                add(out, tag::NO_FLOOR, s, 1.0f, p);
            else if (p.y - *floor > FLOAT_LIMIT)
                add(out, tag::FLOATS, s, p.y - *floor, p);
            else if (*floor - p.y > SINK_LIMIT)
                add(out, tag::SINKS, s, *floor - p.y, p);
        }

        if (frame.board) {
            if (const auto level = world.water.level_at(p.x, p.z); level && *level - 0.15f > p.y + 0.5f)
                add(out, tag::IN_WATER, s, 1.0f, p);
            if (world::inside_wall_box({p.x, p.y + 0.9f, p.z}, 0.0f)) add(out, tag::IN_DECOR, s, 1.0f, p);
        }

        for (std::size_t t = s + 1; t < pawns.size(); ++t) {
            if (!pawns[t]) continue;
            const glm::vec3 q = pawns[t]->position;
            const float apart = glm::length(glm::vec2{p.x - q.x, p.z - q.z});
            if (apart < OVERLAP_REACH && std::abs(p.y - q.y) < OVERLAP_HEIGHT)
                add(out, tag::OVERLAP, s, OVERLAP_REACH - apart, p);
        }
    }
}

bool inside_picture(const CameraView& camera, glm::vec3 point) {
    const auto m = engine::render::camera_matrices(camera.projection, camera.world_from_camera, camera.aspect);
    const glm::vec4 clip = m.clip_from_world * glm::vec4(point, 1.0f);
    if (!(clip.w > 0.0f)) return false;
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (std::isnan(ndc.x) || std::isnan(ndc.y) || std::isnan(ndc.z)) return false;
    return std::abs(ndc.x) < 1.0f && std::abs(ndc.y) < 1.0f && ndc.z > 0.0f && ndc.z < 1.0f;
}

void check_camera(Audit& audit, const AuditWorld& world, const CameraView& camera, const PawnSlots& pawns,
                  const std::vector<std::size_t>& seats, const FrameState& frame, const ShowState& shown,
                  std::vector<Finding>& out) {
    const glm::vec3 eye = camera.eye;
    const glm::vec3 u = audit_unit(eye - camera.focus);
    const glm::vec3 a = camera.focus + 2.0f * u;
    const glm::vec3 b = camera.focus + 0.4f * u;

    if (frame.board && (world::blocked_or_collider(world.walls, b, a) || world::walled_in(world.collision, eye))) {
        add(out, tag::CAMERA_COVERED, 0, 1.0f, eye);
        if (audit.clock - audit.camera_log_at > LOG_EVERY) {
            audit.camera_log_at = audit.clock;
            const glm::vec3 w = audit_unit(eye - a);
            const glm::vec3 r = audit_unit(glm::cross(w, glm::vec3{0.0f, 1.0f, 0.0f}));
            const glm::vec3 q = audit_unit(glm::cross(r, w));
            const std::array<glm::vec3, 5> ends{eye + w, eye + 0.7f * r, eye - 0.7f * r, eye + 0.5f * q,
                                                eye - 0.5f * q};
            std::string rays = "[";
            for (std::size_t i = 0; i < ends.size(); ++i) {
                if (i > 0) rays += ", ";
                rays += world::blocked_or_collider(world.walls, a, ends[i]) ? "true" : "false";
            }
            rays += "]";
            const glm::vec3 planned =
                camera.focus + camera.distance * glm::vec3{std::sin(camera.yaw) * std::cos(camera.pitch),
                                                           std::sin(camera.pitch),
                                                           std::cos(camera.yaw) * std::cos(camera.pitch)};
            spdlog::info(
                "audit: camera hidden at {:.1f} s: eye {} focus {} distance {:.1f} pitch {:.2f} rays {} off-plan {:.2f} "
                "guard {} walk {} ride {} reveal {} close {:.1f}",
                audit.clock, point_text(eye, 1), point_text(camera.focus, 1), camera.distance, camera.pitch, rays,
                glm::distance(eye, planned), show::debug_text(shown.note), shown.walk, shown.ride, shown.reveal,
                shown.close);
        }
    }
    if (const auto h = quorvex_render::terrain::ground_height(world.terrain, eye.x, eye.z); h && *h + 0.15f > eye.y)
        add(out, tag::CAMERA_IN_GROUND, 0, 1.0f, eye);
    if (frame.board)
        for (int i = 1; i <= 19; ++i) {
            const float t = static_cast<float>(i) / 20.0f;
            const glm::vec3 p = a * (1.0f - t) + eye * t;
            if (const auto h = quorvex_render::terrain::ground_height(world.terrain, p.x, p.z); h && *h - 0.1f > p.y) {
                add(out, tag::CAMERA_BEHIND_HILL, 0, 1.0f, eye);
                break;
            }
        }
    if (frame.board && world::inside_wall_box(eye, 0.1f)) add(out, tag::CAMERA_IN_DECOR, 0, 1.0f, eye);

    for (const std::size_t s : seats) {
        if (s >= pawns.size() || !pawns[s]) continue;
        const glm::vec3 p = pawns[s]->position;
        const glm::vec3 chest = p + glm::vec3{0.0f, 1.0f, 0.0f};
        if (frame.board && glm::distance(camera.focus, chest) > 4.0f) {
            add(out, tag::CAMERA_AWAY, s, 1.0f, p);
            continue;
        }
        if (!inside_picture(camera, chest)) add(out, tag::FIGURE_OUT_OF_PICTURE, s, 1.0f, p);
        if (!frame.board) continue;
        const glm::vec3 v = audit_unit(eye - chest);
        if (world::blocked_or_collider(world.walls, chest + 0.4f * v, chest + 1.2f * v)) {
            add(out, tag::FIGURE_COVERED, s, 1.0f, p);
            if (audit.clock - audit.figure_log_at > LOG_EVERY) {
                audit.figure_log_at = audit.clock;
                spdlog::info(
                    "audit: figure hidden at {:.1f} s: seat {} chest {} eye {} focus {} distance {:.1f} yaw {:.2f} "
                    "pitch {:.2f} guard {} walk {}",
                    audit.clock, s, point_text(chest, 1), point_text(eye, 1), point_text(camera.focus, 1),
                    camera.distance, camera.yaw, camera.pitch, show::debug_text(shown.note), shown.walk);
            }
        }
    }
}

std::vector<std::string> count_findings(Audit& audit, const std::string& scene, float dt,
                                        const std::vector<Finding>& findings) {
    SceneStats& stats = audit.scenes[scene];
    stats.time += dt;
    std::vector<std::string> keys;
    for (const Finding& f : findings) {
        KindStats& kind = stats.kinds[f.tag];
        kind.total += dt;
        ++kind.frames;
        kind.largest = std::max(kind.largest, f.value);
        if (!kind.first) kind.first = FirstFinding{f.seat, audit.clock, f.position};
        keys.push_back(fmt::format("{}-{}", scene, f.tag));
    }
    return keys;
}

std::vector<std::string> pictures_due(Audit& audit, const std::vector<std::string>& keys) {
    std::vector<std::string> names;
    for (const std::string& key : keys) {
        auto [it, added] = audit.shots.try_emplace(key, ShotCount{0, std::numeric_limits<float>::lowest()});
        ShotCount& shot = it->second;
        if (shot.count < PICTURES_PER_KEY && audit.clock - shot.last > PICTURE_EVERY) {
            ++shot.count;
            shot.last = audit.clock;
            names.push_back(fmt::format("{}-{}", key, shot.count));
        }
    }
    return names;
}

std::string report_text(const Audit& audit) {
    std::string text = "# Prüflauf\n";
    for (const auto& [name, scene] : audit.scenes) {
        text += fmt::format("\n## {} ({:.0f} s)\n", name, scene.time);
        if (scene.kinds.empty()) {
            text += "sauber\n";
            continue;
        }
        for (const auto& [kind_tag, kind] : scene.kinds) {
            const FirstFinding first = kind.first.value_or(FirstFinding{});
            text += fmt::format(
                "- {}: {:.1f} s ({} Bilder), stärkster Wert {:.2f}, zuerst bei {:.0f} s, Platz {}, Ort {:.1f} {:.1f} "
                "{:.1f}\n",
                kind_tag, kind.total, kind.frames, kind.largest, first.at, first.seat, first.position.x,
                first.position.y, first.position.z);
        }
    }
    return text;
}

std::filesystem::path picture_path(const std::filesystem::path& report, const std::string& name) {
    return report.parent_path() / (file_safe_name(name, "audit") + ".png");
}

void audit_frame(engine::Commands commands, engine::ResMut<Audit> audit, engine::Res<engine::Time> time,
                 std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<show::BoardGame>> game,
                 std::optional<engine::Res<show::Stage>> stage, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<show::CameraNote>> note,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                 std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                 std::optional<engine::Res<quorvex_render::water::WaterLevels>> water,
                 std::optional<engine::Res<HiddenTarget>> hidden,
                 std::optional<engine::Res<engine::render::RenderContext>> render, AuditPawns pawns,
                 AuditCameras cameras, AuditWindows windows) {
    if (!env_set("VAKLE_AUDIT")) return;
    // A value that is not valid Unicode still names the report file.
    const std::filesystem::path report = [] {
        if (const auto text = env_text("VAKLE_AUDIT")) return std::filesystem::path(*text);
        const char* raw = std::getenv("VAKLE_AUDIT");
        return std::filesystem::path(raw ? raw : "");
    }();
    Audit& a = *audit;
    const float dt = time->delta_secs();
    a.clock += dt;

    const minigame::Minigame* mg = minigame ? &minigame->get() : nullptr;
    const bool running = mg && mg->phase >= minigame::PHASE_INTRO && mg->phase <= minigame::PHASE_RESULTS;
    const bool waiting = stage && (*stage)->begin_wait.first;
    const auto scene = scene_name(mg, game ? (*game)->rules.board.id : std::string(), setup && (*setup)->game_begun,
                                  waiting);
    if (!scene) {
        for (SeenPawn& s : a.last_seen) s.valid = false;
        return;
    }
    if (*scene != a.scene) {
        a.scene = *scene;
        for (SeenPawn& s : a.last_seen) s.valid = false;
    }
    FrameState frame;
    frame.board = !running;
    frame.playing = !mg || mg->phase == minigame::PHASE_PLAY;
    frame.riding = stage && (*stage)->ride.has_value();

    PawnSlots slots{};
    for (auto [pawn, place, unit, visible] : pawns) {
        if (pawn.seat >= slots.size() || !visible.visible) continue;
        if (running && !mg->alive[pawn.seat]) continue;
        slots[pawn.seat] = PawnSlot{place.translation(), unit.airborne};
    }

    const quorvex_render::terrain::TerrainHeights no_terrain{};
    const quorvex_render::collision::WorldCollision no_collision{};
    const quorvex_render::sight::ViewWalls no_walls{};
    const quorvex_render::water::WaterLevels no_water{};
    const AuditWorld world{terrain ? terrain->get() : no_terrain, collision ? collision->get() : no_collision,
                           walls ? walls->get() : no_walls, water ? water->get() : no_water};

    std::vector<Finding> findings;
    check_pawns(a, world, slots, frame, findings);

    const bool note_usable = note && (*note)->frame != 0 && std::string_view((*note)->skipped) != "loading";
    if (!frame.board || note_usable) {
        for (auto [camera, place, orbit] : cameras) {
            if (!camera.active) continue;
            CameraView view;
            view.eye = place.translation();
            view.world_from_camera = place.matrix;
            view.projection = camera.projection;
            view.focus = orbit.target;
            view.yaw = orbit.yaw;
            view.pitch = orbit.pitch;
            view.distance = orbit.distance;
            glm::vec2 size{0.0f};
            if (camera.viewport) {
                size = glm::vec2(camera.viewport->size);
            } else if (const auto* image = std::get_if<engine::render::Handle<engine::render::Image>>(&camera.target)) {
                if (render && (*render)->renderer)
                    if (const auto* held = (*render)->renderer->images().get(*image))
                        size = {static_cast<float>(held->width), static_cast<float>(held->height)};
            } else {
                for (auto [window] : windows) {
                    size = {window.width(), window.height()};
                    break;
                }
            }
            view.aspect = size.x > 0.0f && size.y > 0.0f ? size.x / size.y : 1.0f;

            std::vector<std::size_t> seats;
            if (frame.board) {
                std::optional<std::size_t> focus;
                if (stage && (*stage)->focus) focus = *(*stage)->focus;
                else if (game && (*game)->shown.turn_seat) focus = *(*game)->shown.turn_seat;
                if (focus) seats.push_back(*focus);
            } else if (frame.playing) {
                for (std::size_t s = 0; s < slots.size(); ++s)
                    if (slots[s]) seats.push_back(s);
            }
            ShowState shown;
            if (note) shown.note = note->get();
            if (stage) {
                shown.walk = (*stage)->walk.has_value();
                shown.ride = (*stage)->ride.has_value();
                shown.reveal = (*stage)->moon_hidden.has_value();
                shown.close = (*stage)->close_up;
            }
            check_camera(a, world, view, slots, seats, frame, shown, findings);
            break;
        }
    }

    const std::vector<std::string> keys = count_findings(a, *scene, dt, findings);
    for (const std::string& name : pictures_due(a, keys)) {
        engine::render::RenderTarget target = engine::render::WindowTarget{};
        if (hidden) target = (*hidden)->image;
        commands.queue("vakle::audit::picture",
                       [target, path = picture_path(report, name)](engine::World& w) -> platform::Result<void, engine::Error> {
                           const auto* context = w.resource_ptr<engine::render::RenderContext>();
                           // The capture logs its own failures.
                           if (context && context->renderer) context->renderer->request_screenshot(target, path, nullptr);
                           return {};
                       });
    }

    if (a.clock - a.report_at > REPORT_EVERY) {
        a.report_at = a.clock;
        std::ofstream file(report, std::ios::binary | std::ios::trunc);
        if (file) file << report_text(a);
    }
}

}  // namespace vakle::audit
