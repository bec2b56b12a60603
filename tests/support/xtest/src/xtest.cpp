/*
 * Drives an X server over a connection of its own. The constructor opens the connection and
 * records a failure text, which focus and send check before they touch the display. Both then end
 * with XSync, so the server has processed the requests when they return. Call focus before sending
 * keys, since the events go to the window that holds the focus.
 */
#include "support/xtest.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace support::xtest {

namespace {

// The window's name: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string name_of(Display* d, Window w) {
    std::string name;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        // An empty _NET_WM_NAME counts as unset, so the search goes on to WM_NAME.
        if (!name.empty()) return name;
    }
    char* plain = nullptr;
    if (XFetchName(d, w, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

}  // namespace

Keyboard::Keyboard(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) {
        failure_ = "cannot open the X display " + display;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // The display stays open after this failure, and the destructor closes it.
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) failure_ = "the X server has no XTest";
}

Keyboard::~Keyboard() {
    if (display_) XCloseDisplay(display_);
}

bool Keyboard::focus(const std::string& title) {
    if (!failure_.empty()) return false;
    const Window root = DefaultRootWindow(display_);
    Window parent = 0, top = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &top, &parent, &children, &count)) return false;
    bool found = false;
    // XQueryTree lists children from bottom to top, so walking backwards picks the topmost window
    // when several share the title.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes seen{};
        // XSetInputFocus raises an X error for a window that is not viewable, so hidden windows
        // are skipped.
        if (!XGetWindowAttributes(display_, children[i], &seen) || seen.map_state != IsViewable) continue;
        if (name_of(display_, children[i]) != title) continue;
        found = true;
        XRaiseWindow(display_, children[i]);
        // The window is a child of the root, so its x and y are root coordinates, as the pointer
        // motion needs.
        XTestFakeMotionEvent(display_, DefaultScreen(display_), seen.x + seen.width / 2, seen.y + seen.height / 2,
                             CurrentTime);
        XSetInputFocus(display_, children[i], RevertToParent, CurrentTime);
    }
    if (children) XFree(children);
    XSync(display_, False);
    return found;
}

// Sends the bare key code without modifiers. A symbol that needs Shift therefore acts as its
// unshifted key unless the caller also holds Shift down.
bool Keyboard::send(const std::string& key, bool down) {
    if (!failure_.empty()) return false;
    const KeySym sym = XStringToKeysym(key.c_str());
    if (sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XSync(display_, False);
    return true;
}

}  // namespace support::xtest
