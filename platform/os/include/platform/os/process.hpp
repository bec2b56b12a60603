// The running program's own file and arguments, and child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform::os {

// Full path of the running program file as the operating system reports it.
Result<std::filesystem::path, std::error_code> current_exe();

// The id of this process.
std::uint32_t current_process_id();

// This run's command-line arguments, all but the first (the program name), in order.
// Empty when they cannot be read.
std::vector<std::string> own_arguments();

// Starts the program file with these arguments as a new process that inherits the
// standard streams, the working folder and the environment, and does not wait for it:
// nothing of the new process is kept, and it is never reaped by this one. Gives the
// error when the process cannot be created (the program is missing or not executable).
Result<void, std::error_code> start_detached(const std::filesystem::path& program,
                                             const std::vector<std::string>& args);

// The first executable file of this name in the PATH folders (on Windows also with ".exe");
// empty when there is none.
std::filesystem::path find_in_path(const std::string& name);

// Windows: the file of this name in the system folder (System32); empty when the folder is not
// known, and always empty elsewhere.
std::filesystem::path system_program(const std::string& file);

// A child run to its end: its exit code (a signal death reads as 128 + signal) and all it wrote
// to its standard output.
struct RunOutput {
    int exit_code = 0;
    std::string output;
};

// Runs the program with these arguments (never through a shell; on Windows without a console
// window), inheriting the environment, working folder and standard error, reads its standard output through a pipe and waits for it
// to end. Blocks for as long as the child runs: never call it on a frame thread. Gives the error
// when the process cannot be created.
Result<RunOutput, std::error_code> run_for_output(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args);

struct SpawnOptions {
    std::filesystem::path program;
    std::vector<std::string> args;  // without the program name
    // Variables of this process's environment the child does not inherit: these names, and every
    // name that starts with one of the prefixes (on Windows compared without case).
    std::vector<std::string> env_remove;
    std::vector<std::string> env_remove_prefixes;
    // Variables set (or replaced) on top of the inherited environment, in order.
    std::vector<std::pair<std::string, std::string>> env;
    bool null_stdio = false;    // standard input, output and error on the null device
    // The child's standard output and error written into this file (made anew); empty: as above.
    std::filesystem::path output;
    bool below_normal = false;  // lower scheduling priority; on Windows also no console window
    // POSIX: a session of its own (setsid), so no controlling terminal; Windows: a process group
    // (no console Ctrl+C) and a job of its own, which kill() ends whole.
    bool new_session = false;
    // The child's working folder; empty: this process's. A folder that cannot be entered fails
    // the spawn with its error.
    std::filesystem::path folder;
};

// A child process that is polled without waiting. Dropping a running child leaves it
// running; its exit is then collected by nobody until this process ends.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    bool valid() const;
    // The exit code once the child has ended (a signal death reads as 128 + signal), none while
    // it runs; the error when the child cannot be checked (it was collected elsewhere, or the
    // system refused the query). Never blocks.
    Result<std::optional<int>, std::error_code> poll();
    // As poll, with a child that cannot be checked read as ended with -1.
    std::optional<int> try_wait();
    // Ends the child at once (kill signal / TerminateProcess, or its whole job) and collects it.
    void kill();

private:
    friend Result<Child, std::error_code> spawn(const SpawnOptions& options);
#ifdef _WIN32
    void* handle_ = nullptr;
    void* job_ = nullptr;  // with new_session
#else
    int pid_ = -1;
#endif
    std::optional<int> exit_;
};

Result<Child, std::error_code> spawn(const SpawnOptions& options);

}  // namespace platform::os
