// The updater's shared status, the library's error, the clock it waits on, and the
// two file routines shared by the check thread and the start check.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/result.hpp"

namespace quorvex_update {

// What the check thread is doing, as the game shows it.
struct Status {
    struct NotStarted {
        bool operator==(const NotStarted&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Downloading {
        std::uint64_t done = 0;   // bytes received and written
        std::uint64_t total = 0;  // announced size
        std::string version;
        bool operator==(const Downloading&) const = default;
    };
    struct Ready {
        std::string version;
        std::vector<std::string> notes;
        bool operator==(const Ready&) const = default;
    };
    struct Manual {
        std::string version;
        std::string page;  // the update site's base address followed by "/"
        bool operator==(const Manual&) const = default;
    };

    using Value = std::variant<NotStarted, Checking, Idle, Downloading, Ready, Manual>;
    Value value;

    Status() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, Status>>>
    Status(T&& v) : value(std::forward<T>(v)) {}

    std::size_t index() const { return value.index(); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const Status&) const = default;
};

// The error of the update library. Display texts are German.
struct UpdateError {
    enum class Kind : std::uint8_t {
        Network,
        BadSignature,
        Invalid,
        WrongSize,
        WrongChecksum,
        ReadOnly,
        Io,
    };

    Kind kind = Kind::Io;
    // Network: the client's message; Invalid: the detail; ReadOnly and Io: the I/O
    // error's text.
    std::string text;
    std::error_code io;  // ReadOnly and Io

    static UpdateError network(std::string message);
    static UpdateError bad_signature();
    static UpdateError invalid(std::string detail);
    static UpdateError wrong_size();
    static UpdateError wrong_checksum();
    static UpdateError read_only(std::error_code ec);
    static UpdateError io_error(std::error_code ec);
    // An I/O failure that no system call reported, with its own text.
    static UpdateError io_error(std::error_code ec, std::string message);

    std::string to_string() const;
    bool operator==(const UpdateError&) const = default;
};

// The display text of an I/O error.
std::string io_text(const std::error_code& ec);

// The status held between the check thread and the game.
struct SharedStatus {
    mutable std::mutex mutex;
    Status value;
    // Set when a holder failed while holding the lock; the value is then frozen.
    mutable bool poisoned = false;
};

// Replaces the held status; on a poisoned lock the new value is dropped.
void set_status(SharedStatus& shared, Status next);
// A copy of the held status, or NotStarted on a poisoned lock.
Status read_status(const SharedStatus& shared);

// The time source and waits of the updater, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now();
    // Waits for the duration. Gives false when the waiter should stop (only test clocks
    // ask that); a zero duration only yields the processor.
    virtual bool sleep(std::chrono::milliseconds duration);

    // The real clock, shared by everyone who passes none.
    static Clock& system();
};

// Renames, replacing an existing target; retries up to 15 attempts 0.2 s apart
// (a missing source fails at once) and gives the last error.
platform::Result<void, std::error_code> rename_retry(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);
platform::Result<void, std::error_code> rename_retry(const std::filesystem::path& from,
                                                     const std::filesystem::path& to,
                                                     Clock& clock);

// Removes a file, ignoring every error (a missing file included).
void remove_quietly(const std::filesystem::path& path);

// A seam for tests: each step of the swap and of the rollback that moves, links or writes a file
// asks the hook first, by name. An error the hook gives is taken as that step's failure; a hook
// that throws stops the steps where they are, as a kill of the process would. An empty hook
// (the default) changes nothing.
using StepHook = std::function<std::error_code(std::string_view step)>;
void set_step_hook(StepHook hook);

}  // namespace quorvex_update
