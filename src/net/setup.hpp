// The match set-up, the lobby's match settings and each member's lobby state, as JSON records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "net/json_read.hpp"

namespace quorvex_online {
struct Group;
}

namespace vakle::net {

struct Setup {
    std::uint64_t seed = 0;
    std::uint32_t rounds = 0;
    std::string board;
    std::array<std::uint64_t, 4> heroes{};
    std::array<std::optional<std::uint64_t>, 4> owners{};
    std::array<std::string, 4> names{};
    std::string build;
    std::optional<std::string> single;
    std::uint64_t kind = 0;
    std::optional<std::uint8_t> level;
    bool operator==(const Setup&) const = default;

    // All ten keys, optional ones as null.
    Json to_json() const;
    // Reads a set-up; its names and build come as the interface shows them (bound_text).
    static platform::Result<Setup, ReadError> deserialize(const Json& value);
    // The names and the build as shown_text gives them, at most NAME_CHARS and BUILD_CHARS long.
    void bound_text();
    // Whether the set-up is of this game's build: its build against build_id() held to the same
    // bound, so that a longer VAKLE_DEV_BUILD matches itself.
    bool of_this_build() const;
};

// The lobby's match settings kept on the group (not the user settings file).
struct Settings {
    std::uint32_t rounds = 10;
    std::string board;
    std::optional<std::string> single;
    std::uint64_t kind = 0;
    std::optional<std::uint8_t> level;
    bool operator==(const Settings&) const = default;

    Json to_json() const;
    // Without a group: `fallback`. With one: its settings value, or the defaults when that
    // does not read.
    static Settings deserialize(const std::optional<quorvex_online::Group>& group, Settings fallback);
};

// A member's own lobby state kept on its member entry.
struct MemberState {
    std::uint64_t hero = 0;
    bool ready = false;
    std::string v;  // build id of the member's game
    std::optional<std::uint64_t> seat;
    bool operator==(const MemberState&) const = default;

    Json to_json() const;
    // The defaults when the value does not read.
    static MemberState deserialize(const Json& state);
};

}  // namespace vakle::net
