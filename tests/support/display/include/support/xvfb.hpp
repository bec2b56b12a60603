// Test helper: a private Xvfb server on a free display, stopped at the end of the scope, and
// the environment that points SDL's X11 driver at it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace support::display {

// Starts Xvfb on a free display (it reports the number through -displayfd), with one screen of
// the given width x height x depth.
class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1024x768x24") {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            failure_ = "/usr/bin/Xvfb is not installed";
            return;
        }
        // Xvfb takes the first display whose sockets it can bind; two starting at once can each
        // win one of a display's two sockets and both report it, and a game then reaches the
        // other test's server. Starts are taken one at a time, across the test processes.
        const int start_lock = open("/tmp/support-xvfb-start.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (start_lock >= 0) flock(start_lock, LOCK_EX);
        struct Unlock {
            int fd;
            ~Unlock() {
                if (fd >= 0) close(fd);
            }
        } unlock{start_lock};
        int fds[2];
        if (pipe(fds) != 0) {
            failure_ = "no pipe for Xvfb";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: the server does not start over when its last client leaves, which would
            // refuse the next test's connection for a moment.
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) failure_ = "Xvfb reported no display";
        else display_ = ":" + number;
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // ":<n>", empty when the server did not start.
    const std::string& display() const { return display_; }
    // Why the server did not start.
    const std::string& failure() const { return failure_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};

// True under CI (CI=true), where a test that cannot get its display fails instead of skipping.
inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Points SDL at the server's display through its X11 driver; puts the previous values back.
class X11Env {
public:
    explicit X11Env(const std::string& display) {
        save("DISPLAY", display_);
        save("SDL_VIDEODRIVER", driver_);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    X11Env(const X11Env&) = delete;
    X11Env& operator=(const X11Env&) = delete;
    ~X11Env() {
        restore("DISPLAY", display_);
        restore("SDL_VIDEODRIVER", driver_);
    }

private:
    struct Saved {
        bool set = false;
        std::string value;
    };
    static void save(const char* name, Saved& into) {
        if (const char* v = std::getenv(name)) into = {true, v};
    }
    static void restore(const char* name, const Saved& from) {
        if (from.set) setenv(name, from.value.c_str(), 1);
        else unsetenv(name);
    }
    Saved display_;
    Saved driver_;
};

}  // namespace support::display

// Ends the test when `reason` says the display could not be had: a failure under CI, a skip
// elsewhere.
#define SUPPORT_DISPLAY_UNAVAILABLE(reason)                                 \
    do {                                                                    \
        if (::support::display::under_ci()) FAIL() << (reason);             \
        GTEST_SKIP() << (reason);                                           \
    } while (0)
