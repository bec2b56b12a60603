/*
 * Takes pictures of minigame places and of the board with extra cameras, and keeps them at half
 * size as PNG files and as images. place_camera and board_picture choose a view and call
 * start_shot, which spawns an inactive camera. finish_shots then advances each shot frame by
 * frame: the camera is switched on shortly before the capture, the image is read back and halved,
 * and the camera is removed. The Snapshots resource joins these steps through its pictures,
 * running shots and saved names; in a helper process helper_shot watches the saved names and ends
 * the program.
 */
#include "snapshot/shots.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/tasks.hpp"
#include "common/env.hpp"
#include "common/launch.hpp"
#include "minigame/kinds.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sky.hpp"
#include "snapshot/cache.hpp"

namespace vakle::snapshot {

namespace render = engine::render;

// ---- starting a shot ----

void start_shot(Snapshots& snapshots, engine::Commands& commands, Images& images, std::string_view name,
                std::string_view map, glm::vec3 eye, glm::vec3 look, render::Tonemapping tonemapping) {
    // Makes a repeated request for the same name harmless, so the callers can ask in every frame.
    if (has_or_shoots(snapshots, name)) return;
    auto image = images.add(render::Image::target(SHOT_WIDTH, SHOT_HEIGHT));
    render::Camera camera;
    camera.active = false;  // culled, then drawn, only in the frames before the capture
    camera.order = -10;
    camera.target = image;
    camera.tonemapping = tonemapping;
    camera.deband_dither = true;
    camera.keep_pictures = false;  // its 3200 x 1800 colour and depth go with the frame that drew them
    // The main camera's lighting values: fog ending at most 320 away, light slot 0.
    quorvex_render::sky::WorldLighting lighting{std::string(map), 320.0f, std::nullopt, 0};
    const engine::Entity entity =
        commands.spawn(std::move(camera), std::move(lighting), quorvex_render::camera::look_from(eye, look)).id();
    // The entity is kept so that advance_shots can switch this camera on and off and despawn it in
    // the end.
    snapshots.shots.push_back({std::string(name), std::move(image), entity, 0, 0});
}

// ---- halving ----

namespace {

// The sRGB decoding curve, straight near black and a power above. Byte 10 is 0.0392 and takes the
// straight part, giving about 0.00304; byte 11 is 0.0431 and takes the power.
float to_linear(std::uint8_t c) {
    const float v = static_cast<float>(c) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The inverse of to_linear. Adding 0.5 before the cast rounds to the nearest byte, and the clamps
// keep the cast within 0 to 255.
std::uint8_t encode_byte(float m) {
    float e = m <= 0.0031308f ? 12.92f * m : 1.055f * std::pow(m, 1.0f / 2.4f) - 0.055f;
    e = std::clamp(e, 0.0f, 1.0f);
    const float b = std::clamp(e * 255.0f + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b);
}

// The order of the additions matters: float sums round, so the table path and the direct path must
// both add through here to agree on every byte.
float mean_of(float a, float b, float c, float d) { return (a + b + c + d) * 0.25f; }

// Tables giving exactly encode_byte of a mean: the linear value of each byte, the least mean that
// reaches each byte, and the byte at the start of each run of means that share their exponent and
// first ten mantissa bits (none of these runs spans two byte steps, so one comparison finishes).
struct HalvingTables {
    static constexpr int SHIFT = 13;
    static constexpr std::uint32_t ONE = 0x3F800000u;  // the bits of 1.0f
    std::array<float, 256> linear{};
    std::array<float, 257> threshold{};  // threshold[b]: least mean with a byte of b or more
    // A mean of exactly 1 has the index 0x3F800000 >> 13 = 130048, so the table needs 130049
    // entries.
    std::vector<std::uint8_t> bucket = std::vector<std::uint8_t>((ONE >> SHIFT) + 1);

    HalvingTables() {
        for (int c = 0; c < 256; ++c) linear[c] = to_linear(static_cast<std::uint8_t>(c));
        threshold[0] = -std::numeric_limits<float>::infinity();
        // Lets the lookup for byte 255 compare with threshold[256] like any other, without a mean
        // in range ever reaching it.
        threshold[256] = std::numeric_limits<float>::infinity();
        for (int b = 1; b < 256; ++b) {
            // Non-negative floats are ordered as their bit patterns.
            std::uint32_t lo = 0;
            std::uint32_t hi = ONE;
            if (encode_byte(1.0f) < b) {
                threshold[b] = std::numeric_limits<float>::infinity();
                continue;
            }
            // A binary search over bit patterns for the first float that encodes to b or more. It
            // relies on encode_byte not falling as the mean rises, and on hi meeting the condition
            // from the start, which the test of 1.0 above ensures. About 30 halvings cover the
            // range.
            while (lo < hi) {
                const std::uint32_t mid = lo + (hi - lo) / 2;
                if (encode_byte(std::bit_cast<float>(mid)) >= b) hi = mid;
                else lo = mid + 1;
            }
            threshold[b] = std::bit_cast<float>(lo);
        }
        int b = 0;
        // The bucket starts rise with i, so b only moves forward and a single sweep fills the
        // table.
        for (std::uint32_t i = 0; i < bucket.size(); ++i) {
            const float start = std::bit_cast<float>(i << SHIFT);
            while (b < 255 && start >= threshold[b + 1]) ++b;
            bucket[i] = static_cast<std::uint8_t>(b);
        }
    }

    std::uint8_t encode(float m) const {
        // Bit patterns above that of 1.0 are cut to it, so no input can index past the end of the
        // table.
        const std::uint32_t bits = std::min(std::bit_cast<std::uint32_t>(std::max(m, 0.0f)), ONE);
        const int b = bucket[bits >> SHIFT];
        return static_cast<std::uint8_t>(b + (m >= threshold[b + 1] ? 1 : 0));
    }
};

// Built on the first call and shared from then on; the language makes sure that only one thread
// builds it.
const HalvingTables& halving_tables() {
    static const HalvingTables tables;
    return tables;
}

}  // namespace

// The table path; for means from 0 to 1 it must give the same byte as encode_mean_direct.
std::uint8_t encode_mean(float mean) { return halving_tables().encode(mean); }
std::uint8_t encode_mean_direct(float mean) { return encode_byte(mean); }

// The table-free form of one colour channel. Two black and two white pixels average to 0.5 in
// linear light and give 188, where a mean of the bytes would give about 128.
std::uint8_t halve_colour_direct(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return encode_byte(mean_of(to_linear(a), to_linear(b), to_linear(c), to_linear(d)));
}

namespace {

// One output row from its two source rows.
void halve_row(const HalvingTables& t, const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* o) {
    // Locals, so the byte stores cannot make the compiler fetch the tables again.
    const float* const linear = t.linear.data();
    const float* const threshold = t.threshold.data();
    const std::uint8_t* const bucket = t.bucket.data();
    // Means lie in [0, 1]: the linear value of 255 is exactly 1.
    const auto encode = [&](float m) {
        // Unlike HalvingTables::encode this does not limit the index, so a mean well above 1 would
        // read past the table.
        const std::uint32_t b = bucket[std::bit_cast<std::uint32_t>(m) >> HalvingTables::SHIFT];
        return b + (m >= threshold[b + 1] ? 1u : 0u);
    };
    // A pixel is four bytes, so 4 + ch is the same channel of the right-hand neighbour; the four
    // values form a 2 x 2 block.
    const auto channel = [&](const std::uint8_t* a, const std::uint8_t* b, int ch) {
        return encode(mean_of(linear[a[ch]], linear[a[4 + ch]], linear[b[ch]], linear[b[4 + ch]]));
    };
    // Each output pixel uses up two source pixels, 8 bytes, of both rows, so the rows must hold
    // twice PICTURE_WIDTH pixels.
    for (std::uint32_t x = 0; x < PICTURE_WIDTH; ++x, top += 8, bottom += 8, o += 4) {
        // Alpha is averaged as plain bytes, without the colour curve. Adding 2 rounds to nearest:
        // 255, 255, 0 and 0 give 512 / 4 = 128.
        const std::uint32_t alpha = (std::uint32_t{top[3]} + top[7] + bottom[3] + bottom[7] + 2) / 4;
        const std::uint8_t px[4] = {static_cast<std::uint8_t>(channel(top, bottom, 0)),
                                    static_cast<std::uint8_t>(channel(top, bottom, 1)),
                                    static_cast<std::uint8_t>(channel(top, bottom, 2)),
                                    static_cast<std::uint8_t>(alpha)};  // the mean plus 0.5, truncated
        std::memcpy(o, px, 4);
    }
}

}  // namespace

// Output row y comes from capture rows 2y and 2y + 1, so row 5 reads rows 10 and 11. No size is
// checked here: the caller must provide a full capture and room for PICTURE_BYTES. Each task
// writes only its own output row, so the rows need no locking.
void halve_capture(const std::uint8_t* capture, std::uint8_t* out) {
    // Fetched before the rows are handed out, so the tables are complete when the workers begin to
    // read them.
    const HalvingTables& t = halving_tables();
    constexpr std::size_t row = std::size_t{SHOT_WIDTH} * 4;
    // Rows in parallel on the compute pool (the calling thread takes part), a few at a time.
    engine::compute_pool().parallel_for(PICTURE_HEIGHT, 30, [&](std::size_t y) {
        const std::uint8_t* top = capture + 2 * y * row;
        halve_row(t, top, top + row, out + y * PICTURE_WIDTH * 4);
    });
}

// ---- the capture ----

void on_picture_captured(const std::filesystem::path& path, const std::string& name,
                         const render::PixelImage* capture, Snapshots& snapshots, Images& images) {
    // A buffer that is too short is turned away as well, because halve_capture reads by fixed
    // sizes.
    if (!capture || capture->rgba.size() < SHOT_BYTES) {
        // Stored, an empty picture would count as painted and never be shot again.
        spdlog::warn("snapshot: the capture of {} was empty", name);
        return;
    }
    render::PixelImage picture{PICTURE_WIDTH, PICTURE_HEIGHT, std::vector<std::uint8_t>(PICTURE_BYTES, 0)};
    halve_capture(capture->rgba.data(), picture.rgba.data());
    // A failed save is only logged: the picture is still used in this process and its name still
    // goes into `saved`. That name is therefore no proof of a file, and helper_shot checks the
    // disk as well.
    if (auto saved = render::write_png(path, picture); !saved)
        spdlog::warn("snapshot: could not save {}: {}", path.string(), saved.error().to_string());
    std::vector<std::byte> bytes(PICTURE_BYTES);
    std::memcpy(bytes.data(), picture.rgba.data(), PICTURE_BYTES);
    snapshots.pictures.insert_or_assign(
        name, add_picture(images, render::Image::rgba8(PICTURE_WIDTH, PICTURE_HEIGHT, std::move(bytes), true)));
    snapshots.saved.push_back(name);
}

namespace {

// The change is queued and takes effect when the command runs; a camera that no longer exists by
// then is passed over.
void draw_camera(engine::Commands& commands, engine::Entity camera, bool active, bool recorded) {
    commands.queue("snapshot: shot camera", [camera, active, recorded](engine::World& world) -> platform::Result<void, engine::Error> {
        if (auto c = world.get_mut<render::Camera>(camera)) {
            c->active = active;
            c->recorded = recorded;
        }
        return {};
    });
}

}  // namespace

void advance_shots(Snapshots& snapshots, engine::Commands& commands, Images& images, const Capture& capture,
                   bool whole) {
    // Finished shots are collected by index and erased after the loop, because erasing inside it
    // would shift the entries still to be visited.
    std::vector<std::size_t> done;
    for (std::size_t i = 0; i < snapshots.shots.size(); ++i) {
        PictureShot& shot = snapshots.shots[i];
        // The drawn frame before the capture waited for pipelines: it is drawn again.
        if (shot.frames + 1 == CAPTURE_FRAME && !whole && shot.held < HOLD_LIMIT) {
            // The frame count stands still while a shot is held, so the same test applies again
            // next time. HOLD_LIMIT bounds the wait, after which the capture goes ahead even with
            // an incomplete frame.
            ++shot.held;
            continue;
        }
        ++shot.frames;
        // The camera is switched on DRAWN_FRAMES counts before the capture, gets `recorded` one
        // count before it, and is switched off at the capture itself. Outside that span the shot
        // costs no drawing.
        if (shot.frames == CAPTURE_FRAME - DRAWN_FRAMES) draw_camera(commands, shot.camera, true, false);
        if (shot.frames == CAPTURE_FRAME - 1) draw_camera(commands, shot.camera, true, true);
        if (shot.frames == CAPTURE_FRAME) draw_camera(commands, shot.camera, false, true);
        if (shot.frames == CAPTURE_FRAME) {
            std::error_code ec;
            // The error is dropped on purpose: if the folder cannot be made, the save that follows
            // fails and is logged.
            std::filesystem::create_directories(cache_dir(), ec);
            const std::filesystem::path path = picture_path(shot.name);
            const std::string name = shot.name;
            const auto captured = capture(shot.image);
            on_picture_captured(path, name, captured ? &*captured : nullptr, snapshots, images);
        }
        // A shot leaves the list here whether its capture worked or not, and its camera goes with
        // it.
        if (snapshots.shots[i].frames >= DROP_FRAME) {
            commands.entity(snapshots.shots[i].camera).despawn();
            done.push_back(i);
        }
    }
    // Erased from the back so that the remaining indices stay valid: with 1 and 3 done, removing 1
    // first would move entry 3 to 2.
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        snapshots.shots.erase(snapshots.shots.begin() + static_cast<std::ptrdiff_t>(*it));
}

void finish_shots(engine::Commands commands, engine::ResMut<Snapshots> snapshots,
                  engine::Res<render::RenderContext> render, std::optional<engine::Res<render::LastFrame>> last) {
    if (snapshots->shots.empty()) return;
    Images* images = images_of(*render);
    if (!images) return;
    render::Renderer& renderer = *render->renderer;
    // Without statistics for the last frame it counts as complete, so a shot does not wait for
    // numbers that are not there.
    const bool whole = !last || (*last)->stats.waiting_for_pipeline == 0;
    advance_shots(
        *snapshots, commands, *images,
        [&](const render::Handle<render::Image>& image) {
            // A failed read becomes an empty optional, which on_picture_captured logs and does not
            // store.
            auto read = renderer.read_image(image);
            return read ? std::optional<render::PixelImage>(std::move(*read)) : std::nullopt;
        },
        whole);
}

// ---- places ----

const PlaceView& place_view(std::uint8_t kind) {
    // Indexed by the kind byte, so the order must match MINIGAME_IDS, which place_camera reads
    // with the same byte. The offset is added to the middle of the minigame; the flag replaces the
    // kind's own map by the one from eastern_kingdoms_map.
    static const std::array<PlaceView, 15> VIEWS{{
        {DEFAULT_EYE_OFFSET, false},                          // kloppe
        {DEFAULT_EYE_OFFSET, false},                          // feuerball
        {DEFAULT_EYE_OFFSET, true},                           // murloc
        {{-7.8403087f, 6.0f, 12.787868f}, true},              // gnoll
        {{-10.547363f, 7.0f, -19.306814f}, false},            // schaf
        {DEFAULT_EYE_OFFSET, false},                          // boden
        {DEFAULT_EYE_OFFSET, true},                           // bombe
        {DEFAULT_EYE_OFFSET, false},                          // walze
        {DEFAULT_EYE_OFFSET, true},                           // schnee
        {{-16.040865f, 21.920958f, -29.3626f}, true},         // riese
        {DEFAULT_EYE_OFFSET, true},                           // sprint
        {DEFAULT_EYE_OFFSET, true},                           // formel
        {DEFAULT_EYE_OFFSET, false},                          // muenzen
        {DEFAULT_EYE_OFFSET, false},                          // faesser
        {DEFAULT_EYE_OFFSET, false},                          // kanone
    }};
    return VIEWS[kind < VIEWS.size() ? kind : 0];
}

// Gives none as soon as one step fails: no install, no game data, no table, no row or no directory
// text.
std::optional<std::string> eastern_kingdoms_map(const quorvex_render::loading::OpenedInstall* install) {
    if (!install || !install->game_data) return std::nullopt;
    auto maps = install->game_data->table("Map");
    if (!maps) return std::nullopt;
    auto row = (*maps)->row_index(0);
    if (!row) return std::nullopt;
    auto directory = row->get_str("Directory");
    if (!directory) return std::nullopt;
    std::string lower = *directory;
    // Changes only the letters A to Z, whatever the locale, so "Azeroth" becomes "azeroth".
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

namespace {

// Takes the value of the first main camera, so that the pictures get the same tone curve as the
// game view; without a camera there is none.
render::Tonemapping main_tonemapping(MainCameras& cameras) {
    for (auto [camera] : cameras) return camera.tonemapping;
    return render::Tonemapping::None;
}

}  // namespace

void place_camera(engine::Commands commands, std::optional<engine::Res<minigame::Minigame>> minigame,
                  engine::ResMut<Snapshots> snapshots, engine::Res<render::RenderContext> render,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install, MainCameras cameras) {
    if (!minigame || (*minigame)->phase != minigame::PHASE_INTRO) return;
    const std::uint8_t kind = minigame::kind_byte((*minigame)->kind);
    // Keeps the lookup in MINIGAME_IDS within its bounds.
    if (kind >= MINIGAME_IDS.size()) return;
    const std::string_view key = MINIGAME_IDS[kind];
    if (has_or_shoots(*snapshots, key)) return;
    Images* images = images_of(*render);
    if (!images) return;
    const PlaceView& view = place_view(kind);
    std::string map(minigame::kind_info((*minigame)->kind).map);
    if (view.eastern_kingdoms) {
        // Without the client's tables there is no map to light the place with.
        auto directory = eastern_kingdoms_map(install ? &**install : nullptr);
        if (!directory) return;
        map = std::move(*directory);
    }
    const glm::vec3 middle = (*minigame)->middle;
    // The camera looks at a point 1 above the middle of the place, while the eye offset counts
    // from the middle itself.
    start_shot(*snapshots, commands, *images, key, map, middle + view.eye_offset, middle + glm::vec3(0.0f, 1.0f, 0.0f),
               main_tonemapping(cameras));
}

// ---- the board ----

glm::vec3 engine_point(const std::array<float, 3>& client) { return {-client[1], client[2], -client[0]}; }

// Tries 12 eyes on a ring 95 away from the look point and returns the first with a clear view. The
// elevation is in radians; a step of 0.52 is just under 30 degrees, so the 12 go almost exactly
// once round.
std::optional<glm::vec3> clear_view_at(glm::vec3 look, const quorvex_render::sight::ViewWalls& walls, float elevation) {
    constexpr float DISTANCE = 95.0f;
    constexpr float SAMPLE_STEP = 0.8f;
    for (int i = 0; i < 12; ++i) {
        const float theta = 0.52f * static_cast<float>(i);
        const glm::vec3 eye = look + DISTANCE * glm::vec3(std::sin(theta) * std::cos(elevation), std::sin(elevation),
                                                          std::cos(theta) * std::cos(elevation));
        // The tested line ends 0.15 * 95 = 14.25 short of the look point, so walls close around
        // the target do not count as blocking it.
        const glm::vec3 near = 0.85f * look + 0.15f * eye;
        if (quorvex_render::collision::segment_blocked(walls.walls.get(), eye, near)) continue;
        // The line is 80.75 long, which at 0.8 per step gives 101 steps and, with both ends, 102
        // samples. The lower limit of 1 rules out a count of zero.
        const auto steps = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(glm::length(near - eye) / SAMPLE_STEP)));
        bool hit = false;
        for (std::uint32_t k = 0; k <= steps && !hit; ++k)
            hit = quorvex_render::collision::collider_hit_at_step(eye, near, steps, walls, k);
        if (!hit) return eye;
    }
    return std::nullopt;
}

// Goes from flat to steep, about 24 to 69 degrees, so the flattest clear view wins and a steep one
// is used only when the lower rings are blocked.
std::optional<glm::vec3> find_board_view(glm::vec3 look, const quorvex_render::sight::ViewWalls& walls) {
    for (const float elevation : {0.42f, 0.6f, 0.8f, 1.0f, 1.2f}) {
        if (auto eye = clear_view_at(look, walls, elevation)) return eye;
    }
    return std::nullopt;
}

// A view stored with the board model is used as it is, without a test against the walls. Otherwise
// the camera looks 6 above the board position nearest to the mean of them all, because the mean of
// a ring-shaped board can lie far from every position.
std::optional<std::pair<glm::vec3, glm::vec3>> board_view(const rules::board::BoardModel& model,
                                                          const world::Board& board,
                                                          const quorvex_render::sight::ViewWalls& walls) {
    if (model.picture) return std::pair{engine_point(model.picture->eye), engine_point(model.picture->look)};
    glm::vec3 mean(0.0f);
    for (const glm::vec3& p : board.positions) mean += p;
    // Prevents a division by zero; a board without positions leaves the look point 6 above the
    // origin.
    if (!board.positions.empty()) mean /= static_cast<float>(board.positions.size());
    glm::vec3 chosen = mean;
    float best = std::numeric_limits<float>::infinity();
    for (const glm::vec3& p : board.positions) {
        const float dx = p.x - mean.x;
        const float dz = p.z - mean.z;
        // The squared ground distance is enough for comparing. On a tie the earlier position stays
        // chosen.
        const float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            chosen = p;
        }
    }
    const glm::vec3 look = chosen + glm::vec3(0.0f, 6.0f, 0.0f);
    auto eye = find_board_view(look, walls);
    if (!eye) return std::nullopt;
    return std::pair{*eye, look};
}

