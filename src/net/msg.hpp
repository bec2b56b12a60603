// Match messages between the players' games, carried in the service's Game message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "net/json_read.hpp"
#include "net/setup.hpp"
#include "rules/mod.hpp"

namespace vakle::net {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

// A moving figure's pose in a snapshot.
struct Body {
    Vec3 at{};
    float yaw = 0.0f;
    Vec2 dir{};
    std::uint8_t flags = 0;
    bool operator==(const Body&) const = default;
};

// One "pops" entry of a snapshot.
struct Pop {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    float c = 0.0f;
    float d = 0.0f;
    std::array<std::optional<float>, 4> values{};
    bool operator==(const Pop&) const = default;
};

// One "wool" entry of a snapshot.
struct Wool {
    std::uint32_t id = 0;
    Vec3 at{};
    bool on = false;
    bool operator==(const Wool&) const = default;
};

// The minigame snapshot.
struct Snap {
    std::uint32_t number = 0;
    std::uint8_t step = 0;
    float clock = 0.0f;
    std::array<bool, 4> alive{};
    std::array<float, 4> damage{};
    std::vector<Body> pawns;
    std::vector<std::pair<std::uint32_t, Body>> prey;
    std::vector<Pop> pops;
    std::array<std::uint64_t, 4> lanes{};
    std::array<float, 4> aim{};
    std::vector<float> extra;
    std::vector<Wool> wool;
    std::array<float, 4> sheep{};
    std::optional<std::vector<std::uint32_t>> places;
    bool operator==(const Snap&) const = default;
};

namespace msg {
struct Act {
    std::uint64_t n = 0;
    std::uint64_t seat = 0;
    rules::Action action;
    bool operator==(const Act&) const = default;
};
struct Want {
    std::uint64_t seat = 0;
    rules::Action action;
    std::uint64_t at = 0;
    bool operator==(const Want&) const = default;
};
struct Input {
    std::uint64_t seat = 0;
    Vec2 steer{};
    std::array<std::uint32_t, 4> presses{};
    bool operator==(const Input&) const = default;
};
struct Ball {
    Vec3 from{};
    Vec3 dir{};
    float speed = 0.0f;
    bool operator==(const Ball&) const = default;
};
struct Gesture {
    std::uint64_t seat = 0;
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    bool operator==(const Gesture&) const = default;
};
struct Done {
    std::uint32_t number = 0;
    std::vector<std::uint32_t> places;
    bool operator==(const Done&) const = default;
};
struct Rejoin {
    std::uint64_t have = 0;
    bool operator==(const Rejoin&) const = default;
};
struct Catchup {
    Setup setup;
    std::uint64_t from = 0;
    std::vector<std::pair<std::uint64_t, rules::Action>> acts;
    std::optional<std::pair<std::uint32_t, std::vector<std::uint32_t>>> done;
    bool operator==(const Catchup&) const = default;
};
struct Away {
    std::vector<std::uint64_t> players;
    // Seconds the service keeps each away player's place, by the players' order (a service that
    // does not tell leaves it empty or short).
    std::vector<double> left = {};
    bool operator==(const Away&) const = default;
};
}  // namespace msg

struct Msg {
    using Value = std::variant<msg::Act, msg::Want, msg::Input, Snap, msg::Ball, msg::Gesture, msg::Done,
                               msg::Rejoin, msg::Catchup, msg::Away>;
    Value value;
    bool operator==(const Msg&) const = default;

    // The variant's name, as "k".
    std::string_view name() const;
    // One object: "k" and the variant's fields (Snap's at the same level), keys sorted.
    Json to_json() const;
    // Reads a received Game message's data value.
    static platform::Result<Msg, ReadError> deserialize(Json value);
};

// The rules engine's action and item in their message forms.
Json action_json(const rules::Action& action);
platform::Result<rules::Action, ReadError> read_action(const Json& value);

}  // namespace vakle::net
