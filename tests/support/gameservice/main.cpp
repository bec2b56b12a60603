// The game-service double as a program of its own, for runs of the real game against it:
// plain websocket on loopback, developer sign-in, every received frame logged to a file.
//
//   gameservice --url-file PATH [--frames PATH] [--grace-ms N] [--first-code CODE]
//
// --url-file  written ("ws://127.0.0.1:PORT/ws") once the service listens
// --frames    the frame log: one line per received text frame, its connection number and text
// --grace-ms  how long a member whose connection ended stays in its group (default 0)
// --first-code the room code of the first group made (the others are the service's own)
//
// It runs until a signal ends it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/gameservice/service.hpp"

namespace {

std::atomic<bool> ending{false};

void on_signal(int) { ending = true; }

int usage(const char* why) {
    std::fprintf(stderr, "gameservice: %s\nusage: gameservice --url-file PATH [--frames PATH] [--grace-ms N] "
                         "[--first-code CODE]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path url_file, frames;
    std::chrono::milliseconds grace{0};
    std::string first_code;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage("an option without its value");
        const char* value = argv[++i];
        if (arg == "--url-file") {
            url_file = value;
        } else if (arg == "--frames") {
            frames = value;
        } else if (arg == "--grace-ms") {
            char* end = nullptr;
            const long long ms = std::strtoll(value, &end, 10);
            if (*value == '\0' || *end != '\0' || ms < 0) return usage("--grace-ms takes a number of milliseconds");
            grace = std::chrono::milliseconds(ms);
        } else if (arg == "--first-code") {
            first_code = value;
        } else {
            return usage("an unknown option");
        }
    }
    if (url_file.empty()) return usage("--url-file is needed");

    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    support::gameservice::Service service;
    service.keep_dropped_members(grace);
    if (!frames.empty()) service.log_frames_to(frames);
    if (!first_code.empty()) service.first_group_code(first_code);

    // Written whole and then renamed, so that a reader never sees half an address.
    const std::filesystem::path part = url_file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << service.url();
        if (!out) return usage("the url file cannot be written");
    }
    std::error_code ec;
    std::filesystem::rename(part, url_file, ec);
    if (ec) return usage("the url file cannot be written");

    while (!ending) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
