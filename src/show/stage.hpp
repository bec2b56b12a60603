// The board show's working state: what is on stage now, the show clock and its upkeep.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/input.hpp"
#include "rules/mod.hpp"

namespace vakle::show {

using Seat = std::size_t;
using Point = glm::vec3;

// The distance from a to b on the ground plane.
inline float flat_distance(Point a, Point b) { return std::hypot(b.x - a.x, b.z - a.z); }

// An sRGB colour, components 0..1.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    bool operator==(const Colour&) const = default;
};

constexpr Colour rgb255(float r, float g, float b) { return Colour{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

namespace colours {
inline constexpr Colour BANNER_GOLD = rgb255(255, 198, 58);
inline constexpr Colour FEED_CREAM{1.0f, 0.957f, 0.863f, 1.0f};
inline constexpr Colour ITEM_VIOLET{0.82f, 0.68f, 1.0f, 1.0f};
inline constexpr Colour LOSS_RED{0.95f, 0.4f, 0.42f, 1.0f};
inline constexpr Colour STOCKADE_GREY = rgb255(190, 199, 219);
inline constexpr Colour WHEEL_GREEN{0.486f, 0.831f, 0.282f, 1.0f};
inline constexpr Colour THIEF_TEAL{0.094f, 0.718f, 0.667f, 1.0f};
inline constexpr Colour DUEL_ORANGE{0.94f, 0.54f, 0.14f, 1.0f};
inline constexpr Colour WIN_RED{1.0f, 0.357f, 0.278f, 1.0f};
inline constexpr Colour BOAT_BLUE{0.38f, 0.76f, 1.0f, 1.0f};
inline constexpr Colour PASSAGE_TEAL{0.18f, 0.83f, 0.77f, 1.0f};
inline constexpr Colour FLIGHT_WHITE{0.98f, 0.94f, 0.84f, 1.0f};
inline constexpr Colour CANNON_RED{1.0f, 0.36f, 0.28f, 1.0f};
}  // namespace colours

struct FeedLine {
    std::string text;
    Colour colour;
    bool operator==(const FeedLine&) const = default;
};

struct Float {
    std::string text;
    std::uint64_t seat = 0;
    Colour colour;
    float age = 0.0f;
    bool operator==(const Float&) const = default;
};

struct Prize {
    std::string prize;
    std::string winners;
    bool operator==(const Prize&) const = default;
};

// The banner card; `timer` counts down from the card's duration in show time.
struct Card {
    std::string title;
    std::string text;
    Colour colour;
    float timer = 0.0f;
    bool operator==(const Card&) const = default;
};

struct Walk {
    std::deque<Point> points;  // still to pass, front first
    std::uint64_t seat = 0;
    Point goal{0.0f};          // the standing spot on the destination space
    float best = 0.0f;         // smallest remaining distance so far
    float stall = 0.0f;        // game-clock seconds without progress (the clock the pawns move by)
    Point back_to{0.0f};       // centre of the space the walk started from
    bool stepping_back = false;
    bool stepped_back = false;
    bool gliding = false;
    bool operator==(const Walk&) const = default;
};

// The dice display; while `result` is none the face cycles 1..10.
struct DiceShow {
    std::vector<std::uint32_t> values;
    std::optional<std::uint32_t> result;
    std::uint64_t seat = 0;
    std::uint32_t face = 0;
    float t = 0.0f;
    bool operator==(const DiceShow&) const = default;
};

// Where a seat's pawn heads; `run` picks the running gait.
struct PawnTarget {
    Point point{0.0f};
    bool run = false;
    bool operator==(const PawnTarget&) const = default;
};

struct Theft {
    std::uint64_t thief = 0;
    std::uint64_t victim = 0;
    float t = 0.0f;
    std::uint8_t phase = 0;
    bool far = false;  // the two seats' spaces lie more than 12 apart
    bool operator==(const Theft&) const = default;
};

struct SwapFlight {
    std::uint64_t seat = 0;
    std::uint64_t other = 0;
    Point from_a{0.0f};
    Point from_b{0.0f};
    Point to_a{0.0f};
    Point to_b{0.0f};
    float t = 0.0f;
    std::uint8_t phase = 0;
    bool operator==(const SwapFlight&) const = default;
};

// The cached boarding or landing jump of a ride.
struct JumpShape {
    float over = 0.0f;
    float wait = 0.0f;
    bool operator==(const JumpShape&) const = default;
};

enum class RideKind : std::uint8_t { Boat = 0, Passage = 1, Flight = 2, Cannon = 3 };
enum class RidePhase : std::uint8_t { Start = 0, Ready = 1, Travel = 2, Arrived = 3 };

// The ride in progress.
struct Ride {
    std::uint64_t seat = 0;
    RideKind kind = RideKind::Boat;
    RidePhase phase = RidePhase::Start;
    Point from{0.0f};
    Point to{0.0f};
    float elapsed = 0.0f;
    float duration = 0.0f;
    float hop = 0.0f;
    float camera_side = 0.0f;
    float arc = 0.0f;
    float level = 0.0f;
    std::optional<std::vector<Point>> course;
    std::array<std::optional<JumpShape>, 2> jumps;
    bool operator==(const Ride&) const = default;
};

namespace step {
struct Roll {
    Seat seat = 0;
    std::uint32_t roll = 0;
    bool operator==(const Roll&) const = default;
};
struct Pause {
    bool operator==(const Pause&) const = default;
};
struct Card {
    std::string title;
    std::string text;
    Colour colour;
    float duration = 0.0f;
    bool operator==(const Card&) const = default;
};
struct Cheer {
    Seat seat = 0;
    bool operator==(const Cheer&) const = default;
};
struct TieRolls {
    std::vector<Seat> seats;
    std::vector<std::uint32_t> rolls;
    bool operator==(const TieRolls&) const = default;
};
}  // namespace step

using StageStep = std::variant<step::Roll, step::Pause, step::Card, step::Cheer, step::TieRolls>;

// Engine resource: the show's working state.
struct Stage {
    static constexpr std::size_t FEED_LINES = 6;

    std::optional<Seat> focus;
    std::optional<Seat> cut_to;
    std::optional<SwapFlight> swap;
    std::optional<Seat> moon_cheer;
    std::optional<std::pair<std::size_t, float>> moon_view;  // stand, time
    std::optional<std::pair<Seat, float>> jail_cut;           // seat, time
    std::optional<std::pair<Seat, float>> leave_cell;         // seat, seconds
    std::optional<std::pair<Seat, std::uint64_t>> refused_wish;  // seat, act: the last wish refused, logged once
    std::deque<FeedLine> feed;                                 // newest first
    std::vector<Float> floats;
    std::vector<Prize> prizes;
    std::vector<std::uint32_t> sounds;
    std::deque<StageStep> steps;
    std::vector<const char*> moments;
    std::vector<rules::Event> staged;
    std::optional<std::string> notice;
    std::optional<Walk> walk;
    std::optional<DiceShow> dice;
    std::optional<Card> card;
    std::optional<std::string> prompt_line;
    std::optional<std::vector<Seat>> final_ranking;
    std::optional<Ride> ride;
    std::optional<float> bot_delay;
    std::pair<bool, float> begin_wait{false, 0.0f};  // flag, real seconds elapsed
    std::optional<std::array<float, 3>> camera_pose;  // yaw, pitch, distance
    std::array<std::optional<PawnTarget>, 4> targets;
    std::optional<Theft> theft;
    std::size_t selection = 0;
    float wait = 0.0f;
    float remote_wait = 0.0f;  // show seconds the leader waited for a remote seat since the last act
    float over_time = 0.0f;  // game-clock seconds since the game-over prompt came up, whatever the pace
    float clock = 0.0f;
    float close_up = 0.0f;
    float result_wait = 0.0f;
    float arm_wish = 0.0f;
    bool awaiting_result = false;
    bool to_lobby = false;
    bool leave = false;
    bool to_title = false;
    bool overview = false;
    std::optional<bool> moon_hidden;

    // Logs "feed: " + text (unless `logged` is false: the caller logs the line its own way), puts
    // the line first and keeps the six newest.
    void push_feed(std::string text, Colour colour, bool logged = true);
    // Replaces the card and raises `wait` to the duration (a NaN duration leaves it).
    void show_card(std::string title, std::string text, Colour colour, float duration);
    // Back to the defaults.
    void reset() { *this = Stage{}; }
};

// Fast-forward factor: 4 while VAKLE_FAST is set (any value) or a Shift key is held, else 1.
float fast_factor(bool shift_held);
// The pace of a settings index (above 2 counts as 2).
float pace_of(std::size_t index);
// Show seconds of a frame: frame seconds x pace x fast.
float show_seconds(float frame_seconds, std::size_t pace_index, bool shift_held);

// Whether either Shift key is held.
bool shift_held(const engine::ButtonInput<engine::KeyCode>& keys);
// The frame's show seconds from the settings' pace and the keyboard (none: no Shift held).
float show_seconds(float frame_seconds, std::size_t pace_index, const engine::ButtonInput<engine::KeyCode>* keys);

// A point for the log: its three coordinates in square brackets, shortest form ("[10.5, 362, -4.25]").
std::string point_text(Point p);

// The per-frame upkeep in show time: card timer, float ages, dice face.
void upkeep(Stage& stage, float show_time);

}  // namespace vakle::show
