/*
 * Runs the developer's cameras and picture benches from environment variables, read afresh each
 * frame. look_and_bench tries the looks in a fixed order: the pinned look first, which later ones
 * may overwrite, then the space bench, the stand bench with the vendor camera, the stand camera
 * and last the recording camera. The space bench publishes its current space in BENCH_SPACE, and
 * bench_hold reads it to keep seat 0's pawn there for the picture. Both benches share one
 * BenchStep, whose clock restarts with each step.
 */
#include "devtools/bench.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "devtools/recorder.hpp"
#include "devtools/shots.hpp"
#include "common/env.hpp"
#include "menu/exit.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle {

// Stored with release by look_and_bench and loaded with acquire by bench_hold. The space bench
// does not set it back to -1 when it ends, so the last space stays held while the exit is pending.
std::atomic<std::int64_t> BENCH_SPACE{-1};

namespace {

using quorvex_render::camera::OrbitCamera;

std::array<float, 3> bench_array(glm::vec3 v) { return {v.x, v.y, v.z}; }

// Client map coordinates (x, y, height z) in world axes.
glm::vec3 bench_world_point(float x, float y, float z) {
    const world::BoardArea area = world::board_area();
    // Swaps the axes: map y becomes world z and map height becomes world y. With area[0] = 10 and
    // area[1] = 20, the map point (25, 14, 3) becomes (5, 3, 4).
    return {x - area[1], z, y - area[0]};
}

template <class Fn>
void each_orbit_camera(LookCameras& cameras, Fn&& fn) {
    cameras.each([&](engine::Mut<OrbitCamera> camera) { fn(*camera); });
}

// Whether the step clock passes `at` in this frame: above it now and not in the frame before.
// (t - frame time stands in for the frame before only up to rounding, and a frame would be
// missed where both tests round the wrong way.)
bool bench_passes(BenchStep& step, float t, float at) {
    // Must run once in every frame of a step, since it also stores the clock for the next test.
    // With `at` 3.5 and frames at 3.48, 3.52 and 3.54 only the second one passes, so a step takes
    // one picture.
    const bool passed = t > at && step.last_t <= at;
    step.last_t = t;
    return passed;
}

void delete_and_shoot(engine::Commands& commands, const std::filesystem::path& file) {
    std::error_code ignored;
    // The error is dropped, so a folder that can't be made does not throw out of the frame.
    std::filesystem::create_directories(BENCH_FOLDER, ignored);
    take_shot(commands, file);
}

std::string bench_board_id(const std::optional<engine::Res<show::BoardGame>>& game) {
    return game ? (*game)->rules.board.id : std::string();
}

}  // namespace

void bench_hold(std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                engine::ResMut<show::Stage> stage, HeldPawns pawns) {
    const std::int64_t b = BENCH_SPACE.load(std::memory_order_acquire);
    // The sign is tested before the cast, as -1 would otherwise turn into a huge index. The range
    // test belongs here because the bench stores its number before checking it against the board.
    if (b < 0 || !board || !game || static_cast<std::uint64_t>(b) >= (*board)->positions.size() ||
        env_set("VAKLE_BENCH_TOP"))
        return;
    const auto space = static_cast<world::SpaceIx>(b);
    world::SeatSpaces seats;
    // seat_spot gets the spaces of all seats, so the others keep the ones shown in the game and
    // only seat 0 is put on the benched space.
    for (std::size_t i = 0; i < seats.size(); ++i) seats[i] = (*game)->shown.pos[i];
    seats[0] = space;
    const glm::vec3 spot = world::seat_spot(**board, space, 0, seats);
    pawns.each([&](const world::Pawn& pawn, engine::Mut<engine::Transform> place) {
        if (pawn.seat != 0) return;
        // Reads through get() and writes only beyond the reach, so a pawn already standing there
        // is left untouched.
        if (glm::distance(place.get().translation, spot) > BENCH_HOLD_REACH) place->translation = spot;
    });
    stage->focus = 0;
}

std::vector<std::uint64_t> bench_spaces(const std::optional<std::string>& text, std::size_t space_count) {
    if (!text) return {};
    std::string lower = *text;
    // The lower-case copy serves only the test for "all". The unsigned char parameter matters,
    // since std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "all") {
        std::vector<std::uint64_t> all(space_count);
        for (std::size_t i = 0; i < space_count; ++i) all[i] = i;
        return all;
    }
    // Numbers are not checked against space_count here; look_and_bench and bench_hold each do
    // that.
    return numbers_in(*text, ',');
}

std::filesystem::path space_picture(const std::string& board, std::uint64_t space) {
    return std::filesystem::path(BENCH_FOLDER) / fmt::format("{}-space-{}.png", file_safe_name(board, "board"), space);
}

std::filesystem::path stand_picture(const std::string& board, std::size_t stand, const std::string& name) {
    // The index keeps two stands of the same name from writing to one file.
    return std::filesystem::path(BENCH_FOLDER) /
           fmt::format("{}-stand-{}-{}.png", file_safe_name(board, "board"), stand, file_safe_name(name, ""));
}

