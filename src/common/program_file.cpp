/*
 * Turns a failed lookup of the running executable into an empty path, not an error.
 */
#include "common/program_file.hpp"

#include <utility>

#include "platform/os/process.hpp"

namespace vakle {

ProgramFile program_file_at_start() {
    auto exe = platform::os::current_exe();
    if (!exe.ok()) return {};
    return ProgramFile{std::move(exe).value()};
}

}  // namespace vakle
