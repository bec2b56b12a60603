// Panics: exceptions that escape a system, a task or a thread, and std::terminate, all end in one
// process-wide panic hook with the message, the location and a backtrace of the panicking thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace engine {

// Where a call was written, taken by a default argument. The compiler builtins serve where the
// standard library has no std::source_location (libstdc++ 12 with Clang 14).
struct SourceLocation {
    const char* file = "";
    std::uint_least32_t line_number = 0;

    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE()) {
        return SourceLocation{file, line};
    }
    constexpr const char* file_name() const { return file; }
    constexpr std::uint_least32_t line() const { return line_number; }
};

struct PanicInfo {
    std::string message;
    std::string location;   // "file:line" for engine::panic, else where it was caught
    std::string backtrace;  // of the panicking thread, one frame a line
    std::string thread;     // the thread's name when it has one

    std::string to_string() const;  // "<message> at <location>"
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs the hook and returns the previous one (the standard hook when none was set; it prints
// "panicked at <location>: <message>" and the backtrace to standard error).
PanicHook set_panic_hook(PanicHook hook);
// Takes the current hook out of the slot; the slot falls back to the standard hook.
PanicHook take_panic_hook();
// The standard hook.
void default_panic_hook(const PanicInfo& info);

// Runs the current hook once with the info; a hook that panics itself is not re-entered.
void run_panic_hook(const PanicInfo& info);

// A backtrace of the calling thread as text, one frame a line.
std::string capture_backtrace();

// Names the calling thread for panic reports.
void set_thread_name(std::string name);
const std::string& thread_name();

// Installs the std::terminate handler that runs the panic hook and then aborts. Idempotent; the
// App does it when created.
void install_terminate_handler();

// The exception engine::panic throws: it carries the location and the backtrace of its throw.
class Panic : public std::exception {
public:
    Panic(std::string message, std::string location, std::string backtrace);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& location() const { return location_; }
    const std::string& backtrace() const { return backtrace_; }

private:
    std::string message_, location_, backtrace_;
};

[[noreturn]] void panic(std::string message,
                        SourceLocation where = SourceLocation::current());

// Builds the panic info for the exception being handled (call inside a catch block): message from
// what(), location and backtrace from an engine::Panic, else the given fallback location and a
// backtrace taken here.
PanicInfo panic_info_from_current(std::string fallback_location);

// Starts a named thread whose escaping exception runs the panic hook and ends only that thread
// (a plain std::thread would end the process through std::terminate).
std::thread spawn_thread(std::string name, std::function<void()> fn);

// Runs fn; an exception escaping it runs the panic hook and is reported as false.
bool catch_panic(const std::function<void()>& fn, const std::string& location,
                 std::string* message = nullptr);

}  // namespace engine
