/*
 * Turns exceptions into PanicInfo records and hands them to one replaceable, process-wide hook.
 * panic() throws with its place and backtrace already captured; catch_panic or another catching
 * caller rebuilds the record with panic_info_from_current and passes it to run_panic_hook.
 * Uncaught exceptions take the same route through the terminate handler, which then aborts. The
 * hook is shared under a mutex, while the thread name and the in-hook flag belong to each thread.
 */
#include "engine/panic.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace engine {

namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}
PanicHook& hook_slot() {
    static PanicHook hook = default_panic_hook;
    return hook;
}
thread_local std::string t_name;
thread_local bool t_in_hook = false;

std::string demangle_frame(const char* line) {
    // glibc: "binary(mangled+0x12) [0xaddr]"
    std::string text(line);
    auto open = text.find('(');
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // Returns the line as it came when there is no symbol to demangle. "app(_Z3foov+0x12)" becomes
    // "app(foo()+0x12)", while "app(+0x12)" has the plus right after the bracket and stays as it
    // is.
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !out) return text;
    return text.substr(0, open + 1) + out.get() + text.substr(plus);
}

[[noreturn]] void on_terminate() {
    std::string message = "std::terminate called";
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            message = fmt::format("uncaught exception: {}", e.what());
        } catch (...) {
            message = "uncaught exception of unknown type";
        }
    }
    PanicInfo info{message, "std::terminate", capture_backtrace(), t_name};
    run_panic_hook(info);
    std::abort();
}

}  // namespace

std::string PanicInfo::to_string() const { return fmt::format("{} at {}", message, location); }

PanicHook set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    // An empty hook restores the default, so the slot can be called without a check.
    hook_slot() = hook ? std::move(hook) : PanicHook(default_panic_hook);
    return previous;
}

PanicHook take_panic_hook() {
    std::lock_guard lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    hook_slot() = default_panic_hook;
    return previous;
}

void default_panic_hook(const PanicInfo& info) {
    std::string who = info.thread.empty() ? std::string("<unnamed>") : info.thread;
    std::fprintf(stderr, "thread '%s' panicked at %s:\n%s\nbacktrace:\n%s\n", who.c_str(), info.location.c_str(),
                 info.message.c_str(), info.backtrace.c_str());
    std::fflush(stderr);
}

void run_panic_hook(const PanicInfo& info) {
    // A panic raised by the hook on the same thread gets this one line instead of calling the hook
    // again without end.
    if (t_in_hook) {
        std::fprintf(stderr, "panicked while running the panic hook: %s\n", info.message.c_str());
        return;
    }
    PanicHook hook;
    {
        std::lock_guard lock(hook_mutex());
        // Copied so that the hook runs without the lock. A hook that calls set_panic_hook would
        // otherwise deadlock on the non-recursive mutex.
        hook = hook_slot();
    }
    t_in_hook = true;
    try {
        hook(info);
    } catch (...) {
        std::fprintf(stderr, "the panic hook threw\n");
    }
    t_in_hook = false;
}

std::string capture_backtrace() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    std::string out;
    char** symbols = ::backtrace_symbols(frames, n);
    for (int i = 1; i < n; ++i) {  // skip this function
        // backtrace_symbols returns null when it cannot allocate; the raw addresses are printed
        // then.
        out += fmt::format("{:>3}: {}\n", i - 1, symbols ? demangle_frame(symbols[i]) : fmt::format("{}", frames[i]));
    }
    std::free(symbols);
    return out;
}

void set_thread_name(std::string name) { t_name = std::move(name); }
const std::string& thread_name() { return t_name; }

void install_terminate_handler() {
    static std::once_flag once;
    std::call_once(once, [] { std::set_terminate(on_terminate); });
}

Panic::Panic(std::string message, std::string location, std::string backtrace)
    : message_(std::move(message)), location_(std::move(location)), backtrace_(std::move(backtrace)) {}

void panic(std::string message, SourceLocation where) {
    throw Panic(std::move(message), fmt::format("{}:{}", where.file_name(), where.line()), capture_backtrace());
}

// Must be called from inside a catch handler, since a bare throw with no active exception ends in
// std::terminate. A Panic brings the place and trace of its throw. For other exceptions the stack
// has already unwound, so the trace shows the catching code and the place is the caller's
// fallback.
PanicInfo panic_info_from_current(std::string fallback_location) {
    PanicInfo info;
    info.thread = t_name;
    try {
        throw;
    } catch (const Panic& p) {
        info.message = p.what();
        info.location = p.location();
        info.backtrace = p.backtrace();
        return info;
    } catch (const std::exception& e) {
        info.message = e.what();
    } catch (...) {
        info.message = "exception of unknown type";
    }
    info.location = std::move(fallback_location);
    info.backtrace = capture_backtrace();
    return info;
}

// An exception from fn ends at catch_panic and does not terminate the process. The caller must
// join or detach the returned thread.
std::thread spawn_thread(std::string name, std::function<void()> fn) {
    return std::thread([name = std::move(name), fn = std::move(fn)] {
        set_thread_name(name);
        (void)catch_panic(fn, "thread '" + name + "'");
    });
}

// Returns false after a throw, once the hook has run. The optional message is written only in that
// case.
bool catch_panic(const std::function<void()>& fn, const std::string& location, std::string* message) {
    try {
        fn();
        return true;
    } catch (...) {
        PanicInfo info = panic_info_from_current(location);
        run_panic_hook(info);
        if (message) *message = info.message;
        return false;
    }
}

}  // namespace engine
