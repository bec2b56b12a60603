// Test helper: a shell script standing in for a program, which records how it was started.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace vakle::testing {

// Writes an executable script at `at` that writes into `record` the lines of `first_lines` (shell
// commands, e.g. `echo "x=$X"`), then its argument count, each argument in brackets on a line of
// its own, and "END"; the record appears whole (written aside, then renamed).
inline void write_fake_program(const std::filesystem::path& at, const std::filesystem::path& record,
                               const std::string& first_lines = {}) {
    {
        std::ofstream script(at);
        script << "#!/bin/sh\n{ " << first_lines << (first_lines.empty() ? "" : "; ")
               << "echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > '" << record.string()
               << ".part' && mv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    ::chmod(at.c_str(), 0755);
}

// The record once it is there (waiting up to five seconds), else "(never written)".
inline std::string read_record(const std::filesystem::path& record) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(record)) {
            std::ifstream in(record);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(never written)";
}

}  // namespace vakle::testing