void follow_mover(FollowState& state, std::vector<std::pair<std::size_t, glm::vec3>> pawns) {
    // Both lists are sorted by seat, so equal positions compare a pawn with itself whatever order
    // the query gave.
    std::sort(pawns.begin(), pawns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (state.pawns.size() == pawns.size()) {
        std::vector<std::array<float, 3>> before, now;
        std::vector<std::size_t> seats;
        for (std::size_t i = 0; i < pawns.size(); ++i) {
            before.push_back(bench_array(state.pawns[i].second));
            now.push_back(bench_array(pawns[i].second));
            seats.push_back(pawns[i].first);
        }
        const auto farthest = farthest_of<std::size_t>(before, now, seats, 0, seats.size());
        // A still frame keeps the last choice: if seat 3 moved 0.3 and nobody passes 0.02
        // afterwards, the camera stays with seat 3.
        if (farthest && farthest->second > FOLLOW_MOVED) state.seat = farthest->first;
    }
    state.pawns = std::move(pawns);
}

void look_and_bench(engine::Commands commands, engine::Res<engine::Time> time,
                    std::optional<engine::Res<world::SetUpState>> setup,
                    std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<world::Board>> board,
                    LookCameras cameras, LookPawns pawns, LookMoons moons, LookVendors vendors,
                    engine::MessageWriter<engine::AppExit> exit, engine::Local<BenchStep> step,
                    engine::Local<FollowState> follow) {
    const float now = time->elapsed_secs();
    const float dt = time->delta_secs();
    const bool ready = setup && (*setup)->ready;
    // Both counts are 0 without a board, so an index below them also proves that the board may be
    // dereferenced.
    const std::size_t space_count = board ? (*board)->positions.size() : 0;
    const std::size_t stand_count = board ? (*board)->stand_spots.size() : 0;

    // Pinned look.
    if (const auto look = env_text("VAKLE_DEV_LOOK")) {
        const std::vector<float> n = floats_in(*look, ' ');
        // Six numbers in the order x, y, height, distance, pitch, yaw; any other count leaves the
        // cameras alone.
        if (n.size() == 6) {
            const glm::vec3 focus = bench_world_point(n[0], n[1], n[2]);
            each_orbit_camera(cameras, [&](OrbitCamera& camera) {
                camera.target = focus;
                camera.distance = n[3];
                camera.pitch = n[4];
                camera.yaw = n[5];
            });
        }
    }

    const auto mode = env_text("VAKLE_BENCH");
    const bool stand_bench = mode && *mode == "shots";
    const std::vector<std::uint64_t> spaces =
        mode && *mode == "spaces" ? bench_spaces(env_text("VAKLE_BENCH_SPACES"), space_count) : std::vector<std::uint64_t>{};

    // Space bench.
    if (!spaces.empty() && ready) {
        // The clock starts at the first ready frame, so time spent on setting up does not count
        // towards the first step.
        if (!step->started) *step = BenchStep{true, 0, now, 0.0f};
        const float t = now - step->step_start;
        if (t <= SPACE_STEP) {
            // bench_passes stands first so that its clock is kept up even when the index is past
            // the end.
            if (bench_passes(*step, t, SPACE_SHOT_AT) && step->index < spaces.size()) {
                const std::uint64_t space = spaces[step->index];
                // A number off the board gets no picture but still uses up its step.
                if (space < space_count) {
                    delete_and_shoot(commands, space_picture(bench_board_id(game), space));
                    std::optional<glm::vec3> figure;
                    for (auto [pawn, place] : pawns) {
                        figure = place.translation;
                        break;
                    }
                    cameras.each([&](engine::Mut<OrbitCamera> camera) {
                        const OrbitCamera& c = camera.get();
                        spdlog::info("bench: space {} camera distance {:.1f} pitch {:.2f} yaw {:.2f} focus [{:.1f}, "
                                     "{:.1f}, {:.1f}] figure {}",
                                     space, c.distance, c.pitch, c.yaw, c.target.x, c.target.y, c.target.z,
                                     figure ? show::point_text(*figure) : std::string("none"));
                    });
                }
            }
        } else {
            ++step->index;
            step->step_start = now;
            step->last_t = 0.0f;
            // Three spaces are shot about 3.5, 7.5 and 11.5 seconds in, and the exit is asked for
            // soon after 12.
            if (step->index >= spaces.size()) {
                spdlog::info("bench: pictures done");
                menu::request_exit(exit, 0);
                return;
            }
        }
        // Needed because frames may still run after the exit request, when the index equals the
        // list's size.
        if (step->index < spaces.size()) {
            const std::uint64_t space = spaces[step->index];
            BENCH_SPACE.store(static_cast<std::int64_t>(space), std::memory_order_release);
            // bench_hold does nothing under the same variable, so the pawn stays where it is while
            // the camera looks down on the space.
            if (env_set("VAKLE_BENCH_TOP") && space < space_count) {
                const glm::vec3 at = (*board)->positions[space];
                each_orbit_camera(cameras, [&](OrbitCamera& camera) {
                    camera.target = at;
                    camera.distance = TOP_VIEW_DISTANCE;
                    camera.pitch = TOP_VIEW_PITCH;
                });
            }
        }
        return;
    }

    // Stand bench.
    const bool stand_running = stand_bench && ready;
    // Unlike the space bench this goes on to the vendor camera below, which frames the stand being
    // shot.
    if (stand_running) {
        if (!step->started) *step = BenchStep{true, 0, now, 0.0f};
        const float t = now - step->step_start;
        if (t <= STAND_STEP) {
            if (bench_passes(*step, t, STAND_SHOT_AT) && step->index < stand_count) {
                std::string name;
                if (game) name = show::stand_name(**game, static_cast<rules::StandIx>(step->index));
                delete_and_shoot(commands, stand_picture(bench_board_id(game), step->index, name));
            }
        } else {
            ++step->index;
            step->step_start = now;
            step->last_t = 0.0f;
            if (step->index > stand_count) {
                spdlog::info("bench: pictures done");
                menu::request_exit(exit, 0);
                return;
            }
        }
    }

    // Vendor camera.
    std::optional<std::uint64_t> vendor_stand;
    // The benched stand goes before VAKLE_DEV_VENDOR.
    if (stand_running && step->index < stand_count) vendor_stand = step->index;
    else vendor_stand = env_number("VAKLE_DEV_VENDOR");
    if (vendor_stand) {
        for (auto [vendor, place] : vendors) {
            if (vendor.stand != *vendor_stand) continue;
            glm::vec3 at = place.translation;
            // A figure lower than -1000 counts as not placed yet, so the camera aims at its
            // stand's spot instead.
            if (at.y < UNPLACED_BELOW && *vendor_stand < stand_count) at = (*board)->stand_spots[*vendor_stand];
            VendorView view = stand_running ? BENCH_VENDOR_VIEW : VENDOR_VIEW;
            if (const auto text = env_text("VAKLE_DEV_VENDOR_CAM")) {
                const std::vector<float> n = floats_in(*text, ' ');
                if (n.size() == 3) view = VendorView{n[0], n[1], n[2]};
            }
            // atan2(x, z) gives 0 for a figure facing +z and about 1.57 for +x; the bench view
            // adds 0.35 to that.
            const float yaw = std::atan2(vendor.faces.x, vendor.faces.z) + view.yaw_offset;
            each_orbit_camera(cameras, [&](OrbitCamera& camera) {
                camera.target = at + glm::vec3(0.0f, VENDOR_LIFT, 0.0f);
                camera.distance = view.distance;
                camera.pitch = view.pitch;
                camera.yaw = yaw;
            });
            return;
        }
    }

    // Stand camera.
    if (const auto stand = env_number("VAKLE_DEV_STAND"); stand && *stand < stand_count) {
        const glm::vec3 at = (*board)->stand_spots[*stand] + glm::vec3(0.0f, STAND_LIFT, 0.0f);
        each_orbit_camera(cameras, [&](OrbitCamera& camera) {
            camera.target = at;
            camera.distance = STAND_VIEW_DISTANCE;
            camera.pitch = STAND_VIEW_PITCH;
        });
        return;
    }

    // Recording camera.
    if (!RECORDING.load(std::memory_order_acquire)) return;
    const auto cam = env_text("VAKLE_CAM");
    if (!cam) return;
    const std::vector<float> n = floats_in(*cam, ' ');
    if (n.size() < 3) return;
    each_orbit_camera(cameras, [&](OrbitCamera& camera) {
        // Distance and pitch are set outright while yaw grows with frame time: a speed of 0.5 adds
        // 0.01 in a 0.02 second frame, so the turn does not depend on the frame rate.
        camera.distance = n[0];
        camera.pitch = n[1];
        camera.yaw += n[2] * dt;
    });
    if (n.size() < 4) return;
    // Converting a float outside the integer's range is undefined, hence the cap. Negative numbers
    // and NaN fail the comparison and give seat 0; 3.7 gives seat 3.
    const std::uint64_t target = n[3] > 0.0f ? static_cast<std::uint64_t>(std::min(n[3], 1e18f)) : 0;
    std::optional<std::size_t> seat;
    if (target == FOLLOW_MOVER) {
        std::vector<std::pair<std::size_t, glm::vec3>> now_pawns;
        for (auto [pawn, place] : pawns) now_pawns.emplace_back(pawn.seat, place.translation);
        follow_mover(*follow, std::move(now_pawns));
        seat = follow->seat;
    } else if (target != FOLLOW_MOON) {
        seat = static_cast<std::size_t>(target);
    }
    std::optional<glm::vec3> focus;
    if (seat) {
        for (auto [pawn, place] : pawns)
            if (pawn.seat == *seat) {
                focus = place.translation + glm::vec3(0.0f, FOLLOW_LIFT, 0.0f);
                break;
            }
    } else if (target == FOLLOW_MOON) {
        for (auto [moon, place] : moons)
            if (moon.form == 0) {
                focus = place.translation;
                break;
            }
    }
    // With no focus found, such as before any pawn has moved, the cameras keep their target.
    if (focus) each_orbit_camera(cameras, [&](OrbitCamera& camera) { camera.target = *focus; });
}

}  // namespace vakle
