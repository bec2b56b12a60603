// Test helper: a keyboard at an X server (a test's own Xvfb), through its XTest extension. The
// key events take the path a user's keys take: the server sends them to the window that has the
// keyboard focus, and the program reads them from its own connection.
//
//   support::xtest::Keyboard keys(server.display());
//   if (!keys.failure().empty()) FAIL() << keys.failure();
//   keys.focus("Kelvoru Vakle");
//   keys.press("Escape");
//   keys.release("Escape");
#pragma once

#include <string>

struct _XDisplay;

namespace support::xtest {

class Keyboard {
public:
    explicit Keyboard(const std::string& display);
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    ~Keyboard();

    // Why the keyboard cannot be used (no connection, no XTest); empty when it can.
    const std::string& failure() const { return failure_; }
    // Gives the keyboard focus to the shown top-level window of that name and puts the pointer
    // over its middle, as a click into it would; false when no such window is shown.
    bool focus(const std::string& title);
    // A key down or up by its X key name ("Escape", "space", "a"); false when the server's
    // keyboard has no such key.
    bool press(const std::string& key) { return send(key, true); }
    bool release(const std::string& key) { return send(key, false); }

private:
    bool send(const std::string& key, bool down);
    _XDisplay* display_ = nullptr;
    std::string failure_;
};

}  // namespace support::xtest
