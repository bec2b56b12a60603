// Test fixture: each test runs in a fresh, empty working folder, removed afterwards, so a
// "quorvex.toml" above the folder the tests were started from cannot change what they see. A
// "quorvex.toml" above the test program (searched as well) fails the test instead.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/os/paths.hpp"

namespace support::workdir {

// The first "quorvex.toml" in `folder` or above it, empty when there is none.
inline std::filesystem::path settings_file_above(std::filesystem::path folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (;;) {
        const fs::path candidate = folder / "quorvex.toml";
        if (fs::is_regular_file(candidate, ec)) return candidate;
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return {};
        folder = parent;
    }
}

class IsolatedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() / ("vakle-work-" + std::to_string(counter++) + "-" +
                                               std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        folder_ = fs::canonical(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        const fs::path above_cwd = settings_file_above(folder_);
        ASSERT_TRUE(above_cwd.empty()) << "a settings file lies above the temporary folder: " << above_cwd;
        if (const auto exe = platform::os::executable_dir()) {
            const fs::path above_exe = settings_file_above(*exe);
            ASSERT_TRUE(above_exe.empty()) << "a settings file lies above the test program: " << above_exe;
        }
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(folder_, ec);
    }
    // The working folder of the test (canonical).
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

}  // namespace support::workdir
