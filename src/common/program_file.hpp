// The program's own file, taken once at start: an update may put another file under its name
// during the run, after which the system names the running one "… (deleted)" or not at all.
#pragma once

#include <filesystem>
#include <optional>

namespace vakle {

// Resource: the program file the start check read; what starts this program again (a picture
// helper, the restart after a lost render device) and the update step use. None when the system
// did not name it.
struct ProgramFile {
    std::optional<std::filesystem::path> path;
};

// The running program's file as the system names it now; none when it does not. Read at start,
// before anything can replace the file.
ProgramFile program_file_at_start();

}  // namespace vakle
