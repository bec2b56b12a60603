// Shared pieces of the child-process tests: a fresh folder per test, file contents and waits.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/process.hpp"

namespace child_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline int process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return ::getpid();
#endif
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("vakle-process-" + std::to_string(process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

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
