/*
 * Records a run as numbered pictures at a fixed game step, however long each picture takes to
 * write. record_frames polls trigger_fires until recording begins, then requests one picture per
 * recorded frame and stops the clock while too many are outstanding. It learns of finished
 * pictures through SHOTS_CAPTURED, which on_shot_captured raises from another thread. The
 * RECORDING flag it sets lets event_log start, which collects minigame events and pawn screen
 * positions and rewrites its file as they grow. record_clean depends on neither flag nor counter.
 */
#include "devtools/recorder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "devtools/pictures.hpp"
#include "common/env.hpp"
#include "common/launch.hpp"
#include "menu/exit.hpp"
#include "platform/os/files.hpp"

namespace vakle {

std::atomic<bool> RECORDING{false};
std::atomic<std::uint32_t> SHOTS_CAPTURED{0};

namespace {

// Positions of alternatives in the rules' prompt variant, compared with index() in trigger_fires.
// Reordering that variant without changing these would silently make the triggers match other
// prompts.
constexpr std::size_t TURN_PROMPT_INDEX = 0;
constexpr std::size_t MOON_PROMPT_INDEX = 3;
constexpr std::size_t GAME_OVER_PROMPT_INDEX = 7;
constexpr std::uint32_t LONG_MOVE_STEPS = 5;
constexpr auto RECORD_WAIT_SLEEP = std::chrono::milliseconds(4);
constexpr double DEFAULT_RECORD_HZ = 30.0;
constexpr float DEFAULT_RECORD_LENGTH = 5.0f;
// The longest step taken: 2^33 s fits the nanosecond count with room to spare.
constexpr double LONGEST_RECORD_STEP = 8589934592.0;

bool record_has_moment(const show::Stage& stage, std::string_view word) {
    // Unused tags may be null; the test comes first because comparing a string_view with a null
    // pointer is undefined.
    return std::any_of(stage.moments.begin(), stage.moments.end(),
                       [&](const char* tag) { return tag != nullptr && word == tag; });
}

}  // namespace

void on_shot_captured(engine::render::RenderResult<std::filesystem::path>) {
    // Failures have to count as well: record_frames compares this number with its requests, and
    // pictures that never counted would keep it waiting with the clock stopped.
    SHOTS_CAPTURED.fetch_add(1, std::memory_order_acq_rel);
}

RecordTrigger record_trigger(const std::optional<std::string>& text) {
    RecordTrigger trigger;
    if (!text) return trigger;
    const std::size_t colon = text->find(':');
    // The word is taken only together with a colon: "play:2" gives play and 2 s, while "play"
    // alone keeps the defaults.
    if (colon == std::string::npos) return trigger;
    trigger.word = text->substr(0, colon);
    trigger.seconds = parse_f32(std::string_view(*text).substr(colon + 1)).value_or(0.0f);
    return trigger;
}

bool trigger_fires(const RecordTrigger& trigger, const TriggerView& view, float& clock) {
    const std::string& word = trigger.word;
    const float seconds = trigger.seconds;
    // These two words measure the wait on the minigame's own phase timer and leave the recorder's
    // clock untouched.
    if (word == "play" || word == "travel") {
        const std::uint8_t phase = word == "play" ? minigame::PHASE_PLAY : minigame::PHASE_LOADING;
        return view.minigame && view.minigame->phase == phase && view.minigame->timer >= seconds;
    }
    bool counts = false;
    bool at_least = false;
    const show::BoardGame* game = view.game;
    const bool queue_empty = game && game->events.empty();
    // Without a game the index is variant_npos, which equals none of the prompt constants. A
    // matching prompt therefore also proves that game is not null, which the branches below rely
    // on.
    const std::size_t prompt = game ? game->rules.prompt.index() : std::variant_npos;
    if (word == "ask") {
        const auto owner = game ? rules::prompt_seat(game->rules.prompt) : std::nullopt;
        // Stricter than "stall": the prompt must belong to the local seat, not just to some seat.
        counts = prompt == MOON_PROMPT_INDEX && game->local_seat && owner && *game->local_seat == *owner && queue_empty;
    } else if (word == "stall") {
        counts = prompt == MOON_PROMPT_INDEX && queue_empty;
    } else if (word == "over") {
        counts = prompt == GAME_OVER_PROMPT_INDEX && queue_empty;
    } else if (word == "toss") {
        counts = prompt == TURN_PROMPT_INDEX && queue_empty && game->local_seat.has_value();
    } else if (word == "moon") {
        counts = view.stage && view.stage->close_up > 0.0f;
    } else if (word == "long") {
        counts = view.stage && view.stage->walk && game && game->shown.steps_left &&
                 *game->shown.steps_left > LONG_MOVE_STEPS;
    } else if (word == "ride" || word == "moon2" || word == "rolled" || word == "stolen" || word == "bought" ||
               word == "jailed") {
        counts = view.stage && record_has_moment(*view.stage, word);
    } else if (word == "app") {
        counts = view.ready;
        at_least = true;
    } else {
        counts = view.begun;
        at_least = true;
    }
    // The clock is not reset when the condition lapses, so separate stretches add up: 0.6 s now
    // and 0.6 s later pass a wait of 1 s.
    if (counts) clock += view.frame_seconds;
    // For the words that leave at_least false the comparison is strict: with 0 seconds, a clock
    // still at 0 does not fire, so the condition must have held for some time first.
    return at_least ? clock >= seconds : clock > seconds;
}

engine::Duration record_step(std::optional<double> hz) {
    const double rate = hz.value_or(DEFAULT_RECORD_HZ);
    const double step = 1.0 / rate;
    // The range is checked before the cast, since converting a double too large for the integer
    // count is undefined. A rate of 0 or NaN fails the first test, and 1e-10 Hz fails the last
    // with a step of 1e10 s.
    if (rate > 0.0 && std::isfinite(rate) && step <= LONGEST_RECORD_STEP) {
        const auto made = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(step));
        // A very high rate such as 1e12 Hz truncates to a count of zero, which would stop the
        // clock for good; it falls through to the default.
        if (made.count() > 0) return made;
    }
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(1.0 / DEFAULT_RECORD_HZ));
}