void board_picture(engine::Commands commands, std::optional<engine::Res<menu::TitleMenu>> menu,
                   std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                   std::optional<engine::Res<show::BoardGame>> game,
                   std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                   engine::ResMut<Snapshots> snapshots, engine::Res<render::RenderContext> render,
                   MainCameras cameras) {
    if (!setup || !board || !game || !(*setup)->ready) return;
    // Waits until the title screen's clock has reached 3 before asking for the picture.
    if (!menu || (*menu)->screen != menu::SCREEN_TITLE || (*menu)->clock < 3.0f) return;
    const rules::board::BoardModel& model = (*game)->rules.board;
    const std::string name = board_picture_name(model.id);
    // Asked before board_view, whose search can test up to 60 eyes, 5 elevations of 12 each.
    if (has_or_shoots(*snapshots, name)) return;
    Images* images = images_of(*render);
    if (!images) return;
    // Stands in when there is no ViewWalls resource, so the search can still run; being static, it
    // is built once.
    static const quorvex_render::sight::ViewWalls no_walls;
    const auto view = board_view(model, **board, walls ? **walls : no_walls);
    if (!view) return;
    start_shot(*snapshots, commands, *images, name, model.map, view->first, view->second, main_tonemapping(cameras));
}

// ---- the helper run ----

