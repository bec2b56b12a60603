// The resource of the running minigame, the UI marker of its nodes, and the small queries over
// the resource that the minigames share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/entity.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/system.hpp"
#include "minigame/kinds.hpp"
#include "net/msg.hpp"
#include "rules/mod.hpp"

namespace vakle::minigame {

using Seat = std::uint8_t;
using Team = std::vector<Seat>;

inline constexpr std::uint8_t PHASE_LOADING = 0;
inline constexpr std::uint8_t PHASE_INTRO = 1;
inline constexpr std::uint8_t PHASE_COUNTDOWN = 2;
inline constexpr std::uint8_t PHASE_PLAY = 3;
inline constexpr std::uint8_t PHASE_RESULTS = 4;
inline constexpr std::uint8_t PHASE_FINISHED = 5;

// Bot stuck detection of one seat.
struct StuckRecord {
    glm::vec3 position{0.0f};
    float time = 0.0f;
    float pause = 0.0f;
    bool operator==(const StuckRecord&) const = default;
};

// One living prey of the murloc catch.
struct PreyRecord {
    engine::Entity entity;
    std::uint32_t id = 0;
    glm::vec3 position{0.0f};
    bool operator==(const PreyRecord&) const = default;
};

// Resource: exists exactly while a minigame runs.
struct Minigame {
    MgKind kind = MgKind::Kloppe;
    TeamMode mode = TeamMode::FreeForAll;
    std::vector<Team> teams;
    std::uint8_t level = 0;  // 0 easy, 1 normal, 2 hard
    std::uint32_t round = 0;
    std::uint64_t seed = 0;
    std::uint64_t rng = 0;  // SplitMix64 state of all in-play chance
    std::optional<Seat> own_seat;
    bool follower = false;  // only the leader simulates
    std::array<std::string, 4> names;
    std::uint8_t phase = PHASE_LOADING;
    float timer = 0.0f;  // seconds in the current phase
    glm::vec3 middle{0.0f};
    float floor = 0.0f;
    std::array<bool, 4> alive{true, true, true, true};
    std::array<float, 4> score{};  // score kinds: the score; survival kinds: the penalty
    std::array<float, 4> out_time{};
    std::array<float, 4> bot_horizon{};
    std::vector<Seat> aiming_seats;
    std::vector<engine::Entity> totems;
    std::optional<engine::Entity> platform;
    engine::Entity ui_root;
    std::optional<std::vector<std::uint32_t>> places;  // per seat, 1 best
    std::vector<net::Msg> outbox;                      // sent by the leading game only
    std::array<float, 4> cooldown{};
    std::array<float, 4> invulnerable{};
    std::array<float, 4> bot_timer{};
    std::array<float, 4> aim_yaw{};
    std::array<float, 4> bot_aux{};
    std::array<std::optional<std::uint32_t>, 4> bot_prey{};
    std::array<glm::vec3, 4> bot_steer{};
    std::array<StuckRecord, 4> stuck{};
    std::vector<PreyRecord> prey;
    float fire_timer = 2.0f;
    float sand_radius = 12.0f;
    std::int32_t last_second = -1;
    bool end_request = false;
    bool set_up = false;
    bool pawns_placed = false;  // the arena stood and the pawns were put at their starts
    float snap_timer = 0.0f;
    // This frame's flow work is play on the leading or only game (set by run_minigame each frame).
    bool in_play = false;
    bool done_sent = false;
    bool puppeted = false;   // a following game's pawns carry the mirror's Puppet
    float snap_clock = 0.0f;  // a following game's clock of the snapshot applied last
    // The flow's debug lines: floor(timer / 5) of the last loading frame and floor(t * 4) of the
    // last play frame.
    std::optional<std::int64_t> debug_loading_slot;
    std::optional<std::int64_t> debug_play_slot;

    // The ice floe of Kloppe.
    std::vector<float> floe_profile;
    std::optional<engine::Entity> floe_entity;
    engine::Entity warn_ring;  // valid while warn_ring_mesh is set
    std::optional<engine::render::Handle<engine::render::Mesh>> warn_ring_mesh;
    std::optional<engine::render::Handle<engine::render::Mesh>> piece_mesh;
    std::optional<engine::render::Handle<engine::render::Material>> piece_material;
    std::uint64_t floe_steps = 0;
    std::uint64_t warned_step = 0;
    std::uint64_t cracked_step = 0;
    float floe_radius = 0.0f;
    float safe_radius = 0.0f;

    // A following game's mirrored objects.
    std::vector<std::pair<std::uint32_t, engine::Entity>> mirror_prey;
    std::vector<float> extra_from;
    std::vector<float> extra_to;
    float extra_blend = 0.0f;

    // The murloc catch.
    std::array<float, 4> swing_cooldown{};
    std::uint32_t next_prey_id = 0;
    std::vector<float> prey_respawns;
    bool murloc_set_up = false;

    // The arena shapes of this minigame were drawn or given up.
    bool shapes_done = false;

    std::vector<engine::Entity> extra_entities;  // despawned at tear-down

    // Plays a one-shot sound kit here and queues its Gesture {0, 7, kit} for the following games.
    void play_sound_kit(engine::Commands& commands, std::uint32_t kit);
};

// Play seconds at which the flow ends play, by kind and team mode.
float play_time_limit(const Minigame& mg);
// In one-versus-three the first seat of the first team.
std::optional<Seat> lone_seat(const Minigame& mg);
// The seats of [first, last) whose alive flag is set, ascending.
std::vector<Seat> alive_seats(const Minigame& mg, Seat first = 0, Seat last = 4);
// Whether a seat aims from its place (the cannons, the shooters of one-versus-three): its stick
// turns and sets the range as it is, it does not steer on the ground.
bool aiming_seat(const Minigame& mg, std::size_t seat);

// Per seat a number equal for the seats of one team: 4 + the team's index, or the seat itself
// when no team holds it.
std::array<int, 4> team_numbers(const Minigame& mg);

// Marker on every minigame UI node; seat or row 0..3 where the variant has one.
struct MgUi {
    enum class Kind : std::uint8_t {
        Intro, Countdown, ChipBar, Clock, Chip, Results, ResultTitle, TeamScore,
        Row, RowPlace, RowSwatch, RowName, RowScore, RowReward,
    };
    Kind kind = Kind::Intro;
    std::uint8_t index = 0;
    bool operator==(const MgUi&) const = default;
};

}  // namespace vakle::minigame