std::uint32_t record_total(float length, float hz) {
    const float total = length * hz;
    // Written as a negation so that NaN, for which each comparison is false, also ends here.
    if (!(total > 0.0f)) return 0;
    if (total >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(total);
}

std::optional<std::uint32_t> picture_number(std::uint32_t v, bool shutter) {
    if (!shutter) return v;
    // Two frames out of four give a picture, and the files still count up without gaps: frames 0,
    // 1, 4, 5, 8 become pictures 0, 1, 2, 3, 4.
    if (v % 4 >= 2) return std::nullopt;
    return v % 4 + 2 * (v / 4);
}

void record_frames(engine::Commands commands, engine::Res<engine::RealTime> real,
                   std::optional<engine::Res<world::SetUpState>> setup,
                   std::optional<engine::Res<minigame::Minigame>> minigame,
                   std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<show::Stage>> stage,
                   engine::ResMut<engine::TimeUpdateStrategy> strategy, engine::MessageWriter<engine::AppExit> exit,
                   engine::Local<RecorderState> state) {
    const auto folder = env_text("VAKLE_RECORD");
    if (!folder) return;
    RecorderState& s = *state;
    // Runs until the trigger fires. That same call then goes on below, so frame 0 is requested in
    // the frame that starts the recording.
    if (s.mode == 0) {
        const TriggerView view{minigame ? &**minigame : nullptr,
                               game ? &**game : nullptr,
                               stage ? &**stage : nullptr,
                               setup && (*setup)->ready,
                               setup && (*setup)->game_begun,
                               real->delta_secs()};
        if (!trigger_fires(record_trigger(env_text("VAKLE_RECORD_AT")), view, s.clock)) return;
        spdlog::info("record: {} from here (at {:.2f} s)", *folder, real->elapsed_secs());
        env_override_remove("VAKLE_FAST");
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
        s.step = record_step(env_f64());
        *strategy = engine::TimeUpdateStrategy::fixed(s.step);
        RECORDING.store(true, std::memory_order_release);
        s.mode = 1;
        s.frame = 0;
    }

    const std::uint32_t v = s.frame;
    // Counts frames, not files: 5 s at 30 Hz are 150 frames, of which the shutter keeps 76.
    const std::uint32_t total = record_total(env_f32("VAKLE_RECORD_LEN").value_or(DEFAULT_RECORD_LENGTH),
                                             env_f32("VAKLE_RECORD_HZ").value_or(static_cast<float>(DEFAULT_RECORD_HZ)));
    if (v >= total) {
        // The grace period leaves time for pictures still in flight. It counts frames rather than
        // seconds, so a clock stopped after the last picture cannot hold up the exit. The counter
        // stays at 301 while the exit is requested again in each later call.
        if (s.after <= RECORD_GRACE_FRAMES) ++s.after;
        if (s.after > RECORD_GRACE_FRAMES) menu::request_exit(exit, 0);
        return;
    }
    // With 3 allowed, the fourth outstanding picture is the one that stops the clock.
    const auto behind = [&] { return s.requested > SHOTS_CAPTURED.load(std::memory_order_acquire) + RECORD_AHEAD; };
    if (s.waiting) {
        if (behind()) {
            // Returns after a short sleep instead of looping here, because the renderer needs
            // further frames to write the pictures being waited for.
            std::this_thread::sleep_for(RECORD_WAIT_SLEEP);
            return;
        }
        s.waiting = false;
        *strategy = engine::TimeUpdateStrategy::fixed(s.step);
        // This frame still ran with the clock stopped; a picture taken now would repeat the last
        // one. The next frame is the first to have moved on.
        return;
    }
    if (const auto n = picture_number(v, env_set("VAKLE_RECORD_SHUTTER"))) {
        devtools::request_picture(commands, std::filesystem::path(*folder) / fmt::format("{:05}.png", *n),
                                  &on_shot_captured);
        ++s.requested;
    }
    s.frame = v + 1;
    if (behind()) {
        s.waiting = true;
        *strategy = engine::TimeUpdateStrategy::fixed(engine::Duration{0});
    }
}

std::optional<glm::vec2> screen_point(const glm::mat4& clip_from_world, glm::vec3 world) {
    const glm::vec4 clip = clip_from_world * glm::vec4(world, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (std::isnan(ndc.x) || std::isnan(ndc.y) || std::isnan(ndc.z)) return std::nullopt;
    // No flip is needed for y: (0.5, -1) maps to (0.75, 0), on the top edge. Points outside the
    // view give values beyond 0 to 1 and are returned as they are.
    return glm::vec2(ndc.x * 0.5f + 0.5f, 0.5f + ndc.y * 0.5f);
}

void event_log(engine::Res<engine::Time> time, std::optional<engine::Res<minigame::Minigame>> minigame,
               std::optional<engine::Res<HiddenTarget>> hidden, EventPawns pawns, EventCameras cameras,
               PrimaryWindows windows, engine::Local<EventLogState> state) {
    const auto path = env_text("VAKLE_EVENTS");
    if (!path || !minigame || !RECORDING.load(std::memory_order_acquire)) return;
    const minigame::Minigame& mg = **minigame;
    EventLogState& s = *state;
    if (!s.started) {
        s.started = true;
        // The first call sets the baseline, so seats already out and points already scored are not
        // logged as events.
        s.alive = mg.alive;
        s.scores = mg.score;
    }
    const float dt = time->delta_secs();
    if (mg.phase == minigame::PHASE_PLAY) {
        const float t = mg.timer;
        s.sample -= dt;
        if (s.sample <= 0.0f) {
            // The overrun is not carried over: frames longer than the interval give one sample
            // each, never several to catch up.
            s.sample = EVENT_SAMPLE_SECONDS;
            // The pictures' aspect: the hidden target's size, else the window's.
            glm::vec2 size{0.0f};
            if (hidden) {
                const auto [w, h] = window_size();
                size = {static_cast<float>(w), static_cast<float>(h)};
            } else {
                for (auto [window] : windows) {
                    size = {window.width(), window.height()};
                    break;
                }
            }
            for (auto [camera, place] : cameras) {
                if (!camera.active) continue;
                glm::vec2 view = size;
                // A camera that draws into a part of the target has that part's aspect, not the
                // whole one's.
                if (camera.viewport) view = glm::vec2(camera.viewport->size);
                const float aspect = view.x > 0.0f && view.y > 0.0f ? view.x / view.y : 1.0f;
                const glm::mat4 clip =
                    engine::render::camera_matrices(camera.projection, place.matrix, aspect).clip_from_world;
                for (auto [pawn, unit, at] : pawns) {
                    const auto p = screen_point(clip, glm::vec3(at.matrix[3]));
                    if (!p) continue;
                    s.lines.push_back(fmt::format("{:.3f} ort {} {:.3f} {:.3f}", t, pawn.seat, p->x, p->y));
                }
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const float score = mg.score[i];
            if (!(score == s.scores[i])) {
                s.lines.push_back(fmt::format("{:.2f} punkte {} {}", t, i, plain_number(score)));
                s.scores[i] = score;
            }
            if (s.alive[i] && !mg.alive[i]) s.lines.push_back(fmt::format("{:.2f} raus {} 0", t, i));
            s.alive[i] = mg.alive[i];
        }
        for (auto [pawn, unit, at] : pawns) {
            const std::size_t seat = pawn.seat;
            // Seats index a four-entry array, so a pawn with a higher seat is skipped.
            if (seat >= s.hit.size()) continue;
            const bool hit = unit.air_lock > 0.0f;
            // Logs the moment air_lock rises above zero, once per hit; the seat can log again
            // after it has dropped back.
            if (hit && !s.hit[seat]) s.lines.push_back(fmt::format("{:.2f} getroffen {} 0", t, seat));
            s.hit[seat] = hit;
        }
    }
    // Outside the play test on purpose of order: events from the last moments of play still reach
    // the file after the phase has changed.
    s.flush += dt;
    if (s.flush > 1.0f) {
        s.flush = 0.0f;
        // Replaced whole: a run stopped while the log is written keeps the one written before.
        std::string text;
        // Lines are never removed from the state, so each write holds the whole log since
        // recording began.
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            if (i > 0) text += '\n';
            text += s.lines[i];
        }
        if (auto written = platform::os::replace_file(*path, text); !written)
            spdlog::debug("events: {} not written ({})", *path, written.error().message());
    }
}

void record_clean(engine::Commands commands, TopLevelNodes nodes) {
    if (!env_set("VAKLE_RECORD_CLEAN")) return;
    using Mode = engine::ui::UiVisibility::Mode;
    for (auto [entity, node, visibility] : nodes) {
        if (node.get().display != engine::ui::Display::None) node->display = engine::ui::Display::None;
        if (!visibility) {
            // A node without the component gets one already hidden; once it is there, later calls
            // find nothing to change.
            commands.entity(entity).insert(engine::ui::UiVisibility{Mode::Hidden});
        } else if (visibility.get().mode != Mode::Hidden) {
            visibility->mode = Mode::Hidden;
        }
    }
}

}  // namespace vakle
