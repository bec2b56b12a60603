// The start check that counts the starts of a freshly installed version and rolls it
// back after three unconfirmed ones, the confirmation, and the start of a program file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "platform/result.hpp"
#include "quorvex_update/side_files.hpp"
#include "quorvex_update/status.hpp"

namespace quorvex_update {

struct StartOutcome {
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    struct OnTrial {
        State state;  // with this start counted
        bool operator==(const OnTrial&) const = default;
    };
    struct RolledBack {
        std::string version;  // of the failed release; this start must end
        bool operator==(const RolledBack&) const = default;
    };
    struct CameBack {
        std::string version;  // of the failed release, cleaned
        bool operator==(const CameBack&) const = default;
    };

    using Value = std::variant<Nothing, OnTrial, RolledBack, CameBack>;
    Value value;

    StartOutcome() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, StartOutcome>>>
    StartOutcome(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const StartOutcome&) const = default;
};

// Who is starting. A helper run is the program started by itself for a side job (a
// picture); it neither counts as a start of a version on trial nor consumes the notes
// of a rollback, so such runs cannot roll back a working update.
enum class StartRole : std::uint8_t { Player, Helper };

inline constexpr int ROLLBACK_AFTER_TRIES = 3;

StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp,
                         StartRole role = StartRole::Player);
StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp, StartRole role,
                         Clock& clock);

// Ends the trial of the running version: removes ".update" and ".old".
void confirm_new_version(const SideFiles& files);

// Starts the program file as a new process with this run's arguments (all but the
// first), inheriting streams, working folder and environment; does not wait.
platform::Result<void, std::error_code> start_program(const std::filesystem::path& program);

// The characters of a ".came-back" text that are ASCII letters, digits, ".", "+" or "-",
// at most the first 24 of them.
std::string clean_version(std::string_view text);

}  // namespace quorvex_update