void helper_shot(engine::Res<Snapshots> snapshots, engine::Res<engine::Time> time, engine::Local<HelperSeen> state,
                 engine::MessageWriter<engine::AppExit> exit) {
    if (!env_set("VAKLE_SNAP_HELPER")) return;
    const auto key = env_text("VAKLE_SINGLE");
    if (!key) return;
    const float now = time->elapsed_secs();
    // Needs both the name in `saved` and the file on disk, since a picture that failed to save is
    // listed too. Once seen, the time is kept and the disk is not asked again.
    if (!state->seen && std::find(snapshots->saved.begin(), snapshots->saved.end(), *key) != snapshots->saved.end()) {
        std::error_code ec;
        if (std::filesystem::exists(picture_path(*key), ec)) {
            state->seen = true;
            state->seen_at = now;
        }
    }
    // Leaves a second between first seeing the file and asking for the exit.
    if (state->seen && now - state->seen_at > 1.0f) {
        spdlog::info("snapshot: {} is done", *key);
        exit.write(engine::AppExit::success());
    } else if (now > HELPER_LIMIT_SECONDS) {
        // A picture that was captured but could not be written ends here as well, with exit code
        // 1, because its file never appears.
        spdlog::warn("snapshot: {} took too long", *key);
        exit.write(engine::AppExit::error(1));
    }
}

}  // namespace vakle::snapshot
