// Shared pieces of the child-process tests: a fresh folder per test, file contents and waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/process.hpp"
#include "support/temp_dir.hpp"

namespace child_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TempDir = support::TempDir;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The child's exit code, waiting up to five seconds; none when it still runs.
inline std::optional<int> wait_exit(platform::os::Child& child) {
    std::optional<int> code;
    for (int i = 0; i < 500 && !(code = child.try_wait()); ++i) std::this_thread::sleep_for(10ms);
    return code;
}

// Waits up to five seconds for the file to be there and not empty.
inline bool wait_for_file(const fs::path& p) {
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (fs::exists(p, ec) && fs::file_size(p, ec) > 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace child_test
