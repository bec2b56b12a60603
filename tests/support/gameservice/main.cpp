// The game-service double as a program of its own, for runs of the real game against it:
// plain websocket on loopback, developer sign-in, every received frame logged to a file.
//
//   gameservice --url-file PATH [--frames PATH] [--grace-ms N] [--first-code CODE]
//               [--lead-on-drop] [--leave-at-start NAME] [--control PATH]
//
// --url-file  written ("ws://127.0.0.1:PORT/ws") once the service listens
// --frames    the frame log: one line per received text frame, its connection number and text
// --grace-ms  how long a member whose connection ended stays in its group, marked away (default 0)
// --first-code the room code of the first group made (the others are the service's own)
// --lead-on-drop a leader whose connection ends hands the lead at once to a member still there
// --leave-at-start the player of this developer name leaves its group as the next Start comes
// --control   a file of commands, read as lines are added to it: "lead NAME" makes the player of
//             that developer name its group's leader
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
                         "[--first-code CODE] [--lead-on-drop] [--leave-at-start NAME] [--control PATH]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path url_file, frames, control;
    std::chrono::milliseconds grace{0};
    std::string first_code, start_leaver;
    bool lead_on_drop = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--lead-on-drop") {
            lead_on_drop = true;
            continue;
        }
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
        } else if (arg == "--leave-at-start") {
            start_leaver = value;
        } else if (arg == "--control") {
            control = value;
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
    service.hand_lead_on_drop(lead_on_drop);
    if (!start_leaver.empty()) service.leave_at_start(start_leaver);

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

    std::size_t read = 0;  // bytes of the control file taken so far
    while (!ending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (control.empty()) continue;
        std::ifstream in(control, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read));
        for (std::string line; std::getline(in, line);) {
            if (in.eof()) break;  // a line still being written
            read += line.size() + 1;
            if (line.starts_with("lead ")) service.make_leader_named(line.substr(5));
            else std::fprintf(stderr, "gameservice: an unknown command: %s\n", line.c_str());
        }
    }
    return 0;
}
