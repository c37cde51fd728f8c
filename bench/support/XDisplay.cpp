/*
 * Finds or starts an X server for the lifetime of one object, and looks up windows by title. _pid
 * marks ownership: it is positive only for a server started here, and only then does the
 * destructor stop the server and clear DISPLAY. Construct the object before opening a display,
 * since the constructor may set DISPLAY.
 */
#include "bench/support/XDisplay.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zunobench {

XDisplay::XDisplay(int width, int height) {
    if (const char* d = std::getenv("DISPLAY"))
        if (*d) {
            _name = d;
            return;
        }
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, read reports end of file if Xvfb exits
    // early, instead of waiting for the timeout.
    close(fds[1]);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", std::strerror(rc));
        _pid = -1;
        close(fds[0]);
        return;
    }
    std::string number;
    // The 10000 ms limit starts anew for each byte. The number ends at the newline, so 99 becomes
    // the name :99 below.
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        // Back to -1, so the destructor does not signal or wait for a process already reaped.
        _pid = -1;
        return;
    }
    _name = ":" + number;
    setenv("DISPLAY", _name.c_str(), 1);
}

XDisplay::~XDisplay() {
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
        unsetenv("DISPLAY");
    }
}

namespace {

// Depth first, testing a window before its children. Window managers often put titled windows
// inside frames, so the root's direct children alone would not be enough.
Window findBelow(Display* d, Window w, const char* title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = findBelow(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

unsigned long findWindowByTitle(Display* display, const char* title) {
    return findBelow(display, DefaultRootWindow(display), title);
}

} // namespace zunobench
